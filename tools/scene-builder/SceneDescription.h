#pragma once

// The data-folder builder's description of a game: one JSON file naming the
// game, its settings, assets, scripts and scenes. ReadGameDescription parses
// the text and checks its shape (the keys each part may have, the kind of
// each value, names that must be unique and parents that must exist); the
// component and manager field values stay JSON nodes of the parsed document,
// checked later against their class's own layout (FieldOverlay.h).
//
// Every problem is reported as a JSON path ("scenes[0].objects[2].tag") and a
// message; a text that does not parse gives the line and column instead.
//
// Ownership: the description owns the parsed document; the field nodes point
// into it and live as long as the description. Threading: one thread.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Serialization/Json/JsonAllocator.h"
#include "tools/scene-builder/AnimationAssets.h"

class JSONRead;

struct DescriptionError
{
    // The JSON path of the value at fault, or "line L, column C" for text
    // that does not parse.
    std::string path;
    std::string message;
};

// Field values of one object in its class's stored layout: a JSON object
// whose members name the class's serialized fields.
struct FieldValues
{
    const JsonValue* fields = nullptr;
    std::string path;
};

struct ComponentDescription
{
    std::string className;
    // MonoBehaviour only: the script class, "[Namespace.]Class".
    std::string script;
    FieldValues values;
    std::string path;
};

struct ObjectDescription
{
    std::string name;
    // A layer number or a layer's name; a tag's name.
    std::string layer;
    std::string tag;
    bool active = true;
    // The name of another object of the scene, or empty.
    std::string parent;
    std::vector<ComponentDescription> components;
    std::string path;
};

// A manager's field values, by its class name: a global one, or one of a
// scene's (its render settings, say).
struct ManagerDescription
{
    std::string className;
    FieldValues values;
    std::string path;
};

struct SceneEntry
{
    std::string name;
    std::vector<ManagerDescription> managers;
    std::vector<ObjectDescription> objects;
    std::string path;
};

struct MaterialDescription
{
    std::string name;
    std::string shader;
    std::map<std::string, std::vector<float>> colors;
    std::map<std::string, float> floats;
    // Property name -> texture asset name.
    std::map<std::string, std::string> textures;
    std::vector<std::string> keywords;
    // The material's lightmap flags (realtime GI: 1 realtime emissive,
    // 2 baked emissive, 4 emissive is black); -1 keeps the material's own.
    int32_t lightmapFlags = -1;
    std::string path;
};

struct TextureDescription
{
    std::string name;
    // A PNG or JPEG file, relative to the description's folder.
    std::string file;
    bool mipmaps = true;
    // Compressed through the run-time compressor: DXT5 with alpha, else DXT1.
    bool compressed = false;
    std::string path;
};

struct MeshDescription
{
    std::string name;
    // "cube", "sphere", "plane" or "quad"; else `file` names an OBJ file.
    std::string primitive;
    std::string file;
    // The first texture coordinates copied into the second set, the
    // lightmap coordinates realtime GI lays the mesh out by.
    bool lightmapUVs = false;
    std::string path;
};

// A game's own shader: GLSL stages compiled for Vulkan, one opaque pass
// drawing object positions (and the first texture coordinates with `uv`).
struct ShaderDescription
{
    std::string name;
    // GLSL files; without a vertex stage the built-in one (positions through
    // the per-draw matrices) draws.
    std::string vertex;
    std::string fragment;
    bool uv = false;
    // Both faces drawn (the pass's culling off).
    bool twoSided = false;
    // Further vertex channels the vertex stage reads ("normal", "color",
    // "tangent", "uv1" the second texture coordinates), at the input
    // locations after the position and the first texture coordinates, in
    // this order.
    std::vector<std::string> channels;
    // Property name -> "color", "vector", "float" or "texture", in order.
    std::vector<std::pair<std::string, std::string>> properties;
    // Role ("AddPassShader", "BaseMapShader") -> the name of another shader
    // of the game's list that plays it, in order.
    std::vector<std::pair<std::string, std::string>> dependencies;
    std::string path;
};

// A game's own compute shader: its kernels as GLSL compute text without a
// version line, one file per kernel, written for OpenGL core from 4.3 and
// OpenGL ES 3.1 (the device reads their resources from the linked
// programs).
struct ComputeShaderDescription
{
    std::string name;
    // Kernel name -> GLSL file, in order.
    std::vector<std::pair<std::string, std::string>> kernels;
    std::string path;
};

struct SpriteDescription
{
    std::string name;
    std::string texture;
    float pixelsPerUnit = 100.0f;
    std::string path;
};

// An AudioClip of a WAV or Ogg Vorbis file: the file's bytes go into the
// data folder's resource file as they are, the clip's numbers come from the
// file (SoundFile.h); `values` are laid over the clip after that.
struct SoundDescription
{
    std::string name;
    std::string file;
    // The clip's "m_LoadType": 0 decompressed on load, 1 compressed in
    // memory, 2 streamed.
    int32_t loadType = 0;
    bool preload = true;
    FieldValues values;
    std::string path;
};

// A MovieTexture of an Ogg Theora/Vorbis file: the file's bytes become the
// texture's "m_MovieData" as they are; `loop` is its "m_Loop".
struct MovieDescription
{
    std::string name;
    std::string file;
    bool loop = false;
    std::string path;
};

// One curve of an animation: a transform's position, rotation or scale below
// the clip's player, or a float field of one of its components.
struct AnimationCurveDescription
{
    ClipCurveKind kind = ClipCurveKind::kPosition;
    std::string path;
    // Float curves: the component's class and the field's path.
    std::string component;
    std::string field;
    // Slopes not given are filled in (MakeLinearSlopes), each key's own
    // given ones kept.
    std::vector<ClipKey> keys;
    std::string jsonPath;
};

// An AnimationClip from keys (AnimationAssets.h).
struct AnimationDescription
{
    std::string name;
    float frameRate = 60.0f;
    bool loop = false;
    bool legacy = false;
    std::vector<AnimationCurveDescription> curves;
    std::string path;
};

// An AnimatorController: its states' motions name clips by their index into
// `clips`, the names of the description's animations in the order first
// used (`clipPaths` the JSON path of each first use). A state's loop is its
// clip's (a blend tree's: its first child's), filled in by the builder.
struct ControllerDescription
{
    std::string name;
    ControllerDefinition definition;
    std::vector<std::string> clips;
    std::vector<std::string> clipPaths;
    std::string path;
};

// An asset of any class the build registers (a render texture, say), made
// with its class's defaults and given its field values in the class's stored
// form; its fields may name the assets listed before it and every asset of
// this list.
struct ObjectAssetDescription
{
    std::string className;
    std::string name;
    // A VideoClip's media file: its bytes go into the shared assets'
    // resource file, where the clip's "m_ExternalResources" names them.
    std::string file;
    FieldValues values;
    std::string path;
};

// A game object kept as an asset of the global assets (a prefab): one object
// with its components, described as a scene's objects are (no parent), and
// its "children", objects of the same shape nested to any depth. With a
// `guid` (32 hexadecimal digits) the network manager lists it under that
// asset GUID, the prefab a network instantiation of the GUID copies.
struct PrefabDescription
{
    ObjectDescription object;
    std::string guid;
    // Every descendant, depth first, each with its parent's name.
    std::vector<ObjectDescription> children;
};

struct GameDescription
{
    GameDescription();
    ~GameDescription();
    GameDescription(const GameDescription&) = delete;
    GameDescription& operator=(const GameDescription&) = delete;

    // The data folder is "<name>_Data" and the player beside it "<name>".
    std::string name;
    std::string company;
    std::string product;
    // Renderer names in the order the player tries them ("Vulkan",
    // "Direct3D11", "Direct3D9", "OpenGLCore", "Null", "OpenGLES3", "OpenGLES2",
    // "Direct3D12").
    std::vector<std::string> graphicsAPIs;
    // C# sources relative to the description's folder.
    std::vector<std::string> scripts;
    // Native plug-in libraries relative to the description's folder, copied
    // into the data folder's Plugins.
    std::vector<std::string> plugins;
    std::vector<ManagerDescription> managers;
    std::vector<ShaderDescription> shaders;
    std::vector<ComputeShaderDescription> computeShaders;
    std::vector<MaterialDescription> materials;
    std::vector<TextureDescription> textures;
    std::vector<MeshDescription> meshes;
    std::vector<SpriteDescription> sprites;
    std::vector<SoundDescription> sounds;
    std::vector<MovieDescription> movies;
    std::vector<AnimationDescription> animations;
    std::vector<ControllerDescription> controllers;
    std::vector<ObjectAssetDescription> objects;
    std::vector<PrefabDescription> prefabs;
    std::vector<SceneEntry> scenes;

    std::unique_ptr<JSONRead> document;
};

// The renderer names graphicsAPIs accepts.
extern const char* const kGraphicsAPINames[];
extern const size_t kGraphicsAPINameCount;
// The mesh primitives the builder makes.
extern const char* const kMeshPrimitives[];
extern const size_t kMeshPrimitiveCount;

// "a number", "a string", ... for messages about a value's kind.
const char* JsonKindName(const JsonValue& value);

// False with `error` set on the first problem.
bool ReadGameDescription(const char* text, size_t length, GameDescription& description, DescriptionError& error);
