#include "Runtime/Renderers/RenderingWiring.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Cameras/CustomRenderTextureManager.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/SpriteRenderNodes.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/SortingGroup.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Shaders/ShaderCameraHooks.h"

namespace
{
bool QuerySprite(GameObject& gameObject, GameObjectSpriteInfo& out)
{
    Component* renderer = gameObject.QueryComponentByType(SpriteRenderer::GetTypeStatic());
    if (renderer == nullptr)
        return false;
    Sprite* sprite = static_cast<SpriteRenderer*>(renderer)->GetSprite().Resolve();
    out = GameObjectSpriteInfo();
    if (sprite != nullptr)
    {
        out.hasSprite = true;
        out.rect = sprite->GetRect();
        out.pixelsToUnits = sprite->GetPixelsToUnits();
        out.bounds = sprite->GetBounds();
    }
    return true;
}

const SpriteRendererHooks kSpriteHooks = {&QuerySprite};

// The game object's first MeshRenderer (or derived) takes the filter's mesh.
void SetRendererMesh(GameObject& gameObject, int32_t meshInstanceID)
{
    Component* renderer = gameObject.QueryComponentByType(MeshRenderer::GetTypeStatic());
    if (renderer == nullptr)
        return;
    MeshRenderer& meshRenderer = *static_cast<MeshRenderer*>(renderer);
    if (meshRenderer.GetMeshInstanceID() != meshInstanceID)
        meshRenderer.SetMesh(meshInstanceID);
}

const MeshHooks kMeshHooks = {&SetRendererMesh};

// A primitive's renderer takes its material through the class's own setter.
void SetPrimitiveMaterial(Component& renderer, int32_t slot, Object* material)
{
    if (renderer.IsDerivedFrom(Renderer::GetTypeStatic()))
        static_cast<Renderer&>(renderer).SetMaterial(slot, material);
}

// The record handed to SetPrimitiveHooks: the other members stay what their
// installers set.
PrimitiveHooks s_PrimitiveHooks{};

void SetPrimitiveMaterialHook(bool installed)
{
    s_PrimitiveHooks = GetPrimitiveHooks();
    s_PrimitiveHooks.setMaterial = installed ? &SetPrimitiveMaterial : nullptr;
    SetPrimitiveHooks(&s_PrimitiveHooks);
}

// Order 3: with a camera drawing motion vectors, the renderers' frame index
// moves on and every camera keeps this frame's view-projection.
void AdvancePreviousFrame()
{
    if (!GetRenderManager().AnyCameraNeedsMotionVectors())
        return;
    RendererUpdateManager& manager = GetRendererUpdateManager();
    manager.SetUpdateCounter(manager.GetUpdateCounter() + 1);
    GetRenderManager().UpdateCameraMotionVectorMatrices();
}
// Order 23, while the loop runs: the became-invisible notifications of the
// renderers seen last frame only, then the queued scene removals.
void ApplyRendererScenePending()
{
    GetRendererScene().NotifyBecameInvisible();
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
// Order 86: the visible skinned renderers are skinned while the loop runs.
void SkinnedMeshUpdate()
{
    if (IsPlayerLoopActive())
        SkinVisibleSkinnedMeshRenderers();
}
// Order 96, batch mode: no camera renders, so their one-frame renderers are
// released here.
void BatchModeRenderUpdate()
{
    GetRenderManager().ClearCameraIntermediateRenderers();
}
// Order 100: the scene-wide one-frame renderers are released.
void RendererSceneEndFrame()
{
    GetRendererScene().ClearIntermediateRenderers();
}

// After each camera's scene culling: the renderers it sees for the first
// time this frame hear that they became visible (the skinned ones join the
// skinning pass, the animations culled by their renderers run again).
// The dynamic list counts from the end of the static node set the camera
// culled: the scene's static part with the occlusion data, nothing without.
void NotifyCulledBecameVisible(void* params, void* output)
{
    const CullingOutput& culled = *static_cast<const CullingOutput*>(output);
    const CullingVisibleList& statics = culled.visible[kCullingStaticNodes];
    const CullingVisibleList& dynamics = culled.visible[kCullingDynamicNodes];
    const int32_t dynamicFirst = params != nullptr
                                     ? static_cast<const CullingSceneParams*>(params)->nodeSets[kCullingStaticNodes].count
                                     : RendererScene::kDynamicAfterStatic;
    GetRendererScene().NotifyBecameVisible(statics.indices, statics.count, dynamics.indices, dynamics.count,
                                           dynamicFirst);
}

void SetCullingFinishedCallback(bool installed)
{
    CallbackArray<void*, void*>& list = GetGlobalCallbacks().sceneCullingHook;
    if (list.IsRegistered(&NotifyCulledBecameVisible))
        list.Unregister(&NotifyCulledBecameVisible);
    if (installed)
        list.Register(&NotifyCulledBecameVisible);
}

void WriteFrameSteps(bool installed)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::SkinnedMeshUpdate] = installed ? &SkinnedMeshUpdate : nullptr;
    table[PlayerLoopSlot::SortingGroupsUpdate] = installed ? &UpdateSortingGroups : nullptr;
    table.previousFrameHook = installed ? &AdvancePreviousFrame : nullptr;
    table.rendererScenePendingHook = installed ? &ApplyRendererScenePending : nullptr;
    table.renderTextureFrameHook = installed ? &RenderTextureFrameUpdate : nullptr;
    table.updateAllRenderersHook = installed ? &UpdateAllRenderers : nullptr;
    table.batchModeRenderHook = installed ? &BatchModeRenderUpdate : nullptr;
    table.rendererSceneEndFrameHook = installed ? &RendererSceneEndFrame : nullptr;
}
} // namespace

void InstallRenderingWiring()
{
    WriteFrameSteps(true);
    SetCullingFinishedCallback(true);
    SetSpriteRendererHooks(&kSpriteHooks);
    SetMeshHooks(&kMeshHooks);
    InstallCameraShaderHooks();
    InstallRenderManagerScriptHooks();
    InstallImageFilterScriptHooks();
    SetPrimitiveMaterialHook(true);
    RegisterSpriteRendererNodeType();
    SetLODBillboardBoundsQuery(&QueryBillboardLODBounds);
    RegisterLightmapSettingsSceneCallbacks(true);
}

void UninstallRenderingWiring()
{
    WriteFrameSteps(false);
    SetCullingFinishedCallback(false);
    SetSpriteRendererHooks(nullptr);
    SetMeshHooks(nullptr);
    SetShaderCameraHooks(nullptr);
    UninstallRenderManagerScriptHooks();
    UninstallImageFilterScriptHooks();
    SetPrimitiveMaterialHook(false);
    UnregisterRendererType(kSpriteRendererType);
    SetLODBillboardBoundsQuery(nullptr);
    RegisterLightmapSettingsSceneCallbacks(false);
}
