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

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Camera;
class RenderTexture;

// What makes cameras share a target.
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

// Target modes of a stack.
enum CameraStackTargetMode : int32_t
{
    kStackTargetIntermediate = 0,
    kStackTargetTexture = 1,
    kStackTargetBackBuffer = 2,
    kStackTargetStereo = 3,
};

inline constexpr int32_t kStackBuiltinTemporaryCount = 20;

// The rendering state of the stack being drawn; the render manager points at
// it while the stack renders.
struct CameraStackState
{
    RenderTexture* builtinTemporaries[kStackBuiltinTemporaryCount] = {};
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
    CameraStackKey key;

    void Init() { *this = CameraStackState(); }
    void SetCurrentCamera(Camera* camera) { currentCamera = camera; }
    bool IsCurrentLast() const { return currentCamera != nullptr && currentCamera == lastCamera; }
    // The texture the current camera renders into: null for the back buffer.
    RenderTexture* GetRenderTarget();
};
