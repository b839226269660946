// The cost of one recorded device command: a direct call of the null device
// (the peer) beside the same call through the device client, forwarding (no
// worker thread: the client calls the real device at once, or writes the
// command into its private buffer and replays it on the calling thread) and
// threaded (the worker thread replays it). Four commands: Clear, which
// publishes, SetViewport, which only records, SetBlendState, whose replay
// passes the real state behind the client's record, and SetTextures with one
// binding, whose bindings travel as a unit of their own (a forwarding client
// calls the real device at once for all four, with the caller's bindings).
//
// Every row makes the same virtual call with the same arguments: the file is
// built without speculative devirtualization, which would otherwise compare
// the vtable slot with the null device's empty body and skip the direct
// call. The arguments change without a chain through memory from one call to
// the next, so the loop itself costs next to nothing. The per-command figure
// is the iteration time; a threaded row's worker may still be replaying when
// the loop ends (at most one ring of commands), and the "drain" counter is
// the time of that final round trip spread over the iterations.

#include <benchmark/benchmark.h>

#include <chrono>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

namespace
{
const int32_t kNullRenderer = 4;

void StartCoreOnce()
{
    static const bool started = []
    {
        InitializeCore();
        return true;
    }();
    (void)started;
}

enum DeviceKind
{
    kDirect,
    kForwarding,
    kThreaded,
};

__attribute__((noinline)) GfxDevice* MakeDevice(DeviceKind kind)
{
    StartCoreOnce();
    GfxDevice* device = kind == kDirect
                            ? CreateNullGfxDevice()
                            : MakeGfxDeviceClient(kNullRenderer, kind == kThreaded ? kGfxCreateThreaded : 0u);
    // The caller must not see which device it got: a direct call stays a
    // virtual call.
    benchmark::DoNotOptimize(device);
    return device;
}

// Waits for the worker to replay everything recorded, reports that wait,
// and destroys the device.
void FinishAndDestroy(benchmark::State& state, GfxDevice* device)
{
    const auto start = std::chrono::steady_clock::now();
    device->FinishRendering();
    const std::chrono::duration<double, std::nano> drain = std::chrono::steady_clock::now() - start;
    state.counters["drain"] = benchmark::Counter(drain.count(), benchmark::Counter::kAvgIterations);
    ORVEX_DELETE(device, kMemGfxDevice);
}

template<DeviceKind kKind>
void BM_Clear(benchmark::State& state)
{
    GfxDevice* device = MakeDevice(kKind);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    uint32_t stencil = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device);
        device->Clear(7u, color, 1.0f, stencil++);
    }
    FinishAndDestroy(state, device);
}
BENCHMARK(BM_Clear<kDirect>)->Name("BM_Clear_Direct");
BENCHMARK(BM_Clear<kForwarding>)->Name("BM_Clear_Forwarding");
BENCHMARK(BM_Clear<kThreaded>)->Name("BM_Clear_Threaded");

template<DeviceKind kKind>
void BM_SetViewport(benchmark::State& state)
{
    GfxDevice* device = MakeDevice(kKind);
    const Rectf rects[4] = {Rectf(0.0f, 0.0f, 640.0f, 480.0f), Rectf(0.0f, 0.0f, 320.0f, 240.0f),
                            Rectf(16.0f, 8.0f, 640.0f, 480.0f), Rectf(0.0f, 0.0f, 1.0f, 1.0f)};
    uint32_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device);
        device->SetViewport(rects[next++ & 3u]);
    }
    FinishAndDestroy(state, device);
}
BENCHMARK(BM_SetViewport<kDirect>)->Name("BM_SetViewport_Direct");
BENCHMARK(BM_SetViewport<kForwarding>)->Name("BM_SetViewport_Forwarding");
BENCHMARK(BM_SetViewport<kThreaded>)->Name("BM_SetViewport_Threaded");

template<DeviceKind kKind>
void BM_SetBlendState(benchmark::State& state)
{
    GfxDevice* device = MakeDevice(kKind);
    BlendStateDesc opaque;
    BlendStateDesc coverage;
    coverage.flags = BlendStateDesc::kAlphaToCoverage;
    const DeviceBlendState* states[2] = {device->CreateBlendState(opaque), device->CreateBlendState(coverage)};
    uint32_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device);
        device->SetBlendState(states[next++ & 1u]);
    }
    FinishAndDestroy(state, device);
}
BENCHMARK(BM_SetBlendState<kDirect>)->Name("BM_SetBlendState_Direct");
BENCHMARK(BM_SetBlendState<kForwarding>)->Name("BM_SetBlendState_Forwarding");
BENCHMARK(BM_SetBlendState<kThreaded>)->Name("BM_SetBlendState_Threaded");

template<DeviceKind kKind>
void BM_SetTextures(benchmark::State& state)
{
    GfxDevice* device = MakeDevice(kKind);
    const TextureBinding bindings[2] = {TextureBinding{3, 0, 0, 0}, TextureBinding{4, 1, 0, 0}};
    uint32_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device);
        device->SetTextures(0, 1, &bindings[next++ & 1u]);
    }
    FinishAndDestroy(state, device);
}
BENCHMARK(BM_SetTextures<kDirect>)->Name("BM_SetTextures_Direct");
BENCHMARK(BM_SetTextures<kForwarding>)->Name("BM_SetTextures_Forwarding");
BENCHMARK(BM_SetTextures<kThreaded>)->Name("BM_SetTextures_Threaded");
} // namespace
