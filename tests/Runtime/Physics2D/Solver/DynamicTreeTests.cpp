/*
 * Checks the dynamic bounding-box tree and the broad phase on top of it. The tree tests cover
 * fattened boxes, node reuse, balance, and queries and ray casts, with CheckSubtree verifying the
 * structure and brute-force loops supplying the expected results. The broad-phase tests follow
 * buffered moves through UpdatePairs to a client that records the pairs it receives. Proxies carry
 * small integers as user data, which lets results be traced back to the box that caused them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Physics2D/Solver/BroadPhase.h"

namespace orvex
{
namespace
{
// Takes the lower corner, then the upper one, not a centre and half extents. Nothing reorders
// them, so callers must pass x0 <= x1 and y0 <= y1.
b2AABB Box(float x0, float y0, float x1, float y1)
{
    b2AABB box;
    box.lowerBound.Set(x0, y0);
    box.upperBound.Set(x1, y1);
    return box;
}

// Stores a number in the user data pointer, which these tests compare or convert back but do not
// dereference. Tag(0) gives a null pointer, so null user data does not mark a node as internal.
void* Tag(intptr_t value)
{
    return reinterpret_cast<void*>(value);
}

// Checks every reachable node against its children and counts the leaves.
int32_t CheckSubtree(const b2DynamicTree& tree, int32_t id, int32_t parent)
{
    // Start with the root and b2_nullNode as its parent; each recursion passes the current id down
    // as the expected parent, so links are checked in both directions.
    const b2TreeNode& node = tree.GetNode(id);
    EXPECT_EQ(node.parent, parent);
    if (node.IsLeaf())
    {
        EXPECT_EQ(node.height, 0);
        return 1;
    }
    const b2TreeNode& c1 = tree.GetNode(node.child1);
    const b2TreeNode& c2 = tree.GetNode(node.child2);
    // A leaf has height 0, so a node above two leaves has 1. A rotation that failed to refresh a
    // height would show here.
    EXPECT_EQ(node.height, 1 + std::max(c1.height, c2.height));
    // Exact comparison works because a union copies one child's bound without arithmetic. One
    // lower and one upper side stand for the four.
    EXPECT_EQ(node.aabb.lowerBound.x, std::min(c1.aabb.lowerBound.x, c2.aabb.lowerBound.x));
    EXPECT_EQ(node.aabb.upperBound.y, std::max(c1.aabb.upperBound.y, c2.aabb.upperBound.y));
    EXPECT_EQ(node.userData, nullptr);
    return CheckSubtree(tree, node.child1, id) + CheckSubtree(tree, node.child2, id);
}

struct Collector
{
    std::vector<int32_t> ids;
    // A size is never -1, so by default the query runs to its end.
    int32_t stopAfter = -1;
    bool QueryCallback(int32_t id)
    {
        ids.push_back(id);
        // Returning false ends the query, here on the call that brings the count to stopAfter.
        return static_cast<int32_t>(ids.size()) != stopAfter;
    }
};

// Whether the segment p1-p2 crosses the box (slab test in double).
bool SegmentCrosses(const b2AABB& box, b2Vec2 p1, b2Vec2 p2)
{
    // t0 to t1 is the part of the segment still inside all slabs seen so far; it starts as the
    // whole segment and shrinks per axis.
    double t0 = 0.0, t1 = 1.0;
    const double p[2] = {p1.x, p1.y}, d[2] = {p2.x - p1.x, p2.y - p1.y};
    const double lo[2] = {box.lowerBound.x, box.lowerBound.y}, hi[2] = {box.upperBound.x, box.upperBound.y};
    for (int k = 0; k < 2; ++k)
    {
        // A segment parallel to this slab cannot be divided by d: it either misses outright or
        // leaves the interval unchanged.
        if (d[k] == 0.0)
        {
            if (p[k] < lo[k] || p[k] > hi[k])
                return false;
            continue;
        }
        double a = (lo[k] - p[k]) / d[k], b = (hi[k] - p[k]) / d[k];
        // With a negative direction the far side is met first, so a and b are sorted here. For a
        // slab from 1 to 2 and a segment from 0 to 10 they are 0.1 and 0.2.
        t0 = std::max(t0, std::min(a, b));
        t1 = std::min(t1, std::max(a, b));
    }
    // Equality counts, so touching a corner is a crossing.
    return t0 <= t1;
}

TEST(Physics2DDynamicTreeTest, FatBoxesAndMoves)
{
    b2DynamicTree tree;
    int32_t id = tree.CreateProxy(Box(0, 0, 1, 1), Tag(7));
    const b2AABB& fat = tree.GetFatAABB(id);
    // The stored box is the given one widened by 0.1 on each side.
    EXPECT_FLOAT_EQ(fat.lowerBound.x, -0.1f);
    EXPECT_FLOAT_EQ(fat.lowerBound.y, -0.1f);
    EXPECT_FLOAT_EQ(fat.upperBound.x, 1.1f);
    EXPECT_FLOAT_EQ(fat.upperBound.y, 1.1f);
    EXPECT_EQ(tree.GetUserData(id), Tag(7));

    // The new box still lies within -0.1 to 1.1, so the proxy stays where it is and the call
    // returns false.
    EXPECT_FALSE(tree.MoveProxy(id, Box(0.05f, 0.05f, 1.05f, 1.05f), b2Vec2(0.05f, 0.05f)));
    EXPECT_FLOAT_EQ(tree.GetFatAABB(id).upperBound.x, 1.1f);

    ASSERT_TRUE(tree.MoveProxy(id, Box(1, 0, 2, 1), b2Vec2(1, 0)));
    EXPECT_FLOAT_EQ(tree.GetFatAABB(id).lowerBound.x, 0.9f);
    // Leaving the fat box rebuilds it with the margin plus twice the displacement on the side of
    // the motion: 2 + 0.1 + 2 * 1 = 4.1. The trailing side gets the margin only.
    EXPECT_FLOAT_EQ(tree.GetFatAABB(id).upperBound.x, 2.1f + 2.0f);
    EXPECT_FLOAT_EQ(tree.GetFatAABB(id).lowerBound.y, -0.1f);
    EXPECT_FLOAT_EQ(tree.GetFatAABB(id).upperBound.y, 1.1f);

    // Moving down and left extends the lower bounds.
    ASSERT_TRUE(tree.MoveProxy(id, Box(-3, -3, -2, -2), b2Vec2(-0.5f, -1)));
    EXPECT_FLOAT_EQ(tree.GetFatAABB(id).lowerBound.x, -3.1f - 1.0f);
    EXPECT_FLOAT_EQ(tree.GetFatAABB(id).lowerBound.y, -3.1f - 2.0f);
    // The side facing away from the motion gets just the margin: -2 + 0.1.
    EXPECT_FLOAT_EQ(tree.GetFatAABB(id).upperBound.x, -1.9f);
}

TEST(Physics2DDynamicTreeTest, NodePoolGrowsAtTheNinthProxyAndReusesIds)
{
    // Counted before the inner scope opens, so that the check after it includes what the tree's
    // destructor gives back.
    int64_t before = b2GetLiveAllocationCount();
    {
        b2DynamicTree tree;
        std::vector<int32_t> ids;
        for (int i = 0; i < 8; ++i)
            ids.push_back(tree.CreateProxy(Box(2.0f * i, 0, 2.0f * i + 1, 1), Tag(i)));
        // Each internal node has two children, so n leaves need 2n - 1 nodes: 8 take 15 of the 16
        // slots, while the ninth needs 17 and doubles the pool.
        EXPECT_EQ(tree.GetNodeCount(), 15);
        EXPECT_EQ(tree.GetNodeCapacity(), 16);
        ids.push_back(tree.CreateProxy(Box(20, 0, 21, 1), Tag(8)));
        EXPECT_EQ(tree.GetNodeCount(), 17);
        EXPECT_EQ(tree.GetNodeCapacity(), 32);
        EXPECT_EQ(CheckSubtree(tree, tree.GetRoot(), b2_nullNode), 9);
        // Proxy ids are leaves only: the root of nine is an internal node.
        EXPECT_FALSE(tree.IsProxy(tree.GetRoot()));
        EXPECT_TRUE(tree.IsProxy(ids[8]));

        tree.DestroyProxy(ids[3]);
        EXPECT_FALSE(tree.IsProxy(ids[3]));
        // Removing a leaf also frees its parent, as the sibling moves up into the parent's place:
        // 17 - 2 = 15.
        EXPECT_EQ(tree.GetNodeCount(), 15);
        // The freed leaf heads the free list: the next proxy takes its id,
        // the freed parent serves the new internal node.
        EXPECT_EQ(tree.CreateProxy(Box(6, 5, 7, 6), Tag(9)), ids[3]);
        EXPECT_EQ(tree.GetNodeCount(), 17);
        EXPECT_EQ(tree.GetNodeCapacity(), 32);
        EXPECT_EQ(tree.GetUserData(ids[3]), Tag(9));
        EXPECT_EQ(CheckSubtree(tree, tree.GetRoot(), b2_nullNode), 9);
    }
    EXPECT_EQ(b2GetLiveAllocationCount(), before);
}

TEST(Physics2DDynamicTreeTest, RotationsKeepARowOfBoxesShallow)
{
    // Boxes in a row are the worst order for insertion without rotations
    // (a list of depth n); balanced, 1024 leaves stay within about twice
    // their binary depth of 10.
    b2DynamicTree tree;
    for (int i = 0; i < 1024; ++i)
        tree.CreateProxy(Box(2.0f * i, 0, 2.0f * i + 1, 1), nullptr);
    EXPECT_LE(tree.GetHeight(), 20);
    // No binary tree can hold 1024 leaves at a height below 10, so a smaller value would mean
    // wrong heights.
    EXPECT_GE(tree.GetHeight(), 10);
    EXPECT_EQ(CheckSubtree(tree, tree.GetRoot(), b2_nullNode), 1024);
}

TEST(Physics2DDynamicTreeTest, RandomisedQueriesAndRayCastsMatchBruteForce)
{
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(126);
    std::uniform_real_distribution<float> position(-50.0f, 50.0f);
    std::uniform_real_distribution<float> size(0.1f, 4.0f);
    b2DynamicTree tree;
    std::vector<int32_t> live;
    for (int i = 0; i < 400; ++i)
    {
        float x = position(random), y = position(random);
        live.push_back(tree.CreateProxy(Box(x, y, x + size(random), y + size(random)), Tag(i)));
    }
    for (int i = 0; i < 300; ++i)
    {
        // A proxy keeps its id when it moves, so live needs no update here and the returned flag
        // is of no interest.
        int32_t id = live[random() % live.size()];
        float x = position(random), y = position(random);
        tree.MoveProxy(id, Box(x, y, x + 1, y + 1), b2Vec2(position(random) * 0.02f, position(random) * 0.02f));
    }
    for (int i = 0; i < 100; ++i)
    {
        size_t k = random() % live.size();
        // The id is dropped from live together with its proxy, because a freed id may be handed
        // out again and must not be queried.
        tree.DestroyProxy(live[k]);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
    }
    ASSERT_EQ(CheckSubtree(tree, tree.GetRoot(), b2_nullNode), static_cast<int32_t>(live.size()));
    EXPECT_EQ(tree.GetNodeCount(), 2 * static_cast<int32_t>(live.size()) - 1);
    // Rotations keep 300 leaves far below a list's depth.
    EXPECT_LE(tree.GetHeight(), 20);

    for (int q = 0; q < 50; ++q)
    {
        float x = position(random), y = position(random);
        b2AABB box = Box(x, y, x + 10, y + 10);
        Collector collector;
        tree.Query(&collector, box);
        std::set<int32_t> found(collector.ids.begin(), collector.ids.end());
        // The set would hide an id reported twice; comparing sizes exposes it.
        EXPECT_EQ(found.size(), collector.ids.size());
        std::set<int32_t> expected;
        for (int32_t id : live)
        {
            // Expected hits are judged on the fat boxes, since those are what the tree stores.
            // Touching borders count as overlap.
            const b2AABB& fat = tree.GetFatAABB(id);
            if (fat.lowerBound.x <= box.upperBound.x && box.lowerBound.x <= fat.upperBound.x &&
                fat.lowerBound.y <= box.upperBound.y && box.lowerBound.y <= fat.upperBound.y)
                expected.insert(id);
        }
        EXPECT_EQ(found, expected);

        // Every leaf the segment crosses reaches the callback; value -1
        // skips each one.
        struct Skipper
        {
            std::set<int32_t> ids;
            float RayCastCallback(const b2RayCastInput&, int32_t id)
            {
                ids.insert(id);
                return -1.0f;
            }
        } skipper;
        b2RayCastInput input;
        input.p1.Set(position(random), position(random));
        input.p2.Set(position(random), position(random));
        input.maxFraction = 1.0f;
        tree.RayCast(&skipper, input);
        // The check runs one way: each crossed leaf must be reported, but an extra report is
        // tolerated as long as the id is live.
        for (int32_t id : live)
        {
            if (SegmentCrosses(tree.GetFatAABB(id), input.p1, input.p2))
            {
                EXPECT_TRUE(skipper.ids.count(id)) << id;
            }
        }
        for (int32_t id : skipper.ids)
            EXPECT_TRUE(std::find(live.begin(), live.end(), id) != live.end());
    }
}

TEST(Physics2DDynamicTreeTest, CallbacksStopSkipAndClip)
{
    // Five boxes in a row, spanning x from 1 to 2, 3 to 4 and so on up to 9 to 10. The query box
    // and the ray along y = 0.5 both meet all of them.
    b2DynamicTree tree;
    for (int i = 0; i < 5; ++i)
        tree.CreateProxy(Box(2.0f * i + 1, 0, 2.0f * i + 2, 1), Tag(i));

    Collector collector;
    collector.stopAfter = 1;
    tree.Query(&collector, Box(0, 0, 10, 1));
    EXPECT_EQ(collector.ids.size(), 1u);

    b2RayCastInput input;
    input.p1.Set(0, 0.5f);
    input.p2.Set(10, 0.5f);
    input.maxFraction = 1.0f;
    // Answers each hit with the same value and records the fraction the ray had at that moment,
    // which shows how the previous answer changed it.
    struct Fixed
    {
        float value;
        std::vector<std::pair<int32_t, float>> calls;
        float RayCastCallback(const b2RayCastInput& in, int32_t id)
        {
            calls.push_back({id, in.maxFraction});
            return value;
        }
    };
    // Zero ends the cast at the first leaf, whichever one the traversal reaches first.
    Fixed stop{0.0f, {}};
    tree.RayCast(&stop, input);
    EXPECT_EQ(stop.calls.size(), 1u);
    // A negative value ignores the leaf and leaves the ray at full length, so all five are
    // visited.
    Fixed skip{-1.0f, {}};
    tree.RayCast(&skip, input);
    EXPECT_EQ(skip.calls.size(), 5u);

    // Clipped to 0.25 after the first leaf: only leaves whose fat box starts
    // before x = 2.5 may follow, and each sees the clipped fraction.
    Fixed clip{0.25f, {}};
    tree.RayCast(&clip, input);
    // The visiting order depends on the tree's shape, so the exact count stays open. The fat boxes
    // start at 0.9, 2.9, 4.9 and onwards, so after clipping to 2.5 only the first box can still
    // follow.
    ASSERT_GE(clip.calls.size(), 1u);
    EXPECT_EQ(clip.calls[0].second, 1.0f);
    for (size_t i = 1; i < clip.calls.size(); ++i)
    {
        EXPECT_EQ(clip.calls[i].second, 0.25f);
        EXPECT_LE(tree.GetFatAABB(clip.calls[i].first).lowerBound.x, 2.5f);
    }
}

struct PairClient
{
    std::vector<std::pair<intptr_t, intptr_t>> pairs;
    // The broad phase passes user data rather than proxy ids, so the pairs hold the tag numbers.
    void AddPair(void* a, void* b) { pairs.push_back({reinterpret_cast<intptr_t>(a), reinterpret_cast<intptr_t>(b)}); }
};

TEST(Physics2DBroadPhaseTest, PairsReachTheClientOnceAndDestroyedMovesAreSkipped)
{
    int64_t before = b2GetLiveAllocationCount();
    {
        b2BroadPhase broadPhase;
        int32_t a = broadPhase.CreateProxy(Box(0, 0, 1, 1), Tag(100));
        int32_t b = broadPhase.CreateProxy(Box(0.5f, 0.5f, 1.5f, 1.5f), Tag(200));
        int32_t c = broadPhase.CreateProxy(Box(10, 10, 11, 11), Tag(300));
        EXPECT_EQ(broadPhase.GetProxyCount(), 3);
        // Creating a proxy buffers it as moved, so new proxies are paired by the next update
        // without a MoveProxy call.
        EXPECT_EQ(broadPhase.GetMoveCount(), 3);
        EXPECT_TRUE(broadPhase.TestOverlap(a, b));
        EXPECT_FALSE(broadPhase.TestOverlap(a, c));
        PairClient client;
        broadPhase.UpdatePairs(&client);
        // Both a and b are in the buffer and each finds the other, yet the pair arrives once, and
        // the update leaves the buffer empty.
        ASSERT_EQ(client.pairs.size(), 1u);
        EXPECT_EQ(client.pairs[0], std::make_pair(intptr_t(100), intptr_t(200)));
        EXPECT_EQ(broadPhase.GetMoveCount(), 0);

        // Inside the fat box: nothing buffered, no pairs.
        broadPhase.MoveProxy(a, Box(0.05f, 0, 1.05f, 1), b2Vec2(0.05f, 0));
        EXPECT_EQ(broadPhase.GetMoveCount(), 0);

        // Moved onto c, then destroyed before the update: no pair.
        broadPhase.MoveProxy(b, Box(10, 10, 11, 11), b2Vec2(0, 0));
        EXPECT_EQ(broadPhase.GetMoveCount(), 1);
        // The pending entry for b must be dropped along with the proxy, or the update would query
        // a node that no longer exists.
        broadPhase.DestroyProxy(b);
        client.pairs.clear();
        broadPhase.UpdatePairs(&client);
        EXPECT_TRUE(client.pairs.empty());

        // Touching buffers a proxy without moving it, here twice. With b gone and c far away, a
        // has no partner, so neither entry yields a pair.
        broadPhase.TouchProxy(a);
        broadPhase.TouchProxy(a);
        client.pairs.clear();
        broadPhase.UpdatePairs(&client);
        EXPECT_TRUE(client.pairs.empty());
    }
    EXPECT_EQ(b2GetLiveAllocationCount(), before);
}

TEST(Physics2DBroadPhaseTest, ManyMovedProxiesGiveTheSortedUniqueOverlaps)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(0.0f, 20.0f);
    b2BroadPhase broadPhase;
    std::vector<int32_t> ids;
    for (int i = 0; i < 120; ++i)
    {
        float x = position(random), y = position(random);
        ids.push_back(broadPhase.CreateProxy(Box(x, y, x + 1.5f, y + 1.5f), Tag(1000 + i)));
    }
    PairClient client;
    broadPhase.UpdatePairs(&client);

    // Every proxy was buffered: every overlapping pair, once, in id order.
    std::vector<std::pair<int32_t, int32_t>> byId;
    // Tests each unordered pair once, with the same fat-box overlap the broad phase uses. The
    // smaller id goes first, as in the reported pairs, because creation order need not be id
    // order.
    for (size_t i = 0; i < ids.size(); ++i)
    {
        for (size_t j = i + 1; j < ids.size(); ++j)
        {
            if (broadPhase.TestOverlap(ids[i], ids[j]))
                byId.push_back({std::min(ids[i], ids[j]), std::max(ids[i], ids[j])});
        }
    }
    std::sort(byId.begin(), byId.end());
    // The sizes must match before the loop below indexes client.pairs by the positions of byId.
    ASSERT_EQ(client.pairs.size(), byId.size());
    for (size_t k = 0; k < byId.size(); ++k)
    {
        // The client saw only user data, so the expected ids are translated through GetUserData.
        // Comparing position by position also checks the order of the pairs.
        EXPECT_EQ(client.pairs[k].first, reinterpret_cast<intptr_t>(broadPhase.GetUserData(byId[k].first)));
        EXPECT_EQ(client.pairs[k].second, reinterpret_cast<intptr_t>(broadPhase.GetUserData(byId[k].second)));
    }
    EXPECT_GT(byId.size(), 16u); // the pair buffer grew
}
} // namespace
} // namespace orvex
