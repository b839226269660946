/*
 * Checks the manager that holds the load-time method lists: index checks when methods are
 * executed, silence without a scripting runtime, and the stored layout. The fixture fills one
 * manager and puts it in its context slot; the tests work on that one and on further managers from
 * the same producer. The lists refer to each other by index, from execution order to method to
 * class to assembly and namespace, so the error cases break one link at a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/LoadTimeMethodLists.h"
#include "Runtime/PlayerLoop/RuntimeInitializeOnLoadManager.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
// Stored data that lacks every list but the game's "before" one.
struct OlderLoadTimeMethods
{
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The converting reader pairs stored fields with the object's own by name, so this string
        // has to stay equal to the one the manager uses.
        transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    }
};

// Without a loaded scripting runtime: the lists are read and checked, and no
// method runs (the calls themselves are the scripting suite's,
// tests/Runtime/Mono/LoadTimeMethodsTests.cpp).
class RuntimeInitializeOnLoadManagerTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Manager = m_Made.Make();
        loadtime::Fill(*m_Manager, {"Game.dll", "OrvexEngine.dll", "", "Net", "OrvexEngine"});
        SetManagerInContext(kRuntimeInitializeOnLoadManagerSlot, m_Manager);
    }
    void TearDown() override
    {
        // The slot is cleared before the manager is freed, so the context is not left pointing at
        // a destroyed object.
        SetManagerInContext(kRuntimeInitializeOnLoadManagerSlot, nullptr);
        m_Made.DestroyAll();
        EngineFixture::TearDown();
    }

    settingstest::ProducedObjects<RuntimeInitializeOnLoadManager> m_Made;
    RuntimeInitializeOnLoadManager* m_Manager = nullptr;
};

TEST_F(RuntimeInitializeOnLoadManagerTest, IndicesOutsideTheirListsAreSkippedWithAnError)
{
    using loadtime::Class;
    using loadtime::Method;
    // The filled lists end at method 6 and class 3, so the two classes added below become 4 and 5.
    // Method 7 names class 9, which does not exist; methods 8 and 9 name existing classes whose
    // assembly index 5 and namespace index -1 are out of range.
    m_Manager->m_ClassMethodInfos.push_back(Method(9, "Far")); // 7
    m_Manager->m_ClassInfos.push_back(Class(5, 0, "BadAssembly"));
    m_Manager->m_ClassMethodInfos.push_back(Method(4, "Bad")); // 8
    m_Manager->m_ClassInfos.push_back(Class(0, -1, "BadNamespace"));
    m_Manager->m_ClassMethodInfos.push_back(Method(5, "Bad")); // 9
    dynamic_array<int32_t> orders(kMemTempAlloc);
    // -1 and 99 miss the method list itself, 7, 8 and 9 fail at a later link, and 0 is valid. Five
    // errors from six entries also show that a bad entry does not end the loop.
    for (int32_t i : {-1, 7, 99, 8, 9, 0})
        orders.push_back(i);
    LogCapture log;
    m_Manager->ExecuteMethods(orders);
    EXPECT_EQ(log.Logs().size(), 5u) << "one error for each entry outside its lists, none for the valid one";
}

TEST_F(RuntimeInitializeOnLoadManagerTest, WithoutARuntimeNothingRunsAndNothingIsLogged)
{
    // Without this registration the Invoke below would not reach the manager, and an empty log
    // would prove nothing about it.
    ASSERT_TRUE(GetGlobalCallbacks().sceneLoaded.IsRegistered(&RuntimeInitializeOnLoadManager::OnSceneLoaded));
    LogCapture log;
    m_Manager->ExecuteMethodsOfPhase(1);
    m_Manager->ExecuteMethodsOfPhase(0);
    GetGlobalCallbacks().sceneLoaded.Invoke(1, nullptr, 2);
    EXPECT_TRUE(log.Logs().empty());
}

TEST_F(RuntimeInitializeOnLoadManagerTest, StoredLayoutRoundTripsAndAStoredTreeMayLackAList)
{
    RuntimeInitializeOnLoadManager* copy = m_Made.Make();
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(*m_Manager);
    // Equal sizes mean the reader consumed exactly what the writer gave, so the two sides agree on
    // the layout before single values are compared.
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
    // Array.data is the element node of a list, so these paths give the type of one entry.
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
    // This manager is new and was not filled: the list without a stored field stays empty, and the
    // checks below show that the field that is present is still read.
    EXPECT_TRUE(matched->m_BeforeOrvexMethodExecutionOrders.empty());
    ASSERT_EQ(matched->m_BeforeMethodExecutionOrders.size(), 1u);
    EXPECT_EQ(matched->m_BeforeMethodExecutionOrders[0], 3);
}
} // namespace
