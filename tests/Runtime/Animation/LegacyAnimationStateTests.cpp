/*
 * Checks how legacy animation states keep time, fade, stop and fire events, by stepping them to
 * chosen clock times and comparing the results with numbers worked by hand. The wrap functions are
 * called directly; the other tests build a small hierarchy through LegacyAnimationTest and drive
 * single states with UpdateAnimation, which takes an absolute clock time and moves the state by
 * its distance from lastGlobalTime. Delivered events land in the static list behind Fired(), and
 * an OnEvent action can change the state in the middle of a step. Set-up clears both, so a test
 * that plays a second scene has to clear the list itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Support/LogCapture.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"

using namespace legacytest;

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

// Filled by position in the table below, so the order of the members matters: four floats in a row
// would swap without a compile error.
struct WrapCase
{
    int32_t mode;
    float t, start, stop, expected;
};
} // namespace

TEST(LegacyWrapTime, RepeatPingPongAndClampOnAGridAndZeroLengthRanges)
{
    // Expected values worked by hand from the wrap definitions.
    const WrapCase cases[] = {
        {kLegacyWrapRepeat, 2.5f, 0.0f, 1.0f, 0.5f},
        {kLegacyWrapRepeat, -0.25f, 0.0f, 1.0f, 0.75f},
        {kLegacyWrapRepeat, 1.0f, 0.0f, 1.0f, 0.0f},
        {kLegacyWrapRepeat, 3.5f, 1.0f, 2.0f, 1.5f},
        {kLegacyWrapPingPong, 1.25f, 0.0f, 1.0f, 0.75f},
        {kLegacyWrapPingPong, 2.25f, 0.0f, 1.0f, 0.25f},
        {kLegacyWrapPingPong, -0.25f, 0.0f, 1.0f, 0.25f},
        {kLegacyWrapOnce, 1.5f, 0.0f, 1.0f, 1.0f},
        {kLegacyWrapClampForever, -1.0f, 0.0f, 1.0f, 0.0f},
        {kLegacyWrapDefault, 1.5f, 0.0f, 1.0f, 1.5f},
        {kLegacyWrapOnce, 0.5f, 0.0f, 1.0f, 0.5f},
        // A range of no length gives its start, never a division by zero.
        {kLegacyWrapRepeat, 3.0f, 2.0f, 2.0f, 2.0f},
        {kLegacyWrapPingPong, 3.0f, 2.0f, 2.0f, 2.0f},
        {kLegacyWrapRepeat, 3.0f, 2.0f, 1.0f, 2.0f},
    };
    // The streamed text identifies the failing row, since each row reports from the same source
    // line.
    for (const WrapCase& c : cases)
        EXPECT_FLOAT_EQ(WrapTime(c.t, c.start, c.stop, c.mode), c.expected)
            << "mode " << c.mode << " t " << c.t << " range " << c.start << ".." << c.stop;
    // The double version follows the same rule for an empty range: 5 in 1..1 gives the start, 1.
    EXPECT_DOUBLE_EQ(RepeatTime(5.0, 1.0, 1.0), 1.0);
}

class LegacyStatePlayback : public LegacyAnimationTest
{
protected:
    // A one-second slide on the child, played as `name`.
    AnimationState& Slide(Animation& animation, const char* name, int32_t layer = 0)
    {
        // The curve's path has to be "Child", the name NewAnimation gives the object below the
        // root.
        AnimationClip& clip = NewClip(name);
        AddSlide(clip, "Child", 0.0f, 10.0f);
        AnimationState& state = *animation.AddClip(clip, CoreString(name));
        state.layer = layer;
        return state;
    }
};

TEST_F(LegacyStatePlayback, FadeLengthAtTheThresholdIsNoFadeAndAFasterRunningFadeIsKept)
{
    Animation& animation = NewAnimation();
    AnimationState& a = Slide(animation, "a");
    AnimationState& b = Slide(animation, "b");
    // A length of 0.001 s already counts as no fade: the weight is 1 at once and no fading flag is
    // set.
    animation.CrossFadeState(a, 0.001f, kPlayStopSameLayer, true);
    EXPECT_FLOAT_EQ(a.weight, 1.0f);
    EXPECT_FALSE(a.Has(AnimationState::Fading));

    // b fades in over 0.1 s (10 per second); a second cross-fade over 1 s to
    // the same target keeps the faster rate.
    animation.CrossFadeState(b, 0.1f, kPlayStopSameLayer, true);
    EXPECT_FLOAT_EQ(b.fadeSpeed, 10.0f);
    // One second would mean a rate of 1 per second. Taking it would slow a fade already running at
    // 10, so repeated cross-fades to one target could keep delaying its arrival.
    animation.CrossFadeState(b, 1.0f, kPlayStopSameLayer, true);
    EXPECT_FLOAT_EQ(b.fadeSpeed, 10.0f);
    EXPECT_TRUE(a.Has(AnimationState::Fading | AnimationState::StopWhenFaded));
}

TEST_F(LegacyStatePlayback, PlayModeZeroKeepsOtherLayersAndModeFourStopsEveryState)
{
    Animation& animation = NewAnimation();
    AnimationState& base = Slide(animation, "base", 0);
    AnimationState& top = Slide(animation, "top", 1);
    AnimationState& other = Slide(animation, "other", 1);
    // The zero fade length makes starts and stops take effect within the call, so the flags can be
    // checked without an update.
    animation.CrossFadeState(base, 0.0f, kPlayStopSameLayer, true);
    animation.CrossFadeState(top, 0.0f, kPlayStopSameLayer, true);
    EXPECT_TRUE(base.IsEnabled());
    EXPECT_TRUE(top.IsEnabled());
    // The same-layer mode would have stopped only top, which shares layer 1 with other; this mode
    // also reaches base on layer 0.
    animation.CrossFadeState(other, 0.0f, kPlayStopAll, true);
    EXPECT_FALSE(base.IsEnabled());
    EXPECT_FALSE(top.IsEnabled());
    EXPECT_EQ(base.weight, 0.0f);
    EXPECT_TRUE(other.IsEnabled());
}

TEST_F(LegacyStatePlayback, BlendingToZeroDoesNotStop)
{
    Animation& animation = NewAnimation();
    AnimationState& a = Slide(animation, "a");
    animation.BlendState(a, 1.0f, 0.0f);
    a.UpdateFading(0.01f);
    EXPECT_EQ(a.weight, 1.0f);
    animation.BlendState(a, 0.0f, 0.5f);
    // The rate is signed: from 1 to 0 over 0.5 s is -2 per second.
    EXPECT_FLOAT_EQ(a.fadeSpeed, -2.0f);
    // A full second at -2 would carry the weight to -1; it has to end exactly on the target, 0.
    a.UpdateFading(1.0f);
    EXPECT_EQ(a.weight, 0.0f);
    // Unlike a state faded out by a cross-fade, a blended one keeps running at weight 0 until
    // something stops it.
    EXPECT_TRUE(a.IsEnabled());
}

TEST_F(LegacyStatePlayback, OnceWithAFadeStartsFadingAtItsEndLessTheFadeInEitherDirection)
{
    Animation& animation = NewAnimation();
    AnimationState& a = Slide(animation, "a");
    a.SetWrapMode(kLegacyWrapOnce);
    animation.CrossFadeState(a, 0.0f, kPlayStopSameLayer, true);
    a.fadeLength = 0.25f;
    // Puts the last update at clock 0, so the next call advances by exactly 0.7 s, just short of
    // the fade's start at 1 - 0.25 = 0.75.
    a.lastGlobalTime = 0.0;
    a.UpdateAnimation(0.7, animation);
    EXPECT_FALSE(a.Has(AnimationState::Fading));
    // 0.8 passes 1 - 0.25 by 0.05: weight 1 - 4 x (0.05 + 0.1).
    a.UpdateAnimation(0.8, animation);
    EXPECT_TRUE(a.Has(AnimationState::EndFadeStarted));
    EXPECT_NEAR(a.weight, 1.0f - 4.0f * 0.15f, 1e-5f);
    // This 0.3 s step at 4 per second would take 1.2 off the 0.4 left, so the fade is over and the
    // clip's end is passed; the update returns true and the state is disabled.
    EXPECT_TRUE(a.UpdateAnimation(1.1, animation));
    EXPECT_FALSE(a.IsEnabled());

    // Backwards the bound is the range start.
    AnimationState& b = Slide(animation, "b");
    b.SetWrapMode(kLegacyWrapOnce);
    animation.CrossFadeState(b, 0.0f, kPlayStopSameLayer, true);
    // Playing backwards has to begin at the clip's end. At clock 0.7 the time is 0.3, still above
    // the 0.25 where the fade starts; at 0.8 it is 0.2, below it.
    b.SetTime(1.0f);
    b.SetSpeed(-1.0f);
    b.fadeLength = 0.25f;
    b.lastGlobalTime = 0.0;
    EXPECT_FLOAT_EQ(b.stopBound, 0.0f);
    b.UpdateAnimation(0.7, animation);
    EXPECT_FALSE(b.Has(AnimationState::Fading));
    b.UpdateAnimation(0.8, animation);
    EXPECT_TRUE(b.Has(AnimationState::EndFadeStarted));
}

TEST_F(LegacyStatePlayback, LayerSyncWithoutWeightChangesNothingAndRemainingTimes)
{
    Animation& animation = NewAnimation();
    AnimationState& a = Slide(animation, "a");
    AnimationState& b = Slide(animation, "b");
    animation.BlendState(a, 0.0f, 0.0f);
    animation.BlendState(b, 0.0f, 0.0f);
    // Weights of 0 and -1 leave no positive total to average by, so the sync has to leave time and
    // speed as they were.
    a.weight = 0.0f;
    b.weight = -1.0f;
    a.SetTime(0.25f);
    b.SetSpeed(3.0f);
    animation.SynchronizeLayer(0);
    EXPECT_DOUBLE_EQ(a.time, 0.25);
    EXPECT_EQ(b.effectiveSpeed, 3.0f);

    // Both start at -1, which matches no expected answer, so the checks fail if either output is
    // not written.
    float all = -1.0f, layer = -1.0f;
    // A repeating state never ends, hence infinity for the whole component and for the layer;
    // after Stop both are 0.
    a.SetWrapMode(kLegacyWrapRepeat);
    animation.GetRemainingPlayTime(0, all, layer);
    EXPECT_EQ(all, kInf);
    EXPECT_EQ(layer, kInf);
    animation.Stop();
    animation.GetRemainingPlayTime(0, all, layer);
    EXPECT_EQ(all, 0.0f);
    EXPECT_EQ(layer, 0.0f);
}

TEST_F(LegacyStatePlayback, LayerSyncAveragesNormalisedSpeedAndTimeByWeight)
{
    Animation& animation = NewAnimation();
    AnimationState& a = Slide(animation, "a");
    AnimationClip& longClip = NewClip("long");
    // Twice as long as the other clip, so at speed 1 its normalised speed is 0.5.
    AddSlide(longClip, "Child", 0.0f, 1.0f, 2.0f);
    AnimationState& b = *animation.AddClip(longClip, CoreString("long"));
    animation.BlendState(a, 1.0f, 0.0f);
    animation.BlendState(b, 1.0f, 0.0f);
    a.weight = 0.75f;
    b.weight = 0.25f;
    a.SetTime(0.5f); // normalised 0.5
    b.SetTime(0.5f); // normalised 0.25
    animation.SynchronizeLayer(0);
    // Normalised speed 0.75 x 1 + 0.25 x 0.5 = 0.875, time 0.4375.
    EXPECT_FLOAT_EQ(a.effectiveSpeed, 0.875f);
    // The shared normalised values are scaled back by each clip's length: for the 2 s clip, 0.875
    // x 2 = 1.75 and 0.4375 x 2 = 0.875.
    EXPECT_FLOAT_EQ(b.effectiveSpeed, 1.75f);
    EXPECT_NEAR(a.time, 0.4375, 1e-6);
    EXPECT_NEAR(b.time, 0.875, 1e-6);
}

// --- Events ------------------------------------------------------------------

class LegacyEvents : public LegacyAnimationTest
{
protected:
    // Builds a fresh animation and points m_Animation at it, so a state from an earlier call
    // should not be advanced afterwards: Advance would pass it the wrong component. The clock is
    // put at 0 last, making the first Advance cover everything from 0.
    AnimationState& Play(int32_t wrapMode, const std::vector<std::pair<float, const char*>>& events)
    {
        m_Animation = &NewAnimation();
        AnimationClip& clip = NewClip("clip");
        AddSlide(clip, "Child", 0.0f, 1.0f);
        AddEvents(clip, events);
        AnimationState& state = *m_Animation->AddClip(clip, CoreString("clip"));
        state.SetWrapMode(wrapMode);
        m_Animation->CrossFadeState(state, 0.0f, kPlayStopSameLayer, true);
        state.lastGlobalTime = 0.0;
        return state;
    }
    // `to` is a clock time, not a step length: Advance to 0.5 and then to 0.6 moves the state by
    // 0.1 s the second time.
    void Advance(AnimationState& state, double to) { state.UpdateAnimation(to, *m_Animation); }
    Animation* m_Animation = nullptr;
};

typedef std::vector<std::string> Names;

TEST_F(LegacyEvents, TimeSetOnAnEventFiresItAndTheWindowEndFiresOnce)
{
    AnimationState& state = Play(kLegacyWrapDefault, {{0.5f, "B"}});
    // A time set by hand counts as not yet visited, so an event exactly there belongs to the next
    // step.
    state.SetTime(0.5f);
    Advance(state, 0.1);
    EXPECT_EQ(FiredNames(), Names{"B"});

    AnimationState& other = Play(kLegacyWrapDefault, {{0.5f, "B"}});
    Fired().clear();
    Advance(other, 0.5);
    // This step starts at 0.5, where the last one ended and already fired B; firing at both ends
    // would deliver it twice.
    Advance(other, 0.6);
    EXPECT_EQ(FiredNames(), Names{"B"});
}

TEST_F(LegacyEvents, RepeatFiresTheEndThenTheStartAndAtMostTwicePerStep)
{
    AnimationState& state = Play(kLegacyWrapRepeat, {{0.2f, "A"}, {0.9f, "Z"}});
    Advance(state, 0.8);
    Fired().clear();
    // From 0.8 to 1.3 the state passes Z at 0.9, wraps, then passes A at 0.2 of the next round.
    Advance(state, 1.3);
    EXPECT_EQ(FiredNames(), (Names{"Z", "A"}));
    EXPECT_NEAR(state.wrappedTime, 0.3f, 1e-5f);

    AnimationState& fast = Play(kLegacyWrapRepeat, {{0.2f, "A"}, {0.9f, "Z"}});
    Fired().clear();
    // 3.5 s in one step passes seven event times, yet only three are delivered, so a long stall
    // cannot flood the handlers.
    Advance(fast, 3.5);
    EXPECT_EQ(FiredNames(), (Names{"A", "Z", "A"}));
}

TEST_F(LegacyEvents, PingPongTurningPointFiresOnce)
{
    AnimationState& state = Play(kLegacyWrapPingPong, {{0.5f, "B"}, {1.0f, "E"}});
    Advance(state, 0.8);
    EXPECT_EQ(FiredNames(), Names{"B"});
    Fired().clear();
    // The path runs up to 1 and back to 0.8, touching E at the turn once. B fires again only when
    // the way back crosses 0.5, between 1.4 and 1.6.
    Advance(state, 1.2);
    Advance(state, 1.4);
    EXPECT_EQ(FiredNames(), Names{"E"});
    EXPECT_NEAR(state.wrappedTime, 0.6f, 1e-5f);
    Advance(state, 1.6);
    EXPECT_EQ(FiredNames(), (Names{"E", "B"}));
}

TEST_F(LegacyEvents, AHandlerThatHaltsStopsOnItsEventAndALaterSpeedContinuesPastIt)
{
    AnimationState& state = Play(kLegacyWrapDefault, {{0.25f, "A"}, {0.5f, "B"}, {0.75f, "C"}});
    OnEvent() = [](const std::string& name, AnimationState& s)
    {
        if (name == "B")
            s.SetSpeed(0.0f);
    };
    Advance(state, 0.6);
    EXPECT_EQ(FiredNames(), (Names{"A", "B"}));
    EXPECT_EQ(state.GetEventPosition(), uint32_t(AnimationState::HaltedAtEvent));
    EXPECT_FLOAT_EQ(state.wrappedTime, 0.5f);
    // At speed 0 this step uses up clock time without moving the state or firing B again. The next
    // one then runs 0.3 s from 0.5 to 0.8 and meets C at 0.75.
    Advance(state, 1.0);
    OnEvent() = nullptr;
    state.SetSpeed(1.0f);
    Advance(state, 1.3);
    EXPECT_EQ(FiredNames(), (Names{"A", "B", "C"}));
}

TEST_F(LegacyEvents, AHandlerThatReversesContinuesFromTheNeighbouringEvent)
{
    AnimationState& state = Play(kLegacyWrapDefault, {{0.25f, "A"}, {0.5f, "B"}, {0.75f, "C"}});
    OnEvent() = [](const std::string& name, AnimationState& s)
    {
        if (name == "B")
            s.SetSpeed(-1.0f);
    };
    Advance(state, 0.6);
    // The step ends on the event that reversed it; the remaining 0.1 s is not played backwards.
    EXPECT_FLOAT_EQ(state.wrappedTime, 0.5f);
    EXPECT_NEAR(state.time, 0.5, 1e-6);
    OnEvent() = nullptr;
    // 0.4 s backwards from 0.5 reaches 0.1, passing A at 0.25 without repeating B.
    Advance(state, 1.0);
    EXPECT_EQ(FiredNames(), (Names{"A", "B", "A"}));
}

TEST_F(LegacyEvents, AHandlerThatSetsTheTimeEndsTheStepsEvents)
{
    AnimationState& state = Play(kLegacyWrapDefault, {{0.25f, "A"}, {0.5f, "B"}});
    OnEvent() = [](const std::string& name, AnimationState& s)
    {
        if (name == "A")
            s.SetTime(0.9f);
    };
    Advance(state, 0.6);
    // B at 0.5 lay inside the step to 0.6, but the jump drops the rest of the step's events, and
    // the 0.9 set by the handler is not overwritten.
    EXPECT_EQ(FiredNames(), Names{"A"});
    EXPECT_FLOAT_EQ(state.wrappedTime, 0.9f);
}

TEST_F(LegacyEvents, OnceFiresEventsUpToTheUnclampedTime)
{
    AnimationState& state = Play(kLegacyWrapOnce, {{1.0f, "End"}});
    // The held time stops at the clip's end, 1, but events are looked up as far as 1.5, so one
    // placed exactly on the end is still delivered.
    Advance(state, 1.5);
    EXPECT_EQ(FiredNames(), Names{"End"});
}

TEST_F(LegacyEvents, AGoneClipLeavesTheStateWithoutEvents)
{
    AnimationState& state = Play(kLegacyWrapRepeat, {{0.5f, "B"}});
    AnimationClip* clip = state.clip;
    // NewClip recorded the clip in m_Extra; the entry has to go before the clip is destroyed, or
    // the list would keep a dangling pointer.
    std::erase(m_Extra, static_cast<Object*>(clip));
    DestroyAndFreeObject(clip);
    EXPECT_EQ(state.clip, nullptr);
    EXPECT_FALSE(state.Has(AnimationState::HasEvents));
    EXPECT_EQ(state.name, CoreString("clip"));
    Advance(state, 0.7);
    EXPECT_TRUE(Fired().empty());
}

TEST_F(LegacyEvents, AnEventOfNoFiniteTimeNeverFiresAndWarnsOnce)
{
    // Created before the clip is built and played, so a warning raised at either point is counted.
    LogCapture logs;
    // The NaN event sits between two good ones to show that it does not keep C, listed after it,
    // from firing. Two rounds are played so that a warning repeated per round would show.
    AnimationState& state = Play(kLegacyWrapRepeat, {{0.25f, "A"}, {std::nanf(""), "Bad"}, {0.75f, "C"}});
    Advance(state, 0.9);
    Advance(state, 1.9);
    EXPECT_EQ(FiredNames(), (Names{"A", "C", "A", "C"}));
    EXPECT_EQ(logs.Count("The AnimationClip 'clip' has an event whose time is not a finite number"), 1);
}
