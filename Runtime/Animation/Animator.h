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
struct AnimatorBindings;
struct AvatarMemory;
struct AvatarTransformBinding;
class Playable;
class RuntimeAnimatorController;
struct AnimationEvent;
struct SkeletonPose;

// One clip played in the Animator's last evaluation: its times before and
// after the step (clip time), the state and clip information its events
// carry, the state's playback speed (its sign is the direction) and whether
// an event at time 0 may fire on the last loop pass.
struct AnimatorClipEvent
{
    AnimationClip* clip = nullptr;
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

    // --- Stored fields ---
    PPtr<Avatar> GetAvatarReference() const { return m_Avatar; }
    PPtr<RuntimeAnimatorController> GetControllerReference() const { return m_Controller; }
    int32_t GetCullingMode() const { return m_CullingMode; }
    // A changed mode restarts the graph in its new phases (in play mode).
    void SetUpdateMode(int32_t mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }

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
    // per node in the Animator's space; null while there is none. The
    // evaluation sets it (the pose stays its records'), writes it behind the
    // pose fence and keeps it alive until the skinning jobs reading it are
    // done; the skinned meshes' jobs wait the fence.
    const SkeletonPose* GetSkeletonPose() const { return m_SkeletonPose; }
    void SetSkeletonPose(const SkeletonPose* pose) { m_SkeletonPose = pose; }
    JobFence& GetSkeletonPoseFence() { return m_SkeletonPoseFence; }
    // --- Transform hierarchy optimisation (AnimatorUtility.cpp) ---
    // An avatar is set and it holds a constant.
    bool IsOptimizable() const;
    // Stores a changed flag; the Animator then binds anew (to the skeleton's
    // Transforms, or without them) at its next preparation.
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
    // The previous state goes: the pending job, the avatar data, the
    // bindings, the graph's play state and the avatar link.
    void TearDown();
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
    const AnimatorBindings* GetBindings() const { return m_Bindings; }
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
    // "OnAnimatorMove" and the behaviours' move callback, then the built-in
    // move when nothing took it; the root reference is recorded either way.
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
    const Vector3f& GetRootReferencePosition() const { return m_RootPosition; }
    // The three IK bytes of the batch: pass active, IK requested, write
    // needed.
    bool m_IKPassActive = false;
    bool m_IKRequested = false;
    bool m_WriteNeeded = false;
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

private:
    struct PlayableEntry
    {
        Playable* playable = nullptr;
        int32_t port = 0;
    };

    void GatherControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& controllers) const;
    void StopWatchingRenderers();
    bool AnyWatchedRendererVisible() const;
    void SetVisible(bool visible);
    void RemoveWatchedRenderer(int32_t instanceID);

    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = kCullAlwaysAnimate;
    int32_t m_UpdateMode = kUpdateNormal;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;

    dynamic_array<PlayableEntry> m_Playables;
    dynamic_array<AnimatorClipEvent> m_ClipEvents;
    uint32_t m_Status = 0;
    bool m_FireEvents = true;
    dynamic_array<int32_t> m_WatchedRenderers;
    bool m_Visible = true;
    float m_Speed = 1.0f;
    int32_t m_RecorderMode = kRecorderNone;
    float m_PlaybackTime = 0.0f;

    // The animated pose.
    const SkeletonPose* m_SkeletonPose = nullptr;
    JobFence m_SkeletonPoseFence;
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
    AnimatorBindings* m_Bindings = nullptr;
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
    AnimatorBindings* m_SamplingBindings = nullptr;
    Vector3f m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_DeltaRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f m_RootPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_RootRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
};
