#pragma once

// AnimatorOverrideController (class 221): a controller asset that plays
// another controller's state machines with some of its clips replaced. It
// keeps the wrapped controller ("m_Controller", never another override
// controller) and the (original, override) clip pairs ("m_Clips", in the
// order they were added). Whatever plays it asks the controller interface:
// the constant, names, behaviours and threading flag come from the wrapped
// controller; the clip list is the wrapped one with the overrides put in,
// and the clip set is built from that list in this controller's own arena.
//
// Derived data (the sorted distinct originals, the effective clips and the
// clip set) is dropped by ClearCaches and rebuilt on demand. This controller
// sits among the wrapped controller's dependents through a link of its own
// and among its clips' dependents through the clip links, so a change of
// either drops its caches and tells its own dependents
// "OnDidModifyAnimatorController"; a change of its pairs tells them
// "OnDidModifyOverrideClip".
//
// Stored data naming an override controller as the wrapped one counts as
// wrapping nothing. Without a wrapped controller the forwarding queries
// answer nothing: no
// constant, "" for names, no behaviours and an empty behaviour table, not
// multi-threaded.
//
// Threading: main thread; the clip set is read by the evaluation jobs
// between rebuilds. Ownership: the controller owns its pairs, caches and
// arena; the wrapped controller and the clips are only referenced.

#include <cstdint>

#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class AnimatorOverrideController final : public RuntimeAnimatorController
{
public:
    DECLARE_OBJECT_SERIALIZE()

    AnimatorOverrideController(MemoryLabel label, ObjectCreationMode mode);
    ORVEX_DECLARE_CLASS(AnimatorOverrideController, RuntimeAnimatorController)
    // The wrapped controller's and the clips' change messages.
    static void PostInitializeClass();

    const ControllerConstant* GetControllerConstant(bool flag) override;
    AnimationSet* GetAnimationSet() override;
    AnimationSetBindings* GetAnimationSetBindings() override;
    const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() override;
    const char* GetNameFromHash(uint32_t hash) const override;
    const dynamic_array<PPtr<Object>>& GetStateMachineBehaviours() const override;
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override;
    bool GetMultiThreadedStateMachine() const override;
    const AnimationClipOverride* GetClipOverrides(uint32_t& count) const override;
    dynamic_array<PPtr<AnimationClip>> CopyAnimationClips() override;

    PPtr<RuntimeAnimatorController> GetController() const { return m_Controller; }
    // Refuses an override controller (logs "Cannot nest
    // AnimatorOverrideController '%s' with '%s'."); a new controller moves
    // the link, drops the caches and tells the dependents.
    void SetController(PPtr<RuntimeAnimatorController> controller);
    // Follows override controllers down to the plain controller they wrap
    // (null where the chain ends in nothing).
    static RuntimeAnimatorController* GetEffectiveController(RuntimeAnimatorController* controller);

    // The wrapped controller's distinct clips, sorted by instance id.
    const dynamic_array<PPtr<AnimationClip>>& GetOriginalClips();
    uint32_t GetOverridesCount() { return GetOriginalClips().size(); }
    // Null outside the list.
    PPtr<AnimationClip> GetOriginalClip(int32_t index);
    bool IsClipOfController(PPtr<AnimationClip> clip);
    // The override of a clip of the wrapped controller: as stored, or with
    // `effective` the clip that plays (the original when the override is
    // gone); the original itself when no pair names it; null for a clip the
    // wrapped controller does not use.
    PPtr<AnimationClip> GetClip(PPtr<AnimationClip> original, bool effective);
    // Only for a clip of the wrapped controller: its pair gets `override`
    // (or a pair is added); `notify` drops the caches; the dependents hear
    // "OnDidModifyOverrideClip" either way.
    void SetClip(PPtr<AnimationClip> original, PPtr<AnimationClip> override, bool notify);
    // The first clip of the wrapped controller named exactly `name`.
    PPtr<AnimationClip> FindClipByName(const char* name);
    PPtr<AnimationClip> GetClipByName(const char* name, bool effective);
    void SetClipByName(const char* name, PPtr<AnimationClip> override, bool notify);
    void SendNotification();
    // The clip set of the effective clips, when the wrapped controller has a
    // constant; otherwise the pairs are dropped.
    void BuildAnimationSetBindings();
    void ClearCaches();

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    // What a wrapped controller's or a clip's change does.
    void OnWrappedDataChanged();

private:
    // The wrapped controller when it resolves to a plain controller: stored
    // data may name an override controller (itself even), which is never
    // followed.
    RuntimeAnimatorController* Wrapped() const;
    void AttachToController();

    PPtr<RuntimeAnimatorController> m_Controller;
    dynamic_array<AnimationClipOverride> m_Clips{kMemAnimation};
    AnimationSetBindings* m_AnimationSetBindings = nullptr;
    ChainedBlobAllocator m_BindingsAllocator{kMemAnimation};
    MotionDependencyNode m_ControllerLink{this};
    dynamic_array<PPtr<AnimationClip>> m_OriginalClips{kMemAnimation};
    dynamic_array<PPtr<AnimationClip>> m_EffectiveClips{kMemAnimation};
};

// What the script constructor does: a new override controller, awake, that
// wraps the effective controller of `controller`.
AnimatorOverrideController* CreateAnimatorOverrideController(RuntimeAnimatorController* controller);
