// The sample ring between a video's audio and the kit's mixer: the capacity
// rule, short reads, reads and writes across the end of the buffer, running
// positions that wrap past 2^32, whole granules, the read callback's
// silence, and a producer thread against a consumer thread checking every
// float.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "AudioTestSupport.h"
#include "Runtime/Core/Threads/SampleRing.h"
#include "Runtime/Audio/VideoAudioChannel.h"

namespace
{
TEST(SampleRing, TheCapacityIsTheLargestPowerOfTwoBelowEightBytesAFrameInSixtyFourBits)
{
    struct Case
    {
        int32_t channels;
        int32_t rate;
        uint64_t capacity;
    };
    for (const Case& c : {Case{2, 48000, 524288}, Case{1, 44100, 262144}, Case{1, 1, 4}, Case{8, 192000, 8388608},
                          Case{0, 48000, 0}, Case{2, -1, 0}})
        EXPECT_EQ(SampleRingCapacityFor(c.channels, c.rate), c.capacity) << c.channels << " x " << c.rate;
    // No 32-bit overflow: far above the largest ring a track may have.
    EXPECT_GT(SampleRingCapacityFor(INT32_MAX, INT32_MAX), kMaxVideoAudioRingBytes);
    EXPECT_GT(SampleRingCapacityFor(128, 192000), kMaxVideoAudioRingBytes);
}

class SampleRingTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(ring.Allocate(16, kMemAudio)); }
    void TearDown() override { ring.FreeBuffer(); }
    SampleRing ring;
};

TEST_F(SampleRingTest, AShortReadGivesWhatIsThereAndAFullRingTakesNoMore)
{
    const float in[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ring.Write(in, 6, 1), 4u) << "four floats fit";
    float out[8] = {};
    EXPECT_EQ(ring.Read(out, 8, 1), 4u);
    EXPECT_EQ(out[3], 4.0f);
    EXPECT_EQ(ring.Read(out, 8, 1), 0u) << "empty";
    // Whole granules only.
    EXPECT_EQ(ring.Write(in, 3, 2), 2u);
    EXPECT_EQ(ring.Read(out, 3, 2), 2u);
}

TEST_F(SampleRingTest, ReadsAndWritesAcrossTheEndComeInTwoCopiesAndReturnTheFullCount)
{
    const float first[3] = {1, 2, 3}, second[3] = {4, 5, 6};
    float out[3] = {};
    ASSERT_EQ(ring.Write(first, 3, 1), 3u);
    ASSERT_EQ(ring.Read(out, 3, 1), 3u);
    // From offset 12 of 16: one float at the end, two at the start.
    EXPECT_EQ(ring.Write(second, 3, 1), 3u);
    EXPECT_EQ(ring.Read(out, 3, 1), 3u);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{4, 5, 6}));
}

TEST_F(SampleRingTest, PositionsWrappingPast2To32KeepTheAvailableCountRight)
{
    ring.readPosition.store(0xFFFFFFF8u);
    ring.writePosition.store(0xFFFFFFF8u);
    const float in[4] = {7, 8, 9, 10};
    EXPECT_EQ(ring.Write(in, 4, 1), 4u);
    EXPECT_EQ(ring.writePosition.load(), 8u) << "wrapped";
    EXPECT_EQ(ring.GetAvailableBytes(), 16u);
    float out[4] = {};
    EXPECT_EQ(ring.Read(out, 4, 1), 4u);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{7, 8, 9, 10}));
    EXPECT_EQ(ring.GetAvailableBytes(), 0u);
}

using VideoAudioReadTest = audiotest::AudioFixture;

TEST_F(VideoAudioReadTest, TheKitsReadIsSilentWhereTheRingRunsShort)
{
    AudioManager& manager = StartManager();
    VideoAudioChannel* record = NewVideoAudioChannel();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->Init(2, 8));
    const float in[4] = {0.5f, -0.5f, 0.25f, -0.25f};
    ASSERT_EQ(record->ring.Write(in, 4, 2), 4u);
    FMOD::DSPDescription description = {};
    description.channels = 2;
    description.read = &VideoAudioChannel::ReadCallback;
    description.userData = record;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(manager.GetFMODSystem()->createDSP(&description, &dsp), FMOD::kResultOK);
    FMOD::DSPState state{dsp, nullptr};
    std::vector<float> out(10, 9.0f);
    EXPECT_EQ(VideoAudioChannel::ReadCallback(&state, nullptr, out.data(), 5, 2, 2), FMOD::kResultOK);
    EXPECT_EQ(out, (std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f, 0, 0, 0, 0, 0, 0}));
    dsp->release();
    VideoAudioChannel::Free(record, kMemVideo);
}

TEST(SampleRingThreadTest, EveryFloatArrivesInOrderFromTheProducerThread)
{
    SampleRing ring;
    ASSERT_TRUE(ring.Allocate(4096, kMemAudio));
    constexpr uint32_t kFloats = 400000;
    std::thread producer(
        [&ring]
        {
            float frame[96];
            uint32_t next = 0;
            while (next < kFloats)
            {
                // Blocks of whole stereo frames of a varying size.
                const uint32_t want = std::min<uint32_t>(2 * (1 + next % 47), kFloats - next);
                for (uint32_t i = 0; i < want; ++i)
                    frame[i] = float(next + i);
                const uint32_t wrote = ring.Write(frame, want, 2);
                next += wrote;
                if (wrote == 0)
                    std::this_thread::yield();
            }
        });
    uint32_t expected = 0, wrong = 0;
    float block[64];
    while (expected < kFloats)
    {
        const uint32_t got = ring.Read(block, 64, 2);
        for (uint32_t i = 0; i < got; ++i)
            wrong += block[i] != float(expected + i) ? 1 : 0;
        expected += got;
        if (got == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(ring.GetAvailableBytes(), 0u);
    ring.FreeBuffer();
}
} // namespace
