// The level-of-detail quad tree (selection, levels kept one apart across
// neighbouring trees, edge masks) and the patch meshes (the 16 stitched
// patterns, their cache, the device buffers refilled after a lost device).

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/IndexTopology.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Terrain/TerrainQuadTree.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;


// Checks the index patterns of a patch as plain geometry, then the quad tree that chooses which
// patches are drawn, then the device buffers of a patch. A patch is a 17 x 17 vertex grid in which
// vertex (x, z) has the number x * 17 + z; the triangle helper decodes that number to get twice a
// signed area. The tree tests call PrepareLOD first, because it stores the camera, scale and
// distances that selection uses, and then read node states, force splits or ask for edge masks.
// The pattern cache and the stripifier outlive a test, so the tests that change them reset them.
int32_t Cross(int32_t a, int32_t b, int32_t c)
{
    const int32_t ai = a / 17, aj = a % 17, bi = b / 17, bj = b % 17, ci = c / 17, cj = c % 17;
    return (bi - ai) * (cj - aj) - (bj - aj) * (ci - ai);
}

int32_t ClearBits(int32_t mask)
{
    int32_t clear = 0;
    for (int32_t bit = 0; bit < 4; ++bit)
        clear += (mask & (1 << bit)) == 0 ? 1 : 0;
    return clear;
}

TEST(TerrainPatchPatternTest, EveryMaskCoversThePatchOnceClockwiseAndStitchesOnlyItsClearEdges)
{
    for (int32_t mask = 0; mask < 16; ++mask)
    {
        SCOPED_TRACE(mask);
        dynamic_array<int32_t> list(kMemTempAlloc);
        BuildPatchIndices(mask, list);
        // A full patch has 16 x 16 cells of two triangles, so 512 triangles or 1536 indices.
        // Stitching an edge drops its 8 odd vertices and one triangle for each, 24 indices, so
        // mask 0 leaves 1440.
        EXPECT_EQ(int32_t(list.size()), 1536 - 24 * ClearBits(mask));
        int32_t doubleArea = 0;
        bool clockwise = true;
        std::set<int32_t> used;
        for (size_t t = 0; t + 2 < list.size(); t += 3)
        {
            const int32_t cross = Cross(list[t], list[t + 1], list[t + 2]);
            clockwise = clockwise && cross < 0;
            // Clockwise triangles have a negative cross product here, so subtracting adds up
            // positive areas. With one winding throughout, a hole or an overlap moves the sum away
            // from 512.
            doubleArea -= cross;
            used.insert({list[t], list[t + 1], list[t + 2]});
        }
        EXPECT_TRUE(clockwise);
        EXPECT_EQ(doubleArea, 2 * 256);
        // Odd vertices of a stitched edge are never used; a full edge uses
        // all of them. Edge bits: 1 x = 0, 2 x = 16, 4 z = 16, 8 z = 0.
        for (int32_t edge = 0; edge < 4; ++edge)
            for (int32_t k = 1; k < 16; k += 2)
            {
                // Edges 0 and 1 run along z at a fixed x, edges 2 and 3 along x at a fixed z. Edge
                // 1 with k = 3 is vertex 16 * 17 + 3 = 275.
                const int32_t i = edge == 0 ? 0 : edge == 1 ? 16 : k;
                const int32_t j = edge < 2 ? k : edge == 2 ? 16 : 0;
                EXPECT_EQ(used.count(i * 17 + j) != 0, (mask & (1 << edge)) != 0) << "edge " << edge << " k " << k;
            }
    }
    dynamic_array<int32_t> low(kMemTempAlloc), high(kMemTempAlloc);
    BuildPatchIndices(5, low);
    BuildPatchIndices(5 | 0x30, high);
    EXPECT_TRUE(std::vector<int32_t>(low.begin(), low.end()) == std::vector<int32_t>(high.begin(), high.end()))
        << "only the low four bits select the pattern";
}

bool RefuseStrip(const uint32_t*, int32_t, dynamic_array<uint32_t>&)
{
    return false;
}

TEST(TerrainPatchPatternTest, ThePatternsAreCachedAsOneStripAndAPatternWithoutOneStripDrawsNothing)
{
    ResetPatchIndexCache();
    int32_t count = 0;
    const uint16_t* strip = GetPatchIndices(15, count);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(CountTrianglesInStrip(strip, count), 512);
    int32_t again = 0;
    // Comparing pointers, not contents, shows that the cached strip itself is handed back.
    EXPECT_EQ(GetPatchIndices(15 | 0x10, again), strip);
    // The cache is emptied before the stripifier is swapped, because a strip that is already
    // cached would answer a request without the refusing function being called.
    ResetPatchIndexCache();
    SetPatchStripifier(&RefuseStrip);
    EXPECT_EQ(GetPatchIndices(3, count), nullptr);
    EXPECT_EQ(count, 0);
    SetPatchStripifier(nullptr);
    ResetPatchIndexCache();
}

class TerrainQuadTreeTest : public TerrainFixture
{
protected:
    // A 129 x 129 terrain (L = 3) of two sine ridges.
    TerrainData* MakeSineTerrain() { return MakeSineHeights(MakeTerrain(129, Vector3f(128, 30, 128))); }
    static std::vector<const QuadTreeNode*> Drawn(TerrainQuadTree& tree)
    {
        std::vector<const QuadTreeNode*> drawn;
        for (const QuadTreeNode& node : tree.GetNodes())
            if (node.state == kNodeDrawn)
                drawn.push_back(&node);
        return drawn;
    }
    // Every node is drawn at `level` (an infinite LOD scale refines down to
    // the maximum LOD).
    static void DrawAtLevel(TerrainQuadTree& tree, int32_t level)
    {
        tree.PrepareLOD(Vector3f(0, 1000, 0), 60.0f, 0.3f, 480.0f, level, 0.0f, 0.0f);
    }
};

TEST_F(TerrainQuadTreeTest, TheMaximumLODIsClampedAndStopsRefinement)
{
    TerrainData* data = MakeSineTerrain();
    TerrainQuadTree tree(PPtr<TerrainData>(data), Vector3f(0, 0, 0));
    ASSERT_EQ(tree.GetLevels(), 3);
    // 128 cells at 16 to a patch make 8 x 8 patches at level 0. Halving the side gives 4 x 4, then
    // 2 x 2, then the root at level 3: 85 nodes.
    EXPECT_EQ(tree.GetNodes().size(), size_t(64 + 16 + 4 + 1));
    struct Case
    {
        int32_t maximumLOD;
        size_t drawn;
    };
    // 7 is clamped to the root's level 3 and -2 to level 0, so those rows match the ones for 3 and
    // 0.
    for (const Case& c : {Case{7, 1}, Case{3, 1}, Case{-2, 64}, Case{0, 64}, Case{1, 16}})
    {
        DrawAtLevel(tree, c.maximumLOD);
        EXPECT_EQ(Drawn(tree).size(), c.drawn) << c.maximumLOD;
    }
    // Without terrain data the tree is one root at level 0, always drawn.
    TerrainQuadTree empty(PPtr<TerrainData>(), Vector3f(0, 0, 0));
    ASSERT_EQ(empty.GetNodes().size(), 1u);
    empty.PrepareLOD(Vector3f(0, 0, 0), 60.0f, 0.3f, 480.0f, 0, 5.0f, 10.0f);
    EXPECT_EQ(empty.GetRoot().state, kNodeDrawn);
}

TEST_F(TerrainQuadTreeTest, TheErrorAndBaseMapComparisonsAreStrict)
{
    TerrainData* data = MakeSineTerrain();
    TerrainQuadTree tree(PPtr<TerrainData>(data), Vector3f(0, 0, 0));
    QuadTreeNode& root = tree.GetRoot();
    const float above = 8.0f; // the camera this far over the root's top
    // Centre 10 plus extent 10 puts the top at y = 20. The camera is at y = 28 above the middle,
    // so its distance to the box is exactly 8.
    root.bounds = AABB(Vector3f(64, 10, 64), Vector3f(64, 10, 64));
    const Vector3f camera(64, 20 + above, 64);
    tree.PrepareLOD(camera, 60.0f, 0.3f, 480.0f, 0, 5.0f, above);
    // An error whose projection is exactly the distance splits.
    const float scale = tree.GetLODScale();
    // The division rounds, so scale * error can miss 8 slightly. Stepping one representable float
    // at a time, up and then down, looks for an error whose product is exactly 8; the assertion
    // below ends the test if none is found.
    float error = above / scale;
    while (float(scale * error) < above)
        error = std::nextafter(error, 1e9f);
    while (float(scale * error) > above)
        error = std::nextafter(error, 0.0f);
    ASSERT_EQ(float(scale * error), above);
    root.maxError = error;
    tree.SelectLOD(root);
    EXPECT_EQ(root.state, kNodeSplit);
    root.maxError = std::nextafter(error, 0.0f);
    tree.SelectLOD(root);
    EXPECT_EQ(root.state, kNodeDrawn);
    EXPECT_EQ(root.flags & kNodeNear, 0) << "exactly at the base-map distance is not near";
    // Maximum LOD 3 is the root's own level, so the root is drawn whatever its error, and the near
    // flag depends only on the distance 8 being below 8.001.
    tree.PrepareLOD(camera, 60.0f, 0.3f, 480.0f, 3, 5.0f, above + 0.001f);
    EXPECT_NE(root.flags & kNodeNear, 0);
}

TEST_F(TerrainQuadTreeTest, NeighbourTreesEndAtMostOneLevelApartAndMaskTheirEdges)
{
    TerrainData* left = MakeSineTerrain();
    TerrainData* right = MakeSineTerrain();
    TerrainQuadTree a(PPtr<TerrainData>(left), Vector3f(0, 0, 0));
    TerrainQuadTree b(PPtr<TerrainData>(right), Vector3f(128, 0, 0));
    DrawAtLevel(a, 0);
    DrawAtLevel(b, 3);
    // Without a left neighbour the left edge is full resolution.
    EXPECT_EQ(a.GetNode(-1, 0, 0), nullptr);
    EXPECT_EQ(a.ComputeEdgeMask(*a.GetNode(0, 0, 0)) & 1, 1);
    // Each tree holds its own links, so a shared border is set from both sides. The second
    // argument is the neighbour at larger x, the fourth the one at smaller x.
    a.SetNeighbours(nullptr, &b, nullptr, nullptr);
    b.SetNeighbours(nullptr, nullptr, nullptr, &a);
    TerrainQuadTree* owner = nullptr;
    // Columns of level 0 run from 0 to 7 in a, so x = 8 is column 0 of b, and the last argument
    // reports which tree owns the node.
    EXPECT_EQ(a.GetNode(8, 3, 0, owner), b.GetNode(0, 3, 0));
    EXPECT_EQ(owner, &b);
    EXPECT_EQ(a.GetNode(9, 3, 0), nullptr) << "one patch past the edge at most";
    a.EnforceNeighbourLevels(a.GetRoot());
    b.EnforceNeighbourLevels(b.GetRoot());
    for (const QuadTreeNode* node : Drawn(b))
        if (node->x == 0)
            EXPECT_LE(node->level, 1) << "beside level 0 the neighbour is at most one level coarser";
    // The finest patches on a's right edge stitch to the coarser neighbour.
    EXPECT_EQ(a.ComputeEdgeMask(*a.GetNode(7, 0, 0)) & 2, 0);
    EXPECT_EQ(a.ComputeEdgeMask(*a.GetNode(6, 0, 0)) & 2, 2);
    // Inside one tree the same rule holds.
    TerrainQuadTree single(PPtr<TerrainData>(left), Vector3f(0, 0, 0));
    DrawAtLevel(single, 3);
    single.GetRoot().state = kNodeSplit;
    single.SetSubtreeState(single.GetRoot(), kNodeNotDrawn);
    for (int32_t i = 0; i < 4; ++i)
        single.GetChild(single.GetRoot(), i)->state = kNodeDrawn;
    // The node passed in ends up drawn, not split: the nodes above it are split until it is
    // reached. For (0, 0) of level 0 these are its ancestors at levels 1 and 2.
    single.ForceSplit(*single.GetNode(0, 0, 0));
    EXPECT_EQ(single.GetNode(0, 0, 0)->state, kNodeDrawn);
    EXPECT_EQ(single.GetNode(0, 0, 2)->state, kNodeSplit);
    single.EnforceNeighbourLevels(single.GetRoot());
    EXPECT_EQ(single.GetNode(1, 0, 2)->state, kNodeDrawn) << "one level coarser beside level 1 stays";
}

class TerrainPatchBufferTest : public TerrainShaderFixture
{
protected:
    TerrainData* MakeSineTerrain() { return MakeSineHeights(MakeTerrain(129, Vector3f(128, 30, 128))); }
};

TEST_F(TerrainPatchBufferTest, LostBuffersAreRefilledWithoutChangingTheEdgeMask)
{
    TerrainData* data = MakeSineTerrain();
    TerrainQuadTree tree(PPtr<TerrainData>(data), Vector3f(0, 0, 0));
    QuadTreeNode& node = *tree.GetNode(1, 1, 0);
    node.edgeMask = 6;
    node.EnsureBuffers(tree);
    ASSERT_NE(node.vertexBuffer, nullptr);
    ASSERT_NE(node.indexBuffer, nullptr);
    // 17 x 17 = 289 vertices of 32 bytes make 9248. Mask 6 leaves two edges clear, so the triangle
    // list has 1536 - 48 = 1488 two-byte indices.
    EXPECT_EQ(node.vertexBuffer->buffer->desc.size, 9248);
    EXPECT_EQ(node.indexBuffer->buffer->desc.size, 1488 * 2);
    // The node still holds its buffers after this, so the next EnsureBuffers has to look at the
    // loss flag and not just at whether a buffer exists.
    static_cast<gfxtest::TestGfxBuffer*>(node.vertexBuffer->buffer)->lost = true;
    static_cast<gfxtest::TestGfxBuffer*>(node.indexBuffer->buffer)->lost = true;
    node.EnsureBuffers(tree);
    EXPECT_FALSE(node.vertexBuffer->buffer->IsContentLost());
    EXPECT_FALSE(node.indexBuffer->buffer->IsContentLost());
    EXPECT_EQ(node.edgeMask, 6);
    EXPECT_EQ(node.indexBuffer->buffer->desc.size, 1488 * 2);
    // The patch's positions are heightmap-local: vertex (16, 16) of patch
    // (1, 1) is sample (32, 32).
    const auto& bytes = static_cast<gfxtest::TestGfxBuffer*>(node.vertexBuffer->buffer)->bytes;
    const TerrainPatchVertex* vertices = reinterpret_cast<const TerrainPatchVertex*>(bytes.data());
    EXPECT_FLOAT_EQ(vertices[16 * 17 + 16].position.x, 32.0f);
    EXPECT_FLOAT_EQ(vertices[16 * 17 + 16].position.y, data->GetHeightmap().GetHeight(32, 32));
    // A released vertex buffer goes to the tree's free list for another patch to take;
    // ReleaseGpuResources then empties that list.
    tree.ReleaseNodeBuffers(node);
    EXPECT_EQ(tree.GetFreeVertexBufferCount(), 1u);
    tree.ReleaseGpuResources();
    EXPECT_EQ(tree.GetFreeVertexBufferCount(), 0u);
}
} // namespace
