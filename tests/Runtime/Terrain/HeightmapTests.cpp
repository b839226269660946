// The heightmap: resolutions and sizes with what their setters re-create,
// rebuild and notify, sample quantisation, the interpolation triangles, Sobel
// normals, patch bounds, errors and min/max with delayed edits, lookups
// across neighbouring terrains, patch vertices into strided streams, and the
// physics height field through the query slot.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Support/LogCapture.h"
#include "tests/Runtime/Core/Log/LogTestSupport.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

// The largest raw sample, which stands for a height of 1.0. A raw value becomes world units when
// multiplied by size.y / kTop.
constexpr float kTop = 32766.0f;

class HeightmapTest : public TerrainFixture
{
protected:
    // Raw samples from a function of (x, y).
    template<class Raw>
    static void Fill(Heightmap& heightmap, Raw raw)
    {
        const int32_t side = heightmap.GetWidth();
        std::vector<float> values(size_t(side) * size_t(side));
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                values[size_t(y) * size_t(side) + size_t(x)] = float(raw(x, y)) / kTop;
        heightmap.SetHeights(0, 0, side, side, values.data(), false);
    }
    // Writes one sample through the public setter. Its scaling and rounding undo the division by
    // kTop, so whole raw values from 0 to 32766 come back unchanged. With delay set, the errors of
    // the patches around the sample are only marked as out of date.
    static void SetRaw(Heightmap& heightmap, int32_t x, int32_t y, int32_t raw, bool delay = false)
    {
        const float value = float(raw) / kTop;
        heightmap.SetHeights(x, y, 1, 1, &value, delay);
    }
    // A null result drives the out-of-memory branches without using up any memory, and as nothing
    // is handed out there is nothing to release.
    static void* RefuseAllocation(size_t) { return nullptr; }
    static void ReleaseNothing(void*) {}
};

TEST_F(HeightmapTest, ResolutionsGiveTheirSidesAndLevels)
{
    // A side is 16 * 2^levels + 1 with at least one level, and a resolution between two sides goes
    // up: 100 gives 129 with 3 levels since 128 / 16 = 8, while 0 and 17 both end at 33.
    struct Case
    {
        int32_t resolution, side, levels;
    } cases[] = {{513, 513, 5}, {65, 65, 2}, {100, 129, 3}, {0, 33, 1}, {17, 33, 1}, {4097, 4097, 8}};
    TerrainData* terrain = Make<TerrainData>();
    Heightmap& heightmap = terrain->GetHeightmap();
    for (const Case& c : cases)
    {
        EXPECT_EQ(Heightmap::GetAdjustedSize(c.resolution), c.side) << c.resolution;
        heightmap.SetResolution(c.resolution);
        EXPECT_EQ(heightmap.GetWidth(), c.side) << c.resolution;
        EXPECT_EQ(heightmap.GetHeight(), c.side) << c.resolution;
        EXPECT_EQ(heightmap.GetLevels(), c.levels) << c.resolution;
        EXPECT_EQ(heightmap.GetSamples().size(), uint32_t(c.side * c.side)) << c.resolution;
        int32_t patches = 0;
        for (int32_t level = 0; level <= c.levels; ++level)
            patches += (1 << (c.levels - level)) * (1 << (c.levels - level));
        EXPECT_EQ(heightmap.GetPatchCount(), patches) << c.resolution;
        EXPECT_EQ(heightmap.GetPrecomputedErrors().size(), uint32_t(patches)) << c.resolution;
        EXPECT_EQ(heightmap.GetMinMaxPatchHeights().size(), uint32_t(2 * patches)) << c.resolution;
    }
}

TEST_F(HeightmapTest, SettersRecreateTheFieldRebuildCollidersAndNotify)
{
    RecordingPhysicsQueries& physics = InstallPhysics();
    TerrainData* terrain = MakeTerrain();
    MakeUser(*terrain);
    Heightmap& heightmap = terrain->GetHeightmap();
    heightmap.CreatePhysicsHeightField();
    RecordingColliderLink collider("collider");
    heightmap.AddCollider(collider);
    const float half = 0.5f;
    // The cases run in order on one heightmap: the second thickness of 3 changes nothing only
    // because the first was applied just before. A recreated field comes before the collider
    // rebuild that uses it, and the message to the users comes last.
    struct Case
    {
        const char* what;
        void (*change)(Heightmap&, const float*);
        std::vector<std::string> events;
    } cases[] = {
        {"resolution",
         [](Heightmap& h, const float*) { h.SetResolution(65); },
         {"height field", "collider rebuild", "message 1"}},
        {"size",
         [](Heightmap& h, const float*) { h.SetSize(Vector3f(64, 5, 64)); },
         {"height field", "collider rebuild", "message 1"}},
        {"thickness", [](Heightmap& h, const float*) { h.SetThickness(3.0f); }, {"height field", "collider rebuild"}},
        {"the same thickness", [](Heightmap& h, const float*) { h.SetThickness(3.0f); }, {}},
        {"heights",
         [](Heightmap& h, const float* v) { h.SetHeights(2, 3, 1, 1, v, false); },
         {"collider modified", "message 1"}},
        {"heights, delayed",
         [](Heightmap& h, const float* v) { h.SetHeights(2, 3, 1, 1, v, true); },
         {"collider modified", "message 4"}},
    };
    for (const Case& c : cases)
    {
        Events().clear();
        c.change(heightmap, &half);
        EXPECT_EQ(Events(), c.events) << c.what;
    }
    // Resolution, size and the changed thickness each released the field they replaced; the equal
    // thickness and both height edits left it in place.
    EXPECT_EQ(physics.released, 3);
    EXPECT_FLOAT_EQ(heightmap.GetScale().x, 1.0f);
    EXPECT_FLOAT_EQ(heightmap.GetSize().z, 64.0f);
    EXPECT_EQ(physics.created.back().desc.thickness, -3.0f);
    // The link is a local object, so it is taken off the heightmap before it goes out of scope.
    heightmap.RemoveCollider(collider);
}

TEST_F(HeightmapTest, HeightsRoundAndClampToTheSixteenBitRange)
{
    TerrainData* terrain = MakeTerrain();
    Heightmap& heightmap = terrain->GetHeightmap();
    // A height is scaled by 32766, has 0.5 added and is floored: 0.25 gives 8191.5 and then 8192.
    // Values outside 0 to 1 clamp to the ends, and NaN lands on 0.
    struct Case
    {
        float written;
        int32_t stored;
    } cases[] = {{1.0f, 32766}, {1.5f, 32766}, {-0.5f, 0}, {0.25f, 8192}, {std::nanf(""), 0}};
    for (const Case& c : cases)
    {
        heightmap.SetHeights(4, 5, 1, 1, &c.written, false);
        EXPECT_EQ(heightmap.GetRawHeight(4, 5), c.stored) << c.written;
        float read = -1.0f;
        heightmap.GetHeights(4, 5, 1, 1, &read);
        EXPECT_EQ(read, float(c.stored) * (1.0f / kTop)) << c.written;
    }
    float one = 0.0f;
    heightmap.SetHeights(4, 5, 1, 1, &cases[0].written, false);
    heightmap.GetHeights(4, 5, 1, 1, &one);
    EXPECT_EQ(one, 1.0f);
    // A base before the grid writes the first sample, never before the array.
    const float value = 0.5f;
    heightmap.SetHeights(-5, 0, 1, 1, &value, false);
    EXPECT_EQ(heightmap.GetRawHeight(0, 0), 16383);
}

TEST_F(HeightmapTest, InterpolationTakesTheTriangleOnEachSideOfTheDiagonal)
{
    TerrainData* terrain = MakeTerrain(33, Vector3f(32, 10, 32));
    Heightmap& heightmap = terrain->GetHeightmap();
    // Four corners that do not lie in one plane tell the two triangles and a bilinear blend apart:
    // at (0.75, 0.25) the triangle gives 3750 raw, a bilinear blend would give 3687.5.
    SetRaw(heightmap, 3, 4, 1000);
    SetRaw(heightmap, 4, 4, 3000);
    SetRaw(heightmap, 3, 5, 5000);
    SetRaw(heightmap, 4, 5, 8000);
    SetRaw(heightmap, 32, 32, 12345);
    const float k = 10.0f / kTop;
    const float h00 = 1000 * k, h10 = 3000 * k, h01 = 5000 * k, h11 = 8000 * k;
    // With a along x and b along y, a > b walks from h00 over h10 to h11, otherwise over h01. For
    // (0.25, 0.75) this is 1000 + 4000 * 0.75 + 3000 * 0.25 = 4750 raw; on the diagonal itself
    // both ways give 4500.
    struct Case
    {
        float a, b, expected;
    } cases[] = {
        {0.75f, 0.25f, h00 + (h10 - h00) * 0.75f + (h11 - h10) * 0.25f},
        {0.25f, 0.75f, h00 + (h01 - h00) * 0.75f + (h11 - h01) * 0.25f},
        {0.5f, 0.5f, h00 + (h01 - h00) * 0.5f + (h11 - h01) * 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(heightmap.GetInterpolatedHeight((3 + c.a) / 32, (4 + c.b) / 32), c.expected, 1e-4f) << c.a;
    // The far corner has no cell beyond it, so the lookup must settle on the last sample instead
    // of reading past the grid.
    EXPECT_EQ(heightmap.GetInterpolatedHeight(1, 1), 12345 * k);
    EXPECT_EQ(heightmap.GetInterpolatedHeight(std::nanf(""), 0), heightmap.GetHeight(0, 0));
}

TEST_F(HeightmapTest, SobelNormalsAndFlatBounds)
{
    TerrainData* terrain = MakeTerrain(33, Vector3f(64, 20, 32));
    Heightmap& heightmap = terrain->GetHeightmap();
    // The patch at the top level spans the whole terrain, so centre and extents are half its size:
    // 32 along x from 64, 16 along z from 32. On flat ground the height extent is 0.0001, which
    // keeps the box from having zero thickness.
    const AABB flat = heightmap.GetPatchBounds(0, 0, heightmap.GetLevels());
    EXPECT_EQ(flat.m_Extent.y, 0.0001f);
    EXPECT_EQ(flat.m_Center.x, 32.0f);
    EXPECT_EQ(flat.m_Extent.z, 16.0f);
    EXPECT_EQ(heightmap.GetSteepness(0.5f, 0.5f), 0.0f);

    // Rising 100 per sample along x: world k per step of scale.x = 2.
    Fill(heightmap, [](int32_t x, int32_t) { return 100 * x; });
    const float k = 100 * 20 / kTop;
    // Inside, the slope is the rise k over the spacing of 2. At x = 0 the edge sample takes the
    // place of the missing left neighbour, so the difference spans one step while the divisor
    // still counts two, which halves the slope to k / 4.
    const Vector3f inside = Normalize(Vector3f(-k / 2, 1, 0));
    const Vector3f edge = Normalize(Vector3f(-k / 4, 1, 0));
    for (const auto& [x, expected] : {std::pair{10, inside}, std::pair{0, edge}})
    {
        const Vector3f normal = heightmap.ComputeNormalAtSample(x, 7);
        EXPECT_NEAR(normal.x, expected.x, 1e-6f) << x;
        EXPECT_NEAR(normal.y, expected.y, 1e-6f) << x;
        EXPECT_EQ(normal.z, 0.0f) << x;
    }
    EXPECT_NEAR(heightmap.GetInterpolatedNormal(0.5f, 0.5f).x, inside.x, 1e-6f);
    EXPECT_NEAR(heightmap.GetSteepness(0.5f, 0.5f), std::acos(inside.y) * 180 / 3.1415927f, 1e-3f);
    const AABB sloped = heightmap.GetPatchBounds(0, 0, 0);
    EXPECT_NEAR(sloped.m_Center.y, 1600 * 20 / kTop / 2, 1e-5f);
}

TEST_F(HeightmapTest, PatchErrorsFollowTheCoarseCellPrediction)
{
    TerrainData* terrain = MakeTerrain(65);
    Heightmap& heightmap = terrain->GetHeightmap();
    Fill(heightmap, [](int32_t x, int32_t y) { return 50 * x + 30 * y; });
    for (float error : heightmap.GetPrecomputedErrors())
        EXPECT_EQ(error, 0.0f);

    // The spike sits on odd coordinates, off the grid of step 2, so the coarse cells around it
    // predict zero and miss it by its full height. Level 0 skips no samples and has no error; at
    // level 1 only patch (0, 0), covering samples 0 to 32, contains it.
    Fill(heightmap, [](int32_t x, int32_t y) { return x == 5 && y == 9 ? 3000 : 0; });
    const float raised = 3000 / kTop;
    EXPECT_EQ(heightmap.GetPatchError(0, 0, 0), 0.0f);
    EXPECT_EQ(heightmap.GetPatchError(0, 0, 1), raised);
    EXPECT_EQ(heightmap.GetPatchError(1, 0, 1), 0.0f);
    EXPECT_EQ(heightmap.GetPatchError(0, 1, 1), 0.0f);
    EXPECT_EQ(heightmap.GetPatchError(1, 1, 1), 0.0f);
    EXPECT_EQ(heightmap.GetPatchError(0, 0, 2), raised);
    EXPECT_EQ(heightmap.ComputePatchError(0, 0, 1), raised);
    const dynamic_array<float>& minMax = heightmap.GetMinMaxPatchHeights();
    const uint32_t root = uint32_t(heightmap.GetPatchIndex(0, 0, 2));
    EXPECT_EQ(minMax[2 * root], 0.0f);
    EXPECT_EQ(minMax[2 * root + 1], raised);
}

TEST_F(HeightmapTest, ADelayedCornerEditLeavesExactlyTheFourPatchesAroundItAtEveryLevel)
{
    TerrainData* terrain = MakeTerrain(129);
    Heightmap& heightmap = terrain->GetHeightmap();
    SetRaw(heightmap, 64, 64, 16383, true);
    // Sample (64, 64) is the shared corner of patches 3 and 4 along both axes. With 8 patches per
    // side that gives 3 * 8 + 3 = 27, 28, 35 and 36; level 1 starts at index 64, level 2 at 80,
    // and the root is 84.
    const std::vector<int32_t> expected = {27, 28, 35, 36, 69, 70, 73, 74, 80, 81, 82, 83, 84};
    std::vector<int32_t> infinite;
    for (uint32_t i = 0; i < heightmap.GetPrecomputedErrors().size(); ++i)
        if (heightmap.GetPrecomputedErrors()[i] == std::numeric_limits<float>::infinity())
            infinite.push_back(int32_t(i));
    EXPECT_EQ(infinite, expected);
    // Minimum and maximum are current already.
    const uint32_t patch = uint32_t(heightmap.GetPatchIndex(3, 3, 0));
    EXPECT_EQ(heightmap.GetMinMaxPatchHeights()[2 * patch + 1], 16383 / kTop);
    EXPECT_EQ(heightmap.GetMinMaxPatchHeights()[2 * 84 + 1], 16383 / kTop);

    dynamic_array<int32_t> changed(kMemTempAlloc);
    heightmap.RecomputeInvalidPatches(changed);
    EXPECT_EQ(std::vector<int32_t>(changed.begin(), changed.end()), expected);
    // A half-height spike alone among zeros: the coarse cells next to it
    // predict up to half the spike times (s - 1) / s at a step of s.
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // The expected indices come in groups of four per level with the root last, so i / 4 is
        // the level: steps 1, 2, 4 and 8 give errors of 0, 0.25, 0.375 and 0.4375.
        const int32_t level = int32_t(i / 4), step = 1 << level;
        EXPECT_EQ(heightmap.GetPrecomputedErrors()[uint32_t(expected[i])], 0.5f * float(step - 1) / float(step))
            << expected[i];
    }
    // With no infinite errors left, a second call finds no work, and it also has to empty the list
    // still filled by the first.
    heightmap.RecomputeInvalidPatches(changed);
    EXPECT_TRUE(changed.empty());
}

TEST_F(HeightmapTest, NeighboursContinueLookupsAndNormalsAcrossTheSeam)
{
    TerrainData* left = MakeTerrain(33, Vector3f(32, 30, 32));
    TerrainData* right = MakeTerrain(33, Vector3f(32, 30, 32));
    // One smooth surface over both: world column x of the left is x, of the
    // right x + 32, the seam column shared.
    auto surface = [](int32_t worldX, int32_t y)
    { return int32_t(8000 + 3000 * std::sin(0.2 * worldX) + 1000 * std::cos(0.3 * y)); };
    Fill(left->GetHeightmap(), surface);
    Fill(right->GetHeightmap(), [&](int32_t x, int32_t y) { return surface(x + 32, y); });
    HeightmapNeighbours ofRight, ofLeft;
    ofRight.left = left;
    ofLeft.right = right;
    const Heightmap& l = left->GetHeightmap();
    const Heightmap& r = right->GetHeightmap();
    // Column 32 of the left is column 0 of the right, so -1 maps to 31 and, the other way, 33 maps
    // to 1. Without neighbours the index clamps to the terrain's own edge.
    EXPECT_EQ(r.GetHeightRespectingNeighbors(-1, 7, &ofRight), l.GetHeight(31, 7));
    EXPECT_EQ(r.GetHeightRespectingNeighbors(-1, 7, nullptr), r.GetHeight(0, 7));
    EXPECT_EQ(l.GetHeightRespectingNeighbors(33, 7, &ofLeft), r.GetHeight(1, 7));
    // Rows 0 and 32 have no neighbour above or below and clamp the same way on both sides. The
    // normals are compared exactly, because a difference would show as a seam in the shading.
    for (int32_t y : {0, 7, 32})
    {
        const Vector3f fromRight = r.ComputeNormalRespectingNeighbors(0, y, &ofRight);
        const Vector3f fromLeft = l.ComputeNormalRespectingNeighbors(32, y, &ofLeft);
        EXPECT_EQ(fromRight, fromLeft) << y;
    }
    // The neighbour's own vertical scale.
    left->GetHeightmap().SetSize(Vector3f(32, 60, 32));
    EXPECT_EQ(r.GetHeightRespectingNeighbors(-1, 7, &ofRight), float(l.GetRawHeight(31, 7)) * (60.0f / kTop));
}

TEST_F(HeightmapTest, PatchVerticesGoIntoStridedStreams)
{
    TerrainData* terrain = MakeTerrain(65, Vector3f(128, 10, 64));
    Heightmap& heightmap = terrain->GetHeightmap();
    // A square in x with a line in y makes heights differ between columns and rows, so swapped
    // axes would show. The largest value, 29504, stays below the clamp.
    Fill(heightmap, [](int32_t x, int32_t y) { return 7 * x * x + 13 * y; });
    struct Vertex
    {
        Vector3f position;
        Vector3f normal;
        Vector2f uv;
    };
    std::vector<Vertex> vertices(17 * 17);
    // Patch (1, 0) of level 1 takes every second sample and starts 16 steps in, at x = 32. The
    // three streams interleave in one array, so each has the stride of the whole vertex.
    heightmap.FillPatchVertices(&vertices[0].position, sizeof(Vertex), &vertices[0].normal, sizeof(Vertex),
                                &vertices[0].uv, sizeof(Vertex), 1, 0, 1, nullptr);
    for (int32_t i : {0, 5, 16})
        for (int32_t j : {0, 9, 16})
        {
            const Vertex& v = vertices[size_t(i * 17 + j)];
            const int32_t x = 2 * (16 + i), y = 2 * j;
            EXPECT_EQ(v.position, Vector3f(x * 2.0f, heightmap.GetRawHeight(x, y) * (10.0f / kTop), float(y)));
            EXPECT_EQ(v.uv.x, x * (1.0f / 64));
            EXPECT_EQ(v.uv.y, y * (1.0f / 64));
            EXPECT_EQ(v.normal, heightmap.ComputeNormalAtSample(x, y));
        }
}

TEST_F(HeightmapTest, ThePhysicsDescriptionAndItsFailures)
{
    TerrainData* terrain = MakeTerrain();
    Heightmap& heightmap = terrain->GetHeightmap();
    heightmap.SetThickness(2.5f);
    SetRaw(heightmap, 1, 2, 777);
    PhysicsHeightFieldDesc desc;
    ASSERT_TRUE(heightmap.FillPhysicsHeightFieldDesc(desc));
    EXPECT_EQ(desc.rows, 33u);
    EXPECT_EQ(desc.columns, 33u);
    EXPECT_EQ(desc.sampleCount, 33u * 33u);
    EXPECT_EQ(desc.sampleStride, 4u);
    EXPECT_EQ(desc.thickness, -2.5f);
    EXPECT_EQ(desc.convexEdgeThreshold, 4.0f);
    EXPECT_EQ(desc.format, kPhysicsHeightFieldFormatS16TM);
    // The block is transposed against the heightmap: x selects the row, so sample (1, 2) is found
    // at 1 * 33 + 2 = 35. The height fills the low sixteen bits, and each sample carries the same
    // bits above it.
    const auto* samples = static_cast<const uint32_t*>(desc.samples);
    for (uint32_t i = 0; i < desc.sampleCount; ++i)
        ASSERT_EQ(samples[i], (i == 1 * 33 + 2 ? 777u : 0u) | 0x00800000u) << i;
    Heightmap::FreePhysicsHeightFieldSamples(desc);

    // No physics module: nothing made, nothing said.
    {
        LogCapture log;
        heightmap.CreatePhysicsHeightField();
        EXPECT_EQ(heightmap.GetPhysicsHeightField(), nullptr);
        EXPECT_TRUE(log.Get().empty());
    }
    RecordingPhysicsQueries& physics = InstallPhysics();
    const Heightmap::SampleAllocator refusing{&RefuseAllocation, &ReleaseNothing};
    // The allocator is shared by all heightmaps rather than kept per object, so it has to be put
    // back before a field can be made again.
    Heightmap::SetPhysicsSampleAllocator(&refusing);
    {
        logtest::ScopedEntryCapture entries;
        heightmap.CreatePhysicsHeightField();
        ASSERT_EQ(entries.Entries().size(), 1u);
        EXPECT_EQ(entries.Entries()[0].message,
                  "Insufficient memory for allocating terrain physics data of 4356 bytes");
        EXPECT_EQ(entries.Entries()[0].instanceID, terrain->GetInstanceID());
        // Peek only looks, whereas the getter used further down makes a missing field on demand
        // and would try the allocation again here.
        EXPECT_EQ(heightmap.PeekPhysicsHeightField(), nullptr);
        EXPECT_TRUE(physics.created.empty());
    }
    Heightmap::SetPhysicsSampleAllocator(nullptr);
    ASSERT_NE(heightmap.GetPhysicsHeightField(), nullptr);
    EXPECT_EQ(physics.created.size(), 1u);
}

TEST_F(HeightmapTest, HeightEditsChangeTheFieldInPlaceOrRecreateIt)
{
    RecordingPhysicsQueries& physics = InstallPhysics();
    TerrainData* terrain = MakeTerrain();
    Heightmap& heightmap = terrain->GetHeightmap();
    ASSERT_NE(heightmap.GetPhysicsHeightField(), nullptr);
    RecordingColliderLink collider("collider");
    heightmap.AddCollider(collider);
    // Two columns (x 4, 5) of three rows (y 6..8).
    const float values[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    Events().clear();
    heightmap.SetHeights(4, 6, 2, 3, values, false);
    ASSERT_EQ(physics.modified.size(), 1u);
    // The physics side counts rows along x, so the edit at x 4, y 6 arrives as column 6, row 4,
    // and its block has 2 rows of 3 columns.
    EXPECT_EQ(physics.modifiedAt[0], std::make_pair(6, 4));
    const PhysicsHeightFieldDesc& desc = physics.modified[0].desc;
    EXPECT_EQ(desc.rows, 2u);
    EXPECT_EQ(desc.columns, 3u);
    EXPECT_EQ(desc.thickness, -1.0f);
    // Sample i * height + j holds heights[j * width + i].
    EXPECT_EQ(physics.modified[0].samples[1 * 3 + 2], uint32_t(heightmap.GetRawHeight(5, 8)) | 0x00800000u);
    EXPECT_EQ(heightmap.GetRawHeight(5, 8), int32_t(std::floor(0.6f * kTop + 0.5f)));
    EXPECT_EQ(Events(), (std::vector<std::string>{"collider modified"}));

    // Without the temporary copy: the heights still land, the field is made
    // anew (here failing as well) and the collider rebuilt.
    const Heightmap::SampleAllocator refusing{&RefuseAllocation, &ReleaseNothing};
    Heightmap::SetPhysicsSampleAllocator(&refusing);
    LogCapture log;
    Events().clear();
    // This edit gets no temporary copy, so the field is given up, its replacement fails with one
    // log entry, and the collider is rebuilt. The next edit finds no field and adds neither a log
    // entry nor an event, yet still stores its height.
    heightmap.SetHeights(4, 6, 2, 3, values + 0, false);
    const float top = 1.0f;
    heightmap.SetHeights(0, 0, 1, 1, &top, false);
    Heightmap::SetPhysicsSampleAllocator(nullptr);
    EXPECT_EQ(heightmap.GetRawHeight(0, 0), 32766);
    EXPECT_EQ(log.Count("Insufficient memory for allocating terrain physics data"), 1);
    EXPECT_EQ(heightmap.PeekPhysicsHeightField(), nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"collider rebuild"}));
    heightmap.RemoveCollider(collider);
}
} // namespace
