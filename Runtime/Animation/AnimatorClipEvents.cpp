// The clip events an Animator's step crossed, and their firing.

#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventDelivery.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/ObjectModel/GameObject.h"

namespace
{
AnimatorEventDelivery s_Delivery = FireAnimatorClipEvent;

// The passes a step reaching `current` crosses: 1 unless a looping clip
// went past its end, capped.
int32_t PassCount(float current, float length, bool loops)
{
    if (!loops || current < length)
        return 1;
    const double passes = std::floor(double(current) / double(length)) + 1.0;
    return passes >= double(kMaxClipEventPasses) ? kMaxClipEventPasses : int32_t(passes);
}
} // namespace

AnimatorEventDelivery SetAnimatorEventDelivery(AnimatorEventDelivery delivery)
{
    const AnimatorEventDelivery previous = s_Delivery;
    s_Delivery = delivery;
    return previous;
}

AnimatorEventDelivery GetAnimatorEventDelivery()
{
    return s_Delivery;
}

void CollectCrossedClipEvents(const AnimationEvent* events, uint32_t count, float previous, float current, float length,
                              bool loops, float speed, bool lastPass, dynamic_array<uint32_t>& fired)
{
    // NaN times compare false everywhere and fire nothing.
    if (!(previous != current) || !(length > 0.0f) || count == 0)
        return;
    const int32_t passes = PassCount(current, length, loops);
    if (speed >= 0.0f && previous < current)
    {
        for (int32_t pass = 0; pass < passes; ++pass)
            for (uint32_t e = 0; e < count; ++e)
            {
                if (!lastPass && passes > 1 && pass == passes - 1 && events[e].time == 0.0f)
                    continue;
                const float t = float(pass) * length + events[e].time;
                if (t > current)
                    break;
                if (previous < t)
                    fired.push_back(e);
            }
        return;
    }
    if (!(current < previous))
        return;
    for (int32_t pass = 0; pass < passes; ++pass)
        for (uint32_t e = count; e-- > 0;)
        {
            const float t = events[e].time - float(pass) * length;
            if (t < current)
                break;
            if (t < previous)
                fired.push_back(e);
        }
}

void AnimationClip::FireAnimationEvents(const AnimatorClipEvent& record, Animator& animator)
{
    if (s_Delivery == nullptr || m_Events.empty())
        return;
    dynamic_array<uint32_t> fired(kMemTempAlloc);
    CollectCrossedClipEvents(m_Events.data(), m_Events.size(), record.previousTime, record.time, GetLength(),
                             IsLooping(), record.speed, record.lastPass, fired);
    // A handler may change the clip's events: each is copied before it is
    // sent, and an index past the current list is skipped.
    for (uint32_t index : fired)
        if (index < m_Events.size())
        {
            const AnimationEvent event = m_Events[index];
            s_Delivery(event, animator, record);
        }
}

uint32_t Animator::FireClipEvents()
{
    if ((m_Status & kFiringEvents) != 0)
        return kReenteredFiring;
    m_Status |= kFiringEvents;
    // A handler may add records (a nested evaluation): the walk takes the
    // list as it stood, and what was added goes with the rest.
    const dynamic_array<AnimatorClipEvent> records = m_ClipEvents;
    if (m_FireEvents)
        for (const AnimatorClipEvent& record : records)
        {
            const GameObject* gameObject = GetGameObjectPtr();
            if (!GetEnabled() || gameObject == nullptr || !gameObject->IsActive())
                break;
            if (AnimationClip* clip = record.clip.Resolve())
                clip->FireAnimationEvents(record, *this);
        }
    m_ClipEvents.clear();
    m_ClipEvents.shrink_to_fit();
    m_Status &= ~kFiringEvents;
    return 0;
}
