/*
 * Caches the managed classes, the method and the field offsets that navigation calls need, so they
 * are not looked up by name on each use. RegisterNavMeshScriptingClasses hands Fill and Clear to
 * the scripting layer, which runs them; until Fill has run, and after Clear, the cache holds its
 * default values. CallManagedNavMeshPreUpdate relies on that to do nothing when there is no method
 * to call.
 */
#include "Runtime/AI/NavMeshScriptingClasses.h"

#include <cstring>

#include "Runtime/AI/Builder/NavMeshBuildSources.h"
#include "Runtime/AI/NavMeshBuildSettings.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingQueries.h"

namespace
{
constexpr const char* kEngine = "OrvexEngine.dll";
constexpr const char* kNamespace = "OrvexEngine.AI";

NavMeshScriptingClasses s_Classes;

// The managed value types the calls copy as native records must have their
// sizes: a mismatch is reported once when the cache fills.
void CheckValueSize(const char* className, int32_t nativeSize)
{
    // A class that is not found is passed over here without a message; only a size that differs is
    // reported.
    MonoClass* klass = Scripting::FindClass(kEngine, kNamespace, className);
    if (klass == nullptr)
        return;
    // The element size of a one-dimensional array is the size of the bare value, which is what has
    // to match the native record.
    const int32_t managedSize = Scripting::GetArrayElementByteSize(Scripting::GetArrayClass(klass, 1));
    if (managedSize != nativeSize)
        ORVEX_ERROR("The managed %s takes %d bytes, the native record %d", className, managedSize, nativeSize);
}

void Fill()
{
    CheckValueSize("NavMeshHit", int32_t(sizeof(NavMeshQueryHit)));
    CheckValueSize("NavMeshBuildSettings", int32_t(sizeof(orvex::NavMeshBuildSettings)));
    CheckValueSize("NavMeshLinkData", int32_t(sizeof(RuntimeLinkDescription)));
    CheckValueSize("NavMeshBuildSource", int32_t(sizeof(orvex::NavMeshBuildSource)));
    CheckValueSize("NavMeshBuildMarkup", int32_t(sizeof(orvex::NavMeshBuildMarkup)));
    s_Classes.navMeshBuildSource = Scripting::FindClass(kEngine, kNamespace, "NavMeshBuildSource");
    s_Classes.internalCallOnNavMeshPreUpdate =
        Scripting::FindMethodOrLog(kEngine, kNamespace, "NavMesh", "Internal_CallOnNavMeshPreUpdate");
    s_Classes.navMeshTriangulation = Scripting::FindClass(kEngine, kNamespace, "NavMeshTriangulation");
    // Leaves the field offsets at their defaults, so users should check the class before relying
    // on them.
    if (s_Classes.navMeshTriangulation == nullptr)
        return;
    dynamic_array<MonoClassField*> fields(kMemTempAlloc);
    Scripting::CollectFields(s_Classes.navMeshTriangulation, fields);
    const char* const names[3] = {"vertices", "indices", "areas"};
    // Matching by name makes the managed declaration order irrelevant: offset 0 is for vertices, 1
    // for indices, 2 for areas. A name without a field keeps its default offset.
    for (MonoClassField* field : fields)
        for (int i = 0; i < 3; ++i)
            if (std::strcmp(Scripting::GetFieldName(field), names[i]) == 0)
                s_Classes.triangulationFields[i] = Scripting::GetFieldOffset(field);
}

void Clear()
{
    // Drops every cached pointer at once, so none is used after its class has gone.
    s_Classes = NavMeshScriptingClasses();
}
} // namespace

const NavMeshScriptingClasses& GetNavMeshScriptingClasses()
{
    return s_Classes;
}

void RegisterNavMeshScriptingClasses()
{
    static bool s_Registered = false;
    // A second registration would make the cache fill twice and repeat any size errors.
    if (s_Registered)
        return;
    s_Registered = true;
    Scripting::RegisterClassCache(&Fill, &Clear);
}

void CallManagedNavMeshPreUpdate()
{
    if (!s_Classes.internalCallOnNavMeshPreUpdate)
        return;
    ManagedMethodCall call(s_Classes.internalCallOnNavMeshPreUpdate);
    call.Invoke(nullptr);
}
