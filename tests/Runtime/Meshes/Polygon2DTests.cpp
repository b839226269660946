/*
 * Checks how Polygon2D keeps its list of paths: the default square, changes to the path count,
 * which indices SetPath accepts, generated regular polygons and the clearing of non-finite points.
 * Each test builds its own polygon and compares whole paths through ExpectPath, or single points
 * where a wider tolerance is needed. Refused calls are seen through the captured log.
 */
#include "Runtime/Meshes/Polygon2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/Support/LogCapture.h"

namespace
{
// A size mismatch leaves only this helper, before the loop could index past the path's end; the
// calling test goes on.
void ExpectPath(const Polygon2D::TPath& path, std::initializer_list<Vector2f> expected)
{
    ASSERT_EQ(path.size(), expected.size());
    size_t i = 0;
    for (const Vector2f& point : expected)
    {
        EXPECT_NEAR(path[Polygon2D::TPath::size_type(i)].x, point.x, 1e-6f) << "point " << i;
        EXPECT_NEAR(path[Polygon2D::TPath::size_type(i)].y, point.y, 1e-6f) << "point " << i;
        ++i;
    }
}
} // namespace

TEST(Polygon2D, NewAndResetPolygonIsTheSide2Square)
{
    Polygon2D polygon;
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    ExpectPath(polygon.GetPath(0), {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    // Gives Reset surplus paths to remove, not just points to restore.
    polygon.SetPathCount(3);
    polygon.Reset();
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    ExpectPath(polygon.GetPath(0), {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
}

TEST(Polygon2D, PathCountAndSetPathIndexRule)
{
    Polygon2D polygon;
    // Drops the default square first, so both paths made by the next call are new and empty.
    polygon.SetPathCount(0);
    polygon.SetPathCount(2);
    ASSERT_EQ(polygon.GetPathCount(), 2u);
    EXPECT_EQ(polygon.GetPath(0).size(), 0u);
    EXPECT_EQ(polygon.GetPath(1).size(), 0u);

    const Vector2f points[] = {{1, 2}, {3, 4}, {5, 6}};
    LogCapture log;
    polygon.SetPath(3, points, 3);
    polygon.SetPath(-1, points, 3);
    EXPECT_EQ(log.Count("Failed setting path. Index is out of bounds."), 2);
    EXPECT_EQ(polygon.GetTotalPointCount(), 0u);

    polygon.SetPath(1, points, 3);
    ExpectPath(polygon.GetPath(1), {{1, 2}, {3, 4}, {5, 6}});

    // Index 0 of an empty polygon makes its one path.
    polygon.Clear();
    polygon.SetPath(0, points, 2);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    ExpectPath(polygon.GetPath(0), {{1, 2}, {3, 4}});
    // Still the two messages from before: setting index 0 after Clear logged nothing.
    EXPECT_EQ(log.Count("Failed setting path"), 2);

    // SetPoints has to replace all four paths with a single one.
    polygon.SetPathCount(4);
    polygon.SetPoints(points, 3);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    ExpectPath(polygon.GetPath(0), {{1, 2}, {3, 4}, {5, 6}});
}

TEST(Polygon2D, RegularPolygonStartsAboveTheOffsetAndTurnsCounterClockwise)
{
    Polygon2D polygon;
    polygon.GenerateRegularPolygon(4, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    // Corner k lies at (-sin, cos) of k quarter turns, so k = 1 gives (-1, 0).
    ExpectPath(polygon.GetPath(0), {{0, 1}, {-1, 0}, {0, -1}, {1, 0}});

    // Unequal scales and an offset show a swapped axis: corner 1, at 120°, is about (10 - 0.866 *
    // 2, 20 - 0.5 * 3) = (8.268, 18.5).
    polygon.GenerateRegularPolygon(3, Vector2f(2, 3), Vector2f(10, 20));
    const Polygon2D::TPath& path = polygon.GetPath(0);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_NEAR(path[0].x, 10.0f, 1e-5f);
    EXPECT_NEAR(path[0].y, 23.0f, 1e-5f);
    EXPECT_NEAR(path[1].x, 10.0f - std::sin(6.2831855f / 3) * 2, 1e-5f);
    EXPECT_NEAR(path[1].y, 20.0f + std::cos(6.2831855f / 3) * 3, 1e-5f);
}

TEST(Polygon2D, NonFinitePointsBecomeTheOrigin)
{
    const float inf = std::numeric_limits<float>::infinity();
    // One bad component clears the whole point: (NaN, 3) becomes (0, 0), not (0, 3), and the point
    // count stays at four.
    const Vector2f points[] = {{std::nanf(""), 3}, {inf, 1}, {2, -inf}, {4, 5}};
    Polygon2D polygon;
    polygon.SetPath(0, points, 4);
    polygon.ClearNonFinitePoints();
    ExpectPath(polygon.GetPath(0), {{0, 0}, {0, 0}, {0, 0}, {4, 5}});
}
