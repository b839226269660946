#pragma once

// AnimationState: the playback record of one legacy clip inside one legacy
// Animation component: its time and wrapped time, speed, weight and fade,
// layer, blend and wrap modes, the clip's time range, its name and its
// mixing transforms; the wrap arithmetic; the state's own controls (enable,
// time, speed, wrap mode, stop, fades, mixing transforms); and the per-step
// time advance with its event cursor, which fires the clip's events that a
// step passes over through Animation::FireEvent.
//
// Zero-length ranges: the repeat and ping-pong times of a range whose length
// is 0 or less are the range start (cycle 0), never a division by zero.
//
// Threading: main thread. Ownership: the component owns its states; a state
// owns its curve table only when OwnsCurves is set (a queued clone shares the
// table of the state it was cloned from); the clip is a live pointer, nulled
// by the clip-change hook when the clip goes away. A state keeps the handle
// of its one script object (a tracked reference): when the state goes, that
// object's native pointer is cleared, so script calls on it are refused
// instead of reaching freed memory.

#include <cstdint>
#include <map>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"

class Animation;
class Transform;

// Legacy wrap modes.
enum LegacyWrapMode : int32_t
{
    kLegacyWrapDefault = 0,
    kLegacyWrapOnce = 1,
    kLegacyWrapRepeat = 2,
    kLegacyWrapPingPong = 4,
    kLegacyWrapClampForever = 8,
};

// Play modes of a cross-fade and of queue entries: only the bit of value 4
// (act on every state) is tested.
enum LegacyPlayMode : int32_t
{
    kPlayStopSameLayer = 0,
    kPlayStopAll = 4,
};

float WrapTime(float t, float start, float stop, int32_t wrapMode);
float RepeatTime(float t, float start, float stop);
double RepeatTime(double t, double start, double stop);
float PingPongTime(float t, float start, float stop);

class AnimationState;

// A state's link in its clip's user list, leading back to the state.
class AnimationStateClipLink : public AnimationClipUserLink
{
public:
    explicit AnimationStateClipLink(AnimationState& state) : m_State(state) {}
    AnimationState& GetState() const { return m_State; }

private:
    AnimationState& m_State;
};

class AnimationState
{
public:
    enum Flags : uint32_t
    {
        Fading = 0x1,
        Enabled = 0x2,
        StopWhenFaded = 0x4,
        DestroyWhenStopped = 0x8,
        OwnsCurves = 0x10,
        EndFadeStarted = 0x20,
        DestroyPending = 0x40,
        HasEvents = 0x80,
        IsClone = 0x100,
        EventSearchNeeded = 0x200,
        EventsExhausted = 0x400,
        HaltedAtEvent = 0x600,
        EventPositionMask = 0x600,
    };

    AnimationState() = default;
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;
    ~AnimationState() { Destroy(); }

    void Init(const CoreString& name, AnimationClip* clip, double globalTime, int32_t wrapMode, bool isClone);
    // Leaves the clip's user list, clears the mixing map, frees an owned
    // curve table and lets go of its script object.
    void Destroy();
    // The clip-change hook for every state of a clip's user list (the clip is
    // null when it goes away).
    static void OnClipChanged(AnimationClip* clip, AnimationClipUserLink* firstUser);

    bool IsEnabled() const { return (flags & Enabled) != 0; }
    bool Has(uint32_t flag) const { return (flags & flag) == flag; }
    void Set(uint32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
    uint32_t GetEventPosition() const { return flags & EventPositionMask; }
    void SetEventPosition(uint32_t position) { flags = (flags & ~uint32_t(EventPositionMask)) | position; }

    // Enabling a disabled state takes the time manager's current time as the
    // last global time.
    void SetEnabled(bool enabled);
    void SetTime(float t);
    void SetSpeed(float s);
    void SetWrapMode(int32_t mode);
    void Stop();
    void SetWeightTarget(float target, float length, bool stopWhenFaded);
    // One fade step; true when the state was stopped by it.
    bool UpdateFading(float dt);
    // One time advance to global time g; true when the fade step stopped the
    // state.
    bool UpdateAnimation(double globalTime, Animation& owner);
    // Fires the events from the cursor up to windowEnd; false when a handler
    // changed the time or the direction.
    bool FireEvents(float windowEnd, bool forward, Animation& owner, float sectionStart, double sectionBase,
                    bool reversed);

    void AddMixingTransform(Transform& transform, bool recursive);
    void RemoveMixingTransform(Transform& transform);
    bool ShouldMixTransform(Transform& transform) const;

    float GetLength() const { return rangeStop; }
    const CoreString& GetName() const { return name; }
    AnimationClip* GetClip() const { return clip; }

    // One entry per bound curve of the component: this state's clip curve
    // for it (a AnimationCurveVec3, AnimationCurveQuat or AnimationCurve by the
    // binding's kind), or null.
    void** curves = nullptr;
    float weight = 0.0f;
    float wrappedTime = 0.0f;
    double time = 0.0;
    double lastGlobalTime = 0.0;
    int32_t layer = 0;
    float speed = 1.0f;
    float effectiveSpeed = 1.0f;
    float stopBound = 0.0f;
    float fadeLength = 0.0f;
    float weightTarget = 0.0f;
    uint32_t flags = 0;
    int32_t eventIndex = -1;
    int32_t dirtyMask = 0;
    int32_t wrapMode = 0;
    int32_t blendMode = 0;
    float fadeSpeed = 0.0f;
    float stoppedWrappedTime = 0.0f;
    float savedWeight = 0.0f;
    float rangeStart = 0.0f;
    float rangeStop = 0.0f;
    AnimationClip* clip = nullptr;
    AnimationStateClipLink clipUserLink{*this};
    CoreString name;
    CoreString parentName;
    // The warning of an event of no finite time was given.
    bool warnedNonFiniteEvent = false;
    // Transform instance id -> recursive.
    std::map<int32_t, bool> mixingTransforms;
    // The script object standing for this state (made on demand by the
    // bindings).
    ManagedObjectHandle scriptObject;

private:
    void UpdateStopBound();
    // The weight has passed the fade's target in the fade's direction.
    bool FadeReachedTarget() const;
    void FinishStoppingFade();
};
