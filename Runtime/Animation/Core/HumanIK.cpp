/*
 * Adjusts a skeleton pose so that the head looks at a target and the hands and feet reach their
 * goals. SolveHumanIK works from the trunk outwards: spine, chest, neck, head and eyes, then all
 * limb positions, then all end rotations, because each stage moves the bones that later ones hang
 * from. The local and global poses are edited side by side: a turn updates just the turned node,
 * so Solver::Chain must refresh the globals below it before they are read again. A last full pass
 * rebuilds the global pose.
 */
#include "Runtime/Animation/Core/HumanIK.h"

#include <cmath>

#include "Runtime/Animation/Core/HumanPose.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/LimbIK.h"
#include "Runtime/Animation/Core/Skeleton.h"

using math::float4;
using math::xform;

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

// Holds human bone numbers, not skeleton nodes; they go through HumanBoneNode before they index a
// pose.
struct LimbBones
{
    int32_t root, mid, end;
};

// Goals 0 and 1 are legs, 2 and 3 arms; the `goal >= 2` tests elsewhere rely on this order. The
// index is not checked, so it must be 0..3.
LimbBones GoalLimb(int32_t goal)
{
    using namespace HumanTrait;
    static const LimbBones limbs[HumanPose::kGoalCount] = {{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
                                                           {kRightUpperLeg, kRightLowerLeg, kRightFoot},
                                                           {kLeftUpperArm, kLeftLowerArm, kLeftHand},
                                                           {kRightUpperArm, kRightLowerArm, kRightHand}};
    return limbs[goal];
}

float4 NodePosition(const SkeletonPose& pose, int32_t node)
{
    float4 p = math::Load(pose.m_X[node].t);
    p.w = 0.0f;
    return p;
}

// Written so that a NaN fails the first comparison and gives 0; 1.5 gives 1 and -0.2 gives 0.
float Clamp01(float w)
{
    return w > 0.0f ? (w < 1.0f ? w : 1.0f) : 0.0f;
}

// The solver's view of one evaluation.
struct Solver
{
    const Human& human;
    const Skeleton& skeleton;
    SkeletonPose& local;
    SkeletonPose& global;

    int32_t Node(int32_t bone) const { return HumanBoneNode(human, bone); }
    bool HasAxes(int32_t node) const { return node != -1 && skeleton.m_Node[node].m_AxesId != -1; }
    // Recomputes globals from locals along a chain, the deeper bone given first. Passing the same
    // bone twice refreshes just that one.
    void Chain(int32_t fromBone, int32_t toBone)
    {
        SkeletonPoseComputeGlobal(skeleton, local, global, Node(fromBone), Node(toBone));
    }

    // The head chain's look origin: the eye midpoint when both eyes exist,
    // else the head's position.
    float4 HeadOrigin() const
    {
        using namespace HumanTrait;
        const int32_t head = Node(kHead), left = Node(kLeftEye), right = Node(kRightEye);
        if (left == -1 || right == -1)
            return NodePosition(global, head);
        // Takes the eye offsets from the default pose, so eye animation does not move the origin.
        // They serve as offsets in the head's frame: (0.03, 0.1, 0.08) and (-0.03, 0.1, 0.08)
        // average to (0, 0.1, 0.08), which the head's scale, rotation and position then carry into
        // global space.
        const SkeletonPose& defaults = *human.m_SkeletonPose;
        const float4 mid = (math::Load(defaults.m_X[left].t) + math::Load(defaults.m_X[right].t)) * 0.5f;
        const xform& h = global.m_X[head];
        float4 o = math::Load(h.t) + math::QuatRotate(h.q, math::Load(h.s) * mid);
        o.w = 0.0f;
        return o;
    }

    float4 AxesRotation(int32_t node) const { return BoneAxesRotation(human, node, global.m_X[node].q); }

    // Turns `bone` towards the target seen from (origin, rotation, axis).
    void Turn(int32_t bone, const float4& origin, const float4& rotation, const float4& axis, const float4& target,
              float weight)
    {
        const int32_t node = Node(bone);
        const float4 q = LookAtRotation(NodePosition(global, node), origin, rotation, axis, target,
                                        float4(weight, weight, weight, 0.0f));
        // The turn is a global-space rotation, so it multiplies from the left. Only this node's
        // global and local rotation are updated; its descendants keep stale globals until the next
        // Chain.
        global.m_X[node].q = math::Normalize4(math::QuatMul(q, global.m_X[node].q));
        SkeletonPoseComputeLocalQ(skeleton, global, local, node, node);
    }

    void TurnWithHead(int32_t bone, const float4& origin, const float4& target, float weight)
    {
        // Trunk, neck and head bones all aim with the head's frame. LookAtRotation subtracts the
        // axis, so passing +Y means looking along -Y.
        Turn(bone, origin, AxesRotation(Node(HumanTrait::kHead)), float4(0.0f, 1.0f, 0.0f, 0.0f), target, weight);
    }

    // The target moved into the cone of half angle (1 - clamp) * 90 degrees
    // around the head's look direction.
    float4 ClampTarget(const float4& target, float clamp) const
    {
        const float4 o = HeadOrigin();
        const float4 v = target - o;
        // The point the head looks at now, as far away as the target, so the arc from c to v is a
        // pure turn.
        const float4 c =
            math::QuatRotate(AxesRotation(Node(HumanTrait::kHead)), float4(0.0f, -math::Length3(v), 0.0f, 0.0f));
        float4 q = ShortestArc(c, v);
        if (q.w < 0.0f)
            q = -q;
        // q.w is the cosine of half the turn, so it is half the turn that is compared with (1 -
        // clamp) * 90 degrees. A clamp of 0.5 gives k = cos 45 = 0.707 and leaves turns of up to
        // 90 degrees alone. Callers skip a clamp of 0, where k, the divisor below, would be about
        // 0.
        const float k = std::cos((1.0f - clamp) * 90.0f * kDegreesToRadians);
        if (q.w < k)
        {
            // The further the target lies outside, the more it is pulled in. With k = 0.707 and a
            // turn of 120 degrees, q.w is 0.5 and r is 0.293; the vector part shrinks to 0.707 of
            // itself and w becomes 0.793, a turn of about 75 degrees. At q.w = 0, directly behind,
            // r is 1 and the target ends up straight ahead.
            const float r = (k - q.w) / k;
            q = float4(q.x * (1.0f - r), q.y * (1.0f - r), q.z * (1.0f - r), k + (1.0f - k) * r);
        }
        float4 clamped = o + math::QuatRotate(q, c);
        clamped.w = 0.0f;
        return clamped;
    }
};
} // namespace

float4 GoalRotationOffset(int32_t goal)
{
    const float h = 0.70710701f;
    switch (goal)
    {
    case 0:
    case 1:
        return float4(0.5f, -0.5f, 0.5f, 0.5f);
    case 2:
        return float4(h, 0.0f, h, 0.0f);
    default:
        return float4(0.0f, h, 0.0f, h);
    }
}

// The limb's middle and end bones must exist, since their nodes index the pose unchecked.
float4 GoalHintPosition(const Human& human, const SkeletonPose& global, int32_t goal)
{
    const LimbBones limb = GoalLimb(goal);
    const float4 mid = NodePosition(global, HumanBoneNode(human, limb.mid));
    if (goal >= 2)
        return mid;
    const int32_t foot = HumanBoneNode(human, limb.end);
    const float4 up = math::QuatRotate(BoneAxesRotation(human, foot, global.m_X[foot].q), float4(0, 1, 0, 0));
    return mid - up * (0.25f * human.m_Scale);
}

float4 LookAtRotation(const float4& bonePosition, const float4& origin, const float4& rotation, const float4& axis,
                      const float4& target, const float4& weights)
{
    // The present look point is taken at the target's distance from the origin, and both points
    // are then seen from the bone, which may lie elsewhere, as the spine does when it aims the
    // head.
    const float d = math::Length3(target - origin);
    const float4 current = origin - math::QuatRotate(rotation, axis * d);
    float4 q = ShortestArc(current - bonePosition, target - bonePosition);
    // Scaling the vector part and normalising is not linear in the angle: a weight of 0.5 on a 90
    // degree arc gives about 53 degrees, not 45.
    q = float4(q.x * weights.x, q.y * weights.y, q.z * weights.z, q.w);
    return math::Normalize4(q);
}

// Reads the parent's global rotation, so that must be up to date on entry. Only local is given the
// result; global keeps the old rotation until the caller recomputes it.
void SetGoalRotation(const Human& human, const float4& rotation, int32_t goal, SkeletonPose& local,
                     SkeletonPose& global, SkeletonPose& work)
{
    const LimbBones limb = GoalLimb(goal);
    const int32_t end = HumanBoneNode(human, limb.end);
    const int32_t parent = human.m_Skeleton->m_Node[end].m_ParentId;
    const float4 parentQ = parent == -1 ? float4(0, 0, 0, 1) : global.m_X[parent].q;
    local.m_X[end].q = math::Normalize4(math::QuatMul(math::QuatConj(parentQ), rotation));
    MoveEndTwist(human, limb.mid, limb.end, local, work, 0.05f, 1);
}

void SolveHumanIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
                  SkeletonPose& work)
{
    using namespace HumanTrait;
    Solver s{human, *human.m_Skeleton, local, global};
    // The look-at weight packs clamp, body, head and eyes into x, y, z and w.
    const float clamp = Clamp01(pose.m_LookAtWeight.x), body = Clamp01(pose.m_LookAtWeight.y);
    const float head = Clamp01(pose.m_LookAtWeight.z), eyes = Clamp01(pose.m_LookAtWeight.w);
    float4 target = math::Load(pose.m_LookAtPosition);
    target.w = 0.0f;
    const bool hasChest = s.Node(kChest) != -1, hasUpperChest = s.Node(kUpperChest) != -1;

    // Done before any bone turns, because the cone is measured from the head's direction on entry.
    if (clamp > 0.0f)
        target = s.ClampTarget(target, clamp);

    if (body > 0.0f)
    {
        const int32_t headNode = s.Node(kHead);
        // A bone takes half the body weight when the next optional bone follows it, and the last
        // takes it in full: 0.8 gives 0.4, 0.4, 0.8 with both chests present, or 0.8 on the spine
        // alone with neither.
        s.TurnWithHead(kSpine, NodePosition(global, headNode), target, hasChest ? body * 0.5f : body);
        if (hasChest)
        {
            // The spine turn left the head's global stale, and the next turn reads the head's
            // position and rotation.
            s.Chain(kHead, kSpine);
            s.TurnWithHead(kChest, NodePosition(global, headNode), target, hasUpperChest ? body * 0.5f : body);
        }
        if (hasUpperChest)
        {
            s.Chain(kHead, hasChest ? kChest : kSpine);
            s.TurnWithHead(kUpperChest, NodePosition(global, headNode), target, body);
        }
    }

    if (head > 0.0f)
    {
        s.Chain(kHead, kSpine);
        if (s.Node(kNeck) != -1)
        {
            s.TurnWithHead(kNeck, s.HeadOrigin(), target, head * 0.5f);
            s.Chain(kHead, kHead);
        }
        // Turning the head also moves the eye midpoint it aims from, so one pass does not settle;
        // each pass starts from the refreshed origin. The weight is squared per pass: a head
        // weight of 0.5 applies 0.25 three times.
        for (int i = 0; i < 3; ++i)
        {
            s.TurnWithHead(kHead, s.HeadOrigin(), target, head * head);
            s.Chain(kHead, kHead);
        }
    }

    if (eyes > 0.0f)
        for (int32_t eye : {kLeftEye, kRightEye})
        {
            const int32_t node = s.Node(eye);
            // Also skips an absent eye, since HasAxes is false for node -1.
            if (!s.HasAxes(node))
                continue;
            s.Chain(eye, kSpine);
            s.Turn(eye, NodePosition(global, node), s.AxesRotation(node), float4(-1.0f, 0.0f, 0.0f, 0.0f), target,
                   eyes);
        }

    for (int32_t g = 0; g < int32_t(HumanPose::kGoalCount); ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        const float w = Clamp01(goal.m_WeightT);
        const LimbBones limb = GoalLimb(g);
        const int32_t root = s.Node(limb.root), mid = s.Node(limb.mid), end = s.Node(limb.end);
        if (w <= 0.0f || root == -1 || mid == -1 || end == -1)
            continue;
        // Starts at the hips because the look-at turns above may have moved the arms.
        s.Chain(limb.end, kHips);
        float4 goalT = math::Load(goal.m_X.t);
        goalT.w = 0.0f;
        const float4 endT = NodePosition(global, end);
        // Stretching aims at the blended point, a quarter of the way for w = 0.25, with the
        // stretch limit scaled by w as well; the two-bone solve below gets the full goal and
        // applies w itself.
        const float4 reach = endT + (goalT - endT) * w;
        const float stretch = w * (g >= 2 ? human.m_ArmStretch : human.m_LegStretch);
        StretchLimb(s.skeleton, root, mid, end, reach, stretch, local, global);
        s.Chain(limb.end, limb.root);
        SolveTwoBoneIK(s.skeleton, root, mid, end, goalT, w, local, global);
        const float hw = Clamp01(goal.m_HintWeightT);
        // Reached only when the position weight is above 0, so a hint does nothing by itself.
        if (hw > 0.0f)
        {
            s.Chain(limb.end, limb.root);
            float4 hint = math::Load(goal.m_HintT);
            hint.w = 0.0f;
            PullLimbTowardHint(s.skeleton, root, mid, end, hint, hw, local, global, 0.05f);
        }
    }

    // A second loop, because the position solve turns the end bone's parents and would spoil a
    // rotation set before it.
    for (int32_t g = 0; g < int32_t(HumanPose::kGoalCount); ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        const float w = Clamp01(goal.m_WeightR);
        const LimbBones limb = GoalLimb(g);
        const int32_t mid = s.Node(limb.mid), end = s.Node(limb.end);
        if (w <= 0.0f || mid == -1 || !s.HasAxes(end))
            continue;
        s.Chain(limb.end, kHips);
        const float4 c = s.AxesRotation(end);
        // q and -q are the same rotation; taking the sign nearer to c makes the blend below go the
        // short way round.
        float4 q = goal.m_X.q;
        if (math::Dot4(q, c) < 0.0f)
            q = -q;
        const float4 x = math::Normalize4(c + (q - c) * w);
        SetGoalRotation(human, BoneRotationFromAxesRotation(human, end, x), g, local, global, work);
    }
    // The caller reads the global pose of the result.
    SkeletonPoseComputeGlobal(s.skeleton, local, global);
}
