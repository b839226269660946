/*
 * Checks the project-wide navigation settings: a fixed table of 32 areas with names and costs, and
 * a growing list of agent types whose names sit in a parallel list. The fixture makes and resets a
 * manager for each test, and Load builds further ones from a hand-filled StoredProjectSettings
 * through either of two readers. Most tests change or load a manager and then compare its areas,
 * records, names and log messages. New agent identifiers come from a repeatable generator, which
 * GeneratorStep mirrors so that the tests can predict them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/AI/AITestSupport.h"
#include "Runtime/AI/NavMeshProjectSettings.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

using orvex::NavMeshBuildSettings;

namespace
{
// A std::vector gives gtest a type it can compare and print when the bytes differ.
std::vector<uint8_t> WrittenBytes(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Stored project settings as a game might bring them.
struct StoredProjectSettings
{
    // May hold fewer than 32 areas, which is how the tests leave some of them out.
    dynamic_array<NavMeshAreaData> areas{kMemTempAlloc};
    int32_t lastAgentTypeID = 0;
    dynamic_array<NavMeshBuildSettings> settings{kMemTempAlloc};
    // Matched to the settings by index; the tests also make it shorter on purpose.
    dynamic_array<CoreString> names{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The plain reader takes the bytes in order without looking at names, so the version,
        // field order and types here have to agree with what NavMeshProjectSettings reads.
        transfer.SetVersion(2);
        transfer.Transfer(areas, "areas");
        transfer.Transfer(lastAgentTypeID, "m_LastAgentTypeID");
        transfer.Transfer(settings, "m_Settings");
        transfer.Transfer(names, "m_SettingNames");
    }
    void Area(const char* name, float cost)
    {
        NavMeshAreaData area;
        area.name = name;
        area.cost = cost;
        areas.push_back(area);
    }
};

// Every manager comes from m_Made, including those returned by Load, so the pointers stay good
// until TearDown and tests never free them.
class NavMeshProjectSettingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Settings = m_Made.Make();
        m_Settings->Reset();
    }
    void TearDown() override
    {
        m_Made.DestroyAll();
        EngineFixture::TearDown();
    }
    // A fresh manager read from `stored`, through the converting reader, or
    // the plain one when `plain`.
    NavMeshProjectSettings* Load(StoredProjectSettings& stored, bool plain = false)
    {
        NavMeshProjectSettings* loaded = m_Made.Make();
        // Reset comes before the read so that whatever the data leaves out shows the defaults.
        loaded->Reset();
        StoredObject object(stored, "NavMeshProjectSettings");
        if (plain)
            EXPECT_EQ(settingstest::ReadObject(object.bytes, *loaded), object.bytes.size());
        else
            object.Read([&](TypeTreeMatchingReader& reader) { loaded->TransferMatchingRead(reader); });
        return loaded;
    }
    static std::vector<std::string> Names(const NavMeshProjectSettings& settings)
    {
        std::vector<std::string> names;
        for (const CoreString& name : settings.GetSettingNames())
            names.push_back(name.c_str());
        return names;
    }

    settingstest::ProducedObjects<NavMeshProjectSettings> m_Made;
    NavMeshProjectSettings* m_Settings = nullptr;
};

// One step of a linear congruential generator. The arithmetic is done unsigned, where overflow
// wraps modulo 2^32; in int32_t it would be undefined behaviour.
int32_t GeneratorStep(int32_t state)
{
    return int32_t(uint32_t(state) * 1664525u + 1013904223u);
}
} // namespace

TEST_F(NavMeshProjectSettingsTest, ResetGivesTheDefaultAreasAndOneHumanoid)
{
    EXPECT_STREQ(m_Settings->GetArea(0).name.c_str(), "Walkable");
    EXPECT_STREQ(m_Settings->GetArea(1).name.c_str(), "Not Walkable");
    EXPECT_STREQ(m_Settings->GetArea(2).name.c_str(), "Jump");
    EXPECT_EQ(m_Settings->GetAreaCost(2), 2.0f);
    EXPECT_EQ(m_Settings->GetAreaCost(31), 1.0f);
    ASSERT_EQ(m_Settings->GetSettingsCount(), 1);
    // The default agent type climbs 0.75, unlike the 0.4 that CreateSettings gives to new ones.
    EXPECT_EQ(m_Settings->GetSettingsByIndex(0)->agentClimb, 0.75f);
    EXPECT_EQ(m_Settings->GetSettingsByIndex(0)->agentTypeID, 0);
    EXPECT_EQ(Names(*m_Settings), std::vector<std::string>{"Humanoid"});
    // The generator's starting state. Its top bit is set, so as an int32_t it is negative, and
    // identifiers may be too.
    EXPECT_EQ(m_Settings->GetLastAgentTypeID(), int32_t(0xCB1AB31Fu));
}

TEST_F(NavMeshProjectSettingsTest, AreaIndicesBeyondTheLastAreLoggedAndChangeNothing)
{
    LogCapture log;
    EXPECT_EQ(m_Settings->GetAreaCost(32), 0.0f);
    // Converts to 4294967295, so a negative index fails the same upper bound check.
    m_Settings->SetAreaCost(uint32_t(-1), 5.0f);
    m_Settings->SetAreaCost(31, 4.0f);
    EXPECT_EQ(m_Settings->GetAreaCost(31), 4.0f);
    // One message from the getter and one from the setter. Index 31, the last valid one, adds
    // none.
    EXPECT_EQ(aitest::Logged(log), (std::vector<std::string>{"Index out of bounds", "Index out of bounds"}));
}

TEST_F(NavMeshProjectSettingsTest, AreaNamesMatchExactlyAndTheObsoleteDefaultIsWalkable)
{
    struct Case
    {
        const char* name;
        int32_t area;
        int warnings;
    };
    // "walkable" and "Jum" give -1 because case and full length both count. "Default" is no area's
    // name here, yet still finds area 0 with a warning.
    const Case cases[] = {{"Jump", 2, 0}, {"Default", 0, 1}, {"", 3, 0}, {"walkable", -1, 0}, {"Jum", -1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(m_Settings->GetAreaFromName(CoreString(c.name)), c.area);
        EXPECT_EQ(log.Count("The area name 'Default' is obsolete, please use 'Walkable' instead."), c.warnings);
    }
    // Once an area really carries the name, the exact match wins over the obsolete alias and no
    // warning is logged.
    m_Settings->SetAreaName(5, CoreString("Default"));
    LogCapture log;
    EXPECT_EQ(m_Settings->GetAreaFromName(CoreString("Default")), 5);
    EXPECT_TRUE(log.Get().empty());
}

TEST_F(NavMeshProjectSettingsTest, NewAgentTypesTakeTheGeneratorsOutputsAndFreeNames)
{
    // Each identifier is also the state for the next, so the second is computed from the first.
    const int32_t first = GeneratorStep(int32_t(0xCB1AB31Fu));
    const int32_t second = GeneratorStep(first);
    EXPECT_EQ(m_Settings->CreateSettings().agentTypeID, first);
    // Taken as a copy, so the later changes to the list cannot affect it.
    const NavMeshBuildSettings created = m_Settings->CreateSettings();
    EXPECT_EQ(created.agentTypeID, second);
    EXPECT_EQ(created.agentClimb, 0.4f);
    // The plain name is used first, and a number is added only when it is taken.
    EXPECT_EQ(Names(*m_Settings), (std::vector<std::string>{"Humanoid", "New Agent", "New Agent 1"}));
    EXPECT_STREQ(m_Settings->GetSettingsNameFromID(second)->c_str(), "New Agent 1");

    m_Settings->RemoveSettings(first);
    EXPECT_EQ(m_Settings->GetSettingsByID(first), nullptr);
    // Removing the first type freed "New Agent", so that name is given out again. The new record
    // still goes to the end, after "New Agent 1".
    m_Settings->CreateSettings();
    EXPECT_EQ(Names(*m_Settings), (std::vector<std::string>{"Humanoid", "New Agent 1", "New Agent"}));

    LogCapture log;
    m_Settings->RemoveSettings(0);
    // An unknown identifier is ignored without a message; only the attempt on type 0 is logged.
    m_Settings->RemoveSettings(12345);
    EXPECT_EQ(m_Settings->GetSettingsCount(), 3);
    EXPECT_EQ(aitest::Logged(log), std::vector<std::string>{"Default Agent type cannot be removed"});
    EXPECT_EQ(m_Settings->GetSettingsByIndex(-1), nullptr);
    // With three records the valid indices are 0 to 2, so this is the first one past the end.
    EXPECT_EQ(m_Settings->GetSettingsByIndex(3), nullptr);
}

TEST_F(NavMeshProjectSettingsTest, TheGeneratorSkipsIdentifiersInUse)
{
    const int32_t first = GeneratorStep(int32_t(0xCB1AB31Fu));
    StoredProjectSettings stored;
    NavMeshBuildSettings taken;
    // Occupies the very value that the generator would produce next from the stored state.
    taken.agentTypeID = first;
    stored.settings.push_back(NavMeshBuildSettings());
    stored.settings.push_back(taken);
    stored.names.push_back(CoreString("Humanoid"));
    stored.names.push_back(CoreString("Taken"));
    stored.lastAgentTypeID = int32_t(0xCB1AB31Fu);
    NavMeshProjectSettings* loaded = Load(stored);
    // The first step lands on the taken identifier, so the generator steps once more from there.
    EXPECT_EQ(loaded->NewAgentTypeID(), GeneratorStep(first));
}

TEST_F(NavMeshProjectSettingsTest, LoadingFixesUpNamesAndPutsTheDefaultAgentTypeFirst)
{
    // Both readers must leave the same result, so the fix-ups cannot depend on which path loaded
    // the data.
    for (bool plain : {false, true})
    {
        SCOPED_TRACE(plain ? "plain reader" : "converting reader");
        StoredProjectSettings none;
        // The obsolete name in area 0 is replaced on load while its stored cost of 3 is kept.
        none.Area("Default", 3.0f);
        NavMeshProjectSettings* empty = Load(none, plain);
        EXPECT_STREQ(empty->GetArea(0).name.c_str(), "Walkable");
        EXPECT_EQ(empty->GetAreaCost(0), 3.0f);
        // Areas the data does not store keep their values.
        EXPECT_STREQ(empty->GetArea(2).name.c_str(), "Jump");
        EXPECT_EQ(empty->GetAreaCost(2), 2.0f);
        ASSERT_EQ(empty->GetSettingsCount(), 1);
        EXPECT_EQ(empty->GetSettingsByIndex(0)->agentClimb, 0.75f);
        EXPECT_EQ(Names(*empty), std::vector<std::string>{"Humanoid"});

        // Only agent type 7: the default goes in front and "Humanoid" with
        // it, so the stored name stays on its record.
        StoredProjectSettings seven;
        NavMeshBuildSettings record;
        record.agentTypeID = 7;
        seven.settings.push_back(record);
        seven.names.push_back(CoreString("Seven"));
        NavMeshProjectSettings* loaded = Load(seven, plain);
        // The stored list {7} becomes {0, 7}, and its names {"Seven"} become {"Humanoid",
        // "Seven"}. Inserting into only one list would shift every name by a record.
        ASSERT_EQ(loaded->GetSettingsCount(), 2);
        EXPECT_EQ(loaded->GetSettingsByIndex(0)->agentTypeID, 0);
        EXPECT_EQ(loaded->GetSettingsByIndex(1)->agentTypeID, 7);
        EXPECT_STREQ(loaded->GetSettingsNameFromID(7)->c_str(), "Seven");
        EXPECT_STREQ(loaded->GetSettingsNameFromID(0)->c_str(), "Humanoid");

        // More records than names: a record without a name has none.
        StoredProjectSettings unnamed;
        unnamed.settings.push_back(NavMeshBuildSettings());
        unnamed.settings.push_back(record);
        NavMeshProjectSettings* short_ = Load(unnamed, plain);
        // A missing name is a null pointer and not an empty string, so callers have to check
        // before using it.
        EXPECT_EQ(short_->GetSettingsNameFromID(7), nullptr);
        EXPECT_STREQ(short_->GetSettingsNameFromID(0)->c_str(), "Humanoid");
    }
}

TEST_F(NavMeshProjectSettingsTest, WritesThirtyTwoAreasAndReadsBackTheSameBytes)
{
    // Moves the manager away from its defaults, so that a read which did nothing could not pass.
    m_Settings->CreateSettings();
    m_Settings->SetAreaCost(7, 9.5f);
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(*m_Settings);
    int32_t count;
    // An array is written with its 32-bit count first, and the areas are the first field, so these
    // four bytes are the area count. Copying them avoids an unaligned read.
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 32);
    // Not reset, unlike in Load: the values checked below have to come from the bytes.
    NavMeshProjectSettings* copy = m_Made.Make();
    ASSERT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
    // Writing the copy again compares every stored field at once, including those without a check
    // of their own.
    EXPECT_EQ(WrittenBytes(settingstest::WriteObject(*copy)), WrittenBytes(bytes));
    EXPECT_EQ(copy->GetAreaCost(7), 9.5f);
    EXPECT_EQ(Names(*copy), (std::vector<std::string>{"Humanoid", "New Agent"}));
}
