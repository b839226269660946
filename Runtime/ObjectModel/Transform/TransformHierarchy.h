#pragma once

// All Transforms under one root as parallel per-node arrays in one block. The
// nodes in use form a depth-first chain through next/previous (node 0 is the
// root); the free slots form a second chain from the first free slot. The
// components point into the block (TransformAccess) and the block points back
// at them through the "transforms" array; it never dereferences those
// pointers, the tree code reaches components through TransformNodeHooks.
//
// World-space values are never stored: the queries walk parent indices and
// compose the local entries (defined in TransformHierarchyMath.cpp).
//
// This folder also holds the value and structure change dispatchers, the
// "OnTransformChanged" pass and the hierarchy math. The block stores
// Transform* (8 bytes); TransformNodeHooks (father, children, the stored
// (hierarchy, node) pair, serialized pose, receiver test, message delivery,
// clone links) is filled by the Transform class. Tests use stand-in nodes
// (tests/Runtime/ObjectModel/Transform/FakeTransformTree.h).
//
// Every walk is iterative: building a block, counting a subtree and the
// root-first inverse walks collect what they need in temporary arrays, so
// trees of any depth are safe on small stacks (the deep suite runs 10,000
// levels on a 256 KB thread).
//
// Re-parenting is split around the caller's children-list update:
// PrepareTransformReparent (reserves room, takes the insertion point, builds
// missing blocks, refuses while a change dispatch runs) and
// MoveTransformSubtree (storage move and structure notifications). Within one
// block, when the insertion point is the moving run's own last node (the run
// was the tail of the new father's subtree), the run is linked after the node
// before it instead; otherwise the chain would close on itself.
//
// A rebuilt block is queued when it carries changes of systems other than the
// built-in one, as after a capacity change; capacities below the node count
// are raised to it. Without a job system DispatchChanges runs its jobs on the
// calling thread. The probe (TransformHierarchyProbeTests) compares world
// poses of a fixed 1,000-node forest with data/hierarchy_reference.py, which
// writes the node file and the reference in double precision; rerun it after
// changing the generator.

#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/BitArray.h"

class Transform;
class Matrix3x3f;
class Matrix4x4f;

// Local pose of one node; the pad floats are written as 0.
struct alignas(16) TransformTRS
{
    Vector3f position;
    float positionPad;
    Quaternionf rotation;
    Vector3f scale;
    float scalePad;
};
static_assert(sizeof(TransformTRS) == 48, "local entries are three four-lane registers");

// Bit set per node computed from its local scale; 0 means unscaled.
enum TransformType : uint32_t
{
    kNoScaleTransformType = 0,
    kUniformScaleTransformType = 1,
    kNonUniformScaleTransformType = 2,
    kOddNegativeScaleTransformType = 4,
};

struct TransformHierarchy;

// Names one node: its hierarchy and node index.
struct TransformAccess
{
    TransformHierarchy* hierarchy;
    int32_t index;
};

struct TransformHierarchy
{
    uint32_t capacity;
    int32_t firstFreeIndex;
    TransformTRS* localTransforms;
    int32_t* parentIndices;
    uint32_t* deepChildCount;
    uint32_t* receiverBits;
    Transform** transforms;
    uint8_t* dirtyFlags;
    int32_t queueIndex;
    uint32_t changedMask;
    uint32_t positionInterestMask;
    uint32_t rotationInterestMask;
    uint32_t scaleInterestMask;
    uint32_t* changeBits;
    uint32_t* interestBits;
    uint32_t* hierarchyInterestBits;
    uint32_t* transformTypes;
    int32_t* nextIndices;
    int32_t* previousIndices;

    // For the node and the rest of its subtree: change bits |= mask AND
    // interest, and the same bits into the changed mask.
    void MarkChanged(int node, uint32_t mask);
    void MarkAllChanged(int node);
    // The node's type combined with its ancestors': bits 1 and 2 accumulate,
    // bit 4 flips per negative ancestor, and bit 2 clears bit 1.
    uint32_t ComputeWorldTransformType(int node) const;

    // Inline: the message walks test it at every node.
    bool GetReceiverBit(int node) const { return TestBit(receiverBits, size_t(node)); }
    void SetReceiverBit(int node, bool on);

    // --- World queries (TransformHierarchyMath.cpp) ---
    Vector3f CalculateGlobalPosition(int node) const;
    Quaternionf CalculateGlobalRotation(int node) const;
    void CalculateGlobalPositionAndRotation(int node, Vector3f& position, Quaternionf& rotation) const;
    void CalculateGlobalRotationScaleMatrix(int node, Matrix3x3f& out) const;
    void CalculateGlobalScaleMatrix(int node, Matrix3x3f& out) const;
    void CalculateWorldToLocalRotationScaleMatrix(int node, Matrix3x3f& out) const;
    void CalculateLocalToWorldMatrix(int node, Matrix4x4f& out) const;
    void CalculateWorldToLocalMatrix(int node, Matrix4x4f& out) const;
    void CalculateLocalToWorldMatrixNoScale(int node, Matrix4x4f& out) const;
    void CalculateWorldToLocalMatrixNoScale(int node, Matrix4x4f& out) const;
    Vector3f TransformPoint(int node, const Vector3f& point) const;
    Vector3f TransformVector(int node, const Vector3f& vector) const;
    Vector3f TransformDirection(int node, const Vector3f& direction) const;
    Vector3f InverseTransformPoint(int node, const Vector3f& point) const;
    Vector3f InverseTransformVector(int node, const Vector3f& vector) const;
    Vector3f InverseTransformDirection(int node, const Vector3f& direction) const;
    // World rotation (and position) into the local space of the node's chain:
    // stored as the local values of a child of the node they give back the
    // world values.
    Quaternionf InverseTransformRotation(int node, const Quaternionf& rotation) const;
    void InverseTransformPositionAndRotation(int node, Vector3f& position, Quaternionf& rotation) const;

    // --- Node stores: store and compare, no marks; the mask a change marks
    // (0 when nothing changed) ---
    uint32_t StoreLocalPosition(int node, const Vector3f& position);
    uint32_t StoreLocalRotation(int node, const Quaternionf& rotation);
    uint32_t StoreLocalScale(int node, const Vector3f& scale);
    bool MarkIfChanged(int node, uint32_t mask)
    {
        if (mask == 0)
            return false;
        MarkChanged(node, mask);
        return true;
    }

    // --- Node setters: store, compare, mark; no messages, no queueing ---
    bool SetLocalPosition(int node, const Vector3f& position);
    bool SetLocalRotation(int node, const Quaternionf& rotation);
    bool SetLocalScale(int node, const Vector3f& scale);
    bool SetLocalPositionAndRotation(int node, const Vector3f& position, const Quaternionf& rotation);
    bool SetLocalTRS(int node, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    bool SetGlobalPosition(int node, const Vector3f& position);
    bool SetGlobalRotation(int node, const Quaternionf& rotation);
    bool SetGlobalPositionAndRotation(int node, const Vector3f& position, const Quaternionf& rotation);
    bool SetLocalEulerAngles(int node, const Vector3f& degrees, int order);
    bool RotateAroundWorldAxis(int node, const Vector3f& axis, float radians);
    // Keeps a world pose (position, rotation, world scale matrix) under the
    // node's current parent; shear a local scale cannot express is dropped.
    bool ConvertWorldToLocalTRS(int node, const Vector3f& position, const Quaternionf& rotation,
                                const Matrix3x3f& worldScale);
};

struct TransformMarkScratch;

// Pose writes into one hierarchy whose subtree marks are made once, at
// Flush: Note takes a changed node and the mask its setter would have marked,
// and Flush gives every node the change bits one MarkChanged per noted write
// would (the union of the masks noted at the node and its ancestors, AND its
// interest). Flush walks the subtree of the batch's top node once when that
// is shorter than the noted nodes' subtrees together, and marks them one by
// one otherwise; noted nodes outside the top node's subtree are marked one
// by one. Only the batch's hierarchy is batched (Accepts); the per-node
// masks live in a scratch array of the calling thread, so a batch opened
// while another is open on the same thread accepts nothing.
//
// Threading: any thread; one batch a thread at a time, over nodes no other
// thread writes meanwhile.
class TransformMarkBatch
{
public:
    TransformMarkBatch(TransformHierarchy* hierarchy, int topNode);
    ~TransformMarkBatch() { Flush(); }
    TransformMarkBatch(const TransformMarkBatch&) = delete;
    TransformMarkBatch& operator=(const TransformMarkBatch&) = delete;

    bool Accepts(const TransformHierarchy* hierarchy) const { return m_Open && hierarchy == m_Hierarchy; }
    // A changed node of the batch's hierarchy and its setter's mask.
    void Note(int node, uint32_t mask);
    void Flush();

private:
    TransformHierarchy* m_Hierarchy;
    int m_TopNode;
    bool m_Open = false;
    TransformMarkScratch* m_Scratch = nullptr;
};

// A new block with every slot free; the interest masks come from the change
// dispatch (0 while it does not exist). Label 5 "Default".
TransformHierarchy* CreateTransformHierarchy(uint32_t capacity);
// Takes it out of the change queue and frees the block; null is ignored.
void DestroyTransformHierarchy(TransformHierarchy* hierarchy);

// The storage count: it moves whenever a block is freed and whenever a
// Transform that had a node is given another node, another block or none
// (re-parenting into another tree, a rebuilt or regrown block, handing the
// values back); pose writes, new Transforms taking their first node, freed
// slots of destroyed Transforms and re-parenting within one block (nodes keep
// their slots) leave it. Code that keeps (hierarchy, node) pairs of live
// Transforms takes them again when it differs from the count read when they
// were taken. Advanced on the main thread (structure changes run nowhere
// else), read on any thread.
uint64_t GetTransformStorageCount();
void AdvanceTransformStorageCount();

// Copies the source subtree in depth-first order into the target's free slots,
// chained; the caller reserved them. With reset: change = interest = extra
// bits and no hierarchy interest; otherwise interest and hierarchy interest
// are kept and change = (interest AND extra) OR change. Parent indices are
// left to BindTransformsToNodes.
void CopySubtreeToFreeNodes(const TransformHierarchy& source, int sourceNode, TransformHierarchy& target, int& outFirst,
                            int& outLast, uint32_t extraBits, bool reset);
// The same into slots 0 .. n - 1 of a fresh hierarchy.
void CopySubtreeToNewHierarchy(const TransformHierarchy& source, int sourceNode, TransformHierarchy& target,
                               uint32_t extraBits, bool reset);

void UnlinkNodeRun(TransformHierarchy& hierarchy, int first, int last);
void FreeNodeRun(TransformHierarchy& hierarchy, int first, int last);
void LinkNodeRunAfter(TransformHierarchy& hierarchy, int after, int first, int last);
void AddToSubtreeCounts(TransformHierarchy& hierarchy, int node, int delta);

uint32_t ComputeLocalTransformType(const TransformHierarchy& hierarchy, int node);
uint32_t ComputeTransformTypeOfScale(const Vector3f& scale);
uint32_t UpdateLocalTransformType(TransformHierarchy& hierarchy, int node);
