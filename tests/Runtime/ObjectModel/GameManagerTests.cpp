/*
 * Exercises the table that keeps one engine manager per slot: how a slot finds its class, how two
 * loaders fill the table, and how a destroyed manager leaves it. The load tests put typed objects
 * into the fixture's store under a path and a local id, run a loader, then check the error text,
 * the table and the requests the store recorded. A slot's manager sits at local id slot + 1, so
 * slot 0 is asked for as "globalgamemanagers#1". The table and the callbacks are shared by the
 * whole process, so state set up by one step has to be cleared before the next can rely on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "ManagerTestSupport.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Managers/GlobalManagerLoader.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/Serialization/Store/Loading/PreloadData.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Support/LogCapture.h"

namespace
{
const char kManagersPath[] = "globalgamemanagers";
const char kAssetsPath[] = "globalgamemanagers.assets";

class GameManagerTest : public ManagerTableFixture
{
};

// A slot whose class this build leaves out, or -1: a suite that links the
// whole player has every slot's class, and the missing-class rules are then
// left unchecked there.
int32_t SlotWithoutClass()
{
    // Both conditions matter: a slot with no class name is passed over, because the test that uses
    // the result looks up the type by that name.
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        if (GetManagerSlotType(slot) == nullptr && GetManagerSlotClassName(slot) != nullptr)
            return slot;
    return -1;
}

// Kept at namespace scope because the callback is a plain function without state of its own. The
// test that uses it zeroes it before registering the callback.
int s_SettingsLoadedCount = 0;
void CountSettingsLoaded()
{
    ++s_SettingsLoadedCount;
}

TEST_F(GameManagerTest, BasesAndManagersRegisterUnderEditorExtension)
{
    struct Row
    {
        const char* name;
        int32_t persistentTypeID;
        const char* base;
        bool isAbstract;
    };
    const Row rows[] = {
        {"GameManager", 9, "EditorExtension", true},        {"GlobalGameManager", 6, "GameManager", true},
        {"LevelGameManager", 3, "GameManager", true},       {"TagManager", 78, "GlobalGameManager", false},
        {"BuildSettings", 141, "GlobalGameManager", false}, {"PreloadData", 150, "NamedObject", false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const RuntimeTypeRecord* type = FindTypeByName(row.name);
        ASSERT_NE(type, nullptr);
        // Lookup by name and lookup by ID must lead to the same record, so the pointers are
        // compared and not the fields.
        EXPECT_EQ(FindTypeByPersistentTypeID(row.persistentTypeID), type);
        ASSERT_NE(type->base, nullptr);
        EXPECT_STREQ(type->base->className, row.base);
        EXPECT_EQ(type->isAbstract, row.isAbstract);
    }
    Object* tags = Object::Produce(&TagManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tags) % 16, 0u);
    EXPECT_TRUE(tags->ClassTraitQuery());
    DestroyAndFreeObject(tags);
}

TEST_F(GameManagerTest, SlotClassesAreFoundByExactNameAndMissingClassesStayNull)
{
    EXPECT_EQ(GetManagerSlotType(kTagManagerSlot), &TagManager::GetTypeStatic());
    EXPECT_EQ(GetManagerSlotType(kBuildSettingsSlot), &BuildSettings::GetTypeStatic());
    EXPECT_EQ(GetManagerSlotType(kRenderSettingsSlot), &TestRenderSettings::GetTypeStatic());
    // The result is -1 when no slot lacks its class, and the check is then skipped.
    if (const int32_t missing = SlotWithoutClass(); missing >= 0)
        EXPECT_EQ(FindTypeByName(GetManagerSlotClassName(missing)), nullptr) << "slot " << missing;
    EXPECT_EQ(GetManagerSlotType(kAudioManagerSlot), &AudioManager::GetTypeStatic());
    EXPECT_STREQ(GetManagerSlotClassName(kAdsManagerSlot), "OrvexAdsManager");
    EXPECT_STREQ(GetManagerSlotClassName(kNavMeshSettingsSlot), "NavMeshSettings");
    // These are the values just outside the valid range 0 to kManagerSlotCount - 1. Lookups answer
    // null there and the write is dropped. The address 16 is no real object, so it must never be
    // followed.
    for (int32_t slot : {-1, int32_t(kManagerSlotCount)})
    {
        EXPECT_EQ(GetManagerSlotClassName(slot), nullptr);
        EXPECT_EQ(GetManagerSlotType(slot), nullptr);
        EXPECT_EQ(GetManagerFromTable(slot), nullptr);
        SetManagerInContext(slot, reinterpret_cast<Object*>(16)); // ignored
    }
    EXPECT_FALSE(IsManagerSlotFilled(0));
}

TEST_F(GameManagerTest, SettingsManagersLoadInTheirOrderIntoTheirSlots)
{
    PutSettingsManagers(kManagersPath);
    EXPECT_EQ(LoadSettingsManagers(kManagersPath), "");
    // The order is not that of the slot numbers: local id 11, which is slot 10, is asked for
    // third, ahead of local id 7.
    const std::vector<std::string> expected = {"globalgamemanagers#1",  "globalgamemanagers#2",
                                               "globalgamemanagers#11", "globalgamemanagers#7",
                                               "globalgamemanagers#12", "globalgamemanagers#20"};
    EXPECT_EQ(m_Store->requests, expected);
    EXPECT_TRUE(GetManagerFromTable(kPlayerSettingsSlot)->IsDerivedFrom(TestPlayerSettings::GetTypeStatic()));
    EXPECT_NE(GetBuildSettings(), nullptr);
    EXPECT_EQ(GetManagerFromTable(kBuildSettingsSlot), GetBuildSettings());
    EXPECT_FALSE(IsManagerSlotFilled(kTagManagerSlot)) << "not a settings manager";
}

TEST_F(GameManagerTest, WrongClassAtBuildSettingsFailsFillsTheSlotAndRaisesNothing)
{
    PutSettingsManagers(kManagersPath);
    // Local id 11 belongs to slot 10, so the third request now yields an object of another class.
    int32_t wrong = m_Store->Put(kManagersPath, 11, TestPlayerSettings::GetTypeStatic());
    s_SettingsLoadedCount = 0;
    GetGlobalCallbacks().engineSettingsLoaded.Register(CountSettingsLoaded);

    CoreString error;
    EXPECT_FALSE(LoadSettingsManagersFile(kManagersPath, error));
    EXPECT_EQ(error, "Failed to load BuildSettings (internal index #10).\r\nMost likely data file is corrupted, or "
                     "built with mismatching\r\neditor and platform support versions.");
    // The failed load leaves the wrong object in its slot, so the raw table read returns it while
    // the typed accessor gives null.
    ASSERT_NE(GetManagerFromTable(kBuildSettingsSlot), nullptr);
    EXPECT_EQ(GetManagerFromTable(kBuildSettingsSlot)->GetInstanceID(), wrong);
    EXPECT_EQ(GetBuildSettings(), nullptr) << "the accessor answers only for its class";
    EXPECT_FALSE(IsManagerSlotFilled(kGraphicsSettingsSlot)) << "later slots are not asked";
    // The three requests are local ids 1, 2 and 11; loading stops at the one that fails.
    EXPECT_EQ(m_Store->requests.size(), 3u);
    EXPECT_EQ(s_SettingsLoadedCount, 0);

    // The wrong object still occupies its slot, so the table is emptied and its types are filled
    // in again before the second load. The error string is reused on purpose: success has to leave
    // it empty, not holding the earlier text.
    ClearManagerTable();
    FillManagerTableTypes();
    PutSettingsManagers(kManagersPath);
    EXPECT_TRUE(LoadSettingsManagersFile(kManagersPath, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(s_SettingsLoadedCount, 1);
    // The callback list outlives this test, so a callback left registered would go on counting in
    // later ones.
    GetGlobalCallbacks().engineSettingsLoaded.Unregister(CountSettingsLoaded);
}

TEST_F(GameManagerTest, MissingSettingsManagerNamesItsClassAndSlot)
{
    // The managers lie under a different path, so the very first request, local id 1, finds
    // nothing and no second one follows.
    PutSettingsManagers("other");
    EXPECT_EQ(LoadSettingsManagers(kManagersPath),
              "Failed to load PlayerSettings (internal index #0).\r\nMost likely data file is corrupted, or built with "
              "mismatching\r\neditor and platform support versions.");
    EXPECT_EQ(m_Store->requests.size(), 1u);
}

TEST_F(GameManagerTest, GlobalManagersSkipUnregisteredAndMaskedSlotsAndNeedPreloadData)
{
    const int32_t missing = SlotWithoutClass();
    const std::string missingRequest = "globalgamemanagers#" + std::to_string(missing + 1);
    m_Store->Put(kManagersPath, 3, TagManager::GetTypeStatic());
    m_Store->Put(kManagersPath, 8, TestTimeManager::GetTypeStatic());
    // An object is placed at this id so that an empty slot proves the slot was skipped, not merely
    // that nothing was found.
    if (missing >= 0)
        m_Store->Put(kManagersPath, missing + 1, TestTimeManager::GetTypeStatic());
    LogCapture log;
    // The mask has all bits set except the time manager's. Its object waits at local id 8, yet
    // request #8 must not appear.
    EXPECT_EQ(LoadGlobalManagers(kManagersPath, kAssetsPath, ~(1 << kTimeManagerSlot)),
              "PreloadData is missing. It should always be there.");
    EXPECT_NE(GetTagManager(), nullptr);
    EXPECT_FALSE(IsManagerSlotFilled(kTimeManagerSlot)) << "masked out";
    if (missing >= 0)
        EXPECT_FALSE(IsManagerSlotFilled(missing)) << "slot " << missing;
    for (const std::string& request : m_Store->requests)
    {
        if (missing >= 0)
            EXPECT_NE(request, missingRequest);
        EXPECT_NE(request, "globalgamemanagers#8");
    }
    // The preload object is asked for last, at local id 1 of the assets file. Without it the load
    // ends before the assets file itself is loaded.
    EXPECT_EQ(m_Store->requests.back(), "globalgamemanagers.assets#1");
    EXPECT_TRUE(log.Get().empty()) << "missing managers are not reported";
    EXPECT_TRUE(m_Store->loadedFiles.empty());
}

TEST_F(GameManagerTest, GlobalManagersLoadThePreloadAssetsThenTheAssetsFile)
{
    // Put returns an instance ID, which is resolved to the live object so that its asset list can
    // be filled in.
    int32_t preloadID = m_Store->Put(kAssetsPath, 1, PreloadData::GetTypeStatic());
    PreloadData* preload = static_cast<PreloadData*>(InstanceIDToObject(preloadID));
    ASSERT_NE(preload, nullptr);
    const int32_t assets[] = {40, 42, 44};
    preload->SetAssetInstanceIDs(assets, 3);

    // A mask of -1 has every bit set, so no slot is masked out. This test puts no managers under
    // the managers path, and the load still reports no error.
    EXPECT_EQ(LoadGlobalManagers(kManagersPath, kAssetsPath, -1), "");
    ASSERT_EQ(m_Store->loadedLists.size(), 1u);
    EXPECT_EQ(m_Store->loadedLists[0], std::vector<int32_t>(assets, assets + 3));
    EXPECT_EQ(m_Store->loadedFiles, std::vector<std::string>{kAssetsPath});

    m_Store->loadFileResult = 3;
    EXPECT_EQ(LoadGlobalManagers(kManagersPath, kAssetsPath, -1),
              "PlayerInitEngineGraphics: Loading game manager assets failed");

    // An object of another class at local id 1 is no PreloadData.
    m_Store->Put(kAssetsPath, 1, TestTimeManager::GetTypeStatic());
    // A mask of 0 leaves out all the slots, but the preload object is still required.
    EXPECT_EQ(LoadGlobalManagers(kManagersPath, kAssetsPath, 0), "PreloadData is missing. It should always be there.");
}

TEST_F(GameManagerTest, DestroyedManagerLeavesEverySlotItHeld)
{
    Object* manager =
        Object::Produce(&TestTimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    Object* other = Object::Produce(&TagManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    // One object is put into two slots, so clearing just the first match on destruction would
    // leave a dangling pointer in the other. The tag manager's slot holds a different object and
    // must stay untouched.
    SetManagerInContext(kTimeManagerSlot, manager);
    SetManagerInContext(kRenderSettingsSlot, manager);
    SetManagerInContext(kTagManagerSlot, other);
    DestroyAndFreeObject(manager);
    EXPECT_FALSE(IsManagerSlotFilled(kTimeManagerSlot));
    EXPECT_FALSE(IsManagerSlotFilled(kRenderSettingsSlot));
    EXPECT_EQ(GetManagerFromTable(kTagManagerSlot), other);
    EXPECT_EQ(GetTagManager(), other);
    DestroyAndFreeObject(other);
    EXPECT_EQ(GetTagManager(), nullptr);
}

TEST_F(GameManagerTest, ManagerNameIsItsClassName)
{
    const RuntimeTypeRecord* types[] = {&TagManager::GetTypeStatic(), &BuildSettings::GetTypeStatic(),
                                        &TestTimeManager::GetTypeStatic(), &TestRenderSettings::GetTypeStatic()};
    for (const RuntimeTypeRecord* type : types)
    {
        Object* manager = Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked);
        ASSERT_NE(manager, nullptr);
        EXPECT_STREQ(manager->GetName(), type->className);
        // The unchecked cast requires that all the listed types derive from GameManager.
        EXPECT_TRUE(static_cast<GameManager*>(manager)->ManagerQuery());
        DestroyAndFreeObject(manager);
    }
}
// The array is read directly, without the accessor's range check. When other tests ran earlier in
// the same process, this passes only if they left all slots null.
TEST(ManagerTableTest, ManagerTableStartsEmpty)
{
    // No fixture has filled it in this process yet when the test runs alone;
    // the table's storage is zero-filled before main either way.
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        EXPECT_EQ(GetManagerTable().managers[slot], nullptr) << slot;
}
} // namespace
