/*
 * Checks the table of named wiring entries that connect the player's modules by filling their hook
 * records. The tests install all entries or a few by name and compare the function pointers in the
 * records with defaults read beforehand. Observers called around an install record which entries
 * ran and in what order. Records, loop slots and observers are process-wide, so the fixture
 * unwires after each test, and tests that touch the loop table directly save and restore it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Threads/AtomicSafetyHandle.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
std::vector<std::string> s_Installed;

// Runs once for an entry that installs. An entry that is installed already does not reach it,
// which is how the test of a repeated install notices a second run.
void Observe(const PlayerWiringEntry& entry)
{
    s_Installed.push_back(entry.name);
}

class PlayerWiringTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        s_Installed.clear();
        // Set before the test body so that no install goes unseen, and after the list is cleared
        // so that names from an earlier test do not count.
        SetPlayerWiringObserver(&Observe);
    }
    void TearDown() override
    {
        SetPlayerWiringObserver(nullptr);
        // This runs after each test, including those that wired a single entry or have already
        // unwired everything, so it has to cope with a partly filled and an empty wiring.
        UninstallPlayerWiring();
        EngineFixture::TearDown();
    }
};

TEST_F(PlayerWiringTest, InstallsEveryEntryOnceInOrderAndUninstallsThemAll)
{
    // The defaults have to be read before the install, after which the getters return the
    // providers' functions. The two hook records are held by value, so the install cannot change
    // them.
    const InvalidOperationExceptionRaiser defaultRaiser = GetInvalidOperationExceptionRaiser();
    const GfxDevicePluginHooks defaultPlugins = GetGfxDevicePluginHooks();
    const SpriteRendererHooks defaultSprites = GetSpriteRendererHooks();

    InstallPlayerWiring();
    int32_t count = 0;
    const PlayerWiringEntry* entries = GetPlayerWiringEntries(count);
    std::vector<std::string> listed;
    for (int32_t i = 0; i < count; ++i)
    {
        listed.push_back(entries[i].name);
        EXPECT_NE(entries[i].install, nullptr) << entries[i].name;
        EXPECT_STRNE(entries[i].provider, "") << entries[i].name;
    }
    // Comparing whole lists checks three things at once: nothing is missing, nothing ran twice and
    // the order is that of the table.
    EXPECT_EQ(s_Installed, listed);
    EXPECT_TRUE(IsPlayerWiringInstalled());
    // The records now answer through their providers.
    EXPECT_NE(GetInvalidOperationExceptionRaiser(), defaultRaiser);
    EXPECT_NE(GetGfxDevicePluginHooks().getRenderer, defaultPlugins.getRenderer);
    EXPECT_NE(GetSpriteRendererHooks().querySprite, defaultSprites.querySprite);

    InstallPlayerWiring();
    // The list was not cleared in between, so any entry that ran again would make it longer than
    // the table.
    EXPECT_EQ(s_Installed.size(), listed.size()) << "an installed entry ran again";

    UninstallPlayerWiring();
    EXPECT_FALSE(IsPlayerWiringInstalled());
    EXPECT_EQ(GetInvalidOperationExceptionRaiser(), defaultRaiser);
    EXPECT_EQ(GetGfxDevicePluginHooks().getRenderer, defaultPlugins.getRenderer);
    EXPECT_EQ(GetSpriteRendererHooks().querySprite, defaultSprites.querySprite);
}

TEST_F(PlayerWiringTest, FixturesWireASubsetByNameAndUnknownNamesAreRefused)
{
    const SpriteRendererHooks defaultSprites = GetSpriteRendererHooks();
    WirePlayerEntries({"rendering"});
    EXPECT_EQ(s_Installed, (std::vector<std::string>{"rendering"}));
    EXPECT_NE(GetSpriteRendererHooks().querySprite, defaultSprites.querySprite);
    // The wiring counts as installed only when it is complete; one entry is not enough.
    EXPECT_FALSE(IsPlayerWiringInstalled());

    LogCapture log;
    EXPECT_FALSE(InstallPlayerWiringEntry("no such entry"));
    EXPECT_FALSE(UninstallPlayerWiringEntry("no such entry"));
    // Each refused call logs the message once, so the install and the uninstall together give 2.
    EXPECT_EQ(log.Count("No player wiring entry is named \"no such entry\""), 2);
}

// The loop slots a module writes are its wiring entry's: written when the
// entry installs and emptied when it uninstalls.
TEST_F(PlayerWiringTest, ModulesWriteTheirLoopSlotsFromTheirEntries)
{
    struct EntrySlots
    {
        const char* entry;
        std::vector<PlayerLoopSlot> slots;
    };
    const EntrySlots cases[] = {
        {"playerloop",
         {PlayerLoopSlot::NativeInputBeforeFixed, PlayerLoopSlot::NativeInputFixed,
          PlayerLoopSlot::NativeInputAfterFixed, PlayerLoopSlot::NativeInputUpdate}},
        {"physics2d", {PlayerLoopSlot::Physics2DFixedUpdate, PlayerLoopSlot::Physics2DUpdate}},
    };
    // A reference to the live table, while saved is a copy. Assigning to table changes what the
    // player loop uses.
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    const PlayerLoopHookTable saved = table;
    for (const EntrySlots& c : cases)
    {
        // Emptied for each case, so a filled slot can only come from the entry under test and not
        // from the one before it.
        table = PlayerLoopHookTable{};
        ASSERT_TRUE(InstallPlayerWiringEntry(c.entry));
        for (PlayerLoopSlot slot : c.slots)
            EXPECT_NE(table[slot], nullptr) << c.entry << " " << static_cast<int>(slot);
        ASSERT_TRUE(UninstallPlayerWiringEntry(c.entry));
        for (PlayerLoopSlot slot : c.slots)
            EXPECT_EQ(table[slot], nullptr) << c.entry << " " << static_cast<int>(slot);
    }
    table = saved;
}

// Empty because the test compares only its address.
void FrameSync() {}

// The device layer hands its frame sync over when the main device is made and
// takes it back when the device goes; the player loop's entry puts it in slot
// 69.
TEST_F(PlayerWiringTest, ThePlayerLoopEntryPutsTheDeviceFrameSyncInItsSlot)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    const PlayerLoopHookTable saved = table;
    // The entry has to be in place before the hand-over, since it decides where installFrameSync
    // puts the function.
    WirePlayerEntries({"playerloop"});
    GetGfxDeviceHooks().installFrameSync(&FrameSync);
    EXPECT_EQ(table[PlayerLoopSlot::GfxDeviceFrameSync], &FrameSync);
    EXPECT_FALSE(IsGfxDeviceFrameSyncInstalled()) << "the device layer keeps no copy of its own";
    GetGfxDeviceHooks().installFrameSync(nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::GfxDeviceFrameSync], nullptr);
    table = saved;
}

// The time manager reads this instead of a real clock, so the test alone decides how much time
// passes. It is global because the clock function captures nothing.
double s_Clock = 0.0;

// The end of a single scene load resets the time manager through the player
// loop's entry: the level's time starts again.
TEST_F(PlayerWiringTest, ThePlayerLoopEntryRestartsTheLevelTimeAfterASceneLoad)
{
    s_Clock = 10.0;
    SetTimeManagerClock([] { return s_Clock; });
    TimeManager* time = static_cast<TimeManager*>(
        Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kTimeManagerSlot, time);
    time->ResetTime(true);
    // Three frames of 0.1 take the clock from 10.0 to about 10.3. Without them the level time
    // might be zero already, and the zero expected after the reset would prove nothing.
    for (int frame = 0; frame < 3; ++frame)
    {
        s_Clock += 0.1;
        time->Update();
    }
    ASSERT_GT(time->GetTimeSinceLevelLoad(), 0.0);

    WirePlayerEntries({"playerloop"});
    ASSERT_NE(GetLoadingHooks().resetTimeManagerAfterLoad, nullptr);
    GetLoadingHooks().resetTimeManagerAfterLoad();
    // Only the level's time starts again; the time since the manager's own reset keeps its value
    // above zero.
    EXPECT_GT(time->GetCurTime(), 0.0);
    EXPECT_EQ(time->GetTimeSinceLevelLoad(), 0.0);
    UninstallPlayerWiringEntry("playerloop");
    EXPECT_EQ(GetLoadingHooks().resetTimeManagerAfterLoad, nullptr);

    // The slot is emptied before the manager is freed, and the clock is handed back last, when the
    // manager that read it is gone.
    SetManagerInContext(kTimeManagerSlot, nullptr);
    DestroyAndFreeObject(time);
    SetTimeManagerClock(nullptr);
}

// Whether the sprite record still held its default when the before observer
// saw "rendering", and whether the after observer saw it set.
decltype(SpriteRendererHooks::querySprite) s_DefaultQuery = nullptr;
std::vector<std::string> s_Seen;

void SeeBefore(const PlayerWiringEntry& entry)
{
    if (std::string(entry.name) == "rendering")
        s_Seen.push_back(GetSpriteRendererHooks().querySprite == s_DefaultQuery ? "before: default" : "before: set");
}

void SeeAfter(const PlayerWiringEntry& entry)
{
    if (std::string(entry.name) == "rendering")
        s_Seen.push_back(GetSpriteRendererHooks().querySprite == s_DefaultQuery ? "after: default" : "after: set");
}

TEST_F(PlayerWiringTest, TheBeforeObserverSeesAnEntryBeforeItInstalls)
{
    // Both observers compare with this pointer, so it has to be read before anything is wired.
    s_DefaultQuery = GetSpriteRendererHooks().querySprite;
    s_Seen.clear();
    SetPlayerWiringBeforeObserver(&SeeBefore);
    SetPlayerWiringObserver(&SeeAfter);
    WirePlayerEntries({"rendering"});
    // The fixture's TearDown takes back only the other observer, so this one is removed here.
    SetPlayerWiringBeforeObserver(nullptr);
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"before: default", "after: set"}));
}
} // namespace
