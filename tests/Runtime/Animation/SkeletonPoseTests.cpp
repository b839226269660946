/*
 * Checks skeleton and pose records: their defaults, ID lookups, index maps, the copy forms, and
 * the conversion between local and global transforms, as full transforms, as rotations alone and
 * as matrices. The random tests use fixed seeds and take the whole-skeleton forms as the reference
 * for the forms that update just the chain from one node up to a stop node. Poses are filled with
 * recognisable garbage first, so a node written by mistake, or a stale parent read by mistake,
 * shows in the comparison. Chain results are compared byte for byte or exactly, while round trips
 * through products and inverses get a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Animation/Core/Skeleton.h"
#include "tests/Runtime/Animation/SkeletonTestSupport.h"

using math::float3;
using math::float4;
using math::xform;
using skeletontest::ExpectNear;
using skeletontest::MakeSkeleton;

namespace
{
// A random valid skeleton: parents before children.
std::vector<int32_t> RandomParents(std::mt19937& random, uint32_t count)
{
    // Node 0 stays the root, and node i draws its parent from 0 to i - 1, so one ascending pass
    // meets each parent before its children.
    std::vector<int32_t> parents(count, -1);
    for (uint32_t i = 1; i < count; ++i)
        parents[i] = int32_t(std::uniform_int_distribution<uint32_t>(0, i - 1)(random));
    return parents;
}

// Random transforms; with `zeroScales` some scale components are 0 or -0.
void FillRandomPose(std::mt19937& random, SkeletonPose& pose, bool zeroScales)
{
    std::uniform_real_distribution<float> position(-2.0f, 2.0f);
    std::uniform_real_distribution<float> magnitude(0.5f, 2.0f);
    std::uniform_int_distribution<int> choice(0, 9);
    auto scale = [&]()
    {
        // Out of ten picks, 0 to 3 give a negative scale. With zeroScales, pick 0 becomes 0 and
        // pick 1 becomes -0, leaving two negative picks and six positive ones. Magnitudes start at
        // 0.5, so the other scales can be divided out again without a large loss of precision.
        const int pick = choice(random);
        if (zeroScales && pick == 0)
            return 0.0f;
        if (zeroScales && pick == 1)
            return -0.0f;
        return pick < 4 ? -magnitude(random) : magnitude(random);
    };
    for (uint32_t i = 0; i < pose.m_Count; ++i)
    {
        xform& x = pose.m_X[i];
        x.t = float3(position(random), position(random), position(random));
        x.q = skeletontest::ToFloat4(skeletontest::RandomRotation(random));
        x.s = float3(scale(), scale(), scale());
    }
}

bool SameBytes(const xform& a, const xform& b)
{
    // Stricter than ==, which would take 0 and -0 for equal; the chain forms are expected to
    // repeat the whole forms to the bit.
    return std::memcmp(&a, &b, sizeof(xform)) == 0;
}

// Whether node is on the walk from index up to stop (inclusive) or the root.
bool IsOnChain(const Skeleton& skeleton, int32_t index, int32_t stop, int32_t node)
{
    for (int32_t at = index; at != -1; at = skeleton.m_Node[at].m_ParentId)
    {
        // The node is tested before the stop, which makes the stop inclusive. With parents {-1, 0,
        // 1, 2}, index 2 and stop 1, nodes 2 and 1 are on the chain and 0 and 3 are not. A stop
        // that is no ancestor of index is not met, and the walk runs up to the root.
        if (at == node)
            return true;
        if (at == stop)
            return false;
    }
    return false;
}

void FillGarbage(SkeletonPose& pose)
{
    for (uint32_t i = 0; i < pose.m_Count; ++i)
    {
        // Far outside the -2 to 2 range of the random positions, so leftovers are easy to
        // recognise. The rotation still has unit length, as 4 * 0.25 = 1.
        pose.m_X[i].t = float3(91.0f, 92.0f, 93.0f);
        pose.m_X[i].q = float4(0.5f, 0.5f, 0.5f, 0.5f);
        pose.m_X[i].s = float3(7.0f, 7.0f, 7.0f);
    }
}
} // namespace

TEST(SkeletonPose, CreatedRecordsHoldTheirDefaults)
{
    ChainedBlobAllocator arena;
    Skeleton* skeleton = CreateSkeleton(3, 2, arena);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->m_NodeCount, 3u);
    EXPECT_EQ(skeleton->m_IDCount, 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(skeleton->m_Node[i].m_ParentId, -1);
        EXPECT_EQ(skeleton->m_Node[i].m_AxesId, -1);
        EXPECT_EQ(skeleton->m_ID[i], 0u);
    }
    const Axes& axes = skeleton->m_AxesArray[1];
    EXPECT_EQ(axes.m_PreQ, float4(0, 0, 0, 1));
    EXPECT_EQ(axes.m_PostQ, float4(0, 0, 0, 1));
    EXPECT_EQ(axes.m_Sgn, float3(1, 1, 1));
    // The default limit is an inverted range, with its minimum above its maximum.
    EXPECT_EQ(axes.m_Limit.m_Min, float3(1, 1, 1));
    EXPECT_EQ(axes.m_Limit.m_Max, float3(-1, -1, -1));
    EXPECT_EQ(axes.m_Length, 1.0f);
    EXPECT_EQ(axes.m_Type, 3u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(skeleton->m_AxesArray.Get()) % 16, 0u);

    SkeletonPose* pose = CreateSkeletonPose(*skeleton, arena);
    ASSERT_EQ(pose->m_Count, 3u);
    EXPECT_EQ(pose->m_X[2], xform());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pose->m_X.Get()) % 16, 0u);

    MatrixArray* matrices = CreateMatrixArray(*pose, arena);
    ASSERT_EQ(matrices->m_Count, 3u);
    const math::float4x4& m = matrices->m_Data[1];
    EXPECT_EQ(m.c[0], float4(1, 0, 0, 0));
    EXPECT_EQ(m.c[1], float4(0, 1, 0, 0));
    EXPECT_EQ(m.c[2], float4(0, 0, 1, 0));
    // The fourth column ends in 0, not 1: the matrices are affine, and their last row is not the
    // usual (0, 0, 0, 1).
    EXPECT_EQ(m.c[3], float4(0, 0, 0, 0));

    Skeleton* empty = CreateSkeleton(0, 0, arena);
    // Zero counts leave the pointers null instead of pointing at empty blocks.
    EXPECT_TRUE(empty->m_Node.IsNull() && empty->m_ID.IsNull() && empty->m_AxesArray.IsNull());
    FreeWithChildArray(pose, arena);
    // A null pose is accepted; the cast gives the bare nullptr a record type.
    FreeWithChildArray(static_cast<SkeletonPose*>(nullptr), arena);
}

TEST(SkeletonPose, LookupsAndIndexMaps)
{
    ChainedBlobAllocator arena;
    Skeleton* from = MakeSkeleton(arena, {-1, 0, 1, 1});
    Skeleton* to = MakeSkeleton(arena, {-1, 0, 0});
    // to's IDs: 102, 7 (shared with nobody), 100.
    to->m_ID[0] = 102;
    to->m_ID[1] = 7;
    to->m_ID[2] = 100;
    EXPECT_EQ(SkeletonFindNode(*to, 100), 2);
    EXPECT_EQ(SkeletonFindNode(*to, 101), -1);

    int32_t indices[4];
    SkeletonBuildIndexArray(indices, *from, *to);
    // One slot for each node of from, whose IDs run from 100 to 103: 100 is node 2 of to, 102 is
    // node 0, and 101 and 103 are not there, which gives -1.
    EXPECT_EQ(std::vector<int32_t>(indices, indices + 4), (std::vector<int32_t>{2, -1, 0, -1}));

    // A later index wins; -1 entries are skipped.
    const int32_t map[] = {1, -1, 3, 1};
    // Filled with 9 so that a slot left unwritten shows; targets that no entry names must become
    // -1. Entries 0 and 3 of the map both name slot 1, which therefore ends as 3, and entry 2
    // names slot 3.
    int32_t inverse[5] = {9, 9, 9, 9, 9};
    BuildInverseIndexMap(inverse, map, 4, 5);
    EXPECT_EQ(std::vector<int32_t>(inverse, inverse + 5), (std::vector<int32_t>{-1, 3, -1, 2, -1}));

    // The copy needs a destination already made with the same number of nodes.
    Skeleton* copy = CreateSkeleton(4, 0, arena);
    SkeletonCopy(*from, *copy);
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(copy->m_Node[i].m_ParentId, from->m_Node[i].m_ParentId);
        EXPECT_EQ(copy->m_ID[i], from->m_ID[i]);
    }
}

TEST(SkeletonPose, CopiesTakeTheSmallerCountTheirIndicesOrMatchingIDs)
{
    std::mt19937 random(3);
    ChainedBlobAllocator arena;
    Skeleton* ten = MakeSkeleton(arena, RandomParents(random, 10));
    Skeleton* seven = MakeSkeleton(arena, RandomParents(random, 7));
    SkeletonPose* source = CreateSkeletonPose(*ten, arena);
    SkeletonPose* destination = CreateSkeletonPose(*seven, arena);
    FillRandomPose(random, *source, false);
    SkeletonPoseCopy(*source, *destination);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_TRUE(SameBytes(destination->m_X[i], source->m_X[i]));

    // Back the other way only the first 7 of 10 change.
    SkeletonPose* large = CreateSkeletonPose(*ten, arena);
    SkeletonPoseCopy(*destination, *large);
    EXPECT_TRUE(SameBytes(large->m_X[6], source->m_X[6]));
    // Nodes 7 to 9 have no counterpart in the smaller pose and keep their default transform.
    EXPECT_EQ(large->m_X[7], xform());

    const int32_t indices[] = {9, 0, 4};
    SkeletonPose* scattered = CreateSkeletonPose(*ten, arena);
    // The indices address the destination: source node i lands in indices[i], so 0 goes to 9, 1 to
    // 0 and 2 to 4.
    SkeletonPoseCopyToIndices(*source, *scattered, 3, indices);
    EXPECT_TRUE(SameBytes(scattered->m_X[9], source->m_X[0]));
    EXPECT_TRUE(SameBytes(scattered->m_X[0], source->m_X[1]));
    EXPECT_TRUE(SameBytes(scattered->m_X[4], source->m_X[2]));
    EXPECT_EQ(scattered->m_X[1], xform());

    // By ID: destination node 1 has no source match and keeps its transform.
    seven->m_ID[0] = 105;
    seven->m_ID[1] = 999;
    seven->m_ID[2] = 100;
    FillGarbage(*destination);
    // Copied by value, because the pose itself is about to be written.
    const xform untouched = destination->m_X[1];
    SkeletonPoseCopyByID(*ten, *source, *seven, *destination);
    EXPECT_TRUE(SameBytes(destination->m_X[0], source->m_X[5]));
    EXPECT_TRUE(SameBytes(destination->m_X[2], source->m_X[0]));
    EXPECT_TRUE(SameBytes(destination->m_X[1], untouched));
    // IDs 103..106 of destination nodes 3..6 match source nodes 3..6.
    EXPECT_TRUE(SameBytes(destination->m_X[3], source->m_X[3]));
}

// Random valid skeletons: compose then inverse-compose reproduces the local
// pose; the chain forms give exactly what the whole-skeleton forms give on
// the chain and leave the rest alone.
TEST(SkeletonPose, RandomSkeletonsRoundTripAndChainsAgreeWithTheWholeForms)
{
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round)
    {
        ChainedBlobAllocator arena;
        const uint32_t count = std::uniform_int_distribution<uint32_t>(1, 24)(random);
        // Odd rounds contain zero scales. A zero scale can't be undone, so those rounds skip the
        // round-trip check but still compare the chain forms with the whole forms.
        const bool zeroScales = round % 2 == 1;
        Skeleton* skeleton = MakeSkeleton(arena, RandomParents(random, count));
        SkeletonPose* local = CreateSkeletonPose(*skeleton, arena);
        SkeletonPose* global = CreateSkeletonPose(*skeleton, arena);
        SkeletonPose* back = CreateSkeletonPose(*skeleton, arena);
        FillRandomPose(random, *local, zeroScales);
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);
        SkeletonPoseComputeLocal(*skeleton, *global, *back);
        if (!zeroScales)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                ExpectNear(back->m_X[i].t, local->m_X[i].t, 2e-3f);
                ExpectNear(back->m_X[i].q, local->m_X[i].q, 2e-4f);
                ExpectNear(back->m_X[i].s, local->m_X[i].s, 1e-4f);
            }
        }

        const int32_t index = int32_t(std::uniform_int_distribution<uint32_t>(0, count - 1)(random));
        // The stop node: an ancestor, the node itself or any node at all.
        const int32_t stop = int32_t(std::uniform_int_distribution<uint32_t>(0, count - 1)(random));
        SkeletonPose* chain = CreateSkeletonPose(*skeleton, arena);
        FillGarbage(*chain);
        // The global of the stop node's parent must be valid beforehand.
        const int32_t stopParent = skeleton->m_Node[stop].m_ParentId;
        // A chain that starts at stop composes it with the global of its parent, which is garbage
        // in this pose until it is seeded. The -2 matches no node, so the test asks whether stop
        // lies anywhere between index and the root. If it doesn't, the walk begins at a root and
        // needs no seed.
        if (stopParent != -1 && IsOnChain(*skeleton, index, -2, stop))
            chain->m_X[stopParent] = global->m_X[stopParent];
        // The chain's nodes equal the whole form's result, the rest keep what
        // they held.
        auto expectChain = [&](SkeletonPose& result, const SkeletonPose& whole, const std::vector<xform>& saved)
        {
            for (int32_t i = 0; i < int32_t(count); ++i)
            {
                const xform& wanted = IsOnChain(*skeleton, index, stop, i) ? whole.m_X[i] : saved[i];
                EXPECT_TRUE(SameBytes(result.m_X[i], wanted)) << "round " << round << " node " << i;
            }
        };
        // Taken after the seeding, so the seeded parent counts among the nodes that must stay as
        // they are.
        std::vector<xform> saved(chain->m_X.Get(), chain->m_X.Get() + count);
        SkeletonPoseComputeGlobal(*skeleton, *local, *chain, index, stop);
        expectChain(*chain, *global, saved);

        SkeletonPose* chainLocal = CreateSkeletonPose(*skeleton, arena);
        FillGarbage(*chainLocal);
        saved.assign(chainLocal->m_X.Get(), chainLocal->m_X.Get() + count);
        SkeletonPoseComputeLocal(*skeleton, *global, *chainLocal, index, stop);
        // Compared with back, not with the original local pose: only the whole inverse form gives
        // the same rounding and the same treatment of zero scales. The global pose is complete
        // here, so no parent has to be seeded.
        expectChain(*chainLocal, *back, saved);
    }
}

TEST(SkeletonPose, ChainWithIndexEqualToStopUpdatesThatNodeOnly)
{
    ChainedBlobAllocator arena;
    Skeleton* skeleton = MakeSkeleton(arena, {-1, 0, 1, 2});
    SkeletonPose* local = CreateSkeletonPose(*skeleton, arena);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, arena);
    for (uint32_t i = 0; i < 4; ++i)
        local->m_X[i].t = float3(1.0f, 0.0f, 0.0f);
    FillGarbage(*global);
    // The parent's global is put to identity and must be read as it stands. Node 2 then lands at x
    // = 1; had its ancestors been recomputed from the local pose, it would be at x = 3.
    global->m_X[1] = xform();
    SkeletonPoseComputeGlobal(*skeleton, *local, *global, 2, 2);
    EXPECT_EQ(global->m_X[2].t, float3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(global->m_X[1], xform());
    // Node 3 is a child of the updated node and is not refreshed: a chain update reaches upwards
    // only, so globals below index go stale.
    EXPECT_EQ(global->m_X[3].t, float3(91.0f, 92.0f, 93.0f));
    EXPECT_EQ(global->m_X[0].t, float3(91.0f, 92.0f, 93.0f));
}

// A global scale component of 0 is taken as 1 when a child's local
// transform is recovered.
TEST(SkeletonPose, ZeroParentScaleComponentCountsAsOneInTheInverse)
{
    xform parent;
    parent.t = float3(1.0f, 2.0f, 3.0f);
    parent.q = skeletontest::ToFloat4(skeletontest::AxisAngle(0, 0, 1, M_PI / 2));
    parent.s = float3(0.0f, 2.0f, -0.0f);
    xform global;
    global.t = float3(1.0f, 5.0f, 7.0f);
    global.s = float3(3.0f, 4.0f, 5.0f);
    // The offset (0, 3, 4) is rotated back and divided by the parent scale, read as (1, 2, 1). The
    // scale becomes (3 / 1, 4 / 2, 5 / 1) = (3, 2, 5). Without the substitution, x and z would be
    // divided by zero.
    const xform local = InverseComposeXform(parent, global);
    // conj(90 deg about z) takes (0, 3, 4) to (3, 0, 4).
    ExpectNear(local.t, float3(3.0f, 0.0f, 4.0f), 1e-5f);
    ExpectNear(local.s, float3(3.0f, 2.0f, 5.0f), 1e-5f);
    EXPECT_TRUE(std::isfinite(local.t.x) && std::isfinite(local.s.z));
}

TEST(SkeletonPose, RotationOnlyFormsRenormaliseAndRoundTrip)
{
    std::mt19937 random(5);
    ChainedBlobAllocator arena;
    Skeleton* skeleton = MakeSkeleton(arena, RandomParents(random, 12));
    SkeletonPose* local = CreateSkeletonPose(*skeleton, arena);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, arena);
    SkeletonPose* back = CreateSkeletonPose(*skeleton, arena);
    FillRandomPose(random, *local, false);
    // Slightly off unit length: the products come back renormalised.
    for (uint32_t i = 0; i < 12; ++i)
        local->m_X[i].q = local->m_X[i].q * 1.01f;
    for (int32_t i = 0; i < 12; ++i)
        SkeletonPoseComputeGlobalQ(*skeleton, *local, *global, i, i == 0 ? 0 : skeleton->m_Node[i].m_ParentId);
    SkeletonPoseComputeLocalQ(*skeleton, *global, *back);
    for (int32_t i = 1; i < 12; ++i)
    {
        const float4 q = global->m_X[i].q;
        EXPECT_NEAR(math::Dot4(q, q), 1.0f, 1e-5f);
        ExpectNear(back->m_X[i].q, math::Normalize4(local->m_X[i].q), 1e-4f);
        // Translations and scales are not touched.
        EXPECT_EQ(global->m_X[i].t, float3());
    }
    EXPECT_EQ(back->m_X[0].q, global->m_X[0].q);

    SkeletonPose* chain = CreateSkeletonPose(*skeleton, arena);
    SkeletonPoseComputeLocalQ(*skeleton, *global, *chain, 11, 0);
    // Walks from node 11 to the root, which are the nodes the chain call had to write, and expects
    // exactly what the whole form gave.
    for (int32_t at = 11; at != -1; at = skeleton->m_Node[at].m_ParentId)
        EXPECT_EQ(chain->m_X[at].q, back->m_X[at].q);
}

// Ancestors' mirrored axes flip the running rotation (sign bits, so -0
// counts as negative) before their rotation is applied.
TEST(SkeletonPose, GlobalRotationHonoursNegativeScales)
{
    struct Case
    {
        float3 scale;
        float flipX, flipY, flipZ;
    };
    // Each flip is the product of the signs of the other two scale components: a negative x alone
    // flips y and z, two negatives flip their own two axes, and three cancel out. Size doesn't
    // matter, and +0 counts as positive.
    const Case cases[] = {
        {float3(-1.0f, 1.0f, 1.0f), 1.0f, -1.0f, -1.0f}, {float3(1.0f, -0.0f, 1.0f), -1.0f, 1.0f, -1.0f},
        {float3(-0.0f, 1.0f, 1.0f), 1.0f, -1.0f, -1.0f}, {float3(-1.0f, -1.0f, 1.0f), -1.0f, -1.0f, 1.0f},
        {float3(-2.0f, -1.0f, -3.0f), 1.0f, 1.0f, 1.0f}, {float3(2.0f, 1.0f, 0.0f), 1.0f, 1.0f, 1.0f},
    };
    ChainedBlobAllocator arena;
    Skeleton* skeleton = MakeSkeleton(arena, {-1, 0});
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, arena);
    const skeletontest::Quat parent = skeletontest::AxisAngle(1, 2, 3, 0.7);
    const skeletontest::Quat child = skeletontest::AxisAngle(-1, 0.5, 2, 1.1);
    pose->m_X[0].q = skeletontest::ToFloat4(parent);
    pose->m_X[1].q = skeletontest::ToFloat4(child);
    for (const Case& c : cases)
    {
        pose->m_X[0].s = c.scale;
        // The w part keeps its sign. The flipped child stands on the right of the product, so the
        // mirroring acts before the parent's rotation.
        const skeletontest::Quat flipped{child.x * c.flipX, child.y * c.flipY, child.z * c.flipZ, child.w};
        const float4 expected = skeletontest::ToFloat4(skeletontest::Mul(parent, flipped));
        ExpectNear(SkeletonPoseGetGlobalRotation(*skeleton, *pose, 1), expected, 1e-6f);
    }
    // Node 0 has no ancestors, so its rotation comes back unchanged; its own scale plays no part.
    EXPECT_EQ(SkeletonPoseGetGlobalRotation(*skeleton, *pose, 0), pose->m_X[0].q);
}

// Matrices composed in affine form agree with the poses composed as
// transforms (uniform scales, where the two are the same thing).
TEST(SkeletonPose, MatricesComposeLikeThePoses)
{
    std::mt19937 random(8);
    ChainedBlobAllocator arena;
    Skeleton* skeleton = MakeSkeleton(arena, RandomParents(random, 9));
    SkeletonPose* local = CreateSkeletonPose(*skeleton, arena);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, arena);
    FillRandomPose(random, *local, false);
    for (uint32_t i = 0; i < 9; ++i)
    {
        // One positive value for all three axes: with unequal scales a product of matrices can
        // contain shear, which a translation, rotation and scale can't express, and the two
        // results would differ.
        const float s = std::fabs(local->m_X[i].s.x);
        local->m_X[i].s = float3(s, s, s);
    }
    SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    // The pose passed here sets the number of matrices; their contents are computed by the calls
    // below.
    MatrixArray* localMatrices = CreateMatrixArray(*local, arena);
    MatrixArray* globalMatrices = CreateMatrixArray(*local, arena);
    MatrixArray* expected = CreateMatrixArray(*local, arena);
    SkeletonPoseToMatrices(*local, *localMatrices);
    MatrixArrayComputeGlobal(*skeleton, *localMatrices, *globalMatrices);
    SkeletonPoseToMatrices(*global, *expected);
    for (uint32_t i = 0; i < 9; ++i)
        for (int c = 0; c < 4; ++c)
            ExpectNear(globalMatrices->m_Data[i].c[c], expected->m_Data[i].c[c], 2e-4f);

    // One transform by hand: 90 degrees about z, scale (2, 3, 4), t (5, 6, 7).
    SkeletonPose* one = CreateSkeletonPose(*skeleton, arena);
    one->m_X[0].q = skeletontest::ToFloat4(skeletontest::AxisAngle(0, 0, 1, M_PI / 2));
    one->m_X[0].s = float3(2.0f, 3.0f, 4.0f);
    one->m_X[0].t = float3(5.0f, 6.0f, 7.0f);
    SkeletonPoseToMatrices(*one, *expected);
    // Each column is a rotated axis times its scale: x turns into y, giving (0, 2, 0), y turns
    // into -x, giving (-3, 0, 0), and z stays, giving (0, 0, 4). The translation is the fourth
    // column.
    ExpectNear(expected->m_Data[0].c[0], float4(0, 2, 0, 0), 1e-6f);
    ExpectNear(expected->m_Data[0].c[1], float4(-3, 0, 0, 0), 1e-6f);
    ExpectNear(expected->m_Data[0].c[2], float4(0, 0, 4, 0), 1e-6f);
    ExpectNear(expected->m_Data[0].c[3], float4(5, 6, 7, 0), 1e-6f);
}

TEST(SkeletonPose, NormalisingZeroGivesZeroAndReciprocalsRefine)
{
    // Dividing by a zero length would give NaN, so zero input must come back as zero.
    EXPECT_EQ(math::Normalize4(float4(0, 0, 0, 0)), float4(0, 0, 0, 0));
    EXPECT_EQ(math::Normalize3(float4(0, 0, 0, 0)), float4(0, 0, 0, 0));
    const float4 n = math::Normalize4(float4(1, 2, 3, 4));
    EXPECT_NEAR(n.x, 1.0 / std::sqrt(30.0), 1e-6);
    EXPECT_NEAR(n.w, 4.0 / std::sqrt(30.0), 1e-6);
    // Tiny components count as zero and give 1 instead of a huge value, so 1e-10 and -0 both
    // become 1. Ordinary ones keep their sign: -0.25 gives -4.
    const float4 r = math::ScaleReciprocal(float4(4.0f, -0.25f, 1e-10f, -0.0f));
    ExpectNear(r, float4(0.25f, -4.0f, 1.0f, 1.0f), 1e-6f);
    // Refining the estimate 0 with a plain Newton step would multiply infinity by 0 and give NaN;
    // the result must be exactly 0.
    EXPECT_EQ(math::RcpRefined(std::numeric_limits<float>::infinity()), 0.0f);
}

// Node 0 is the root; a second root below it (data may hold one) keeps its
// own transform in every whole-skeleton form instead of reading before the
// pose.
TEST(SkeletonPose, SecondRootKeepsItsOwnTransform)
{
    ChainedBlobAllocator arena;
    Skeleton* skeleton = MakeSkeleton(arena, {-1, 0, -1, 2});
    SkeletonPose* local = CreateSkeletonPose(*skeleton, arena);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, arena);
    SkeletonPose* back = CreateSkeletonPose(*skeleton, arena);
    for (uint32_t i = 0; i < 4; ++i)
    {
        local->m_X[i].t = float3(1.0f, float(i), 0.0f);
        // Each node has its own angle and its own y offset, so using the wrong parent changes the
        // result.
        local->m_X[i].q = skeletontest::ToFloat4(skeletontest::AxisAngle(0, 0, 1, 0.3 * (i + 1)));
    }
    SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    EXPECT_EQ(global->m_X[2], local->m_X[2]);
    // Node 3 hangs below the second root and must be composed with that one, not with node 0.
    ExpectNear(global->m_X[3].t, ComposeXform(local->m_X[2], local->m_X[3]).t, 1e-6f);
    SkeletonPoseComputeLocal(*skeleton, *global, *back);
    // Runs after the full inverse and rewrites just the rotations in the same pose, so the checks
    // below see translations from the first call and rotations from the second.
    SkeletonPoseComputeLocalQ(*skeleton, *global, *back);
    EXPECT_EQ(back->m_X[2], local->m_X[2]);
    ExpectNear(back->m_X[3].q, local->m_X[3].q, 1e-5f);
    MatrixArray* matrices = CreateMatrixArray(*local, arena);
    MatrixArray* globalMatrices = CreateMatrixArray(*local, arena);
    SkeletonPoseToMatrices(*local, *matrices);
    MatrixArrayComputeGlobal(*skeleton, *matrices, *globalMatrices);
    // Comparing the translation column is enough to show that the matrix form doesn't move the
    // second root.
    EXPECT_EQ(globalMatrices->m_Data[2].c[3], matrices->m_Data[2].c[3]);
}
