// The built-in filters: their ranges and defaults, the units they make on
// the kit in step mode with the parameters pushed to them, the bypass that
// follows the enabled state, and the low-pass filter's cutoff curve with its
// conversion of older data.

#include <cmath>

#include "AudioTestSupport.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
// A source's stand-in: an audio behaviour whose curves end at 500 units.
class FarBehaviour : public AudioBehaviour
{
public:
    FarBehaviour(MemoryLabel label, ObjectCreationMode mode) : AudioBehaviour(label, mode) {}
    ORVEX_DECLARE_CLASS(FarBehaviour, AudioBehaviour)
    void RegisterActive() override {}
    void UnregisterActive() override {}
    // The conversion of older low-pass data divides key times by this distance, so a key at 250
    // lands at 0.5 in the version-two test.
    float GetCurveDistance() const override { return 500.0f; }
};
ORVEX_IMPLEMENT_UNLISTED_CLASS(FarBehaviour, 95301)

class AudioFilterTest : public audiotest::AudioFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override { FarBehaviour::RegisterClass(registry); }
    // The filters go before the base fixture's teardown. Left to the member's destructor, they
    // would outlive whatever that teardown takes down.
    void TearDown() override
    {
        m_Made.Clear();
        AudioFixture::TearDown();
    }
    // The object belongs to m_Made, so the reference holds until TearDown clears the list and a
    // test never deletes it itself.
    template<class T>
    T& Make()
    {
        return m_Made.Make<T>();
    }
    static float Parameter(FMOD::DSP* dsp, int32_t index)
    {
        // NAN equals nothing, so if the call writes no value, the comparison in the test fails
        // instead of passing on a leftover number.
        float value = NAN;
        dsp->getParameter(index, &value, nullptr, 0);
        return value;
    }
    static bool Bypassed(FMOD::DSP* dsp)
    {
        bool bypass = false;
        dsp->getBypass(&bypass);
        return bypass;
    }

private:
    audiotest::MadeObjects m_Made;
};

TEST_F(AudioFilterTest, TheConsistencyCheckClampsEveryFieldToItsRange)
{
    AudioChorusFilter& chorus = Make<AudioChorusFilter>();
    struct ChorusCase
    {
        float delay, rate, depth, expectDelay, expectRate, expectDepth;
    };
    // The first row leaves the range on each field (0.05 rises to 0.1, -1 to 0, 2 falls to 1). The
    // second exceeds the upper ends of delay and rate and gives a NAN depth, which must become 0,
    // since a plain comparison would let NAN through. The third is in range and must come back
    // unchanged.
    for (const ChorusCase& c :
         {ChorusCase{0.05f, -1.0f, 2.0f, 0.1f, 0.0f, 1.0f}, ChorusCase{200.0f, 30.0f, NAN, 100.0f, 20.0f, 0.0f},
          ChorusCase{40.0f, 0.8f, 0.03f, 40.0f, 0.8f, 0.03f}})
    {
        chorus.m_Delay = c.delay;
        chorus.m_Rate = c.rate;
        chorus.m_Depth = c.depth;
        chorus.CheckConsistency();
        EXPECT_FLOAT_EQ(chorus.m_Delay, c.expectDelay);
        EXPECT_FLOAT_EQ(chorus.m_Rate, c.expectRate);
        EXPECT_FLOAT_EQ(chorus.m_Depth, c.expectDepth);
    }
    AudioEchoFilter& echo = Make<AudioEchoFilter>();
    // The field is unsigned, yet values with the top bit set must end at the lower bound:
    // 0xFFFFFFFF counts as -1 and becomes 10, not 5000. Only a large value that is still positive
    // when signed, such as 6000, is cut to 5000.
    for (const auto& [stored, kept] :
         {std::pair<uint32_t, uint32_t>{3, 10}, {6000, 5000}, {0xFFFFFFFFu, 10}, {0x80000000u, 10}, {750, 750}})
    {
        echo.m_Delay = stored;
        echo.CheckConsistency();
        EXPECT_EQ(echo.m_Delay, kept) << stored;
    }
    AudioHighPassFilter& highPass = Make<AudioHighPassFilter>();
    highPass.m_CutoffFrequency = 5.0f;
    highPass.m_HighpassResonanceQ = 0.5f;
    highPass.CheckConsistency();
    EXPECT_EQ(highPass.m_CutoffFrequency, 10.0f);
    EXPECT_EQ(highPass.m_HighpassResonanceQ, 1.0f);
    highPass.m_CutoffFrequency = 30000.0f;
    highPass.CheckConsistency();
    EXPECT_EQ(highPass.m_CutoffFrequency, 22000.0f);
    AudioDistortionFilter& distortion = Make<AudioDistortionFilter>();
    distortion.m_DistortionLevel = -3.0f;
    distortion.CheckConsistency();
    EXPECT_EQ(distortion.m_DistortionLevel, 0.0f);
}

TEST_F(AudioFilterTest, EnablingMakesTheUnitPushesTheFieldsAndClearsTheBypass)
{
    StartManager();
    AudioEchoFilter& echo = Make<AudioEchoFilter>();
    // Below the range on purpose: the check raises it to 10, and that corrected number is what
    // parameter 0 must show once the unit exists.
    echo.m_Delay = 3;
    echo.CheckConsistency();
    // Changing and checking fields makes no unit; that waits for the enable or for GetDSP.
    EXPECT_EQ(echo.GetDSPIfAny(), nullptr);
    echo.RegisterActive();
    FMOD::DSP* dsp = echo.GetDSPIfAny();
    ASSERT_NE(dsp, nullptr);
    FMOD::DSPType type = FMOD::kDSPTypeUnknown;
    dsp->getType(&type);
    EXPECT_EQ(type, FMOD::kDSPTypeEcho);
    EXPECT_EQ(Parameter(dsp, 0), 10.0f);
    EXPECT_EQ(Parameter(dsp, 1), 0.5f);
    EXPECT_EQ(Parameter(dsp, 3), 1.0f);
    EXPECT_EQ(Parameter(dsp, 4), 1.0f);
    EXPECT_FALSE(Bypassed(dsp));
    // Disabling keeps the unit and only bypasses it, which is why dsp may still be read
    // afterwards.
    echo.UnregisterActive();
    EXPECT_TRUE(Bypassed(dsp));

    AudioChorusFilter& chorus = Make<AudioChorusFilter>();
    chorus.m_WetMix2 = 0.25f;
    FMOD::DSP* chorusUnit = chorus.GetDSP();
    ASSERT_NE(chorusUnit, nullptr);
    // Indexed by the unit's parameter number. Only index 2 differs from the filter's defaults, so
    // a push in the wrong order would show.
    const float expected[] = {0.5f, 0.5f, 0.25f, 0.5f, 40.0f, 0.8f, 0.03f};
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(Parameter(chorusUnit, i), expected[i]) << i;
    chorus.ReleaseDSP();
    EXPECT_EQ(chorus.GetDSPIfAny(), nullptr);
    EXPECT_NE(chorus.GetDSP(), nullptr) << "a released unit is made again on the next request";

    // The low-pass filter pushes only its resonance; the cutoff is its
    // user's to write.
    AudioLowPassFilter& lowPass = Make<AudioLowPassFilter>();
    lowPass.m_LowpassResonanceQ = 3.0f;
    FMOD::DSP* lowUnit = lowPass.GetDSP();
    ASSERT_NE(lowUnit, nullptr);
    EXPECT_EQ(Parameter(lowUnit, 0), 5000.0f);
    EXPECT_EQ(Parameter(lowUnit, 1), 3.0f);
    lowPass.SetCutoffParameter(lowPass.GetCutoffFrequency());
    // The level 0.22727273 spans 10 to 22000, giving about 5007.73. That differs from the 5000
    // read above, so the check proves the write reached the unit.
    EXPECT_NEAR(Parameter(lowUnit, 0), 0.22727273f * 21990.0f + 10.0f, 0.01f);
}

TEST_F(AudioFilterTest, WithoutAKitSystemNoUnitIsMade)
{
    // StartManager is deliberately not called here, so enabling has to cope with there being no
    // system to make a unit on.
    AudioHighPassFilter& highPass = Make<AudioHighPassFilter>();
    highPass.RegisterActive();
    EXPECT_EQ(highPass.GetDSP(), nullptr);
}

TEST_F(AudioFilterTest, AFilterThatOutlivesTheKitSystemForgetsItsUnitWithoutReleasingIt)
{
    StartManager();
    AudioEchoFilter& echo = Make<AudioEchoFilter>();
    ASSERT_NE(echo.GetDSP(), nullptr);
    // The manager goes first and closes the kit system with every unit.
    DestroyAndFreeObject(m_Managers.back());
    // The manager is already freed, so its pointer must leave both the fixture's list and the
    // context slot before anything looks there again.
    m_Managers.pop_back();
    SetManagerInContext(kAudioManagerSlot, nullptr);
    // The unit died with its system, so the filter may only drop its pointer; releasing it would
    // touch freed memory.
    echo.ReleaseDSP();
    EXPECT_EQ(echo.GetDSPIfAny(), nullptr);
}

TEST_F(AudioFilterTest, TheLowPassCutoffIsALevelOfItsCurve)
{
    AudioLowPassFilter& filter = Make<AudioLowPassFilter>();
    ASSERT_EQ(filter.GetCustomCutoffCurve().GetKeyCount(), 1);
    EXPECT_FLOAT_EQ(filter.GetCustomCutoffCurve().GetKey(0).value, kDefaultLowPassLevel);
    // The level runs linearly from 0 at 10 to 1 at 22000, and a frequency below the range, such as
    // 1, is held at level 0.
    filter.SetCutoffFrequency(10.0f);
    EXPECT_EQ(filter.GetCustomCutoffCurve().GetKey(0).value, 0.0f);
    filter.SetCutoffFrequency(22000.0f);
    EXPECT_EQ(filter.GetCustomCutoffCurve().GetKey(0).value, 1.0f);
    filter.SetCutoffFrequency(1.0f);
    EXPECT_EQ(filter.GetCustomCutoffCurve().GetKey(0).value, 0.0f);

    AnimationCurve curve;
    // The level 2 lies above the range, so the frequency read back stops at 22000. Times are
    // divided by the last key's time, which takes 50 to 1.
    const Keyframe keys[] = {Keyframe(0.0f, 2.0f), Keyframe(50.0f, 0.5f)};
    curve.Assign(keys, keys + 2);
    filter.SetCustomCutoffCurve(curve);
    EXPECT_EQ(filter.GetCutoffFrequency(), 22000.0f);
    ASSERT_EQ(filter.GetCustomCutoffCurve().GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(filter.GetCustomCutoffCurve().GetKey(1).time, 1.0f);
    // Setting the same curve again rescales nothing further.
    filter.SetCustomCutoffCurve(filter.GetCustomCutoffCurve());
    EXPECT_FLOAT_EQ(filter.GetCustomCutoffCurve().GetKey(1).time, 1.0f);
    // A curve ending at 0 keeps its times; an empty one the default level.
    const Keyframe atZero(0.0f, 0.4f);
    curve.Assign(&atZero, &atZero + 1);
    filter.SetCustomCutoffCurve(curve);
    EXPECT_EQ(filter.GetCustomCutoffCurve().GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(filter.GetCustomCutoffCurve().GetKey(0).value, 0.4f);
    filter.SetCustomCutoffCurve(AnimationCurve());
    EXPECT_FLOAT_EQ(filter.GetCustomCutoffCurve().GetKey(0).value, kDefaultLowPassLevel);
}

TEST_F(AudioFilterTest, LowPassDataOfVersionTwoIsRescaledByTheSourcesDistance)
{
    AudioLowPassFilter& stored = Make<AudioLowPassFilter>();
    AnimationCurve curve;
    const Keyframe keys[] = {Keyframe(0.0f, 1.0f), Keyframe(250.0f, 0.0f)};
    curve.Assign(keys, keys + 2);
    stored.SetCustomCutoffCurve(curve);
    // Older data: the times in world units.
    stored.GetCustomCutoffCurveForEvaluation().ScaleTime(250.0f);
    const std::vector<uint8_t> bytes = fuzzobjects::Write(stored);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(stored, tree, 0);
    ASSERT_EQ(tree.GetNode(0).m_Version, 3);
    // The bytes keep the current layout and only the version in the tree changes, so the reader's
    // version check alone decides that conversion is needed. The assertion before it stops the
    // test if the current version moves on.
    tree.GetNode(0).m_Version = 2;

    GameObject& gameObject = Make<GameObject>();
    FarBehaviour& source = Make<FarBehaviour>();
    // The source has to be attached first, because the filter takes the distance from it when it
    // is attached in turn.
    gameObject.AddComponentInternal(&source);
    AudioLowPassFilter& filter = Make<AudioLowPassFilter>();
    ASSERT_TRUE(fuzzobjects::ReadMatching(filter, tree, bytes));
    // Reading can only mark the curve: the filter has no game object yet, hence no distance to
    // divide by.
    EXPECT_TRUE(filter.NeedsCurveConversion());
    // Attaching awakens the filter beside its source.
    gameObject.AddComponentInternal(&filter);
    // 250 / 500 = 0.5. Dividing by the curve's own end time, as the setter does, would have given
    // 1.
    EXPECT_FLOAT_EQ(filter.GetCustomCutoffCurve().GetKey(1).time, 0.5f);

    // Current data is taken as it is.
    AudioLowPassFilter& current = Make<AudioLowPassFilter>();
    ASSERT_TRUE(fuzzobjects::Read(current, bytes, false));
    EXPECT_FALSE(current.NeedsCurveConversion());
    // The end time of 250 survives the round trip, so a read at the current version neither
    // converts nor normalises.
    EXPECT_EQ(fuzzobjects::Write(current), bytes);
}
} // namespace
