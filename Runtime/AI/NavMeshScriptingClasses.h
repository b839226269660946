#pragma once

// The navigation module's scripting class cache: the managed static method
// "Internal_CallOnNavMeshPreUpdate" of OrvexEngine.AI.NavMesh (run at the
// start of every navigation pre-update) and the class
// "NavMeshTriangulation" the triangulation call fills and the value type
// "NavMeshBuildSource" of the builder's collected sources. Filled after the
// script assemblies load and cleared before they are reloaded; empty without
// a scripting runtime, when the pre-update calls nothing. Filling also
// checks that the managed NavMeshHit, NavMeshBuildSettings,
// NavMeshLinkData, NavMeshBuildSource and NavMeshBuildMarkup take the bytes
// of their native records (36, 52, 44, 92, 16).
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Mono/ScriptingApi.h"

struct NavMeshScriptingClasses
{
    ScriptingMethod internalCallOnNavMeshPreUpdate;
    MonoClass* navMeshTriangulation = nullptr;
    MonoClass* navMeshBuildSource = nullptr;
    // Offsets (from the object's start) of its three array fields
    // "vertices", "indices" and "areas"; 0 when missing.
    uint32_t triangulationFields[3] = {0, 0, 0};
};

const NavMeshScriptingClasses& GetNavMeshScriptingClasses();
// Registers the cache's fill and clear functions once.
void RegisterNavMeshScriptingClasses();
// Invokes the managed pre-update when the cache has it.
void CallManagedNavMeshPreUpdate();
