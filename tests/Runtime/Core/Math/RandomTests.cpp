/*
 * Pins the random generator's seeding, its number of draws per call and the ranges it returns.
 * Many tests run two generators from one seed: one makes the call under test, while the other
 * replays plain draws to show what was consumed or to recompute the result. Since a changed draw
 * count would shift every later value, the state words are compared as well as the results.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Random.h"

TEST(RandomGenerator, SeedFillsStateWords)
{
    Random r;
    r.SetSeed(0);
    EXPECT_EQ(0u, r.x);
    EXPECT_EQ(1u, r.y);
    // Each word is the previous one times 1812433253 plus 1, modulo 2^32: 0, then 1, then
    // 1812433254.
    EXPECT_EQ(1812433254u, r.z);
    EXPECT_EQ(uint32_t(1812433254u * 1812433253u + 1u), r.w);
    EXPECT_EQ(0u, r.GetSeed());

    Random a(1234), b(1234);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.GetNext(), b.GetNext());
    EXPECT_NE(1234u, a.GetSeed()); // the first word moves with each draw
}

TEST(RandomGenerator, FloatReachesBothEnds)
{
    Random r;
    r.x = 0;
    r.y = 0;
    r.z = 0;
    r.w = 0; // next draw is 0
    EXPECT_EQ(0.0f, r.GetFloat());
    // Search a few candidate w values for one whose draw masks to 0x7FFFFF.
    bool found = false;
    for (uint32_t w = 0x7FFFF0u; w < 0x800000u + 64 && !found; ++w)
    {
        Random c;
        c.x = c.y = c.z = 0;
        c.w = w;
        // The draw is tried on a copy, so c still holds the state that GetFloat will draw from.
        Random probe = c;
        if ((probe.GetNext() & 0x7FFFFFu) == 0x7FFFFFu)
        {
            EXPECT_EQ(1.0f, c.GetFloat());
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(RandomGenerator, RangeIntConsumptionAndDirection)
{
    Random r(42), copy(42);
    EXPECT_EQ(5, r.RangeInt(5, 5));
    EXPECT_EQ(copy.x, r.x); // nothing drawn

    // A range with one possible value still costs a draw, unlike the empty range above.
    EXPECT_EQ(0, r.RangeInt(0, 1));
    copy.GetNext();
    EXPECT_EQ(copy.w, r.w); // exactly one draw

    for (int i = 0; i < 100; ++i)
    {
        // The first bound is included and the second excluded in either direction, so this yields
        // 4 to 10.
        int v = r.RangeInt(10, 3);
        EXPECT_LE(v, 10);
        EXPECT_GT(v, 3);
        int u = r.RangeInt(-5, 5);
        EXPECT_GE(u, -5);
        EXPECT_LT(u, 5);
    }
    Random f(7);
    float x = f.RangeFloat(2.0f, 4.0f);
    EXPECT_GE(x, 2.0f);
    EXPECT_LE(x, 4.0f);
}

TEST(RandomGenerator, FourLanesAreSeededApart)
{
    RandomState4 s;
    s.Seed(99);
    Random lane0(99), lane3(99 + 1101);
    // Words are grouped by state word, then lane: x of lanes 0 to 3 comes first, and w starts at
    // index 12.
    EXPECT_EQ(lane0.x, s.words[0]);
    EXPECT_EQ(lane0.w, s.words[12]);
    EXPECT_EQ(lane3.x, s.words[3]);
    EXPECT_EQ(lane3.y, s.words[7]);
    EXPECT_EQ(lane3.w, s.words[15]);
    EXPECT_EQ(16u * 4u, sizeof(RandomState4));
    EXPECT_EQ(16u, sizeof(Random));
}

TEST(RandomGenerator, SpherePointsFollowTheirDraws)
{
    Random r(3), copy(3);
    const float e1 = copy.GetFloat();
    const float e2 = copy.GetFloat();
    const Vector3f on = r.GetOnUnitSphere();
    // The first draw sets the height and the second the angle around z. A draw of 0.25 gives z =
    // 0.5 and a circle of radius about 0.87.
    const float z = 1.0f - 2.0f * e1;
    const float angle = 6.2831855f * (1.0f - e2);
    EXPECT_FLOAT_EQ(z, on.z);
    EXPECT_NEAR(std::cos(angle) * std::sqrt(1.0f - z * z), on.x, 1e-6f);
    EXPECT_NEAR(std::sin(angle) * std::sqrt(1.0f - z * z), on.y, 1e-6f);
    EXPECT_NEAR(1.0f, Magnitude(on), 1e-6f);

    Random s(3);
    const Vector3f inside = s.GetInsideUnitSphere();
    // The third draw sets the radius through a cube root, which spreads points evenly by volume:
    // 0.125 becomes 0.5.
    const float scale = std::pow(copy.GetFloat(), 0.3333333432674408f);
    EXPECT_NEAR(on.x * scale, inside.x, 1e-6f);
    EXPECT_NEAR(on.z * scale, inside.z, 1e-6f);
}
