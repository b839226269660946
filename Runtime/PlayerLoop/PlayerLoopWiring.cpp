#include "Runtime/PlayerLoop/PlayerLoopWiring.h"

#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/PlayerLoop/AssetBundleServices.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/NativeInputSystem.h"
#include "Runtime/PlayerLoop/NativePlugins.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/RuntimeInitializeOnLoadManager.h"
#include "Runtime/PlayerLoop/SceneObjectUnload.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/PlayerLoop/UnusedAssetCollection.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Web/WWW.h"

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

// After a single scene load: one frame without advance, then one nominal
// step.
void ResetTimeManagerAfterLoad()
{
    if (TimeManager* time = GetTimeManagerPtr())
        time->MarkLevelLoaded();
}

const DelayedCallTimeHooks kTimeHooks = {&FixedTime, &FrameTime, &CurTime, &FrameCount};

const ObjectLifecycleHooks kLifecycleHooks = {&DestroyObjectHighLevel, &CreateGameObject, &AddComponentByClassName,
                                              &AddComponentByType, &CreateDefaultPrimitive};

// The build settings' scene list; an empty list while no build settings are
// loaded.
int32_t SceneIndex(const char* name)
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr && name != nullptr ? settings->GetSceneIndex(CoreString(name)) : -1;
}

uint32_t SceneCount()
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr ? settings->GetSceneCount() : 0;
}

bool SceneAt(int32_t index, CoreString& scenePath, CoreString& levelFile)
{
    const BuildSettings* settings = GetBuildSettings();
    if (settings == nullptr || index < 0 || static_cast<uint32_t>(index) >= settings->GetSceneCount())
        return false;
    scenePath = settings->GetScenePath(index);
    levelFile = settings->GetLevelFileName(index);
    return true;
}

// Another installer fills the store's members of the same record: only the
// scene-list and load-time-method members are touched.
void SetSceneListHooks(bool installed)
{
    SceneLoadingHooks hooks = GetSceneLoadingHooks();
    hooks.getSceneIndex = installed ? &SceneIndex : nullptr;
    hooks.getSceneCount = installed ? &SceneCount : nullptr;
    hooks.getScene = installed ? &SceneAt : nullptr;
    hooks.executeLoadTimeMethods = installed ? &ExecuteLoadTimeMethodsAfterSceneLoad : nullptr;
    SetSceneLoadingHooks(hooks);
}
// The device selection's view of the settings: no build list and no
// graphics jobs while the managers are not loaded, as the device layer's own
// defaults answer.
bool BuildGraphicsApis(const int32_t** apis, int32_t* count)
{
    const BuildSettings* settings = GetBuildSettings();
    if (settings == nullptr)
        return false;
    *apis = settings->GetGraphicsAPIs().data();
    *count = static_cast<int32_t>(settings->GetGraphicsAPIs().size());
    return true;
}

bool GraphicsJobs()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->graphicsJobs;
}

void SetGraphicsJobs(bool enabled, int32_t mode)
{
    PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return;
    settings->graphicsJobs = enabled;
    if (mode != -1)
        settings->graphicsJobMode = mode;
}

bool IsLinearColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->m_ActiveColorSpace == 1;
}

// The shader layer's built-in shaders come from the built-in resource table;
// none before the manager exists.
Shader* BuiltinShader(const char* name)
{
    const BuiltinResourceManager* manager = GetBuiltinResourceManager();
    if (manager == nullptr)
        return nullptr;
    return static_cast<Shader*>(manager->GetResource(&Shader::GetTypeStatic(), CoreString(name)));
}

const BuiltinShaderHooks kBuiltinShaderHooks = {&BuiltinShader};

// The device's frame bookkeeping runs at order 69 while the main device
// lives.
void InstallFrameSync(void (*function)())
{
    GetPlayerLoopHookTable()[PlayerLoopSlot::GfxDeviceFrameSync] = function;
}
} // namespace

void InstallPlayerLoopWiring()
{
    SetDelayedCallTimeHooks(&kTimeHooks);
    SetObjectLifecycleHooks(&kLifecycleHooks);
    // Only the player loop's steps of a single scene load; the other modules
    // keep their members.
    LoadingHooks loading = GetLoadingHooks();
    loading.unloadObjectsForSceneLoad = &UnloadSceneGameObjects;
    loading.collectUnusedAssets = &CollectUnusedAssets;
    loading.resetTimeManagerAfterLoad = &ResetTimeManagerAfterLoad;
    SetLoadingHooks(loading);
    SetSceneListHooks(true);
    // Only these entries: the device layer keeps every other installer's.
    GfxDeviceHooks device{};
    device.getBuildGraphicsApis = &BuildGraphicsApis;
    device.getGraphicsJobs = &GraphicsJobs;
    device.setGraphicsJobs = &SetGraphicsJobs;
    device.isLinearColorSpace = &IsLinearColorSpace;
    device.getPluginRenderEventCount = &GetNativePluginRenderEventCount;
    device.getPluginRenderEvent = &GetNativePluginRenderEvent;
    device.installFrameSync = &InstallFrameSync;
    SetGfxDeviceHooks(&device);
    InstallAssetBundleServices();
    SetBuiltinShaderHooks(&kBuiltinShaderHooks);
    InstallNativeInputHooks();
}

void UninstallPlayerLoopWiring()
{
    RemoveNativeInputHooks();
    LoadingHooks loading = GetLoadingHooks();
    loading.unloadObjectsForSceneLoad = nullptr;
    loading.collectUnusedAssets = nullptr;
    loading.resetTimeManagerAfterLoad = nullptr;
    SetLoadingHooks(loading);
    SetObjectLifecycleHooks(nullptr);
    SetDelayedCallTimeHooks(nullptr);
    SetSceneListHooks(false);
    // Download threads read files and write into the cache.
    WWW::AbortAllDownloads();
    UninstallAssetBundleServices();
    SetBuiltinShaderHooks(nullptr);
}
