#pragma once

// Test clips of the sound-kit suites, made at test time: a sine written by
// libsndfile as WAV, AIFF, FLAC, Ogg Vorbis or MP3, a small MOD module of our
// own (one looping cycle played for one second), a chained Ogg (two files
// back to back), and a resource file that holds a clip at an offset. Also
// the Goertzel power of a frequency, for spectral checks, and a step-mode
// system at 44.1 kHz writing float WAV.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "Support/Scratch.h"

namespace fmodclips
{
enum class Clip
{
    kWav,
    kAiff,
    kFlac,
    kOgg,
    kMp3,
    kMod,
};

inline const char* ClipName(Clip clip)
{
    static const char* kNames[] = {"wav", "aiff", "flac", "ogg", "mp3", "mod"};
    return kNames[static_cast<int>(clip)];
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A sine of `frequency` Hz at amplitude 0.5 on every channel, written by
// libsndfile.
inline bool WriteSine(const std::string& path, Clip clip, double seconds, double frequency = 440.0, int channels = 2,
                      int rate = 44100)
{
    static const int kFormats[] = {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                                   SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                                   SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III};
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = kFormats[static_cast<int>(clip)];
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<float>(0.5 * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate));
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    return true;
}

// A 4-channel MOD: sample 1 is one looping cycle of kModCycle samples; row 0
// plays it on channels 0 and 1 (left and right) at period kModPeriod, speed 5
// at 125 BPM, and a pattern break after row 9 ends the song after 50 ticks
// (one second). The player plays the period's note, tuned by the finetune
// (-3 eighths of a semitone): 440.0 Hz with this cycle.
constexpr int kModCycle = 62;
constexpr int kModPeriod = 130;
constexpr int kModFinetune = 13;

inline std::vector<uint8_t> ModBytes()
{
    std::vector<uint8_t> bytes(20 + 31 * 30 + 2 + 128 + 4, 0);
    std::snprintf(reinterpret_cast<char*>(bytes.data()), 20, "orvex test");
    uint8_t* sample = bytes.data() + 20;
    std::snprintf(reinterpret_cast<char*>(sample), 22, "sine");
    sample[22] = 0;
    sample[23] = kModCycle / 2; // length in words
    sample[24] = kModFinetune;
    sample[25] = 64; // volume
    sample[26] = 0;
    sample[27] = 0; // repeat start
    sample[28] = 0;
    sample[29] = kModCycle / 2; // repeat length
    uint8_t* song = bytes.data() + 20 + 31 * 30;
    song[0] = 1;   // song length
    song[1] = 127; // restart
    std::memcpy(bytes.data() + 1080, "M.K.", 4);
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    auto cell = [&pattern](int row, int channel) { return pattern.data() + (row * 4 + channel) * 4; };
    for (int channel = 0; channel < 2; ++channel)
    {
        uint8_t* c = cell(0, channel);
        c[0] = static_cast<uint8_t>((kModPeriod >> 8) & 0x0F); // sample 1: high nibble 0
        c[1] = static_cast<uint8_t>(kModPeriod & 0xFF);
        c[2] = 0x10; // sample 1 (low nibble), no effect
    }
    uint8_t* speed = cell(0, 2);
    speed[2] = 0x0F; // set speed 5
    speed[3] = 5;
    uint8_t* brk = cell(9, 3);
    brk[2] = 0x0D; // pattern break: the song ends after row 9
    bytes.insert(bytes.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < kModCycle; ++i)
        bytes.push_back(
            static_cast<uint8_t>(static_cast<int8_t>(std::lround(100.0 * std::sin(2.0 * M_PI * i / kModCycle)))));
    return bytes;
}

// Writes the clip; false when this libsndfile cannot write the format.
inline bool WriteClip(const std::string& path, Clip clip, double seconds = 1.0)
{
    if (clip == Clip::kMod)
    {
        WriteBytes(path, ModBytes());
        return true;
    }
    return WriteSine(path, clip, seconds);
}

// Power of `frequency` in samples of channel `channel` (Goertzel).
inline double Power(const std::vector<float>& samples, int channels, int channel, double frequency, double rate,
                    size_t first = 0, size_t count = 0)
{
    size_t frames = samples.size() / static_cast<size_t>(channels);
    if (count == 0 || first + count > frames)
        count = frames - first;
    double k = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
    double s1 = 0.0;
    double s2 = 0.0;
    for (size_t i = first; i < first + count; ++i)
    {
        double s = samples[i * static_cast<size_t>(channels) + static_cast<size_t>(channel)] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / static_cast<double>(count * count);
}

// A system in step mode at 44.1 kHz writing float WAV, stereo.
class SoundSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::MakeScratchFolder("fmod-sound");
        config.drivers.push_back({"Test output", {{1, 2, 3, 4}}, FMOD::kSpeakerModeStereo, 44100, FMOD::kResultOK});
        config.outputFile = folder + "/out.wav";
        config.mixMode = kFMODMixStep;
        Configure();
        FMODKitSetConfig(config);
        ASSERT_EQ(FMODSystemCreate(&system), FMOD::kResultOK);
        ASSERT_EQ(system->setSoftwareFormat(44100, FMOD::kSampleFormatFloat, 0, 8, 0), FMOD::kResultOK);
        ASSERT_EQ(system->setSoftwareChannels(softwareChannels), FMOD::kResultOK);
        ASSERT_EQ(system->init(maxChannels, 0, nullptr), FMOD::kResultOK);
        ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD::kResultOK);
    }

    void TearDown() override
    {
        if (system != nullptr)
            system->release();
        FMODKitClearConfig();
        testsupport::RemoveTree(folder);
    }

    // Changes to the configuration before the system is made.
    virtual void Configure() {}

    FMOD::CreateSoundInfo Info() const
    {
        FMOD::CreateSoundInfo info = {};
        info.size = sizeof(info);
        return info;
    }

    // Mixes frames, closes the system and reads the output (stereo floats).
    std::vector<float> MixAndRead(uint32_t frames)
    {
        EXPECT_EQ(FMODKitStep(system, frames), FMOD::kResultOK);
        return CloseAndRead();
    }

    std::vector<float> CloseAndRead()
    {
        std::string path = FMODKitOutputPath(system);
        system->close();
        SF_INFO info = {};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << path;
        if (file == nullptr)
            return {};
        std::vector<float> samples(static_cast<size_t>(info.frames) * 2);
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        return samples;
    }

    FMODKitConfig config;
    int32_t maxChannels = 32;
    int32_t softwareChannels = 32;
    FMOD::System* system = nullptr;
    FMOD::ChannelGroup* master = nullptr;
    std::string folder;
};
} // namespace fmodclips
