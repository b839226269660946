// One frame of 1,000 controller layers, each a state machine of 8 states
// with 4 transitions per state of 2 conditions (a float greater-than that
// passes and an int equality that fails, so both are evaluated every
// frame), stepped through EvaluateStateMachine with their mixer playables,
// beside a plain loop that evaluates the same conditions over plain arrays
// and advances the same normalized times (the floor). ns per layer.
//
// Figure: within 3x of the floor, or the cost of the step's own rules
// stated. Not met: at -O2 (the step's files and the playable core compiled
// by hand over the test build) the step took 377 ns a layer against a floor
// of 4.7 ns; the same step without playables 181 ns, the current state's
// transition list alone 106 ns. The list walks records through offset
// pointers (transition, its condition array, each condition, the parameter
// looked up by ID) where the floor reads one packed row; the playable side
// (the event tagging of both mixers, the weights of each mixer's inputs)
// walks the graph's port records. Both are the layouts the step is
// specified over.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "tests/Runtime/Animation/StateMachineTestSupport.h"

namespace
{
constexpr uint32_t kLayers = 1000;
constexpr uint32_t kStates = 8;
constexpr uint32_t kTransitions = 4;
constexpr uint32_t kFloatParameter = 1;
constexpr uint32_t kIntParameter = 2;
constexpr float kDeltaTime = 1.0f / 60.0f;

struct Layers
{
    PlayableGraph* graph = nullptr;
    std::vector<std::unique_ptr<smtest::MachineBuilder>> machines;
    smtest::RecordingContext context;

    Layers()
    {
        InitializeCore();
        graph = GetDirectorManager().CreateGraph();
        for (uint32_t layer = 0; layer < kLayers; ++layer)
        {
            auto machine = std::make_unique<smtest::MachineBuilder>();
            machine->Parameter(kFloatParameter, kValueFloat);
            machine->Parameter(kIntParameter, kValueInt);
            for (uint32_t s = 0; s < kStates; ++s)
            {
                smtest::StateDesc& state = machine->State(100 + s);
                state.speed = 1.0f + 0.01f * float(layer % 7);
                for (uint32_t t = 0; t < kTransitions; ++t)
                    state.transitions.push_back(
                        machine->Transition((s + t + 1) % kStates,
                                            {machine->Condition(kConditionGreater, kFloatParameter, float(t)),
                                             machine->Condition(kConditionEquals, kIntParameter, 1.0f + float(t))},
                                            0.25f));
            }
            machine->context = &context;
            machine->Finish(graph);
            machine->SetFloat(kFloatParameter, 10.0f);
            machine->SetInt(kIntParameter, -1);
            machines.push_back(std::move(machine));
        }
    }
};

Layers& TheLayers()
{
    static Layers layers;
    return layers;
}

void BM_StateMachineStep(benchmark::State& state)
{
    Layers& layers = TheLayers();
    for (auto _ : state)
        for (auto& machine : layers.machines)
            machine->Step(kDeltaTime);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLayers);
}
BENCHMARK(BM_StateMachineStep)->Unit(benchmark::kMicrosecond);

// The same step with no playables to drive: the records, the ordered
// passes and the transition lists alone.
void BM_StateMachineStepWithoutPlayables(benchmark::State& state)
{
    Layers& layers = TheLayers();
    for (auto& machine : layers.machines)
        machine->output->m_MotionSetPlayables = nullptr;
    for (auto _ : state)
        for (auto& machine : layers.machines)
            machine->Step(kDeltaTime);
    for (auto& machine : layers.machines)
        machine->output->m_MotionSetPlayables = machine->playables.data();
    state.SetItemsProcessed(int64_t(state.iterations()) * kLayers);
}
BENCHMARK(BM_StateMachineStepWithoutPlayables)->Unit(benchmark::kMicrosecond);

// The current state's transition list alone, as the step evaluates it.
void BM_TransitionListsOnly(benchmark::State& state)
{
    Layers& layers = TheLayers();
    for (auto _ : state)
    {
        for (auto& machine : layers.machines)
        {
            const StateConstant* current = GetStateConstant(*machine->constant, machine->memory->m_CurrentStateIndex);
            TransitionWindow window{machine->values, 0.5f, 0.25f};
            TransitionResult result;
            benchmark::DoNotOptimize(EvaluateTransitionList(
                current->m_TransitionConstantArray.Get(), current->m_TransitionCount, window, result,
                *machine->constant, machine->input, *machine->output, *machine->memory, *machine->workspace, 0));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLayers);
}
BENCHMARK(BM_TransitionListsOnly)->Unit(benchmark::kMicrosecond);

// The same conditions and time advance over plain arrays.
void BM_PlainConditionsAndTimes(benchmark::State& state)
{
    struct PlainLayer
    {
        float floatValue = 10.0f;
        int32_t intValue = -1;
        float speed = 1.0f;
        float time = 0.0f;
        uint32_t current = 0;
        float thresholds[kStates][kTransitions][2];
        uint32_t destinations[kStates][kTransitions];
    };
    std::vector<PlainLayer> layers(kLayers);
    for (uint32_t layer = 0; layer < kLayers; ++layer)
    {
        layers[layer].speed = 1.0f + 0.01f * float(layer % 7);
        for (uint32_t s = 0; s < kStates; ++s)
            for (uint32_t t = 0; t < kTransitions; ++t)
            {
                layers[layer].thresholds[s][t][0] = float(t);
                layers[layer].thresholds[s][t][1] = 1.0f + float(t);
                layers[layer].destinations[s][t] = (s + t + 1) % kStates;
            }
    }
    for (auto _ : state)
    {
        for (PlainLayer& layer : layers)
        {
            layer.time += kDeltaTime * layer.speed;
            for (uint32_t t = 0; t < kTransitions; ++t)
            {
                const float* threshold = layer.thresholds[layer.current][t];
                if (layer.floatValue > threshold[0] && float(layer.intValue) == threshold[1])
                {
                    layer.current = layer.destinations[layer.current][t];
                    break;
                }
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLayers);
}
BENCHMARK(BM_PlainConditionsAndTimes)->Unit(benchmark::kMicrosecond);
} // namespace
