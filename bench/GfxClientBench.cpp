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
// The mixed frame is what a render loop sends: per object blend, depth and
// raster state, world matrix, viewport, scissor, two textures and a draw (8
// commands), 64 objects between the frame's own five commands, 517 commands
// a frame. Its rows print "x_direct", the frame's time over the direct row's
// frame time measured in the same run.
//
// The idle rows measure what the worker costs when the ring runs empty: a
// Clear, then 200 microseconds without commands, per iteration;
// "worker_cpu_us" is the CPU time of every thread but the recording one per
// iteration (the worker's replay of one command, its spinning before it
// sleeps, and its wake-up).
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

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "Runtime/Core/Math/Matrix4x4.h"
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

// One frame of the mixed command sequence (517 commands).
struct MixedFrame
{
    const DeviceBlendState* blend[2];
    const DeviceDepthState* depth[2];
    const DeviceRasterState* raster[2];
    Matrix4x4f world[4];
    TextureBinding textures[4];

    explicit MixedFrame(GfxDevice& device)
    {
        BlendStateDesc opaque;
        BlendStateDesc coverage;
        coverage.flags = BlendStateDesc::kAlphaToCoverage;
        blend[0] = device.CreateBlendState(opaque);
        blend[1] = device.CreateBlendState(coverage);
        DepthStateDesc writes;
        DepthStateDesc tests;
        tests.depthWrite = 0;
        depth[0] = device.CreateDepthState(writes);
        depth[1] = device.CreateDepthState(tests);
        RasterStateDesc back;
        RasterStateDesc none;
        none.cullMode = 0;
        raster[0] = device.CreateRasterState(back);
        raster[1] = device.CreateRasterState(none);
        for (int32_t i = 0; i < 4; ++i)
        {
            world[i].SetIdentity();
            world[i].Get(0, 3) = static_cast<float>(i);
            textures[i] = TextureBinding{3 + i, static_cast<int16_t>(i & 1), 0, 0};
        }
    }

    void Run(GfxDevice& device, uint32_t frame) const
    {
        static const int32_t kObjects = 64;
        const float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        device.BeginFrame();
        device.Clear(7u, color, 1.0f, frame);
        device.SetViewMatrix(world[frame & 3u]);
        device.SetProjectionMatrix(world[(frame + 1) & 3u]);
        for (int32_t i = 0; i < kObjects; ++i)
        {
            const uint32_t k = static_cast<uint32_t>(i) + frame;
            device.SetBlendState(blend[k & 1u]);
            device.SetDepthState(depth[(k >> 1) & 1u]);
            device.SetRasterState(raster[(k >> 2) & 1u]);
            device.SetWorldMatrix(world[k & 3u]);
            device.SetViewport(Rectf(0.0f, 0.0f, 640.0f, 480.0f - static_cast<float>(k & 7u)));
            device.SetScissorRect(Rectf(0.0f, 0.0f, 320.0f, 240.0f + static_cast<float>(k & 7u)));
            device.SetTextures(0, 2, &textures[k & 2u]);
            device.DrawNullGeometry(0, 36, 1);
        }
        device.EndFrame();
    }
};

// The direct device's frame time, the best of a few timed batches.
double DirectMixedFrameNanoseconds()
{
    static const double nanoseconds = []
    {
        GfxDevice* device = MakeDevice(kDirect);
        MixedFrame frame(*device);
        double best = 1e30;
        for (int32_t batch = 0; batch < 20; ++batch)
        {
            const auto start = std::chrono::steady_clock::now();
            for (uint32_t i = 0; i < 200; ++i)
                frame.Run(*device, i);
            const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
            best = std::min(best, spent.count() / 200.0);
        }
        ORVEX_DELETE(device, kMemGfxDevice);
        return best;
    }();
    return nanoseconds;
}

template<DeviceKind kKind>
void BM_MixedFrame(benchmark::State& state)
{
    const double direct = DirectMixedFrameNanoseconds();
    GfxDevice* device = MakeDevice(kKind);
    MixedFrame frame(*device);
    uint32_t next = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device);
        frame.Run(*device, next++);
    }
    // Every frame counts until the worker has replayed it.
    device->FinishRendering();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    const double perFrame = spent.count() / static_cast<double>(state.iterations());
    state.counters["x_direct"] = perFrame / direct;
    state.counters["commands"] = 517;
    ORVEX_DELETE(device, kMemGfxDevice);
}
BENCHMARK(BM_MixedFrame<kDirect>)->Name("BM_MixedFrame_Direct");
BENCHMARK(BM_MixedFrame<kForwarding>)->Name("BM_MixedFrame_Forwarding");
BENCHMARK(BM_MixedFrame<kThreaded>)->Name("BM_MixedFrame_Threaded");

double CpuSeconds(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template<DeviceKind kKind>
void BM_IdleWorker(benchmark::State& state)
{
    GfxDevice* device = MakeDevice(kKind);
    const float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t stencil = 0;
    const double processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double threadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state)
    {
        device->Clear(7u, color, 1.0f, stencil++);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    device->FinishRendering();
    const double others = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart) -
                          (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart);
    state.counters["worker_cpu_us"] = others * 1e6 / static_cast<double>(state.iterations());
    ORVEX_DELETE(device, kMemGfxDevice);
}
BENCHMARK(BM_IdleWorker<kThreaded>)->Name("BM_IdleWorker_Threaded")->UseRealTime();
} // namespace
