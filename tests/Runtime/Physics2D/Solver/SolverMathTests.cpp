/*
 * Checks the solver's 2x2 and 3x3 matrix solves and inverses, vector normalization and sweep
 * interpolation against values worked out by hand. The tests share no state; they build small
 * inputs whose exact answers are simple fractions or integers. Rounded results are compared with a
 * tolerance, while zeros and untouched values are mostly compared exactly, since those come from a
 * branch and not from arithmetic.
 */
#include <gtest/gtest.h>

#include "Runtime/Physics2D/Solver/Math2D.h"

namespace orvex
{
namespace
{
// The symmetric positive block [[4,1,2],[1,3,0],[2,0,5]]: determinant 43 and
// inverse (1/43)·[[15,-5,-6],[-5,16,2],[-6,2,11]] (cofactors by hand).
b2Mat33 SymmetricBlock()
{
    return b2Mat33(b2Vec3(4, 1, 2), b2Vec3(1, 3, 0), b2Vec3(2, 0, 5));
}

TEST(Physics2DMatrixTest, Solve33AndSymInverseMatchTheHandInverse)
{
    b2Mat33 k = SymmetricBlock();
    const float inverse[3][3] = {{15, -5, -6}, {-5, 16, 2}, {-6, 2, 11}};
    b2Mat33 out;
    k.GetSymInverse33(&out);
    // The matrix stores columns, so the loop walks columns while the table above is indexed
    // [row][column].
    const b2Vec3* cols[3] = {&out.ex, &out.ey, &out.ez};
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(cols[c]->x, inverse[0][c] / 43.0f, 1e-6f);
        EXPECT_NEAR(cols[c]->y, inverse[1][c] / 43.0f, 1e-6f);
        EXPECT_NEAR(cols[c]->z, inverse[2][c] / 43.0f, 1e-6f);
    }

    b2Vec3 b(1.0f, -2.0f, 3.0f);
    b2Vec3 x = k.Solve33(b);
    // K·x = b, column by column.
    b2Vec3 kx = x.x * k.ex + x.y * k.ey + x.z * k.ez;
    EXPECT_NEAR(kx.x, b.x, 1e-5f);
    EXPECT_NEAR(kx.y, b.y, 1e-5f);
    EXPECT_NEAR(kx.z, b.z, 1e-5f);
    // The first row of the inverse times b gives (15 + 10 - 18) / 43 = 7/43, an absolute check
    // beside the residual one.
    EXPECT_NEAR(x.x, (15 * 1 + -5 * -2 + -6 * 3) / 43.0f, 1e-6f);

    // The upper-left block [[4,1],[1,3]] (determinant 11).
    b2Vec2 y = k.Solve22(b2Vec2(1.0f, 2.0f));
    EXPECT_NEAR(y.x, (3 * 1 - 1 * 2) / 11.0f, 1e-6f);
    EXPECT_NEAR(y.y, (4 * 2 - 1 * 1) / 11.0f, 1e-6f);
    // out still holds the 3x3 inverse, with ez.z = 11/43 and ex.z = -6/43, so the zero checks
    // below also prove that the call overwrites the third row and column.
    k.GetInverse22(&out);
    EXPECT_NEAR(out.ex.x, 3.0f / 11.0f, 1e-6f);
    EXPECT_NEAR(out.ey.x, -1.0f / 11.0f, 1e-6f);
    EXPECT_EQ(out.ez.z, 0.0f);
    EXPECT_EQ(out.ex.z, 0.0f);
}

TEST(Physics2DMatrixTest, SingularBlocksGiveZeroSolutions)
{
    // Rows of the 2x2 block are proportional; the 3x3 is singular too.
    b2Mat33 k(b2Vec3(1, 2, 0), b2Vec3(2, 4, 0), b2Vec3(0, 0, 0));
    // The determinant is 1*4 - 2*2 = 0 and (3, 5) is not a multiple of (1, 2), so no solution
    // exists. The result must be exact zeros, not infinities or NaN from a division by zero.
    b2Vec2 y = k.Solve22(b2Vec2(3.0f, 5.0f));
    EXPECT_EQ(y.x, 0.0f);
    EXPECT_EQ(y.y, 0.0f);
    b2Vec3 x = k.Solve33(b2Vec3(1, 1, 1));
    EXPECT_EQ(x.x, 0.0f);
    EXPECT_EQ(x.y, 0.0f);
    EXPECT_EQ(x.z, 0.0f);
    b2Mat33 out;
    k.GetSymInverse33(&out);
    EXPECT_EQ(out.ex.x, 0.0f);
    EXPECT_EQ(out.ez.z, 0.0f);
    k.GetInverse22(&out);
    EXPECT_EQ(out.ex.x, 0.0f);
    EXPECT_EQ(out.ey.y, 0.0f);
}

TEST(Physics2DMatrixTest, TheTwoByTwoInverseUndoesItsMatrixAndASingularOneIsZero)
{
    b2Mat22 k(b2Vec2(4, 1), b2Vec2(1, 3));
    b2Mat22 inverse = k.GetInverse();
    b2Vec2 v(0.5f, -2.0f);
    // k*v is (0, -5.5), and the inverse (1/11)*[[3,-1],[-1,4]] takes that back to (0.5, -2).
    b2Vec2 back = b2Mul(inverse, b2Mul(k, v));
    EXPECT_NEAR(back.x, v.x, 1e-6f);
    EXPECT_NEAR(back.y, v.y, 1e-6f);
    EXPECT_NEAR(inverse.ey.x, -1.0f / 11.0f, 1e-7f);
    b2Mat22 singular = b2Mat22(b2Vec2(1, 2), b2Vec2(2, 4)).GetInverse();
    EXPECT_EQ(singular.ex, b2Vec2(0, 0));
    EXPECT_EQ(singular.ey, b2Vec2(0, 0));
    // The 3x3 product and its 2x2 block.
    b2Mat33 m(b2Vec3(1, 2, 3), b2Vec3(4, 5, 6), b2Vec3(7, 8, 9));
    // The product is the first column minus the third: 1 - 7 = 3 - 9 = -6.
    b2Vec3 p = b2Mul(m, b2Vec3(1, 0, -1));
    EXPECT_EQ(p.x, -6.0f);
    EXPECT_EQ(p.z, -6.0f);
    // The sum of the first two columns gives (1 + 4, 2 + 5); reading the constructor arguments as
    // rows would give (3, 9).
    EXPECT_EQ(b2Mul22(m, b2Vec2(1, 1)), b2Vec2(5, 7));
}

TEST(Physics2DMathTest, NormalizeLeavesTinyVectorsAndSweepInterpolates)
{
    EXPECT_EQ(b2_pi, 3.14159274f);
    // Too short to normalize: the call reports length 0 and leaves the components alone, so
    // callers get no blown-up direction.
    b2Vec2 tiny(1e-8f, 0.0f);
    EXPECT_EQ(tiny.Normalize(), 0.0f);
    EXPECT_EQ(tiny.x, 1e-8f);
    b2Vec2 v(3.0f, 4.0f);
    EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);

    b2Sweep sweep;
    sweep.localCenter = b2Vec2(1.0f, 0.0f);
    sweep.c0 = b2Vec2(0.0f, 0.0f);
    sweep.c = b2Vec2(4.0f, 2.0f);
    sweep.a0 = 0.0f;
    sweep.a = b2_pi;
    b2Transform xf;
    sweep.GetTransform(&xf, 0.5f);
    // Centre (2, 1), angle π/2: position = centre - R·(1, 0) = (2, 0).
    EXPECT_NEAR(xf.p.x, 2.0f, 1e-6f);
    EXPECT_NEAR(xf.p.y, 0.0f, 1e-6f);
    EXPECT_NEAR(xf.q.s, 1.0f, 1e-6f);

    // Both angles shift by the same whole turn. 7 becomes about 0.717 and 8 about 1.717, so the
    // sweep still covers 1 radian.
    sweep.a0 = 7.0f;
    sweep.a = 8.0f;
    sweep.Normalize();
    EXPECT_NEAR(sweep.a0, 7.0 - 2.0 * 3.14159265358979, 1e-5);
    EXPECT_NEAR(sweep.a - sweep.a0, 1.0f, 1e-5f);
    // A negative start angle goes up a turn, to about 5.283, which needs rounding down and not
    // toward zero.
    sweep.a0 = -1.0f;
    sweep.a = 0.0f;
    sweep.Normalize();
    EXPECT_NEAR(sweep.a0, 2.0 * 3.14159265358979 - 1.0, 1e-5);
}
} // namespace
} // namespace orvex
