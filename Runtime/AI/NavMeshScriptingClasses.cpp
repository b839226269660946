#include "Runtime/AI/NavMeshScriptingClasses.h"

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
constexpr const char* kEngine = "OrvexEngine.dll";
constexpr const char* kNamespace = "OrvexEngine.AI";

NavMeshScriptingClasses s_Classes;

void Fill()
{
    s_Classes.internalCallOnNavMeshPreUpdate =
        Scripting::FindMethodOrLog(kEngine, kNamespace, "NavMesh", "Internal_CallOnNavMeshPreUpdate");
    s_Classes.navMeshTriangulation = Scripting::FindClass(kEngine, kNamespace, "NavMeshTriangulation");
}

void Clear()
{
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
