#pragma once

// The project's navigation settings (global manager, slot 15): the 32
// navigation areas (name and traversal cost) and the agent types, each a
// build settings record with a name. The record with agent type 0 is the
// default agent type and stands first. Path queries fill their filters with
// the area costs, the crowd is told of every cost change, and run-time code
// looks agent types up by identifier.
//
// Stored as version 2: "areas" (32 entries of "name" and "cost"),
// "m_LastAgentTypeID", "m_Settings", "m_SettingNames". After the transfer,
// in every stream kind: area 0 named "Default" becomes "Walkable"; an empty
// name list gets one entry and an empty first name becomes "Humanoid"; when
// the first record is not agent type 0 a default record (climb 0.75) is put
// in front, and with it the name "Humanoid" when the names would otherwise
// be one short, so every name stays on its record. A stored area list with
// fewer than 32 entries leaves the other areas as they were; entries beyond
// 32 are ignored.
//
// Threading: main thread, no lock.
//
// Persistent id 126.

#include <cstdint>

#include "Runtime/AI/NavMeshBuildSettings.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

struct NavMeshAreaData
{
    NavMeshAreaData() : name(kMemString) {}
    CoreString name;
    float cost = 1.0f;

    static const char* GetTypeString() { return "NavMeshAreaData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class NavMeshProjectSettings : public GlobalGameManager
{
public:
    DECLARE_OBJECT_SERIALIZE()

    static constexpr uint32_t kAreaCount = 32;
    static constexpr int32_t kInitialAgentTypeIDState = int32_t(0xCB1AB31Fu);

    NavMeshProjectSettings(MemoryLabel label, ObjectCreationMode mode);
    ~NavMeshProjectSettings() override;

    ORVEX_DECLARE_CLASS(NavMeshProjectSettings, GlobalGameManager)

    // Areas 0-2 "Walkable" (1), "Not Walkable" (1), "Jump" (2), the others
    // cost 1 with their names kept; one agent type "Humanoid" (the defaults
    // with climb 0.75); the identifier generator at its start.
    void Reset() override;

    // "Index out of bounds" for an index beyond 31 (the getter then 0).
    float GetAreaCost(uint32_t index) const;
    // Also tells the crowd, when there is one.
    void SetAreaCost(uint32_t index, float cost);
    // The first area of that exact name; the obsolete "Default" is area 0
    // with a warning; else -1.
    int32_t GetAreaFromName(const CoreString& name) const;
    const NavMeshAreaData& GetArea(uint32_t index) const { return m_Areas[index]; }
    void SetAreaName(uint32_t index, const CoreString& name) { m_Areas[index].name = name; }

    int32_t GetSettingsCount() const { return int32_t(m_Settings.size()); }
    // Null for an index outside the list or an unknown agent type.
    const orvex::NavMeshBuildSettings* GetSettingsByIndex(int32_t index) const;
    const orvex::NavMeshBuildSettings* GetSettingsByID(int32_t agentTypeID) const;
    // Null for an unknown agent type and for a record without a name.
    const CoreString* GetSettingsNameFromID(int32_t agentTypeID) const;
    // A new agent type with the defaults, named "New Agent" or
    // "New Agent %d" with the first number free.
    const orvex::NavMeshBuildSettings& CreateSettings();
    // Refuses agent type 0 ("Default Agent type cannot be removed").
    void RemoveSettings(int32_t agentTypeID);
    // The generator's next output that is neither 0, -1 nor in use.
    int32_t NewAgentTypeID();

    const dynamic_array<orvex::NavMeshBuildSettings>& GetSettings() const { return m_Settings; }
    const dynamic_array<CoreString>& GetSettingNames() const { return m_SettingNames; }
    int32_t GetLastAgentTypeID() const { return m_LastAgentTypeID; }

private:
    void FixUpAreas();
    void FixUpSettings();

    NavMeshAreaData m_Areas[kAreaCount];
    int32_t m_LastAgentTypeID;
    dynamic_array<orvex::NavMeshBuildSettings> m_Settings;
    dynamic_array<CoreString> m_SettingNames;
};

// The manager in slot 15, or null.
NavMeshProjectSettings* GetNavMeshProjectSettings();
