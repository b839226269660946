#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "Runtime/Audio/AudioTestSupport.h"
#include "Runtime/Audio/NativeEffectHost.h"
#include "Runtime/PlayerLoop/NativePlugins.h"

using namespace audiotest;

namespace
{
// What the test definition's callbacks saw, reached through the creator's
// value.
struct EffectLog
{
    int creates = 0;
    int releases = 0;
    int processes = 0;
    int32_t processResult = 0;
    float sideChainAtEntry = -1.0f;
    float parameter = 0.0f;
    uint32_t flagsAtCreate = 0;
    NativeEffectSpatializerData* spatializer = nullptr;
};

EffectLog& Log(NativeEffectState* state)
{
    return *static_cast<EffectLog*>(state->effectData);
}

int32_t TestCreate(NativeEffectState* state)
{
    ++Log(state).creates;
    Log(state).flagsAtCreate = state->flags;
    Log(state).spatializer = state->spatializerData;
    return 0;
}

int32_t TestRelease(NativeEffectState* state)
{
    ++Log(state).releases;
    return 0;
}

int32_t TestProcess(NativeEffectState* state, float* input, float* output, uint32_t length, int32_t inChannels, int32_t)
{
    EffectLog& log = Log(state);
    ++log.processes;
    if (state->sideChainBuffer != nullptr)
        log.sideChainAtEntry = state->sideChainBuffer[length * static_cast<uint32_t>(inChannels) - 1];
    std::memcpy(output, input, sizeof(float) * length * static_cast<uint32_t>(inChannels));
    return log.processResult;
}

int32_t TestSetParameter(NativeEffectState* state, int32_t, float value)
{
    Log(state).parameter = value;
    return value < 0.0f ? 1 : 0;
}

NativeEffectParameterDefinition s_Parameter = {"gain", "dB", "how loud", -10.0f, 10.0f, 0.0f, 1.0f, 1.0f};

NativeEffectDefinition TestDefinition(uint32_t flags)
{
    NativeEffectDefinition definition = {};
    definition.structSize = sizeof(NativeEffectDefinition);
    definition.parameterStructSize = sizeof(NativeEffectParameterDefinition);
    definition.parameterCount = 1;
    definition.flags = flags;
    std::strcpy(definition.name, "TestEffect");
    definition.create = &TestCreate;
    definition.release = &TestRelease;
    definition.process = &TestProcess;
    definition.parameters = &s_Parameter;
    definition.setFloatParameter = &TestSetParameter;
    return definition;
}

class NativeEffectHostTest : public AudioFixture
{
protected:
    void TearDown() override
    {
        UnloadAllNativePlugins();
        AudioFixture::TearDown();
    }

    // Calls the unit's process trampoline directly for one block.
    FMOD::Result Process(FMOD::DSP* dsp, uint32_t length, int32_t channels = 2)
    {
        std::vector<float> in(length * channels, 0.25f), out(length * channels, 0.0f);
        FMOD::DSPState state{dsp, nullptr};
        return NativeEffectProcess(&state, in.data(), out.data(), length, channels, channels);
    }

    void LoadProbe(const char* path)
    {
        void* module = LoadNativePluginLibrary(path);
        ASSERT_NE(module, nullptr) << path;
        RegisterNativePlugin(module);
    }
};

TEST(NativeEffectRecords, SizeFieldsComeFromThe64BitLayout)
{
    EXPECT_EQ(sizeof(NativeEffectDefinition), 144u);
    EXPECT_EQ(sizeof(NativeEffectParameterDefinition), 64u);
    EXPECT_EQ(sizeof(NativeEffectSpatializerData), 152u);
    EXPECT_EQ(offsetof(NativeEffectDefinition, name), 32u);
    EXPECT_EQ(offsetof(NativeEffectDefinition, create), 64u);
    EXPECT_EQ(offsetof(NativeEffectState, currentDSPTick), 8u);
    EXPECT_EQ(offsetof(NativeEffectState, hostReserved), 100u);
}

TEST_F(NativeEffectHostTest, AUnitGetsItsStateAndTheRecordOutlivesItsHandle)
{
    AudioManager& manager = StartManager();
    EffectLog log;
    NativeEffectHandle handle(TestDefinition(kNativeEffectIsSpatializer));
    NativeEffectSpatializerData* spatializer = nullptr;
    FMOD::DSP* dsp = handle.CreateDSP(manager.GetFMODSystem(), &log, nullptr, &spatializer);
    ASSERT_NE(dsp, nullptr);
    EXPECT_EQ(log.creates, 1);
    EXPECT_EQ(log.flagsAtCreate & kNativeEffectStateClockBits, kNativeEffectStateActive);
    ASSERT_NE(spatializer, nullptr);
    EXPECT_EQ(spatializer, log.spatializer);
    for (int i = 0; i < 16; ++i)
    {
        const float identity = i % 5 == 0 ? 1.0f : 0.0f;
        EXPECT_EQ(spatializer->listenerMatrix[i], identity) << i;
        EXPECT_EQ(spatializer->sourceMatrix[i], identity) << i;
    }
    void* userData = nullptr;
    dsp->getUserData(&userData);
    NativeEffectState* state = static_cast<NativeEffectState*>(userData);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->structSize, offsetof(NativeEffectState, hostReserved));
    EXPECT_EQ(state->hostAPIVersion, 0x10300u);
    EXPECT_EQ(state->hostClock, &GetNativeEffectHostClock());
    EXPECT_EQ(state->hostRecord, handle.record);
    EXPECT_EQ(state->dsp, dsp);
    EXPECT_EQ(state->sampleRate, 48000u);
    EXPECT_EQ(state->dspBufferSize, 1024u);

    // The kit's parameter description is the host's copy.
    int32_t parameters = 0;
    dsp->getNumParameters(&parameters);
    EXPECT_EQ(parameters, 1);
    EXPECT_STREQ(handle.record->kitParameters[0].label, "dB");
    EXPECT_STREQ(handle.record->kitParameters[0].description, "how loud");
    EXPECT_NE(handle.record->kitParameters[0].description, s_Parameter.description);
    FMOD::DSPState kitState{dsp, nullptr};
    EXPECT_EQ(NativeEffectSetParameter(&kitState, 0, 3.0f), FMOD::kResultOK);
    EXPECT_EQ(log.parameter, 3.0f);
    EXPECT_EQ(NativeEffectSetParameter(&kitState, 0, -1.0f), FMOD::kResultUnsupported);

    handle.Release();
    EXPECT_EQ(GetLiveNativeEffectStateCount(), 2) << "the master unit's and this one";
    EXPECT_EQ(Process(dsp, 64), FMOD::kResultOK) << "the state keeps the record alive";
    ASSERT_EQ(dsp->release(), FMOD::kResultOK);
    EXPECT_EQ(log.releases, 1);
    EXPECT_EQ(GetLiveNativeEffectStateCount(), 1);
}

TEST_F(NativeEffectHostTest, AFailingProcessGives80ForThatBlockAndRunsAgainNextBlock)
{
    AudioManager& manager = StartManager();
    EffectLog log;
    log.processResult = 1;
    NativeEffectHandle handle(TestDefinition(0));
    FMOD::DSP* dsp = handle.CreateDSP(manager.GetFMODSystem(), &log, nullptr, nullptr);
    ASSERT_NE(dsp, nullptr);
    EXPECT_EQ(Process(dsp, 128), FMOD::kResultUnsupported);
    log.processResult = 0;
    EXPECT_EQ(Process(dsp, 128), FMOD::kResultOK);
    EXPECT_EQ(log.processes, 2);

    // Through the mix as well: the unit plays as a channel and is read every block.
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(manager.GetFMODSystem()->playDSP(FMOD::kChannelFree, dsp, false, &channel), FMOD::kResultOK);
    log.processResult = 1;
    ASSERT_EQ(FMODKitStep(manager.GetFMODSystem(), 3 * 1024), FMOD::kResultOK);
    EXPECT_EQ(log.processes, 5);
    dsp->release();
    handle.Release();
}

TEST_F(NativeEffectHostTest, ASideChainNotWrittenInThePreviousBlockIsClearedFirst)
{
    AudioManager& manager = StartManager();
    EffectLog log;
    NativeEffectHandle handle(TestDefinition(kNativeEffectWantsSideChain));
    std::vector<float> sideChain(2 * 256, 0.75f);
    FMOD::DSP* dsp = handle.CreateDSP(manager.GetFMODSystem(), &log, sideChain.data(), nullptr);
    ASSERT_NE(dsp, nullptr);
    NativeEffectHostClock& clock = GetNativeEffectHostClock();

    clock.dspTick.store(10000);
    EXPECT_EQ(Process(dsp, 256), FMOD::kResultOK);
    EXPECT_EQ(log.sideChainAtEntry, 0.0f) << "stale: the ticks were not consecutive";

    std::fill(sideChain.begin(), sideChain.end(), 0.5f);
    clock.dspTick.store(10256);
    EXPECT_EQ(Process(dsp, 256), FMOD::kResultOK);
    EXPECT_EQ(log.sideChainAtEntry, 0.5f) << "written for this block";
    EXPECT_EQ(sideChain.back(), 0.0f) << "consumed: cleared after the call";
    dsp->release();
    handle.Release();
}

TEST_F(NativeEffectHostTest, TheDefinitionListFollowsThePlugins)
{
    LoadProbe(ORVEX_EFFECT_PROBE_A);
    LoadProbe(ORVEX_EFFECT_PROBE_B);
    AudioManager& manager = StartManager();
    uint32_t count = 0;
    NativeEffectHandle* list = manager.GetNativeEffectDefinitions(count);
    ASSERT_EQ(count, 3u);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i)
        names.push_back(list[i].record->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"ProbeGain", "ProbeSpatializer", "ProbeExtra"}));
    EXPECT_EQ(list[0].record->definition.parameterCount, 1u) << "the first plug-in's definition";
    EXPECT_STREQ(list[0].record->GetParameter(0).name, "gain");

    // A live unit of the definition that is about to vanish.
    EffectLog unused;
    NativeEffectRecord* spatializerRecord = list[1].record;
    FMOD::DSP* live = list[1].CreateDSP(manager.GetFMODSystem(), &unused, nullptr, nullptr);
    ASSERT_NE(live, nullptr);

    EXPECT_EQ(manager.GetSpatializerDefinition(), nullptr) << "no spatializer named";
    manager.m_SpatializerPlugin = "ProbeSpatializer";
    NativeEffectHandle* spatializer = manager.GetSpatializerDefinition();
    ASSERT_NE(spatializer, nullptr);
    EXPECT_EQ(spatializer->record, spatializerRecord);
    EXPECT_EQ(manager.GetSpatializerDefinitions().size(), 1u);

    void* module = dlopen(ORVEX_EFFECT_PROBE_A, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto setCount = reinterpret_cast<void (*)(int32_t)>(dlsym(module, "ProbeSetDefinitionCount"));
    ASSERT_NE(setCount, nullptr);
    setCount(1);
    dlclose(module);
    list = manager.GetNativeEffectDefinitions(count);
    ASSERT_EQ(count, 2u);
    names.clear();
    for (uint32_t i = 0; i < count; ++i)
        names.push_back(list[i].record->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"ProbeGain", "ProbeExtra"})) << "the last entry fills the hole";
    EXPECT_EQ(manager.GetSpatializerDefinition(), nullptr);

    EXPECT_EQ(Process(live, 64), FMOD::kResultOK) << "the live unit keeps its record";
    void* userData = nullptr;
    live->getUserData(&userData);
    EXPECT_STREQ(static_cast<NativeEffectState*>(userData)->hostRecord->GetName(), "ProbeSpatializer");
    live->release();
    setCount = nullptr;
}

TEST_F(NativeEffectHostTest, ANullStateAnswersInvalidHandle)
{
    AudioManager& manager = StartManager();
    FMOD::DSPDescription description = {};
    std::strcpy(description.name, "bare");
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(manager.GetFMODSystem()->createDSP(&description, &dsp), FMOD::kResultOK);
    FMOD::DSPState state{dsp, nullptr};
    float buffer[2] = {};
    EXPECT_EQ(NativeEffectProcess(&state, buffer, buffer, 1, 2, 2), FMOD::kResultInvalidHandle);
    EXPECT_EQ(NativeEffectReset(&state), FMOD::kResultInvalidHandle);
    EXPECT_EQ(NativeEffectRelease(&state), FMOD::kResultInvalidHandle);
    dsp->release();
}
} // namespace
