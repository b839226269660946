#pragma once

// The controller the controller-playable suites and probes play: a
// RuntimeAnimatorController over a constant, clips, names and behaviours
// they set themselves (no asset behind it). Include it in one file of an
// executable: it registers the class (unlisted, ID 96301) there; the
// executable's start-up registers it with RegisterClass.
//
// Threading: one test thread. Ownership: the records stay the caller's.

#include "Runtime/Animation/Core/StateMachineRecords.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"

class PlayableTestController : public RuntimeAnimatorController
{
public:
    PlayableTestController(MemoryLabel label, ObjectCreationMode mode) : RuntimeAnimatorController(label, mode) {}
    ORVEX_DECLARE_CLASS(PlayableTestController, RuntimeAnimatorController)

    const ControllerConstant* GetControllerConstant(bool) override { return constant; }
    AnimationSet* GetAnimationSet() override { return nullptr; }
    const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() override { return clips; }
    const char* GetNameFromHash(uint32_t hash) const override { return FindNameFromHash(names, hash); }
    const dynamic_array<PPtr<Object>>& GetStateMachineBehaviours() const override { return behaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override
    {
        return description;
    }
    bool GetMultiThreadedStateMachine() const override { return multithreaded; }

    const ControllerConstant* constant = nullptr;
    dynamic_array<PPtr<AnimationClip>> clips{kMemAnimation};
    NameHashTable names;
    dynamic_array<PPtr<Object>> behaviours{kMemAnimation};
    StateMachineBehaviourVectorDescription description;
    bool multithreaded = true;
};
// An executable whose other file includes this header defines
// ORVEX_PLAYABLE_TEST_CONTROLLER_DECLARED first, so the class is defined once.
#ifndef ORVEX_PLAYABLE_TEST_CONTROLLER_DECLARED
ORVEX_IMPLEMENT_UNLISTED_CLASS(PlayableTestController, 96301)
#endif

// A new controller of one layer playing `machine` with the parameters and
// their defaults; the records come from `arena`.
inline PlayableTestController* NewSingleLayerController(const StateMachineConstant* machine,
                                                        const ValueArrayConstant* parameters,
                                                        const ValueArray* defaults, BlobAllocator& arena)
{
    ArenaRecordAllocator records(arena);
    const LayerConstant* layers[] = {CreateLayerConstant(0, 0, records)};
    const StateMachineConstant* machines[] = {machine};
    PlayableTestController* controller = static_cast<PlayableTestController*>(
        Object::Produce(&PlayableTestController::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    controller->constant = CreateControllerConstant(layers, 1, machines, 1, parameters, defaults, records);
    return controller;
}
