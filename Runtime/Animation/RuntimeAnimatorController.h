#pragma once

// RuntimeAnimatorController (class 93, abstract): the controller interface
// as the Animator and the playables see it. The concrete controller assets
// (the compiled controller and the override controller) implement it; this
// file also holds the override clip pairs and their choice of clip, the copy
// of a controller's clip list, and the release of the clip-set record that a
// controller builds for its clips (AnimationSetBindings).
//
// Threading: main thread, except GetControllerConstant and GetAnimationSet,
// which evaluation jobs read once the controller is built. Ownership: the
// controller owns what its accessors return; callers copy to keep.
//
// Where the pieces live (animation data): see
// Runtime/Animation/Core/AnimationRecords.h.

#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/ClassDeclaration.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/PPtr.h"

class AllocatorBase;
class AnimationClip;
struct ControllerConstant;
struct AnimationSet;

// The behaviours of each state: a map from state to a range of
// "m_StateMachineBehaviourIndices", kept in the stored order.
struct StateMachineBehaviourVectorDescription
{
    dynamic_array<std::pair<StateKey, StateRange>> m_StateMachineBehaviourRanges{kMemAnimation};
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemAnimation};
};

typedef std::map<uint32_t, CoreString> NameHashTable;
// The text stored for `hash`, or "" when the table lacks it.
const char* FindNameFromHash(const NameHashTable& table, uint32_t hash);

class RuntimeAnimatorController : public NamedObject
{
public:
    RuntimeAnimatorController(MemoryLabel label, ObjectCreationMode mode)
        : NamedObject(label, mode), m_DependencyNode(this)
    {
    }

    ORVEX_DECLARE_CLASS(RuntimeAnimatorController, NamedObject)

    // The compiled constant; the flag passes through override controllers.
    virtual const ControllerConstant* GetControllerConstant(bool flag) = 0;
    virtual AnimationSet* GetAnimationSet() = 0;
    virtual const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() = 0;
    virtual const char* GetNameFromHash(uint32_t hash) const = 0;
    virtual const dynamic_array<PPtr<Object>>& GetStateMachineBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const = 0;
    virtual bool GetMultiThreadedStateMachine() const = 0;

    // A copy of GetAnimationClips (an empty array without clips).
    dynamic_array<PPtr<AnimationClip>> CopyAnimationClips();

    void AddDependent(MotionDependencyNode& dependent) { m_DependencyNode.AddLink(dependent); }
    MotionDependencyNode& GetDependencyNode() { return m_DependencyNode; }
    void CleanupBeforeDestroy() override;

protected:
    MotionDependencyNode m_DependencyNode;
};

// "OnDidModifyAnimatorController" to the controller's dependents.
void NotifyControllerModified(RuntimeAnimatorController& controller);

// One pair of the override controller's "m_Clips".
struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The override clip as stored.
PPtr<AnimationClip> GetOverrideClip(const AnimationClipOverride& pair);
// The override clip when it resolves to a live clip, else the original.
PPtr<AnimationClip> GetEffectiveClip(const AnimationClipOverride& pair);

// The clip set a controller builds for its clips: four merged binding lists
// and the per-clip animation set, all from one allocator.
struct AnimationSetBindings
{
    uint32_t genericBindingCount = 0;
    GenericBinding* genericBindings = nullptr;
    uint32_t pptrBindingCount = 0;
    GenericBinding* pptrBindings = nullptr;
    uint32_t varyingTransformBindingCount = 0;
    uint32_t transformBindingCount = 0;
    uint32_t* transformBindings = nullptr;
    uint32_t constantTransformValueCount = 0;
    float* constantTransformValues = nullptr;
    AnimationSet* animationSet = nullptr;
};

// The least per-clip record: its clip-indexed array from the same allocator.
struct AnimationSet
{
    uint32_t clipCount = 0;
    void* clips = nullptr;
};

// Nothing for null; otherwise frees the four lists, the animation set and
// the record through `allocator`.
void ReleaseClipSetRecord(AnimationSetBindings* record, AllocatorBase& allocator);
