#pragma once

// What the shader layer's grab passes need of the camera being rendered,
// which lives in the rendering library above: the current camera, its pixel
// rectangle and render-target rectangle, and the colour format of its
// targets for its HDR setting. The rendering library's install function
// fills the record; by default there is no current camera (grabs then do
// nothing) and the other entries are not called.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/HookMembers.h"

class Camera;

struct ShaderCameraHooks
{
    // The camera being rendered, or null. Default: null.
    Camera* (*getCurrentCamera)();
    // Camera::GetPixelRect (camera, true). Default: an empty rectangle.
    Rectf (*getPixelRect)(const Camera& camera);
    // Camera::GetRenderTargetRect. Default: an empty rectangle.
    Rectf (*getRenderTargetRect)(const Camera& camera);
    // Camera::GetTargetColorFormat with the camera's HDR setting. Default: 0.
    int32_t (*getTargetColorFormat)(const Camera& camera);
};

// Null restores every default; a null member keeps its default.
void SetShaderCameraHooks(const ShaderCameraHooks* hooks);
const ShaderCameraHooks& GetShaderCameraHooks();
ORVEX_HOOK_PROVIDERS(ShaderCameraHooks, "the cameras (orvex_rendering)")
ORVEX_HOOK_MEMBERS(ShaderCameraHooks, getCurrentCamera, getPixelRect, getRenderTargetRect, getTargetColorFormat)
