// The VR steps of 10,000 frames (loop orders 7, 29, 44, 72, 97 and 101) with
// a counting runtime on the threaded null device, its CPU fences included
// (fence mode 1: a fence waited before every end of frame), beside the same
// loop of player-loop slots without a device (the floor). Target: at most
// 5 µs per frame above the floor. The fence waits are the device layer's
// rule (the runtime may touch what the graphics thread uses only after it):
// BM_VRFrame_NoFence runs the same steps in fence mode 0, so the difference
// of the two is the fences' share; BM_VRFrame_Direct the fenced steps on the
// null device called directly (no worker: each render event and fence is a
// call), which leaves the threaded client's round trip per render event out.
// "events" counts the runtime's events per frame.

#include <benchmark/benchmark.h>

#include <cstring>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRDeviceManager.h"
#include "Runtime/VR/VRWiring.h"

namespace
{
constexpr int kFrames = 10000;
int64_t s_Events = 0;
int32_t s_FenceMode = 1;

void Count(int32_t, int32_t)
{
    ++s_Events;
}

int32_t CountRender(int32_t, int32_t)
{
    ++s_Events;
    return 0;
}

bool Initialize(VRDeviceCallbacks* record)
{
    record->onMainThreadEvent = &Count;
    record->onRenderThreadEvent = &CountRender;
    record->fenceMode = s_FenceMode;
    return true;
}

bool Present()
{
    return true;
}

struct World
{
    GfxDevice* device = nullptr;
    GfxDevice* direct = nullptr;

    World()
    {
        InitializeCore();
        InitializeObjectModel();
        device = CreateClientGfxDevice(kGfxRendererNull, 1);
        direct = CreateClientGfxDevice(kGfxRendererNull, 4);
        SetMainGfxDevice(device);
        SetGfxDeviceForCurrentThread(device);
        InstallVRWiring();
        SetPlayModeActiveThisFrame(true);
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

// The slots and sub-hooks of one frame as the player calls them.
void RunFrame()
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    for (PlayerLoopSlot slot : {PlayerLoopSlot::VRBeginFrame, PlayerLoopSlot::VRPreUpdate, PlayerLoopSlot::VRFixedUpdate})
    {
        if (PlayerLoopFunction step = table[slot])
            step();
    }
    for (PlayerLoopFunction step : {table.vrLateUpdateHook, table.vrEndOfFrameHook, table.vrPostPresentHook})
    {
        if (step != nullptr)
            step();
    }
}

void StartDevice(int32_t fenceMode)
{
    s_FenceMode = fenceMode;
    VRDeviceDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    std::strcpy(definition.name, "counter");
    definition.initialize = &Initialize;
    definition.isPresent = &Present;
    VRDeviceManager::Create();
    VRDevice* device = new VRDevice(definition);
    PublishVRDevice(device);
    device->Initialize(true);
    device->Activate();
}

void BM_VRFrame(benchmark::State& state, int32_t fenceMode)
{
    TheWorld();
    StartDevice(fenceMode);
    s_Events = 0;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
            RunFrame();
    }
    state.counters["events"] =
        benchmark::Counter(double(s_Events) / kFrames, benchmark::Counter::kAvgIterations);
    VRDeviceManager::Destroy();
}

void BM_VRFrame_Fenced(benchmark::State& state)
{
    BM_VRFrame(state, 1);
}

void BM_VRFrame_NoFence(benchmark::State& state)
{
    BM_VRFrame(state, 0);
}

// The same fenced steps on the null device called directly: the device
// layer's own cost without the client's round trips.
void BM_VRFrame_Direct(benchmark::State& state)
{
    World& world = TheWorld();
    SetMainGfxDevice(world.direct);
    SetGfxDeviceForCurrentThread(world.direct);
    BM_VRFrame(state, 1);
    SetMainGfxDevice(world.device);
    SetGfxDeviceForCurrentThread(world.device);
}

void BM_VRFrame_Floor(benchmark::State& state)
{
    TheWorld();
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
            RunFrame();
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_VRFrame_Fenced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VRFrame_NoFence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VRFrame_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VRFrame_Floor)->Unit(benchmark::kMillisecond);
