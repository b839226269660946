/*
 * Checks how transform changes are recorded, queued and handed to registered systems, with a fake
 * tree in place of real objects. A typical test registers a system, builds a tree, gives nodes
 * interest, marks them and queues the hierarchy; DispatchChanges then passes the marked nodes to a
 * callback in batches and clears the bits it delivered. Further tests cover callbacks for
 * reparenting and removal, and change messages that run from a node down to its receivers. The
 * dispatch is a global that the fixture creates and destroys around its tests, so system indices
 * start afresh, with index 0 held by the has-changed system.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyChangeDispatch.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/ObjectModel/Transform/FakeTransformTree.h"

namespace
{
typedef std::vector<std::string> Names;

// Holds one dispatch and one fake tree per test. As a member, `tree` is destroyed only after
// TearDown has destroyed the dispatch.
class TransformDispatchFixture : public ::testing::Test
{
protected:
    void SetUp() override { CreateTransformChangeDispatch(); }
    void TearDown() override { DestroyTransformChangeDispatch(); }

    TransformChangeDispatch& Dispatch() { return *GetTransformChangeDispatch(); }

    // A root with `count` - 1 children, built into one hierarchy.
    FakeTransform* MakeFlatTree(int count, const char* name = "root")
    {
        FakeTransform* root = tree.Add(name);
        // The children are linked first and the storage is built once at the end, so all nodes
        // land in a single hierarchy. A count of 70 gives a root with 69 children, a count of 1 a
        // lone root.
        for (int i = 1; i < count; ++i)
            tree.Add("child", root);
        RebuildTransformHierarchy(root->AsTransform());
        return root;
    }

    // Gives every node of the hierarchy interest in the system and marks it.
    void MarkAll(TransformHierarchy& h, int system)
    {
        // nextIndices is a chain through the slots that starts at node 0 and ends at -1. Following
        // it reaches just the nodes in use, which counting through the slots would not do once a
        // child has been moved away.
        for (int n = 0; n != -1; n = h.nextIndices[n])
            Dispatch().SetSystemInterest(h, n, system, true);
        // Interest is given first, the marks follow and the queue comes last, because a hierarchy
        // is taken into the queue only while a system other than has-changed has something pending
        // in it.
        h.MarkAllChanged(0);
        Dispatch().QueueHierarchy(h);
    }

    FakeTransformTree tree;
};

typedef TransformDispatchFixture TransformDispatchRegistration;

TEST_F(TransformDispatchRegistration, ValueSystemsStopAt32WithAnError)
{
    // The built-in has-changed system is index 0 for kinds 1, 2 and 4.
    EXPECT_EQ(GetHasChangedSystemIndex(), 0);
    EXPECT_EQ(Dispatch().GetHasChangedMask(), 1u);
    EXPECT_EQ(Dispatch().GetInterestMask(TransformChangeDispatch::kScaleChange), 1u);
    EXPECT_EQ(Dispatch().GetInterestMask(TransformChangeDispatch::kExplicitChange), 0u);
    LogCapture log;
    // Index 0 is already taken, so 31 more registrations fill the indices 1 to 31. The last one
    // asks for kExplicitChange, which lets the mask check below look at the topmost bit, 1u << 31.
    for (int i = 1; i < 32; ++i)
        EXPECT_EQ(Dispatch().RegisterSystem(i == 31 ? TransformChangeDispatch::kExplicitChange : 0), i);
    EXPECT_TRUE(log.Get().empty());
    // This would be the 33rd system. It is refused with -1 and one message, and its kind must not
    // reach the interest masks either: the position mask below is still 1, the has-changed bit
    // alone.
    EXPECT_EQ(Dispatch().RegisterSystem(TransformChangeDispatch::kPositionChange), -1);
    EXPECT_EQ(log.Count("Only up to 32 systems are supported in TransformChangeDispatch"), 1);
    EXPECT_EQ(Dispatch().GetInterestMask(TransformChangeDispatch::kExplicitChange), 1u << 31);
    EXPECT_EQ(Dispatch().GetInterestMask(TransformChangeDispatch::kPositionChange), 1u);
}

TEST_F(TransformDispatchRegistration, StructureSystemsStopAt31AndKindZeroStaysFree)
{
    TransformHierarchyChangeDispatch& structure = *GetTransformHierarchyChangeDispatch();
    LogCapture log;
    EXPECT_EQ(structure.RegisterSystem(0, nullptr), 0);
    // The system registered for no kind was given index 0 above, and index 0 is handed out again
    // here, so it used up no slot. The 31 registrations therefore get 0 to 30 before the next one
    // is refused.
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(structure.RegisterSystem(TransformHierarchyChangeDispatch::kDestroyed, nullptr), i);
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(structure.RegisterSystem(TransformHierarchyChangeDispatch::kDestroyed, nullptr), -1);
    EXPECT_EQ(log.Count("TransformHierarchyChangeDispatch only supports up to 31 systems"), 1);
}

TEST_F(TransformDispatchRegistration, HasChangedAloneIsNotQueuedButReported)
{
    FakeTransform* root = MakeFlatTree(3);
    TransformHierarchy& h = root->Hierarchy();
    EXPECT_TRUE(h.SetLocalPosition(1, Vector3f(1, 0, 0)));
    // No other system is registered, so has-changed is the only one that can have noticed the
    // move. Its bit is read through GetTransformHasChanged and does not put the hierarchy in the
    // queue; queueIndex stays at -1, the value for not queued.
    Dispatch().QueueHierarchy(h);
    EXPECT_EQ(h.queueIndex, -1);
    EXPECT_TRUE(Dispatch().GetQueue().empty());
    EXPECT_TRUE(GetTransformHasChanged(h, 1));

    SetTransformHasChanged(h, 1, false);
    EXPECT_FALSE(GetTransformHasChanged(h, 1));
    // Node 2 was never moved and reports a change all the same, so this line can show that
    // clearing the flag of node 1 leaves its neighbour alone.
    EXPECT_TRUE(GetTransformHasChanged(h, 2));
    SetTransformHasChanged(h, 1, true);
    EXPECT_TRUE(GetTransformHasChanged(h, 1));
    EXPECT_EQ(h.queueIndex, -1);
}

TEST_F(TransformDispatchRegistration, InterestOffClearsPendingChangeAndDestroyLeavesTheQueueWhole)
{
    const int system = Dispatch().RegisterSystem(TransformChangeDispatch::kPositionChange);
    FakeTransform* a = MakeFlatTree(2, "a");
    FakeTransform* b = MakeFlatTree(2, "b");
    FakeTransform* c = MakeFlatTree(2, "c");
    for (FakeTransform* root : {a, b, c})
        MarkAll(root->Hierarchy(), system);
    EXPECT_TRUE(Dispatch().GetSystemInterest(a->Hierarchy(), 1, system));
    // Turning interest off also drops the pending bit, so a system that has stopped listening gets
    // no change that was marked earlier. The index is 1 here, so the bit checked below is 2.
    Dispatch().SetSystemInterest(a->Hierarchy(), 1, system, false);
    EXPECT_FALSE(Dispatch().GetSystemInterest(a->Hierarchy(), 1, system));
    EXPECT_EQ(a->Hierarchy().changeBits[1] & (1u << system), 0u);

    // Releasing `a` empties slot 0 and the last entry moves into the hole: a, b, c becomes c, b.
    // The queueIndex of `c` has to go from 2 to 0 with it, or it would point past the end of the
    // shortened queue.
    ReleaseTransformHierarchy(a->AsTransform());
    ASSERT_EQ(Dispatch().GetQueue().size(), 2u);
    EXPECT_EQ(Dispatch().GetQueue()[0], c->access.hierarchy);
    EXPECT_EQ(c->Hierarchy().queueIndex, 0);
    EXPECT_EQ(b->Hierarchy().queueIndex, 1);
}

// Collects what a dispatch delivers. The static functions serve as callbacks and find their object
// through userData, so a Batches must live until the dispatch is done. The nodes are copied out of
// each batch, which lets a test study them afterwards.
struct Batches
{
    std::mutex lock;
    std::vector<std::pair<int, int>> jobAndCount;
    std::vector<TransformAccess> nodes;
    int completions = 0;

    static void Record(void* userData, int jobIndex, const TransformAccess* nodes, int count)
    {
        Batches& self = *static_cast<Batches*>(userData);
        // Jobs can call this from several threads at once. Both lists grow under the same lock and
        // so stay in step: the counts in jobAndCount, taken in order, cut `nodes` into its
        // batches.
        std::lock_guard<std::mutex> guard(self.lock);
        self.jobAndCount.emplace_back(jobIndex, count);
        self.nodes.insert(self.nodes.end(), nodes, nodes + count);
    }
    static void Complete(void* userData) { ++static_cast<Batches*>(userData)->completions; }
};

TEST_F(TransformDispatchRegistration, EmptyQueueCallsOnlyTheCompletion)
{
    Batches batches;
    // Nothing is queued, so no batch is recorded, yet the completion runs once. It belongs to the
    // dispatch as such and does not depend on there being work.
    Dispatch().DispatchChanges(0, &Batches::Record, &batches, &Batches::Complete, 0);
    EXPECT_EQ(batches.completions, 1);
    EXPECT_TRUE(batches.jobAndCount.empty());
}

TEST_F(TransformDispatchRegistration, ReparentingAndQueueingAreRefusedWhileChangesAreDispatched)
{
    // Without a job system the jobs run on the calling thread.
    const int system = Dispatch().RegisterSystem(TransformChangeDispatch::kPositionChange);
    FakeTransform* root = MakeFlatTree(2);
    FakeTransform* other = MakeFlatTree(1, "other");
    MarkAll(root->Hierarchy(), system);
    // Carries the test's objects into the callback, which captures nothing. `result` starts as
    // true, so finding it false later proves both that the callback ran and that SetParent
    // refused.
    struct Attempt
    {
        FakeTransformTree* tree;
        FakeTransform* node;
        FakeTransform* father;
        bool result;
    } attempt{&tree, root->children[0], other, true};
    LogCapture log;
    Dispatch().DispatchChanges(
        system,
        [](void* userData, int, const TransformAccess*, int)
        {
            Attempt& a = *static_cast<Attempt*>(userData);
            a.result = a.tree->SetParent(a.node, a.father);
            // A hierarchy with pending changes cannot join the queue either.
            TransformHierarchy& other = a.father->Hierarchy();
            // This is the bit of `system`, whose index is 1. With the has-changed bit alone the
            // hierarchy would stay out of the queue anyway, and the refusal would not be tested.
            other.changedMask |= 0x2;
            GetTransformChangeDispatch()->QueueHierarchy(other);
        },
        &attempt, nullptr, 0);
    EXPECT_FALSE(attempt.result);
    // The two nodes fit in one batch, so the callback runs once and leaves two messages, one for
    // SetParent and one for QueueHierarchy.
    EXPECT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(other->Hierarchy().queueIndex, -1);
    EXPECT_EQ(root->children.size(), 1u);
    EXPECT_FALSE(Dispatch().IsDispatching());
    // The refusal lasts only as long as the dispatch: the same move succeeds once DispatchChanges
    // has returned.
    EXPECT_TRUE(tree.SetParent(root->children[0], other));
}

TEST(TransformCompactRanges, FillsGapsFromTheEndOfLaterRanges)
{
    TransformHierarchy* items[9];
    TransformHierarchy fake[9];
    for (int i = 0; i < 9; ++i)
        items[i] = &fake[i];
    // Ranges of 3 with 1, 0 and 3 kept entries.
    BlockRange ranges[3] = {{0, 1, 3}, {3, 0, 3}, {6, 3, 3}};
    // A range gives its start, then its number of kept entries; the third value equals the number
    // of ranges in the array. Kept here are the items 0, 6, 7 and 8, so slots 1 to 3 have to be
    // filled. The last range gives up its entries from the back: 8 goes to slot 1, 7 to slot 2 and
    // 6 to slot 3. The entries stay together, but their order does not survive.
    EXPECT_EQ(CompactJobRanges(ranges, 3, items), 4);
    EXPECT_EQ(items[0], &fake[0]);
    EXPECT_EQ(items[1], &fake[8]);
    EXPECT_EQ(items[2], &fake[7]);
    EXPECT_EQ(items[3], &fake[6]);

    // With nothing kept the result is 0. With ranges that touch there is no gap, and the result is
    // the plain sum, 4 + 2 = 6. The first call has reordered `items`, so only the counts are
    // checked from here on.
    BlockRange none[2] = {{0, 0, 2}, {4, 0, 2}};
    EXPECT_EQ(CompactJobRanges(none, 2, items), 0);
    BlockRange full[2] = {{0, 4, 2}, {4, 2, 2}};
    EXPECT_EQ(CompactJobRanges(full, 2, items), 6);
}

// Repeats the fixture with a job system behind the dispatch, where the base class leaves the work
// on the calling thread.
class TransformDispatchJob : public TransformDispatchFixture
{
protected:
    void SetUp() override
    {
        TransformDispatchFixture::SetUp();
        CreateJobSystem("Test Job System", "Worker Thread", 3);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the job system goes first, while the dispatch that its jobs work
        // on still exists.
        ShutdownJobSystem();
        TransformDispatchFixture::TearDown();
    }
};

TEST_F(TransformDispatchJob, SeventyChangedNodesArriveAs32And32And6FromOneJob)
{
    const int system = Dispatch().RegisterSystem(TransformChangeDispatch::kPositionChange);
    FakeTransform* root = MakeFlatTree(70);
    TransformHierarchy& h = root->Hierarchy();
    MarkAll(h, system);
    ASSERT_EQ(h.queueIndex, 0);

    Batches batches;
    uint32_t extra = 77;
    Dispatch().DispatchChanges(system, &Batches::Record, &batches, &Batches::Complete, extra);
    // A single hierarchy is handled by a single job, so the job index is 0 throughout and the
    // batches come one after the other. That is why their order can be checked at all; 70 nodes
    // split into 32 + 32 + 6.
    ASSERT_EQ(batches.jobAndCount.size(), 3u);
    EXPECT_EQ(batches.jobAndCount[0], std::make_pair(0, 32));
    EXPECT_EQ(batches.jobAndCount[1], std::make_pair(0, 32));
    EXPECT_EQ(batches.jobAndCount[2], std::make_pair(0, 6));
    EXPECT_EQ(batches.completions, 1);
    // In node order along the chain, each bit cleared; the has-changed bit stays.
    int expected = 0;
    // Walks the chain in step with the delivered nodes. `expected` starts at the root and moves
    // one chain entry on after each node, so a skipped, repeated or swapped node is noticed.
    for (const TransformAccess& access : batches.nodes)
    {
        EXPECT_EQ(access.hierarchy, &h);
        EXPECT_EQ(access.index, expected);
        expected = h.nextIndices[expected];
        EXPECT_EQ(h.changeBits[access.index] & (1u << system), 0u);
        EXPECT_TRUE(GetTransformHasChanged(h, access.index));
    }
    // The has-changed bits are still set, but they do not hold a hierarchy in the queue, so it has
    // left.
    EXPECT_EQ(h.queueIndex, -1);
    EXPECT_TRUE(Dispatch().GetQueue().empty());

    // Nothing left for the system.
    Batches again;
    // The first dispatch cleared the bits, so no batch is delivered now. This call also shows that
    // the completion callback may be null.
    Dispatch().DispatchChanges(system, &Batches::Record, &again, nullptr, 0);
    EXPECT_TRUE(again.jobAndCount.empty());
}

TEST_F(TransformDispatchJob, ChainsOutOfSlotOrderAndFreedSlotsFollowTheChain)
{
    // A loses a middle child (its chain skips a slot); B loses its last one
    // (its chain stays in slot order but ends before a freed, marked slot).
    const int system = Dispatch().RegisterSystem(TransformChangeDispatch::kPositionChange);
    const uint32_t bit = 1u << system;
    FakeTransform* a = MakeFlatTree(41, "a");
    FakeTransform* b = MakeFlatTree(41, "b");
    FakeTransform* other = MakeFlatTree(1, "other");
    MarkAll(a->Hierarchy(), system);
    MarkAll(b->Hierarchy(), system);
    // Read before the move, because afterwards the child has a slot in another hierarchy and its
    // old number can no longer be asked for.
    const int freedInB = b->children.back()->Node();
    ASSERT_TRUE(tree.SetParent(a->children[2], other));
    ASSERT_TRUE(tree.SetParent(b->children.back(), other));
    TransformHierarchy& ha = a->Hierarchy();
    TransformHierarchy& hb = b->Hierarchy();
    // True if the chain visits the slots as 0, 1, 2 and so on. The assertions below make sure that
    // the two trees really cover both situations: A has to jump over the slot of its lost child,
    // while B merely ends one slot earlier.
    const auto inSlotOrder = [](const TransformHierarchy& h)
    {
        int expected = 0;
        for (int n = 0; n != -1; n = h.nextIndices[n], ++expected)
            if (n != expected)
                return false;
        return true;
    };
    ASSERT_FALSE(inSlotOrder(ha));
    ASSERT_TRUE(inSlotOrder(hb));
    // A stale mark in the freed slot must not be delivered.
    hb.changeBits[freedInB] |= bit;
    Dispatch().QueueHierarchy(other->Hierarchy());

    // Every node of A and B along the chain is marked; of the other tree
    // only the two moved nodes.
    TransformHierarchy* hierarchies[] = {&ha, &hb, &other->Hierarchy()};
    // These expected lists must be taken before the dispatch, since it clears the bits. A and B
    // each keep 40 of their 41 nodes, and the root of `other` was never marked.
    std::vector<int> marked[3];
    for (int i = 0; i < 3; ++i)
        for (int n = 0; n != -1; n = hierarchies[i]->nextIndices[n])
            if (hierarchies[i]->changeBits[n] & bit)
                marked[i].push_back(n);
    EXPECT_EQ(marked[0].size(), 40u);
    EXPECT_EQ(marked[1].size(), 40u);
    EXPECT_EQ(marked[2].size(), 2u);

    Batches batches;
    Dispatch().DispatchChanges(system, &Batches::Record, &batches, nullptr, 0);
    // Several jobs may record their batches in any order, so the nodes are first sorted out by
    // hierarchy. Within one hierarchy the order of the chain must hold.
    for (int i = 0; i < 3; ++i)
    {
        std::vector<int> delivered;
        for (const TransformAccess& access : batches.nodes)
            if (access.hierarchy == hierarchies[i])
                delivered.push_back(access.index);
        EXPECT_EQ(delivered, marked[i]);
        for (int n = 0; n != -1; n = hierarchies[i]->nextIndices[n])
            EXPECT_EQ(hierarchies[i]->changeBits[n] & bit, 0u);
    }
    // The lists above cover three hierarchies; the total of 82 rules out that nodes of yet another
    // one were delivered.
    EXPECT_EQ(batches.nodes.size(), size_t(40 + 40 + 2));
}

TEST_F(TransformDispatchJob, HierarchiesWithOtherPendingSystemsStayQueuedCompacted)
{
    const int first = Dispatch().RegisterSystem(TransformChangeDispatch::kPositionChange);
    const int second = Dispatch().RegisterSystem(TransformChangeDispatch::kExplicitChange);
    std::vector<FakeTransform*> roots;
    for (int i = 0; i < 20; ++i)
    {
        // The trees have 2, 3 and 4 nodes in turn. Those with i % 3 == 1 also get a mark for the
        // second system: 1, 4, 7, 10, 13, 16 and 19, seven trees in all.
        roots.push_back(MakeFlatTree(2 + i % 3));
        TransformHierarchy& h = roots.back()->Hierarchy();
        MarkAll(h, first);
        if (i % 3 == 1)
        {
            // Explicit marks are set by the system itself.
            Dispatch().SetSystemInterest(h, 0, second, true);
            h.MarkChanged(0, 1u << second);
        }
    }
    ASSERT_EQ(Dispatch().GetQueue().size(), 20u);

    Batches batches;
    Dispatch().DispatchChanges(first, &Batches::Record, &batches, nullptr, 0);
    size_t delivered = 0;
    // How the nodes are spread over jobs and batches is left open, so only the sum is compared.
    // Seven trees of 2 nodes, seven of 3 and six of 4 make 59.
    for (const auto& batch : batches.jobAndCount)
        delivered += size_t(batch.second);
    size_t nodes = 0;
    for (int i = 0; i < 20; ++i)
        nodes += size_t(2 + i % 3);
    EXPECT_EQ(delivered, nodes);

    const dynamic_array<TransformHierarchy*>& queue = Dispatch().GetQueue();
    // The 13 finished hierarchies are gone and the other seven fill slots 0 to 6 without a gap.
    // Their order does not matter. What must hold is that each queueIndex names its own slot and
    // that the first system's bit has left changedMask.
    ASSERT_EQ(queue.size(), 7u);
    for (uint32_t i = 0; i < queue.size(); ++i)
    {
        EXPECT_EQ(queue[i]->queueIndex, int(i));
        EXPECT_EQ(queue[i]->changedMask, 1u << second);
    }
    for (int i = 0; i < 20; ++i)
    {
        if (i % 3 != 1)
        {
            EXPECT_EQ(roots[size_t(i)]->Hierarchy().queueIndex, -1);
        }
    }

    Batches rest;
    Dispatch().DispatchChanges(second, &Batches::Record, &rest, nullptr, 0);
    // Only node 0 of each of the seven trees carries the second system's bit. Once these are
    // delivered nothing is pending and the queue is empty.
    EXPECT_EQ(rest.nodes.size(), 7u);
    EXPECT_TRUE(Dispatch().GetQueue().empty());
}

// --- Structure changes and messages ---

struct StructureCall
{
    int system;
    std::vector<std::string> names;
};
// One list shared by all RecordStructure callbacks. It outlives the fixture, so the test clears it
// before use and between its steps.
std::vector<StructureCall>& StructureCalls()
{
    static std::vector<StructureCall> calls;
    return calls;
}
// A structure callback receives only nodes and a count, with no user data, so its system number is
// fixed as the template argument. It must equal the index that RegisterSystem gives out, which
// means registering <0>, <1> and <2> in that order.
template<int System>
void RecordStructure(const TransformAccess* nodes, int count)
{
    StructureCall call{System, {}};
    for (int i = 0; i < count; ++i)
        call.names.push_back(FakeTransform::From(nodes[i].hierarchy->transforms[nodes[i].index])->name);
    StructureCalls().push_back(call);
}

typedef TransformDispatchFixture TransformStructureChanges;

TEST_F(TransformStructureChanges, MovesReachInterestedNodesWithTheirKinds)
{
    StructureCalls().clear();
    TransformHierarchyChangeDispatch& structure = *GetTransformHierarchyChangeDispatch();
    const int storage =
        structure.RegisterSystem(TransformHierarchyChangeDispatch::kStorageReplaced, &RecordStructure<0>);
    const int parent = structure.RegisterSystem(TransformHierarchyChangeDispatch::kParentChanged, &RecordStructure<1>);
    const int children = structure.RegisterSystem(TransformHierarchyChangeDispatch::kChildrenChanged |
                                                      TransformHierarchyChangeDispatch::kDestroyed,
                                                  &RecordStructure<2>);
    FakeTransform* root = tree.Add("root");
    FakeTransform* a = tree.Add("a", root);
    FakeTransform* b = tree.Add("b", root);
    FakeTransform* b1 = tree.Add("b1", b);
    FakeTransform* other = tree.Add("other");
    RebuildTransformHierarchy(root->AsTransform());
    RebuildTransformHierarchy(other->AsTransform());
    // `a` is the one node without interest. It is father to b in the steps below, and its missing
    // name shows that callbacks reach interested nodes only.
    for (FakeTransform* t : {root, a, b, b1})
        for (int system : {storage, parent, children})
            structure.SetSystemInterest(t->Hierarchy(), t->Node(), system, t != a);
    structure.SetSystemInterest(other->Hierarchy(), 0, children, true);

    // Within one hierarchy: parent changed only, then both fathers.
    ASSERT_TRUE(tree.SetParent(b, a));
    // The calls come in the order parent change, old father, new father. The moved node's subtree
    // is told as a whole, hence b and b1. A change of children is reported to the ancestors as
    // well: the old father is root itself, the new one is `a`, which has no interest, so only root
    // above it is named. That is why root appears twice.
    ASSERT_EQ(StructureCalls().size(), 3u);
    EXPECT_EQ(StructureCalls()[0].system, 1);
    EXPECT_EQ(StructureCalls()[0].names, (Names{"b", "b1"}));
    EXPECT_EQ(StructureCalls()[1].names, (Names{"root"}));
    EXPECT_EQ(StructureCalls()[2].names, (Names{"root"}));

    // Into other storage: kinds 4 and 1; the bits travel with the nodes.
    StructureCalls().clear();
    ASSERT_TRUE(tree.SetParent(b, other));
    // The subtree first hears that its storage was replaced and then that its father changed.
    // After that come the two sides of the move: root, standing above the uninterested old father
    // `a`, and then the new father `other`.
    ASSERT_EQ(StructureCalls().size(), 4u);
    EXPECT_EQ(StructureCalls()[0].system, 0);
    EXPECT_EQ(StructureCalls()[0].names, (Names{"b", "b1"}));
    EXPECT_EQ(StructureCalls()[1].system, 1);
    EXPECT_EQ(StructureCalls()[2].names, (Names{"root"}));
    EXPECT_EQ(StructureCalls()[3].names, (Names{"other"}));

    StructureCalls().clear();
    // Removal names b1 first and then reports the lost child to b and to `other` above it. The
    // fake links are taken apart by hand below to match the freed storage.
    RemoveTransformSubtreeStorage(b1->AsTransform());
    b->children.clear();
    b1->father = nullptr;
    b1->access = TransformAccess{nullptr, -1};
    ASSERT_EQ(StructureCalls().size(), 2u);
    EXPECT_EQ(StructureCalls()[0].names, (Names{"b1"}));
    EXPECT_EQ(StructureCalls()[1].names, (Names{"b", "other"}));
    StructureCalls().clear();
}

typedef TransformDispatchFixture TransformChangedMessages;

TEST_F(TransformChangedMessages, ChildrenGetTheirOwnDirtyBitsOrThroughParent)
{
    FakeTransform* root = tree.Add("root");
    FakeTransform* node = tree.Add("node", root);
    FakeTransform* clean = tree.Add("clean", node);
    FakeTransform* scaled = tree.Add("scaled", node);
    FakeTransform* grandchild = tree.Add("grandchild", clean);
    for (FakeTransform* t : {clean, scaled, grandchild})
        t->receiver = true;
    RebuildTransformHierarchy(root->AsTransform());
    TransformHierarchy& h = root->Hierarchy();
    h.dirtyFlags[scaled->Node()] = kTransformChangedScale;

    // `node` is no receiver, yet its children are still reached. A child without dirty bits gets
    // 0x02 from its parent plus 0x01 for position and 0x10 for through-parent, 0x13 in all, and
    // passes the same on to grandchild. `scaled` has 0x08 of its own, so 0x10 is left out: 0x08 +
    // 0x02 + 0x01 = 0x0B. The walk goes depth first, so grandchild comes before scaled.
    SendTransformChangedMessages(h, node->Node(), kTransformChangedRotation);
    ASSERT_EQ(tree.Deliveries().size(), 3u);
    EXPECT_EQ(tree.Deliveries()[0].receiver, clean);
    EXPECT_EQ(tree.Deliveries()[0].flags, 0x13);
    EXPECT_EQ(tree.Deliveries()[1].receiver, grandchild);
    EXPECT_EQ(tree.Deliveries()[1].flags, 0x13);
    EXPECT_EQ(tree.Deliveries()[2].receiver, scaled);
    EXPECT_EQ(tree.Deliveries()[2].flags, 0x0B);
    // Sending uses up the dirty bytes, so a later pass does not report the same change again.
    for (int n = 0; n != -1; n = h.nextIndices[n])
        EXPECT_EQ(h.dirtyFlags[n], 0);
}

// Branches of several depths that close one after the other, some nodes with
// dirty bytes of their own: each receiver's flags are its parent's merged
// byte passed down, as the reference below works them out from the parent
// chain.
TEST_F(TransformChangedMessages, DeepAndShallowBranchesPassTheirParentsFlagsDown)
{
    // Parents by position; every node receives.
    const int parents[] = {-1, 0, 1, 2, 3, 1, 5, 0, 7, 8, 8, 0, 11, 12, 13, 14};
    const uint8_t dirty[] = {0, 0, 0x08, 0, 0x01, 0, 0x02, 0x10, 0, 0x08, 0, 0, 0, 0x02, 0, 0};
    std::vector<FakeTransform*> nodes;
    for (int parent : parents)
    {
        nodes.push_back(tree.Add("n", parent < 0 ? nullptr : nodes[size_t(parent)]));
        nodes.back()->receiver = true;
    }
    RebuildTransformHierarchy(nodes[0]->AsTransform());
    TransformHierarchy& h = nodes[0]->Hierarchy();
    for (size_t i = 0; i < nodes.size(); ++i)
        h.dirtyFlags[nodes[i]->Node()] = dirty[i];

    for (int top : {0, 1, 7})
    {
        // -1 stands for no message. One pass from front to back is enough, because in `parents` a
        // parent stands before its children and its result is ready when they need it.
        std::vector<int> expected(nodes.size(), -1);
        std::vector<bool> inside(nodes.size(), false);
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            inside[i] = int(i) == top || (parents[i] >= 0 && inside[size_t(parents[i])]);
            if (!inside[i])
                continue;
            int merged = dirty[i];
            if (int(i) == top)
                merged |= kTransformChangedRotation;
            else
            {
                // Example with top 1: node 1 has 0x02. Node 2 adds its own 0x08 and the 0x01 for
                // position and, having bits of its own, ends at 0x0B. Node 3 has none and gets
                // 0x1B. Node 4 has 0x01 of its own and is back at 0x0B.
                merged |= expected[size_t(parents[i])] | kTransformChangedPosition | kTransformChangedThroughParent;
                // Taken out after merging, so the bit goes even when it came from the node's own
                // byte: under top 0, node 7 holds 0x10 and ends at 0x03.
                if (dirty[i] != 0)
                    merged &= ~kTransformChangedThroughParent;
            }
            expected[i] = merged;
        }
        tree.Deliveries().clear();
        // The extra 0x40 reaches each receiver unchanged. The reference leaves it out, and the
        // comparison below adds it.
        SendTransformChangedMessages(h, nodes[size_t(top)]->Node(), kTransformChangedRotation | 0x40);
        std::vector<int> got(nodes.size(), -1);
        for (const FakeTransformTree::Delivery& delivery : tree.Deliveries())
            got[size_t(std::find(nodes.begin(), nodes.end(), delivery.receiver) - nodes.begin())] = delivery.flags;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            EXPECT_EQ(got[i], inside[i] ? expected[i] | 0x40 : -1) << "top " << top << ", node " << i;
            // Inside the subtree the dirty bytes are used up, outside they must be untouched. The
            // loop that follows restores them all for the next `top`.
            EXPECT_EQ(h.dirtyFlags[nodes[i]->Node()], inside[i] ? 0 : dirty[i]) << "top " << top << ", node " << i;
        }
        for (size_t i = 0; i < nodes.size(); ++i)
            h.dirtyFlags[nodes[i]->Node()] = dirty[i];
    }
}

TEST_F(TransformChangedMessages, NonReceiverGetsNoMessageButChangesAreQueued)
{
    const int system = Dispatch().RegisterSystem(TransformChangeDispatch::kPositionChange);
    FakeTransform* root = MakeFlatTree(2);
    TransformHierarchy& h = root->Hierarchy();
    Dispatch().SetSystemInterest(h, 1, system, true);
    ASSERT_TRUE(h.SetLocalPosition(1, Vector3f(0, 1, 0)));
    // One call both sends the messages and queues the hierarchy. The nodes of this tree are not
    // receivers, so only the queue shows a result.
    QueueTransformChanges(h, 1, kTransformChangedPosition);
    EXPECT_TRUE(tree.Deliveries().empty());
    EXPECT_EQ(h.queueIndex, 0);
    EXPECT_NE(h.changeBits[1] & (1u << system), 0u);
}

TEST_F(TransformChangedMessages, PendingChangesAreSentOncePerDirtySubtree)
{
    FakeTransform* root = tree.Add("root");
    FakeTransform* a = tree.Add("a", root);
    FakeTransform* a1 = tree.Add("a1", a);
    FakeTransform* b = tree.Add("b", root);
    for (FakeTransform* t : {root, a, a1, b})
        t->receiver = true;
    RebuildTransformHierarchy(root->AsTransform());
    TransformHierarchy& h = root->Hierarchy();
    h.dirtyFlags[a->Node()] = kTransformChangedPosition;
    h.dirtyFlags[a1->Node()] = kTransformChangedScale;
    h.dirtyFlags[b->Node()] = kTransformChangedRotation;

    // Of the flags passed in, 0x48, only 0x40 reaches the receivers. Root's own byte is 0, so it
    // gets nothing although it is a receiver. `a` gets 0x40 + 0x01. The pass that starts there
    // also serves a1, merging its 0x08 with the 0x01 from above, so a1 is not sent a second
    // message for its own byte. `b` gets 0x40 + 0x02.
    SendPendingTransformChanged(h, 0, kTransformChangedParent | kTransformChangedScale);
    ASSERT_EQ(tree.Deliveries().size(), 3u);
    EXPECT_EQ(tree.Deliveries()[0].receiver, a);
    EXPECT_EQ(tree.Deliveries()[0].flags, 0x41);
    EXPECT_EQ(tree.Deliveries()[1].receiver, a1);
    EXPECT_EQ(tree.Deliveries()[1].flags, 0x40 | 0x09);
    EXPECT_EQ(tree.Deliveries()[2].receiver, b);
    EXPECT_EQ(tree.Deliveries()[2].flags, 0x42);
}
} // namespace
