#pragma once

// The occlusion culling runtime as the renderer scene sees it: the active
// scene's loaded static occlusion data, its static objects (each naming a
// static renderer by its index into the table of the loaded scenes' static
// renderers) and the portal state made for it. The occlusion module installs
// it in its slot (ModuleSlots.h); without it the renderer scene has no
// static part.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class OcclusionModuleInterface
{
public:
    virtual ~OcclusionModuleInterface() {}
    // The loaded static data of the active scene's occlusion culling data,
    // null when the active scene has no settings or no data.
    virtual void* GetActiveStaticData() = 0;
    virtual int32_t GetStaticObjectCount(void* data) = 0;
    // The index into the static renderer table of object `object`.
    virtual int32_t GetRendererIndex(void* data, int32_t object) = 0;
    // The instance identifiers of the static renderers of every loaded scene
    // whose settings use this data, at their scenes' offsets (0 where a
    // scene is not loaded).
    virtual void GetStaticRendererTable(void* data, dynamic_array<int32_t>& table) = 0;
    // The portal state for `data` (owned by the caller, freed through
    // DestroyPortalState); it assigns the loaded portals their indices.
    virtual void* CreatePortalState(void* data) = 0;
    virtual void DestroyPortalState(void* state) = 0;
    virtual void SetPortalState(void* data, void* state, int32_t portal, bool open) = 0;
};
