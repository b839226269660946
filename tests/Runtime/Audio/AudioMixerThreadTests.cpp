// The mixer's built-in effects on the kit's real-time mixer thread: faders,
// a send into a receive and a send into a duck process blocks while the main
// thread changes gains, wet levels and exposed values through the runtime's
// updates (the values both threads touch are read and written whole).

#include <chrono>
#include <thread>

#include "AudioMixerTestSupport.h"
#include "AudioTestSupport.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

using namespace mixertest;

namespace
{
using AudioMixerThreadTest = audiotest::AudioFixture;

TEST_F(AudioMixerThreadTest, FadersSendsAndTheDuckRunOnTheMixerThreadWhileTheMainThreadUpdates)
{
    FMODKitConfig config;
    config.drivers = {audiotest::Driver("one", 1)};
    config.mixMode = kFMODMixRealTime;
    FMODKitSetConfig(config);
    AudioManager& manager = StartManager();
    FMOD::System* system = manager.GetFMODSystem();
    ASSERT_NE(system, nullptr);

    MixerBuilder builder;
    builder.AddGroup("Master", -1);
    const uint32_t source = builder.AddGroup("Source", 0);
    const uint32_t back = builder.AddGroup("Return", 0);
    const uint32_t ducked = builder.AddGroup("Ducked", 0);
    builder.AddEffect(kMixerEffectEmbeddedFader, back);
    const uint32_t receive = builder.AddEffect(kMixerEffectReceive, back);
    const uint32_t duck = builder.AddEffect(kMixerEffectDuckVolume, ducked);
    const uint32_t level = builder.Parameter(-3.0f);
    const uint32_t toReceive = builder.AddEffect(kMixerEffectSend, source, level);
    const uint32_t toDuck = builder.AddEffect(kMixerEffectSend, source, level);
    builder.data.effects[toReceive].sendTargetEffectIndex = receive;
    builder.data.effects[toDuck].sendTargetEffectIndex = duck;
    builder.Expose("Send", level);
    builder.Expose("Return", builder.data.groups[back].volumeIndex);
    MixerLabelAllocator allocator;
    AudioMixerConstant* constant = builder.Build(allocator);
    AudioMixerRuntime* runtime = AudioMixerRuntime::Create(*constant, system, allocator, 0, true);
    ASSERT_NE(runtime, nullptr);
    AudioMixerRuntime::ConnectToOutput(*runtime, manager.GetChannelGroup_FX_UseVolume());
    FMOD::DSP* sourceUnit = nullptr;
    FMOD::DSP* duckedUnit = nullptr;
    ConstantGenerator::Play(system, runtime->groupChannelGroups[source], &sourceUnit);
    ConstantGenerator::Play(system, runtime->groupChannelGroups[ducked], &duckedUnit);
    AudioMixerRuntime::Resume(*runtime);

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int32_t i = 0; std::chrono::steady_clock::now() < until; ++i)
    {
        AudioMixerRuntime::SetExposedParameter(*runtime, 0, i % 2 == 0 ? -6.0f : 0.0f);
        AudioMixerRuntime::SetExposedParameter(*runtime, 1, i % 3 == 0 ? -20.0f : 0.0f);
        AudioMixerRuntime::Update(*constant, *runtime, 0.005f, system, 0.0f);
        system->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    // The mixer thread reached the send's wet level and the fader's gain.
    EXPECT_GT(runtime->effects[toReceive].sendLevel.load(), 0.0f);
    EXPECT_GT(runtime->vuStates[0].level.load(), 0.0f);
    sourceUnit->release();
    duckedUnit->release();
    AudioMixerRuntime::Destroy(runtime, *constant, system, allocator);
    AudioMixerConstant::Free(constant, allocator);
}
} // namespace
