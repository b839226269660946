/*
 * Builds four keyed curves, samples each through its plain, integrated and double-integrated
 * forms, and prints the results with nine significant digits, enough to read a float back exactly.
 * Each curve's scale and keys come first so that a reader can rebuild it, then the samples from 0
 * to 1 in steps of 1/40, then its ranges. The test itself asserts that the file opens and that
 * each curve suits the segmented form; it does not judge the numbers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleCurveTestSupport.h"
#include "Support/Scratch.h"

// Writes a few curves' keys with the fast forms' values for the outside check
// (particle_curves_check.py), which evaluates the same keys itself. Lines:
//   curve <scalar> <optimized 0|1> <key count> then per key t v in out
//   t <t> <Evaluate4> <integrated> <double integrated> (segmented forms)
//   p <t> <integrated> <double integrated> (two-segment forms, optimized only)
//   range <FindMinMax> <FindMinMaxIntegrated> <FindMinMaxDoubleIntegrated>
TEST(ParticleCurvesFile, ValuesFile)
{
    using particlestest::MakeCurve;
    struct Case
    {
        AnimationCurve keys;
        float scalar;
    };
    // The first curve is a straight line, the third has a negative scale, and the last has keys
    // from 0.2 to 0.8, so its samples also fall before the first and after the last key.
    const Case cases[] = {
        {MakeCurve({Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)}), 2.0f},
        {MakeCurve(
             {Keyframe(0.0f, 0.0f, 4.0f, 4.0f), Keyframe(0.3f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, -0.5f, -1.0f, -1.0f)}),
         1.0f},
        {MakeCurve({Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(0.2f, -1.0f, 2.0f, 2.0f),
                    Keyframe(0.5f, 0.5f, 0.0f, 0.0f), Keyframe(0.7f, 2.0f, -3.0f, -3.0f),
                    Keyframe(1.0f, 0.25f, 1.0f, 1.0f)}),
         -1.5f},
        {MakeCurve(
             {Keyframe(0.2f, 0.5f, 1.0f, 1.0f), Keyframe(0.5f, 1.5f, 0.0f, 0.0f), Keyframe(0.8f, -0.75f, 2.0f, 2.0f)}),
         3.0f},
    };
    const std::string path = testsupport::TestTempFolder() + "/particle-curves.txt";
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    for (const Case& c : cases)
    {
        MinMaxCurve curve;
        curve.minMaxState = kMinMaxCurveCurve;
        curve.scalar = c.scalar;
        curve.maxCurve = c.keys;
        // The keys must be assigned before this call: isOptimized and polyCurves, read below, are
        // rebuilt from them.
        curve.RebuildOptimizedCurves();
        std::fprintf(out, "curve %.9g %d %d", c.scalar, curve.isOptimized ? 1 : 0, c.keys.GetKeyCount());
        for (int i = 0; i < c.keys.GetKeyCount(); ++i)
        {
            const Keyframe& key = c.keys.GetKey(i);
            std::fprintf(out, " %.9g %.9g %.9g %.9g", key.time, key.value, key.inSlope, key.outSlope);
        }
        std::fprintf(out, "\n");

        SegmentedPolynomialCurve integrated, doubleIntegrated;
        ASSERT_TRUE(SegmentedPolynomialCurve::IsValidCurve(c.keys));
        // Integrating changes the object it is called on, so each order starts from a build of its
        // own.
        integrated.BuildCurve(c.keys, c.scalar);
        integrated.Integrate();
        doubleIntegrated.BuildCurve(c.keys, c.scalar);
        doubleIntegrated.DoubleIntegrate();
        // Both copies are taken before either is integrated: polyDouble copies polyIntegrated
        // while that still holds the plain curve.
        PolynomialCurve polyIntegrated = curve.polyCurves.maxPolyCurve, polyDouble = polyIntegrated;
        polyIntegrated.Integrate();
        polyDouble.DoubleIntegrate();
        // Samples go four at a time. The last group starts at i = 40 with t = 1, 1.025, 1.05 and
        // 1.075; the inner loop's bound prints its first lane and drops the rest, which gives 41
        // samples.
        for (int i = 0; i <= 40; i += 4)
        {
            const Lanes4 t(i / 40.0f, (i + 1) / 40.0f, (i + 2) / 40.0f, (i + 3) / 40.0f);
            const Lanes4 value = curve.Evaluate4(t, Lanes4(0.0f));
            const Lanes4 first = integrated.EvaluateIntegrated4(t);
            const Lanes4 second = doubleIntegrated.EvaluateDoubleIntegrated4(t);
            const Lanes4 polyFirst = polyIntegrated.EvaluateIntegrated4(t);
            const Lanes4 polySecond = polyDouble.EvaluateDoubleIntegrated4(t);
            for (int k = 0; k < 4 && i + k <= 40; ++k)
            {
                std::fprintf(out, "t %.9g %.9g %.9g %.9g\n", t[k], value[k], first[k], second[k]);
                if (curve.isOptimized)
                    std::fprintf(out, "p %.9g %.9g %.9g\n", t[k], polyFirst[k], polySecond[k]);
            }
        }
        const Vector2f range = curve.FindMinMax();
        const Vector2f rangeIntegrated = curve.FindMinMaxIntegrated();
        const Vector2f rangeDouble = curve.FindMinMaxDoubleIntegrated();
        std::fprintf(out, "range %.9g %.9g %.9g %.9g %.9g %.9g\n", range.x, range.y, rangeIntegrated.x,
                     rangeIntegrated.y, rangeDouble.x, rangeDouble.y);
    }
    std::fclose(out);
}
