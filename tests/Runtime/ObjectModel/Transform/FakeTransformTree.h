#pragma once

// Stand-in Transform components for the hierarchy code: plain nodes with a
// father, an ordered children list, the (hierarchy, node) pair, a serialized
// pose and a receiver flag, reached through TransformNodeHooks. A tree object
// owns its nodes, installs the hooks while it lives, records every
// "OnTransformChanged" delivery in order and destroys the hierarchies that
// are left at the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/ObjectModel/Transform/Internal/TransformNodeHooks.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyTree.h"

struct FakeTransform
{
    std::string name;
    FakeTransform* father = nullptr;
    std::vector<FakeTransform*> children;
    TransformAccess access{nullptr, -1};
    TransformTRS pose{};
    bool receiver = false;

    Transform* AsTransform() { return reinterpret_cast<Transform*>(this); }
    static FakeTransform* From(Transform* t) { return reinterpret_cast<FakeTransform*>(t); }
    TransformHierarchy& Hierarchy() const { return *access.hierarchy; }
    int Node() const { return access.index; }
};

class FakeTransformTree
{
public:
    struct Delivery
    {
        FakeTransform* receiver;
        int flags;
    };

    FakeTransformTree()
    {
        Current() = this;
        TransformNodeHooks hooks;
        hooks.getFather = [](Transform* t) { return Cast(FakeTransform::From(t)->father); };
        hooks.getChildCount = [](Transform* t) { return int(FakeTransform::From(t)->children.size()); };
        hooks.getChild = [](Transform* t, int i) { return Cast(FakeTransform::From(t)->children[size_t(i)]); };
        hooks.getAccess = [](Transform* t) { return FakeTransform::From(t)->access; };
        hooks.setAccess = [](Transform* t, TransformAccess a) { FakeTransform::From(t)->access = a; };
        hooks.readLocalPose = [](Transform* t, TransformTRS& pose)
        {
            pose = FakeTransform::From(t)->pose;
            pose.positionPad = 0.0f;
            pose.scalePad = 0.0f;
        };
        hooks.writeLocalPose = [](Transform* t, const TransformTRS& pose) { FakeTransform::From(t)->pose = pose; };
        hooks.handlesTransformChanged = [](Transform* t) { return FakeTransform::From(t)->receiver; };
        hooks.sendTransformChanged = [](Transform* t, int flags) {
            Current()->m_Deliveries.push_back(Delivery{FakeTransform::From(t), flags});
        };
        hooks.setFather = [](Transform* t, Transform* f) { FakeTransform::From(t)->father = FakeTransform::From(f); };
        hooks.setChildCount = [](Transform* t, int n) { FakeTransform::From(t)->children.resize(size_t(n)); };
        hooks.setChild = [](Transform* t, int i, Transform* c)
        { FakeTransform::From(t)->children[size_t(i)] = FakeTransform::From(c); };
        SetTransformNodeHooks(&hooks);
    }

    ~FakeTransformTree()
    {
        for (FakeTransform& node : m_Nodes)
            if (node.access.hierarchy != nullptr && node.access.index == 0 && node.father == nullptr &&
                node.access.hierarchy->transforms[0] == node.AsTransform())
                DestroyTransformHierarchy(node.access.hierarchy);
        SetTransformNodeHooks(nullptr);
        Current() = nullptr;
    }

    // A node with an identity pose, attached (lists only) under the father.
    FakeTransform* Add(const char* name, FakeTransform* father = nullptr)
    {
        m_Nodes.emplace_back();
        FakeTransform* node = &m_Nodes.back();
        node->name = name;
        node->pose.rotation = Quaternionf::Identity();
        node->pose.scale = Vector3f(1, 1, 1);
        if (father)
        {
            node->father = father;
            father->children.push_back(node);
        }
        return node;
    }

    // The storage side of re-parenting around the children-list update.
    bool SetParent(FakeTransform* node, FakeTransform* father)
    {
        int after = -1;
        if (!PrepareTransformReparent(node->AsTransform(), Cast(father), after))
            return false;
        FakeTransform* old = node->father;
        if (old)
            old->children.erase(std::find(old->children.begin(), old->children.end(), node));
        node->father = father;
        if (father)
            father->children.push_back(node);
        MoveTransformSubtree(node->AsTransform(), Cast(old), Cast(father), after);
        return true;
    }

    std::vector<Delivery>& Deliveries() { return m_Deliveries; }

    static Transform* Cast(FakeTransform* node) { return node ? node->AsTransform() : nullptr; }

private:
    static FakeTransformTree*& Current()
    {
        static FakeTransformTree* current = nullptr;
        return current;
    }

    std::deque<FakeTransform> m_Nodes;
    std::vector<Delivery> m_Deliveries;
};

// Names along the depth-first chain from node 0.
inline std::vector<std::string> ChainNames(const TransformHierarchy& h)
{
    std::vector<std::string> names;
    for (int n = 0; n != -1; n = h.nextIndices[n])
        names.push_back(FakeTransform::From(h.transforms[n])->name);
    return names;
}

// Checks the block against the tree of the root: the chain is the tree's
// depth-first pre-order, links run both ways, parents and subtree counts
// match, every node's pair points at its slot and the free chain holds the
// rest of the slots.
inline void ExpectHierarchyMatchesTree(FakeTransform* root)
{
    ASSERT_NE(root->access.hierarchy, nullptr);
    const TransformHierarchy& h = root->Hierarchy();
    EXPECT_EQ(root->Node(), 0);
    std::vector<FakeTransform*> order;
    std::vector<FakeTransform*> pending{root};
    while (!pending.empty())
    {
        FakeTransform* t = pending.back();
        pending.pop_back();
        order.push_back(t);
        for (auto it = t->children.rbegin(); it != t->children.rend(); ++it)
            pending.push_back(*it);
    }
    ASSERT_EQ(h.deepChildCount[0], order.size());
    int n = 0;
    int previous = -1;
    for (FakeTransform* t : order)
    {
        ASSERT_NE(n, -1);
        ASSERT_EQ(h.transforms[n], t->AsTransform()) << t->name;
        EXPECT_EQ(t->access.hierarchy, &h) << t->name;
        EXPECT_EQ(t->Node(), n) << t->name;
        EXPECT_EQ(h.previousIndices[n], previous) << t->name;
        EXPECT_EQ(h.parentIndices[n], t->father ? t->father->Node() : -1) << t->name;
        previous = n;
        n = h.nextIndices[n];
    }
    EXPECT_EQ(n, -1);
    for (FakeTransform* t : order)
    {
        uint32_t count = 0;
        std::vector<FakeTransform*> below{t};
        while (!below.empty())
        {
            FakeTransform* b = below.back();
            below.pop_back();
            ++count;
            below.insert(below.end(), b->children.begin(), b->children.end());
        }
        EXPECT_EQ(h.deepChildCount[t->Node()], count) << t->name;
    }
    uint32_t freeCount = 0;
    int freePrevious = -1;
    for (int f = h.firstFreeIndex; f != -1 && freeCount <= h.capacity; f = h.nextIndices[f], ++freeCount)
    {
        EXPECT_EQ(h.previousIndices[f], freePrevious);
        freePrevious = f;
    }
    EXPECT_EQ(freeCount + order.size(), h.capacity);
}
