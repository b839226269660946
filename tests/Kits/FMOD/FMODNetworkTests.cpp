/*
 * Drives the mixer by an exact number of frames and compares its output, sample by sample, with a
 * formula of the frame index. A test builds a small graph of generators, mixer units, gains and
 * channel groups, changes it between steps, then reads the mix back once and checks it in one
 * pass. The lambda given to ExpectMix therefore splits on the frame at which each change was made.
 * Steps and changes must stay in that order, because moving one shifts the boundaries in the
 * lambda. Other tests need no sound and check links, cycles, parameter ranges or result codes.
 */
#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"

#include "FMODTestSupport.h"

using namespace fmodtest;

namespace
{
constexpr double kPi = 3.14159265358979323846;

// A 1 kHz tone of peak 0.5 at 48 kHz, so one period is 48 frames. The channel is ignored, which
// gives every output channel the same value and lets the expected lambdas ignore theirs.
float Sine(uint64_t frame, int32_t)
{
    return static_cast<float>(0.5 * std::sin(2.0 * kPi * 1000.0 * static_cast<double>(frame) / 48000.0));
}

class FMODNetworkTest : public StepSystem
{
};

TEST_F(FMODNetworkTest, SineGeneratorYieldsTheClosedFormAndAdvancesTheClock)
{
    // The same formula appears in the expectation below, so a frame skipped or repeated at a block
    // boundary shows up as a phase jump.
    Generator sine{&Sine};
    Play(sine);
    // Both halves start at 1, so the zero expected below has to be written by getDSPClock.
    uint32_t high = 1, low = 1;
    // A step of zero frames must leave the clock at zero.
    FMODKitStep(system, 0);
    system->getDSPClock(&high, &low);
    EXPECT_EQ((uint64_t(high) << 32) | low, 0u);
    // 0.1 s at 48 kHz: four whole 1024-frame blocks and a partial one.
    EXPECT_EQ(FMODKitStep(system, 4800), FMOD::kResultOK);
    system->getDSPClock(&high, &low);
    EXPECT_EQ((uint64_t(high) << 32) | low, 4800u);
    // Mixes nothing further and reads what the steps above produced, 4800 frames: 4 * 1024 = 4096
    // and a last block of 704.
    std::vector<float> samples = MixAndRead(0);
    ExpectMix(samples, 4800, [](size_t i, int) { return 0.5 * std::sin(2.0 * kPi * 1000.0 * double(i) / 48000.0); });
}

TEST_F(FMODNetworkTest, UnitsOfTheirOwnChannelCountAreMappedToTheOutput)
{
    // A unit's channel c carries the value (c + 1) / 8.
    struct Case
    {
        int32_t channels;
        double left, right;
    };
    // Every value is a sum of eighths, which float holds exactly. For four channels the left side
    // is 0.125 + 0.375 = 0.5 and the right side 0.25 + 0.5 = 0.75.
    const Case cases[] = {
        {1, 0.125, 0.125},              // mono to both
        {2, 0.125, 0.25},               // as it is
        {4, 0.125 + 0.375, 0.25 + 0.5}, // 0 and 2 to the left, 1 and 3 to the right
    };
    // Sized once before the loop, because each description takes the address of an element and
    // growing the vector would move them.
    std::vector<Generator> generators(3);
    for (size_t k = 0; k < 3; ++k)
    {
        generators[k].sample = [](uint64_t, int32_t c) { return float(c + 1) / 8.0f; };
        FMOD::DSPDescription description = GeneratorDescription(&generators[k]);
        description.channels = cases[k].channels;
        FMOD::DSP* dsp = nullptr;
        ASSERT_EQ(system->createDSP(&description, &dsp), FMOD::kResultOK);
        FMOD::ChannelGroup* group = nullptr;
        system->createChannelGroup("channels", &group);
        PlayInGroup(system, dsp, group);
        // Only one group sounds at a time: the others are muted.
        group->setMute(k != 0);
    }
    // 17 channels are refused when the unit is created, before it can enter the graph.
    FMOD::DSPDescription tooWide = GeneratorDescription(&generators[0]);
    tooWide.channels = 17;
    FMOD::DSP* refused = nullptr;
    EXPECT_EQ(system->createDSP(&tooWide, &refused), FMOD::kResultInvalidParam);
    // Each turn lets one group sound for 100 frames, so the mix holds the three cases one after
    // the other.
    for (size_t k = 0; k < 3; ++k)
    {
        for (size_t j = 0; j < 3; ++j)
        {
            FMOD::ChannelGroup* group = nullptr;
            // Relies on the master group listing its children in the order in which they were
            // created above, so that index j is case j.
            master->getGroup(int32_t(j), &group);
            group->setMute(j != k);
        }
        FMODKitStep(system, 100);
    }
    // i / 100 turns the frame back into its case: frame 250 belongs to case 2, the unit with four
    // channels.
    ExpectMix(MixAndRead(0), 300,
              [&cases](size_t i, int c) { return c == 0 ? cases[i / 100].left : cases[i / 100].right; });
}

TEST_F(FMODNetworkTest, ConnectionMixesWeightTheirInputs)
{
    Generator a{[](uint64_t, int32_t) { return 1.0f; }};
    // The pattern repeats every 7 frames, and 1024 is not a multiple of 7, so a unit restarted at
    // a block boundary would fall out of step with the formula.
    Generator b{[](uint64_t frame, int32_t) { return -0.5f + 0.001f * float(frame % 7); }};
    FMOD::DSPDescription da = GeneratorDescription(&a), db = GeneratorDescription(&b);
    FMOD::DSP *ua = nullptr, *ub = nullptr, *point = nullptr;
    system->createDSP(&da, &ua);
    system->createDSP(&db, &ub);
    ASSERT_EQ(system->createDSPByType(FMOD::kDSPTypeMixer, &point), FMOD::kResultOK);
    FMOD::DSPConnection *ca = nullptr, *cb = nullptr;
    ASSERT_EQ(point->addInput(ua, &ca), FMOD::kResultOK);
    ASSERT_EQ(point->addInput(ub, &cb), FMOD::kResultOK);
    // The weight belongs to the connection and not to the unit. At frame 0 the mix is 0.25 * 1.0 +
    // 0.75 * -0.5 = -0.125.
    ca->setMix(0.25f);
    cb->setMix(0.75f);
    float mix = 0;
    cb->getMix(&mix);
    EXPECT_EQ(mix, 0.75f);
    // Only the mixing point is played. The two generators are heard because it pulls them through
    // its inputs.
    ASSERT_EQ(system->playDSP(FMOD::kChannelFree, point, false, nullptr), FMOD::kResultOK);
    ExpectMix(MixAndRead(3000), 3000, [](size_t i, int) { return 0.25 * 1.0 + 0.75 * (-0.5 + 0.001 * double(i % 7)); });
}

TEST_F(FMODNetworkTest, BypassPassesTheInputAndRemoveRelinks)
{
    // group: sine -> mixing point -> gain x3 -> master
    Generator sine{&Sine};
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup("effects", &group);
    Play(sine, group);
    FMOD::DSPDescription gain = GainDescription();
    FMOD::DSP* effect = nullptr;
    ASSERT_EQ(system->createDSP(&gain, &effect), FMOD::kResultOK);
    ASSERT_EQ(group->addDSP(effect, nullptr), FMOD::kResultOK);
    // Replaces the parameter's default of 2.0, so the factor 3 in the expectation can only come
    // from this call.
    ASSERT_EQ(effect->setParameter(0, 3.0f), FMOD::kResultOK);
    FMOD::DSP* head = nullptr;
    group->getDSPHead(&head);
    EXPECT_EQ(head, effect);

    ASSERT_EQ(FMODKitStep(system, 1000), FMOD::kResultOK);
    // The generator keeps running through the bypassed unit: frames 1000 to 1999 carry on the sine
    // at its own phase, only without the gain.
    effect->setBypass(true);
    ASSERT_EQ(FMODKitStep(system, 1000), FMOD::kResultOK);
    // Bypass is switched off before the removal, so the plain sine after it comes from the
    // relinking and not from a bypass still in force.
    effect->setBypass(false);
    // The input is fetched while the unit is still linked, since its place in the chain is gone
    // after remove.
    FMOD::DSP* below = nullptr;
    effect->getInput(0, &below, nullptr);
    ASSERT_EQ(effect->remove(), FMOD::kResultOK);
    // The unit below now feeds the master group's mixing point itself.
    group->getDSPHead(&head);
    EXPECT_EQ(head, below);
    FMOD::DSP* output = nullptr;
    ASSERT_EQ(below->getOutput(0, &output, nullptr), FMOD::kResultOK);
    FMOD::DSP* masterHead = nullptr;
    master->getDSPHead(&masterHead);
    EXPECT_EQ(output, masterHead);
    std::vector<float> samples = MixAndRead(1000);
    // Frames 0 to 999 are tripled, up to a peak of 1.5 that the mix must not clip. The next 1000
    // are bypassed and the last 1000 come after the removal, and both are the plain sine.
    ExpectMix(samples, 3000,
              [](size_t i, int)
              {
                  double s = 0.5 * std::sin(2.0 * kPi * 1000.0 * double(i) / 48000.0);
                  return i < 1000 ? 3.0 * s : s;
              });
    // remove only takes the unit out of the chain, so it still exists and is released here.
    effect->release();
}

TEST_F(FMODNetworkTest, ReleasingAUnitInsideAChainKeepsTheChain)
{
    // group: sine -> mixing point -> gain x3 (lower) -> gain x0.5 (head) -> master
    Generator sine{&Sine};
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup("chain", &group);
    Play(sine, group);
    FMOD::DSPDescription gain = GainDescription();
    FMOD::DSP *lower = nullptr, *upper = nullptr;
    system->createDSP(&gain, &lower);
    system->createDSP(&gain, &upper);
    // A unit that already has an input: the chain's unit below still comes first.
    Generator constant{[](uint64_t, int32_t) { return 0.125f; }};
    FMOD::DSPDescription side = GeneratorDescription(&constant);
    FMOD::DSP* extra = nullptr;
    system->createDSP(&side, &extra);
    // Linked before the unit joins the group, so that addDSP has to place the chain's own link
    // ahead of an input that is already there.
    ASSERT_EQ(upper->addInput(extra, nullptr), FMOD::kResultOK);
    ASSERT_EQ(group->addDSP(lower, nullptr), FMOD::kResultOK);
    // Each added unit becomes the head, so adding lower first leaves upper on top of it.
    ASSERT_EQ(group->addDSP(upper, nullptr), FMOD::kResultOK);
    FMOD::DSP* below = nullptr;
    upper->getInput(0, &below, nullptr);
    EXPECT_EQ(below, lower);
    lower->setParameter(0, 3.0f);
    upper->setParameter(0, 0.5f);
    FMODKitStep(system, 500);
    // Released while still linked in the middle of the chain: the mixing point below has to be
    // joined to upper, or the sine would drop out of the second half.
    ASSERT_EQ(lower->release(), FMOD::kResultOK);
    FMOD::DSP* head = nullptr;
    group->getDSPHead(&head);
    EXPECT_EQ(head, upper);
    // The side input stays at 0.125 throughout. At frame 0 the sine is zero and the result is 0.5
    // * 0.125 = 0.0625.
    ExpectMix(MixAndRead(500), 1000,
              [](size_t i, int)
              {
                  double s = 0.5 * std::sin(2.0 * kPi * 1000.0 * double(i) / 48000.0);
                  return 0.5 * ((i < 500 ? 3.0 * s : s) + 0.125);
              });
}

TEST_F(FMODNetworkTest, GroupVolumeMuteAndInactiveHeadActOnTheGroupsOutput)
{
    Generator sine{&Sine};
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup("music", &group);
    Play(sine, group);
    FMOD::DSP* head = nullptr;
    group->getDSPHead(&head);
    group->setVolume(0.5f);
    FMODKitStep(system, 1000);
    // A muted group still pulls its inputs, so the generator moves on by these 1000 frames
    // although nothing is heard.
    group->setMute(true);
    FMODKitStep(system, 1000);
    group->setMute(false);
    group->setVolume(1.0f);
    // Unlike the mute, an inactive head does not read its inputs, and the generator stands still
    // for this step.
    head->setActive(false);
    FMODKitStep(system, 1000);
    head->setActive(true);
    uint32_t high = 0, low = 0;
    system->getDSPClock(&high, &low);
    EXPECT_EQ(low, 3000u); // the clock ran on through the silent parts
    std::vector<float> samples = MixAndRead(1000);
    // Frame 3000 of the mix is frame 2000 of the generator. 1000 frames are not a whole number of
    // 48-frame periods, so a generator that had run on would show a different phase.
    ExpectMix(samples, 4000,
              [](size_t i, int)
              {
                  double s = 0.5 * std::sin(2.0 * kPi * 1000.0 * double(i) / 48000.0);
                  if (i < 1000)
                      return 0.5 * s;
                  if (i < 3000)
                      return 0.0;
                  // The inactive head stopped the generator's reads: it goes on from frame 2000.
                  return 0.5 * std::sin(2.0 * kPi * 1000.0 * double(i - 1000) / 48000.0);
              });
}

TEST_F(FMODNetworkTest, PausedChannelStandsStillUntilResumed)
{
    Generator sine{&Sine};
    FMOD::DSPDescription description = GeneratorDescription(&sine);
    FMOD::DSP* dsp = nullptr;
    system->createDSP(&description, &dsp);
    FMOD::Channel* channel = nullptr;
    // Started paused, so the channel exists and is counted by its group before it makes a sound.
    ASSERT_EQ(system->playDSP(FMOD::kChannelFree, dsp, true, &channel), FMOD::kResultOK);
    EXPECT_EQ(system->playDSP(FMOD::kChannelFree, dsp, false, nullptr), FMOD::kResultInvalidParam) << "already playing";
    FMOD::DSP* other = nullptr;
    system->createDSPByType(FMOD::kDSPTypeMixer, &other);
    EXPECT_EQ(system->playDSP(3, other, false, nullptr), FMOD::kResultInvalidParam) << "only a free channel";
    other->release();
    int32_t count = 0;
    master->getNumChannels(&count);
    EXPECT_EQ(count, 1);
    // These 700 frames are silent and must not use up the generator, which starts from its frame 0
    // once the channel is resumed.
    FMODKitStep(system, 700);
    // Moved into a group at half volume and back: it plays where it is.
    FMOD::ChannelGroup* half = nullptr;
    system->createChannelGroup("half", &half);
    half->setVolume(0.5f);
    ASSERT_EQ(channel->setChannelGroup(half), FMOD::kResultOK);
    FMOD::ChannelGroup* now = nullptr;
    channel->getChannelGroup(&now);
    EXPECT_EQ(now, half);
    master->getNumChannels(&count);
    EXPECT_EQ(count, 0);
    // A null group puts the channel back under the master group. Had it stayed in the other one,
    // the samples below would be halved.
    ASSERT_EQ(channel->setChannelGroup(nullptr), FMOD::kResultOK);
    ASSERT_EQ(channel->setPaused(false), FMOD::kResultOK);
    FMODKitStep(system, 700);
    ASSERT_EQ(channel->stop(), FMOD::kResultOK);
    bool playing = true;
    channel->isPlaying(&playing);
    EXPECT_FALSE(playing);
    master->getNumChannels(&count);
    EXPECT_EQ(count, 0);
    // Of the 1500 frames only 700 to 1399 sound: the pause lies before them, the stop after them.
    ExpectMix(MixAndRead(100), 1500,
              [](size_t i, int)
              { return i < 700 || i >= 1400 ? 0.0 : 0.5 * std::sin(2.0 * kPi * 1000.0 * double(i - 700) / 48000.0); });
    // Stopping the channel leaves the unit alive, and it is still the test's to release.
    dsp->release();
}

TEST_F(FMODNetworkTest, GroupTreeRefusesCyclesAndReportsItsShape)
{
    FMOD::ChannelGroup *a = nullptr, *b = nullptr, *c = nullptr;
    system->createChannelGroup("a", &a);
    system->createChannelGroup("b", &b);
    system->createChannelGroup("c", &c);
    ASSERT_EQ(a->addGroup(b), FMOD::kResultOK);
    ASSERT_EQ(b->addGroup(c), FMOD::kResultOK);
    // a holds b and b holds c, so a under c would close a ring through two levels. The next two
    // calls cover a group under itself and the root under its own child.
    EXPECT_EQ(c->addGroup(a), FMOD::kResultCycle);
    EXPECT_EQ(b->addGroup(b), FMOD::kResultCycle);
    EXPECT_EQ(a->addGroup(master), FMOD::kResultCycle);
    FMOD::ChannelGroup* parent = nullptr;
    c->getParentGroup(&parent);
    EXPECT_EQ(parent, b);
    int32_t count = -1;
    // Only direct children count: c sits below b and is not added to the 1.
    a->getNumGroups(&count);
    EXPECT_EQ(count, 1);
    // Moving a group leaves its old parent.
    ASSERT_EQ(a->addGroup(c), FMOD::kResultOK);
    b->getNumGroups(&count);
    EXPECT_EQ(count, 0);
    a->getNumGroups(&count);
    EXPECT_EQ(count, 2);
    char name[8] = {};
    c->getName(name, sizeof(name));
    EXPECT_STREQ(name, "c");

    // Units refuse a loop as well.
    FMOD::DSP *x = nullptr, *y = nullptr;
    system->createDSPByType(FMOD::kDSPTypeMixer, &x);
    system->createDSPByType(FMOD::kDSPTypeMixer, &y);
    ASSERT_EQ(x->addInput(y, nullptr), FMOD::kResultOK);
    // y already feeds x, so x feeding y would make the mixer pull in a circle.
    EXPECT_EQ(y->addInput(x, nullptr), FMOD::kResultCycle);
    EXPECT_EQ(x->addInput(x, nullptr), FMOD::kResultCycle);
    x->release();
    y->release();
}

TEST_F(FMODNetworkTest, GroupReleaseKeepsTheTreeAndTheMixWhole)
{
    Generator sine{&Sine};
    FMOD::ChannelGroup *outer = nullptr, *inner = nullptr;
    system->createChannelGroup("outer", &outer);
    system->createChannelGroup("inner", &inner);
    outer->addGroup(inner);
    Play(sine, inner);
    // A volume that would quarter the sine, so the full level expected at the end shows that the
    // released group no longer takes part.
    outer->setVolume(0.25f);
    ASSERT_EQ(outer->release(), FMOD::kResultOK);
    // inner moved up to the master group; the outer group's volume is gone.
    FMOD::ChannelGroup* parent = nullptr;
    inner->getParentGroup(&parent);
    EXPECT_EQ(parent, master);
    EXPECT_EQ(master->release(), FMOD::kResultInvalidParam);
    ExpectMix(MixAndRead(500), 500,
              [](size_t i, int) { return 0.5 * std::sin(2.0 * kPi * 1000.0 * double(i) / 48000.0); });
}

// Carries the result of the call out of the mixer's read callback to the test.
FMOD::Result g_SelfRelease = FMOD::kResultOK;

// Tries to release the very unit whose read is running, then fills the whole interleaved block,
// length frames times channels, so the output shows that the unit is still served.
FMOD::Result SelfReleasingRead(FMOD::DSPState* state, float*, float* out, uint32_t length, int32_t, int32_t channels)
{
    g_SelfRelease = state->instance->release();
    for (uint32_t i = 0; i < length * uint32_t(channels); ++i)
        out[i] = 0.25f;
    return FMOD::kResultOK;
}

TEST_F(FMODNetworkTest, ReleaseFromInsideTheMixIsRefused)
{
    FMOD::DSPDescription description = {};
    description.read = &SelfReleasingRead;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&description, &dsp), FMOD::kResultOK);
    ASSERT_EQ(system->playDSP(FMOD::kChannelFree, dsp, false, nullptr), FMOD::kResultOK);
    // Preset to success, so the refusal expected below proves that the callback ran.
    g_SelfRelease = FMOD::kResultOK;
    FMODKitStep(system, 200);
    EXPECT_EQ(g_SelfRelease, FMOD::kResultUnsupported);
    // The unit is whole and still plays.
    ExpectMix(MixAndRead(200), 400, [](size_t, int) { return 0.25; });
    // The same call succeeds outside the mix, even though the unit is still playing on its
    // channel.
    EXPECT_EQ(dsp->release(), FMOD::kResultOK);
}

TEST_F(FMODNetworkTest, DisconnectAllTakesTheSidesAskedFor)
{
    struct Case
    {
        bool inputs, outputs;
        int32_t leftInputs, leftOutputs;
    };
    // b stands between a and d with one link on each side, and the four rows cover each
    // combination of the two flags.
    const Case cases[] = {{false, false, 1, 1}, {true, false, 0, 1}, {false, true, 1, 0}, {true, true, 0, 0}};
    for (const Case& c : cases)
    {
        FMOD::DSP *a = nullptr, *b = nullptr, *d = nullptr;
        system->createDSPByType(FMOD::kDSPTypeMixer, &a);
        system->createDSPByType(FMOD::kDSPTypeMixer, &b);
        system->createDSPByType(FMOD::kDSPTypeMixer, &d);
        b->addInput(a, nullptr);
        d->addInput(b, nullptr);
        ASSERT_EQ(b->disconnectAll(c.inputs, c.outputs), FMOD::kResultOK);
        int32_t ins = -1, outs = -1;
        b->getNumInputs(&ins);
        b->getNumOutputs(&outs);
        EXPECT_EQ(ins, c.leftInputs);
        EXPECT_EQ(outs, c.leftOutputs);
        for (FMOD::DSP* unit : {a, b, d})
            unit->release();
    }
}

struct ParameterCase
{
    float value;
    FMOD::Result expected;
};

TEST_F(FMODNetworkTest, ParametersCheckRangeAndFiniteness)
{
    FMOD::DSPDescription gain = GainDescription();
    FMOD::DSP* effect = nullptr;
    ASSERT_EQ(system->createDSP(&gain, &effect), FMOD::kResultOK);
    float value = 0;
    effect->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(value, 2.0f); // the description's default
    // The order matters: the first row stores 1.5, and every later row is refused and must leave
    // that value in place. Infinity is also out of range, yet it has to answer the float error and
    // not the range error.
    const ParameterCase cases[] = {
        {1.5f, FMOD::kResultOK},
        {-0.1f, FMOD::kResultInvalidParam},
        {4.5f, FMOD::kResultInvalidParam},
        {std::nanf(""), FMOD::kResultInvalidFloat},
        {INFINITY, FMOD::kResultInvalidFloat},
        {-INFINITY, FMOD::kResultInvalidFloat},
    };
    for (const ParameterCase& c : cases)
    {
        EXPECT_EQ(effect->setParameter(0, c.value), c.expected) << c.value;
        effect->getParameter(0, &value, nullptr, 0);
        EXPECT_EQ(value, 1.5f) << "a refused value changes nothing: " << c.value;
    }
    // The gain has a single parameter, index 0, and a mixer unit has none, so both indexes are
    // refused.
    EXPECT_EQ(effect->setParameter(1, 1.0f), FMOD::kResultInvalidParam);
    FMOD::DSP* point = nullptr;
    system->createDSPByType(FMOD::kDSPTypeMixer, &point);
    EXPECT_EQ(point->setParameter(0, 1.0f), FMOD::kResultInvalidParam);
    FMOD::DSPConnection* connection = nullptr;
    point->addInput(effect, &connection);
    EXPECT_EQ(connection->setMix(std::nanf("")), FMOD::kResultInvalidFloat);
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup("g", &group);
    EXPECT_EQ(group->setVolume(INFINITY), FMOD::kResultInvalidFloat);
    effect->release();
    point->release();
}
} // namespace
