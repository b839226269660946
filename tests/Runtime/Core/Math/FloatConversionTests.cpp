// Rounding floats to whole numbers is defined for every input: halves round
// up, NaN gives 0, values beyond the int32 range saturate (a plain cast of
// them is undefined behaviour, which the sanitizer flavours catch).

#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/Rect.h"

namespace
{
// No float equals this maximum: floats near it step by 128, so 2147483520 is the largest one below
// 2^31 and the biggest input that must come through unchanged.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(FloatConversion, RoundToIntRoundsHalvesUpAndSaturates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A half goes toward positive infinity, not away from zero: -1.5 gives -1 and -2.5 gives -2,
    // while 2.5 gives 3. -2147483648 is itself a float and still in range.
    const struct
    {
        float value;
        int32_t expected;
    } cases[] = {{0.5f, 1},   {-0.5f, 0}, {1.49f, 1}, {-1.5f, -1},    {nan, 0},           {1e30f, kMax},
                 {-1e30f, kMin}, {inf, kMax}, {-inf, kMin}, {2147483520.0f, 2147483520}, {-2147483648.0f, kMin}, {2.5f, 3}, {-2.5f, -2},
                 {-2.6f, -3}, {-0.6f, -1}, {0.49f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundToInt(c.value), c.expected) << c.value;
}

TEST(FloatConversion, TruncateToIntCutsTowardZeroAndSaturates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float value;
        int32_t expected;
    } cases[] = {{0.99f, 0},     {-0.99f, 0},   {12.9f, 12},  {-12.9f, -12},   {nan, 0},
                 {1e30f, kMax},  {-1e30f, kMin}, {inf, kMax}, {-inf, kMin}, {2147483520.0f, 2147483520}};
    for (const auto& c : cases)
        EXPECT_EQ(TruncateToInt(c.value), c.expected) << c.value;
}

// Differs from truncation only below zero: -0.01 must give -1 and -1.5 must give -2, while whole
// negatives such as -2.0 stay put.
TEST(FloatConversion, FloorToIntFloorsNegativesAndSaturates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float value;
        int32_t expected;
    } cases[] = {{0.0f, 0}, {0.99f, 0}, {-0.01f, -1},  {-1.0f, -1},    {-1.5f, -2}, {-2.0f, -2},
                 {3.7f, 3}, {nan, 0},   {1e30f, kMax}, {-1e30f, kMin}, {inf, kMax}, {-inf, kMin}};
    for (const auto& c : cases)
        EXPECT_EQ(FloorToInt(c.value), c.expected) << c.value;
}

TEST(FloatConversion, RectRoundingUsesTheRoundedEdgesAndStaysInRange)
{
    // Size comes from the rounded edges, not from rounding the size: the bottom edge 0.6 + 10.0 =
    // 10.6 becomes 11, less the rounded y of 1 gives 10.
    const RectInt plain = RectfRoundToRectInt(Rectf(0.4f, 0.6f, 10.2f, 10.0f));
    EXPECT_EQ(plain.x, 0);
    EXPECT_EQ(plain.y, 1);
    EXPECT_EQ(plain.width, 11) << "right edge 10.6 rounds to 11";
    EXPECT_EQ(plain.height, 10);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN height makes the bottom edge NaN, which rounds to 0, so the height is 0 - 5 = -5.
    // Negative sizes are passed on, not clamped.
    const RectInt fromNaN = RectfRoundToRectInt(Rectf(nan, 5.0f, 1.0f, nan));
    EXPECT_EQ(fromNaN.x, 0);
    EXPECT_EQ(fromNaN.y, 5);
    EXPECT_EQ(fromNaN.height, -5);

    // The right edge is -1e30 + 1e30 = 0, and the rounded left edge is kMin, so the subtraction
    // itself must saturate as well as the rounding.
    const RectInt huge = RectfRoundToRectInt(Rectf(-1e30f, 0.0f, 1e30f, 3e30f));
    EXPECT_EQ(huge.x, kMin);
    EXPECT_EQ(huge.width, kMax) << "0 - INT_MIN saturates";
    EXPECT_EQ(huge.height, kMax);
}
} // namespace
