/*
 * Tests the two tables of ResourceManager: paths that lead to objects, and objects that lead to
 * the objects they depend on. Entries are added by hand, then either read back from written bytes
 * or sorted in place, since the dependency lookup relies on sorted records. The dependency tests
 * start from an id and follow the records, cycles included. For preloading, the fixture installs a
 * store that notes each requested id and loads nothing, so the order of requests can be compared.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/ClassDeclaration.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/PlayerLoop/ResourceManager.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Support/EngineFixture.h"

namespace
{
// The script class stands in for the scripting runtime's, which this suite
// does not link.
class MonoScript : public NamedObject
{
public:
    MonoScript(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ORVEX_DECLARE_CLASS(MonoScript, NamedObject)
};
ORVEX_IMPLEMENT_UNLISTED_CLASS(MonoScript, 115)

// Records every load and answers the class of ids it was told about.
class RecordingStore : public PersistentObjectStore
{
public:
    // Returns null after noting the id, so the tests need no real objects behind their ids.
    Object* LoadObjectByInstanceID(int32_t instanceID) override
    {
        loads.push_back(instanceID);
        return nullptr;
    }
    // An id that is not in `classes` has no known class and therefore does not count as a script.
    const RuntimeTypeRecord* GetClassOfInstanceID(int32_t instanceID) override
    {
        auto found = classes.find(instanceID);
        return found != classes.end() ? found->second : nullptr;
    }
    std::vector<int32_t> loads;
    std::map<int32_t, const RuntimeTypeRecord*> classes;
};

// References made from bare ids; no object with that id has to exist.
PPtr<Object> Ref(int32_t id)
{
    return PPtr<Object>::FromInstanceID(id);
}

class ResourceManagerTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The store is global. The previous one is kept for TearDown.
        m_Previous = SetPersistentObjectStore(&m_Store);
    }
    void TearDown() override
    {
        // The global pointer must be put back before the fixture dies, because m_Store is a member
        // of it.
        SetPersistentObjectStore(m_Previous);
        m_Made.DestroyAll();
        EngineFixture::TearDown();
    }
    void RegisterTestClasses(TypeRegistry& registry) override { MonoScript::RegisterClass(registry); }

    ResourceManager* Make() { return m_Made.Make(); }

    // `source` written and read into a new manager.
    ResourceManager* ReadBack(ResourceManager& source)
    {
        dynamic_array<uint8_t> bytes = settingstest::WriteObject(source);
        ResourceManager* copy = Make();
        EXPECT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
        return copy;
    }

    // Lists the ids in the order of the found range; an empty range gives an empty list.
    static std::vector<int32_t> Ids(ResourceManager::range found)
    {
        std::vector<int32_t> ids;
        for (auto entry = found.first; entry != found.second; ++entry)
            ids.push_back(entry->second.GetInstanceID());
        return ids;
    }

    RecordingStore m_Store;
    PersistentObjectStore* m_Previous = nullptr;
    settingstest::ProducedObjects<ResourceManager> m_Made;
};

// The query is lower-cased but stored keys are not. Asking for Textures/Logo therefore finds ids 2
// and 8 under the lower-case key, while id 4 under the mixed-case key stays out of reach.
TEST_F(ResourceManagerTest, FindPathLowerCasesOnlyTheQueryAndKeepsFileOrderOfEqualKeys)
{
    ResourceManager* source = Make();
    source->AddEntry("textures/logo", Ref(2));
    source->AddEntry("Textures/Logo", Ref(4));
    source->AddEntry("ui/button", Ref(6));
    source->AddEntry("textures/logo", Ref(8));
    source->AddEntry("textures/log", Ref(10));
    ResourceManager* manager = ReadBack(*source);

    EXPECT_EQ(Ids(manager->FindPath("Textures/Logo")), (std::vector<int32_t>{2, 8}));
    EXPECT_EQ(Ids(manager->FindPath("textures/logo")), (std::vector<int32_t>{2, 8}));
    // A prefix of a key is not a match; the whole path has to be equal.
    EXPECT_EQ(Ids(manager->FindPath("textures/lo")), std::vector<int32_t>{});
    EXPECT_EQ(Ids(manager->FindPath("")), std::vector<int32_t>{});
    // A shorter key sorts before a longer one it prefixes; the mixed-case key
    // is stored but never found.
    std::vector<std::string> keys;
    for (auto entry = manager->GetAll().first; entry != manager->GetAll().second; ++entry)
        keys.push_back(entry->first.c_str());
    // Keys compare by character code, so the capital T sorts ahead of all the lower-case keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"Textures/Logo", "textures/log", "textures/logo", "textures/logo",
                                              "ui/button"}));
}

TEST_F(ResourceManagerTest, ReadingReplacesEverythingAndSortsTheDependencyTable)
{
    ResourceManager* source = Make();
    source->AddEntry("a", Ref(2));
    const PPtr<Object> ofTwenty[] = {Ref(4)};
    const PPtr<Object> ofTen[] = {Ref(6), Ref(8)};
    // The records are added as 20, 10, -4, out of order on purpose, so that the lookups below
    // succeed only if the read sorts them, negative ids included.
    source->AddDependencies(Ref(20), ofTwenty, 1);
    source->AddDependencies(Ref(10), ofTen, 2);
    source->AddDependencies(Ref(-4), ofTwenty, 1);
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(*source);

    ResourceManager* copy = Make();
    // Must be gone after the read, which replaces the contents and does not merge them.
    copy->AddEntry("stale", Ref(99));
    ASSERT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
    EXPECT_TRUE(copy->FindPath("stale").first == copy->FindPath("stale").second);
    ASSERT_NE(copy->FindDependencies(10), nullptr) << "found by binary search after the read's sort";
    EXPECT_EQ(copy->FindDependencies(10)->m_Dependencies.size(), 2u);
    ASSERT_NE(copy->FindDependencies(-4), nullptr);
    ASSERT_NE(copy->FindDependencies(20), nullptr);
    // Id 4 is named as a dependency but has no record of its own, so the lookup returns null.
    EXPECT_EQ(copy->FindDependencies(4), nullptr);
}

TEST_F(ResourceManagerTest, CollectDependenciesWalksPreOrderOnceThroughCycles)
{
    ResourceManager* manager = Make();
    const PPtr<Object> ofA[] = {Ref(4), Ref(6)};
    const PPtr<Object> ofB[] = {Ref(2), Ref(8)};
    const PPtr<Object> ofC[] = {Ref(8)};
    manager->AddDependencies(Ref(2), ofA, 2);
    manager->AddDependencies(Ref(4), ofB, 2);
    manager->AddDependencies(Ref(6), ofC, 1);
    // No read takes place here, so the sort that FindDependencies needs has to be asked for.
    manager->SortDependencies();

    dynamic_array<int32_t> ids(kMemTempAlloc);
    manager->CollectDependencies(2, ids);
    // From 2 the walk takes 4, then 4's own list: 2 is already there and 8 is new. Back in the
    // first list it takes 6, whose dependency 8 is known by then.
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{2, 4, 8, 6}));
    // An id already present ends the walk at once.
    manager->CollectDependencies(4, ids);
    EXPECT_EQ(ids.size(), 4u);
    dynamic_array<int32_t> lone(kMemTempAlloc);
    manager->CollectDependencies(40, lone);
    // An id without a record still collects itself.
    EXPECT_EQ(std::vector<int32_t>(lone.begin(), lone.end()), std::vector<int32_t>{40});
}

// Scripts are requested in a pass of their own, ahead of the pass over all dependencies. An object
// that needs its script class can then find it, wherever the script stands in the walk.
TEST_F(ResourceManagerTest, PreloadLoadsEveryScriptOfTheClosureBeforeAnythingElse)
{
    ResourceManager* manager = Make();
    // 2 → {4, 6 (script)}; 4 → {8 (script), 2}; 6 → {}.
    const PPtr<Object> ofTwo[] = {Ref(4), Ref(6)};
    const PPtr<Object> ofFour[] = {Ref(8), Ref(2)};
    // Id 6 is a script and has a record too, so the walk has to go on through it to reach 10.
    const PPtr<Object> ofSix[] = {Ref(10)};
    manager->AddDependencies(Ref(2), ofTwo, 2);
    manager->AddDependencies(Ref(4), ofFour, 2);
    manager->AddDependencies(Ref(6), ofSix, 1);
    manager->SortDependencies();
    m_Store.classes[6] = &MonoScript::GetTypeStatic();
    m_Store.classes[8] = &MonoScript::GetTypeStatic();

    manager->PreloadDependencies(2);
    // Guards the iterator arithmetic below, which assumes at least two requests.
    ASSERT_GE(m_Store.loads.size(), 2u);
    // 8 comes before 6 because the walk goes down into 4 before it moves on to the next dependency
    // of 2.
    EXPECT_EQ(std::vector<int32_t>(m_Store.loads.begin(), m_Store.loads.begin() + 2), (std::vector<int32_t>{8, 6}));
    // The second pass loads every dependency in walk order, itself included
    // where the cycle names it.
    EXPECT_EQ(std::vector<int32_t>(m_Store.loads.begin() + 2, m_Store.loads.end()),
              (std::vector<int32_t>{4, 8, 2, 6, 10}));

    m_Store.loads.clear();
    manager->PreloadDependencies(40);
    EXPECT_TRUE(m_Store.loads.empty()) << "no record, nothing loaded";
    // The class is looked up in the installed store, which knows 8 as a script and has no entry
    // for 4.
    EXPECT_TRUE(IsMonoScriptInstance(8));
    EXPECT_FALSE(IsMonoScriptInstance(4));
}

// Each id depends on the next, 2 on 4, 4 on 6 and so on, so a recursive walk would go 50000 calls
// deep and could exhaust the stack.
TEST_F(ResourceManagerTest, LongDependencyChainsDoNotRecurse)
{
    ResourceManager* manager = Make();
    const int32_t kLength = 50000;
    for (int32_t i = 1; i <= kLength; ++i)
    {
        const PPtr<Object> next[] = {Ref(2 * (i + 1))};
        manager->AddDependencies(Ref(2 * i), next, 1);
    }
    manager->SortDependencies();
    manager->PreloadDependencies(2);
    // Each record adds one dependency, ids 4 to 100002. The start id 2 is named by none of them
    // and is not requested, and with no scripts known the first pass adds nothing.
    EXPECT_EQ(m_Store.loads.size(), static_cast<size_t>(kLength));
    // The collection's duplicate test is a linear search: a shorter chain.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Starts at id 90000, the record for i = 45000. Records 45000 to 50000 make 5001 ids, and the
    // final 100002, which has no record, makes 5002.
    manager->CollectDependencies(2 * (kLength - 5000), ids);
    EXPECT_EQ(ids.size(), 5002u) << "5001 records and the last one's dependency";
}
} // namespace
