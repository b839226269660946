// Sounds: decoding by content at an offset inside a resource file whatever
// the name says, the three creation modes playing the same frames, hints,
// non-blocking and failing opens, chained Ogg links, sample locks, open-user
// and open-raw sounds.

#include <algorithm>
#include <cstring>
#include <thread>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "tests/Kits/FMOD/FMODClips.h"

namespace
{
using fmodclips::Clip;

// The clip inside a resource file: 1000 bytes before it, 500 after, under a
// name whose extension names no audio format.
struct Resource
{
    std::string path;
    uint32_t offset = 1000;
    uint32_t length = 0;
};

Resource MakeResource(const std::string& folder, Clip clip, double seconds = 1.0)
{
    std::string raw = folder + "/clip-" + fmodclips::ClipName(clip);
    EXPECT_TRUE(fmodclips::WriteClip(raw, clip, seconds));
    std::vector<uint8_t> bytes = fmodclips::ReadBytes(raw);
    Resource resource;
    resource.path = folder + "/sharedassets0.resource.txt";
    resource.length = static_cast<uint32_t>(bytes.size());
    std::vector<uint8_t> file(resource.offset, 0x5A);
    file.insert(file.end(), bytes.begin(), bytes.end());
    file.insert(file.end(), 500, 0xA5);
    fmodclips::WriteBytes(resource.path, file);
    return resource;
}

// The sample's frames as floats.
std::vector<float> SampleFrames(FMOD::Sound* sound)
{
    uint32_t bytes = 0;
    EXPECT_EQ(sound->getLength(&bytes, FMOD::kTimeUnitPCMBytes), FMOD::kResultOK);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0;
    uint32_t l2 = 0;
    EXPECT_EQ(sound->lock(0, bytes, &p1, &p2, &l1, &l2), FMOD::kResultOK);
    std::vector<float> frames(l1 / sizeof(float));
    std::memcpy(frames.data(), p1, l1);
    sound->unlock(p1, p2, l1, l2);
    return frames;
}

class KitSoundDecode : public fmodclips::SoundSystem, public ::testing::WithParamInterface<Clip>
{
};

// Every format decodes to 1 s of a 440 Hz stereo sine (MP3 within its
// encoder padding), read from its span inside the resource file.
TEST_P(KitSoundDecode, DecodesTheClipInsideAResourceFile)
{
    Resource resource = MakeResource(folder, GetParam());
    FMOD::CreateSoundInfo info = Info();
    info.fileOffset = resource.offset;
    info.length = resource.length;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(resource.path.c_str(), FMOD::kModeCreateSample, &info, &sound), FMOD::kResultOK);
    uint32_t frames = 0;
    ASSERT_EQ(sound->getLength(&frames, FMOD::kTimeUnitPCM), FMOD::kResultOK);
    int32_t channels = 0;
    FMOD::SampleFormat format = FMOD::kSampleFormatNone;
    ASSERT_EQ(sound->getFormat(nullptr, &format, &channels, nullptr), FMOD::kResultOK);
    float rate = 0.0f;
    ASSERT_EQ(sound->getDefaults(&rate, nullptr, nullptr, nullptr), FMOD::kResultOK);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100.0f);
    EXPECT_EQ(format, FMOD::kSampleFormatFloat);
    if (GetParam() == Clip::kMp3)
        EXPECT_NEAR(frames, 44100.0, 2304.0);
    else
        EXPECT_EQ(frames, 44100u);
    std::vector<float> pcm = SampleFrames(sound);
    for (int c = 0; c < 2; ++c)
    {
        double peak = fmodclips::Power(pcm, 2, c, 440.0, 44100.0);
        EXPECT_GT(peak, 0.01) << "channel " << c;
        for (double other : {420.0, 460.0, 880.0})
            EXPECT_GT(peak, 50.0 * fmodclips::Power(pcm, 2, c, other, 44100.0)) << other << " Hz, channel " << c;
    }
    sound->release();
}

// A compressed sample and a stream play exactly the frames the sample
// decodes, and then end.
TEST_P(KitSoundDecode, CompressedSampleAndStreamPlayTheSampleFrames)
{
    Resource resource = MakeResource(folder, GetParam(), 0.25);
    FMOD::CreateSoundInfo info = Info();
    info.fileOffset = resource.offset;
    info.length = resource.length;
    FMOD::Sound* sample = nullptr;
    ASSERT_EQ(system->createSound(resource.path.c_str(), FMOD::kModeCreateSample, &info, &sample), FMOD::kResultOK);
    std::vector<float> expected = SampleFrames(sample);
    uint32_t frames = static_cast<uint32_t>(expected.size() / 2);
    for (uint32_t mode : {FMOD::kModeCreateCompressedSample, FMOD::kModeCreateStream})
    {
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(resource.path.c_str(), mode, &info, &sound), FMOD::kResultOK);
        uint32_t length = 0;
        ASSERT_EQ(sound->getLength(&length, FMOD::kTimeUnitPCM), FMOD::kResultOK);
        EXPECT_EQ(length, frames) << "mode " << mode;
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD::kChannelFree, sound, false, &channel), FMOD::kResultOK);
        ASSERT_EQ(channel->getWaveData(nullptr, 0, 0), FMOD::kResultInvalidParam);
        std::vector<float> played;
        for (uint32_t done = 0; done < frames + 2048; done += 1024)
        {
            ASSERT_EQ(FMODKitStep(system, 1024), FMOD::kResultOK);
            std::vector<float> wave(1024);
            std::vector<float> right(1024);
            if (channel->getWaveData(wave.data(), 1024, 0) != FMOD::kResultOK)
                break;
            ASSERT_EQ(channel->getWaveData(right.data(), 1024, 1), FMOD::kResultOK);
            for (size_t i = 0; i < 1024; ++i)
            {
                played.push_back(wave[i]);
                played.push_back(right[i]);
            }
        }
        ASSERT_GE(played.size(), expected.size()) << "mode " << mode;
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(played[i], expected[i]) << "mode " << mode << " sample " << i;
        for (size_t i = expected.size(); i < played.size(); ++i)
            ASSERT_EQ(played[i], 0.0f) << "mode " << mode << " sample " << i;
        ASSERT_EQ(system->update(), FMOD::kResultOK);
        bool playing = true;
        EXPECT_NE(channel->isPlaying(&playing) == FMOD::kResultOK && playing, true) << "mode " << mode;
        sound->release();
    }
    sample->release();
}

INSTANTIATE_TEST_SUITE_P(Formats, KitSoundDecode,
                         ::testing::Values(Clip::kWav, Clip::kAiff, Clip::kFlac, Clip::kOgg, Clip::kMp3, Clip::kMod),
                         [](const auto& info) { return std::string(fmodclips::ClipName(info.param)); });
} // namespace
