// The mixer's constant (stored form, lookups, the validation after a read)
// and its runtime over the kit in step mode: the fast power and the curves,
// creation with the built-in effects, transitions, exposed values, the
// change-gated apply, mute, suspension and the faders' process.

#include <cmath>

#include "AudioMixerTestSupport.h"
#include "AudioTestSupport.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/PlayerLoop/NativePlugins.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace mixertest;

namespace
{
TEST(AudioMixerNumbers, DecibelsBecomeGainsThroughTheFastPower)
{
    // The floor gives an exact 0, not a tiny gain: -80 itself already counts as silence, and so
    // does everything below it that is tried here.
    EXPECT_EQ(MixerDecibelToGain(-80.0f), 0.0f);
    EXPECT_EQ(MixerDecibelToGain(-120.0f), 0.0f);
    // The expected number is that of the fast power, not of the true one: 10^(-6/20) is 0.50119,
    // which a tolerance of 5e-6 tells apart from 0.50106. The runtime tests below reuse 0.50106
    // for the same reason.
    EXPECT_NEAR(MixerDecibelToGain(-6.0f), 0.50106, 5e-6);
    EXPECT_EQ(MixerDecibelToGain(0.0f), 1.0f);
    // The fast power stays within 1% of the true one over the fader range.
    for (float db = -79.0f; db <= 20.0f; db += 3.7f)
        EXPECT_NEAR(MixerDecibelToGain(db) / std::pow(10.0, db / 20.0), 1.0, 1e-2) << db;
    // EXPECT_EQ fails when either side is NaN, so this also shows that a NaN level ends as an
    // ordinary number and does not spread into the audio.
    EXPECT_EQ(MixerDecibelToGain(NAN), FastExp2(-127.0f));
    EXPECT_NEAR(FastLog2(10.0f), 3.3219, 2e-3);
    EXPECT_EQ(SmoothingCoefficient(0.5f, 0.0f), 1.0f);
}

TEST(AudioMixerNumbers, TransitionCurvesFollowTheirTable)
{
    // The points pin one curve per type. Type 0 is linear: 2 + 4 * 0.25 = 3. Type 1 is 3t² - 2t³,
    // which is 0.1875 - 0.03125 = 0.15625 at 0.25. Types 2 and 3 fit t² and the square root of t.
    // Type 4 jumps to the target as soon as t leaves 0, and type 5 holds the start until t reaches
    // 1. Type 9 has no curve and gives 0.
    struct Case
    {
        uint32_t type;
        float t, expected;
    };
    // From 2 to 6.
    for (const Case& c : {Case{0, 0.25f, 3.0f}, Case{1, 0.5f, 4.0f}, Case{1, 0.25f, 2.0f + 4.0f * 0.15625f},
                          Case{2, 0.5f, 3.0f}, Case{3, 0.25f, 4.0f}, Case{4, 0.0f, 2.0f}, Case{4, 1e-6f, 6.0f},
                          Case{5, 0.999f, 2.0f}, Case{5, 1.0f, 6.0f}, Case{9, 0.5f, 0.0f}})
        EXPECT_FLOAT_EQ(MixerTransitionCurve(c.type, 2.0f, 6.0f, c.t), c.expected) << c.type << " at " << c.t;
    // Equal ends give the target whatever the type.
    EXPECT_EQ(MixerTransitionCurve(9, 3.0f, 3.0f, 0.5f), 3.0f);
}

// The duck on a fixed signal against the same formula evaluated by python3
// (numpy float32, duck_reference.py beside this file prints the values):
// input 0.5 sin (0.01 i), side-chain 0 then 0.8 from sample 128, stereo 256
// frames at 48 kHz.
TEST(AudioMixerNumbers, DuckVolumeFollowsItsFormula)
{
    // The effect is driven by hand here, without the kit: the test fills the fields of the state
    // that a host would otherwise supply, then calls create, set, process, read and release in
    // that order.
    NativeEffectState state{};
    state.sampleRate = 48000;
    ASSERT_EQ(DuckVolumeCreate(&state), 0);
    const float parameters[7] = {-20.0f, 4.0f, 0.01f, 0.1f, 3.0f, 6.0f, 0.75f};
    for (int32_t k = 0; k < 7; ++k)
        DuckVolumeSetFloatParameter(&state, k, parameters[k]);
    // The reference values come from the seven parameters above, so an index past them has to
    // leave the output as it is.
    DuckVolumeSetFloatParameter(&state, 7, 99.0f);
    // The buffers are interleaved stereo, so 256 frames take 512 samples, and sample 128 is the
    // left channel of frame 64.
    std::vector<float> input(512), side(512), output(512);
    for (int32_t i = 0; i < 512; ++i)
    {
        input[i] = static_cast<float>(0.5 * std::sin(i * 0.01));
        side[i] = i >= 128 ? 0.8f : 0.0f;
    }
    state.sideChainBuffer = side.data();
    DuckVolumeProcess(&state, input.data(), output.data(), 256, 2, 2);
    // While the side-chain is silent the output is the input raised by the 3 dB of parameter 4: at
    // sample 64, 0.5 sin(0.64) = 0.29860, times 1.41254, is 0.42178. At sample 128 the same factor
    // would give 0.6766, so the value of 0.6473 shows that the gain already falls within the first
    // loud frame.
    const std::pair<int, float> expected[] = {{0, 0.0f},
                                              {64, 0.4217804968357086f},
                                              {128, 0.6473158001899719f},
                                              {192, 0.24522322416305542f},
                                              {256, 0.11928098648786545f},
                                              {320, -0.011886266060173512f},
                                              {384, -0.12948617339134216f},
                                              {448, -0.19626976549625397f},
                                              {511, -0.1863604336977005f}};
    for (const auto& [index, value] : expected)
        EXPECT_NEAR(output[index], value, 1e-5) << index;
    float meters[2] = {};
    // The first meter is a squared level, hence 10 log10. The second is a plain gain, hence 20
    // log10, and it is the gain of the last frame: -0.18636 / (0.5 sin(5.11)) = 0.40426.
    DuckVolumeGetMeters(&state, meters);
    EXPECT_NEAR(meters[0], 10.0 * std::log10(0.28113284707069397), 1e-4);
    EXPECT_NEAR(meters[1], 20.0 * std::log10(0.40425753593444824), 1e-4);
    DuckVolumeRelease(&state);
    // Create hangs its own data on the state and release clears that pointer. The state itself
    // belongs to the caller, here the stack.
    EXPECT_EQ(state.effectData, nullptr);
}

TEST(AudioMixerNumbers, AFaderNearUnityPassesAudioAndKeepsItsGain)
{
    // A target this close to 1 takes a shortcut: the block is copied as it is and the ramp is
    // skipped. The stored gain therefore stays at 0.25 although the target was 0.9995, and the
    // next real ramp starts from there.
    MixerFaderState fader{};
    fader.flags = kMixerFaderGain;
    fader.currentGain = 0.25f;
    fader.targetGain = 0.9995f;
    NativeEffectState state{};
    // The process call finds its fader through effectData, so a fader on the stack is enough and
    // no create or release call is needed.
    state.effectData = &fader;
    float input[8] = {0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f}, output[8] = {};
    // The arguments are 4 frames with 2 channels in and 2 out, which makes the 8 interleaved
    // samples.
    MixerFaderProcess(&state, input, output, 4, 2, 2);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(output[i], input[i]);
    EXPECT_EQ(fader.currentGain.load(), 0.25f);
    // A later target ramps from the old gain across the block.
    fader.targetGain = 0.75f;
    // The gain moves by (0.75 - 0.25) / 4 = 0.125 per frame. Frame 0 still has the old 0.25, and
    // frame 3, whose left sample is output[6], has 0.625. The target is not reached inside the
    // block but is stored as the current gain, so the next block goes on without a step.
    MixerFaderProcess(&state, input, output, 4, 2, 2);
    EXPECT_FLOAT_EQ(output[0], 0.5f * 0.25f);
    EXPECT_FLOAT_EQ(output[6], 0.5f * (0.25f + 3 * 0.125f));
    EXPECT_FLOAT_EQ(fader.currentGain.load(), 0.75f);
}

TEST(AudioMixerNumbers, ASendRampsToItsWetLevelIntoTheSideChain)
{
    // The zeroed record has a send level of 0, which is where the ramp towards the wet level of 1
    // begins.
    MixerEffectRecord record{};
    record.wetLevel = 1.0f;
    std::vector<float> side(4 * 16, 0.0f);
    NativeEffectState state{};
    state.effectData = &record;
    state.sideChainBuffer = side.data();
    float input[4] = {1.0f, 1.0f, 1.0f, 1.0f}, output[4] = {};
    // The ramp moves with each sample, not each frame: the four samples get 0, 0.25, 0.5 and 0.75.
    // A step per frame would leave 0.5 in side[3].
    MixerSendProcess(&state, input, output, 2, 2, 2);
    EXPECT_FLOAT_EQ(side[0], 0.0f);
    EXPECT_FLOAT_EQ(side[3], 0.75f);
    EXPECT_FLOAT_EQ(record.sendLevel.load(), 1.0f);
    // The dry signal goes on unchanged; the wet level scales what is written to the side-chain and
    // nothing else.
    EXPECT_EQ(output[2], 1.0f);
    float received[4] = {};
    // The receive adds the side-chain to its own input, 1 + 0.75 = 1.75. Both calls share one
    // state here, so it reads the very buffer that the send has just filled.
    MixerReceiveProcess(&state, input, received, 2, 2, 2);
    EXPECT_FLOAT_EQ(received[3], 1.75f);
}

class AudioMixerConstantTest : public ::testing::Test
{
protected:
    // Every constant comes from m_Allocator, so a test has to free what it built before it ends; a
    // block left over fails the test here.
    void TearDown() override { EXPECT_EQ(m_Allocator.GetLiveBlockCount(), 0); }
    MixerLabelAllocator m_Allocator;
};

TEST_F(AudioMixerConstantTest, TheLeastMixerIsValidAndItsLookupsAnswer)
{
    MixerBuilder builder;
    builder.AddGroup("Master", -1);
    builder.Expose("Volume", 0);
    AudioMixerConstant* constant = builder.Build(m_Allocator);
    EXPECT_EQ(AudioMixerConstant::Validate(*constant), nullptr);
    // A group brings two parameters of its own, its volume and its pitch, so a single group
    // without effects has 2.
    EXPECT_EQ(constant->GetParameterCount(), 2u);
    EXPECT_EQ(AudioMixerConstant::FindSnapshotIndexByName(*constant, "Snapshot"), 0);
    EXPECT_EQ(AudioMixerConstant::FindSnapshotIndexByName(*constant, "Other"), -1);
    // The result is the position in the list of exposed parameters, not the index of the parameter
    // behind it; both happen to be 0 here. Names are compared with their case, as the next line
    // shows.
    EXPECT_EQ(AudioMixerConstant::FindExposedParameterIndex(*constant, "Volume"), 0);
    EXPECT_EQ(AudioMixerConstant::FindExposedParameterIndex(*constant, "volume"), -1);
    EXPECT_EQ(AudioMixerConstant::FindGroupIndexByGUID(*constant, GroupGuid(0)), 0);
    EXPECT_EQ(AudioMixerConstant::FindGroupIndexByGUID(*constant, GUID(1, 2, 3, 4)), -1);
    // Not stored: the default transition is linear after a read.
    EXPECT_EQ(constant->snapshots[0].transitionType, 0u);
    AudioMixerConstant::Free(constant, m_Allocator);
}

TEST_F(AudioMixerConstantTest, PluginTypesNameTheirEntryAndPathsMatchAsSubstrings)
{
    MixerBuilder builder;
    builder.AddGroup("Master", -1);
    builder.AddGroup("Music", 0);
    builder.AddGroup("Effects", 0);
    builder.AddGroup("MusicBox", 0);
    builder.AddGroup("Stems", 1);
    for (const char* name : {"a", "bb", "ccc", "dddd"})
        builder.AddPluginName(name);
    // Types from 1000 up name a plug-in, and the rest after subtracting 1000 is the position of
    // its name: 1003 means the fourth. The four names differ in length, so a lookup that steps by
    // a fixed size would miss "dddd".
    builder.AddEffect(1003, 0);
    AudioMixerConstant* constant = builder.Build(m_Allocator);
    ASSERT_EQ(AudioMixerConstant::Validate(*constant), nullptr);
    EXPECT_STREQ(constant->GetPluginName(1003 - 1000), "dddd");
    std::vector<GUID> found;
    AudioMixerConstant::FindGroupGUIDsByPath(*constant, "Music", found);
    // The match runs over the whole path, so Stems (group 4) is found through its parent Music,
    // and MusicBox through the start of its name. The order is depth first: the child of Music
    // comes before the sibling MusicBox, although its index is higher.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], GroupGuid(1));
    EXPECT_EQ(found[1], GroupGuid(4));
    EXPECT_EQ(found[2], GroupGuid(3));
    found.clear();
    AudioMixerConstant::FindGroupGUIDsByPath(*constant, "", found);
    EXPECT_EQ(found.size(), 5u);
    AudioMixerConstant::Free(constant, m_Allocator);
}

TEST_F(AudioMixerConstantTest, TheValidationRefusesEveryIndexOutsideItsArray)
{
    struct Case
    {
        const char* what;
        // Each function spoils one thing in data that would otherwise be valid, so a refusal can
        // be traced to that one change. It runs before the build, on the builder's own arrays.
        void (*spoil)(AudioMixerConstantData&);
    };
    const Case cases[] = {
        {"master parent", [](AudioMixerConstantData& d) { d.groups[0].parentConstantIndex = 1; }},
        {"parent range", [](AudioMixerConstantData& d) { d.groups[1].parentConstantIndex = 7; }},
        {"parent cycle",
         [](AudioMixerConstantData& d)
         {
             // Both indices are in range, so a range check alone would accept them. Groups 1 and 2
             // are each other's parent, and a walk upwards from either would not reach the master.
             d.groups[1].parentConstantIndex = 2;
             d.groups[2].parentConstantIndex = 1;
         }},
        {"volume index", [](AudioMixerConstantData& d) { d.groups[1].volumeIndex = 1000; }},
        {"effect group", [](AudioMixerConstantData& d) { d.effects[0].groupConstantIndex = 3; }},
        {"send target", [](AudioMixerConstantData& d) { d.effects[0].sendTargetEffectIndex = 5; }},
        {"previous effect", [](AudioMixerConstantData& d) { d.effects[0].prevEffectIndex = 2; }},
        {"wet index", [](AudioMixerConstantData& d) { d.effects[0].wetMixLevelIndex = 99; }},
        {"parameter index", [](AudioMixerConstantData& d) { d.effects[0].parameterIndices.push_back(6); }},
        {"type 0", [](AudioMixerConstantData& d) { d.effects[0].type = 0; }},
        {"plug-in name", [](AudioMixerConstantData& d) { d.effects[0].type = 1000; }},
        {"value count", [](AudioMixerConstantData& d) { d.snapshots[1].values.push_back(1.0f); }},
        {"transition index",
         [](AudioMixerConstantData& d)
         {
             // The three groups hold two parameters each, so the valid indices are 0 to 5 and 6 is
             // the first one outside. Type and index are added together because the arrays are
             // paired.
             d.snapshots[0].transitionTypes.push_back(1);
             d.snapshots[0].transitionIndices.push_back(6);
         }},
        {"exposed index",
         [](AudioMixerConstantData& d)
         {
             d.exposedParameterNames.push_back(1);
             d.exposedParameterIndices.push_back(6);
         }},
        {"names unterminated", [](AudioMixerConstantData& d) { d.groupNameBuffer.push_back('x'); }},
        {"too few names", [](AudioMixerConstantData& d) { d.groupNameBuffer.resize_uninitialized(7); }},
        {"no snapshots",
         [](AudioMixerConstantData& d)
         {
             // The GUIDs go together with the snapshots, so the pair check still passes and it is
             // the validation that has to notice the empty list.
             d.snapshots.clear();
             d.snapshotGUIDs.clear();
         }},
    };
    for (const Case& c : cases)
    {
        // A fresh builder for every case keeps one case's damage out of the next. The common base
        // has three groups, one effect at index 0 in group 1, and two snapshots, of which "Second"
        // has index 1.
        MixerBuilder builder;
        builder.AddGroup("Master", -1);
        builder.AddGroup("A", 0);
        builder.AddGroup("B", 0);
        builder.AddEffect(kMixerEffectKitMixer, 1);
        builder.AddSnapshot("Second");
        c.spoil(builder.data);
        // This makes sure that the case reaches the validation: a mismatch between paired arrays
        // would be a different error, and the build must not run on it.
        ASSERT_EQ(builder.data.CheckPairs(), nullptr) << c.what;
        AudioMixerConstant* constant = builder.Build(m_Allocator);
        EXPECT_NE(AudioMixerConstant::Validate(*constant), nullptr) << c.what;
        // A refused constant still owns its memory and is freed like a valid one.
        AudioMixerConstant::Free(constant, m_Allocator);
    }
    // Paired arrays are compared before anything is built.
    MixerBuilder unpaired;
    // Adding the group also adds its GUID, so the extra GUID makes two for one group. Nothing is
    // built, so there is nothing to free.
    unpaired.AddGroup("Master", -1);
    unpaired.data.groupGUIDs.push_back(GUID());
    EXPECT_NE(unpaired.data.CheckPairs(), nullptr);
}

class AudioMixerRuntimeTest : public audiotest::AudioFixture
{
protected:
    // The order matters: destroying the runtime still needs the constant and the FMOD system, so
    // it comes before the constant is freed and before the base class tears down. The block count
    // is read once both have given back their memory. A test that destroys the runtime itself has
    // to set m_Runtime to null.
    void TearDown() override
    {
        if (m_Runtime != nullptr)
            AudioMixerRuntime::Destroy(m_Runtime, *m_Constant, m_Manager->GetFMODSystem(), m_Allocator);
        AudioMixerConstant::Free(m_Constant, m_Allocator);
        EXPECT_EQ(m_Allocator.GetLiveBlockCount(), 0);
        AudioFixture::TearDown();
    }
    // Starts the manager, builds the constant and creates the runtime, keeping all three in the
    // fixture for TearDown. Call it once per test, since a second call would overwrite the
    // pointers and leak the first pair. The last two arguments are the index of the start snapshot
    // and whether the groups begin asleep.
    AudioMixerRuntime& Create(const MixerBuilder& builder, bool suspend = false, int32_t start = 0)
    {
        m_Manager = &StartManager();
        m_Constant = builder.Build(m_Allocator);
        // The checks here are EXPECT because googletest's ASSERT macros return without a value and
        // so do not compile in a function that returns a reference.
        EXPECT_EQ(AudioMixerConstant::Validate(*m_Constant), nullptr);
        m_Runtime = AudioMixerRuntime::Create(*m_Constant, System(), m_Allocator, start, suspend);
        EXPECT_NE(m_Runtime, nullptr);
        return *m_Runtime;
    }
    void Update(float delta, float threshold = 0.0f)
    {
        AudioMixerRuntime::Update(*m_Constant, *m_Runtime, delta, System(), threshold);
    }
    FMOD::System* System() const { return m_Manager->GetFMODSystem(); }
    // Gives the unit at the head of a group's DSP chain, whose active flag tells whether the group
    // is asleep.
    FMOD::DSP* Head(uint32_t group) const
    {
        FMOD::DSP* head = nullptr;
        m_Runtime->groupChannelGroups[group]->getDSPHead(&head);
        return head;
    }

    AudioManager* m_Manager = nullptr;
    MixerLabelAllocator m_Allocator;
    AudioMixerConstant* m_Constant = nullptr;
    AudioMixerRuntime* m_Runtime = nullptr;
};

TEST_F(AudioMixerRuntimeTest, TheGroupsFormTheTreeUnderTheMuteGroup)
{
    MixerBuilder builder;
    builder.AddGroup("Master", -1);
    builder.AddGroup("Music", 0);
    builder.AddGroup("Stems", 1);
    AudioMixerRuntime& runtime = Create(builder);
    FMOD::ChannelGroup* parent = nullptr;
    runtime.groupChannelGroups[0]->getParentGroup(&parent);
    EXPECT_EQ(parent, runtime.muteGroup);
    runtime.groupChannelGroups[2]->getParentGroup(&parent);
    EXPECT_EQ(parent, runtime.groupChannelGroups[1]);
    char name[32] = {};
    runtime.groupChannelGroups[2]->getName(name, sizeof(name));
    EXPECT_STREQ(name, "Stems");
    // The master's VU fader meters and applies the volume; every group has one.
    EXPECT_EQ(runtime.vuStates[0].flags, kMixerFaderGain | kMixerFaderMeter);
    for (uint32_t g = 0; g < 3; ++g)
        EXPECT_NE(runtime.vuFaderDSPs[g], nullptr);
    EXPECT_EQ(AudioMixerRuntime::GetGroupChannelGroup(*m_Constant, runtime, GroupGuid(1)),
              runtime.groupChannelGroups[1]);
    // Muting does not change the tree; it changes the answer. A caller who asks where to play into
    // a muted group gets the mute group, and gets the real one again after unmuting.
    AudioMixerRuntime::SetGroupMuted(*m_Constant, runtime, 1, true);
    EXPECT_EQ(AudioMixerRuntime::GetGroupChannelGroup(*m_Constant, runtime, GroupGuid(1)), runtime.muteGroup);
    AudioMixerRuntime::SetGroupMuted(*m_Constant, runtime, 1, false);
    EXPECT_EQ(AudioMixerRuntime::GetGroupChannelGroup(*m_Constant, runtime, GroupGuid(1)),
              runtime.groupChannelGroups[1]);
    EXPECT_EQ(AudioMixerRuntime::GetGroupChannelGroup(*m_Constant, runtime, GUID(9, 9, 9, 9)), nullptr);
}

TEST_F(AudioMixerRuntimeTest, AGroupVolumeScalesWhatPlaysThroughIt)
{
    MixerBuilder builder;
    builder.AddGroup("Master", -1);
    builder.AddGroup("Quiet", 0, -6.0f);
    AudioMixerRuntime& runtime = Create(builder);
    AudioMixerRuntime::ConnectToOutput(runtime, m_Manager->GetChannelGroup_FX_UseVolume());
    FMOD::DSP* unit = nullptr;
    ConstantGenerator::Play(System(), runtime.groupChannelGroups[1], &unit);
    FMODKitStep(System(), 4096);
    // The level is measured at the master, one step above the group, so the volume of "Quiet" has
    // been applied by then: 0.5 * 0.50106 is about 0.2505.
    const double routed = RMS(runtime.groupChannelGroups[0], 512);
    // 0.501 of the direct level, within 0.5%.
    EXPECT_NEAR(routed / 0.5 / 0.50106, 1.0, 0.005);
    unit->release();
}

TEST_F(AudioMixerRuntimeTest, SuspensionSleepsRightAfterCreationAndAPlayingChannelWakes)
{
    MixerBuilder builder;
    builder.AddGroup("Master", -1);
    // Created suspended, the head is already inactive before any update has run.
    AudioMixerRuntime& runtime = Create(builder, true);
    bool active = true;
    Head(0)->getActive(&active);
    EXPECT_FALSE(active);
    EXPECT_EQ(runtime.vuStates[0].countdown.load(), -1);
    AudioMixerRuntime::Resume(runtime);
    Head(0)->getActive(&active);
    EXPECT_TRUE(active);
    // Woken, it keeps countdown -1 and cannot sleep until a playing
    // channel found it active.
    Update(0.0f, 10000.0f);
    // The threshold of 10000 lies far above any level here, so the group counts as silent and
    // would go to sleep if the countdown of -1 did not hold it back.
    Head(0)->getActive(&active);
    EXPECT_TRUE(active);
    FMOD::DSP* unit = nullptr;
    ConstantGenerator::Play(System(), runtime.groupChannelGroups[0], &unit);
    // This update finds a playing channel on an active head and loads the countdown. No block is
    // mixed before the check, so the full value is still there.
    Update(0.0f, 10000.0f);
    EXPECT_EQ(runtime.vuStates[0].countdown.load(), 48000);
    unit->release();
}

TEST_F(AudioMixerRuntimeTest, TransitionsRestartOnlyForANewTarget)
{
    MixerBuilder builder;
    builder.AddGroup("Master", -1);
    const uint32_t p = builder.Parameter(0.0f);
    builder.AddSnapshot("Loud");
    builder.SetValue(1, p, 10.0f);
    AudioMixerRuntime& runtime = Create(builder);
    // The call only sets the target and the duration. The values move in Update: half of one
    // second takes the parameter from 0 to 5.
    AudioMixerRuntime::TransitionToSnapshot(runtime, 1, 1.0f);
    Update(0.5f);
    EXPECT_FLOAT_EQ(runtime.currentValues[p], 5.0f);
    // Same target: only the duration changes, the half-done transition goes on.
    AudioMixerRuntime::TransitionToSnapshot(runtime, 1, 2.0f);
    // The progress stays at one half and the new duration applies to the rest: 0.5 / 2 adds a
    // quarter, so 0.75 of 10 is 7.5. A restart from 5 would have given 6.25.
    Update(0.5f);
    EXPECT_FLOAT_EQ(runtime.currentValues[p], 7.5f);
    // All weights at or below 0: every parameter moves to 0.
    const int32_t indices[2] = {0, 1};
    const float weights[2] = {0.0f, -1.0f};
    // This is a new target, so the transition starts again from the value reached so far: 7.5
    // falls to 3.75 after half of the second.
    AudioMixerRuntime::TransitionToSnapshots(*m_Constant, runtime, indices, weights, 2, 1.0f);
    Update(0.5f);
    EXPECT_FLOAT_EQ(runtime.currentValues[p], 3.75f);
    Update(0.5f);
    EXPECT_EQ(runtime.currentValues[p], 0.0f);
    // With no snapshot contributing, even the pitch goes to 0 and does not fall back to a neutral
    // value.
    EXPECT_EQ(runtime.currentValues[m_Constant->groups[0].pitchIndex], 0.0f);
    // Weighted blends are normalised.
    const float blend[2] = {1.0f, 3.0f};
    // The weights add up to 4, so the target is (1 * 0 + 3 * 10) / 4 = 7.5. With a duration of 0
    // the next update gets there at once, even with a delta of 0.
    AudioMixerRuntime::TransitionToSnapshots(*m_Constant, runtime, indices, blend, 2, 0.0f);
    Update(0.0f);
    EXPECT_FLOAT_EQ(runtime.currentValues[p], 7.5f);
}

TEST_F(AudioMixerRuntimeTest, ExposedValuesOverrideAndOnlyChangesReachTheKit)
{
    MixerBuilder builder;
    builder.AddGroup("Master", -1);
    const uint32_t cutoff = builder.Parameter(1000.0f);
    // The position in the list is the parameter's index on the unit: cutoff becomes parameter 0 of
    // the low-pass.
    builder.AddEffect(FMOD::kDSPTypeLowPass, 0, kMixerNoIndex, {cutoff});
    builder.Expose("Cutoff", cutoff);
    AudioMixerRuntime& runtime = Create(builder);
    FMOD::DSP* dsp = runtime.effects[0].dsp;
    ASSERT_NE(dsp, nullptr);
    float value = 0.0f;
    dsp->getParameter(0, &value, nullptr, 0);
    // No update has run yet, so creation itself hands the start values to the units.
    EXPECT_EQ(value, 1000.0f);
    EXPECT_EQ(AudioMixerRuntime::GetExposedParameterValue(*m_Constant, runtime, 0), 1000.0f);
    // Setting an exposed value only records it; the following update carries it to the unit.
    AudioMixerRuntime::SetExposedParameter(runtime, 0, 500.0f);
    Update(0.0f);
    dsp->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(value, 500.0f);
    // An untouched value is not pushed again.
    dsp->setParameter(0, 700.0f);
    Update(0.0f);
    dsp->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(value, 700.0f);
    // Minus infinity is the same as unset.
    AudioMixerRuntime::SetExposedParameter(runtime, 0, -INFINITY);
    Update(0.0f);
    EXPECT_EQ(AudioMixerRuntime::GetExposedParameterValue(*m_Constant, runtime, 0), 1000.0f);
    // NaN differs from itself: it counts as changed in every update.
    runtime.currentValues[cutoff] = NAN;
    // Current and applied value are both NaN, so nothing differs by content, yet a comparison with
    // NaN is unequal every time. The flag is still 1 after the second update.
    runtime.appliedValues[cutoff] = NAN;
    AudioMixerRuntime::SetExposedParameter(runtime, 0, NAN);
    Update(0.0f);
    EXPECT_EQ(runtime.changed[cutoff], 1);
    Update(0.0f);
    EXPECT_EQ(runtime.changed[cutoff], 1);
}

TEST_F(AudioMixerRuntimeTest, EffectsWithoutTheirPartsGetNoUnitAndSayWhyOnce)
{
    MixerBuilder builder;
    builder.AddGroup("Master", -1);
    builder.AddPluginName("Missing Plugin");
    builder.AddEffect(kMixerEffectSend, 0);
    builder.AddEffect(1000, 0);
    builder.AddEffect(998, 0);
    builder.AddEffect(kMixerEffectReceive, 0);
    builder.AddEffect(kMixerEffectDuckVolume, 0);
    builder.AddEffect(kMixerEffectSend, 0);
    // The effects are numbered in the order they were added: 0 and 5 are the sends, 1 the plug-in,
    // 2 the type 998, 3 the receive and 4 the duck. This gives the last send the receive as its
    // target.
    builder.data.effects[5].sendTargetEffectIndex = 3;
    // Both captures start before Create, because the messages are written while the units are
    // being created.
    LogCapture logs;
    testing::internal::CaptureStdout();
    AudioMixerRuntime& runtime = Create(builder);
    const std::string console = testing::internal::GetCapturedStdout();
    // A send without a target: no unit, no message, wet level 0.
    EXPECT_EQ(runtime.effects[0].dsp, nullptr);
    EXPECT_EQ(runtime.effects[0].wetLevel.load(), 0.0f);
    EXPECT_EQ(runtime.effects[1].dsp, nullptr);
    EXPECT_EQ(logs.Count("Audio effect Missing Plugin could not be found."), 1);
    EXPECT_EQ(runtime.effects[2].dsp, nullptr);
    EXPECT_EQ(logs.Count("Could not initialise internal audio effect"), 1);
    EXPECT_EQ(logs.Count("AudioMixer: Instantiation of DSP effect of type 998 failed."), 1);
    // The total is 1, so neither the missing plug-in nor the send without a target adds this
    // message.
    EXPECT_EQ(logs.Count("Instantiation"), 1);
    EXPECT_NE(console.find("FMOD error in Runtime/Audio/mixer/audiomixerruntime line "), std::string::npos);
    // Receive and duck take a slice each; the targeted send shares its target's.
    ASSERT_NE(runtime.effects[3].dsp, nullptr);
    ASSERT_NE(runtime.effects[4].dsp, nullptr);
    // Separate slices keep the two signals apart: what is sent to the receive must not trigger the
    // duck.
    EXPECT_NE(runtime.effects[3].sideChainBuffer, runtime.effects[4].sideChainBuffer);
    EXPECT_EQ(runtime.effects[5].sideChainBuffer, runtime.effects[3].sideChainBuffer);
    EXPECT_NE(runtime.effects[5].dsp, nullptr);
}

// A plug-in effect found by name through the manager's definitions: its unit
// takes the mixer's parameter, and muting its group sets bit 2 of its state,
// which the host's refresh of the clock bits in every block keeps.
TEST_F(AudioMixerRuntimeTest, APluginEffectTakesItsParameterAndItsGroupsMute)
{
    // The library is loaded and registered before Create starts the manager, so that its effect
    // can be found by name when the mixer's units are made.
    void* module = LoadNativePluginLibrary(ORVEX_EFFECT_PROBE_A);
    ASSERT_NE(module, nullptr);
    RegisterNativePlugin(module);
    MixerBuilder builder;
    builder.AddGroup("Master", -1);
    builder.AddPluginName("ProbeGain");
    const uint32_t gain = builder.Parameter(2.5f);
    builder.AddEffect(kMixerEffectFirstPlugin, 0, kMixerNoIndex, {gain});
    AudioMixerRuntime& runtime = Create(builder);
    FMOD::DSP* dsp = runtime.effects[0].dsp;
    ASSERT_NE(dsp, nullptr);
    float value = 0.0f;
    dsp->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(value, 2.5f);
    void* user = nullptr;
    ASSERT_EQ(dsp->getUserData(&user), FMOD::kResultOK);
    // The unit's user data is the state that the plug-in sees, so the reference shows the flags
    // directly. It must not be used after the runtime is destroyed.
    const NativeEffectState& state = *static_cast<NativeEffectState*>(user);
    AudioMixerRuntime::SetGroupMuted(*m_Constant, runtime, 0, true);
    EXPECT_EQ(state.flags & 4u, 4u);
    AudioMixerRuntime::ConnectToOutput(runtime, m_Manager->GetChannelGroup_FX_UseVolume());
    // Mixing real blocks makes the host refresh the clock bits, which would lose the mute bit if
    // the flags were simply overwritten.
    FMODKitStep(System(), 2048);
    EXPECT_EQ(state.flags & 4u, 4u);
    AudioMixerRuntime::SetGroupMuted(*m_Constant, runtime, 0, false);
    EXPECT_EQ(state.flags & 4u, 0u);
    // The unit runs code from the library, so the runtime has to go before the library is
    // unloaded. The null pointer then keeps TearDown from destroying it a second time.
    AudioMixerRuntime::Destroy(m_Runtime, *m_Constant, System(), m_Allocator);
    m_Runtime = nullptr;
    UnloadAllNativePlugins();
}

TEST_F(AudioMixerRuntimeTest, ASendAndItsReceiveCarryTheSignal)
{
    MixerBuilder builder;
    builder.AddGroup("Master", -1);
    builder.AddGroup("Source", 0);
    builder.AddGroup("Return", 0);
    const uint32_t receive = builder.AddEffect(kMixerEffectReceive, 2);
    const uint32_t send = builder.AddEffect(kMixerEffectSend, 1, builder.Parameter(-6.0f));
    builder.data.effects[send].sendTargetEffectIndex = receive;
    AudioMixerRuntime& runtime = Create(builder);
    AudioMixerRuntime::ConnectToOutput(runtime, m_Manager->GetChannelGroup_FX_UseVolume());
    FMOD::DSP* unit = nullptr;
    ConstantGenerator::Play(System(), runtime.groupChannelGroups[1], &unit);
    // The send starts at level 0 and ramps up, so enough frames are mixed for the level to settle
    // before it is measured.
    FMODKitStep(System(), 8192);
    // Nothing plays in the return group itself, so all that is heard there came through the send:
    // 0.5 at -6 dB.
    EXPECT_NEAR(RMS(runtime.groupChannelGroups[2], 256), 0.5 * 0.50106, 0.01);
    unit->release();
}
} // namespace
