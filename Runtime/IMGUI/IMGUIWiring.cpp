/*
 * Connects the GUI to the player loop and the graphics device through function pointers, so the
 * GUI code reaches the device only by way of the functions installed here. Installing sets the
 * input slot, the per-display hook and the clip stack's repaint target, and uninstalling resets
 * the same three. Creating and freeing the GUI manager is a separate pair of calls.
 */
#include "Runtime/IMGUI/IMGUIWiring.h"

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
// The device's built-in matrix "orvex_GUIClipTextureMatrix", found by name.
int32_t GUIClipTextureMatrixIndex()
{
    // The names are searched once, on first use, and the result is kept. A missing name gives -1,
    // which the caller must check before indexing.
    static const int32_t index = []
    {
        for (int32_t i = 0; i < kBuiltinMatrixCount; ++i)
            if (std::strcmp(BuiltinMatrixParamName(i), "orvex_GUIClipTextureMatrix") == 0)
                return i;
        return -1;
    }();
    return index;
}

void SetDeviceProjection(const Rectf& viewport, const Matrix4x4f& projection)
{
    // The hooks can be called with no device present, and then they do nothing.
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(viewport);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f());
}

// The repaint's target: the device's active render target (the back buffer
// after a display's cameras).
void GetDeviceTargetSize(float& width, float& height)
{
    // Without a device the size is reported as 0 by 0, so the outputs are always set.
    width = height = 0.0f;
    if (!IsGfxDevice())
        return;
    width = float(GetGfxDevice().GetActiveRenderTargetWidth());
    height = float(GetGfxDevice().GetActiveRenderTargetHeight());
}

void SetDeviceClipTextureMatrix(const Matrix4x4f& matrix)
{
    const int32_t index = GUIClipTextureMatrixIndex();
    if (IsGfxDevice() && index >= 0)
        GetGfxDevice().GetBuiltinParamValues().matrices[index] = matrix;
}
} // namespace

void InstallIMGUIWiring()
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::IMGUIProcessEvents] = &ProcessGuiInputEvents;
    table.displayGUIHook = &RepaintGuiForDisplay;
    GuiClipRepaintTarget target;
    target.setProjection = &SetDeviceProjection;
    target.setClipTextureMatrix = &SetDeviceClipTextureMatrix;
    target.getTargetSize = &GetDeviceTargetSize;
    SetGuiClipRepaintTarget(target);
}

void UninstallIMGUIWiring()
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::IMGUIProcessEvents] = nullptr;
    table.displayGUIHook = nullptr;
    // A default target replaces the three device functions together.
    SetGuiClipRepaintTarget(GuiClipRepaintTarget());
}

void InitializeIMGUIModule()
{
    CreateGuiManager();
}

void ShutdownIMGUIModule()
{
    ReleaseGUIMaterials();
    DestroyGuiManager();
}
