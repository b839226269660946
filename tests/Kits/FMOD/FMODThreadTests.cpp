/*
 * Runs the mixer on its own real-time thread and checks what the calling thread may rely on while
 * blocks are being mixed. The fixture starts a system in real-time mode, and the tests then attach
 * units whose callbacks report back through atomics that the test thread polls. A test waits until
 * a unit has been read, detaches or releases it, and then watches whether reads still arrive. The
 * last test changes settings from the caller's side while the mixer runs. Units point at locals of
 * the tests, so they are released before those locals go out of scope.
 */
#include <chrono>
#include <thread>

#include "FMODTestSupport.h"

using namespace fmodtest;

namespace
{
// Shared by the mixer, which runs the callbacks, and the test thread, which polls, hence the
// atomics.
struct SleepyUnit
{
    std::atomic<bool> inRead{false};
    std::atomic<int> reads{0};
    // Grows by 1 for a read begun after release and by 1000 for a release during a read, so 1002
    // means one overlap and two late reads.
    std::atomic<int> afterRelease{0};
    std::atomic<bool> released{false};
};

FMOD::Result SleepyCreate(FMOD::DSPState* state)
{
    return state->instance->getUserData(&state->pluginData);
}

FMOD::Result SleepyRead(FMOD::DSPState* state, float*, float* out, uint32_t length, int32_t, int32_t channels)
{
    SleepyUnit* unit = static_cast<SleepyUnit*>(state->pluginData);
    if (unit->released.load())
        unit->afterRelease.fetch_add(1);
    unit->inRead.store(true);
    // Stretches the read so that a release is likely to meet it: a block of 256 frames lasts about
    // 5.3 ms at 48000 Hz, and this sleep fills most of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(channels); ++i)
        out[i] = 0.0f;
    // Counted while inRead is still set, so a test that polls the count can go on to release with
    // the callback not yet finished.
    unit->reads.fetch_add(1);
    unit->inRead.store(false);
    return FMOD::kResultOK;
}

FMOD::Result SleepyRelease(FMOD::DSPState* state)
{
    SleepyUnit* unit = static_cast<SleepyUnit*>(state->pluginData);
    if (unit->inRead.load())
        unit->afterRelease.fetch_add(1000);
    unit->released.store(true);
    return FMOD::kResultOK;
}

class FMODMixerThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FMODKitConfig config;
        config.mixMode = kFMODMixRealTime;
        FMODKitSetConfig(config);
        ASSERT_EQ(FMODSystemCreate(&system), FMOD::kResultOK);
        system->setDSPBufferSize(256, 4);
        // Taken before init starts the mixer, so the elapsed time is never shorter than the
        // mixer's running time.
        started = std::chrono::steady_clock::now();
        ASSERT_EQ(system->init(32, 0, nullptr), FMOD::kResultOK);
    }
    void TearDown() override
    {
        if (system != nullptr)
            system->release();
        FMODKitClearConfig();
    }
    uint64_t Clock()
    {
        uint32_t high = 0, low = 0;
        system->getDSPClock(&high, &low);
        // The clock comes in two 32-bit halves; high 1 and low 0 make 4294967296 frames.
        return (uint64_t(high) << 32) | low;
    }

    FMOD::System* system = nullptr;
    std::chrono::steady_clock::time_point started;
};

TEST_F(FMODMixerThreadTest, ClockFollowsRealTimeAndStopsWithClose)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    uint64_t clock = Clock();
    // Read after the clock, which keeps the bound valid if the thread is delayed in between. At
    // 0.2 s the limit is 9600 + 256 = 9856 frames.
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Paced by the clock: never ahead of real time by more than a block.
    EXPECT_LE(clock, uint64_t(elapsed * 48000.0) + 256);
    EXPECT_GT(clock, 0u);
    EXPECT_EQ(clock % 256, 0u) << "whole blocks of the DSP buffer length";
    ASSERT_EQ(system->close(), FMOD::kResultOK);
    uint64_t stopped = Clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Clock(), stopped);
    // A closed system starts again.
    ASSERT_EQ(system->init(32, 0, nullptr), FMOD::kResultOK);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GT(Clock(), 0u);
}

TEST_F(FMODMixerThreadTest, ReleaseWaitsForTheMixerToLeaveTheUnit)
{
    for (int round = 0; round < 8; ++round)
    {
        SleepyUnit sleepy;
        FMOD::DSPDescription description = {};
        description.create = &SleepyCreate;
        description.read = &SleepyRead;
        description.release = &SleepyRelease;
        description.userData = &sleepy;
        FMOD::DSP* dsp = nullptr;
        ASSERT_EQ(system->createDSP(&description, &dsp), FMOD::kResultOK);
        ASSERT_EQ(system->playDSP(FMOD::kChannelFree, dsp, false, nullptr), FMOD::kResultOK);
        // The rounds wait for 1, 2, 3, 1, 2, 3, 1 and 2 reads, so the release comes at different
        // points of the unit's life.
        while (sleepy.reads.load() < 1 + round % 3)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(dsp->release(), FMOD::kResultOK);
        EXPECT_FALSE(sleepy.inRead.load());
        // Nearly three blocks long, time enough for a late read to show up in afterRelease.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        EXPECT_EQ(sleepy.afterRelease.load(), 0) << "round " << round;
    }
}

TEST_F(FMODMixerThreadTest, GroupReleaseAndRemoveWaitForTheMixer)
{
    SleepyUnit sleepy;
    FMOD::DSPDescription description = {};
    description.create = &SleepyCreate;
    description.read = &SleepyRead;
    description.userData = &sleepy;
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup("g", &group);
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&description, &dsp), FMOD::kResultOK);
    ASSERT_EQ(group->addDSP(dsp, nullptr), FMOD::kResultOK);
    while (sleepy.reads.load() < 2)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(dsp->remove(), FMOD::kResultOK);
    EXPECT_FALSE(sleepy.inRead.load());
    int reads = sleepy.reads.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sleepy.reads.load(), reads) << "a removed unit is out of the mix";
    // remove only detached the unit, so the same one can join the group again.
    ASSERT_EQ(group->addDSP(dsp, nullptr), FMOD::kResultOK);
    while (sleepy.reads.load() < reads + 2)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Releasing the group takes the unit out of the mix but leaves it to the test, which releases
    // it last.
    ASSERT_EQ(group->release(), FMOD::kResultOK);
    EXPECT_FALSE(sleepy.inRead.load());
    reads = sleepy.reads.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sleepy.reads.load(), reads);
    dsp->release();
}
TEST_F(FMODMixerThreadTest, SettingsChangeWhileTheMixerRuns)
{
    // The caller's side of every value the mixer reads, changed as fast as
    // it can while blocks are mixed (the thread sanitizer flavour checks it).
    Generator sine{[](uint64_t frame, int32_t) { return float(frame % 100) / 100.0f; }};
    FMOD::DSPDescription source = GeneratorDescription(&sine);
    FMOD::DSPDescription gain = GainDescription();
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup("live", &group);
    FMOD::DSP *generator = nullptr, *effect = nullptr;
    ASSERT_EQ(system->createDSP(&source, &generator), FMOD::kResultOK);
    ASSERT_EQ(system->createDSP(&gain, &effect), FMOD::kResultOK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(PlayInGroup(system, generator, group, &channel), FMOD::kResultOK);
    ASSERT_EQ(group->addDSP(effect, nullptr), FMOD::kResultOK);
    FMOD::DSPConnection* connection = nullptr;
    generator->getOutput(0, nullptr, &connection);
    uint64_t start = Clock();
    // Ends after eight blocks (2048 frames, about 43 ms) or 20000 rounds, so a stalled mixer fails
    // the check below instead of hanging the test.
    for (int i = 0; Clock() < start + 256 * 8 && i < 20000; ++i)
    {
        // Each setting follows its own modulus, so their combinations keep changing; the gain
        // takes 0 to 3, within its range of 0 to 4.
        effect->setParameter(0, float(i % 4));
        effect->setBypass(i % 3 == 0);
        group->setVolume(float(i % 5) / 4.0f);
        group->setMute(i % 7 == 0);
        connection->setMix(float(i % 2));
        channel->setPaused(i % 11 == 0);
        effect->setActive(i % 13 != 0);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_GE(Clock(), start + 256 * 8) << "the mixer kept going";
    EXPECT_GT(sine.reads.load(), 0);
    ASSERT_EQ(effect->release(), FMOD::kResultOK);
    ASSERT_EQ(generator->release(), FMOD::kResultOK);
}
} // namespace
