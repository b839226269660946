/*
 * Builds one chain of fake transforms on the test's own thread, then runs the storage calls on it
 * from a second thread whose stack is small. The worker writes what it reads into a shared
 * DeepRun, and the test checks those values once WaitForExit has returned, so nothing is read
 * while it is still being written. Inside the worker the rebuild has to come first, since the
 * later steps use node indices, and the release comes last because it drops the storage.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyChangeDispatch.h"
#include "tests/Runtime/ObjectModel/Transform/FakeTransformTree.h"

namespace
{
// A chain thousands of levels deep, handled on a thread with a small stack: a
// walk that recursed once per level would overflow it.
const int kDepth = 10000;
// Spread over 10000 levels this leaves about 26 bytes a level, less than a call frame per level
// would take.
const size_t kSmallStack = 256 * 1024;

struct DeepRun
{
    FakeTransformTree* tree;
    std::vector<FakeTransform*> chain;
    uint32_t count = 0;
    Vector3f leafWorld;
    Vector3f leafLocal;
    Quaternionf leafLocalRotation;
    size_t deliveries = 0;
    int structureSystem = -1;
    bool movedBack = false;
};

// A static, because the callback below is a lambda without captures and has nowhere else to count.
int s_StructureCalls = 0;

void* RunDeep(void* userData)
{
    DeepRun& run = *static_cast<DeepRun*>(userData);
    FakeTransform* root = run.chain.front();
    FakeTransform* leaf = run.chain.back();
    RebuildTransformHierarchy(leaf->AsTransform());
    TransformHierarchy& h = root->Hierarchy();
    // Walks the chain from slot 0 until -1 and registers interest on each node, as the dispatch
    // further down reports interested nodes.
    for (int node = 0; node != -1; node = h.nextIndices[node])
        GetTransformHierarchyChangeDispatch()->SetSystemInterest(h, node, run.structureSystem, true);
    run.count = CountSubtree(root->AsTransform());
    run.leafWorld = h.CalculateGlobalPosition(leaf->Node());
    // Takes the world position back into the parent's space: 10000 less the parent's 9999 leaves
    // 1.
    run.leafLocal = h.InverseTransformPoint(h.parentIndices[leaf->Node()], run.leafWorld);
    run.leafLocalRotation =
        h.InverseTransformRotation(h.parentIndices[leaf->Node()], h.CalculateGlobalRotation(leaf->Node()));
    h.SetGlobalPosition(leaf->Node(), run.leafWorld);
    GetTransformHierarchyChangeDispatch()->DispatchSubtree(h, 0, TransformHierarchyChangeDispatch::kDestroyed);
    SendTransformChangedMessages(h, 0, kTransformChangedPosition);
    run.deliveries = run.tree->Deliveries().size();

    FakeTransform* middle = run.chain[kDepth / 2];
    FakeTransform* father = middle->father;
    // The father is read beforehand because the first move clears it; the second move runs only if
    // the first succeeded.
    run.movedBack = run.tree->SetParent(middle, nullptr) && run.tree->SetParent(middle, father);
    ReleaseTransformHierarchy(root->AsTransform());
    return nullptr;
}

class TransformDeepHierarchyThread : public ::testing::Test
{
protected:
    void SetUp() override { CreateTransformChangeDispatch(); }
    void TearDown() override { DestroyTransformChangeDispatch(); }
};

TEST_F(TransformDeepHierarchyThread, ThousandsOfLevelsNeedNoDeepStack)
{
    FakeTransformTree tree;
    DeepRun run;
    run.tree = &tree;
    for (int i = 0; i < kDepth; ++i)
    {
        FakeTransform* node = tree.Add("n", i ? run.chain.back() : nullptr);
        node->pose.position = Vector3f(1, 0, 0);
        node->receiver = true;
        run.chain.push_back(node);
    }
    s_StructureCalls = 0;
    run.structureSystem = GetTransformHierarchyChangeDispatch()->RegisterSystem(
        TransformHierarchyChangeDispatch::kDestroyed,
        [](const TransformAccess*, int count) { s_StructureCalls += count; });

    Thread thread;
    thread.SetName("DeepHierarchy");
    ASSERT_TRUE(thread.Run(&RunDeep, &run, kSmallStack));
    thread.WaitForExit();

    EXPECT_EQ(run.count, uint32_t(kDepth));
    // Neighbouring floats near 10000 lie about 0.001 apart, so the tolerance allows roughly ten
    // steps of rounding.
    EXPECT_NEAR(run.leafWorld.x, float(kDepth), 1e-2f);
    EXPECT_NEAR(run.leafLocal.x, 1.0f, 1e-2f);
    EXPECT_EQ(run.leafLocalRotation, Quaternionf::Identity());
    EXPECT_EQ(run.deliveries, size_t(kDepth));
    // Every node is interested: the destroyed-kind walk reaches the whole chain.
    EXPECT_EQ(s_StructureCalls, kDepth);
    EXPECT_TRUE(run.movedBack);
    // The leaf's local x (1) survived the world round trip and the move.
    EXPECT_NEAR(run.chain.back()->pose.position.x, 1.0f, 1e-2f);
    EXPECT_EQ(run.chain.front()->access.hierarchy, nullptr);
}
} // namespace
