/*
 * Keeps the area table and the agent type list consistent while they are loaded, edited and
 * searched. m_Settings and m_SettingNames are parallel arrays joined by index, so creating and
 * removing an agent type touches both. Transfer passes the areas through a temporary list and then
 * runs the two fix-ups, on which the lookups rely for a default agent type in front. New
 * identifiers come from a generator whose state, m_LastAgentTypeID, is stored with the settings,
 * so the sequence continues after a reload.
 */
#include "Runtime/AI/NavMeshProjectSettings.h"

#include <cstring>

#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshTransfer.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

using orvex::NavMeshBuildSettings;

namespace
{
// The fewest stored bytes of an area (empty name, cost), a record and a name.
constexpr size_t kStoredAreaBytes = 8;
constexpr size_t kStoredSettingsBytes = 52;
constexpr size_t kStoredNameBytes = 4;

// The record FixUpSettings puts in front when the list lacks a leading agent type 0; only the
// climb departs from the record's own defaults.
NavMeshBuildSettings DefaultAgentType()
{
    NavMeshBuildSettings settings;
    settings.agentClimb = 0.75f;
    return settings;
}

// The sizes are compared first, which keeps memcmp inside both strings and stops a mere prefix
// from matching.
bool Equals(const CoreString& a, const char* b)
{
    const size_t length = std::strlen(b);
    return a.size() == length && std::memcmp(a.c_str(), b, length) == 0;
}
} // namespace

template<class TransferFunction>
void NavMeshAreaData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    // A name can have any length, so the stream is aligned before the float.
    transfer.Align();
    transfer.Transfer(cost, "cost");
}
// Stored project settings are written record by record too (tools, tests).
INSTANTIATE_TEMPLATE_TRANSFER(NavMeshAreaData)

ORVEX_IMPLEMENT_UNLISTED_CLASS(NavMeshProjectSettings, 126)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshProjectSettings)

NavMeshProjectSettings::NavMeshProjectSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LastAgentTypeID(0), m_Settings(kMemAI), m_SettingNames(kMemAI)
{
}

NavMeshProjectSettings::~NavMeshProjectSettings() = default;

template<class TransferFunction>
void NavMeshProjectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    {
        dynamic_array<NavMeshAreaData> areas(kMemTempAlloc);
        // The areas live in a fixed array but are stored as a list, so they go through this copy.
        // It is filled in advance, which gives a writer its data and a reader current values to
        // start from.
        areas.resize_initialized(kAreaCount);
        for (uint32_t i = 0; i < kAreaCount; ++i)
            areas[i] = m_Areas[i];
        TransferNavList(transfer, areas, "areas", kStoredAreaBytes);
        // Writing must leave m_Areas alone. A matching reader may not find the field at all, and
        // then the areas stay as they were.
        bool copyBack = TransferFunction::IsReading();
        if constexpr (TransferFunction::IsMatchingReader())
            copyBack = transfer.DidReadLastField();
        // Bounded by both sizes: a stored list of 3 replaces areas 0 to 2, and one of 40 is cut
        // off at 32.
        if (copyBack)
            for (uint32_t i = 0; i < kAreaCount && i < areas.size(); ++i)
                m_Areas[i] = areas[i];
    }
    FixUpAreas();
    transfer.Transfer(m_LastAgentTypeID, "m_LastAgentTypeID");
    TransferNavList(transfer, m_Settings, "m_Settings", kStoredSettingsBytes);
    TransferNavList(transfer, m_SettingNames, "m_SettingNames", kStoredNameBytes);
    // Has to follow both lists, because it compares their lengths and the first identifier.
    FixUpSettings();
}

void NavMeshProjectSettings::FixUpAreas()
{
    if (Equals(m_Areas[0].name, "Default"))
        m_Areas[0].name = "Walkable";
}

// The name list is repaired first, so that entry 0 exists when it is read. Records [5] with names
// ["A"] become [0, 5] and ["Humanoid", "A"]; with no records and no names, the name made here
// already fits the inserted record, so no second one is added.
void NavMeshProjectSettings::FixUpSettings()
{
    if (m_SettingNames.empty())
        m_SettingNames.push_back(CoreString(kMemString));
    if (m_SettingNames[0].empty())
        m_SettingNames[0] = "Humanoid";
    if (m_Settings.empty() || m_Settings[0].agentTypeID != 0)
    {
        m_Settings.insert(m_Settings.begin(), DefaultAgentType());
        if (m_SettingNames.size() < m_Settings.size())
            m_SettingNames.insert(m_SettingNames.begin(), CoreString("Humanoid", kMemString));
    }
}

void NavMeshProjectSettings::Reset()
{
    Super::Reset();
    m_Areas[0].name = "Walkable";
    m_Areas[1].name = "Not Walkable";
    m_Areas[2].name = "Jump";
    // Costs are reset for all areas, but only the first three names are, so names given to areas 3
    // to 31 survive.
    for (uint32_t i = 0; i < kAreaCount; ++i)
        m_Areas[i].cost = i == 2 ? 2.0f : 1.0f;
    m_Settings.resize_initialized(1);
    m_Settings[0].agentClimb = 0.75f;
    m_SettingNames.resize_initialized(1);
    m_SettingNames[0] = "Humanoid";
    m_LastAgentTypeID = kInitialAgentTypeIDState;
}

float NavMeshProjectSettings::GetAreaCost(uint32_t index) const
{
    if (index >= kAreaCount)
    {
        ORVEX_ERROR("Index out of bounds");
        return 0.0f;
    }
    return m_Areas[index].cost;
}

void NavMeshProjectSettings::SetAreaCost(uint32_t index, float cost)
{
    if (index >= kAreaCount)
    {
        ORVEX_ERROR("Index out of bounds");
        return;
    }
    // The stored cost changes even when there is no manager or crowd to tell.
    m_Areas[index].cost = cost;
    if (NavMeshManager* manager = GetNavMeshManager())
        if (orvex::CrowdManager* crowd = manager->GetCrowdManager())
            crowd->SetAreaCostForAll(int32_t(index), cost);
}

// Exact names are tried first, so an area really called "Default" is found without the warning.
// With duplicate names the lowest index wins, and an empty name finds the first unnamed area.
int32_t NavMeshProjectSettings::GetAreaFromName(const CoreString& name) const
{
    for (uint32_t i = 0; i < kAreaCount; ++i)
        if (m_Areas[i].name.size() == name.size() &&
            std::memcmp(m_Areas[i].name.c_str(), name.c_str(), name.size()) == 0)
            return int32_t(i);
    if (Equals(name, "Default"))
    {
        ORVEX_WARNING("The area name 'Default' is obsolete, please use 'Walkable' instead.");
        return 0;
    }
    return -1;
}

const NavMeshBuildSettings* NavMeshProjectSettings::GetSettingsByIndex(int32_t index) const
{
    if (index < 0 || uint32_t(index) >= m_Settings.size())
        return nullptr;
    return &m_Settings[uint32_t(index)];
}

const NavMeshBuildSettings* NavMeshProjectSettings::GetSettingsByID(int32_t agentTypeID) const
{
    for (const NavMeshBuildSettings& settings : m_Settings)
        if (settings.agentTypeID == agentTypeID)
            return &settings;
    return nullptr;
}

const CoreString* NavMeshProjectSettings::GetSettingsNameFromID(int32_t agentTypeID) const
{
    // Walks by index rather than calling GetSettingsByID, because the position is what leads to
    // the name.
    for (uint32_t i = 0; i < m_Settings.size(); ++i)
        if (m_Settings[i].agentTypeID == agentTypeID)
            return i < m_SettingNames.size() ? &m_SettingNames[i] : nullptr;
    return nullptr;
}

int32_t NavMeshProjectSettings::NewAgentTypeID()
{
    for (;;)
    {
        // A linear congruential step, done unsigned because signed overflow is undefined. From
        // state 0 it gives 1013904223. These constants visit all 2^32 values before repeating, so
        // the loop ends while any value is free, and the identifier of a removed type does not
        // come back soon.
        m_LastAgentTypeID = int32_t(uint32_t(m_LastAgentTypeID) * 1664525u + 1013904223u);
        if (m_LastAgentTypeID == 0 || m_LastAgentTypeID == -1 || GetSettingsByID(m_LastAgentTypeID) != nullptr)
            continue;
        return m_LastAgentTypeID;
    }
}

const NavMeshBuildSettings& NavMeshProjectSettings::CreateSettings()
{
    NavMeshBuildSettings settings;
    // Must come before push_back, while the list holds only the identifiers already in use.
    settings.agentTypeID = NewAgentTypeID();
    m_Settings.push_back(settings);
    CoreString name("New Agent", kMemString);
    auto taken = [this](const CoreString& candidate)
    {
        for (const CoreString& existing : m_SettingNames)
            if (existing == candidate)
                return true;
        return false;
    };
    // With "New Agent" and "New Agent 1" taken, this stops at "New Agent 2"; a gap left by a
    // removal is filled again.
    for (int32_t n = 1; taken(name); ++n)
        name = FormatString("New Agent %d", n);
    m_SettingNames.push_back(name);
    // Refers into the array, so a caller should not keep it across a later creation or removal.
    return m_Settings.back();
}

void NavMeshProjectSettings::RemoveSettings(int32_t agentTypeID)
{
    if (agentTypeID == 0)
    {
        ORVEX_ERROR("Default Agent type cannot be removed");
        return;
    }
    for (uint32_t i = 0; i < m_Settings.size(); ++i)
        if (m_Settings[i].agentTypeID == agentTypeID)
        {
            m_Settings.erase(m_Settings.begin() + i);
            // Erasing the same index from both arrays keeps the later names on their records; a
            // record without a name has nothing to erase here.
            if (i < m_SettingNames.size())
                m_SettingNames.erase(m_SettingNames.begin() + i);
            // Leaves at once, since the erase has shifted the indices. An identifier not in the
            // list falls through without a message.
            return;
        }
}

NavMeshProjectSettings* GetNavMeshProjectSettings()
{
    return GetManagerOfClass<NavMeshProjectSettings>(kNavMeshProjectSettingsSlot);
}
