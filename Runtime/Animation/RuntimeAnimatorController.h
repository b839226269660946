#pragma once

// RuntimeAnimatorController (class 93, abstract): the controller interface
// as the Animator and the playables see it. The concrete controller assets
// (the compiled controller and the override controller) implement it; this
// file also holds the override clip pairs and their choice of clip, the copy
// of a controller's clip list, and the release of the clip-set record that a
// controller builds for its clips (AnimationSetBindings).
//
// The interface also builds the clip set a controller's Animators share
// (AnimationSetBindings::Create, ResolveClipsAndBuildBindings) and links a
// controller to the clips it plays (RegisterClipUsers), apart from the links
// of its own dependents.
//
// Threading: main thread, except GetControllerConstant, GetAnimationSet and
// GetAnimationSetBindings, which evaluation jobs read once the controller is
// built. Ownership: the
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

class AnimationClip;
class BlobAllocator;
struct ClipBindings;
struct ControllerConstant;
struct AnimationSet;
struct AnimationSetBindings;
struct AnimationClipOverride;

// The behaviours of each state: a map from state to a range of
// "m_StateMachineBehaviourIndices", kept in the stored order.
struct StateMachineBehaviourVectorDescription
{
    dynamic_array<std::pair<StateKey, StateRange>> m_StateMachineBehaviourRanges{kMemAnimation};
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemAnimation};

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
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
    // The clip set every Animator of the controller shares; null until built.
    virtual AnimationSetBindings* GetAnimationSetBindings() { return nullptr; }
    // The text of a name identifier, "" when the controller lacks it.
    virtual CoreString GetStringFromID(uint32_t id) const { return CoreString(GetNameFromHash(id)); }
    // The clip pairs of an override controller; none here.
    virtual const AnimationClipOverride* GetClipOverrides(uint32_t& count) const
    {
        count = 0;
        return nullptr;
    }

    // A copy of GetAnimationClips (an empty array without clips); an
    // override controller answers its overrides.
    virtual dynamic_array<PPtr<AnimationClip>> CopyAnimationClips();
    // Links the controller to each clip of CopyAnimationClips (loading it),
    // so that the clips' changes reach it; the older links go first.
    void RegisterClipUsers();
    MotionDependencyNode& GetClipDependencies() { return m_ClipDependencies; }

    void AddDependent(MotionDependencyNode& dependent) { m_DependencyNode.AddLink(dependent); }
    MotionDependencyNode& GetDependencyNode() { return m_DependencyNode; }
    void CleanupBeforeDestroy() override;

protected:
    MotionDependencyNode m_DependencyNode;
    // This controller's links into the dependents of the clips it plays.
    MotionDependencyNode m_ClipDependencies{this};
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
// and the per-clip animation set, all from one allocator. The transform
// bindings are (path, attribute) pairs, the varying ones first.
struct AnimationSetBindings
{
    // The set of `count` clips (null entries play nothing) in `allocator`;
    // null without memory.
    static AnimationSetBindings* Create(AnimationClip* const* clips, uint32_t count, BlobAllocator& allocator);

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

// One clip of an animation set: the clip (null when it did not resolve) and
// its instance id, its slot tables into the set's values (null without a
// muscle clip), the number of curves it is evaluated with and the key values
// of its object-reference curves, and the stride of its integer slot table.
// The set is built once: a clip destroyed
// later leaves `clip` dangling, so readers that outlive a clip's deletion
// resolve `instanceID` again.
struct AnimationSetClip
{
    AnimationClip* clip = nullptr;
    int32_t instanceID = 0;
    ClipBindings* bindings = nullptr;
    uint32_t curveCount = 0;
    uint32_t pptrCurveMappingCount = 0;
    const PPtr<Object>* pptrCurveMapping = nullptr;
    // Slots per integer entry of the clip's binding tables.
    int32_t intTableStride = 4;
};

// The per-clip record: its clip entries (`clips` and `clipEntries` name the
// same array) from the same allocator, the value description of the merged
// bindings, the float slot of "GravityWeight" (0xFFFFFFFF without one), a
// field the Animator copies into its binding set, and whether any clip has
// motion or root curves.
struct AnimationSet
{
    uint32_t clipCount = 0;
    void* clips = nullptr;
    AnimationSetClip* clipEntries = nullptr;
    ValueArrayConstant* valuesConstant = nullptr;
    uint32_t gravityWeightIndex = 0xFFFFFFFFu;
    int32_t bindingSetField = -1;
    bool hasRootMotion = false;
};

// The clips the references name (loaded when needed, null where they do not
// resolve), made into a set in `allocator`.
AnimationSetBindings* ResolveClipsAndBuildBindings(const dynamic_array<PPtr<AnimationClip>>& clips,
                                                   BlobAllocator& allocator);

// The clip set of a controller's binding record, also known by this name.
using ControllerClipSet = AnimationSet;

// Nothing for null; otherwise hands back to `allocator`, in this order: each
// entry's seven slot tables and their record (entry by entry), the entries
// block, the value description with its array, and the set. The clips the
// entries name are not the set's: none is touched.
void DestroyControllerClipSet(ControllerClipSet* set, BlobAllocator& allocator);
// Nothing for null; otherwise hands back the four lists, then the clip set
// (DestroyControllerClipSet), then the record through `allocator`.
void ReleaseClipSetRecord(AnimationSetBindings* record, BlobAllocator& allocator);
