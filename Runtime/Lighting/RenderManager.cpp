/*
 * Keeps the registered cameras as instance ids in two depth-ordered lists and drives their culling
 * and rendering. A frame loop groups a list into stacks and, for each camera it renders, prepares
 * the renderer scene, marks the camera current, culls, renders and applies the scene's queued
 * removals. Registration and the loops share m_InsideCameraLoop: while it is set, AddCamera and
 * RemoveCamera only fill queues, which ApplyPendingCameraChanges empties once the flag has
 * dropped. Ids are resolved again at each use, so a camera destroyed in between is skipped.
 * Projectors and the OnRenderObject behaviours are held separately from the cameras and do not
 * depend on that flag.
 */
#include "Runtime/Lighting/RenderManager.h"

#include <algorithm>
#include <iterator>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderStereoCamera.h"
#include "Runtime/Cameras/ScriptableRenderContext.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptRenderHooks.h"
#include "Runtime/ObjectModel/Interfaces/ParticleSystemModuleInterface.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/RendererUpdateManager.h"

namespace
{
Camera* ResolveCamera(int32_t instanceID)
{
    return PPtr<Camera>::FromInstanceID(instanceID).Resolve();
}

// Keeps the order of the ids that stay, which the depth-ordered lists depend on. An id that is not
// in the list changes nothing, so callers erase without looking first.
void Erase(std::vector<int32_t>& list, int32_t id)
{
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

// Before the first listed camera of strictly greater depth (compared as
// doubles); entries that no longer resolve are passed over.
void InsertByDepth(std::vector<int32_t>& list, const Camera& camera)
{
    const double depth = camera.GetSettings().depth;
    // With listed depths 0, 1, 1, 2, a camera of depth 1 stops the search at the 2 and lands in
    // fourth place, behind its equals. When no listed camera is deeper, the position is the end
    // and the camera is appended. Duplicates are not checked for here; AddCamera erases the id
    // beforehand.
    auto at = std::find_if(list.begin(), list.end(),
                           [depth](int32_t id)
                           {
                               const Camera* listed = ResolveCamera(id);
                               return listed != nullptr && double(listed->GetSettings().depth) > depth;
                           });
    list.insert(at, camera.GetInstanceID());
}

// Without the shell's display table every display counts as active: the
// frame asks only for active displays.
bool IsDisplayActive(int32_t index)
{
    const ShellScreenHooks& screen = GetShellScreenHooks();
    return screen.isDisplayActive == nullptr || screen.isDisplayActive(index);
}

// With a scriptable render pipeline active, every camera of the display
// (enabled or not, in list order, without stacks) goes to the pipeline in
// one call, and the built-in loop is skipped.
bool RenderCamerasWithScriptablePipeline(const std::vector<int32_t>& onscreen, int32_t displayIndex)
{
    if (!IsScriptableRenderPipelineActive())
        return false;
    std::vector<Camera*> cameras;
    for (int32_t id : onscreen)
    {
        Camera* camera = ResolveCamera(id);
        if (camera == nullptr)
            continue;
        const int32_t display = camera->GetSettings().targetDisplay;
        if (display == displayIndex && IsDisplayActive(display))
            cameras.push_back(camera);
    }
    RendererScene& scene = GetRendererScene();
    // The scene is prepared once for the whole batch, not per camera, and the pipeline is called
    // even when no camera matched the display.
    PrepareSceneForCamera(scene);
    RenderWithScriptablePipeline(cameras.data(), cameras.size());
    scene.ApplyPendingRemovals();
    return true;
}

void AddRenderObjectHook(BehaviourListNode& node)
{
    GetRenderManager().AddOnRenderObject(node);
}

// Each id is resolved just before its visit, so a camera destroyed by an earlier visit is skipped.
// The second list is copied only after the first has been walked, so it reflects the changes those
// visits made.
void ForEachCamera(const std::vector<int32_t>& first, const std::vector<int32_t>& second, void (*visit)(Camera&))
{
    for (const std::vector<int32_t>* list : {&first, &second})
    {
        // Copied: a visit may register or remove cameras.
        const std::vector<int32_t> ids = *list;
        for (int32_t id : ids)
            if (Camera* camera = ResolveCamera(id))
                visit(*camera);
    }
}
} // namespace

RenderManager::RenderManager()
{
    // An empty list is a head linked to itself. Insertion can then treat the first node like any
    // other, and walks end on reaching the head instead of on null.
    m_RenderObjectHead.previous = m_RenderObjectHead.next = &m_RenderObjectHead;
}

RenderManager::~RenderManager()
{
    // The nodes belong to their behaviours, so they are unlinked and not deleted; otherwise they
    // would keep pointing at a destroyed head. The loop ends because each unlinking moves the
    // head's next pointer on to the following node.
    while (m_RenderObjectHead.next != &m_RenderObjectHead)
        m_RenderObjectHead.next->RemoveFromList();
    m_RenderObjectHead.previous = m_RenderObjectHead.next = nullptr;
}

void RenderManager::AddCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    if (m_InsideCameraLoop)
    {
        // The last request wins: adding cancels a queued removal, just as RemoveCamera cancels a
        // queued addition, so no id sits in both queues. An id queued twice here does no harm,
        // since applying it again only takes the camera out and reinserts it.
        Erase(m_CamerasToRemove, id);
        m_CamerasToAdd.push_back(id);
        return;
    }
    Erase(m_CamerasToAdd, id);
    Erase(m_CamerasToRemove, id);
    Erase(m_Onscreen, id);
    Erase(m_Offscreen, id);
    // The target texture is read now, or for a queued camera when the queue is applied, so a
    // target changed during the loop still selects the right list. A later change moves the camera
    // only when AddCamera is called again.
    InsertByDepth(camera.GetTargetTexture() != nullptr ? m_Offscreen : m_Onscreen, camera);
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    Erase(m_CamerasToAdd, id);
    Erase(m_CamerasToRemove, id);
    if (m_InsideCameraLoop)
        m_CamerasToRemove.push_back(id);
    else
    {
        Erase(m_Onscreen, id);
        Erase(m_Offscreen, id);
    }
    // Inside a loop the camera may still be at the front of m_Onscreen, as its removal is only
    // queued. ApplyPendingCameraChanges therefore repeats this test after the lists have really
    // changed.
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_Onscreen.empty() ? 0 : m_Onscreen.front();
}

// Callers clear m_InsideCameraLoop first. With the flag still set, AddCamera would put each id
// straight back into the queue instead of into a list.
void RenderManager::ApplyPendingCameraChanges()
{
    // Removals by id: a camera destroyed meanwhile still leaves the lists,
    // and nothing is loaded to remove it.
    const std::vector<int32_t> removals = std::move(m_CamerasToRemove);
    m_CamerasToRemove.clear();
    for (int32_t id : removals)
    {
        Erase(m_Onscreen, id);
        Erase(m_Offscreen, id);
        if (m_CurrentCamera == id)
            m_CurrentCamera = m_Onscreen.empty() ? 0 : m_Onscreen.front();
    }
    const std::vector<int32_t> additions = std::move(m_CamerasToAdd);
    // The queue is detached before the walk because AddCamera erases from m_CamerasToAdd, which
    // must not be the vector being iterated.
    m_CamerasToAdd.clear();
    for (int32_t id : additions)
        if (Camera* camera = ResolveCamera(id))
            AddCamera(*camera);
}

bool RenderManager::IsRegistered(const Camera& camera) const
{
    const int32_t id = camera.GetInstanceID();
    return std::find(m_Onscreen.begin(), m_Onscreen.end(), id) != m_Onscreen.end() ||
           std::find(m_Offscreen.begin(), m_Offscreen.end(), id) != m_Offscreen.end();
}

void RenderManager::RenderOffscreenCameras()
{
    m_InsideCameraLoop = true;
    RendererScene& scene = GetRendererScene();
    std::vector<CameraStack> stacks;
    BuildCameraStacks(m_Offscreen, stacks);
    for (const CameraStack& stack : stacks)
    {
        CameraStackState state;
        state.Init();
        // The manager points at a state local to this iteration, so the pointer is valid only
        // until the stack is finished and is reset to null before the state goes out of scope.
        m_CurrentCameraStack = &state;
        state.SetupFromStack(stack);
        for (int32_t id : stack.cameras)
        {
            Camera* camera = ResolveCamera(id);
            state.SetCurrentCamera(camera);
            if (camera == nullptr || !camera->GetEnabled())
                continue;
            PrepareSceneForCamera(scene);
            state.SetCurrentCamera(camera);
            SetCurrentCameraOnly(camera);
            {
                CullResults results;
                // Enabled is read again before culling and before rendering, so a camera switched
                // off along the way stops there. The cull results live in their own block and are
                // destroyed before the scene's queued removals are applied.
                if (camera->GetEnabled())
                    camera->Cull(results);
                if (camera->GetEnabled())
                {
                    camera->UpdateVelocity();
                    camera->Render(results, kRenderFlagSetRenderTarget);
                }
                camera->ClearIntermediateRenderers(0);
            }
            scene.ApplyPendingRemovals();
        }
        state.ReleaseTemporaries();
        m_CurrentCameraStack = nullptr;
    }
    // After the off-screen cameras: the every-frame probes are queued, the
    // frame's probe table is rebuilt and the frame's realtime probe work runs.
    if (ReflectionProbes* probes = GetReflectionProbes())
    {
        probes->RenderEveryFrameProbes();
        probes->UpdateFrameProbeData();
        probes->UpdateTimeSlicedProbes();
    }
    // The flag also covers the probe work above, so cameras registered or removed during it are
    // queued too.
    m_InsideCameraLoop = false;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderCameras(int32_t displayIndex, void (*callback)())
{
    // The pipeline path returns before the loop flag, the stacks and the callback come into play.
    // Cameras registered or removed during it take effect on the lists at once; the pipeline works
    // from its own array of cameras, built beforehand.
    if (RenderCamerasWithScriptablePipeline(m_Onscreen, displayIndex))
        return;
    m_InsideCameraLoop = true;
    RendererScene& scene = GetRendererScene();
    std::vector<CameraStack> stacks;
    BuildCameraStacks(m_Onscreen, stacks);
    for (const CameraStack& stack : stacks)
    {
        CameraStackState state;
        state.Init();
        m_CurrentCameraStack = &state;
        state.SetupFromStack(stack);
        for (int32_t id : stack.cameras)
        {
            Camera* camera = ResolveCamera(id);
            if (camera == nullptr || !camera->GetEnabled())
                continue;
            // Stacks are built from the whole on-screen list and the display is tested per camera,
            // so cameras of other displays are passed over here on each call.
            const int32_t display = camera->GetSettings().targetDisplay;
            if (display != displayIndex || !IsDisplayActive(display))
                continue;
            PrepareSceneForCamera(scene);
            state.SetCurrentCamera(camera);
            SetCurrentCameraOnly(camera);
            RenderCameraOnce(*camera);
            scene.ApplyPendingRemovals();
            // Runs while the camera and its stack state are still current, but after the camera's
            // one-frame renderers have been released.
            if (callback != nullptr)
                callback();
        }
        state.ReleaseTemporaries();
        m_CurrentCameraStack = nullptr;
    }
    m_InsideCameraLoop = false;
    ApplyPendingCameraChanges();
}

Camera* RenderManager::GetCurrentCamera() const
{
    return ResolveCamera(m_CurrentCamera);
}

void RenderManager::SetCurrentCameraOnly(Camera* camera)
{
    // Zero stands for no camera. The stack pointer is left alone, which lets the loops change
    // cameras within one stack.
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

void RenderManager::SetCurrentCamera(Camera* camera, CameraStackState* stack)
{
    SetCurrentCameraOnly(camera);
    m_CurrentCameraStack = stack;
}

bool RenderManager::AnyCameraNeedsMotionVectors() const
{
    for (const std::vector<int32_t>* list : {&m_Onscreen, &m_Offscreen})
        for (int32_t id : *list)
        {
            const Camera* camera = ResolveCamera(id);
            if (camera != nullptr && camera->GetEnabled() &&
                (camera->GetRuntimeSettings().depthTextureMode & kDepthTextureMotionVectors) != 0)
                return true;
        }
    return false;
}

void RenderManager::UpdateCameraMotionVectorMatrices()
{
    // Disabled cameras are included, unlike in AnyCameraNeedsMotionVectors.
    ForEachCamera(m_Onscreen, m_Offscreen, [](Camera& camera) { camera.UpdatePreviousViewProjection(); });
}

void RenderManager::ResetCameraAspects()
{
    // The empty braces create a temporary vector that lives until the call returns, so off-screen
    // cameras are left out; an explicitly set aspect is kept as well.
    ForEachCamera(m_Onscreen, {},
                  [](Camera& camera)
                  {
                      if (camera.GetMatrixState().implicitAspect)
                          camera.ResetAspect();
                  });
}

void RenderManager::ClearCameraIntermediateRenderers()
{
    ForEachCamera(m_Offscreen, m_Onscreen, [](Camera& camera) { camera.ClearIntermediateRenderers(0); });
}

void RenderManager::AddOnRenderObject(BehaviourListNode& node)
{
    // A node that is already linked is taken out first, so adding it again moves it to the front
    // instead of corrupting the links.
    node.RemoveFromList();
    node.previous = &m_RenderObjectHead;
    node.next = m_RenderObjectHead.next;
    // The old first node must be updated before the head's next pointer is overwritten. In an
    // empty list that node is the head itself, so this also sets the head's last-node pointer.
    m_RenderObjectHead.next->previous = &node;
    m_RenderObjectHead.next = &node;
}

void RenderManager::InvokeOnRenderObject()
{
    // By instance id: a behaviour may unlink or destroy itself or another.
    std::vector<int32_t> behaviours;
    // Newer nodes come first: adding A and then B calls B before A. A behaviour added during the
    // calls waits for the next invocation, because the ids are gathered beforehand.
    for (BehaviourListNode* node = m_RenderObjectHead.next; node != &m_RenderObjectHead; node = node->next)
        if (node->owner != nullptr)
            behaviours.push_back(node->owner->GetInstanceID());
    for (int32_t id : behaviours)
        if (MonoBehaviour* behaviour = PPtr<MonoBehaviour>::FromInstanceID(id).Resolve())
            behaviour->RenderObjectHook();
}

void RenderManager::AddProjector(int32_t renderQueue, Projector& projector)
{
    RemoveProjector(projector);
    // A multimap inserts behind the entries of an equal key.
    m_Projectors.emplace(renderQueue, &projector);
}

void RenderManager::RemoveProjector(const Projector& projector)
{
    // The map is keyed by queue, and the projector's queue is not known here, so the whole map is
    // searched. Erasing returns the next valid iterator, which keeps the walk going.
    for (ProjectorMap::iterator it = m_Projectors.begin(); it != m_Projectors.end();)
        it = it->second == &projector ? m_Projectors.erase(it) : std::next(it);
}

void RenderManager::Clear()
{
    // The OnRenderObject list is not emptied here, as its nodes are unlinked by their behaviours.
    m_Projectors.clear();
    m_Onscreen.clear();
    m_Offscreen.clear();
    m_CamerasToAdd.clear();
    m_CamerasToRemove.clear();
    m_CurrentCamera = 0;
    m_CurrentCameraStack = nullptr;
    m_InsideCameraLoop = false;
}

RenderManager& GetRenderManager()
{
    static RenderManager s_Manager;
    return s_Manager;
}

void RenderCameraOnce(Camera& camera)
{
    if (camera.GetStereoEnabled())
    {
        const VRDeviceQueries* vr = GetCameraServices().vr;
        if (vr != nullptr && vr->shouldRenderStereo != nullptr && vr->shouldRenderStereo())
            RenderStereoCamera(camera, kRenderFlagSetRenderTarget, 0, &DefaultCameraRenderFunction);
    }
    else
    {
        CullResults results;
        if (camera.GetEnabled())
            camera.Cull(results);
        if (camera.GetEnabled())
        {
            camera.UpdateVelocity();
            camera.Render(results, kRenderFlagSetRenderTarget);
        }
    }
    // Runs on both paths, and also when the camera was disabled before or during culling, so its
    // one-frame renderers do not carry over to a later render.
    camera.ClearIntermediateRenderers(0);
}

void PrepareSceneForCamera(RendererScene& scene)
{
    // Removals go first so that a rebuild of the static mapping works on the nodes that remain.
    scene.ApplyPendingRemovals();
    if (scene.IsStaticMappingDirty())
        scene.RebuildStaticMapping();
}

void PrepareRendererSceneForRender()
{
    // The particle systems' pending updates finish first.
    if (ParticleSystemModuleInterface* particles = GetParticleSystemModuleInterface())
        particles->SyncAll();
    RendererScene& scene = GetRendererScene();
    RendererUpdateManager& updates = GetRendererUpdateManager();
    updates.CallPreUpdateCallbacks(&scene);
    updates.UpdateAll(scene.GetNodes());
    // The volumes' boxes follow the renderers' transforms brought up to date
    // above.
    if (LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager())
        volumes->Update();
}

void ClearAllIntermediateRenderers()
{
    GetRendererScene().ClearIntermediateRenderers();
    GetRenderManager().ClearCameraIntermediateRenderers();
}

void InstallRenderManagerScriptHooks()
{
    // The current table is read and written back with one entry changed, so hooks installed by
    // others survive. The hook looks the manager up when it is called and stores no pointer to it.
    ScriptRenderHooks hooks = GetScriptRenderHooks();
    hooks.addRenderObject = &AddRenderObjectHook;
    SetScriptRenderHooks(hooks);
}

void UninstallRenderManagerScriptHooks()
{
    ScriptRenderHooks hooks = GetScriptRenderHooks();
    hooks.addRenderObject = nullptr;
    SetScriptRenderHooks(hooks);
}
