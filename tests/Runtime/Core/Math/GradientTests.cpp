/*
 * Checks gradients from key setup through evaluation to the packed form, then colour parsing,
 * colour temperature, gamma curves, channel scaling and spherical harmonics lighting. Gradient
 * times are stored as 16-bit words, which is why several comparisons allow a small error or query
 * a quantised time. The active colour space comes from a provider function that outlives a single
 * test. Tests that install a provider therefore set it back to null at the end, and the hook test
 * depends on starting without one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"

TEST(GradientKeys, SettersCutSortAndComplete)
{
    Gradient g;
    GradientColorKey nine[9];
    // Each key carries its index in red, so a red of 7 in the last slot shows that the ninth key
    // was dropped and the first eight kept their order.
    for (int i = 0; i < 9; ++i)
        nine[i] = {ColorRGBAf(float(i), 0, 0), float(i) / 8.0f};
    g.SetColorKeys(nine, 9);
    EXPECT_EQ(8, g.m_NumColorKeys);
    EXPECT_EQ(7.0f, g.m_Keys[7].r);

    GradientColorKey unsorted[] = {{ColorRGBAf(1, 0, 0), 0.8f}, {ColorRGBAf(0, 1, 0), 0.2f}};
    g.SetColorKeys(unsorted, 2);
    EXPECT_EQ(NormalizedToWord(0.2f), g.m_ColorTimes[0]);
    EXPECT_EQ(1.0f, g.m_Keys[0].g);
    EXPECT_EQ(1.0f, g.m_Keys[1].r);

    // Alpha keys have their own times but share the m_Keys array with the colours, in the a
    // channel. Sorting them must therefore move a alone. The two keys at 0.1 keep their order,
    // giving 0.75, 0.5, 0.25.
    GradientAlphaKey alpha[] = {{0.25f, 0.9f}, {0.75f, 0.1f}, {0.5f, 0.1f}};
    g.SetAlphaKeys(alpha, 3);
    EXPECT_EQ(0.75f, g.m_Keys[0].a); // equal times keep input order
    EXPECT_EQ(0.5f, g.m_Keys[1].a);
    EXPECT_EQ(0.25f, g.m_Keys[2].a);
    EXPECT_EQ(1.0f, g.m_Keys[0].g); // colour channels did not move with alpha

    // A single key is spread over the whole range: it becomes two keys of the same colour at words
    // 0 and 65535, and its own time of 0.4 is lost.
    GradientColorKey one[] = {{ColorRGBAf(0.1f, 0.2f, 0.3f), 0.4f}};
    g.SetColorKeys(one, 1);
    EXPECT_EQ(2, g.m_NumColorKeys);
    EXPECT_EQ(0, g.m_ColorTimes[0]);
    EXPECT_EQ(65535, g.m_ColorTimes[1]);
    EXPECT_EQ(0.3f, g.m_Keys[1].b);

    // 0.5 * 65535 = 32767.5, which rounds up to 32768. Values outside 0 to 1 clamp to the ends,
    // and NaN gives 0.
    EXPECT_EQ(32768, NormalizedToWord(0.5f));
    EXPECT_EQ(65535, NormalizedToWord(3.0f));
    EXPECT_EQ(0, NormalizedToWord(-1.0f));
    EXPECT_EQ(0, NormalizedToWord(std::nanf("")));
}

TEST(GradientEvaluate, BlendAndFixedModes)
{
    // A gradient with no keys set is opaque white, also for times outside 0 to 1.
    Gradient white;
    for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f})
        EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), white.Evaluate(t));

    Gradient g;
    GradientColorKey ramp[] = {{ColorRGBAf(0, 0, 0), 0.0f}, {ColorRGBAf(1, 1, 1), 1.0f}};
    g.SetColorKeys(ramp, 2);
    // The tolerance of one word step leaves room for 16-bit time rounding; times outside the range
    // take the end key's colour.
    EXPECT_NEAR(0.5f, g.Evaluate(0.5f).r, 1.0f / 65535.0f);
    EXPECT_EQ(0.0f, g.Evaluate(-3.0f).r);
    EXPECT_EQ(1.0f, g.Evaluate(3.0f).r);

    // Two keys share the time 0.5, which makes a hard step from red to blue.
    GradientColorKey same[] = {{ColorRGBAf(0, 0, 0), 0.0f},
                               {ColorRGBAf(1, 0, 0), 0.5f},
                               {ColorRGBAf(0, 0, 1), 0.5f},
                               {ColorRGBAf(1, 1, 1), 1.0f}};
    g.SetColorKeys(same, 4);
    // The query uses the stored form of 0.5, 32768 / 65535, to land exactly on the shared time.
    // There the first of the two keys wins, so the result is red and not blue.
    ColorRGBAf at = g.Evaluate(float(NormalizedToWord(0.5f)) / 65535.0f);
    EXPECT_NEAR(1.0f, at.r, 1e-4f);
    EXPECT_NEAR(0.0f, at.b, 1e-4f);

    // Fixed mode does not blend: 0.25 lies between the keys at 0 and 0.5 and takes red from the
    // later one, and 0.75 takes white from the key at 1.
    g.m_Mode = kGradientModeFixed;
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), g.Evaluate(0.25f)); // the next key's colour
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), g.Evaluate(0.75f));
    g.m_Mode = 7; // any mode but blend steps
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), g.Evaluate(0.25f));

    float times[4] = {0.0f, 0.25f, 0.75f, 1.0f};
    ColorRGBA32 bytes[4];
    // Takes four times in one call and writes byte colours. Time 0 sits on the first key and gives
    // black; 0.25 steps on to red, as in the single evaluation above.
    g.EvaluateFixed(times, bytes);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), bytes[0]);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), bytes[1]);
}

TEST(GradientPacked, SixteenDistinctTimes)
{
    Gradient g;
    GradientColorKey colors[8];
    GradientAlphaKey alphas[8];
    for (int i = 0; i < 8; ++i)
    {
        colors[i] = {ColorRGBAf(float(i) / 7.0f, 0, 0), float(i) / 8.0f};
        // Alpha times lie halfway between the colour times, so merging the two lists gives 16
        // different times spaced 1/16 apart.
        alphas[i] = {1.0f, float(i) / 8.0f + 1.0f / 16.0f};
    }
    g.SetKeys(colors, 8, alphas, 8);
    PackedGradient p;
    g.BuildPacked(p);
    EXPECT_EQ(16, p.count);
    // The last alpha key was set at 7/8 + 1/16 = 15/16, yet the final slot holds 1.0: the packed
    // times must reach the end of the range even when the keys already fill 16 entries.
    EXPECT_EQ(1.0f, p.times[15]);
    for (int i = 0; i + 1 < p.count; ++i)
    {
        EXPECT_LT(p.times[i], p.times[i + 1]);
        // Each inverse step belongs to the interval that starts at the same index, so i pairs with
        // times i and i + 1.
        EXPECT_NEAR(1.0f / (p.times[i + 1] - p.times[i]), p.inverseSteps[i], 1e-2f);
    }
}

TEST(GradientPacked, LastKeyAtOneNeverGivesNotANumber)
{
    Gradient g; // keys at 0 and 1: the appended 1.0 repeats the last time
    GradientColorKey ramp[] = {{ColorRGBAf(0, 0, 0), 0.0f}, {ColorRGBAf(1, 1, 1), 1.0f}};
    g.SetColorKeys(ramp, 2);
    PackedGradient p;
    g.BuildPacked(p);
    EXPECT_EQ(3, p.count);
    EXPECT_EQ(1.0f, p.times[1]);
    EXPECT_EQ(1.0f, p.times[2]);
    // The interval from 1.0 to 1.0 has zero length, and a plain reciprocal would be infinite;
    // infinity times a zero distance is NaN. The loop also covers the entries past count.
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(std::isfinite(p.inverseSteps[i])) << i;
    for (float t : {0.0f, 0.5f, 1.0f})
    {
        ColorRGBAf c = EvaluatePackedGradient(p, t);
        EXPECT_FALSE(std::isnan(c.r)) << t;
        // Allows an error of one 8-bit colour step.
        EXPECT_NEAR(t, c.r, 1.0f / 255.0f + 1e-6f);
    }
}

// Names match whole words without regard to case, so "reddish" fails. In the short form each digit
// is doubled: the 8 in "#F008" becomes 0x88 = 136. Without alpha digits the colour is opaque.
TEST(ColorText, NamesAndHexForms)
{
    struct Case
    {
        const char* text;
        bool ok;
        ColorRGBA32 color;
    } cases[] = {
        {"RED", true, ColorRGBA32(255, 0, 0, 255)},          {"LightBlue", true, ColorRGBA32(173, 216, 230, 255)},
        {"#F00", true, ColorRGBA32(255, 0, 0, 255)},         {"#F008", true, ColorRGBA32(255, 0, 0, 136)},
        {"#ff000080", true, ColorRGBA32(255, 0, 0, 128)},    {"#12ab3C", true, ColorRGBA32(0x12, 0xAB, 0x3C, 255)},
        {"#12345", false, ColorRGBA32(255, 255, 255, 255)},  {"#1234567890", false, ColorRGBA32(255, 255, 255, 255)},
        {"#GG0000", false, ColorRGBA32(255, 255, 255, 255)}, {"#", false, ColorRGBA32(255, 255, 255, 255)},
        {"reddish", false, ColorRGBA32(255, 255, 255, 255)},
    };
    for (const Case& c : cases)
    {
        // Starts from a value that no case expects, so failed parses are seen to write opaque
        // white instead of leaving the output alone.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(c.ok, ParseHtmlColor(c.text, out)) << c.text;
        EXPECT_EQ(c.color, out) << c.text;
    }
}

// Up to the crossover red is full and blue reduced; beyond it the roles swap. Temperatures are
// clamped, so 500 gives the same colour as 1000 and 90000 the same as 40000.
TEST(ColorTemperature, CrossesOverAtSixThousandFiveHundred)
{
    ColorRGBAf warm = ColorTemperatureToRGB(6500);
    EXPECT_EQ(1.0f, warm.r);
    EXPECT_LT(warm.b, 1.0f);
    ColorRGBAf cool = ColorTemperatureToRGB(7000);
    EXPECT_EQ(1.0f, cool.b);
    EXPECT_LT(cool.r, 1.0f);
    EXPECT_EQ(ColorTemperatureToRGB(1000), ColorTemperatureToRGB(500));
    EXPECT_EQ(ColorTemperatureToRGB(40000), ColorTemperatureToRGB(90000));
    EXPECT_EQ(1.0f, warm.a);
}

TEST(ColorSpaceCurve, BranchesOfBothDirections)
{
    const struct
    {
        float gamma, linear;
    } cases[] = {
        {0.0f, 0.0f},       {0.04045f, 0.04045f / 12.92f}, {0.5f, 0.21404114f}, {1.0f, 1.0f},
        {2.0f, 4.5947938f}, // 2^2.2 above 1
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(c.linear, GammaToLinearSpace(c.gamma)) << c.gamma;
        EXPECT_NEAR(c.gamma, LinearToGammaSpace(c.linear), 1e-5f) << c.linear;
    }
    // Negative linear values give 0. The small value 0.001 lies on the straight part of the curve,
    // where the conversion is a plain multiplication by 12.92.
    EXPECT_EQ(0.0f, LinearToGammaSpace(-1.0f));
    EXPECT_FLOAT_EQ(0.001f * 12.92f, LinearToGammaSpace(0.001f));
}

// The scale argument is twice the alpha, so 0x80 is passed as 256. Blue 0x20 then gives 32 * 128 /
// 255 = 16, rounded down, and the result stays at the channel's own bit position.
TEST(ColorPacking, ScaleChannelPremultiplies)
{
    uint32_t pixel = 0x80FF4020; // a = 0x80
    EXPECT_EQ(0x20u * 0x80u / 255u, ScalePackedChannel(pixel, 2 * 0x80, 0xFF, 0));
    EXPECT_EQ((0xFFu * 0x80u / 255u) << 16, ScalePackedChannel(pixel, 2 * 0x80, 0xFF0000, 16));
    // Green is 0x40, and 64 * 2500 / 255 is about 627, so it must stop at 255 or it would spill
    // into the red bits.
    EXPECT_EQ(255u << 8, ScalePackedChannel(pixel, 5000, 0xFF00, 8)); // saturates
}

namespace
{
int LinearProvider()
{
    return kLinearColorSpace;
}
} // namespace

TEST(ColorSpaceHook, MissingSettingsGiveMinusOne)
{
    // Holds only while no provider is installed, so a test that left one behind would break this
    // line.
    EXPECT_EQ(kUninitializedColorSpace, GetActiveColorSpace());
    SetActiveColorSpaceProvider(LinearProvider);
    EXPECT_EQ(kLinearColorSpace, GetActiveColorSpace());
    SetActiveColorSpaceProvider(nullptr);
    EXPECT_EQ(-1, GetActiveColorSpace());
}

namespace
{
int GammaProvider()
{
    return kGammaColorSpace;
}
} // namespace

TEST(ColorSpaceCurve, ColoursConvertByTheActiveSpaceAndKeepAlpha)
{
    const ColorRGBAf c(0.5f, 0.04045f, 2.0f, 0.25f);
    const ColorRGBAf linear = GammaToLinearColor(c);
    EXPECT_FLOAT_EQ(linear.r, 0.21404114f);
    EXPECT_FLOAT_EQ(linear.g, 0.04045f / 12.92f);
    EXPECT_FLOAT_EQ(linear.b, 4.5947938f);
    EXPECT_EQ(linear.a, 0.25f);
    EXPECT_EQ(LinearToGammaColor(linear).a, 0.25f);
    EXPECT_NEAR(LinearToGammaColor(linear).r, 0.5f, 1e-5f);

    // The two IfNeeded conversions act in linear space, the InGammaSpace one acts in gamma space,
    // and with no provider none of them changes the colour.
    struct Case
    {
        int (*provider)();
        bool fromGamma, fromLinear, inGamma;
    } cases[] = {{nullptr, false, false, false}, {GammaProvider, false, false, true}, {LinearProvider, true, true, false}};
    // 0.5 moves under either curve, whereas 0 and 1 map to themselves and would hide a conversion.
    const ColorRGBAf half(0.5f, 0.5f, 0.5f, 0.5f);
    for (const Case& k : cases)
    {
        SetActiveColorSpaceProvider(k.provider);
        EXPECT_EQ(LinearColorFromGammaIfNeeded(half).r != 0.5f, k.fromGamma) << GetActiveColorSpace();
        EXPECT_EQ(GammaColorFromLinearIfNeeded(half).r != 0.5f, k.fromLinear) << GetActiveColorSpace();
        EXPECT_EQ(GammaColorFromLinearInGammaSpace(half).r != 0.5f, k.inGamma) << GetActiveColorSpace();
        EXPECT_EQ(LinearColorFromGammaIfNeeded(half).a, 0.5f);
    }
    SetActiveColorSpaceProvider(nullptr);
}

TEST(SphericalHarmonics, AmbientDirectionalAndConstants)
{
    SphericalHarmonicsL2 sh;
    sh.AddAmbientLight(ColorRGBAf(1, 1, 1));
    // The 27 floats are three blocks of nine, for red, green and blue. Ambient light touches just
    // the first, constant term of each block.
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ((i == 0 || i == 9 || i == 18) ? 1.0f : 0.0f, sh.sh[i]) << i;

    // With sh[i] = i + 1 the expected numbers show which coefficient went where: the first vector
    // is sh[3], sh[1], sh[2] and sh[0] - sh[6].
    for (int i = 0; i < 27; ++i)
        sh.sh[i] = float(i + 1);
    Vector4f v[7];
    sh.GetShaderConstants(v);
    EXPECT_EQ(Vector4f(4, 2, 3, 1 - 7), v[0]);
    EXPECT_EQ(Vector4f(13, 11, 12, 10 - 16), v[1]);
    EXPECT_EQ(Vector4f(22, 20, 21, 19 - 25), v[2]);
    // The third component is tripled: sh[6] = 7 gives 21, and for blue sh[24] = 25 gives 75. The
    // final vector gathers the ninth coefficient of each colour and a 1.
    EXPECT_EQ(Vector4f(5, 6, 21, 8), v[3]);
    EXPECT_EQ(Vector4f(23, 24, 75, 26), v[5]);
    EXPECT_EQ(Vector4f(9, 18, 27, 1), v[6]);

    // The index is padded to two characters, so the names have equal length.
    EXPECT_STREQ("sh[ 0]", SphericalHarmonicsL2::GetFieldName(0));
    EXPECT_STREQ("sh[ 9]", SphericalHarmonicsL2::GetFieldName(9));
    EXPECT_STREQ("sh[26]", SphericalHarmonicsL2::GetFieldName(26));

    // A directional light is brightest towards the light and reaches its
    // colour times 16 pi / 17 weighted by the clamped cosine lobe.
    SphericalHarmonicsL2 d;
    d.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 0.5f, 0));
    Vector3f dirs[2] = {Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    ColorRGBAf out[2];
    d.EvaluateDirections(dirs, out, 2);
    EXPECT_GT(out[0].r, out[1].r);
    // Channels scale with the light's colour, so green at 0.5 is half of red and blue stays
    // exactly 0. Alpha is set to 1 whatever the light.
    EXPECT_NEAR(0.5f * out[0].r, out[0].g, 1e-6f);
    EXPECT_EQ(0.0f, out[0].b);
    EXPECT_NEAR(1.0f, out[0].r, 0.1f);
    EXPECT_EQ(1.0f, out[0].a);
}
