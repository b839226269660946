/*
 * Checks how the storage of a transform tree is created, grown, relinked, copied and released, and
 * how changes are marked in it. The tree of fake transforms is the model: after an operation the
 * depth-first chain in the storage must list the same nodes with the same parents, which
 * ExpectHierarchyMatchesTree and ChainNames compare. Slots of a block are either in that chain or
 * in its free list, and both run through nextIndices and end with -1. The last tests compare
 * batched marking with marking after each write.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyTree.h"
#include "tests/Runtime/ObjectModel/Transform/FakeTransformTree.h"

namespace
{
class TransformHierarchyStorage : public ::testing::Test
{
protected:
    void SetUp() override { CreateTransformChangeDispatch(); }
    void TearDown() override { DestroyTransformChangeDispatch(); }

    FakeTransformTree tree;
};

typedef std::vector<std::string> Names;

TEST_F(TransformHierarchyStorage, SingleTransformGetsExactlyOneSlot)
{
    FakeTransform* t = tree.Add("T");
    t->pose.position = Vector3f(1, 2, 3);
    t->receiver = true;
    RebuildTransformHierarchy(t->AsTransform());

    const TransformHierarchy& h = t->Hierarchy();
    EXPECT_EQ(h.capacity, 1u);
    EXPECT_EQ(h.firstFreeIndex, -1);
    EXPECT_EQ(h.deepChildCount[0], 1u);
    EXPECT_EQ(h.parentIndices[0], -1);
    EXPECT_EQ(h.localTransforms[0].position, Vector3f(1, 2, 3));
    EXPECT_TRUE(h.GetReceiverBit(0));
    // Node built from a Transform: interest = change = the has-changed bit.
    EXPECT_EQ(h.interestBits[0], GetTransformChangeDispatch()->GetHasChangedMask());
    EXPECT_EQ(h.changeBits[0], GetTransformChangeDispatch()->GetHasChangedMask());
    // The has-changed bit alone does not put the block into the dispatch queue.
    EXPECT_EQ(h.queueIndex, -1);
}

TEST_F(TransformHierarchyStorage, CreatedBlockChainsEverySlotAsFree)
{
    TransformHierarchy* h = CreateTransformHierarchy(5);
    EXPECT_EQ(h->firstFreeIndex, 0);
    for (int i = 0; i < 5; ++i)
    {
        // A new block is one free list in slot order, 0 to 4, linked both ways with -1 at either
        // end.
        EXPECT_EQ(h->nextIndices[i], i < 4 ? i + 1 : -1);
        EXPECT_EQ(h->previousIndices[i], i - 1);
    }
    // Vector loads of four floats from aligned addresses need this.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h->localTransforms) % 16, 0u);
    // The slots hold pointers, so this expects a 64-bit target.
    EXPECT_EQ(sizeof(*h->transforms), 8u);
    DestroyTransformHierarchy(h);
    DestroyTransformHierarchy(nullptr);
}

TEST_F(TransformHierarchyStorage, SubtreeAttachedUnderLeafOfFullTreeGrowsToTwiceTheNeedAndFollowsTheLeaf)
{
    FakeTransform* root = tree.Add("root");
    FakeTransform* a = tree.Add("a", root);
    FakeTransform* leaf = tree.Add("leaf", a);
    tree.Add("b", root);
    RebuildTransformHierarchy(root->AsTransform());
    // A rebuild allocates exactly what it needs, so the tree is full and the attachment below has
    // to grow it.
    ASSERT_EQ(root->Hierarchy().capacity, 4u);

    FakeTransform* x = tree.Add("x");
    tree.Add("y", x);
    tree.Add("z", x);
    x->pose.position = Vector3f(7, 0, 0);
    RebuildTransformHierarchy(x->AsTransform());

    ASSERT_TRUE(tree.SetParent(x, leaf));
    // Four nodes plus three make seven, and growing doubles the need to 14.
    EXPECT_EQ(root->Hierarchy().capacity, 14u);
    // The run x, y, z goes directly behind leaf and before b, which keeps each subtree contiguous
    // in the chain.
    EXPECT_EQ(ChainNames(root->Hierarchy()), (Names{"root", "a", "leaf", "x", "y", "z", "b"}));
    EXPECT_EQ(root->Hierarchy().localTransforms[x->Node()].position, Vector3f(7, 0, 0));
    ExpectHierarchyMatchesTree(root);
}

TEST_F(TransformHierarchyStorage, MoveWithinOneTreeKeepsNodeIndices)
{
    FakeTransform* root = tree.Add("root");
    FakeTransform* a = tree.Add("a", root);
    FakeTransform* b = tree.Add("b", root);
    FakeTransform* c = tree.Add("c", a);
    tree.Add("d", c);
    RebuildTransformHierarchy(root->AsTransform());
    std::vector<int> before;
    for (FakeTransform* t : {root, a, b, c})
        before.push_back(t->Node());

    // The chain changes from root, a, c, d, b to root, a, b, c, d by relinking alone. Node indices
    // must stay, because each transform keeps its index in its access.
    ASSERT_TRUE(tree.SetParent(c, b));
    EXPECT_EQ(ChainNames(root->Hierarchy()), (Names{"root", "a", "b", "c", "d"}));
    std::vector<int> after;
    for (FakeTransform* t : {root, a, b, c})
        after.push_back(t->Node());
    EXPECT_EQ(after, before);
    EXPECT_EQ(root->Hierarchy().capacity, 5u);
    ExpectHierarchyMatchesTree(root);
}

TEST_F(TransformHierarchyStorage, MovingTheTailOfTheNewFathersSubtreeUpKeepsTheChainWhole)
{
    // The new father's last descendant lies inside the moving run.
    FakeTransform* root = tree.Add("root");
    FakeTransform* a = tree.Add("a", root);
    FakeTransform* b = tree.Add("b", a);
    FakeTransform* t = tree.Add("t", b);
    tree.Add("u", t);
    RebuildTransformHierarchy(root->AsTransform());

    // The last descendant of a is u, which moves along with t. Linking the run behind u would tie
    // it to itself, so the place to insert is after b; the order stays the same and t gets a new
    // parent.
    ASSERT_TRUE(tree.SetParent(t, a));
    EXPECT_EQ(ChainNames(root->Hierarchy()), (Names{"root", "a", "b", "t", "u"}));
    ExpectHierarchyMatchesTree(root);
    ASSERT_TRUE(tree.SetParent(t, root));
    EXPECT_EQ(ChainNames(root->Hierarchy()), (Names{"root", "a", "b", "t", "u"}));
    ExpectHierarchyMatchesTree(root);
}

TEST_F(TransformHierarchyStorage, DetachedSubtreeFreesItsSlotsAtTheFrontAndLowersAncestorCounts)
{
    FakeTransform* root = tree.Add("root");
    FakeTransform* a = tree.Add("a", root);
    FakeTransform* b = tree.Add("b", a);
    FakeTransform* c = tree.Add("c", b);
    tree.Add("d", c);
    tree.Add("e", root);
    RebuildTransformHierarchy(root->AsTransform());
    TransformHierarchy& old = root->Hierarchy();
    const int bNode = b->Node();
    // The object's pose and its slot are given the same value, so the two agree before the move.
    b->pose.position = Vector3f(0, 5, 0);
    old.localTransforms[bNode].position = Vector3f(0, 5, 0);

    ASSERT_TRUE(tree.SetParent(b, nullptr));
    // The freed run is put at the head of the free list, beginning with the slot of b. The block
    // was full before, so the list now holds just b, c and d.
    EXPECT_EQ(old.firstFreeIndex, bNode);
    int freeCount = 0;
    for (int f = old.firstFreeIndex; f != -1; f = old.nextIndices[f])
        ++freeCount;
    EXPECT_EQ(freeCount, 3);
    // Counts include the node itself and drop by three on each ancestor: root from 6 to 3, a from
    // 4 to 1.
    EXPECT_EQ(old.deepChildCount[0], 3u);
    EXPECT_EQ(old.deepChildCount[a->Node()], 1u);
    ExpectHierarchyMatchesTree(root);

    // The detached subtree gets a block of its own, sized exactly for its three nodes, with b in
    // slot 0.
    ASSERT_NE(b->access.hierarchy, &old);
    EXPECT_EQ(b->Hierarchy().capacity, 3u);
    EXPECT_EQ(b->Hierarchy().localTransforms[0].position, Vector3f(0, 5, 0));
    ExpectHierarchyMatchesTree(b);
}

TEST_F(TransformHierarchyStorage, MovesBetweenTreesAndReusesFreedSlots)
{
    FakeTransform* first = tree.Add("first");
    FakeTransform* a = tree.Add("a", first);
    tree.Add("a1", a);
    FakeTransform* second = tree.Add("second");
    FakeTransform* s1 = tree.Add("s1", second);
    RebuildTransformHierarchy(first->AsTransform());
    RebuildTransformHierarchy(second->AsTransform());

    // Crosses from one block to another, so both need checking: first must have closed its chain
    // over the gap, and second must hold the run behind s1.
    ASSERT_TRUE(tree.SetParent(a, s1));
    EXPECT_EQ(ChainNames(second->Hierarchy()), (Names{"second", "s1", "a", "a1"}));
    ExpectHierarchyMatchesTree(first);
    ExpectHierarchyMatchesTree(second);

    // a and a1 fit into the two slots they had left free. That fills the block of three again, so
    // s1 needs it to grow.
    ASSERT_TRUE(tree.SetParent(a, first));
    ASSERT_TRUE(tree.SetParent(s1, first));
    EXPECT_EQ(ChainNames(first->Hierarchy()), (Names{"first", "a", "a1", "s1"}));
    ExpectHierarchyMatchesTree(first);
    ExpectHierarchyMatchesTree(second);
}

TEST_F(TransformHierarchyStorage, ReparentingBuildsMissingHierarchiesFirst)
{
    FakeTransform* father = tree.Add("father");
    FakeTransform* child = tree.Add("child");
    tree.Add("grandchild", child);
    ASSERT_TRUE(tree.SetParent(child, father));
    EXPECT_EQ(ChainNames(father->Hierarchy()), (Names{"father", "child", "grandchild"}));
    // Neither tree had storage before the call. The father's block of one then needs 1 + 2 = 3
    // slots and doubles that to 6.
    EXPECT_EQ(father->Hierarchy().capacity, 6u);
    ExpectHierarchyMatchesTree(father);
}

TEST_F(TransformHierarchyStorage, SiblingReorderAndDestroyedSubtreeRelinkTheChain)
{
    FakeTransform* root = tree.Add("root");
    FakeTransform* a = tree.Add("a", root);
    tree.Add("a1", a);
    FakeTransform* b = tree.Add("b", root);
    FakeTransform* c = tree.Add("c", root);
    RebuildTransformHierarchy(root->AsTransform());

    // The child list is changed first, since the storage call takes c's new place from its
    // father's list.
    root->children = {c, a, b};
    ReorderTransformSiblingStorage(c->AsTransform());
    EXPECT_EQ(ChainNames(root->Hierarchy()), (Names{"root", "c", "a", "a1", "b"}));
    ExpectHierarchyMatchesTree(root);
    // Now c follows a, so it must be linked behind a1, the end of a's subtree, and not directly
    // behind a.
    root->children = {a, c, b};
    ReorderTransformSiblingStorage(c->AsTransform());
    EXPECT_EQ(ChainNames(root->Hierarchy()), (Names{"root", "a", "a1", "c", "b"}));

    const int aNode = a->Node();
    // The storage goes while the tree links still stand; afterwards the test takes a out of the
    // tree itself so that model and storage agree again.
    RemoveTransformSubtreeStorage(a->AsTransform());
    root->children = {c, b};
    a->father = nullptr;
    a->access = TransformAccess{nullptr, -1};
    EXPECT_EQ(root->Hierarchy().firstFreeIndex, aNode);
    EXPECT_EQ(ChainNames(root->Hierarchy()), (Names{"root", "c", "b"}));
    ExpectHierarchyMatchesTree(root);
}

TEST_F(TransformHierarchyStorage, CapacityChangeAndRebuildKeepNodeValues)
{
    FakeTransform* root = tree.Add("root");
    FakeTransform* a = tree.Add("a", root);
    RebuildTransformHierarchy(root->AsTransform());
    // Written to the slot and not to the pose, so that the value can survive only if it is copied
    // from block to block.
    root->Hierarchy().localTransforms[a->Node()].position = Vector3f(3, 0, 0);
    root->Hierarchy().interestBits[a->Node()] |= 0x4;
    root->Hierarchy().changeBits[a->Node()] |= 0x4;

    // Moves the nodes to a block of nine slots, so root->Hierarchy() must be fetched again after
    // it; references to the earlier block would be stale.
    SetHierarchyCapacity(root->AsTransform(), 9);
    EXPECT_EQ(GetHierarchyCapacity(root->AsTransform()), 9u);
    EXPECT_EQ(GetHierarchyCount(root->AsTransform()), 2u);
    EXPECT_EQ(root->Hierarchy().localTransforms[a->Node()].position, Vector3f(3, 0, 0));
    // A change of a system other than the built-in one queues the new block.
    EXPECT_EQ(root->Hierarchy().queueIndex, 0);
    ExpectHierarchyMatchesTree(root);
    // A request below the number of nodes is raised to it, here from 1 to 2.
    SetHierarchyCapacity(root->AsTransform(), 1);
    EXPECT_EQ(GetHierarchyCapacity(root->AsTransform()), 2u);
    ExpectHierarchyMatchesTree(root);

    // A rebuild keeps what the nodes held; a new child reads its pose.
    FakeTransform* b = tree.Add("b", a);
    b->pose.scale = Vector3f(2, 2, 2);
    // Called on the new leaf, yet it rebuilds the whole tree from the root, now with three slots.
    RebuildTransformHierarchy(b->AsTransform());
    EXPECT_EQ(GetHierarchyCapacity(root->AsTransform()), 3u);
    EXPECT_EQ(root->Hierarchy().localTransforms[a->Node()].position, Vector3f(3, 0, 0));
    EXPECT_EQ(root->Hierarchy().interestBits[a->Node()] & 0x4, 0x4u);
    EXPECT_EQ(root->Hierarchy().transformTypes[b->Node()], uint32_t(kUniformScaleTransformType));
    // The new block has taken the earlier one's place in the queue: one entry, pointing at the
    // current storage.
    ASSERT_EQ(GetTransformChangeDispatch()->GetQueue().size(), 1u);
    EXPECT_EQ(GetTransformChangeDispatch()->GetQueue()[0], root->access.hierarchy);
    ExpectHierarchyMatchesTree(root);

    // Releasing writes the stored values back: a's pose receives (3, 0, 0), which had existed in
    // the slot alone. It also takes the block out of the queue.
    ReleaseTransformHierarchy(root->AsTransform());
    EXPECT_EQ(a->pose.position, Vector3f(3, 0, 0));
    EXPECT_EQ(a->access.hierarchy, nullptr);
    EXPECT_TRUE(GetTransformChangeDispatch()->GetQueue().empty());
}

TEST_F(TransformHierarchyStorage, ClonedSubtreeGetsFathersAndChildrenOfItsCopies)
{
    FakeTransform* root = tree.Add("root");
    FakeTransform* a = tree.Add("a", root);
    tree.Add("b", a);
    tree.Add("c", a);
    RebuildTransformHierarchy(root->AsTransform());
    const TransformHierarchy& source = root->Hierarchy();

    // Copy a's subtree into a fresh block whose slots hold the clones.
    TransformHierarchy* copy = CreateTransformHierarchy(3);
    CopySubtreeToNewHierarchy(source, a->Node(), *copy, 0, true);
    std::vector<FakeTransform*> clones{tree.Add("a'"), tree.Add("b'"), tree.Add("c'")};
    std::vector<Transform*> sourceOfSlot(3);
    // -1 marks source nodes that were not copied. The root is one of them, so the clone of a ends
    // up without a father.
    std::vector<int> slotOfSource(source.capacity, -1);
    int s = a->Node();
    // Follows the source chain from a, which visits a, b, c in the order the copy placed them in
    // slots 0, 1 and 2.
    for (int slot = 0; slot < 3; ++slot, s = source.nextIndices[s])
    {
        sourceOfSlot[size_t(slot)] = source.transforms[s];
        slotOfSource[size_t(s)] = slot;
        copy->transforms[slot] = clones[size_t(slot)]->AsTransform();
        // Both b and c are direct children of a, so their clones have slot 0 as parent.
        copy->parentIndices[slot] = slot == 0 ? -1 : 0;
    }
    RebindClonedTransforms(*copy, sourceOfSlot.data(), slotOfSource.data(), 0);
    EXPECT_EQ(clones[0]->father, nullptr);
    EXPECT_EQ(clones[0]->children, (std::vector<FakeTransform*>{clones[1], clones[2]}));
    EXPECT_EQ(clones[2]->father, clones[0]);
    // The clone starts without changes, although its source node has carried the has-changed bit
    // since the rebuild.
    EXPECT_EQ(copy->changeBits[1], 0u);
    ExpectHierarchyMatchesTree(clones[0]);
}

struct ScaleTypeCase
{
    Vector3f scale;
    uint32_t type;
};

TEST(TransformTypeOfScale, ClassifiesUniformNonUniformAndOddNegative)
{
    // 0 is unit scale, 1 uniform, 2 non-uniform, and 4 is added for an odd number of negative
    // axes. An odd count gives 6 even for equal axes such as (-2, -2, -2), while two negatives
    // cancel out and leave 2. Negative zero counts as negative, and 1.00005 still passes as 1.
    const ScaleTypeCase cases[] = {
        {Vector3f(1, 1, 1.00005f), 0}, {Vector3f(2, 2, 2), 1},    {Vector3f(1, 2, 1), 2},
        {Vector3f(-1, 1, 1), 6},       {Vector3f(-1, -1, 1), 2},  {Vector3f(-2, -2, -2), 6},
        {Vector3f(-0.0f, 1, 1), 6},    {Vector3f(-1, -1, -1), 6}, {Vector3f(1, 1, 1), 0},
    };
    for (const ScaleTypeCase& c : cases)
        EXPECT_EQ(ComputeTransformTypeOfScale(c.scale), c.type) << c.scale.x << "," << c.scale.y << "," << c.scale.z;
}

TEST(TransformTypeOfScale, WorldTypeFlipsNegativeBitPerNegativeAncestor)
{
    TransformHierarchy* h = CreateTransformHierarchy(3);
    for (int i = 0; i < 3; ++i)
        h->parentIndices[i] = i - 1;
    h->transformTypes[0] = 6;
    h->transformTypes[1] = 6;
    h->transformTypes[2] = 1;
    // The non-uniform bit of an ancestor carries over to the node, while the negative bits of two
    // mirrored ancestors cancel, which leaves 2.
    EXPECT_EQ(h->ComputeWorldTransformType(2), 2u);
    // Cutting the link above node 1 leaves a single mirrored ancestor, so the negative bit stays
    // and the result is 6.
    h->parentIndices[1] = -1;
    EXPECT_EQ(h->ComputeWorldTransformType(2), 6u);
    DestroyTransformHierarchy(h);
}

TEST_F(TransformHierarchyStorage, MarkChangedReachesTheSubtreeThroughInterestOnly)
{
    FakeTransform* root = tree.Add("root");
    FakeTransform* a = tree.Add("a", root);
    FakeTransform* b = tree.Add("b", a);
    FakeTransform* c = tree.Add("c", root);
    RebuildTransformHierarchy(root->AsTransform());
    TransformHierarchy& h = root->Hierarchy();
    for (int n = 0; n < 4; ++n)
        h.changeBits[n] = 0;
    h.changedMask = 0;
    // b alone is interested in the second bit; the other nodes have just the has-changed bit from
    // the rebuild.
    h.interestBits[b->Node()] |= 0x2;

    // Each node keeps the part of the mask it is interested in: a takes 0x1, b takes 0x3. c and
    // the root lie outside the subtree and get nothing. The block's mask is the union of what was
    // marked.
    h.MarkChanged(a->Node(), 0x3);
    EXPECT_EQ(h.changeBits[a->Node()], 0x1u);
    EXPECT_EQ(h.changeBits[b->Node()], 0x3u);
    EXPECT_EQ(h.changeBits[c->Node()], 0u);
    EXPECT_EQ(h.changeBits[0], 0u);
    EXPECT_EQ(h.changedMask, 0x3u);
}
// A rig of bones (bone b under bone (b - 1) / 2) whose odd bones carry an
// unanimated leaf, every node with interest bits of its own.
struct MarkRig
{
    std::vector<FakeTransform*> bones;
    FakeTransform* root = nullptr;

    // Rigs built with the same bone count get the same node indices and interest bits, which lets
    // a test compare two of them slot by slot.
    MarkRig(FakeTransformTree& tree, int boneCount)
    {
        root = tree.Add("root");
        for (int b = 0; b < boneCount; ++b)
        {
            // Bone 0 hangs under the root, bones 1 and 2 under bone 0, bone 5 under bone 2.
            bones.push_back(tree.Add("bone", b == 0 ? root : bones[size_t(b - 1) / 2]));
            // Added before any child bone, so the leaf is the first child and comes right after
            // its bone in the chain.
            if (b % 2 == 1)
                tree.Add("leaf", bones.back());
        }
        RebuildTransformHierarchy(root->AsTransform());
        TransformHierarchy& h = root->Hierarchy();
        // The three masks share the lowest bit and have one bit each of their own, so overlapping
        // marks from different kinds of write are covered too.
        h.positionInterestMask = 0x3;
        h.rotationInterestMask = 0x5;
        h.scaleInterestMask = 0x9;
        h.changedMask = 0;
        for (int n = 0; n != -1; n = h.nextIndices[n])
        {
            // A fixed scatter of four bits per node: node 0 gets 0, node 1 gets 0x6, node 2 gets
            // 0xd. Nodes thus differ, and some have no interest in a given write.
            h.interestBits[n] = (uint32_t(n) * 0x9e37u >> 3) & 0xfu;
            h.changeBits[n] = 0;
        }
    }
};

struct PoseWrite
{
    int bone;
    char kind; // 'p'osition, 'r'otation, 's'cale
    float value;
};

// Writes the value without marking and returns the mask that still has to be marked, 0 if the
// value was already there. The caller passes that mask on.
uint32_t Store(TransformHierarchy& h, int node, const PoseWrite& w)
{
    if (w.kind == 'p')
        return h.StoreLocalPosition(node, Vector3f(w.value, 0, 0));
    // Turns about z by twice the value, since sine and cosine take the half angle; 0 is the
    // identity.
    if (w.kind == 'r')
        return h.StoreLocalRotation(node, Quaternionf(0, 0, std::sin(w.value), std::cos(w.value)));
    return h.StoreLocalScale(node, Vector3f(w.value, 1, 1));
}

TEST_F(TransformHierarchyStorage, MarkBatchGivesTheBitsOfOneMarkPerWrite)
{
    struct Case
    {
        const char* name;
        int topBone; // -2 the root, -1 none
        std::vector<PoseWrite> writes;
    };
    // The cases vary the order of writes and their place relative to the top node. With bone 1 on
    // top, bones 3 and 4 lie below it and bones 2 and 0 outside, yet those writes must be marked
    // as well.
    const Case cases[] = {
        {"whole pose from the root", -2, {{0, 'p', 2}, {0, 'r', 0.1f}, {1, 'r', 0.2f}, {2, 'r', 0.3f}, {3, 'r', 0.4f},
                                          {4, 'r', 0.5f}, {5, 'r', 0.6f}, {6, 'r', 0.7f}, {7, 'r', 0.8f},
                                          {8, 'r', 0.9f}, {9, 'r', 1.0f}, {10, 'r', 1.1f}, {11, 's', 2}}},
        {"leaves before their ancestors", -2, {{11, 'r', 0.1f}, {5, 'p', 1}, {2, 'r', 0.3f}, {1, 's', 3}}},
        {"an unchanged write marks nothing", -2, {{3, 'r', 0.0f}, {4, 'p', 0.0f}, {5, 's', 1.0f}, {6, 'r', 0.2f}}},
        {"one leaf marked on its own", -2, {{11, 'r', 0.3f}}},
        {"writes outside the top node", 1, {{1, 'r', 0.1f}, {3, 'r', 0.2f}, {4, 'r', 0.3f}, {2, 'p', 4}, {0, 'r', 1}}},
        {"no top node", -1, {{0, 'r', 0.1f}, {1, 'r', 0.2f}, {2, 'r', 0.3f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeTransformTree trees[2];
        // Two equal rigs receive the same writes, one marked after each write and the other
        // through the batch.
        MarkRig perWrite(trees[0], 12), batched(trees[1], 12);
        TransformHierarchy& a = perWrite.root->Hierarchy();
        TransformHierarchy& b = batched.root->Hierarchy();
        const int top = c.topBone == -2 ? batched.root->Node() : c.topBone < 0 ? -1 : batched.bones[c.topBone]->Node();
        {
            // The inner scope matters: no Flush is called, so leaving the scope is what completes
            // the marking, and the comparison has to come after it.
            TransformMarkBatch batch(&b, top);
            ASSERT_TRUE(batch.Accepts(&b));
            for (const PoseWrite& w : c.writes)
            {
                const int node = perWrite.bones[w.bone]->Node();
                ASSERT_EQ(node, batched.bones[w.bone]->Node());
                const uint32_t mask = Store(b, node, w);
                // Marks the first rig at once; both stores must agree on whether the value
                // changed.
                EXPECT_EQ(a.MarkIfChanged(node, Store(a, node, w)), mask != 0);
                batch.Note(node, mask);
            }
        }
        ASSERT_EQ(a.deepChildCount[0], b.deepChildCount[0]);
        // The chain of one rig serves both, because their links and indices are the same.
        for (int n = 0; n != -1; n = a.nextIndices[n])
        {
            EXPECT_EQ(a.changeBits[n], b.changeBits[n]) << "node " << n;
            EXPECT_EQ(a.transformTypes[n], b.transformTypes[n]) << "node " << n;
        }
        EXPECT_EQ(a.changedMask, b.changedMask);
    }
}

TEST_F(TransformHierarchyStorage, MarkBatchOpenedInsideAnotherTakesNothingAndMarksAtOnce)
{
    MarkRig rig(tree, 3);
    TransformHierarchy& h = rig.root->Hierarchy();
    TransformMarkBatch outer(&h, rig.root->Node());
    // The outer batch holds the thread's scratch, so this one accepts no block.
    TransformMarkBatch inner(&h, rig.root->Node());
    EXPECT_TRUE(outer.Accepts(&h));
    EXPECT_FALSE(inner.Accepts(&h));
    EXPECT_FALSE(outer.Accepts(nullptr));
    outer.Note(rig.bones[1]->Node(), h.StoreLocalRotation(rig.bones[1]->Node(), Quaternionf(0, 0, 0.6f, 0.8f)));
    // Noting a write marks nothing yet; the bits appear with Flush.
    EXPECT_EQ(h.changedMask, 0u);
    outer.Flush();
    const int bone = rig.bones[1]->Node(), leaf = h.nextIndices[bone];
    EXPECT_NE(h.changedMask, 0u);
    // The write was a rotation, whose mask is 0x5. It reaches the bone and its leaf, so the
    // block's mask holds just the bits that one of the two is interested in.
    EXPECT_EQ(h.changedMask, 0x5u & (h.interestBits[bone] | h.interestBits[leaf]));
    // Flushed, the thread's scratch is free for the next batch.
    TransformMarkBatch next(&h, rig.root->Node());
    EXPECT_TRUE(next.Accepts(&h));
}
} // namespace
