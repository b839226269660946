#pragma once

// The render manager: the registered cameras in two lists ordered by depth
// (a camera goes before the first listed camera of greater depth, so equal
// depths keep their registration order), one for cameras that render to the
// screen and one for cameras with a target texture, and the camera being
// rendered (held by instance id, so a destroyed camera reads as none).
//
// Once per frame the off-screen cameras render, then each display's
// on-screen cameras, stack by stack (CameraStack.h): for each enabled camera
// the renderer scene's queued removals are applied, the camera is culled and
// rendered, and its one-frame renderers are released. Cameras registered or
// removed while a loop runs are queued and applied when it ends (removals by
// instance id). The manager also keeps the script behaviours that want
// "OnRenderObject" after each camera's scene pass, and the frame chores of
// the cameras: previous-frame matrices for motion vectors, the aspect of
// on-screen cameras on a resolution change, and releasing the one-frame
// renderers when nothing renders (batch mode). It holds the enabled
// projectors by render queue, ascending; equal queues keep the order in
// which they were added.
//
// Threading: main thread.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/ObjectModel/BehaviourListManager.h"

class Camera;
class Projector;
class RendererScene;
struct CameraStackState;

class RenderManager
{
public:
    RenderManager();
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    // Registers the camera (again: it is first taken out of both lists, so it
    // moves when its target changed). Inside a camera loop it is queued.
    void AddCamera(Camera& camera);
    // Unregisters it (queued inside a camera loop); when it was the current
    // camera, the first on-screen camera (or none) becomes current.
    void RemoveCamera(Camera& camera);
    // Applies the queued removals (by instance id), then the queued
    // additions.
    void ApplyPendingCameraChanges();
    bool IsRegistered(const Camera& camera) const;
    bool IsInsideCameraLoop() const { return m_InsideCameraLoop; }

    // Every off-screen camera, stack by stack.
    void RenderOffscreenCameras();
    // The on-screen cameras of one display; `callback` (may be null) after
    // each rendered camera.
    void RenderCameras(int32_t displayIndex, void (*callback)());

    Camera* GetCurrentCamera() const;
    void SetCurrentCameraOnly(Camera* camera);
    // The camera and the state of the stack being rendered by a camera loop
    // (the stack is null outside them).
    void SetCurrentCamera(Camera* camera, CameraStackState* stack);
    CameraStackState* GetCurrentCameraStack() const { return m_CurrentCameraStack; }

    // Instance ids in list order.
    const std::vector<int32_t>& GetOnscreenCameras() const { return m_Onscreen; }
    const std::vector<int32_t>& GetOffscreenCameras() const { return m_Offscreen; }

    // Some enabled camera has the motion-vector bit in its depth texture
    // mode; every camera keeps its view-projection as the previous frame's.
    bool AnyCameraNeedsMotionVectors() const;
    void UpdateCameraMotionVectorMatrices();
    // Every on-screen camera with an implicit aspect takes the screen's.
    void ResetCameraAspects();
    // The one-frame renderers of every off-screen, then on-screen camera.
    void ClearCameraIntermediateRenderers();

    // The "OnRenderObject" behaviours: linked at the front; each behaviour
    // unlinks its node itself. InvokeOnRenderObject calls them in list order.
    void AddOnRenderObject(BehaviourListNode& node);
    void InvokeOnRenderObject();
    bool HasOnRenderObjectBehaviours() const { return m_RenderObjectHead.next != &m_RenderObjectHead; }

    // The enabled projectors by render queue. Adding first removes every
    // entry of the projector, so it is held once, under its new queue.
    typedef std::multimap<int32_t, Projector*> ProjectorMap;
    void AddProjector(int32_t renderQueue, Projector& projector);
    void RemoveProjector(const Projector& projector);
    const ProjectorMap& GetProjectors() const { return m_Projectors; }

    // Forgets every camera, queued change and projector (tests and
    // shutdown).
    void Clear();

private:
    std::vector<int32_t> m_Onscreen;
    std::vector<int32_t> m_Offscreen;
    std::vector<int32_t> m_CamerasToAdd;
    std::vector<int32_t> m_CamerasToRemove;
    int32_t m_CurrentCamera = 0;
    CameraStackState* m_CurrentCameraStack = nullptr;
    bool m_InsideCameraLoop = false;
    ProjectorMap m_Projectors;
    // A list head: previous is the last node, next the first.
    BehaviourListNode m_RenderObjectHead{nullptr};
};

RenderManager& GetRenderManager();

// Culls and renders one on-screen camera (the stereo path for a stereo
// camera when a VR device renders stereo cameras), then releases its
// one-frame renderers.
void RenderCameraOnce(Camera& camera);

// Brings the renderers up to date before a camera renders: each renderer
// type's pre-update, then the update of every renderer's scene record.
void PrepareRendererSceneForRender();

// The renderer scene consistent before a camera culls: queued removals
// applied, the static part (bound to the occlusion data) rebuilt when it was
// invalidated. Every render outside the manager's loops calls it too, or a
// camera rendered only from script would cull without the occlusion data.
void PrepareSceneForCamera(RendererScene& scene);

// The scene-wide one-frame renderers, then every camera's.
void ClearAllIntermediateRenderers();

// Fills ScriptRenderHooks::addRenderObject (get-modify-set); uninstalling
// clears it.
void InstallRenderManagerScriptHooks();
void UninstallRenderManagerScriptHooks();
