#pragma once

// A dynamic bounding-volume tree over fat boxes: each leaf is one proxy (a
// box widened by a margin and by the predicted motion), internal nodes hold
// the union of their children, and rotations keep it balanced. The broad
// phase, the world's area queries and its ray casts walk it.
//
// Threading: main thread. Ownership: the node array is the tree's own (from
// b2Alloc); user data is the client's and never touched.

#include <cstdint>

#include "Runtime/Physics2D/Solver/Math2D.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"

namespace orvex
{
constexpr int32_t b2_nullNode = -1;
constexpr float b2_aabbExtension = 0.1f;
constexpr float b2_aabbMultiplier = 2.0f;

struct b2TreeNode
{
    bool IsLeaf() const { return child1 == b2_nullNode; }

    b2AABB aabb;
    void* userData;
    // The parent, or the next free node while the node is free.
    int32_t parent;
    int32_t child1;
    int32_t child2;
    // 0 for a leaf, -1 for a free node.
    int32_t height;
};

class b2DynamicTree
{
public:
    b2DynamicTree();
    ~b2DynamicTree();
    b2DynamicTree(const b2DynamicTree&) = delete;
    b2DynamicTree& operator=(const b2DynamicTree&) = delete;

    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    // False, and nothing changes, while the fat box still holds aabb.
    bool MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement);

    void* GetUserData(int32_t proxyId) const { return m_nodes[proxyId].userData; }
    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_nodes[proxyId].aabb; }

    // callback->QueryCallback(id) for every leaf whose fat box overlaps
    // aabb, until it returns false.
    template<typename T>
    void Query(T* callback, const b2AABB& aabb) const;

    // callback->RayCastCallback(input, id) for every leaf the segment may
    // cross: 0 ends the cast, a negative value skips the leaf, a positive
    // one becomes the new maximum fraction.
    template<typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const;

    int32_t GetRoot() const { return m_root; }
    int32_t GetNodeCount() const { return m_nodeCount; }
    int32_t GetNodeCapacity() const { return m_nodeCapacity; }
    const b2TreeNode& GetNode(int32_t id) const { return m_nodes[id]; }
    int32_t GetHeight() const { return m_root == b2_nullNode ? 0 : m_nodes[m_root].height; }
    // Whether id names a live leaf (internal node ids are no proxies).
    bool IsProxy(int32_t id) const
    {
        return id >= 0 && id < m_nodeCapacity && m_nodes[id].height == 0 && m_nodes[id].IsLeaf();
    }

private:
    enum class WalkStep
    {
        Skip,
        Descend,
        Stop
    };
    // Pops nodes whose box overlaps box (read again at every node) and asks
    // visit what to do with each.
    template<typename Visit>
    void Walk(const b2AABB& box, Visit visit) const;

    int32_t AllocateNode();
    void FreeNode(int32_t node);
    void InsertLeaf(int32_t leaf);
    void RemoveLeaf(int32_t leaf);
    void RefitUpwards(int32_t index);
    int32_t Balance(int32_t index);

    int32_t m_root;
    b2TreeNode* m_nodes;
    int32_t m_nodeCount;
    int32_t m_nodeCapacity;
    int32_t m_freeList;
};

template<typename Visit>
void b2DynamicTree::Walk(const b2AABB& box, Visit visit) const
{
    b2GrowableStack stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        int32_t nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode& node = m_nodes[nodeId];
        if (!b2TestOverlap(node.aabb, box))
            continue;
        WalkStep step = visit(nodeId, node);
        if (step == WalkStep::Stop)
            return;
        if (step == WalkStep::Descend && !node.IsLeaf())
        {
            stack.Push(node.child1);
            stack.Push(node.child2);
        }
    }
}

template<typename T>
void b2DynamicTree::Query(T* callback, const b2AABB& aabb) const
{
    Walk(aabb,
         [callback](int32_t nodeId, const b2TreeNode& node)
         {
             if (node.IsLeaf() && !callback->QueryCallback(nodeId))
                 return WalkStep::Stop;
             return WalkStep::Descend;
         });
}

template<typename T>
void b2DynamicTree::RayCast(T* callback, const b2RayCastInput& input) const
{
    b2Vec2 p1 = input.p1;
    b2Vec2 p2 = input.p2;
    b2Vec2 r = p2 - p1;
    r.Normalize();
    b2Vec2 v = b2Cross(1.0f, r);
    b2Vec2 absV = b2Abs(v);

    float maxFraction = input.maxFraction;
    b2AABB segmentAABB;
    auto clip = [&]()
    {
        b2Vec2 t = p1 + maxFraction * (p2 - p1);
        segmentAABB.lowerBound = b2Min(p1, t);
        segmentAABB.upperBound = b2Max(p1, t);
    };
    clip();

    Walk(segmentAABB,
         [&](int32_t nodeId, const b2TreeNode& node)
         {
             // Whether the segment's line misses the box.
             b2Vec2 c = node.aabb.GetCenter();
             b2Vec2 h = node.aabb.GetExtents();
             if (std::fabs(b2Dot(v, p1 - c)) - b2Dot(absV, h) > 0.0f)
                 return WalkStep::Skip;
             if (!node.IsLeaf())
                 return WalkStep::Descend;
             b2RayCastInput subInput;
             subInput.p1 = input.p1;
             subInput.p2 = input.p2;
             subInput.maxFraction = maxFraction;
             float value = callback->RayCastCallback(subInput, nodeId);
             if (value == 0.0f)
                 return WalkStep::Stop;
             if (value > 0.0f)
             {
                 maxFraction = value;
                 clip();
             }
             return WalkStep::Skip;
         });
}
} // namespace orvex
