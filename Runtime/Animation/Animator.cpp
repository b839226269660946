/*
 * Loads an Animator's stored settings, keeps the list of playables its outputs feed it, and
 * decides from renderer visibility when it counts as seen. Loaded data is range-checked, then the
 * awake step initialises the graph and bindings before the culling watch starts. Parameter reads
 * walk the playable list down to the controller playables, so list order decides which controller
 * answers first. Renderer events and mode changes meet in SetVisible, which can evaluate a pose at
 * once. Teardown detaches renderers and outputs before the graph goes, because both hold a way
 * back to the Animator.
 */
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimationModule.h"

#include <algorithm>
#include <iterator>

#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/AvatarMemory.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"

// Registered with the module's other classes (AnimationModule.cpp).
ORVEX_IMPLEMENT_UNLISTED_CLASS(Animator, 95, .initCallback = AnimatorClassInitialize,
                               .cleanupCallback = AnimatorClassCleanup)
IMPLEMENT_OBJECT_SERIALIZE(Animator)

namespace
{
// The meta flag of the stored bool fields.
constexpr TransferMetaFlags kStoredFlagMeta = TransferMetaFlags(0x800000);
} // namespace

Animator::Animator(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// Detaches nothing itself: the graph and the renderer callbacks are taken down in
// CleanupBeforeDestroy, which has to run first.
Animator::~Animator() = default;

// The order of these calls is the stored layout, so moving a field needs a new version and a
// branch for the old one.
template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    // Version 2 and older keep the physics update as "m_AnimatePhysics"
    // after the blending flag (absent reads as false).
    const bool animatePhysicsForm = transfer.IsOldVersion(2);
    if (!animatePhysicsForm)
        transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kStoredFlagMeta);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kStoredFlagMeta);
    if (animatePhysicsForm)
    {
        bool animatePhysics = false;
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        // Old data can only yield modes 0 and 1; unscaled time (2) has no form there.
        m_UpdateMode = animatePhysics ? kUpdateAnimatePhysics : kUpdateNormal;
    }
    // Two bools precede this in the current form and three in the old one; aligning lets both
    // continue from a padded position.
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kStoredFlagMeta);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization",
                      kStoredFlagMeta);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        CheckConsistency();
}

void Animator::CheckConsistency()
{
    Super::CheckConsistency();
    // Modes from outside data outside the known ones are the defaults.
    if (m_CullingMode < kCullAlwaysAnimate || m_CullingMode > kCullCompletely)
        m_CullingMode = kCullAlwaysAnimate;
    // The fields are plain int32_t, so any number can arrive: 3 or -1 becomes 0. A mode added
    // after the last one must also move the upper bound, or loading resets it.
    if (m_UpdateMode < kUpdateNormal || m_UpdateMode > kUpdateUnscaledTime)
        m_UpdateMode = kUpdateNormal;
}

void Animator::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if ((m_Status & kInPostWrite) != 0)
        return;
    // Comes before RefreshCulling, whose SetVisible may want the graph and bindings to pose the
    // Animator.
    Initialize();
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
        RefreshCulling();
}

void Animator::Deactivate(int32_t deactivationMode)
{
    Super::Deactivate(deactivationMode);
    ClearPropertyBlockRenderers();
    ClearObject();
    StopWatchingRenderers();
}

void Animator::CleanupBeforeDestroy()
{
    ClearObject();
    // Each watched renderer holds this Animator as raw callback data, so a renderer that outlives
    // it would otherwise call into freed memory.
    StopWatchingRenderers();
    // The Animator's id may already be gone from the map, so the outputs
    // can no longer find it to remove their sources: drop them first.
    m_Playables.clear();
    if (PlayableGraph* graph = GetPlayableGraph())
    {
        DestroyControllerPlayable();
        if (m_Output != nullptr)
        {
            m_Output->SetSourcePlayable(nullptr);
            m_Output->SetTarget(0);
        }
        GetDirectorManager().DestroyGraph(graph->GetHandle());
    }
    // The output belonged to the destroyed graph, so the handle and pointer must not survive it.
    m_GraphHandle = PlayableHandle::Null();
    m_Output = nullptr;
    m_Playables.clear();
    m_ControllerPlayables.clear();
    m_ControllerLink.RemoveAllLinks();
    ReleaseSamplingRecords();
    Super::CleanupBeforeDestroy();
}

// Replaces the buffer's content. The output type check is what makes the static_cast valid; other
// playables are skipped.
void Animator::GatherControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& controllers) const
{
    controllers.clear();
    for (const PlayableEntry& entry : m_Playables)
        if (entry.playable != nullptr && entry.playable->GetOutputType() == kAnimationPlayableOutputType)
            static_cast<AnimationPlayable*>(entry.playable)->CollectControllerPlayables(controllers);
}

void Animator::GetParameters(dynamic_array<AnimatorControllerParameter>& parameters) const
{
    parameters.clear();
    dynamic_array<AnimatorControllerPlayable*> controllers(kMemTempAlloc);
    GatherControllerPlayables(controllers);
    dynamic_array<AnimatorControllerParameter> one(kMemTempAlloc);
    for (const AnimatorControllerPlayable* controller : controllers)
    {
        controller->GetParameters(one);
        // Nothing is merged: a parameter that two controllers share is listed twice.
        for (const AnimatorControllerParameter& parameter : one)
            parameters.push_back(parameter);
    }
}

uint32_t Animator::GetFloat(uint32_t id, float& value) const
{
    // The controllers go into a buffer on the stack unless there are many.
    AnimatorControllerPlayable* storage[8];
    dynamic_array<AnimatorControllerPlayable*> controllers(kMemTempAlloc);
    // The array borrows the stack buffer, which is declared first and therefore outlives it.
    controllers.assign_external(std::begin(storage), std::end(storage));
    controllers.clear();
    GatherControllerPlayables(controllers);
    if (controllers.empty())
        return kNoControllerPlayable;
    return controllers[0]->GetFloat(id, value);
}

void Animator::AddPlayable(Playable* source, int32_t sourceInputPort)
{
    if (source == nullptr)
        return;
    // One entry per output that feeds it (so that each output's removal
    // takes its own), but a playable already played keeps the bindings.
    bool known = false;
    // Must run before the push, or the new entry would match itself. If two outputs feed the same
    // playable on port 0, the second only adds an entry; the same playable on port 1 counts as new
    // and drops the bindings.
    for (const PlayableEntry& entry : m_Playables)
        known = known || (entry.playable == source && entry.port == sourceInputPort);
    m_Playables.push_back(PlayableEntry{source, sourceInputPort});
    if (known)
        return;
    ClearBindings();
    CollectControllerPlayables();
}

void Animator::RemovePlayable(Playable* source, int32_t sourceInputPort)
{
    for (size_t i = 0; i < m_Playables.size(); ++i)
        if (m_Playables[i].playable == source && m_Playables[i].port == sourceInputPort)
        {
            // Erasing keeps the order of the rest, on which the choice of the first controller in
            // GetFloat depends. Only one entry goes, so another output's identical entry stays.
            m_Playables.erase(m_Playables.begin() + i);
            break;
        }
    CollectControllerPlayables();
}

AnimationOutputTarget* Animator::ResolveOutputTarget(int32_t instanceID)
{
    Animator* animator = PPtr<Animator>::FromInstanceID(instanceID).Resolve();
    return animator;
}

void Animator::SetCullingMode(int32_t mode)
{
    if (mode == m_CullingMode)
        return;
    m_CullingMode = mode;
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
        RefreshCulling();
    // Also reached on an inactive game object, where RefreshCulling is skipped.
    SetPlayablesActive();
}

void Animator::StopWatchingRenderers()
{
    for (int32_t id : m_WatchedRenderers)
        if (Renderer* renderer = PPtr<Renderer>::FromInstanceID(id).Resolve())
            renderer->RemoveEvent(RendererVisibilityCallback, this);
    m_WatchedRenderers.clear();
}

void Animator::RefreshCulling()
{
    // Dropping the old watch first keeps a renderer from being registered twice.
    StopWatchingRenderers();
    if (m_CullingMode == kCullAlwaysAnimate)
    {
        SetVisible(true);
        return;
    }
    const GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
    const RuntimeTypeRecord& rendererType = Renderer::GetTypeStatic();
    // Depth first from the Animator's own transform: each game object's
    // renderers before its children's.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    if (root != nullptr)
        pending.push_back(root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        const GameObject* owner = transform->GetGameObjectPtr();
        for (uint32_t i = 0; owner != nullptr && i < owner->GetComponentCount(); ++i)
            if (Component* component = owner->GetComponentPtrAtIndex(i);
                component != nullptr && component->IsDerivedFrom(rendererType))
            {
                component->AddEvent(RendererVisibilityCallback, this);
                m_WatchedRenderers.push_back(component->GetInstanceID());
            }
        // Pushed last to first, so child 0 is popped next: with children A and B, all of A's
        // subtree is visited before B.
        for (uint32_t i = transform->GetChildrenCount(); i-- > 0;)
            pending.push_back(transform->GetChild(i));
    }
    // With no renderers found this is false, so an Animator in mode 1 or 2 without any counts as
    // hidden.
    SetVisible(IsAnyRendererVisible());
}

bool Animator::IsAnyRendererVisible() const
{
    for (int32_t id : m_WatchedRenderers)
        if (const Renderer* renderer = PPtr<Renderer>::FromInstanceID(id).Resolve();
            renderer != nullptr && renderer->IsVisibleInScene())
            return true;
    return false;
}

void Animator::SetVisible(bool visible)
{
    // Taken before m_Visible is overwritten; only the change from hidden to visible triggers the
    // evaluation below.
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible;
    if (!IsPlayModeActiveThisFrame())
        return;
    // A culled Animator that comes into view shows its current pose at once.
    const TimeManager* time = GetTimeManagerPtr();
    // Prepare stands last because it may initialise the Animator; the cheaper tests, such as a
    // zero delta time, rule that out first. Its success is what allows the memory to be
    // dereferenced.
    if (becameVisible && time != nullptr && time->GetDeltaTime() != 0.0f && GetPlayableGraph() != nullptr && Prepare())
    {
        AvatarMemory& memory = *m_AvatarData.memory;
        // Read before m_FirstEval is set, or it would be true every time. In mode 1 the playables
        // kept advancing while hidden, so stage 1 is needed only for a first evaluation; in mode 2
        // they stood still.
        const bool stage1 = m_CullingMode == kCullCompletely || memory.m_FirstEval;
        memory.m_FirstEval = true;
        memory.m_SkeletonPoseOutputReady = false;
        if (m_ControllerPlayable != nullptr && m_Output != nullptr)
        {
            dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
            outputs.push_back(m_Output);
            AnimatorManager::UpdateBatch(outputs, stage1, true, true);
        }
    }
    SetPlayablesActive();
}

void Animator::RemoveCullingRenderer(int32_t instanceID)
{
    // List order carries no meaning, so the gap is filled from the end: removing 5 from [5, 8, 9]
    // leaves [9, 8].
    auto found = std::find(m_WatchedRenderers.begin(), m_WatchedRenderers.end(), instanceID);
    if (found == m_WatchedRenderers.end())
        return;
    *found = m_WatchedRenderers.back();
    m_WatchedRenderers.pop_back();
}

void Animator::RendererVisibilityCallback(void* userData, Object* renderer, int32_t eventKind)
{
    Animator& animator = *static_cast<Animator*>(userData);
    switch (eventKind)
    {
    case 0:
        // One visible renderer is enough, so the list needs no scan.
        animator.SetVisible(true);
        break;
    case kObjectEventWillDestroy:
        // Leaves the list before the scan below, so a dying renderer cannot keep the Animator
        // visible.
        animator.RemoveCullingRenderer(renderer->GetInstanceID());
        [[fallthrough]];
    case 1:
        // Another renderer may still be in view: with two visible and one hiding, the Animator
        // stays visible.
        animator.SetVisible(animator.IsAnyRendererVisible());
        break;
    default:
        break;
    }
}
