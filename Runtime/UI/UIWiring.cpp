/*
 * Connects the canvas functions to the player loop by writing their addresses into its hook table,
 * and disconnects them by writing nulls. The manager is made before the first hook is written and
 * freed after the last is cleared, so no installed hook outlives it.
 */
#include "Runtime/UI/UIWiring.h"

#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/UI/UIRenderManager.h"

void InstallUIWiring()
{
    InitializeUIRenderManager();
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    // Both slots run the same transform update.
    table[PlayerLoopSlot::CanvasUpdateEarly] = &UpdateRootCanvasTransforms;
    table[PlayerLoopSlot::CanvasUpdate] = &UpdateRootCanvasTransforms;
    table.updateCameraCanvasesHook = &UpdateCameraCanvases;
    table.willRenderCanvasesHook = &WillRenderCanvases;
    table.prepareOffscreenCamerasHook = &PrepareCanvasesForOffscreenCameras;
    table.prepareOnscreenCamerasHook = &PrepareCanvasesForOnscreenCameras;
    table.renderOverlaysHook = &RenderOverlayCanvases;
}

void UninstallUIWiring()
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::CanvasUpdateEarly] = nullptr;
    table[PlayerLoopSlot::CanvasUpdate] = nullptr;
    table.updateCameraCanvasesHook = nullptr;
    table.willRenderCanvasesHook = nullptr;
    table.prepareOffscreenCamerasHook = nullptr;
    table.prepareOnscreenCamerasHook = nullptr;
    table.renderOverlaysHook = nullptr;
    CleanupUIRenderManager();
}
