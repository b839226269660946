/*
 * Converts between a skeleton pose and human muscle values, body transform and limb goals, in both
 * directions. HumanPoseFromSkeletonPose keeps the input's global pose as a fixed reference while
 * it reshapes a working local pose through muscle round trips, swing and twist loops and limb
 * aiming, then measures the body on the pose those muscles rebuild. SkeletonPoseFromHumanPose goes
 * the other way: defaults, folded muscles, hips placed relative to the body, translation offsets,
 * and the body transform last on node 0. Work poses carry state between steps, so a step relies on
 * the globals or locals an earlier one left there and the order matters.
 */
#include "Runtime/Animation/Core/HumanPose.h"

#include <cmath>

#include "Runtime/Animation/Core/HumanPoseOps.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/LimbIK.h"
#include "Runtime/Animation/Core/MuscleSpace.h"
#include "Runtime/Animation/Core/Skeleton.h"

using math::float3;
using math::float4;
using math::xform;
using namespace HumanTrait;

namespace
{
constexpr float kDegreesPerRadian = 57.29578f;
// Stands in for a w closer to zero than this, so that the divisions in SplitSwingTwist stay finite
// near a half turn.
constexpr float kSmallW = 1e-6f;

const Skeleton& SkeletonOf(const Human& human)
{
    return *human.m_Skeleton;
}

// Indexes by m_AxesId without a check, so the node must have axes; callers that can't be sure ask
// HasAxes first.
const Axes& AxesOf(const Human& human, int32_t node)
{
    const Skeleton& skeleton = SkeletonOf(human);
    return skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
}

bool HasAxes(const Human& human, int32_t node)
{
    return SkeletonOf(human).m_Node[node].m_AxesId != -1;
}

int32_t ParentNode(const Human& human, int32_t node)
{
    return SkeletonOf(human).m_Node[node].m_ParentId;
}

// Clears w so that sums, differences and dot products of positions work on x, y and z alone.
float4 PositionOf(const SkeletonPose& pose, int32_t node)
{
    float4 p = math::Load(pose.m_X[node].t);
    p.w = 0.0f;
    return p;
}

float4 Identity()
{
    return float4(0.0f, 0.0f, 0.0f, 1.0f);
}

float AxisValue(const float4& v, int32_t axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// The swing-twist split of a rotation in a bone's muscle frame: twist tx
// about X and the swing tangents (ty, tz) once the twist is taken out.
struct SwingTwist
{
    // The whole rotation in the muscle frame, twist included; MoveEndTwist measures its angle from
    // the raw x and w here.
    float4 a;
    // Tangents of half angles, since they come from dividing by w: 0.5 stands for 2 * atan(0.5),
    // about 53 degrees.
    float tx, ty, tz;
};

// Solves q = swing * twist for its parts. With w divided out, the product (0, ty, tz, 1) * (tx, 0,
// 0, 1) is (tx, ty + tx * tz, tz - tx * ty, 1), and the last lines invert that. For x, y, z = 1,
// 3, 1 over w, scale is 0.5, ty = (3 - 1) * 0.5 = 1 and tz = (1 + 3) * 0.5 = 2; multiplying back
// gives y = 1 + 2 = 3 and z = 2 - 1 = 1.
SwingTwist SplitSwingTwist(const float4& localRotation, const Axes& axes)
{
    SwingTwist s;
    s.a = AxesToMuscleFrame(localRotation, axes);
    const float w = std::fabs(s.a.w) < kSmallW ? kSmallW : s.a.w;
    const float tx = s.a.x / w, ty = s.a.y / w, tz = s.a.z / w;
    const float scale = 1.0f / (1.0f + tx * tx);
    s.tx = tx;
    s.ty = (ty - tx * tz) * scale;
    s.tz = (tz + tx * ty) * scale;
    return s;
}

// Sets the rotation of `node`'s parent in `work` to the identity and
// computes work's rotations from `from` up to `node`, so that they are
// expressed in that parent's frame.
void ChainInParentFrame(const Human& human, const SkeletonPose& local, SkeletonPose& work, int32_t from, int32_t node)
{
    // A node without a parent needs no reset. Otherwise the parent's rotation in `work` is lost,
    // so `work` is no longer a pose of the whole skeleton afterwards.
    const int32_t parent = ParentNode(human, node);
    if (parent != -1)
        work.m_X[parent].q = Identity();
    SkeletonPoseComputeGlobalQ(SkeletonOf(human), local, work, from, node);
}

// Gives `child` the global rotation g0 again (in the chain's frame) after
// its ancestors up to `top` changed, `top` first aligned back onto its
// kept direction.
void RestoreChild(const Human& human, int32_t top, int32_t child, const float4& topBefore, const float4& g0,
                  SkeletonPose& local, SkeletonPose& work)
{
    const Skeleton& skeleton = SkeletonOf(human);
    // Aligning against the rotation `top` had at the start, not the one from the last pass, keeps
    // errors from adding up over the iterations.
    AlignBoneAxis(skeleton, topBefore, local.m_X[top].q, top);
    // The alignment has just changed `top`, so the chain below it has to be computed again before
    // the child's parent rotation is read.
    SkeletonPoseComputeGlobalQ(skeleton, local, work, child, top);
    work.m_X[child].q = g0;
    // Solves parent * local = g0 for the local rotation. Whatever the ancestors gained or lost is
    // thereby taken up by the child, whose global rotation stays as it was.
    local.m_X[child].q = math::Normalize4(math::QuatMul(math::QuatConj(work.m_X[ParentNode(human, child)].q), g0));
}

// Turns the limb's root so that its end points where the input's does.
void AimLimb(const Human& human, int32_t endBone, int32_t rootBone, const SkeletonPose& input, SkeletonPose& global,
             SkeletonPose& local)
{
    const int32_t end = HumanBoneNode(human, endBone), root = HumanBoneNode(human, rootBone);
    if (end == -1 || root == -1)
        return;
    const Skeleton& skeleton = SkeletonOf(human);
    const float4 rootPosition = PositionOf(global, root);
    // Both directions start at the same root position, so only the direction to the end is
    // matched. If the two limbs differ in length, the end lands on the line towards the input's
    // end and not on it.
    const float4 turn = ShortestArc(PositionOf(global, end) - rootPosition, PositionOf(input, end) - rootPosition);
    // The turn is in global space and so goes on the left of the root's rotation.
    global.m_X[root].q = math::Normalize4(math::QuatMul(turn, global.m_X[root].q));
    // The root's local rotation must be taken from the turned global one first, because the next
    // call rebuilds the rest of the limb's globals from the locals.
    SkeletonPoseComputeLocal(skeleton, global, local, root, root);
    SkeletonPoseComputeGlobal(skeleton, local, global, end, root);
}

// The centre of a body bone from the global positions (see the table of
// ComputeBodyPosition's callers: the left lower arm's centre lies between
// the left upper arm and the left hand).
float4 BoneCentre(const Human& human, const SkeletonPose& global, int32_t bone)
{
    // Does not check for -1, so a bone used here must be present. Optional ones are tested with
    // `has` first; the limb and arm bones used without a test are required of the human.
    auto at = [&](int32_t b) { return PositionOf(global, HumanBoneNode(human, b)); };
    auto has = [&](int32_t b) { return HumanBoneNode(human, b) != -1; };
    auto mid = [&](int32_t a, int32_t b) { return (at(a) + at(b)) * 0.5f; };
    auto mean3 = [&](int32_t a, int32_t b, int32_t c) { return (at(a) + at(b) + at(c)) * (1.0f / 3.0f); };
    // With the neck and both shoulders present, the centre is the mean of four points; if one of
    // them is absent, it falls back to the two upper arms and the bone itself.
    auto chestLike = [&](int32_t self)
    {
        if (has(kNeck) && has(kLeftShoulder) && has(kRightShoulder))
            return (at(self) + at(kNeck) + at(kLeftShoulder) + at(kRightShoulder)) * 0.25f;
        return mean3(kLeftUpperArm, self, kRightUpperArm);
    };
    switch (bone)
    {
    case kHips:
        return mean3(kLeftUpperLeg, kRightUpperLeg, kSpine);
    case kLeftUpperLeg:
        return mid(kLeftUpperLeg, kLeftLowerLeg);
    case kRightUpperLeg:
        return mid(kRightUpperLeg, kRightLowerLeg);
    case kLeftLowerLeg:
        return mid(kLeftLowerLeg, kLeftFoot);
    case kRightLowerLeg:
        return mid(kRightLowerLeg, kRightFoot);
    case kSpine:
        if (has(kChest))
            return mid(kSpine, kChest);
        // Without a chest the spine stands for the whole trunk, so its centre is drawn up to the
        // arms. The weights 0.45 + 0.45 + 0.1 add up to 1, which keeps the result a true average
        // of positions.
        return (at(kLeftUpperArm) + at(kRightUpperArm)) * 0.45f + at(kSpine) * 0.1f;
    case kChest:
        // The chest reaches to the upper chest when there is one; otherwise it is the topmost
        // trunk bone and takes the shoulder-based centre.
        return has(kUpperChest) ? mid(kChest, kUpperChest) : chestLike(kChest);
    case kUpperChest:
        return chestLike(kUpperChest);
    case kNeck:
        return mid(kNeck, kHead);
    case kLeftShoulder:
        return mid(kLeftShoulder, kLeftUpperArm);
    case kRightShoulder:
        return mid(kRightShoulder, kRightUpperArm);
    case kLeftUpperArm:
        return mid(kLeftUpperArm, kLeftLowerArm);
    case kRightUpperArm:
        return mid(kRightUpperArm, kRightLowerArm);
    case kLeftLowerArm:
        return mid(kLeftUpperArm, kLeftHand);
    case kRightLowerArm:
        return mid(kRightLowerArm, kRightHand);
    default:
        return at(bone);
    }
}

// The three muscle values of a bone's axes, 0 for an axis without a muscle.
float4 BoneMuscleValues(const HumanPose& pose, int32_t bone)
{
    float values[3];
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        // An axis without a muscle yields 0, so rebuilding a rotation from these values drops
        // whatever the bone had on that axis. HumanPoseFromSkeletonPose relies on this loss.
        const int32_t muscle = MuscleFromBone(bone, axis);
        values[axis] = muscle == -1 ? 0.0f : pose.m_DoFArray[muscle];
    }
    return float4(values[0], values[1], values[2], 0.0f);
}

const Hand* HandOf(const Human& human, bool left)
{
    if (left ? !human.m_HasLeftHand : !human.m_HasRightHand)
        return nullptr;
    return left ? human.m_LeftHand.Get() : human.m_RightHand.Get();
}

// Each present phalanx of a present hand: (node, finger, phalanx, hand pose).
template<class Pose, class Function>
void ForEachPhalanx(const Human& human, Pose& pose, Function function)
{
    for (bool left : {true, false})
    {
        const Hand* hand = HandOf(human, left);
        if (hand == nullptr)
            continue;
        auto& handPose = left ? pose.m_LeftHandPose : pose.m_RightHandPose;
        for (int32_t finger = 0; finger < 5; ++finger)
            for (int32_t phalanx = 0; phalanx < 3; ++phalanx)
            {
                // Three entries per finger: finger 2, phalanx 1 is entry 7. An entry of -1 marks
                // an absent phalanx, whose muscle values are left untouched.
                const int32_t node = hand->m_HandBoneIndex[3 * finger + phalanx];
                if (node != -1)
                    function(node, finger, phalanx, handPose);
            }
    }
}

// a += factor * b in double precision, b cleared.
void FoldInto(float* dof, int32_t to, int32_t from, double factor)
{
    // Rounds to float once, at the store.
    dof[to] = float(double(dof[to]) + factor * double(dof[from]));
    // Clearing the source means a second fold adds nothing more.
    dof[from] = 0.0f;
}
} // namespace

int32_t HumanBoneNode(const Human& human, int32_t bone)
{
    // A bone number outside the table gives -1 as an absent bone does, so callers need a single
    // test.
    return bone >= 0 && bone < int32_t(Human::kBoneCount) ? human.m_HumanBoneIndex[bone] : -1;
}

float4 BoneAxesRotation(const Human& human, int32_t node, const float4& q)
{
    return math::Normalize4(math::QuatMul(q, AxesOf(human, node).m_PostQ));
}

float4 BoneRotationFromAxesRotation(const Human& human, int32_t node, const float4& q)
{
    return math::Normalize4(math::QuatMul(q, math::QuatConj(AxesOf(human, node).m_PostQ)));
}

float FootAxesLength(const Human& human, bool left)
{
    const int32_t node = HumanBoneNode(human, left ? kLeftFoot : kRightFoot);
    if (node == -1 || !HasAxes(human, node))
        return 0.0f;
    return AxesOf(human, node).m_Length;
}

float4 ShortestArc(const float4& a, const float4& b)
{
    // The cross product has length |a||b|sin and w becomes |a||b|(1 + cos), whose ratio is the
    // tangent of half the angle; the inputs therefore need not be unit length. For a = (1, 0, 0)
    // and b = (0, 1, 0), arc is (0, 0, 1, 1), which normalises to a 90 degree turn about Z.
    float4 arc = math::Cross(a, b);
    arc.w = std::sqrt(math::Dot3(a, a) * math::Dot3(b, b)) + math::Dot3(a, b);
    // Opposite or zero directions have no single shortest turn (a NaN
    // passes through).
    return math::Dot4(arc, arc) == 0.0f ? Identity() : math::Normalize4(arc);
}

// Mean of the bone centres weighted by m_HumanBoneMass, summed in double. An absent bone adds
// neither mass nor position, so the rest still average correctly: masses 1 and 3 at x = 0 and x =
// 4 give 12 / 4 = 3.
float4 ComputeBodyPosition(const Human& human, const SkeletonPose& global)
{
    double mass = 0.0, sum[3] = {0.0, 0.0, 0.0};
    for (int32_t bone = 0; bone < kBodyBoneCount; ++bone)
    {
        if (HumanBoneNode(human, bone) == -1)
            continue;
        const double m = human.m_HumanBoneMass[bone];
        const float4 c = BoneCentre(human, global, bone);
        mass += m;
        sum[0] += m * c.x;
        sum[1] += m * c.y;
        sum[2] += m * c.z;
    }
    // Written as a negation so that a NaN mass also takes this exit; the body is then at the
    // origin.
    if (!(mass > 0.0))
        return float4(0.0f, 0.0f, 0.0f, 0.0f);
    return float4(float(sum[0] / mass), float(sum[1] / mass), float(sum[2] / mass), 0.0f);
}

// Builds a frame from the upper legs and upper arms, which must all be present: up runs from the
// middle of the legs to the middle of the arms, right is the sum of both left-to-right spans. A
// turn of the hips against the shoulders is thus averaged.
float4 ComputeBodyRotation(const Human& human, const SkeletonPose& global)
{
    auto at = [&](int32_t b) { return PositionOf(global, HumanBoneNode(human, b)); };
    const float4 leftLeg = at(kLeftUpperLeg), rightLeg = at(kRightUpperLeg);
    const float4 leftArm = at(kLeftUpperArm), rightArm = at(kRightUpperArm);
    const float4 up = math::Normalize3((leftArm + rightArm) * 0.5f - (leftLeg + rightLeg) * 0.5f);
    const float4 right = math::Normalize3((rightLeg - leftLeg) + (rightArm - leftArm));
    // Right and up are not quite perpendicular: the forward axis is made
    // unit so that the three axes form a rotation.
    const float4 forward = math::Normalize3(math::Cross(right, up));
    // Up is kept exactly and right gives way: it is rebuilt from the two perpendicular axes and
    // needs no normalising, as both are unit length.
    const float4 rightOrtho = math::Cross(up, forward);
    const float4 q = QuaternionFromAxes(rightOrtho, up, forward);
    // Measures the frame against m_RootX: a pose whose frame equals m_RootX.q has the identity as
    // its body rotation.
    return math::Normalize4(math::QuatMul(q, math::QuatConj(human.m_RootX.q)));
}

void BoneMusclesFromSkeletonPose(const Human& human, const SkeletonPose& local, HumanPose& pose, int32_t bone)
{
    const int32_t node = HumanBoneNode(human, bone);
    if (node == -1)
        return;
    // The whole rotation is projected, but only axes with a muscle are stored below, so this and
    // BoneRotationFromMuscles undo each other only for rotations the muscles can express.
    const float4 v = SkeletonGetMusclesFromLocalRotation(SkeletonOf(human), local, node);
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const int32_t muscle = MuscleFromBone(bone, axis);
        if (muscle != -1)
            pose.m_DoFArray[muscle] = AxisValue(v, axis);
    }
}

void BoneRotationFromMuscles(const Human& human, const HumanPose& pose, SkeletonPose& local, int32_t bone)
{
    const int32_t node = HumanBoneNode(human, bone);
    if (node != -1)
        SkeletonSetLocalRotationFromMuscles(SkeletonOf(human), local, BoneMuscleValues(pose, bone), node);
}

void HumanPoseMusclesFromSkeletonPose(const Human& human, const SkeletonPose& local, HumanPose& pose)
{
    for (int32_t bone = 1; bone < kBodyBoneCount; ++bone)
        BoneMusclesFromSkeletonPose(human, local, pose, bone);
    const Skeleton& skeleton = SkeletonOf(human);
    ForEachPhalanx(human, pose,
                   [&](int32_t node, int32_t finger, int32_t phalanx, HandPose& hand)
                   {
                       const float4 v = SkeletonGetMusclesFromLocalRotation(skeleton, local, node);
                       // Four values per finger, so finger 2 starts at 8. The first phalanx fills
                       // two of them, Z then Y; the other two phalanges give one Z value each, at
                       // phalanx + 1. SkeletonPoseRotationsFromHumanPose reads the same layout.
                       float* dof = hand.m_DoFArray + 4 * finger;
                       if (phalanx == 0)
                       {
                           dof[0] = v.z;
                           dof[1] = v.y;
                       }
                       else
                           dof[phalanx + 1] = v.z;
                   });
}

void SkeletonPoseRotationsFromHumanPose(const Human& human, const HumanPose& pose, SkeletonPose& local)
{
    for (int32_t bone = 1; bone < kBodyBoneCount; ++bone)
        BoneRotationFromMuscles(human, pose, local, bone);
    const Skeleton& skeleton = SkeletonOf(human);
    ForEachPhalanx(human, pose,
                   [&](int32_t node, int32_t finger, int32_t phalanx, const HandPose& hand)
                   {
                       const float* dof = hand.m_DoFArray + 4 * finger;
                       // The first phalanx takes Y from dof[1] and Z from dof[0], the reverse of
                       // the storage order. Components without a stored value are 0.
                       const float4 v = phalanx == 0 ? float4(0.0f, dof[1], dof[0], 0.0f)
                                                     : float4(0.0f, 0.0f, dof[phalanx + 1], 0.0f);
                       SkeletonSetLocalRotationFromMuscles(skeleton, local, v, node);
                   });
}

void FoldMissingBoneMuscles(const Human& human, HumanPose& pose)
{
    float* dof = pose.m_DoFArray;
    // Exactly the single-precision 0.15 and 0.28125 the shoulder fold uses.
    const double kShoulderFrontBack = double(0.15f), kShoulderUpDown = 0.28125;
    // The fold adds to what the receiving bone already has, so a present bone's own muscles still
    // count.
    if (HumanBoneNode(human, kNeck) == -1)
        for (int32_t i = 0; i < 3; ++i)
            FoldInto(dof, 12 + i, 9 + i, 1.0);
    // Must run before the chest fold. With both bones absent, the upper chest's share passes
    // through the chest's slots on to the next ones: spine 0.1, chest 0.2 and upper chest 0.4 give
    // chest 0.2 + 0.5 * 0.4 = 0.4, then spine 0.1 + 0.4 = 0.5. In the other order that share would
    // stay in an absent bone's slots and be lost.
    if (HumanBoneNode(human, kUpperChest) == -1)
        for (int32_t i = 0; i < 3; ++i)
            FoldInto(dof, 3 + i, 6 + i, 0.5);
    if (HumanBoneNode(human, kChest) == -1)
        for (int32_t i = 0; i < 3; ++i)
            FoldInto(dof, i, 3 + i, 1.0);
    if (HumanBoneNode(human, kLeftShoulder) == -1)
    {
        FoldInto(dof, 39, 37, kShoulderFrontBack);
        FoldInto(dof, 40, 38, kShoulderUpDown);
    }
    if (HumanBoneNode(human, kRightShoulder) == -1)
    {
        FoldInto(dof, 48, 46, kShoulderFrontBack);
        FoldInto(dof, 49, 47, kShoulderUpDown);
    }
}

// Takes the Y swing out of the lower bone and turns the upper bone to make up for it, with the
// lower bone's global rotation and the upper bone's direction kept. Aligning the upper bone brings
// some of the swing back, hence the loop. Returns 0 both for missing bones and for a swing already
// below the threshold.
int32_t MoveLowerLimbSwing(const Human& human, int32_t upper, int32_t lower, SkeletonPose& local, SkeletonPose& work,
                           float thresholdDegrees, int32_t maxIterations)
{
    const int32_t u = HumanBoneNode(human, upper), l = HumanBoneNode(human, lower);
    if (u == -1 || l == -1 || !HasAxes(human, l))
        return 0;
    const Skeleton& skeleton = SkeletonOf(human);
    const Axes& axes = AxesOf(human, l);
    ChainInParentFrame(human, local, work, l, u);
    // The two things each pass restores: the upper bone's starting rotation and the lower bone's
    // rotation in the frame of the upper bone's parent.
    const float4 u0 = local.m_X[u].q, g0 = work.m_X[l].q;
    // Larger than any angle measured below, so the first pass can't be taken for one that got
    // worse.
    float previous = 360.0f;
    int32_t iteration = 0;
    for (; iteration < maxIterations; ++iteration)
    {
        const SwingTwist s = SplitSwingTwist(local.m_X[l].q, axes);
        const float angle = std::fabs(2.0f * std::atan(s.ty * axes.m_Sgn.y)) * kDegreesPerRadian;
        // Close to the goal, a growing angle means that more passes won't help. With a threshold
        // of 0.1, the loop ends below 0.1 degrees, or below 1 degree once the angle rises; farther
        // out it goes on even while the angle rises.
        if (angle < thresholdDegrees || (angle < 10.0f * thresholdDegrees && angle > previous))
            break;
        previous = angle;
        // The lower bone without its Y swing.
        local.m_X[l].q = MuscleFrameToLocal(math::Normalize4(float4(s.tx, s.tx * s.tz, s.tz, 1.0f)), axes);
        SkeletonPoseComputeGlobalQ(skeleton, local, work, l, l);
        // g0 * conj(current) is the turn that brings the lower bone back to its kept rotation;
        // applied to the upper bone, it carries the removed swing there. It can be multiplied onto
        // the local rotation because the upper bone's parent is the identity in `work`.
        local.m_X[u].q =
            math::Normalize4(math::QuatMul(math::QuatMul(g0, math::QuatConj(work.m_X[l].q)), local.m_X[u].q));
        RestoreChild(human, u, l, u0, g0, local, work);
    }
    return iteration;
}

// Moves the end bone's X twist into the lower bone while the end keeps its global rotation and the
// lower bone its direction. An end already below the threshold leaves `local` unchanged and
// returns 0.
int32_t MoveEndTwist(const Human& human, int32_t lower, int32_t end, SkeletonPose& local, SkeletonPose& work,
                     float thresholdDegrees, int32_t maxIterations)
{
    const int32_t l = HumanBoneNode(human, lower), e = HumanBoneNode(human, end);
    if (l == -1 || e == -1 || !HasAxes(human, l) || !HasAxes(human, e))
        return 0;
    const Skeleton& skeleton = SkeletonOf(human);
    const Axes& lowerAxes = AxesOf(human, l);
    const Axes& endAxes = AxesOf(human, e);
    ChainInParentFrame(human, local, work, e, l);
    const float4 l0 = local.m_X[l].q, g0 = work.m_X[e].q;
    const float4 zero(0.0f, 0.0f, 0.0f, 0.0f);
    // The rotations of both bones at zero muscle values, the starting point of the first pass.
    const float4 z0 = AxesUnproject(zero, lowerAxes), e0 = AxesUnproject(zero, endAxes);
    float previous = 360.0f;
    int32_t iteration = 0;
    for (; iteration < maxIterations; ++iteration)
    {
        const SwingTwist s = SplitSwingTwist(local.m_X[e].q, endAxes);
        const float angle = std::fabs(2.0f * std::atan(s.a.x / s.a.w)) * kDegreesPerRadian;
        // A NaN angle fails every test and runs the bounded loop out.
        if (angle < thresholdDegrees || (iteration > 1 && angle > previous))
            break;
        previous = angle;
        // Restarting from zero muscles makes the solution independent of how the twist was split
        // between the two bones on entry; later passes refine it from there.
        if (iteration == 0)
        {
            local.m_X[l].q = z0;
            local.m_X[e].q = e0;
            SkeletonPoseComputeGlobalQ(skeleton, local, work, e, l);
        }
        else
        {
            // The end bone's swing without its twist.
            local.m_X[e].q = MuscleFrameToLocal(math::Normalize4(float4(0.0f, s.ty, s.tz, 1.0f)), endAxes);
            SkeletonPoseComputeGlobalQ(skeleton, local, work, e, e);
        }
        local.m_X[l].q =
            math::Normalize4(math::QuatMul(math::QuatMul(g0, math::QuatConj(work.m_X[e].q)), local.m_X[l].q));
        RestoreChild(human, l, e, l0, g0, local, work);
    }
    return iteration;
}

// Scales the bone's twist in muscle space and lets RestoreChild hand the difference to the child.
// A factor of 1 keeps the twist and 0 passes it all on; the child's global rotation stays the same
// either way.
void ScaleBoneTwist(const Human& human, int32_t bone, int32_t child, float factor, SkeletonPose& local,
                    SkeletonPose& global)
{
    const int32_t b = HumanBoneNode(human, bone), c = HumanBoneNode(human, child);
    if (b == -1 || c == -1 || !HasAxes(human, b))
        return;
    const Axes& axes = AxesOf(human, b);
    ChainInParentFrame(human, local, global, c, b);
    const float4 b0 = local.m_X[b].q, c0 = global.m_X[c].q;
    float4 v = AxesProject(local.m_X[b].q, axes);
    v.x *= factor;
    local.m_X[b].q = AxesUnproject(v, axes);
    RestoreChild(human, b, c, b0, c0, local, global);
}

void DistributeTwist(const Human& human, SkeletonPose& local, SkeletonPose& global)
{
    struct Step
    {
        int32_t bone, child;
        float factor;
    };
    // The lower bone of each limb comes before the upper one. The twist an upper bone hands down
    // is thus not scaled a second time by the lower bone's factor.
    const Step steps[] = {
        {kLeftLowerArm, kLeftHand, human.m_ForeArmTwist},   {kLeftUpperArm, kLeftLowerArm, human.m_ArmTwist},
        {kRightLowerArm, kRightHand, human.m_ForeArmTwist}, {kRightUpperArm, kRightLowerArm, human.m_ArmTwist},
        {kLeftLowerLeg, kLeftFoot, human.m_LegTwist},       {kLeftUpperLeg, kLeftLowerLeg, human.m_UpperLegTwist},
        {kRightLowerLeg, kRightFoot, human.m_LegTwist},     {kRightUpperLeg, kRightLowerLeg, human.m_UpperLegTwist},
    };
    for (const Step& step : steps)
        ScaleBoneTwist(human, step.bone, step.child, step.factor, local, global);
}

void HumanPoseFromSkeletonPose(const Human& human, const SkeletonPose& input, HumanPose& pose, SkeletonPose& w1,
                               SkeletonPose& w2, SkeletonPose& w3, SkeletonPose& w4)
{
    const Skeleton& skeleton = SkeletonOf(human);
    const SkeletonPose& defaults = *human.m_SkeletonPose;
    const uint32_t count = skeleton.m_NodeCount;
    // w1 holds the input's global pose and is not written again; the aiming, the end rotations and
    // the goals all refer to it. w2 is the working global pose, w3 the working local pose and w4
    // scratch space for the limb loops.
    SkeletonPoseComputeGlobal(skeleton, input, w1);
    SkeletonPoseCopy(w1, w2);
    SkeletonPoseCopy(input, w3);

    // Nodes that are not human bones take their default local rotations;
    // every human bone keeps its input global rotation.
    for (uint32_t i = 1; i < count; ++i)
        if (skeleton.m_Node[i].m_AxesId == -1)
        {
            const int32_t parent = skeleton.m_Node[i].m_ParentId;
            // Reads the parent's rotation from w2 as already updated, so a parent must have a
            // lower index than its children.
            const float4 parentQ = parent == -1 ? Identity() : w2.m_X[parent].q;
            w2.m_X[i].q = math::QuatMul(parentQ, defaults.m_X[i].q);
        }
    // Human bones below a reset node now have a different parent rotation, so their locals are
    // derived again from the kept globals.
    SkeletonPoseComputeLocalQ(skeleton, w2, w3);

    // Each bone keeps only what its muscles express, turned back onto the
    // input's bone direction.
    auto boneStep = [&](int32_t bone, int32_t stop)
    {
        const int32_t b = HumanBoneNode(human, bone), s = HumanBoneNode(human, stop);
        if (b == -1 || s == -1)
            return;
        BoneMusclesFromSkeletonPose(human, w3, pose, bone);
        BoneRotationFromMuscles(human, pose, w3, bone);
        SkeletonPoseComputeGlobalQ(skeleton, w3, w2, b, s);
        AlignBoneAxis(skeleton, w1.m_X[b].q, w2.m_X[b].q, b);
        SkeletonPoseComputeLocalQ(skeleton, w2, w3, b, s);
    };
    auto orSelf = [&](int32_t bone, int32_t fallback) { return HumanBoneNode(human, bone) != -1 ? bone : fallback; };
    if (HumanBoneNode(human, kLeftShoulder) != -1)
        boneStep(kLeftShoulder, kLeftShoulder);
    if (HumanBoneNode(human, kRightShoulder) != -1)
        boneStep(kRightShoulder, kRightShoulder);
    // A present shoulder was changed just before, so the arm's chain is computed from there;
    // without one it begins at the upper arm.
    boneStep(kLeftUpperArm, orSelf(kLeftShoulder, kLeftUpperArm));
    boneStep(kRightUpperArm, orSelf(kRightShoulder, kRightUpperArm));
    boneStep(kLeftUpperLeg, kLeftUpperLeg);
    boneStep(kRightUpperLeg, kRightUpperLeg);
    boneStep(kLeftLowerArm, kLeftUpperArm);
    boneStep(kRightLowerArm, kRightUpperArm);
    boneStep(kLeftLowerLeg, kLeftUpperLeg);
    boneStep(kRightLowerLeg, kRightUpperLeg);

    const float kThreshold = 0.1f;
    const int32_t limbs[4][3] = {{kLeftUpperArm, kLeftLowerArm, kLeftHand},
                                 {kRightUpperArm, kRightLowerArm, kRightHand},
                                 {kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
                                 {kRightUpperLeg, kRightLowerLeg, kRightFoot}};
    for (const auto& limb : limbs)
        MoveLowerLimbSwing(human, limb[0], limb[1], w3, w4, kThreshold, 10);

    // A full round trip through the muscles leaves in w3 what they can express for all bones. The
    // global pose that follows also brings back positions, which the aiming needs and the
    // rotation-only steps above did not maintain.
    HumanPoseMusclesFromSkeletonPose(human, w3, pose);
    SkeletonPoseRotationsFromHumanPose(human, pose, w3);
    SkeletonPoseComputeGlobal(skeleton, w3, w2);

    AimLimb(human, kLeftFoot, kLeftUpperLeg, w1, w2, w3);
    AimLimb(human, kRightFoot, kRightUpperLeg, w1, w2, w3);
    AimLimb(human, kLeftHand, kLeftUpperArm, w1, w2, w3);
    AimLimb(human, kRightHand, kRightUpperArm, w1, w2, w3);

    // The end bones get back their exact input orientation.
    for (int32_t bone : {kLeftHand, kRightHand, kLeftFoot, kRightFoot, kHead})
    {
        const int32_t node = HumanBoneNode(human, bone);
        if (node == -1)
            continue;
        w2.m_X[node].q = w1.m_X[node].q;
        SkeletonPoseComputeLocalQ(skeleton, w2, w3, node, node);
    }

    for (const auto& limb : limbs)
        MoveEndTwist(human, limb[1], limb[2], w3, w4, kThreshold, 5);

    HumanPoseMusclesFromSkeletonPose(human, w3, pose);

    // The pose the muscles alone produce.
    SkeletonPoseCopy(defaults, w3);
    SkeletonPoseRotationsFromHumanPose(human, pose, w3);
    SkeletonPoseComputeGlobal(skeleton, w3, w2);

    // The body moves rigidly with the hips from the rebuilt pose onto the
    // input's hips.
    const int32_t hips = HumanBoneNode(human, kHips);
    xform body;
    body.t = math::Store3(ComputeBodyPosition(human, w2));
    body.q = ComputeBodyRotation(human, w2);
    body.s = float3(1.0f, 1.0f, 1.0f);
    pose.m_RootX = ComposeXform(w1.m_X[hips], InverseComposeXform(w2.m_X[hips], body));

    const float inverseScale = math::RcpRefined(human.m_Scale);
    const float4 bodyInverse = math::QuatConj(pose.m_RootX.q);
    // Feet first, then hands: the tests on g < 2 and g == 0 here and in SkeletonPoseFromHumanPose
    // depend on this order.
    const int32_t goalBones[HumanPose::kGoalCount] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
    {
        const int32_t node = HumanBoneNode(human, goalBones[g]);
        if (node == -1)
            continue;
        float4 t = PositionOf(w1, node);
        const float4 q = BoneAxesRotation(human, node, w1.m_X[node].q);
        // A foot goal lies at the sole, so the ankle is moved along the X axis of the foot's axes
        // by its length.
        if (g < 2)
            t = t + math::QuatRotate(q, float4(FootAxesLength(human, g == 0), 0.0f, 0.0f, 0.0f));
        xform& goal = pose.m_GoalArray[g].m_X;
        // Relative to the body and in units of m_Scale: with a scale of 2, a foot 3 units from the
        // body is stored at 1.5.
        goal.t = math::Store3(math::QuatRotate(bodyInverse, t - math::Load(pose.m_RootX.t)) * inverseScale);
        goal.q = math::QuatMul(bodyInverse, q);
        goal.s = float3(1.0f, 1.0f, 1.0f);
    }
    // Divided only now, because the goals above subtract the body position in unscaled units.
    pose.m_RootX.t = math::Store3(math::Load(pose.m_RootX.t) * inverseScale);
}

void TDoFToSkeletonPose(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = SkeletonOf(human);
    for (int32_t i = 0; i < kTDoFCount; ++i)
    {
        // c is the bone that moves, b the one whose axes give the offset its directions. A pair
        // with either absent, or with no axes on b, is skipped.
        const int32_t c = HumanBoneNode(human, GetTDoFBone(i)), b = HumanBoneNode(human, GetTDoFParentBone(i));
        if (c == -1 || b == -1 || !HasAxes(human, b))
            continue;
        const int32_t parent = ParentNode(human, b);
        // With b's parent at the identity, both bones are expressed in that parent's frame, which
        // is enough to derive c's local transform and spares computing the whole pose.
        if (parent != -1)
            global.m_X[parent] = xform();
        global.m_X[b] = local.m_X[b];
        SkeletonPoseComputeGlobal(skeleton, local, global, c, b);
        const xform& reference = global.m_X[b];
        // The stored value is in units of the human's scale, so m_Scale brings it back to skeleton
        // units, and b's own scale is applied before the rotation.
        const float4 offset = math::Load(reference.s) * (math::Load(pose.m_TDoFArray[i]) * human.m_Scale);
        const float4 moved = PositionOf(global, c) + math::QuatRotate(BoneAxesRotation(human, b, reference.q),
                                                                      float4(offset.x, offset.y, offset.z, 0.0f));
        global.m_X[c].t = math::Store3(moved);
        SkeletonPoseComputeLocal(skeleton, global, local, c, c);
    }
}

// Places the hips relative to the body and the body on node 0, so that node 0 carries the whole
// movement. `global` matches an intermediate stage at the end, so a caller that needs global
// transforms must compute them from `local`.
void SkeletonPoseFromHumanPose(const Human& human, const HumanPose& pose, const HumanPose* muscles, const xform& root,
                               HumanPose& applied, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = SkeletonOf(human);
    const float k = human.m_Scale;
    HumanPoseCopy(applied, pose, false);
    auto scaled = [k](xform x)
    {
        x.t = math::Store3(math::Load(x.t) * k);
        return x;
    };
    // The position is multiplied by m_Scale before `root` is applied, so `root` is in skeleton
    // units and is not scaled itself.
    applied.m_RootX = ComposeXform(root, scaled(applied.m_RootX));
    const HumanPose& goals = muscles != nullptr ? *muscles : pose;
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
    {
        xform& x = applied.m_GoalArray[g].m_X;
        x = ComposeXform(root, scaled(goals.m_GoalArray[g].m_X));
        // From the sole back to the ankle.
        if (g < 2)
        {
            // Negative length, undoing the ankle-to-sole shift made when the goal was stored. The
            // goal's scale is applied as well, since it includes that of `root`.
            const float4 back(-FootAxesLength(human, g == 0), 0.0f, 0.0f, 0.0f);
            x.t = math::Store3(math::Load(x.t) + math::QuatRotate(x.q, math::Load(x.s) * back));
        }
    }

    SkeletonPoseCopy(*human.m_SkeletonPose, local);
    // Has to come before the rotations are written: an absent bone has no node to turn, so muscles
    // still in its slots would have no effect.
    FoldMissingBoneMuscles(human, applied);
    SkeletonPoseRotationsFromHumanPose(human, applied, local);
    SkeletonPoseComputeGlobal(skeleton, local, global);

    // The hips placed relative to the body.
    const int32_t hips = HumanBoneNode(human, kHips);
    const float4 bodyT = ComputeBodyPosition(human, global);
    const float4 bodyInverse = math::QuatConj(ComputeBodyRotation(human, global));
    const xform& hipsGlobal = global.m_X[hips];
    xform& hipsLocal = local.m_X[hips];
    // The inverse body transform applied to the hips. Once node 0 holds the body transform, a hips
    // node directly below it lands where the body asks for it.
    hipsLocal.t = math::Store3(math::QuatRotate(bodyInverse, PositionOf(global, hips) - bodyT));
    hipsLocal.q = math::QuatMul(bodyInverse, hipsGlobal.q);
    hipsLocal.s = hipsGlobal.s;

    if (muscles != nullptr)
    {
        // Comes after the hips were placed, so they follow the body of `pose`'s muscles while the
        // bones take those of `muscles`. The copied values have not been folded yet, which is why
        // the fold runs again.
        HumanPoseCopy(applied, *muscles, true);
        FoldMissingBoneMuscles(human, applied);
        SkeletonPoseRotationsFromHumanPose(human, applied, local);
    }
    if (human.m_HasTDoF)
        TDoFToSkeletonPose(human, applied, local, global);
    local.m_X[0] = applied.m_RootX;
}
