#pragma once

// The navigation module's scripting class cache: the managed static method
// "Internal_CallOnNavMeshPreUpdate" of OrvexEngine.AI.NavMesh (run at the
// start of every navigation pre-update), the class "NavMeshTriangulation"
// the triangulation call fills and the value type "NavMeshBuildSource" of
// the builder's collected sources. The first request registers the fill and
// clear pair with the scripting runtime (once), so that the record is filled
// again after each load of the script assemblies and freed before they
// unload, and fills it at once when the engine assembly is already loaded;
// without it the record is empty and the pre-update calls nothing. A missing
// method is reported ("Unable to find method %s in [%s]%s.%s"). Filling also
// checks that the managed NavMeshHit, NavMeshBuildSettings, NavMeshLinkData,
// NavMeshBuildSource, NavMeshBuildMarkup and OffMeshLinkData take the bytes
// of their native records (36, 52, 44, 92, 16, 40).
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Mono/ScriptingApi.h"

struct AIScriptingClasses
{
    ScriptingMethod internalCallOnNavMeshPreUpdate;
    MonoClass* navMeshBuildSource = nullptr;
    MonoClass* navMeshTriangulation = nullptr;
    // Offsets (from the object's start) of its three array fields
    // "vertices", "indices" and "areas"; 0 when missing.
    uint32_t triangulationFields[3] = {0, 0, 0};
};

// The cache, or an empty record while none is filled.
const AIScriptingClasses& GetAIScriptingClasses();
void FillAIScriptingClasses();
void ClearAIScriptingClasses();
// Whether a record is filled (for tests).
bool HasAIScriptingClasses();
// Invokes the managed pre-update when the cache has it.
void CallManagedNavMeshPreUpdate();
