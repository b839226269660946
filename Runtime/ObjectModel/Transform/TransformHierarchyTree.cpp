/*
 * Keeps the node storage in step with the Transform objects: it builds a block for a tree, resizes
 * it, and moves, reorders or removes runs of nodes. A subtree is one unbroken run in the
 * nextIndices chain with its size in deepChildCount, so moving it means relinking a run and
 * correcting the ancestors' counts. Fathers, children and accesses are reached through the node
 * hooks. A reparent calls PrepareTransformReparent first, then changes the father on the objects,
 * then calls MoveTransformSubtree with the insertion point. Transforms are rebound to their nodes
 * before systems hear of a move.
 */
#include "Runtime/ObjectModel/Transform/TransformHierarchyTree.h"

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Transform/Internal/TransformNodeHooks.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
const TransformNodeHooks& Hooks()
{
    return GetTransformNodeHooks();
}

TransformAccess AccessOf(Transform* transform)
{
    return Hooks().getAccess(transform);
}

// Every change of a Transform's node goes through here: one that had a node
// and gets another one (or none) advances the storage count.
void SetAccess(Transform* transform, TransformAccess access)
{
    const TransformAccess old = AccessOf(transform);
    // A first binding and a rebinding to the same slot leave the count alone, so
    // BindTransformsToNodes can run over nodes whose slots did not change.
    if (old.hierarchy != nullptr && (old.hierarchy != access.hierarchy || old.index != access.index))
        AdvanceTransformStorageCount();
    Hooks().setAccess(transform, access);
}

Transform* RootOf(Transform* transform)
{
    while (Transform* father = Hooks().getFather(transform))
        transform = father;
    return transform;
}

void QueueIfChanged(TransformHierarchy& hierarchy)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->QueueHierarchy(hierarchy);
}

// Without a dispatcher this is 0, so new nodes then start with neither change nor interest bits.
uint32_t HasChangedBit()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    return dispatch ? dispatch->GetHasChangedMask() : 0;
}

// Takes the subtree run first .. last out of its tree: unlinked, its slots
// freed and its size taken off the counts of `father` and its ancestors.
void ReleaseNodeRun(TransformHierarchy& hierarchy, int first, int last, int father)
{
    // Taken before the slots are freed. The first node's count covers the whole run, so it is also
    // the amount the ancestors lose.
    const int count = int(hierarchy.deepChildCount[first]);
    UnlinkNodeRun(hierarchy, first, last);
    FreeNodeRun(hierarchy, first, last);
    AddToSubtreeCounts(hierarchy, father, -count);
}

// A Transform waiting for its slot in a rebuild, together with the slot its parent has already
// received, or -1 for the root.
struct PendingNode
{
    Transform* transform;
    int parent;
};
} // namespace

uint32_t CountSubtree(Transform* transform)
{
    const TransformNodeHooks& hooks = Hooks();
    // An explicit stack instead of recursion keeps deep trees off the call stack.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(transform);
    uint32_t count = 0;
    while (!pending.empty())
    {
        Transform* t = pending.back();
        pending.pop_back();
        ++count;
        // A child that resolved to nothing is no node (the load-time repair
        // drops it from the list).
        const int children = hooks.getChildCount(t);
        for (int i = 0; i < children; ++i)
            if (Transform* child = hooks.getChild(t, i))
                pending.push_back(child);
    }
    return count;
}

// Following the last child down to a leaf gives the last node in pre-order, which is the end of
// the subtree's run; a leaf returns its own index. It reads the children lists of the objects, so
// they must match the storage when this is called.
int GetLastDescendantIndex(Transform* transform)
{
    const TransformNodeHooks& hooks = Hooks();
    for (int children = hooks.getChildCount(transform); children != 0; children = hooks.getChildCount(transform))
        transform = hooks.getChild(transform, children - 1);
    return hooks.getAccess(transform).index;
}

// Points the Transforms of a run at their slots and refreshes the parent indices. The run is in
// pre-order, so a father inside it has its new access before its children look it up; a father
// outside it must be bound already. Returns the node after the run, or -1 at the end of the chain.
int BindTransformsToNodes(TransformHierarchy& h, int first)
{
    const TransformNodeHooks& hooks = Hooks();
    int node = first;
    for (uint32_t i = h.deepChildCount[first]; i != 0; --i)
    {
        Transform* t = h.transforms[node];
        SetAccess(t, TransformAccess{&h, node});
        // Slot 0 belongs to the root, so it gets parent -1 without asking the object.
        Transform* father = node == 0 ? nullptr : hooks.getFather(t);
        h.parentIndices[node] = father ? hooks.getAccess(father).index : -1;
        node = h.nextIndices[node];
    }
    return node;
}

void RebuildTransformHierarchy(Transform* transform)
{
    const TransformNodeHooks& hooks = Hooks();
    Transform* root = RootOf(transform);
    const uint32_t count = CountSubtree(root);
    TransformHierarchy* h = CreateTransformHierarchy(count);
    // Splits the chain of the fresh block: slots 0 to count - 1 become the used nodes and whatever
    // follows starts the free list. With count 3 the free list begins at the successor of slot 2,
    // and slot 2 then ends the used chain.
    h->firstFreeIndex = h->nextIndices[count - 1];
    h->nextIndices[count - 1] = -1;
    const uint32_t hasChanged = HasChangedBit();
    // Read before the loop, which rebinds the root to the new block.
    TransformHierarchy* rootOld = AccessOf(root).hierarchy;

    // Depth-first pre-order with an explicit stack: children pushed last
    // first, so they pop in the order of the children list.
    dynamic_array<PendingNode> pending(kMemTempAlloc);
    pending.push_back(PendingNode{root, -1});
    int slot = 0;
    while (!pending.empty())
    {
        const PendingNode entry = pending.back();
        pending.pop_back();
        Transform* t = entry.transform;
        // Has to be read before SetAccess replaces it, as it leads to the values carried over
        // below.
        const TransformAccess old = hooks.getAccess(t);
        SetAccess(t, TransformAccess{h, slot});
        h->parentIndices[slot] = entry.parent;
        h->transforms[slot] = t;
        h->dirtyFlags[slot] = 0;
        h->deepChildCount[slot] = 1;
        if (old.hierarchy != nullptr)
        {
            const TransformHierarchy& o = *old.hierarchy;
            h->localTransforms[slot] = o.localTransforms[old.index];
            h->transformTypes[slot] = o.transformTypes[old.index];
            h->SetReceiverBit(slot, o.GetReceiverBit(old.index));
            h->changeBits[slot] = o.changeBits[old.index];
            h->interestBits[slot] = o.interestBits[old.index];
            h->hierarchyInterestBits[slot] = o.hierarchyInterestBits[old.index];
        }
        else
        {
            // A Transform without a node supplies its pose from the object. It starts marked as
            // changed and interested for the has-changed bit, and no system is interested in its
            // structure yet.
            hooks.readLocalPose(t, h->localTransforms[slot]);
            UpdateLocalTransformType(*h, slot);
            h->SetReceiverBit(slot, hooks.handlesTransformChanged(t));
            h->changeBits[slot] = hasChanged;
            h->interestBits[slot] = hasChanged;
            h->hierarchyInterestBits[slot] = 0;
        }
        h->changedMask |= h->changeBits[slot];
        for (int i = hooks.getChildCount(t) - 1; i >= 0; --i)
            if (Transform* child = hooks.getChild(t, i))
                pending.push_back(PendingNode{child, slot});
        ++slot;
    }
    // Pre-order puts every parent before its children: sum the counts upwards.
    for (int s = int(count) - 1; s > 0; --s)
        h->deepChildCount[h->parentIndices[s]] += h->deepChildCount[s];

    // The loop above copies from the old block, so it can go only now.
    DestroyTransformHierarchy(rootOld);
    // Changes of other systems carried over from the old block stay queued.
    QueueIfChanged(*h);
    DispatchTransformSubtreeChange(*h, 0, TransformHierarchyChangeDispatch::kStorageReplaced);
}

void EnsureTransformHierarchy(Transform* transform)
{
    if (AccessOf(transform).hierarchy == nullptr)
        RebuildTransformHierarchy(transform);
}

// The poses go back into the objects before the block is destroyed, so a later
// RebuildTransformHierarchy can read them from there. The walk starts at slot 0 and covers the
// whole tree.
void ReleaseTransformHierarchy(Transform* root)
{
    const TransformNodeHooks& hooks = Hooks();
    TransformHierarchy* h = AccessOf(root).hierarchy;
    if (h == nullptr)
        return;
    for (int node = 0; node != -1; node = h->nextIndices[node])
    {
        Transform* t = h->transforms[node];
        hooks.writeLocalPose(t, h->localTransforms[node]);
        SetAccess(t, TransformAccess{nullptr, -1});
    }
    DestroyTransformHierarchy(h);
}

void ReserveHierarchyNodes(Transform* transform, uint32_t count)
{
    TransformHierarchy* h = AccessOf(transform).hierarchy;
    if (h == nullptr)
        return;
    // Room for count more nodes on top of those in use. With 5 nodes and count 4, 9 are needed: a
    // capacity of 9 stays, while 8 grows to 18, so that repeated additions do not copy the block
    // each time.
    const uint32_t needed = count + h->deepChildCount[0];
    if (h->capacity < needed)
        SetHierarchyCapacity(transform, 2 * needed);
}

void SetHierarchyCapacity(Transform* transform, uint32_t capacity)
{
    TransformHierarchy* old = AccessOf(transform).hierarchy;
    if (old == nullptr)
        return;
    // Fewer slots than nodes in use would overrun the new block.
    if (capacity < old->deepChildCount[0])
        capacity = old->deepChildCount[0];
    // Tested after the raise above: asking for 4 slots with 10 nodes in a block of 10 changes
    // nothing.
    if (capacity == old->capacity)
        return;
    TransformHierarchy* h = CreateTransformHierarchy(capacity);
    CopySubtreeToNewHierarchy(*old, 0, *h, 0, false);
    // The Transforms move to the new block before the old one is destroyed, so none is left
    // pointing into freed storage.
    BindTransformsToNodes(*h, 0);
    DestroyTransformHierarchy(old);
    QueueIfChanged(*h);
    DispatchTransformSubtreeChange(*h, 0, TransformHierarchyChangeDispatch::kStorageReplaced);
}

uint32_t GetHierarchyCapacity(Transform* transform)
{
    TransformHierarchy* h = AccessOf(transform).hierarchy;
    return h ? h->capacity : 0;
}

uint32_t GetHierarchyCount(Transform* transform)
{
    TransformHierarchy* h = AccessOf(transform).hierarchy;
    return h ? h->deepChildCount[0] : 0;
}

// Connects cloned Transforms with their copied nodes and rebuilds their father and children links.
// sourceOfSlot leads from a slot in h to the source Transform, slotOfSourceNode from a source node
// index to the slot of its copy. The walk runs to the end of the chain, so both tables must cover
// everything from firstCopied on.
void RebindClonedTransforms(TransformHierarchy& h, Transform* const* sourceOfSlot, const int* slotOfSourceNode,
                            int firstCopied)
{
    const TransformNodeHooks& hooks = Hooks();
    for (int node = firstCopied; node != -1; node = h.nextIndices[node])
    {
        Transform* clone = h.transforms[node];
        SetAccess(clone, TransformAccess{&h, node});
        const int parent = h.parentIndices[node];
        hooks.setFather(clone, parent == -1 ? nullptr : h.transforms[parent]);
        Transform* source = sourceOfSlot[node];
        const int children = hooks.getChildCount(source);
        hooks.setChildCount(clone, children);
        for (int i = 0; i < children; ++i)
        {
            // The child's clone is found through the tables and not through its access, because it
            // may come later in the walk and not be bound yet.
            const int sourceChild = hooks.getAccess(hooks.getChild(source, i)).index;
            hooks.setChild(clone, i, h.transforms[slotOfSourceNode[sourceChild]]);
        }
    }
}

bool PrepareTransformReparent(Transform* transform, Transform* newFather, int& insertAfter)
{
    insertAfter = -1;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // Callbacks receive node indices, which a reparent could move under them, so the change is
    // refused while a dispatch runs.
    ORVEX_ERROR_RETURN(dispatch == nullptr || !dispatch->IsDispatching(), false,
                       "Cannot change the Transform hierarchy while transform changes are being dispatched.");
    EnsureTransformHierarchy(transform);
    if (newFather == nullptr)
        return true;
    EnsureTransformHierarchy(newFather);
    Transform* oldFather = Hooks().getFather(transform);
    const TransformAccess moving = AccessOf(transform);
    // Extra slots are needed only when the subtree comes from another block; a move within one
    // block reuses its own slots.
    if (oldFather == nullptr || AccessOf(oldFather).hierarchy != AccessOf(newFather).hierarchy)
        ReserveHierarchyNodes(newFather, moving.hierarchy->deepChildCount[moving.index]);
    // Taken after the reservation, since growing the block can give the nodes new indices.
    insertAfter = GetLastDescendantIndex(newFather);
    return true;
}

void MoveTransformSubtree(Transform* transform, Transform* oldFather, Transform* newFather, int insertAfter)
{
    const TransformAccess moving = AccessOf(transform);
    TransformHierarchy& from = *moving.hierarchy;
    const int node = moving.index;
    const int count = int(from.deepChildCount[node]);
    // Has to be found while the Transforms are still bound to the old block.
    const int last = GetLastDescendantIndex(transform);
    const TransformAccess oldAccess = oldFather ? AccessOf(oldFather) : TransformAccess{nullptr, -1};
    const TransformAccess newAccess = newFather ? AccessOf(newFather) : TransformAccess{nullptr, -1};
    const uint32_t moved = TransformHierarchyChangeDispatch::kParentChanged;
    const uint32_t movedToOtherStorage = moved | TransformHierarchyChangeDispatch::kStorageReplaced;

    if (oldFather != nullptr && newFather == nullptr)
    {
        TransformHierarchy* to = CreateTransformHierarchy(uint32_t(count));
        CopySubtreeToNewHierarchy(from, node, *to, 0, false);
        // The copy needs the run intact, so it is released afterwards; binding then moves the
        // Transforms to the new block, where the subtree's first node is the root in slot 0.
        ReleaseNodeRun(from, node, last, oldAccess.index);
        BindTransformsToNodes(*to, 0);
        DispatchTransformSubtreeChange(*to, 0, movedToOtherStorage);
    }
    else if (oldFather != nullptr && oldAccess.hierarchy == newAccess.hierarchy)
    {
        // The insertion point was taken before the Transform joined the new
        // father: when the moving run was the tail of the new father's subtree
        // it is the run's own last node, and the run must follow what stays
        // before it instead.
        if (insertAfter == last)
            insertAfter = from.previousIndices[node];
        UnlinkNodeRun(from, node, last);
        // An ancestor common to both fathers loses count here and gets it back below, so its total
        // stays the same. The slots of the run do not change, only its links.
        AddToSubtreeCounts(from, oldAccess.index, -count);
        LinkNodeRunAfter(from, insertAfter, node, last);
        AddToSubtreeCounts(from, newAccess.index, count);
        BindTransformsToNodes(from, node);
        DispatchTransformSubtreeChange(from, node, moved);
    }
    else if (newFather != nullptr)
    {
        // Into another tree: a root's whole block goes, a child's run is
        // released from its tree.
        TransformHierarchy& to = *newAccess.hierarchy;
        int first, lastCopied;
        CopySubtreeToFreeNodes(from, node, to, first, lastCopied, 0, false);
        if (oldFather == nullptr)
            DestroyTransformHierarchy(&from);
        else
            ReleaseNodeRun(from, node, last, oldAccess.index);
        // Linking and counting come before binding and dispatch, so callbacks see the complete new
        // tree.
        LinkNodeRunAfter(to, insertAfter, first, lastCopied);
        AddToSubtreeCounts(to, newAccess.index, count);
        BindTransformsToNodes(to, first);
        DispatchTransformSubtreeChange(to, first, movedToOtherStorage);
    }
    else
        return;

    const uint32_t children = TransformHierarchyChangeDispatch::kChildrenChanged;
    // Sent after the move, first up the old father's chain and then up the new one's. An ancestor
    // common to both can be reported twice.
    if (oldFather != nullptr)
    {
        const TransformAccess o = AccessOf(oldFather);
        DispatchTransformSelfAndParentsChange(*o.hierarchy, o.index, children);
    }
    if (newFather != nullptr)
    {
        const TransformAccess n = AccessOf(newFather);
        DispatchTransformSelfAndParentsChange(*n.hierarchy, n.index, children);
    }
}

// Moves the subtree's run to match the father's children list, which must already be in its new
// order. The ancestors stay the same, so no counts change.
void ReorderTransformSiblingStorage(Transform* transform)
{
    const TransformNodeHooks& hooks = Hooks();
    Transform* father = hooks.getFather(transform);
    if (father == nullptr)
        return;
    const TransformAccess moving = AccessOf(transform);
    TransformHierarchy& h = *moving.hierarchy;
    const int last = GetLastDescendantIndex(transform);
    const int children = hooks.getChildCount(father);
    int position = 0;
    while (position < children && hooks.getChild(father, position) != transform)
        ++position;
    // The first child follows its father directly; a later one follows the last descendant of the
    // sibling before it. If that sibling has 2 descendants, the run goes after the second of them,
    // since linking it after the sibling itself would split the sibling's run.
    const int after =
        position == 0 ? AccessOf(father).index : GetLastDescendantIndex(hooks.getChild(father, position - 1));
    UnlinkNodeRun(h, moving.index, last);
    LinkNodeRunAfter(h, after, moving.index, last);
    const TransformAccess f = AccessOf(father);
    DispatchTransformSelfAndParentsChange(h, f.index, TransformHierarchyChangeDispatch::kChildrenChanged);
}

void RemoveTransformSubtreeStorage(Transform* transform)
{
    const TransformAccess removed = AccessOf(transform);
    if (removed.hierarchy == nullptr)
        return;
    TransformHierarchy& h = *removed.hierarchy;
    // Sent while the nodes are still linked, because the dispatch walks the run and the callbacks
    // receive its indices.
    DispatchTransformSubtreeChange(h, removed.index, TransformHierarchyChangeDispatch::kDestroyed);
    Transform* father = Hooks().getFather(transform);
    // For a root only the notification is sent here; its block is not released by this function.
    if (father == nullptr)
        return;
    const TransformAccess f = AccessOf(father);
    ReleaseNodeRun(h, removed.index, GetLastDescendantIndex(transform), f.index);
    // Sent after the release, so the father's chain already has its reduced counts.
    DispatchTransformSelfAndParentsChange(h, f.index, TransformHierarchyChangeDispatch::kChildrenChanged);
}
