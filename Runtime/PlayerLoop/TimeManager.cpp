#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
TimeManager s_TimeManager;
}

void TimeManager::SetTime(double fixedTime, double frameTime, double curTime, int32_t frameCount)
{
    m_FixedTime = fixedTime;
    m_FrameTime = frameTime;
    m_CurTime = curTime;
    m_FrameCount = frameCount;
}

TimeManager& GetTimeManager()
{
    return s_TimeManager;
}
