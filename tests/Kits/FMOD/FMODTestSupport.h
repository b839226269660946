#pragma once

// Test helpers of the sound-kit suites: a system in step mode writing float
// WAV to a scratch file, read back with libsndfile, and custom generator
// units whose read callbacks the tests script.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "Support/Scratch.h"

namespace fmodtest
{
// A generator: sample (frame, channel) of the unit's output, frames counted
// from the unit's first read.
struct Generator
{
    std::function<float(uint64_t frame, int32_t channel)> sample;
    uint64_t frame = 0;
    std::atomic<int> reads{0};
};

inline FMOD::Result GeneratorCreate(FMOD::DSPState* state)
{
    return state->instance->getUserData(&state->pluginData);
}

inline FMOD::Result GeneratorRead(FMOD::DSPState* state, float*, float* out, uint32_t length, int32_t, int32_t channels)
{
    Generator* generator = static_cast<Generator*>(state->pluginData);
    for (uint32_t i = 0; i < length; ++i, ++generator->frame)
        for (int32_t c = 0; c < channels; ++c)
            out[i * channels + c] = generator->sample(generator->frame, c);
    generator->reads.fetch_add(1);
    return FMOD::kResultOK;
}

// A unit that multiplies its input by its parameter 0 ("gain", 0..4).
inline FMOD::Result GainRead(FMOD::DSPState* state, float* in, float* out, uint32_t length, int32_t, int32_t channels)
{
    float gain = 1.0f;
    state->instance->getParameter(0, &gain, nullptr, 0);
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(channels); ++i)
        out[i] = in[i] * gain;
    return FMOD::kResultOK;
}

inline FMOD::DSPParameterDesc* GainParameter()
{
    static FMOD::DSPParameterDesc desc = {0.0f, 4.0f, 2.0f, "gain", "x", "output gain"};
    return &desc;
}

inline FMOD::DSPDescription GeneratorDescription(Generator* generator)
{
    FMOD::DSPDescription description = {};
    std::snprintf(description.name, sizeof(description.name), "test generator");
    description.create = &GeneratorCreate;
    description.read = &GeneratorRead;
    description.userData = generator;
    return description;
}

inline FMOD::DSPDescription GainDescription()
{
    FMOD::DSPDescription description = {};
    std::snprintf(description.name, sizeof(description.name), "test gain");
    description.read = &GainRead;
    description.numParameters = 1;
    description.paramDesc = GainParameter();
    return description;
}

// Plays the unit as a generator channel and moves it into the group (the
// master group when null).
inline FMOD::Result PlayInGroup(FMOD::System* system, FMOD::DSP* dsp, FMOD::ChannelGroup* group,
                                FMOD::Channel** out = nullptr)
{
    FMOD::Channel* channel = nullptr;
    FMOD::Result result = system->playDSP(FMOD::kChannelFree, dsp, false, &channel);
    if (result == FMOD::kResultOK && group != nullptr)
        result = channel->setChannelGroup(group);
    if (out != nullptr)
        *out = channel;
    return result;
}

// One driver writing float WAV to a scratch file, mixed by Mix.
class StepSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = testsupport::MakeScratchFolder("fmod");
        FMODKitConfig config;
        config.drivers.push_back({"Test output", {{1, 2, 3, 4}}, FMOD::kSpeakerModeStereo, 48000, FMOD::kResultOK});
        config.outputFile = m_Folder + "/out.wav";
        config.mixMode = kFMODMixStep;
        FMODKitSetConfig(config);
        ASSERT_EQ(FMODSystemCreate(&system), FMOD::kResultOK);
        ASSERT_EQ(system->setSoftwareFormat(48000, FMOD::kSampleFormatFloat, 0, 8, 0), FMOD::kResultOK);
        ASSERT_EQ(system->init(32, 0, nullptr), FMOD::kResultOK);
        ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD::kResultOK);
    }

    void TearDown() override
    {
        if (system != nullptr)
            system->release();
        FMODKitClearConfig();
        testsupport::RemoveTree(m_Folder);
    }

    FMOD::DSP* Play(Generator& generator, FMOD::ChannelGroup* group = nullptr)
    {
        FMOD::DSPDescription description = GeneratorDescription(&generator);
        FMOD::DSP* dsp = nullptr;
        EXPECT_EQ(system->createDSP(&description, &dsp), FMOD::kResultOK);
        EXPECT_EQ(PlayInGroup(system, dsp, group), FMOD::kResultOK);
        return dsp;
    }

    // Mixes frames, closes the system and reads the file back (interleaved
    // stereo floats).
    std::vector<float> MixAndRead(uint32_t frames)
    {
        EXPECT_EQ(FMODKitStep(system, frames), FMOD::kResultOK);
        std::string path = FMODKitOutputPath(system);
        system->close();
        SF_INFO info = {};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << path;
        if (file == nullptr)
            return {};
        EXPECT_EQ(info.samplerate, 48000);
        EXPECT_EQ(info.channels, 2);
        std::vector<float> samples(static_cast<size_t>(info.frames) * 2);
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        return samples;
    }

    FMOD::System* system = nullptr;
    FMOD::ChannelGroup* master = nullptr;
    std::string m_Folder;
};

// Every sample of a stereo mix against the expected value of its frame.
inline void ExpectMix(const std::vector<float>& samples, size_t frames,
                      const std::function<double(size_t frame, int channel)>& expected, double tolerance = 1e-6)
{
    ASSERT_EQ(samples.size(), frames * 2);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR(samples[i * 2 + c], expected(i, c), tolerance) << "frame " << i << " channel " << c;
}
} // namespace fmodtest
