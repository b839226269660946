#include "Runtime/Core/Math/Quadratic.h"

#include <gtest/gtest.h>

TEST(SolveQuadraticPolynomial, RootCountsAndOrder)
{
    struct Case
    {
        float a, b, c;
        int count;
        float root0, root1;
    };
    // 99 marks an output the solver must leave untouched.
    const Case cases[] = {
        {1, -3, 2, 2, 2, 1},          // (t − 1)(t − 2): (√disc − b) / 2a first
        {-1, 0, 4, 2, -2, 2},         // negative a turns the order
        {1, 2, 1, 2, -1, -1},         // double root, reported twice
        {1, 0, 1, 0, 99, 99},         // no real root
        {0.000001f, 2, -4, 1, 2, 99}, // a below 0.00001: linear
        {0, 0.000001f, 1, 0, 99, 99}, // neither: no root
        {0, 0, 5, 0, 99, 99},         // a = b = 0: no root, outputs kept
        {0, 2, -4, 1, 2, 99},         // linear: the single root 2
    };
    for (const Case& c : cases)
    {
        float r0 = 99, r1 = 99;
        EXPECT_EQ(SolveQuadraticPolynomial(c.a, c.b, c.c, r0, r1), c.count) << c.a << " " << c.b << " " << c.c;
        EXPECT_FLOAT_EQ(r0, c.root0);
        EXPECT_FLOAT_EQ(r1, c.root1);
    }
}
