#include "Runtime/PlayerLoop/PlayerLoopHooks.h"

#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/SceneObjectUnload.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/PlayerLoop/UnusedAssetCollection.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"

namespace
{
// Time 0 and frame 0 while no time manager is loaded.
double FixedTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedTime() : 0.0;
}

double FrameTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameTime() : 0.0;
}

double CurTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

int32_t FrameCount()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

void CollectUnusedAssets(uint8_t flag)
{
    UnloadUnusedAssets(flag != 0);
}

const DelayedCallTimeHooks kTimeHooks = {&FixedTime, &FrameTime, &CurTime, &FrameCount};
const ObjectLifecycleHooks kLifecycleHooks = {&DestroyObjectHighLevel, &CreateGameObject, &AddComponentByClassName,
                                              &AddComponentByType};
} // namespace

void InstallPlayerLoopHooks()
{
    SetDelayedCallTimeHooks(&kTimeHooks);
    SetObjectLifecycleHooks(&kLifecycleHooks);
    // Only the player's steps of a single scene load; the other modules keep
    // their members.
    LoadingHooks loading = GetLoadingHooks();
    loading.unloadObjectsForSceneLoad = &UnloadSceneGameObjects;
    loading.collectUnusedAssets = &CollectUnusedAssets;
    SetLoadingHooks(loading);
}

void UninstallPlayerLoopHooks()
{
    LoadingHooks loading = GetLoadingHooks();
    loading.unloadObjectsForSceneLoad = nullptr;
    loading.collectUnusedAssets = nullptr;
    SetLoadingHooks(loading);
    SetObjectLifecycleHooks(nullptr);
    SetDelayedCallTimeHooks(nullptr);
}
