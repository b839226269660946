#pragma once

// The static methods that scripts marked to run when the game loads (manager
// table slot 19, "RuntimeInitializeOnLoadManager", persistent type id 300,
// class version 1): assemblies, namespaces, classes and methods resolved by
// the build, and four order lists of indices into the methods.
//
// A scene load of mode 2 (the first scene) or 4 runs, at its scene-loaded
// callback (before any of its objects wakes), the engine "before" list and
// then the game's; at the end of its main-thread integration the load calls
// ExecuteMethodsOfPhase(0) through SceneLoadingHooks::executeLoadTimeMethods,
// which runs the two "after" lists, engine first. Other modes run nothing.
//
// Each entry is found and called in the scripting runtime (by assembly file
// name, namespace and class, then the method of that name with any
// parameter count in the class or its bases, called as a static call
// without arguments): a missing class or method is skipped without a
// message, an instance method is refused with the call's error, one that
// takes parameters is skipped, and a method that throws is logged by the call
// while the next one runs. Without a loaded
// runtime every entry is skipped. Every index of an entry is checked against
// its list before use; an entry pointing outside a list is skipped with an
// error.
//
// Threading: main thread only (both phases run inside a scene load's
// main-thread integration).

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    DECLARE_OBJECT_SERIALIZE()

public:
    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        CoreString m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsOrvexClass = false;

        static const char* GetTypeString() { return "ClassInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
            transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
            transfer.Align();
            transfer.Transfer(m_ClassName, "m_ClassName");
            transfer.Align();
            transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
            transfer.Transfer(m_MethodIndex, "m_MethodIndex");
            transfer.Align();
            transfer.Transfer(m_IsOrvexClass, "m_IsOrvexClass");
            transfer.Align();
        }
    };

    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        CoreString m_MethodName;
        int32_t m_OrderNumber = 0;

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_ClassIndex, "m_ClassIndex");
            transfer.Transfer(m_MethodName, "m_MethodName");
            transfer.Align();
            transfer.Transfer(m_OrderNumber, "m_OrderNumber");
            transfer.Align();
        }
    };

    enum Phase : int32_t
    {
        kAfterSceneLoad = 0,
        kBeforeSceneLoad = 1,
    };

    RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)

    // The class callbacks: the scene-loaded registration and its removal.
    static void InitializeClass();
    static void CleanupClass();

    // The scene-loaded callback: the two "before" lists for load modes 2
    // and 4.
    static void OnSceneLoaded(int32_t sceneHandle, void* loadedObjects, int32_t loadMode);
    // 1: the two "before" lists; 0: the two "after" lists; engine list
    // first.
    void ExecuteMethodsOfPhase(int32_t phase) const;
    // Calls every entry of a list (a copy) in order.
    void ExecuteMethods(const dynamic_array<int32_t>& orders) const;

    dynamic_array<CoreString> m_AssemblyNames;
    dynamic_array<CoreString> m_NamespaceNames;
    dynamic_array<ClassInfo> m_ClassInfos;
    dynamic_array<ClassMethodInfo> m_ClassMethodInfos;
    dynamic_array<int32_t> m_BeforeOrvexMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterOrvexMethodExecutionOrders;
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterMethodExecutionOrders;
};

// The manager of slot 19, or null.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();

// The end of a scene load's main-thread integration: phase 0 for load modes
// 2 and 4, nothing for the others or without a manager.
void ExecuteLoadTimeMethodsAfterSceneLoad(int32_t loadMode);

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_BeforeOrvexMethodExecutionOrders, "m_BeforeOrvexMethodExecutionOrders");
    transfer.Transfer(m_AfterOrvexMethodExecutionOrders, "m_AfterOrvexMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
    transfer.Align();
}
