#pragma once

// The per-Animator steps of an avatar's evaluation: the damping of a float
// parameter towards its target and the first-evaluation flag; for a
// humanoid, the human pose applied to the human skeleton (hints and IK when
// a goal asks for them) and that skeleton carried into the avatar's
// skeleton, the foot goals with their stabilisation (a foot moves no faster
// than its own and the avatar's speed allow), and the body update (the
// pivot between the feet follows the planted foot and holds the body in
// place, then the body transform moves by the step's delta).
//
// The human steps do nothing for an avatar without a human skeleton. The
// stabilisation and the body update divide by the time step: at a step of 0
// (a paused Animator) the feet are not limited and the pivot does not move
// the body.
//
// Threading: pure functions of the records passed in, run in the Animator's
// evaluation job; the avatar constant is only read. No allocation.

#include "Runtime/Animation/Core/AnimatorRecords.h"
#include "Runtime/Animation/Core/AvatarMemory.h"

struct DampedFloat
{
    float m_DampTime = 0.0f;
    float m_Value = 0.0f;

    // With a positive damp time the value moves (target - value) *
    // |dt| / (|dt| + damp time) towards the target; otherwise it jumps.
    void Update(float target, float deltaTime);
};

// m_FirstEval is cleared by any step other than 0.
void UpdateFirstEvaluationFlag(AvatarMemory& memory, float deltaTime);

// The speed (units per second) a stabilised foot may move: foot speed plus
// avatar speed, 0 at or below 0.1, doubled above 1.
float FootSpeedAllowance(float footSpeed, float avatarSpeed);
// The same for turning (radians per second): 0 at or below 10 degrees per
// second, doubled above 100.
float FootTurnAllowance(float footTurn, float avatarTurn);

// The pivot weight from the feet's speeds (a fast left foot moves it to the
// planted right one; 0.5 when both stand), pulled to 0.5 as the horizontal
// motion weight falls; then the pivot at that weight between the feet.
void UpdateFootPivot(AvatarMemory& memory, const math::float3& leftFoot, const math::float3& rightFoot, float leftSpeed,
                     float rightSpeed, float horizontalWeight);

// What the body steps read of the Animator's settings.
struct AvatarStepSettings
{
    float m_DeltaTime = 0.0f;
    // ComputeFootGoals places the foot goals (StabilizeFootGoal for each).
    bool m_FootGoals = false;
    // A placed foot is held to its allowances (after the first evaluation).
    bool m_StabilizeFeet = false;
    // How much of the pivot's drift between the feet moves the body.
    float m_FeetPivotActive = 1.0f;
};

// Goals 0 and 1 of a human pose are the feet.
constexpr int32_t kLeftFootGoal = 0;
constexpr int32_t kRightFootGoal = 1;

// The human skeleton (the workspace's local pose) takes the pose's body
// transform at its root; with hints (or any goal or look-at weight above 0)
// its global pose is made, with hints each goal's hint comes from it, and
// with a weight the IK solves on it (the twist pose as work pose). The
// memory keeps the foot goals; every goal and look-at weight ends at 0.
void ApplyHumanPoseToSkeleton(const AvatarConstant& avatar, AvatarMemory& memory, HumanPose& pose,
                              AvatarWorkspace& workspace, bool hints);

// The avatar's pose from the human skeleton's local pose: the default avatar
// pose with `avatarX` at node 0; the human root takes the avatar's global
// transform of the node it maps to, the hips being expressed again so that
// their global transform is kept; then the local transforms of the human
// nodes below the root go to their avatar nodes. `humanLocal` is changed; `humanGlobal` and
// `avatarGlobal` are work poses.
void HumanSkeletonToAvatarPose(const AvatarConstant& avatar, SkeletonPose& humanLocal, SkeletonPose& humanGlobal,
                               const math::xform& avatarX, SkeletonPose& avatarPose, SkeletonPose& avatarGlobal);
// The workspace's local pose copied into its twist pose, the limb twists
// distributed there (the global pose as work pose), and that pose carried
// into `avatarPose`.
void ApplyHumanSkeletonToAvatar(const AvatarConstant& avatar, AvatarWorkspace& workspace, const math::xform& avatarX,
                                SkeletonPose& avatarPose, SkeletonPose& avatarGlobal);

// `goals` becomes `pose` (keep) or the default pose, which then also gives
// the muscles; the human skeleton (the workspace's poses) is written from
// `pose` with the avatar transform of `memory` as root, and `goals`
// receives the pose as applied, its goals in skeleton space. Goal and
// look-at weights go to 0; with the settings' foot goals each foot is then
// placed (StabilizeFootGoal, left first).
void ComputeFootGoals(const AvatarConstant& avatar, const AvatarStepSettings& settings, HumanPose& pose,
                      HumanPose& goals, AvatarMemory& memory, AvatarWorkspace& workspace, const MotionOutput& motion,
                      bool keep);

// One foot goal of `goals` (left: goal 0, the memory's left foot and the
// motion's left foot speeds): weighted 1; with stabilisation, a step other
// than 0 and the first evaluation done, its move from the foot's previous
// transform is held to FootSpeedAllowance and its turn to
// FootTurnAllowance (avatar speed and turn from the motion's velocities),
// the result copied into `pose`; then moved along its own x axis by the
// human's feet spacing (times its scale; negative for the right foot).
void StabilizeFootGoal(bool left, const AvatarConstant& avatar, const AvatarStepSettings& settings,
                       const AvatarMemory& memory, const MotionOutput& motion, HumanPose& goals, HumanPose& pose);

// The humanoid body's step: the delta of the motion's velocities; the feet
// (goals 0 and 1 of `pose`) relative to it; after the first evaluation (and
// at a step other than 0) the pivot's drift in x and z, times the feet-pivot
// setting and the horizontal motion weight, joins the delta and the linear
// velocity follows; the pivot from the feet's speeds (UpdateFootPivot); the
// workspace's body transform = the memory's avatar transform composed with
// the delta, its translation times the human's scale.
void UpdateAvatarBody(const AvatarConstant& avatar, const AvatarStepSettings& settings, AvatarMemory& memory,
                      MotionOutput& motion, const HumanPose& pose, AvatarWorkspace& workspace);
