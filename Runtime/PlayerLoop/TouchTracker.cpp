/*
 * Turns raw contact events into a fixed table of touch records and ages that table frame by frame.
 * AddTouchEvent converts the time, filters contacts while multi-touch is off and passes the rest
 * to UpdateContact, which matches records by platform key and begins, updates or ends them. A
 * record is visible while its lastFrame equals m_Frame. m_UsedIds mirrors the finger ids of the
 * used records, so the two must change together. MergeSameFrameTaps has to run before NextFrame,
 * since it looks for touches begun in the current frame.
 */
#include "Runtime/PlayerLoop/TouchTracker.h"

#include "Runtime/Core/Log/LogMessage.h"

namespace
{
constexpr int64_t kTapWindowMicroseconds = 400000;
constexpr float kCentimetresPerInch = 0.3937009871f;

bool IsEnding(int32_t phase)
{
    return phase == kTouchEnded || phase == kTouchCanceled;
}

// Counts an ending that still waits in pendingPhase, so an ended contact takes no further events
// even while its visible phase is still began.
bool HasEnded(const TouchRecord& record)
{
    return IsEnding(record.touch.phase) || IsEnding(record.pendingPhase);
}

bool IsUsed(const TouchRecord& record)
{
    return record.touch.fingerId != -1;
}

float SquaredDistance(const Vector2f& a, const Vector2f& b)
{
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

TouchTracker* g_InputTouchTracker = nullptr;
} // namespace

TouchTracker::TouchTracker(float dotsPerInch, bool lockMultiTouchOff)
    : m_MultiTouchEnabled(!lockMultiTouchOff), m_MultiTouchLocked(lockMultiTouchOff)
{
    // At 160 dots per inch the radius is 160 * 0.4 * 0.3937, about 25.2 dots. Its square, about
    // 635, is stored so that distance checks need no square root.
    float radius = dotsPerInch * 0.4f * kCentimetresPerInch;
    m_TapRadiusSquared = radius * radius;
    Reset();
}

void TouchTracker::Empty(TouchRecord& record)
{
    record = TouchRecord();
    record.touch.fingerId = -1;
    record.touch.phase = kTouchCanceled;
}

void TouchTracker::Reset()
{
    for (TouchRecord& record : m_Records)
        Empty(record);
    m_UsedIds = 0;
    m_Frame = 1;
}

void TouchTracker::Expire(TouchRecord& record)
{
    if (!IsUsed(record))
    {
        ORVEX_ERROR("Trying to expire empty touch slot!");
        return;
    }
    // The bit has to go first, because Empty overwrites fingerId with -1. The check above also
    // keeps that -1 out of the shift.
    m_UsedIds &= ~(1u << record.touch.fingerId);
    Empty(record);
}

void TouchTracker::SetMultiTouchEnabled(bool on)
{
    if (!m_MultiTouchLocked)
        m_MultiTouchEnabled = on;
}

int64_t TouchTracker::TicksToMicroseconds(int64_t ticks, int32_t ticksPerSecond)
{
    if (ticksPerSecond < 1)
        return 0;
    // The product is formed in 128 bits, since ticks * 1000000 leaves the 64-bit range above about
    // 9.2e12 ticks. The division truncates: 25 ticks at 10000000 per second are 2.5 and give 2.
    __int128 micro = static_cast<__int128>(ticks) * 1000000 / ticksPerSecond;
    return static_cast<int64_t>(micro);
}

// Returns kMaxTouches when all 32 ids are taken; test for that before shifting by the result.
int32_t TouchTracker::LowestFreeId() const
{
    for (int32_t id = 0; id < kMaxTouches; ++id)
        if ((m_UsedIds & (1u << id)) == 0)
            return id;
    return kMaxTouches;
}

// Keeps ids small as others are freed: with ids 0 and 2 in use, the record holding 2 moves to 1.
// Its own bit is still set during the search, so a result above its id, kMaxTouches included,
// means nothing lower is free.
void TouchTracker::MoveToLowestFreeId(TouchRecord& record)
{
    int32_t lowest = LowestFreeId();
    if (lowest >= record.touch.fingerId)
        return;
    m_UsedIds &= ~(1u << record.touch.fingerId);
    m_UsedIds |= 1u << lowest;
    record.touch.fingerId = lowest;
}

// Both limits are exclusive: 399999 microseconds after the last event still counts, 400000 does
// not, nor does a distance equal to the radius.
bool TouchTracker::IsTapCandidate(const TouchRecord& record, int64_t time, const Vector2f& position) const
{
    return time - record.timeStamp <= kTapWindowMicroseconds - 1 &&
           SquaredDistance(record.touch.position, position) < m_TapRadiusSquared;
}

void TouchTracker::AddTouchEvent(int32_t platformKey, float x, float y, int32_t phase, int64_t ticks,
                                 int32_t ticksPerSecond)
{
    // With multi-touch off and a touch visible, only platform keys already in the table pass.
    // Ended records kept for tap counting make their key known too.
    if (!IsMultiTouchEnabled() && GetTouchCount() > 0)
    {
        bool known = false;
        for (const TouchRecord& record : m_Records)
            known = known || (IsUsed(record) && record.platformKey == platformKey);
        if (!known)
            return;
    }
    UpdateContact(platformKey, Vector2f(x, y), phase, TicksToMicroseconds(ticks, ticksPerSecond), m_Frame);
}

void TouchTracker::UpdateContact(int32_t key, const Vector2f& position, int32_t phase, int64_t time, int32_t frame)
{
    // Runs only when an event arrives, so without input ended touches keep their slots. The
    // lastFrame test spares an ending that belongs to the current frame.
    for (TouchRecord& record : m_Records)
        if (IsUsed(record) && record.lastFrame < frame && IsEnding(record.touch.phase) &&
            time - record.timeStamp > kTapWindowMicroseconds)
            Expire(record);

    TouchRecord* reuse = nullptr;
    TouchRecord* target = nullptr;
    int32_t previousTaps = 0;
    for (TouchRecord& record : m_Records)
    {
        if (!IsUsed(record) || record.platformKey != key)
            continue;
        if (phase == kTouchBegan)
        {
            if (!HasEnded(record))
                continue;
            // A touch that ended in the current frame must stay visible, so only an older slot is
            // reused. The tap count carries on in either case.
            if (record.lastFrame < frame)
                reuse = &record;
            if (IsTapCandidate(record, time, position))
                previousTaps = record.touch.tapCount;
        }
        else if (!HasEnded(record))
        {
            // A repeated begin can leave two live touches with one key; the later slot wins and
            // the earlier one is dropped.
            if (target != nullptr)
                Expire(*target);
            target = &record;
        }
    }

    if (phase != kTouchBegan)
    {
        if (target == nullptr)
            return;
        Touch& touch = target->touch;
        if (IsEnding(phase))
        {
            if (target->beginFrame == frame)
                target->pendingPhase = phase;
            else
                touch.phase = phase;
            // One canceled contact cancels the other live ones too. They get it as a pending
            // phase, which NextFrame makes visible.
            if (phase == kTouchCanceled)
                for (TouchRecord& other : m_Records)
                    if (&other != target && IsUsed(other) && !HasEnded(other))
                        other.pendingPhase = kTouchCanceled;
        }
        else if (phase == kTouchMoved && touch.phase == kTouchStationary &&
                 SquaredDistance(position, touch.position) >= 0.25f)
            touch.phase = kTouchMoved;
        // Adds up over the events of a frame: moves of 3 and 4 units along x give a delta of 7. An
        // old position at the origin adds nothing.
        if (SquaredDistance(touch.position, Vector2f()) > 1e-10f)
            touch.deltaPosition = touch.deltaPosition + (position - touch.position);
        touch.position = position;
        if (target->timeStamp != 0)
            touch.deltaTime += static_cast<float>(static_cast<double>(time - target->timeStamp) / 1000000.0);
        target->timeStamp = time;
        target->lastFrame = frame;
        return;
    }

    TouchRecord* record = reuse;
    if (record == nullptr)
    {
        // Slot and finger id are chosen separately and can differ, because MoveToLowestFreeId
        // changes ids without moving records. With none left, the contact is ignored.
        int32_t id = LowestFreeId();
        for (TouchRecord& candidate : m_Records)
            if (!IsUsed(candidate))
            {
                record = &candidate;
                break;
            }
        if (record == nullptr || id >= kMaxTouches)
            return;
        Empty(*record);
        record->touch.fingerId = id;
        m_UsedIds |= 1u << id;
    }
    Touch& touch = record->touch;
    touch.tapCount = previousTaps + 1;
    record->platformKey = key;
    touch.position = position;
    touch.rawPosition = position;
    touch.pressure = 1.0f;
    touch.maximumPossiblePressure = 1.0f;
    touch.radius = touch.radiusVariance = touch.altitudeAngle = touch.azimuthAngle = 0.0f;
    touch.phase = kTouchBegan;
    record->beginFrame = frame;
    record->lastFrame = frame;
    record->timeStamp = time;
    MoveToLowestFreeId(*record);
}

// Down, up and down again with one key in one frame leaves a record with tapCount 1 and a pending
// ending, and a live one with tapCount 2. If they are close enough, the first is expired and the
// second takes the lowest free id. If the second has ended too, both stay.
void TouchTracker::MergeSameFrameTaps()
{
    for (TouchRecord& tap : m_Records)
    {
        if (!IsUsed(tap) || tap.beginFrame != m_Frame || tap.lastFrame != m_Frame || !IsEnding(tap.pendingPhase) ||
            IsEnding(tap.touch.phase))
            continue;
        TouchRecord* next = nullptr;
        for (TouchRecord& other : m_Records)
            if (&other != &tap && IsUsed(other) && other.beginFrame == m_Frame && other.lastFrame == m_Frame &&
                other.platformKey == tap.platformKey && other.touch.tapCount > tap.touch.tapCount && !HasEnded(other) &&
                IsTapCandidate(tap, other.timeStamp, other.touch.position))
            {
                next = &other;
                break;
            }
        if (next != nullptr)
        {
            tap.pendingPhase = 0;
            Expire(tap);
            MoveToLowestFreeId(*next);
        }
        else
            MoveToLowestFreeId(tap);
    }
}

void TouchTracker::NextFrame()
{
    ++m_Frame;
    for (TouchRecord& record : m_Records)
    {
        // Skipping an ended touch leaves its lastFrame behind, which hides it while its slot still
        // serves tap counting.
        if (!IsUsed(record) || IsEnding(record.touch.phase))
            continue;
        record.touch.deltaPosition = Vector2f();
        record.touch.deltaTime = 0.0f;
        record.lastFrame = m_Frame;
        if (IsEnding(record.pendingPhase))
        {
            record.touch.phase = record.pendingPhase;
            record.pendingPhase = 0;
        }
        else
            record.touch.phase = kTouchStationary;
    }
}

int32_t TouchTracker::GetTouchCount() const
{
    int32_t count = 0;
    for (const TouchRecord& record : m_Records)
        count += IsUsed(record) && record.lastFrame == m_Frame;
    return count;
}

bool TouchTracker::GetTouch(int32_t n, Touch& out) const
{
    for (const TouchRecord& record : m_Records)
    {
        if (!IsUsed(record) || record.lastFrame != m_Frame)
            continue;
        // n counts down over visible records only; out stays untouched when there are too few.
        if (n-- == 0)
        {
            out = record.touch;
            return true;
        }
    }
    return false;
}

// Looks at the visible phase only, so a touch whose ending is held back still counts until
// NextFrame applies it.
int32_t TouchTracker::GetActiveTouchCount() const
{
    int32_t count = 0;
    for (const TouchRecord& record : m_Records)
        count += IsUsed(record) && !IsEnding(record.touch.phase);
    return count;
}

TouchTracker* GetInputTouchTracker()
{
    return g_InputTouchTracker;
}

void SetInputTouchTracker(TouchTracker* tracker)
{
    g_InputTouchTracker = tracker;
}
