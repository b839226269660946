#pragma once

// What the meshes library needs of the renderers above it, with safe
// defaults: with no installer a MeshFilter only keeps its mesh reference.
// The rendering library fills them (InstallRenderingWiring).
//
// Threading: set at start-up, called on the main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/HookMembers.h"

class GameObject;

struct MeshHooks
{
    // Hands the mesh (an instance id, 0 for none) to the game object's first
    // MeshRenderer when its mesh differs; nothing without one.
    void (*setRendererMesh)(GameObject& gameObject, int32_t meshInstanceID);
};

// Null restores the defaults.
void SetMeshHooks(const MeshHooks* hooks);
const MeshHooks& GetMeshHooks();
ORVEX_HOOK_PROVIDERS(MeshHooks, "the renderers (orvex_rendering)")
ORVEX_HOOK_MEMBERS(MeshHooks, setRendererMesh)
