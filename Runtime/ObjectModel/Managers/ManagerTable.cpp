/*
 * Holds one table with two parallel arrays indexed by slot: the live manager and the type found
 * for its class name. The table only points to managers and does not own them. Access through the
 * slot functions is range-checked, so a bad index reads as null and writes nothing.
 */
#include "Runtime/ObjectModel/Managers/ManagerTable.h"

#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
ManagerTable s_ManagerTable;

// The position of a name is its slot number, so the order is fixed: DelayedCallManager stands at
// index 8, the slot its accessor reads.
const char* const kManagerSlotClassNames[kManagerSlotCount] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "MonoManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NetworkManager",
    "MasterServerInterface",
    "NavMeshProjectSettings",
    "Physics2DSettings",
    "OrvexAdsManager",
    "ClusterInputManager",
    "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager",
    "OrvexAnalyticsManager",
    "OrvexConnectSettings",
    "CrashReportManager",
    "PerformanceReportingManager",
    "OcclusionCullingSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};

bool IsValidSlot(int32_t slot)
{
    return slot >= 0 && slot < kManagerSlotCount;
}
} // namespace

ManagerTable& GetManagerTable()
{
    return s_ManagerTable;
}

const char* GetManagerSlotClassName(int32_t slot)
{
    return IsValidSlot(slot) ? kManagerSlotClassNames[slot] : nullptr;
}

void LoadManagerTableTypes()
{
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        s_ManagerTable.types[slot] = nullptr;
    // The types were reset first, so without a registry every slot reads as having no class.
    if (!HasTypeRegistry())
        return;
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        s_ManagerTable.types[slot] = FindTypeByName(kManagerSlotClassNames[slot]);
}

void FillManagerTableTypes()
{
    LoadManagerTableTypes();
}

const RuntimeTypeRecord* GetManagerSlotType(int32_t slot)
{
    return IsValidSlot(slot) ? s_ManagerTable.types[slot] : nullptr;
}

Object* GetManagerFromTable(int32_t slot)
{
    return IsValidSlot(slot) ? s_ManagerTable.managers[slot] : nullptr;
}

void SetManagerInContext(int32_t slot, Object* manager)
{
    if (IsValidSlot(slot))
        s_ManagerTable.managers[slot] = manager;
}

bool IsManagerSlotFilled(int32_t slot)
{
    return GetManagerFromTable(slot) != nullptr;
}

void ClearManagerTable()
{
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
    {
        // The objects are not destroyed, only forgotten. With the types gone too,
        // LoadGlobalManagers skips every slot until they are loaded again.
        s_ManagerTable.managers[slot] = nullptr;
        s_ManagerTable.types[slot] = nullptr;
    }
}
