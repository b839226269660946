// Script filters over the kit in step mode, with a native stand-in for the
// managed OnAudioFilterRead: the block the script sees and what it writes
// back, the bypass that follows the behaviour, and the module's operations.

#include <chrono>
#include <cmath>
#include <thread>

#include "AudioTestSupport.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioWiring.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
using namespace audiotest;

// The behaviour the filter serves (no script: the hook stands for it).
class FilteringBehaviour : public Behaviour
{
public:
    FilteringBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ORVEX_DECLARE_CLASS(FilteringBehaviour, Behaviour)
    void RegisterActive() override {}
    void UnregisterActive() override {}
};
ORVEX_IMPLEMENT_UNLISTED_CLASS(FilteringBehaviour, 95501)

// Halves every sample and counts the blocks and their channel counts.
struct HalvingScript
{
    static bool Read(Object*, void*, float* data, uint32_t count, int32_t channels)
    {
        for (uint32_t i = 0; i < count; ++i)
            data[i] *= 0.5f;
        calls.fetch_add(1);
        lastChannels.store(channels);
        return true;
    }
    static inline std::atomic<int> calls{0};
    static inline std::atomic<int32_t> lastChannels{0};
};

// A constant 0.25 on every channel.
FMOD::Result ConstantRead(FMOD::DSPState*, float*, float* out, uint32_t length, int32_t, int32_t channels)
{
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(channels); ++i)
        out[i] = 0.25f;
    return FMOD::kResultOK;
}

class AudioCustomFilterTest : public AudioFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override { FilteringBehaviour::RegisterClass(registry); }
    void SetUp() override
    {
        AudioFixture::SetUp();
        AudioScriptHooks hooks;
        hooks.invokeFilterRead = &HalvingScript::Read;
        SetAudioScriptHooks(&hooks);
        HalvingScript::calls = 0;
    }
    void TearDown() override
    {
        m_Made.Clear();
        SetAudioScriptHooks(nullptr);
        AudioFixture::TearDown();
    }
    // The group's last sample after a block of the constant through `dsp`.
    float Through(AudioManager& manager, FMOD::DSP* dsp)
    {
        FMOD::ChannelGroup* group = manager.GetChannelGroup_FX_UseVolume();
        group->addDSP(dsp, nullptr);
        if (m_Generator == nullptr)
        {
            FMOD::DSPDescription description = {};
            description.read = &ConstantRead;
            manager.GetFMODSystem()->createDSP(&description, &m_Generator);
            FMOD::Channel* channel = nullptr;
            manager.GetFMODSystem()->playDSP(FMOD::kChannelFree, m_Generator, false, &channel);
            channel->setChannelGroup(group);
        }
        FMODKitStep(manager.GetFMODSystem(), 1024);
        float wave[16] = {};
        group->getWaveData(wave, 16, 0);
        return wave[15];
    }

    MadeObjects m_Made;
    FMOD::DSP* m_Generator = nullptr;
};

TEST_F(AudioCustomFilterTest, TheScriptSeesEachBlockAndItsWritingIsTheOutput)
{
    AudioManager& manager = StartManager();
    FilteringBehaviour& behaviour = m_Made.Make<FilteringBehaviour>();
    AudioCustomFilter filter(behaviour);
    FMOD::DSP* dsp = filter.GetDSP();
    ASSERT_NE(dsp, nullptr);
    EXPECT_EQ(GetCustomFilterOfDSP(dsp), &filter);
    bool bypass = false;
    dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass) << "a new filter waits for its behaviour's enable";

    EXPECT_FLOAT_EQ(Through(manager, dsp), 0.25f);
    EXPECT_EQ(HalvingScript::calls.load(), 0) << "a disabled behaviour's script is not called";
    filter.SetBypass(false);
    EXPECT_FLOAT_EQ(Through(manager, dsp), 0.125f);
    EXPECT_GT(HalvingScript::calls.load(), 0);
    EXPECT_EQ(HalvingScript::lastChannels.load(), 2);
    EXPECT_FALSE(filter.IsInCallback());
    filter.SetBypass(true);
    const int before = HalvingScript::calls.load();
    EXPECT_FLOAT_EQ(Through(manager, dsp), 0.25f);
    EXPECT_EQ(HalvingScript::calls.load(), before);
    filter.Release();
    EXPECT_EQ(filter.GetDSPIfAny(), nullptr);
    m_Generator->release();
}

// Before the kit system goes every unit's bypass is kept; the listener or
// source then releases the unit, and the one made again (no enable comes for
// it) runs as the old one did, unless its behaviour was disabled while it had
// no unit.
TEST_F(AudioCustomFilterTest, AUnitMadeAgainAfterATearDownRunsAsTheOldOneDid)
{
    AudioManager& manager = StartManager();
    struct Case
    {
        const char* name;
        bool bypassed;
        bool disabledMeanwhile;
        bool bypassedAfter;
    };
    const Case cases[] = {
        {"running", false, false, false},
        {"bypassed", true, false, true},
        {"disabled while it had no unit", false, true, true},
    };
    for (const Case& c : cases)
    {
        FilteringBehaviour& behaviour = m_Made.Make<FilteringBehaviour>();
        AudioCustomFilter filter(behaviour);
        ASSERT_NE(filter.GetDSP(), nullptr);
        filter.SetBypass(c.bypassed);
        AudioCustomFilter::SaveBypassStates();
        filter.Release();
        if (c.disabledMeanwhile)
            behaviour.SetEnabled(false);
        FMOD::DSP* dsp = filter.GetDSP();
        ASSERT_NE(dsp, nullptr);
        bool bypass = !c.bypassedAfter;
        dsp->getBypass(&bypass);
        EXPECT_EQ(bypass, c.bypassedAfter) << c.name;
        const int before = HalvingScript::calls.load();
        EXPECT_FLOAT_EQ(Through(manager, dsp), c.bypassedAfter ? 0.25f : 0.125f) << c.name;
        EXPECT_EQ(HalvingScript::calls.load() > before, !c.bypassedAfter) << c.name;
        filter.Release();
    }
    m_Generator->release();
}

TEST_F(AudioCustomFilterTest, TheModuleMakesRecordsAndSetsTheirBypass)
{
    StartManager();
    InstallAudioWiring();
    AudioModuleInterface* audio = GetAudioModuleInterface();
    FilteringBehaviour& behaviour = m_Made.Make<FilteringBehaviour>();
    void* record = audio->CreateCustomFilter(behaviour);
    ASSERT_NE(record, nullptr);
    void* dsp = audio->GetCustomFilterDSPIfAny(record);
    ASSERT_NE(dsp, nullptr);
    EXPECT_EQ(audio->GetCustomFilterDSP(record), dsp);
    audio->SetCustomFilterBypass(dsp, false);
    bool bypass = true;
    static_cast<FMOD::DSP*>(dsp)->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    audio->DestroyCustomFilter(record);
    UninstallAudioWiring();
}
} // namespace

namespace
{
// The kit's real-time mixer thread runs the script (the native stand-in)
// while the main thread switches the behaviour on and off and finally
// releases the unit under it.
using AudioCustomFilterThreadTest = AudioCustomFilterTest;

TEST_F(AudioCustomFilterThreadTest, TheMixerRunsTheScriptWhileTheMainThreadTogglesAndReleases)
{
    FMODKitConfig config;
    config.drivers = {Driver("one", 1)};
    config.mixMode = kFMODMixRealTime;
    FMODKitSetConfig(config);
    AudioManager& manager = StartManager();
    ASSERT_NE(manager.GetFMODSystem(), nullptr);
    FilteringBehaviour& behaviour = m_Made.Make<FilteringBehaviour>();
    AudioCustomFilter* filter = ORVEX_NEW(AudioCustomFilter, kMemAudio, behaviour);
    FMOD::DSP* dsp = filter->GetDSP();
    ASSERT_NE(dsp, nullptr);
    FMOD::ChannelGroup* group = manager.GetChannelGroup_FX_UseVolume();
    group->addDSP(dsp, nullptr);
    FMOD::DSPDescription description = {};
    description.read = &ConstantRead;
    FMOD::DSP* generator = nullptr;
    manager.GetFMODSystem()->createDSP(&description, &generator);
    FMOD::Channel* channel = nullptr;
    manager.GetFMODSystem()->playDSP(FMOD::kChannelFree, generator, false, &channel);
    channel->setChannelGroup(group);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (bool on = true; std::chrono::steady_clock::now() < until || HalvingScript::calls.load() == 0; on = !on)
    {
        filter->SetBypass(!on);
        manager.GetFMODSystem()->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (std::chrono::steady_clock::now() > until + std::chrono::seconds(5))
            break;
    }
    filter->SetBypass(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Released while the mixer may be inside the callback.
    ORVEX_DELETE(filter, kMemAudio);
    EXPECT_GT(HalvingScript::calls.load(), 0);
    generator->release();
}
} // namespace
