#include "Runtime/PlayerLoop/Player/PlayerLoopHooks.h"

#include "Runtime/PlayerLoop/InputManager.h"

#include "Runtime/Cameras/CustomRenderTextureManager.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/PlayerLoop/AssetBundleServices.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/NativePlugins.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/RuntimeInitializeOnLoadManager.h"
#include "Runtime/PlayerLoop/Player/Screenshots.h"
#include "Runtime/PlayerLoop/SceneObjectUnload.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/PlayerLoop/UnusedAssetCollection.h"
#include "Runtime/RenderLoops/RenderObjectBatcher.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/SortingGroup.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Web/WWW.h"

namespace
{
// The primitives' meshes: the built-in resources of class Mesh by file name
// (null, with the resource manager's error, when the file lacks them).
Object* GetBuiltinMesh(const char* name)
{
    const BuiltinResourceManager* manager = GetBuiltinResourceManager();
    if (manager == nullptr || name == nullptr)
        return nullptr;
    return manager->GetResource(&Mesh::GetTypeStatic(), CoreString(name));
}

// The primitives' renderers draw with the default material of the
// built-in ones.
Object* DefaultStandardMaterial()
{
    return GetDefaultStandardMaterial();
}

// The primitives' filters and renderers take their mesh and material
// through the classes' own setters.
void SetPrimitiveSharedMesh(Component& meshFilter, Object* mesh)
{
    if (meshFilter.IsDerivedFrom(MeshFilter::GetTypeStatic()))
        static_cast<MeshFilter&>(meshFilter).SetSharedMesh(PPtr<Object>(mesh));
}

void SetPrimitiveMaterial(Component& renderer, int32_t slot, Object* material)
{
    if (renderer.IsDerivedFrom(Renderer::GetTypeStatic()))
        static_cast<Renderer&>(renderer).SetMaterial(slot, material);
}

// The record handed to SetPrimitiveHooks: the other members stay what their
// installers set.
PrimitiveHooks s_PrimitiveHooks{};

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

// The build's switch; on without build settings, as they default.
bool BuildDynamicBatching()
{
    const BuildSettings* settings = GetBuildSettings();
    return settings == nullptr || settings->enableDynamicBatching;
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

// Order 4: the current quality level's upload budget and ring size, handed
// to the texture layer, which runs the device's upload step with them.
void ApplyUploadSettings()
{
    int32_t timeSlice = 2;
    int32_t bufferSize = 4;
    if (const QualitySettings* quality = GetQualitySettings())
    {
        timeSlice = quality->GetCurrent().asyncUploadTimeSlice;
        bufferSize = quality->GetCurrent().asyncUploadBufferSize;
    }
    ApplyAsyncUploadSettings(timeSlice, bufferSize);
}
// Order 23, while the loop runs: the became-invisible notifications of the
// renderers seen last frame only, then the queued scene removals.
void ApplyRendererScenePending()
{
    GetRendererScene().NotifyBecameInvisible();
}
// Order 84: the renderers' transform-derived data, before culling (the
// render preparation every camera render also runs).
void UpdateAllRenderers()
{
    RendererUpdateManager& manager = GetRendererUpdateManager();
    // The frame stamp tells a renderer's first update of a frame from later
    // ones (the previous world matrix is kept once a frame).
    if (const TimeManager* time = GetTimeManagerPtr())
        manager.SetUpdateCounter(int32_t(time->GetFrameCount()));
    PrepareRendererSceneForRender();
}
// Order 3: with a camera drawing motion vectors, the renderers' frame index
// moves on and every camera keeps this frame's view-projection.
bool CamerasNeedPreviousFrame()
{
    return GetRenderManager().AnyCameraNeedsMotionVectors();
}
void AdvancePreviousFrame()
{
    RendererUpdateManager& manager = GetRendererUpdateManager();
    manager.SetUpdateCounter(manager.GetUpdateCounter() + 1);
    GetRenderManager().UpdateCameraMotionVectorMatrices();
}
// Order 96, batch mode: no camera renders, so their one-frame renderers are
// released here.
void BatchModeRenderUpdate()
{
    GetRenderManager().ClearCameraIntermediateRenderers();
}
// Order 86: the visible skinned renderers are skinned while the loop runs.
void SkinnedMeshUpdate()
{
    if (IsPlayerLoopActive())
        SkinVisibleSkinnedMeshRenderers();
}
// Order 100: the scene-wide one-frame renderers are released.
void RendererSceneEndFrame()
{
    GetRendererScene().ClearIntermediateRenderers();
}
// Order 83: the custom render textures, once per frame by the time
// manager's frame count.
void RenderTextureFrameUpdate()
{
    CustomRenderTextureManager* manager = GetCustomRenderTextureManagerPointer();
    TimeManager* time = GetTimeManagerPtr();
    if (manager != nullptr && time != nullptr)
        manager->FrameUpdate(false, time->GetFrameCount(), time->GetDeltaTime());
}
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
    SetSceneListHooks(true);
    // Only these entries: the device layer keeps every other installer's.
    GfxDeviceHooks device{};
    device.getBuildGraphicsApis = &BuildGraphicsApis;
    device.getGraphicsJobs = &GraphicsJobs;
    device.setGraphicsJobs = &SetGraphicsJobs;
    device.isLinearColorSpace = &IsLinearColorSpace;
    device.getPluginRenderEventCount = &GetNativePluginRenderEventCount;
    device.getPluginRenderEvent = &GetNativePluginRenderEvent;
    SetGfxDeviceHooks(&device);
    SetBuildDynamicBatchingProvider(&BuildDynamicBatching);
    InstallInputManagerHooks();
    InstallAssetBundleServices();
    PlayerLoopEnvironmentHooks environment = GetPlayerLoopEnvironmentHooks();
    environment.releaseFinishedDownloads = &WWW::ReleaseFinishedDownloads;
    environment.resolvePendingShaderObjects = &Shader::ProcessUnsupportedShaders;
    environment.applyUploadSettings = &ApplyUploadSettings;
    environment.applyRendererScenePending = &ApplyRendererScenePending;
    environment.updateAllRenderers = &UpdateAllRenderers;
    environment.rendererSceneEndFrame = &RendererSceneEndFrame;
    environment.renderTextureFrameUpdate = &RenderTextureFrameUpdate;
    environment.camerasNeedPreviousFrame = &CamerasNeedPreviousFrame;
    environment.advancePreviousFrame = &AdvancePreviousFrame;
    environment.batchModeRenderUpdate = &BatchModeRenderUpdate;
    SetPlayerLoopEnvironmentHooks(environment);
    InstallScreenshotCameraHooks();
    RegisterLightmapSettingsSceneCallbacks(true);
    SetBuiltinShaderHooks(&kBuiltinShaderHooks);
    s_PrimitiveHooks = GetPrimitiveHooks();
    s_PrimitiveHooks.getBuiltinMesh = &GetBuiltinMesh;
    s_PrimitiveHooks.getDefaultStandardMaterial = &DefaultStandardMaterial;
    s_PrimitiveHooks.setSharedMesh = &SetPrimitiveSharedMesh;
    s_PrimitiveHooks.setMaterial = &SetPrimitiveMaterial;
    SetPrimitiveHooks(&s_PrimitiveHooks);
    // Not core slots: the renderers' library cannot reach this table.
    GetPlayerLoopHookTable()[PlayerLoopSlot::SortingGroupsUpdate] = &UpdateSortingGroups;
    GetPlayerLoopHookTable()[PlayerLoopSlot::SkinnedMeshUpdate] = &SkinnedMeshUpdate;
}

void UninstallPlayerLoopHooks()
{
    GetPlayerLoopHookTable()[PlayerLoopSlot::SortingGroupsUpdate] = nullptr;
    GetPlayerLoopHookTable()[PlayerLoopSlot::SkinnedMeshUpdate] = nullptr;
    LoadingHooks loading = GetLoadingHooks();
    loading.unloadObjectsForSceneLoad = nullptr;
    loading.collectUnusedAssets = nullptr;
    SetLoadingHooks(loading);
    SetObjectLifecycleHooks(nullptr);
    SetDelayedCallTimeHooks(nullptr);
    SetBuildDynamicBatchingProvider(nullptr);
    SetSceneListHooks(false);
    // Download threads read files and write into the cache.
    WWW::AbortAllDownloads();
    UninstallAssetBundleServices();
    PlayerLoopEnvironmentHooks environment = GetPlayerLoopEnvironmentHooks();
    environment.releaseFinishedDownloads = nullptr;
    environment.resolvePendingShaderObjects = nullptr;
    environment.applyUploadSettings = nullptr;
    environment.applyRendererScenePending = nullptr;
    environment.updateAllRenderers = nullptr;
    environment.rendererSceneEndFrame = nullptr;
    environment.renderTextureFrameUpdate = nullptr;
    environment.camerasNeedPreviousFrame = nullptr;
    environment.advancePreviousFrame = nullptr;
    environment.batchModeRenderUpdate = nullptr;
    SetPlayerLoopEnvironmentHooks(environment);
    SetScreenshotRenderHooks(ScreenshotRenderHooks());
    RegisterLightmapSettingsSceneCallbacks(false);
    SetBuiltinShaderHooks(nullptr);
    // Only the entries set here go back to the default.
    s_PrimitiveHooks = GetPrimitiveHooks();
    SetPrimitiveHooks(nullptr);
    s_PrimitiveHooks.getBuiltinMesh = GetPrimitiveHooks().getBuiltinMesh;
    s_PrimitiveHooks.getDefaultStandardMaterial = GetPrimitiveHooks().getDefaultStandardMaterial;
    s_PrimitiveHooks.setSharedMesh = GetPrimitiveHooks().setSharedMesh;
    s_PrimitiveHooks.setMaterial = GetPrimitiveHooks().setMaterial;
    SetPrimitiveHooks(&s_PrimitiveHooks);
}
