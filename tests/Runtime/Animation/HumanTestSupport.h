/*
 * Builds a complete humanoid in memory for tests to pose and measure. The TPoseHuman constructor
 * turns a table of global positions into a skeleton, a local default pose and muscle axes, then
 * wraps them in a Human with its bone map and masses. A test changes the local pose, calls Refresh
 * to derive the global pose from it, and reads bones back through Node and Position. Body bone b
 * sits at node b + 1 throughout, so a bone index has to go through Node before it indexes a pose.
 */
#pragma once

// A hand-made T-pose human for the retargeting and humanoid IK tests: node 0
// the body root, node b + 1 body bone b in the trait's hierarchy, every bone
// with axes from the trait's defaults (left side as described, right side
// mirrored), the trait's masses, and (when asked) two hands of three
// phalanges per finger. Bones can be left out (their
// node stays, unmapped, its axes removed) to test the missing-bone paths.

#include <initializer_list>

#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/MuscleSpace.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "tests/Runtime/Animation/SkeletonTestSupport.h"

namespace humantest
{
using namespace HumanTrait;

// Global T-pose positions of the 25 body bones (metres, Y up, facing +Z,
// the left side at -X: the table's X is negated when used).
inline const float (&TPosePositions())[kBodyBoneCount][3]
{
    static const float positions[kBodyBoneCount][3] = {
        {0.0f, 1.0f, 0.0f},     {0.1f, 0.95f, 0.0f},     {-0.1f, 0.95f, 0.0f},  {0.1f, 0.5f, 0.01f},
        {-0.1f, 0.5f, 0.01f},   {0.1f, 0.08f, 0.0f},     {-0.1f, 0.08f, 0.0f},  {0.0f, 1.1f, 0.0f},
        {0.0f, 1.25f, 0.0f},    {0.0f, 1.35f, 0.0f},     {0.0f, 1.5f, 0.0f},    {0.0f, 1.6f, 0.0f},
        {0.05f, 1.45f, 0.0f},   {-0.05f, 1.45f, 0.0f},   {0.18f, 1.45f, 0.0f},  {-0.18f, 1.45f, 0.0f},
        {0.45f, 1.45f, -0.01f}, {-0.45f, 1.45f, -0.01f}, {0.7f, 1.45f, 0.0f},   {-0.7f, 1.45f, 0.0f},
        {0.1f, 0.02f, 0.12f},   {-0.1f, 0.02f, 0.12f},   {0.03f, 1.68f, 0.08f}, {-0.03f, 1.68f, 0.08f},
        {0.0f, 1.58f, 0.05f},
    };
    return positions;
}

// The bone whose position gives a bone's direction, or -1 (its axis mode).
inline int32_t DirectionBone(int32_t bone)
{
    switch (bone)
    {
    case kHips:
        return kSpine;
    case kLeftUpperLeg:
        return kLeftLowerLeg;
    case kRightUpperLeg:
        return kRightLowerLeg;
    case kLeftLowerLeg:
        return kLeftFoot;
    case kRightLowerLeg:
        return kRightFoot;
    case kLeftFoot:
        return kLeftToes;
    case kRightFoot:
        return kRightToes;
    case kLeftShoulder:
        return kLeftUpperArm;
    case kRightShoulder:
        return kRightUpperArm;
    case kLeftUpperArm:
        return kLeftLowerArm;
    case kRightUpperArm:
        return kRightLowerArm;
    case kLeftLowerArm:
        return kLeftHand;
    case kRightLowerArm:
        return kRightHand;
    case kNeck:
        return kHead;
    // The spine, chest, upper chest, head, hands, toes, eyes and jaw end up here; the constructor
    // gives them a fixed axis mode instead of a direction bone.
    default:
        return -1;
    }
}

inline bool LeftSide(int32_t bone)
{
    return bone == kLeftUpperLeg || bone == kLeftLowerLeg || bone == kLeftFoot || bone == kLeftShoulder ||
           bone == kLeftUpperArm || bone == kLeftLowerArm || bone == kLeftHand || bone == kLeftToes || bone == kLeftEye;
}

// Centre bones such as the hips and neck return false, so the constructor passes SetupAxes the
// same side flag for them as for the left side.
inline bool RightSide(int32_t bone)
{
    return bone == kRightUpperLeg || bone == kRightLowerLeg || bone == kRightFoot || bone == kRightShoulder ||
           bone == kRightUpperArm || bone == kRightLowerArm || bone == kRightHand || bone == kRightToes ||
           bone == kRightEye;
}

// The skeleton, the poses, the Human and its hands are allocated from the arena member, so the
// pointers are valid only while this object lives.
struct TPoseHuman
{
    ChainedBlobAllocator arena;
    Human* human = nullptr;
    Skeleton* skeleton = nullptr;
    SkeletonPose* defaults = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    // Scratch poses of the skeleton's size, for conversions that need working space or for a
    // test's own intermediate results; their contents do not outlast the next call that uses them.
    SkeletonPose* work[4] = {};
    int32_t missing[kBodyBoneCount] = {};

    // Entries of absent index the missing array directly, so each must be a body bone index from 0
    // to kBodyBoneCount - 1. Listing a bone twice has no further effect.
    explicit TPoseHuman(std::initializer_list<int32_t> absent = {}, float scale = 1.2f, bool hands = false)
    {
        for (int32_t bone : absent)
            missing[bone] = 1;
        std::vector<int32_t> parents(kBodyBoneCount + 1), axes(kBodyBoneCount + 1);
        parents[0] = -1;
        axes[0] = -1;
        for (int32_t b = 0; b < kBodyBoneCount; ++b)
        {
            // The hips have no parent bone, and -1 + 1 makes them a child of node 0.
            parents[b + 1] = GetParentBone(b) + 1;
            axes[b + 1] = b;
        }
        // Finger k of a hand: node 26 + 15 * side + k, its parent the
        // previous phalanx or the hand.
        const int32_t handBone[2] = {kLeftHand, kRightHand};
        if (hands)
            for (int32_t side = 0; side < 2; ++side)
                for (int32_t k = 0; k < kFingerBoneCount; ++k)
                {
                    // Nodes are appended in this exact order so that the vector index equals the
                    // node number. For side 1 and k = 4 the node is 26 + 15 + 4 = 45; 4 % 3 is 1,
                    // so its parent is node 44, the phalanx before it.
                    const int32_t node = kBodyBoneCount + 1 + kFingerBoneCount * side + k;
                    parents.push_back(k % 3 == 0 ? handBone[side] + 1 : node - 1);
                    axes.push_back(node - 1);
                }
        skeleton = skeletontest::MakeSkeleton(arena, parents, axes);
        defaults = CreateSkeletonPose(*skeleton, arena);
        SkeletonPose* reference = CreateSkeletonPose(*skeleton, arena);
        for (int32_t b = 0; b < kBodyBoneCount; ++b)
        {
            const float* p = TPosePositions()[b];
            reference->m_X[b + 1].t = math::float3(-p[0], p[1], p[2]);
        }
        // Without hands the skeleton ends at the last body bone and this loop does not run. It
        // undoes the numbering above: node 45 gives k = 19, so side 1, finger 1, phalanx 1. Its
        // table X is -0.7 - 0.08 = -0.78, stored as 0.78, and its Z is 0.02 * (1 - 2) = -0.02.
        for (uint32_t node = kBodyBoneCount + 1; node < skeleton->m_NodeCount; ++node)
        {
            const int32_t k = int32_t(node) - kBodyBoneCount - 1;
            const int32_t side = k / kFingerBoneCount, finger = (k % kFingerBoneCount) / 3, phalanx = k % 3;
            const float* hand = TPosePositions()[handBone[side]];
            const float x = hand[0] + (side == 0 ? 1.0f : -1.0f) * (0.05f + 0.03f * float(phalanx));
            reference->m_X[node].t = math::float3(-x, hand[1], 0.02f * float(finger - 2));
        }
        // The table holds global positions while the human's own pose is local, so the reference
        // is converted once all body and finger nodes are placed.
        SkeletonPoseComputeLocal(*skeleton, *reference, *defaults);
        for (int32_t b = 0; b < kBodyBoneCount; ++b)
        {
            const HumanBoneDefaults& d = *GetBodyBoneDefaults(b);
            AxesDescription description = DescribeAxes(d);
            // Mode 0 takes the direction from another bone. A bone without one must not keep a
            // RefAxis of 0, so that becomes 1; other values pass unchanged.
            description.m_AxisMode = DirectionBone(b) == -1 ? (d.RefAxis == 0 ? 1 : d.RefAxis) : 0;
            const int32_t direction = DirectionBone(b) == -1 ? -1 : DirectionBone(b) + 1;
            SetupAxes(*skeleton, *reference, description, b + 1, direction, !RightSide(b), 1.0f);
        }
        human = arena.Construct<Human>();
        human->m_Skeleton.Set(skeleton);
        human->m_SkeletonPose.Set(defaults);
        human->m_Scale = scale;
        for (int32_t b = 0; b < kBodyBoneCount; ++b)
        {
            // An index of -1 marks the bone as missing; its node stays in the hierarchy, so its
            // children keep their parent and position.
            human->m_HumanBoneIndex[b] = missing[b] ? -1 : b + 1;
            if (missing[b])
                skeleton->m_Node[b + 1].m_AxesId = -1;
        }
        // Reads the bone map to find the missing bones, so it has to follow the loop that fills
        // it.
        FoldMissingBoneMasses(human->m_HumanBoneIndex, human->m_HumanBoneMass);
        if (hands)
            for (int32_t side = 0; side < 2; ++side)
            {
                Hand* hand = arena.Construct<Hand>();
                for (int32_t k = 0; k < kFingerBoneCount; ++k)
                    hand->m_HandBoneIndex[k] = kBodyBoneCount + 1 + kFingerBoneCount * side + k;
                // Takes the finger nodes from the index array, which must therefore be filled
                // first.
                SetupFingerAxes(*skeleton, *reference, hand->m_HandBoneIndex, side == 0);
                (side == 0 ? human->m_LeftHand : human->m_RightHand).Set(hand);
                (side == 0 ? human->m_HasLeftHand : human->m_HasRightHand) = true;
            }
        local = CreateSkeletonPose(*skeleton, arena);
        global = CreateSkeletonPose(*skeleton, arena);
        for (SkeletonPose*& w : work)
            w = CreateSkeletonPose(*skeleton, arena);
        // Only the local pose starts as the T-pose; the global pose is not computed here, so call
        // Refresh before the first Position.
        SkeletonPoseCopy(*defaults, *local);
    }
    int32_t Node(int32_t bone) const { return human->m_HumanBoneIndex[bone]; }
    void Refresh() { SkeletonPoseComputeGlobal(*skeleton, *local, *global); }
    // Needs a present bone, since Node gives -1 for a missing one, and a Refresh after any change
    // to the local pose.
    math::float4 Position(int32_t bone) const
    {
        math::float4 p = math::Load(global->m_X[Node(bone)].t);
        // Clears w so that whatever Load leaves there cannot enter sums and differences of
        // positions.
        p.w = 0.0f;
        return p;
    }
};
} // namespace humantest
