/*
 * Runs one camera visibility query and returns its outcome as a result code. A scope is opened,
 * the arguments are checked, and a writer is opened over the caller's lists; then the ray caster
 * or the portal traversal is built in the scope's arena and run against that writer. Stages leave
 * failures in scope.result, so the pass and the depth drawing test it first. Memory goes back in
 * reverse order: the pass, the writer's bit sets, the scope.
 */
#include "Runtime/Occlusion/OcclusionQuery.h"

#include <new>

#include "Runtime/Occlusion/DepthRayCaster.h"
#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionQueryScope.h"
#include "Runtime/Occlusion/OcclusionViewState.h"
#include "Runtime/Occlusion/PortalTraversal.h"

namespace
{
constexpr uint32_t kCameraSlots = 1024;
constexpr uint32_t kCameraItems = 4096;
constexpr float kFloatMax = 3.4028235e38f;

// The traversal's share of the query block, its node bit set and the
// writer's bit sets aside (they follow the data).
constexpr size_t kTraversalBudget = sizeof(OcclusionQuery) + 16 + (4 + kOcclusionCounterCount) * 4 + 16 +
                                    sizeof(PortalTraversal) + 16 + kCameraItems * 2 + 16 + 16 +
                                    kCameraSlots * sizeof(CellSlot) + 16 + 128 * 4 + 16 + sizeof(CoverageBlockStore);
static_assert(kTraversalBudget <= kOcclusionQueryBlockSize, "a camera query's traversal fits its query block");

// A matrix whose upper-left 3 x 3 block is a multiple of the identity (the
// state of a fresh view) is no camera.
bool IdentityLike(const float m[16])
{
    // The fourth row and column are not read, so a pure translation counts as identity too, and so
    // does an all-zero matrix.
    return m[0] == m[5] && m[5] == m[10] && m[1] == 0.0f && m[2] == 0.0f && m[4] == 0.0f && m[6] == 0.0f &&
           m[8] == 0.0f && m[9] == 0.0f;
}
} // namespace

bool OcclusionJobArgumentsValid(int32_t jobIndex, int32_t jobCount, int32_t jobColumns)
{
    if (jobCount < 1 || jobCount > 16 || jobIndex < 0 || jobIndex >= jobCount || jobColumns < 0 || jobColumns > 4)
        return false;
    // The jobs must fill a grid: 12 jobs in 4 columns make 3 rows and pass, 16 jobs in 2 columns
    // make 8 rows and fail. Zero columns means no grid, and testing that first keeps the modulo
    // from dividing by zero.
    return jobColumns == 0 || (jobCount % jobColumns == 0 && jobCount / jobColumns <= 4);
}

int32_t QueryOcclusionVisibility(OcclusionQuery& query, uint32_t flags, OcclusionVisibility& visibility,
                                 OcclusionView& view, float margin, float sizeThreshold,
                                 const OcclusionQueryOptions* options, int32_t jobIndex, int32_t jobCount,
                                 int32_t jobColumns)
{
    OcclusionQueryScope scope(query, flags);
    if (query.data == nullptr)
        return kOcclusionResultNoData;
    if (!OcclusionJobArgumentsValid(jobIndex, jobCount, jobColumns))
        return kOcclusionResultInvalidArgument;
    if (!view.frustumForm && IdentityLike(view.worldToClip))
        return kOcclusionResultInvalidArgument;
    const OcclusionViewState state(view, margin, jobIndex, jobCount, jobColumns);
    if (scope.HasSinkFlag(kOcclusionQueryDrawFrustum))
        DrawOcclusionFrustum(query.statisticsSink, state);
    // Opening the writer can already fail, for a bad record pair or a full arena. Both branches
    // below are then skipped and control falls through to Finish.
    VisibilityWriter writer(scope, visibility, state, true);
    if (scope.result == kOcclusionResultOk && (flags & kOcclusionQueryRayCast) != 0)
    {
        void* memory = OcclusionArenaAlloc(scope.arena, sizeof(DepthRayCaster));
        if (memory == nullptr)
        {
            writer.Finish();
            return kOcclusionResultOutOfMemory;
        }
        auto* caster = new (memory) DepthRayCaster(scope, state.cameraPosition, options, state);
        scope.result = caster->Run(writer);
        // Placement new built the object in arena memory, so its destructor is called by hand,
        // after Release and before the block goes back.
        caster->Release();
        caster->~DepthRayCaster();
        OcclusionArenaRelease(scope.arena, memory);
    }
    else if (scope.result == kOcclusionResultOk)
    {
        void* memory = OcclusionArenaAlloc(scope.arena, sizeof(PortalTraversal));
        if (memory == nullptr)
        {
            writer.Finish();
            return kOcclusionResultOutOfMemory;
        }
        auto* traversal =
            new (memory) PortalTraversal(scope, state, sizeThreshold, options, kCameraSlots, kCameraItems);
        const float emptyMin[3] = {kFloatMax, kFloatMax, kFloatMax};
        const float emptyMax[3] = {-kFloatMax, -kFloatMax, -kFloatMax};
        if (scope.result == kOcclusionResultOk)
            traversal->Run(writer, (flags & kOcclusionQueryNoStaticCulling) == 0,
                           (flags & kOcclusionQueryNearQuad) != 0, emptyMin, emptyMax, -1);
        traversal->Release();
        traversal->~PortalTraversal();
        OcclusionArenaRelease(scope.arena, memory);
    }
    writer.Finish();
    // Finish may have turned a success into result 2, so an overflowed list suppresses this
    // drawing as well.
    if (scope.result == kOcclusionResultOk && scope.HasSinkFlag(kOcclusionQueryDrawDepth) &&
        visibility.depthRecord != nullptr)
        DrawOcclusionDepthRecord(*visibility.depthRecord, query.statisticsSink);
    return scope.result;
}
