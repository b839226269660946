#pragma once

// The touch tracker: the operating system's touch contacts (each named by a
// platform key, with a phase and a time stamp) become at most 32 touches with
// small reused finger ids, per-frame phases, position and time deltas and tap
// counts.
//
// Per frame: the window input feeds every contact (AddTouchEvent), merges
// the taps that began and ended within the frame (MergeSameFrameTaps) and
// reads the touches; the frame step ages the slots after the player loop
// (NextFrame). An ending that arrives in a touch's begin frame is held back
// one frame, so every touch is seen as began first. Ended touches stay
// invisible in their slot for 0.4 s so that a new contact near them counts
// as the next tap.
//
// Threading: main thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"

enum TouchPhase : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

// The part of a touch the scripts see.
struct Touch
{
    int32_t fingerId = -1;
    Vector2f position;
    // Where the touch began.
    Vector2f rawPosition;
    // Movement and seconds between this touch's events in the current frame.
    Vector2f deltaPosition;
    float deltaTime = 0.0f;
    int32_t tapCount = 0;
    int32_t phase = kTouchCanceled;
    // 1 keeps the touch out of the simulated mouse position.
    int32_t kind = 0;
    float pressure = 1.0f;
    float maximumPossiblePressure = 1.0f;
    float radius = 0.0f;
    float radiusVariance = 0.0f;
    float altitudeAngle = 0.0f;
    float azimuthAngle = 0.0f;
};

struct TouchRecord
{
    Touch touch;
    uint32_t unused = 0;
    // Microseconds of the last event.
    int64_t timeStamp = 0;
    int32_t platformKey = -1;
    // The tracker frame of the last update; touches of the current frame are
    // the visible ones.
    int32_t lastFrame = 0;
    int32_t beginFrame = 0;
    // An ending that arrived in the begin frame, applied next frame; 0 none.
    int32_t pendingPhase = 0;
};

static_assert(sizeof(Touch) == 68, "the script-visible touch is 68 bytes");
static_assert(offsetof(TouchRecord, timeStamp) == 72, "time stamp follows the script part and one word");
static_assert(sizeof(TouchRecord) == 96, "a touch record is 96 bytes");

class TouchTracker
{
public:
    enum
    {
        kMaxTouches = 32
    };

    // dotsPerInch sets the tap radius (0.4 cm); 0 makes every touch a single
    // tap.
    TouchTracker(float dotsPerInch, bool lockMultiTouchOff);

    // Every slot emptied, frame 1.
    void Reset();
    // One contact event; time in ticks of the given rate.
    void AddTouchEvent(int32_t platformKey, float x, float y, int32_t phase, int64_t ticks, int32_t ticksPerSecond);
    void MergeSameFrameTaps();
    void NextFrame();

    // The touches of the current frame, in slot order.
    int32_t GetTouchCount() const;
    bool GetTouch(int32_t n, Touch& out) const;
    // Touches not ended or canceled.
    int32_t GetActiveTouchCount() const;

    bool IsMultiTouchEnabled() const { return !m_MultiTouchLocked && m_MultiTouchEnabled; }
    void SetMultiTouchEnabled(bool on);

    // Releases the finger id and empties the slot; an empty slot is refused
    // with an error.
    void Expire(TouchRecord& record);

    const TouchRecord& GetRecord(int32_t slot) const { return m_Records[slot]; }
    int32_t GetFrame() const { return m_Frame; }

    // Whole microseconds of a tick count; 0 for a rate below 1.
    static int64_t TicksToMicroseconds(int64_t ticks, int32_t ticksPerSecond);

private:
    void UpdateContact(int32_t key, const Vector2f& position, int32_t phase, int64_t time, int32_t frame);
    bool IsTapCandidate(const TouchRecord& record, int64_t time, const Vector2f& position) const;
    void MoveToLowestFreeId(TouchRecord& record);
    int32_t LowestFreeId() const;
    void Empty(TouchRecord& record);

    TouchRecord m_Records[kMaxTouches];
    uint32_t m_UsedIds = 0;
    int32_t m_Frame = 1;
    float m_TapRadiusSquared = 0.0f;
    bool m_MultiTouchEnabled = true;
    bool m_MultiTouchLocked = false;
};

// The tracker the window input owns, for the mouse simulation and the event
// click counts; null while there is none.
TouchTracker* GetInputTouchTracker();
void SetInputTouchTracker(TouchTracker* tracker);
