// The Animator's pose controls for scripts: the humanoid body, the four IK
// goals and their hints, the look-at target, the root record, the root
// motion results, target matching and the built-in root-motion move.

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorCurveBindings.h"
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Core/HumanIK.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/PoseMath.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
// Signed, so that IsGoal can test an index from a script against it, negative values included,
// without a sign conversion.
constexpr int32_t kGoalCount = int32_t(HumanPose::kGoalCount);
// Target indices 2 to 5 stand for goals 0 to 3, so target 4 is goal 2. Index 1 is the body, and
// UpdateTargetMatching treats other values as the avatar's root.
constexpr int32_t kLastTargetIndex = 5;
constexpr int32_t kFirstGoalTarget = 2;

// Guards each index into m_GoalArray. Hints pass the same test because hint n is kept in the
// record of goal n.
bool IsGoal(int32_t goal)
{
    return goal >= 0 && goal < kGoalCount;
}

Vector3f ToVector(const math::float3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
math::float3 ToFloat3(const Vector3f& v)
{
    return math::float3(v.x, v.y, v.z);
}
Quaternionf ToQuaternion(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
math::float4 ToFloat4(const Quaternionf& q)
{
    return math::float4(q.x, q.y, q.z, q.w);
}

// By the length when the squared length exceeds 1e-30, else the identity.
Quaternionf NormalizeSafe(const Quaternionf& q)
{
    const float squared = Dot(q, q);
    // Written as a negation so that a NaN, for which the comparison is false, also gives the
    // identity.
    if (!(squared > 1e-30f))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float length = std::sqrt(squared);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// The fixed turn between a goal's rotation as the pose stores it and as callers see it. Readers
// multiply by it on the right, and SetIKRotation multiplies by its conjugate to undo that.
Quaternionf GoalOffset(int32_t goal)
{
    return ToQuaternion(GoalRotationOffset(goal));
}
} // namespace

// The single gate for the body, goal, hint and look-at accessors. When it gives null, their
// setters do nothing and their getters return zero, the identity or false, so scripts may call
// them on an Animator that is not humanoid.
HumanPose* Animator::IKPose() const
{
    return IsHuman() && m_AvatarData.output != nullptr ? m_AvatarData.output->m_HumanPose : nullptr;
}

const HumanPose* Animator::GetIKPose() const
{
    return IKPose();
}

// Prefers the evaluation state's motion, the one EvaluateJob fills, and falls back to the avatar
// output's. UpdateTargetMatching changes the record returned here in place, so the choice decides
// which motion a match corrects.
MotionOutput* Animator::CurrentMotionOutput() const
{
    if (!IsInitialized())
        return nullptr;
    if (m_EvaluationState != nullptr && m_EvaluationState->m_MotionOutput != nullptr)
        return m_EvaluationState->m_MotionOutput;
    return m_AvatarData.output != nullptr ? m_AvatarData.output->m_MotionOutput : nullptr;
}

// Goes from the script's bone number to the human bone and then to that bone's node in the human
// skeleton. This index is not valid in the avatar's full skeleton; HumanBoneNode makes that
// further step. Gives -1 when any step fails.
int32_t Animator::HumanSkeletonNode(int32_t scriptBone) const
{
    if (!IsHuman())
        return -1;
    const Human& human = *m_AvatarData.avatar->m_Human;
    const int32_t bone = HumanTrait::ScriptToBone(scriptBone);
    // Taken from the field itself, so the bound follows the array if its size changes.
    constexpr int32_t kBones = int32_t(sizeof(human.m_HumanBoneIndex) / sizeof(human.m_HumanBoneIndex[0]));
    return bone >= 0 && bone < kBones ? human.m_HumanBoneIndex[bone] : -1;
}

int32_t Animator::HumanBoneNode(int32_t scriptBone) const
{
    const int32_t humanNode = HumanSkeletonNode(scriptBone);
    // May be null here. It is read only once humanNode is known to be 0 or more, which
    // HumanSkeletonNode grants only to a humanoid, so the order of the tests below matters.
    const AvatarConstant* avatar = m_AvatarData.avatar;
    if (humanNode < 0 || uint32_t(humanNode) >= avatar->m_HumanSkeletonIndexCount)
        return -1;
    return avatar->m_HumanSkeletonIndexArray[humanNode];
}

// Writes only the rotation of the node in the workspace's body pose, leaving its position and
// scale. The pose is indexed by human skeleton node, hence HumanSkeletonNode and not
// HumanBoneNode. A zero rotation is stored as the identity.
void Animator::SetBoneLocalRotation(int32_t scriptBone, const Quaternionf& rotation)
{
    const int32_t node = HumanSkeletonNode(scriptBone);
    if (node < 0 || m_AvatarData.workspace == nullptr || m_AvatarData.workspace->m_BodySkeletonPose == nullptr)
        return;
    SkeletonPose& pose = *m_AvatarData.workspace->m_BodySkeletonPose;
    if (node >= 0 && uint32_t(node) < pose.m_Count)
        pose.m_X[node].q = ToFloat4(NormalizeSafe(rotation));
}

Transform* Animator::GetBoneTransform(int32_t scriptBone) const
{
    const int32_t node = HumanBoneNode(scriptBone);
    const AvatarTransformBinding* binding = m_AvatarData.skeletonBindings;
    if (node < 0 || binding == nullptr)
        return nullptr;
    // With a Transform hierarchy the table has one entry per skeleton node and is indexed
    // directly. Otherwise just the exposed Transforms exist, and each names its node, so they are
    // searched; a bone that is not exposed gives null.
    if (m_HasTransformHierarchy)
        return uint32_t(node) < binding->nodeCount ? binding->nodeTransforms[node] : nullptr;
    for (uint32_t i = 0; i < binding->exposedCount; ++i)
        if (binding->exposed[i].skeletonIndex == node)
            return binding->exposed[i].transform;
    return nullptr;
}

// True for the Transform of any skeleton node in the binding, not just for humanoid bones, so it
// also serves avatars that are not human.
bool Animator::IsBoneTransform(const Transform* transform) const
{
    const AvatarTransformBinding* binding = IsInitialized() ? m_AvatarData.skeletonBindings : nullptr;
    if (transform == nullptr || binding == nullptr)
        return false;
    if (m_HasTransformHierarchy)
    {
        for (uint32_t i = 0; i < binding->nodeCount; ++i)
            if (binding->nodeTransforms[i] == transform)
                return true;
        return false;
    }
    // An exposed entry with a negative skeleton index is tied to no node and does not count as a
    // bone.
    for (uint32_t i = 0; i < binding->exposedCount; ++i)
        if (binding->exposed[i].transform == transform && binding->exposed[i].skeletonIndex >= 0)
            return true;
    return false;
}

bool Animator::IsRootPositionOrRotationControlledByCurves() const
{
    const AnimatorCurveBindings* bindings = GetBindings();
    // An index of -1 means that no curve is bound to that property.
    return bindings != nullptr && (bindings->rootPositionIndex != -1 || bindings->rootRotationIndex != -1);
}

Vector3f Animator::GetBodyPosition() const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr ? ToVector(pose->m_RootX.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    if (HumanPose* pose = IKPose())
        pose->m_RootX.t = ToFloat3(position);
}

// Returns false and leaves `rotation` untouched when there is no humanoid pose, so the caller must
// test the result or set a default first.
bool Animator::GetBodyRotation(Quaternionf& rotation) const
{
    const HumanPose* pose = IKPose();
    if (pose == nullptr)
        return false;
    rotation = NormalizeSafe(ToQuaternion(pose->m_RootX.q));
    return true;
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    // Stored as given; GetBodyRotation normalizes when it reads.
    if (HumanPose* pose = IKPose())
        pose->m_RootX.q = ToFloat4(rotation);
}

Vector3f Animator::GetIKPosition(int32_t goal) const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr && IsGoal(goal) ? ToVector(pose->m_GoalArray[goal].m_X.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetIKPosition(int32_t goal, const Vector3f& position)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && IsGoal(goal))
        pose->m_GoalArray[goal].m_X.t = ToFloat3(position);
}

Quaternionf Animator::GetIKRotation(int32_t goal) const
{
    const HumanPose* pose = IKPose();
    if (pose == nullptr || !IsGoal(goal))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // The offset goes on the right, so it turns the goal about its own axes before the stored
    // rotation applies.
    return NormalizeSafe(ToQuaternion(pose->m_GoalArray[goal].m_X.q) * GoalOffset(goal));
}

void Animator::SetIKRotation(int32_t goal, const Quaternionf& rotation)
{
    // The inverse of the step in GetIKRotation: for a unit rotation r and offset o, storing r *
    // conj(o) and reading it back times o gives r again.
    if (HumanPose* pose = IKPose(); pose != nullptr && IsGoal(goal))
        pose->m_GoalArray[goal].m_X.q = ToFloat4(NormalizeSafe(rotation * Conjugate(GoalOffset(goal))));
}

float Animator::GetIKPositionWeight(int32_t goal) const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr && IsGoal(goal) ? pose->m_GoalArray[goal].m_WeightT : 0.0f;
}

void Animator::SetIKPositionWeight(int32_t goal, float weight)
{
    // Stored without clamping; a caller that needs the range 0 to 1 must keep to it.
    if (HumanPose* pose = IKPose(); pose != nullptr && IsGoal(goal))
        pose->m_GoalArray[goal].m_WeightT = weight;
}

float Animator::GetIKRotationWeight(int32_t goal) const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr && IsGoal(goal) ? pose->m_GoalArray[goal].m_WeightR : 0.0f;
}

void Animator::SetIKRotationWeight(int32_t goal, float weight)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && IsGoal(goal))
        pose->m_GoalArray[goal].m_WeightR = weight;
}

Vector3f Animator::GetIKHintPosition(int32_t hint) const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr && IsGoal(hint) ? ToVector(pose->m_GoalArray[hint].m_HintT) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetIKHintPosition(int32_t hint, const Vector3f& position)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && IsGoal(hint))
        pose->m_GoalArray[hint].m_HintT = ToFloat3(position);
}

float Animator::GetIKHintPositionWeight(int32_t hint) const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr && IsGoal(hint) ? pose->m_GoalArray[hint].m_HintWeightT : 0.0f;
}

void Animator::SetIKHintPositionWeight(int32_t hint, float weight)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && IsGoal(hint))
        pose->m_GoalArray[hint].m_HintWeightT = weight;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (HumanPose* pose = IKPose())
        pose->m_LookAtPosition = ToFloat3(position);
}

void Animator::SetLookAtWeight(float weight, float body, float head, float eyes, float clamp)
{
    // The order in the record is clamp, body, head, eyes. The overall weight is multiplied into
    // the last three and not kept by itself, while clamp stays unscaled: weight 0.5, body 0.4,
    // head 1, eyes 0 and clamp 0.3 store (0.3, 0.2, 0.5, 0).
    if (HumanPose* pose = IKPose())
        pose->m_LookAtWeight = math::float4(clamp, float(double(weight) * body), float(double(weight) * head),
                                            float(double(weight) * eyes));
}

Vector3f Animator::GetRootPosition() const
{
    return IsInitialized() ? ToVector(m_AvatarData.memory->m_AvatarX.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetRootPosition(const Vector3f& position)
{
    // Sets the record in the avatar memory and not the Transform. ApplyRootMotion ends by copying
    // the Transform over the record when the Animator is ready, so a value set here lasts beyond
    // that only if the Transform is moved to match.
    if (IsInitialized())
        m_AvatarData.memory->m_AvatarX.t = ToFloat3(position);
}

Quaternionf Animator::GetRootRotation() const
{
    return IsInitialized() ? NormalizeSafe(ToQuaternion(m_AvatarData.memory->m_AvatarX.q))
                           : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void Animator::SetRootRotation(const Quaternionf& rotation)
{
    if (IsInitialized())
        m_AvatarData.memory->m_AvatarX.q = ToFloat4(rotation);
}

// m_TargetRotation is kept without the goal's offset, which is added on reading, as in
// GetIKRotation. Target 3 uses the offset of goal 1; the root and body targets, and an Animator
// that is not initialized, return the stored rotation as it is.
Quaternionf Animator::GetTargetRotation() const
{
    const int32_t target = IsInitialized() ? m_AvatarData.input->m_TargetIndex : -1;
    if (target >= kFirstGoalTarget && target <= kLastTargetIndex)
        return m_TargetRotation * GoalOffset(target - kFirstGoalTarget);
    return m_TargetRotation;
}

void Animator::SetRootMotionResults(const Vector3f& velocity, const Vector3f& angularVelocity)
{
    m_Velocity = velocity;
    m_AngularVelocity = angularVelocity;
}

float Animator::GetGravityWeight() const
{
    const MotionOutput* motion = CurrentMotionOutput();
    return motion != nullptr ? motion->m_GravityWeight : 0.0f;
}

float Animator::GetPivotWeight() const
{
    return IsInitialized() ? m_AvatarData.memory->m_PivotWeight : 0.0f;
}

bool Animator::GetStabilizeFeet() const
{
    return IsInitialized() && m_AvatarData.input->m_StabilizeFeet;
}

void Animator::SetStabilizeFeet(bool stabilize)
{
    if (IsInitialized())
        m_AvatarData.input->m_StabilizeFeet = stabilize;
}

bool Animator::GetLayersAffectMassCenter() const
{
    return IsInitialized() && m_AvatarData.input->m_LayersAffectMassCenter;
}

void Animator::SetLayersAffectMassCenter(bool affect)
{
    if (IsInitialized())
        m_AvatarData.input->m_LayersAffectMassCenter = affect;
}

void Animator::SetTarget(int32_t targetIndex, float targetNormalizedTime)
{
    // A rejected call changes neither field, so the earlier target and time stay paired.
    if (targetIndex > kLastTargetIndex || !IsInitialized())
        return;
    m_AvatarData.input->m_TargetIndex = targetIndex;
    m_AvatarData.input->m_TargetTime = targetNormalizedTime;
}

void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t targetIndex,
                           const MatchTargetWeightMask& mask, float startNormalizedTime, float targetNormalizedTime)
{
    // A request is dropped while another match runs, so the first one holds until it completes or
    // is interrupted. During a transition it is refused too, since UpdateTargetMatching would
    // complete it at once.
    if (targetIndex > kLastTargetIndex || IsMatchingTarget() || !IsInitialized() || IsInTransition(0) ||
        CurrentMotionOutput() == nullptr)
        return;
    AnimatorStateInfo state;
    GetAnimatorStateInfo(0, kStateSlotCurrent, state);
    float start = 0.0f, end = 0.0f;
    // Tested before any field is written, so a refused window leaves no half-started match.
    if (!MatchTargetWindow(state.m_NormalizedTime, state.m_Loop != 0, startNormalizedTime, targetNormalizedTime, start,
                           end))
        return;
    m_MatchStartTime = start;
    m_MatchedStateHash = int32_t(state.m_NameID);
    m_CompleteMatch = false;
    m_MatchPosition = position;
    m_MatchWeightMask = mask;
    // A zero rotation cannot be applied, so it becomes the identity.
    m_MatchRotation = Dot(rotation, rotation) > 0.0f ? rotation : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_AvatarData.input->m_TargetIndex = targetIndex;
    // A looping state's window may cross the loop point. At time 2.3 with start 0.8 and target 0.2
    // the window comes back as 2.8 to 2.2, so the end moves to 3.2.
    m_AvatarData.input->m_TargetTime = start > end ? end + 1.0f : end;
}

bool Animator::MatchTargetWindow(float normalizedTime, bool loops, float startNormalizedTime,
                                 float targetNormalizedTime, float& start, float& end)
{
    const float whole = std::floor(normalizedTime);
    const float fraction = normalizedTime - whole;
    end = whole + targetNormalizedTime;
    if (startNormalizedTime >= fraction)
        start = whole + startNormalizedTime;
    else if (targetNormalizedTime > fraction)
        start = fraction + whole;
    else
    {
        end += 1.0f;
        start = whole + startNormalizedTime + 1.0f;
    }
    // A state that does not loop never comes round again. At time 0.5 with start 0.2 and target
    // 0.4 the window would open at 1.2, past the target, so it is refused.
    return loops || !(targetNormalizedTime < start);
}

float Animator::MatchTargetStepWeight(float normalizedTime, float length, float deltaTime, float targetTime)
{
    // A state without length completes at once (its step share would be
    // undefined).
    if (!(length > 0.0f))
        return 1.0f;
    // The step's share of what was left before the step. At time 0.5, length 2, step 0.1 s and
    // target 0.7, the step is 0.05 of the state and 0.25 was left, so the weight is 0.2. The
    // shares grow as the target nears, which spreads the correction evenly and ends at 1.
    const float step = deltaTime / length;
    const float remaining = std::max(0.0f, targetTime - (normalizedTime - step));
    // Nothing left means that the target time was passed before this step, so the whole correction
    // is due now; testing for it also avoids dividing by zero. A negative step gives 0.
    return remaining == 0.0f ? 1.0f : std::max(0.0f, step / remaining);
}

void Animator::InterruptMatchTarget(bool complete)
{
    // Completing only sets a flag: the next UpdateTargetMatching that reaches the window applies
    // the whole remaining correction and then clears the match. Without it the match is dropped at
    // once, wherever the target is.
    if (complete)
    {
        m_CompleteMatch = true;
        return;
    }
    m_MatchStartTime = -1.0f;
    m_MatchedStateHash = -1;
    m_CompleteMatch = false;
}

void Animator::UpdateTargetMatching(float deltaTime)
{
    if (!IsMatchingTarget())
        return;
    AnimatorStateInfo state;
    const bool hasState = GetAnimatorStateInfo(0, kStateSlotCurrent, state);
    // When the matched state is left or a transition begins, the match is completed with full
    // weight instead of being abandoned midway. The stored hash may equal any of the state's three
    // hashes.
    if (hasState && (IsInTransition(0) ||
                     (int32_t(state.m_NameID) != m_MatchedStateHash && int32_t(state.m_PathID) != m_MatchedStateHash &&
                      int32_t(state.m_FullPathID) != m_MatchedStateHash)))
        m_CompleteMatch = true;
    MotionOutput* motion = CurrentMotionOutput();
    if (motion == nullptr)
        return;
    const float time = hasState ? state.m_NormalizedTime : 0.0f;
    const float length = hasState ? state.m_Length : 1.0f;
    if (time < m_MatchStartTime)
        return;
    const float weight =
        m_CompleteMatch ? 1.0f : MatchTargetStepWeight(time, length, deltaTime, m_AvatarData.input->m_TargetTime);
    // A step longer than what is left gives more than 1, such as 0.05 / 0.02 = 2.5. The correction
    // is capped so that it does not overshoot, and reaching 1 ends the match below.
    const float applied = std::min(weight, 1.0f);

    // The target's current place in the avatar's space.
    const int32_t target = m_AvatarData.input->m_TargetIndex;
    // These values stay for the root target: it sits at the origin of its own space, unturned.
    Vector3f targetPosition(0.0f, 0.0f, 0.0f);
    Quaternionf targetRotation(0.0f, 0.0f, 0.0f, 1.0f);
    if (const HumanPose* pose = IKPose())
    {
        if (target == 1)
        {
            targetPosition = ToVector(pose->m_RootX.t);
            targetRotation = ToQuaternion(pose->m_RootX.q);
        }
        else if (target >= kFirstGoalTarget && target <= kLastTargetIndex)
        {
            const math::xform& goal = pose->m_GoalArray[target - kFirstGoalTarget].m_X;
            targetPosition = ToVector(goal.t);
            // With the goal's offset, as GetIKRotation reports it, so the match rotation is given
            // in the same terms.
            targetRotation = NormalizeSafe(ToQuaternion(goal.q) * GoalOffset(target - kFirstGoalTarget));
        }
    }
    // The match pose in the root's frame, less the target, weighted.
    const math::xform& root = m_AvatarData.memory->m_AvatarX;
    const Quaternionf rootRotation = NormalizeSafe(ToQuaternion(root.q));
    const Vector3f local = RotateVectorByQuat(Conjugate(rootRotation), m_MatchPosition - ToVector(root.t));
    // Undoes the root's scale after its position and rotation. An axis scaled to 0 has no inverse
    // and gets 0 instead of an infinite value.
    const Vector3f scaled(root.s.x != 0.0f ? local.x / root.s.x : 0.0f, root.s.y != 0.0f ? local.y / root.s.y : 0.0f,
                          root.s.z != 0.0f ? local.z / root.s.z : 0.0f);
    const Vector3f difference = scaled - targetPosition;
    const Vector3f& weights = m_MatchWeightMask.positionXYZWeight;
    math::xform& delta = motion->m_MotionX;
    // Added to the animation's own motion for the step, not put in its place. Each axis has its
    // own weight, so a mask can match height alone.
    delta.t.x += difference.x * weights.x * applied;
    delta.t.y += difference.y * weights.y * applied;
    delta.t.z += difference.z * weights.z * applied;
    // The turn that takes the target's present rotation to the wanted one, both in the root's
    // frame: turn * targetRotation equals conj(rootRotation) * m_MatchRotation.
    const Quaternionf turn = Conjugate(rootRotation) * m_MatchRotation * Conjugate(targetRotation);
    const float blend = m_MatchWeightMask.rotationWeight * applied;
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    // Blends from the identity by component and renormalizes, so a blend of 0 gives no turn and a
    // blend of 1 the whole turn.
    const Quaternionf partial = NormalizeSafe(
        Quaternionf(identity.x + (turn.x - identity.x) * blend, identity.y + (turn.y - identity.y) * blend,
                    identity.z + (turn.z - identity.z) * blend, identity.w + (turn.w - identity.w) * blend));
    delta.q = ToFloat4(NormalizeSafe(partial * ToQuaternion(delta.q)));
    if (weight >= 1.0f)
        InterruptMatchTarget(false);
}

void Animator::ApplyBuiltinRootMotion()
{
    // The status bit is set only within ApplyRootMotion, so a call from elsewhere does nothing.
    // Playback, and recording at negative speed, do not move the root here.
    if (m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecording && m_Speed < 0.0f) ||
        (m_Status & kApplyingRootMotion) == 0)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    BuiltinRootMotion record;
    record.deltaPosition = m_DeltaPosition;
    record.rotation = GetRootRotation();
    record.gravityWeight = IsInitialized() ? GetGravityWeight() : 0.0f;
    MessageData data;
    data.type = &MessageParameterTypes::RootMotionData;
    // Receivers get the address of this local record and may set `handled` in it, so they must not
    // keep the pointer after the call.
    data.data = reinterpret_cast<intptr_t>(&record);
    gameObject->SendMessageAny(kOnAnimatorMoveBuiltin, data);
    // Tested again because a receiver may have reset the Animator during the message.
    if (!IsInitialized() || record.handled)
        return;
    // A step without any velocity leaves the Transform unwritten. The test is for exact zeros, so
    // even a tiny motion is applied.
    const bool still = m_Velocity.x == 0.0f && m_Velocity.y == 0.0f && m_Velocity.z == 0.0f &&
                       m_AngularVelocity.x == 0.0f && m_AngularVelocity.y == 0.0f && m_AngularVelocity.z == 0.0f;
    if (still)
        return;
    // Absolute, not a delta: EvaluateJob has already moved the root record by this step.
    if (Transform* transform = static_cast<Transform*>(gameObject->QueryTransform()))
        transform->SetPositionAndRotation(GetRootPosition(), GetRootRotation());
}

bool Animator::GetSkeletonNodeGlobalTransform(int32_t node, math::xform& global) const
{
    const SkeletonPose* written =
        IsInitialized() && m_AvatarData.output != nullptr ? m_AvatarData.output->m_SkeletonPoseGlobal : nullptr;
    if (written == nullptr || node < 0 || uint32_t(node) >= written->m_Count)
        return false;
    // Stage 1 clears this flag before it evaluates, so until a new pose is ready the answer comes
    // from the default pose below.
    if (m_AvatarData.memory->m_SkeletonPoseOutputReady)
    {
        global = written->m_X[node];
        return true;
    }
    // The default pose with the root record in its root node.
    const AvatarConstant* avatar = m_AvatarData.avatar;
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    const SkeletonPose* defaults = avatar != nullptr ? avatar->m_DefaultPose.Get() : nullptr;
    // The copy below indexes both arrays with one counter, so their lengths must agree.
    if (skeleton == nullptr || defaults == nullptr || defaults->m_Count != skeleton->m_NodeCount ||
        uint32_t(node) >= skeleton->m_NodeCount)
        return false;
    // Owns both poses and releases them on return, so the node's result is copied out to `global`
    // first.
    ChainedBlobAllocator temporary(kMemTempAlloc);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, temporary);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, temporary);
    if (local == nullptr || pose == nullptr)
        return false;
    for (uint32_t i = 0; i < skeleton->m_NodeCount; ++i)
        local->m_X[i] = defaults->m_X[i];
    // Node 0 is the root. Putting the record there carries the root's place and scale into the
    // global transforms of the nodes below it.
    local->m_X[0] = m_AvatarData.memory->m_AvatarX;
    SkeletonPoseComputeGlobal(*skeleton, *local, *pose);
    global = pose->m_X[node];
    return true;
}
