// Channels: DSP-clock delays in step mode, end callbacks inside update on
// the calling thread, virtual voices, 3D panning and the rolloff callback,
// wave data and spectrum, and recording from a WAV record driver.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "tests/Kits/FMOD/FMODClips.h"

namespace
{
// A mono float sample of `frames` frames whose value at frame i is value(i).
template<typename F>
FMOD::Sound* MakeSample(FMOD::System* system, uint32_t frames, F value, uint32_t mode = FMOD::kModeDefault)
{
    FMOD::CreateSoundInfo info = {};
    info.size = sizeof(info);
    info.numChannels = 1;
    info.defaultFrequency = 44100;
    info.format = FMOD::kSampleFormatFloat;
    info.length = frames * 4;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(system->createSound(nullptr, FMOD::kModeOpenUser | mode, &info, &sound), FMOD::kResultOK);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0;
    uint32_t l2 = 0;
    EXPECT_EQ(sound->lock(0, frames * 4, &p1, &p2, &l1, &l2), FMOD::kResultOK);
    float* data = static_cast<float*>(p1);
    for (uint32_t i = 0; i < frames; ++i)
        data[i] = value(i);
    sound->unlock(p1, p2, l1, l2);
    return sound;
}

FMOD::Sound* MakeConstant(FMOD::System* system, uint32_t frames, float value, uint32_t mode = FMOD::kModeDefault)
{
    return MakeSample(
        system, frames, [value](uint32_t) { return value; }, mode);
}

// What the end and virtual-voice callbacks saw.
struct Calls
{
    int ends = 0;
    int becameVirtual = 0;
    int becameReal = 0;
    std::thread::id thread;
};
Calls g_Calls;

FMOD::Result RecordCall(FMOD::Channel*, int32_t type, void* data1, void*)
{
    g_Calls.thread = std::this_thread::get_id();
    if (type == FMOD::kChannelCallbackEnd)
        ++g_Calls.ends;
    else if (data1 != nullptr)
        ++g_Calls.becameVirtual;
    else
        ++g_Calls.becameReal;
    return FMOD::kResultOK;
}

using KitChannel = fmodclips::SoundSystem;

TEST_F(KitChannel, DSPClockDelaysStartAndEndSampleExactly)
{
    FMOD::Sound* sound = MakeConstant(system, 44100, 0.5f);
    ASSERT_EQ(FMODKitStep(system, 100), FMOD::kResultOK);
    uint32_t high = 0;
    uint32_t low = 0;
    ASSERT_EQ(system->getDSPClock(&high, &low), FMOD::kResultOK);
    ASSERT_EQ(low, 100u);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD::kChannelFree, sound, true, &channel), FMOD::kResultOK);
    ASSERT_EQ(channel->setDelay(FMOD::kDelayDSPClockStart, 0, 1337), FMOD::kResultOK);
    ASSERT_EQ(channel->setDelay(FMOD::kDelayDSPClockEnd, 0, 3001), FMOD::kResultOK);
    ASSERT_EQ(channel->setCallback(&RecordCall), FMOD::kResultOK);
    ASSERT_EQ(channel->setPaused(false), FMOD::kResultOK);
    g_Calls = Calls();
    ASSERT_EQ(FMODKitStep(system, 4000), FMOD::kResultOK);
    // The end is reported inside update, on its caller's thread.
    EXPECT_EQ(g_Calls.ends, 0);
    ASSERT_EQ(system->update(), FMOD::kResultOK);
    EXPECT_EQ(g_Calls.ends, 1);
    EXPECT_EQ(g_Calls.thread, std::this_thread::get_id());
    ASSERT_EQ(system->update(), FMOD::kResultOK);
    EXPECT_EQ(g_Calls.ends, 1);
    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD::kResultInvalidHandle);
    std::vector<float> samples = CloseAndRead();
    ASSERT_EQ(samples.size(), 4100u * 2);
    for (size_t frame = 0; frame < 4100; ++frame)
    {
        float expected = frame >= 1337 && frame < 3001 ? 0.5f : 0.0f;
        ASSERT_EQ(samples[frame * 2], expected) << "frame " << frame;
        ASSERT_EQ(samples[frame * 2 + 1], expected) << "frame " << frame;
    }
    sound->release();
}

TEST_F(KitChannel, PlaysAtItsFrequencyLoopsAndReportsItsPosition)
{
    FMOD::Sound* sound = MakeSample(
        system, 100, [](uint32_t i) { return static_cast<float>(i) / 100.0f; }, FMOD::kModeLoopNormal);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD::kChannelFree, sound, false, &channel), FMOD::kResultOK);
    ASSERT_EQ(channel->setFrequency(22050.0f), FMOD::kResultOK);
    ASSERT_EQ(FMODKitStep(system, 250), FMOD::kResultOK);
    uint32_t position = 0;
    ASSERT_EQ(channel->getPosition(&position, FMOD::kTimeUnitPCM), FMOD::kResultOK);
    EXPECT_EQ(position, 25u); // 125 frames at half rate, looped at 100
    ASSERT_EQ(channel->setPosition(10, FMOD::kTimeUnitPCM), FMOD::kResultOK);
    EXPECT_EQ(channel->setPosition(100, FMOD::kTimeUnitPCM), FMOD::kResultInvalidParam);
    ASSERT_EQ(channel->setFrequency(44100.0f), FMOD::kResultOK);
    std::vector<float> samples = MixAndRead(4);
    ASSERT_EQ(samples.size(), 254u * 2);
    // Half rate: frames 2k and 2k + 1 interpolate between source k and k + 1.
    EXPECT_FLOAT_EQ(samples[2 * 2], 0.01f);
    EXPECT_FLOAT_EQ(samples[3 * 2], 0.015f);
    // After the seek, source frames 10 to 13 at full rate.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(samples[(250 + i) * 2], (10.0f + i) / 100.0f) << i;
    sound->release();
}

// Samples of each format and channel count played at rates around their
// own, looping over the whole sound, over loop points, or to the end, mixed
// in uneven steps: the output is the linear interpolation of the source
// frames around each phase, the frame after the loop's end being the loop's
// start and the frame after the sound's last that frame itself. Every
// source value k / 128 is exact in each format, and the rates are sums of
// halves and quarters, so the phases are exact too.
TEST_F(KitChannel, SamplesResampleAcrossLoopsAndEndsInEveryFormat)
{
    struct Case
    {
        const char* name;
        FMOD::SampleFormat format;
        int32_t channels;
        double rate;
        bool loop;
        // Inclusive loop points (both 0: the whole sound).
        uint32_t loopStart, loopEnd;
        uint32_t frames;
        uint32_t mixed;
    };
    const Case cases[] = {
        {"float mono at its rate, looping", FMOD::kSampleFormatFloat, 1, 1.0, true, 0, 0, 100, 250},
        {"float stereo at 0.75, loop points", FMOD::kSampleFormatFloat, 2, 0.75, true, 20, 59, 100, 300},
        {"float three channels at 0.75, looping", FMOD::kSampleFormatFloat, 3, 0.75, true, 0, 0, 50, 150},
        {"pcm8 stereo at 1.25, loop points", FMOD::kSampleFormatPCM8, 2, 1.25, true, 10, 49, 50, 200},
        {"pcm16 stereo at 1.5 to the end", FMOD::kSampleFormatPCM16, 2, 1.5, false, 0, 0, 100, 120},
        {"pcm16 mono at 0.5, looping", FMOD::kSampleFormatPCM16, 1, 0.5, true, 0, 0, 64, 300},
        {"pcm24 mono at 0.75 to the end", FMOD::kSampleFormatPCM24, 1, 0.75, false, 0, 0, 40, 80},
        {"pcm32 stereo at its rate to the end", FMOD::kSampleFormatPCM32, 2, 1.0, false, 0, 0, 60, 100},
    };
    auto code = [](uint32_t frame, int32_t c) { return static_cast<int32_t>((frame * 37 + c * 11) % 200) - 100; };
    // The cases play one after the other into the one output.
    std::vector<FMOD::Sound*> sounds;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const int32_t bytes = test.format == FMOD::kSampleFormatPCM8    ? 1
                              : test.format == FMOD::kSampleFormatPCM16 ? 2
                              : test.format == FMOD::kSampleFormatPCM24 ? 3
                                                                        : 4;
        FMOD::CreateSoundInfo info = Info();
        info.numChannels = test.channels;
        info.defaultFrequency = 44100;
        info.format = test.format;
        info.length = test.frames * static_cast<uint32_t>(test.channels * bytes);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(nullptr, FMOD::kModeOpenUser | (test.loop ? FMOD::kModeLoopNormal : 0u), &info,
                                      &sound),
                  FMOD::kResultOK);
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t l1 = 0;
        uint32_t l2 = 0;
        ASSERT_EQ(sound->lock(0, info.length, &p1, &p2, &l1, &l2), FMOD::kResultOK);
        uint8_t* data = static_cast<uint8_t*>(p1);
        for (uint32_t i = 0; i < test.frames; ++i)
            for (int32_t c = 0; c < test.channels; ++c)
            {
                uint8_t* to = data + (static_cast<size_t>(i) * test.channels + c) * bytes;
                if (test.format == FMOD::kSampleFormatFloat)
                {
                    float value = static_cast<float>(code(i, c)) / 128.0f;
                    std::memcpy(to, &value, 4);
                }
                else
                {
                    // k / 128 of full scale, little-endian.
                    int64_t value = static_cast<int64_t>(code(i, c)) << (8 * bytes - 8);
                    for (int32_t b = 0; b < bytes; ++b)
                        to[b] = static_cast<uint8_t>(value >> (8 * b));
                }
            }
        sound->unlock(p1, p2, l1, l2);
        if (test.loopEnd > 0)
        {
            ASSERT_EQ(sound->setLoopPoints(test.loopStart, FMOD::kTimeUnitPCM, test.loopEnd, FMOD::kTimeUnitPCM),
                      FMOD::kResultOK);
        }
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD::kChannelFree, sound, true, &channel), FMOD::kResultOK);
        ASSERT_EQ(channel->setFrequency(static_cast<float>(44100.0 * test.rate)), FMOD::kResultOK);
        ASSERT_EQ(channel->setPaused(false), FMOD::kResultOK);
        for (uint32_t done = 0; done < test.mixed;)
        {
            uint32_t step = std::min(37u + done % 50u, test.mixed - done);
            ASSERT_EQ(FMODKitStep(system, step), FMOD::kResultOK);
            done += step;
        }
        channel->stop();
        ASSERT_EQ(system->update(), FMOD::kResultOK);
        sounds.push_back(sound);
    }
    std::vector<float> output = CloseAndRead();
    size_t first = 0;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ASSERT_GE(output.size(), (first + test.mixed) * 2);
        const float* samples = output.data() + first * 2;
        first += test.mixed;
        const uint32_t limit = test.loopEnd > 0 ? test.loopEnd + 1 : test.frames;
        const uint32_t loopStart = test.loop ? test.loopStart : 0;
        constexpr uint32_t kEnd = ~0u;
        auto next = [&](uint32_t frame)
        { return frame + 1 < limit ? frame + 1 : test.loop ? loopStart : kEnd; };
        auto value = [&](uint32_t frame, int32_t c) { return static_cast<float>(code(frame, c)) / 128.0f; };
        uint32_t at = 0;
        double phase = 0.0;
        for (uint32_t o = 0; o < test.mixed; ++o)
        {
            for (; phase >= 1.0 && at != kEnd; phase -= 1.0)
                at = next(at);
            float expected[2] = {0.0f, 0.0f};
            if (at != kEnd)
            {
                const uint32_t after = next(at) == kEnd ? at : next(at);
                for (int32_t c = 0; c < test.channels; ++c)
                {
                    float a = value(at, c);
                    float b = value(after, c);
                    float v = static_cast<float>(a + (b - a) * phase);
                    if (test.channels == 1)
                        expected[0] = expected[1] = v;
                    else
                        expected[c % 2] += v;
                }
            }
            phase += test.rate;
            ASSERT_FLOAT_EQ(samples[o * 2], expected[0]) << "frame " << o;
            ASSERT_FLOAT_EQ(samples[o * 2 + 1], expected[1]) << "frame " << o;
        }
    }
    EXPECT_EQ(output.size(), first * 2);
    for (FMOD::Sound* sound : sounds)
        sound->release();
}

// A channel's wave data is its last mixed frames, also when its blocks
// do not divide its history (some run over the history's end).
TEST_F(KitChannel, ChannelWaveDataHoldsItsLastFramesWhateverTheBlockSize)
{
    FMOD::Sound* sound = MakeSample(
        system, 44100, [](uint32_t i) { return static_cast<float>(0.5 * std::sin(0.01 * i)); }, FMOD::kModeLoopNormal);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD::kChannelFree, sound, true, &channel), FMOD::kResultOK);
    ASSERT_EQ(channel->setFrequency(33075.0f), FMOD::kResultOK);
    ASSERT_EQ(channel->setPaused(false), FMOD::kResultOK);
    const uint32_t kRing = 16384;
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(FMODKitStep(system, 700), FMOD::kResultOK);
    std::vector<float> wave(kRing);
    ASSERT_EQ(channel->getWaveData(wave.data(), static_cast<int32_t>(kRing), 0), FMOD::kResultOK);
    std::vector<float> samples = CloseAndRead();
    ASSERT_EQ(samples.size(), 25u * 700u * 2u);
    for (size_t i = 0; i < kRing; ++i)
        ASSERT_EQ(wave[i], samples[(25 * 700 - kRing + i) * 2]) << i;
    sound->release();
}

class KitChannelVoices : public fmodclips::SoundSystem
{
protected:
    KitChannelVoices()
    {
        maxChannels = 3;
        softwareChannels = 2;
    }
};

TEST_F(KitChannelVoices, QuietestChannelsBecomeVirtualAndComeBack)
{
    FMOD::Sound* sound = MakeConstant(system, 44100, 0.25f, FMOD::kModeLoopNormal);
    const float volumes[] = {1.0f, 0.5f, 0.125f};
    FMOD::Channel* channels[3] = {};
    g_Calls = Calls();
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(system->playSound(FMOD::kChannelFree, sound, true, &channels[i]), FMOD::kResultOK);
        ASSERT_EQ(channels[i]->setVolume(volumes[i]), FMOD::kResultOK);
        ASSERT_EQ(channels[i]->setCallback(&RecordCall), FMOD::kResultOK);
        ASSERT_EQ(channels[i]->setPaused(false), FMOD::kResultOK);
    }
    FMOD::Channel* extra = nullptr;
    EXPECT_EQ(system->playSound(FMOD::kChannelFree, sound, false, &extra), FMOD::kResultChannelAlloc);
    ASSERT_EQ(system->update(), FMOD::kResultOK);
    bool isVirtual[3] = {};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(channels[i]->isVirtual(&isVirtual[i]), FMOD::kResultOK);
    EXPECT_FALSE(isVirtual[0]);
    EXPECT_FALSE(isVirtual[1]);
    EXPECT_TRUE(isVirtual[2]);
    EXPECT_EQ(g_Calls.becameVirtual, 1);
    ASSERT_EQ(FMODKitStep(system, 1000), FMOD::kResultOK);
    // The virtual voice advanced silently.
    uint32_t position = 0;
    ASSERT_EQ(channels[2]->getPosition(&position, FMOD::kTimeUnitPCM), FMOD::kResultOK);
    EXPECT_EQ(position, 1000u);
    // Louder than the others now: it takes a real voice from the quietest.
    ASSERT_EQ(channels[2]->setVolume(2.0f), FMOD::kResultOK);
    ASSERT_EQ(system->update(), FMOD::kResultOK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(channels[i]->isVirtual(&isVirtual[i]), FMOD::kResultOK);
    EXPECT_FALSE(isVirtual[2]);
    EXPECT_TRUE(isVirtual[1]);
    EXPECT_EQ(g_Calls.becameReal, 1);
    EXPECT_EQ(g_Calls.becameVirtual, 2);
    ASSERT_EQ(FMODKitStep(system, 1000), FMOD::kResultOK);
    std::vector<float> samples = CloseAndRead();
    ASSERT_EQ(samples.size(), 4000u);
    EXPECT_FLOAT_EQ(samples[500 * 2], 0.25f * 1.5f);
    EXPECT_FLOAT_EQ(samples[1500 * 2], 0.25f * 3.0f);
    sound->release();
}

// A virtual voice adds nothing to the mix, even from a sample whose values
// are not finite (silence times them would not be silence).
TEST_F(KitChannelVoices, VirtualVoiceOfANonFiniteSampleIsSilent)
{
    FMOD::Sound* quiet = MakeConstant(system, 1000, std::numeric_limits<float>::infinity(), FMOD::kModeLoopNormal);
    FMOD::Sound* loud = MakeConstant(system, 1000, 0.25f, FMOD::kModeLoopNormal);
    FMOD::Channel* channels[3] = {};
    const float volumes[] = {1.0f, 1.0f, 0.01f};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(system->playSound(FMOD::kChannelFree, i < 2 ? loud : quiet, true, &channels[i]), FMOD::kResultOK);
        ASSERT_EQ(channels[i]->setVolume(volumes[i]), FMOD::kResultOK);
        ASSERT_EQ(channels[i]->setPaused(false), FMOD::kResultOK);
    }
    ASSERT_EQ(system->update(), FMOD::kResultOK);
    bool isVirtual = false;
    ASSERT_EQ(channels[2]->isVirtual(&isVirtual), FMOD::kResultOK);
    ASSERT_TRUE(isVirtual);
    for (float frequency : {44100.0f, 33075.0f})
    {
        ASSERT_EQ(channels[2]->setFrequency(frequency), FMOD::kResultOK);
        ASSERT_EQ(FMODKitStep(system, 300), FMOD::kResultOK);
    }
    std::vector<float> samples = CloseAndRead();
    ASSERT_EQ(samples.size(), 1200u);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], 0.5f) << i;
    quiet->release();
    loud->release();
}

// The rolloff callback: counts its calls per channel and answers g_Rolloff.
float g_Rolloff = 1.0f;
std::vector<void*> g_RolloffChannels;

float CountingRolloff(void* channel, float distance)
{
    EXPECT_NEAR(distance, 10.0f, 1e-4f);
    g_RolloffChannels.push_back(channel);
    return g_Rolloff;
}

TEST_F(KitChannel, ListenerRelativePanningAndRolloffCallback)
{
    FMOD::Sound* sound = MakeConstant(system, 44100, 0.5f, FMOD::kMode3D | FMOD::kModeLoopNormal);
    const FMOD::Vector origin = {0, 0, 0};
    const FMOD::Vector forward = {0, 0, 1};
    const FMOD::Vector up = {0, 1, 0};
    ASSERT_EQ(system->set3DListenerAttributes(0, &origin, &origin, &forward, &up), FMOD::kResultOK);
    ASSERT_EQ(system->set3DRolloffCallback(&CountingRolloff), FMOD::kResultOK);
    const FMOD::Vector right = {10, 0, 0};
    const FMOD::Vector ahead = {0, 0, 10};
    FMOD::Channel* a = nullptr;
    FMOD::Channel* b = nullptr;
    ASSERT_EQ(system->playSound(FMOD::kChannelFree, sound, false, &a), FMOD::kResultOK);
    ASSERT_EQ(system->playSound(FMOD::kChannelFree, sound, false, &b), FMOD::kResultOK);
    ASSERT_EQ(a->set3DAttributes(&right, &origin), FMOD::kResultOK);
    ASSERT_EQ(b->set3DAttributes(&ahead, &origin), FMOD::kResultOK);
    ASSERT_EQ(b->setMute(true), FMOD::kResultOK);
    g_RolloffChannels.clear();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(system->update(), FMOD::kResultOK);
    ASSERT_EQ(g_RolloffChannels.size(), 6u);
    EXPECT_EQ(std::count(g_RolloffChannels.begin(), g_RolloffChannels.end(), static_cast<void*>(a)), 3);
    EXPECT_EQ(std::count(g_RolloffChannels.begin(), g_RolloffChannels.end(), static_cast<void*>(b)), 3);
    ASSERT_EQ(FMODKitStep(system, 100), FMOD::kResultOK);
    // Pan level 0: centred (the 2D balance); then a rolloff of 0.25.
    ASSERT_EQ(a->set3DPanLevel(0.0f), FMOD::kResultOK);
    ASSERT_EQ(system->update(), FMOD::kResultOK);
    ASSERT_EQ(FMODKitStep(system, 100), FMOD::kResultOK);
    g_Rolloff = 0.25f;
    ASSERT_EQ(system->update(), FMOD::kResultOK);
    std::vector<float> samples = MixAndRead(100);
    g_Rolloff = 1.0f;
    ASSERT_EQ(samples.size(), 600u);
    // At the listener's right: equal-power panning puts it all on the right.
    EXPECT_NEAR(samples[50 * 2], 0.0f, 1e-6f);
    EXPECT_NEAR(samples[50 * 2 + 1], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(samples[150 * 2], 0.5f);
    EXPECT_FLOAT_EQ(samples[150 * 2 + 1], 0.5f);
    EXPECT_FLOAT_EQ(samples[250 * 2], 0.125f);
    EXPECT_FLOAT_EQ(samples[250 * 2 + 1], 0.125f);
    system->set3DRolloffCallback(nullptr);
    sound->release();
}

TEST_F(KitChannel, SpectrumPeaksAtTheSineAndWaveDataIsTheLastMix)
{
    FMOD::Sound* sound =
        MakeSample(system, 44100,
                   [](uint32_t i) { return static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0)); });
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD::kChannelFree, sound, false, &channel), FMOD::kResultOK);
    ASSERT_EQ(FMODKitStep(system, 8192), FMOD::kResultOK);
    std::vector<float> spectrum(1024);
    for (FMOD::FFTWindow window : {FMOD::kFFTWindowRect, FMOD::kFFTWindowHanning, FMOD::kFFTWindowBlackmanHarris})
    {
        ASSERT_EQ(master->getSpectrum(spectrum.data(), 1024, 0, window), FMOD::kResultOK);
        size_t peak = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
        // Bin k covers k x 22050 / 1024 Hz.
        EXPECT_EQ(peak, static_cast<size_t>(std::lround(1000.0 * 1024 / 22050.0))) << "window " << window;
        EXPECT_NEAR(spectrum[peak], 0.5f, 0.2f) << "window " << window;
    }
    std::vector<float> channelSpectrum(1024);
    ASSERT_EQ(channel->getSpectrum(channelSpectrum.data(), 1024, 1, FMOD::kFFTWindowHanning), FMOD::kResultOK);
    EXPECT_EQ(std::max_element(channelSpectrum.begin(), channelSpectrum.end()) - channelSpectrum.begin(), 46);
    EXPECT_EQ(master->getSpectrum(spectrum.data(), 1000, 0, FMOD::kFFTWindowRect), FMOD::kResultInvalidParam);
    EXPECT_EQ(master->getSpectrum(spectrum.data(), 1024, 2, FMOD::kFFTWindowRect), FMOD::kResultInvalidParam);
    std::vector<float> wave(512);
    ASSERT_EQ(master->getWaveData(wave.data(), 512, 1), FMOD::kResultOK);
    std::vector<float> samples = CloseAndRead();
    ASSERT_EQ(samples.size(), 8192u * 2);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ(wave[i], samples[(8192 - 512 + i) * 2 + 1]) << i;
    sound->release();
}

class KitChannelRecord : public fmodclips::SoundSystem
{
protected:
    void Configure() override
    {
        recordFile = folder + "/microphone.wav";
        ASSERT_TRUE(fmodclips::WriteSine(recordFile, fmodclips::Clip::kWav, 0.5, 440.0, 1, 44100));
        FMODRecordDriverConfig driver;
        driver.name = "Test microphone";
        driver.guid = {{9, 8, 7, 6}};
        driver.file = recordFile;
        config.recordDrivers.push_back(driver);
    }
    std::string recordFile;
};

TEST_F(KitChannelRecord, WavRecordDriverFillsALoopingRecordSound)
{
    int32_t drivers = 0;
    ASSERT_EQ(system->getRecordNumDrivers(&drivers), FMOD::kResultOK);
    ASSERT_EQ(drivers, 1);
    char name[64] = {};
    ASSERT_EQ(system->getRecordDriverInfo(0, name, sizeof(name), nullptr), FMOD::kResultOK);
    EXPECT_STREQ(name, "Test microphone");
    uint32_t caps = 0;
    ASSERT_EQ(system->getRecordDriverCaps(0, &caps, nullptr, nullptr), FMOD::kResultOK);
    EXPECT_NE(caps & FMOD::kCapsOutputFormatPCM16, 0u);
    EXPECT_EQ(system->getRecordDriverCaps(1, &caps, nullptr, nullptr), FMOD::kResultInvalidParam);
    // A tenth of a second of 16-bit mono at 44.1 kHz.
    FMOD::CreateSoundInfo info = Info();
    info.numChannels = 1;
    info.defaultFrequency = 44100;
    info.format = FMOD::kSampleFormatPCM16;
    info.length = 2 * 4410;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(nullptr, FMOD::kModeOpenUser | FMOD::kMode3D, &info, &sound), FMOD::kResultOK);
    ASSERT_EQ(system->recordStart(0, sound, true), FMOD::kResultOK);
    bool recording = false;
    ASSERT_EQ(system->isRecording(0, &recording), FMOD::kResultOK);
    EXPECT_TRUE(recording);
    ASSERT_EQ(FMODKitStep(system, 4000), FMOD::kResultOK);
    uint32_t position = 0;
    ASSERT_EQ(system->getRecordPosition(0, &position), FMOD::kResultOK);
    EXPECT_EQ(position, 4000u);
    ASSERT_EQ(FMODKitStep(system, 1000), FMOD::kResultOK);
    ASSERT_EQ(system->getRecordPosition(0, &position), FMOD::kResultOK);
    EXPECT_EQ(position, 590u); // wrapped at 4410
    // The sound holds the file's frames 4410..4999 at its start and 590..4409
    // after them.
    SF_INFO fileInfo = {};
    SNDFILE* file = sf_open(recordFile.c_str(), SFM_READ, &fileInfo);
    ASSERT_NE(file, nullptr);
    std::vector<short> expected(5000);
    sf_read_short(file, expected.data(), 5000);
    sf_close(file);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0;
    uint32_t l2 = 0;
    ASSERT_EQ(sound->lock(0, 8820, &p1, &p2, &l1, &l2), FMOD::kResultOK);
    const int16_t* data = static_cast<const int16_t*>(p1);
    for (size_t i = 0; i < 4410; ++i)
    {
        int16_t want = expected[i < 590 ? i + 4410 : i];
        ASSERT_NEAR(data[i], want, 1) << i;
    }
    sound->unlock(p1, p2, l1, l2);
    ASSERT_EQ(system->recordStop(0), FMOD::kResultOK);
    ASSERT_EQ(system->isRecording(0, &recording), FMOD::kResultOK);
    EXPECT_FALSE(recording);
    sound->release();
}
} // namespace

namespace
{
// Counts the kit's live sample-data (type 4) and stream-decode (type 2)
// blocks.
std::atomic<int> g_SampleBlocks{0};
std::atomic<int> g_StreamBlocks{0};

void* CountingAlloc(uint32_t size, uint32_t type)
{
    (type == FMOD::kMemorySampleData ? g_SampleBlocks : g_StreamBlocks).fetch_add(1);
    return std::malloc(size);
}

void CountingFree(void* ptr, uint32_t type)
{
    (type == FMOD::kMemorySampleData ? g_SampleBlocks : g_StreamBlocks).fetch_sub(1);
    std::free(ptr);
}

TEST_F(KitChannel, SoundChannelsPlayThroughTheirGroupAndStreamsLoop)
{
    ASSERT_EQ(FMODMemoryInitialize(nullptr, 0, &CountingAlloc, nullptr, &CountingFree,
                                   FMOD::kMemorySampleData | FMOD::kMemoryStreamDecode),
              FMOD::kResultOK);
    g_SampleBlocks = 0;
    g_StreamBlocks = 0;
    FMOD::Sound* sample = MakeConstant(system, 44100, 0.5f);
    EXPECT_EQ(g_SampleBlocks.load(), 1);
    std::string wav = folder + "/short.wav";
    ASSERT_TRUE(fmodclips::WriteSine(wav, fmodclips::Clip::kWav, 0.01, 441.0, 1, 44100));
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(system->createSound(wav.c_str(), FMOD::kModeCreateStream | FMOD::kModeLoopNormal, nullptr, &stream),
              FMOD::kResultOK);
    EXPECT_EQ(g_StreamBlocks.load(), 1);
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("music", &group), FMOD::kResultOK);
    ASSERT_EQ(group->setVolume(0.5f), FMOD::kResultOK);
    FMOD::Channel* a = nullptr;
    FMOD::Channel* b = nullptr;
    ASSERT_EQ(system->playSound(FMOD::kChannelFree, sample, false, &a), FMOD::kResultOK);
    ASSERT_EQ(a->setChannelGroup(group), FMOD::kResultOK);
    ASSERT_EQ(system->playSound(FMOD::kChannelFree, stream, false, &b), FMOD::kResultOK);
    ASSERT_EQ(b->setVolume(0.0f), FMOD::kResultOK);
    ASSERT_EQ(FMODKitStep(system, 1000), FMOD::kResultOK);
    // The 441-frame stream looped twice and is still playing.
    uint32_t position = 0;
    ASSERT_EQ(b->getPosition(&position, FMOD::kTimeUnitPCM), FMOD::kResultOK);
    EXPECT_EQ(position, 1000u - 2 * 441u);
    ASSERT_EQ(system->update(), FMOD::kResultOK);
    bool playing = false;
    ASSERT_EQ(b->isPlaying(&playing), FMOD::kResultOK);
    EXPECT_TRUE(playing);
    ASSERT_EQ(group->setMute(true), FMOD::kResultOK);
    std::vector<float> samples = MixAndRead(100);
    ASSERT_EQ(samples.size(), 2200u);
    EXPECT_FLOAT_EQ(samples[500 * 2], 0.25f);
    EXPECT_EQ(samples[1050 * 2], 0.0f);
    sample->release();
    stream->release();
    EXPECT_EQ(g_SampleBlocks.load(), 0);
    EXPECT_EQ(g_StreamBlocks.load(), 0);
    FMODMemoryInitialize(nullptr, 0, nullptr, nullptr, nullptr, 0);
}

FMOD::Result Endless(FMOD::Sound*, void* data, uint32_t length)
{
    std::memset(data, 0, length);
    return FMOD::kResultOK;
}

TEST_F(KitChannel, EndlessUserStreamReportsNoEndAndKeepsPlaying)
{
    FMOD::CreateSoundInfo info = Info();
    info.numChannels = 2;
    info.defaultFrequency = 22050;
    info.format = FMOD::kSampleFormatPCM16;
    info.length = 0xFFFFFFFFu;
    info.pcmReadCallback = &Endless;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(nullptr, FMOD::kModeOpenUser | FMOD::kModeCreateStream, &info, &sound),
              FMOD::kResultOK);
    uint32_t length = 0;
    ASSERT_EQ(sound->getLength(&length, FMOD::kTimeUnitPCM), FMOD::kResultOK);
    EXPECT_EQ(length, 0xFFFFFFFFu);
    // As a sample an endless sound cannot be held.
    FMOD::Sound* sample = nullptr;
    EXPECT_EQ(system->createSound(nullptr, FMOD::kModeOpenUser, &info, &sample), FMOD::kResultInvalidParam);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD::kChannelFree, sound, false, &channel), FMOD::kResultOK);
    ASSERT_EQ(FMODKitStep(system, 20000), FMOD::kResultOK);
    ASSERT_EQ(system->update(), FMOD::kResultOK);
    uint32_t position = 0;
    ASSERT_EQ(channel->getPosition(&position, FMOD::kTimeUnitPCM), FMOD::kResultOK);
    EXPECT_EQ(position, 10000u); // half the output rate
    bool playing = false;
    ASSERT_EQ(channel->isPlaying(&playing), FMOD::kResultOK);
    EXPECT_TRUE(playing);
    sound->release();
}
} // namespace
