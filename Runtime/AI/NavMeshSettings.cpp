/*
 * Feeds the navigation manager with the baked data of scenes as they load, unload and merge. Class
 * initialisation creates the manager and then hooks static functions into the global callback
 * lists; these keep no state of their own, fetch the manager anew on each call and do nothing when
 * it is gone. On a load the settings object comes either from the scene's own object queue or from
 * the manager slot, and the data it names is handed on under the scene's number.
 */
#include "Runtime/AI/NavMeshSettings.h"

#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/AIScriptingClasses.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/ActivationQueue.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"

namespace
{
// The load modes whose scene brings its own settings object.
bool UsesSceneObjects(int32_t loadMode)
{
    return loadMode == 1 || loadMode == 5;
}

// Walks the queue class by class and returns the first entry of this type. Null entries are passed
// over, and a scene without such an object gives null, on which OnSceneLoaded adds nothing.
NavMeshSettings* SettingsAmong(const ActivationQueue& queue)
{
    for (int32_t kind = 0; kind < kActivationClassCount; ++kind)
        for (const ActivationQueueEntry& entry : queue.GetClass(kind))
            if (entry.object != nullptr && entry.object->IsDerivedFrom(NavMeshSettings::GetTypeStatic()))
                return static_cast<NavMeshSettings*>(entry.object);
    return nullptr;
}

void MarkInstancedData(const UnusedAssetRootMarker* marker)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        if (marker != nullptr)
            manager->MarkInstancedDataReachable(*marker);
}

// Both directions begin by unregistering, so switching on twice still leaves each function listed
// once. A callback added below needs its counterpart above, or it would stay registered after the
// class clean-up.
void RegisterCallbacks(bool on)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.sceneLoaded.Unregister(&NavMeshSettings::OnSceneLoaded);
    callbacks.sceneUnloaded.Unregister(&NavMeshSettings::OnSceneUnloaded);
    callbacks.scenesMerged.Unregister(&NavMeshSettings::OnScenesMerged);
    callbacks.unusedAssetRootMarking.Unregister(&MarkInstancedData);
    if (!on)
        return;
    callbacks.sceneLoaded.Register(&NavMeshSettings::OnSceneLoaded);
    callbacks.sceneUnloaded.Register(&NavMeshSettings::OnSceneUnloaded);
    callbacks.scenesMerged.Register(&NavMeshSettings::OnScenesMerged);
    callbacks.unusedAssetRootMarking.Register(&MarkInstancedData);
}
} // namespace

ORVEX_IMPLEMENT_UNLISTED_CLASS(NavMeshSettings, 196, .initCallback = &NavMeshSettings::InitializeClass,
                      .cleanupCallback = &NavMeshSettings::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshSettings)

NavMeshSettings::NavMeshSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

NavMeshSettings::~NavMeshSettings() = default;

template<class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NavMeshData, "m_NavMeshData");
}

void NavMeshSettings::InitializeClass()
{
    // The manager comes before the callbacks, which skip their work while there is none.
    CreateNavMeshManager();
    GetAIScriptingClasses();
    RegisterCallbacks(true);
}

void NavMeshSettings::CleanupClass()
{
    // The reverse of the initialisation: with the callbacks gone first, none can reach a manager
    // that is being destroyed.
    RegisterCallbacks(false);
    DestroyNavMeshManager();
}

void NavMeshSettings::OnSceneLoaded(int32_t scene, void* objects, int32_t loadMode)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    NavMeshSettings* settings = nullptr;
    // In these modes a missing queue or settings object gives null with no fallback to the slot,
    // whose object may belong to another scene and would file its data under this scene's number.
    if (UsesSceneObjects(loadMode))
        settings = objects != nullptr ? SettingsAmong(*static_cast<const ActivationQueue*>(objects)) : nullptr;
    else
        settings = GetNavMeshSettings();
    if (settings == nullptr)
        return;
    NavMeshData* data = settings->GetNavMeshData().Resolve();
    if (data != nullptr)
        manager->AddSceneNavMeshData(scene, data);
}

void NavMeshSettings::OnSceneUnloaded(int32_t scene)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveSceneNavMeshData(scene);
}

void NavMeshSettings::OnScenesMerged(int32_t source, int32_t destination)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->MergeSceneNavMeshData(source, destination);
}

NavMeshSettings* GetNavMeshSettings()
{
    return GetManagerOfClass<NavMeshSettings>(kNavMeshSettingsSlot);
}
