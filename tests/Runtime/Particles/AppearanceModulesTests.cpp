/*
 * Checks how particles get their current colour, size and sheet frame, by comparing the modules
 * with formulas worked out again in the tests. Batch calls read a set of particle arrays and
 * change or fill a caller's buffer, while single-particle calls take one record; several tests run
 * both forms on the same particle and expect matching results. Seeds are what tie the two
 * together: array particle i has seed 500 + i, so a record with that seed must draw the same
 * random fraction. Other tests write a module to bytes and read it back, to see which stored
 * values the read corrects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/Modules/ColorModules.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleCurveTestSupport.h"
#include "Support/TransferBytes.h"

using particlestest::MakeCurve;

namespace
{
// Value equals time along this curve (slope 1 throughout), so an expected result can be read
// straight off the normalised age or speed: 0.25 in gives 0.25 out.
const AnimationCurve kRamp = MakeCurve({Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});

// The first random fraction of seed + key, step by step as the modules
// state it.
float ExpectedRandom(uint32_t seed, uint32_t key)
{
    // The sum and the products below rely on 32-bit unsigned wrap-around; a wider type would give
    // other bits.
    const uint32_t x0 = seed + key;
    const uint32_t x1 = x0 * 1812433253u + 1u;
    const uint32_t x2 = x1 * 1812433253u + 1u;
    const uint32_t x3 = x2 * 1812433253u + 1u;
    // One xorshift step over the four seeded words. Only the first and last words enter the first
    // output, so x1 and x2 serve just to reach x3.
    const uint32_t s = x0 ^ (x0 << 11);
    const uint32_t r = x3 ^ (x3 >> 19) ^ s ^ (s >> 8);
    // Keeps the low 23 bits and scales by 1 / 8388607, so the result runs from 0 to 1 with both
    // ends reachable: 0x7FFFFF gives 1.0, not a value just below it.
    return float(double(r & 0x7FFFFFu) * 1.1920930376163597e-07);
}

// Red sits in the lowest byte and alpha in the highest: (255, 0, 0, 255) packs to 0xFF0000FF.
// Nothing is masked, so an argument above 255 would spill into the next channel.
uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Index i follows the order of Pack, 0 for red up to 3 for alpha.
uint32_t Channel(uint32_t color, int i)
{
    return (color >> (8 * i)) & 0xFFu;
}

// `count` particles at age percents `ages` (cycled), seeds 500 + i, white
// start colours, velocity (speed, 0, 0).
struct Particles
{
    // Owned by this struct from Create in the constructor to Release in the destructor.
    ParticleArrays* arrays;

    Particles(uint32_t count, std::vector<float> ages, float speed = 0.0f, bool threeD = false)
    {
        arrays = ParticleArrays::Create();
        arrays->SetCount(count);
        arrays->uses3DSize = threeD;
        for (uint32_t i = 0; i < count; ++i)
        {
            // Ages repeat when there are fewer of them than particles, so {0, 37, 99} over six
            // particles gives 0, 37, 99, 0, 37, 99. The list must not be empty, since its size is
            // the divisor.
            arrays->agePercent[i] = ages[i % ages.size()];
            arrays->randomSeed[i] = 500u + i;
            arrays->startColor[i] = 0xFFFFFFFFu;
            arrays->velocity.x[i] = speed;
        }
    }
    ~Particles() { arrays->Release(); }
    // Rounds the count up to a multiple of four: 4 stays 4, 5 and 6 become 8. Output buffers in
    // these tests have this length, which is also why three particles get buffers of 4.
    uint32_t Padded() const { return (arrays->GetCount() + 3u) & ~3u; }
};

// Replaces the whole curve, so nothing stays from an earlier case when a test reuses a module.
// Both bounds get the same keys; a test that needs a visible spread between them has to replace
// minCurve afterwards and rebuild. The rebuild comes last because it works from the keys set
// before it.
void SetCurve(MinMaxCurve& curve, int16_t mode, const AnimationCurve& keys, float scalar = 1.0f)
{
    curve = MinMaxCurve();
    curve.minMaxState = mode;
    curve.scalar = scalar;
    curve.maxCurve = keys;
    curve.minCurve = keys;
    curve.RebuildOptimizedCurves();
}

// Stores the range as a scalar with two flat curves relative to it: low 0 and high 4 become scalar
// 4 with keys 0 and 1, so a random fraction u should give 4u. The upper bound must not be 0, as
// the lower key is divided by it.
void SetTwoConstants(MinMaxCurve& curve, float low, float high)
{
    curve = MinMaxCurve();
    curve.minMaxState = kMinMaxCurveTwoConstants;
    curve.scalar = high;
    curve.maxCurve = MakeCurve({Keyframe(0.0f, 1.0f)});
    curve.minCurve = MakeCurve({Keyframe(0.0f, low / high)});
    curve.RebuildOptimizedCurves();
}

// A blended gradient from `from` at time 0 to `to` at time 1.
MinMaxGradient TwoKeyGradient(const ColorRGBAf& from, const ColorRGBAf& to)
{
    MinMaxGradient gradient;
    gradient.minMaxState = 1;
    const GradientColorKey colors[2] = {{from, 0.0f}, {to, 1.0f}};
    // Alpha has its own key list, so the alpha of each end colour is copied here at the same times
    // as the colours.
    const GradientAlphaKey alphas[2] = {{from.a, 0.0f}, {to.a, 1.0f}};
    gradient.maxGradient.SetKeys(colors, 2, alphas, 2);
    return gradient;
}

// Age is implied by the two lifetimes as 1 - remaining / start: (4, 2) is half-way through life
// and (4, 1) is at 0.75. The start size differs on each axis, so mixed-up axes would show. Fields
// not set here are zero, velocity included.
ManagedParticle Record(uint32_t seed, float startLifetime, float remaining)
{
    ManagedParticle particle = {};
    particle.randomSeed = seed;
    particle.startLifetime = startLifetime;
    particle.remainingLifetime = remaining;
    particle.startColor = 0xFFFFFFFFu;
    particle.startSize = Vector3f(2.0f, 3.0f, 4.0f);
    return particle;
}
} // namespace

TEST(ColorModules, ByteProductsFollowTheirRoundingRules)
{
    for (uint32_t c = 0; c < 256; ++c)
        for (uint32_t g = 0; g < 256; ++g)
        {
            // The two forms can disagree: for c = 1 and g = 128 the rounded product is floor(0.502
            // + 0.5) = 1, while the truncated one is 129 >> 8 = 0. With g = 255 both return c
            // exactly, which is what lets white act as neutral.
            const uint32_t rounded = uint32_t(std::floor(double(c) * double(g) / 255.0 + 0.5));
            const uint32_t truncated = ((g + 1u) * c) >> 8;
            // One channel at a time, in each of the four bytes.
            for (int i = 0; i < 4; ++i)
            {
                // The other three bytes hold 0x80 here and 0xFF in the gradient, so a carry or
                // leak from a neighbouring channel would disturb the byte under test. The & binds
                // before the |, so the byte is cleared first and then filled with c.
                const uint32_t color = 0x80808080u & ~(0xFFu << (8 * i)) | (c << (8 * i));
                const uint32_t gradient = 0xFFFFFFFFu & ~(0xFFu << (8 * i)) | (g << (8 * i));
                ASSERT_EQ(Channel(MultiplyColor32Rounded(color, gradient), i), rounded) << c << " " << g;
                ASSERT_EQ(Channel(MultiplyColor32Truncated(color, gradient), i), truncated) << c << " " << g;
            }
            // This bound of one unit is what later comparisons between single and batch colours
            // lean on.
            ASSERT_LE(std::abs(int(rounded) - int(truncated)), 1);
        }
}

TEST(ColorModules, AWhiteGradientLeavesColoursUnchangedInBothForms)
{
    const uint32_t start = Pack(10, 128, 200, 255);
    Particles particles(6, {0.0f, 37.0f, 99.0f});
    for (uint32_t i = 0; i < 6; ++i)
        particles.arrays->startColor[i] = start;
    // Both modules keep their constructed gradients, so this also pins white as the default.
    ColorModule color;
    ColorBySpeedModule bySpeed;
    std::vector<uint32_t> colors(particles.Padded(), start);
    color.ApplyToColors(*particles.arrays, colors.data());
    bySpeed.ApplyToColors(*particles.arrays, colors.data());
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(colors[i], start) << i;
    ManagedParticle one = Record(7, 2.0f, 1.0f);
    one.startColor = start;
    color.enabled = bySpeed.enabled = true;
    EXPECT_EQ(GetCurrentParticleColor(color, bySpeed, one), start);
}

TEST(ColorModules, GradientTimesComeFromAgeOrMappedSpeed)
{
    const MinMaxGradient ramp = TwoKeyGradient(ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 0, 0, 1));
    const uint32_t red = Pack(255, 0, 0, 255);
    const uint32_t black = Pack(0, 0, 0, 255);

    // By speed with range (0, 1): a particle at speed 2 takes the end colour.
    ColorBySpeedModule bySpeed;
    bySpeed.gradient = ramp;
    // The age of 10 percent would give a red of only about 25, so full red shows that speed picks
    // the colour.
    Particles fast(4, {10.0f}, 2.0f);
    std::vector<uint32_t> colors(4, 0xFFFFFFFFu);
    bySpeed.ApplyToColors(*fast.arrays, colors.data());
    EXPECT_EQ(colors[0], red);
    ManagedParticle moving = Record(1, 1.0f, 1.0f);
    // Moves along y, so a speed taken from the x component alone would be 0 and give black.
    moving.velocity = Vector3f(0.0f, 2.0f, 0.0f);
    uint32_t one = 0xFFFFFFFFu;
    bySpeed.ApplyToParticle(moving, one);
    EXPECT_EQ(one, red);

    // A script-written range (5, 5) maps as (4.999, 5): no division by 0.
    bySpeed.range = Vector2f(5.0f, 5.0f);
    // Speed 6 lies past the end and clamps to red; speed 4 gives (4 - 4.999) / 0.001, far below 0,
    // and clamps to black.
    for (const auto& [speed, expected] : {std::pair{6.0f, red}, std::pair{4.0f, black}})
    {
        moving.velocity = Vector3f(speed, 0.0f, 0.0f);
        one = 0xFFFFFFFFu;
        bySpeed.ApplyToParticle(moving, one);
        EXPECT_EQ(one, expected) << speed;
    }

    // Over lifetime, single form: a start lifetime of 0 takes the start.
    ColorModule color;
    color.gradient = ramp;
    one = 0xFFFFFFFFu;
    // Dividing the remaining by the start lifetime would be 0 / 0 here, so this age needs a rule
    // of its own.
    color.ApplyToParticle(Record(1, 0.0f, 0.0f), one);
    EXPECT_EQ(one, black);
    // Half-way through life, halfway along the ramp in both forms (the
    // products may differ by one unit).
    one = 0xFFFFFFFFu;
    color.ApplyToParticle(Record(1, 4.0f, 2.0f), one);
    Particles half(4, {50.0f});
    std::vector<uint32_t> batch(4, 0xFFFFFFFFu);
    color.ApplyToColors(*half.arrays, batch.data());
    // Half of 255 falls between two bytes, so 127 and 128 are both accepted.
    EXPECT_NEAR(double(Channel(batch[0], 0)), 127.5, 1.0);
    EXPECT_LE(std::abs(int(Channel(batch[0], 0)) - int(Channel(one, 0))), 1);
}

TEST(ColorModules, ReadsKeepTheSpeedRangeGap)
{
    ColorBySpeedModule stored;
    stored.range = Vector2f(5.0f, 5.0f);
    ColorBySpeedModule read;
    transferbytes::Read(read, transferbytes::Write(stored));
    // The lower bound is pushed to 0.001 below the upper one, which itself must come back exactly.
    // The looser comparison allows for the rounding of 5 - 0.001 in float.
    EXPECT_FLOAT_EQ(read.range.x, 4.999f);
    EXPECT_EQ(read.range.y, 5.0f);

    SizeBySpeedModule size;
    size.range = Vector2f(5.0f, 5.0f);
    SizeBySpeedModule sizeRead;
    transferbytes::Read(sizeRead, transferbytes::Write(size));
    EXPECT_FLOAT_EQ(sizeRead.range.x, 4.999f);
}

TEST(ColorModules, TwoColoursGiveEachParticleAFixedGrey)
{
    ColorModule color;
    color.gradient.minMaxState = 2;
    color.gradient.minColor = ColorRGBAf(0, 0, 0, 1);
    color.gradient.maxColor = ColorRGBAf(1, 1, 1, 1);
    std::vector<uint32_t> first;
    for (float age : {0.0f, 40.0f, 99.0f})
    {
        Particles particles(5, {age});
        std::vector<uint32_t> colors(particles.Padded(), 0xFFFFFFFFu);
        color.ApplyToColors(*particles.arrays, colors.data());
        for (uint32_t i = 0; i < 5; ++i)
        {
            // grey = lerp(0, 255) by truncate(r x 255): (255 t8 + 128) >> 8.
            const uint32_t t8 = uint32_t(ExpectedRandom(500u + i, 0x591BC05Cu) * 255.0f);
            const uint32_t grey = (255u * t8 + 128u) >> 8;
            EXPECT_EQ(colors[i], Pack(grey, grey, grey, 255)) << "age " << age << " particle " << i;
        }
        if (first.empty())
            first = colors;
        // Compares the full padded buffers across ages, so the three entries past the fifth
        // particle must match as well.
        EXPECT_EQ(colors, first);
    }
}

TEST(SizeModules, ConstructedCurvesScaleToZeroOnceEnabled)
{
    // Age and speed are both above 0, so a rising ramp would give a size above 0 here; the zeros
    // come from the constructed curves. A caller has to set a curve before enabling either module.
    Particles particles(4, {30.0f}, 0.5f);
    std::vector<float> sizes(4, 2.0f);
    // Only the first axis has a buffer, because these particles do not use 3D size.
    float* axes[3] = {sizes.data(), nullptr, nullptr};
    SizeModule size;
    size.UpdateSizes(*particles.arrays, axes);
    EXPECT_EQ(sizes[0], 0.0f);
    sizes.assign(4, 2.0f);
    SizeBySpeedModule bySpeed;
    bySpeed.UpdateSizes(*particles.arrays, axes);
    EXPECT_EQ(sizes[3], 0.0f);
}

TEST(SizeModules, OverLifetimeFollowsAgeInBatchesAndLifetimesForOneParticle)
{
    SizeModule module;
    // The expected size is 2 times the curve factor, with the factor held at 0 or above: a
    // constant of -3 gives 0 and not -6, while 1.5 gives 3.
    const struct
    {
        int16_t mode;
        float scalar;
        float age;
        float expected;
    } cases[] = {
        {kMinMaxCurveCurve, 1.0f, 50.0f, 1.0f},  // ramp at 0.5 times size 2
        {kMinMaxCurveCurve, 2.0f, 25.0f, 1.0f},  // scalar 2 at 0.25
        {kMinMaxCurveCurve, -1.0f, 50.0f, 0.0f}, // a negative factor gives 0
        {kMinMaxCurveConstant, -3.0f, 0.0f, 0.0f}, {kMinMaxCurveConstant, 1.5f, 80.0f, 3.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.scalar << " " << c.age);
        SetCurve(module.curve, c.mode, kRamp, c.scalar);
        Particles particles(3, {c.age});
        std::vector<float> sizes(4, 2.0f);
        float* axes[3] = {sizes.data(), nullptr, nullptr};
        module.UpdateSizes(*particles.arrays, axes);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(sizes[i], c.expected, 1e-5f);
        // The same age as lifetimes: start 4, remaining 4 (1 - age / 100).
        ManagedParticle one = Record(9, 4.0f, 4.0f * (1.0f - c.age * 0.01f));
        float size = 2.0f;
        module.EvaluateParticle(one, false, &size);
        EXPECT_NEAR(size, c.expected, 1e-5f);
    }
    // A start lifetime of 0 evaluates at 0.
    SetCurve(module.curve, kMinMaxCurveCurve, kRamp);
    float size = 2.0f;
    module.EvaluateParticle(Record(9, 0.0f, 0.0f), false, &size);
    EXPECT_EQ(size, 0.0f);
}

TEST(SizeModules, BatchAndSingleFormsAgreeOnEveryCurveForm)
{
    // Three keys take the two-segment form, five stay keyed; the lower curve
    // differs so that a wrong random per particle shows.
    const AnimationCurve three = MakeCurve(
        {Keyframe(0.0f, 0.2f, 0.0f, 2.0f), Keyframe(0.4f, 1.5f, 0.0f, 0.0f), Keyframe(1.0f, 0.5f, -1.0f, -1.0f)});
    const AnimationCurve five = MakeCurve(
        {Keyframe(0.0f, 0.1f), Keyframe(0.2f, 0.9f), Keyframe(0.5f, 0.3f), Keyframe(0.8f, 1.2f), Keyframe(1.0f, 0.6f)});
    // Covers both ends of life and the middle key of the three-key curve, at exactly 40 percent,
    // where the evaluation changes segment.
    const std::vector<float> ages = {0.0f, 12.5f, 37.5f, 40.0f, 62.5f, 87.5f, 100.0f};
    for (const AnimationCurve* keys : {&three, &five})
        for (int16_t mode : {kMinMaxCurveCurve, kMinMaxCurveTwoCurves})
        {
            SizeModule module;
            SetCurve(module.curve, mode, *keys, 2.0f);
            // SetCurve left the same keys in both bounds, which would hide any random draw. The
            // optimized form was built from those keys, so it has to be rebuilt after the swap.
            module.curve.minCurve = MakeCurve({Keyframe(0.0f, -0.5f), Keyframe(1.0f, 0.25f)});
            module.curve.RebuildOptimizedCurves();
            SCOPED_TRACE(testing::Message() << "keys " << keys->GetKeyCount() << " mode " << mode << " optimized "
                                            << module.curve.isOptimized);
            EXPECT_EQ(module.curve.isOptimized, keys == &three);
            Particles particles(uint32_t(ages.size()), ages);
            std::vector<float> sizes(particles.Padded(), 3.0f);
            float* axes[3] = {sizes.data(), nullptr, nullptr};
            module.UpdateSizes(*particles.arrays, axes);
            for (uint32_t i = 0; i < ages.size(); ++i)
            {
                float size = 3.0f;
                // The seed must equal the one Particles gave to entry i, or the two-curve cases
                // would draw different fractions. Age 12.5 becomes a remaining life of 7 out of 8,
                // which is 0.125 again.
                module.EvaluateParticle(Record(500u + i, 8.0f, 8.0f * (1.0f - ages[i] * 0.01f)), false, &size);
                EXPECT_NEAR(sizes[i], size, 1e-5f) << "particle " << i;
            }
        }
}

TEST(SizeModules, AxesShareOneRandomAndFollowSeparateAxes)
{
    SizeModule module;
    module.separateAxes = true;
    // With lower bounds of 0, each axis factor is its upper bound times the draw, so the three
    // sizes must keep the ratio 1 : 2 : 4 if they share one fraction.
    SetTwoConstants(module.curve, 0.0f, 1.0f);
    SetTwoConstants(module.y, 0.0f, 2.0f);
    SetTwoConstants(module.z, 0.0f, 4.0f);
    Particles particles(5, {20.0f}, 0.0f, true);
    std::vector<float> sizes[3] = {std::vector<float>(8, 1.0f), std::vector<float>(8, 1.0f),
                                   std::vector<float>(8, 1.0f)};
    float* axes[3] = {sizes[0].data(), sizes[1].data(), sizes[2].data()};
    module.UpdateSizes(*particles.arrays, axes);
    for (uint32_t i = 0; i < 5; ++i)
    {
        const float u = ExpectedRandom(500u + i, 0x8D2C8431u);
        EXPECT_NEAR(sizes[0][i], u, 1e-6f) << i;
        EXPECT_NEAR(sizes[1][i], 2.0f * u, 1e-6f) << i;
        EXPECT_NEAR(sizes[2][i], 4.0f * u, 1e-6f) << i;
    }
    // Without separate axes "curve" scales all three.
    module.separateAxes = false;
    // Seed 501 is particle 1 of the batch above. The y and z curves still reach 2 and 4, so three
    // equal sizes show that they are ignored.
    ManagedParticle one = Record(501, 1.0f, 1.0f);
    float three[3] = {1.0f, 1.0f, 1.0f};
    module.EvaluateParticle(one, true, three);
    for (float s : three)
        EXPECT_NEAR(s, ExpectedRandom(501u, 0x8D2C8431u), 1e-6f);
}

TEST(SizeModules, BySpeedMapsSpeedsThroughTheRange)
{
    // The constructed range behaves as (0, 1): speed 0.25 maps to 0.25, and speed 7 clamps to the
    // end of the ramp.
    SizeBySpeedModule module;
    SetCurve(module.curve, kMinMaxCurveCurve, kRamp);
    for (const auto& [speed, expected] :
         {std::pair{0.0f, 0.0f}, std::pair{1.0f, 1.0f}, std::pair{7.0f, 1.0f}, std::pair{0.25f, 0.25f}})
    {
        ManagedParticle one = Record(3, 1.0f, 1.0f);
        one.velocity = Vector3f(0.0f, 0.0f, speed);
        float size = 1.0f;
        module.EvaluateParticle(one, false, &size);
        EXPECT_NEAR(size, expected, 1e-5f) << speed;
    }
    // A script-written reversed range maps by the read rule: x lowered to
    // y - 0.001, so speeds at or above y give 1 and the rest 0.
    module.range = Vector2f(3.0f, 2.0f);
    ManagedParticle one = Record(3, 1.0f, 1.0f);
    one.velocity = Vector3f(2.5f, 0.0f, 0.0f);
    float size = 1.0f;
    module.EvaluateParticle(one, false, &size);
    EXPECT_EQ(size, 1.0f);
}

TEST(SizeModules, CurrentSizeAppliesTheEnabledModulesToTheStartSize)
{
    SizeModule size;
    SizeBySpeedModule bySpeed;
    ManagedParticle one = Record(3, 4.0f, 1.0f);
    one.velocity = Vector3f(0.5f, 0.0f, 0.0f);
    float sizes[3];
    // Neither module is enabled yet, so the start size must come through on all three axes,
    // although the constructed curves alone would scale it to 0.
    GetCurrentParticleSize(size, bySpeed, one, true, sizes);
    EXPECT_EQ(sizes[0], 2.0f);
    EXPECT_EQ(sizes[1], 3.0f);
    EXPECT_EQ(sizes[2], 4.0f);
    size.enabled = bySpeed.enabled = true;
    SetCurve(size.curve, kMinMaxCurveCurve, kRamp);    // 0.75 of life
    SetCurve(bySpeed.curve, kMinMaxCurveCurve, kRamp); // speed 0.5
    GetCurrentParticleSize(size, bySpeed, one, false, sizes);
    // The factors multiply: 2 x 0.75 x 0.5 = 0.75, with 0.75 being the age for 1 of 4 lifetime
    // units remaining.
    EXPECT_NEAR(sizes[0], 2.0f * 0.75f * 0.5f, 1e-5f);
}

namespace
{
// The module's frame of one particle from the formulas.
double ExpectedFrame(double f, double cycles, double s)
{
    // Keeps the fractional part, also for negative input: 0.75 with one cycle and start 0.5 gives
    // 1.25, which wraps to 0.25.
    const double v = f * cycles + s;
    return v - std::floor(v);
}
} // namespace

TEST(UVModule, ReadsValidateTheSheet)
{
    // Each row mixes several bad values. Tile counts rise to at least 1, the type clamps to 0 or
    // 1, and the row clamps into the sheet (9 of 4 rows becomes 3). Cycles drop their fraction and
    // are at least 1, so 2.7 becomes 2 while 0.5 and NaN become 1. The flip clamps to 0 to 1. The
    // frame scalar stops at 0.9999, since a full 1 would wrap round to frame 0.
    const struct
    {
        int32_t tilesX, tilesY, type, rowIndex;
        float cycles, flipU, frameScalar;
        int32_t expectTilesX, expectType, expectRow;
        float expectCycles, expectFlipU, expectScalar;
    } cases[] = {
        {0, 4, 0, 9, 2.7f, 0.5f, 0.5f, 1, 0, 3, 2.0f, 0.5f, 0.5f},
        {3, 4, 7, -2, 0.5f, 2.0f, 1.5f, 3, 1, 0, 1.0f, 1.0f, 0.9999f},
        {-5, 2, -1, 1, -3.0f, -1.0f, -1.0f, 1, 0, 1, 1.0f, 0.0f, 0.0f},
        {2, 2, 1, 0, std::nanf(""), 0.0f, 0.25f, 2, 1, 0, 1.0f, 0.0f, 0.25f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tilesX << " " << c.rowIndex << " " << c.cycles);
        UVModule stored;
        stored.tilesX = c.tilesX;
        stored.tilesY = c.tilesY;
        stored.animationType = c.type;
        stored.rowIndex = c.rowIndex;
        stored.cycles = c.cycles;
        stored.flipU = c.flipU;
        stored.frameOverTime.SetScalar(c.frameScalar);
        UVModule read;
        transferbytes::Read(read, transferbytes::Write(stored));
        EXPECT_EQ(read.tilesX, c.expectTilesX);
        EXPECT_EQ(read.animationType, c.expectType);
        EXPECT_EQ(read.rowIndex, c.expectRow);
        EXPECT_EQ(read.cycles, c.expectCycles);
        EXPECT_EQ(read.flipU, c.expectFlipU);
        EXPECT_EQ(read.frameOverTime.scalar, c.expectScalar);
    }
}

TEST(UVModule, SheetFractionIsTheValueLessItsFloor)
{
    // Floats of magnitude 8388608 (2^23) and above have no fractional bits, so their result is 0;
    // 8388607.5 is the last value with a half. The 3.0e9 pair lies outside the int32 range, where
    // a floor made through an integer conversion would fail.
    for (float v : {0.0f, -0.0f, 0.25f, 1.0f, 2.5f, 3.5f, -0.25f, -1.0f, -2.5f, 8388607.5f, -8388607.5f, 8388608.0f,
                    -16777216.0f, 3.0e9f, -3.0e9f})
    {
        SCOPED_TRACE(v);
        const float expected = v - std::floor(v);
        EXPECT_EQ(SheetFraction(v), expected);
        // The equality check above treats -0 and +0 as equal, so the sign is tested on its own.
        EXPECT_FALSE(std::signbit(SheetFraction(v)));
    }
    EXPECT_TRUE(std::isnan(SheetFraction(std::nanf(""))));
    // Infinity less its floor is infinity minus infinity, which is NaN.
    EXPECT_TRUE(std::isnan(SheetFraction(INFINITY)));
}

TEST(UVModule, AFourByFourSheetWalksAllSixteenFramesOverALife)
{
    UVModule module;
    module.tilesX = module.tilesY = 4;
    std::vector<float> ages;
    // Steps of 0.1 percent put about 62 samples in each tile, as one of sixteen tiles lasts 6.25
    // percent of life.
    for (int a = 0; a < 1000; ++a)
        ages.push_back(float(a) * 0.1f);
    Particles particles(uint32_t(ages.size()), ages);
    std::vector<float> frames(particles.Padded());
    module.UpdateFrames(*particles.arrays, frames.data());
    int previous = 0;
    std::set<int> seen;
    for (size_t i = 0; i < ages.size(); ++i)
    {
        // The constructed curve ends at 0.9999 and not 1, so the very end of life does not wrap
        // back to the first tile. The last sample, 99.9 percent, gives 0.9989, or 15.98
        // sixteenths, and so tile 15.
        EXPECT_NEAR(frames[i], ExpectedFrame(ages[i] * 0.01 * 0.9999, 1.0, 0.0), 1e-5) << ages[i];
        const int tile = int(frames[i] * 16.0f);
        EXPECT_GE(tile, previous);
        previous = tile;
        seen.insert(tile);
    }
    EXPECT_EQ(seen.size(), 16u);
    EXPECT_EQ(int(frames[ages.size() - 1] * 16.0f), 15);
}

TEST(UVModule, CyclesAndStartFrameWrapTheFrames)
{
    // Several cases pass 1 before wrapping: 3 cycles at age 40 reach 1.19988 and leave 0.19988,
    // and start frame 0.5 at age 75 reaches 1.249925 and leaves 0.249925.
    const struct
    {
        float cycles;
        float startFrame;
        float age;
    } cases[] = {{3.0f, 0.0f, 10.0f}, {3.0f, 0.0f, 40.0f}, {3.0f, 0.0f, 90.0f},
                 {1.0f, 0.5f, 0.0f},  {1.0f, 0.5f, 75.0f}, {2.0f, 0.5f, 30.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.cycles << " " << c.startFrame << " " << c.age);
        UVModule module;
        module.cycles = c.cycles;
        module.startFrame.SetScalar(c.startFrame);
        Particles particles(2, {c.age});
        std::vector<float> frames(4);
        module.UpdateFrames(*particles.arrays, frames.data());
        EXPECT_NEAR(frames[1], ExpectedFrame(c.age * 0.01 * 0.9999, c.cycles, c.startFrame), 1e-5);
    }
    // A start frame between two constants: drawn once per particle.
    {
        UVModule module;
        SetTwoConstants(module.startFrame, 0.0f, 0.5f);
        Particles particles(3, {20.0f});
        std::vector<float> frames(4);
        module.UpdateFrames(*particles.arrays, frames.data());
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_NEAR(frames[i], ExpectedFrame(0.2 * 0.9999, 1.0, 0.5 * ExpectedRandom(500u + i, 0x56B3DBB0u)), 1e-5)
                << i;
    }
    // Both constant: one value for every particle.
    UVModule module;
    // Constant mode uses the scalar, so the ramp keys play no part: 0.3 + 0.9 wraps to 0.2. The
    // ages 0 and 50 alternate to show that age has no effect.
    SetCurve(module.frameOverTime, kMinMaxCurveConstant, kRamp, 0.3f);
    module.startFrame.SetScalar(0.9f);
    Particles particles(3, {0.0f, 50.0f});
    std::vector<float> frames(4);
    module.UpdateFrames(*particles.arrays, frames.data());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(frames[i], ExpectedFrame(0.3, 1.0, 0.9), 1e-6);
}

TEST(UVModule, SingleRowStaysInItsRow)
{
    std::vector<float> ages;
    for (int a = 0; a < 100; a += 3)
        ages.push_back(float(a));
    Particles particles(uint32_t(ages.size()), ages);
    std::vector<float> frames(particles.Padded());

    UVModule module;
    module.tilesX = module.tilesY = 4;
    // Type 1 keeps the animation within one row. Row 2 of 4 covers the sheet fractions from 0.5 up
    // to but not including 0.75, the bounds tested below.
    module.animationType = 1;
    module.randomRow = false;
    module.rowIndex = 2;
    module.UpdateFrames(*particles.arrays, frames.data());
    for (size_t i = 0; i < ages.size(); ++i)
    {
        EXPECT_GE(frames[i], 0.5f);
        EXPECT_LT(frames[i], 0.75f);
    }

    // A random row per particle, fixed for its life.
    module.randomRow = true;
    module.UpdateFrames(*particles.arrays, frames.data());
    for (size_t i = 0; i < ages.size(); ++i)
    {
        // The row is the whole part of the draw times the row count, so 0.6 gives 2.4 and row 2.
        // The walk over life is then squeezed into a quarter of the sheet and shifted by the row.
        const double row = std::floor(ExpectedRandom(500u + uint32_t(i), 0xAF502044u) * 4.0);
        EXPECT_NEAR(frames[i], ExpectedFrame(ages[i] * 0.01 * 0.9999, 1.0, 0.0) * 0.25 + row * 0.25, 1e-5) << i;
    }

    // Script-set counts outside the sheet never divide by 0 or leave [0, 1).
    module.tilesY = 0;
    module.rowIndex = 9;
    for (bool random : {false, true})
    {
        module.randomRow = random;
        module.UpdateFrames(*particles.arrays, frames.data());
        for (size_t i = 0; i < ages.size(); ++i)
        {
            EXPECT_GE(frames[i], 0.0f);
            EXPECT_LT(frames[i], 1.0f);
        }
    }
}
