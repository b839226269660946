/*
 * Checks matrix inversion, products, scale classification, projections, field layout, array
 * transforms and rotation from quaternions. Storage is column-major and vectors are columns, so
 * the element at a row and column has index row + 4 * column, and the right-hand factor of a
 * product applies first. Most tests compare two independent routes to the same result, or multiply
 * a matrix by its inverse and expect identity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

namespace
{
// Every four values fill one column, so a list reads as the transpose of the matrix on paper. The
// list must not hold more than 16 values, as nothing stops the index.
Matrix4x4f MakeMatrix(std::initializer_list<float> columnMajor)
{
    Matrix4x4f m;
    int i = 0;
    for (float v : columnMajor)
        m.m_Data[i++] = v;
    return m;
}

// The bottom row is 0.5, 0, 1, 1, so this matrix is not affine and needs the full inverse. It also
// serves as a nonzero starting value where an output must be seen to be cleared.
Matrix4x4f SampleMatrix()
{
    return MakeMatrix({2, 1, 0, 0.5f, -1, 3, 1, 0, 0.5f, 0, 4, 1, 1, 2, 3, 1});
}

void ExpectNear(const Matrix4x4f& a, const Matrix4x4f& b, float eps = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m_Data[i], b.m_Data[i], eps) << "element " << i;
}
} // namespace

TEST(MatrixInvert, FullInverseOfRegularMatrixTimesMatrixIsIdentity)
{
    Matrix4x4f m = SampleMatrix();
    Matrix4x4f inv;
    ASSERT_TRUE(InvertMatrix4x4Full(m, inv));
    Matrix4x4f product;
    MultiplyMatrices4x4(&m, &inv, &product);
    EXPECT_TRUE(product.IsIdentity(1e-5f));
}

TEST(MatrixInvert, FullInverseSwapsRowsWhenLeadingElementIsZero)
{
    // A permutation-like matrix: [0][0] = 0 but regular.
    Matrix4x4f m = MakeMatrix({0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 3, 0, 0, 4, 0});
    Matrix4x4f inv;
    // The first pivot is 0, so elimination without a row exchange would divide by zero although
    // the matrix has an inverse.
    ASSERT_TRUE(InvertMatrix4x4Full(m, inv));
    Matrix4x4f product;
    MultiplyMatrices4x4(&inv, &m, &product);
    EXPECT_TRUE(product.IsIdentity(1e-6f));
}

TEST(MatrixInvert, FullInverseOfSingularMatrixFailsWithZeros)
{
    // Column 2 equals column 0.
    Matrix4x4f m = MakeMatrix({1, 2, 3, 4, 0, 1, 0, 1, 1, 2, 3, 4, 5, 0, 0, 1});
    // Prefilled with nonzero values, so the zeros checked below must have been written by the
    // failed call.
    Matrix4x4f out = SampleMatrix();
    EXPECT_FALSE(InvertMatrix4x4Full(m, out));
    for (float v : out.m_Data)
        EXPECT_EQ(0.0f, v);
}

TEST(MatrixInvert, FullInverseInPlace)
{
    Matrix4x4f m = SampleMatrix();
    Matrix4x4f copy = m;
    // Input and output are the same object, so the inverse must not read elements it has already
    // overwritten. The copy keeps the original for the check.
    ASSERT_TRUE(InvertMatrix4x4Full(m, m));
    Matrix4x4f product;
    MultiplyMatrices4x4(&copy, &m, &product);
    EXPECT_TRUE(product.IsIdentity(1e-5f));
}

TEST(MatrixInvert, AffineInverseMatchesFullInverse)
{
    Matrix4x4f m;
    // A translation, rotation and scale leave the bottom row at 0, 0, 0, 1, which is the condition
    // for the affine inverse to agree with the full one.
    m.SetTRS(Vector3f(1, -2, 3), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Vector3f(2, 0.5f, 3));
    Matrix4x4f affine, full;
    ASSERT_TRUE(InvertMatrix3x4(m, affine));
    ASSERT_TRUE(InvertMatrix4x4Full(m, full));
    ExpectNear(affine, full);
}

TEST(MatrixInvert, AffineInverseOfTinyScaleFails)
{
    Matrix4x4f m;
    // The determinant is about 1e-15: not zero, but small enough to count as singular.
    m.SetScale(Vector3f(1e-5f, 1e-5f, 1e-5f));
    m.m_Data[12] = 1.0f;
    Matrix4x4f out = SampleMatrix();
    EXPECT_FALSE(InvertMatrix3x4(m, out));
    for (float v : out.m_Data)
        EXPECT_EQ(0.0f, v);
}

TEST(MatrixInvert, InvertTransposeOfSingularMatrixGivesZeroAndFalse)
{
    // The second triple is twice the first, so the determinant is 0. The matrix is inverted in
    // place, and failure clears it.
    Matrix3x3f m(1, 2, 3, 2, 4, 6, 0, 0, 1);
    EXPECT_FALSE(m.InvertTranspose());
    for (float v : m.m_Data)
        EXPECT_EQ(0.0f, v);

    Matrix3x3f s;
    // For a diagonal matrix the transpose changes nothing, so the result is the reciprocals 1/2,
    // 1/4 and 1/8.
    s.Scale(Vector3f(2, 4, 8));
    ASSERT_TRUE(s.InvertTranspose());
    EXPECT_FLOAT_EQ(0.5f, s.Get(0, 0));
    EXPECT_FLOAT_EQ(0.25f, s.Get(1, 1));
    EXPECT_FLOAT_EQ(0.125f, s.Get(2, 2));
}

TEST(MatrixProduct, VectorKernelMatchesScalarAndAllowsAliasing)
{
    Matrix4x4f a = SampleMatrix();
    Matrix4x4f b;
    b.SetTRS(Vector3f(4, 5, 6), Normalize(Quaternionf(0.3f, -0.2f, 0.1f, 0.8f)), Vector3f(1, 2, 3));
    Matrix4x4f vec, scalar;
    MultiplyMatrices4x4(&a, &b, &vec);
    MultiplyMatrices4x4Scalar(&a, &b, &scalar);
    ExpectNear(vec, scalar, 1e-5f);

    Matrix4x4f aliased = a;
    // The output is also the left operand, so the kernel must have read what it needs of a row
    // before writing over it.
    MultiplyMatrices4x4(&aliased, &b, &aliased);
    ExpectNear(aliased, scalar, 1e-5f);

    // A * B applies B first.
    Vector3f p(1, 2, 3);
    Vector3f viaProduct = vec.MultiplyPoint3(p);
    Vector3f stepwise = a.MultiplyPoint3(b.MultiplyPoint3(p));
    EXPECT_NEAR(stepwise.x, viaProduct.x, 1e-4f);
    EXPECT_NEAR(stepwise.y, viaProduct.y, 1e-4f);
    EXPECT_NEAR(stepwise.z, viaProduct.z, 1e-4f);
}

TEST(MatrixProduct, AffineProductIgnoresRowThree)
{
    Matrix4x4f a, b;
    a.SetTRS(Vector3f(1, 2, 3), Quaternionf::Identity(), Vector3f(2, 2, 2));
    b.SetTranslate(Vector3f(1, 1, 1));
    Matrix4x4f expected;
    MultiplyMatrices4x4(&a, &b, &expected);
    // Index 3 is row 3 of column 0. The expected product was taken before this change, and the
    // comparison covers row 3 of the output too, which must still be 0, 0, 0, 1.
    a.m_Data[3] = 7.0f; // garbage in row 3 must not matter
    Matrix4x4f out;
    MultiplyMatrices3x4(a, b, out);
    ExpectNear(out, expected);
}

TEST(MatrixProduct, TranslateAndScaleComposeOnTheRight)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(2, 3, 4));
    // Translate multiplies on the right, so the offset is applied before the scale: the origin
    // moves to (1, 1, 1) and is then scaled to (2, 3, 4).
    m.Translate(Vector3f(1, 1, 1));
    Vector3f p = m.MultiplyPoint3(Vector3f(0, 0, 0));
    EXPECT_EQ(Vector3f(2, 3, 4), p);

    Matrix4x4f t;
    t.SetTranslate(Vector3f(1, 2, 3));
    // Here the scale acts first: (1, 1, 1) becomes (2, 2, 2), and the translation adds (1, 2, 3).
    t.Scale(Vector3f(2, 2, 2));
    EXPECT_EQ(Vector3f(3, 4, 5), t.MultiplyPoint3(Vector3f(1, 1, 1)));
}

TEST(MatrixProduct, TRInverseUndoesTR)
{
    Quaternionf q = Normalize(Quaternionf(0.2f, 0.4f, -0.1f, 0.7f));
    Matrix4x4f tr, inv, product;
    tr.SetTR(Vector3f(3, -1, 2), q);
    // Takes the forward position and rotation and does the inverting itself, so callers pass the
    // same arguments as to SetTR.
    inv.SetTRInverse(Vector3f(3, -1, 2), q);
    MultiplyMatrices4x4(&tr, &inv, &product);
    EXPECT_TRUE(product.IsIdentity(1e-5f));
}

TEST(MatrixProduct, DeterminantOfScaleAndSwap)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(2, 3, 4));
    EXPECT_FLOAT_EQ(24.0f, m.GetDeterminant());
    // Exchanging the x and y axes mirrors space, which turns the determinant negative while its
    // size stays 1.
    Matrix4x4f swap = MakeMatrix({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_FLOAT_EQ(-1.0f, swap.GetDeterminant());
}

// Rotation and translation must not affect the class. Column lengths after a rotation are only
// close to 1, hence the epsilon. A zero on one axis counts as non-uniform.
TEST(MatrixScale, ClassifiesByColumnLengths)
{
    struct Case
    {
        Vector3f scale;
        int expected;
    } cases[] = {
        {Vector3f(1, 1, 1), kNoScaleTransform},
        {Vector3f(2, 2, 2), kUniformScaleTransform},
        {Vector3f(1, 1, 2), kNonUniformScaleTransform},
        {Vector3f(1, 0, 1), kNonUniformScaleTransform},
        {Vector3f(0.5f, 0.5f, 0.5f), kUniformScaleTransform},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(5, 5, 5), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), c.scale);
        EXPECT_EQ(c.expected, ClassifyMatrixScale(m, 1e-5f)) << c.scale.x << "," << c.scale.y << "," << c.scale.z;
    }
}

TEST(MatrixProjection, PerspectiveElements)
{
    Matrix4x4f m;
    // With near 1 and far 3 the depth terms are -(3 + 1) / (3 - 1) = -2 and -2 * 3 * 1 / (3 - 1) =
    // -3. The -1 in row 3 makes the clip w equal to -z, since the view looks down negative z.
    m.SetPerspective(90.0f, 1.0f, 1.0f, 3.0f);
    EXPECT_NEAR(1.0f, m.Get(0, 0), 1e-6f);
    EXPECT_NEAR(1.0f, m.Get(1, 1), 1e-6f);
    EXPECT_FLOAT_EQ(-2.0f, m.Get(2, 2));
    EXPECT_FLOAT_EQ(-3.0f, m.Get(2, 3));
    EXPECT_FLOAT_EQ(-1.0f, m.Get(3, 2));
    EXPECT_EQ(0.0f, m.Get(3, 3));

    // Near maps to -1 and far to +1.
    float clipNearZ = m.Get(2, 2) * -1.0f + m.Get(2, 3);
    EXPECT_FLOAT_EQ(-1.0f, clipNearZ / 1.0f);
    float clipFarZ = m.Get(2, 2) * -3.0f + m.Get(2, 3);
    EXPECT_FLOAT_EQ(1.0f, clipFarZ / 3.0f);
}

TEST(MatrixProjection, FrustumOfSymmetricBoundsMatchesPerspective)
{
    Matrix4x4f persp, frustum;
    persp.SetPerspective(90.0f, 2.0f, 0.5f, 10.0f);
    // At near 0.5 a 90 degree field of view has half height 0.5 * tan(45) = 0.5, and aspect 2
    // makes the half width 1. The top edge is passed before the bottom one.
    frustum.SetFrustum(-1.0f, 1.0f, 0.5f, -0.5f, 0.5f, 10.0f);
    ExpectNear(persp, frustum, 1e-5f);
}

TEST(MatrixProjection, AdjustDepthRangeOfOrthoTouchesOnlyDepthTerms)
{
    Matrix4x4f m;
    m.SetOrtho(-2, 4, -1, 3, 0.1f, 100.0f);
    Matrix4x4f before = m;
    // The arguments are the old near, the new near and the new far distance. For an orthographic
    // matrix the new terms are -2 / (50 - 1) and -(50 + 1) / (50 - 1), held in elements 10 and 14.
    m.AdjustDepthRange(0.1f, 1.0f, 50.0f);
    for (int i = 0; i < 16; ++i)
    {
        if (i != 10 && i != 14)
        {
            EXPECT_EQ(before.m_Data[i], m.m_Data[i]) << i;
        }
    }
    EXPECT_FLOAT_EQ(-2.0f / 49.0f, m.m_Data[10]);
    EXPECT_FLOAT_EQ(-51.0f / 49.0f, m.m_Data[14]);
}

TEST(MatrixProjection, AdjustDepthRangeOfPerspectiveRebuildsFrustum)
{
    Matrix4x4f m;
    m.SetFrustum(-1.0f, 3.0f, 2.0f, -0.5f, 1.0f, 10.0f);
    // The near plane moves from 1 to 2, so its edges double to keep the same view angles,
    // including the off-centre shift.
    m.AdjustDepthRange(1.0f, 2.0f, 20.0f);
    Matrix4x4f expected;
    expected.SetFrustum(-2.0f, 6.0f, 4.0f, -1.0f, 2.0f, 20.0f);
    ExpectNear(expected, m, 1e-5f);
}

TEST(MatrixLayout, FieldNamesAreRowThenColumn)
{
    // Names give row then column while storage runs by column: "e01" is 0 + 4 * 1 = 4 and "e23" is
    // 2 + 4 * 3 = 14.
    EXPECT_STREQ("e01", GetMatrixFieldName(4));
    EXPECT_STREQ("e10", GetMatrixFieldName(1));
    EXPECT_STREQ("e23", GetMatrixFieldName(14));
    EXPECT_EQ(0, GetMatrixElementOfField(0));
    EXPECT_EQ(4, GetMatrixElementOfField(1)); // "e01" is written second
    EXPECT_EQ(1, GetMatrixElementOfField(4)); // "e10"
    EXPECT_EQ(16u * sizeof(float), sizeof(Matrix4x4f));
}

TEST(MatrixTransform, ArrayTransformsMatchSingleTransforms)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.3f, 0.1f, 0.2f, 0.9f)), Vector3f(1, 2, 3));
    Vector3f in[7];
    for (int i = 0; i < 7; ++i)
        in[i] = Vector3f(float(i), float(i * 2 - 3), 0.5f * float(i));
    Vector3f dirs[7];
    TransformDirections(m, in, dirs, 7);

    // The extra float makes the output stride larger than the input stride, so the two must be
    // stepped separately.
    struct Padded
    {
        Vector3f v;
        float pad;
    } points[7];
    TransformPointsStrided(m, in, sizeof(Vector3f), points, sizeof(Padded), 7);
    Vector3f stridedDirs[7];
    TransformDirectionsStrided(m, in, sizeof(Vector3f), stridedDirs, sizeof(Vector3f), 7);
    for (int i = 0; i < 7; ++i)
    {
        // Directions ignore the matrix's translation, points include it; hence the two different
        // single transforms.
        EXPECT_EQ(m.MultiplyVector3(in[i]), dirs[i]);
        EXPECT_EQ(m.MultiplyVector3(in[i]), stridedDirs[i]);
        EXPECT_EQ(m.MultiplyPoint3(in[i]), points[i].v);
    }
}

TEST(MatrixRotation, QuaternionToMatrixRotatesAboutAxis)
{
    // A quaternion holds the sine and cosine of half the angle, and both are sqrt(0.5) at 45
    // degrees. The turn takes the x axis to the y axis.
    float h = std::sqrt(0.5f);
    Quaternionf q(0.0f, 0.0f, h, h); // 90 degrees about z
    Matrix4x4f m;
    QuaternionToMatrix4x4(q, m);
    Vector3f r = m.MultiplyVector3(Vector3f(1, 0, 0));
    EXPECT_NEAR(0.0f, r.x, 1e-6f);
    EXPECT_NEAR(1.0f, r.y, 1e-6f);
    Matrix3x3f axisAngle;
    // The angle is in radians, here pi / 2, so both constructions describe the same rotation and
    // must agree in all nine elements.
    axisAngle.SetAxisAngle(Vector3f(0, 0, 1), 1.5707964f);
    Matrix3x3f fromQ;
    QuaternionToMatrix3x3(q, fromQ);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(axisAngle.m_Data[i], fromQ.m_Data[i], 1e-6f);
}
