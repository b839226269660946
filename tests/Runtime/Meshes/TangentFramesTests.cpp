/*
 * Checks tangent generation in its two steps. AccumulateTriangleTangents turns one triangle's
 * positions and texture coordinates into a tangent and a binormal per corner, and
 * FinalizeVertexTangent turns such a sum plus a normal into a unit tangent with a handedness sign
 * in w. The last test feeds a corner from the first step into the second; the others examine one
 * step alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Meshes/TangentFrames.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct Triangle
{
    Vector3f positions[3];
    Vector2f uvs[3];
};

// The unit right triangle in the z = 0 plane.
Triangle RightTriangle(float uScale, float vScale)
{
    return {{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
            {Vector2f(0, 0), Vector2f(uScale, 0), Vector2f(0, vScale)}};
}

TEST(TangentFrames, CornersGetTheTangentWeightedByAngleAndTextureArea)
{
    const struct
    {
        const char* name;
        float uScale;
        float vScale;
        double weight; // |det| of the mapping
    } cases[] = {{"unit mapping", 1, 1, 1.0}, {"half-size mapping", 0.5f, 0.5f, 0.25}, {"stretched", 2, 1, 2.0}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        const Triangle triangle = RightTriangle(row.uScale, row.vScale);
        TangentAccumulator corners[3];
        AccumulateTriangleTangents(triangle.positions, triangle.uvs, corners);
        // The right angle is at corner 0 and the other two are 45 degrees, so the half-size
        // mapping expects pi/2 * 0.25, about 0.393, at corner 0.
        const double angles[3] = {kPi / 2, kPi / 4, kPi / 4};
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(corners[k].tangent[0], angles[k] * row.weight, 1e-12) << k;
            EXPECT_EQ(corners[k].tangent[1], 0.0) << k;
            EXPECT_NEAR(corners[k].binormal[1], angles[k] * row.weight, 1e-12) << k;
            EXPECT_EQ(corners[k].binormal[0], 0.0) << k;
        }
    }
}

TEST(TangentFrames, CollinearTextureCoordinatesContributeNothing)
{
    Triangle triangle = RightTriangle(1, 1);
    // All three v values are now 0, so the determinant of the mapping is 1 * 0 - 2 * 0 = 0 and no
    // direction can be solved for.
    triangle.uvs[2] = Vector2f(2, 0);
    TangentAccumulator corners[3];
    corners[1].tangent[0] = 5.0; // overwritten, not added to
    AccumulateTriangleTangents(triangle.positions, triangle.uvs, corners);
    for (const TangentAccumulator& corner : corners)
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(corner.tangent[i], 0.0);
            EXPECT_EQ(corner.binormal[i], 0.0);
        }
}

TEST(TangentFrames, FinishedTangentsAreOrthogonalToTheNormalWithTheirHandedness)
{
    const struct
    {
        const char* name;
        TangentAccumulator sum;
        Vector3f normal;
        // w tells whether cross(normal, tangent) agrees with the binormal. In the mirrored row z
        // cross x is +y while the binormal is -3 y, hence -1. With n = y the fallback axes are x
        // and z, and y cross x is -z, so w is -1 there too.
        Vector4f expected;
    } cases[] = {
        {"plain", {{2, 0, 0}, {0, 3, 0}}, Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1)},
        {"mirrored", {{2, 0, 0}, {0, -3, 0}}, Vector3f(0, 0, 1), Vector4f(1, 0, 0, -1)},
        {"tilted toward the normal", {{1, 0, 1}, {0, 1, 0}}, Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1)},
        // No usable tangent: the axes least aligned with n (y before x before z).
        {"tangent along the normal", {{0, 0, 5}, {0, 0, 0}}, Vector3f(0, 0, 1), Vector4f(0, 1, 0, -1)},
        {"nothing accumulated, n = x", {}, Vector3f(1, 0, 0), Vector4f(0, 1, 0, 1)},
        {"nothing accumulated, n = y", {}, Vector3f(0, 1, 0), Vector4f(1, 0, 0, -1)},
        // A binormal along the tangent leaves no frame: the axes again.
        {"binormal along the tangent", {{1, 0, 0}, {1, 0, 0}}, Vector3f(0, 0, 1), Vector4f(0, 1, 0, -1)},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        const Vector4f tangent = FinalizeVertexTangent(row.sum, row.normal);
        EXPECT_NEAR(tangent.x, row.expected.x, 1e-6);
        EXPECT_NEAR(tangent.y, row.expected.y, 1e-6);
        EXPECT_NEAR(tangent.z, row.expected.z, 1e-6);
        EXPECT_EQ(tangent.w, row.expected.w);
    }
}

TEST(TangentFrames, AMirroredTriangleEndsWithNegativeW)
{
    // Negating u turns the tangent to -x while the binormal stays +y. z cross -x is -y, opposite
    // to it, so w becomes -1 and uScale serves as the expected value of both x and w.
    for (const float uScale : {1.0f, -1.0f})
    {
        const Triangle triangle = RightTriangle(uScale, 1);
        TangentAccumulator corners[3];
        AccumulateTriangleTangents(triangle.positions, triangle.uvs, corners);
        const Vector4f tangent = FinalizeVertexTangent(corners[0], Vector3f(0, 0, 1));
        EXPECT_NEAR(tangent.x, uScale, 1e-6);
        EXPECT_EQ(tangent.w, uScale);
    }
}
} // namespace
