#pragma once

// The load-time method lists the manager's suites share: Boot has two
// methods, Lobby one that throws, Core those of the engine lists, and Gone
// is a class the game lacks; methods named "Missing*" do not exist. The
// names of the two assemblies and three namespaces are the suite's (classes
// 0, 1 and 3 live in the game assembly, class 2 in the engine one).

#include "Runtime/PlayerLoop/RuntimeInitializeOnLoadManager.h"

namespace loadtime
{
struct Names
{
    const char* gameAssembly;
    const char* engineAssembly;
    // Of Boot and Gone, of Lobby, of Core.
    const char* gameNamespace;
    const char* lobbyNamespace;
    const char* engineNamespace;
};

inline RuntimeInitializeOnLoadManager::ClassInfo Class(int32_t assembly, int32_t ns, const char* name)
{
    RuntimeInitializeOnLoadManager::ClassInfo info;
    info.m_AssemblyNameIndex = assembly;
    info.m_NamespaceIndex = ns;
    info.m_ClassName = name;
    return info;
}

inline RuntimeInitializeOnLoadManager::ClassMethodInfo Method(int32_t klass, const char* name)
{
    RuntimeInitializeOnLoadManager::ClassMethodInfo info;
    info.m_ClassIndex = klass;
    info.m_MethodName = name;
    return info;
}

// The game's "before" list runs 1, 4, 2, 0, 5; the engine's "before" list
// 3, its "after" list 6, the game's "after" list 0.
inline void Fill(RuntimeInitializeOnLoadManager& manager, const Names& names)
{
    for (const char* assembly : {names.gameAssembly, names.engineAssembly})
        manager.m_AssemblyNames.push_back(assembly);
    for (const char* ns : {names.gameNamespace, names.lobbyNamespace, names.engineNamespace})
        manager.m_NamespaceNames.push_back(ns);
    manager.m_ClassInfos.push_back(Class(0, 0, "Boot"));
    manager.m_ClassInfos.push_back(Class(0, 1, "Lobby"));
    manager.m_ClassInfos.push_back(Class(1, 2, "Core"));
    manager.m_ClassInfos.push_back(Class(0, 0, "Gone"));
    manager.m_ClassMethodInfos.push_back(Method(0, "First"));      // 0
    manager.m_ClassMethodInfos.push_back(Method(0, "Second"));     // 1
    manager.m_ClassMethodInfos.push_back(Method(1, "ThrowNow"));   // 2
    manager.m_ClassMethodInfos.push_back(Method(2, "Early"));      // 3
    manager.m_ClassMethodInfos.push_back(Method(3, "Any"));        // 4
    manager.m_ClassMethodInfos.push_back(Method(0, "MissingOne")); // 5
    manager.m_ClassMethodInfos.push_back(Method(2, "Late"));       // 6
    for (int32_t i : {1, 4, 2, 0, 5})
        manager.m_BeforeMethodExecutionOrders.push_back(i);
    manager.m_BeforeOrvexMethodExecutionOrders.push_back(3);
    manager.m_AfterOrvexMethodExecutionOrders.push_back(6);
    manager.m_AfterMethodExecutionOrders.push_back(0);
}
} // namespace loadtime
