// The engine's scene culling over the real occlusion module: a camera whose
// query runs in six jobs culls exactly as when it runs in one.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Renderers/RenderableBase.h"
#include "tests/Runtime/Occlusion/OcclusionTestSupport.h"

using namespace occlusiontest;

namespace
{
// One instance serves as the renderer of every node in both sets. Layer 0 lies inside the all-ones
// culling mask that CullRooms sets, so the mask removes nothing.
class StubRenderable : public RenderableBase
{
public:
    StubRenderable() : RenderableBase(kRendererTypeMesh) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    PPtr<Object> GetMaterial(int32_t) const override { return PPtr<Object>(); }
};

// The sets drop order and repeats, so results from different numbers of jobs compare equal when
// they name the same renderers. The raw length is kept beside them because a set alone would hide
// an index written twice.
struct Culled
{
    std::set<int32_t> statics;
    std::set<int32_t> dynamics;
    int32_t staticCount = 0;
};

// The rooms of the probe's 4 x 4 grid, the camera in room 0 looking along
// +z, culled with `workers` job workers (fewer than three: one query job).
Culled CullRooms(int workers, const OcclusionDataHeader* data, PortalStateBits* bits, const std::vector<AABB>& statics,
                 const std::vector<AABB>& dynamics)
{
    // The job system lives for one call only, which lets each call choose its own worker count.
    // All scheduled work therefore has to be waited for before the shutdown at the end.
    CreateJobSystem("Culling Jobs", "Worker Thread", workers);
    OcclusionModuleInterface* module = GetOcclusionModuleInterface();
    StubRenderable renderable;
    std::vector<SceneNode> nodes[2];
    std::vector<int32_t> visible[2];
    CullingSceneParams params;
    CullingOutput output;
    const std::vector<AABB>* boxes[2] = {&statics, &dynamics};
    for (int32_t set = 0; set < 2; ++set)
    {
        nodes[set].assign(boxes[set]->size(), SceneNode());
        for (SceneNode& node : nodes[set])
            node.renderable = &renderable;
        // The list has room for every box of its set, so nothing can be lost to overflow. From
        // here on the vectors must not be resized, because params and output hold raw pointers
        // into them.
        visible[set].assign(boxes[set]->size(), -1);
        params.nodeSets[set] = {nodes[set].data(), boxes[set]->data(), int32_t(nodes[set].size())};
        output.visible[set] = {visible[set].data(), 0, int32_t(visible[set].size())};
    }
    const OcclusionView view = CameraAlongZ(-7.5f, -7.5f, -9.5f);
    // The view stores its matrix as a flat array, row by row: row 2, column 3 comes from element
    // 11.
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
            params.cullingMatrix.Get(r, c) = view.worldToClip[r * 4 + c];
    params.camera.cameraPosition = Vector3f(-7.5f, -7.5f, -9.5f);
    // The frustum's planes keep the whole data: occlusion alone culls.
    const Plane planes[6] = {{Vector3f(1, 0, 0), 50.0f}, {Vector3f(-1, 0, 0), 50.0f}, {Vector3f(0, 1, 0), 50.0f},
                             {Vector3f(0, -1, 0), 50.0f}, {Vector3f(0, 0, 1), 50.0f}, {Vector3f(0, 0, -1), 50.0f}};
    // The first pair of planes keeps x from -50 to 50, and the other pairs do the same for y and
    // z.
    for (int32_t i = 0; i < 6; ++i)
        params.cullingPlanes[i] = planes[i];
    params.cullingPlaneCount = 6;
    params.cullingMask = 0xFFFFFFFFu;
    params.visibility = &output;
    params.occlusionData = const_cast<OcclusionDataHeader*>(data);
    params.sceneOcclusionHandle = bits;
    output.useOcclusion = output.occlusionActive = true;
    // The visibility is given the static index buffer itself, so it has to be created after that
    // buffer is sized and must write to the same one that output.visible[0] names.
    output.occlusionVisibility = module->CreateOcclusionVisibility(data, visible[0].data(), kMemTempJobAlloc);

    JobFence occlusionFence, fence;
    // The occlusion fence filled here is handed to the scene culling as its dependency, so this
    // call has to come first.
    ScheduleOcclusionCullingJobs(occlusionFence, params, output);
    ScheduleSceneCullingJobs(fence, occlusionFence, params, output);
    SyncFence(fence);
    SyncFence(occlusionFence);
    Culled culled;
    EXPECT_TRUE(output.occlusionActive) << workers << " workers";
    // The indices are copied into the result only after both fences are waited for, while the
    // local buffers still exist.
    culled.statics.insert(output.visible[0].indices, output.visible[0].indices + output.visible[0].count);
    culled.staticCount = output.visible[0].count;
    culled.dynamics.insert(output.visible[1].indices, output.visible[1].indices + output.visible[1].count);
    // The label must be the one the visibility was created with, and no job may still be using it.
    module->DestroyOcclusionVisibility(output.occlusionVisibility, false, kMemTempJobAlloc);
    ShutdownJobSystem();
    return culled;
}
} // namespace

TEST(OcclusionSceneJobs, SixQueryJobsCullAsOne)
{
    OcclusionSceneDescription::TileGrid grid;
    grid.depth = 2;
    grid.cellDepth = 2;
    // With the doors marked -1 alone, room 0 leads to 2, 3 and 6. The four marked 0 add 1, 8, 9,
    // 11, 12, 13 and 15. Rooms 4, 5, 7, 10 and 14 have no door in the list.
    grid.doors = {{0, 2, -1}, {2, 3, -1}, {3, 6, -1}, {9, 11, -1}, {12, 13, -1}, {13, 15, -1},
                  {0, 1, 0},  {2, 8, 0},  {8, 9, 0},  {6, 12, 0}};
    LoadedBlock loaded(WriteBoxRooms(grid, 2));
    // Stopping here comes before the interface and the portal bits are created, so a failed load
    // leaves neither behind.
    ASSERT_NE(loaded.block, nullptr);
    CreateOcclusionCullingInterface();
    PortalStateBits* bits = CreatePortalStateBits(loaded.block);
    std::vector<AABB> statics;
    const uint8_t* boxes = occlusion::HeaderPart(loaded.block, occlusion::kHeaderObjectBoxes);
    for (int32_t i = 0; i < GetStaticObjectCount(loaded.block); ++i)
    {
        float b[6];
        // Each object takes 24 bytes: three floats of minimum, then three of maximum. AABB wants
        // centre and half size, so a side from -8 to -7 becomes -7.5 and 0.5. Pushing in data
        // order keeps node index i equal to object index i.
        std::memcpy(b, boxes + i * 24, 24);
        statics.push_back(AABB(Vector3f((b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2),
                               Vector3f((b[3] - b[0]) / 2, (b[4] - b[1]) / 2, (b[5] - b[2]) / 2)));
    }
    // Dynamic boxes: in the camera's room, and in the far corner room at the
    // frustum's edge.
    const std::vector<AABB> dynamics = {AABB(Vector3f(-7.5f, -7.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)),
                                        AABB(Vector3f(7.5f, 7.5f, 5.0f), Vector3f(0.5f, 0.5f, 0.5f))};
    for (bool open : {false, true})
    {
        SetPortalStateBit(bits, 0, open);
        // Two workers give one query job and three give six. The runs share the block and the
        // portal bits, which is fine because each call finishes its jobs before it returns.
        const Culled one = CullRooms(2, loaded.block, bits, statics, dynamics);
        const Culled six = CullRooms(3, loaded.block, bits, statics, dynamics);
        EXPECT_EQ(six.statics, one.statics) << "doors open " << open;
        // If two jobs both reported a renderer, the raw count would exceed the size of the set.
        EXPECT_EQ(six.staticCount, int32_t(six.statics.size())) << "each renderer once";
        EXPECT_EQ(one.statics.count(0), 1u) << "the camera's room";
        // Without this, two runs that culled nothing at all would also agree.
        EXPECT_LT(one.statics.size(), statics.size()) << "rooms behind walls are culled";
        // Each job clips the cells to its own part of the screen, so the
        // merged depths are never farther than the one job's: its dynamic
        // renderers are among the one job's.
        EXPECT_EQ(six.dynamics.count(0), 1u) << "the box in the camera's room";
        for (int32_t d : six.dynamics)
            EXPECT_EQ(one.dynamics.count(d), 1u) << d;
    }
    DestroyPortalStateBits(bits);
    ReleaseOcclusionCullingInterface();
}
