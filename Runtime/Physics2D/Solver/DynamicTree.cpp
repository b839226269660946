/*
 * Keeps boxes in a binary tree whose nodes live in one growable array and refer to each other by
 * index. Creating or moving a proxy picks a sibling by perimeter cost, joins the two under a new
 * internal node and then refits and rebalances every ancestor up to the root; removal undoes the
 * join and refits in the same way. Unused nodes form a free list threaded through the parent
 * field. Growing the array moves the nodes, so ids survive an allocation but pointers and
 * references to nodes do not.
 */
#include "Runtime/Physics2D/Solver/DynamicTree.h"

#include <cstring>

#include "Runtime/Core/Log/Assert.h"

namespace orvex
{
namespace
{
constexpr int32_t kInitialNodeCapacity = 16;

int32_t Max(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

// Chains the nodes from first to capacity - 1 in ascending order; first must be below capacity, as
// the last node is written unconditionally. For 16 and 32 the chain runs 16, 17, up to 31, which
// ends it.
void LinkFreeNodes(b2TreeNode* nodes, int32_t first, int32_t capacity)
{
    for (int32_t i = first; i < capacity - 1; ++i)
    {
        nodes[i].parent = i + 1;
        nodes[i].height = -1;
    }
    nodes[capacity - 1].parent = b2_nullNode;
    nodes[capacity - 1].height = -1;
}
} // namespace

b2DynamicTree::b2DynamicTree()
{
    m_root = b2_nullNode;
    m_nodeCapacity = kInitialNodeCapacity;
    m_nodeCount = 0;
    m_nodes = static_cast<b2TreeNode*>(b2Alloc(m_nodeCapacity * static_cast<int32_t>(sizeof(b2TreeNode))));
    memset(static_cast<void*>(m_nodes), 0, static_cast<size_t>(m_nodeCapacity) * sizeof(b2TreeNode));
    LinkFreeNodes(m_nodes, 0, m_nodeCapacity);
    m_freeList = 0;
}

b2DynamicTree::~b2DynamicTree()
{
    b2Free(m_nodes);
}

int32_t b2DynamicTree::AllocateNode()
{
    // An empty free list means that m_nodeCount equals the old capacity, so copying m_nodeCount
    // nodes carries over the whole array and the new half becomes the free list.
    if (m_freeList == b2_nullNode)
    {
        b2TreeNode* oldNodes = m_nodes;
        m_nodeCapacity *= 2;
        m_nodes = static_cast<b2TreeNode*>(b2Alloc(m_nodeCapacity * static_cast<int32_t>(sizeof(b2TreeNode))));
        memcpy(static_cast<void*>(m_nodes), oldNodes, static_cast<size_t>(m_nodeCount) * sizeof(b2TreeNode));
        b2Free(oldNodes);
        LinkFreeNodes(m_nodes, m_nodeCount, m_nodeCapacity);
        m_freeList = m_nodeCount;
    }
    int32_t nodeId = m_freeList;
    b2TreeNode& node = m_nodes[nodeId];
    // The next free index has to be read before parent is reset, since both share that field.
    m_freeList = node.parent;
    node.parent = b2_nullNode;
    node.child1 = b2_nullNode;
    node.child2 = b2_nullNode;
    node.height = 0;
    node.userData = nullptr;
    ++m_nodeCount;
    return nodeId;
}

// The freed node is the next one handed out. Height -1 is what makes IsProxy reject its id.
void b2DynamicTree::FreeNode(int32_t nodeId)
{
    m_nodes[nodeId].parent = m_freeList;
    m_nodes[nodeId].height = -1;
    m_freeList = nodeId;
    --m_nodeCount;
}

int32_t b2DynamicTree::CreateProxy(const b2AABB& aabb, void* userData)
{
    int32_t proxyId = AllocateNode();
    b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    // A box from 0 to 1 on an axis is stored as -0.1 to 1.1, so small movements need no change to
    // the tree.
    m_nodes[proxyId].aabb.lowerBound = aabb.lowerBound - r;
    m_nodes[proxyId].aabb.upperBound = aabb.upperBound + r;
    m_nodes[proxyId].userData = userData;
    m_nodes[proxyId].height = 0;
    InsertLeaf(proxyId);
    return proxyId;
}

void b2DynamicTree::DestroyProxy(int32_t proxyId)
{
    ORVEX_ASSERT(IsProxy(proxyId), "not a proxy id");
    // The leaf must be unlinked first, because FreeNode overwrites the parent index that
    // RemoveLeaf follows.
    RemoveLeaf(proxyId);
    FreeNode(proxyId);
}

bool b2DynamicTree::MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    ORVEX_ASSERT(IsProxy(proxyId), "not a proxy id");
    if (m_nodes[proxyId].aabb.Contains(aabb))
        return false;

    // The proxy keeps its id and user data. Unlinking a leaf other than the root frees its parent
    // node, which the insertion below takes again, so a move does not grow the array.
    RemoveLeaf(proxyId);

    b2AABB b = aabb;
    b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    b.lowerBound = b.lowerBound - r;
    b.upperBound = b.upperBound + r;
    // The box is stretched only in the direction of motion: a displacement of (3, -1) adds 6 to
    // the upper x and takes 2 from the lower y.
    b2Vec2 d = b2_aabbMultiplier * displacement;
    if (d.x < 0.0f)
        b.lowerBound.x += d.x;
    else
        b.upperBound.x += d.x;
    if (d.y < 0.0f)
        b.lowerBound.y += d.y;
    else
        b.upperBound.y += d.y;
    m_nodes[proxyId].aabb = b;

    InsertLeaf(proxyId);
    return true;
}

void b2DynamicTree::InsertLeaf(int32_t leaf)
{
    if (m_root == b2_nullNode)
    {
        m_root = leaf;
        m_nodes[m_root].parent = b2_nullNode;
        return;
    }

    // The cheapest sibling by perimeter.
    b2AABB leafAABB = m_nodes[leaf].aabb;
    int32_t index = m_root;
    while (!m_nodes[index].IsLeaf())
    {
        int32_t child1 = m_nodes[index].child1;
        int32_t child2 = m_nodes[index].child2;
        float area = m_nodes[index].aabb.GetPerimeter();
        b2AABB combinedAABB;
        combinedAABB.Combine(m_nodes[index].aabb, leafAABB);
        float combinedArea = combinedAABB.GetPerimeter();
        // cost is the price of pairing the leaf with this whole subtree; inheritanceCost is what
        // enlarging this node adds to any choice further down. With a perimeter of 8 that grows to
        // 10 they are 20 and 4.
        float cost = 2.0f * combinedArea;
        float inheritanceCost = 2.0f * (combinedArea - area);

        float childCost[2];
        const int32_t children[2] = {child1, child2};
        for (int32_t k = 0; k < 2; ++k)
        {
            b2AABB combined;
            combined.Combine(leafAABB, m_nodes[children[k]].aabb);
            // A leaf child would need a new parent box, so the full perimeter counts. An internal
            // child already has a box, so only its growth counts.
            if (m_nodes[children[k]].IsLeaf())
                childCost[k] = combined.GetPerimeter() + inheritanceCost;
            else
                childCost[k] = combined.GetPerimeter() - m_nodes[children[k]].aabb.GetPerimeter() + inheritanceCost;
        }
        if (cost < childCost[0] && cost < childCost[1])
            break;
        index = childCost[0] < childCost[1] ? child1 : child2;
    }
    int32_t sibling = index;

    int32_t oldParent = m_nodes[sibling].parent;
    // This call may move the node array, so the code around it works with indices and a copy of
    // the leaf's box.
    int32_t newParent = AllocateNode();
    m_nodes[newParent].parent = oldParent;
    m_nodes[newParent].userData = nullptr;
    m_nodes[newParent].aabb.Combine(leafAABB, m_nodes[sibling].aabb);
    m_nodes[newParent].height = m_nodes[sibling].height + 1;
    if (oldParent != b2_nullNode)
    {
        if (m_nodes[oldParent].child1 == sibling)
            m_nodes[oldParent].child1 = newParent;
        else
            m_nodes[oldParent].child2 = newParent;
    }
    else
    {
        m_root = newParent;
    }
    m_nodes[newParent].child1 = sibling;
    m_nodes[newParent].child2 = leaf;
    m_nodes[sibling].parent = newParent;
    m_nodes[leaf].parent = newParent;

    RefitUpwards(m_nodes[leaf].parent);
}

// Works from the bottom up, so both children are already correct when a node is recomputed.
// Balance may put another node in this place; the walk goes on from the index it returns.
void b2DynamicTree::RefitUpwards(int32_t index)
{
    while (index != b2_nullNode)
    {
        index = Balance(index);
        int32_t child1 = m_nodes[index].child1;
        int32_t child2 = m_nodes[index].child2;
        m_nodes[index].height = 1 + Max(m_nodes[child1].height, m_nodes[child2].height);
        m_nodes[index].aabb.Combine(m_nodes[child1].aabb, m_nodes[child2].aabb);
        index = m_nodes[index].parent;
    }
}

// Each internal node has exactly two children, so the sibling takes the place of the parent, which
// is freed. The leaf itself stays allocated, with a stale parent index that InsertLeaf overwrites.
void b2DynamicTree::RemoveLeaf(int32_t leaf)
{
    if (leaf == m_root)
    {
        m_root = b2_nullNode;
        return;
    }
    int32_t parent = m_nodes[leaf].parent;
    int32_t grandParent = m_nodes[parent].parent;
    int32_t sibling = m_nodes[parent].child1 == leaf ? m_nodes[parent].child2 : m_nodes[parent].child1;

    if (grandParent != b2_nullNode)
    {
        if (m_nodes[grandParent].child1 == parent)
            m_nodes[grandParent].child1 = sibling;
        else
            m_nodes[grandParent].child2 = sibling;
        m_nodes[sibling].parent = grandParent;
        FreeNode(parent);
        RefitUpwards(grandParent);
    }
    else
    {
        m_root = sibling;
        m_nodes[sibling].parent = b2_nullNode;
        FreeNode(parent);
    }
}

// Returns the index of the node that now heads this subtree. Example: with B of height 1 and C of
// height 3, whose children have heights 2 and 1, C moves up, keeps the taller child and hands the
// other to A. A ends at height 2 and C at 3, where A stood at 4 before.
int32_t b2DynamicTree::Balance(int32_t iA)
{
    b2TreeNode* A = m_nodes + iA;
    if (A->IsLeaf() || A->height < 2)
        return iA;

    int32_t iB = A->child1;
    int32_t iC = A->child2;
    b2TreeNode* B = m_nodes + iB;
    b2TreeNode* C = m_nodes + iC;
    int32_t balance = C->height - B->height;

    // Rotate the taller child up: it takes A's place, A becomes its first
    // child, and of its own children the taller stays while the other moves
    // under A.
    auto rotateUp = [&](int32_t iUp, b2TreeNode* up, b2TreeNode* stayChild, bool upWasChild2)
    {
        int32_t iF = up->child1;
        int32_t iG = up->child2;
        b2TreeNode* F = m_nodes + iF;
        b2TreeNode* G = m_nodes + iG;

        up->child1 = iA;
        // A's old parent must be passed on before A is hung under the risen node.
        up->parent = A->parent;
        A->parent = iUp;
        if (up->parent != b2_nullNode)
        {
            if (m_nodes[up->parent].child1 == iA)
                m_nodes[up->parent].child1 = iUp;
            else
                m_nodes[up->parent].child2 = iUp;
        }
        else
        {
            m_root = iUp;
        }

        int32_t iKeep = iG;
        int32_t iMove = iF;
        b2TreeNode* keep = G;
        b2TreeNode* move = F;
        if (F->height > G->height)
        {
            iKeep = iF, keep = F;
            iMove = iG, move = G;
        }
        up->child2 = iKeep;
        if (upWasChild2)
            A->child2 = iMove;
        else
            A->child1 = iMove;
        move->parent = iA;
        // A comes first, since the box and height of the risen node are built from A's new ones.
        A->aabb.Combine(stayChild->aabb, move->aabb);
        up->aabb.Combine(A->aabb, keep->aabb);
        A->height = 1 + Max(stayChild->height, move->height);
        up->height = 1 + Max(A->height, keep->height);
        return iUp;
    };

    // A difference of 1 is tolerated. Beyond that the taller child has height 2 or more, so it is
    // internal and has two children to share out.
    if (balance > 1)
        return rotateUp(iC, C, B, true);
    if (balance < -1)
        return rotateUp(iB, B, C, false);
    return iA;
}
} // namespace orvex
