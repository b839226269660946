#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Math/PerlinNoise.h"

// Values of the reference algorithm, computed apart in single precision.
TEST(PerlinNoise, KnownValuesZeroAtLatticePointsMirrorAndPeriod)
{
    const struct
    {
        float x, y, noise;
    } cases[] = {
        {0.5f, 0.5f, 0.125f},
        {1.25f, 3.75f, -0.10083675384521484f},
        {10.3f, -2.7f, -0.44258978962898254f},
        {2.0f, 5.0f, 0.0f},
        {-7.0f, 300.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR(c.noise, PerlinNoise(c.x, c.y), 1e-6f) << c.x << ", " << c.y;
        EXPECT_EQ(PerlinNoise(c.x, c.y), PerlinNoise(-c.x, c.y));
        // 256 units on, the fraction keeps fewer bits.
        EXPECT_NEAR(PerlinNoise(c.x, c.y), PerlinNoise(c.x + 256.0f, c.y), 1e-4f);
    }
}

TEST(PerlinNoise, CoordinatesThatAreNotFiniteGiveNaN)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(PerlinNoise(std::numeric_limits<float>::quiet_NaN(), 0.5f)));
    EXPECT_TRUE(std::isnan(PerlinNoise(0.5f, -inf)));
    EXPECT_EQ(0.0f, PerlinNoise(3e9f, 0.0f)); // past the integer range: a lattice point
}
