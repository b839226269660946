// The cost of one recorded device command: a direct call of the null device
// (the floor) beside the same call through the device client, forwarding
// (no worker: the command is written and replayed on the calling thread) and
// threaded (the worker thread replays it). Two commands: Clear, which
// publishes, and SetViewport, which only records. The threaded cases end
// with a round trip, so the time covers the worker's replay too; the
// per-command figure is the iteration time.

#include <benchmark/benchmark.h>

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
    GfxDevice* device = kind == kDirect ? CreateNullGfxDevice()
                                        : MakeGfxDeviceClient(kNullRenderer, kind == kThreaded ? kGfxCreateThreaded : 0u);
    // The caller must not see which device it got: a direct call stays a
    // virtual call.
    benchmark::DoNotOptimize(device);
    return device;
}

void DestroyDevice(GfxDevice* device)
{
    if (device != nullptr)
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
    device->FinishRendering();
    DestroyDevice(device);
}
BENCHMARK(BM_Clear<kDirect>)->Name("BM_Clear_Direct");
BENCHMARK(BM_Clear<kForwarding>)->Name("BM_Clear_Forwarding");
BENCHMARK(BM_Clear<kThreaded>)->Name("BM_Clear_Threaded");

template<DeviceKind kKind>
void BM_SetViewport(benchmark::State& state)
{
    GfxDevice* device = MakeDevice(kKind);
    Rectf rect(0.0f, 0.0f, 640.0f, 480.0f);
    for (auto _ : state)
    {
        rect.width += 1.0f;
        benchmark::DoNotOptimize(device);
        device->SetViewport(rect);
    }
    device->FinishRendering();
    DestroyDevice(device);
}
BENCHMARK(BM_SetViewport<kDirect>)->Name("BM_SetViewport_Direct");
BENCHMARK(BM_SetViewport<kForwarding>)->Name("BM_SetViewport_Forwarding");
BENCHMARK(BM_SetViewport<kThreaded>)->Name("BM_SetViewport_Threaded");
} // namespace
