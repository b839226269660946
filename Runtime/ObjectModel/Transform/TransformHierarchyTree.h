#pragma once

// Keeping a tree of Transform components and its TransformHierarchy in step:
// building the block for a tree, growing it, handing the local values back,
// and the storage side of re-parenting, sibling reordering, destruction and
// cloning. The components are reached through TransformNodeHooks. Every walk
// is iterative, so trees thousands of levels deep do not exhaust the stack.
// Main thread only; nothing here runs while a change dispatch runs.

#include <cstdint>

#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"

// Builds one hierarchy of exactly the tree's size for the whole tree of the
// Transform's root, keeping the node values of Transforms that already had a
// hierarchy, and frees the root's old one (structure-change kind 1).
void RebuildTransformHierarchy(Transform* transform);
void EnsureTransformHierarchy(Transform* transform);
// Copies every node's local values back into its Transform, detaches them and
// destroys the hierarchy.
void ReleaseTransformHierarchy(Transform* root);
// Grows the hierarchy to twice what is needed when `count` more nodes do not fit.
void ReserveHierarchyNodes(Transform* transform, uint32_t count);
// Moves the root's tree into a new hierarchy of `capacity` slots; a smaller
// value than the number of nodes in use is raised to it.
void SetHierarchyCapacity(Transform* transform, uint32_t capacity);
uint32_t GetHierarchyCapacity(Transform* transform);
uint32_t GetHierarchyCount(Transform* transform);

// Points the Transforms of the subtree that starts at `first` at their slots
// and sets their parent indices; returns the node after the run.
int BindTransformsToNodes(TransformHierarchy& hierarchy, int first);
// The last node of the Transform's subtree in depth-first order.
int GetLastDescendantIndex(Transform* transform);
// 1 plus the counts of its children, through the children lists.
uint32_t CountSubtree(Transform* transform);

// After a subtree was copied for a clone (and before the run is linked in):
// each copied slot's Transform gets its node, its father (the Transform of its
// parent slot) and children that mirror the source Transform's children.
// `sourceOfSlot` gives the source Transform of each target slot,
// `slotOfSourceNode` the target slot of each source node index.
void RebindClonedTransforms(TransformHierarchy& hierarchy, Transform* const* sourceOfSlot, const int* slotOfSourceNode,
                            int firstCopied);

// Re-parenting in two steps around the children-list update of the caller.
// Prepare (before `transform` joins the new father's children): reserves room
// in the new father's hierarchy and answers the insertion point, -1 without a
// new father; a Transform without a hierarchy gets one first. False (with an
// error) while a change dispatch runs: nothing may be re-parented then.
bool PrepareTransformReparent(Transform* transform, Transform* newFather, int& insertAfter);
// Moves the subtree's storage once the Transform's father is the new one and
// sends the structure changes (moved subtree kind 4, with 1 when it changed
// storage; each father and its ancestors kind 2).
void MoveTransformSubtree(Transform* transform, Transform* oldFather, Transform* newFather, int insertAfter);
// After the father's children list was reordered: relinks the subtree run
// after the sibling now before it (or after the father), kind 2 to the father.
void ReorderTransformSiblingStorage(Transform* transform);
// A subtree removed for destruction, while it still names its father: kind 8 to it, its slots freed, the
// ancestors' counts lowered, kind 2 to the father and its ancestors.
void RemoveTransformSubtreeStorage(Transform* transform);
