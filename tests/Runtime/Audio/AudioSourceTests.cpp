// The audio source's stored form: constructed 3D and reset 2D, the
// consistency rules, the write-read round trip, and the conversions of
// version-1 and version-2 data read through the converting reader.

#include <cmath>

#include "AudioTestSupport.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
using namespace audiotest;

class AudioSourceTest : public AudioFixture
{
protected:
    void TearDown() override
    {
        // The made objects go first, while the managers and the engine still stand; the base
        // tear-down takes both away.
        m_Made.Clear();
        AudioFixture::TearDown();
    }
    // A source read from `stored` as data of class version `version`.
    AudioSource& ReadAsVersion(AudioSource& stored, int16_t version)
    {
        // The bytes keep the present layout; only the version number on the tree's root node is
        // changed. The reader therefore runs the old version's conversions over fields that have
        // their present names, and anything only old data stored is absent, so the conversion
        // falls back on its defaults.
        const std::vector<uint8_t> bytes = fuzzobjects::Write(stored);
        TypeTree tree(kMemTypeTree);
        GenerateTypeTreeForObject(stored, tree, 0);
        // Fails when the class version moves on, a sign that the old-version tests built on this
        // helper need another look.
        EXPECT_EQ(tree.GetNode(0).m_Version, 4);
        tree.GetNode(0).m_Version = version;
        AudioSource& read = m_Made.Make<AudioSource>();
        EXPECT_TRUE(fuzzobjects::ReadMatching(read, tree, bytes));
        return read;
    }
    MadeObjects m_Made;
};

TEST_F(AudioSourceTest, AConstructedSourceIs3DAResetOne2D)
{
    // Made by hand because MadeObjects::Make calls Reset, which would hide the constructor's own
    // values. The test must therefore destroy it itself.
    AudioSource* constructed = static_cast<AudioSource*>(
        Object::Produce(&AudioSource::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    EXPECT_EQ(constructed->GetSpatialBlendCurve().GetKey(0).value, 1.0f);
    EXPECT_EQ(constructed->GetReverbZoneMixCurve().GetKey(0).value, 1.0f);
    // The rolloff curve is empty after construction and gets its two keys from CheckConsistency,
    // so the tests that store or evaluate it run that check first.
    EXPECT_EQ(constructed->GetRolloffCurve().GetKeyCount(), 0);
    constructed->CheckConsistency();
    EXPECT_EQ(constructed->GetRolloffCurve().GetKeyCount(), 2);
    DestroyAndFreeObject(constructed);

    AudioSource& reset = m_Made.Make<AudioSource>();
    reset.CheckConsistency();
    EXPECT_EQ(reset.GetSpatialBlendCurve().GetKeyCount(), 1);
    EXPECT_EQ(reset.GetSpatialBlendCurve().GetKey(0).value, 0.0f);
    EXPECT_EQ(reset.GetSpreadCurve().GetKey(0).value, 0.0f);
    EXPECT_EQ(reset.GetReverbZoneMixCurve().GetKey(0).value, 1.0f);
    // Curve times are fractions of the curve distance, so a last key at time 1 means 500 units
    // away.
    EXPECT_EQ(reset.GetRolloffCurve().GetKey(1).time, 1.0f);
    EXPECT_EQ(reset.GetRolloffCurve().GetKey(1).value, 0.0f);
    EXPECT_EQ(reset.GetCurveDistance(), 500.0f);
}

TEST_F(AudioSourceTest, TheConsistencyCheckKeepsEveryFieldInRange)
{
    AudioSource& source = m_Made.Make<AudioSource>();
    source.m_Volume = 2.0f;
    source.m_Pitch = -5.0f;
    source.m_Priority = 300;
    // NaN fails every ordered comparison, so a plain pair of less-than tests would let it through;
    // the check has to turn it into 0.
    source.m_DopplerLevel = NAN;
    source.m_MinDistance = -1.0f;
    // The maximum is held just above the minimum after that has been clamped: -1 becomes 0, so -4
    // becomes 0 + 0.000001.
    source.m_MaxDistance = -4.0f;
    SetSingleKeyCurve(source.GetReverbZoneMixCurve(), 3.0f);
    SetSingleKeyCurve(source.GetSpatialBlendCurve(), -1.0f);
    source.CheckConsistency();
    EXPECT_EQ(source.m_Volume, 1.0f);
    EXPECT_EQ(source.m_Pitch, -3.0f);
    EXPECT_EQ(source.m_Priority, 256);
    EXPECT_EQ(source.m_DopplerLevel, 0.0f);
    EXPECT_EQ(source.m_MinDistance, 0.0f);
    EXPECT_EQ(source.m_MaxDistance, static_cast<float>(0.000001));
    EXPECT_FLOAT_EQ(source.GetReverbZoneMixCurve().GetKey(0).value, 1.1f);
    EXPECT_EQ(source.GetSpatialBlendCurve().GetKey(0).value, 0.0f);
    // Each value is valid alone, but they are in the wrong order. The maximum gives way, not the
    // minimum. The expected sum is formed in double and then narrowed, so that the exact
    // comparison holds.
    source.m_MinDistance = 10.0f;
    source.m_MaxDistance = 5.0f;
    source.CheckConsistency();
    EXPECT_EQ(source.m_MaxDistance, static_cast<float>(10.0 + 0.000001));
}

TEST_F(AudioSourceTest, TheRecordWritesAndReadsBackByteForByte)
{
    AudioSource& source = m_Made.Make<AudioSource>();
    source.CheckConsistency();
    // Set after the check, so the record carries exactly these values.
    source.m_Volume = 0.5f;
    source.m_Loop = true;
    source.m_BypassReverbZones = true;
    source.m_Priority = 7;
    source.m_RolloffMode = 1;
    // The test makes no mixer group for this reference; only the id has to survive the round trip.
    source.m_OutputAudioMixerGroup = PPtr<AudioMixerGroup>::FromInstanceID(12);
    const std::vector<uint8_t> bytes = fuzzobjects::Write(source);
    AudioSource& copy = m_Made.Make<AudioSource>();
    ASSERT_TRUE(fuzzobjects::Read(copy, bytes, false));
    // Equal bytes cover all stored fields at once, but a field that neither the write nor the read
    // handles would pass too. The named checks below catch that for the fields they look at.
    EXPECT_EQ(fuzzobjects::Write(copy), bytes);
    EXPECT_TRUE(copy.m_Loop);
    EXPECT_EQ(copy.m_Priority, 7);
    EXPECT_FALSE(copy.IsLegacy());
    EXPECT_EQ(copy.m_OutputAudioMixerGroup.GetInstanceID(), 12);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(source, tree, 0);
    bool named = false;
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
        named |= std::string(TypeTreeIterator(&tree, i).GetTypeName()) == "PPtr<AudioMixerGroup>";
    EXPECT_TRUE(named) << "the output group keeps its stored type name";
}

TEST_F(AudioSourceTest, VersionOneDataBecomesACustomRolloffOverTheNormalisedDistance)
{
    AudioSource& stored = m_Made.Make<AudioSource>();
    stored.CheckConsistency();
    AudioSource& read = ReadAsVersion(stored, 1);
    EXPECT_TRUE(read.IsLegacy());
    // Mode 2 is the custom rolloff, the one for which CalculateRolloff evaluates the curve checked
    // below.
    EXPECT_EQ(read.m_RolloffMode, 2);
    AnimationCurve& curve = read.GetRolloffCurve();
    ASSERT_GE(curve.GetKeyCount(), 3);
    // Without stored bounds: volume 1, factor 0.1, bounds 0 and 1.
    EXPECT_FLOAT_EQ(curve.GetKey(0).value, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(curve.GetKeyCount() - 1).time, 1.0f);
    // The last key stands at distance 500, which is 499 beyond 1: 1 / (499 * 0.1 + 1) = 1 / 50.9,
    // about 0.0196.
    EXPECT_NEAR(curve.GetKey(curve.GetKeyCount() - 1).value, 1.0f / (499.0f * 0.1f + 1.0f), 1e-6f);
    // The second key lies at distance 0.1, stored as 0.1 / 500 = 0.0002, hence the much tighter
    // tolerance.
    EXPECT_NEAR(curve.GetKey(1).time, 0.1f / 500.0f, 1e-9f);
}

TEST_F(AudioSourceTest, VersionTwoCurvesAreRescaledByTheMaximumDistance)
{
    AudioSource& stored = m_Made.Make<AudioSource>();
    stored.CheckConsistency();
    stored.m_MaxDistance = 50.0f;
    // The same keys go into both curves, so a difference after the read comes from the conversion
    // alone. Time 25 over the maximum of 50 becomes 0.5 in the spread curve.
    const Keyframe keys[] = {Keyframe(0.0f, 1.0f), Keyframe(25.0f, 0.5f)};
    stored.GetSpreadCurve().Assign(keys, keys + 2);
    stored.GetReverbZoneMixCurve().Assign(keys, keys + 2);
    AudioSource& read = ReadAsVersion(stored, 2);
    EXPECT_TRUE(read.IsLegacy());
    EXPECT_FLOAT_EQ(read.GetSpreadCurve().GetKey(1).time, 0.5f);
    // The default rolloff has its last key at time 1, which the conversion takes as a distance: 1
    // / 50 = 0.02.
    EXPECT_FLOAT_EQ(read.GetRolloffCurve().GetKey(1).time, 1.0f / 50.0f);
    EXPECT_FLOAT_EQ(read.GetReverbZoneMixCurve().GetKey(1).time, 25.0f) << "the reverb mix is not scaled";
}

TEST_F(AudioSourceTest, AnOldSourceOfA2DClipBecomes2DWithoutReverbSend)
{
    AudioClip& clip = m_Made.Make<AudioClip>();
    AudioSource& stored = m_Made.Make<AudioSource>();
    stored.CheckConsistency();
    // The stored blend is fully 3D, so a blend of 0 after the read and check can only come from
    // the clip.
    SetSingleKeyCurve(stored.GetSpatialBlendCurve(), 1.0f);
    stored.m_AudioClip = PPtr<AudioClip>(&clip);
    AudioSource& read = ReadAsVersion(stored, 3);
    ASSERT_TRUE(read.IsLegacy());
    read.CheckConsistency();
    EXPECT_EQ(read.GetSpatialBlendCurve().GetKey(0).value, 0.0f);
    EXPECT_EQ(read.GetReverbZoneMixCurve().GetKey(0).value, 0.0f);
    // The stored reference still names this clip, so changing its flag is enough to make the
    // second read see a 3D clip.
    clip.m_Legacy3D = true;
    AudioSource& threeD = ReadAsVersion(stored, 3);
    threeD.CheckConsistency();
    EXPECT_EQ(threeD.GetSpatialBlendCurve().GetKey(0).value, 1.0f);
}
} // namespace

namespace
{
class AudioSource3DTest : public AudioSourceTest
{
protected:
    // Each call makes a further source, owned by m_Made and checked so that its rolloff curve has
    // keys. It starts 2D, with a spatial blend of 0; a test of 3D behaviour must raise the blend
    // itself.
    AudioSource& Source()
    {
        AudioSource& source = m_Made.Make<AudioSource>();
        source.CheckConsistency();
        return source;
    }
};

TEST_F(AudioSource3DTest, TheRolloffFollowsItsModeAndTheRolloffScale)
{
    AudioManager& manager = StartManager();
    AudioSource& source = Source();
    source.m_MinDistance = 2.0f;
    source.m_MaxDistance = 10.0f;
    // The expected values fit min / (min + scale * (distance - min)): 2 / (2 + 1 * 2) = 0.5 here,
    // and 2 / (2 + 2 * 2) = 1/3 once the manager's scale is 2.
    EXPECT_FLOAT_EQ(source.CalculateRolloff(4.0f), 0.5f);
    EXPECT_FLOAT_EQ(source.CalculateRolloff(1.0f), 1.0f) << "clamped inside the minimum";
    manager.m_RolloffScale = 2.0f;
    EXPECT_FLOAT_EQ(source.CalculateRolloff(4.0f), 1.0f / 3.0f);
    manager.m_RolloffScale = 1.0f;
    // Mode 1 falls in a straight line from the minimum to the maximum: (10 - 6) / (10 - 2) = 0.5,
    // and 0 beyond the end.
    source.m_RolloffMode = 1;
    EXPECT_FLOAT_EQ(source.CalculateRolloff(6.0f), 0.5f);
    EXPECT_EQ(source.CalculateRolloff(12.0f), 0.0f);
    // The line now has no length; the answer is full volume in place of a division by zero.
    source.m_MaxDistance = 2.0f;
    EXPECT_EQ(source.CalculateRolloff(6.0f), 1.0f) << "max = min";
    source.m_RolloffMode = 2;
    // The custom curve is evaluated at distance / maximum, here 5 / 10.
    source.m_MaxDistance = 10.0f;
    EXPECT_FLOAT_EQ(source.CalculateRolloff(5.0f), source.GetRolloffCurve().Evaluate(0.5f));
    source.m_MaxDistance = 0.0f;
    EXPECT_EQ(source.CalculateRolloff(5.0f), 1.0f) << "custom with max <= 0";
    // A far listener over a tiny maximum reads the curve's end, not NaN.
    source.m_MaxDistance = 0.000001f;
    // 3e38 / 0.000001 exceeds the largest float and becomes infinity, yet the curve's last value
    // of 0 must come back.
    EXPECT_EQ(source.CalculateRolloff(3e38f), 0.0f);
    // A mode outside the three above does not attenuate at all.
    source.m_RolloffMode = 9;
    EXPECT_EQ(source.CalculateRolloff(5.0f), 1.0f);
}

TEST_F(AudioSource3DTest, TheReverbSendIsTheZoneMixInMillibels)
{
    // Between 0 and 1 the result fits 2000 * log10(mix): 0.5 gives -602. That formula would give
    // only about 83 at 1.1, so the stretch above 1 follows a steeper rule that reaches 1000.
    // Inputs outside 0 to 1.1 give the value of the nearer end.
    for (const auto& [mix, millibels] : {std::pair<float, int32_t>{1.0f, 0},
                                         {1.1f, 1000},
                                         {0.5f, -602},
                                         {0.0f, -10000},
                                         {-1.0f, -10000},
                                         {3.0f, 1000}})
        EXPECT_EQ(AudioSource::ReverbZoneMixToMillibels(mix), millibels) << mix;
    AudioSource& source = Source();
    SetSingleKeyCurve(source.GetReverbZoneMixCurve(), 0.5f);
    EXPECT_EQ(source.GetReverbSendLevel(3.0f), -602);
    // Bypassing gives the lowest level, the same as a mix of 0, whatever the curve says.
    source.m_BypassReverbZones = true;
    EXPECT_EQ(source.GetReverbSendLevel(3.0f), -10000);
}

TEST_F(AudioSource3DTest, DopplerLowersARecedingSourcesPitchBlendedBySpatialBlend)
{
    StartManager();
    AudioSource& source = Source();
    // The source sits 10 units along x and moves further out while the listener rests. The
    // expected pitch is (340 - speed) / 340: 34 gives 0.9, and 340 would give 0, which is held at
    // 0.000001.
    const Vector3f origin(0, 0, 0), away(10, 0, 0), receding(340, 0, 0), still(0, 0, 0);
    EXPECT_EQ(source.CalculateDopplerPitch(10, away, receding, true, origin, still), 1.0f) << "spatial blend 0";
    SetSingleKeyCurve(source.GetSpatialBlendCurve(), 1.0f);
    EXPECT_FLOAT_EQ(source.CalculateDopplerPitch(10, away, receding, true, origin, still), 0.000001f);
    EXPECT_FLOAT_EQ(source.CalculateDopplerPitch(10, away, Vector3f(34, 0, 0), true, origin, still), 0.9f);
    EXPECT_EQ(source.CalculateDopplerPitch(10, away, receding, false, origin, still), 1.0f) << "no listener";
    // Half a blend lies midway between no shift and the full one: (1 + 0.000001) / 2 = 0.5000005.
    SetSingleKeyCurve(source.GetSpatialBlendCurve(), 0.5f);
    EXPECT_FLOAT_EQ(source.CalculateDopplerPitch(10, away, receding, true, origin, still), 0.5000005f);
    source.m_DopplerLevel = 0.0f;
    EXPECT_EQ(source.CalculateDopplerPitch(10, away, receding, true, origin, still), 1.0f);
}

TEST_F(AudioSource3DTest, ACustomCurveIsRescaledToEndAtOneUnlessItEndsAtZero)
{
    AudioSource& source = Source();
    AnimationCurve curve;
    const Keyframe keys[] = {Keyframe(0.0f, 1.0f), Keyframe(40.0f, 0.0f)};
    curve.Assign(keys, keys + 2);
    source.SetCustomCurve(1, curve);
    EXPECT_FLOAT_EQ(source.GetSpatialBlendCurve().GetKey(1).time, 1.0f);
    // Hands the source its own curve, so the argument is the very object being set; times that
    // already end at 1 must stay put.
    source.SetCustomCurve(1, source.GetSpatialBlendCurve());
    EXPECT_FLOAT_EQ(source.GetSpatialBlendCurve().GetKey(1).time, 1.0f);
    // The only key is at time 0, so scaling by the last key's time would divide by zero.
    const Keyframe single(0.0f, 0.7f);
    curve.Assign(&single, &single + 1);
    source.SetCustomCurve(3, curve);
    EXPECT_FLOAT_EQ(source.GetSpreadCurve().GetKey(0).value, 0.7f) << "the first key's value, no division";
    EXPECT_FLOAT_EQ(source.EvaluateCurve(source.GetSpreadCurve(), 1e9f), 0.7f) << "a one-key curve is constant";
    EXPECT_EQ(source.GetCurveOfType(4), nullptr);
}
} // namespace

namespace
{
// Null gives an empty string, which lets ParentName answer for a group without a parent.
std::string GroupName(FMOD::ChannelGroup* group)
{
    char name[64] = {};
    if (group != nullptr)
        group->getName(name, sizeof(name));
    return name;
}

std::string ParentName(FMOD::ChannelGroup* group)
{
    FMOD::ChannelGroup* parent = nullptr;
    group->getParentGroup(&parent);
    return GroupName(parent);
}

TEST_F(AudioSource3DTest, TheTwoFlagsPickTheOutputGroupAndBypassEffectsSkipsTheWetGroup)
{
    StartManager();
    struct Case
    {
        bool ignoreVolume, bypassListenerEffects;
        const char* output;
    };
    // The listener-effects flag picks FX or NoFX and the volume flag picks UseVol or IgnoreVol.
    // All four pairs are tried, so swapped flags would show.
    for (const Case& c : {Case{false, false, "FX_UseVol"}, Case{true, false, "FX_IgnoreVol"},
                          Case{false, true, "NoFX_UseVol"}, Case{true, true, "NoFX_IgnoreVol"}})
    {
        AudioSource& source = Source();
        source.m_IgnoreListenerVolume = c.ignoreVolume;
        source.m_BypassListenerEffects = c.bypassListenerEffects;
        source.SetupChannelGroups();
        ASSERT_NE(source.GetDryGroup(), nullptr);
        EXPECT_EQ(GroupName(source.GetDryGroup()), "ASrcDryGroup");
        EXPECT_EQ(ParentName(source.GetDryGroup()), "ASrcWetGroup");
        EXPECT_EQ(ParentName(source.GetWetGroup()), c.output);
        // The field is written directly, so the test has to call ApplyOutputRouting to make the
        // groups follow. With the bypass on, the dry group leaves the wet group and so the effects
        // that sit there.
        source.m_BypassEffects = true;
        source.ApplyOutputRouting();
        EXPECT_EQ(ParentName(source.GetDryGroup()), c.output) << "the dry group straight under the output";
        source.m_BypassEffects = false;
        source.ApplyOutputRouting();
        EXPECT_EQ(ParentName(source.GetDryGroup()), "ASrcWetGroup");
        source.ReleaseChannelGroups();
        EXPECT_EQ(source.GetDryGroup(), nullptr);
    }
}

TEST_F(AudioSource3DTest, TheFiltersOfTheGameObjectGoOnTheWetGroup)
{
    StartManager();
    // The order matters: the echo comes before the low-pass, and the DSP chain checked below
    // follows from it.
    const char* const classes[] = {"Transform", "AudioSource", "AudioEchoFilter", "AudioLowPassFilter", nullptr};
    GameObject* speaker = CreateGameObject(CoreString("Speaker"), classes);
    AudioSource* source = static_cast<AudioSource*>(speaker->QueryComponentByType(AudioSource::GetTypeStatic()));
    source->SetupChannelGroups();
    AudioFilter* echo = static_cast<AudioFilter*>(speaker->QueryComponentByType(AudioEchoFilter::GetTypeStatic()));
    AudioFilter* lowPass =
        static_cast<AudioFilter*>(speaker->QueryComponentByType(AudioLowPassFilter::GetTypeStatic()));
    ASSERT_NE(lowPass->GetDSPIfAny(), nullptr);
    FMOD::DSP* head = nullptr;
    source->GetWetGroup()->getDSPHead(&head);
    EXPECT_EQ(head, lowPass->GetDSPIfAny()) << "added in component order, the last on top";
    FMOD::DSP* below = nullptr;
    // Input 0 feeds the head, so the signal passes through the echo first and the low-pass second.
    head->getInput(0, &below, nullptr);
    EXPECT_EQ(below, echo->GetDSPIfAny());
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    EXPECT_TRUE(source->GetFilterDSPs(dsps, false));
    EXPECT_EQ(dsps.size(), 2u);
    source->SetEnabled(false);
    EXPECT_EQ(source->GetWetGroup(), nullptr) << "disabling lets go of the groups";
    EXPECT_EQ(echo->GetDSPIfAny(), nullptr);
    // The object is not in m_Made, so the test has to destroy it itself.
    DestroyObjectHighLevel(speaker, false);
}
} // namespace

namespace
{
TEST_F(AudioSource3DTest, OutputDataBeforeTheFirstPlayAreZeros)
{
    StartManager();
    AudioSource& source = Source();
    // Filled with 7, so that zeros prove the calls wrote the whole buffer and did not just leave
    // it alone.
    std::vector<float> wave(64, 7.0f), spectrum(64, 7.0f);
    source.GetOutputData(wave.data(), 64, 0);
    source.GetSpectrumData(spectrum.data(), 64, 0, FMOD::kFFTWindowRect);
    EXPECT_EQ(wave, std::vector<float>(64, 0.0f));
    EXPECT_EQ(spectrum, std::vector<float>(64, 0.0f));
    source.SetupChannelGroups();
    // The capture starts after the set-up, so it counts only what this one query logs.
    LogCapture log;
    source.GetOutputData(wave.data(), 64, 0);
    EXPECT_EQ(log.Count("Error executing"), 0) << "the dry group answers once it exists";
    source.ReleaseChannelGroups();
}
} // namespace
