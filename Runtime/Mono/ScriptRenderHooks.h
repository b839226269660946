#pragma once

// What script behaviours ask of the rendering libraries above the scripting
// runtime: the camera's image filters (OnRenderImage) and the render
// manager's render-object list (OnRenderObject). The camera side installs
// the record; every member may stay null, and then nothing is added (a
// behaviour's render-object node stays unlinked, no image filter is made).
//
// Threading: installed at start-up, read on the main thread.

#include "Runtime/Core/Utilities/HookMembers.h"

struct BehaviourListNode;
class GameObject;
class Object;

// An image filter's call with the source and destination render textures
// (null for the back buffer).
typedef void (*ScriptImageFilterCallback)(Object& owner, Object* source, Object* destination);

struct ScriptRenderHooks
{
    // Adds the owner's filter to the camera of the game object; false when
    // the game object has no camera.
    bool (*addImageFilter)(GameObject& gameObject, Object& owner, ScriptImageFilterCallback callback, bool opaque,
                           bool transformsToLDR) = nullptr;
    // Removes it again; nothing when there is none.
    void (*removeImageFilter)(GameObject& gameObject, Object& owner, ScriptImageFilterCallback callback) = nullptr;
    // Links the node at the front of the render-object list (the node's
    // owner is a MonoBehaviour whose RenderObjectHook the list calls); the
    // behaviour unlinks it itself.
    void (*addRenderObject)(BehaviourListNode& node) = nullptr;
};

// The installed record (all null by default); set copies it.
const ScriptRenderHooks& GetScriptRenderHooks();
void SetScriptRenderHooks(const ScriptRenderHooks& hooks);
ORVEX_HOOK_PROVIDERS(ScriptRenderHooks, "the cameras and the render manager (orvex_rendering)")
ORVEX_HOOK_MEMBERS(ScriptRenderHooks, addImageFilter, removeImageFilter, addRenderObject)
