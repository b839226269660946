/*
 * Connects the video player manager to the engine by storing it in the module slot and putting two
 * function pointers in the player-loop table; the loop then reaches the players through those
 * hooks.
 */
#include "Runtime/Video/VideoWiring.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/Interfaces/VideoModuleInterface.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/Video/Player/VideoPlayerManager.h"

namespace
{
void SetHooks(bool installed)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::VideoPlayersUpdate] = installed ? &VideoPlayersUpdateHook : nullptr;
    table[PlayerLoopSlot::VideoUpdate] = installed ? &VideoRenderTexturesHook : nullptr;
}
} // namespace

void InstallVideoWiring()
{
    SetVideoModuleInterface(GetVideoPlayerManager());
    SetHooks(true);
}

void UninstallVideoWiring()
{
    // The hooks go first, so the loop has no video entry left when the module slot is emptied.
    SetHooks(false);
    // A slot that holds another module by now is left alone.
    if (GetVideoModuleInterface() == GetVideoPlayerManager())
        SetVideoModuleInterface(nullptr);
}

void VideoPlayersUpdateHook()
{
    if (VideoPlayerManager* manager = GetVideoPlayerManager())
        manager->UpdatePlayers();
}

void VideoRenderTexturesHook()
{
    if (!IsPlayerLoopActive() || !IsGfxDevice())
        return;
    if (VideoModuleInterface* video = GetVideoModuleInterface())
        video->RenderTextureTargets();
}
