#pragma once

// The occlusion culling runtime as the engine sees it: a table of operations
// with no state of its own. It loads the baked bytes of occlusion culling
// data assets into data blocks, answers their static objects and portals
// (each named by a user id: an index into the concatenated static renderer
// lists of the asset's scenes, portal ids following after every static
// renderer), keeps portal open states in portal-state bits, and answers the
// culling's visibility questions: the camera query per culling job, the job
// merge, the depth-record tests of boxes and spheres, the light spheres and
// the shadow casters of each light. The occlusion module (Runtime/Occlusion)
// installs it in its slot (ModuleSlots.h); an empty slot means no occlusion
// culling, and every caller then culls by the frustum alone.
//
// Every object an operation creates (data blocks, visibility objects,
// workspaces, portal-state bits) belongs to the caller, who releases it
// through the matching operation; a data block outlives everything made
// from it. The handles are the module's types, opaque here.
//
// Threading: loading, freeing, the portal-state operations and the creation
// and destruction of visibility objects and workspaces run on the main
// thread. ComputeCameraVisibility, MergeOcclusionVisibility,
// CullSpheresWithOcclusion, CullShadowCasters, PrepareShadowCasterCulling,
// CullBoxesWithDepthRecord and FlagSpheresWithDepthRecord run in culling
// jobs, each on its own visibility object, workspace or output range; they
// only read the data block and the portal-state bits and take no lock.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

struct OcclusionDataHeader;
struct OcclusionVisibility;
struct OcclusionDepthRecord;
struct ShadowCullingWorkspace;
struct PortalStateBits;
struct CullingOutput;
struct CullingSceneParams;
// The job records of the light culling (Runtime/Lighting/LightCulling.h) and
// of the shadow caster culling (Runtime/RenderLoops/ShadowCasterCulling.h).
struct OcclusionSphereCullingJob;
struct OcclusionShadowCasterJob;

// A list of indices: an append stores an entry only while count < capacity
// but always counts it, so count > capacity tells of an overflow; readers
// take min(count, capacity) entries.
struct OcclusionIndexList
{
    int32_t* entries = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};

// A range of a job's index entries: {first entry, entry count}; the shadow
// caster culling also gives the number of ranges of its node group.
struct OcclusionIndexRange
{
    int32_t first = 0;
    int32_t count = 0;
    int32_t rangeCount = 1;
};

// What a caller may supply to watch the queries (debug drawing and
// counters; the player supplies none). The runtime calls the second, fourth,
// fifth and sixth operations, never the first and the third.
class OcclusionStatisticsSink
{
public:
    virtual ~OcclusionStatisticsSink() {}
    virtual void Reserved0() {}
    virtual void DrawLine(const Vector3f& from, const Vector3f& to, const Vector4f& colour) = 0;
    virtual void Reserved2() {}
    virtual void DrawBox(const Vector3f& minimum, const Vector3f& maximum, const Vector4f& colour) = 0;
    virtual void DrawQuad(const Vector3f corners[4], const Vector4f& colour) = 0;
    virtual void ReportCounter(const char* name, int32_t value) = 0;
};

// The operations in table order; the last three serve the renderer scene's
// portal binding. The default bodies answer as a module without data.
class OcclusionModuleInterface
{
public:
    virtual ~OcclusionModuleInterface() {}

    // The baked bytes of an asset as a data block; null for no bytes, and
    // (with the one deprecated-data message) for unusable ones.
    virtual OcclusionDataHeader* LoadOcclusionData(const uint8_t* bytes, int32_t size)
    {
        (void)bytes, (void)size;
        return nullptr;
    }
    // A null block is ignored.
    virtual void FreeOcclusionData(OcclusionDataHeader* data) { (void)data; }
    // The block's byte length (what the asset writes back), 0 for a dead
    // block.
    virtual int32_t GetOcclusionDataSize(const OcclusionDataHeader* data)
    {
        (void)data;
        return 0;
    }
    // The renderer scene's first that-many nodes are the baked static
    // objects, in data order.
    virtual int32_t GetStaticObjectCount(const OcclusionDataHeader* data)
    {
        (void)data;
        return 0;
    }
    // The user id of static object `object`; -1 when the data carries none.
    virtual int32_t GetStaticObjectUserId(const OcclusionDataHeader* data, int32_t object)
    {
        (void)data, (void)object;
        return -1;
    }
    // One per shadow-casting light while the camera's occlusion results are
    // valid, released with the camera's culling results.
    virtual ShadowCullingWorkspace* CreateShadowCullingWorkspace() { return nullptr; }
    virtual void DestroyShadowCullingWorkspace(ShadowCullingWorkspace* workspace) { (void)workspace; }
    virtual OcclusionDepthRecord* GetVisibilityDepthRecord(OcclusionVisibility* visibility)
    {
        (void)visibility;
        return nullptr;
    }
    // A visibility object over `data`: its object list uses `objectBuffer`
    // (room for every static object) when given, else one of its own; every
    // part is allocated under `label`. Destroying frees the object list's
    // entries only with `freeObjectBuffer`.
    virtual OcclusionVisibility* CreateOcclusionVisibility(const OcclusionDataHeader* data, int32_t* objectBuffer,
                                                           MemoryLabel label)
    {
        (void)data, (void)objectBuffer, (void)label;
        return nullptr;
    }
    virtual void DestroyOcclusionVisibility(OcclusionVisibility* visibility, bool freeObjectBuffer, MemoryLabel label)
    {
        (void)visibility, (void)freeObjectBuffer, (void)label;
    }
    // Opens or closes baked portal `portal`; an index beyond the data's
    // portals logs "Invalid portal index" and changes nothing; nothing at
    // all for a null block.
    virtual void SetOcclusionPortalState(const OcclusionDataHeader* data, PortalStateBits* bits, uint32_t portal,
                                         bool open)
    {
        (void)data, (void)bits, (void)portal, (void)open;
    }
    // Cleared bits for every baked portal (freed with DestroyPortalStateBits),
    // or null for data without portals.
    virtual PortalStateBits* CreatePortalStateBits(const OcclusionDataHeader* data)
    {
        (void)data;
        return nullptr;
    }
    // Drops the lights of the range that the camera cannot see; the range's
    // count shrinks to the kept ones.
    virtual void CullSpheresWithOcclusion(const OcclusionSphereCullingJob& job, OcclusionIndexRange& range)
    {
        (void)job, (void)range;
    }
    // Writes the indices of the range's casters that can shadow something
    // the camera sees from the range's first entry on; answers their count.
    // (No default: the job record belongs to a library above this one.)
    virtual int32_t CullShadowCasters(const OcclusionShadowCasterJob& job, const OcclusionIndexRange& range,
                                      int32_t rangeIndex) = 0;
    // After the camera's query jobs: joins their results into the main
    // visibility object (visibilities[0]) and sets the output's static list
    // count.
    virtual void MergeOcclusionVisibility(CullingOutput& output, const OcclusionDataHeader* data,
                                          OcclusionVisibility* const* visibilities, int32_t count)
    {
        (void)output, (void)data, (void)visibilities, (void)count;
    }
    // Job `jobIndex` of `jobCount` of the camera query; true when the camera
    // lies outside the data, and occlusion is then off for that camera.
    virtual bool ComputeCameraVisibility(OcclusionVisibility* visibility, const CullingSceneParams& params,
                                         uint32_t queryFlags, int32_t jobIndex, int32_t jobCount)
    {
        (void)visibility, (void)params, (void)queryFlags, (void)jobIndex, (void)jobCount;
        return true;
    }
    // Fills a light's workspace from the camera's main visibility object, the
    // light's culling parameters, its direction and the camera-visible
    // renderers' boxes (minimum then maximum corner, `boxCount` pairs);
    // answers a result code, which the engine ignores.
    virtual int32_t PrepareShadowCasterCulling(ShadowCullingWorkspace* workspace, OcclusionVisibility* camera,
                                               const CullingSceneParams& lightParams, const Vector3f& lightVector,
                                               const Vector3f* receiverBoxes, int32_t boxCount)
    {
        (void)workspace, (void)camera, (void)lightParams, (void)lightVector, (void)receiverBoxes, (void)boxCount;
        return 0;
    }
    // Keeps, in order, the list's entries (indices into `boxes`) whose box
    // may be visible in the depth record; sets and answers the kept count.
    virtual int32_t CullBoxesWithDepthRecord(const AABB* boxes, const OcclusionDepthRecord* record,
                                             OcclusionIndexList& list)
    {
        (void)boxes, (void)record;
        return list.count < 1 ? (list.count = 0) : list.count;
    }
    // Sets `flagBit` of flags[i] for every sphere i in [first, end) that may
    // be visible in the depth record; with `clearWhenHidden` clears it for
    // the others.
    virtual void FlagSpheresWithDepthRecord(const Vector4f* spheres, const OcclusionDepthRecord* record, int32_t first,
                                            int32_t end, uint8_t* flags, uint8_t flagBit, bool clearWhenHidden)
    {
        (void)spheres, (void)record, (void)clearWhenHidden;
        for (int32_t i = first; i < end; ++i)
            flags[i] |= flagBit;
    }

    // The data's portals, and the user id of each.
    virtual int32_t GetPortalCount(const OcclusionDataHeader* data)
    {
        (void)data;
        return 0;
    }
    virtual int32_t GetPortalUserId(const OcclusionDataHeader* data, int32_t portal)
    {
        (void)data, (void)portal;
        return -1;
    }
    // A null pointer is ignored.
    virtual void DestroyPortalStateBits(PortalStateBits* bits) { (void)bits; }
};
