// A layer state machine built from fuzzed data through the record creators
// and stepped for a few frames with fuzzed parameters, requests and
// behaviour-context answers; optionally its memory is first read back from
// fuzzed saved state (and clamped). Whatever the data: no read outside a
// record, the layer's state indices stay inside the machine, an active
// transition is one of its lists, and the event masks are those the step
// writes.
//
// Input: a flag byte (bit 0: read the memory from the tail; bits 1-2:
// motion sets - 1), then the machine (parameters, states with their tree
// nodes and transitions, any-state transitions, selector nodes, default
// state), then per frame the delta time, parameter values, a request and
// the context's answers.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Animation/Core/BlobRecordStreams.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Runtime/Animation/StateMachineTestSupport.h"

namespace
{
constexpr uint32_t kParameterTypes[] = {kValueFloat, kValueInt, kValueBool, kValueTrigger, kValuePosition};
constexpr uint32_t kFrames = 8;

uint32_t TakeDestination(FuzzInput& in)
{
    const uint8_t v = in.Take<uint8_t>();
    switch (v % 4)
    {
    case 0:
        return (v / 4u) % 8u;
    case 1:
        return kSelectorStateEncoding + (v / 4u) % 5u;
    case 2:
        return 0xFFFFFFFFu;
    default:
        return in.Take<uint32_t>();
    }
}

std::vector<ConditionConstant*> TakeConditions(FuzzInput& in, smtest::MachineBuilder& machine)
{
    std::vector<ConditionConstant*> conditions(in.Take<uint8_t>() % 4u);
    for (ConditionConstant*& condition : conditions)
    {
        const uint32_t mode = in.Take<uint8_t>() % 9u;
        const uint32_t id = in.Take<uint8_t>() % 8u;
        condition = machine.Condition(mode, id, float(in.Take<int8_t>()) / 4.0f);
    }
    return conditions;
}

TransitionConstant* TakeTransition(FuzzInput& in, smtest::MachineBuilder& machine)
{
    const uint32_t destination = TakeDestination(in);
    std::vector<ConditionConstant*> conditions = TakeConditions(in, machine);
    TransitionConstant* transition = machine.Transition(destination, conditions, float(in.Take<uint8_t>()) / 64.0f);
    const uint8_t flags = in.Take<uint8_t>();
    transition->m_HasExitTime = (flags & 1) != 0;
    transition->m_HasFixedDuration = (flags & 2) != 0;
    transition->m_OrderedInterruption = (flags & 4) != 0;
    transition->m_CanTransitionToSelf = (flags & 8) != 0;
    transition->m_InterruptionSource = int32_t(flags >> 4) % 6;
    transition->m_ExitTime = float(in.Take<uint8_t>()) / 64.0f;
    transition->m_TransitionOffset = float(in.Take<uint8_t>()) / 255.0f;
    return transition;
}

void CheckLayer(const smtest::MachineBuilder& machine)
{
    const StateMachineConstant& constant = *machine.constant;
    const StateMachineMemory& memory = *machine.memory;
    if (constant.m_StateConstantCount != 0)
    {
        FUZZ_CHECK(memory.m_CurrentStateIndex < constant.m_StateConstantCount);
        FUZZ_CHECK(memory.m_NextStateIndex < constant.m_StateConstantCount);
    }
    FUZZ_CHECK(memory.m_TransitionIndex < 0 || GetActiveTransitionConstant(constant, memory) != nullptr);
    for (int32_t events : {machine.output->m_CurrentStateEvents, machine.output->m_NextStateEvents,
                           machine.output->m_InterruptedStateEvents})
        FUZZ_CHECK(events == 25 || events == 26 || events == 28 || events == 128);
    for (StateMachineMixerPlayable* playable : machine.playables)
    {
        Playable* slots[3] = {playable->GetInput(0), playable->GetInput(1), playable->GetInput(2)};
        FUZZ_CHECK(slots[0] != nullptr && slots[1] != nullptr && slots[2] != nullptr);
        FUZZ_CHECK(slots[0] != slots[1] && slots[1] != slots[2] && slots[0] != slots[2]);
    }
}

void Run(FuzzInput& in, PlayableGraph& graph)
{
    const uint8_t flags = in.Take<uint8_t>();
    const uint32_t motionSets = 1u + (flags >> 1 & 3u) % 3u;
    smtest::MachineBuilder machine(motionSets);
    const uint32_t parameters = in.Take<uint8_t>() % 7u;
    for (uint32_t i = 0; i < parameters; ++i)
        machine.Parameter(1 + i, kParameterTypes[in.Take<uint8_t>() % 5u]);
    const uint32_t states = in.Take<uint8_t>() % 7u;
    for (uint32_t s = 0; s < states; ++s)
    {
        std::vector<uint32_t> nodes(in.Take<uint8_t>() % 4u);
        for (uint32_t& node : nodes)
        {
            const uint8_t v = in.Take<uint8_t>() % 5u;
            node = v == 0 ? kNoClip : uint32_t(v - 1);
        }
        smtest::StateDesc& state = machine.State(10 * (s + 1), nodes);
        for (uint32_t h = 1; h < motionSets; ++h)
            if (in.Take<uint8_t>() & 1)
                state.trees[h] = nodes;
        const uint8_t bits = in.Take<uint8_t>();
        state.loop = (bits & 1) != 0;
        state.writeDefaultValues = (bits & 2) != 0;
        state.mirror = (bits & 4) != 0;
        state.ikOnFeet = (bits & 8) != 0;
        state.speed = float(in.Take<int8_t>()) / 16.0f;
        state.speedParamID = in.Take<uint8_t>() % 8u;
        state.mirrorParamID = in.Take<uint8_t>() % 8u;
        state.cycleOffsetParamID = in.Take<uint8_t>() % 8u;
        state.cycleOffset = float(in.Take<int8_t>()) / 32.0f;
        const uint32_t transitions = in.Take<uint8_t>() % 5u;
        for (uint32_t t = 0; t < transitions; ++t)
            state.transitions.push_back(TakeTransition(in, machine));
    }
    const uint32_t anyState = in.Take<uint8_t>() % 3u;
    for (uint32_t t = 0; t < anyState; ++t)
        machine.AnyState(TakeTransition(in, machine));
    const uint32_t selectors = in.Take<uint8_t>() % 4u;
    for (uint32_t s = 0; s < selectors; ++s)
    {
        const bool entry = (in.Take<uint8_t>() & 1) != 0;
        std::vector<std::pair<uint32_t, std::vector<ConditionConstant*>>> transitions(in.Take<uint8_t>() % 3u);
        for (auto& transition : transitions)
        {
            transition.first = TakeDestination(in);
            transition.second = TakeConditions(in, machine);
        }
        machine.Selector(entry, 900 + s, transitions);
    }
    smtest::RecordingContext context;
    machine.context = &context;
    machine.clips = {nullptr, nullptr};
    machine.Finish(&graph, in.Take<uint8_t>() % 9u);

    ChainedBlobAllocator savedState(kMemTempAlloc);
    if ((flags & 1) != 0)
    {
        const std::vector<uint8_t> stored = in.TakeBytes(in.Take<uint8_t>());
        ReadBlobRecord(*machine.memory, savedState, stored.data(), stored.size(), kBlobReadNative, nullptr, "fuzz");
        ClampStateMachineMemory(*machine.memory, *machine.constant);
    }
    CheckLayer(machine);

    EvaluateStateMachineCurrentState(*machine.constant, machine.input, *machine.output, *machine.memory,
                                     *machine.workspace);
    for (uint32_t frame = 0; frame < kFrames && !in.Empty(); ++frame)
    {
        const float dt = float(in.Take<uint8_t>()) / 255.0f * 0.25f;
        for (uint32_t i = 0; i < machine.values->m_FloatCount; ++i)
            machine.values->m_FloatValues[i] = float(in.Take<int8_t>()) / 8.0f;
        for (uint32_t i = 0; i < machine.values->m_IntCount; ++i)
            machine.values->m_IntValues[i] = in.Take<int8_t>() % 5;
        for (uint32_t i = 0; i < machine.values->m_BoolCount; ++i)
            machine.values->m_BoolValues[i] = (in.Take<uint8_t>() & 1) != 0;
        const uint8_t control = in.Take<uint8_t>();
        if ((control & 1) != 0)
        {
            machine.memory->m_ActiveGotoState = true;
            machine.request.m_StateID = (control & 2) != 0 ? 10u * (in.Take<uint8_t>() % 8u) : in.Take<uint32_t>();
            machine.request.m_TransitionDuration = float(in.Take<uint8_t>()) / 64.0f;
            machine.request.m_NormalizedTime = float(in.Take<uint8_t>()) / 128.0f;
            machine.request.m_FixedDuration = (control & 4) != 0;
        }
        context.active = (control & 8) == 0;
        context.invalidateOnCallback = (control & 16) != 0;
        machine.input.m_BehaviourContext = (control & 32) == 0 ? &context : nullptr;
        machine.memory->m_ResetPlayableGraph = (control & 64) != 0;
        machine.Step(dt);
        machine.ResetTriggers();
        CheckLayer(machine);
        if (IsEvaluationAborted(machine.input))
            break;
    }
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    smtest::ScopedGraph graph;
    Run(in, *graph.Get());
    return 0;
}

// The seeds.
namespace
{
struct SeedBytes
{
    std::vector<uint8_t> bytes;
    SeedBytes& Add(std::initializer_list<uint8_t> values)
    {
        bytes.insert(bytes.end(), values);
        return *this;
    }
};

// The fixture controller: "A" and "B", an exit-time transition at 0.75
// (duration 0.25) to B, a trigger (parameter 2) back, a bool (parameter 1)
// any-state transition to A; 16 frames of parameter changes and one request
// for B.
SeedBytes FixtureController(uint8_t flags, bool twoMotionSets)
{
    SeedBytes seed;
    seed.Add({flags, 2, 2, 3, 2});
    for (int state = 0; state < 2; ++state)
    {
        // One node with clip 0 (in both motion sets), loop and write
        // defaults, speed 1, no parameters, one transition.
        seed.Add({1, 1});
        if (twoMotionSets)
            seed.Add({1});
        seed.Add({3, 16, 0, 0, 0, 0, 1});
        if (state == 0) // to B (1 << 2), duration 16/64, exit time 48/64, source 3
            seed.Add({4, 0, 16, 1 | (3 << 4), 48, 0});
        else // to A on the trigger (mode 1, parameter 2), duration 8/64
            seed.Add({0, 1, 1, 2, 0, 8, 0, 0, 0});
    }
    // Any state -> A on the bool; no selectors; default state 0.
    seed.Add({1, 0, 1, 1, 1, 0, 8, 0, 0, 0, 0, 0});
    for (uint8_t frame = 0; frame < 16; ++frame)
    {
        seed.Add({34, uint8_t(frame == 12), uint8_t(frame == 6)});
        if (frame == 9) // a request for state 2 * 10, duration 16/64
            seed.Add({3, 2, 16, 0});
        else
            seed.Add({0});
    }
    return seed;
}
} // namespace

void SeedStateMachine(const std::filesystem::path& folder)
{
    FuzzSeed(folder, "state_machine", "fixture-controller", FixtureController(0, false).bytes);
    FuzzSeed(folder, "state_machine", "two-motion-sets", FixtureController(2, true).bytes);

    // Saved state naming states and a transition the machine lacks, and
    // more motion sets than it has.
    smtest::MachineBuilder saved(2);
    saved.State(10);
    saved.Finish(nullptr);
    saved.memory->m_CurrentStateIndex = 7;
    saved.memory->m_NextStateIndex = 0xFFFFFFFFu;
    saved.memory->m_TransitionIndex = 3;
    saved.memory->m_TransitionSourceStateIndex = 5;
    saved.memory->m_InTransition = true;
    ChainedBlobAllocator arena;
    const dynamic_array<uint8_t> memory = WriteBlobRecord(*saved.memory, arena);
    std::vector<uint8_t> bytes = FixtureController(1, false).bytes;
    const size_t machineEnd = 5 + 2 * 9 + 6 + 9 + 12;
    bytes.insert(bytes.begin() + machineEnd, memory.begin(), memory.end());
    bytes.insert(bytes.begin() + machineEnd, uint8_t(memory.size()));
    FuzzSeed(folder, "state_machine", "saved-state-out-of-range", bytes);

    // Two entry nodes that lead to each other, reached on a trigger.
    SeedBytes loop;
    loop.Add({0, 1, 3, 1});
    loop.Add({1, 1, 3, 16, 0, 0, 0, 0, 1});
    loop.Add({1, 1, 1, 1, 0, 0, 0, 0, 0});
    loop.Add({0});
    loop.Add({2, 1, 1, 5, 0, 1, 1, 1, 0});
    loop.Add({0});
    for (uint8_t frame = 0; frame < 4; ++frame)
        loop.Add({64, 1, 0});
    FuzzSeed(folder, "state_machine", "selector-loop", loop.bytes);
}
FUZZ_SEEDS(SeedStateMachine)
