#pragma once

// The run-time navmesh builder's internal calls (NavMeshBuilder,
// NavMeshBuildSource, NavMeshBuildMarkup), registered with the navigation
// module's calls. Main thread.

void RegisterNavMeshBuilderInternalCalls();
