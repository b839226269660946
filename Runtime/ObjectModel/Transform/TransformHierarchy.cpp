/*
 * Keeps a tree of nodes in parallel arrays inside one memory block and maintains the links,
 * subtree counts, scale types and change bits that other code reads. Slots move between two kinds
 * of linked chain, nodes in use and free slots, and -1 ends either one. Copying takes slots from
 * the free chain; unlinking, freeing and linking move whole runs, while subtree counts and parent
 * indices are separate steps for the caller. Subtree walks rely on a node's descendants directly
 * following it in the chain, so the count alone says where to stop. Change bits are set per node
 * at once, or gathered in a per-thread batch and applied together.
 */
#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/CombinedAllocationBuilder.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/BitArray.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"

namespace
{
// A pointer slot of the header, as an offset inside the header's entry.
void** HeaderSlot(size_t offset)
{
    // The offset only travels in a pointer type and must not be dereferenced: the block has no
    // address until Commit.
    return reinterpret_cast<void**>(offset);
}

// Shared by all hierarchies and threads. Relaxed order is enough for the number itself, but
// reading a new value does not make other writes of the advancing thread visible.
std::atomic<uint64_t> s_StorageCount{0};
} // namespace

uint64_t GetTransformStorageCount()
{
    return s_StorageCount.load(std::memory_order_relaxed);
}

void AdvanceTransformStorageCount()
{
    s_StorageCount.fetch_add(1, std::memory_order_relaxed);
}

// Lays out header and arrays as one allocation, so a single free of the header pointer releases
// everything. A capacity of 0 is allowed and gives a block with an empty free chain.
TransformHierarchy* CreateTransformHierarchy(uint32_t capacity)
{
    CombinedAllocationBuilder builder;
    // The header goes in first and has no owner, hence -1; being entry 0, it is what the 0 in the
    // calls below refers to.
    builder.AddArray(nullptr, -1, sizeof(TransformHierarchy), 1, alignof(TransformHierarchy));
    const size_t receiverWords = WordCountForBits(capacity);
    builder.AddArray(HeaderSlot(offsetof(TransformHierarchy, localTransforms)), 0, sizeof(TransformTRS), capacity,
                     alignof(TransformTRS));
    builder.AddArray(HeaderSlot(offsetof(TransformHierarchy, parentIndices)), 0, 4, capacity, 4);
    builder.AddArray(HeaderSlot(offsetof(TransformHierarchy, deepChildCount)), 0, 4, capacity, 4);
    builder.AddArray(HeaderSlot(offsetof(TransformHierarchy, receiverBits)), 0, 4, receiverWords, 4);
    builder.AddArray(HeaderSlot(offsetof(TransformHierarchy, transforms)), 0, sizeof(Transform*), capacity,
                     alignof(Transform*));
    builder.AddArray(HeaderSlot(offsetof(TransformHierarchy, dirtyFlags)), 0, 1, capacity, 1);
    builder.AddArray(HeaderSlot(offsetof(TransformHierarchy, transformTypes)), 0, 4, capacity, 4);
    builder.AddArray(HeaderSlot(offsetof(TransformHierarchy, changeBits)), 0, 4, capacity, 4);
    builder.AddArray(HeaderSlot(offsetof(TransformHierarchy, interestBits)), 0, 4, capacity, 4);
    builder.AddArray(HeaderSlot(offsetof(TransformHierarchy, hierarchyInterestBits)), 0, 4, capacity, 4);
    builder.AddArray(HeaderSlot(offsetof(TransformHierarchy, nextIndices)), 0, 4, capacity, 4);
    builder.AddArray(HeaderSlot(offsetof(TransformHierarchy, previousIndices)), 0, 4, capacity, 4);

    // Commit writes the array pointers into the header; the rest of the
    // header is filled here.
    TransformHierarchy* hierarchy = static_cast<TransformHierarchy*>(builder.Commit(kMemDefault));
    TransformHierarchy& h = *hierarchy;
    h.capacity = capacity;
    h.firstFreeIndex = capacity != 0 ? 0 : -1;
    // A negative queue index means the hierarchy is not queued; DestroyTransformHierarchy tests
    // for this.
    h.queueIndex = -1;
    h.changedMask = 0;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // The masks are read once here. In a block made without a dispatch they are 0, so
    // MarkAllChanged marks nothing until something else fills them.
    h.positionInterestMask = dispatch ? dispatch->GetInterestMask(TransformChangeDispatch::kPositionChange) : 0;
    h.rotationInterestMask = dispatch ? dispatch->GetInterestMask(TransformChangeDispatch::kRotationChange) : 0;
    h.scaleInterestMask = dispatch ? dispatch->GetInterestMask(TransformChangeDispatch::kScaleChange) : 0;

    std::memset(static_cast<void*>(h.localTransforms), 0, sizeof(TransformTRS) * capacity);
    std::memset(h.deepChildCount, 0, 4 * size_t(capacity));
    std::memset(h.receiverBits, 0, 4 * receiverWords);
    std::memset(static_cast<void*>(h.transforms), 0, sizeof(Transform*) * capacity);
    std::memset(h.dirtyFlags, 0, capacity);
    std::memset(h.transformTypes, 0, 4 * size_t(capacity));
    std::memset(h.changeBits, 0, 4 * size_t(capacity));
    std::memset(h.interestBits, 0, 4 * size_t(capacity));
    std::memset(h.hierarchyInterestBits, 0, 4 * size_t(capacity));
    // Threads every slot onto the free chain: capacity 3 gives next 1, 2, -1 and previous -1, 0,
    // 1. Parents start at -1, which upward walks take as the end.
    for (uint32_t i = 0; i < capacity; ++i)
    {
        h.parentIndices[i] = -1;
        h.nextIndices[i] = int32_t(i) + 1;
        h.previousIndices[i] = int32_t(i) - 1;
    }
    if (capacity != 0)
        h.nextIndices[capacity - 1] = -1;
    return hierarchy;
}

void DestroyTransformHierarchy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    // Must happen before the free, or the queue would still refer to the released block.
    if (hierarchy->queueIndex >= 0)
    {
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
            dispatch->RemoveFromQueue(*hierarchy);
    }
    // Tells holders of saved hierarchy and node pairs that they may now point into freed memory.
    AdvanceTransformStorageCount();
    ORVEX_FREE(kMemDefault, hierarchy);
}

namespace
{
// Copies the local entry, type, subtree count, Transform pointer and receiver
// bit; clears the target's dirty byte. Returns the target slot.
int CopyTransformNode(int targetSlot, int sourceSlot, const TransformHierarchy& source, TransformHierarchy& target)
{
    // Links and parent index are not copied: they are slot numbers of the source block and mean
    // nothing in the target.
    target.localTransforms[targetSlot] = source.localTransforms[sourceSlot];
    target.transformTypes[targetSlot] = source.transformTypes[sourceSlot];
    target.deepChildCount[targetSlot] = source.deepChildCount[sourceSlot];
    target.transforms[targetSlot] = source.transforms[sourceSlot];
    target.SetReceiverBit(targetSlot, source.GetReceiverBit(sourceSlot));
    target.dirtyFlags[targetSlot] = 0;
    return targetSlot;
}
} // namespace

// Takes slots from the head of the free chain in chain order, so they need not be adjacent. With
// free slots 4, 7, 9 and a subtree of two, the nodes land in 4 and 7 and 9 becomes the first free
// slot. If fewer slots are free than the subtree has nodes, the target index becomes -1 and the
// writes leave the arrays.
void CopySubtreeToFreeNodes(const TransformHierarchy& source, int sourceNode, TransformHierarchy& target, int& outFirst,
                            int& outLast, uint32_t extraBits, bool reset)
{
    // The count includes the node itself, so a leaf has 1.
    const uint32_t count = source.deepChildCount[sourceNode];
    int from = sourceNode;
    int to = target.firstFreeIndex;
    outFirst = to;
    outLast = to;
    for (uint32_t i = 0; i < count; ++i)
    {
        CopyTransformNode(to, from, source, target);
        if (reset)
        {
            target.changeBits[to] = extraBits;
            target.interestBits[to] = extraBits;
            target.hierarchyInterestBits[to] = 0;
        }
        else
        {
            target.interestBits[to] = source.interestBits[from];
            // Extra bits reach only nodes interested in them, and earlier changes survive:
            // interest 0110, extra 0011 and change 1000 give 1010.
            target.changeBits[to] = (source.interestBits[from] & extraBits) | source.changeBits[from];
            target.hierarchyInterestBits[to] = source.hierarchyInterestBits[from];
        }
        // The changed mask stays the OR of all nodes' change bits.
        target.changedMask |= target.changeBits[to];
        outLast = to;
        from = source.nextIndices[from];
        // Not advanced after the last node, so the step past the run is taken once, below, where
        // the free chain is cut.
        if (i + 1 < count)
            to = target.nextIndices[to];
    }
    // Read before the run's end is closed; the other order would lose the remaining free slots.
    target.firstFreeIndex = target.nextIndices[outLast];
    if (target.firstFreeIndex != -1)
        target.previousIndices[target.firstFreeIndex] = -1;
    target.nextIndices[outLast] = -1;
}

void CopySubtreeToNewHierarchy(const TransformHierarchy& source, int sourceNode, TransformHierarchy& target,
                               uint32_t extraBits, bool reset)
{
    // A fresh block's free chain is 0, 1, 2, ...: the copy lands in 0 .. n - 1.
    int first, last;
    CopySubtreeToFreeNodes(source, sourceNode, target, first, last, extraBits, reset);
}

// Cuts the run first..last out of its chain and joins its neighbours: taking 1..2 out of 0, 1, 2,
// 3 leaves 0, 3. The run keeps its inner links and gets -1 at both ends. It needs a node before
// it, so it cannot start at the head of a chain, and ancestors' subtree counts are left unchanged.
void UnlinkNodeRun(TransformHierarchy& h, int first, int last)
{
    const int before = h.previousIndices[first];
    const int after = h.nextIndices[last];
    h.previousIndices[first] = -1;
    h.nextIndices[before] = after;
    h.nextIndices[last] = -1;
    if (after != -1)
        h.previousIndices[after] = before;
}

// Puts a run in front of the free chain in constant time, whatever its length. The run should
// already be unlinked: the previous link of its first node is not written here and must be -1 for
// a chain head. The slots' other values stay as they were.
void FreeNodeRun(TransformHierarchy& h, int first, int last)
{
    const int old = h.firstFreeIndex;
    h.firstFreeIndex = first;
    h.nextIndices[last] = old;
    if (old != -1)
        h.previousIndices[old] = last;
}

// Inserts a detached run: 5..6 placed after 1 in 0, 1, 2 gives 0, 1, 5, 6, 2. The node to insert
// after must lie outside the run, and the old successor is read first because its link is
// overwritten next.
void LinkNodeRunAfter(TransformHierarchy& h, int after, int first, int last)
{
    const int following = h.nextIndices[after];
    h.nextIndices[after] = first;
    h.previousIndices[first] = after;
    h.nextIndices[last] = following;
    if (following != -1)
        h.previousIndices[following] = last;
}

// Changes the node itself and each ancestor up to the root, so parent indices must be valid when
// it runs. A negative delta works through unsigned wraparound: 5 plus uint32_t(-2) is 3.
void AddToSubtreeCounts(TransformHierarchy& h, int node, int delta)
{
    for (int n = node; n != -1; n = h.parentIndices[n])
        h.deepChildCount[n] += uint32_t(delta);
}

// Scale (1, 1, 1) gives 0, (2, 2, 2) gives 1, (1, 2, 1) gives 2 and (-1, -1, -1) gives 6. A
// negative scale always carries the non-uniform bit too, even when its three components are equal.
uint32_t ComputeTransformTypeOfScale(const Vector3f& s)
{
    const float kEpsilon = 0.0001f;
    // True for one or three negative components; two cancel out, as in a rotation by half a turn.
    // The sign bit is what counts, so -0.0 is negative here.
    const bool negative = (std::signbit(s.x) != std::signbit(s.y)) != std::signbit(s.z);
    const bool nonUniform =
        std::fabs(s.z - s.x) > kEpsilon || std::fabs(s.x - s.y) > kEpsilon || std::fabs(s.y - s.z) > kEpsilon;
    uint32_t type = 0;
    if (negative)
        type |= kOddNegativeScaleTransformType;
    if (negative || nonUniform)
        type |= kNonUniformScaleTransformType;
    else if (std::fabs(s.x - 1.0f) > kEpsilon && std::fabs(s.y - 1.0f) > kEpsilon && std::fabs(s.z - 1.0f) > kEpsilon)
        type |= kUniformScaleTransformType;
    return type;
}

uint32_t ComputeLocalTransformType(const TransformHierarchy& h, int node)
{
    return ComputeTransformTypeOfScale(h.localTransforms[node].scale);
}

// The stored type does not follow the scale by itself; ComputeWorldTransformType reads the stored
// one, so this has to run after a scale is written.
uint32_t UpdateLocalTransformType(TransformHierarchy& h, int node)
{
    const uint32_t type = ComputeLocalTransformType(h, node);
    h.transformTypes[node] = type;
    return type;
}

uint32_t TransformHierarchy::ComputeWorldTransformType(int node) const
{
    uint32_t type = transformTypes[node];
    for (int a = parentIndices[node]; a != -1; a = parentIndices[a])
    {
        const uint32_t own = transformTypes[a];
        // The XOR removes the negative bit when both sides have it, since two mirrorings cancel: 6
        // with 6 gives 2, while 6 with 1 gives 7, reduced to 6 below.
        type = (type | own) ^ (type & own & kOddNegativeScaleTransformType);
    }
    if (type & kNonUniformScaleTransformType)
        type &= ~uint32_t(kUniformScaleTransformType);
    return type;
}

void TransformHierarchy::MarkChanged(int node, uint32_t mask)
{
    // The union in a local: the change bits may alias the header's mask, so
    // a store to it in the loop would chain every step through memory.
    uint32_t marked = 0;
    int n = node;
    for (uint32_t i = deepChildCount[node]; i != 0; --i, n = nextIndices[n])
    {
        // Nodes without interest in the mask are still walked but gain no bits, so the hierarchy's
        // changed mask receives only bits that some node really got.
        const uint32_t bits = mask & interestBits[n];
        changeBits[n] |= bits;
        marked |= bits;
    }
    changedMask |= marked;
}

// The calling thread's masks of a mark batch, indexed by node: the masks
// noted per node (all 0 outside a batch), the walk's accumulated masks (each
// written before it is read), the noted nodes in order.
struct TransformMarkScratch
{
    std::vector<uint32_t> noted;
    std::vector<uint32_t> accumulated;
    std::vector<int32_t> nodes;
    bool inUse = false;
};

namespace
{
TransformMarkScratch& ThreadMarkScratch()
{
    thread_local TransformMarkScratch scratch;
    return scratch;
}

bool InSubtree(const TransformHierarchy& h, int node, int top)
{
    for (int n = node; n != -1; n = h.parentIndices[n])
        if (n == top)
            return true;
    return false;
}
} // namespace

// Opens only with a hierarchy and a free scratch; otherwise the batch stays closed and its scratch
// pointer null, so callers must see Accepts return true before calling Note. The hierarchy has to
// outlive the batch, because the destructor flushes into it.
TransformMarkBatch::TransformMarkBatch(TransformHierarchy* hierarchy, int topNode)
    : m_Hierarchy(hierarchy), m_TopNode(topNode)
{
    TransformMarkScratch& scratch = ThreadMarkScratch();
    if (hierarchy == nullptr || scratch.inUse)
        return;
    scratch.inUse = true;
    m_Open = true;
    m_Scratch = &scratch;
    // The arrays only grow and are shared by later batches of the thread. New entries start at 0,
    // and old ones were reset to 0 by the previous Flush.
    if (scratch.noted.size() < hierarchy->capacity)
    {
        scratch.noted.resize(hierarchy->capacity, 0u);
        scratch.accumulated.resize(hierarchy->capacity, 0u);
    }
}

void TransformMarkBatch::Note(int node, uint32_t mask)
{
    // A zero mask must not get further: the zero test below would take the node for a new one each
    // time and list it twice.
    if (mask == 0)
        return;
    TransformMarkScratch& scratch = *m_Scratch;
    if (scratch.noted[node] == 0)
        scratch.nodes.push_back(node);
    scratch.noted[node] |= mask;
}

// A second call does nothing, so an explicit Flush followed by the destructor is fine. Both ways
// of marking give the same bits; only the number of nodes visited differs.
void TransformMarkBatch::Flush()
{
    if (!m_Open)
        return;
    TransformMarkScratch& scratch = *m_Scratch;
    TransformHierarchy& h = *m_Hierarchy;
    uint32_t* noted = scratch.noted.data();
    const uint32_t nodeCount = uint32_t(scratch.nodes.size());
    // The walk when the noted nodes' subtrees together are longer than the
    // top node's; their sizes are read only until they are (on a rig whose
    // first write is near its top, after two or three).
    bool walk = false;
    if (nodeCount != 0 && m_TopNode >= 0)
    {
        const uint64_t topCount = h.deepChildCount[m_TopNode];
        uint64_t notedSubtrees = 0;
        for (uint32_t i = 0; i < nodeCount && !walk; ++i)
        {
            notedSubtrees += h.deepChildCount[scratch.nodes[i]];
            // With a top subtree of 10 nodes, noted subtrees of 10 and 9 add up to 19 and choose
            // the walk. The top node noted alone gives 10, which is not more than 10, and is
            // marked directly.
            walk = notedSubtrees > topCount;
        }
    }
    uint32_t reached = 0;
    if (walk)
    {
        // Pre-order: a node's parent comes before it, so its accumulated
        // mask is its own noted mask and its parent's accumulated one.
        uint32_t* accumulated = scratch.accumulated.data();
        uint32_t marked = 0;
        int n = m_TopNode;
        for (uint32_t i = h.deepChildCount[m_TopNode]; i != 0; --i, n = h.nextIndices[n])
        {
            uint32_t mask = noted[n];
            // Counts the noted nodes the walk meets. If it meets them all, the parent-chain test
            // for outside nodes can be skipped below.
            reached += mask != 0 ? 1u : 0u;
            // The top node's parent is outside the walk: its accumulated entry may be left from an
            // earlier batch, and for the root the index would be -1.
            if (n != m_TopNode)
                mask |= accumulated[h.parentIndices[n]];
            accumulated[n] = mask;
            const uint32_t bits = mask & h.interestBits[n];
            h.changeBits[n] |= bits;
            marked |= bits;
        }
        h.changedMask |= marked;
    }
    for (int32_t node : scratch.nodes)
    {
        if (!walk || (reached != nodeCount && !InSubtree(h, node, m_TopNode)))
            h.MarkChanged(node, noted[node]);
        // Restores the all-zero state the next batch on this thread relies on; clearing just the
        // listed nodes avoids wiping the whole array.
        noted[node] = 0;
    }
    scratch.nodes.clear();
    scratch.inUse = false;
    m_Open = false;
}

void TransformHierarchy::MarkAllChanged(int node)
{
    // Covers the position, rotation and scale systems only; bits of other systems are not raised.
    MarkChanged(node, positionInterestMask | rotationInterestMask | scaleInterestMask);
}

void TransformHierarchy::SetReceiverBit(int node, bool on)
{
    if (on)
        SetBit(receiverBits, size_t(node));
    else
        ClearBit(receiverBits, size_t(node));
}
