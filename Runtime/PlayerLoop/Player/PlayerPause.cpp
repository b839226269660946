#include "Runtime/PlayerLoop/Player/PlayerPause.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
PlayerPauseState g_PlayerPause = kPlayerRunning;

void SendBoolMessage(const ScriptMessageId& message, bool value)
{
    MessageData data;
    data.type = &MessageParameterTypes::Bool;
    data.data = value ? 1 : 0;
    SendMessageToAllGameObjects(message, data);
}

void ResetInputState()
{
    const PlayerLoopEnvironmentHooks& hooks = GetPlayerLoopEnvironmentHooks();
    if (hooks.resetInputState != nullptr)
        hooks.resetInputState();
    else if (InputManager* input = GetInputManager())
        input->ResetInputAxes();
}

// Steps of a change that the build settings allow.
void ApplyPause(PlayerPauseState state, bool sendMessages)
{
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetPause(state == kPlayerPaused);
    const PlayerLoopEnvironmentHooks& hooks = GetPlayerLoopEnvironmentHooks();
    if (state == kPlayerPaused)
    {
        if (hooks.setCursorInsideWindow != nullptr)
            hooks.setCursorInsideWindow(false);
        if (hooks.setAllowCursorLock != nullptr)
            hooks.setAllowCursorLock(false);
    }
    else if (state == kPlayerRunning)
        ResetInputState();
    SetPlayerPause(state);
    if (sendMessages && state != kPlayerPauseRequested)
        SendBoolMessage(kOnApplicationPause, state == kPlayerPaused);
}
} // namespace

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

void SetPlayerPaused(PlayerPauseState state, bool sendMessages)
{
    if (state == g_PlayerPause || (g_PlayerPause == kPlayerPaused && state == kPlayerPauseRequested))
        return;
    if (GetBuildSettings() == nullptr)
        return;
    ApplyPause(state, sendMessages);
}

void SendApplicationFocus(bool focused)
{
    if (GetBuildSettings() == nullptr)
        return;
    if (!focused)
        ResetInputState();
    SendBoolMessage(kOnApplicationFocus, focused);
}

void SendApplicationPauseAndFocus()
{
    SendBoolMessage(kOnApplicationPause, g_PlayerPause == kPlayerPaused);
    // The window's screen always reports focus here.
    if (GetBuildSettings() != nullptr)
        SendBoolMessage(kOnApplicationFocus, true);
}

void SetRunInBackground(bool on)
{
    PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr || settings->runInBackground == on)
        return;
    settings->runInBackground = on;
    if (on && g_PlayerPause != kPlayerRunning && GetBuildSettings() != nullptr)
        ApplyPause(kPlayerRunning, true);
}

bool IsRunInBackground()
{
    PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->runInBackground;
}

bool PlayerShouldKeepRunning()
{
    return IsRunInBackground();
}
