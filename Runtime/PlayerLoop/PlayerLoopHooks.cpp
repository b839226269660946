#include "Runtime/PlayerLoop/PlayerLoopHooks.h"

#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
double FixedTime()
{
    return GetTimeManager().GetFixedTime();
}

double FrameTime()
{
    return GetTimeManager().GetFrameTime();
}

double CurTime()
{
    return GetTimeManager().GetCurTime();
}

int32_t FrameCount()
{
    return GetTimeManager().GetFrameCount();
}

const DelayedCallTimeHooks kTimeHooks = {&FixedTime, &FrameTime, &CurTime, &FrameCount};
} // namespace

void InstallPlayerLoopHooks()
{
    SetDelayedCallTimeHooks(&kTimeHooks);
}

void UninstallPlayerLoopHooks()
{
    SetDelayedCallTimeHooks(nullptr);
}
