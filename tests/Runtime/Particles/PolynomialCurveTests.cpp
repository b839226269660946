/*
 * Checks the polynomial forms of animation curves against direct evaluation, numeric integrals and
 * dense sampling. A curve is first built into a two-segment or a many-segment form with a scale
 * folded in, and can then be integrated once or twice in place. The evaluation and range calls
 * have to match the number of integrations done, so tests that need both integrals work on copies.
 * Root finding is tested by itself, with polynomials whose roots are known.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Particles/ParticleCurveTestSupport.h"
#include "Runtime/Particles/PolynomialCurve.h"

using particlestest::DoubleIntegral;
using particlestest::Integral;
using particlestest::MakeCurve;

namespace
{
// A hump with its largest value inside the first segment and a dip in the
// second.
AnimationCurve ThreeKeys()
{
    // The slopes on the two sides of a key are given separately: the first segment leaves with
    // slope 3 and arrives with -1, so it has to rise above 1 before the key at 0.3.
    return MakeCurve(
        {Keyframe(0.0f, 0.5f, 0.0f, 3.0f), Keyframe(0.3f, 1.0f, -1.0f, -1.0f), Keyframe(1.0f, -0.5f, 2.0f, 0.0f)});
}

// Keys inside 0..1 only: the segmented form adds a constant before and after.
AnimationCurve InnerKeys()
{
    // Uneven spacing and a change of sign give each segment its own length and make the integral
    // turn around inside the range.
    return MakeCurve({Keyframe(0.2f, 1.0f, 0.0f, 4.0f), Keyframe(0.45f, 2.0f, 0.0f, 0.0f),
                      Keyframe(0.6f, -1.0f, 1.0f, 1.0f), Keyframe(0.8f, 0.5f, 0.0f, 0.0f)});
}
} // namespace

TEST(ParticleCurves, PolynomialRootsFallToLowerDegreesAndListTheLargestCubicRootFirst)
{
    // Coefficients run from the cubic term down to the constant. The third row is (x - 1)(x - 2),
    // the fourth (x - 1)(x - 2)(x - 3), and a constant of 5 has no root at all.
    const struct
    {
        double a, b, c, d;
        int count;
        float roots[3];
    } cases[] = {
        {0, 0, 0, 5, 0, {}},
        {0, 0, 2, -4, 1, {2.0f}},
        {0, 1, -3, 2, 2, {2.0f, 1.0f}},
        {1, -6, 11, -6, 3, {3.0f, 2.0f, 1.0f}},
        // One real root: x^3 + x + 10 = (x + 2)(x^2 - 2x + 5).
        {1, 0, 1, 10, 1, {-2.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c << " " << c.d);
        float roots[3] = {};
        // The count has to match before the loop reads the roots, since entries beyond it are not
        // results.
        ASSERT_EQ(FindPolynomialRoots(roots, c.a, c.b, c.c, c.d), c.count);
        for (int i = 0; i < c.count; ++i)
            EXPECT_NEAR(roots[i], c.roots[i], 2e-5f) << "root " << i;
    }
}

TEST(ParticleCurves, OptimizedFormsNeedAtMostThreeKeysSpanningZeroToOne)
{
    PolynomialCurve poly;
    const AnimationCurve two = MakeCurve({Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 2.0f, 0.0f, 0.0f)});
    // Two keys make a single cubic, which is stored in both segments, so either one gives the same
    // value and the split time is simply 1.
    ASSERT_TRUE(poly.BuildOptimizedCurve(two, 1.0f));
    EXPECT_EQ(poly.timeValue, 1.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(poly.segments[0].coeff[k], poly.segments[1].coeff[k]);

    const AnimationCurve three = ThreeKeys();
    ASSERT_TRUE(poly.BuildOptimizedCurve(three, 2.0f));
    // The middle key becomes the split. The sample times fall on it, just past it and at both
    // ends, where picking the wrong segment would show.
    EXPECT_FLOAT_EQ(poly.timeValue, 0.3f);
    for (float t : {0.0f, 0.1f, 0.3f, 0.31f, 0.65f, 1.0f})
        EXPECT_NEAR(poly.Evaluate(t), 2.0f * three.EvaluateUncached(t), 1e-5f) << t;

    // The first key may miss 0 by a small tolerance that lies between these two times.
    const struct
    {
        float firstTime;
        bool optimizes;
    } starts[] = {{0.00005f, true}, {0.0002f, false}};
    for (const auto& s : starts)
        EXPECT_EQ(poly.BuildOptimizedCurve(MakeCurve({Keyframe(s.firstTime, 1.0f), Keyframe(1.0f, 1.0f)}), 1.0f),
                  s.optimizes)
            << s.firstTime;
    // Four keys would need three segments, one more than this form holds.
    EXPECT_FALSE(poly.BuildOptimizedCurve(
        MakeCurve({Keyframe(0.0f, 0.0f), Keyframe(0.2f, 1.0f), Keyframe(0.6f, 1.0f), Keyframe(1.0f, 0.0f)}), 1.0f));

    // A lone key holds its value everywhere, whatever its own time: 2 * 3 = 6 both before and
    // after 0.4.
    ASSERT_TRUE(poly.BuildOptimizedCurve(MakeCurve({Keyframe(0.4f, 2.0f)}), 3.0f));
    EXPECT_EQ(poly.Evaluate(0.1f), 6.0f);
    EXPECT_EQ(poly.Evaluate(0.9f), 6.0f);
    // Without keys the form is zero and the scale has no effect; the segmented form below treats
    // the same input differently.
    ASSERT_TRUE(poly.BuildOptimizedCurve(AnimationCurve(), 3.0f));
    for (const CubicSegment& segment : poly.segments)
        for (float c : segment.coeff)
            EXPECT_EQ(c, 0.0f);
}

TEST(ParticleCurves, SegmentedFormsTakeUpToEightSegmentsWithConstantsOutsideTheKeys)
{
    // Spreads the keys evenly from the first time to 1 with values cycling through 0, 1 and 2. At
    // least two keys are needed, because the spacing divides by count - 1.
    auto keysFrom = [](float first, int count)
    {
        AnimationCurve curve;
        for (int i = 0; i < count; ++i)
            curve.AddKey(Keyframe(first + (1.0f - first) * float(i) / float(count - 1), float(i % 3)));
        return curve;
    };
    // Nine keys from 0 make exactly eight segments. Starting at 0.1 adds a leading constant, which
    // makes nine and is one too many.
    EXPECT_TRUE(SegmentedPolynomialCurve::IsValidCurve(keysFrom(0.0f, 9)));
    EXPECT_FALSE(SegmentedPolynomialCurve::IsValidCurve(keysFrom(0.1f, 9)));
    EXPECT_TRUE(SegmentedPolynomialCurve::IsValidCurve(AnimationCurve()));

    SegmentedPolynomialCurve segmented;
    const AnimationCurve inner = InnerKeys();
    ASSERT_TRUE(segmented.BuildCurve(inner, 1.0f));
    // Four keys give three cubics, plus one constant before 0.2 and one after 0.8.
    ASSERT_EQ(segmented.segmentCount, 5);
    EXPECT_EQ(segmented.segmentEndTimes[0], 0.2f);
    // Ending past 1 keeps a time of exactly 1 inside the last segment.
    EXPECT_EQ(segmented.segmentEndTimes[4], 1.01f);
    EXPECT_EQ(segmented.segments[0].Evaluate(0.1f), 1.0f);
    EXPECT_EQ(segmented.segments[4].Evaluate(0.1f), 0.5f);

    segmented.BuildCurve(MakeCurve({Keyframe(0.5f, 2.0f)}), 3.0f);
    EXPECT_EQ(segmented.segmentCount, 1);
    EXPECT_EQ(segmented.segments[0].Evaluate(0.7f), 6.0f);
    // An empty curve counts as a constant 1 here, so the scale of 3 comes through, unlike the zero
    // of the two-segment form.
    segmented.BuildCurve(AnimationCurve(), 3.0f);
    EXPECT_EQ(segmented.segments[0].Evaluate(0.7f), 3.0f);

    // A curve needing more than eight keeps eight, the last ending past 1.
    segmented.BuildCurve(keysFrom(0.1f, 12), 1.0f);
    EXPECT_EQ(segmented.segmentCount, 8);
    EXPECT_EQ(segmented.segmentEndTimes[7], 1.01f);
}

TEST(ParticleCurves, IntegratedFormsAgreeWithNumericIntegralsOfTheCurve)
{
    const AnimationCurve three = ThreeKeys();
    PolynomialCurve once, twice;
    ASSERT_TRUE(once.BuildOptimizedCurve(three, 1.5f));
    // Integration rewrites the coefficients, so the copy has to be taken before either form is
    // integrated.
    twice = once;
    once.Integrate();
    twice.DoubleIntegrate();

    const AnimationCurve inner = InnerKeys();
    SegmentedPolynomialCurve segmentedOnce, segmentedTwice;
    segmentedOnce.BuildCurve(inner, -2.0f);
    segmentedTwice = segmentedOnce;
    segmentedOnce.Integrate();
    segmentedTwice.DoubleIntegrate();

    // For the inner keys these times fall into the leading constant, the first cubic, the second
    // cubic and the trailing constant, so the sums carried over from earlier segments are tested
    // too.
    const Lanes4 times(0.15f, 0.3f, 0.55f, 1.0f);
    const Lanes4 polyFirst = once.EvaluateIntegrated4(times);
    const Lanes4 polySecond = twice.EvaluateDoubleIntegrated4(times);
    const Lanes4 segmentedFirst = segmentedOnce.EvaluateIntegrated4(times);
    const Lanes4 segmentedSecond = segmentedTwice.EvaluateDoubleIntegrated4(times);
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(times[k]);
        EXPECT_NEAR(polyFirst[k], Integral(three, times[k], 1.5), 1e-5);
        EXPECT_NEAR(polySecond[k], DoubleIntegral(three, times[k], 1.5), 1e-5);
        EXPECT_NEAR(segmentedFirst[k], Integral(inner, times[k], -2.0), 1e-5);
        EXPECT_NEAR(segmentedSecond[k], DoubleIntegral(inner, times[k], -2.0), 1e-5);
    }
}

TEST(ParticleCurves, IntegralRangesCoverEveryValueOfTheIntegralOverZeroToOne)
{
    PolynomialCurve poly;
    // The negative scale turns the mostly positive curve over, so the integral's interesting
    // extreme is its minimum.
    ASSERT_TRUE(poly.BuildOptimizedCurve(ThreeKeys(), -3.0f));
    poly.Integrate();
    SegmentedPolynomialCurve segmented;
    segmented.BuildCurve(InnerKeys(), 1.0f);
    segmented.Integrate();

    const Vector2f polyRange = poly.FindMinMaxIntegrated();
    const Vector2f segmentedRange = segmented.FindMinMaxIntegrated();
    // Both ranges start at 0 because the integral is 0 at time 0.
    Vector2f polySampled(0.0f, 0.0f), segmentedSampled(0.0f, 0.0f);
    for (int i = 0; i <= 1000; ++i)
        Widen(polySampled, poly.EvaluateIntegrated(float(i) / 1000.0f));
    // The segmented form's last segment runs on to 1.01; its search stops at 1.
    for (int i = 0; i <= 1000; ++i)
        Widen(segmentedSampled, segmented.EvaluateIntegrated(float(i) / 1000.0f));
    // The solved extremes are the sampled ones, found exactly.
    EXPECT_NEAR(polyRange.x, polySampled.x, 1e-4f);
    EXPECT_NEAR(polyRange.y, polySampled.y, 1e-4f);
    EXPECT_NEAR(segmentedRange.x, segmentedSampled.x, 1e-4f);
    EXPECT_NEAR(segmentedRange.y, segmentedSampled.y, 1e-4f);
    // Samples can only fall short of a true extreme, so the solved bound must reach at least as
    // far as the sampled one.
    EXPECT_LE(polyRange.x, polySampled.x);
    EXPECT_GE(segmentedRange.y, segmentedSampled.y);

    // The second integral's range is that of its 20 samples and 0.
    PolynomialCurve twice;
    ASSERT_TRUE(twice.BuildOptimizedCurve(ThreeKeys(), -3.0f));
    twice.DoubleIntegrate();
    Vector2f samples(0.0f, 0.0f);
    // The step of 0.05 reaches 1.0 at i = 20. Both sides take the same points, which allows a
    // tighter tolerance than the solved ranges above.
    for (int i = 1; i <= 20; ++i)
        Widen(samples, twice.EvaluateDoubleIntegrated(0.05f * float(i)));
    const Vector2f range = twice.FindMinMaxDoubleIntegrated();
    EXPECT_NEAR(range.x, samples.x, 1e-6f);
    EXPECT_NEAR(range.y, samples.y, 1e-6f);
}

TEST(ParticleCurves, CurveRangesIncludeExtremesBetweenKeys)
{
    // A Hermite hump from 0 to 0 with slopes 4 and -4 peaks at 1 halfway.
    Vector2f range(INFINITY, -INFINITY);
    // The range starts inverted so that the first value sets both ends. At the midpoint each slope
    // adds 4 / 8 = 0.5, which gives the peak of 1 that the keys alone would miss.
    FindCurveMinMax(range, MakeCurve({Keyframe(0.0f, 0.0f, 4.0f, 4.0f), Keyframe(1.0f, 0.0f, -4.0f, -4.0f)}));
    EXPECT_FLOAT_EQ(range.x, 0.0f);
    EXPECT_NEAR(range.y, 1.0f, 1e-6f);

    AnimationCurve ramp;
    PolynomialCurve poly;
    // Fills both the keyed curve and its polynomial, so the two are checked from one call.
    BuildLinearRampCurve(ramp, poly);
    ASSERT_EQ(ramp.GetKeyCount(), 2);
    // Slopes of 1 at both ends: the ramp is the line itself.
    EXPECT_NEAR(poly.Evaluate(0.25f), 0.25f, 1e-6f);
}
