#include "Runtime/UI/UIWiring.h"

#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/UI/UIRenderManager.h"

void InstallUIWiring()
{
    InitializeUIRenderManager();
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::CanvasUpdateEarly] = &UpdateRootCanvasTransforms;
    table[PlayerLoopSlot::CanvasUpdate] = &UpdateRootCanvasTransforms;
    table.canvasBatchHook = &WillRenderCanvases;
}

void UninstallUIWiring()
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::CanvasUpdateEarly] = nullptr;
    table[PlayerLoopSlot::CanvasUpdate] = nullptr;
    table.canvasBatchHook = nullptr;
    CleanupUIRenderManager();
}
