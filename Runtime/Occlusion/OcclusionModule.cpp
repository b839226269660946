/*
 * Puts the occlusion runtime behind the engine's module interface. A registration object hands the
 * module registry the functions that create and release the single module object, and its methods
 * mostly pass straight on to free functions of the same name. The methods with work of their own
 * translate the engine's culling parameters into a query, test lists of boxes and spheres against
 * a depth record, and guard their arguments. When a camera query gives no answer or a record is
 * unusable, objects are kept rather than hidden. Loading hands out only data that passes both the
 * status check and validation.
 */
#include "Runtime/Occlusion/OcclusionModule.h"

#include <algorithm>
#include <new>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/FloatExceptionMask.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionQuery.h"
#include "Runtime/Occlusion/OcclusionShadowCulling.h"
#include "Runtime/Occlusion/OcclusionSphereCulling.h"
#include "Runtime/Occlusion/OcclusionValidation.h"
#include "Runtime/Occlusion/OcclusionViewState.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "Runtime/RenderLoops/ShadowCasterCulling.h"

namespace
{
const char kDeprecatedDataMessage[] =
    "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";
constexpr int32_t kDeprecatedDataLine = 97;
constexpr int32_t kInvalidPortalLine = 202;
// The camera query always starts from the view's near rectangle.
constexpr uint32_t kQueryFromNearRectangle = 0x2;
// A query that answered.
constexpr int32_t kResultOk = 0;
// The caster preparation's answer while the camera has no depth record.
constexpr int32_t kResultNoCameraDepth = 7;

// The view of a camera query from the engine's culling parameters: the
// extra planes beyond the six frustum planes, the culling matrix in row
// order, the camera position, clip z from 0 to w.
void FillCameraView(const CullingSceneParams& params, OcclusionView& view)
{
    // Capping the count keeps the reads inside the plane array. With 8 planes, entries 6 and 7
    // become extra planes 0 and 1; with 6 or fewer there are none.
    const int32_t planeCount = std::min(params.cullingPlaneCount, kMaxCullingPlanes);
    view.extraPlaneCount = planeCount > 6 ? planeCount - 6 : 0;
    for (int32_t i = 0; i < view.extraPlaneCount; ++i)
    {
        const Plane& plane = params.cullingPlanes[6 + i];
        view.extraPlanes[i][0] = plane.normal.x;
        view.extraPlanes[i][1] = plane.normal.y;
        view.extraPlanes[i][2] = plane.normal.z;
        view.extraPlanes[i][3] = plane.d;
    }
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
            view.worldToClip[r * 4 + c] = params.cullingMatrix.Get(r, c);
    view.cameraPosition[0] = params.camera.cameraPosition.x;
    view.cameraPosition[1] = params.camera.cameraPosition.y;
    view.cameraPosition[2] = params.camera.cameraPosition.z;
    view.depthConvention = 0;
    view.frustumForm = false;
}

// A box's corners from its centre and half sizes, summed in double.
void BoxCorners(const float* centre, const float* extent, float min[3], float max[3])
{
    // Each corner is rounded to float only once, after the sum. Centre and extent are read as
    // three consecutive floats, which callers provide by passing the address of an x member.
    for (int32_t k = 0; k < 3; ++k)
    {
        min[k] = float(double(centre[k]) - double(extent[k]));
        max[k] = float(double(centre[k]) + double(extent[k]));
    }
}

class OcclusionCullingModule final : public OcclusionModuleInterface
{
public:
    OcclusionDataHeader* LoadOcclusionData(const uint8_t* bytes, int32_t size) override
    {
        // The leading :: is needed here and in the other forwarding methods: without it the name
        // would find the method itself, which would call itself without end.
        return ::LoadOcclusionData(bytes, size);
    }
    void FreeOcclusionData(OcclusionDataHeader* data) override { ::FreeOcclusionData(data); }
    int32_t GetOcclusionDataSize(const OcclusionDataHeader* data) override { return ::GetOcclusionDataSize(data); }
    int32_t GetStaticObjectCount(const OcclusionDataHeader* data) override { return ::GetStaticObjectCount(data); }
    int32_t GetStaticObjectUserId(const OcclusionDataHeader* data, int32_t object) override
    {
        return ::GetStaticObjectUserId(data, object);
    }
    ShadowCullingWorkspace* CreateShadowCullingWorkspace() override { return ::CreateShadowCullingWorkspace(); }
    void DestroyShadowCullingWorkspace(ShadowCullingWorkspace* workspace) override
    {
        ::DestroyShadowCullingWorkspace(workspace);
    }
    OcclusionDepthRecord* GetVisibilityDepthRecord(OcclusionVisibility* visibility) override
    {
        return ::GetVisibilityDepthRecord(visibility);
    }
    OcclusionVisibility* CreateOcclusionVisibility(const OcclusionDataHeader* data, int32_t* objectBuffer,
                                                   MemoryLabel label) override
    {
        return ::CreateOcclusionVisibility(data, objectBuffer, label);
    }
    void DestroyOcclusionVisibility(OcclusionVisibility* visibility, bool freeObjectBuffer, MemoryLabel label) override
    {
        ::DestroyOcclusionVisibility(visibility, freeObjectBuffer, label);
    }
    void SetOcclusionPortalState(const OcclusionDataHeader* data, PortalStateBits* bits, uint32_t portal,
                                 bool open) override
    {
        if (data == nullptr)
            return;
        // Compared as unsigned, so a negative index converted by the caller becomes huge and is
        // refused too. The check comes before the null test on bits, so a bad index is logged even
        // when there are no bits to change.
        if (portal >= uint32_t(::GetOcclusionPortalCount(data)))
        {
            LogMessage("Invalid portal index", 0, "", kInvalidPortalLine, kLogModeError, 0, 0);
            return;
        }
        if (bits != nullptr)
            SetPortalStateBit(bits, portal, open);
    }
    PortalStateBits* CreatePortalStateBits(const OcclusionDataHeader* data) override
    {
        return ::CreatePortalStateBits(data);
    }
    void CullSpheresWithOcclusion(const OcclusionSphereCullingJob& job, OcclusionIndexRange& range) override
    {
        ::CullSpheresWithOcclusion(job, range);
    }
    int32_t CullShadowCasters(const OcclusionShadowCasterJob& job, const OcclusionIndexRange& range,
                              int32_t rangeIndex) override
    {
        return ::CullShadowCasters(job, range, rangeIndex);
    }
    void MergeOcclusionVisibility(CullingOutput& output, const OcclusionDataHeader* data,
                                  OcclusionVisibility* const* visibilities, int32_t count) override
    {
        ScopedFloatExceptionMask masked;
        ::MergeOcclusionVisibility(output, data, visibilities, count);
    }
    // Returns true when the camera must rely on the frustum alone, and false when the visibility
    // holds an occlusion answer. A null visibility, a failed allocation and any result other than
    // kResultOk all give true.
    bool ComputeCameraVisibility(OcclusionVisibility* visibility, const CullingSceneParams& params, uint32_t queryFlags,
                                 int32_t jobIndex, int32_t jobCount) override
    {
        ScopedFloatExceptionMask masked;
        if (visibility == nullptr)
            return true;
        OcclusionView view;
        FillCameraView(params, view);
        // The caller's flags are kept and this bit is added: 0 becomes 0x2, and 0x1 becomes 0x3.
        const uint32_t flags = queryFlags | kQueryFromNearRectangle;
        // Without a query block nothing is known: frustum culling.
        void* block = ORVEX_MALLOC_ALIGNED_NULL(kMemTempJobAlloc, kOcclusionQueryBlockSize, 16);
        if (block == nullptr)
            return true;
        // The query is created in the block, so it is usable only until the block is freed below.
        // Portal bits and the statistics sink must be set before the query runs.
        OcclusionQuery* query = CreateOcclusionQuery(block, params.occlusionData);
        query->SetPortalStateBits(params.sceneOcclusionHandle);
        query->SetStatisticsSink(params.occlusionStatistics);
        const int32_t result = QueryOcclusionVisibility(*query, flags, *visibility, view, params.occlusionMargin, -1.0f,
                                                        nullptr, jobIndex, jobCount, 0);
        ORVEX_FREE(kMemTempJobAlloc, block);
        // Occlusion is in effect only for a query that answered: a camera
        // outside the data (or in no cell), and any failure, leave the
        // camera to the frustum.
        return result != kResultOk;
    }
    // A missing workspace gets the same code as a missing camera depth record, so a caller sees
    // one answer for both.
    int32_t PrepareShadowCasterCulling(ShadowCullingWorkspace* workspace, OcclusionVisibility* camera,
                                       const CullingSceneParams& lightParams, const Vector3f& lightVector,
                                       const Vector3f* receiverBoxes, int32_t boxCount) override
    {
        if (workspace == nullptr)
            return kResultNoCameraDepth;
        static_assert(sizeof(Vector3f) == 3 * sizeof(float), "points are three floats");
        const float light[3] = {lightVector.x, lightVector.y, lightVector.z};
        // The points are passed on as one flat float array, which the assertion above makes valid.
        // Without an array the count is forced to 0, so a count never arrives with a null pointer.
        return ::PrepareShadowCasterCulling(*workspace, camera, lightParams, light,
                                            receiverBoxes != nullptr ? &receiverBoxes[0].x : nullptr,
                                            receiverBoxes != nullptr ? boxCount : 0);
    }
    int32_t CullBoxesWithDepthRecord(const AABB* boxes, const OcclusionDepthRecord* record,
                                     OcclusionIndexList& list) override
    {
        // A negative count is also brought to 0, so callers never read one back.
        if (list.count < 1)
        {
            list.count = 0;
            return 0;
        }
        // TestBoxAgainstDepthRecord's checks and mask, once for the list.
        ScopedFloatExceptionMask masked;
        // Without a valid record every entry is kept, and the short-circuit in the loop stops the
        // null pointer from being dereferenced.
        const bool valid = record != nullptr && record->valid;
        int32_t kept = 0;
        for (int32_t i = 0; i < list.count; ++i)
        {
            // Entries are indices into boxes, not positions in the list.
            const AABB& box = boxes[list.entries[i]];
            float min[3], max[3];
            BoxCorners(&box.m_Center.x, &box.m_Extent.x, min, max);
            // Compacts in place: kept never passes i, so no unread entry is overwritten, and the
            // order stays. Entries 4, 7, 9 with box 7 hidden become 4, 9 and a count of 2.
            if (!valid || DepthRecordBoxVisible(*record, min, max))
                list.entries[kept++] = list.entries[i];
        }
        list.count = kept;
        return kept;
    }
    void FlagSpheresWithDepthRecord(const Vector4f* spheres, const OcclusionDepthRecord* record, int32_t first,
                                    int32_t end, uint8_t* flags, uint8_t flagBit, bool clearHidden) override
    {
        ScopedFloatExceptionMask masked;
        const bool valid = record != nullptr && record->valid;
        for (int32_t i = first; i < end; ++i)
        {
            // The sphere is tested as the cube around it. The cube contains the sphere, so a
            // sphere may be kept when only a corner of its cube shows.
            const float radius[3] = {spheres[i].w, spheres[i].w, spheres[i].w};
            float min[3], max[3];
            BoxCorners(&spheres[i].x, radius, min, max);
            // Only flagBit changes; other bits in the byte survive. A hidden sphere with flags
            // 0x05 and flagBit 0x04 ends as 0x01 if clearHidden is set, and otherwise keeps 0x05,
            // so a bit set by an earlier pass stays.
            if (!valid || DepthRecordBoxVisible(*record, min, max))
                flags[i] |= flagBit;
            else if (clearHidden)
                flags[i] &= uint8_t(~flagBit);
        }
    }
    int32_t GetPortalCount(const OcclusionDataHeader* data) override { return ::GetOcclusionPortalCount(data); }
    int32_t GetPortalUserId(const OcclusionDataHeader* data, int32_t portal) override
    {
        return ::GetOcclusionPortalUserId(data, portal);
    }
    void DestroyPortalStateBits(PortalStateBits* bits) override { ::DestroyPortalStateBits(bits); }
};

void RegisterNoInternalCalls() {}

ModuleEntryPoints CullingEntryPoints()
{
    // There are no internal calls to register, so that entry gets an empty function. The other two
    // create and release the module object.
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterNoInternalCalls;
    entries.initialize = &CreateOcclusionCullingInterface;
    entries.cleanup = &ReleaseOcclusionCullingInterface;
    return entries;
}

// A namespace-scope object, so the registration happens during static initialisation, with no
// explicit call in this code.
const ModuleRegistration RegisterCullingModule(kModuleCulling, CullingEntryPoints());

// Owned by the two functions below and null while no module exists. There is no lock, so creating
// and releasing must not overlap with each other.
OcclusionCullingModule* s_Module = nullptr;
} // namespace

void CreateOcclusionCullingInterface()
{
    // Releasing first lets a repeated call replace the old object instead of leaking it.
    ReleaseOcclusionCullingInterface();
    void* memory = ORVEX_MALLOC_ALIGNED_NULL(kMemCulling, sizeof(OcclusionCullingModule), 16);
    // Placement new puts the object in labelled memory. If the allocation fails, a null interface
    // is installed, so users of the interface must expect null.
    s_Module = memory != nullptr ? new (memory) OcclusionCullingModule : nullptr;
    SetOcclusionModuleInterface(s_Module);
}

void ReleaseOcclusionCullingInterface()
{
    // Only this module's object; whatever else a caller installed stays.
    if (GetOcclusionModuleInterface() == s_Module)
        SetOcclusionModuleInterface(nullptr);
    // The interface is withdrawn before the object is destroyed, so it never points at freed
    // memory. Placement new requires the explicit destructor call before the free, and nulling the
    // pointer makes a second release harmless.
    if (s_Module != nullptr)
    {
        s_Module->~OcclusionCullingModule();
        ORVEX_FREE(kMemCulling, s_Module);
        s_Module = nullptr;
    }
}

OcclusionDataHeader* LoadOcclusionData(const uint8_t* bytes, int32_t size)
{
    // Absent or empty input is no error: it returns null without a log message. The size is known
    // to be positive after this, so the cast to unsigned keeps its value.
    if (bytes == nullptr || size <= 0)
        return nullptr;
    OcclusionMemoryReader reader(bytes, uint32_t(size));
    OcclusionDataHeader* block = LoadOcclusionDataBlock(reader, nullptr);
    // The order matters: validation runs only on a block that exists and reports a usable status.
    // On success the block goes to the caller, who gives it back through FreeOcclusionData.
    if (block != nullptr && GetOcclusionDataStatus(block) == kOcclusionDataUsable &&
        ValidateOcclusionData(block) == OcclusionDataCheck::kValid)
        return block;
    // Every rejection ends here with the same message, whether the block could not be loaded, has
    // another status or fails validation. The rejected block is freed, so the caller gets null and
    // owns nothing.
    LogMessage(kDeprecatedDataMessage, 0, "", kDeprecatedDataLine, kLogModeWarning, 0, 0);
    FreeOcclusionData(block);
    return nullptr;
}
