#include "Runtime/PlayerLoop/PlayerLoopFlags.h"

namespace
{
bool s_PlayerLoopActive = false;
bool s_PlayModeActiveThisFrame = false;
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
