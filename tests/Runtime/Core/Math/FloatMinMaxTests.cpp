// The written-out minimum and maximum give the C run time's fmin and fmax
// bit for bit over every pair of special values (the ribbon builder and the
// gradient rely on it to keep their output unchanged).

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Math/FloatMinMax.h"

namespace
{
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

bool Same(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || Bits(a) == Bits(b);
}
} // namespace

TEST(FloatMinMax, EveryPairOfSpecialValuesGivesTheRunTimesResult)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f,   -0.0f,   1.0f,      -1.0f,      0.5f,
                            inf,    -inf,    FLT_MAX,   -FLT_MAX,   FLT_MIN,
                            1e-40f, -1e-40f, 100000.0f, -100000.0f, std::numeric_limits<float>::quiet_NaN()};
    float (*volatile runTimeMin)(float, float) = ::fminf;
    float (*volatile runTimeMax)(float, float) = ::fmaxf;
    for (const float a : values)
        for (const float b : values)
        {
            // Through volatile pointers: the run time's functions, not the
            // compiler's own expansion of them (which may give either zero
            // of two equal ones).
            EXPECT_TRUE(Same(MinNumber(a, b), runTimeMin(a, b))) << a << " " << b;
            EXPECT_TRUE(Same(MaxNumber(a, b), runTimeMax(a, b))) << a << " " << b;
        }
}
