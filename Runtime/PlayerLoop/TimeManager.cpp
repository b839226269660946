/*
 * Turns clock readings into the frame time, cuts that into fixed steps and holds the frame rate by
 * sleeping and then spinning. Update moves the frame record and copies it to the active one;
 * StepFixedTime then moves the fixed record towards it, making the fixed record active for each
 * step and restoring the frame record when it returns false. The clock offset ties game time to
 * the clock and is rebased on each completed advance, so scaling, capping or resynchronising never
 * comes back as a jump. The cluster functions copy this whole state to and from a packed byte
 * record.
 */
#include "Runtime/PlayerLoop/TimeManager.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/SerializedFile/CacheWriter.h"

namespace
{
// Single-precision constants widened to double, as the frame advance uses them.
const double kNominalStep = static_cast<double>(0.02f);
const double kMinimumStep = static_cast<double>(0.00001f);
const double kSmoothingDecay = static_cast<double>(0.8f);
const double kSmoothingGain = static_cast<double>(0.2f);
const float kUnitScaleTolerance = 0.000001f;
const float kMinimumFixedTimestep = 0.0001f;
const float kMaximumFixedTimestep = 10.0f;
const float kMaximumTimeScale = 100.0f;
// Spin readings between two checks for a stopped clock.
const int kStoppedClockCheckInterval = 1000;

// CLOCK_MONOTONIC does not jump when the wall clock is set, so differences between two readings
// stay usable as elapsed time.
double MonotonicClock()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

TimeManagerClock s_Clock = &MonotonicClock;

// NaN gives the minimum: a NaN step would never end the fixed-step sub-loop.
float ClampFixedTimestep(float step)
{
    if (!(step >= kMinimumFixedTimestep))
        return kMinimumFixedTimestep;
    return step > kMaximumFixedTimestep ? kMaximumFixedTimestep : step;
}

// NaN fails the first comparison and positive infinity the second, so neither needs a test of its
// own.
bool IsValidTimeScale(float scale)
{
    return scale >= 0.0f && scale <= kMaximumTimeScale;
}

// Appends or takes the raw bytes of each field in record order.
class RecordCursor
{
public:
    explicit RecordCursor(uint8_t* bytes) : m_Bytes(bytes) {}
    template<class T>
    void Put(const T& value)
    {
        // memcpy is needed because the record is packed: after three flag bytes the first 32-bit
        // counter starts at offset 3, which is unaligned. The cursor checks no bounds; the buffer
        // must hold the whole record.
        std::memcpy(m_Bytes + m_Offset, &value, sizeof(T));
        m_Offset += sizeof(T);
    }
    template<class T>
    void Take(T& value)
    {
        std::memcpy(&value, m_Bytes + m_Offset, sizeof(T));
        m_Offset += sizeof(T);
    }
    size_t GetOffset() const { return m_Offset; }

private:
    uint8_t* m_Bytes;
    size_t m_Offset = 0;
};

} // namespace

void SetTimeManagerClock(TimeManagerClock clock)
{
    s_Clock = clock != nullptr ? clock : &MonotonicClock;
}

double ReadTimeManagerClock()
{
    return s_Clock();
}

float InverseDeltaTime(float dt)
{
    return dt > 0.00001f ? 1.0f / dt : 1.0f;
}

TimeManager::TimeManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // Must come before ResetTime, which divides by this step; the record's initial delta is 0.
    m_FixedTime.deltaTime = 0.02f;
    ResetTime(IsPlayModeActive());
}

ORVEX_IMPLEMENT_CLASS(TimeManager, 5)
IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

TimeManager* GetTimeManagerPtr()
{
    Object* manager = GetManagerFromTable(kTimeManagerSlot);
    if (manager == nullptr || !manager->IsDerivedFrom(TimeManager::GetTypeStatic()))
        return nullptr;
    return static_cast<TimeManager*>(manager);
}

TimeManager& GetTimeManager()
{
    return *GetTimeManagerPtr();
}

void TimeManager::Reset()
{
    // Only the four stored settings go back to their defaults here; the running times, flags and
    // counters belong to ResetTime.
    SetFixedTimestepRecord(0.02f);
    m_MaximumTimestep = 1.0f / 3.0f;
    m_TimeScale = 1.0f;
    m_MaximumParticleTimestep = 0.03f;
}

void TimeManager::CheckConsistency()
{
    // The step is clamped first because both maxima are then compared with it. A stored step of 0
    // becomes 0.0001, and a maximum of 0.00005 is raised to that.
    SetFixedTimestepRecord(ClampFixedTimestep(m_FixedTime.deltaTime));
    const float step = m_FixedTime.deltaTime;
    // A NaN maximum would bound no frame's time: it becomes the step too.
    if (!(m_MaximumTimestep >= step))
        m_MaximumTimestep = step;
    if (!(m_MaximumParticleTimestep >= step))
        m_MaximumParticleTimestep = step;
    // A stored scale the setter would refuse (NaN, infinity) would make the
    // frame time unbounded and the fixed-step sub-loop endless.
    if (!IsValidTimeScale(m_TimeScale))
    {
        ORVEX_ERROR("Time.timeScale is out of range. Needs to be between 0 and 100.");
        m_TimeScale = 1.0f;
    }
}

void TimeManager::AwakeAfterLoad(int32_t awakeMode)
{
    (void)awakeMode;
    SetFixedTimestepRecord(m_FixedTime.deltaTime);
}

// Takes the step as given; CheckConsistency and SetFixedDeltaTime clamp it before calling. The
// smoothed delta equals the step because fixed steps do not vary.
void TimeManager::SetFixedTimestepRecord(float step)
{
    m_FixedTime.deltaTime = step;
    m_FixedTime.smoothDeltaTime = step;
    m_FixedTime.invDeltaTime = 1.0f / step;
}

void TimeManager::ResetTime(bool playing)
{
    m_FrameTime.curTime = 0.0;
    m_FrameTime.lastTime = 0.0;
    // The first update normally returns before touching the records, so during that frame readers
    // see this nominal delta although no time has passed.
    m_FrameTime.deltaTime = playing ? 0.02f : 0.0f;
    m_FrameTime.invDeltaTime = playing ? 50.0f : 0.0f;
    m_FrameTime.smoothDeltaTime = 0.0f;
    m_FrameTime.smoothingWeight = 0.0f;
    m_FixedTime.curTime = 0.0;
    m_FixedTime.lastTime = 0.0;
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;
    m_ActiveTime = m_FrameTime;
    m_SkipNextUpdate = true;
    m_Resynchronize = true;
    m_FirstFixedStep = true;
    m_FrameCount = 0;
    m_RenderedFrameCount = 0;
    const double now = ReadTimeManagerClock();
    // Ties game time 0 to this reading. One reading serves both stamps, so scaled and unscaled
    // time start together.
    m_ClockOffset = now;
    m_StartStamp = now;
    m_LevelLoadOffset = 0.0;
    m_CaptureFrameRate = 0;
    m_UnscaledTime = 0.0;
    m_UnscaledDeltaTime = 0.0;
}

void TimeManager::MarkLevelLoaded()
{
    // The negated time makes GetTimeSinceLevelLoad start at 0: loaded at 12.5, the offset is -12.5
    // and an active time of 14 reads as 1.5.
    m_LevelLoadOffset = -m_FrameTime.curTime;
    m_SkipNextUpdate = true;
    m_Resynchronize = true;
}

void TimeManager::SetPause(bool paused)
{
    (void)paused;
    // Set for pausing and resuming alike. Without it, the real time that passed around the change
    // would count as elapsed time in the next advance, up to the maximum timestep.
    m_Resynchronize = true;
}

void TimeManager::Update()
{
    // Counted before any early return, so frames that advance no time still have a number of their
    // own.
    ++m_FrameCount;
    ++m_RenderedFrameCount;
    if (m_UpdateSuspended)
        return;

    const double now = ReadTimeManagerClock();
    // The game time this frame would have if it had run at scale 1 since the last completed
    // advance.
    const double raw = now - m_ClockOffset;
    const double unscaled = now - m_StartStamp;
    // Unscaled time is updated ahead of the skip below and sees neither the scale nor the maximum
    // timestep.
    m_UnscaledDeltaTime = unscaled - m_UnscaledTime;
    m_UnscaledTime = unscaled;

    const double current = m_FrameTime.curTime;
    const double scale = m_TimeScale;
    double newTime;
    if (m_CaptureFrameRate > 0)
    {
        // Capturing ignores the clock: a rate of 25 at scale 1 adds 0.04 per frame however long
        // the frame took. As this branch is tested first, a pending skip stays armed until
        // capturing ends.
        newTime = current + (1.0 / static_cast<float>(m_CaptureFrameRate)) * scale;
    }
    else if (m_SkipNextUpdate)
    {
        // Returns with m_Resynchronize still set if it was armed too, so after a reset or level
        // load the next frame takes the nominal step instead of the loading time.
        m_SkipNextUpdate = false;
        return;
    }
    else if (m_Resynchronize)
    {
        newTime = current + kNominalStep * scale;
    }
    else
    {
        // Real seconds since the last completed advance. The limits apply to this value before
        // scaling: with a maximum of 1/3 and a scale of 2, a one-second hitch advances the time by
        // about 0.667. At scale 1 the clock-based time is taken directly, so no rounding builds up
        // from adding deltas.
        const double elapsed = raw - current;
        if (elapsed > m_MaximumTimestep)
            newTime = current + scale * m_MaximumTimestep;
        else if (elapsed < kMinimumStep)
            newTime = current + scale * kMinimumStep;
        else if (std::fabs(static_cast<float>(scale - 1.0)) <= kUnitScaleTolerance)
            newTime = raw;
        else
            newTime = current + static_cast<double>(static_cast<float>(elapsed)) * scale;
    }

    m_FrameTime.lastTime = current;
    m_FrameTime.curTime = newTime;
    m_FrameTime.deltaTime = static_cast<float>(newTime - current);
    const float delta = m_FrameTime.deltaTime;
    m_FrameTime.invDeltaTime = delta > 0.00001f ? static_cast<float>(1.0 / delta) : 1.0f;

    // The weight climbs towards 1 (0.2, 0.36, 0.488, ...), so the gain falls from 1 towards 0.2.
    // The first frame after a zero weight therefore takes its own delta entirely, the second about
    // 56 percent of its delta, and later ones settle into a slow average.
    const float weight =
        static_cast<float>(static_cast<float>(m_FrameTime.smoothingWeight * kSmoothingDecay) + kSmoothingGain);
    m_FrameTime.smoothingWeight = weight;
    const float gain = static_cast<float>(kSmoothingGain / weight);
    m_FrameTime.smoothDeltaTime = static_cast<float>((1.0 - gain) * m_FrameTime.smoothDeltaTime + delta * gain);

    m_ActiveTime = m_FrameTime;
    // Rebased so that the next raw value is curTime plus the real time since now. With curTime 5
    // at reading 105 the offset is 100, and reading 105.016 gives 5.016. Without this, time cut
    // off by the maximum would return in the next frame.
    m_ClockOffset = now - m_FrameTime.curTime;
    if (m_Resynchronize)
    {
        m_Resynchronize = false;
        // Cleared after the copy to the active record; the next advance then starts the smoothing
        // afresh and the nominal step leaves no trace in it.
        m_FrameTime.smoothingWeight = 0.0f;
    }
}

bool TimeManager::IsFixedStepDue() const
{
    // The same condition that StepFixedTime tests in negated form; the two must change together.
    return m_FixedTime.curTime + m_FixedTime.deltaTime <= m_FrameTime.curTime || m_FirstFixedStep;
}

bool TimeManager::StepFixedTime()
{
    // With a step of 0.02 and a frame time of 0.05, steps run at 0, 0.02 and 0.04 after a reset;
    // 0.06 lies beyond the frame and ends the loop. The remaining 0.01 is carried into the next
    // frame.
    const double next = m_FixedTime.curTime + m_FixedTime.deltaTime;
    if (next > m_FrameTime.curTime && !m_FirstFixedStep)
    {
        m_ActiveTime = m_FrameTime;
        m_InFixedStep = false;
        return false;
    }
    m_FixedTime.lastTime = m_FixedTime.curTime;
    // The first step runs at the current fixed time without advancing it, even when the frame time
    // is still 0.
    if (!m_FirstFixedStep)
        m_FixedTime.curTime = next;
    m_ActiveTime = m_FixedTime;
    m_FirstFixedStep = false;
    m_InFixedStep = true;
    return true;
}

void TimeManager::SyncToTargetFrameRate(float targetFrameRate, int32_t mode)
{
    (void)mode;
    const double now = ReadTimeManagerClock();
    if (targetFrameRate <= 0.0f)
    {
        m_FrameSyncStamp = now;
        return;
    }
    // For a target of 60 this is about 0.01657 seconds. Above 10000 it turns negative, and the
    // comparison with the elapsed time then returns without waiting.
    const double frame = 1.0 / targetFrameRate - 0.0001;
    if (std::fabs(static_cast<float>(static_cast<float>(now) - static_cast<float>(m_FrameSyncStamp))) <=
            kUnitScaleTolerance &&
        IsInteractive())
    {
        m_FrameSyncStamp = now;
        return;
    }
    const double elapsed = now - m_FrameSyncStamp;
    if (frame <= elapsed)
    {
        m_FrameSyncStamp = now;
        return;
    }
    // The sleep covers the bulk of the wait; the loop below covers whatever is left if it wakes
    // early.
    ThreadSleep(frame - elapsed);

    double reading = ReadTimeManagerClock();
    double checkpoint = reading;
    int readings = 0;
    while (reading - m_FrameSyncStamp < frame)
    {
        reading = ReadTimeManagerClock();
        if (++readings == kStoppedClockCheckInterval)
        {
            // A clock that has not moved over 1000 readings would keep this loop running forever,
            // so the wait is given up.
            if (reading == checkpoint)
            {
                m_FrameSyncStamp = reading;
                return;
            }
            checkpoint = reading;
            readings = 0;
        }
    }
    // Advances by the ideal frame length, not to the last reading, so an oversleep shortens the
    // next wait instead of adding up.
    m_FrameSyncStamp += frame;
}

void TimeManager::SetTimeScale(float scale)
{
    if (!IsValidTimeScale(scale))
    {
        ORVEX_ERROR("Time.timeScale is out of range. Needs to be between 0 and 100.");
        return;
    }
    m_TimeScale = scale;
}

void TimeManager::SetFixedDeltaTime(float step)
{
    step = ClampFixedTimestep(step);
    SetFixedTimestepRecord(step);
    if (m_MaximumTimestep < step)
        m_MaximumTimestep = step;
}

void TimeManager::SetMaximumDeltaTime(float value)
{
    // A smaller value is lifted to the fixed step: with a step of 0.02, 0.01 is stored as 0.02.
    m_MaximumTimestep = value < m_FixedTime.deltaTime ? m_FixedTime.deltaTime : value;
}

void TimeManager::SetMaximumParticleDeltaTime(float value)
{
    m_MaximumParticleTimestep = value < m_FixedTime.deltaTime ? m_FixedTime.deltaTime : value;
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return ReadTimeManagerClock() - m_StartStamp;
}

void TimeManager::SetTime(double fixedTime, double frameTime, double curTime, int32_t frameCount)
{
    // Only current times change. The deltas and the clock offset stay, so an ordinary Update
    // afterwards still measures the clock against the old offset.
    m_FixedTime.curTime = fixedTime;
    m_FrameTime.curTime = frameTime;
    m_ActiveTime.curTime = curTime;
    m_FrameCount = frameCount;
}

void TimeManager::SetDeltaTime(float deltaTime, float smoothDeltaTime)
{
    // Lasts only until Update or StepFixedTime next copies a record over the active one.
    m_ActiveTime.deltaTime = deltaTime;
    m_ActiveTime.smoothDeltaTime = smoothDeltaTime;
    m_ActiveTime.invDeltaTime = InverseDeltaTime(deltaTime);
}

// This order is the record format for both encoding and decoding. The sizes add up to 177: 5 flag
// bytes, 4 integers (16), 6 doubles (48), 3 floats (12) and three time records of 32 bytes (96). A
// changed field must be matched in kTimeClusterStateSize.
template<class Self, class Visit>
void TimeManager::VisitClusterState(Self& self, Visit&& visit)
{
    visit(self.m_SkipNextUpdate);
    visit(self.m_Resynchronize);
    visit(self.m_FirstFixedStep);
    visit(self.m_FrameCount);
    visit(self.m_RenderedFrameCount);
    visit(self.m_Reserved);
    visit(self.m_CaptureFrameRate);
    visit(self.m_ClockOffset);
    visit(self.m_StartStamp);
    visit(self.m_LevelLoadOffset);
    visit(self.m_UnscaledTime);
    visit(self.m_UnscaledDeltaTime);
    visit(self.m_UpdateSuspended);
    visit(self.m_InFixedStep);
    visit(self.m_TimeScale);
    visit(self.m_MaximumTimestep);
    visit(self.m_MaximumParticleTimestep);
    visit(self.m_FrameSyncStamp);
    for (auto* holder : {&self.m_FrameTime, &self.m_FixedTime, &self.m_ActiveTime})
    {
        visit(holder->curTime);
        visit(holder->lastTime);
        visit(holder->deltaTime);
        visit(holder->smoothDeltaTime);
        visit(holder->smoothingWeight);
        visit(holder->invDeltaTime);
    }
}

void TimeManager::EncodeClusterState(uint8_t (&record)[kTimeClusterStateSize]) const
{
    RecordCursor out(record);
    // Flags travel as one byte each.
    VisitClusterState(*this, [&out]<class T>(const T& value) {
        if constexpr (std::is_same_v<T, bool>)
            out.Put(static_cast<uint8_t>(value));
        else
            out.Put(value);
    });
    ORVEX_ASSERT(out.GetOffset() == kTimeClusterStateSize);
}

void TimeManager::DecodeClusterState(const uint8_t (&record)[kTimeClusterStateSize])
{
    // The cast only satisfies the cursor's shared pointer type; Take does not write to the record.
    RecordCursor in(const_cast<uint8_t*>(record));
    // Any non-zero flag byte reads as set.
    VisitClusterState(*this, [&in]<class T>(T& value) {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte;
            in.Take(byte);
            value = byte != 0;
        }
        else
            in.Take(value);
    });
}

void TimeManager::WriteClusterState(BufferedFileWriter& writer) const
{
    uint8_t record[kTimeClusterStateSize];
    EncodeClusterState(record);
    writer.Write(record, sizeof(record));
}

void TimeManager::ReadClusterState(BufferedFileReader& reader)
{
    uint8_t record[kTimeClusterStateSize];
    if (reader.GetBytesLeftInRange() < sizeof(record))
    {
        ORVEX_ERROR("The cluster time state is truncated (%u of %u bytes); the time state is kept.",
                    static_cast<unsigned>(reader.GetBytesLeftInRange()), static_cast<unsigned>(sizeof(record)));
        return;
    }
    // Read into a local buffer first, so a failed read returns before any field of the time state
    // is overwritten.
    reader.Read(record, sizeof(record));
    if (reader.HasFailed())
        return;
    DecodeClusterState(record);
}
