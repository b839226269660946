#include <gtest/gtest.h>

#include "Runtime/Core/Math/Barycentric.h"

namespace
{
// Triangles facing each axis (either way) and a slanted one: the corners
// answer their unit coordinates and an inside point its weights, whichever
// axis the projection drops.
TEST(Barycentric, CornersAndWeightedPointsInEveryOrientation)
{
    const Vector3f triangles[][3] = {
        {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)}, // normal +z
        {Vector3f(0, 0, 0), Vector3f(0, 2, 0), Vector3f(2, 0, 0)}, // normal -z
        {Vector3f(0, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 2)}, // normal +x
        {Vector3f(1, 0, 0), Vector3f(1, 0, 2), Vector3f(3, 0, 0)}, // normal +y
        {Vector3f(0, 0, 1), Vector3f(3, 1, 0), Vector3f(1, 4, 2)}, // slanted
    };
    const float weights[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2f, 0.3f, 0.5f}, {-0.5f, 1.0f, 0.5f}};
    for (const auto& t : triangles)
        for (const auto& w : weights)
        {
            const Vector3f point = t[0] * w[0] + t[1] * w[1] + t[2] * w[2];
            const Vector3f result = CalculateBarycentric(t, point);
            EXPECT_NEAR(result.x, w[0], 1e-5f);
            EXPECT_NEAR(result.y, w[1], 1e-5f);
            EXPECT_NEAR(result.z, w[2], 1e-5f);
        }
}
} // namespace
