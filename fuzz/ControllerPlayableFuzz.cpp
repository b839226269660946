// A controller built from fuzzed data through the record creators, played
// by a controller playable in a director graph and stepped for up to 30
// frames with fuzzed script calls: parameter writes and reads by name hash
// (known or not, of any type), state requests with fuzzed layers, hashes
// and times (minus infinity included), layer weights at fuzzed indices and
// the state, transition and clip queries; each frame the subgraph is
// evaluated over a binding-set fake of one float slot. Whatever the data: no
// read outside a record, every status is one of the five bits, the current
// state stays inside the machine, and a bad index only logs.
//
// Input: parameter count and types, state count, per state its
// transitions (destination, condition, duration), then per frame the delta
// time, an operation byte and its arguments.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/Animation/Core/ControllerMemory.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Runtime/Animation/AnimationPlayableTestSupport.h"
#include "tests/Runtime/Animation/PlayableTestController.h"
#include "tests/Runtime/Animation/StateMachineTestSupport.h"

namespace
{
constexpr uint32_t kParameterTypes[] = {kValueFloat, kValueInt, kValueBool, kValueTrigger};
constexpr uint32_t kFrames = 30;

void Initialize()
{
    FuzzInitialize();
    ObjectModelStartupOptions options;
    options.registerClasses = [](TypeRegistry& registry, void*) { PlayableTestController::RegisterClass(registry); };
    if (!InitializeObjectModel(options))
        FUZZ_CHECK(false);
}

bool IsStatus(uint32_t status)
{
    return status == kParameterDone || status == kParameterTypeMismatch || status == kParameterNotFound ||
           status == kParameterNotInitialized || status == kParameterControlledByCurve;
}

// A parameter hash: one of the controller's (1 + index) or any value.
uint32_t TakeID(FuzzInput& in)
{
    const uint8_t v = in.Take<uint8_t>();
    return (v & 0x80) != 0 ? in.Take<uint32_t>() : 1u + v % 5u;
}

void Frame(FuzzInput& in, AnimatorControllerPlayable& playable, aptest::BindingSetFake& fake, uint32_t states)
{
    const float dt = float(in.Take<uint8_t>()) / 255.0f * 0.25f;
    const uint8_t op = in.Take<uint8_t>();
    if ((op & 1) != 0)
    {
        float f;
        FUZZ_CHECK(IsStatus(playable.SetFloat(TakeID(in), float(in.Take<int8_t>()) / 8.0f)));
        FUZZ_CHECK(IsStatus(playable.GetFloat(TakeID(in), f)));
    }
    if ((op & 2) != 0)
    {
        int32_t i;
        FUZZ_CHECK(IsStatus(playable.SetInteger(TakeID(in), in.Take<int8_t>())));
        FUZZ_CHECK(IsStatus(playable.GetInteger(TakeID(in), i)));
    }
    if ((op & 4) != 0)
    {
        bool b;
        FUZZ_CHECK(IsStatus(playable.SetTrigger(TakeID(in))));
        FUZZ_CHECK(IsStatus(playable.ResetTrigger(TakeID(in))));
        FUZZ_CHECK(IsStatus(playable.GetBool(TakeID(in), b)));
    }
    if ((op & 8) != 0)
    {
        const int32_t layer = in.Take<int8_t>();
        const uint8_t which = in.Take<uint8_t>();
        const uint32_t id = (which & 1) != 0 ? 10u * (1u + which / 2u % 6u) : in.Take<uint32_t>();
        const float time =
            (which & 0x80) != 0 ? -std::numeric_limits<float>::infinity() : float(in.Take<int8_t>()) / 32.0f;
        playable.GotoState(layer, id, time, float(in.Take<uint8_t>()) / 64.0f, float(in.Take<uint8_t>()) / 255.0f,
                           (which & 0x40) != 0);
    }
    if ((op & 16) != 0)
        playable.SetLayerWeight(in.Take<int8_t>(), float(in.Take<uint8_t>()) / 255.0f);
    if ((op & 32) != 0)
    {
        const int32_t layer = in.Take<int8_t>();
        AnimatorStateInfo info;
        AnimatorTransitionInfo transition;
        dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
        playable.GetAnimatorStateInfo(layer, in.Take<int8_t>(), info);
        playable.GetAnimatorTransitionInfo(layer, transition);
        playable.GetAnimatorClipInfo(layer, (op & 64) != 0, clips);
        playable.HasState(layer, in.Take<uint32_t>());
        playable.GetLayerName(layer);
        playable.GetLayerWeight(layer);
        playable.IsInTransition(layer);
    }
    playable.UpdateStateMachines(dt);
    if (playable.NeedsMemory() || playable.m_ReallocationRequested)
        PrepareAnimationMemory(playable, fake.bindings);
    AnimationNodeOutput output{fake.NewState(), false};
    ClearAnimationNodeOutput(fake.constant, fake.input, output);
    playable.Evaluate(fake.constant, fake.input, output);
    FinishAnimationNodeOutput(fake.constant, fake.input, output);
    if (const StateMachineMemory* memory = playable.GetLayerStateMachineMemory(0))
        FUZZ_CHECK(memory->m_CurrentStateIndex < states);
}

void Run(FuzzInput& in)
{
    smtest::MachineBuilder machine;
    const uint32_t parameters = in.Take<uint8_t>() % 5u;
    for (uint32_t i = 0; i < parameters; ++i)
        machine.Parameter(1 + i, kParameterTypes[in.Take<uint8_t>() % 4u]);
    const uint32_t states = 1u + in.Take<uint8_t>() % 4u;
    for (uint32_t s = 0; s < states; ++s)
    {
        smtest::StateDesc& state = machine.State(10 * (s + 1));
        const uint32_t transitions = in.Take<uint8_t>() % 3u;
        for (uint32_t t = 0; t < transitions; ++t)
        {
            const uint32_t destination = in.Take<uint8_t>() % (states + 1u);
            const uint8_t condition = in.Take<uint8_t>();
            state.transitions.push_back(machine.Transition(
                destination, {machine.Condition(1u + condition % 7u, 1u + condition / 8u % 5u, 0.5f)},
                float(in.Take<uint8_t>()) / 64.0f));
        }
    }
    machine.Finish(nullptr);
    ChainedBlobAllocator arena;
    PlayableTestController* controller =
        NewSingleLayerController(machine.constant, machine.valuesConstant, machine.values, arena);
    aptest::BindingSetFake fake(1, 0, 0);
    {
        smtest::ScopedGraph graph;
        AnimatorControllerPlayable* playable = aptest::Add<AnimatorControllerPlayable>(*graph.Get());
        playable->SetController(controller);
        playable->GetControllerMemory()->m_FirstEval = 1;
        for (uint32_t frame = 0; frame < kFrames && !in.Empty(); ++frame)
            Frame(in, *playable, fake, states);
    }
    DestroyAndFreeObject(controller);
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    Run(in);
    return 0;
}

// The seeds: two states with a trigger transition between them, stepped
// with every kind of call; and one with bad layers, unknown hashes and a
// request for a state that is not there.
void SeedControllerPlayable(const std::filesystem::path& folder)
{
    std::vector<uint8_t> calls = {2, 3, 1, 2, 1, 1, 1, 8, 16, 1, 0, 1, 9, 16};
    for (uint8_t frame = 0; frame < 30; ++frame)
    {
        calls.insert(calls.end(), {64, uint8_t(frame == 10 ? 4 : frame == 20 ? 8 : 1)});
        if (frame == 10)
            calls.insert(calls.end(), {1, 1, 0});
        else if (frame == 20)
            calls.insert(calls.end(), {0, 1, 16, 16, 0});
        else
            calls.insert(calls.end(), {2, 12, 2});
    }
    FuzzSeed(folder, "controller_playable", "trigger-and-request", calls);

    std::vector<uint8_t> bad = {1, 1, 0, 1, 0};
    for (uint8_t frame = 0; frame < 8; ++frame)
    {
        bad.insert(bad.end(), {32, 0xFF, 0x80, 0x44, 0x33, 0x22, 0x11, 5, 0x80, 9, 9, 9, 9, 3, 0x7F, 0x81, 0});
        bad.insert(bad.end(), {0x7F, 0x80, 0xAA, 0xAA, 0xAA, 0xAA, 0, 0, 0x9C, 200, 0x05, 4, 0, 0, 0, 0});
    }
    FuzzSeed(folder, "controller_playable", "bad-indices-and-hashes", bad);
}
FUZZ_SEEDS(SeedControllerPlayable)
