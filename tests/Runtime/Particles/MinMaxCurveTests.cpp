/*
 * Checks a particle curve value in its constant, single-curve, two-curve and two-constant modes,
 * from evaluation through integration to storage. Small anonymous helpers build curves and move
 * them through bytes, and the expected numbers are worked out by hand from two straight lines, or
 * sampled from the keys where a curve has too many keys for the optimized form. The keyed curves
 * are the source data, and the optimized polynomials are derived from them together with the mode
 * and multiplier. Code that sets those fields directly therefore has to rebuild the polynomials
 * before it evaluates or integrates.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleCurveTestSupport.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Support/LogCapture.h"
#include "Support/TransferBytes.h"

using particlestest::MakeCurve;

namespace
{
std::vector<uint8_t> Write(MinMaxCurve& curve)
{
    return transferbytes::Write(curve);
}

// The byte count returned by the read must equal the buffer size, so every test that goes through
// here also fails when the reader stops early or the layouts of writer and reader drift apart.
void Read(MinMaxCurve& curve, const std::vector<uint8_t>& bytes)
{
    EXPECT_EQ(transferbytes::Read(curve, bytes), bytes.size());
}

// Takes the max curve before the min curve. The rebuild comes last because the polynomial form is
// derived from the mode, multiplier and keys as they stand at that moment; assigning a field
// afterwards would leave the old form in place.
MinMaxCurve Curve(int16_t mode, float scalar, const AnimationCurve& maxCurve, const AnimationCurve& minCurve)
{
    MinMaxCurve curve;
    curve.minMaxState = mode;
    curve.scalar = scalar;
    curve.maxCurve = maxCurve;
    curve.minCurve = minCurve;
    curve.RebuildOptimizedCurves();
    return curve;
}

// On 0 to 1 the ramp is t and the fall is 2 - 2t. The key slopes equal the slope of the line
// between the keys, so the cubic interpolation is exactly straight and the expected values below
// can be worked out by hand.
const AnimationCurve kRamp = MakeCurve({Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});
const AnimationCurve kFall = MakeCurve({Keyframe(0.0f, 2.0f, -2.0f, -2.0f), Keyframe(1.0f, 0.0f, -2.0f, -2.0f)});
// Four keys: no optimized form.
const AnimationCurve kWave =
    MakeCurve({Keyframe(0.0f, 0.0f), Keyframe(0.3f, 1.0f), Keyframe(0.6f, -1.0f), Keyframe(1.0f, 0.5f)});
} // namespace

TEST(MinMaxCurve, RangesOfTheValueAndItsIntegralsByMode)
{
    const struct
    {
        const char* name;
        MinMaxCurve curve;
        // Ranges are {lowest, highest} over a normalized life and include 0, which is why the
        // constant 3 expects {0, 3}. For the ramp times -2 the value is -2t, its integral -t^2 and
        // its double integral -t^3 / 3, giving lows of -2, -1 and -1/3. For ramp and fall the fall
        // sets the highs: 2t - t^2 reaches 1 and t^2 - t^3 / 3 reaches 2/3.
        Vector2f value, integrated, doubleIntegrated;
    } cases[] = {
        {"constant -2", Curve(0, -2.0f, kRamp, kRamp), {-2, 0}, {-2, 0}, {-1, 0}},
        {"constant 3", Curve(0, 3.0f, kRamp, kRamp), {0, 3}, {0, 3}, {0, 1.5f}},
        {"ramp times -2", Curve(1, -2.0f, kRamp, kRamp), {-2, 0}, {-1, 0}, {-1.0f / 3.0f, 0}},
        {"ramp and fall", Curve(2, 1.0f, kRamp, kFall), {0, 2}, {0, 1}, {0, 2.0f / 3.0f}},
        // Two constants: the value range spans both curves; the integrals come
        // from the segmented forms of both.
        {"two constants", Curve(3, 1.0f, kRamp, kFall), {0, 2}, {0, 1}, {0, 2.0f / 3.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Vector2f value = c.curve.FindMinMax();
        const Vector2f integrated = c.curve.FindMinMaxIntegrated();
        const Vector2f doubleIntegrated = c.curve.FindMinMaxDoubleIntegrated();
        EXPECT_NEAR(value.x, c.value.x, 1e-5f);
        EXPECT_NEAR(value.y, c.value.y, 1e-5f);
        EXPECT_NEAR(integrated.x, c.integrated.x, 1e-5f);
        EXPECT_NEAR(integrated.y, c.integrated.y, 1e-5f);
        EXPECT_NEAR(doubleIntegrated.x, c.doubleIntegrated.x, 1e-5f);
        EXPECT_NEAR(doubleIntegrated.y, c.doubleIntegrated.y, 1e-5f);
    }

    // Curves without keys leave the value range empty, even with a multiplier
    // of 0.
    for (float scalar : {0.0f, -2.0f, 3.0f})
    {
        const Vector2f none = Curve(1, scalar, AnimationCurve(), AnimationCurve()).FindMinMax();
        // The empty range is inverted, low at +infinity and high at -infinity, so widening it by a
        // first value yields just that value. A multiplier applied to these bounds would break
        // this: 0 times infinity is NaN, and -2 would swap the signs.
        EXPECT_EQ(none.x, INFINITY);
        EXPECT_EQ(none.y, -INFINITY);
    }

    // A curve without an optimized form integrates through its segments: the
    // same range as sampling the numeric integral of the keys.
    const MinMaxCurve wave = Curve(1, 1.0f, kWave, kWave);
    ASSERT_FALSE(wave.isOptimized);
    // Starts at 0 because an integral from birth is 0 at time 0; that is also why the sampling
    // loop can begin at 1.
    Vector2f sampled(0.0f, 0.0f);
    for (int i = 1; i <= 100; ++i)
        Widen(sampled, float(particlestest::Integral(kWave, i / 100.0)));
    const Vector2f range = wave.FindMinMaxIntegrated();
    // The hundred samples can miss an extreme that lies between two of them, so the tolerances
    // leave room for more than rounding.
    EXPECT_NEAR(range.x, sampled.x, 1e-4f);
    EXPECT_NEAR(range.y, sampled.y, 1e-3f);
}

TEST(MinMaxCurve, FourLaneEvaluationByModeAndForm)
{
    // Each lane pairs its own time with its own blend fraction. A fraction of 0 selects the min
    // curve and 1 the max curve, so lane 1 (t 0.25, r 0.5) lies halfway between fall 1.5 and ramp
    // 0.25: 0.875, times the multiplier 2 gives 1.75.
    const Lanes4 t(0.0f, 0.25f, 0.5f, 1.0f);
    const Lanes4 r(0.0f, 0.5f, 1.0f, 0.25f);
    // lerp(fall, ramp, r) * 2 at t
    const float twoCurves[4] = {4.0f, 2.0f * (1.5f + (0.25f - 1.5f) * 0.5f), 1.0f, 2.0f * 0.25f};
    const struct
    {
        const char* name;
        MinMaxCurve curve;
        float expected[4];
    } cases[] = {
        {"constant", Curve(0, 2.0f, kRamp, kFall), {2, 2, 2, 2}},
        {"curve", Curve(1, 2.0f, kRamp, kFall), {0, 0.5f, 1, 2}},
        {"unknown mode as one curve", Curve(7, 2.0f, kRamp, kFall), {0, 0.5f, 1, 2}},
        {"two curves", Curve(2, 2.0f, kRamp, kFall), {twoCurves[0], twoCurves[1], twoCurves[2], twoCurves[3]}},
        // lerp(2, 0, r) * 2 from the first keys
        {"two constants", Curve(3, 2.0f, kRamp, kFall), {4, 2, 0, 3}},
        // Four keys: no optimized form, the keyed curve itself.
        {"wave",
         Curve(1, 1.0f, kWave, kWave),
         {kWave.EvaluateUncached(0.0f), kWave.EvaluateUncached(0.25f), kWave.EvaluateUncached(0.5f),
          kWave.EvaluateUncached(1.0f)}},
        // No keys count as 0: lerp(0, wave, r).
        {"wave over nothing",
         Curve(2, 1.0f, kWave, AnimationCurve()),
         {0.0f, 0.5f * kWave.EvaluateUncached(0.25f), kWave.EvaluateUncached(0.5f),
          0.25f * kWave.EvaluateUncached(1.0f)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Lanes4 out = c.curve.Evaluate4(t, r);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out[k], c.expected[k], 1e-5f) << "lane " << k;
    }
    // The exact path blends only two curves; the optimized one agrees with it.
    const MinMaxCurve two = Curve(2, 2.0f, kRamp, kFall);
    // Both paths are called directly here, because Evaluate4 picks a path by itself and a
    // disagreement between the two would not show through it.
    const Lanes4 exact = two.Evaluate4Exact(t, r);
    const Lanes4 optimized = two.Evaluate4Optimized(t, r);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(exact[k], twoCurves[k], 1e-5f);
        EXPECT_NEAR(optimized[k], twoCurves[k], 1e-5f);
    }
}

TEST(MinMaxCurve, StoredFormKeepsOnlyTheCurvesTheModeUses)
{
    // Mode 0 stores an empty max curve; reading it leaves the kept curve.
    MinMaxCurve constant = Curve(0, 5.0f, kRamp, kFall);
    const std::vector<uint8_t> bytes = Write(constant);
    MinMaxCurve empty = Curve(0, 5.0f, AnimationCurve(), AnimationCurve());
    // Equal bytes for an object with keys and one without show that the curves kept in memory do
    // not leak into a constant's stored form.
    EXPECT_EQ(bytes, Write(empty));
    MinMaxCurve target = Curve(1, 1.0f, kWave, kWave);
    Read(target, bytes);
    EXPECT_EQ(target.minMaxState, 0);
    EXPECT_EQ(target.scalar, 5.0f);
    EXPECT_EQ(target.maxCurve.GetKeyCount(), 4);
    // The kept four-key curve still rules out the optimized form although the mode is now
    // constant. The first polynomial segment nevertheless holds the constant, 5, in the
    // coefficient checked next.
    EXPECT_FALSE(target.isOptimized);
    EXPECT_EQ(target.polyCurves.maxPolyCurve.segments[0].coeff[2], 5.0f);

    // Mode 1 read into an object whose min curve has keys keeps them and
    // builds the min form from the max curve.
    MinMaxCurve one = Curve(1, 2.0f, kRamp, kFall);
    MinMaxCurve into = Curve(2, 1.0f, kWave, kFall);
    Read(into, Write(one));
    EXPECT_EQ(into.minMaxState, 1);
    EXPECT_EQ(into.minCurve.GetKeyCount(), 2);
    EXPECT_EQ(into.minCurve.GetKey(0).value, 2.0f);
    ASSERT_TRUE(into.isOptimized);
    // Ramp 0.5 times the multiplier 2 is 1. The kept min curve would have given 2 here (fall 1
    // times 2), so the value tells which curve the form was built from.
    EXPECT_FLOAT_EQ(into.polyCurves.minPolyCurve.Evaluate(0.5f), 1.0f);

    // Mode (2 bytes), padding, scalar, then the curves.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xA0, 0x40}));

    TypeTree tree(kMemTempAlloc);
    MinMaxCurve shape;
    TypeTreeBuilder builder(tree, 0, &shape, sizeof(shape));
    builder.TransferRoot(shape, MinMaxCurve::GetTypeString());
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.GetTypeName(), "MinMaxCurve");
    const char* const expected[][2] = {
        {"minMaxState", "SInt16"}, {"scalar", "float"}, {"maxCurve", "AnimationCurve"}, {"minCurve", "AnimationCurve"}};
    TypeTreeIterator field = root.Children();
    for (const auto& e : expected)
    {
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(field.GetFieldName(), e[0]);
        EXPECT_STREQ(field.GetTypeName(), e[1]);
        field = field.Next();
    }
    // The first child is the mode. Its align flag is what describes the two padding bytes checked
    // above, so the type tree and the written bytes have to change together.
    EXPECT_NE(root.Children().GetNode().m_MetaFlag & kTypeTreeAlignBytesFlag, 0u);
}

TEST(MinMaxCurve, IntegralRangesOfCurvesTooLongForTheSegmentedFormComeFromTheWholeCurve)
{
    // Ten keys, nine segments: flat at 0, then a rise to -10 over the last
    // tenth, which the first eight segments do not reach.
    std::vector<Keyframe> keys;
    for (int i = 0; i <= 8; ++i)
        keys.push_back(Keyframe(i / 10.0f, 0.0f, 0.0f, 0.0f));
    keys.push_back(Keyframe(1.0f, -10.0f, -100.0f, -100.0f));
    // The loop gave key 8 a flat slope on both sides. Only its outgoing side changes, so the
    // segment before it stays at 0 and the last one leaves 0 already falling.
    keys[8].outSlope = -100.0f;
    MinMaxCurve curve;
    curve.minMaxState = kMinMaxCurveCurve;
    curve.scalar = 1.5f;
    curve.maxCurve.Assign(keys.data(), keys.data() + keys.size());
    curve.RebuildOptimizedCurves();
    ASSERT_FALSE(SegmentedPolynomialCurve::IsValidCurve(curve.maxCurve));

    // The reference integrates the keys numerically with 1.5, the same factor as the curve's
    // scalar. Since the value never rises above 0, both integrals are lowest at the end and
    // highest, at 0, at birth; a range taken from the first eight segments would be 0 at both
    // ends.
    const particlestest::Integrals whole = particlestest::Integrate(curve.maxCurve, 1.0, 1.5);
    const Vector2f first = curve.FindMinMaxIntegrated();
    const Vector2f second = curve.FindMinMaxDoubleIntegrated();
    EXPECT_NEAR(first.x, whole.first, 1e-3);
    EXPECT_EQ(first.y, 0.0f);
    EXPECT_NEAR(second.x, whole.second, 1e-4);
    EXPECT_EQ(second.y, 0.0f);
}

TEST(MinMaxCurve, BadStoredModesAndMultipliersAreReportedWithTheFileAndReplaced)
{
    MinMaxCurve stored = Curve(1, 2.0f, kRamp, kFall);
    // Set after the helper's rebuild so that the bad values go straight into the bytes; nothing
    // between here and the write normalizes them.
    stored.minMaxState = 9;
    stored.scalar = NAN;
    const std::vector<uint8_t> bytes = Write(stored);
    MinMaxCurve read;
    {
        // Must exist before the read, since it is the read that reports. Each message is expected
        // exactly once.
        LogCapture log;
        Read(read, bytes);
        EXPECT_EQ(log.Count("Particle curve in 'MemoryStream' has mode 9 (0 to 3)"), 1);
        EXPECT_EQ(log.Count("multiplier that is not a number"), 1);
    }
    // An unknown mode falls back to a single curve and a NaN multiplier to 1. The two keys and the
    // optimized form show that the rest of the object is still read and built normally.
    EXPECT_EQ(read.minMaxState, kMinMaxCurveCurve);
    EXPECT_EQ(read.scalar, 1.0f);
    EXPECT_EQ(read.maxCurve.GetKeyCount(), 2);
    EXPECT_TRUE(read.isOptimized);
}
