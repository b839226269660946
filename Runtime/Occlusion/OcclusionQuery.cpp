#include "Runtime/Occlusion/OcclusionQuery.h"

#include "Runtime/Occlusion/OcclusionQueryScope.h"
#include "Runtime/Occlusion/OcclusionViewState.h"

namespace
{
// A matrix whose upper-left 3 x 3 block is a multiple of the identity (the
// state of a fresh view) is no camera.
bool IdentityLike(const float m[16])
{
    return m[0] == m[5] && m[5] == m[10] && m[1] == 0.0f && m[2] == 0.0f && m[4] == 0.0f && m[6] == 0.0f &&
           m[8] == 0.0f && m[9] == 0.0f;
}
} // namespace

bool OcclusionJobArgumentsValid(int32_t jobIndex, int32_t jobCount, int32_t jobColumns)
{
    if (jobCount < 1 || jobCount > 16 || jobIndex < 0 || jobIndex >= jobCount || jobColumns < 0 || jobColumns > 4)
        return false;
    return jobColumns == 0 || (jobCount % jobColumns == 0 && jobCount / jobColumns <= 4);
}

int32_t QueryOcclusionVisibility(OcclusionQuery& query, uint32_t flags, OcclusionVisibility& visibility,
                                 OcclusionView& view, float margin, float sizeThreshold,
                                 const OcclusionQueryOptions* options, int32_t jobIndex, int32_t jobCount,
                                 int32_t jobColumns)
{
    (void)sizeThreshold, (void)options;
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
    VisibilityWriter writer(scope, visibility, state, true);
    if (scope.result == kOcclusionResultOk)
    {
        if ((flags & kOcclusionQueryRayCast) != 0)
            scope.result = kOcclusionResultOk;
        else
            scope.result = kOcclusionResultOutsideData;
    }
    writer.Finish();
    return scope.result;
}
