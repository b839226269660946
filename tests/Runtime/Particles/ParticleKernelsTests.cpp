// The four-lane random draws and the colour kernels of the particle
// modules.

#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Rand4.h"
#include "Runtime/Serialization/Transfer/CurveSerializeTraits.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
// A MinMaxGradient as version 1 stored it: packed byte colours.
struct OldMinMaxGradient
{
    int16_t minMaxState = 2;
    Gradient maxGradient;
    Gradient minGradient;
    GradientByteKey minColor;
    GradientByteKey maxColor;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version number lets the reader tell these packed colours from the float colours of
        // MinMaxGradient.
        transfer.SetVersion(1);
        transfer.Transfer(minMaxState, "minMaxState");
        // The state takes two bytes, so the stream is padded before the gradients follow.
        transfer.Align();
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
    }
};
} // namespace

TEST(ParticleKernels, RandomDrawsFollowTheSeedChainLaneByLane)
{
    for (uint32_t seed : {0u, 1u, 77u, 0xFFFFFFFFu, 0x96AA4DE3u})
    {
        // The seeds mix neighbours, a multiple and a complement, and unsigned arithmetic wraps:
        // 0xFFFFFFFF is followed by 0. Each lane must equal the scalar draw from its own seed
        // exactly, with no tolerance.
        const uint32_t seeds[4] = {seed, seed + 1u, seed * 3u, ~seed};
        const Lanes4 first = Random01ForSeeds4(seeds);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(first[k], ParticleRandom01(seeds[k])) << seed;
            Random lane(seeds[k]);
            EXPECT_EQ(first[k], lane.GetFloat()) << seed;
        }
        // One seed for all lanes: lane k from seed + 367 k.
        Rand4 stream;
        stream.Seed(seed);
        uint32_t words[4];
        stream.GetUInt(words);
        // The offset wraps as well: for seed 0xFFFFFFFF, lane 1 starts from 366.
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(words[k], Random(seed + 367u * k).GetNext()) << seed;
    }
    // The largest fraction is exactly 1, and picks the max alternative.
    EXPECT_EQ(float(double(0x7FFFFFu) * 1.1920930376163597e-07), 1.0f);
}

TEST(ParticleKernels, ColourLerpsAgreeWithThirtyTwoBitArithmetic)
{
    for (uint32_t t8 : {0u, 1u, 127u, 128u, 200u, 255u})
        for (uint32_t a = 0; a < 256; a += 5)
            for (uint32_t b = 0; b < 256; b += 3)
            {
                // The expected value is a + floor(((b - a) x t8 + 128) / 256). Division in C++
                // rounds toward zero, so 1 is taken off when the remainder is negative. For a =
                // 10, b = 0, t8 = 127: -1270 + 128 = -1142, which divides to -4 with remainder
                // -118, so the step is -5 and the result 5.
                const int32_t wide = int32_t(a) + ((int32_t(b) - int32_t(a)) * int32_t(t8) + 0x80) / 256 -
                                     (((int32_t(b) - int32_t(a)) * int32_t(t8) + 0x80) % 256 < 0 ? 1 : 0);
                // The second byte runs the opposite way, from b to a, so a borrow or carry leaking
                // between channels would show in the low byte that is checked.
                const uint32_t packedA = a | (b << 8);
                const uint32_t packedB = b | (a << 8);
                const uint32_t got = LerpColor32(packedA, packedB, t8);
                ASSERT_EQ(got & 0xFF, uint32_t(wide) & 0xFF) << a << " " << b << " " << t8;
            }
}

TEST(ParticleKernels, GradientModesPickColoursGradientsAndRandoms)
{
    MinMaxGradient gradient;
    gradient.minColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    gradient.maxColor = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    // Red is the low byte and alpha the high one. In the default mode the random 0.9 has no effect
    // and the max colour is returned, its 0.5 green rounded to 0x80.
    EXPECT_EQ(gradient.EvaluateColor32(0.3f, 0.9f), 0xFF0080FFu);
    gradient.minMaxState = 2;
    // The lerp's fraction is truncate(r x 255) of 256: r = 1 reaches 254 of
    // a channel going 0 to 255; r = 0 is the min.
    EXPECT_EQ(gradient.EvaluateColor32(0.3f, 1.0f), 0xFE0080FEu);
    EXPECT_EQ(gradient.EvaluateColor32(0.3f, 0.0f), 0u);
    ColorRGBAf floats[4];
    gradient.Evaluate4Float(Lanes4(0.0f), Lanes4(0.5f), floats);
    // The float path has no byte steps, so a random of 0.5 gives the midpoint of each channel.
    EXPECT_FLOAT_EQ(floats[2].r, 0.5f);
    EXPECT_FLOAT_EQ(floats[2].g, 0.25f);
}

TEST(ParticleKernels, AVersionOneGradientReadsItsPackedColours)
{
    OldMinMaxGradient old;
    old.minColor.rgba = 0xFF0000FFu;
    // Read from the low byte up, this is red 16, green 32, blue 64 and alpha 128; each is divided
    // by 255 on reading.
    old.maxColor.rgba = 0x80402010u;
    StoredObject stored(old, "MinMaxGradient");
    MinMaxGradient gradient;
    stored.ReadInto(gradient, 0, "MinMaxGradient");
    EXPECT_EQ(gradient.minMaxState, 2);
    EXPECT_EQ(gradient.minColor.r, 1.0f);
    EXPECT_EQ(gradient.minColor.g, 0.0f);
    EXPECT_EQ(gradient.minColor.b, 0.0f);
    EXPECT_EQ(gradient.minColor.a, 1.0f);
    EXPECT_FLOAT_EQ(gradient.maxColor.r, 16.0f / 255.0f);
    EXPECT_FLOAT_EQ(gradient.maxColor.a, 128.0f / 255.0f);
}

TEST(ParticleKernels, CachedEvaluationAgreesWithTheCurvesOwnAndSurvivesInfiniteTimes)
{
    // Five keys: no two-segment form, so the keyed curves are read.
    AnimationCurve keyed;
    // The keys are 0, 1, 4, 9 and 16 at quarter steps. Linear tangents depend on neighbouring
    // keys, so they are made after the last key is added.
    for (int i = 0; i <= 4; ++i)
        keyed.AddKey(KeyframeTpl<float>(float(i) * 0.25f, float(i * i)));
    MakeLinearTangents(keyed);
    const float inf = std::numeric_limits<float>::infinity();
    for (int16_t mode : {kMinMaxCurveConstant, kMinMaxCurveCurve, kMinMaxCurveTwoCurves, kMinMaxCurveTwoConstants})
    {
        MinMaxCurve curve;
        curve.minMaxState = mode;
        curve.maxCurve = keyed;
        curve.minCurve = keyed;
        // Negating the min curve's keys keeps the two curves apart, so reading one in place of the
        // other would change the result.
        for (int i = 0; i <= 4; ++i)
            curve.minCurve.GetKey(i).value = -curve.minCurve.GetKey(i).value;
        curve.SetScalar(2.0f);
        CurveEvaluationCache<float> maxCache;
        CurveEvaluationCache<float> minCache;
        // The times fall in the first, third, fourth and second segments, so a cached segment from
        // one lane does not serve the next. The randoms include both ends, 0 and 1.
        const Lanes4 t(0.1f, 0.5f, 0.9f, 0.3f);
        const Lanes4 r(0.0f, 0.25f, 1.0f, 0.5f);
        const Lanes4 cached = curve.Evaluate4WithCaches(maxCache, minCache, t, r);
        const Lanes4 own = curve.Evaluate4(t, r);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(cached[k], own[k]) << mode << " lane " << k;
        // A clamped curve at either infinity reads its end keys.
        const Lanes4 ends = curve.Evaluate4WithCaches(maxCache, minCache, Lanes4(inf, -inf, inf, -inf), Lanes4(1.0f));
        if (mode == kMinMaxCurveCurve || mode == kMinMaxCurveTwoCurves)
        {
            // The last key's 16 times the scalar 2 gives 32; the first key's 0 stays 0. The
            // constant modes have no end keys to compare.
            EXPECT_EQ(ends[0], 32.0f) << mode;
            EXPECT_EQ(ends[1], 0.0f) << mode;
        }
    }
}

TEST(ParticleKernels, OptimizedGradientsAnswerWhiteOnlyWhereTheyCannot)
{
    // Black at 0 to red at 1 (alpha 1 throughout).
    Gradient gradient;
    const GradientColorKey colors[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 0, 0, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    gradient.SetKeys(colors, 2, alphas, 2);
    OptimizedGradient packed;
    gradient.BuildPacked(packed);
    uint32_t out[4];
    // The lanes cover the first key, the middle, the last key and a time before the first.
    EvaluateBlend4(packed, Lanes4(0.0f, 0.5f, 1.0f, -1.0f), out);
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[1] & 0xFF, 127u);
    EXPECT_EQ(out[2] & 0xFF, 255u);
    // At or before the first key: its colour.
    EXPECT_EQ(out[3], 0xFF000000u);
    // All four past the last key, or fewer than two keys: white.
    EvaluateBlend4(packed, Lanes4(1.5f), out);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    OptimizedGradient single = packed;
    // The count is lowered by hand on a copy, which leaves the keys themselves in place.
    single.count = 1;
    EvaluateBlend4(single, Lanes4(0.5f), out);
    EXPECT_EQ(out[2], 0xFFFFFFFFu);

    // Fixed: the first key above t, white only when all four are past.
    gradient.m_Mode = 1;
    // The packed form is separate from the gradient, so the mode change needs a new build.
    gradient.BuildPacked(packed);
    // 0.2 and 0.9 both lie below the key at 1, so they take the same colour. 1.5 is past every key
    // but shares the call with lanes that are not, so it does not turn white.
    EvaluateFixed4(packed, Lanes4(0.2f, 0.9f, 1.5f, 0.0f), out);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_NE(out[2], 0xFFFFFFFFu);
    EvaluateFixed4(packed, Lanes4(1.5f), out);
    EXPECT_EQ(out[1], 0xFFFFFFFFu);
}
