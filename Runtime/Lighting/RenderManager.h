#pragma once

// The render manager in its least form: the registered cameras in two lists
// ordered by depth (a camera goes before the first listed camera of greater
// depth, so equal depths keep their registration order), one for cameras
// that render to the screen and one for cameras with a target texture, and
// the camera being rendered (held by instance id, so a destroyed camera reads
// as none). Rendering the lists comes with the camera loops.
//
// Threading: main thread.

#include <cstdint>
#include <vector>

class Camera;
struct CameraStackState;

class RenderManager
{
public:
    // Registers the camera (again: it is first taken out of both lists, so it
    // moves when its target changed).
    void AddCamera(Camera& camera);
    // Unregisters it; when it was the current camera, the first on-screen
    // camera (or none) becomes current.
    void RemoveCamera(Camera& camera);
    bool IsRegistered(const Camera& camera) const;

    Camera* GetCurrentCamera() const;
    void SetCurrentCameraOnly(Camera* camera);
    // The camera and the state of the stack being rendered by a camera loop
    // (the stack is null outside them).
    void SetCurrentCamera(Camera* camera, CameraStackState* stack);
    CameraStackState* GetCurrentCameraStack() const { return m_CurrentCameraStack; }

    // Instance ids in list order.
    const std::vector<int32_t>& GetOnscreenCameras() const { return m_Onscreen; }
    const std::vector<int32_t>& GetOffscreenCameras() const { return m_Offscreen; }

    // Forgets every camera (tests and shutdown).
    void Clear();

private:
    std::vector<int32_t> m_Onscreen;
    std::vector<int32_t> m_Offscreen;
    int32_t m_CurrentCamera = 0;
    CameraStackState* m_CurrentCameraStack = nullptr;
};

RenderManager& GetRenderManager();
