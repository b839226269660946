/*
 * Builds navigation meshes from simple boxes, a quad mesh and a stub terrain, and checks the tiles
 * that come out against geometry worked out by hand. Most synchronous tests go through Update,
 * which runs the builder's stages one after another and reports the plan, or through the builder's
 * single call; PolygonsOf then decodes the tile bytes so that coverage, areas and flags can be
 * tested in metres. The library and configuration tests need no engine, while the rest take their
 * data objects from a fixture that destroys them before the engine goes down. The background tests
 * add a job system around that fixture and hold a reference to the operations they start, so an
 * operation can still be inspected after the queue has let go of it.
 */
#include <gtest/gtest.h>

#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/AI/Builder/RuntimeNavMeshBuilder.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Meshes/IndexTopology.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Support/ConvexOutline.h"
#include "Support/TerrainModuleStub.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/AI/AITestSupport.h"

using namespace orvex;

namespace
{
// The scale stays at one and the dimensions travel in size, so a box of size (2, 2, 2) at y = 1
// spans y = 0 to 2. Modifier boxes are made the same way, with area as the area they mark.
NavMeshBuildSource Primitive(int32_t shape, const Vector3f& size, const Vector3f& position, int32_t area = 0)
{
    NavMeshBuildSource source;
    source.transform.SetTRS(position, Quaternionf::Identity(), Vector3f(1.0f, 1.0f, 1.0f));
    source.size = size;
    source.shape = shape;
    source.area = area;
    return source;
}

// The 10 x 10 plane whose top is at y = 0.1.
NavMeshBuildSource Plane(float side = 10.0f, const Vector3f& centre = Vector3f(0.0f, 0.0f, 0.0f))
{
    return Primitive(kNavMeshBuildSourceBox, Vector3f(side, 0.2f, side), centre);
}

// The second AABB argument is a half extent, so the default covers 40 x 40 m. The height is fixed
// at 5 m either side of the centre, whatever half is.
AABB Bounds(float half = 20.0f, const Vector3f& centre = Vector3f(0.0f, 0.0f, 0.0f))
{
    return AABB(centre, Vector3f(half, 5.0f, half));
}

// The polygons of tile blobs in world space, read straight from the bytes.
struct BuiltPolygons
{
    struct Polygon
    {
        std::vector<Vector3f> corners;
        uint8_t area;
        uint32_t flags;
    };
    std::vector<Polygon> polygons;
    // Internal links (i, j) of each tile's polygons, indices into polygons.
    std::vector<std::pair<int, int>> links;

    // Decodes one tile: the header, then the vertices from byte 72, then the polygons straight
    // after the last vertex. Tiles are appended, so base shifts a tile's own polygon numbers to
    // positions in the shared list. A blob shorter than 72 bytes fails the test and adds nothing.
    void Add(const dynamic_array<uint8_t>& blob)
    {
        ASSERT_GE(blob.size(), 72u);
        NavMeshDataHeader header;
        std::memcpy(&header, blob.data(), sizeof(header));
        const Vector3f* verts = reinterpret_cast<const Vector3f*>(blob.data() + 72);
        const NavMeshPoly* polys = reinterpret_cast<const NavMeshPoly*>(verts + header.vertCount);
        const int base = int(polygons.size());
        for (int i = 0; i < header.polyCount; ++i)
        {
            Polygon polygon{{}, polys[i].area, polys[i].flags};
            for (int j = 0; j < polys[i].vertexCount; ++j)
            {
                polygon.corners.push_back(verts[polys[i].verts[j]]);
                const uint16_t n = polys[i].neis[j];
                // A neighbour value of 0 means no polygon across that edge, and values with the
                // top bit set are left out because they don't name a polygon of this tile. The
                // rest count from one: with base 10, polygon 2 and n = 4 the link is (12, 13).
                if (n != 0 && (n & 0x8000) == 0)
                    links.emplace_back(base + i, base + n - 1);
            }
            polygons.push_back(polygon);
        }
    }
    // Whether a polygon whose corners lie within `band` of height y covers
    // (x, z).
    bool Covers(float x, float z, float y, float band) const
    {
        for (const Polygon& polygon : polygons)
        {
            // Every corner has to be near the height, so a polygon on another level, such as a box
            // top at 2.0 above a plane at 0.1, doesn't count. A wide band makes a check for
            // absence stricter, and a narrow one makes a check for presence stricter.
            bool near = true;
            for (const Vector3f& c : polygon.corners)
                near = near && std::fabs(c.y - y) <= band;
            if (near && ConvexOutlineCovers2D(polygon.corners, x, z))
                return true;
        }
        return false;
    }
    // The number of groups of polygons joined by internal links (one tile).
    int Regions() const
    {
        // Union-find over the links: each polygon starts as its own root, each link merges two
        // groups, and the distinct roots are counted at the end. A polygon with no links counts as
        // a region by itself. Links across tile borders aren't recorded, so a surface spread over
        // two tiles would count at least twice.
        std::vector<int> parent(polygons.size());
        for (size_t i = 0; i < parent.size(); ++i)
            parent[i] = int(i);
        auto find = [&parent](int i)
        {
            // Points each visited entry at its grandparent while climbing, which shortens the
            // chains for later lookups without changing which root is found.
            while (parent[i] != i)
                i = parent[i] = parent[parent[i]];
            return i;
        };
        for (const auto& link : links)
            parent[find(link.first)] = find(link.second);
        std::set<int> roots;
        for (size_t i = 0; i < parent.size(); ++i)
            roots.insert(find(int(i)));
        return int(roots.size());
    }
};

// The whole synchronous update, step by step, so a test sees what was
// planned.
struct PlannedBuild
{
    // Tile coordinates as (x, z) pairs. A tile that exists and has to change shows up in both
    // lists, as one removal and one build, so an update that changes five existing tiles gives
    // five entries in each.
    std::vector<std::pair<int32_t, int32_t>> built;
    std::vector<int32_t> removed;
};

// Runs the stages in the order they depend on each other: the settings are validated into
// effective, the sources are prepared relative to the data's position and rotation, the existing
// tiles are recorded for comparison, and only then are the tiles planned and built. The data gets
// its new tiles in the last step, CommitBuild.
PlannedBuild Update(NavMeshData& data, const NavMeshBuildSettings& settings,
                    const std::vector<NavMeshBuildSource>& sources, const AABB& bounds)
{
    NavMeshBuildSettings effective;
    NavMeshBuildSettings::ValidationReport(effective, nullptr, settings, bounds);
    NavMeshBuildRecord record;
    RuntimeNavMeshBuilder::PrepareSources(record.sources, sources.data(), int32_t(sources.size()), data.GetPosition(),
                                          data.GetRotation(), bounds);
    RuntimeNavMeshBuilder::SnapshotDataTiles(data, record);
    RuntimeNavMeshBuilder::BuildTiles(record, effective, bounds);
    // BuildTiles leaves work running behind this fence. Without the wait, the commit could read
    // tiles in the record that jobs are still writing.
    SyncFence(record.buildFence);
    PlannedBuild plan;
    // The coordinates are stored flat, two numbers per tile: {-1, 0, 2, 1} becomes (-1, 0) and (2,
    // 1). The plan is copied out before the commit, so it doesn't depend on what the commit leaves
    // in the record.
    for (size_t i = 0; i < record.tileCoords.size(); i += 2)
        plan.built.emplace_back(record.tileCoords[i], record.tileCoords[i + 1]);
    plan.removed.assign(record.removedTiles.begin(), record.removedTiles.end());
    RuntimeNavMeshBuilder::CommitBuild(data, record, bounds);
    return plan;
}

BuiltPolygons PolygonsOf(const NavMeshData& data)
{
    BuiltPolygons polygons;
    for (const NavMeshTileData& tile : data.GetNavMeshTiles())
        polygons.Add(tile.m_MeshData);
    return polygons;
}

// Every tile loads into a tile set of the data's settings.
void ExpectTilesLoad(const NavMeshData& data)
{
    NavMesh navMesh;
    SurfaceRecord* surface = navMesh.GetOrCreateSurface(1);
    surface->settings = data.GetNavMeshBuildSettings();
    for (const NavMeshTileData& tile : data.GetNavMeshTiles())
    {
        // The tile set is given a scratch copy, so the blob kept in the data stays as it was
        // built. The tile is removed again before the copy goes out of scope, so nothing in the
        // tile set can refer to freed bytes, and the next tile starts from an empty set.
        dynamic_array<uint8_t> copy(kMemTempAlloc);
        copy = tile.m_MeshData;
        NavMeshPolyRef ref = 0;
        EXPECT_TRUE(NavMeshStatusSucceeded(navMesh.AddTile(copy.data(), int32_t(copy.size()), 0, 1, &ref)));
        navMesh.RemoveTile(ref, 1, nullptr, nullptr);
    }
}

class RuntimeNavMeshBuilderTest : public EngineFixture
{
protected:
    // The produced objects go first, while the engine they were registered with is still up.
    void TearDown() override
    {
        m_Made.DestroyAll();
        EngineFixture::TearDown();
    }
    settingstest::ProducedObjects<NavMeshData> m_Made;
};
} // namespace

TEST(RuntimeNavMeshBuilderLibrary, TheInstalledVoxelLibraryHasTheFormsTheBuilderAdaptsTo)
{
    // Spans keep 6 bits of area: the builder's marks travel as small codes.
    rcSpan span = {};
    span.area = RC_WALKABLE_AREA;
    EXPECT_EQ(span.area, 63u);
    // The value 64 is read through a volatile, so the narrowing happens at run time. The 0xFF mask
    // leaves 64 unchanged; it is the 6-bit field that cuts it to 0, which shows that an area of 64
    // or more can't be stored in a span.
    volatile unsigned next = RC_WALKABLE_AREA + 1;
    span.area = next & 0xFFu;
    EXPECT_EQ(span.area, 0u);
    // 16-bit polygon flags (the builder keeps 32-bit ones of its own) and
    // four bytes per detail triangle (widened for the writer).
    EXPECT_TRUE((std::is_same<decltype(rcPolyMesh::flags), unsigned short*>::value));
    EXPECT_TRUE((std::is_same<decltype(rcPolyMeshDetail::tris), unsigned char*>::value));
    // The convex-volume marking is a vertical prism (points and heights), so
    // modifier boxes are marked by the builder's own routine.
    using MarkConvex =
        void (*)(rcContext*, const float*, const int, const float, const float, unsigned char, rcCompactHeightfield&);
    EXPECT_NE(MarkConvex(&rcMarkConvexPolyArea), nullptr);
    // The configuration cases below divide the rise by this same number, so a library built with
    // another span height would change the cell heights they expect.
    EXPECT_EQ(RC_SPAN_MAX_HEIGHT, 8191);
    EXPECT_EQ(RC_CONTOUR_TESS_WALL_EDGES, 1);
}

// Each row overrides the cell and agent sizes and gives the voxel numbers expected from them.
// Heights round down and climbs round up, so no row grants more headroom than the agent's measure.
// In the defaults row a cell height of 1/12 turns a height of 2.0 into 24 and a climb of 0.4,
// which is 4.8 voxels, into 5. In the agent cap row, 2.4 m at half a cell would be 480 voxels, so
// the cell height becomes 2.4 / 255.
TEST(RuntimeNavMeshBuilderConfig, FollowsTheSettingsRules)
{
    struct Case
    {
        const char* name;
        float cellSize, agentHeight, agentClimb, agentRadius, rise;
        float cellHeight;
        int walkableHeight, walkableClimb, walkableRadius;
    };
    // cellHeight: half the cell; past 255 voxels per agent (height + climb)
    // it is that span / 255; past 65534 (and the library's 8191) voxels of
    // rise it is the rise over the cap.
    const Case cases[] = {
        {"defaults", 1.0f / 6.0f, 2.0f, 0.4f, 0.5f, 4.0f, 1.0f / 12.0f, 24, 5, 3},
        {"cell floor", 0.001f, 1.013f, 0.213f, 0.5f, 4.0f, 0.005f, 202, 43, 50},
        {"agent cap", 0.01f, 2.0f, 0.4f, 0.5f, 4.0f, 2.4f / 255.0f, 212, 43, 50},
        {"library rise cap", 0.5f, 2.0f, 0.4f, 0.5f, 5000.0f, 5002.1f / 8191.0f, 3, 1, 1},
        {"both rise caps", 0.5f, 2.0f, 0.4f, 0.5f, 20000.0f, 20002.1f / 8191.0f, 0, 0, 1},
        {"climb below height", 0.5f, 0.5f, 2.0f, 0.5f, 4.0f, 0.25f, 2, 1, 1},
        {"climb without height", 0.5f, 0.2f, 0.2f, 0.5f, 4.0f, 0.25f, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        NavMeshBuildSettings s;
        s.cellSize = c.cellSize;
        s.agentHeight = c.agentHeight;
        s.agentClimb = c.agentClimb;
        s.agentRadius = c.agentRadius;
        // Above the limit on purpose: the slope is expected back as 60.
        s.agentSlope = 80.0f;
        s.tileSize = 64;
        s.minRegionArea = 2.0f;
        const NavMeshVoxelConfig v = RuntimeNavMeshBuilder::BuildConfig(s, Vector3f(-1, 0, -1), Vector3f(1, c.rise, 1));
        // Cell sizes below 0.01 are raised to it, so the row with 0.001 gives a cell height of
        // 0.005 and a radius of 0.5 / 0.01 = 50 voxels.
        const float cs = std::max(c.cellSize, 0.01f);
        EXPECT_FLOAT_EQ(v.cellSize, cs) << c.name;
        EXPECT_NEAR(v.cellHeight, c.cellHeight, c.cellHeight * 1e-5f) << c.name;
        EXPECT_EQ(v.walkableHeight, c.walkableHeight) << c.name;
        EXPECT_EQ(v.walkableClimb, c.walkableClimb) << c.name;
        EXPECT_EQ(v.walkableRadius, c.walkableRadius) << c.name;
        // The climb is held below the walkable height. With a height of 2 voxels and a climb of
        // 2.0 / 0.25 = 8, the result is 1. When the height itself comes out as 0, the climb is 0
        // too, and the second half of the condition lets that case through.
        EXPECT_TRUE(v.walkableClimb < v.walkableHeight || v.walkableHeight < 2) << c.name;
        // The border is the radius plus three voxels on each side, and the tile width includes it
        // twice: for the defaults that is 64 + 2 * 6 = 76.
        EXPECT_EQ(v.borderSize, c.walkableRadius + 3) << c.name;
        EXPECT_EQ(v.width, 64 + 2 * v.borderSize) << c.name;
        // The voxel volume reaches past the highest source by the agent height and 0.1 m. The
        // capped rows divide this whole rise, not just the geometry's: 5000 + 2 + 0.1 = 5002.1.
        EXPECT_FLOAT_EQ(v.bmax.y, c.rise + c.agentHeight + 0.1f) << c.name;
        EXPECT_FLOAT_EQ(v.walkableSlopeAngle, 60.0f) << c.name;
        EXPECT_EQ(v.mergeRegionArea, 400) << c.name;
        EXPECT_EQ(v.minRegionArea, int(2.0f / (cs * cs))) << c.name;
        EXPECT_FLOAT_EQ(v.detailSampleDist, cs * 6.0f) << c.name;
        EXPECT_FLOAT_EQ(v.detailSampleMaxError, v.cellHeight) << c.name;
    }
}

TEST(RuntimeNavMeshBuilderConfig, TilesCoverTheBoundsWithTheirBorders)
{
    NavMeshBuildSettings s;
    s.cellSize = 0.5f;
    s.tileSize = 8;
    s.agentRadius = 0.5f;
    // Voxels -3 .. 13 in x: tile -1 holds [-3, 0), tile 1 [8, 13); border 4.
    const NavMeshVoxelConfig c = RuntimeNavMeshBuilder::BuildConfig(s, Vector3f(-1.5f, 0, 0), Vector3f(6.4f, 1, 2));
    ASSERT_EQ(c.borderSize, 4);
    NavMeshVoxelConfig tile;
    ASSERT_TRUE(RuntimeNavMeshBuilder::TileConfig(c, -1, 0, tile));
    // A tile is first clipped to the bounds and then widened by the border. Tile -1 would start at
    // voxel -8 but is cut to -3, so with 4 voxels of border it runs from -7 to 4, 11 voxels wide.
    // In z the bounds hold 4 voxels, which gives 4 + 8 = 12.
    EXPECT_FLOAT_EQ(tile.bmin.x, -7 * 0.5f);
    EXPECT_FLOAT_EQ(tile.bmax.x, 4 * 0.5f);
    EXPECT_EQ(tile.width, 3 + 8);
    EXPECT_EQ(tile.height, 4 + 8);
    ASSERT_TRUE(RuntimeNavMeshBuilder::TileConfig(c, 1, 0, tile));
    EXPECT_FLOAT_EQ(tile.bmin.x, 4 * 0.5f);
    EXPECT_FLOAT_EQ(tile.bmax.x, 17 * 0.5f);
    // Tile 2 would start at voxel 16, past the end at 13, and row 1 in z would start at 8, past
    // the end at 4. Such tiles are reported as false rather than as empty configurations.
    EXPECT_FALSE(RuntimeNavMeshBuilder::TileConfig(c, 2, 0, tile));
    EXPECT_FALSE(RuntimeNavMeshBuilder::TileConfig(c, 0, 1, tile));
}

TEST_F(RuntimeNavMeshBuilderTest, AFlatPlaneGivesOneRegionAtItsHeightShrunkByTheRadius)
{
    NavMeshData& data = *m_Made.Make();
    NavMeshBuildSettings settings;
    // Inside tile (0, 0), which spans 256 voxels of 1/6 m from the origin.
    const Vector3f at(21.0f, 0.0f, 21.0f);
    Update(data, settings, {Plane(10.0f, at)}, Bounds(20.0f, at));
    ASSERT_EQ(data.GetNavMeshTiles().size(), 1u);
    const BuiltPolygons built = PolygonsOf(data);
    ASSERT_FALSE(built.polygons.empty());
    EXPECT_EQ(built.Regions(), 1);
    // The plane reaches 5 m from its centre, and the walkable part stops an agent radius short of
    // that: 4.5 m for a radius of 0.5.
    const float cs = 1.0f / 6.0f, ch = cs / 2.0f, top = 0.1f, inner = 5.0f - settings.agentRadius;
    for (const auto& polygon : built.polygons)
    {
        EXPECT_EQ(polygon.area, 0);
        EXPECT_EQ(polygon.flags, 1u);
        for (const Vector3f& c : polygon.corners)
        {
            EXPECT_NEAR(c.y, top, ch + 1e-4f);
            EXPECT_LE(std::fabs(c.x - at.x), inner + cs);
            EXPECT_LE(std::fabs(c.z - at.z), inner + cs);
        }
    }
    // Voxel rounding and contour simplification can move the edge a little, so samples within two
    // cells, about 0.33 m, of the expected edge aren't judged either way.
    const float margin = 2.0f * cs;
    for (float x = -6.0f; x <= 6.0f; x += 0.25f)
        for (float z = -6.0f; z <= 6.0f; z += 0.25f)
        {
            const float edge = std::max(std::fabs(x), std::fabs(z));
            if (edge < inner - margin)
            {
                EXPECT_TRUE(built.Covers(at.x + x, at.z + z, top, ch)) << x << " " << z;
            }
            else if (edge > inner + margin)
            {
                // The band of 1 m is wider than for the inner samples, so a polygon outside the
                // edge fails the test even if it sits at the wrong height.
                EXPECT_FALSE(built.Covers(at.x + x, at.z + z, top, 1.0f)) << x << " " << z;
            }
        }
    ExpectTilesLoad(data);
    EXPECT_EQ(data.GetSourceBounds().m_Extent, Bounds().m_Extent);
}

// A terrain slot whose one patch is a flat 16 x 16 m grid at height 0.3,
// given as one strip, relative to the terrain, and answered only when the
// build box meets its world box.
class FlatPatchTerrain : public TerrainModuleStub
{
public:
    bool GetPatchMeshesInBounds(Object* data, const Vector3f& position, dynamic_array<TerrainPatchGeometry*>& out,
                                const AABB& bounds) override
    {
        // The call is recorded before the overlap check, so a request that gets no patch still
        // counts.
        asked.push_back(data);
        const AABB world(position + Vector3f(8, 0.3f, 8), Vector3f(8, 0.0001f, 8));
        // Two boxes are apart as soon as their centres are further from each other on one axis
        // than the sum of their half extents. Having no patch in range is a valid answer, so the
        // result is still true with out left as it was.
        for (int32_t axis = 0; axis < 3; ++axis)
            if (std::fabs(world.m_Center[axis] - bounds.m_Center[axis]) > world.m_Extent[axis] + bounds.m_Extent[axis])
                return true;
        auto* patch = ORVEX_NEW(TerrainPatchGeometry, kMemTerrain);
        // 17 x 17 points, 289 in all, with point (i, j) at index i * 17 + j. The positions leave
        // out the terrain's own position, while the patch bounds include it.
        for (int32_t i = 0; i <= 16; ++i)
            for (int32_t j = 0; j <= 16; ++j)
                patch->positions.push_back(Vector3f(float(i), 0.3f, float(j)));
        dynamic_array<uint32_t> list(kMemTempAlloc), strip(kMemTempAlloc);
        // Two triangles per cell, wound to face up: cell (0, 0) gives 0, 1, 18 and 0, 18, 17. The
        // largest index is 288, so the strip fits the patch's 16-bit indices.
        for (uint32_t i = 0; i < 16; ++i)
            for (uint32_t j = 0; j < 16; ++j)
                for (uint32_t v : {i * 17 + j, i * 17 + j + 1, (i + 1) * 17 + j + 1, i * 17 + j, (i + 1) * 17 + j + 1,
                                   (i + 1) * 17 + j})
                    list.push_back(v);
        EXPECT_TRUE(ConvertTriangleListToStrip(list.data(), int32_t(list.size()), strip));
        for (uint32_t index : strip)
            patch->indices.push_back(uint16_t(index));
        patch->indexCount = int32_t(patch->indices.size());
        patch->vertexCount = 289;
        patch->bounds = world;
        // The stub keeps no pointer to the patch; from here it belongs to whoever passed out.
        out.push_back(patch);
        return true;
    }
    std::vector<Object*> asked;
};

TEST_F(RuntimeNavMeshBuilderTest, TerrainSourcesBuildOverThePatchesOfTheTerrainSlot)
{
    NavMeshData& data = *m_Made.Make();
    // A second produced object stands in for the terrain's data. The source refers to it by
    // instance ID, and the stub just records the pointer it is handed, so the type doesn't matter
    // here.
    Object* terrainData = m_Made.Make();
    NavMeshBuildSource source;
    source.shape = kNavMeshBuildSourceTerrain;
    source.sourceObject = terrainData->GetInstanceID();
    const Vector3f at(13.0f, 0.0f, 13.0f);
    source.transform.SetTranslate(at);
    NavMeshBuildSettings settings;
    Update(data, settings, {source}, Bounds(20.0f, at));
    EXPECT_TRUE(PolygonsOf(data).polygons.empty()) << "without a terrain module a terrain adds nothing";
    FlatPatchTerrain terrain;
    SetTerrainModuleInterface(&terrain);
    Update(data, settings, {source}, Bounds(20.0f, at));
    // The slot is cleared before the first assertion, because a failed ASSERT returns at once and
    // would leave the slot pointing at a local object that is gone.
    SetTerrainModuleInterface(nullptr);
    ASSERT_EQ(terrain.asked.size(), 1u);
    EXPECT_EQ(terrain.asked[0], terrainData);
    const BuiltPolygons built = PolygonsOf(data);
    ASSERT_FALSE(built.polygons.empty());
    // The patch covers x and z from 13 to 29, so this samples its middle at (21, 21). The next
    // check is 2 m outside its edge in x, at 11.
    EXPECT_TRUE(built.Covers(at.x + 8.0f, at.z + 8.0f, 0.3f, 0.2f));
    EXPECT_FALSE(built.Covers(at.x - 2.0f, at.z + 8.0f, 0.3f, 1.0f));
    ExpectTilesLoad(data);
}

TEST_F(RuntimeNavMeshBuilderTest, ABoxOnThePlaneCarvesItsExtentGrownByTheRadius)
{
    NavMeshData& data = *m_Made.Make();
    NavMeshBuildSettings settings;
    settings.manualCellSize = true;
    settings.cellSize = 0.1f;
    const float half = 1.0f, r = settings.agentRadius, cs = 0.1f, top = 0.1f;
    Update(data, settings,
           {Plane(), Primitive(kNavMeshBuildSourceBox, Vector3f(2 * half, 2.0f, 2 * half), Vector3f(0, 1.0f, 0))},
           Bounds());
    const BuiltPolygons built = PolygonsOf(data);
    const float margin = 2.5f * cs;
    for (float x = -4.0f; x <= 4.0f; x += 0.125f)
        for (float z = -4.0f; z <= 4.0f; z += 0.125f)
        {
            // Distance to the box's footprint.
            const float dx = std::max(std::fabs(x) - half, 0.0f), dz = std::max(std::fabs(z) - half, 0.0f);
            // Distance to the footprint's nearest point, so the carved outline is expected to be
            // rounded at the corners. With a radius of 0.5 and a margin of 0.25, (1.125, 0) is
            // 0.125 away and must be carved, while (2, 0) is 1 away and must be covered. The
            // samples stop at 4 m, short of the plane's own shrunken edge at 4.5.
            const float d = std::sqrt(dx * dx + dz * dz);
            if (d < r - margin)
            {
                EXPECT_FALSE(built.Covers(x, z, top, 0.5f)) << x << " " << z;
            }
            else if (d > r + margin)
            {
                EXPECT_TRUE(built.Covers(x, z, top, cs)) << x << " " << z;
            }
        }
    // The box's own top is walkable: its 2 x 2 less the radius all round.
    EXPECT_TRUE(built.Covers(0.0f, 0.0f, 2.0f, cs));
    // The box top is walkable out to 1 - 0.5 = 0.5 m from its centre, so a point at 0.75 is
    // already past the margin.
    EXPECT_FALSE(built.Covers(half - r + margin, 0.0f, 2.0f, cs));
    ExpectTilesLoad(data);
}

TEST_F(RuntimeNavMeshBuilderTest, AreasAndModifierBoxesMarkPolygonsAndBlockingGeometryIsCleared)
{
    NavMeshData& data = *m_Made.Make();
    NavMeshBuildSettings settings;
    settings.manualCellSize = true;
    settings.cellSize = 0.1f;
    NavMeshBuildSource plane = Plane();
    plane.area = 3;
    // A not-walkable slab over one corner and an area-5 volume over another.
    Update(data, settings,
           {plane, Primitive(kNavMeshBuildSourceBox, Vector3f(3, 0.2f, 3), Vector3f(-3.5f, 0.0f, -3.5f), 1),
            Primitive(kNavMeshBuildSourceModifierBox, Vector3f(3, 2, 3), Vector3f(3.0f, 0.0f, 3.0f), 5)},
           Bounds());
    const BuiltPolygons built = PolygonsOf(data);
    bool sawThree = false, sawFive = false;
    for (const auto& polygon : built.polygons)
    {
        Vector3f centre(0, 0, 0);
        // The mean of the corners lies inside a convex polygon, so one point is enough to decide
        // which part of the plane it belongs to.
        for (const Vector3f& c : polygon.corners)
            centre = centre + c / float(polygon.corners.size());
        // The flags hold one bit chosen by the area: 8 for area 3 and 32 for area 5.
        EXPECT_EQ(polygon.flags, 1u << polygon.area);
        EXPECT_FALSE(centre.x < -2.5f && centre.z < -2.5f) << "walkable polygon on the blocking slab";
        // The volume covers 1.5 to 4.5 in x and z. Testing from 2 to 4 stays half a metre inside,
        // so polygons that straddle its edge don't decide the result.
        if (centre.x > 2.0f && centre.x < 4.0f && centre.z > 2.0f && centre.z < 4.0f)
        {
            EXPECT_EQ(polygon.area, 5);
            sawFive = true;
        }
        else if (polygon.area == 3)
            sawThree = true;
    }
    EXPECT_TRUE(sawThree);
    EXPECT_TRUE(sawFive);
    EXPECT_FALSE(built.Covers(-3.5f, -3.5f, 0.1f, 0.5f));
    EXPECT_TRUE(built.Covers(3.0f, 3.0f, 0.1f, 0.1f));
}

TEST_F(RuntimeNavMeshBuilderTest, UpdatesRebuildOnlyTheTilesWhoseSourcesChanged)
{
    NavMeshData& data = *m_Made.Make();
    NavMeshBuildSettings settings;
    settings.manualCellSize = true;
    settings.cellSize = 0.25f;
    settings.manualTileSize = true;
    settings.tileSize = 16;
    const float cs = 0.25f;
    // With a radius of 0.5 and cells of 0.25 this is ceil(2 - 0.0025) + 3 = 5 voxels. The small
    // amount taken off keeps an exact ratio from being rounded up to 3 by float error.
    const int ts = 16, border = int(std::ceil(settings.agentRadius / cs - cs * 0.01f)) + 3;
    const NavMeshBuildSource plane = Plane(20.0f);
    const Vector3f boxSize(1.0f, 1.0f, 1.0f), first(-6.0f, 0.5f, -6.0f), second(5.0f, 0.5f, 1.0f);

    // Tiles over voxels -40 .. 40 in x and z, tile size 4 m.
    std::set<std::pair<int32_t, int32_t>> all;
    // The 20 m plane spans 80 voxels, and tiles of 16 give indices -3 to 2 on each axis, 36 tiles.
    // The requested bounds are wider, but the tiles follow the geometry within them.
    for (int tz = -3; tz <= 2; ++tz)
        for (int tx = -3; tx <= 2; ++tx)
            all.insert({tx, tz});
    // The tiles whose bordered range meets a box at `at`.
    auto touched = [&](const Vector3f& at)
    {
        std::set<std::pair<int32_t, int32_t>> tiles;
        for (const auto& t : all)
        {
            auto range = [&](int i, float lo, float hi)
            {
                // The tile is clipped to the plane's voxels, widened by the border and turned into
                // metres. A box in the border counts although it is outside the tile proper, since
                // it can affect the tile's edge. The box at (5, 1) spans 4.5 to 5.5 in x, which
                // meets tiles 0 (up to 5.25) and 1 (from 2.75); in z it meets tiles -1 and 0, so
                // four tiles are touched.
                const float a = (float(std::max(i * ts, -40)) - float(border)) * cs;
                const float b = (float(std::min((i + 1) * ts, 40)) + float(border)) * cs;
                return lo <= b && hi >= a;
            };
            if (range(t.first, at.x - 0.5f, at.x + 0.5f) && range(t.second, at.z - 0.5f, at.z + 0.5f))
                tiles.insert(t);
        }
        return tiles;
    };
    auto asSet = [](const PlannedBuild& plan)
    { return std::set<std::pair<int32_t, int32_t>>(plan.built.begin(), plan.built.end()); };

    const PlannedBuild initial =
        Update(data, settings, {plane, Primitive(kNavMeshBuildSourceBox, boxSize, first)}, Bounds());
    EXPECT_EQ(asSet(initial), all);
    EXPECT_EQ(data.GetNavMeshTiles().size(), all.size());
    ExpectTilesLoad(data);

    // The same sources again must plan no work at all, which is what makes repeated updates cheap.
    const PlannedBuild same =
        Update(data, settings, {plane, Primitive(kNavMeshBuildSourceBox, boxSize, first)}, Bounds());
    EXPECT_TRUE(same.built.empty());
    EXPECT_TRUE(same.removed.empty());

    std::vector<uint8_t> untouched;
    const PlannedBuild moved =
        Update(data, settings, {plane, Primitive(kNavMeshBuildSourceBox, boxSize, second)}, Bounds());
    // Both places count: the tiles the box left have to lose its hole, and those it reached have
    // to gain one. The first place touches one tile and the second four, so five of the 36 are
    // replaced and the total stays the same.
    std::set<std::pair<int32_t, int32_t>> expected = touched(first);
    const std::set<std::pair<int32_t, int32_t>> now = touched(second);
    expected.insert(now.begin(), now.end());
    EXPECT_EQ(asSet(moved), expected);
    EXPECT_EQ(moved.removed.size(), expected.size());
    EXPECT_EQ(data.GetNavMeshTiles().size(), all.size());

    // Without sources there is nothing to plan over, so existing tiles are removed and none is
    // built.
    const PlannedBuild nothing = Update(data, settings, {}, Bounds());
    EXPECT_TRUE(nothing.built.empty());
    EXPECT_EQ(nothing.removed.size(), all.size());
    EXPECT_TRUE(data.GetNavMeshTiles().empty());
}

TEST_F(RuntimeNavMeshBuilderTest, SourcesAreClippedToTheRequestedBoundsAndHugeBoundsAreRefused)
{
    NavMeshData& data = *m_Made.Make();
    NavMeshBuildSettings settings;
    // A plane wider than the bounds builds only inside them.
    RuntimeNavMeshBuilder::UpdateNavMeshData(data, settings, std::vector<NavMeshBuildSource>{Plane(40.0f)}.data(), 1,
                                             Bounds(3.0f), nullptr);
    const BuiltPolygons built = PolygonsOf(data);
    ASSERT_FALSE(built.polygons.empty());
    for (const auto& polygon : built.polygons)
        for (const Vector3f& c : polygon.corners)
            EXPECT_LE(std::fabs(c.x), 3.0f + 1e-4f);

    // A plane of 1e7 m with a 1 cm voxel: refused with a message, no tile.
    NavMeshData& wide = *m_Made.Make();
    settings.manualCellSize = true;
    settings.cellSize = 0.01f;
    const NavMeshBuildSource huge = Plane(1e7f);
    LogCapture log;
    // A refusal still returns true; what tells it apart is the logged message and the missing
    // tiles. At 1 cm per voxel the plane would be 1e9 voxels across.
    EXPECT_TRUE(RuntimeNavMeshBuilder::UpdateNavMeshData(wide, settings, &huge, 1, Bounds(1e8f), nullptr));
    EXPECT_EQ(aitest::Logged(log), (std::vector<std::string>{"RuntimeNavMeshBuilder. Build bounds too large for the "
                                                             "voxel size: nothing is built"}));
    EXPECT_TRUE(wide.GetNavMeshTiles().empty());

    // An infinite agent height is refused the same way.
    NavMeshBuildSettings tall;
    tall.agentHeight = INFINITY;
    const NavMeshBuildSource plane = Plane();
    EXPECT_TRUE(RuntimeNavMeshBuilder::UpdateNavMeshData(wide, tall, &plane, 1, Bounds(), nullptr));
    // The capture still holds the first refusal's message, so this one makes two.
    EXPECT_EQ(aitest::Logged(log).size(), 2u);
    EXPECT_TRUE(wide.GetNavMeshTiles().empty());
}

TEST_F(RuntimeNavMeshBuilderTest, ACommitReachesTheLoadedInstancesOfTheData)
{
    NavMeshManager& manager = *GetNavMeshManager();
    NavMeshData& data = *m_Made.Make();
    data.SetPosition(Vector3f(100.0f, 0.0f, 0.0f));
    // The instance is added before the first build, so the tiles it answers queries with can only
    // have come through a commit.
    ASSERT_NE(manager.AddNavMeshData(&data), 0);
    auto walkable = [&manager](const Vector3f& point)
    {
        NavMeshQueryHit hit;
        return manager.SamplePosition(hit, point, NavQueryFilter(), 0.3f);
    };
    // The sources are in world space; the data sits 100 m along x.
    const std::vector<NavMeshBuildSource> first = {Plane(10.0f, Vector3f(121, 0, 21))};
    // The bounds, unlike the sources, are relative to the data: x = 21 here is x = 121 in the
    // world.
    ASSERT_TRUE(RuntimeNavMeshBuilder::UpdateNavMeshData(data, NavMeshBuildSettings(), first.data(), 1,
                                                         Bounds(20.0f, Vector3f(21, 0, 21)), nullptr));
    EXPECT_TRUE(walkable(Vector3f(121.0f, 0.1f, 21.0f)));
    EXPECT_FALSE(walkable(Vector3f(21.0f, 0.1f, 21.0f)));
    const std::vector<NavMeshBuildSource> moved = {Plane(10.0f, Vector3f(121, 0, 5))};
    ASSERT_TRUE(RuntimeNavMeshBuilder::UpdateNavMeshData(data, NavMeshBuildSettings(), moved.data(), 1,
                                                         Bounds(20.0f, Vector3f(21, 0, 21)), nullptr));
    EXPECT_FALSE(walkable(Vector3f(121.0f, 0.1f, 21.0f)));
    EXPECT_TRUE(walkable(Vector3f(121.0f, 0.1f, 5.0f)));
    manager.RemoveAllInstancesOf(&data);
}

TEST_F(RuntimeNavMeshBuilderTest, AMirroredMeshSourceBuildsTheSameSurface)
{
    // A 6 x 6 quad mesh, once as it is and once mirrored in x.
    Mesh* quad =
        static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    const Vector3f positions[4] = {{-3, 0, -3}, {3, 0, -3}, {-3, 0, 3}, {3, 0, 3}};
    ASSERT_TRUE(quad->SetVertices(positions, 4));
    // Both triangles face up. Mirroring in x reverses their winding, so the builder has to allow
    // for the sign of the scale or the mirrored quad would face down and not be walkable. The quad
    // is symmetric about x = 0, so both passes cover the same square and their bytes can be
    // compared.
    const int32_t indices[6] = {0, 2, 1, 1, 2, 3};
    ASSERT_TRUE(quad->SetIndicesForSubMesh(indices, 6, -1, kPrimitiveTriangles, true));
    quad->RecalculateBounds();
    std::vector<std::vector<uint8_t>> blobs[2];
    for (int mirrored = 0; mirrored < 2; ++mirrored)
    {
        NavMeshData& data = *m_Made.Make();
        NavMeshBuildSource source;
        source.transform.SetTRS(Vector3f(21, 0, 21), Quaternionf::Identity(),
                                Vector3f(mirrored ? -1.0f : 1.0f, 1.0f, 1.0f));
        source.sourceObject = quad->GetInstanceID();
        ASSERT_TRUE(RuntimeNavMeshBuilder::UpdateNavMeshData(data, NavMeshBuildSettings(), &source, 1,
                                                             Bounds(20.0f, Vector3f(21, 0, 21)), nullptr));
        ASSERT_EQ(data.GetNavMeshTiles().size(), 1u);
        const BuiltPolygons built = PolygonsOf(data);
        EXPECT_FALSE(built.polygons.empty()) << mirrored;
        EXPECT_TRUE(built.Covers(21.0f, 21.0f, 0.0f, 0.1f)) << mirrored;
        EXPECT_TRUE(built.Covers(23.0f, 19.0f, 0.0f, 0.1f)) << mirrored;
        for (const NavMeshTileData& tile : data.GetNavMeshTiles())
        {
            // The transform differs, so the hash does; the blobs are the same.
            blobs[mirrored].emplace_back(tile.m_MeshData.begin(), tile.m_MeshData.end());
        }
    }
    EXPECT_EQ(blobs[0], blobs[1]);
    DestroyAndFreeObject(quad);
}

namespace
{
// Background updates, with two job workers beside the planning thread.
class RuntimeNavMeshBuilderJobs : public RuntimeNavMeshBuilderTest
{
protected:
    void SetUp() override
    {
        // The job system comes up before the engine fixture, and in TearDown it goes down after
        // it, so destroying data there can still wait for a build's jobs.
        CreateJobSystem("NavMesh Tests", "Worker Thread", 2);
        RuntimeNavMeshBuilderTest::SetUp();
        ASSERT_NE(GetNavMeshManager(), nullptr);
        m_Queue = &GetNavMeshManager()->GetNavMeshBuilderQueue();
    }
    void TearDown() override
    {
        // Start's callers never release what they get; the reference that came with each operation
        // is given back here.
        for (NavMeshBuildOperation* operation : m_Held)
            operation->Release();
        RuntimeNavMeshBuilderTest::TearDown();
        ShutdownJobSystem();
    }
    NavMeshBuildOperation* Start(NavMeshData& data, const std::vector<NavMeshBuildSource>& sources)
    {
        // Tests pass braced lists, whose storage ends when Start returns, so the sources must not
        // be read through this pointer after the call.
        NavMeshBuildOperation* operation = m_Queue->UpdateNavMeshDataAsync(data, NavMeshBuildSettings(), sources.data(),
                                                                           int32_t(sources.size()), Bounds(), nullptr);
        m_Held.push_back(operation);
        return operation;
    }
    // Integrates until nothing is pending (bounded).
    void Finish()
    {
        // Finished builds are integrated on the calling thread, so it has to keep polling. The
        // 20000 rounds of at least 200 microseconds allow a build 4 seconds or more before the
        // assertion fails.
        for (int i = 0; i < 20000 && m_Queue->GetPendingCount() > 0; ++i)
        {
            m_Queue->IntegrateFinished();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_EQ(m_Queue->GetPendingCount(), 0);
    }
    static std::vector<std::vector<uint8_t>> Blobs(const NavMeshData& data)
    {
        std::vector<std::vector<uint8_t>> blobs;
        for (const NavMeshTileData& tile : data.GetNavMeshTiles())
            blobs.emplace_back(tile.m_MeshData.begin(), tile.m_MeshData.end());
        return blobs;
    }
    // Adds 1 where the cleanup adds 100, so one counter shows which of the two ran and how often:
    // 100 is a single cleanup and no completion.
    static int32_t CountCompletion(Object*, void* userData)
    {
        ++*static_cast<int*>(userData);
        return 0;
    }
    static void CountCleanup(void* userData) { *static_cast<int*>(userData) += 100; }

    NavMeshBuilderQueue* m_Queue = nullptr;
    std::vector<NavMeshBuildOperation*> m_Held;
};

// Occupies a job thread until the gate is set. The gate lives on the test's stack, so the test has
// to wait for this job before it returns.
void HoldUntilOpen(void* userData)
{
    std::atomic<int>& gate = *static_cast<std::atomic<int>*>(userData);
    while (gate.load() == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}
} // namespace

TEST_F(RuntimeNavMeshBuilderJobs, ASecondUpdateSupersedesTheFirstWhichCompletesWithoutCommitting)
{
    NavMeshData& data = *m_Made.Make();
    NavMeshData& reference = *m_Made.Make();
    const std::vector<NavMeshBuildSource> second = {Plane(10.0f, Vector3f(21, 0, 21))};
    Update(reference, NavMeshBuildSettings(), second, Bounds());

    NavMeshBuildOperation* first = Start(data, {Plane(6.0f)});
    int firstCalls = 0, secondCalls = 0;
    first->SetWaitingCoroutine(CountCompletion, nullptr, &firstCalls, CountCleanup);
    NavMeshBuildOperation* later = Start(data, second);
    later->SetWaitingCoroutine(CountCompletion, nullptr, &secondCalls, CountCleanup);
    // Checked before anything is integrated: the second request has already detached the first
    // from the data and seen its planning end by the time it returns.
    EXPECT_EQ(first->GetData(), nullptr);
    EXPECT_TRUE(first->IsPlanned());
    EXPECT_EQ(later->GetData(), &data);
    Finish();
    // Comparing with a synchronous build of the second sources shows both that the first plane
    // left no trace and that the two ways of building give the same bytes.
    EXPECT_EQ(Blobs(data), Blobs(reference));
    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(later->IsDone());
    EXPECT_EQ(later->GetProgress(), 1.0f);
    // Each completion ran once (the cleanup, as no owner was given).
    m_Queue->IntegrateFinished();
    EXPECT_EQ(firstCalls, 100);
    EXPECT_EQ(secondCalls, 100);
    // The reference kept in m_Held is the last one; the queue has dropped its own.
    EXPECT_EQ(first->GetRefCount(), 1);
}

TEST_F(RuntimeNavMeshBuilderJobs, ProgressIsZeroUntilTheFirstTileAndOneWhenDone)
{
    // A first build is run to its end so that the queue has a job queue to put the gate job on.
    NavMeshData& warm = *m_Made.Make();
    Start(warm, {Plane()});
    Finish();
    ASSERT_NE(m_Queue->GetJobQueue(), nullptr);
    std::atomic<int> gate{0};
    JobFence held = m_Queue->GetJobQueue()->ScheduleSingleJob(HoldUntilOpen, &gate);

    NavMeshData& data = *m_Made.Make();
    // The second plane spans x = 45 to 55, outside the default bounds that end at 20, so the tiles
    // come from the first plane.
    NavMeshBuildOperation* operation = Start(data, {Plane(), Plane(10.0f, Vector3f(50, 0, 0))});
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 0.0f);
    // With the gate closed no tile has been built, so integrating must leave the operation pending
    // and the data empty.
    m_Queue->IntegrateFinished();
    EXPECT_EQ(m_Queue->GetPendingCount(), 1);
    EXPECT_TRUE(data.GetNavMeshTiles().empty());
    // The gate has to open before Finish, which would otherwise poll until its limit.
    gate.store(1);
    Finish();
    SyncFence(held);
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_FALSE(data.GetNavMeshTiles().empty());
}

TEST_F(RuntimeNavMeshBuilderJobs, DestroyingTheDataOrASynchronousUpdateStopsThePendingBuild)
{
    NavMeshData* data = m_Made.Make();
    NavMeshBuildOperation* operation = Start(*data, {Plane(), Plane(10.0f, Vector3f(30, 0, 30))});
    m_Made.Destroy(data);
    // The cancel waited for the planning job: nothing reads the data now.
    EXPECT_TRUE(operation->IsPlanned());
    EXPECT_EQ(operation->GetData(), nullptr);
    Finish();

    NavMeshData& kept = *m_Made.Make();
    NavMeshBuildOperation* stale = Start(kept, {Plane(4.0f)});
    const std::vector<NavMeshBuildSource> now = {Plane(10.0f, Vector3f(21, 0, 21))};
    // A synchronous update also detaches the pending operation. Its result is saved before Finish,
    // so a late commit from the stale build would show up as a difference in the bytes.
    ASSERT_TRUE(
        RuntimeNavMeshBuilder::UpdateNavMeshData(kept, NavMeshBuildSettings(), now.data(), 1, Bounds(), nullptr));
    EXPECT_EQ(stale->GetData(), nullptr);
    const std::vector<std::vector<uint8_t>> built = Blobs(kept);
    Finish();
    EXPECT_EQ(Blobs(kept), built);
}

TEST_F(RuntimeNavMeshBuilderJobs, ABuilderDestroyedWithPendingWorkStopsItAndCommitsNothing)
{
    NavMeshData& data = *m_Made.Make();
    NavMeshBuildOperation* operation = nullptr;
    {
        // A queue of its own, destroyed at the end of this block while the build may still be
        // running. The operation is declared outside the block so it can be examined afterwards.
        NavMeshBuilderQueue queue;
        const std::vector<NavMeshBuildSource> sources = {Plane(), Plane(10.0f, Vector3f(30, 0, 30))};
        operation = queue.UpdateNavMeshDataAsync(data, NavMeshBuildSettings(), sources.data(), int32_t(sources.size()),
                                                 Bounds(), nullptr);
    }
    // The queue's reference is gone, the caller's stays; the operation's
    // jobs are over and the data untouched.
    EXPECT_EQ(operation->GetRefCount(), 1);
    EXPECT_EQ(operation->GetData(), nullptr);
    EXPECT_TRUE(operation->IsPlanned());
    EXPECT_TRUE(data.GetNavMeshTiles().empty());
    // This operation didn't go through Start, so TearDown doesn't know of it and its reference is
    // released here.
    operation->Release();
}
