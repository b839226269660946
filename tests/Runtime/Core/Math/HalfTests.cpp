/*
 * Checks conversion between 32-bit floats and 16-bit halves in exact, table-based and truncating
 * forms, then the decoding of processor feature flags. The conversion tests share a fixture that
 * builds the lookup tables first and routes the overflow signal to a counter. The feature tests
 * feed a hand-filled identification record to the detector, and finally look at the flags of the
 * running process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/CpuFeatures.h"
#include "Runtime/Core/Math/Half.h"

namespace
{
// The converters mostly exchange floats as raw bits. Comparing bits also tells -0 from 0, which a
// float comparison would not.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

float FromBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof(f));
    return f;
}

// The overflow signal is called without arguments, so the count has to live outside the fixture;
// SetUp resets it.
int g_Overflows = 0;
void CountOverflow()
{
    ++g_Overflows;
}

// Swaps in the counting signal for the length of a test and puts the earlier one back afterwards,
// so other tests are not affected. The tables must exist before the fast conversions run.
class HalfConversion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BuildFloatToHalfFastTables();
        m_Previous = SetFloatOverflowSignal(CountOverflow);
        g_Overflows = 0;
    }
    void TearDown() override { SetFloatOverflowSignal(m_Previous); }
    FloatOverflowSignal m_Previous = nullptr;
};
} // namespace

TEST_F(HalfConversion, HalfToFloatValues)
{
    struct Case
    {
        Half h;
        // The values sit at the format's borders: 0x0001 and 0x03FF are the smallest and largest
        // subnormals, 0x0400 the smallest normal number and 0x7BFF the largest finite one.
        float f;
    } cases[] = {{0x3C00, 1.0f},
                 {0x0001, std::ldexp(1.0f, -24)},
                 {0x7BFF, 65504.0f},
                 {0xFC00, -INFINITY},
                 {0x8000, -0.0f},
                 {0x0400, std::ldexp(1.0f, -14)},
                 {0x03FF, std::ldexp(1023.0f, -24)}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Bits(c.f), HalfToFloat(c.h)) << std::hex << c.h;
        EXPECT_EQ(Bits(c.f), HalfToFloatTable(c.h)) << std::hex << c.h;
    }
    EXPECT_TRUE(std::isnan(FromBits(HalfToFloat(0x7E01))));
    // The ten mantissa bits move up by 13: 0x201 becomes 0x402000, below an exponent of all ones.
    EXPECT_EQ(0x7FC02000u, HalfToFloat(0x7E01)); // payload kept
}

TEST_F(HalfConversion, FloatToHalfRoundsTiesAwayAndOverflows)
{
    struct Case
    {
        float f;
        // 1 + 2^-11 lies midway between 0x3C00 and 0x3C01 and goes up, where rounding to even
        // would stay at 0x3C00. 2^-30 is too small and becomes a zero that keeps its sign. An
        // infinite input does not count as an overflow.
        Half h;
    } cases[] = {{65504.0f, 0x7BFF},
                 {1.0f, 0x3C00},
                 {std::ldexp(1.0f, -24), 0x0001},
                 {1.0f + std::ldexp(1.0f, -11), 0x3C01},
                 {-2.0f, 0xC000},
                 {std::ldexp(1.0f, -30), 0x0000},
                 {-std::ldexp(1.0f, -30), 0x8000},
                 {INFINITY, 0x7C00}};
    for (const Case& c : cases)
        EXPECT_EQ(c.h, FloatToHalf(Bits(c.f))) << c.f;
    EXPECT_EQ(0, g_Overflows);

    // 65520 is midway between 65504 and 65536, so rounding away reaches infinity and signals once.
    EXPECT_EQ(0x7C00, FloatToHalf(Bits(65520.0f)));
    EXPECT_EQ(1, g_Overflows);

    // Dropping the low 13 bits would leave an empty mantissa, which means infinity, so a mantissa
    // bit has to be set for the result to stay NaN.
    Half nan = FloatToHalf(0x7F800001u); // payload only in the low bits
    EXPECT_EQ(0x7C00, nan & 0x7C00);
    EXPECT_NE(0, nan & 0x3FF);
}

TEST_F(HalfConversion, EveryHalfRoundTrips)
{
    for (uint32_t h = 0; h < 65536; ++h)
    {
        // An exponent of all ones with a nonzero mantissa is NaN. Infinities have a zero mantissa
        // and stay in the test.
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0)
            continue; // NaNs
        ASSERT_EQ(h, FloatToHalf(HalfToFloatTable(Half(h)))) << std::hex << h;
        ASSERT_EQ(h, FloatToHalfFast(HalfToFloatTable(Half(h)))) << std::hex << h;
    }
}

TEST_F(HalfConversion, FastFormsTruncateOrUseTable)
{
    // The same midpoint that the exact form rounds up is cut down here.
    EXPECT_EQ(0x3C00, FloatToHalfFast(Bits(1.0f + std::ldexp(1.0f, -11))));
    EXPECT_EQ(0x7C00, FloatToHalfFast(Bits(1e6f)));
    EXPECT_EQ(0x0001, FloatToHalfFast(Bits(std::ldexp(1.0f, -24))));
    Half nan = FloatToHalfFast(0x7F800001u);
    EXPECT_EQ(0x7C00, nan & 0x7C00);
    EXPECT_NE(0, nan & 0x3FF);

    EXPECT_EQ(0x3C01, FloatToHalfRoundingFast(Bits(1.0f + std::ldexp(1.0f, -11))));
    // The rounding fast form drops the sign of zero, unlike FloatToHalfTruncating, which gives
    // 0x8000.
    EXPECT_EQ(0, FloatToHalfRoundingFast(Bits(-0.0f)));
    EXPECT_EQ(0x0001, FloatToHalfRoundingFast(Bits(std::ldexp(1.0f, -24)))); // outside the table
}

TEST_F(HalfConversion, TruncatingValuesKeepTheEdgesFinite)
{
    const struct
    {
        float value;
        // Truncation keeps 65520 at the largest finite half, but 1e6 still becomes infinity. 2^-25
        // is half the smallest subnormal and is cut to zero.
        Half half;
    } cases[] = {
        {65520.0f, 0x7BFF}, // rounding would give infinity
        {1.0f, 0x3C00},     {-0.0f, 0x8000}, {std::ldexp(1.0f, -24), 0x0001}, {std::ldexp(1.0f, -25), 0x0000},
        {-2.0f, 0xC000},    {1e6f, 0x7C00},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToHalfTruncating(c.value), c.half) << c.value;
}

TEST(CpuFeatureFlags, AvxNeedsOperatingSystemSupport)
{
    CpuIdentification id = {};
    id.highestLeaf = 7;
    id.leaf1Edx = 1u << 26;
    id.leaf1Ecx = (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20) | (1u << 12) | (1u << 29) | (1u << 28) | (1u << 27);
    id.leaf7Ebx = (1u << 5) | (1u << 16);

    // The processor bits stay the same while xcr0, the state the operating system enables, varies.
    // Neither 2 nor 4 alone is enough for AVX; both bits are needed. SSE and F16C flags do not
    // depend on it.
    for (uint64_t xcr0 : {uint64_t(0), uint64_t(2), uint64_t(4), uint64_t(1)})
    {
        id.xcr0 = xcr0;
        CpuFeatures f = {};
        DetectCpuFeatures(id, f);
        EXPECT_EQ(1, f.detected);
        EXPECT_EQ(1, f.sse2);
        EXPECT_EQ(1, f.sse42);
        EXPECT_EQ(1, f.f16c);
        EXPECT_EQ(0, f.avx) << xcr0;
        EXPECT_EQ(0, f.avx2);
        EXPECT_EQ(0, f.avx512f);
    }

    id.xcr0 = 7;
    CpuFeatures f = {};
    DetectCpuFeatures(id, f);
    EXPECT_EQ(1, f.avx);
    EXPECT_EQ(1, f.avx2);
    EXPECT_EQ(1, f.avx512f);

    // leaf7Ebx still holds its bits, but they must be ignored when the highest leaf is below 7, so
    // AVX2 goes while AVX stays.
    id.highestLeaf = 6; // leaf 7 not available
    CpuFeatures g = {};
    DetectCpuFeatures(id, g);
    EXPECT_EQ(1, g.avx);
    EXPECT_EQ(0, g.avx2);

    id.highestLeaf = 0; // no feature leaf at all
    CpuFeatures h = {};
    DetectCpuFeatures(id, h);
    EXPECT_EQ(0, h.sse2);
    EXPECT_EQ(0, h.avx);
    EXPECT_EQ(1, h.detected);
}

TEST(CpuFeatureFlags, ProcessFlagsAreDetectedAtStartUp)
{
    EXPECT_EQ(1, GetCpuFeatures().detected);
    EXPECT_EQ(1, GetCpuFeatures().sse2); // every x86-64 processor has it
}
