#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/SerializedFile/CacheWriter.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Support/LogCapture.h"

namespace
{
// The clock the manager reads: set by the test, or advancing by a fixed step
// on every reading.
double s_Now = 0.0;
double s_Tick = 0.0;
std::vector<uint32_t> s_Sleeps;

double FakeClock()
{
    const double now = s_Now;
    s_Now += s_Tick;
    return now;
}

void RecordSleep(uint32_t milliseconds)
{
    s_Sleeps.push_back(milliseconds);
}

class TimeManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Now = 100.0;
        s_Tick = 0.0;
        s_Sleeps.clear();
        SetTimeManagerClock(&FakeClock);
        m_PreviousSleep = SetThreadSleepHook(&RecordSleep);
        m_Time = new TimeManager(kMemBaseObject, kObjectCreateCallerRegisters);
        m_Time->Reset();
        m_Time->ResetTime(true);
    }
    void TearDown() override
    {
        delete m_Time;
        SetThreadSleepHook(m_PreviousSleep);
        SetTimeManagerClock(nullptr);
    }

    // One frame that took `seconds` of clock time; answers the fixed steps.
    int Frame(double seconds)
    {
        s_Now += seconds;
        m_Time->Update();
        int steps = 0;
        while (m_Time->StepFixedTime())
            ++steps;
        return steps;
    }

    TimeManager* m_Time = nullptr;
    ThreadSleepHook m_PreviousSleep = nullptr;
};

TEST_F(TimeManagerTest, FrameAdvanceFollowsTheClockWithinItsLimits)
{
    // First frame after a reset: no advance, the nominal delta, one fixed
    // step at fixed time 0.
    EXPECT_EQ(Frame(0.5), 1);
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.02f);
    EXPECT_EQ(m_Time->GetFixedTime(), 0.0);
    EXPECT_EQ(m_Time->GetFrameCount(), 1);

    // Second frame: the resynchronising nominal step.
    EXPECT_EQ(Frame(0.5), 1);
    EXPECT_EQ(m_Time->GetCurTime(), static_cast<double>(0.02f));

    // A 5 s frame is cut to the maximum delta; the next frame measures from
    // the end of that update.
    Frame(5.0);
    const double afterLong = static_cast<double>(0.02f) + 1.0f / 3.0f;
    EXPECT_EQ(m_Time->GetCurTime(), afterLong);
    EXPECT_EQ(m_Time->GetDeltaTime(), static_cast<float>(afterLong - static_cast<double>(0.02f)));
    Frame(0.1);
    EXPECT_NEAR(m_Time->GetCurTime(), afterLong + 0.1, 1e-9);

    // Time scale 1 takes the raw clock time exactly.
    const double raw = m_Time->GetCurTime() + 0.0123456789;
    Frame(0.0123456789);
    EXPECT_NEAR(m_Time->GetCurTime(), raw, 1e-12) << "the step is not rounded to single precision";

    // A step under the minimum adds 0.00001 x scale.
    m_Time->SetTimeScale(2.0f);
    const double before = m_Time->GetCurTime();
    Frame(0.0);
    EXPECT_EQ(m_Time->GetCurTime(), before + 2.0 * static_cast<double>(0.00001f));

    // A scaled step is converted to single precision before scaling.
    const double scaledBefore = m_Time->GetCurTime();
    Frame(0.1);
    EXPECT_EQ(m_Time->GetCurTime(), scaledBefore + static_cast<double>(static_cast<float>(0.1)) * 2.0);
}

TEST_F(TimeManagerTest, ScaleZeroStandsStillWithUnitInverseDelta)
{
    Frame(0.1);
    Frame(0.1);
    m_Time->SetTimeScale(0.0f);
    const double frozen = m_Time->GetCurTime();
    for (double seconds : {0.5, 0.0, 10.0})
    {
        EXPECT_EQ(Frame(seconds), 0);
        EXPECT_EQ(m_Time->GetCurTime(), frozen);
        EXPECT_EQ(m_Time->GetDeltaTime(), 0.0f);
        EXPECT_EQ(m_Time->GetInvDeltaTime(), 1.0f);
    }
}

TEST_F(TimeManagerTest, CaptureRateAdvancesExactlyAndIgnoresSkip)
{
    m_Time->SetTimeScale(2.0f);
    m_Time->SetCaptureFrameRate(30);
    // The reset armed skip-next-update: capturing advances anyway.
    Frame(3.0);
    EXPECT_EQ(m_Time->GetCurTime(), (1.0 / 30.0f) * 2.0);
    Frame(0.0);
    EXPECT_EQ(m_Time->GetCurTime(), 2.0 * ((1.0 / 30.0f) * 2.0));
}

TEST_F(TimeManagerTest, LevelLoadGivesOneStillFrameThenTheNominalStep)
{
    Frame(0.1);
    Frame(0.1);
    Frame(0.1);
    m_Time->MarkLevelLoaded();
    EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), 0.0);
    const double loaded = m_Time->GetCurTime();
    Frame(0.3);
    EXPECT_EQ(m_Time->GetCurTime(), loaded);
    EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), 0.0);
    Frame(0.3);
    EXPECT_EQ(m_Time->GetCurTime(), loaded + static_cast<double>(0.02f));
}

TEST_F(TimeManagerTest, FixedStepsCoverTheFrameTimeInFullSteps)
{
    Frame(0.1);
    Frame(0.1);
    // From 0.02 to 0.12: the fixed time catches up in five whole steps.
    EXPECT_EQ(Frame(0.1), 5);
    EXPECT_TRUE(m_Time->GetFixedTime() <= m_Time->GetFrameTime());
    EXPECT_GT(m_Time->GetFixedTime() + m_Time->GetFixedDeltaTime(), m_Time->GetFrameTime());
    EXPECT_FALSE(m_Time->IsInFixedStep());
    EXPECT_EQ(m_Time->GetCurTime(), m_Time->GetFrameTime()) << "the last turn restores the frame record";

    // Inside a step the queries read the fixed record.
    s_Now += 0.05;
    m_Time->Update();
    ASSERT_TRUE(m_Time->IsFixedStepDue());
    ASSERT_TRUE(m_Time->StepFixedTime());
    EXPECT_TRUE(m_Time->IsInFixedStep());
    EXPECT_EQ(m_Time->GetCurTime(), m_Time->GetFixedTime());
    EXPECT_EQ(m_Time->GetDeltaTime(), m_Time->GetFixedDeltaTime());
}

TEST_F(TimeManagerTest, SettersValidateScaleAndClampTheFixedStep)
{
    LogCapture log;
    const char* kScaleError = "Time.timeScale is out of range. Needs to be between 0 and 100.";
    struct ScaleCase
    {
        float value;
        bool accepted;
    };
    for (ScaleCase c : {ScaleCase{100.0f, true}, ScaleCase{100.5f, false}, ScaleCase{-0.1f, false},
                        ScaleCase{0.0f, true}, ScaleCase{std::numeric_limits<float>::quiet_NaN(), false}})
    {
        m_Time->SetTimeScale(0.5f);
        const int before = log.Count(kScaleError);
        m_Time->SetTimeScale(c.value);
        EXPECT_EQ(m_Time->GetTimeScale(), c.accepted ? c.value : 0.5f) << c.value;
        EXPECT_EQ(log.Count(kScaleError), before + (c.accepted ? 0 : 1)) << c.value;
    }

    struct StepCase
    {
        float value;
        float step;
    };
    for (StepCase c : {StepCase{0.0f, 0.0001f}, StepCase{50.0f, 10.0f}, StepCase{0.05f, 0.05f}})
    {
        m_Time->SetFixedDeltaTime(c.value);
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), c.step) << c.value;
    }
    m_Time->Reset();
    m_Time->SetFixedDeltaTime(0.5f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.5f);
    EXPECT_EQ(m_Time->GetMaximumParticleDeltaTime(), 0.03f) << "left to the consistency check";
    m_Time->SetMaximumParticleDeltaTime(0.1f);
    EXPECT_EQ(m_Time->GetMaximumParticleDeltaTime(), 0.5f);
}

TEST_F(TimeManagerTest, SerializedSettingsRoundTripAndLoadedValuesAreMadeConsistent)
{
    m_Time->SetFixedDeltaTime(0.05f);
    m_Time->SetMaximumDeltaTime(0.25f);
    m_Time->SetTimeScale(3.0f);
    m_Time->SetMaximumParticleDeltaTime(0.07f);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    BufferedFileWriter& cursor = writer.Init(0);
    cursor.InitWrite(backend);
    m_Time->TransferWrite(writer);
    ASSERT_TRUE(cursor.CompleteWriting());
    ASSERT_EQ(bytes.size(), 16u) << "four floats, nothing else";
    float words[4];
    std::memcpy(words, bytes.data(), sizeof(words));
    EXPECT_EQ(words[0], 0.05f);
    EXPECT_EQ(words[1], 0.25f);
    EXPECT_EQ(words[2], 3.0f);
    EXPECT_EQ(words[3], 0.07f);

    // Stored values out of range: a zero step and NaN scale.
    words[0] = 0.0f;
    words[2] = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(bytes.data(), words, sizeof(words));
    TimeManager copy(kMemBaseObject, kObjectCreateCallerRegisters);
    MemoryCacheReader source(bytes);
    BinaryStreamReader binary(0);
    binary.GetCachedReader().InitRead(source, 0, bytes.size());
    copy.TransferRead(binary);
    binary.GetCachedReader().End();
    LogCapture log;
    copy.CheckConsistency();
    copy.AwakeAfterLoad(0);
    EXPECT_EQ(copy.GetFixedDeltaTime(), 0.0001f);
    EXPECT_EQ(copy.GetMaximumDeltaTime(), 0.25f);
    EXPECT_EQ(copy.GetTimeScale(), 1.0f);
    EXPECT_EQ(log.Count("Time.timeScale is out of range"), 1);
}

TEST_F(TimeManagerTest, ClusterRecordIsExactAndRoundTrips)
{
    Frame(0.1);
    Frame(0.1);
    Frame(0.2);
    m_Time->SetTimeScale(1.5f);
    m_Time->SetCaptureFrameRate(24);
    m_Time->MarkLevelLoaded();

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BufferedFileWriter writer;
    writer.InitWrite(backend);
    m_Time->WriteClusterState(writer);
    ASSERT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(bytes.size(), 177u);

    // Field positions: three flags, four int32, five doubles, two flags, three
    // floats, the stamp (81 bytes), then three time records of 32 bytes.
    int32_t frameCount;
    std::memcpy(&frameCount, bytes.data() + 3, 4);
    EXPECT_EQ(frameCount, 3);
    int32_t capture;
    std::memcpy(&capture, bytes.data() + 15, 4);
    EXPECT_EQ(capture, 24);
    EXPECT_EQ(bytes[0], 1) << "skip-next-update armed by the level load";
    float scale;
    std::memcpy(&scale, bytes.data() + 19 + 40 + 2, 4);
    EXPECT_EQ(scale, 1.5f);
    double frameTime;
    std::memcpy(&frameTime, bytes.data() + 81, 8);
    EXPECT_EQ(frameTime, m_Time->GetFrameTime());

    TimeManager copy(kMemBaseObject, kObjectCreateCallerRegisters);
    MemoryCacheReader source(bytes);
    BufferedFileReader reader;
    reader.InitRead(source, 0, bytes.size());
    copy.ReadClusterState(reader);
    reader.End();
    uint8_t original[kTimeClusterStateSize];
    uint8_t copied[kTimeClusterStateSize];
    m_Time->EncodeClusterState(original);
    copy.EncodeClusterState(copied);
    EXPECT_EQ(std::memcmp(original, copied, sizeof(original)), 0);
    EXPECT_EQ(copy.GetTimeSinceLevelLoad(), m_Time->GetTimeSinceLevelLoad());

    // A short record changes nothing.
    TimeManager untouched(kMemBaseObject, kObjectCreateCallerRegisters);
    uint8_t fresh[kTimeClusterStateSize];
    untouched.EncodeClusterState(fresh);
    LogCapture log;
    BufferedFileReader shortReader;
    shortReader.InitRead(source, 0, bytes.size() - 1);
    untouched.ReadClusterState(shortReader);
    shortReader.End();
    untouched.EncodeClusterState(copied);
    EXPECT_EQ(std::memcmp(fresh, copied, sizeof(fresh)), 0);
    EXPECT_EQ(log.Count("cluster time state is truncated"), 1);
}

TEST_F(TimeManagerTest, FrameRateWaitSleepsSpinsAndAdvancesThePlannedStart)
{
    // The first wait only takes the stamp: no limit.
    m_Time->SyncToTargetFrameRate(-1.0f);
    const double start = s_Now;
    EXPECT_EQ(m_Time->GetFrameSyncStamp(), start);

    // 5 ms into a 60 fps frame: sleeps the rest in whole milliseconds, spins
    // on the clock, then the stamp moves by exactly one frame.
    s_Now = start + 0.005;
    s_Tick = 0.0005;
    m_Time->SyncToTargetFrameRate(60.0f);
    const double frame = 1.0 / 60.0f - 0.0001;
    EXPECT_EQ(m_Time->GetFrameSyncStamp(), start + frame);
    ASSERT_EQ(s_Sleeps.size(), 1u);
    EXPECT_EQ(s_Sleeps[0], static_cast<uint32_t>((frame - 0.005) * 1000.0));

    // A frame longer than the target takes the clock and does not sleep.
    s_Tick = 0.0;
    s_Now = m_Time->GetFrameSyncStamp() + 0.5;
    m_Time->SyncToTargetFrameRate(60.0f);
    EXPECT_EQ(m_Time->GetFrameSyncStamp(), s_Now);
    EXPECT_EQ(s_Sleeps.size(), 1u);

    // A stopped clock ends the spin at its reading.
    s_Now += 0.001;
    m_Time->SyncToTargetFrameRate(60.0f);
    EXPECT_EQ(m_Time->GetFrameSyncStamp(), s_Now);
    EXPECT_EQ(s_Sleeps.size(), 2u);
}

TEST(TimeManagerFunctions, InverseDeltaTimeGuardsTinySteps)
{
    EXPECT_EQ(InverseDeltaTime(0.5f), 2.0f);
    EXPECT_EQ(InverseDeltaTime(0.00001f), 1.0f);
    EXPECT_EQ(InverseDeltaTime(0.0f), 1.0f);
    EXPECT_EQ(InverseDeltaTime(-1.0f), 1.0f);
}
} // namespace
