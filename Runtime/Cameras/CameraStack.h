#pragma once

// Camera stacks: the cameras of one render-manager list that draw into the
// same place (the same viewport of one display, render texture or set of
// buffers), grouped once per pass, and the rendering state of the stack being
// drawn. The stack decides whether its cameras render straight into the
// final target or into one shared intermediate texture (HDR, MSAA, deferred
// shading, image effects), and owns the temporaries its cameras take.
//
// Threading: main thread.

#include <cstdint>
#include <vector>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Camera;
class RenderTexture;

// What makes cameras share a target. The colour count counts the target
// surfaces that are not the back buffer's, so a camera drawing to the screen
// has none.
struct CameraStackKey
{
    Rectf viewportRect{0.0f, 0.0f, 1.0f, 1.0f};
    RenderTexture* targetTexture = nullptr;
    RenderSurfaceHandle colorSurfaces[8] = {};
    int32_t colorCount = 0;
    RenderSurfaceHandle depthSurface = nullptr;
    int32_t targetDisplay = 0;
    bool stereo = false;
    int32_t singlePassStereoMode = 0;

    static CameraStackKey FromCamera(const Camera& camera);
    // Everything but the single-pass mode.
    bool operator==(const CameraStackKey& other) const;
};

// One group of cameras, built per pass.
struct CameraStack
{
    std::vector<int32_t> cameras; // instance ids, in list order
    bool needsIntermediate = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    CameraStackKey key;
};

// Groups the enabled cameras of a render-manager list (instance ids in list
// order; unresolvable ones are skipped) into stacks, in the order of their
// first camera.
void BuildCameraStacks(const std::vector<int32_t>& cameras, std::vector<CameraStack>& stacks);

// Whether the camera's render loop has opaque or final image effects.
bool CameraHasImageEffects(const Camera& camera);

// Target modes of a stack.
enum CameraStackTargetMode : int32_t
{
    kStackTargetIntermediate = 0,
    kStackTargetTexture = 1,
    kStackTargetBackBuffer = 2,
    kStackTargetStereo = 3,
};

// The rendering state of the stack being drawn; the render manager points at
// it while the stack renders.
struct CameraStackState
{
    BuiltinRenderTextureTable builtinTemporaries;
    RenderTexture* intermediate = nullptr;
    RenderTexture* eyeIntermediates[2] = {};
    RenderTexture* currentTarget = nullptr;
    int32_t targetMode = kStackTargetBackBuffer;
    Camera* currentCamera = nullptr;
    Camera* firstCamera = nullptr;
    Camera* lastCamera = nullptr;
    bool needsIntermediate = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool perEye = false;
    // The eye being rendered by the stereo path (the per-eye intermediate
    // it reads).
    int32_t currentEye = 0;
    CameraStackKey key;

    void Init() { *this = CameraStackState(); }
    // Copies the stack's flags and key; the target mode, first and last
    // camera and per-eye follow from them.
    void SetupFromStack(const CameraStack& stack);
    // A stack of the camera alone, from its own settings; the camera's active
    // texture becomes the stack's render target.
    void SetupForSingleCamera(Camera& camera);
    void SetCurrentCamera(Camera* camera) { currentCamera = camera; }
    bool IsCurrentLast() const { return currentCamera != nullptr && currentCamera == lastCamera; }
    // The texture the current camera renders into: null for the back buffer,
    // the key's texture in mode 1, else the shared intermediate (per eye in
    // stereo with several cameras), made on first use.
    RenderTexture* GetRenderTarget();
    // Hands the built-in temporaries and the intermediates back to the pool.
    void ReleaseTemporaries();

private:
    void ComputeTargetMode(int32_t cameraCount);
    RenderTexture* CreateIntermediate() const;
};
