// The internal calls of OrvexEngine.Time: the time manager's clock as
// scripts see it. Times the manager holds as doubles are narrowed to floats
// on return; the setters' rules (ranges, clamping, the raised maximum) are
// the manager's own.
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/PlayerLoop/TimeManager.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

namespace
{
// A getter returning the manager's value as a float.
template<auto Getter>
float TimeValue()
{
    return static_cast<float>((GetTimeManager().*Getter)());
}

// A setter forwarding a float to the manager.
template<void (TimeManager::*Setter)(float)>
void SetTimeValue(float value)
{
    (GetTimeManager().*Setter)(value);
}

int32_t GetFrameCount()
{
    return GetTimeManager().GetFrameCount();
}

int32_t GetRenderedFrameCount()
{
    return GetTimeManager().GetRenderedFrameCount();
}

int32_t GetCaptureFramerate()
{
    return GetTimeManager().GetCaptureFrameRate();
}

void SetCaptureFramerate(int32_t rate)
{
    GetTimeManager().SetCaptureFrameRate(rate);
}

void RegisterTimeBindings()
{
    const BindingEntry entries[] = {
        {"get_time", BindingFunction(&TimeValue<&TimeManager::GetCurTime>)},
        {"get_timeSinceLevelLoad", BindingFunction(&TimeValue<&TimeManager::GetTimeSinceLevelLoad>)},
        {"get_deltaTime", BindingFunction(&TimeValue<&TimeManager::GetDeltaTime>)},
        {"get_fixedTime", BindingFunction(&TimeValue<&TimeManager::GetFixedTime>)},
        {"get_unscaledTime", BindingFunction(&TimeValue<&TimeManager::GetUnscaledTime>)},
        {"get_unscaledDeltaTime", BindingFunction(&TimeValue<&TimeManager::GetUnscaledDeltaTime>)},
        {"get_fixedDeltaTime", BindingFunction(&TimeValue<&TimeManager::GetFixedDeltaTime>)},
        {"set_fixedDeltaTime", BindingFunction(&SetTimeValue<&TimeManager::SetFixedDeltaTime>)},
        {"get_maximumDeltaTime", BindingFunction(&TimeValue<&TimeManager::GetMaximumDeltaTime>)},
        {"set_maximumDeltaTime", BindingFunction(&SetTimeValue<&TimeManager::SetMaximumDeltaTime>)},
        {"get_smoothDeltaTime", BindingFunction(&TimeValue<&TimeManager::GetSmoothDeltaTime>)},
        {"get_maximumParticleDeltaTime", BindingFunction(&TimeValue<&TimeManager::GetMaximumParticleDeltaTime>)},
        {"set_maximumParticleDeltaTime", BindingFunction(&SetTimeValue<&TimeManager::SetMaximumParticleDeltaTime>)},
        {"get_timeScale", BindingFunction(&TimeValue<&TimeManager::GetTimeScale>)},
        {"set_timeScale", BindingFunction(&SetTimeValue<&TimeManager::SetTimeScale>)},
        {"get_frameCount", BindingFunction(&GetFrameCount)},
        {"get_renderedFrameCount", BindingFunction(&GetRenderedFrameCount)},
        {"get_realtimeSinceStartup", BindingFunction(&TimeValue<&TimeManager::GetRealtimeSinceStartup>)},
        {"get_captureFramerate", BindingFunction(&GetCaptureFramerate)},
        {"set_captureFramerate", BindingFunction(&SetCaptureFramerate)},
    };
    RegisterBindings("OrvexEngine.Time", entries);
}

const CoreInternalCallRegistration s_Time(kCallsTime, RegisterTimeBindings);
} // namespace
