#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Kits/WGL/WGLKit.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"
#include "tests/Runtime/GfxDevice/opengles/GLKitSystem.h"

// The OpenGL back end's buffer pool and blend-state application on a
// headless llvmpipe core 4.5 context made through the WGL kit.
// - 10,000 AcquireBuffer / ReleaseBuffer pairs of mixed sizes (64 bytes to
//   1 MiB, a fixed sequence) with AdvanceFrame every 100 pairs, beside the
//   floor without a pool: glGenBuffers, glBufferData and glDeleteBuffers for
//   each request. Target: the pool at most 0.3x the floor per request.
// - 1,000,000 ApplyBlendStateGLES calls alternating between two states,
//   beside issuing the same GL calls directly. Target: within 1.2x.

namespace
{
using namespace gles;

constexpr int kRequests = 10000;
constexpr int kApplies = 1000000;

struct Setup
{
    ApiGLES api;
    std::vector<uint64_t> sizes;
    bool ready = false;
};

Setup* Get()
{
    static Setup* setup = []
    {
        InitializeCore();
        auto* s = new Setup;
        if (!wglkit::IsAvailable())
            return s;
        InstallGLKitSystem(nullptr);
        SetMasterContextClassName(u"OrvexGLBenchClass");
        int32_t level = CreateMasterGraphicsContext(12);
        if (level != 12)
            return s;
        // The caps log goes to the console; stdout carries only the results.
        std::fflush(stdout);
        const int console = dup(STDOUT_FILENO);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        s->api.Init(ContextStateGLES(), level);
        std::fflush(stdout);
        dup2(console, STDOUT_FILENO);
        close(quiet);
        close(console);
        s->api.ResetState(ContextStateGLES());
        s->api.BindVertexArray(s->api.GenVertexArray());
        // 64 bytes to 1 MiB, spread over the powers of two between.
        uint32_t seed = 12345;
        for (int i = 0; i < kRequests; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const int shift = 6 + static_cast<int>((seed >> 8) % 15);
            s->sizes.push_back((1ull << shift) + (seed >> 24));
        }
        s->ready = true;
        return s;
    }();
    return setup;
}

bool Ready(benchmark::State& state, Setup* s)
{
    if (!s->ready)
        state.SkipWithError("no headless llvmpipe context through the WGL kit");
    return s->ready;
}

void BM_BufferPoolAcquireRelease(benchmark::State& state)
{
    Setup* s = Get();
    if (!Ready(state, s))
        return;
    BufferManagerGLES pool(&s->api);
    for (auto _ : state)
    {
        for (int i = 0; i < kRequests; ++i)
        {
            DataBufferGLES* buffer = pool.AcquireBuffer(s->sizes[i], 1, false);
            buffer->EnsureSize(s->sizes[i]);
            buffer->RecordRender();
            pool.ReleaseBuffer(buffer);
            if (i % 100 == 99)
                pool.AdvanceFrame();
        }
        s->api.gl.glFinish();
    }
    pool.ReleaseAll();
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_BufferPoolAcquireRelease)->Unit(benchmark::kMillisecond);

// The floor: a buffer made and deleted for every request.
void BM_BufferCreateDeleteFloor(benchmark::State& state)
{
    Setup* s = Get();
    if (!Ready(state, s))
        return;
    for (auto _ : state)
    {
        for (int i = 0; i < kRequests; ++i)
        {
            GLuint name = 0;
            s->api.gl.glGenBuffers(1, &name);
            s->api.gl.glBindBuffer(GL_ARRAY_BUFFER, name);
            s->api.gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s->sizes[i]), nullptr, GL_DYNAMIC_DRAW);
            s->api.gl.glDeleteBuffers(1, &name);
        }
        s->api.gl.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_BufferCreateDeleteFloor)->Unit(benchmark::kMillisecond);

BlendStateDesc Blend(uint8_t source, uint8_t destination)
{
    BlendStateDesc desc;
    desc.renderTargets[0].srcBlend = source;
    desc.renderTargets[0].dstBlend = destination;
    return desc;
}

void BM_ApplyBlendStateAlternating(benchmark::State& state)
{
    Setup* s = Get();
    if (!Ready(state, s))
        return;
    DeviceStateGLES device(&s->api);
    InitDeviceStateGLES(device);
    const BlendStateGLES* a = device.CreateBlendState(Blend(5, 10));
    const BlendStateGLES* b = device.CreateBlendState(Blend(1, 1));
    for (auto _ : state)
    {
        for (int i = 0; i < kApplies; ++i)
            device.ApplyBlendState((i & 1) != 0 ? a : b);
        s->api.gl.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kApplies);
}
BENCHMARK(BM_ApplyBlendStateAlternating)->Unit(benchmark::kMillisecond);

// The peer: the GL calls the alternation makes, issued directly.
void BM_BlendStateRawCalls(benchmark::State& state)
{
    Setup* s = Get();
    if (!Ready(state, s))
        return;
    for (auto _ : state)
    {
        for (int i = 0; i < kApplies; ++i)
        {
            if ((i & 1) != 0)
                s->api.gl.glBlendFuncSeparate(0x0302, 0x0303, GL_ONE, GL_ZERO);
            else
                s->api.gl.glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
            s->api.gl.glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        }
        s->api.gl.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kApplies);
}
BENCHMARK(BM_BlendStateRawCalls)->Unit(benchmark::kMillisecond);
} // namespace
