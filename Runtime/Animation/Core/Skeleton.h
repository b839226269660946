#pragma once

// The operations on skeletons and their poses: creation in a blob arena,
// copies, lookups by node ID, conversion between local poses (each node
// relative to its parent) and global poses (relative to the skeleton root)
// for the whole skeleton or one chain, rotations only or full transforms,
// the global rotation under negative scales, and poses as matrices.
//
// Composing a parent P with a child's local C: t = P.t + rotate(P.q, P.s * C.t),
// q = P.q * C.q, s = P.s * C.s; the inverse divides by P.s through the
// refined reciprocal, where a scale component below 1e-9 counts as 1. Full
// transforms are not renormalised; the rotation-only forms renormalise every
// product.
//
// The skeletons come from avatar data whose reader checked them (parents
// before children, parent and axes indices in range); these routines assert
// that contract. A chain walk ends at the root even when stopIndex is not an
// ancestor of index.
//
// Threading: pure functions on the records passed in; the animator jobs call
// them on their own poses. Ownership: the creators allocate from the arena
// passed in, which owns the memory; FreeWithChildArray hands a record back.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/PoseMath.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

// Count matrices of four columns, used as affine transforms (the fourth row
// is left as it comes; the identity here has the fourth column 0).
struct MatrixArray
{
    uint32_t m_Count = 0;
    OffsetPtr<math::float4x4> m_Data;
};

// Creation. A count of 0 gives an empty array; null when the arena has no
// memory.
Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, BlobAllocator& allocator);
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, BlobAllocator& allocator);
// A matrix array with the count of countSource (or count), every matrix the
// identity.
MatrixArray* CreateMatrixArray(uint32_t count, BlobAllocator& allocator);
MatrixArray* CreateMatrixArray(const SkeletonPose& countSource, BlobAllocator& allocator);
// Frees the child array of a count-plus-OffsetPtr record, then the record.
void FreeWithChildArray(SkeletonPose* pose, BlobAllocator& allocator);
void FreeWithChildArray(MatrixArray* matrices, BlobAllocator& allocator);

// Copies node count, nodes, IDs, axes count and axes into a destination that
// has room for them.
void SkeletonCopy(const Skeleton& source, Skeleton& destination);

// An avatar's records with their defaults; null when the arena has no
// memory.
Hand* AllocateHand(BlobAllocator& allocator);
AvatarConstant* AllocateAvatarConstant(BlobAllocator& allocator);
// A constant over the given records (any may be null); with a human, the
// avatar node of each human node (by node ID, -1 when none) and the human
// node of each avatar node.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* pose, SkeletonPose* defaultPose, Human* human,
                                     Skeleton* rootMotionSkeleton, SkeletonPose* rootMotionPose,
                                     int32_t rootMotionBoneIndex, const math::xform& rootMotionX,
                                     BlobAllocator& allocator);

// The first node whose ID is id, else -1.
int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id);
// indices[i] = the node of `to` with the ID of node i of `from` (or -1).
void SkeletonBuildIndexArray(int32_t* indices, const Skeleton& from, const Skeleton& to);
// inverse[k] = -1 below inverseCount, then inverse[indices[i]] = i for the
// indices that are not -1 (a later i wins).
void BuildInverseIndexMap(int32_t* inverse, const int32_t* indices, uint32_t indexCount, uint32_t inverseCount);

// The first min(source, destination) transforms.
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination);

// The names the avatar code uses for the copies.
inline void CopySkeleton(const Skeleton& source, Skeleton& destination)
{
    SkeletonCopy(source, destination);
}
inline void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination)
{
    SkeletonPoseCopy(source, destination);
}
// destination[indices[i]] = source[i] for i below count.
void SkeletonPoseCopyToIndices(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                               const int32_t* indices);
// Each source node's transform to the first destination node with its ID;
// destination nodes without a match keep theirs.
void SkeletonPoseCopyByID(const Skeleton& sourceSkeleton, const SkeletonPose& sourcePose,
                          const Skeleton& destinationSkeleton, SkeletonPose& destinationPose);

// One parent and child (inline: the pose loops run them per node).
inline math::xform ComposeXform(const math::xform& parent, const math::xform& local)
{
    const math::float4 ps = math::Load(parent.s);
    math::xform global;
    global.t = math::Store3(math::Load(parent.t) + math::QuatRotate(parent.q, ps * math::Load(local.t)));
    global.q = math::QuatMul(parent.q, local.q);
    global.s = math::Store3(ps * math::Load(local.s));
    return global;
}

inline math::xform InverseComposeXform(const math::xform& parent, const math::xform& global)
{
    const math::float4 inverseScale = math::ScaleReciprocal(math::Load(parent.s));
    const math::float4 inverseRotation = math::QuatConj(parent.q);
    math::xform local;
    local.t =
        math::Store3(inverseScale * math::QuatRotate(inverseRotation, math::Load(global.t) - math::Load(parent.t)));
    local.q = math::QuatMul(inverseRotation, global.q);
    local.s = math::Store3(inverseScale * math::Load(global.s));
    return local;
}

// Whole skeleton (local and global are distinct poses).
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
// One chain from index up to stopIndex; the global of stopIndex's parent must
// already be valid. A call with index == stopIndex updates that node only.
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t index,
                               int32_t stopIndex);
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t index,
                              int32_t stopIndex);
// Rotations only, each product renormalised.
void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                int32_t index, int32_t stopIndex);
void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t index,
                               int32_t stopIndex);

// The global rotation of a local pose's node: each ancestor's rotation
// applied in turn, the axes its scale mirrors (by sign bit, -0 counts as
// negative) flipping the running rotation first. Not renormalised.
math::float4 SkeletonPoseGetGlobalRotation(const Skeleton& skeleton, const SkeletonPose& pose, int32_t index);

// The first min(pose, matrices) entries as scaled rotation columns plus the
// translation slot.
void SkeletonPoseToMatrices(const SkeletonPose& pose, MatrixArray& matrices);
// global[i] = global[parent] * local[i] in affine form.
void MatrixArrayComputeGlobal(const Skeleton& skeleton, const MatrixArray& local, MatrixArray& global);
