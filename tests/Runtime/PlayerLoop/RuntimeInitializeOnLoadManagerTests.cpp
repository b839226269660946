#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/ManagedCallHooks.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/PlayerLoop/RuntimeInitializeOnLoadManager.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
// A fake runtime: classes are "assembly:namespace.class" texts, methods
// "class::method"; methods named "Missing*" do not exist, "Throw*" log like
// an escaping exception.
std::vector<std::string> s_Calls;
std::vector<std::string> s_Known;

void* FindClass(const char* assembly, const char* ns, const char* name)
{
    const std::string key = std::string(assembly) + ":" + ns + "." + name;
    for (const std::string& known : s_Known)
        if (known == key)
            return const_cast<std::string*>(&known);
    return nullptr;
}

void* FindMethod(void* klass, const char* name)
{
    if (std::string(name).rfind("Missing", 0) == 0)
        return nullptr;
    s_Known.push_back(*static_cast<std::string*>(klass) + "::" + name);
    return new std::string(s_Known.back());
}

void InvokeStatic(void* method)
{
    std::string* name = static_cast<std::string*>(method);
    s_Calls.push_back(*name);
    if (name->find("::Throw") != std::string::npos)
        ORVEX_ERROR("Exception in %s", name->c_str());
    delete name;
}

// Stored data that lacks every list but the game's "before" one.
struct OlderLoadTimeMethods
{
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    }
};

class RuntimeInitializeOnLoadManagerTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        s_Calls.clear();
        s_Known = {"Game.dll:.Boot", "Game.dll:Net.Lobby", "OrvexEngine.dll:OrvexEngine.Core"};
        s_Known.reserve(64);
        ManagedCallHooks hooks;
        hooks.findClass = &FindClass;
        hooks.findMethod = &FindMethod;
        hooks.invokeStatic = &InvokeStatic;
        SetManagedCallHooks(hooks);
        m_Manager = m_Made.Make();
        Fill(*m_Manager);
        SetManagerInContext(kRuntimeInitializeOnLoadManagerSlot, m_Manager);
    }
    void TearDown() override
    {
        SetManagerInContext(kRuntimeInitializeOnLoadManagerSlot, nullptr);
        m_Made.DestroyAll();
        SetManagedCallHooks(ManagedCallHooks());
        EngineFixture::TearDown();
    }

    static RuntimeInitializeOnLoadManager::ClassInfo Class(int32_t assembly, int32_t ns, const char* name)
    {
        RuntimeInitializeOnLoadManager::ClassInfo info;
        info.m_AssemblyNameIndex = assembly;
        info.m_NamespaceIndex = ns;
        info.m_ClassName = name;
        return info;
    }
    static RuntimeInitializeOnLoadManager::ClassMethodInfo Method(int32_t klass, const char* name)
    {
        RuntimeInitializeOnLoadManager::ClassMethodInfo info;
        info.m_ClassIndex = klass;
        info.m_MethodName = name;
        return info;
    }

    // Boot has two methods; Lobby one that throws; Core the engine's; Gone
    // is a class the game lacks.
    static void Fill(RuntimeInitializeOnLoadManager& manager)
    {
        for (const char* assembly : {"Game.dll", "OrvexEngine.dll"})
            manager.m_AssemblyNames.push_back(assembly);
        for (const char* ns : {"", "Net", "OrvexEngine"})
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

    settingstest::ProducedObjects<RuntimeInitializeOnLoadManager> m_Made;
    RuntimeInitializeOnLoadManager* m_Manager = nullptr;
};

TEST_F(RuntimeInitializeOnLoadManagerTest, SceneLoadedRunsTheBeforeListsOnlyForModesTwoAndFour)
{
    ASSERT_TRUE(GetGlobalCallbacks().sceneLoaded.IsRegistered(&RuntimeInitializeOnLoadManager::OnSceneLoaded));
    for (int32_t mode : {0, 1, 3, 5})
        GetGlobalCallbacks().sceneLoaded.Invoke(1, nullptr, mode);
    EXPECT_TRUE(s_Calls.empty());

    LogCapture log;
    GetGlobalCallbacks().sceneLoaded.Invoke(1, nullptr, 2);
    // Engine list first; the order list decides, not the method positions;
    // missing classes and methods are skipped silently; a throwing method
    // does not stop the list.
    const std::vector<std::string> before = {"OrvexEngine.dll:OrvexEngine.Core::Early", "Game.dll:.Boot::Second",
                                             "Game.dll:Net.Lobby::ThrowNow", "Game.dll:.Boot::First"};
    EXPECT_EQ(s_Calls, before);
    ASSERT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(log.Count("Exception in Game.dll:Net.Lobby::ThrowNow"), 1);

    s_Calls.clear();
    GetGlobalCallbacks().sceneLoaded.Invoke(1, nullptr, 4);
    EXPECT_EQ(s_Calls, before);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, TheLoadsEndRunsTheAfterListsThroughTheSceneHooks)
{
    InstallPlayerWiringEntry("playerloop");
    ASSERT_NE(GetSceneLoadingHooks().executeLoadTimeMethods, nullptr);
    GetSceneLoadingHooks().executeLoadTimeMethods(1);
    EXPECT_TRUE(s_Calls.empty());
    GetSceneLoadingHooks().executeLoadTimeMethods(2);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"OrvexEngine.dll:OrvexEngine.Core::Late", "Game.dll:.Boot::First"}));
    UninstallPlayerWiringEntry("playerloop");
    EXPECT_EQ(GetSceneLoadingHooks().executeLoadTimeMethods, nullptr);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, IndicesOutsideTheirListsAreSkippedWithAnError)
{
    m_Manager->m_ClassMethodInfos.push_back(Method(9, "Far")); // 7
    m_Manager->m_ClassInfos.push_back(Class(5, 0, "BadAssembly"));
    m_Manager->m_ClassMethodInfos.push_back(Method(4, "Bad")); // 8
    m_Manager->m_ClassInfos.push_back(Class(0, -1, "BadNamespace"));
    m_Manager->m_ClassMethodInfos.push_back(Method(5, "Bad")); // 9
    dynamic_array<int32_t> orders(kMemTempAlloc);
    for (int32_t i : {-1, 7, 99, 8, 9, 0})
        orders.push_back(i);
    LogCapture log;
    m_Manager->ExecuteMethods(orders);
    EXPECT_EQ(s_Calls, std::vector<std::string>{"Game.dll:.Boot::First"});
    EXPECT_EQ(log.Logs().size(), 5u);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, WithoutARuntimeNothingRunsAndNothingIsLogged)
{
    SetManagedCallHooks(ManagedCallHooks());
    LogCapture log;
    m_Manager->ExecuteMethodsOfPhase(1);
    m_Manager->ExecuteMethodsOfPhase(0);
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_TRUE(log.Logs().empty());
}

TEST_F(RuntimeInitializeOnLoadManagerTest, StoredLayoutRoundTripsAndAStoredTreeMayLackAList)
{
    RuntimeInitializeOnLoadManager* copy = m_Made.Make();
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(*m_Manager);
    ASSERT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
    EXPECT_EQ(copy->m_ClassInfos.size(), 4u);
    EXPECT_EQ(copy->m_ClassInfos[1].m_ClassName, CoreString("Lobby"));
    EXPECT_EQ(copy->m_ClassMethodInfos[6].m_MethodName, CoreString("Late"));
    EXPECT_EQ(copy->m_BeforeMethodExecutionOrders.size(), 5u);
    EXPECT_EQ(copy->m_NamespaceNames[1], CoreString("Net"));

    TypeTree tree;
    settingstest::BuildTypeTree(*m_Manager, tree);
    EXPECT_STREQ(tree.Root().GetTypeName(), "RuntimeInitializeOnLoadManager");
    dynamic_array<TypeTreeIterator> fields = settingstest::RootFields(tree);
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_STREQ(fields[2].FindByPath("Array.data").GetTypeName(), "ClassInfo");
    EXPECT_STREQ(fields[3].FindByPath("Array.data").GetTypeName(), "ClassMethodInfo");
    EXPECT_STREQ(fields[3].FindByPath("Array.data.m_MethodName").GetTypeName(), "string");
    EXPECT_NE(fields[7].GetNode().m_MetaFlag & kTypeTreeAlignBytesFlag, 0u);

    // Older data without the engine "before" list.
    OlderLoadTimeMethods older;
    older.m_BeforeMethodExecutionOrders.push_back(3);
    StoredObject stored(older, "RuntimeInitializeOnLoadManager");
    RuntimeInitializeOnLoadManager* matched = m_Made.Make();
    stored.Read([&](TypeTreeMatchingReader& reader) { matched->TransferMatchingRead(reader); });
    EXPECT_TRUE(matched->m_BeforeOrvexMethodExecutionOrders.empty());
    ASSERT_EQ(matched->m_BeforeMethodExecutionOrders.size(), 1u);
    EXPECT_EQ(matched->m_BeforeMethodExecutionOrders[0], 3);
}
} // namespace
