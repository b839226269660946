/*
 * Holds the one scripting record behind s_Classes, a pointer that is null until a fill and null
 * again after a clear. Readers come through GetAIScriptingClasses, whose first call hands the fill
 * and clear functions to the scripting runtime. A fill resets the record, compares managed and
 * native value sizes, then looks up the method, the classes and the array field offsets.
 * CallManagedNavMeshPreUpdate reads the record the same way, so it can itself cause the
 * registration and the first fill.
 */
#include "Runtime/AI/AIScriptingClasses.h"

#include <cstring>

#include "Runtime/AI/Builder/NavMeshBuildSources.h"
#include "Runtime/AI/NavMeshAgent.h"
#include "Runtime/AI/NavMeshBuildSettings.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingQueries.h"

namespace
{
constexpr const char* kEngine = "OrvexEngine.dll";
constexpr const char* kNamespace = "OrvexEngine.AI";

AIScriptingClasses* s_Classes = nullptr;
bool s_Registered = false;

// The managed value types the calls copy as native records must have their
// sizes: a mismatch is reported once when the cache fills.
void CheckValueSize(const char* className, int32_t nativeSize)
{
    MonoClass* klass = Scripting::FindClass(kEngine, kNamespace, className);
    if (klass == nullptr)
        return;
    // Measured as the element size of an array of the class, which is the room one value takes
    // when packed in an array, without an object header.
    const int32_t managedSize = Scripting::GetArrayElementByteSize(Scripting::GetArrayClass(klass, 1));
    if (managedSize != nativeSize)
        ORVEX_ERROR("The managed %s takes %d bytes, the native record %d", className, managedSize, nativeSize);
}
} // namespace

void FillAIScriptingClasses()
{
    if (s_Classes == nullptr)
        s_Classes = ORVEX_NEW(AIScriptingClasses, kMemScriptManager);
    AIScriptingClasses& classes = *s_Classes;
    // A refill of an existing record starts from the defaults, so no class pointer or offset of an
    // earlier load survives a look-up that now fails.
    classes = AIScriptingClasses();
    CheckValueSize("NavMeshHit", int32_t(sizeof(NavMeshQueryHit)));
    CheckValueSize("NavMeshBuildSettings", int32_t(sizeof(orvex::NavMeshBuildSettings)));
    CheckValueSize("NavMeshLinkData", int32_t(sizeof(RuntimeLinkDescription)));
    CheckValueSize("NavMeshBuildSource", int32_t(sizeof(orvex::NavMeshBuildSource)));
    CheckValueSize("NavMeshBuildMarkup", int32_t(sizeof(orvex::NavMeshBuildMarkup)));
    CheckValueSize("OffMeshLinkData", int32_t(sizeof(OffMeshLinkData)));
    classes.internalCallOnNavMeshPreUpdate =
        Scripting::FindMethodOrLog(kEngine, kNamespace, "NavMesh", "Internal_CallOnNavMeshPreUpdate");
    classes.navMeshBuildSource = Scripting::FindClass(kEngine, kNamespace, "NavMeshBuildSource");
    classes.navMeshTriangulation = Scripting::FindClass(kEngine, kNamespace, "NavMeshTriangulation");
    if (classes.navMeshTriangulation == nullptr)
        return;
    dynamic_array<MonoClassField*> fields(kMemTempAlloc);
    Scripting::CollectFields(classes.navMeshTriangulation, fields);
    const char* const names[3] = {"vertices", "indices", "areas"};
    // Matched by name, so the managed declaration order does not matter: "indices" lands in slot 1
    // wherever it is declared.
    for (MonoClassField* field : fields)
        for (int i = 0; i < 3; ++i)
            if (std::strcmp(Scripting::GetFieldName(field), names[i]) == 0)
                classes.triangulationFields[i] = Scripting::GetFieldOffset(field);
}

void ClearAIScriptingClasses()
{
    if (s_Classes != nullptr)
        ORVEX_DELETE(s_Classes, kMemScriptManager);
    s_Classes = nullptr;
}

bool HasAIScriptingClasses()
{
    return s_Classes != nullptr;
}

const AIScriptingClasses& GetAIScriptingClasses()
{
    // Handing out an empty record spares callers a null test on the record itself; they test its
    // members instead.
    static const AIScriptingClasses s_Empty;
    if (!s_Registered)
    {
        // Set before the call, so that a request made during registration could not register the
        // pair twice.
        s_Registered = true;
        Scripting::RegisterClassCache(&FillAIScriptingClasses, &ClearAIScriptingClasses);
    }
    // Registered after the assemblies loaded: filled now, not at the next
    // load.
    if (s_Classes == nullptr && IsMonoLoaded() && Scripting::FindImageByAssemblyName(kEngine) != nullptr)
        FillAIScriptingClasses();
    return s_Classes != nullptr ? *s_Classes : s_Empty;
}

void CallManagedNavMeshPreUpdate()
{
    const AIScriptingClasses& classes = GetAIScriptingClasses();
    if (!classes.internalCallOnNavMeshPreUpdate)
        return;
    ManagedMethodCall call(classes.internalCallOnNavMeshPreUpdate);
    call.Invoke(nullptr);
}
