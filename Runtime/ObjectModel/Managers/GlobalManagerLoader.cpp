/*
 * Loads managers from a data file into the manager table, each under the local id that follows
 * from its slot number, and reports failure as text. The settings pass is strict and stops at the
 * first bad object; the global pass takes what it finds and fails only on the assets file. Both
 * consult the slot types, so the table's types have to be filled beforehand.
 */
#include "Runtime/ObjectModel/Managers/GlobalManagerLoader.h"

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

namespace
{
const int32_t kSettingsManagerSlots[] = {kPlayerSettingsSlot,  kInputManagerSlot,
                                         kBuildSettingsSlot,   kGraphicsSettingsSlot,
                                         kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot};

// The object of (path, local id): live, or loaded by the store.
Object* FindOrLoadFileObject(const char* path, int64_t localID)
{
    int32_t instanceID = GetPersistentObjectStore().AssignInstanceIDToFileObject(path, localID);
    return InstanceIDToObject(instanceID);
}

bool IsOfClass(const Object* object, const RuntimeTypeRecord* type)
{
    // A slot without a type record counts as a mismatch, whatever object was found.
    return object != nullptr && type != nullptr && object->IsDerivedFrom(*type);
}
} // namespace

CoreString LoadSettingsManagers(const char* path)
{
    for (int32_t slot : kSettingsManagerSlots)
    {
        // Local ids start at 1 while slots start at 0: slot 10 is read from id 11.
        Object* manager = FindOrLoadFileObject(path, slot + 1);
        SetManagerInContext(slot, manager);
        if (!IsOfClass(manager, GetManagerSlotType(slot)))
        {
            return FormatString("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or "
                                "built with mismatching\r\neditor and platform support versions.",
                                GetManagerSlotClassName(slot), slot);
        }
    }
    return CoreString();
}

CoreString LoadGlobalManagers(const char* path, const char* assetsPath, int32_t slotMask)
{
    uint32_t mask = static_cast<uint32_t>(slotMask);
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        // Bit n selects slot n, so a mask of 5 takes slots 0 and 2.
        if ((mask & (1u << slot)) == 0 || GetManagerSlotType(slot) == nullptr)
            continue;
        // The result is stored untested: a null empties the slot and raises no error.
        SetManagerInContext(slot, FindOrLoadFileObject(path, slot + 1));
    }

    PersistentObjectStore& store = GetPersistentObjectStore();
    dynamic_array<int32_t> assets(kMemTempAlloc);
    if (!store.GetPreloadAssetInstanceIDs(assetsPath, 1, assets))
        return CoreString("PreloadData is missing. It should always be there.");
    store.LoadObjects(assets.data(), static_cast<uint32_t>(assets.size()));
    if (store.LoadFileObjects(assetsPath) != 0)
        return CoreString("PlayerInitEngineGraphics: Loading game manager assets failed");
    return CoreString();
}

bool LoadSettingsManagersFile(const char* path, CoreString& error)
{
    error = LoadSettingsManagers(path);
    if (!error.empty())
        return false;
    // Listeners run only after every settings manager is in the table.
    GetGlobalCallbacks().engineSettingsLoaded.Invoke();
    return true;
}
