#pragma once

// The navigation library (orvex_ai, Runtime/AI): the mesh core of NavMesh/
// (tile set, links, node pools and the queries) and beside it the navigation
// assets and settings, the navigation manager, the least forms of the crowd,
// height query and carving, and the run-time builder (Builder/: build sources,
// markups, source collection and preparation, the tile builds over Debian's
// Recast, which orvex_ai links directly as a system library, the background
// updates on a builder queue of its own, and the tile writer). It stands over
// the object model, the meshes, the rendering library (the renderer scene the
// build sources are collected from), the 3D physics library's collider
// descriptions (the physics query slot's DescribeColliderPrimitive fills them)
// and the player loop; nothing below includes it. Where the pieces live: the
// runtime NavMeshManager.h; the assets NavMeshData.h,
// NavMeshProjectSettings.h; the run-time builder
// Builder/RuntimeNavMeshBuilder.h; the script calls
// Bindings/NavMeshBindings.cpp (the module's registration, kModuleNavigation)
// and Bindings/NavMeshBuilderBindings.cpp.
//
// The library's one wiring entry ("ai" in the player's wiring list):
// installing fills the player-loop slots 56 (NavMeshPreUpdate: the navigation
// manager's pre-update with the frame's delta time) and 62
// (NavMeshAgentsUpdate: the obstacle and carving pass); each does nothing
// while there is no manager. Uninstalling empties them again.
//
// The library's six classes register in one block of the static class list,
// in a fixed order: NavMeshProjectSettings (126), NavMeshData (238),
// NavMeshAgent (195), NavMeshSettings (196), OffMeshLink (191) and
// NavMeshObstacle (208), each with its own class callbacks. None of them has
// an entry of its own in the list, which would put it out of order.
//
// Threading: main thread, outside any frame.

#include <cstdint>

class TypeRegistry;
typedef void (*TypeRegistrationFunction)(TypeRegistry& registry);

// The library's classes in registration order: the persistent id and the
// class's registration.
struct AIModuleClass
{
    int32_t persistentTypeID;
    TypeRegistrationFunction registerClass;
};
constexpr int32_t kAIModuleClassCount = 6;
const AIModuleClass* GetAIModuleClasses();
void RegisterAIModuleClasses(TypeRegistry& registry);

void InstallAIWiring();
void UninstallAIWiring();

void NavMeshPreUpdateHook();
void NavMeshAgentsUpdateHook();
