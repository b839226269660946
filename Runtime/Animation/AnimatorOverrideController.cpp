/*
 * Stands in for another animator controller while swapping some of its clips: the state machine,
 * names and behaviours are answered by the wrapped controller, the clips by a list of
 * original/override pairs. From those pairs come three lazily built caches: the unique originals,
 * the clips in effect and the animation set bindings. Whatever changes the wrapped controller or
 * its data drops the caches and notifies the dependents, and the next query builds them again.
 * References and pointers handed out from the caches therefore hold only until the next clearing.
 * One level of wrapping is allowed, so an override controller is never wrapped by another.
 */
#include "Runtime/Animation/AnimatorOverrideController.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

// Registered with the module's other classes (AnimationModule.cpp).
ORVEX_IMPLEMENT_UNLISTED_CLASS(AnimatorOverrideController, 221,
                               .postInitCallback = AnimatorOverrideController::PostInitializeClass)

namespace
{
// The awake of objects made by scripts.
constexpr int32_t kAwakeFromScript = 4;

void HandleWrappedChange(Object* receiver, int32_t, MessageData&)
{
    // The cast needs no type check because PostInitializeClass registers this callback for
    // AnimatorOverrideController only.
    static_cast<AnimatorOverrideController*>(receiver)->OnWrappedDataChanged();
}

// The getter returns a reference, so the "no controller" answer needs an object that outlives the
// call; the static is created on first use and shared by all override controllers.
const dynamic_array<PPtr<Object>>& NoBehaviours()
{
    static const dynamic_array<PPtr<Object>> s_None(kMemAnimation);
    return s_None;
}

const StateMachineBehaviourVectorDescription& NoBehaviourTable()
{
    static const StateMachineBehaviourVectorDescription s_None;
    return s_None;
}

// The first pair naming `original`.
template<class Pairs>
auto FindPair(Pairs& pairs, PPtr<AnimationClip> original) -> decltype(pairs.begin())
{
    // Linear search that compares references, so no clip has to be resolved. SetClip keeps one
    // pair per original, but a loaded list may hold repeats, and then the later ones have no
    // effect.
    return std::find_if(pairs.begin(), pairs.end(),
                        [&](const AnimationClipOverride& pair) { return pair.m_OriginalClip == original; });
}
} // namespace

void AnimatorOverrideController::PostInitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    // All three messages share one handler, since each is answered by the same clearing and
    // relaying. A message with a negative index is left out.
    for (const ScriptMessageId* message : {&kOnDidModifyAnimatorController, &kOnDidModifyMotion, &kOnDidDeleteMotion})
        if (message->GetMessageIndex() >= 0)
            handler.RegisterMessageCallback(AnimatorOverrideController::GetTypeStatic(), *message, HandleWrappedChange,
                                            message->GetParameterType());
}

AnimatorOverrideController::AnimatorOverrideController(MemoryLabel label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode)
{
}

const ControllerConstant* AnimatorOverrideController::GetControllerConstant(bool flag)
{
    RuntimeAnimatorController* controller = Wrapped();
    return controller != nullptr ? controller->GetControllerConstant(flag) : nullptr;
}

AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
{
    // Null means not built or dropped by ClearCaches. When a build yields nothing the pointer
    // stays null, so the next call tries again.
    if (m_AnimationSetBindings == nullptr)
        BuildAnimationSetBindings();
    return m_AnimationSetBindings;
}

AnimationSet* AnimatorOverrideController::GetAnimationSet()
{
    AnimationSetBindings* bindings = GetAnimationSetBindings();
    return bindings != nullptr ? bindings->animationSet : nullptr;
}

// The clips in effect, with the wrapped controller's order and repeats kept: entry i stands for
// its entry i. If the wrapped list is A, B, A and the pair is A to C, the result is C, B, C.
const dynamic_array<PPtr<AnimationClip>>& AnimatorOverrideController::GetAnimationClips()
{
    RuntimeAnimatorController* controller = Wrapped();
    if (!m_EffectiveClips.empty() || controller == nullptr)
        return m_EffectiveClips;
    for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
    {
        const auto pair = FindPair(m_Clips, clip);
        // An override that is empty or does not resolve counts as no override, so the original
        // clip stays in place.
        const bool replaced = pair != m_Clips.end() && pair->m_OverrideClip.Resolve() != nullptr;
        m_EffectiveClips.push_back(replaced ? pair->m_OverrideClip : clip);
    }
    return m_EffectiveClips;
}

const char* AnimatorOverrideController::GetNameFromHash(uint32_t hash) const
{
    RuntimeAnimatorController* controller = Wrapped();
    return controller != nullptr ? controller->GetNameFromHash(hash) : "";
}

const dynamic_array<PPtr<Object>>& AnimatorOverrideController::GetStateMachineBehaviours() const
{
    RuntimeAnimatorController* controller = Wrapped();
    return controller != nullptr ? controller->GetStateMachineBehaviours() : NoBehaviours();
}

const StateMachineBehaviourVectorDescription&
AnimatorOverrideController::GetStateMachineBehaviourVectorDescription() const
{
    RuntimeAnimatorController* controller = Wrapped();
    return controller != nullptr ? controller->GetStateMachineBehaviourVectorDescription() : NoBehaviourTable();
}

bool AnimatorOverrideController::GetMultiThreadedStateMachine() const
{
    RuntimeAnimatorController* controller = Wrapped();
    return controller != nullptr && controller->GetMultiThreadedStateMachine();
}

// The pointer goes straight into the pair list, so a SetClip that adds a pair may invalidate it.
// With no pairs the result is null and `count` is 0.
const AnimationClipOverride* AnimatorOverrideController::GetClipOverrides(uint32_t& count) const
{
    count = m_Clips.size();
    return m_Clips.empty() ? nullptr : m_Clips.data();
}

// One entry for each entry of GetOriginalClips, in the same order, so that the two lists can be
// read side by side. An original without a pair gives an empty reference instead of being skipped.
dynamic_array<PPtr<AnimationClip>> AnimatorOverrideController::CopyAnimationClips()
{
    dynamic_array<PPtr<AnimationClip>> copy(kMemAnimation);
    for (const PPtr<AnimationClip>& original : GetOriginalClips())
    {
        const auto pair = FindPair(m_Clips, original);
        copy.push_back(pair != m_Clips.end() ? pair->m_OverrideClip : PPtr<AnimationClip>());
    }
    return copy;
}

// Resolves the reference on every call, so a controller that is gone reads as null. The type is
// tested here as well as in SetController because Transfer writes the reference directly; a nested
// override controller that came from loaded data is treated as no controller.
RuntimeAnimatorController* AnimatorOverrideController::Wrapped() const
{
    RuntimeAnimatorController* controller = m_Controller.Resolve();
    return controller != nullptr && !controller->IsDerivedFrom(AnimatorOverrideController::GetTypeStatic()) ? controller
                                                                                                            : nullptr;
}

void AnimatorOverrideController::AttachToController()
{
    if (RuntimeAnimatorController* controller = Wrapped())
        controller->AddDependent(m_ControllerLink);
}

void AnimatorOverrideController::SetController(PPtr<RuntimeAnimatorController> controller)
{
    RuntimeAnimatorController* wrapped = controller.Resolve();
    // An override controller passed to itself is refused here too, being of the same type. The
    // current controller is kept.
    if (wrapped != nullptr && wrapped->IsDerivedFrom(AnimatorOverrideController::GetTypeStatic()))
    {
        ORVEX_ERROR("Cannot nest AnimatorOverrideController '%s' with '%s'.", wrapped->GetName(), GetName());
        return;
    }
    if (controller == m_Controller)
        return;
    // The old link must go before the reference changes, or changes of the former controller would
    // still reach this object. The caches are cleared before the notification so that a dependent
    // querying from its handler gets the new controller's data. The override pairs are left as
    // they are.
    m_ControllerLink.RemoveAllLinks();
    m_Controller = controller;
    AttachToController();
    ClearCaches();
    NotifyControllerModified(*this);
}

RuntimeAnimatorController* AnimatorOverrideController::GetEffectiveController(RuntimeAnimatorController* controller)
{
    // Each step goes one wrapping down; a chain longer than the objects
    // loaded would be a loop.
    for (uint32_t steps = 0; controller != nullptr; ++steps)
    {
        if (!controller->IsDerivedFrom(AnimatorOverrideController::GetTypeStatic()))
            return controller;
        // `steps` is 0 at the first controller, so up to 65 nested override controllers are
        // unwrapped; reaching a 66th gives null.
        if (steps > 64)
            return nullptr;
        controller = static_cast<AnimatorOverrideController*>(controller)->m_Controller.Resolve();
    }
    return nullptr;
}

// The wrapped controller's clips without repeats, ordered by instance ID. GetOriginalClip's index
// refers to this order, not to the controller's own.
const dynamic_array<PPtr<AnimationClip>>& AnimatorOverrideController::GetOriginalClips()
{
    RuntimeAnimatorController* controller = Wrapped();
    if (!m_OriginalClips.empty() || controller == nullptr)
        return m_OriginalClips;
    for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
        m_OriginalClips.push_back(clip);
    // std::unique removes only neighbouring repeats, so the sort has to come first: IDs 7, 3, 7
    // become 3, 7, 7 and then 3, 7. The resize cuts off the leftover tail.
    std::sort(m_OriginalClips.begin(), m_OriginalClips.end(),
              [](const PPtr<AnimationClip>& a, const PPtr<AnimationClip>& b)
              { return a.GetInstanceID() < b.GetInstanceID(); });
    m_OriginalClips.resize_uninitialized(
        uint32_t(std::unique(m_OriginalClips.begin(), m_OriginalClips.end()) - m_OriginalClips.begin()));
    return m_OriginalClips;
}

PPtr<AnimationClip> AnimatorOverrideController::GetOriginalClip(int32_t index)
{
    const dynamic_array<PPtr<AnimationClip>>& originals = GetOriginalClips();
    // The sign is tested before the cast, as -1 would turn into a huge unsigned index. An index
    // outside the list gives an empty reference.
    return index >= 0 && uint32_t(index) < originals.size() ? originals[index] : PPtr<AnimationClip>();
}

bool AnimatorOverrideController::IsClipOfController(PPtr<AnimationClip> clip)
{
    RuntimeAnimatorController* controller = Wrapped();
    // A clip that does not resolve is refused even if the controller's list still holds its
    // reference.
    if (controller == nullptr || clip.Resolve() == nullptr)
        return false;
    const dynamic_array<PPtr<AnimationClip>>& clips = controller->GetAnimationClips();
    return std::find(clips.begin(), clips.end(), clip) != clips.end();
}

// An empty result means that the clip is not one of the wrapped controller's. A clip of the
// controller without a pair is returned itself, whatever `effective` says.
PPtr<AnimationClip> AnimatorOverrideController::GetClip(PPtr<AnimationClip> original, bool effective)
{
    if (!IsClipOfController(original))
        return PPtr<AnimationClip>();
    const auto pair = FindPair(m_Clips, original);
    if (pair == m_Clips.end())
        return original;
    return effective ? GetEffectiveClip(*pair) : GetOverrideClip(*pair);
}

void AnimatorOverrideController::SetClip(PPtr<AnimationClip> original, PPtr<AnimationClip> override, bool notify)
{
    if (!IsClipOfController(original))
        return;
    const auto pair = FindPair(m_Clips, original);
    // An existing pair is changed in place, which keeps a single pair per original and the order
    // of the list.
    if (pair != m_Clips.end())
        pair->m_OverrideClip = override;
    else
        m_Clips.push_back(AnimationClipOverride{original, override});
    if (notify)
        ClearCaches();
    m_DependencyNode.SendToDependents(kOnDidModifyOverrideClip);
}

// Matches the names of the wrapped controller's own clips, not those of the overrides. If several
// share a name the first in the controller's list wins, and clips that do not resolve are passed
// over.
PPtr<AnimationClip> AnimatorOverrideController::FindClipByName(const char* name)
{
    RuntimeAnimatorController* controller = Wrapped();
    if (name == nullptr || name[0] == '\0' || controller == nullptr)
        return PPtr<AnimationClip>();
    for (const PPtr<AnimationClip>& reference : controller->GetAnimationClips())
        if (AnimationClip* clip = reference.Resolve())
            if (std::strcmp(clip->GetName(), name) == 0)
                return reference;
    return PPtr<AnimationClip>();
}

PPtr<AnimationClip> AnimatorOverrideController::GetClipByName(const char* name, bool effective)
{
    const PPtr<AnimationClip> original = FindClipByName(name);
    return original.IsNull() ? original : GetClip(original, effective);
}

void AnimatorOverrideController::SetClipByName(const char* name, PPtr<AnimationClip> override, bool notify)
{
    const PPtr<AnimationClip> original = FindClipByName(name);
    if (!original.IsNull())
        SetClip(original, override, notify);
}

void AnimatorOverrideController::SendNotification()
{
    // Cleared before sending, so that dependents asking for clips in their handlers get lists made
    // from the current pairs.
    ClearCaches();
    m_DependencyNode.SendToDependents(kOnDidModifyOverrideClip);
}

void AnimatorOverrideController::ClearCaches()
{
    m_OriginalClips.clear();
    m_EffectiveClips.clear();
    // The bindings were built with this allocator, so the pointer is reset along with the release
    // and cannot be used afterwards.
    m_AnimationSetBindings = nullptr;
    m_BindingsAllocator.Release();
}

void AnimatorOverrideController::BuildAnimationSetBindings()
{
    ClearCaches();
    RuntimeAnimatorController* controller = Wrapped();
    if (controller == nullptr || controller->GetControllerConstant(true) == nullptr)
    {
        // Without a wrapped controller that has a constant the pairs are dropped as well, storage
        // included, and the bindings stay null.
        m_Clips.clear_dealloc();
        return;
    }
    RegisterClipUsers();
    // GetAnimationClips refills the list that ClearCaches emptied above, so the bindings are made
    // from the current pairs.
    m_AnimationSetBindings = ResolveClipsAndBuildBindings(GetAnimationClips(), m_BindingsAllocator);
}

// Dependents of this object are linked to it and not to the wrapped controller, so the change is
// passed on. Nothing is rebuilt here; the next query does that.
void AnimatorOverrideController::OnWrappedDataChanged()
{
    ClearCaches();
    NotifyControllerModified(*this);
}

void AnimatorOverrideController::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Loading may have replaced the reference, and awake can run more than once, so the old link
    // is removed before a new one is made.
    m_ControllerLink.RemoveAllLinks();
    AttachToController();
    NotifyControllerModified(*this);
    // A dependent may already have caused a build while handling the notification; the test avoids
    // doing it twice.
    if (m_AnimationSetBindings == nullptr)
        BuildAnimationSetBindings();
}

void AnimatorOverrideController::CleanupBeforeDestroy()
{
    // Unlinked first so that the wrapped controller can no longer call into an object being
    // destroyed. Dependents are notified while the bindings still exist, and only then is their
    // memory released.
    m_ControllerLink.RemoveAllLinks();
    NotifyControllerModified(*this);
    ClearCaches();
    Super::CleanupBeforeDestroy();
}

template<class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
    // The caches were made from the controller and pairs just overwritten. The link to the new
    // controller is not made here but in AwakeAfterLoad.
    if constexpr (TransferFunction::IsReading())
        ClearCaches();
}

IMPLEMENT_OBJECT_SERIALIZE(AnimatorOverrideController)

AnimatorOverrideController* CreateAnimatorOverrideController(RuntimeAnimatorController* controller)
{
    AnimatorOverrideController* created = static_cast<AnimatorOverrideController*>(
        Object::Produce(&AnimatorOverrideController::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (created == nullptr)
        return nullptr;
    created->Reset();
    created->AwakeAfterLoad(kAwakeFromScript);
    // Unwrapped first because SetController refuses override controllers. Given an override
    // controller that wraps A, the new object wraps A directly and takes over none of the other's
    // pairs.
    created->SetController(
        PPtr<RuntimeAnimatorController>(AnimatorOverrideController::GetEffectiveController(controller)));
    return created;
}
