// Animator parameter calls from a script beside their floor: a managed loop
// of one million Animator.SetFloat(hash, value) calls and one of GetFloat(hash)
// against the same loops over empty internal calls of the natives'
// signatures (void(Animator, int, float) and float(Animator, int)). The
// difference is the receiver check, the wrapper's cached pointer and the
// controller playable's parameter lookup. The scripting runtime starts as
// the player starts it, with the engine assembly and the animation module's
// calls registered; the Animator plays a one-state controller of four float
// parameters, the one set and read being the last; items/s is calls per
// second.
//
// Measured in the test build (-O0, a shared machine with a load of 8 to 20 on
// 15 cores, three runs of at least a second each, medians), per call:
// SetFloat 255 ns against 8.4 ns for the empty call (30x), GetFloat 230 ns
// against 8.9 ns (26x); the target of 4x is not met. Where the time goes
// (sampled profiles of the two loops): gathering the Animator's controller
// playables into a temporary array on every call, with its allocation and
// release through the memory manager, is about 62% of SetFloat and 66% of
// GetFloat (140 to 160 ns); the controller playable's parameter search and
// the value's type check and access about 17% (35 to 45 ns); the receiver
// check with the wrapper's cached pointer about 4% (under 10 ns). The
// receiver check and the search alone come to about 6x the empty call in
// this build; an optimised build was not measured. With the controllers
// gathered into a buffer on the stack instead (same build, four pinned
// cores): SetFloat 113 ns against 8.4 ns (13.5x), GetFloat 86 ns against
// 8.6 ns (10x); what is left is the gather's walk of the playables, the
// parameter search and the receiver check.
//
// Threading: main thread only. Ownership: the runtime, the Animator and its
// controller are made once per process and never freed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <deque>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "bench/ScriptBenchSupport.h"
#include "tests/Runtime/Animation/StateMachineTestSupport.h"

namespace
{
constexpr int32_t kCallsPerRun = 1000000;

void EmptySet(MonoObject*, int32_t, float) {}

float EmptyGet(MonoObject*, int32_t)
{
    return 0.5f;
}

struct ScriptWorld
{
    MonoClass* loops = nullptr;
    MonoObject* animator = nullptr;
    Animator* native = nullptr;
    int32_t parameter = 0;
};

// A controller of one layer whose one state plays nothing, with four float
// parameters.
AnimatorController* MakeController(const char* const* parameters, int count)
{
    static std::deque<smtest::MachineBuilder> machines;
    static ChainedBlobAllocator arena;
    smtest::MachineBuilder& machine = machines.emplace_back(1);
    for (int i = 0; i < count; ++i)
        machine.Parameter(ComputeCRC32OfString(parameters[i]), kValueFloat);
    machine.State(ComputeCRC32OfString("Idle"), {});
    machine.Finish(nullptr);
    ArenaRecordAllocator records(arena);
    const LayerConstant* layers[] = {CreateLayerConstant(0, 0, records)};
    const StateMachineConstant* stateMachines[] = {machine.constant};
    AnimatorController* controller = static_cast<AnimatorController*>(
        Object::Produce(&AnimatorController::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    controller->SetControllerConstant(
        CreateControllerConstant(layers, 1, stateMachines, 1, machine.valuesConstant, machine.values, records),
        NameHashTable(), dynamic_array<PPtr<AnimationClip>>(kMemTempAlloc));
    controller->AwakeAfterLoad(0);
    return controller;
}

// Started once for the process; exits when the runtime cannot start or the
// Animator does not keep a parameter.
const ScriptWorld& World()
{
    static const ScriptWorld world = []
    {
        ScriptWorld made;
        scriptbench::StartScripting(ORVEX_ENGINE_ASSEMBLY_PATH);
        Scripting::RegisterInternalCall("AnimationCallsBench.Loops::EmptySet",
                                        reinterpret_cast<const void*>(&EmptySet));
        Scripting::RegisterInternalCall("AnimationCallsBench.Loops::EmptyGet",
                                        reinterpret_cast<const void*>(&EmptyGet));
        MonoImage* script = scriptbench::OpenImage(ORVEX_BENCH_SCRIPT_ASSEMBLY);
        made.loops =
            script != nullptr ? g_MonoFunctions.mono_class_from_name(script, "AnimationCallsBench", "Loops") : nullptr;
        // The animation wiring's output target, as the player installs it.
        SetAnimationOutputTargetResolver(Animator::ResolveOutputTarget);
        const char* const components[] = {"Transform", "Animator", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Bench"), components);
        Animator* animator = static_cast<Animator*>(gameObject->QueryComponentByType(Animator::GetTypeStatic()));
        const char* const parameters[] = {"Turn", "Lean", "Blend", "Speed"};
        animator->SetRuntimeAnimatorController(MakeController(parameters, 4));
        // One frame of the graph builds the controller playable's memory.
        PlayableGraph* graph = animator->GetPlayableGraph();
        ++graph->m_FrameID;
        graph->PrepareFrame(kDirectorUpdateManual, 1.0 / 60.0);
        made.parameter = int32_t(ComputeCRC32OfString("Speed"));
        animator->SetFloat(uint32_t(made.parameter), 0.25f);
        float value = 0.0f;
        made.animator = Scripting::ScriptingWrapperFor(animator);
        made.native = animator;
        if (made.loops == nullptr || made.animator == nullptr ||
            animator->GetFloat(uint32_t(made.parameter), value) != 1 || value != 0.25f)
        {
            std::fprintf(stderr, "no script loops, no Animator wrapper or no parameter\n");
            std::exit(2);
        }
        return made;
    }();
    return world;
}

void RunLoop(benchmark::State& state, const char* method)
{
    const ScriptWorld& world = World();
    MonoMethod* loop = g_MonoFunctions.mono_class_get_method_from_name(world.loops, method, 3);
    int32_t parameter = world.parameter;
    int32_t count = kCallsPerRun;
    void* arguments[] = {world.animator, &parameter, &count};
    scriptbench::RunScriptLoop(state, loop, arguments, kCallsPerRun);
}

void BM_EmptySetCall(benchmark::State& state)
{
    RunLoop(state, "EmptySets");
}

void BM_AnimatorSetFloat(benchmark::State& state)
{
    RunLoop(state, "SetFloats");
    // The script's writes reached the parameter.
    float value = 0.0f;
    if (World().native->GetFloat(uint32_t(World().parameter), value) != 1 || value != 0.5f)
        state.SkipWithError("the parameter was not set");
}

void BM_EmptyGetCall(benchmark::State& state)
{
    RunLoop(state, "EmptyGets");
}

void BM_AnimatorGetFloat(benchmark::State& state)
{
    RunLoop(state, "GetFloats");
}
} // namespace

BENCHMARK(BM_EmptySetCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimatorSetFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyGetCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimatorGetFloat)->Unit(benchmark::kMillisecond);
