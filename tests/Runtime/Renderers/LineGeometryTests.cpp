// The ribbon builder and its vertex count: exact counts for every shape,
// the positions and texture coordinates of the example lines, degenerate
// input, and that a build writes exactly the counted vertices.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Renderers/LineParameters.h"

namespace
{
struct OwnedParameters
{
    LineParameters* record = ORVEX_NEW(LineParameters, kMemTempAlloc, kMemTempAlloc);
    ~OwnedParameters() { LineParameters::Release(record); }
    LineParameters* operator->() { return record; }
};

// Builds into a buffer with room for the count and 4 guard vertices after
// it; fails when the guard is touched.
std::vector<LineVertex> Build(const LineParameters& params, const std::vector<Vector3f>& points, bool loop,
                              bool swap = false)
{
    const int32_t n = int32_t(points.size()) + (loop ? 1 : 0);
    const int64_t count = ComputeLineVertexCount(n, params.numCornerVertices, params.numCapVertices, loop);
    std::vector<LineVertex> out(size_t(count) + 4);
    std::memset(out.data(), 0xCD, out.size() * sizeof(LineVertex));
    LineStripInput input;
    input.output = out.data();
    input.parameters = &params;
    input.points = points.data();
    input.pointCount = n;
    input.loop = loop;
    input.swapColorBytes = swap;
    input.inputMatrix.SetIdentity();
    input.outputMatrix.SetIdentity();
    BuildLineStrip(input);
    const uint8_t* guard = reinterpret_cast<const uint8_t*>(out.data() + count);
    for (size_t i = 0; i < 4 * sizeof(LineVertex); ++i)
        EXPECT_EQ(guard[i], 0xCD) << "wrote past the counted vertices";
    out.resize(size_t(count));
    return out;
}

void ExpectAt(const LineVertex& v, float x, float y, float z, float u, float vv)
{
    EXPECT_NEAR(v.position.x, x, 1e-5f);
    EXPECT_NEAR(v.position.y, y, 1e-5f);
    EXPECT_NEAR(v.position.z, z, 1e-5f);
    EXPECT_NEAR(v.u, u, 1e-5f);
    EXPECT_FLOAT_EQ(v.v, vv);
}
} // namespace

TEST(LineVertexCount, ShapesCountsAndClamps)
{
    struct Case
    {
        int32_t n, corners, caps;
        bool loop;
        int64_t expected;
    } cases[] = {
        {2, 0, 0, false, 4},
        {2, 0, 3, false, 24},
        {5, 2, 0, true, 26},    // a loop of 4 points
        {5, 2, 7, true, 26},    // caps are ignored on loops
        {4, 0, 5, true, 8},     // a loop of 3 points with caps
        {3, 200, 0, false, 6 + 180}, // corners clamp to 90
        {3, -4, -4, false, 6},
        {1, 5, 5, false, 0},
        {0, 0, 0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeLineVertexCount(c.n, c.corners, c.caps, c.loop), c.expected)
            << c.n << " " << c.corners << " " << c.caps << " " << c.loop;
    // 64 bits: the largest point count with 90 corners does not wrap.
    EXPECT_EQ(ComputeLineVertexCount(0x7FFFFFFF, 90, 90, false),
              2 * int64_t(0x7FFFFFFF) + 180 * (int64_t(0x7FFFFFFF) - 2) + 4 * 90 + 8);
    EXPECT_GT(ComputeLineVertexCount(0x7FFFFFFF, 90, 90, false), kLineMaxVertexCount);
}

TEST(LineStrip, TwoPointsInLocalAlignment)
{
    OwnedParameters params;
    params->alignment = kLineAlignmentLocal;
    params->widthMultiplier = 2.0f;
    const std::vector<LineVertex> v = Build(*params.record, {Vector3f(0, 0, 0), Vector3f(10, 0, 0)}, false);
    ASSERT_EQ(v.size(), 4u);
    // d = p0 - p1 = (-10, 0): N = (0, 1); h = 1.
    ExpectAt(v[0], 0, -1, 0, 0, 1);
    ExpectAt(v[1], 0, 1, 0, 0, 0);
    ExpectAt(v[2], 10, -1, 0, 1, 1);
    ExpectAt(v[3], 10, 1, 0, 1, 0);
    EXPECT_EQ(v[0].color, ColorRGBA32(255, 255, 255, 255));

    params->textureMode = kLineTextureTile;
    const std::vector<LineVertex> tiled = Build(*params.record, {Vector3f(0, 0, 0), Vector3f(10, 0, 0)}, false);
    EXPECT_NEAR(tiled[3].u, 10.0f, 1e-4f);
    params->textureMode = 7;
    EXPECT_NEAR(Build(*params.record, {Vector3f(0, 0, 0), Vector3f(10, 0, 0)}, false)[3].u, 1.0f, 1e-6f);
}

TEST(LineStrip, CollinearTurnedAndCoincidentPoints)
{
    OwnedParameters params;
    params->alignment = kLineAlignmentLocal;
    // The middle pair of a straight line lies at p ± N h.
    const std::vector<LineVertex> straight =
        Build(*params.record, {Vector3f(0, 0, 0), Vector3f(5, 0, 0), Vector3f(10, 0, 0)}, false);
    ASSERT_EQ(straight.size(), 6u);
    ExpectAt(straight[2], 5, -0.5f, 0, 0.5f, 1);
    ExpectAt(straight[3], 5, 0.5f, 0, 0.5f, 0);

    // A full turn back takes the incoming normal and stays within 4 half
    // widths.
    const std::vector<LineVertex> back =
        Build(*params.record, {Vector3f(0, 0, 0), Vector3f(5, 0, 0), Vector3f(0, 0, 0)}, false);
    ASSERT_EQ(back.size(), 6u);
    for (int i : {2, 3})
        EXPECT_LE(std::hypot(back[i].position.x - 5.0f, back[i].position.y), 4 * 0.5f + 1e-5f);
    ExpectAt(back[2], 5, -0.5f, 0, 0.5f, 1);

    // Coincident points: direction (1, 0, 0), t 0 everywhere.
    const std::vector<LineVertex> same = Build(*params.record, {Vector3f(1, 1, 0), Vector3f(1, 1, 0)}, false);
    ExpectAt(same[0], 1, 1.5f, 0, 0, 1);
    ExpectAt(same[3], 1, 0.5f, 0, 0, 0);
}

TEST(LineStrip, CapsCornersAndLoopsWriteTheirCounts)
{
    OwnedParameters params;
    for (int32_t alignment : {0, 1})
        for (int32_t corners : {0, 1, 4, 200, -3})
            for (int32_t caps : {0, 3, 91})
                for (bool loop : {false, true})
                {
                    params->alignment = alignment;
                    params->numCornerVertices = corners;
                    params->numCapVertices = caps;
                    const std::vector<Vector3f> points = {Vector3f(0, 0, 5), Vector3f(3, 1, 5), Vector3f(3, 4, 5),
                                                          Vector3f(0, 4, 5)};
                    const std::vector<LineVertex> v = Build(*params.record, points, loop);
                    for (const LineVertex& vertex : v)
                        ASSERT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y));
                }
    // The cap rim runs round the far side: its middle vertex is half a width
    // beyond the end point.
    params->alignment = kLineAlignmentLocal;
    params->numCornerVertices = 0;
    params->numCapVertices = 3;
    const std::vector<LineVertex> capped = Build(*params.record, {Vector3f(0, 0, 0), Vector3f(10, 0, 0)}, false);
    ASSERT_EQ(capped.size(), 24u);
    float farthest = 0.0f;
    for (const LineVertex& v : capped)
        farthest = std::fmax(farthest, v.position.x);
    EXPECT_NEAR(farthest, 10.5f, 1e-5f);
}

TEST(LineStrip, ColoursFollowTheGradientAndTheDeviceByteOrder)
{
    OwnedParameters params;
    params->alignment = kLineAlignmentLocal;
    params->SetStartColor(ColorRGBAf(1, 0, 0, 1));
    params->SetEndColor(ColorRGBAf(0, 0, 1, 0));
    const std::vector<Vector3f> points = {Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    const std::vector<LineVertex> plain = Build(*params.record, points, false);
    EXPECT_EQ(plain[0].color, ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(plain[3].color, ColorRGBA32(0, 0, 255, 0));
    const std::vector<LineVertex> swapped = Build(*params.record, points, false, true);
    EXPECT_EQ(swapped[0].color, ColorRGBA32(0, 0, 255, 255));
    // Stepped: every sample takes the first key at or after it.
    params->colorGradient.m_Mode = kGradientModeFixed;
    EXPECT_EQ(Build(*params.record, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)}, false)[2].color,
              ColorRGBA32(0, 0, 255, 0));
}

TEST(LineMiter, NearlyStraightBlendsAndSharpCornersAreCut)
{
    const float a[2] = {0.0f, -1.0f};
    float out[2];
    ComputeMiterOffset(a, a, out);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], -1.0f);
    // A right angle: the corner of the two tangents, (1, -1).
    const float b[2] = {1.0f, 0.0f};
    ComputeMiterOffset(a, b, out);
    EXPECT_NEAR(out[0], 1.0f, 1e-4f);
    EXPECT_NEAR(out[1], -1.0f, 1e-4f);
    // A sharp corner is at most 4 long.
    const float c[2] = {0.99f, 0.141067f};
    ComputeMiterOffset(a, c, out);
    EXPECT_LE(std::hypot(out[0], out[1]), 4.0f + 1e-5f);
    float zx = 0.0f, zy = 0.0f;
    NormalizeLine2D(zx, zy);
    EXPECT_EQ(zx, 0.0f);
    EXPECT_EQ(zy, 0.0f);
}
