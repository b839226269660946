/*
 * Runs script methods around a scene load by following indices from an order list to a method, its
 * class, and that class's assembly and namespace names. The class callbacks hook OnSceneLoaded
 * into the global scene-loaded list, which starts the "before" phase;
 * ExecuteLoadTimeMethodsAfterSceneLoad starts the "after" phase. Both look up the manager, filter
 * by load mode and end in ExecuteMethods.
 */
#include "Runtime/PlayerLoop/RuntimeInitializeOnLoadManager.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/ScriptingApi.h"

namespace
{
bool RunsLoadTimeMethods(int32_t loadMode)
{
    return loadMode == 2 || loadMode == 4;
}

// A list of 3 accepts 0 to 2 and rejects -1 and 3; an empty list rejects every index. The sign is
// tested before the cast, which would turn a negative index into a large unsigned one.
template<class T>
bool InRange(const dynamic_array<T>& list, int32_t index)
{
    return index >= 0 && static_cast<uint32_t>(index) < list.size();
}
} // namespace

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_AssemblyNames(label), m_NamespaceNames(label), m_ClassInfos(label),
      m_ClassMethodInfos(label), m_BeforeOrvexMethodExecutionOrders(label), m_AfterOrvexMethodExecutionOrders(label),
      m_BeforeMethodExecutionOrders(label), m_AfterMethodExecutionOrders(label)
{
}

// The two callbacks must stay paired, so that the global list does not keep the function after
// class cleanup.
ORVEX_IMPLEMENT_CLASS(RuntimeInitializeOnLoadManager, 300,
                      .initCallback = RuntimeInitializeOnLoadManager::InitializeClass,
                      .cleanupCallback = RuntimeInitializeOnLoadManager::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    GetGlobalCallbacks().sceneLoaded.Register(OnSceneLoaded);
}

void RuntimeInitializeOnLoadManager::CleanupClass()
{
    GetGlobalCallbacks().sceneLoaded.Unregister(OnSceneLoaded);
}

// Static and registered per class, not per manager, so it looks the manager up on each call and
// does nothing when there is none.
void RuntimeInitializeOnLoadManager::OnSceneLoaded(int32_t, void*, int32_t loadMode)
{
    const RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager();
    if (manager != nullptr && RunsLoadTimeMethods(loadMode))
        manager->ExecuteMethodsOfPhase(kBeforeSceneLoad);
}

// A phase other than 0 or 1 matches neither branch and runs nothing.
void RuntimeInitializeOnLoadManager::ExecuteMethodsOfPhase(int32_t phase) const
{
    if (phase == kBeforeSceneLoad)
    {
        ExecuteMethods(m_BeforeOrvexMethodExecutionOrders);
        ExecuteMethods(m_BeforeMethodExecutionOrders);
    }
    else if (phase == kAfterSceneLoad)
    {
        ExecuteMethods(m_AfterOrvexMethodExecutionOrders);
        ExecuteMethods(m_AfterMethodExecutionOrders);
    }
}

// Entry 5, for example, selects m_ClassMethodInfos[5]; if its m_ClassIndex is 2, m_ClassInfos[2]
// supplies the class name and the two name indices. Each link is checked before it is followed,
// and a failure skips that entry only.
void RuntimeInitializeOnLoadManager::ExecuteMethods(const dynamic_array<int32_t>& orders) const
{
    // A copy: a called method may reach the manager.
    const dynamic_array<int32_t> entries(orders);
    for (int32_t entry : entries)
    {
        if (!InRange(m_ClassMethodInfos, entry))
        {
            ORVEX_ERROR("Load-time method %d is outside the method list; skipped.", entry);
            continue;
        }
        // This reference and info below point into lists that are not copied. Both are last read
        // before the call, so a called method that changes the lists leaves no stale reference in
        // use here.
        const ClassMethodInfo& method = m_ClassMethodInfos[entry];
        if (!InRange(m_ClassInfos, method.m_ClassIndex))
        {
            ORVEX_ERROR("Load-time method %s names class %d outside the class list; skipped.",
                        method.m_MethodName.c_str(), method.m_ClassIndex);
            continue;
        }
        const ClassInfo& info = m_ClassInfos[method.m_ClassIndex];
        if (!InRange(m_AssemblyNames, info.m_AssemblyNameIndex) || !InRange(m_NamespaceNames, info.m_NamespaceIndex))
        {
            ORVEX_ERROR("Load-time class %s names an assembly or namespace outside its list; skipped.",
                        info.m_ClassName.c_str());
            continue;
        }
        // Tested after the index checks, so broken indices are reported even without a scripting
        // runtime.
        if (!IsMonoLoaded())
            continue;
        MonoClass* managedClass =
            Scripting::FindClass(m_AssemblyNames[info.m_AssemblyNameIndex].c_str(),
                                 m_NamespaceNames[info.m_NamespaceIndex].c_str(), info.m_ClassName.c_str());
        if (managedClass == nullptr)
            continue;
        const ScriptingMethod managedMethod = Scripting::FindClassMethod(managedClass, method.m_MethodName.c_str());
        if (!managedMethod)
            continue;
        ManagedMethodCall call(managedMethod);
        call.InvokeChecked();
    }
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    return GetManagerOfClass<RuntimeInitializeOnLoadManager>(kRuntimeInitializeOnLoadManagerSlot);
}

void ExecuteLoadTimeMethodsAfterSceneLoad(int32_t loadMode)
{
    const RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager();
    if (manager != nullptr && RunsLoadTimeMethods(loadMode))
        manager->ExecuteMethodsOfPhase(RuntimeInitializeOnLoadManager::kAfterSceneLoad);
}
