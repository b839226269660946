#pragma once

// One camera visibility query over a bound OcclusionQuery block: the scope,
// the job arguments and the view checked, the view state prepared, the
// writer opened over the caller's visibility object, the pass, the writer
// finished, the scope closed; every outcome a result code
// (OcclusionQueryScope.h), nothing logged, no heap used.
//
// The portal traversal runs its set-up (PortalTraversal.h: the start tiles
// and cells); its flood, and the ray-cast pass, come later: until then the
// lists stay empty, and the ray-cast pass answers 0. The engine's camera
// query does not call this yet (OcclusionModule.h).
//
// Threading: the calling job's own query block and visibility object.

#include <cstdint>

struct OcclusionQuery;
struct OcclusionQueryOptions;
struct OcclusionView;
struct OcclusionVisibility;

int32_t QueryOcclusionVisibility(OcclusionQuery& query, uint32_t flags, OcclusionVisibility& visibility,
                                 OcclusionView& view, float margin, float sizeThreshold,
                                 const OcclusionQueryOptions* options, int32_t jobIndex, int32_t jobCount,
                                 int32_t jobColumns);

// The job arguments a query takes: 1..16 jobs, the index below the count,
// 0..4 columns that divide the count into at most 4 rows.
bool OcclusionJobArgumentsValid(int32_t jobIndex, int32_t jobCount, int32_t jobColumns);
