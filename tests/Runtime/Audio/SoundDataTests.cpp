// Sample data through sound handles: the refusals (streams, shared and
// compressed sounds), the conversions of each PCM format with their range
// clamps, spans that wrap to the start, counts above the sound's length and
// offsets outside it. Expected bytes are computed here from the formats.

#include "SoundTestSupport.h"

#include <cstring>
#include <limits>

namespace
{
using namespace soundtest;
using SoundDataTest = SoundLayerFixture;

// The sound's bytes as the kit holds them.
std::vector<uint8_t> RawBytes(const SoundHandle& handle)
{
    // The manager's sound object is bypassed and the kit's own buffer read, so a test can check
    // what SetData stored without relying on GetData.
    FMOD::Sound* sound = handle.GetInstance()->m_Sound;
    uint32_t frames = 0;
    sound->getLength(&frames, FMOD::kTimeUnitPCM);
    FMOD::SampleFormat format;
    int32_t channels = 0;
    int32_t bits = 0;
    sound->getFormat(nullptr, &format, &channels, &bits);
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    uint32_t len1 = 0;
    uint32_t len2 = 0;
    // A byte count: 10 stereo frames of 16 bits give 10 * (2 * 16 / 8) = 40.
    const uint32_t length = frames * static_cast<uint32_t>(channels * bits / 8);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // must return one.
    EXPECT_EQ(sound->lock(0, length, &ptr1, &ptr2, &len1, &len2), FMOD::kResultOK);
    // A lock of the whole sound from byte 0 cannot wrap, so the first region holds everything and
    // the second is left out.
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(ptr1), static_cast<uint8_t*>(ptr1) + len1);
    sound->unlock(ptr1, ptr2, len1, len2);
    return bytes;
}

TEST_F(SoundDataTest, StreamsSharedAndCompressedSoundsAreRefused)
{
    struct Case
    {
        uint32_t mode;
        uint32_t flags;
        const char* setText;
        const char* getText;
    };
    // A null getText marks a case whose read is not tried: a shared sound is checked here for
    // refusing writes.
    const Case cases[] = {
        {FMOD::kModeCreateStream, 0, "Cannot set data on streamed samples. If the AudioClip was created via",
         "Cannot get data from streamed samples. If the AudioClip was created via"},
        {FMOD::kModeCreateCompressedSample, 0, "Cannot set data on compressed samples. Changing the load type",
         "Cannot get data on compressed samples. Changing the load type"},
        {FMOD::kModeCreateSample, kSoundShareable, "Cannot set data on shared sample", nullptr},
    };
    // Numbers the file names, so that no two cases load the same resource.
    int index = 0;
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.setText);
        const std::string name = "refuse" + std::to_string(index++) + ".wav";
        SoundHandle handle = LoadedSine(name.c_str(), entry.flags, nullptr, 0.1, entry.mode | FMOD::kMode2D);
        std::vector<float> data(16, 0.25f);
        LogCapture log;
        EXPECT_FALSE(handle->SetData(data.data(), 16, 0));
        EXPECT_EQ(log.Count(entry.setText), 1);
        if (entry.getText != nullptr)
        {
            EXPECT_FALSE(handle->GetData(data.data(), 16, 0));
            EXPECT_EQ(log.Count(entry.getText), 1);
        }
        // The buffer was filled with 0.25, so a refused read that still wrote zeros or samples
        // would show here.
        EXPECT_EQ(data[0], 0.25f);
    }
    // Even an empty handle can be used through the arrow; both calls must then return false and
    // not reach for an instance.
    SoundHandle empty;
    float value = 0.0f;
    EXPECT_FALSE(empty->SetData(&value, 1, 0));
    EXPECT_FALSE(empty->GetData(&value, 1, 0));
}

TEST_F(SoundDataTest, ConversionsScaleAndClampToEachFormat)
{
    // Both ends of the range, two plain fractions, values beyond either end, NaN, and a number too
    // large for any of the integer formats.
    const float in[] = {1.0f, -1.0f, 0.5f, -0.25f, 2.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f};
    const size_t count = sizeof(in) / sizeof(in[0]);
    struct Case
    {
        FMOD::SampleFormat format;
        int bits;
    };
    for (const Case& entry : {Case{FMOD::kSampleFormatPCM8, 8}, Case{FMOD::kSampleFormatPCM16, 16},
                              Case{FMOD::kSampleFormatPCM24, 24}, Case{FMOD::kSampleFormatFloat, 32}})
    {
        SCOPED_TRACE(entry.bits);
        // One channel and one frame per input, so the frame count passed to SetData equals the
        // number of values.
        SoundHandle handle = UserSample(entry.format, 1, count);
        ASSERT_TRUE(handle->SetData(in, count, 0));
        const std::vector<uint8_t> bytes = RawBytes(handle);
        ASSERT_EQ(bytes.size(), count * static_cast<size_t>(entry.bits / 8));
        std::vector<float> back(count, 9.0f);
        ASSERT_TRUE(handle->GetData(back.data(), count, 0));
        for (size_t i = 0; i < count; ++i)
        {
            // Float data is stored bit for bit, without a clamp: 2.0 and 1e30 stay as they are.
            // The bytes are compared because NaN is not equal to itself.
            if (entry.format == FMOD::kSampleFormatFloat)
            {
                float stored;
                std::memcpy(&stored, bytes.data() + i * 4, 4);
                EXPECT_TRUE(std::memcmp(&stored, &in[i], 4) == 0);
                continue;
            }
            // The expected integer: truncated toward zero, clamped to the
            // format's range, NaN as 0.
            const double scale = std::ldexp(1.0, entry.bits - 1);
            // The product stays a double until it is clamped, since converting 1e30 * scale to an
            // integer directly would be undefined. At 16 bits, -0.25 gives -8192.
            double expected = std::isnan(in[i]) ? 0.0 : std::trunc(static_cast<double>(in[i]) * scale);
            // The range is uneven: at 16 bits 1.0 scales to 32768 and is cut to 32767, while -1.0
            // fits exactly as -32768.
            expected = std::max(-scale, std::min(scale - 1.0, expected));
            int64_t stored = 0;
            // Samples are little-endian, so the bytes are joined from the highest index down: 00
            // 40 becomes 0x4000, which is 16384, or 0.5 at 16 bits.
            for (int b = entry.bits / 8 - 1; b >= 0; --b)
                stored = (stored << 8) | bytes[i * static_cast<size_t>(entry.bits / 8) + static_cast<size_t>(b)];
            // Restores the sign of the joined value: at 16 bits 0x8000 reads as 32768, and taking
            // off 65536 gives -32768.
            if (stored >= static_cast<int64_t>(scale))
                stored -= static_cast<int64_t>(2 * scale);
            EXPECT_EQ(stored, static_cast<int64_t>(expected)) << "value " << i;
            // Reading divides by the same scale, so a clamped input does not come back unchanged:
            // 1.0 at 16 bits returns as 32767 / 32768.
            EXPECT_FLOAT_EQ(back[i], static_cast<float>(expected / scale)) << "value " << i;
        }
    }
}

TEST_F(SoundDataTest, AWrappedSixteenBitSpanFillsTheSecondRegionAfterTheFirst)
{
    SoundHandle handle = UserSample(FMOD::kSampleFormatPCM16, 2, 10);
    // 4 frames from frame 8: frames 8, 9 and then 0, 1.
    const float in[8] = {0.125f, -0.125f, 0.25f, -0.25f, 0.375f, -0.375f, 0.5f, -0.5f};
    // Count and offset are in frames, not values: with two channels, frame 8 begins at value 16 of
    // the 20.
    ASSERT_TRUE(handle->SetData(in, 4, 8));
    const std::vector<uint8_t> bytes = RawBytes(handle);
    auto at = [&bytes](size_t value)
    {
        int16_t stored;
        std::memcpy(&stored, bytes.data() + value * 2, 2);
        return stored;
    };
    // 0.125 * 32768 = 4096. The last two frames of the sound take the first four inputs, and the
    // other four go on at value 0.
    EXPECT_EQ(at(16), 4096);
    EXPECT_EQ(at(17), -4096);
    EXPECT_EQ(at(18), 8192);
    EXPECT_EQ(at(19), -8192);
    EXPECT_EQ(at(0), 12288);
    EXPECT_EQ(at(1), -12288);
    EXPECT_EQ(at(2), 16384);
    EXPECT_EQ(at(3), -16384);
    // Value 4 is the left sample of frame 2, the first one after the wrapped part. It must still
    // hold the silence it began with.
    EXPECT_EQ(at(4), 0);

    std::vector<float> back(8, 9.0f);
    ASSERT_TRUE(handle->GetData(back.data(), 4, 8));
    // These fractions are whole multiples of 1/32768, so the way through 16 bits loses nothing.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(back[i], in[i]);
}

TEST_F(SoundDataTest, CountsAboveTheLengthAreCutAndOffsetsOutsideTheSoundFail)
{
    TestClip& clip = MakeClip();
    // The name appears in the two length messages checked below.
    clip.SetName("short");
    FMOD::CreateSoundInfo info = UserSoundInfo(FMOD::kSampleFormatPCM16, 1, 8);
    SoundHandle handle;
    ASSERT_EQ(
        sounds->CreateSoundInternal(nullptr, FMOD::kModeOpenUser | FMOD::kModeCreateSample, &info, handle, 0, &clip),
        FMOD::kResultOK);
    std::vector<float> in(12, 0.5f);
    LogCapture log;
    // 12 values for 8 frames still count as a success; the surplus of 4 is dropped and reported,
    // and does not wrap over the start.
    ASSERT_TRUE(handle->SetData(in.data(), 12, 0));
    EXPECT_EQ(log.Count("Data too long to fit the audioclip: short. 4 sample(s) discarded"), 1);
    std::vector<float> out(12, 9.0f);
    ASSERT_TRUE(handle->GetData(out.data(), 12, 0));
    EXPECT_EQ(log.Count("Data longer than the AudioClip: short. 8 sample(s) copied"), 1);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], 0.5f);
    // Nothing past the sound's length is written into the caller's array.
    for (size_t i = 8; i < 12; ++i)
        EXPECT_EQ(out[i], 9.0f);

    // 8 is the first frame past the end. The largest offset plus the count of 4 would wrap to 3 in
    // 32 bits, so a check on that sum alone would let it through.
    const uint32_t offsets[] = {8u, 9u, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (uint32_t offset : offsets)
    {
        SCOPED_TRACE(offset);
        std::vector<float> untouched(4, 7.0f);
        EXPECT_FALSE(handle->SetData(untouched.data(), 4, offset));
        EXPECT_FALSE(handle->GetData(untouched.data(), 4, offset));
        EXPECT_EQ(untouched, std::vector<float>(4, 7.0f));
    }
    // A count of zero is a failure too, even at a valid offset.
    EXPECT_FALSE(handle->SetData(in.data(), 0, 0));
}
} // namespace
