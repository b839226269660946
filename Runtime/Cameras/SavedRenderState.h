#pragma once

// What a render from script puts back afterwards: the device's viewport,
// scissor, sRGB write and matrices, the active render texture (by instance
// id, so a texture destroyed meanwhile reads as the back buffer), the render
// manager's current camera and stack state, and the global depth and
// depth-normals textures with their scale-offsets. And the device frame a
// render outside the player's frame opens for itself.
//
// Threading: main thread.

#include <cstdint>
#include <memory>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"

class ShaderPropertySheet;
class ShadingContext;
struct CameraStackState;

struct SavedRenderState
{
    SavedRenderState();
    ~SavedRenderState();
    SavedRenderState(const SavedRenderState&) = delete;
    SavedRenderState& operator=(const SavedRenderState&) = delete;

    // A null context saves and restores everything but the two textures.
    void Save(ShadingContext* context);
    void Restore(ShadingContext* context);

    Rectf viewport;
    Rectf scissorRect;
    bool scissorEnabled = false;
    int32_t currentCamera = 0;
    CameraStackState* currentStack = nullptr;
    int32_t activeRenderTexture = 0;
    bool srgbWrite = false;
    Matrix4x4f world, view, projection;
    // "_CameraDepthTexture" and "_CameraDepthNormalsTexture" with their
    // companions.
    std::unique_ptr<ShaderPropertySheet> textures;
};

// Opening begins a device frame when none is open (ok: the device's valid
// state then); closing ends the frame it began.
struct ScopedDeviceFrame
{
    void Open();
    void Close();

    bool ok = false;
    bool began = false;
};
