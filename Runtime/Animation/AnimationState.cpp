/*
 * Advances a legacy animation state through time, fades its weight and fires the clip events it
 * passes. UpdateAnimation is the step per update: it turns elapsed global time into local time,
 * wraps that by the wrap mode, lets FireEvents walk the events in between and ends in
 * UpdateFading, which returns true when a fade stopped the state. The field time runs on without
 * wrapping, while wrappedTime is the place in the clip. The event index and its position mark are
 * shared: setters that move the time ask for a new search, and FireEvents takes that as the sign
 * that a handler stepped in.
 */
#include "Runtime/Animation/AnimationState.h"

#include <cmath>
#include <limits>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
// The stop bound of modes that never end by themselves.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

int SignOf(float value)
{
    if (value > 0.0f)
        return 1;
    if (value == 0.0f)
        return 0;
    return -1; // negative, and not a number
}

double CurrentGlobalTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// Points at the clip's own list, not a copy, so a change to it is seen at the next call; null
// without a clip.
const dynamic_array<AnimationEvent>* EventsOf(const AnimationState& state)
{
    return state.clip != nullptr ? &state.clip->m_Events : nullptr;
}
} // namespace

// Rounding down also brings times before the start into the range. For 1 to 3, a time of 6 gives
// local 5 minus 2 whole lengths, so 2; a time of 0 gives local -1 plus one length, also 2. The
// stop itself maps to the start.
float RepeatTime(float t, float start, float stop)
{
    const float length = stop - start;
    // Written as a negated test so that a length that is not a number is caught along with an
    // empty range; both would spoil the division below.
    if (!(length > 0.0f))
        return start;
    const float local = t - start;
    return start + (local - std::floor(local / length) * length);
}

// The same in double, for the unwrapped time, which keeps growing while a state loops.
double RepeatTime(double t, double start, double stop)
{
    const double length = stop - start;
    if (!(length > 0.0))
        return start;
    const double local = t - start;
    return start + (local - std::floor(local / length) * length);
}

float PingPongTime(float t, float start, float stop)
{
    const float length = stop - start;
    if (!(length > 0.0f))
        return start;
    const float local = t - start;
    // One period is a pass there and back. For the range 0 to 2, a time of 3 leaves 3 of the
    // period 4, and the result is 2 minus 1, so 1 on the way back.
    const float r = local - std::floor(local / (2.0f * length)) * (2.0f * length);
    return start + length - std::fabs(r - length);
}

float WrapTime(float t, float start, float stop, int32_t wrapMode)
{
    // The stop counts as outside the range: at exactly that time repeating gives the start, the
    // others named here give the stop. Default and unknown modes return the time unwrapped.
    if (t >= stop)
    {
        if (wrapMode == kLegacyWrapRepeat)
            return RepeatTime(t, start, stop);
        if (wrapMode == kLegacyWrapOnce || wrapMode == kLegacyWrapClampForever)
            return stop;
        if (wrapMode == kLegacyWrapPingPong)
            return PingPongTime(t, start, stop);
        return t;
    }
    if (t < start)
    {
        if (wrapMode == kLegacyWrapRepeat)
            return RepeatTime(t, start, stop);
        if (wrapMode == kLegacyWrapOnce || wrapMode == kLegacyWrapClampForever)
            return start;
        if (wrapMode == kLegacyWrapPingPong)
            return PingPongTime(t, start, stop);
    }
    return t;
}

// --- Record ------------------------------------------------------------------

void AnimationState::Init(const CoreString& stateName, AnimationClip* stateClip, double globalTime, int32_t mode,
                          bool isClone)
{
    Set(IsClone, isClone);
    clip = stateClip;
    if (clip != nullptr)
    {
        clip->GetRange(rangeStart, rangeStop);
        // A state that is set up again leaves its former clip's user list before it joins the new
        // one.
        clipUserLink.Unlink();
        clip->AddUser(clipUserLink);
        name = stateName;
        Set(HasEvents, !clip->m_Events.empty());
    }
    blendMode = 0;
    layer = 0;
    time = 0.0;
    lastGlobalTime = globalTime;
    weight = 0.0f;
    fadeLength = 0.0f;
    eventIndex = -1;
    speed = effectiveSpeed = 1.0f;
    wrapMode = mode;
    flags &= ~uint32_t(Fading | Enabled | StopWhenFaded | DestroyWhenStopped | EndFadeStarted | DestroyPending |
                       EventsExhausted);
    SetEventPosition(EventSearchNeeded);
    wrappedTime = WrapTime(0.0f, rangeStart, rangeStop, wrapMode);
    // The same result as UpdateStopBound, since the speed has just been set to 1.
    stopBound = (wrapMode == kLegacyWrapDefault || wrapMode == kLegacyWrapOnce) ? rangeStop : kInfinity;
    // Sets both low bits, whereas later changes to the clip or the mixing list set only the first.
    dirtyMask = 3;
}

void AnimationState::Destroy()
{
    // Leaves the user list first, so the clip no longer reaches a state that is being torn down.
    clipUserLink.Unlink();
    mixingTransforms.clear();
    if (Has(OwnsCurves))
        delete[] curves;
    curves = nullptr;
    Set(OwnsCurves, false);
    // The script object can outlive the state, so its native pointer is cleared while the handle
    // can still find it; only then is the handle released.
    Scripting::SetWrapperNativePointer(scriptObject.Resolve(), nullptr);
    scriptObject.Release();
}

// Walks the clip's users from the given link. A null clip tells them that theirs is gone: they
// drop the pointer and fire no more events.
void AnimationState::OnClipChanged(AnimationClip* changed, AnimationClipUserLink* firstUser)
{
    for (AnimationClipUserLink* link = firstUser; link != nullptr; link = link->GetNext())
    {
        AnimationState& state = static_cast<AnimationStateClipLink*>(link)->GetState();
        if (changed != nullptr)
        {
            changed->GetRange(state.rangeStart, state.rangeStop);
            state.Set(HasEvents, !changed->m_Events.empty());
        }
        else
        {
            state.Set(HasEvents, false);
            state.clip = nullptr;
        }
        state.dirtyMask |= 1;
    }
}

// Needed after each change of speed or wrap mode. In the range 0 to 2 a single play ends at 2 with
// speed 1 and at 0 with speed -1; speed 0 counts as forward.
void AnimationState::UpdateStopBound()
{
    if (wrapMode == kLegacyWrapDefault || wrapMode == kLegacyWrapOnce)
        stopBound = speed >= 0.0f ? rangeStop : rangeStart;
    else
        stopBound = speed >= 0.0f ? kInfinity : -kInfinity;
}

// --- Controls ----------------------------------------------------------------

void AnimationState::SetEnabled(bool enabled)
{
    // The first update measures from this moment, so the time spent disabled is not played.
    // Enabling twice does not move it.
    if (enabled && !IsEnabled())
        lastGlobalTime = CurrentGlobalTime();
    Set(Enabled, enabled);
}

void AnimationState::SetTime(float t)
{
    time = t;
    wrappedTime = WrapTime(t, rangeStart, rangeStop, wrapMode);
    // The index belongs to the old time. Inside an event handler this mark also makes FireEvents
    // stop its walk.
    SetEventPosition(EventSearchNeeded);
}

void AnimationState::SetSpeed(float s)
{
    // FireEvents parks the index on an event whose handler set the speed to 0. That event has
    // already fired, so the restart steps past it in the direction of play.
    if (GetEventPosition() == HaltedAtEvent)
    {
        if (s != 0.0f)
        {
            int step = s > 0.0f ? 1 : -1;
            if (wrapMode == kLegacyWrapPingPong)
            {
                // On odd passes of a ping-pong the wrapped time runs against the speed, so the
                // step flips. In the range 0 to 2, time 3 gives 1.5 and pass 1, and time -1 gives
                // -0.5 and pass -1: both are odd. An empty range gives no finite pass and keeps
                // the step.
                const float c = float((time - rangeStart) / (rangeStop - rangeStart));
                const float cycle = c < 0.0f ? std::trunc(c - 0.99999994f) : std::trunc(c);
                if (std::isfinite(cycle) && std::fmod(std::fabs(cycle), 2.0f) == 1.0f)
                    step = -step;
            }
            SetEventPosition(0);
            eventIndex += step;
        }
    }
    else if (SignOf(speed) != SignOf(s))
        SetEventPosition(EventSearchNeeded);
    speed = effectiveSpeed = s;
    UpdateStopBound();
}

void AnimationState::SetWrapMode(int32_t mode)
{
    wrapMode = mode;
    wrappedTime = WrapTime(float(time), rangeStart, rangeStop, wrapMode);
    UpdateStopBound();
}

void AnimationState::Stop()
{
    // Tested before the flag is cleared, so only a state that was running is marked for
    // destruction.
    if (Has(Enabled) && Has(DestroyWhenStopped))
        Set(DestroyPending, true);
    Set(Enabled, false);
    time = 0.0;
    wrappedTime = WrapTime(0.0f, rangeStart, rangeStop, wrapMode);
    flags &= ~uint32_t(Fading | StopWhenFaded);
    SetEventPosition(EventSearchNeeded);
}

void AnimationState::SetWeightTarget(float target, float length, bool stopWhenFaded)
{
    // Weight per second: from 0 to 1 in 0.5 seconds gives 2. Very short lengths use a large factor
    // in place of a division by nearly zero.
    const float candidate = length > 0.001f ? (target - weight) / length : (target - weight) * 100000.0f;
    // A faster fade to the same target is kept, so repeated requests cannot slow it down. At
    // weight 0.5 with speed 2, a new request over 0.5 seconds would give 1, and 2 stays.
    const bool keep =
        Has(Fading) && std::fabs(weightTarget - target) <= 0.0001f && std::fabs(fadeSpeed) > std::fabs(candidate);
    if (!keep)
        fadeSpeed = candidate;
    // With the weight already at its target the speed would be 0 and the fade would never end;
    // this value carries it over the target on the next update that has time to add.
    if (std::fabs(fadeSpeed) <= 0.0001f)
        fadeSpeed = 100000.0f;
    weightTarget = target;
    Set(Fading, true);
    Set(EndFadeStarted, false);
    Set(StopWhenFaded, stopWhenFaded);
}

// The comparison is strict, so a weight exactly on the target counts as reached only after one
// more step.
bool AnimationState::FadeReachedTarget() const
{
    return fadeSpeed > 0.0f ? weight > weightTarget : weight < weightTarget;
}

void AnimationState::FinishStoppingFade()
{
    // Saved first, because Stop rewinds the wrapped time.
    stoppedWrappedTime = wrappedTime;
    Stop();
}

bool AnimationState::UpdateFading(float dt)
{
    if (!Has(EndFadeStarted) && (wrapMode == kLegacyWrapDefault || wrapMode == kLegacyWrapOnce))
    {
        const float now = float(time);
        // How far the time is past the start of the closing fade: with bound 2, fade length 0.5
        // and time 1.6 it is 0.1. Backward play measures down from the bound plus the fade length.
        const float over = speed >= 0.0f ? now - (stopBound - fadeLength) : (stopBound + fadeLength) - now;
        if (over > 0.0f)
        {
            SetWeightTarget(0.0f, fadeLength, true);
            // Must follow SetWeightTarget, which clears this flag; otherwise the closing fade
            // would begin again on each update.
            Set(EndFadeStarted, true);
            weight += fadeSpeed * over;
            if (fadeLength == 0.0f || FadeReachedTarget())
            {
                weight = weightTarget;
                flags &= ~uint32_t(Fading | EndFadeStarted);
                FinishStoppingFade();
                return true;
            }
        }
    }
    if (!Has(Fading))
        return false;
    weight += fadeSpeed * dt;
    if (!FadeReachedTarget())
        return false;
    // Removes the overshoot of the last step.
    weight = weightTarget;
    flags &= ~uint32_t(Fading | EndFadeStarted);
    // A fade that does not stop the state leaves it enabled at its target weight and reports
    // false.
    if (!Has(StopWhenFaded))
        return false;
    FinishStoppingFade();
    return true;
}

// --- Time advance ------------------------------------------------------------

bool AnimationState::UpdateAnimation(double globalTime, Animation& owner)
{
    // Subtracted in double and only then narrowed, so a large global time does not swallow a small
    // step.
    const float dt = float(globalTime - lastGlobalTime);
    lastGlobalTime = globalTime;
    const float d = effectiveSpeed * dt;
    const bool forward = effectiveSpeed >= 0.0f;
    // No movement means no events, but the fade still follows elapsed time, so a state with speed
    // 0 can fade out.
    if (d == 0.0f)
        return UpdateFading(dt);

    const double t0 = time;
    const double t1 = t0 + double(d);
    time = t1;
    const float w0 = wrappedTime;
    const float w1 = w0 + d;
    const float s = rangeStart;
    const float e = rangeStop;
    const float length = e - s;
    const bool fire = Has(HasEvents) && clip != nullptr;
    const int n = fire ? int(clip->m_Events.size()) : 0;
    float next = w1;

    switch (wrapMode)
    {
    case kLegacyWrapRepeat:
        // A step over the end makes two windows, up to the end and from the start to the new
        // place. The base is the unwrapped time at which a loop began: in the range 0 to 2, time 5
        // gives place 1 and base 4, and the first window uses 2. When a handler interrupts the
        // first, the second is skipped.
        if (w1 >= e)
        {
            next = float(RepeatTime(t1, double(s), double(e)));
            const double base = t1 - double(next - s);
            if (fire && FireEvents(e, forward, owner, s, base - length, false))
            {
                eventIndex = 0;
                SetEventPosition(0);
                FireEvents(next, forward, owner, s, base, false);
            }
        }
        else if (w1 < s)
        {
            next = float(RepeatTime(t1, double(s), double(e)));
            // Backward, this is the beginning of the loop being left: in the range 0 to 2, time
            // -0.5 gives place 1.5 and base 0.
            const double base = t1 + e - next;
            if (fire && FireEvents(s, forward, owner, s, base, false))
            {
                eventIndex = n - 1;
                SetEventPosition(0);
                FireEvents(next, forward, owner, s, base - length, false);
            }
        }
        else if (fire)
            FireEvents(w1, forward, owner, s, t1 - double(w1 - s), false);
        break;
    case kLegacyWrapOnce:
    case kLegacyWrapClampForever:
        // Only the wrapped time is held in the range; the field time runs on past it.
        next = t1 < s ? s : (t1 > e ? e : float(t1));
        if (fire)
            FireEvents(float(t1), forward, owner, s, s, false);
        break;
    case kLegacyWrapDefault:
        if (fire)
            FireEvents(w1, forward, owner, s, s, false);
        break;
    case kLegacyWrapPingPong:
    {
        next = PingPongTime(float(t1), s, e);
        if (!fire)
            break;
        // Numbers the passes before and after the step. Odd ones run against the direction of
        // play, and different numbers mean that the wrapped time turned on the way.
        const float c0 = length > 0.0f ? std::floor(float((t0 - s) / length)) : 0.0f;
        const float c1 = length > 0.0f ? std::floor(float((t1 - s) / length)) : 0.0f;
        const bool odd = std::fmod(std::fabs(c1), 2.0f) == 1.0f;
        const bool wrappedForward = odd ? !forward : forward;
        const dynamic_array<AnimationEvent>& events = *EventsOf(*this);
        if (c0 == c1)
            FireEvents(next, wrappedForward, owner, s, t1 - double(next - s), false);
        else if (wrappedForward)
        {
            // The wrapped time turned at the range start.
            const double x = forward ? t1 - double(next - s) : t1 + double(next - s);
            // Here x is the unwrapped time of the turn: in the range 0 to 2, going from 3.9 to 4.3
            // gives place 0.3 and x 4.
            if (FireEvents(s, false, owner, s, x, forward))
            {
                // An event exactly at the turn has fired in the first window, so the second begins
                // with its neighbour.
                eventIndex = events[0].time == s ? 1 : 0;
                SetEventPosition(0);
                FireEvents(next, true, owner, s, x, !forward);
            }
        }
        else
        {
            // The wrapped time turned at the range end.
            const double x = forward ? t1 - double(e - next) : t1 + double(e - next);
            if (FireEvents(e, true, owner, e, x, !forward))
            {
                eventIndex = events[n - 1].time == e ? n - 2 : n - 1;
                SetEventPosition(0);
                FireEvents(next, false, owner, e, x, forward);
            }
        }
        break;
    }
    default:
        ORVEX_ERROR("Unknown wrapMode");
        break;
    }
    // A handler may have moved the wrapped time; its value then stays and the computed one is
    // dropped.
    if (wrappedTime == w0)
        wrappedTime = next;
    return UpdateFading(dt);
}

// Fires the events from the index up to and including the window's end. False means that a handler
// changed the state's position, and the caller must not go on to a second window.
bool AnimationState::FireEvents(float windowEnd, bool forward, Animation& owner, float sectionStart, double sectionBase,
                                bool reversed)
{
    const dynamic_array<AnimationEvent>* events = EventsOf(*this);
    if (events == nullptr)
        return true;
    const int n = int(events->size());
    if (GetEventPosition() == EventSearchNeeded)
    {
        // An event exactly at the current time is included. With events at 0.5 and 1 and wrapped
        // time 0.7, forward finds index 1 and backward index 0.
        int found = -1;
        if (forward)
        {
            for (int i = 0; i < n && found < 0; ++i)
                if ((*events)[i].time >= wrappedTime)
                    found = i;
        }
        else
        {
            for (int i = n - 1; i >= 0 && found < 0; --i)
                if (wrappedTime >= (*events)[i].time)
                    found = i;
        }
        if (found >= 0)
        {
            eventIndex = found;
            SetEventPosition(0);
        }
        else
        {
            eventIndex = forward ? n : -1;
            SetEventPosition(EventsExhausted);
        }
    }
    if (eventIndex < 0)
        return true;
    const int speedSign = SignOf(effectiveSpeed);
    // Kept with the sign of the speed, to tell afterwards what a handler changed.
    const float rememberedWrappedTime = wrappedTime;
    while (eventIndex < n)
    {
        const AnimationEvent& event = (*events)[eventIndex];
        const float t = event.time;
        // A time that is not a number would fail both window comparisons below and fire, so it is
        // stepped over before them.
        if (!std::isfinite(t))
        {
            // Stored as read: an event of no finite time never fires.
            if (!warnedNonFiniteEvent)
                ORVEX_REPORT(kLogModeWarning, clip->GetInstanceID(),
                             "The AnimationClip '%s' has an event whose time is not a finite number; it never fires.",
                             clip->GetName());
            warnedNonFiniteEvent = true;
            eventIndex += forward ? 1 : -1;
            if (eventIndex < 0)
                return true;
            continue;
        }
        // The index stays on the first event not yet reached, where the next update continues.
        if (forward ? t > windowEnd : t < windowEnd)
            return true;
        owner.FireEvent(event, *this);
        if (GetEventPosition() == EventSearchNeeded)
        {
            // A handler changed the position: only a change of direction
            // continues from this event.
            if (SignOf(effectiveSpeed) == speedSign || wrappedTime != rememberedWrappedTime)
                return false;
            // Puts the state back exactly on the event: with base 4 and an event 0.5 into the
            // section the time becomes 4.5. On a reversed pass the offset is subtracted.
            const float offset = t - sectionStart;
            time = reversed ? float(sectionBase) - offset : float(sectionBase) + offset;
            wrappedTime = t;
            if (effectiveSpeed == 0.0f)
                SetEventPosition(HaltedAtEvent);
            else
            {
                SetEventPosition(0);
                // Steps in the new direction, so the event that has just fired does not fire again
                // at once.
                eventIndex += forward ? -1 : 1;
            }
            return false;
        }
        eventIndex += forward ? 1 : -1;
        if (eventIndex < 0)
            return true;
        // A handler may have changed the clip's events.
        events = EventsOf(*this);
        if (events == nullptr)
            return true;
    }
    return true;
}

// --- Mixing transforms -------------------------------------------------------

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    // Kept by instance ID, not by pointer, so the entry stays harmless when the transform is
    // destroyed.
    mixingTransforms.emplace(transform.GetInstanceID(), recursive);
    dirtyMask |= 1;
}

void AnimationState::RemoveMixingTransform(Transform& transform)
{
    if (mixingTransforms.erase(transform.GetInstanceID()) == 0)
        ORVEX_ERROR("RemoveMixingTransform couldn't find transform '%s' in a list of mixing transforms. You can only "
                    "remove transforms that have been added through AddMixingTransform",
                    transform.GetName());
    dirtyMask |= 1;
}

bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    // An empty list means no restriction: the state affects each transform.
    if (mixingTransforms.empty())
        return true;
    for (const auto& [id, recursive] : mixingTransforms)
    {
        if (!recursive)
        {
            if (id == transform.GetInstanceID())
                return true;
            continue;
        }
        // An ID that no longer resolves to a transform gives null, and the entry is passed over.
        Transform* mixing = dynamic_cast<Transform*>(InstanceIDToObject(id));
        if (mixing != nullptr && transform.IsChildOf(*mixing))
            return true;
    }
    return false;
}
