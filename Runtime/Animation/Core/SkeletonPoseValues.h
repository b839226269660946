#pragma once

// Moving skeleton transforms between a skeleton pose and the slots of a
// ValueArray, for a whole pose (binding n for node n) or along one chain of
// a skeleton. Along a chain each node's binding (its
// position, rotation and scale slots, -1 for none) is found through a map
// from the chain's skeleton to the bound skeleton, and the unbound parts
// come from that skeleton's default pose. The playables write root motion
// into the animated values this way.
//
// Threading: pure functions of the records passed in; they run in the
// evaluation jobs and allocate nothing.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"

// One node's slots in a ValueArray; -1 = not bound.
struct NodeSlotBinding
{
    int32_t m_Position = -1;
    int32_t m_Quaternion = -1;
    int32_t m_Scale = -1;
};

// For each node from 0 (1 with skipRoot) whose `excluded` entry is -1 (every
// node without the list): its bound slots, each unbound part from the same
// node of `defaults`. As many nodes as the count and both poses have.
void SkeletonPoseFromValues(uint32_t nodeCount, const SkeletonPose& defaults, const ValueArray& values,
                            const NodeSlotBinding* bindings, SkeletonPose& out, const int32_t* excluded, bool skipRoot);
// Each node's transform into its bound slots.
void ValuesFromSkeletonPose(uint32_t nodeCount, const SkeletonPose& pose, const NodeSlotBinding* bindings,
                            ValueArray& values);

// For the ancestors of `node` up to (not including) `stop`, root-most
// first, then `node`: out[n] takes the bound slots of binding map[n], the
// rest from defaults[map[n]]. Nothing when node is -1 or the stop node; a
// map entry outside the bindings or the defaults leaves that node alone.
void SkeletonPoseFromValuesAlongChain(const Skeleton& skeleton, const SkeletonPose& defaults, const ValueArray& values,
                                      const NodeSlotBinding* bindings, uint32_t bindingCount, const int32_t* map,
                                      SkeletonPose& out, int32_t node, int32_t stop);
// The reverse: each node's transform into its bound slots, same order.
void ValuesFromSkeletonPoseAlongChain(const Skeleton& skeleton, const SkeletonPose& pose,
                                      const NodeSlotBinding* bindings, uint32_t bindingCount, const int32_t* map,
                                      ValueArray& values, int32_t node, int32_t stop);
