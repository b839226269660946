/*
 * Reads and writes node transforms through value slots, in both directions, for a whole pose or
 * for one chain of a skeleton. The whole-pose loops take binding n for node n; the chain functions
 * first collect node indices by following the parents, then run that list backwards and find the
 * binding through the optional map. Both forms end in the same two per-node helpers, which check a
 * slot against its array before touching it.
 */
#include "Runtime/Animation/Core/SkeletonPoseValues.h"

#include <algorithm>

namespace
{
// Sizes the chain buffers on the stack. A longer chain keeps the 256 nodes nearest the start node
// and leaves out those nearer the root.
constexpr int32_t kMaxChain = 256;

// The chain from `node` towards the root, stopping before `stop`; the
// number of nodes written (root-most last).
int32_t CollectChain(const Skeleton& skeleton, int32_t node, int32_t stop, int32_t* chain)
{
    int32_t count = 0;
    // A stop of -1 walks through the root, since the root's parent index already ends the loop.
    // Starting on the stop node writes nothing and gives 0.
    for (int32_t n = node; n >= 0 && n != stop && uint32_t(n) < skeleton.m_NodeCount && count < kMaxChain;
         n = skeleton.m_Node[uint32_t(n)].m_ParentId)
        chain[count++] = n;
    return count;
}

const NodeSlotBinding* BindingOf(const NodeSlotBinding* bindings, uint32_t count, const int32_t* map, int32_t node)
{
    // Without a map the node is its own binding index. A map entry of -1 gives null, which the
    // callers pass over.
    const int32_t index = map != nullptr ? map[node] : node;
    return bindings != nullptr && index >= 0 && uint32_t(index) < count ? &bindings[index] : nullptr;
}

template<class T>
bool Bound(int32_t slot, uint32_t count, const OffsetPtr<T>& array)
{
    // A slot past the count or a null array counts as unbound, just like -1, so the callers need
    // no checks of their own.
    return slot >= 0 && uint32_t(slot) < count && !array.IsNull();
}

// One node from its bound slots, each unbound part from `fallback`.
void NodeFromValues(const NodeSlotBinding& binding, const ValueArray& values, const math::xform& fallback,
                    math::xform& x)
{
    // The three parts are chosen separately: with slots 2, -1, -1 the position comes from value 2,
    // the rotation and scale from the fallback.
    x.t = Bound(binding.m_Position, values.m_PositionCount, values.m_PositionValues)
              ? values.m_PositionValues[uint32_t(binding.m_Position)]
              : fallback.t;
    x.q = Bound(binding.m_Quaternion, values.m_QuaternionCount, values.m_QuaternionValues)
              ? values.m_QuaternionValues[uint32_t(binding.m_Quaternion)]
              : fallback.q;
    x.s = Bound(binding.m_Scale, values.m_ScaleCount, values.m_ScaleValues)
              ? values.m_ScaleValues[uint32_t(binding.m_Scale)]
              : fallback.s;
}

void NodeToValues(const NodeSlotBinding& binding, const math::xform& x, ValueArray& values)
{
    // An unbound part is dropped, and the values of other slots stay as they were.
    if (Bound(binding.m_Position, values.m_PositionCount, values.m_PositionValues))
        values.m_PositionValues[uint32_t(binding.m_Position)] = x.t;
    if (Bound(binding.m_Quaternion, values.m_QuaternionCount, values.m_QuaternionValues))
        values.m_QuaternionValues[uint32_t(binding.m_Quaternion)] = x.q;
    if (Bound(binding.m_Scale, values.m_ScaleCount, values.m_ScaleValues))
        values.m_ScaleValues[uint32_t(binding.m_Scale)] = x.s;
}
} // namespace

void SkeletonPoseFromValues(uint32_t nodeCount, const SkeletonPose& defaults, const ValueArray& values,
                            const NodeSlotBinding* bindings, SkeletonPose& out, const int32_t* excluded, bool skipRoot)
{
    const uint32_t count = std::min({nodeCount, defaults.m_Count, out.m_Count});
    // Skipped nodes keep what the output pose held before. The bindings carry no count here, so
    // the caller supplies one for each node below the limit.
    for (uint32_t n = skipRoot ? 1 : 0; n < count && bindings != nullptr; ++n)
        if (excluded == nullptr || excluded[n] == -1)
            NodeFromValues(bindings[n], values, defaults.m_X[n], out.m_X[n]);
}

void ValuesFromSkeletonPose(uint32_t nodeCount, const SkeletonPose& pose, const NodeSlotBinding* bindings,
                            ValueArray& values)
{
    const uint32_t count = std::min(nodeCount, pose.m_Count);
    for (uint32_t n = 0; n < count && bindings != nullptr; ++n)
        NodeToValues(bindings[n], pose.m_X[n], values);
}

void SkeletonPoseFromValuesAlongChain(const Skeleton& skeleton, const SkeletonPose& defaults, const ValueArray& values,
                                      const NodeSlotBinding* bindings, uint32_t bindingCount, const int32_t* map,
                                      SkeletonPose& out, int32_t node, int32_t stop)
{
    int32_t chain[kMaxChain];
    const int32_t count = CollectChain(skeleton, node, stop, chain);
    // The list was collected from the node upwards, so running it backwards gives the root-most
    // node first.
    for (int32_t i = count - 1; i >= 0; --i)
    {
        const int32_t n = chain[i];
        const NodeSlotBinding* binding = BindingOf(bindings, bindingCount, map, n);
        const int32_t index = map != nullptr ? map[n] : n;
        // A binding that was found implies an index of 0 or more, which makes the unsigned
        // comparisons below meaningful.
        if (binding == nullptr || uint32_t(index) >= defaults.m_Count || uint32_t(n) >= out.m_Count)
            continue;
        NodeFromValues(*binding, values, defaults.m_X[uint32_t(index)], out.m_X[uint32_t(n)]);
    }
}

void ValuesFromSkeletonPoseAlongChain(const Skeleton& skeleton, const SkeletonPose& pose,
                                      const NodeSlotBinding* bindings, uint32_t bindingCount, const int32_t* map,
                                      ValueArray& values, int32_t node, int32_t stop)
{
    int32_t chain[kMaxChain];
    const int32_t count = CollectChain(skeleton, node, stop, chain);
    for (int32_t i = count - 1; i >= 0; --i)
    {
        const int32_t n = chain[i];
        const NodeSlotBinding* binding = BindingOf(bindings, bindingCount, map, n);
        // No default pose is needed in this direction, so only the pose's own count is checked.
        if (binding == nullptr || uint32_t(n) >= pose.m_Count)
            continue;
        NodeToValues(*binding, pose.m_X[uint32_t(n)], values);
    }
}
