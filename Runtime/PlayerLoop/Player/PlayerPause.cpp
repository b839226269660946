/*
 * Moves the player between running, pause requested and paused, and passes each change on to
 * audio, video, time, input, scripts and the VR module. SetPlayerPaused and SetRunInBackground
 * first test whether a change may happen, then both go through ApplyPause, which carries it out in
 * a fixed order. The state itself is held by the player loop and read back through GetPlayerPause.
 */
#include "Runtime/PlayerLoop/Player/PlayerPause.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/VideoModuleInterface.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
void SendBoolMessage(const ScriptMessageId& message, bool value)
{
    MessageData data;
    data.type = &MessageParameterTypes::Bool;
    data.data = value ? 1 : 0;
    SendMessageToAllGameObjects(message, data);
}

// The environment's hook replaces the input manager's reset; the two never both run.
void ResetInputState()
{
    const PlayerLoopEnvironmentHooks& hooks = GetPlayerLoopEnvironmentHooks();
    if (hooks.resetInputState != nullptr)
        hooks.resetInputState();
    else if (InputManager* input = GetInputManager())
        input->ResetInputAxes();
}

// Without a VR module every change is allowed.
bool VRAllowsPauseState(PlayerPauseState state)
{
    VRModuleInterface* vr = GetVRModuleInterface();
    return vr == nullptr || vr->CanChangePauseState(state);
}

// Steps of a change that the build settings and the VR module allow.
void ApplyPause(PlayerPauseState state, bool sendMessages)
{
    // A request already pauses audio and video, but time stops only at kPlayerPaused.
    PauseAudioAndVideo(state);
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
    // Stored before the callbacks and messages go out, so a handler that asks for the pause state
    // gets the new one.
    SetPlayerPause(state);
    // A request is silent: scripts and the VR module hear nothing until the state becomes paused
    // or running.
    if (state == kPlayerPauseRequested)
        return;
    const bool paused = state == kPlayerPaused;
    if (sendMessages)
    {
        GetGlobalCallbacks().playerPauseChanged.Invoke(paused);
        SendBoolMessage(kOnApplicationPause, paused);
    }
    if (VRModuleInterface* vr = GetVRModuleInterface())
        vr->SetPaused(paused);
}
} // namespace

void SetPlayerPaused(PlayerPauseState state, bool sendMessages)
{
    const PlayerPauseState current = GetPlayerPause();
    // Paused never falls back to requested, while requested to paused and running straight to
    // paused both pass.
    if (state == current || (current == kPlayerPaused && state == kPlayerPauseRequested))
        return;
    if (GetBuildSettings() == nullptr || !VRAllowsPauseState(state))
        return;
    ApplyPause(state, sendMessages);
}

void PauseAudioAndVideo(PlayerPauseState state)
{
    const bool paused = state != kPlayerRunning;
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->SetApplicationPause(paused);
    if (VideoModuleInterface* video = GetVideoModuleInterface())
        video->SetPause(paused);
}

void SendApplicationFocus(bool focused)
{
    if (GetBuildSettings() == nullptr)
        return;
    // Input is cleared before the scripts hear of the lost focus.
    if (!focused)
        ResetInputState();
    SendBoolMessage(kOnApplicationFocus, focused);
}

void SendApplicationPauseAndFocus()
{
    // A pending request is reported as not paused.
    SendBoolMessage(kOnApplicationPause, GetPlayerPause() == kPlayerPaused);
    // The window's screen always reports focus here.
    if (GetBuildSettings() != nullptr)
        SendBoolMessage(kOnApplicationFocus, true);
}

void SetRunInBackground(bool on)
{
    PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr || settings->runInBackground == on)
        return;
    // A VR module that keeps running in the background leaves the setting as it was.
    VRModuleInterface* vr = GetVRModuleInterface();
    if (vr != nullptr && vr->KeepsRunningInBackground())
        return;
    settings->runInBackground = on;
    // Switching on resumes a paused or requested player at once; switching off only stores the
    // setting.
    if (on && GetPlayerPause() != kPlayerRunning && GetBuildSettings() != nullptr && VRAllowsPauseState(kPlayerRunning))
        ApplyPause(kPlayerRunning, true);
}

bool IsRunInBackground()
{
    PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->runInBackground;
}

bool PlayerShouldKeepRunning()
{
    // Without player settings the answer is false, whatever the VR module says.
    if (GetPlayerSettings() == nullptr)
        return false;
    VRModuleInterface* vr = GetVRModuleInterface();
    return (vr != nullptr && vr->KeepsRunningInBackground()) || IsRunInBackground();
}
