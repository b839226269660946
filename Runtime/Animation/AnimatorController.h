#pragma once

// AnimatorController (class 91): the compiled controller asset an Animator
// plays. It owns its controller constant (layers, state machines, states,
// transitions, blend trees and parameters of
// Runtime/Animation/Core/AnimationRecords.h) in a blob arena of its own, the
// table of the names its identifiers stand for ("m_TOS"), the clips its
// blend-tree leaves index, and the StateMachineBehaviour scripts of its
// states with the table that finds them.
//
// Stored form (version 5): the name, "m_ControllerSize" (the blob's size: a
// reserve hint for the arena, capped by the bytes left and a fixed limit,
// never trusted for a copy), "m_Controller" (the constant), "m_TOS",
// "m_AnimationClips", "m_StateMachineBehaviourVectorDescription",
// "m_StateMachineBehaviours", "m_MultiThreadedStateMachine". After a read
// the constant passes CheckControllerConstant and the behaviour table is
// checked against its lists; a damaged controller logs one error naming it
// and its file and holds no constant, so Animators treat it as not valid.
// A controller without a constant writes an empty one.
//
// On its first awake the controller links itself to its clips' dependents
// and builds the clip set every Animator using it shares
// (ResolveClipsAndBuildBindings), in its own arena. A clip's change or
// deletion reaches it and it tells its own dependents
// "OnDidModifyAnimatorController"; clean-up before destruction tells them
// too and unlinks both sides.
//
// Threading: main thread; the constant and the clip set are then only read
// (evaluation jobs read them through the Animators). Ownership: the
// controller owns its arena and everything in it; the pointers its
// accessors return live until the next read, SetControllerConstant or
// clean-up.

#include <cstdint>

#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class AnimatorController final : public RuntimeAnimatorController
{
public:
    DECLARE_OBJECT_SERIALIZE()

    AnimatorController(MemoryLabel label, ObjectCreationMode mode);
    ORVEX_DECLARE_CLASS(AnimatorController, RuntimeAnimatorController)
    // The older field names of the controller constant.
    static void InitializeClass();
    // The clips' change messages, once the messages are numbered.
    static void PostInitializeClass();

    const ControllerConstant* GetControllerConstant(bool) override { return m_Controller; }
    AnimationSet* GetAnimationSet() override;
    AnimationSetBindings* GetAnimationSetBindings() override { return m_AnimationSetBindings; }
    const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() override;
    const char* GetNameFromHash(uint32_t hash) const override { return FindNameFromHash(m_TOS, hash); }
    const dynamic_array<PPtr<Object>>& GetStateMachineBehaviours() const override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    bool GetMultiThreadedStateMachine() const override { return m_MultiThreadedStateMachine; }

    uint32_t GetControllerSize() const { return m_ControllerSize; }
    const NameHashTable& GetTOS() const { return m_TOS; }
    bool IsValid() const { return m_Controller != nullptr; }

    // Building a controller (tools, tests): a copy of `constant` (null
    // clears it) into the arena, with its names, clips and behaviours; the
    // clip set is dropped until the next awake. The constant is not checked.
    void SetControllerConstant(const ControllerConstant* constant, const NameHashTable& tos,
                               const dynamic_array<PPtr<AnimationClip>>& clips);
    void SetStateMachineBehaviours(const StateMachineBehaviourVectorDescription& description,
                                   const dynamic_array<PPtr<Object>>& behaviours);
    void SetMultiThreadedStateMachine(bool multiThreaded) { m_MultiThreadedStateMachine = multiThreaded; }

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    // The reserve hint's fixed cap: the arena grows past it as the blob
    // needs.
    static constexpr uint32_t kMaxReserve = 16u * 1024u * 1024u;

private:
    void Clear();
    void DropConstant();
    void CheckConsistency(const char* path);

    ChainedBlobAllocator m_Allocator{kMemAnimation};
    dynamic_array<PPtr<AnimationClip>> m_AnimationClips{kMemAnimation};
    ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    AnimationSetBindings* m_AnimationSetBindings = nullptr;
    NameHashTable m_TOS;
    bool m_MultiThreadedStateMachine = true;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    dynamic_array<PPtr<Object>> m_StateMachineBehaviours{kMemAnimation};
};

// The run of behaviour positions of (state, layer); (0, 0) when the table
// has no such key.
StateRange FindStateMachineBehaviourRange(const StateMachineBehaviourVectorDescription& description, uint32_t stateID,
                                          int32_t layerIndex);
// Keys order by state identifier (unsigned), then layer (signed).
bool operator<(const StateKey& a, const StateKey& b);
