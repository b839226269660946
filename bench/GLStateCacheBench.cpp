#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Kits/WGL/WGLKit.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "tests/Runtime/GfxDevice/opengles/GLKitSystem.h"

// The GL layer's state cache on a headless llvmpipe core 4.5 context made
// through the WGL kit: 1,000,000 SetCullMode, Enable, BindTextureOnUnit and
// SetVertexAttribute calls with an unchanged value, and with a value that
// changes every call, beside issuing the same GL calls directly each time
// (the floors, unchanged and changed: Mesa validates every call, and answers
// an unchanged one from its own state). Targets: an unchanged cached setter
// at most 0.2x the raw call, a changed one at most 1.2x the raw changed one.
// The changed setters are measured again with the GL functions swapped for
// empty ones, so the cache's own work shows apart from the driver's.
// HasExtension at level 12 over every extension the driver lists is
// measured too (it runs only while the caps are decided).

namespace
{
using namespace gles;

constexpr int kCalls = 1000000;

struct Setup
{
    ApiGLES api;
    GLuint textures[2] = {};
    GLuint buffers[2] = {};
    std::vector<std::string> extensions;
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
        // Init reports the caps on the console; stdout carries only the
        // results (tools/bench reads them as JSON).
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
        s->api.gl.glGenTextures(2, s->textures);
        s->api.gl.glGenBuffers(2, s->buffers);
        s->api.BindVertexArray(s->api.GenVertexArray());
        GLint count = 0;
        s->api.gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            s->extensions.emplace_back(reinterpret_cast<const char*>(s->api.gl.glGetStringi(GL_EXTENSIONS, i)));
        s->ready = true;
        return s;
    }();
    return setup;
}

template<class F>
void Run(benchmark::State& state, F call)
{
    Setup* s = Get();
    if (!s->ready)
    {
        state.SkipWithError("no headless llvmpipe context through the WGL kit");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kCalls; ++i)
        {
            call(s->api, s, i);
            // The cache is read again for every call, as in a frame.
            benchmark::ClobberMemory();
        }
        s->api.gl.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

// SetCullMode.
void BM_CullModeCachedUnchanged(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup*, int) { api.SetCullMode(2); });
}
void BM_CullModeCachedChanged(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup*, int i) { api.SetCullMode(1 + (i & 1)); });
}
void BM_CullModeRaw(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup*, int) { api.gl.glCullFace(GL_BACK); });
}
void BM_CullModeRawChanged(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup*, int i) { api.gl.glCullFace((i & 1) != 0 ? GL_BACK : GL_FRONT); });
}

// Enable.
void BM_EnableCachedUnchanged(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup*, int) { api.Enable(kCapBlend); });
}
void BM_EnableCachedChanged(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup*, int i) {
        if ((i & 1) != 0)
            api.Enable(kCapBlend);
        else
            api.Disable(kCapBlend);
    });
}
void BM_EnableRaw(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup*, int) { api.gl.glEnable(GL_BLEND); });
}
void BM_EnableRawChanged(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup*, int i) {
        if ((i & 1) != 0)
            api.gl.glEnable(GL_BLEND);
        else
            api.gl.glDisable(GL_BLEND);
    });
}

// The cache's own work on a changed value, without the driver: the same
// changed calls with the GL functions they reach swapped for empty ones,
// beside those empty functions called directly (the cost of the call alone).
void NoCullFace(GLenum) {}
void NoCapability(GLenum) {}

template<class F>
void RunWithoutDriver(benchmark::State& state, F call)
{
    Setup* s = Get();
    if (!s->ready)
    {
        state.SkipWithError("no headless llvmpipe context through the WGL kit");
        return;
    }
    GLFunctions saved = s->api.gl;
    s->api.gl.glCullFace = NoCullFace;
    s->api.gl.glEnable = NoCapability;
    s->api.gl.glDisable = NoCapability;
    Run(state, call);
    s->api.gl = saved;
}
void BM_CullModeCachedChangedNoDriver(benchmark::State& state)
{
    RunWithoutDriver(state, [](ApiGLES& api, Setup*, int i) { api.SetCullMode(1 + (i & 1)); });
}
void BM_CullModeRawChangedNoDriver(benchmark::State& state)
{
    RunWithoutDriver(state,
                     [](ApiGLES& api, Setup*, int i) { api.gl.glCullFace((i & 1) != 0 ? GL_BACK : GL_FRONT); });
}
void BM_EnableCachedChangedNoDriver(benchmark::State& state)
{
    RunWithoutDriver(state, [](ApiGLES& api, Setup*, int i) {
        if ((i & 1) != 0)
            api.Enable(kCapBlend);
        else
            api.Disable(kCapBlend);
    });
}
void BM_EnableRawChangedNoDriver(benchmark::State& state)
{
    RunWithoutDriver(state, [](ApiGLES& api, Setup*, int i) {
        if ((i & 1) != 0)
            api.gl.glEnable(GL_BLEND);
        else
            api.gl.glDisable(GL_BLEND);
    });
}

// BindTextureOnUnit.
void BM_BindTextureCachedUnchanged(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup* s, int) { api.BindTextureOnUnit(3, s->textures[0], GL_TEXTURE_2D); });
}
void BM_BindTextureCachedChanged(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup* s, int i) { api.BindTextureOnUnit(3, s->textures[i & 1], GL_TEXTURE_2D); });
}
void BM_BindTextureRaw(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup* s, int) {
        api.gl.glActiveTexture(GL_TEXTURE0 + 3);
        api.gl.glBindTexture(GL_TEXTURE_2D, s->textures[0]);
    });
}
void BM_BindTextureRawChanged(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup* s, int i) {
        api.gl.glActiveTexture(GL_TEXTURE0 + 3);
        api.gl.glBindTexture(GL_TEXTURE_2D, s->textures[i & 1]);
    });
}

// SetVertexAttribute: float3 from a buffer, stride 32.
void BM_VertexAttributeCachedUnchanged(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup* s, int) { api.SetVertexAttribute(2, s->buffers[0], 0, 3, 0, 32, 16); });
}
void BM_VertexAttributeCachedChanged(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup* s, int i) { api.SetVertexAttribute(2, s->buffers[i & 1], 0, 3, 0, 32, 16); });
}
void BM_VertexAttributeRaw(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup* s, int) {
        api.gl.glBindBuffer(GL_ARRAY_BUFFER, s->buffers[0]);
        api.gl.glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(16));
    });
}
void BM_VertexAttributeRawChanged(benchmark::State& state)
{
    Run(state, [](ApiGLES& api, Setup* s, int i) {
        api.gl.glBindBuffer(GL_ARRAY_BUFFER, s->buffers[i & 1]);
        api.gl.glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(16));
    });
}

// HasExtension over every listed name (each a hit).
void BM_HasExtensionAllListed(benchmark::State& state)
{
    Setup* s = Get();
    if (!s->ready)
    {
        state.SkipWithError("no headless llvmpipe context through the WGL kit");
        return;
    }
    for (auto _ : state)
    {
        int hits = 0;
        for (const std::string& name : s->extensions)
            hits += s->api.HasExtension(name.c_str()) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s->extensions.size()));
    state.counters["names"] = double(s->extensions.size());
}
} // namespace

BENCHMARK(BM_CullModeCachedUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CullModeCachedChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CullModeRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CullModeRawChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnableCachedUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnableCachedChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnableRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnableRawChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CullModeCachedChangedNoDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CullModeRawChangedNoDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnableCachedChangedNoDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnableRawChangedNoDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BindTextureCachedUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BindTextureCachedChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BindTextureRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BindTextureRawChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VertexAttributeCachedUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VertexAttributeCachedChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VertexAttributeRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VertexAttributeRawChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HasExtensionAllListed)->Unit(benchmark::kMicrosecond);
