/*
 * Builds skeletons, poses and matrix arrays from a blob allocator, matches nodes between skeletons
 * by ID, and converts poses between parent-relative (local) and root-relative (global) form. Nodes
 * are stored with parents before children, and -1 marks a root; the conversions rely on this, so
 * one ascending pass finds a parent's global result ready. Whole-pose versions walk the node
 * array, while the versions with an index and a stop index touch a single chain towards the root.
 * IDs link two skeletons: a search gives the index map, and that map must exist before its inverse
 * can be built.
 */
#include "Runtime/Animation/Core/Skeleton.h"

#include <cmath>

#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Core/Log/Assert.h"

using math::float4;
using math::xform;

namespace
{
// Gives the parent index, or -1 for a root, and checks the ordering the passes below depend on.
// Since a parent must have a smaller index than its child, walks up the hierarchy end and node 0
// cannot have a parent in the array.
int32_t ParentOf(const Skeleton& skeleton, int32_t index)
{
    ORVEX_ASSERT(index >= 0 && uint32_t(index) < skeleton.m_NodeCount, "node %d out of range", index);
    const int32_t parent = skeleton.m_Node[index].m_ParentId;
    ORVEX_ASSERT(parent < index, "node %d's parent %d does not precede it", index, parent);
    return parent;
}

template<class T>
void CopyElements(T* destination, const T* source, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        destination[i] = source[i];
}
} // namespace

// Nodes and IDs get the same count, so an index found in the ID array is also a node index. Axes
// have their own count, as a node need not have any. A failed allocation gives null.
Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, BlobAllocator& allocator)
{
    Skeleton* skeleton = allocator.Construct<Skeleton>();
    if (skeleton == nullptr)
        return nullptr;
    if (!BlobArray::Allocate(&allocator, skeleton->m_NodeCount, skeleton->m_Node, nodeCount) ||
        !BlobArray::Allocate(&allocator, skeleton->m_IDCount, skeleton->m_ID, nodeCount) ||
        !BlobArray::Allocate(&allocator, skeleton->m_AxesCount, skeleton->m_AxesArray, axesCount))
        return nullptr;
    return skeleton;
}

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, BlobAllocator& allocator)
{
    SkeletonPose* pose = allocator.Construct<SkeletonPose>();
    if (pose == nullptr || !BlobArray::Allocate(&allocator, pose->m_Count, pose->m_X, skeleton.m_NodeCount))
        return nullptr;
    return pose;
}

// Starts the matrices as identity transforms. The fourth lane is 0 even in the translation column,
// because MatrixArrayComputeGlobal treats the bottom row as implied and does not read it from the
// local matrices.
MatrixArray* CreateMatrixArray(uint32_t count, BlobAllocator& allocator)
{
    MatrixArray* matrices = allocator.Construct<MatrixArray>();
    if (matrices == nullptr || !BlobArray::Allocate(&allocator, matrices->m_Count, matrices->m_Data, count))
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        math::float4x4& m = matrices->m_Data[i];
        m.c[0] = float4(1.0f, 0.0f, 0.0f, 0.0f);
        m.c[1] = float4(0.0f, 1.0f, 0.0f, 0.0f);
        m.c[2] = float4(0.0f, 0.0f, 1.0f, 0.0f);
        m.c[3] = float4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return matrices;
}

MatrixArray* CreateMatrixArray(const SkeletonPose& countSource, BlobAllocator& allocator)
{
    return CreateMatrixArray(countSource.m_Count, allocator);
}

// A null pose is accepted and does nothing. The array's address has to be fetched from the pose
// before the pose is released.
void FreeWithChildArray(SkeletonPose* pose, BlobAllocator& allocator)
{
    if (pose != nullptr)
        allocator.FreeWithChildArray(pose, pose->m_X.Get());
}

void FreeWithChildArray(MatrixArray* matrices, BlobAllocator& allocator)
{
    if (matrices != nullptr)
        allocator.FreeWithChildArray(matrices, matrices->m_Data.Get());
}

// Copies into arrays the destination already has; nothing is allocated. The destination's counts
// become the source's, so a larger destination reports the smaller size afterwards.
void SkeletonCopy(const Skeleton& source, Skeleton& destination)
{
    ORVEX_ASSERT(destination.m_NodeCount >= source.m_NodeCount && destination.m_AxesCount >= source.m_AxesCount);
    destination.m_NodeCount = source.m_NodeCount;
    destination.m_IDCount = source.m_IDCount;
    destination.m_AxesCount = source.m_AxesCount;
    CopyElements(destination.m_Node.Get(), source.m_Node.Get(), source.m_NodeCount);
    CopyElements(destination.m_ID.Get(), source.m_ID.Get(), source.m_IDCount);
    CopyElements(destination.m_AxesArray.Get(), source.m_AxesArray.Get(), source.m_AxesCount);
}

Hand* AllocateHand(BlobAllocator& allocator)
{
    return allocator.Construct<Hand>();
}

AvatarConstant* AllocateAvatarConstant(BlobAllocator& allocator)
{
    return allocator.Construct<AvatarConstant>();
}

// Stores the given pointers without copying what they point to, then builds the maps between human
// and avatar nodes. With human IDs {7, 9} and avatar IDs {5, 9, 7}, the forward map is {2, 1} and
// the reverse map {-1, 1, 0}.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* pose, SkeletonPose* defaultPose, Human* human,
                                     Skeleton* rootMotionSkeleton, SkeletonPose* rootMotionPose,
                                     int32_t rootMotionBoneIndex, const xform& rootMotionX, BlobAllocator& allocator)
{
    AvatarConstant* avatar = AllocateAvatarConstant(allocator);
    if (avatar == nullptr)
        return nullptr;
    avatar->m_AvatarSkeleton.Set(skeleton);
    avatar->m_AvatarSkeletonPose.Set(pose);
    avatar->m_DefaultPose.Set(defaultPose);
    avatar->m_Human.Set(human);
    avatar->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    avatar->m_RootMotionSkeletonPose.Set(rootMotionPose);
    avatar->m_RootMotionBoneIndex = rootMotionBoneIndex;
    avatar->m_RootMotionBoneX = rootMotionX;
    // Without both skeletons there is nothing to match, so the avatar is returned as complete with
    // its index arrays unallocated.
    const Skeleton* body = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    if (body == nullptr || skeleton == nullptr)
        return avatar;
    if (!BlobArray::Allocate(&allocator, avatar->m_HumanSkeletonIndexCount, avatar->m_HumanSkeletonIndexArray,
                             body->m_NodeCount) ||
        !BlobArray::Allocate(&allocator, avatar->m_HumanSkeletonReverseIndexCount,
                             avatar->m_HumanSkeletonReverseIndexArray, skeleton->m_NodeCount))
        return nullptr;
    // The forward map is filled first because the inverse is derived from it. It writes one entry
    // per ID into an array sized by node count, so the body's two counts must agree.
    SkeletonBuildIndexArray(avatar->m_HumanSkeletonIndexArray.Get(), *body, *skeleton);
    BuildInverseIndexMap(avatar->m_HumanSkeletonReverseIndexArray.Get(), avatar->m_HumanSkeletonIndexArray.Get(),
                         body->m_NodeCount, skeleton->m_NodeCount);
    return avatar;
}

// Linear search; with duplicate IDs the lowest index wins.
int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id)
{
    for (uint32_t i = 0; i < skeleton.m_IDCount; ++i)
        if (skeleton.m_ID[i] == id)
            return int32_t(i);
    return -1;
}

// The output needs room for all of the source skeleton's IDs. An ID absent from the target yields
// -1, which callers must skip before indexing.
void SkeletonBuildIndexArray(int32_t* indices, const Skeleton& from, const Skeleton& to)
{
    for (uint32_t i = 0; i < from.m_IDCount; ++i)
        indices[i] = SkeletonFindNode(to, from.m_ID[i]);
}

// Entries that nothing maps to stay -1. If two entries name the same target, the later one wins:
// {2, 2} with an inverse count of 3 gives {-1, -1, 1}.
void BuildInverseIndexMap(int32_t* inverse, const int32_t* indices, uint32_t indexCount, uint32_t inverseCount)
{
    for (uint32_t k = 0; k < inverseCount; ++k)
        inverse[k] = -1;
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        if (indices[i] == -1)
            continue;
        ORVEX_ASSERT(indices[i] >= 0 && uint32_t(indices[i]) < inverseCount);
        inverse[indices[i]] = int32_t(i);
    }
}

// Copies the shorter of the two lengths; further destination entries keep their values.
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    CopyElements(destination.m_X.Get(), source.m_X.Get(),
                 source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count);
}

// Scatters the first count source entries. Unlike the maps from SkeletonBuildIndexArray, the
// indices here must not contain -1.
void SkeletonPoseCopyToIndices(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                               const int32_t* indices)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        ORVEX_ASSERT(indices[i] >= 0 && uint32_t(indices[i]) < destination.m_Count);
        destination.m_X[indices[i]] = source.m_X[i];
    }
}

// Nodes without a counterpart are skipped, so destination nodes that receive nothing keep their
// earlier transforms. Transforms are copied unchanged, without allowing for differing parents.
void SkeletonPoseCopyByID(const Skeleton& sourceSkeleton, const SkeletonPose& sourcePose,
                          const Skeleton& destinationSkeleton, SkeletonPose& destinationPose)
{
    for (uint32_t i = 0; i < sourceSkeleton.m_IDCount && i < sourcePose.m_Count; ++i)
    {
        const int32_t target = SkeletonFindNode(destinationSkeleton, sourceSkeleton.m_ID[i]);
        if (target != -1 && uint32_t(target) < destinationPose.m_Count)
            destinationPose.m_X[target] = sourcePose.m_X[i];
    }
}

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    const uint32_t count = skeleton.m_NodeCount;
    ORVEX_ASSERT(local.m_Count >= count && global.m_Count >= count);
    if (count == 0)
        return;
    const xform* in = local.m_X.Get();
    xform* out = global.m_X.Get();
    out[0] = in[0];
    // A second root below node 0 takes its transform as it is.
    for (uint32_t i = 1; i < count; ++i)
    {
        const int32_t parent = ParentOf(skeleton, int32_t(i));
        out[i] = parent == -1 ? in[i] : ComposeXform(out[parent], in[i]);
    }
}

// Both operands come from the global pose, so the output must be a separate pose: in place, a
// parent other than node 0 would already have been overwritten with its local transform.
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    const uint32_t count = skeleton.m_NodeCount;
    ORVEX_ASSERT(local.m_Count >= count && global.m_Count >= count);
    if (count == 0)
        return;
    const xform* in = global.m_X.Get();
    xform* out = local.m_X.Get();
    for (uint32_t i = 1; i < count; ++i)
    {
        const int32_t parent = ParentOf(skeleton, int32_t(i));
        out[i] = parent == -1 ? in[i] : InverseComposeXform(in[parent], in[i]);
    }
    out[0] = in[0];
}

// Recurses up to stopIndex or a root, then composes on the way back down. The stop node is itself
// recomputed, so its parent's global transform must already be valid. In a chain 0-1-2-3 with
// index 3 and stop 2, nodes 2 and 3 are written and global 1 is read.
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t index,
                               int32_t stopIndex)
{
    const int32_t parent = ParentOf(skeleton, index);
    if (parent == -1)
    {
        global.m_X[index] = local.m_X[index];
        return;
    }
    if (index != stopIndex)
        SkeletonPoseComputeGlobal(skeleton, local, global, parent, stopIndex);
    global.m_X[index] = ComposeXform(global.m_X[parent], local.m_X[index]);
}

// Walks upwards from index and includes stopIndex; a stop node that is not on the chain means
// walking to the root. A child is finished before its parent is written, so its parent's global
// value is still intact when needed.
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t index,
                              int32_t stopIndex)
{
    for (int32_t node = index;;)
    {
        const int32_t parent = ParentOf(skeleton, node);
        if (parent == -1)
        {
            local.m_X[node] = global.m_X[node];
            return;
        }
        local.m_X[node] = InverseComposeXform(global.m_X[parent], global.m_X[node]);
        if (node == stopIndex)
            return;
        node = parent;
    }
}

// The chain walk for rotations alone; translation and scale in the global pose are left as they
// were. Normalising each product keeps rounding errors from building up along the chain.
void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                int32_t index, int32_t stopIndex)
{
    const int32_t parent = ParentOf(skeleton, index);
    if (parent == -1)
    {
        global.m_X[index].q = local.m_X[index].q;
        return;
    }
    if (index != stopIndex)
        SkeletonPoseComputeGlobalQ(skeleton, local, global, parent, stopIndex);
    global.m_X[index].q = math::Normalize4(math::QuatMul(global.m_X[parent].q, local.m_X[index].q));
}

void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    const uint32_t count = skeleton.m_NodeCount;
    if (count == 0)
        return;
    // Runs from the last node down so that children read their parent's global rotation before it
    // is replaced, which lets both arguments be the same pose. The empty check above keeps the
    // unsigned count - 1 from wrapping.
    for (uint32_t i = count - 1; i >= 1; --i)
    {
        // A second root below node 0 keeps its global rotation rather than
        // reading before the pose.
        const int32_t parent = ParentOf(skeleton, int32_t(i));
        local.m_X[i].q = parent == -1
                             ? global.m_X[i].q
                             : math::Normalize4(math::QuatMul(math::QuatConj(global.m_X[parent].q), global.m_X[i].q));
    }
    local.m_X[0].q = global.m_X[0].q;
}

void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t index,
                               int32_t stopIndex)
{
    for (int32_t node = index;;)
    {
        const int32_t parent = ParentOf(skeleton, node);
        if (parent == -1)
        {
            local.m_X[node].q = global.m_X[node].q;
            return;
        }
        // The conjugate stands in for the inverse, which holds for unit quaternions, so the global
        // rotations must be normalised.
        local.m_X[node].q = math::Normalize4(math::QuatMul(math::QuatConj(global.m_X[parent].q), global.m_X[node].q));
        if (node == stopIndex)
            return;
        node = parent;
    }
}

// Accumulates the rotation from a local pose without needing a global one. Each ancestor's scale
// signs are applied before its rotation, since a mirroring scale reverses the sense of some turns
// below it. The node's own scale plays no part.
float4 SkeletonPoseGetGlobalRotation(const Skeleton& skeleton, const SkeletonPose& pose, int32_t index)
{
    float4 r = pose.m_X[index].q;
    for (int32_t a = ParentOf(skeleton, index); a != -1; a = ParentOf(skeleton, a))
    {
        // Mirroring a rotation flips a quaternion component when the signs of the other two axes
        // differ. A scale of (-1, 1, 1) turns (x, y, z, w) into (x, -y, -z, w); three negative
        // signs cancel out and change nothing. Scale magnitudes are ignored, and signbit counts -0
        // as negative.
        const math::float3& s = pose.m_X[a].s;
        const bool nx = std::signbit(s.x), ny = std::signbit(s.y), nz = std::signbit(s.z);
        if (ny != nz)
            r.x = -r.x;
        if (nx != nz)
            r.y = -r.y;
        if (nx != ny)
            r.z = -r.z;
        r = math::QuatMul(pose.m_X[a].q, r);
    }
    return r;
}

// Scaling the columns, not the rows, makes the matrix apply scale first, then rotation, then
// translation. The shorter of the two counts is converted.
void SkeletonPoseToMatrices(const SkeletonPose& pose, MatrixArray& matrices)
{
    const uint32_t count = pose.m_Count < matrices.m_Count ? pose.m_Count : matrices.m_Count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const xform& x = pose.m_X[i];
        math::float4x4& m = matrices.m_Data[i];
        math::QuatToColumns(x.q, m.c[0], m.c[1], m.c[2]);
        m.c[0] = m.c[0] * x.s.x;
        m.c[1] = m.c[1] * x.s.y;
        m.c[2] = m.c[2] * x.s.z;
        m.c[3] = math::Load(x.t);
    }
}

// Multiplies affine matrices down the hierarchy, using the same parent-first order as the pose
// version.
void MatrixArrayComputeGlobal(const Skeleton& skeleton, const MatrixArray& local, MatrixArray& global)
{
    const uint32_t count = skeleton.m_NodeCount;
    ORVEX_ASSERT(local.m_Count >= count && global.m_Count >= count);
    if (count == 0)
        return;
    global.m_Data[0] = local.m_Data[0];
    for (uint32_t i = 1; i < count; ++i)
    {
        const int32_t parent = ParentOf(skeleton, int32_t(i));
        if (parent == -1)
        {
            global.m_Data[i] = local.m_Data[i];
            continue;
        }
        const math::float4x4& m = global.m_Data[parent];
        const math::float4x4& l = local.m_Data[i];
        math::float4x4& g = global.m_Data[i];
        // The first three columns are directions, so the parent's translation is left out; it is
        // added to the fourth alone. A parent scaled by 2 at x = 1 puts a child at local x = 3 at
        // 2 * 3 + 1 = 7.
        for (int j = 0; j < 3; ++j)
            g.c[j] = m.c[0] * l.c[j].x + m.c[1] * l.c[j].y + m.c[2] * l.c[j].z;
        g.c[3] = m.c[0] * l.c[3].x + m.c[1] * l.c[3].y + m.c[2] * l.c[3].z + m.c[3];
    }
}
