// The flood over the writer's tile grids with portals between their cells:
// what a camera sees through open space, a wall and the wall's door (open,
// gated open or closed), the depth it leaves, and the statistics counters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Occlusion/DepthRayCaster.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionQuery.h"
#include "Runtime/Occlusion/OcclusionQueryScope.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "tests/Runtime/Occlusion/OcclusionTestSupport.h"

using namespace occlusion;
using namespace occlusiontest;

namespace
{
// The tests below count on a 90-degree view along +z with its near plane at 0.5 and its far plane
// at 100; the wall depth in the ray-cast test is worked out from these distances.
OcclusionView Camera(float x, float y, float z)
{
    return CameraAlongZ(x, y, z);
}

// Keeps counters and quads in the order they arrive and drops lines and boxes. Nothing is cleared
// between runs, so a test that runs a query twice has to empty the lists itself.
struct CounterSink : OcclusionStatisticsSink
{
    void DrawLine(const Vector3f&, const Vector3f&, const Vector4f&) override {}
    void DrawBox(const Vector3f&, const Vector3f&, const Vector4f&) override {}
    void DrawQuad(const Vector3f* corners, const Vector4f& colour) override
    {
        quads.push_back({{corners[0], corners[1], corners[2], corners[3]}, colour});
    }
    void ReportCounter(const char* name, int32_t value) override { counters.push_back({name, value}); }
    std::vector<std::pair<std::string, int32_t>> counters;
    struct Quad
    {
        Vector3f corners[4];
        Vector4f colour;
    };
    std::vector<Quad> quads;
};

// Ties a query and its visibility to one data block, which has to outlive it; the tests therefore
// declare the block first. Run fills the visibility, while Objects and Depth read whatever the
// last run left there.
struct Query
{
    explicit Query(const OcclusionDataHeader* data)
        : storage(kOcclusionQueryBlockSize + 16), query(CreateOcclusionQuery(storage.data(), data)),
          visibility(CreateOcclusionVisibility(data, nullptr, kMemTempJobAlloc))
    {
    }
    // The flag is true for a visibility that was created without an index buffer, as here. The
    // module test passes false where the caller supplied the buffer.
    ~Query() { DestroyOcclusionVisibility(visibility, true, kMemTempJobAlloc); }
    // The view is taken by value, so a caller can use its own again unchanged. Flag 0x2 alone runs
    // the traversal, 0x6 the ray-cast pass; 0x40 adds the drawing and 0x400 the counters. The
    // closing 0, 1, 0 make it a single job over the whole screen.
    int32_t Run(OcclusionView view, uint32_t flags = 0x2)
    {
        return QueryOcclusionVisibility(*query, flags, *visibility, view, 0.0f, -1.0f, nullptr, 0, 1, 0);
    }
    // A set hides repeated entries, so a test that cares about duplicates has to compare its size
    // with the length of the list.
    std::set<int32_t> Objects() const
    {
        const OcclusionIndexList& list = *visibility->objects;
        return std::set<int32_t>(list.entries, list.entries + GetIndexListSize(list));
    }
    float Depth(int32_t x, int32_t y) const
    {
        // Depths lie in blocks of 4 x 4 pixels, sixteen blocks to a row. Pixel (33, 6) is in block
        // row 1 and block column 8, at row 2 and column 1 inside it: 256 + 128 + 8 + 1 = 393. Both
        // coordinates have to be in 0..63.
        return visibility->depthRecord->depthData[(y >> 2) * 256 + (x >> 2) * 16 + (y & 3) * 4 + (x & 3)];
    }
    // Members are initialised in the order they are declared, and the query is created from the
    // memory of storage, so storage has to stay first.
    std::vector<uint8_t> storage;
    OcclusionQuery* query;
    OcclusionVisibility* visibility;
};
} // namespace

TEST(PortalFlood, RoomsSeenThroughOpenSpaceAWallAndItsDoor)
{
    // The camera in cell 0 (x -10..-5, y -10..-5, z -10..0) looking at the
    // door straight ahead. Object 4 is the cell behind the door, object 2 the
    // one beside the camera's cell, object 1 beside it in x.
    const struct
    {
        const char* name;
        int32_t wallAxis;
        bool door;
        int32_t gate;
        bool open;
        // An object in neither set is not checked: behind the plain wall, for instance, nothing is
        // said about object 3.
        std::set<int32_t> seen, hidden;
    } cases[] = {
        {"open space", -1, false, -1, true, {0, 1, 2, 4, 5, 6}, {}},
        {"a wall", 2, false, -1, true, {0, 1, 2}, {4, 5, 6, 7}},
        {"a doorway", 2, true, -1, true, {0, 1, 2, 4}, {5, 6, 7}},
        {"a door open", 2, true, 0, true, {0, 1, 2, 4}, {5, 6, 7}},
        {"a door closed", 2, true, 0, false, {0, 1, 2}, {4, 5, 6, 7}},
    };
    for (const auto& c : cases)
    {
        // The wall, the door and its gate are part of the data, so each case builds its own block;
        // whether the gate is open is kept apart, in the state bits.
        LoadedBlock data(Rooms(c.wallAxis, c.gate, c.door));
        ASSERT_NE(data.block, nullptr) << c.name << ": the validation takes the portals";
        PortalStateBits* bits = CreatePortalStateBits(data.block);
        SetPortalStateBit(bits, 0, c.open);
        Query q(data.block);
        // The bits go to the query before it runs, because the flood consults them when it meets a
        // gated portal.
        q.query->SetPortalStateBits(bits);
        ASSERT_EQ(q.Run(Camera(-7.5f, -7.5f, -9.5f)), kOcclusionResultOk) << c.name;
        const std::set<int32_t> objects = q.Objects();
        for (int32_t o : c.seen)
            EXPECT_EQ(objects.count(o), 1u) << c.name << ": object " << o << " is seen";
        for (int32_t o : c.hidden)
            EXPECT_EQ(objects.count(o), 0u) << c.name << ": object " << o << " is hidden";
        // Depth: the sky straight ahead through open space or the open
        // door (the far side of the data is open); the wall elsewhere.
        const bool sky = c.wallAxis < 0 || (c.door && c.open);
        // Compares two truths, so it works both ways: the depth has to be exactly 1 where the sky
        // shows and anything but 1 where it does not.
        EXPECT_EQ(q.Depth(32, 32) == 1.0f, sky) << c.name << ": " << q.Depth(32, 32);
        // (An ungated opening seen from within its extent passes the whole
        // view on: its depth reaches the sky everywhere.)
        if (c.wallAxis >= 0 && !(c.door && c.gate < 0))
        {
            EXPECT_GT(q.Depth(48, 48), 0.0f) << c.name << ": the wall beside the door";
            EXPECT_LT(q.Depth(48, 48), 1.0f) << c.name << ": the wall beside the door";
        }
        EXPECT_TRUE(q.visibility->depthRecord->valid);
        DestroyPortalStateBits(bits);
    }
}

TEST(PortalFlood, BoxRoomsAreSeenOnlyThroughTheirDoors)
{
    // A 4 x 4 grid of tall rooms (5 x 5 x 20), one object at each room's
    // centre, object g in room g. The camera low in room 0 (x -10..-5,
    // y -10..-5) looking along +z faces room 2 (x -5..0) through the middle
    // of their shared wall and room 1 (y -5..0) through the other.
    using Door = OcclusionSceneDescription::TileGrid::Door;
    const struct
    {
        const char* name;
        // The last number of a door is its gate, with -1 for an opening that has none.
        std::vector<Door> doors;
        bool open;
        std::set<int32_t> seen, hidden;
    } cases[] = {
        {"a gated door open", {{0, 2, 0}}, true, {0, 2}, {1, 3, 8}},
        {"a gated door closed", {{0, 2, 0}}, false, {0}, {1, 2, 3}},
        {"a doorway and a closed door", {{1, 0, -1}, {0, 2, 0}}, false, {0, 1}, {2, 3}},
        {"no doors", {}, true, {0}, {1, 2, 3}},
    };
    for (const auto& c : cases)
    {
        OcclusionSceneDescription::TileGrid grid;
        grid.depth = 2;
        grid.cellDepth = 2;
        grid.doors = c.doors;
        LoadedBlock data(WriteBoxRooms(grid, 1));
        ASSERT_NE(data.block, nullptr) << c.name;
        PortalStateBits* bits = CreatePortalStateBits(data.block);
        // The bits can be null, in which case there is no state to set and the query is handed the
        // null pointer as it is.
        if (bits != nullptr)
            SetPortalStateBit(bits, 0, c.open);
        Query q(data.block);
        q.query->SetPortalStateBits(bits);
        // Both passes use the same query and visibility, so the second result has to come out
        // right from a block that already holds the first one.
        for (const uint32_t flags : {0x2u, 0x6u})
        {
            ASSERT_EQ(q.Run(Camera(-7.5f, -7.5f, -9.5f), flags), kOcclusionResultOk) << c.name;
            const std::set<int32_t> objects = q.Objects();
            for (int32_t o : c.seen)
                EXPECT_EQ(objects.count(o), 1u) << c.name << " flags " << flags << ": object " << o << " is seen";
            for (int32_t o : c.hidden)
                EXPECT_EQ(objects.count(o), 0u) << c.name << " flags " << flags << ": object " << o << " is hidden";
        }
        DestroyPortalStateBits(bits);
    }
}

TEST(PortalFlood, CountersComeInTheClosingOrder)
{
    LoadedBlock data(Rooms(2, -1, true));
    Query q(data.block);
    CounterSink sink;
    q.query->SetStatisticsSink(&sink);
    ASSERT_EQ(q.Run(Camera(-7.5f, -7.5f, -9.5f), 0x2 | 0x400), kOcclusionResultOk);
    // Lists the names in the order they may come, not the names that must come: a counter may be
    // absent.
    const char* order[] = {"TILES_VISITED",  "PORTALS_PROCESSED", "EXT_PORTALS_PROCESSED", "CELLS_PROCESSED",
                           "CELL_REVISITS",  "CELL_SORT_FAILURES", "OBJECTS_STATICALLY_CULLED"};
    size_t at = 0;
    for (const auto& [name, value] : sink.counters)
    {
        // Walks forward through the order and does not go back. After TILES_VISITED at 0, a
        // CELLS_PROCESSED moves on to 3, and a later PORTALS_PROCESSED would then run off the end
        // and fail.
        while (at < std::size(order) && name != order[at])
            ++at;
        ASSERT_LT(at, std::size(order)) << name << " out of order";
        // A reported counter has to have counted something; zeros are expected to be left out.
        EXPECT_GE(value, 1) << name;
    }
    // Guards the reads of the first entry below, which would be out of bounds on an empty list.
    ASSERT_GE(sink.counters.size(), 4u);
    EXPECT_EQ(sink.counters[0].first, "TILES_VISITED");
    EXPECT_GE(sink.counters[0].second, 2) << "the camera's tile and the one behind the door";
}

TEST(PortalFlood, TheDepthRecordIsDrawnAsASurfaceWithBorderWalls)
{
    // Behind a wall the depths vary over the screen: the surface's quads,
    // projected back, chain over every row pair from column 0 to 63 through
    // the record's depths, and span more than a column only where both rows
    // keep one depth; the four border walls reach the near plane.
    LoadedBlock data(Rooms(2, -1, false));
    Query q(data.block);
    CounterSink sink;
    q.query->SetStatisticsSink(&sink);
    ASSERT_EQ(q.Run(Camera(-7.5f, -7.5f, -9.5f), 0x2), kOcclusionResultOk);
    EXPECT_TRUE(sink.quads.empty()) << "drawn only when asked";
    ASSERT_EQ(q.Run(Camera(-7.5f, -7.5f, -9.5f), 0x2 | 0x40), kOcclusionResultOk);
    // Points into the record, which keeps the view its depths were made with. The quads are
    // checked against it before the next run can change it.
    const float* m = q.visibility->depthRecord->view.worldToClip;
    const auto project = [&](const Vector3f& p, float& x, float& y, float& z) {
        float c[4];
        for (int32_t r = 0; r < 4; ++r)
            c[r] = m[r * 4] * p.x + m[r * 4 + 1] * p.y + m[r * 4 + 2] * p.z + m[r * 4 + 3];
        // Maps -1..1 to 0..64, so the corner for column c comes back as the whole number c. The
        // surface joins pixel to pixel and ends at 63, which leaves 63 gaps in each direction.
        x = (c[0] / c[3] + 1.0f) * 32.0f, y = (c[1] / c[3] + 1.0f) * 32.0f, z = c[2] / c[3];
    };
    // For each pair of rows, the column its quads have reached so far. A quad has to start there
    // and moves it on, so a gap, an overlap or a quad out of order from left to right fails.
    std::vector<int32_t> reached(63, 0);
    int32_t sides = 0, ends = 0;
    for (const CounterSink::Quad& quad : sink.quads)
    {
        int32_t px[4], py[4];
        float depth[4];
        for (int32_t k = 0; k < 4; ++k)
        {
            float x, y;
            project(quad.corners[k], x, y, depth[k]);
            px[k] = int32_t(std::lround(x)), py[k] = int32_t(std::lround(y));
            // Rounding to pixels is allowed only after the corner has proved to lie on one;
            // otherwise the integer checks below would hide a shifted surface.
            ASSERT_NEAR(x, float(px[k]), 1e-3f);
            ASSERT_NEAR(y, float(py[k]), 1e-3f);
        }
        EXPECT_EQ(quad.colour.w, 0.5f);
        // A side wall runs along one column, so its first two corners share x, which a surface
        // quad's do not. Its third corner lies at depth 0, on the near plane.
        if (quad.colour.y == 0.5f && px[0] == px[1] && px[2] == px[3] && depth[2] == 0.0f)
        {
            EXPECT_TRUE(px[0] == 0 || px[0] == 63) << "a side wall on a border column";
            EXPECT_NEAR(depth[0], q.Depth(px[0], py[0]), 1e-4f);
            ++sides;
            continue;
        }
        // Corners 0 and 1 of a surface quad share a row too, and its colour may reach 1 as well,
        // so it is the two corners at depth 0 that mark an end wall.
        if (quad.colour.y == 1.0f && py[0] == py[1] && depth[2] == 0.0f && depth[3] == 0.0f)
        {
            EXPECT_TRUE(py[0] == 0 || py[0] == 63) << "an end wall on a border row";
            ++ends;
            continue;
        }
        // A surface quad: (c0, r), (c1, r), (c1, r + 1), (c0, r + 1).
        const int32_t row = py[0], c0 = px[0], c1 = px[1];
        ASSERT_TRUE(py[1] == row && py[2] == row + 1 && py[3] == row + 1 && px[2] == c1 && px[3] == c0)
            << "quad at " << c0 << ", " << row;
        ASSERT_TRUE(row >= 0 && row < 63);
        EXPECT_EQ(reached[size_t(row)], c0) << "row pair " << row << " chains its quads";
        EXPECT_GT(c1, c0);
        // A run of equal depth is cut after 15 columns, so even a flat row pair needs at least
        // five quads to cover its 63 steps.
        EXPECT_LE(c1 - c0, 15);
        reached[size_t(row)] = c1;
        // Two opposite corners are compared, one from each row, so mixed-up rows would show as
        // soon as their depths differ.
        EXPECT_NEAR(depth[0], q.Depth(c0, row), 1e-4f);
        EXPECT_NEAR(depth[2], q.Depth(c1, row + 1), 1e-4f);
        // The loop body runs only for quads wider than one column. Merging drops the pixels in
        // between, so it is right only where all of them, in both rows, have the depth of the
        // first corner.
        for (int32_t c = c0; c1 > c0 + 1 && c <= c1; ++c)
            EXPECT_TRUE(q.Depth(c, row) == q.Depth(c0, row) && q.Depth(c, row + 1) == q.Depth(c0, row))
                << "a run of one depth at " << c << ", " << row;
        EXPECT_GE(quad.colour.y, 0.0f);
        EXPECT_LE(quad.colour.y, 1.0f);
    }
    for (int32_t row = 0; row < 63; ++row)
        EXPECT_EQ(reached[size_t(row)], 63) << "row pair " << row;
    // Two border columns with 63 row pairs each; the end walls make the same sum from two border
    // rows and 63 column steps.
    EXPECT_EQ(sides, 126);
    EXPECT_EQ(ends, 126);

    // A camera outside the data draws nothing.
    sink.quads.clear();
    EXPECT_EQ(q.Run(Camera(0.0f, 0.0f, -15.0f), 0x2 | 0x40), kOcclusionResultOutsideData);
    EXPECT_TRUE(sink.quads.empty());
}

TEST(PortalFlood, EveryObjectASightLineReachesIsReported)
{
    // Seeded cameras on the near side of the wall, looking along +z: an
    // object whose centre a straight line from the camera reaches, inside
    // the frustum and not through the wall but for the door, is reported.
    LoadedBlock data(Rooms(2, 0, true));
    PortalStateBits* bits = CreatePortalStateBits(data.block);
    SetPortalStateBit(bits, 0, true);
    Query q(data.block);
    q.query->SetPortalStateBits(bits);
    // A fixed seed repeats the same cameras from run to run, so a failure can be reproduced from
    // the printed position.
    std::mt19937 random(216);
    std::uniform_real_distribution<float> across(-9.5f, 9.5f), along(-9.5f, -3.0f);
    int32_t seenBehindTheWall = 0;
    for (int32_t round = 0; round < 100; ++round)
    {
        // Elements of a braced list are evaluated from left to right, so the draws go to x, y and
        // z in that order. The eye stays at least 3 in front of the wall at z = 0.
        const float eye[3] = {across(random), across(random), along(random)};
        // The traversal, then the ray-cast pass.
        const uint32_t flags = round % 2 == 0 ? 0x2 : 0x6;
        ASSERT_EQ(q.Run(Camera(eye[0], eye[1], eye[2]), flags), kOcclusionResultOk) << round;
        const std::set<int32_t> objects = q.Objects();
        // Object g belongs to cell g, so the centre of the cell stands for the object.
        for (uint32_t g = 0; g < 32; ++g)
        {
            float min[3], max[3];
            CellBox(g, min, max);
            float centre[3], d[3];
            for (int32_t k = 0; k < 3; ++k)
            {
                centre[k] = 0.5f * (min[k] + max[k]);
                d[k] = centre[k] - eye[k];
            }
            // Inside the 90-degree frustum with a margin, past the near plane.
            if (d[2] < 1.0f || std::fabs(d[0]) > 0.9f * d[2] || std::fabs(d[1]) > 0.9f * d[2])
                continue;
            if (centre[2] > 0.0f)
            {
                // Where the line crosses z = 0: within the door, well inside.
                const float t = -eye[2] / d[2];
                const float x = eye[0] + d[0] * t, y = eye[1] + d[1] * t;
                // The door spans -10..-5 both ways; a tenth is taken off each side, so that a line
                // grazing the frame is not held against the query.
                if (x < -9.9f || x > -5.1f || y < -9.9f || y > -5.1f)
                    continue;
                ++seenBehindTheWall;
            }
            EXPECT_EQ(objects.count(int32_t(g)), 1u) << "object " << g << " from (" << eye[0] << ", " << eye[1] << ", "
                                                     << eye[2] << ") with flags " << flags;
        }
    }
    // Without this the test could pass with every line to the far side skipped, and say nothing
    // about the door.
    EXPECT_GT(seenBehindTheWall, 0) << "some cameras see through the door";
    DestroyPortalStateBits(bits);
}

TEST(PortalFlood, TheModulesCameraQueryCullsAloneAndLeavesSplitQueriesToTheFrustum)
{
    CreateOcclusionCullingInterface();
    OcclusionModuleInterface* module = GetOcclusionModuleInterface();
    ASSERT_NE(module, nullptr);
    LoadedBlock data(Rooms(2, -1, false));
    // Room for all 32 objects. The buffer belongs to the test, so the visibility that uses it is
    // destroyed with false at the end.
    std::vector<int32_t> buffer(32, -1);
    OcclusionVisibility* main = module->CreateOcclusionVisibility(data.block, buffer.data(), kMemTempJobAlloc);
    CullingSceneParams params;
    params.occlusionData = data.block;
    // Matrix and position are stored apart in the parameters and have to move together. The
    // elements are copied by row and column, which keeps the storage order of the matrix out of
    // it.
    const auto place = [&](float x, float y, float z) {
        const OcclusionView view = Camera(x, y, z);
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c)
                params.cullingMatrix.Get(r, c) = view.worldToClip[r * 4 + c];
        params.camera.cameraPosition = Vector3f(x, y, z);
    };
    place(-7.5f, -7.5f, -9.5f);
    // False means the query has done the culling; true, as at the end of this test, leaves the
    // camera to the frustum.
    EXPECT_FALSE(module->ComputeCameraVisibility(main, params, 0, 0, 1)) << "occlusion is in effect";
    CullingOutput output;
    // The list goes in with a count of 32, the six-job list further down with 0, and both have to
    // come out with the same objects: the merge sets the count whatever it was.
    output.visible[kCullingStaticNodes] = {buffer.data(), 32, 32};
    output.occlusionActive = true;
    module->MergeOcclusionVisibility(output, data.block, &main, 1);
    const std::set<int32_t> seen(buffer.data(), buffer.data() + output.visible[kCullingStaticNodes].count);
    EXPECT_EQ(seen.count(0), 1u);
    EXPECT_EQ(seen.count(4), 0u) << "behind the wall";
    EXPECT_TRUE(output.occlusionActive);
    // Six jobs of the same camera merge to the one-job result: the objects
    // as a set, the depths equal wherever a job covered the pixel.
    {
        std::vector<int32_t> sixBuffer(32, -1);
        std::vector<OcclusionVisibility*> jobs(6);
        for (int32_t j = 0; j < 6; ++j)
        {
            // Only the first job writes into the caller's buffer. The others get null and lists of
            // their own, which the merge gathers into the first.
            jobs[size_t(j)] = module->CreateOcclusionVisibility(data.block, j == 0 ? sixBuffer.data() : nullptr,
                                                                kMemTempJobAlloc);
            EXPECT_FALSE(module->ComputeCameraVisibility(jobs[size_t(j)], params, 0, j, 6)) << j;
        }
        CullingOutput six;
        six.visible[kCullingStaticNodes] = {sixBuffer.data(), 0, 32};
        six.occlusionActive = true;
        module->MergeOcclusionVisibility(six, data.block, jobs.data(), 6);
        EXPECT_TRUE(six.occlusionActive);
        const CullingVisibleList& list = six.visible[kCullingStaticNodes];
        EXPECT_EQ(std::set<int32_t>(list.indices, list.indices + list.count), seen);
        // An object seen by several jobs has to be listed once, which the comparison of sets above
        // cannot tell.
        EXPECT_EQ(list.count, int32_t(seen.size())) << "each object once";
        const OcclusionDepthRecord* one = module->GetVisibilityDepthRecord(main);
        // The merged depths are found in the record of the first job, whose rectangle has to have
        // grown from its own part to the whole screen.
        const OcclusionDepthRecord* merged = module->GetVisibilityDepthRecord(jobs[0]);
        ASSERT_TRUE(merged->valid);
        EXPECT_EQ(std::vector<int32_t>(merged->view.jobRect, merged->view.jobRect + 4),
                  (std::vector<int32_t>{0, 0, 64, 64}));
        // An assertion rather than an expectation, so that a wrong merge reports the first
        // differing pixel and not thousands.
        for (int32_t i = 0; i < kOcclusionDepthPixels; ++i)
            ASSERT_EQ(merged->depths[i], one->depths[i]) << i;
        EXPECT_EQ(merged->farthest, one->farthest);
        // The flag follows the creation above: false for the first job, whose buffer is the
        // caller's, and true for the rest. It has to change if the buffers are handed out
        // differently.
        for (OcclusionVisibility* job : jobs)
            module->DestroyOcclusionVisibility(job, job != jobs[0], kMemTempJobAlloc);
    }
    // A camera outside the data is culled by the frustum.
    place(0.0f, 0.0f, -20.0f);
    EXPECT_TRUE(module->ComputeCameraVisibility(main, params, 0, 0, 1));
    module->DestroyOcclusionVisibility(main, false, kMemTempJobAlloc);
    ReleaseOcclusionCullingInterface();
}

TEST(PortalFlood, BoxesAndSpheresTestedAgainstTheDepthRecord)
{
    LoadedBlock data(Rooms(2, -1, false));
    Query q(data.block);
    ASSERT_EQ(q.Run(Camera(-7.5f, -7.5f, -9.5f)), kOcclusionResultOk);
    const OcclusionDepthRecord* record = q.visibility->depthRecord;
    ASSERT_TRUE(record->valid);
    const struct
    {
        const char* name;
        float min[3], max[3];
        bool visible;
    } boxes[] = {
        {"in the camera's cell", {-8, -8, -6}, {-7, -7, -5}, true},
        {"behind the wall", {-8, -8, 4}, {-7, -7, 5}, false},
        {"straddling the near plane", {-8, -8, -9.3f}, {-7, -7, -8.8f}, true},
        {"beside the view", {-30, -8, -5}, {-29, -7, -4}, false},
    };
    for (const auto& b : boxes)
        EXPECT_EQ(TestBoxAgainstDepthRecord(record, b.min, b.max), b.visible) << b.name;
    OcclusionDepthRecord invalid = *record;
    invalid.valid = false;
    // The same box that the wall hides above: without a valid record the answer has to lean
    // towards visible, or objects would vanish for lack of data.
    EXPECT_TRUE(TestBoxAgainstDepthRecord(&invalid, boxes[1].min, boxes[1].max)) << "nothing is known";
    EXPECT_TRUE(TestBoxAgainstDepthRecord(nullptr, boxes[1].min, boxes[1].max));

    // A rectangle reads only its own pixels: (1, 1)-(3, 3) is 1..2 x 1..2.
    OcclusionDepthRecord& flat = invalid;
    // The copied record's pointer still leads to the original's depths, so it is turned to the
    // copy's own array; otherwise the values written below would not be the ones tested.
    flat.depths = flat.depthData;
    std::fill(flat.depthData, flat.depthData + kOcclusionDepthPixels, 0.0f);
    const int32_t rect[4] = {1, 1, 3, 3};
    // One pixel is set to 0.5 and the rest to 0, and the rectangle is asked about at depth 0.25.
    // It is visible only if it reads that pixel: (2, 1) lies within it, while (3, 3) is just past
    // its open end.
    for (const auto& [x, y, seen] : {std::tuple{3, 3, false}, {0, 0, false}, {2, 1, true}, {1, 2, true}})
    {
        // Clears the pixel set by the previous round, which could otherwise make the next
        // rectangle visible.
        std::fill(flat.depthData, flat.depthData + kOcclusionDepthPixels, 0.0f);
        flat.depthData[DepthIndex(x, y)] = 0.5f;
        EXPECT_EQ(DepthRecordRectVisible(flat, rect, 0.25f), seen) << x << ", " << y;
    }

    // Through the module: entries {4, 9, 2} with box 9 behind the wall keep
    // {4, 2}; spheres behind it lose their flag only when asked to.
    CreateOcclusionCullingInterface();
    OcclusionModuleInterface* module = GetOcclusionModuleInterface();
    AABB aabbs[10];
    // All ten boxes start in the camera's cell, so an entry that is lost can only be the one moved
    // behind the wall below.
    for (AABB& box : aabbs)
        box = AABB(Vector3f(-7.5f, -7.5f, -5.5f), Vector3f(0.5f, 0.5f, 0.5f));
    aabbs[9] = AABB(Vector3f(-7.5f, -7.5f, 4.5f), Vector3f(0.5f, 0.5f, 0.5f));
    int32_t entries[] = {4, 9, 2};
    OcclusionIndexList list{entries, 3, 3};
    // The entries are packed in place and keep their order, so the 2 moves up into the place of
    // the 9. The return value is the new length.
    EXPECT_EQ(module->CullBoxesWithDepthRecord(aabbs, record, list), 2);
    EXPECT_EQ(entries[0], 4);
    EXPECT_EQ(entries[1], 2);
    list.count = 0;
    EXPECT_EQ(module->CullBoxesWithDepthRecord(aabbs, record, list), 0);
    // The first three components are the centre and the last is the radius.
    const Vector4f spheres[2] = {Vector4f(-7.5f, -7.5f, -5.5f, 0.5f), Vector4f(-7.5f, -7.5f, 4.5f, 0.5f)};
    for (bool clear : {false, true})
    {
        // 0x80 is the flag the call may take away and 0x01 stands for any other: 0x81 without 0x80
        // leaves 0x01. With clear false the hidden sphere keeps both.
        uint8_t flags[2] = {0x81, 0x81};
        module->FlagSpheresWithDepthRecord(spheres, record, 0, 2, flags, 0x80, clear);
        EXPECT_EQ(flags[0], 0x81);
        EXPECT_EQ(flags[1], clear ? 0x01 : 0x81);
    }
    ReleaseOcclusionCullingInterface();
}

TEST(DepthRayCast, PointsAreLocatedInTheTileAndCellWhoseBoxHoldsThem)
{
    LoadedBlock data(Rooms(-1, 0, false));
    ASSERT_NE(data.block, nullptr);
    // Points on a grid of quarter tiles, on the splits too: a point on a
    // split lies in the box above it.
    const float steps[] = {-10.0f, -7.5f, -5.0f, -2.5f, 0.0f, 2.5f, 5.0f, 7.5f, 9.99f};
    for (float x : steps)
        for (float y : steps)
            for (float z : steps)
            {
                const float point[3] = {x, y, z};
                // The answer is found a second way, by trying all 32 boxes. They are closed below
                // and open above, so one at most holds the point, even on a split.
                int32_t expected = -1;
                for (uint32_t g = 0; g < 32; ++g)
                {
                    float min[3], max[3];
                    CellBox(g, min, max);
                    bool inside = true;
                    for (int32_t k = 0; k < 3; ++k)
                        inside = inside && min[k] <= point[k] && point[k] < max[k];
                    if (inside)
                        expected = int32_t(g);
                }
                ASSERT_GE(expected, 0);
                int32_t node = -1, cell = -1;
                LocatePoint(data.block, point, node, cell);
                // Objects are numbered four to a tile and the nodes of the tiles begin at 7.
                // Object 13 is therefore expected in node 7 + 3 = 10 as cell 1.
                EXPECT_EQ(node, 7 + expected / 4) << x << ", " << y << ", " << z;
                EXPECT_EQ(cell, expected % 4) << x << ", " << y << ", " << z;
            }
    // Outside the data: no tile.
    const float outside[3] = {10.5f, 0.0f, 0.0f};
    // Both start at 0, so reading -1 proves that the call wrote them.
    int32_t node = 0, cell = 0;
    LocatePoint(data.block, outside, node, cell);
    EXPECT_EQ(node, -1);
    EXPECT_EQ(cell, -1);
}

TEST(DepthRayCast, RaysThroughTheRoomsGiveDepthsAndObjects)
{
    const struct
    {
        const char* name;
        int32_t wallAxis;
        bool door;
        bool open;
        bool seesBehindTheWall;
    } cases[] = {
        {"open space", -1, false, true, true},
        {"a wall", 2, false, true, false},
        {"a door open", 2, true, true, true},
        {"a door closed", 2, true, false, false},
    };
    for (const auto& c : cases)
    {
        LoadedBlock data(Rooms(c.wallAxis, 0, c.door));
        PortalStateBits* bits = CreatePortalStateBits(data.block);
        SetPortalStateBit(bits, 0, c.open);
        Query q(data.block);
        q.query->SetPortalStateBits(bits);
        ASSERT_EQ(q.Run(Camera(-7.5f, -7.5f, -9.5f), 0x2 | 0x4), kOcclusionResultOk) << c.name;
        const OcclusionIndexList& list = *q.visibility->objects;
        const std::set<int32_t> objects = q.Objects();
        EXPECT_EQ(objects.size(), size_t(GetIndexListSize(list))) << c.name << ": each object once";
        EXPECT_EQ(objects.count(0), 1u) << c.name;
        EXPECT_EQ(objects.count(4), c.seesBehindTheWall ? 1u : 0u) << c.name;
        // Straight ahead: the sky beyond z = 10, or at least the wall's
        // depth at z = 0 (9.5 in front of the eye).
        const float wall = (100.0f * 9.5f - 50.0f) / 99.5f / 9.5f;
        if (c.seesBehindTheWall)
            EXPECT_EQ(q.Depth(32, 32), 1.0f) << c.name;
        else
        {
            // A lower bound and not an equality: the recorded depth may lie behind the wall, which
            // hides less, but not in front of it, which would hide things that can be seen.
            EXPECT_GE(q.Depth(32, 32), wall) << c.name;
            EXPECT_LT(q.Depth(32, 32), 1.0f) << c.name;
        }
        DestroyPortalStateBits(bits);
    }

    // A camera outside the data answers 5 and leaves the depths alone; an
    // orthographic view answers 7.
    LoadedBlock data(Rooms(2, -1, false));
    Query q(data.block);
    // Marks the depths with a value of the test's own, so that any write by the refused query
    // would show.
    std::fill(q.visibility->depthRecord->depthData, q.visibility->depthRecord->depthData + kOcclusionDepthPixels,
              0.5f);
    EXPECT_EQ(q.Run(Camera(0.0f, 0.0f, -20.0f), 0x6), kOcclusionResultOutsideData);
    EXPECT_EQ(q.Depth(32, 32), 0.5f);
    OcclusionView flat = Camera(-7.5f, -7.5f, -9.5f);
    // w is 1 throughout, and the offsets put the eye at the centre: 0.1 * -7.5 + 0.75 = 0 and 0.01
    // * -9.5 + 0.095 = 0. The position stays inside the data, so the result comes from the matrix
    // and not from the place.
    const float rows[16] = {0.1f, 0, 0, 0.75f, 0, 0.1f, 0, 0.75f, 0, 0, 0.01f, 0.095f, 0, 0, 0, 1};
    std::copy(rows, rows + 16, flat.worldToClip);
    EXPECT_EQ(q.Run(flat, 0x6), kOcclusionResultNoCells);
}

TEST(DepthRayCast, TheRayPassHoldsItsViewsOnlyWhileItRuns)
{
    LoadedBlock data(Rooms(2, 0, true));
    const uint32_t objectCount = HeaderWord(data.block, kHeaderStaticObjectCount);
    ASSERT_GT(objectCount, 0u);

    // Through a query: while the rays are drawn the caster holds its two
    // object views beside the query's two; afterwards all four numbers and
    // the arena are back.
    struct CounterAtLine : CounterSink
    {
        void DrawLine(const Vector3f&, const Vector3f&, const Vector4f&) override
        {
            // Drawing serves as a hook into the running ray pass. A set keeps the distinct values,
            // so the single 5 expected below says that every line drawn found the same counter,
            // and that at least one was drawn.
            seen.insert(query->viewCounter.next);
        }
        OcclusionQuery* query = nullptr;
        std::set<int32_t> seen;
    } sink;
    Query q(data.block);
    sink.query = q.query;
    q.query->SetStatisticsSink(&sink);
    uint8_t* const cursor = q.query->arena.cursor;
    // The counter holds the next number to hand out: the query's own two views have 1 and 2.
    ASSERT_EQ(q.query->viewCounter.next, 3);
    ASSERT_EQ(q.Run(Camera(-7.5f, -7.5f, -9.5f), 0x2 | 0x4 | 0x40), kOcclusionResultOk);
    EXPECT_EQ(sink.seen, std::set<int32_t>{5});
    EXPECT_EQ(q.query->viewCounter.next, 3);
    EXPECT_EQ(q.query->arena.cursor, cursor);

    // The caster's views: boxes and distance records of every static object
    // (none without records), numbered in that order.
    OcclusionQueryScope scope(*q.query, 0x4);
    OcclusionView eye = Camera(-7.5f, -7.5f, -9.5f);
    const OcclusionViewState state(eye, 0.0f, 0, 1, 0);
    // Taken once the scope exists, so the comparison at the end covers what the caster and the
    // iterator take from the arena and nothing before it.
    uint8_t* const before = scope.arena.cursor;
    {
        DepthRayCaster caster(scope, state.cameraPosition, nullptr, state);
        ASSERT_NE(caster.objectBounds, nullptr);
        ASSERT_NE(caster.objectDistances, nullptr);
        EXPECT_EQ(caster.objectBounds->number, 3);
        EXPECT_EQ(caster.objectBounds->elementSize, 24);
        EXPECT_EQ(caster.objectBounds->count, objectCount);
        EXPECT_EQ(caster.objectDistances->number, 4);
        EXPECT_EQ(caster.objectDistances->count, 0u) << "the rooms have no distance records";
        // The index equal to the count is the first one outside, and it has to give null rather
        // than the memory that follows.
        EXPECT_EQ(caster.objectBounds->At(objectCount), nullptr) << "no element past the count";
        EXPECT_EQ(q.query->viewCounter.next, 5);

        // A walk's iterator: the first-cell table, then one tile's cell
        // records at a time.
        {
            // Lives in a block of its own inside the caster's, so its views 5 and 6 go back before
            // the caster's 3 and 4: the counter falls from 7 to 5 and then to 3.
            CellIterator cells(scope, state.cameraPosition, *caster.visited, caster.totalCells);
            ASSERT_TRUE(cells.Ready());
            EXPECT_EQ(cells.firstCells->number, 5);
            int32_t node = -1, cell = -1;
            LocatePoint(data.block, state.cameraPosition, node, cell);
            ASSERT_GE(node, 0);
            ASSERT_TRUE(cells.LoadTile(node));
            EXPECT_EQ(cells.cellRecords->number, 6);
            EXPECT_EQ(cells.cellRecords->elementSize, 36);
            uint8_t* const afterRecords = scope.arena.cursor;
            // Loading the same tile again has to give back the old records before taking new ones.
            // Otherwise a walk through many tiles would use up numbers and arena with each step.
            ASSERT_TRUE(cells.LoadTile(node));
            EXPECT_EQ(cells.cellRecords->number, 6) << "the last tile's view was given back first";
            EXPECT_EQ(scope.arena.cursor, afterRecords);
            EXPECT_EQ(q.query->viewCounter.next, 7);
            const DepthRayCaster::StackEntry entry{node, cell, cells.GlobalCell(node, cell)};
            EXPECT_TRUE(cells.EnterCell(entry));
            EXPECT_FALSE(cells.EnterCell(entry)) << "a cell is entered once a ray";
            // Counts the cells entered and not the attempts: the refused second call leaves it at
            // 1.
            EXPECT_EQ(cells.cellsEntered, 1u);
            // The global number is one that has not been entered, so the refusal has to come from
            // the cell index, which is far beyond the tile's cells.
            EXPECT_FALSE(cells.EnterCell({node, 1 << 20, entry.global + 1})) << "not a cell of the tile";
        }
        EXPECT_EQ(q.query->viewCounter.next, 5);
        // Called by hand while the caster still exists, so that the counter and the arena can be
        // checked here; the destructor then runs on a caster already released.
        caster.Release();
        EXPECT_EQ(q.query->viewCounter.next, 3);
        EXPECT_EQ(scope.arena.cursor, before);
    }
}
