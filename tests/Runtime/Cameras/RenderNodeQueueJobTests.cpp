// Render node queue preparation: nothing visible gives no context and leaves
// the queue alone; a registered type's collector and adder split the work
// between the block jobs and the main thread, the holes between blocks are
// filled so the made nodes come first; the default collector and adder ask
// the renderable; job contexts live for one preparation; the level-of-detail
// fade.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/RenderableBase.h"

namespace
{
// Prepares render node queues from hand-made visible scenes and checks which nodes come out.
// PrepareRenderNodeQueue hands the visible items to jobs and returns a context, and
// FinishRenderNodeQueue must follow to complete the queue and end that context. Type 12 is given
// the Collect and Add callbacks below, while type 10 has none and goes through AddAsRenderNode.
// Both routes write the renderable's id into the node's layer, so a test can compare the ids it
// put in with those it finds.
constexpr int32_t kTestRendererType = 12;
constexpr int32_t kDefaultRendererType = 10;

// A drawable whose node carries its id in the layer word; ids divisible by
// 7 make no node.
class IdRenderable : public RenderableBase
{
public:
    IdRenderable(int32_t id, uint32_t type) : RenderableBase(type), m_Id(id) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    PPtr<Object> GetMaterial(int32_t) const override { return PPtr<Object>(); }
    // Reached on the default route alone. The callbacks of the test type fill the slots
    // themselves, so there an id divisible by 7 does make a node. A result of -1 reports that
    // nothing was added, and the fade is copied to userWord for the test to read.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override
    {
        if (m_Id % 7 == 0)
            return -1;
        RenderNode node;
        node.layer = m_Id;
        node.userWord = request.lodFade;
        return queue.AddNode(node, request.nodeIndex);
    }
    int32_t m_Id;
};

// The test type: odd ids on the job, even ids deferred to the main thread.
std::atomic<int32_t> s_Contexts{0};
// Atomic because Collect may run on several workers at once; the main thread's counter can be a
// plain integer.
std::atomic<int32_t> s_JobNodes{0};
int32_t s_MainNodes = 0;
// Its address serves as the context, which lets DestroyContext check that it gets back the very
// pointer CreateContext returned.
int32_t s_ContextMarker = 0;

void* CreateContext()
{
    ++s_Contexts;
    return &s_ContextMarker;
}
void DestroyContext(void* context)
{
    EXPECT_EQ(context, &s_ContextMarker);
    --s_Contexts;
}
// Walks a run of the test type and returns at the first foreign node with position still on it, so
// that the work can go on from there. Even ids, and odd ones that get no slot, are pushed as
// indices for the main thread.
void Collect(RenderNodePrepareJob& job)
{
    for (; job.position < job.end; ++job.position)
    {
        const SceneNode& node = job.GetNode();
        if (int32_t(node.renderable->GetRendererType()) != kTestRendererType)
            return;
        const int32_t id = static_cast<IdRenderable*>(node.renderable)->m_Id;
        RenderNode* slot = id % 2 != 0 ? job.AddNodeSlot() : nullptr;
        if (slot == nullptr)
        {
            RenderNodeQueue::PushNodeIndex(job);
            continue;
        }
        slot->layer = id;
        ++s_JobNodes;
    }
}
// Follows the same run rule as Collect but does not look at the parity: whatever was deferred gets
// a slot here.
void Add(RenderNodePrepareJob& job)
{
    for (; job.position < job.end; ++job.position)
    {
        const SceneNode& node = job.GetNode();
        if (int32_t(node.renderable->GetRendererType()) != kTestRendererType)
            return;
        RenderNode* slot = job.AddNodeSlot();
        slot->layer = static_cast<IdRenderable*>(node.renderable)->m_Id;
        ++s_MainNodes;
    }
}

// Visible items in node sets: every node of a set visible.
struct VisibleScene
{
    void Add(int32_t set, int32_t id, uint32_t type)
    {
        // The renderables are held by pointer, so the raw pointers in the nodes stay valid while
        // this vector grows.
        renderables.push_back(std::make_unique<IdRenderable>(id, type));
        SceneNode node;
        node.renderable = renderables.back().get();
        nodes[set].push_back(node);
        bounds[set].push_back(AABB());
        // The size before the push is the new item's own index, giving 0, 1, 2 and so on, which
        // marks the whole set as visible.
        indices[set].push_back(int32_t(indices[set].size()));
    }
    // Stores raw pointers and counts, so it must run after the last Add; a later push could move
    // the arrays.
    void Bind()
    {
        for (int32_t set = 0; set < kCullingNodeSetCount; ++set)
        {
            params.nodeSets[set] = {nodes[set].data(), bounds[set].data(), int32_t(nodes[set].size())};
            output.visible[set] = {indices[set].data(), int32_t(indices[set].size()), int32_t(indices[set].size())};
        }
    }
    std::vector<std::unique_ptr<IdRenderable>> renderables;
    std::vector<SceneNode> nodes[kCullingNodeSetCount];
    std::vector<AABB> bounds[kCullingNodeSetCount];
    std::vector<int32_t> indices[kCullingNodeSetCount];
    CullingSceneParams params;
    CullingOutput output;
};

// Sorted because the order of the nodes depends on how the jobs ran. Duplicates are kept, so a
// node made twice fails the comparison.
std::vector<int32_t> NodeIds(const RenderNodeQueue& queue)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < queue.GetNodeCount(); ++i)
        ids.push_back(queue.GetNodes()[i].layer);
    std::sort(ids.begin(), ids.end());
    return ids;
}

class RenderNodeQueueJobTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateJobSystem("Node Jobs", "Worker Thread", 4);
        // The counters are globals shared by the tests and have to start from 0 each time.
        s_Contexts = 0;
        s_JobNodes = 0;
        s_MainNodes = 0;
    }
    void TearDown() override
    {
        UnregisterRendererType(kTestRendererType);
        ShutdownJobSystem();
    }
};

} // namespace

TEST_F(RenderNodeQueueJobTest, NothingVisibleGivesNoContextAndLeavesTheQueue)
{
    RenderNodeQueue queue;
    // One node is already in the queue, so the count below shows that it was neither removed nor
    // joined by another.
    queue.AddNode(RenderNode());
    VisibleScene scene;
    scene.Bind();
    EXPECT_EQ(PrepareRenderNodeQueue(queue, scene.params, scene.output, RenderNodeLODFadeData(), 0, nullptr), nullptr);
    EXPECT_EQ(queue.GetNodeCount(), 1);
    EXPECT_FALSE(FinishRenderNodeQueue(nullptr));
}

TEST_F(RenderNodeQueueJobTest, JobsAndTheMainThreadShareTheItemsAndTheHolesAreFilled)
{
    ASSERT_TRUE(RegisterRendererType(kTestRendererType, &Add, &Collect, &CreateContext, &DestroyContext));
    EXPECT_FALSE(RegisterRendererType(16, &Add, &Collect));
    EXPECT_FALSE(RegisterRendererType(3, &Add, nullptr)) << "a type needs both";
    VisibleScene scene;
    std::vector<int32_t> expected;
    int32_t id = 1;
    // The sets in order, runs of the test type and of a type without
    // callbacks mixed.
    const int32_t counts[kCullingNodeSetCount] = {300, 1200, 0, 90, 400};
    for (int32_t set = 0; set < kCullingNodeSetCount; ++set)
        for (int32_t i = 0; i < counts[set]; ++i, ++id)
        {
            // Runs of 50 ids go to the default type: 100 to 149, 250 to 299 and so on. Id 105 is
            // in such a run and divisible by 7, so no node is expected; id 56 is divisible too but
            // has the test type and is expected.
            const bool defaulted = (id / 50) % 3 == 2;
            scene.Add(set, id, defaulted ? kDefaultRendererType : kTestRendererType);
            if (!defaulted || id % 7 != 0)
                expected.push_back(id);
        }
    scene.Bind();

    RenderNodeQueue queue;
    RenderNodePrepareContext* context =
        PrepareRenderNodeQueue(queue, scene.params, scene.output, RenderNodeLODFadeData(), 0, nullptr);
    ASSERT_NE(context, nullptr);
    // Checked before the finish, which ends the context. More than two blocks are needed for the
    // filling of holes between them to be exercised.
    EXPECT_GT(context->blockCount, 2);
    EXPECT_EQ(s_Contexts.load(), 1) << "one context for the type";
    EXPECT_TRUE(FinishRenderNodeQueue(context));
    EXPECT_EQ(s_Contexts.load(), 0) << "destroyed by the finish";
    EXPECT_GT(s_JobNodes.load(), 0);
    EXPECT_GT(s_MainNodes, 0);
    EXPECT_EQ(queue.GetNodeCount(), int32_t(expected.size()));
    EXPECT_EQ(queue.GetVisibleNodeCount(), queue.GetNodeCount());
    EXPECT_EQ(queue.GetExtraNodeCount(), 0);
    EXPECT_EQ(NodeIds(queue), expected) << "every made node once, no hole left";

    // A queue whose items all make no node: the size did not change.
    queue.Clear();
    VisibleScene none;
    // The ids run from 7 to 140 in steps of 7, so AddAsRenderNode turns down all 20 and the finish
    // returns false.
    for (int32_t i = 0; i < 20; ++i)
        none.Add(kCullingDynamicNodes, 7 * (i + 1), kDefaultRendererType);
    none.Bind();
    EXPECT_FALSE(FinishRenderNodeQueue(
        PrepareRenderNodeQueue(queue, none.params, none.output, RenderNodeLODFadeData(), 0, nullptr)));
    EXPECT_EQ(queue.GetNodeCount(), 0);
}

TEST_F(RenderNodeQueueJobTest, TheDefaultAdderPassesTheLevelOfDetailFade)
{
    // Group 2 cross-fades between levels 1 and 2 at weight 0.25.
    const uint8_t masks[] = {0, 0, 0x6};
    const float fades[] = {0.0f, 0.0f, 0.25f};
    // The first selection stays empty and stands for a slot without a manager; the second one
    // holds the groups.
    LODSelection selections[2];
    selections[1].activeMasks = masks;
    selections[1].fades = fades;
    selections[1].groupCount = 3;
    const RenderNodeLODFadeData fade{selections, 2};

    VisibleScene scene;
    scene.Add(kCullingCameraIntermediateNodes, 1, kDefaultRendererType);
    // The group index is carried in flags, and lodMask 4 is bit 2, meaning level 2. Group 2 has
    // weight 0.25, so this node gets 1 - 0.25 = 0.75.
    scene.nodes[kCullingCameraIntermediateNodes][0].flags = 2;
    scene.nodes[kCullingCameraIntermediateNodes][0].lodMask = 4;
    scene.nodes[kCullingCameraIntermediateNodes][0].lodArrayIndex = 1;
    scene.Bind();
    RenderNodeQueue queue;
    EXPECT_TRUE(FinishRenderNodeQueue(PrepareRenderNodeQueue(queue, scene.params, scene.output, fade, 0, nullptr)));
    ASSERT_EQ(queue.GetNodeCount(), 1);
    EXPECT_FLOAT_EQ(queue.GetNodes()[0].userWord, 0.75f) << "the less detailed level takes 1 - fade";

    // The cases below change a copy one field at a time, so each result of 0 has a single cause.
    SceneNode node = scene.nodes[kCullingCameraIntermediateNodes][0];
    EXPECT_FLOAT_EQ(ComputeNodeLODFade(fade, node), 0.75f);
    node.lodMask = 2;
    EXPECT_FLOAT_EQ(ComputeNodeLODFade(fade, node), 0.25f);
    node.lodMask = 6;
    EXPECT_EQ(ComputeNodeLODFade(fade, node), 0.0f) << "in both levels: no fade";
    node.lodMask = 0;
    EXPECT_EQ(ComputeNodeLODFade(fade, node), 0.0f) << "no level";
    node.lodMask = 4;
    node.flags = 0;
    EXPECT_EQ(ComputeNodeLODFade(fade, node), 0.0f) << "no group";
    // The selection counts 3 groups, so 2 is the last valid index and 3 is the first one outside.
    node.flags = 3;
    EXPECT_EQ(ComputeNodeLODFade(fade, node), 0.0f) << "a group index past the selection";
    node.flags = 2;
    node.lodArrayIndex = 0;
    EXPECT_EQ(ComputeNodeLODFade(fade, node), 0.0f) << "a slot without a manager";
    node.lodArrayIndex = 5;
    EXPECT_EQ(ComputeNodeLODFade(fade, node), 0.0f) << "a slot past the selections";
}
