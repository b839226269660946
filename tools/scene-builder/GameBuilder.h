#pragma once

// Turns a game description (SceneDescription.h) into the objects of a data
// folder (DataFolder.h): the global managers with the build settings' scene
// list, the player settings' names and the graphics APIs, then the
// description's manager field values; the built-in resources; the scripts'
// MonoScript assets; the materials, textures, meshes, sprites, sounds (their
// files' bytes in "sharedassets0.resource"), animation clips and animator
// controllers (AnimationAssets.h) of "sharedassets0.assets"; the prefabs as
// game objects of the global assets, those with a GUID in the network
// manager's prefab map; and one
// "level<i>" per scene with its game objects and their components, whose
// field values (script fields among them) are laid over each class's stored
// layout (FieldOverlay.h). A component is made as a script's AddComponent
// makes it where the result depends on the game's settings: a sprite
// renderer gets the sprites' default material, which its description's
// materials replace. References name game objects of the same scene, assets
// of the description or the built-in "Cube" and "Default-Material".
//
// Ownership: the objects belong to the DataFolderContents given. Threading:
// main thread, the scripting runtime started first when the data folder
// holds "Managed/".

#include <functional>
#include <string>

#include "tools/scene-builder/DataFolder.h"
#include "tools/scene-builder/SceneDescription.h"

class PlayerSettings;
class ResourceManager;

struct BuiltGame
{
    DataFile* managers = nullptr;
    DataFile* globalAssets = nullptr;
    PlayerSettings* playerSettings = nullptr;
    ResourceManager* resources = nullptr;
};

struct GameBuildOptions
{
    // Files the description names are relative to this folder.
    std::string descriptionFolder;
    // When set, every behaviour's script is this class ("[Namespace.]Class")
    // with its fields at the script's defaults.
    std::string scriptOverride;
    // A behaviour needs the scripting runtime (the description's scripts);
    // without it, and without this, a behaviour carries no script fields.
    bool requireScripts = true;
    // When false, the game starts on its first scene: the player settings'
    // splash screen is off (a description's PlayerSettings values still
    // come over it).
    bool splashScreen = true;
};

// False with `error` set on the first problem of the description.
bool BuildGame(const GameDescription& description, const GameBuildOptions& options, DataFolderContents& contents,
               BuiltGame& built, DescriptionError& error);
