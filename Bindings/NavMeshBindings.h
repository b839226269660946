#pragma once

// The navigation module's internal calls: six tables registered in this
// order by RegisterAIInternalCalls (the module's internal-call entry,
// Bindings/NavMeshBindings.cpp): NavMeshData with NavMesh (45), NavMeshPath
// (6), NavMeshAgent (73), NavMeshObstacle (21), OffMeshLinkData with
// OffMeshLink (19), and NavMeshBuildSettings, NavMeshBuildSource,
// NavMeshBuildMarkup and NavMeshBuilder (8): 172 names. Main thread.

void RegisterAIInternalCalls();

// The component tables (Bindings/NavMeshAgentBindings.cpp).
void RegisterNavMeshAgentInternalCalls();
void RegisterNavMeshObstacleInternalCalls();
void RegisterOffMeshLinkInternalCalls();
