/*
 * Keeps one pause state for the whole player: SetPlayerPaused filters a request and informs the
 * time manager, then SetPlayerPause stores it and raises the change event.
 */
#include "Runtime/PlayerLoop/PlayerPause.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/TimeManager.h"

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
    // Only entering or leaving kPlayerPaused counts, so going from running to pause requested
    // stores silently.
    bool wasPaused = g_PlayerPause == kPlayerPaused;
    g_PlayerPause = state;
    bool paused = state == kPlayerPaused;
    if (paused != wasPaused)
        GetGlobalCallbacks().playerPauseChanged.Invoke(paused);
}

void SetPlayerPaused(PlayerPauseState state, bool)
{
    if (state == g_PlayerPause || (g_PlayerPause == kPlayerPaused && state == kPlayerPauseRequested))
        return;
    if (GetBuildSettings() == nullptr)
        return;
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetPause(state == kPlayerPaused);
    // Comes after SetPause, so listeners run once the time manager knows.
    SetPlayerPause(state);
}

bool PlayerShouldKeepRunning()
{
    return false;
}
