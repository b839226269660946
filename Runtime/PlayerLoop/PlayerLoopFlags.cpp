#include "Runtime/PlayerLoop/PlayerLoopFlags.h"

#include <atomic>

namespace
{
bool s_PlayerLoopActive = true;
bool s_PlayModeActiveThisFrame = false;
bool s_PresentRequested = true;
bool s_FramePendingPresent = true;
int32_t s_TargetFrameRate = -1;
bool s_QuitRequested = false;
bool s_QuitPending = false;
std::atomic<int32_t> s_PlayerPause{kPlayerRunning};
} // namespace

bool IsPlayerLoopActive()
{
    return s_PlayerLoopActive;
}

void SetPlayerLoopActive(bool active)
{
    s_PlayerLoopActive = active;
}

bool IsPlayModeActiveThisFrame()
{
    return s_PlayModeActiveThisFrame;
}

void SetPlayModeActiveThisFrame(bool active)
{
    s_PlayModeActiveThisFrame = active;
}

bool IsPresentRequested()
{
    return s_PresentRequested;
}

void SetPresentRequested(bool requested)
{
    s_PresentRequested = requested;
}

bool IsFramePendingPresent()
{
    return s_FramePendingPresent;
}

void SetFramePendingPresent(bool pending)
{
    s_FramePendingPresent = pending;
}

int32_t GetTargetFrameRate()
{
    return s_TargetFrameRate;
}

void SetTargetFrameRate(int32_t rate)
{
    s_TargetFrameRate = rate;
}

void SetApplicationQuitFlags(bool requested)
{
    s_QuitRequested = requested;
    s_QuitPending = requested;
}

bool IsApplicationQuitRequested()
{
    return s_QuitRequested || s_QuitPending;
}

PlayerPauseState GetPlayerPause()
{
    return static_cast<PlayerPauseState>(s_PlayerPause.load(std::memory_order_relaxed));
}

void SetPlayerPause(PlayerPauseState state)
{
    s_PlayerPause.store(state, std::memory_order_relaxed);
}
