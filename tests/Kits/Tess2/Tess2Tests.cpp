#include "Kits/Tess2/Tess2.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
struct Result
{
    std::vector<float> vertices;
    std::vector<int32_t> elements;
    bool ok = false;
};

Result Tessellate(const std::vector<std::vector<float>>& contours)
{
    Tess2Tessellator* tess = Tess2Create();
    EXPECT_NE(tess, nullptr);
    for (const std::vector<float>& contour : contours)
        Tess2AddContour(tess, contour.data(), int32_t(contour.size() / 2));
    Result result;
    result.ok = Tess2Tessellate(tess);
    int32_t vertexCount = 0, triangleCount = 0;
    const float* vertices = Tess2GetVertices(tess, vertexCount);
    const int32_t* elements = Tess2GetElements(tess, triangleCount);
    result.vertices.assign(vertices, vertices + vertexCount * 2);
    result.elements.assign(elements, elements + triangleCount * 3);
    Tess2Delete(tess);
    return result;
}

double TriangleArea(const Result& r, size_t triangle)
{
    const float* a = &r.vertices[size_t(r.elements[triangle * 3]) * 2];
    const float* b = &r.vertices[size_t(r.elements[triangle * 3 + 1]) * 2];
    const float* c = &r.vertices[size_t(r.elements[triangle * 3 + 2]) * 2];
    return 0.5 * ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]));
}
} // namespace

// The test process never makes a GL context: the tessellator works without one.
TEST(Tess2Kit, TessellatesWithoutAnyGLContextIntoCounterClockwiseTriangles)
{
    const std::vector<std::vector<float>> cases[] = {
        {{0, 0, 4, 0, 4, 4, 0, 4}},
        // The same square given clockwise: the winding of the input does not
        // turn the output's.
        {{0, 0, 0, 4, 4, 4, 4, 0}},
    };
    for (const auto& contours : cases)
    {
        const Result r = Tessellate(contours);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.elements.size(), 6u);
        // The vertices are the inputs in order.
        EXPECT_EQ(r.vertices, contours[0]);
        double sum = 0.0;
        for (size_t t = 0; t < 2; ++t)
        {
            EXPECT_GT(TriangleArea(r, t), 0.0) << "triangle " << t;
            sum += TriangleArea(r, t);
        }
        EXPECT_DOUBLE_EQ(sum, 16.0);
    }
}

TEST(Tess2Kit, HoleIsLeftOutAndCrossingsAddVerticesAfterTheInputs)
{
    // An outer square (CCW) with a square hole (CW): non-zero winding leaves
    // the hole empty.
    const Result ring = Tessellate({{0, 0, 10, 0, 10, 10, 0, 10}, {3, 3, 3, 7, 7, 7, 7, 3}});
    ASSERT_TRUE(ring.ok);
    double sum = 0.0;
    for (size_t t = 0; t < ring.elements.size() / 3; ++t)
    {
        EXPECT_GT(TriangleArea(ring, t), 0.0);
        sum += TriangleArea(ring, t);
    }
    EXPECT_NEAR(sum, 100.0 - 16.0, 1e-4);
    EXPECT_EQ(ring.vertices.size(), 16u);

    // A bow tie crosses itself at (1, 1): one combined vertex, index 4.
    const Result bowTie = Tessellate({{0, 0, 2, 2, 2, 0, 0, 2}});
    ASSERT_TRUE(bowTie.ok);
    ASSERT_EQ(bowTie.vertices.size(), 10u);
    EXPECT_FLOAT_EQ(bowTie.vertices[8], 1.0f);
    EXPECT_FLOAT_EQ(bowTie.vertices[9], 1.0f);
    ASSERT_EQ(bowTie.elements.size(), 6u);
    for (size_t t = 0; t < 2; ++t)
        EXPECT_NEAR(TriangleArea(bowTie, t), 1.0, 1e-5);
}

TEST(Tess2Kit, NothingToTessellateGivesAnEmptyResult)
{
    const Result none = Tessellate({});
    EXPECT_TRUE(none.vertices.empty());
    EXPECT_TRUE(none.elements.empty());
    // A degenerate contour (all points on a line) has no area.
    const Result line = Tessellate({{0, 0, 1, 0, 2, 0}});
    EXPECT_TRUE(line.elements.empty());
}

TEST(Tess2Kit, ATessellatorErrorGivesAnEmptyResult)
{
    // A coordinate beyond the tessellator's range makes it report an error.
    const float inf = std::numeric_limits<float>::infinity();
    const Result r = Tessellate({{0, 0, inf, 0, 4, 4, 0, 4}});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.vertices.empty());
    EXPECT_TRUE(r.elements.empty());
    // The tessellator works again afterwards.
    EXPECT_EQ(Tessellate({{0, 0, 4, 0, 4, 4}}).elements.size(), 3u);
}

TEST(Tess2Kit, TrianglesOfNoAreaAlongCollinearPointsAreDropped)
{
    // A notch on the right side leaves collinear points on x = 52, where the
    // tessellator makes triangles of no area; what is handed out covers the
    // outline exactly with positive triangles.
    const std::vector<float> outline = {40, 20, 52, 24, 52, 26, 53, 27, 53, 36, 52, 37, 52, 39, 40, 44};
    const Result r = Tessellate({outline});
    ASSERT_TRUE(r.ok);
    double sum = 0.0, expected = 0.0;
    for (size_t t = 0; t < r.elements.size() / 3; ++t)
    {
        EXPECT_GT(TriangleArea(r, t), 0.0) << "triangle " << t;
        sum += TriangleArea(r, t);
    }
    for (size_t i = 0; i < outline.size(); i += 2)
    {
        const size_t j = (i + 2) % outline.size();
        expected += 0.5 * (double(outline[i]) * outline[j + 1] - double(outline[j]) * outline[i + 1]);
    }
    EXPECT_NEAR(sum, expected, 1e-4);
}
