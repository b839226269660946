#include "Runtime/PlayerLoop/PlayerPause.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"

namespace
{
PlayerPauseState g_PlayerPause = kPlayerRunning;
}

PlayerPauseState GetPlayerPause()
{
    return g_PlayerPause;
}

void SetPlayerPause(PlayerPauseState state)
{
    bool wasPaused = g_PlayerPause == kPlayerPaused;
    g_PlayerPause = state;
    bool paused = state == kPlayerPaused;
    if (paused != wasPaused)
        GetGlobalCallbacks().playerPauseChanged.Invoke(paused);
}
