#pragma once

// Animator (class 95): the component that plays an animator controller, or
// the playables an animation output feeds it, on its game object. This is
// its least form: the stored fields, the target side of the animation
// outputs (the list of playables it plays and its update mode), the
// controller change rules that need no graph, the parameter read's status
// without evaluated values, the recorder's playback seek, and the
// visibility culling that follows the renderers on and below the game
// object; its own playable graph (one animation output "AnimatorOuput" fed
// by the controller playable), the avatar data and bindings it builds for
// the playables it plays, and its side of the batch update
// (AnimatorManager.h): evaluation, root motion and the write to the
// Transforms.
//
// Culling: mode 0 always animates and watches no renderer; modes 1 and 2
// watch every renderer on the game object and below it (depth first) through
// their visibility events and count as visible while any of them is. A
// renderer that is destroyed leaves the list; one that no longer resolves is
// skipped when the watch ends.
//
// Threading: main thread, except the batch's job steps (EvaluateJob,
// WriteJob), which touch only this Animator's records while the main
// thread waits. Ownership: the Animator keeps the instance ids of the
// renderers it watches and the playables its outputs feed it (not owned:
// the graph owns them and removes them through the output); it owns its
// graph (destroyed through the director), its avatar data and its bindings
// (in its own arenas).

#include <cstdint>

#include "Runtime/Animation/Core/AnimatorRecorder.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/Playables/AnimationNodeState.h"
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class AnimationClip;
class AnimatorControllerPlayable;
class Avatar;
class PlayableGraph;
class Transform;
struct AnimatorCurveBindings;
struct AvatarMemory;
struct AvatarTransformBinding;
class Playable;
class RuntimeAnimatorController;
struct AnimationEvent;
struct SkeletonPose;

// One clip played in the Animator's last evaluation: its times before and
// after the step (clip time), the state and clip information its events
// carry, the state's playback speed (its sign is the direction) and whether
// an event at time 0 may fire on the last loop pass. The clip is held by
// reference: a record kept past the clip's destruction fires nothing.
struct AnimatorClipEvent
{
    PPtr<AnimationClip> clip;
    float time = 0.0f;
    float previousTime = 0.0f;
    void* stateInfo = nullptr;
    void* clipInfo = nullptr;
    float speed = 1.0f;
    bool lastPass = false;
};

// The events of a clip a step crossed, as indices into `events` (sorted by
// time) in firing order. Nothing when the times are equal or the length is
// not positive. Forward (speed not negative, previous < current): pass i of
// a looping clip past its end puts event e at i * length + e.time, firing
// when previous < t <= current; backward (speed negative or current <
// previous): at e.time - i * length, last event first, firing when current
// <= t < previous. A looping step crosses floor(current / length) + 1 passes,
// at most kMaxClipEventPasses (a long jump of a short clip fires no more);
// an event at time 0 on the last of several forward passes fires only with
// `lastPass`.
static constexpr int32_t kMaxClipEventPasses = 16;
void CollectCrossedClipEvents(const AnimationEvent* events, uint32_t count, float previous, float current, float length,
                              bool loops, float speed, bool lastPass, dynamic_array<uint32_t>& fired);

class Animator;

// How an Animator's clip event reaches the game object's scripts; the
// default is the script delivery of AnimationEventDelivery.h. Returns the
// previous one.
typedef bool (*AnimatorEventDelivery)(const AnimationEvent& event, Animator& sender, const AnimatorClipEvent& record);
AnimatorEventDelivery SetAnimatorEventDelivery(AnimatorEventDelivery delivery);
AnimatorEventDelivery GetAnimatorEventDelivery();

class Animator : public Behaviour, public AnimationOutputTarget
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Animator(MemoryLabel label, ObjectCreationMode mode);
    ~Animator() override;

    ORVEX_DECLARE_CLASS(Animator, Behaviour)

    enum CullingMode : int32_t
    {
        kCullAlwaysAnimate = 0,
        kCullUpdateTransforms = 1,
        kCullCompletely = 2,
    };
    enum UpdateMode : int32_t
    {
        kUpdateNormal = 0,
        kUpdateAnimatePhysics = 1,
        kUpdateUnscaledTime = 2,
    };
    enum RecorderMode : int32_t
    {
        kRecorderNone = 0,
        kRecorderPlayback = 1,
        kRecorderRecording = 2,
    };
    // The statuses of a parameter read.
    static constexpr uint32_t kParameterFound = 1;
    static constexpr uint32_t kParameterNotAnimated = 4;
    static constexpr uint32_t kNoAnimatedValues = 8;
    static constexpr uint32_t kNoControllerPlayable = 64;

    void CheckConsistency() override;
    // The behaviour's awake step, then the culling watch when active.
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Deactivate(int32_t deactivationMode) override;
    void CleanupBeforeDestroy() override;
    // Active and enabled with a controller playable: the graph plays; no
    // longer so: it stops.
    void RegisterActive() override;
    void UnregisterActive() override;
    // The culling, update and root-motion fields and the transform hierarchy
    // flag go back to their defaults; linear velocity blending and the
    // constant-clip sampling flag keep their values.
    void Reset() override;

    // --- Stored fields ---
    PPtr<Avatar> GetAvatarReference() const { return m_Avatar; }
    PPtr<RuntimeAnimatorController> GetControllerReference() const { return m_Controller; }
    int32_t GetCullingMode() const { return m_CullingMode; }
    // A changed mode restarts the graph in its new phases (in play mode).
    void SetUpdateMode(int32_t mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool blend) { m_LinearVelocityBlending = blend; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool allow) { m_AllowConstantClipSamplingOptimization = allow; }

    // Nothing for the controller already set. An override controller with
    // nothing to override is refused with an error naming it; the old
    // controller stays.
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);

    // The parameter's value from the first controller playable; 64 without
    // one (the value untouched).
    uint32_t GetFloat(uint32_t id, float& value) const;
    // The parameters of every controller playable the Animator plays, in
    // order (none without one).
    void GetParameters(dynamic_array<AnimatorControllerParameter>& parameters) const;

    // Only in recorder mode 1 (playback): the time the recording is at.
    void SetPlaybackTime(float time);
    float GetPlaybackTime() const { return m_PlaybackTime; }
    int32_t GetRecorderMode() const { return m_RecorderMode; }
    void SetRecorderMode(int32_t mode) { m_RecorderMode = mode; }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }

    // --- Clip events ---
    // The records of the clips the last evaluation played (the evaluation
    // appends, FireClipEvents empties).
    dynamic_array<AnimatorClipEvent>& GetClipEvents() { return m_ClipEvents; }
    void SetFireEvents(bool fire) { m_FireEvents = fire; }
    bool GetFireEvents() const { return m_FireEvents; }
    // Fires each record's clip events while the Animator stays enabled and
    // active, then empties the records. 8 when entered again from an event
    // (nothing fires), else 0.
    static constexpr uint32_t kReenteredFiring = 8;
    uint32_t FireClipEvents();

    // --- Visibility culling ---
    // Stores a changed mode and watches the renderers again (when active).
    void SetCullingMode(int32_t mode);
    // Drops the watch list and builds it again for the current mode.
    void RefreshCulling();
    bool IsVisible() const { return m_Visible; }
    const dynamic_array<int32_t>& GetWatchedRenderers() const { return m_WatchedRenderers; }
    // True as soon as one watched renderer that still resolves is visible.
    bool IsAnyRendererVisible() const;
    // Drops a renderer from the watch list (the last entry takes its place).
    void RemoveCullingRenderer(int32_t instanceID);
    // What a watched renderer's event does: 0 became visible, 1 became
    // invisible, 2 is going away (it leaves the list first).
    static void RendererVisibilityCallback(void* userData, Object* renderer, int32_t eventKind);

    // --- The target side of the animation outputs ---
    void AddPlayable(Playable* source, int32_t sourceInputPort) override;
    void RemovePlayable(Playable* source, int32_t sourceInputPort) override;
    void OnPlayableChanged(Playable* source, int32_t sourceInputPort) override;
    int32_t GetUpdateMode() const override { return m_UpdateMode; }
    uint32_t GetPlayableCount() const { return m_Playables.size(); }
    Playable* GetPlayable(uint32_t index) const { return m_Playables[index].playable; }

    // The live Animator of an output's target id (installed by the wiring).
    static AnimationOutputTarget* ResolveOutputTarget(int32_t instanceID);

    // --- The animated pose (read by the skinning jobs) ---
    // The avatar skeleton's global pose of the last evaluation, one transform
    // per node in the Animator's space (the avatar output's global pose);
    // null while the evaluation has produced none (an Animator that keeps its
    // transform hierarchy never does). The evaluation writes it behind the
    // Animator's fence (GetFence); a reader on the main thread completes the
    // fence first (CompleteFence) and copies what it needs, so no skinning
    // job ever reads the Animator.
    const SkeletonPose* GetSkeletonPose() const;
    // The avatar steps (AnimatorHumanSteps.cpp). In the evaluation job: a
    // humanoid keeps its human pose and updates its body; an Animator
    // without its hierarchy poses its skeleton from the animated values
    // (marked ready in the avatar memory).
    void EvaluateSkeletonPose();
    // Stage 2's humanoid jobs: the foot goals from the evaluated human pose,
    // then (while IK is requested) the human pose onto the human skeleton
    // and into the avatar pose (marked ready).
    void HumanGoalsJob();
    void HumanRetargetJob();
    bool HasHumanSteps() const;
    // In the write job: the exposed Transforms from the global pose, or a
    // humanoid's bones from the retargeted local pose.
    void WriteSkeletonPose();

    // --- Transform hierarchy optimisation (AnimatorUtility.cpp) ---
    // An avatar is set and it holds a constant.
    bool IsOptimizable() const;
    // Stores a changed flag and tears the Animator down; it then binds anew
    // (to the skeleton's Transforms, or without them) at its next preparation.
    void SetHasTransformHierarchy(bool value);
    // The Transform the avatar's skeleton hangs from: the game object's own
    // unless a Transform of its hierarchy matches more skeleton nodes.
    Transform* GetAvatarRoot() const;

    // --- Initialisation and bindings ---
    // Initialises when not initialised or without bindings and copies the
    // speed into the controller playable; whether it is initialised with
    // bindings afterwards.
    bool Prepare();
    // Tears down, sets up the avatar data, the graph, the controller
    // playable and the bindings, and initialises the playables' memory.
    // Nothing inside the post-write step or on an inactive game object.
    void Initialize();
    void CreateBindings();
    void FillBindingSet();
    // Writes the defaults first when asked, then initialises again and
    // watches the renderers again (when active).
    void Rebind(bool writeDefaults);
    void SetAvatar(Avatar* avatar);
    // The script's manual update: steps the graph by `deltaTime` and runs
    // both stages of the batch on this Animator alone.
    void Update(float deltaTime);
    void ClearBindings();
    // The bindings' default values into the bound Transforms.
    void WriteDefaultValues();
    bool IsInitialized() const { return m_AvatarData.initialized; }
    bool HasBindings() const { return m_HasBindings; }
    const AnimationBindingSet& GetBindingSet() const { return m_BindingSet; }
    // The parameter read from the evaluated values (after preparing): 1
    // found, 4 when the id is not among the animated values, 8 without
    // animated values. Without `fromAnimatedValues` it is GetFloat above.
    uint32_t GetFloat(uint32_t id, float& value, bool fromAnimatedValues);
    // Whether every playable contains a mixer (true without playables).
    bool GetAllPlayablesContainMixers() const { return m_AllPlayablesContainMixers; }
    const dynamic_array<AnimationClip*>& GetClips() const { return m_Clips; }
    // Whether the Animator uses its own animation set (else the
    // controller's shared one).
    bool OwnsAnimationSetBindings() const { return m_OwnsSetBindings; }
    const AnimationSetBindings* GetAnimationSetBindings() const { return m_SetBindings; }
    // The bindings record of the animated values (null without bindings).
    const AnimatorCurveBindings* GetBindings() const { return m_Bindings; }
    // The renderers whose material properties the bindings animate.
    const dynamic_array<int32_t>& GetPropertyBlockRenderers() const { return m_PropertyBlockRenderers; }
    const AvatarConstant* GetAvatarConstant() const { return m_AvatarData.avatar; }
    AvatarInput* GetAvatarInput() const { return m_AvatarData.input; }
    AvatarMemory* GetAvatarMemory() const { return m_AvatarData.memory; }
    AnimationNodeState* GetEvaluationState() const { return m_EvaluationState; }
    bool IsHuman() const;
    MotionDependencyNode& GetControllerLink() { return m_ControllerLink; }
    MotionDependencyNode& GetAvatarLink() { return m_AvatarLink; }
    MotionDependencyNode& GetClipLinks() { return m_ClipLinks; }

    // --- Sampling one clip ---
    // Poses the hierarchy at `time` of a non-legacy clip through the
    // Animator's own sampling records (never its playing state): the clip's
    // muscle curves bound as one clip's set and written at once. False for a
    // legacy clip, without a controller, without avatar data or without a
    // muscle clip (the caller then takes the curve path).
    bool SampleClip(AnimationClip& clip, float time);

    // --- Playable graph ---
    void CreatePlayableGraph();
    // In play mode while active and enabled: stop, set the time mode, play.
    void RestartPlayableGraph();
    void SyncUpdateAndTimeMode();
    void CreateControllerPlayable();
    void DestroyControllerPlayable();
    // The controller playables below the playables, the largest layer
    // count among them and whether any has behaviours.
    void CollectControllerPlayables();
    PlayableGraph* GetPlayableGraph() const;
    AnimationPlayableOutput* GetAnimatorOutput() const;
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    int32_t GetMaxLayerCount() const { return m_MaxLayerCount; }
    bool HasStateMachineBehaviours() const { return m_HasStateMachineBehaviours; }

    // --- The batch's steps (AnimatorManager.h) ---
    // Evaluation job: the playables with their weights (the first in the
    // list is evaluated straight into the result, the others are blended
    // over it) and the clip events of the step into `events`.
    void EvaluateJob(const float* weights, Playable* const* playables, uint32_t count);
    // "OnAnimatorMove" and the behaviours' move callback, then, with root
    // motion on and nothing that took it, the built-in move (replaying a
    // recording, the Transform takes the restored root record); the root
    // record follows the Transform afterwards either way.
    void ApplyRootMotion();
    // Write job: the evaluated values into the bound Transforms (no change
    // notifications) when the write-needed byte is set; clears it.
    void WriteJob();
    // Main thread after the write: the change notification of the root
    // Transform and the end of a first evaluation.
    void PostWrite(float deltaTime, float unscaledDeltaTime);
    void CompleteFence();
    JobFence& GetFence() { return m_Fence; }
    // The root motion of the last evaluation, in world space.
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    // The three IK bytes of the batch: pass active, IK requested, write
    // needed.
    bool m_IKPassActive = false;
    bool m_IKRequested = false;
    bool m_WriteNeeded = false;
    // Where the Animator's job stands in the batch's job list and humanoid
    // list being built: a hint the builder checks against the list.
    uint32_t m_BatchSlot[2] = {};
    // Whether a playable that the batch's last memory pass reached from the
    // Animator's job plays a clip with events: without one, the evaluation
    // collects no clip events and skips the walk.
    bool m_PlaysClipEvents = true;
    // Status bits the batch sets around its script callbacks.
    static constexpr uint32_t kApplyingRootMotion = 0x2;
    static constexpr uint32_t kInIKPass = 0x4;
    static constexpr uint32_t kFiringEvents = 0x8;
    static constexpr uint32_t kInPostWrite = 0x10;
    uint32_t GetStatus() const { return m_Status; }
    void SetStatusBit(uint32_t bit, bool set) { m_Status = set ? (m_Status | bit) : (m_Status & ~bit); }
    // What the message handlers do (registered at class start-up).
    void OnControllerModified();
    void OnOverrideClipModified();
    void OnAddedComponent(Object* component);
    static void InitializeClass();

    // --- Script-facing runtime members ---
    // Whether a script's failed parameter call may warn (the player shows
    // none).
    bool GetLogWarnings() const { return m_LogWarnings; }
    void SetLogWarnings(bool log) { m_LogWarnings = log; }
    // Whether the playables advance while the Animator is culled: visible,
    // or culled otherwise than completely. The answer is kept for the
    // playables' next update.
    bool SetPlayablesCullingFlag();
    bool GetPlayablesCullingFlag() const { return m_PlayablesAdvanceWhileCulled; }

    // Object event 3 to the Animator's listeners, then the previous state
    // goes: the pending job, the avatar data, the bindings, the graph's play
    // state and the avatar link; nothing inside the post-write step.
    static constexpr int32_t kObjectEventAnimatorCleared = 3;
    void ClearObject();
    // The game object's world position (flag 1), rotation (2) and lossy
    // scale (8) into the root record, while the evaluation data is ready.
    static constexpr uint32_t kTransformPositionChanged = 1;
    static constexpr uint32_t kTransformRotationChanged = 2;
    static constexpr uint32_t kTransformScaleChanged = 8;
    virtual void OnTransformChanged(uint32_t changeFlags);

    // --- Parameters, layers, states and playback commands for scripts ---
    // Result codes: 1 done, 2 another type, 4 unknown, 8 no valid data, 16
    // driven by a curve, 64 no source playable (or no controller below
    // them). Setters reach every controller below the source playables and
    // answer the OR of their codes; getters read the first.
    // The signed CRC-32 of a name's UTF-8 bytes.
    static int32_t StringToHash(const char* name);
    uint32_t SetFloat(uint32_t id, float value);
    // With a positive damp time the value moves from the controllers'
    // current one by (value - current) * |delta| / (|delta| + damp time).
    uint32_t SetFloatDamp(uint32_t id, float value, float dampTime, float deltaTime);
    uint32_t SetBool(uint32_t id, bool value);
    uint32_t GetBool(uint32_t id, bool& value) const;
    uint32_t SetInteger(uint32_t id, int32_t value);
    uint32_t GetInteger(uint32_t id, int32_t& value) const;
    uint32_t SetTrigger(uint32_t id);
    uint32_t ResetTrigger(uint32_t id);
    uint32_t IsParameterControlledByCurve(uint32_t id) const;
    int32_t GetLayerCount() const;
    // "" without a controller.
    const char* GetLayerName(int32_t layer) const;
    int32_t GetLayerIndex(const char* name) const;
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);
    bool IsInTransition(int32_t layer) const;
    // The record is zeroed first; false without a controller.
    bool GetAnimatorStateInfo(int32_t layer, int32_t slot, AnimatorStateInfo& info) const;
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const;
    // The clips of the current (or next) state of the first controller.
    void GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& clips) const;
    bool HasState(int32_t layer, uint32_t id) const;
    // "" without "m_Controller" or its controller playable.
    const char* ResolveHash(uint32_t id) const;
    // Only with "m_Controller" set and its controller playable: every
    // controller goes to the state (a normalized or, fixed, a time offset).
    void CrossFade(uint32_t id, float duration, int32_t layer, float time, bool fixedTime);
    void Play(uint32_t id, int32_t layer, float time, bool fixedTime) { CrossFade(id, 0.0f, layer, time, fixedTime); }
    // Off the recorder a negative speed is 0; recording, a negative speed
    // marks the controller's recorder link as playing backwards.
    void SetScriptSpeed(float speed);
    // Recording with a negative speed: the recording runs backwards.
    bool IsPlayingBackwards() const { return m_PlayingBackwards; }
    // Every controller below the source playables that holds valid data, in
    // order: one whose controller failed its checks counts as none.
    void CollectScriptControllers(dynamic_array<AnimatorControllerPlayable*>& controllers) const;
    // The controller playable made from "m_Controller" while it is set.
    AnimatorControllerPlayable* GetOwnControllerPlayable() const
    {
        return m_Controller.IsNull() ? nullptr : m_ControllerPlayable;
    }

    // --- IK goals, look-at, body and root pose, target matching ---
    // "Human": initialised over an avatar with a human description. Goals
    // and hints 0 to 3 are the left foot, right foot, left hand and right
    // hand; other indices, a generic avatar and an uninitialised Animator
    // change nothing and answer the defaults (zero vectors, identity, 0).
    Vector3f GetBodyPosition() const;
    void SetBodyPosition(const Vector3f& position);
    // False (the rotation untouched) when not human; normalised.
    bool GetBodyRotation(Quaternionf& rotation) const;
    void SetBodyRotation(const Quaternionf& rotation);
    Vector3f GetIKPosition(int32_t goal) const;
    void SetIKPosition(int32_t goal, const Vector3f& position);
    // In world axes: the stored rotation times the goal's axis rotation.
    Quaternionf GetIKRotation(int32_t goal) const;
    void SetIKRotation(int32_t goal, const Quaternionf& rotation);
    float GetIKPositionWeight(int32_t goal) const;
    void SetIKPositionWeight(int32_t goal, float weight);
    float GetIKRotationWeight(int32_t goal) const;
    void SetIKRotationWeight(int32_t goal, float weight);
    Vector3f GetIKHintPosition(int32_t hint) const;
    void SetIKHintPosition(int32_t hint, const Vector3f& position);
    float GetIKHintPositionWeight(int32_t hint) const;
    void SetIKHintPositionWeight(int32_t hint, float weight);
    void SetLookAtPosition(const Vector3f& position);
    // Stored as (clamp, weight * body, weight * head, weight * eyes), each
    // product in double precision rounded to float.
    void SetLookAtWeight(float weight, float body, float head, float eyes, float clamp);
    // The Transform bound to a human bone's skeleton node (script bone
    // numbers): the node's Transform with the hierarchy, else the exposed
    // Transform of that node; null when not human or unmapped.
    Transform* GetBoneTransform(int32_t scriptBone) const;
    // Whether the Transform is one the avatar's skeleton binds (with the
    // hierarchy a node Transform, else an exposed Transform of a node).
    bool IsBoneTransform(const Transform* transform) const;
    // The local rotation of a human bone in the human skeleton pose the IK
    // works on; ignored when not human or for a bone the avatar lacks.
    void SetBoneLocalRotation(int32_t scriptBone, const Quaternionf& rotation);
    // Whether the bindings hold a curve of the avatar root's own position or
    // rotation.
    bool IsRootPositionOrRotationControlledByCurves() const;
    // The avatar's workspace (null without evaluation data).
    AvatarWorkspace* GetAvatarWorkspace() const { return m_AvatarData.workspace; }
    // The human pose the IK values live in (null when not human).
    const HumanPose* GetIKPose() const;
    // The root record (zero and identity without evaluation data).
    Vector3f GetRootPosition() const;
    void SetRootPosition(const Vector3f& position);
    Quaternionf GetRootRotation() const;
    void SetRootRotation(const Quaternionf& rotation);
    // The last evaluation's root motion beyond the delta: velocities, the
    // pivot and the matched target in world space.
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetAngularVelocity() const { return m_AngularVelocity; }
    const Vector3f& GetPivotPosition() const { return m_PivotPosition; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    // With target index 2 to 5 combined with that goal's axis rotation.
    Quaternionf GetTargetRotation() const;
    void SetRootMotionResults(const Vector3f& velocity, const Vector3f& angularVelocity);
    float GetGravityWeight() const;
    float GetPivotWeight() const;
    float GetFeetPivotActive() const { return m_FeetPivotActive; }
    void SetFeetPivotActive(float weight) { m_FeetPivotActive = weight; }
    bool GetStabilizeFeet() const;
    void SetStabilizeFeet(bool stabilize);
    bool GetLayersAffectMassCenter() const;
    void SetLayersAffectMassCenter(bool affect);
    bool IsInIKPass() const { return (m_Status & kInIKPass) != 0; }
    // Index up to 5 on an initialised Animator: into the evaluation input.
    void SetTarget(int32_t targetIndex, float targetNormalizedTime);

    struct MatchTargetWeightMask
    {
        Vector3f positionXYZWeight{1.0f, 1.0f, 1.0f};
        float rotationWeight = 0.0f;
    };
    // Starts a match of the target (0 root, 1 body, 2-5 the goals) to the
    // pose over layer 0's window [start, target] of normalized time: moved
    // to the next loop when it already passed, refused on a state that does
    // not loop then; ignored while a match runs, in a transition or without
    // a motion output.
    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t targetIndex,
                     const MatchTargetWeightMask& mask, float startNormalizedTime, float targetNormalizedTime);
    // The window of a match started at `normalizedTime` of a state: with n
    // its whole loops and f its fraction, [n + start, n + target] when the
    // start is not before f, [now, n + target] when only the target is after
    // f, else the next loop's; false when a state that does not loop would
    // need that next loop (the target is before the start).
    static bool MatchTargetWindow(float normalizedTime, bool loops, float startNormalizedTime,
                                  float targetNormalizedTime, float& start, float& end);
    // A step's weight of the remaining match: (delta / length) over what is
    // left to the target from the step's start, 1 with nothing left or a
    // length of 0 or less; never below 0 (above 1 the match completes).
    static float MatchTargetStepWeight(float normalizedTime, float length, float deltaTime, float targetTime);
    // true: the next step snaps and ends the match; false: it ends now.
    void InterruptMatchTarget(bool complete);
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0.0f; }
    float GetMatchStartTime() const { return m_MatchStartTime; }
    // The step of a running match after the avatar step: the weight of this
    // step's share of the remaining window (1 when the state's length is 0
    // or less, or the match was completed) corrects the motion's delta
    // towards the pose; a weight reaching 1 ends the match.
    void UpdateTargetMatching(float deltaTime);
    // Inside the root-motion step, not in playback or backward recording:
    // "OnAnimatorMoveBuiltin" to the game object's components, then, when
    // none handled it and the velocities are not both zero, the Transform
    // takes the root position and rotation.
    void ApplyBuiltinRootMotion();
    // The global transform of an avatar skeleton node: from the last written
    // global pose when the write step set the root record's written flag,
    // else from the avatar's default pose under the root record. False
    // without a global pose or for a node outside it.
    bool GetSkeletonNodeGlobalTransform(int32_t node, math::xform& global) const;
    // The record of "OnAnimatorMoveBuiltin" (the receivers' layout).
    struct BuiltinRootMotion
    {
        Vector3f deltaPosition{0.0f, 0.0f, 0.0f};
        Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
        float gravityWeight = 0.0f;
        bool handled = false;
    };

    // --- Recorder ---
    // Only with ready evaluation data: prepares the snapshots and, unless
    // playing back, starts recording `frameCount` frames (below 1 without
    // bound, above 10000 at 10000).
    void StartRecording(int32_t frameCount);
    void StopRecording();
    // Unless recording: playback, the controller's recorder link told.
    void StartPlayback();
    // Off; a speed that was not positive becomes 0.
    void StopPlayback();
    // The time sought in playback, -1 otherwise.
    float GetScriptPlaybackTime() const { return m_RecorderMode == kRecorderPlayback ? m_PlaybackTime : -1.0f; }
    float GetRecorderStartTime() const;
    float GetRecorderStopTime() const;
    float GetPendingPlaybackDelta() const { return m_PendingPlaybackDelta; }
    // Playing back, or recording with a negative speed: the frames drive the
    // Animator instead of the frame's time.
    bool IsReplayingRecorder() const;
    // Stage 1's step under the recorder: off it, `delta` itself; replaying,
    // the pending delta of the last seek (recording backwards first seeks
    // `delta` times the negative speed from the current frame), with which
    // the controller's state machines step here.
    float TakeRecorderStep(float delta);
    // With "m_Controller" and its playable: the root record becomes the
    // Animator's own copy (once) and the controller prepares its snapshots.
    void PrepareRecordingSnapshots();
    // Recording with a non-negative speed: one frame `delta` * speed after
    // the last.
    void RecordFrame(float delta);
    const AnimatorRecorder& GetRecorder() const { return m_Recorder; }
    // The clips of the playables, their curves by kind and their memory.
    CoreString GetStats();

private:
    struct PlayableEntry
    {
        Playable* playable = nullptr;
        int32_t port = 0;
    };

    void GatherControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& controllers) const;
    void StopWatchingRenderers();
    void SetVisible(bool visible);

    PPtr<Avatar> m_Avatar;
    // The damaged avatar this Animator last said it plays without; 0 for
    // none, so each avatar is reported once.
    int32_t m_ReportedDamagedAvatar = 0;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = kCullAlwaysAnimate;
    int32_t m_UpdateMode = kUpdateNormal;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;

    dynamic_array<PlayableEntry> m_Playables;
    dynamic_array<AnimatorClipEvent> m_ClipEvents;
    // The evaluation's event requests, kept for their storage.
    dynamic_array<AnimationEventRequest> m_EventRequests;
    uint32_t m_Status = 0;
    bool m_FireEvents = true;
    dynamic_array<int32_t> m_WatchedRenderers;
    bool m_Visible = true;
    float m_Speed = 1.0f;
    int32_t m_RecorderMode = kRecorderNone;
    float m_PlaybackTime = 0.0f;

    // --- Avatar data, bindings and graph ---
    struct AvatarData
    {
        const AvatarConstant* avatar = nullptr;
        AvatarInput* input = nullptr;
        AvatarOutput* output = nullptr;
        AvatarMemory* memory = nullptr;
        AvatarWorkspace* workspace = nullptr;
        AvatarTransformBinding* skeletonBindings = nullptr;
        int32_t field = 0;
        bool ownDefault = false;
        bool initialized = false;
    };
    bool SetUpAvatarData();
    void ReleaseAvatarData();
    void ReleaseBindingRecords();
    void InitializeControllerPlayables();
    void AllocatePlayableMemory(AnimationPlayable& playable, bool deallocateFirst);
    void ReallocateControllerPlayable();
    void GatherClips();
    void SetPlayablesActive();
    bool IsActiveAndEnabled() const;
    void RecordPropertyBlockRenderers();
    void ClearPropertyBlockRenderers();

    AvatarData m_AvatarData;
    ChainedBlobAllocator m_AvatarArena{kMemAnimation};
    ChainedBlobAllocator m_BindingsArena{kMemAnimation};
    AnimationSetBindings* m_SetBindings = nullptr;
    bool m_OwnsSetBindings = false;
    bool m_HasBindings = false;
    ValueArray* m_DefaultValues = nullptr;
    AnimatorCurveBindings* m_Bindings = nullptr;
    dynamic_array<int32_t> m_PropertyBlockRenderers{kMemAnimation};
    AnimationBindingSet m_BindingSet;
    AnimationEvaluationConstant m_EvaluationConstant;
    AnimationNodeState* m_EvaluationState = nullptr;
    AnimationNodeState* m_BlendState = nullptr;
    bool m_AllPlayablesContainMixers = true;
    PlayableHandle m_GraphHandle = PlayableHandle::Null();
    AnimationPlayableOutput* m_Output = nullptr;
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables{kMemAnimation};
    int32_t m_MaxLayerCount = 0;
    bool m_HasStateMachineBehaviours = false;
    dynamic_array<AnimationClip*> m_Clips{kMemAnimation};
    MotionDependencyNode m_AvatarLink{this};
    MotionDependencyNode m_ControllerLink{this};
    MotionDependencyNode m_ClipLinks{this};
    JobFence m_Fence;
    // The sampling records of SampleClip (its own arena).
    void ReleaseSamplingRecords();
    ChainedBlobAllocator m_SamplingArena{kMemAnimation};
    AnimatorCurveBindings* m_SamplingBindings = nullptr;
    Vector3f m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_DeltaRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);

    // Script-facing runtime members.
    bool m_LogWarnings = true;
    bool m_PlayablesAdvanceWhileCulled = true;
    // Pose controls and target matching.
    HumanPose* IKPose() const;
    MotionOutput* CurrentMotionOutput() const;
    // A human bone's node in the human skeleton, and in the avatar's; -1
    // when not human or unmapped.
    int32_t HumanSkeletonNode(int32_t scriptBone) const;
    int32_t HumanBoneNode(int32_t scriptBone) const;
    Vector3f m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_PivotPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_TargetPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_TargetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    float m_FeetPivotActive = 0.0f;
    float m_MatchStartTime = -1.0f;
    int32_t m_MatchedStateHash = -1;
    bool m_CompleteMatch = false;
    Vector3f m_MatchPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_MatchRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    MatchTargetWeightMask m_MatchWeightMask;
    // Recorder. The seek behind "set_playbackTime", in any mode.
    void SeekRecorder(float time);
    bool m_PlayingBackwards = false;
    AnimatorRecorder m_Recorder{kMemAnimation};
    bool m_RootRecordIsCopy = false;
    float m_PendingPlaybackDelta = 0.0f;
};
