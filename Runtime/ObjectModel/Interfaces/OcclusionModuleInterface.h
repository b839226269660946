#pragma once

// The occlusion culling runtime as the engine sees it: it loads the baked
// bytes of occlusion culling data assets, answers their static objects (each
// naming a static renderer by its index into the table of the loaded scenes'
// static renderers) and baked portals, and keeps the portal state made for
// them. The occlusion module installs
// it in its slot (ModuleSlots.h); without it the renderer scene has no
// static part.
//
// Threading: main thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class OcclusionModuleInterface
{
public:
    virtual ~OcclusionModuleInterface() {}
    // Baked visibility bytes of an occlusion culling data asset. The module
    // validates them: null for empty, deprecated or malformed data.
    virtual void* LoadOcclusionData(const uint8_t* bytes, size_t size)
    {
        (void)bytes, (void)size;
        return nullptr;
    }
    // A null handle is ignored.
    virtual void ReleaseOcclusionData(void* data) { (void)data; }
    // The byte size of the loaded block that starts at `data` (what an asset
    // writes back).
    virtual size_t GetOcclusionDataSize(void* data)
    {
        (void)data;
        return 0;
    }
    virtual int32_t GetStaticObjectCount(void* data) = 0;
    // The index into the static renderer table of object `object`.
    virtual int32_t GetRendererIndex(void* data, int32_t object) = 0;
    // The baked portals: their count and the object index of each (the
    // portal table entry is that index minus the static renderer count).
    virtual int32_t GetPortalCount(void* data)
    {
        (void)data;
        return 0;
    }
    virtual int32_t GetPortalObjectIndex(void* data, int32_t portal)
    {
        (void)data, (void)portal;
        return -1;
    }
    // The portal state for `data` (owned by the caller, freed through
    // DestroyPortalState); the renderer scene writes each bound portal's
    // state into it.
    virtual void* CreatePortalState(void* data) = 0;
    virtual void DestroyPortalState(void* state) = 0;
    virtual void SetPortalState(void* data, void* state, int32_t portal, bool open) = 0;

    // Culling (called from culling jobs; each visibility object is used by
    // one job at a time). A visibility object holds one query's result.
    virtual void* CreateOcclusionVisibility(void* data) { (void)data; return nullptr; }
    virtual void DestroyOcclusionVisibility(void* visibility) { (void)visibility; }
    // Query part `jobIndex` of `jobCount` for the camera of `cullingParams`
    // (the engine's CullingSceneParams); true when the query failed and the
    // camera must be culled without occlusion.
    virtual bool QueryCamera(void* visibility, const void* cullingParams, int32_t jobIndex, int32_t jobCount)
    {
        (void)visibility, (void)cullingParams, (void)jobIndex, (void)jobCount;
        return true;
    }
    // Merges `others` into `target` and writes the indices of the visible
    // static objects (ascending) into `visible` (room for every static
    // object); answers their count.
    virtual int32_t MergeVisibility(void* target, void* const* others, int32_t otherCount, int32_t* visible)
    {
        (void)target, (void)others, (void)otherCount, (void)visible;
        return 0;
    }
    // What the box test reads of a merged visibility object.
    virtual const void* GetStaticVisibility(void* visibility) { return visibility; }
    // Keeps, in order, the entries of `indices` whose box is not occluded;
    // answers the kept count.
    virtual int32_t TestBoxes(const void* staticVisibility, const AABB* bounds, int32_t* indices, int32_t count)
    {
        (void)staticVisibility, (void)bounds, (void)indices;
        return count;
    }
    // Keeps, in order, the entries of `visible` (indices into `spheres`:
    // centre and radius of each light) whose box is not occluded in the
    // loaded data; answers the kept count.
    // Sets or clears `visibleBit` of each sphere's state byte by the query;
    // false when the module does not test spheres (the caller then tests
    // the frustum).
    virtual bool TestSpheresAgainstOcclusion(void* visibility, const Vector4f* spheres, uint8_t* states,
                                             int32_t count, uint8_t visibleBit)
    {
        (void)visibility, (void)spheres, (void)states, (void)count, (void)visibleBit;
        return false;
    }
    virtual int32_t CullOcclusionLights(void* data, const Vector4f* spheres, int32_t* visible, int32_t count)
    {
        (void)data, (void)spheres, (void)visible;
        return count;
    }

    // The shadow casters of one light. A query object is made per light
    // (destroyed through DestroyOcclusionVisibility) and prepared once, after
    // the camera's scene culling, from the light's culling parameters (the
    // engine's CullingSceneParams), its direction and the camera's visible
    // receivers as (minimum, maximum) point pairs. Each caster block then
    // writes the indices of its visible items of node set `nodeSet`, from
    // `first` on, into `visible` and answers their count; without a module
    // every item stays.
    virtual void* GetShadowOcclusionQuery(void* data)
    {
        (void)data;
        return nullptr;
    }
    virtual void PrepareShadowOcclusionQuery(void* query, const void* cullingParams, const Vector3f& lightDirection,
                                             const Vector3f* receiverPoints, int32_t receiverCount)
    {
        (void)query, (void)cullingParams, (void)lightDirection, (void)receiverPoints, (void)receiverCount;
    }
    virtual int32_t OcclusionCullShadowCasterBlock(void* query, const void* cullingParams, int32_t nodeSet,
                                                   int32_t first, int32_t count, int32_t* visible)
    {
        (void)query, (void)cullingParams, (void)nodeSet;
        for (int32_t i = 0; i < count; ++i)
            visible[i] = first + i;
        return count;
    }
};
