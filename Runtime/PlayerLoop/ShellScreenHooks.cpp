/*
 * Keeps one process-wide copy of the shell's screen callbacks, which the setter replaces whole,
 * and answers screen-size queries through it.
 */
#include "Runtime/PlayerLoop/ShellScreenHooks.h"

namespace
{
ShellScreenHooks s_ScreenHooks;
} // namespace

void SetShellScreenHooks(const ShellScreenHooks& hooks)
{
    s_ScreenHooks = hooks;
}

const ShellScreenHooks& GetShellScreenHooks()
{
    return s_ScreenHooks;
}

bool GetShellScreenSize(int32_t& width, int32_t& height)
{
    if (s_ScreenHooks.getScreenSize == nullptr)
        return false;
    s_ScreenHooks.getScreenSize(width, height);
    return true;
}
