#pragma once

// The process-wide table of game managers: 29 slots, each meant for one
// manager class. Slots 0-24 hold the global managers of
// "globalgamemanagers" (slot i is the object with local id i + 1), slots
// 25-28 the managers of the active scene. The class of each slot is looked up
// by name once the classes are registered; a class this build does not have
// leaves its record null and its slot unused. Managers are reached through
// accessors named "Get" + the class name, which answer null while the slot is
// empty.
//
// Threading: written on the main thread during start-up and scene loading,
// read from the main thread; no lock.
//
// The table is zero-filled static storage: 29 manager pointers, then 29 class
// records found by exact name. Accessors also answer null for an object of
// another class (the settings load stores what it found even when the class
// check then fails). Slot numbers outside 0-28 read null and are never
// written.

#include <cstdint>

class Object;
struct RuntimeTypeRecord;

enum ManagerSlot : int32_t
{
    kPlayerSettingsSlot = 0,
    kInputManagerSlot = 1,
    kTagManagerSlot = 2,
    kAudioManagerSlot = 3,
    kScriptMapperSlot = 4,
    kMonoManagerSlot = 5,
    kGraphicsSettingsSlot = 6,
    kTimeManagerSlot = 7,
    kDelayedCallManagerSlot = 8,
    kPhysicsManagerSlot = 9,
    kBuildSettingsSlot = 10,
    kQualitySettingsSlot = 11,
    kResourceManagerSlot = 12,
    kNetworkManagerSlot = 13,
    kMasterServerInterfaceSlot = 14,
    kNavMeshProjectSettingsSlot = 15,
    kPhysics2DSettingsSlot = 16,
    kAdsManagerSlot = 17,
    kClusterInputManagerSlot = 18,
    kRuntimeInitializeOnLoadManagerSlot = 19,
    kCloudWebServicesManagerSlot = 20,
    kAnalyticsManagerSlot = 21,
    kConnectSettingsSlot = 22,
    kCrashReportManagerSlot = 23,
    kPerformanceReportingManagerSlot = 24,
    kGlobalManagerCount = 25,
    kOcclusionCullingSettingsSlot = 25,
    kRenderSettingsSlot = 26,
    kLightmapSettingsSlot = 27,
    kNavMeshSettingsSlot = 28,
    kManagerSlotCount = 29,
};

struct ManagerTable
{
    Object* managers[kManagerSlotCount];
    // The class each slot must hold; null when the class is not registered.
    const RuntimeTypeRecord* types[kManagerSlotCount];
};

// The slot array (zero-initialized static storage).
ManagerTable& GetManagerTable();

// The class name of a slot; null outside 0-28.
const char* GetManagerSlotClassName(int32_t slot);
// Clears the 29 class records and looks each slot's class up by its exact
// name in the process's type registry.
void LoadManagerTableTypes();
// The start-up step that fills the records once the modules registered their
// classes.
void FillManagerTableTypes();
// Null for an empty slot and for a slot outside 0-28.
const RuntimeTypeRecord* GetManagerSlotType(int32_t slot);

// Null for an empty slot and for a slot outside 0-28.
Object* GetManagerFromTable(int32_t slot);
// Stores `manager` in the slot; a slot outside 0-28 is ignored.
void SetManagerInContext(int32_t slot, Object* manager);
bool IsManagerSlotFilled(int32_t slot);
// Empties every slot and class record (for shut-down and tests).
void ClearManagerTable();
