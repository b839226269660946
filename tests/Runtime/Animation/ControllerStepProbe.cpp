// A controller of two states, "Idle" and "Run", whose clips move one float
// slot from 0 to 1 and from 1 to 3 over a second, with a transition on the
// trigger "Go" of 0.25 s (fixed duration, no exit time), played by a
// controller playable in a director graph with an animation output, the
// Animator's side done by hand over the binding-set fake. "Go" is set before
// frame 30; 120 frames of 1/60 s. Prints the controller's own numbers first
// (clip lengths and values, transition duration, the step), then per frame
// the current and next state hashes, their normalized times, the
// transition's progress and the float slot, for controller_step_check.py.

#include <cstdio>
#include <cstring>
#include <memory>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "tests/Runtime/Animation/PlayableTestController.h"

namespace
{

uint32_t Hash(const char* name)
{
    return ComputeCRC32(name, std::strlen(name));
}

constexpr float kLength = 1.0f, kDuration = 0.25f, kStep = 1.0f / 60.0f;
constexpr int kGoFrame = 30, kFrames = 120;

// A linear clip of one streamed curve from `from` to `to` over kLength.
AnimationClip* LinearClip(float from, float to)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ChainedBlobAllocator& arena = clip->GetBlobAllocator();
    ClipMuscleConstant* muscle = arena.Construct<ClipMuscleConstant>();
    muscle->m_StopTime = kLength;
    StreamedClipWords words;
    const StreamedClipKey key{0, 0.0f, 0.0f, (to - from) / kLength, from};
    words.AddFrame(0.0f, &key, 1);
    ClipCurveData data;
    data.streamedWords = words.GetWords().data();
    data.streamedWordCount = words.GetWords().size();
    data.streamedCurveCount = 1;
    muscle->m_Clip.Set(CreateClip(data, arena));
    clip->SetMuscleClip(muscle, 1024);
    return clip;
}

int Run()
{
    const uint32_t idleID = Hash("Idle"), runID = Hash("Run"), goID = Hash("Go");
    std::printf("length %g duration %g step %.9g go %d frames %d\n", kLength, kDuration, kStep, kGoFrame, kFrames);
    std::printf("clip Idle %u 0 1\nclip Run %u 1 3\n", idleID, runID);

    AnimationClip* idleClip = LinearClip(0.0f, 1.0f);
    AnimationClip* runClip = LinearClip(1.0f, 3.0f);
    smtest::MachineBuilder machine;
    machine.Parameter(goID, kValueTrigger);
    TransitionConstant* go = machine.Transition(1, {machine.Condition(kConditionIf, goID)}, kDuration);
    go->m_HasFixedDuration = true;
    machine.State(idleID, {0}).transitions = {go};
    machine.State(runID, {1});
    machine.Finish(nullptr);
    ChainedBlobAllocator arena;
    PlayableTestController* controller =
        NewSingleLayerController(machine.constant, machine.valuesConstant, machine.values, arena);
    controller->clips.push_back(PPtr<AnimationClip>(idleClip));
    controller->clips.push_back(PPtr<AnimationClip>(runClip));

    // The Animator's side: one float slot, both clips bound to it.
    aptest::BindingSetFake fake(1, 0, 0);
    int16_t slot = 0;
    ClipBindings bindings;
    bindings.m_FloatIndex.Set(&slot);
    AnimationSetClip set[2];
    set[0].clip = idleClip;
    set[1].clip = runClip;
    for (AnimationSetClip& entry : set)
    {
        entry.bindings = &bindings;
        entry.curveCount = 1;
    }
    fake.bindings.m_Clips = set;
    fake.bindings.m_ClipCount = 2;

    DirectorManager& director = GetDirectorManager();
    {
        smtest::ScopedGraph graph;
        AnimatorControllerPlayable* playable = aptest::Add<AnimatorControllerPlayable>(*graph.Get());
        playable->SetController(controller);
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*graph.Get(), "AnimatorOuput");
        output->SetSourcePlayable(playable);
        director.QueueStart(graph.Get()->GetHandle());
        director.BeginPhase();
        director.GetFrameClock().SetTimes(kStep, kStep, 1.0f);
        AnimationNodeState* result = fake.NewState();
        fake.avatar.m_DeltaTime = kStep;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            if (frame == kGoFrame)
                playable->SetTrigger(goID);
            director.AdvanceFrameIDs(false);
            director.ProcessPhase(graph.Get()->GetUpdatePhase());
            if (playable->NeedsMemory() || playable->m_ReallocationRequested || playable->HasInputsChanged())
                PrepareAnimationMemory(*playable, fake.bindings);
            if (playable->m_StateChanged)
                playable->ClearInputsChanged(&fake.constant, result);
            AnimationNodeOutput out{result, false};
            ClearAnimationNodeOutput(fake.constant, fake.input, out);
            playable->Evaluate(fake.constant, fake.input, out);
            FinishAnimationNodeOutput(fake.constant, fake.input, out);
            AnimatorStateInfo current, next;
            AnimatorTransitionInfo transition;
            playable->GetAnimatorStateInfo(0, kStateSlotCurrent, current);
            const bool inTransition = playable->GetAnimatorStateInfo(0, kStateSlotNext, next);
            playable->GetAnimatorTransitionInfo(0, transition);
            std::printf("frame %d %u %u %.9g %.9g %.9g %.9g\n", frame, current.m_NameID,
                        inTransition ? next.m_NameID : 0, current.m_NormalizedTime,
                        inTransition ? next.m_NormalizedTime : 0.0f, inTransition ? transition.m_NormalizedTime : 0.0f,
                        result->m_Values->m_FloatValues[0]);
        }
        director.QueueStop(graph.Get()->GetHandle());
    }
    director.BeginPhase();
    for (Object* object :
         {static_cast<Object*>(controller), static_cast<Object*>(idleClip), static_cast<Object*>(runClip)})
        DestroyAndFreeObject(object);
    return 0;
}
} // namespace

int main()
{
    InitializeCore();
    ObjectModelStartupOptions options;
    options.registerClasses = [](TypeRegistry& registry, void*) { PlayableTestController::RegisterClass(registry); };
    int result = 1;
    if (InitializeObjectModel(options))
        result = Run();
    if (CleanupObjectModel() != 0)
        result = 1;
    return result;
}
