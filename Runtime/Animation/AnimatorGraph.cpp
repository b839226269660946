// The Animator's own playable graph and what it builds for the playables it
// plays: the avatar data, the bindings of the animated values to the
// Transforms below it, the binding set the playables allocate their memory
// for, the reactions to a new controller, avatar or source playable and to
// the change messages of the assets it uses.

#include "Runtime/Animation/Animator.h"

#include <algorithm>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorCurveBindings.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Core/AvatarMemory.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"

namespace
{
// Builds, rebinds and tears down what an Animator needs to play. Prepare calls Initialize when
// avatar data or bindings are absent, and Initialize clears the old state, sets up the avatar
// records, the graph and the controller playable, then binds the clips' values and has the
// playables allocate memory. Records live in two arenas, one for avatar data and one for bindings,
// and m_BindingSet carries pointers into them to the playables. Modified controllers, motions and
// avatars only clear state, so the next Prepare rebuilds it, while a modified override clip or a
// new playable rebinds at once.
bool IsGameObjectActive(const Animator& animator)
{
    const GameObject* gameObject = animator.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

Transform* RootTransform(const Animator& animator)
{
    const GameObject* gameObject = animator.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

// The base controller of an override, following nested overrides (bounded:
// a cycle of overrides ends the walk).
RuntimeAnimatorController* BaseController(RuntimeAnimatorController* controller)
{
    // A plain controller comes back at depth 0 and one below n nested overrides at depth n, so up
    // to 63 overrides are followed. An override whose base does not resolve gives null, as does a
    // null argument, so callers must test for null before they compare two bases.
    for (int32_t depth = 0; controller != nullptr && depth < 64; ++depth)
    {
        if (!controller->IsDerivedFrom(AnimatorOverrideController::GetTypeStatic()))
            return controller;
        controller = static_cast<AnimatorOverrideController*>(controller)->GetController().Resolve();
    }
    return nullptr;
}

void HandleControllerModified(Object* receiver, int32_t, MessageData&)
{
    static_cast<Animator*>(receiver)->OnControllerModified();
}

void HandleAssetModified(Object* receiver, int32_t, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearObject();
}

void HandleOverrideClipModified(Object* receiver, int32_t, MessageData&)
{
    static_cast<Animator*>(receiver)->OnOverrideClipModified();
}

void HandleAddedComponent(Object* receiver, int32_t, MessageData& data)
{
    // The message carries the new component as a pointer in its integer payload, so the cast only
    // holds for a message sent with that payload.
    static_cast<Animator*>(receiver)->OnAddedComponent(reinterpret_cast<Object*>(data.data));
}
} // namespace

void Animator::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    const RuntimeTypeRecord& type = Animator::GetTypeStatic();
    auto add = [&](const ScriptMessageId& message, MessageCallback callback)
    {
        // A message without an index is skipped, so its handler is simply not registered.
        if (message.GetMessageIndex() >= 0)
            handler.RegisterMessageCallback(type, message, callback, message.GetParameterType());
    };
    add(kOnDidModifyAnimatorController, HandleControllerModified);
    add(kOnDidModifyOverrideClip, HandleOverrideClipModified);
    add(kOnDidModifyMotion, HandleAssetModified);
    add(kOnDidDeleteMotion, HandleAssetModified);
    add(kOnDidModifyAvatar, HandleAssetModified);
    add(kOnDidAddComponent, HandleAddedComponent);
}

bool Animator::IsActiveAndEnabled() const
{
    return GetEnabled() && IsGameObjectActive(*this);
}

bool Animator::IsHuman() const
{
    // The answer comes from the avatar constant in use, not from the m_Avatar asset: before
    // SetUpAvatarData and after ReleaseAvatarData it is false even when a human avatar is
    // assigned.
    return m_AvatarData.avatar != nullptr && IsHumanAvatar(*m_AvatarData.avatar);
}

// --- Playable graph ----------------------------------------------------------

PlayableGraph* Animator::GetPlayableGraph() const
{
    return m_GraphHandle.Get<PlayableGraph>();
}

AnimationPlayableOutput* Animator::GetAnimatorOutput() const
{
    // m_Output is a plain pointer that is not reset here when the graph goes away. The graph
    // handle is therefore the test of whether it can still be used.
    return GetPlayableGraph() != nullptr ? m_Output : nullptr;
}

void Animator::CreatePlayableGraph()
{
    if (GetPlayableGraph() != nullptr)
        return;
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    m_GraphHandle = graph->GetHandle();
    m_Output = AnimationPlayableOutput::Create(*graph, "AnimatorOuput");
    m_Output->SetTarget(GetInstanceID());
    // A controller playable that already exists is connected here; one made later connects itself
    // in CreateControllerPlayable.
    if (m_ControllerPlayable != nullptr)
        m_Output->SetSourcePlayable(m_ControllerPlayable);
    graph->SetTimeUpdateMode(m_UpdateMode == kUpdateUnscaledTime ? kDirectorUpdateUnscaledGameTime
                                                                 : kDirectorUpdateGameTime);
    SyncUpdateAndTimeMode();
}

void Animator::SyncUpdateAndTimeMode()
{
    // The graph's phase: the fixed step for animate physics, the animation
    // update otherwise (ignored while the graph plays).
    if (PlayableGraph* graph = GetPlayableGraph())
        graph->SetUpdatePhase(m_UpdateMode == kUpdateAnimatePhysics ? 0 : 3);
}

void Animator::RegisterActive()
{
    if (PlayableGraph* graph = GetPlayableGraph();
        graph != nullptr && m_ControllerPlayable != nullptr && IsActiveAndEnabled())
        graph->Play();
}

void Animator::UnregisterActive()
{
    // Stops the graph only once the Animator has really become inactive or disabled; a call while
    // it is still active leaves the graph playing.
    if (PlayableGraph* graph = GetPlayableGraph(); graph != nullptr && !IsActiveAndEnabled())
        graph->Stop();
}

void Animator::SetUpdateMode(int32_t mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    RestartPlayableGraph();
}

void Animator::RestartPlayableGraph()
{
    PlayableGraph* graph = GetPlayableGraph();
    if (graph == nullptr || !IsPlayModeActiveThisFrame() || !IsActiveAndEnabled())
        return;
    // The stop has to come before the modes are set, because the update phase is ignored on a
    // playing graph. Without it, a switch to animate physics would leave the graph in its old
    // phase.
    graph->Stop();
    graph->SetTimeUpdateMode(m_UpdateMode == kUpdateUnscaledTime ? kDirectorUpdateUnscaledGameTime
                                                                 : kDirectorUpdateGameTime);
    SyncUpdateAndTimeMode();
    graph->Play();
}

void Animator::CreateControllerPlayable()
{
    RuntimeAnimatorController* controller = m_Controller.Resolve();
    PlayableGraph* graph = GetPlayableGraph();
    if (controller == nullptr || graph == nullptr)
        return;
    // The playable is created once and then reused, so a second call only restarts the graph. The
    // dependent link is made with it, which lets a change to the controller asset reach this
    // Animator.
    if (m_ControllerPlayable == nullptr)
    {
        AnimatorControllerPlayable* playable = graph->NewPlayable<AnimatorControllerPlayable>();
        m_ControllerPlayable = playable;
        m_Output->SetSourcePlayable(playable);
        playable->SetController(controller);
        controller->AddDependent(m_ControllerLink);
    }
    if (IsActiveAndEnabled())
        graph->Play();
}

void Animator::DestroyControllerPlayable()
{
    PlayableGraph* graph = GetPlayableGraph();
    if (m_ControllerPlayable != nullptr && graph != nullptr)
    {
        // The output lets go of the playable first, and only if it is still its source: a source
        // set by someone else stays connected.
        if (m_Output != nullptr && m_Output->GetSourcePlayable() == m_ControllerPlayable)
            m_Output->SetSourcePlayable(nullptr);
        // The output cannot reach an Animator that is being destroyed: the
        // entry goes here as well.
        for (uint32_t i = m_Playables.size(); i-- > 0;)
            if (m_Playables[i].playable == m_ControllerPlayable)
                m_Playables.erase(m_Playables.begin() + i);
        // Destruction by handle is followed by a flush, so the playable is gone before
        // m_ControllerPlayable is cleared and the list of controller playables is gathered again.
        // That list would otherwise keep a pointer to it.
        graph->DestroyPlayable(m_ControllerPlayable->GetHandle());
        graph->DeleteDestroyedPlayables();
    }
    m_ControllerPlayable = nullptr;
    m_ControllerLink.RemoveAllLinks();
    CollectControllerPlayables();
}

void Animator::CollectControllerPlayables()
{
    GatherControllerPlayables(m_ControllerPlayables);
    m_HasStateMachineBehaviours = false;
    for (const AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        // The layer count only grows: after a controller with 3 layers, one with 1 layer leaves it
        // at 3. The behaviour flag, in contrast, is worked out afresh on each call.
        m_MaxLayerCount = std::max(m_MaxLayerCount, playable->GetLayerCount());
        m_HasStateMachineBehaviours = m_HasStateMachineBehaviours || !playable->GetBehaviours().empty();
    }
}

// --- Avatar data ---------------------------------------------------------------

bool Animator::SetUpAvatarData()
{
    Transform* root = RootTransform(*this);
    Avatar* avatar = m_Avatar.Resolve();
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    // The link is made before the constant is checked, so an avatar that holds nothing yet can
    // still report a later change, which ends in ClearObject.
    if (avatar != nullptr)
        avatar->AddDependent(m_AvatarLink);
    AvatarData& data = m_AvatarData;
    if (avatar != nullptr && avatar->IsDamaged() && avatar->GetInstanceID() != m_ReportedDamagedAvatar)
    {
        // The avatar refused its constant on load: say so once per avatar,
        // then animate as without one.
        m_ReportedDamagedAvatar = avatar->GetInstanceID();
        const GameObject* gameObject = GetGameObjectPtr();
        ORVEX_WARNING("The Animator on '%s' plays without a human pose: its avatar '%s' is damaged",
                      gameObject != nullptr ? gameObject->GetName() : "", avatar->GetName());
    }
    if (constant == nullptr)
    {
        // No avatar (or one that holds nothing): only a hierarchy can be
        // animated, with an empty constant of the Animator's own.
        if (!m_HasTransformHierarchy || root == nullptr)
            return false;
        constant = m_AvatarArena.Construct<AvatarConstant>();
        data.ownDefault = true;
    }
    data.avatar = constant;
    data.memory = CreateAvatarMemory(m_AvatarArena);
    data.input = CreateAvatarInput(m_AvatarArena);
    data.workspace = CreateAvatarWorkspace(*constant, m_AvatarArena);
    data.output = CreateAvatarOutput(*constant, m_HasTransformHierarchy, m_AvatarArena);
    // One failed allocation drops the whole group, so later code finds either all four records or
    // none.
    if (data.memory == nullptr || data.input == nullptr || data.workspace == nullptr || data.output == nullptr)
    {
        ReleaseAvatarData();
        return false;
    }
    data.field = 0;
    if (root != nullptr)
    {
        const char* name = avatar != nullptr ? avatar->GetName() : "";
        // With a hierarchy the skeleton is bound to the Transforms below the root; without one
        // only the exposed Transforms are. The result is allocated under kMemAnimation and not in
        // the avatar arena, which is why ReleaseAvatarData frees it separately.
        data.skeletonBindings = m_HasTransformHierarchy ? BindSkeletonTransforms(*root, constant, name, kMemAnimation)
                                                        : BindExposedTransforms(*root, constant, name, kMemAnimation);
        if (data.skeletonBindings != nullptr)
            RegisterBindingListeners(*data.skeletonBindings);
        // The avatar's transform starts from where the root stands now, so evaluation continues
        // from the object's current place and not from the origin.
        const Vector3f position = root->GetPosition();
        const Quaternionf rotation = root->GetRotation();
        const Vector3f scale = root->GetLossyScale();
        data.memory->m_AvatarX.t = math::float3(position.x, position.y, position.z);
        data.memory->m_AvatarX.q = math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
        data.memory->m_AvatarX.s = math::float3(scale.x, scale.y, scale.z);
    }
    data.input->m_LinearVelocityBlending = m_LinearVelocityBlending;
    data.initialized = true;
    return true;
}

void Animator::ReleaseAvatarData()
{
    AvatarData& data = m_AvatarData;
    // The skeleton binding must be released while data still points to it. Resetting the record
    // comes before the arena release, so no field is left pointing into freed memory.
    AvatarTransformBinding::Release(data.skeletonBindings);
    data = AvatarData();
    m_AvatarArena.Release();
}

// --- Tear-down -------------------------------------------------------------------

void Animator::CompleteFence()
{
    if (!m_Fence.IsEmpty())
        SyncFence(m_Fence);
}

void Animator::ClearObject()
{
    // Objects a script destroys from the post-write step cannot tear the
    // Animator down under that step.
    if ((m_Status & kInPostWrite) != 0)
        return;
    Object::InvokeEvent(this, kObjectEventAnimatorCleared);
    // The order matters: jobs must finish before their records go, and the bindings must be
    // released before the avatar data, because ReleaseBindingRecords still uses
    // m_AvatarData.output and its arena. The avatar link is dropped last, and SetUpAvatarData
    // makes it anew.
    CompleteFence();
    ClearBindings();
    ReleaseAvatarData();
    m_RootRecordIsCopy = false;
    if (PlayableGraph* graph = GetPlayableGraph(); graph != nullptr && !IsActiveAndEnabled())
        graph->Stop();
    m_AvatarLink.RemoveAllLinks();
}

// Frees the records made by CreateBindings but keeps the avatar data, so values can be bound again
// without a new avatar set-up. It does not wait for m_Fence itself; ClearBindings does that before
// calling it.
void Animator::ReleaseBindingRecords()
{
    // An owned set lives in the bindings arena and goes with it.
    m_SetBindings = nullptr;
    m_OwnsSetBindings = false;
    // The bindings record needs its own release before its arena is emptied. m_DefaultValues
    // points into that record and so is cleared along with it.
    if (m_Bindings != nullptr)
        AnimatorCurveBindings::Release(m_Bindings, m_BindingsArena);
    m_Bindings = nullptr;
    m_DefaultValues = nullptr;
    m_EvaluationState = nullptr;
    m_BlendState = nullptr;
    m_BindingsArena.Release();
    // The values, mask and motion output hang off the avatar output but were sized for the
    // released set, so they go now even though the output itself stays.
    if (m_AvatarData.output != nullptr)
        ReleaseAvatarBindings(m_AvatarData.output, m_AvatarArena);
}

void Animator::ClearBindings()
{
    if ((m_Status & kInPostWrite) != 0)
        return;
    CompleteFence();
    ReleaseBindingRecords();
    m_ClipLinks.RemoveAllLinks();
    m_Clips.clear();
    m_HasBindings = false;
    // With the set and defaults now null, this takes the reset branch, so playables no longer
    // receive pointers to the released records.
    FillBindingSet();
}

// --- Initialisation ----------------------------------------------------------------

bool Animator::Prepare()
{
    // Initialize can give up, for instance on an inactive GameObject, so the return value is
    // worked out again from the state and callers have to check it.
    if (!IsInitialized() || !HasBindings())
        Initialize();
    if (m_ControllerPlayable != nullptr && m_Controller.GetInstanceID() != 0)
        if (AvatarInput* input = m_AvatarData.input)
            input->m_Speed = m_Speed;
    return IsInitialized() && HasBindings();
}

void Animator::Initialize()
{
    if ((m_Status & kInPostWrite) != 0 || !IsGameObjectActive(*this))
        return;
    // Each step feeds the next: bindings need the avatar constant and output, and their clips come
    // from m_Playables, so the controller playable must exist before CreateBindings. Playable
    // memory comes after that, because it is allocated for the binding set that CreateBindings
    // fills.
    ClearObject();
    if (!SetUpAvatarData())
        return;
    CreatePlayableGraph();
    if (m_Controller.Resolve() != nullptr && m_ControllerPlayable == nullptr)
        CreateControllerPlayable();
    else if (m_ControllerPlayable != nullptr && IsActiveAndEnabled())
        GetPlayableGraph()->Play();
    CreateBindings();
    InitializeControllerPlayables();
    RecordPropertyBlockRenderers();
}

// Walks the playable's inputs depth first, so the whole tree below it is allocated for the same
// m_BindingSet. An unconnected input is skipped. The reallocation request is cleared once the
// subtree is done.
void Animator::AllocatePlayableMemory(AnimationPlayable& playable, bool deallocateFirst)
{
    if (deallocateFirst)
        playable.DeallocateMemory();
    playable.AllocateMemory(m_BindingSet);
    for (uint32_t i = 0; i < playable.GetInputCount(); ++i)
        if (AnimationPlayable* input = playable.GetAnimationInput(int32_t(i)))
            AllocatePlayableMemory(*input, deallocateFirst);
    playable.m_ReallocationRequested = false;
}

void Animator::InitializeControllerPlayables()
{
    // The set is filled before the loop, as each playable allocates from it. Sources with another
    // output type are left alone, since the cast to AnimationPlayable would be wrong for them.
    FillBindingSet();
    for (const PlayableEntry& entry : m_Playables)
        if (entry.playable != nullptr && entry.playable->GetOutputType() == kAnimationPlayableOutputType)
        {
            AnimationPlayable& playable = *static_cast<AnimationPlayable*>(entry.playable);
            AllocatePlayableMemory(playable, true);
            playable.ClearInputsChanged(&m_EvaluationConstant, nullptr);
        }
    CollectControllerPlayables();
}

// The narrow form of InitializeControllerPlayables: only the controller playable and its inputs
// get new memory, after its bindings changed but the playable itself was kept.
void Animator::ReallocateControllerPlayable()
{
    if (m_ControllerPlayable == nullptr)
        return;
    AllocatePlayableMemory(*m_ControllerPlayable, true);
    m_ControllerPlayable->ClearInputsChanged(&m_EvaluationConstant, nullptr);
}

void Animator::GatherClips()
{
    m_Clips.clear();
    for (const PlayableEntry& entry : m_Playables)
        if (entry.playable != nullptr && entry.playable->GetOutputType() == kAnimationPlayableOutputType)
            static_cast<AnimationPlayable*>(entry.playable)->CollectClips(m_Clips);
}

void Animator::CreateBindings()
{
    // The clips are gathered first because an owned set is built from them.
    GatherClips();
    RuntimeAnimatorController* controller = m_Controller.Resolve();
    AnimationSetBindings* set = nullptr;
    bool owned = false;
    ReleaseBindingRecords();
    m_ClipLinks.RemoveAllLinks();
    uint32_t distinct = 0;
    // Counts different playables, as one may feed several entries. Entries A, A give 1, so the
    // controller's own set can be used; A, A, B give 2, so the Animator builds a set over all the
    // clips.
    for (uint32_t i = 0; i < m_Playables.size(); ++i)
    {
        bool seen = false;
        for (uint32_t j = 0; j < i; ++j)
            seen = seen || m_Playables[j].playable == m_Playables[i].playable;
        distinct += seen ? 0 : 1;
    }
    if (controller != nullptr && distinct == 1)
        set = controller->GetAnimationSetBindings();
    else
    {
        // The Animator's own set over the clips of all its playables.
        set = AnimationSetBindings::Create(m_Clips.data(), m_Clips.size(), m_BindingsArena);
        owned = set != nullptr;
        // An owned set depends on assets that the controller's link does not cover, so the
        // Animator registers with them and with each clip. A modified or deleted motion then
        // reaches ClearObject.
        for (const PlayableEntry& entry : m_Playables)
            if (entry.playable != nullptr && entry.playable->GetOutputType() == kAnimationPlayableOutputType)
                static_cast<AnimationPlayable*>(entry.playable)->RegisterAssetUsers(m_ClipLinks);
        for (AnimationClip* clip : m_Clips)
            if (clip != nullptr)
                clip->AddDependent(m_ClipLinks);
    }
    // The IsInitialized test also protects the dereferences of the avatar output and constant
    // below, since OnOverrideClipModified can come here without avatar data.
    if (set == nullptr || set->animationSet == nullptr || set->animationSet->valuesConstant == nullptr ||
        !IsInitialized())
    {
        m_HasBindings = false;
        FillBindingSet();
        return;
    }
    m_SetBindings = set;
    m_OwnsSetBindings = owned;

    // The bindings record: Transforms below the root (or the skeleton
    // without a hierarchy) and the other components' properties; its
    // defaults are the bound objects' values as they are now.
    const ValueArrayConstant& values = *set->animationSet->valuesConstant;
    Transform* root = RootTransform(*this);
    if (root != nullptr)
    {
        AnimatorBindingFlags flags;
        flags.hasTransformHierarchy = m_HasTransformHierarchy;
        flags.allowConstantClipSamplingOptimization = m_AllowConstantClipSamplingOptimization;
        m_Bindings = AnimatorCurveBindings::BindCurves(*set, *root, m_AvatarData.avatar, m_AvatarData.skeletonBindings,
                                                       flags, m_BindingsArena);
    }
    m_DefaultValues = m_Bindings != nullptr ? m_Bindings->defaultValues : nullptr;
    // A root-motion output whenever root motion can matter.
    AvatarOutput& output = *m_AvatarData.output;
    const AvatarConstant& avatar = *m_AvatarData.avatar;
    output.m_Values = CreateValueArray(values, m_AvatarArena);
    output.m_ValuesMask = CreateValueArrayMask(values, m_AvatarArena);
    if (m_Bindings != nullptr && m_Bindings->NeedsRootMotionValues(m_ApplyRootMotion, &avatar, *set))
    {
        output.m_MotionOutput = m_AvatarArena.Construct<MotionOutput>();
        if (output.m_MotionOutput != nullptr)
            MotionOutputReset(*output.m_MotionOutput);
    }
    // The output starts from the defaults, so a read before the first evaluation gets the bound
    // objects' values.
    if (output.m_Values != nullptr && m_DefaultValues != nullptr)
        ValueArrayCopy(*m_DefaultValues, *output.m_Values);
    m_HasBindings = m_DefaultValues != nullptr && output.m_Values != nullptr && output.m_ValuesMask != nullptr;
    // This call must stand between the motion output and the node states: it derives
    // m_HasRootMotion from that output, and both states are created with the flags it sets.
    FillBindingSet();
    if (m_HasBindings)
    {
        const bool rootMotion = m_BindingSet.m_HasRootMotion;
        m_EvaluationState = CreateAnimationNodeState(values, rootMotion, m_BindingSet.m_IsHuman,
                                                     m_BindingSet.m_SinglePose, m_BindingsArena);
        m_BlendState = CreateAnimationNodeState(values, rootMotion, m_BindingSet.m_IsHuman, m_BindingSet.m_SinglePose,
                                                m_BindingsArena);
        m_HasBindings = m_EvaluationState != nullptr && m_BlendState != nullptr;
    }
}

void Animator::FillBindingSet()
{
    // The playables' memory is for a binding set: a new one is a change.
    NotePlayableChange();
    AnimationBindingSet& set = m_BindingSet;
    AnimationEvaluationConstant& constant = m_EvaluationConstant;
    if (m_SetBindings == nullptr || m_DefaultValues == nullptr)
    {
        // The root-motion and human flags survive the reset, so they still describe the last
        // binding while there is none. All pointers and counts are dropped.
        const bool rootMotion = set.m_HasRootMotion, human = set.m_IsHuman;
        set = AnimationBindingSet();
        set.m_HasRootMotion = rootMotion;
        set.m_IsHuman = human;
        constant = AnimationEvaluationConstant();
        m_AllPlayablesContainMixers = false;
        return;
    }
    const AnimationSet& animationSet = *m_SetBindings->animationSet;
    set.m_ValueConstant = animationSet.valuesConstant;
    set.m_DefaultValues = m_DefaultValues;
    set.m_Avatar = m_AvatarData.avatar;
    set.m_Clips = animationSet.clipEntries;
    set.m_ClipCount = animationSet.clipCount;
    set.m_IsHuman = m_Avatar.Resolve() != nullptr && IsHuman();
    // Human avatars get false here even if a motion output exists; for others the presence of that
    // output decides.
    set.m_HasRootMotion =
        !IsHuman() && m_AvatarData.output != nullptr && m_AvatarData.output->m_MotionOutput != nullptr;
    set.m_Animator = this;
    // Starts at true and is lowered by the first animation playable without a mixer, so with no
    // animation playables it stays true.
    m_AllPlayablesContainMixers = true;
    for (const PlayableEntry& entry : m_Playables)
        if (entry.playable != nullptr && entry.playable->GetOutputType() == kAnimationPlayableOutputType)
            m_AllPlayablesContainMixers =
                m_AllPlayablesContainMixers && static_cast<AnimationPlayable*>(entry.playable)->ContainsMixer();
    // The evaluation constant repeats the set's fields, so both must be refilled together. An
    // index of 7 stays 7, while 0xFFFFFFFF becomes -1.
    constant.m_ValueConstant = set.m_ValueConstant;
    constant.m_DefaultValues = set.m_DefaultValues;
    constant.m_Avatar = set.m_Avatar;
    constant.m_HasRootMotion = set.m_HasRootMotion;
    constant.m_IsHuman = set.m_IsHuman;
    constant.m_SinglePose = set.m_SinglePose;
    constant.m_GravityWeightIndex =
        animationSet.gravityWeightIndex == 0xFFFFFFFFu ? -1 : int32_t(animationSet.gravityWeightIndex);
}

void Animator::WriteDefaultValues()
{
    if (m_HasBindings && m_DefaultValues != nullptr)
        WriteDefaultPose(m_Bindings, m_AvatarData.skeletonBindings, m_AvatarData.avatar, *m_DefaultValues);
}

void Animator::RecordPropertyBlockRenderers()
{
    // Each renderer once for a run of bindings that target it.
    m_PropertyBlockRenderers.clear();
    for (uint32_t i = 0; m_Bindings != nullptr && i < m_Bindings->genericBindingCount; ++i)
    {
        const GenericBoundCurve& curve = m_Bindings->genericBindings[i];
        if (curve.bindingKind != kRendererMaterialPropertyBindingKind || curve.target == nullptr)
            continue;
        // Only neighbours are compared: targets 5, 5, 8, 5 are recorded as 5, 8, 5. Ids are kept
        // instead of pointers, so a renderer destroyed in the meantime fails to resolve when the
        // blocks are cleared and is skipped.
        const int32_t id = curve.target->GetInstanceID();
        if (m_PropertyBlockRenderers.empty() || m_PropertyBlockRenderers.back() != id)
            m_PropertyBlockRenderers.push_back(id);
    }
}

void Animator::ClearPropertyBlockRenderers()
{
    for (int32_t id : m_PropertyBlockRenderers)
        if (Renderer* renderer = PPtr<Renderer>::FromInstanceID(id).Resolve())
            renderer->ClearPropertyBlock();
    m_PropertyBlockRenderers.clear();
}

// --- Changes -----------------------------------------------------------------------

void Animator::Rebind(bool writeDefaults)
{
    // The defaults must be written while the old bindings exist, as Initialize releases them. The
    // new bindings also take the objects' present values as defaults, so skipping this would turn
    // an animated pose into the default pose.
    if (writeDefaults)
        WriteDefaultValues();
    if ((m_Status & kInPostWrite) != 0)
        return;
    Initialize();
    if (IsGameObjectActive(*this))
        RefreshCulling();
}

void Animator::SetAvatar(Avatar* avatar)
{
    const int32_t id = avatar != nullptr ? avatar->GetInstanceID() : 0;
    if (id == m_Avatar.GetInstanceID())
        return;
    m_Avatar = PPtr<Avatar>(avatar);
    // The pose is still written with the old avatar, because m_AvatarData keeps its constant until
    // Rebind. Rebind gets false as the defaults are already out.
    WriteDefaultValues();
    Rebind(false);
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    const int32_t id = controller != nullptr ? controller->GetInstanceID() : 0;
    if (id == m_Controller.GetInstanceID())
        return;
    const bool isOverride =
        controller != nullptr && controller->IsDerivedFrom(AnimatorOverrideController::GetTypeStatic());
    // An override with nothing to override is refused before any state changes, so the current
    // controller goes on playing.
    if (isOverride && controller->GetControllerConstant(false) == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Could not set Runtime Animator Controller. The controller %s is an "
                     "AnimatorOverrideController with no AnimatorController to override.",
                     controller->GetName());
        return;
    }
    RuntimeAnimatorController* current = m_Controller.Resolve();
    // Going from one override of controller C to another, or from C to an override of it, keeps
    // the playable. Going from an override back to plain C does not, because the new controller
    // has to be an override. The null test stops two missing bases from counting as equal.
    const bool keepGraph = isOverride && current != nullptr && BaseController(controller) != nullptr &&
                           BaseController(controller) == BaseController(current) && IsInitialized() &&
                           m_ControllerPlayable != nullptr;
    m_Controller = PPtr<RuntimeAnimatorController>(controller);
    if (!keepGraph)
    {
        if (GetPlayableGraph() != nullptr)
            DestroyControllerPlayable();
        Rebind(true);
        return;
    }
    // The link moves to the new controller, then the values are bound again for its clips and the
    // kept playable gets memory for the new set.
    m_ControllerLink.RemoveAllLinks();
    m_ControllerPlayable->SetControllerNoRebuild(controller);
    controller->AddDependent(m_ControllerLink);
    ClearBindings();
    CreateBindings();
    ReallocateControllerPlayable();
}

void Animator::OnPlayableChanged(Playable* playable, int32_t port)
{
    if (!IsGameObjectActive(*this) || playable == nullptr)
        return;
    // A source of another kind stands for the animation playable below it.
    if (playable->GetOutputType() != kAnimationPlayableOutputType)
    {
        playable = FindAnimationInput(playable, port);
        if (playable == nullptr)
            return;
    }
    if (playable->GetOutputType() == kAnimationPlayableOutputType &&
        static_cast<AnimationPlayable*>(playable)->NeedsMemory())
    {
        // Without avatar data there is nothing to bind, so only the playable list is refreshed and
        // the next Prepare does the rest.
        if (!IsInitialized())
        {
            CollectControllerPlayables();
            return;
        }
        if (HasBindings())
        {
            // The defaults go back to the objects before the bindings are cleared, because
            // CreateBindings reads its new defaults from those same objects.
            WriteDefaultValues();
            ClearBindings();
            CreateBindings();
            InitializeControllerPlayables();
        }
    }
    if (IsInitialized() && HasBindings())
        FillBindingSet();
    CollectControllerPlayables();
}

void Animator::OnControllerModified()
{
    // The playable goes too, unlike after a motion or avatar change, because it was built from the
    // old controller. Initialize creates a new one.
    ClearObject();
    if (GetPlayableGraph() != nullptr)
        DestroyControllerPlayable();
}

void Animator::OnOverrideClipModified()
{
    // The playable's state is rebuilt first, since CreateBindings then collects the clips from the
    // playables.
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->RebuildState();
    ClearBindings();
    CreateBindings();
    ReallocateControllerPlayable();
}

void Animator::OnAddedComponent(Object* component)
{
    if (component != nullptr && component->IsDerivedFrom(Renderer::GetTypeStatic()) && IsGameObjectActive(*this))
        RefreshCulling();
}

void Animator::SetPlayablesActive()
{
    // Playables carry no culled state of their own yet: whether they step
    // while culled is the batch's culling test.
}

uint32_t Animator::GetFloat(uint32_t id, float& value, bool fromAnimatedValues)
{
    if (!fromAnimatedValues)
        return GetFloat(id, value);
    Prepare();
    const ValueArray* values = m_AvatarData.output != nullptr ? m_AvatarData.output->m_Values : nullptr;
    const ValueArrayConstant* constant = m_BindingSet.m_ValueConstant;
    if (!HasBindings() || values == nullptr || constant == nullptr || constant->m_Count == 0)
        return kNoAnimatedValues;
    // The id leads to an entry in the constant, and the entry's m_Index is a slot among the floats
    // only. Entry 5 with m_Index 2 reads m_FloatValues[2]. A value of another type or a slot past
    // the end counts as not animated, and value is left untouched.
    const int32_t index = FindValueIndex(constant, id);
    if (index < 0 || constant->m_ValueArray[uint32_t(index)].m_Type != kValueFloat)
        return kParameterNotAnimated;
    const uint32_t slot = constant->m_ValueArray[uint32_t(index)].m_Index;
    if (slot >= values->m_FloatCount)
        return kParameterNotAnimated;
    value = values->m_FloatValues[slot];
    return kParameterFound;
}

// --- Manual update -------------------------------------------------------------------

void Animator::Update(float deltaTime)
{
    // Only the GameObject has to be active, so a disabled Animator can still be stepped by hand.
    if (!IsGameObjectActive(*this))
        return;
    Prepare();
    PlayableGraph* graph = GetPlayableGraph();
    if (m_ControllerPlayable == nullptr || graph == nullptr)
        return;
    // The frame id advances before PrepareFrame so that this step counts as a new frame. The batch
    // then holds just this Animator's output, and other Animators are not stepped.
    ++graph->m_FrameID;
    graph->PrepareFrame(kEvaluateManual, deltaTime);
    m_ControllerPlayable->CompleteFirstEvaluation();
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(m_Output);
    AnimatorManager::UpdateBatch(outputs, true, true, true);
}
