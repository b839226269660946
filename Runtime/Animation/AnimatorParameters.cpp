// The Animator's forwarding of parameters, layers, states and playback
// commands to the controller playables below its source playables. The
// controller list is gathered afresh for every call, into a buffer on the
// stack (an Animator rarely plays more than a few controllers); no
// controller (or no source playable) answers code 64 and the defaults.

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Core/AvatarSteps.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Utilities/Crc32.h"

namespace
{
typedef dynamic_array<AnimatorControllerPlayable*> ControllerList;

// A controller list over `storage` on the caller's stack: the array moves to
// the temporary allocator only when an Animator plays more controllers.
constexpr size_t kStackControllers = 8;
// The macro declares two names in the caller's scope, the raw storage and the list over it, so the
// list must not outlive that scope. The final clear drops the count to zero while the borrowed
// slots stay available; without it the eight uninitialised pointers would count as controllers.
#define ORVEX_STACK_CONTROLLER_LIST(name)                                 \
    AnimatorControllerPlayable* name##Storage[kStackControllers];        \
    ControllerList name(kMemTempAlloc);                                   \
    name.assign_external(std::begin(name##Storage), std::end(name##Storage)); \
    name.clear()

// Applies `set` to every controller, answering the OR of the codes (64
// without one).
template<class Set>
uint32_t SetOnAll(const ControllerList& controllers, Set set)
{
    // Tested before the loop because the OR of no codes would be 0, which a caller could not tell
    // from an answer given by a controller.
    if (controllers.empty())
        return Animator::kNoControllerPlayable;
    uint32_t code = 0;
    // Every controller gets the value even when an earlier one reports a problem. Codes of 1 and
    // 4, for example, combine to 5, so the result shows what happened somewhere but not in which
    // controller.
    for (AnimatorControllerPlayable* controller : controllers)
        code |= set(*controller);
    return code;
}

// Gathers the list and hands it to the overload above. A caller that already holds a list uses
// that overload directly and avoids gathering twice.
template<class Set>
uint32_t SetOnAll(const Animator& animator, Set set)
{
    ORVEX_STACK_CONTROLLER_LIST(controllers);
    animator.CollectScriptControllers(controllers);
    return SetOnAll(controllers, set);
}

// `get` of the first controller, or `fallback` without one.
template<class T, class Get>
T FromFirst(const Animator& animator, T fallback, Get get)
{
    // Setters reach all controllers but queries read just one, so when controllers hold different
    // values the answer is that of the first in gathering order. The callback does not run for an
    // empty list, which leaves any output it would have filled as the caller passed it.
    ORVEX_STACK_CONTROLLER_LIST(controllers);
    animator.CollectScriptControllers(controllers);
    return controllers.empty() ? fallback : get(*controllers[0]);
}
} // namespace

// The common filter of the setters and queries here: playables that are not initialized yet are
// taken out, so the callbacks need no such check. The erase keeps the order of the rest, which
// decides who is first for FromFirst. The list holds plain pointers and owns nothing.
void Animator::CollectScriptControllers(ControllerList& controllers) const
{
    GatherControllerPlayables(controllers);
    controllers.erase(std::remove_if(controllers.begin(), controllers.end(),
                                     [](const AnimatorControllerPlayable* c) { return !c->IsInitialized(); }),
                      controllers.end());
}

int32_t Animator::StringToHash(const char* name)
{
    // A null name hashes like the empty string. The cast keeps the bits, so a hash of 0x80000000
    // comes out as -2147483648 and turns back into the same id when converted to uint32_t.
    return int32_t(ComputeCRC32OfString(name != nullptr ? name : ""));
}

uint32_t Animator::SetFloat(uint32_t id, float value)
{
    return SetOnAll(*this, [&](AnimatorControllerPlayable& c) { return c.SetFloat(id, value); });
}

// Moves the parameter towards the target by one damped step instead of setting it outright. The
// step starts from the value the controllers hold now, so the caller repeats the call with each
// frame's deltaTime to get closer. With a dampTime of zero or less the target is written at once
// and deltaTime is unused.
uint32_t Animator::SetFloatDamp(uint32_t id, float value, float dampTime, float deltaTime)
{
    ORVEX_STACK_CONTROLLER_LIST(controllers);
    CollectScriptControllers(controllers);
    if (controllers.empty())
        return kNoControllerPlayable;
    if (dampTime > 0.0f)
    {
        // The last controller read wins, starting from 0.
        DampedFloat damper{dampTime, 0.0f};
        for (const AnimatorControllerPlayable* controller : controllers)
        {
            // Read into a local so that a controller without the parameter cannot disturb the
            // start value. With controllers holding 2, nothing and 5, the damper starts from 5.
            float current = damper.m_Value;
            if (controller->GetFloat(id, current) == kParameterFound)
                damper.m_Value = current;
        }
        damper.Update(value, deltaTime);
        value = damper.m_Value;
    }
    // All controllers receive the same damped value, so ones that held different values agree
    // after the first call.
    return SetOnAll(controllers, [&](AnimatorControllerPlayable& c) { return c.SetFloat(id, value); });
}

uint32_t Animator::SetBool(uint32_t id, bool value)
{
    return SetOnAll(*this, [&](AnimatorControllerPlayable& c) { return c.SetBool(id, value); });
}

uint32_t Animator::GetBool(uint32_t id, bool& value) const
{
    // Without a controller `value` is left untouched, so callers must look at the code before
    // using it. The template argument is spelled out so that the constant and the callback's code
    // share one type.
    return FromFirst<uint32_t>(*this, kNoControllerPlayable,
                               [&](const AnimatorControllerPlayable& c) { return c.GetBool(id, value); });
}

uint32_t Animator::SetInteger(uint32_t id, int32_t value)
{
    return SetOnAll(*this, [&](AnimatorControllerPlayable& c) { return c.SetInteger(id, value); });
}

uint32_t Animator::GetInteger(uint32_t id, int32_t& value) const
{
    return FromFirst<uint32_t>(*this, kNoControllerPlayable,
                               [&](const AnimatorControllerPlayable& c) { return c.GetInteger(id, value); });
}

uint32_t Animator::SetTrigger(uint32_t id)
{
    return SetOnAll(*this, [&](AnimatorControllerPlayable& c) { return c.SetTrigger(id); });
}

uint32_t Animator::ResetTrigger(uint32_t id)
{
    return SetOnAll(*this, [&](AnimatorControllerPlayable& c) { return c.ResetTrigger(id); });
}

uint32_t Animator::IsParameterControlledByCurve(uint32_t id) const
{
    return FromFirst<uint32_t>(*this, kNoControllerPlayable,
                               [&](const AnimatorControllerPlayable& c) { return c.IsParameterControlledByCurve(id); });
}

int32_t Animator::GetLayerCount() const
{
    return FromFirst<int32_t>(*this, 0, [&](const AnimatorControllerPlayable& c) { return c.GetLayerCount(); });
}

const char* Animator::GetLayerName(int32_t layer) const
{
    return FromFirst<const char*>(*this, "",
                                  [&](const AnimatorControllerPlayable& c) { return c.GetLayerName(layer); });
}

int32_t Animator::GetLayerIndex(const char* name) const
{
    // -1 is the answer without a controller, since 0 would name a real layer.
    return FromFirst<int32_t>(*this, -1, [&](const AnimatorControllerPlayable& c) { return c.GetLayerIndex(name); });
}

float Animator::GetLayerWeight(int32_t layer) const
{
    return FromFirst<float>(*this, -1.0f, [&](const AnimatorControllerPlayable& c) { return c.GetLayerWeight(layer); });
}

void Animator::SetLayerWeight(int32_t layer, float weight)
{
    ORVEX_STACK_CONTROLLER_LIST(controllers);
    CollectScriptControllers(controllers);
    // Unlike the parameter setters this reports nothing; without a controller the loop simply does
    // not run.
    for (AnimatorControllerPlayable* controller : controllers)
        controller->SetLayerWeight(layer, weight);
}

bool Animator::IsInTransition(int32_t layer) const
{
    return FromFirst(*this, false, [&](const AnimatorControllerPlayable& c) { return c.IsInTransition(layer); });
}

bool Animator::GetAnimatorStateInfo(int32_t layer, int32_t slot, AnimatorStateInfo& info) const
{
    // Reset first, so the caller sees default values rather than stale ones when there is no
    // controller to fill the record.
    info = AnimatorStateInfo();
    return FromFirst(*this, false,
                     [&](const AnimatorControllerPlayable& c) { return c.GetAnimatorStateInfo(layer, slot, info); });
}

bool Animator::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const
{
    info = AnimatorTransitionInfo();
    return FromFirst(*this, false,
                     [&](const AnimatorControllerPlayable& c) { return c.GetAnimatorTransitionInfo(layer, info); });
}

void Animator::GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& clips) const
{
    // Cleared before the controllers are gathered, so the result is empty, not left over, when
    // there is none.
    clips.clear();
    ORVEX_STACK_CONTROLLER_LIST(controllers);
    CollectScriptControllers(controllers);
    // The playable's flag has the opposite sense to `current`, hence the negation: true here is
    // passed on as false.
    if (!controllers.empty())
        controllers[0]->GetAnimatorClipInfo(layer, !current, clips);
}

bool Animator::HasState(int32_t layer, uint32_t id) const
{
    return FromFirst(*this, false, [&](const AnimatorControllerPlayable& c) { return c.HasState(layer, id); });
}

const char* Animator::ResolveHash(uint32_t id) const
{
    // Asks the Animator's own controller playable directly, without the gathered list and its
    // initialized filter. Both a missing playable and an unknown hash end as "", so the result is
    // never null.
    const AnimatorControllerPlayable* own = GetOwnControllerPlayable();
    const char* name = own != nullptr ? own->ResolveHash(id) : nullptr;
    return name != nullptr ? name : "";
}

void Animator::CrossFade(uint32_t id, float duration, int32_t layer, float time, bool fixedTime)
{
    // The own controller playable acts as a gate: without it nothing is cross-faded, even if the
    // gathered list would hold controllers.
    if (GetOwnControllerPlayable() == nullptr)
        return;
    ORVEX_STACK_CONTROLLER_LIST(controllers);
    CollectScriptControllers(controllers);
    // GotoState takes its arguments in another order than this method: layer before id, and time
    // before duration.
    for (AnimatorControllerPlayable* controller : controllers)
        controller->GotoState(layer, id, time, duration, 0.0f, fixedTime);
}

void Animator::SetScriptSpeed(float speed)
{
    // Negative speed is accepted only while a recorder mode is on. A speed of -1 is stored as 0
    // with the recorder off, but stays -1 in playback and recording. The backwards flag is set in
    // recording mode alone, and RecordFrame adds no frames while the speed is negative.
    if (m_RecorderMode == kRecorderNone && speed < 0.0f)
        speed = 0.0f;
    m_Speed = speed;
    m_PlayingBackwards = m_RecorderMode == kRecorderRecording && speed < 0.0f;
}

// The macros of this file end with it.
#undef ORVEX_STACK_CONTROLLER_LIST
