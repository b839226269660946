/*
 * Times texture uploads through the device and sets them beside raw GL calls, a bare row
 * conversion and a bare block decoder that work on the same bytes. The shared device and the
 * pseudo-random source chains are built once, on first use, and then serve every benchmark here.
 * The device rows pass through one helper that uploads under a new id, waits for GL to finish and
 * deletes the texture, all inside the timed loop. The DXT5 device row also changes a global
 * capability flag for its run and puts it back afterwards.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/GfxDevice/opengles/GLKitSystem.h"

// Texture uploads of the OpenGL device on a headless llvmpipe core 4.5
// context made through the WGL kit. Bytes are those of the source chain.
// - BM_DeviceUploadRGBA32: UploadTexture2D of a new 1024 x 1024 RGBA32
//   texture with its 11 levels (then DeleteTexture), beside
//   BM_RGBA32StorageFloor: glTexStorage2D and one glTexSubImage2D per level
//   straight on the same context. Target: within 1.3x of the floor.
// - BM_DeviceUploadARGB32Converted: the same with ARGB32 data, converted row
//   by row into RGBA32 (conversion mode 2), beside BM_ARGB32ConverterPlain:
//   the row conversion of the chain alone. Stated.
// - BM_DeviceUploadDXT5Decompressed: DXT5 data with the format's capability
//   left off, decompressed to RGBA32 (mode 1), beside
//   BM_DXT5DecoderPlain: the decoder over the chain alone. Stated.

namespace
{
using namespace gles;

// The two constants belong together: 1024 >> 10 is 1, so levels 0 to 10 make 11, the full chain
// down to one pixel.
constexpr int32_t kSize = 1024;
constexpr int32_t kMips = 11;

struct Setup
{
    // Stays null when the GL context cannot be started; both byte chains are then empty too.
    GfxDeviceGLES* device = nullptr;
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> dxt5;
    // Shared by the device benchmarks and only ever counted up, so an id is not used again even
    // after its texture is deleted.
    TextureID next = 1;
};

// Returns the levels packed end to end, largest first, with no gaps. For RGBA32 that is 4 * (1024
// * 1024 + 512 * 512 + ... + 1) = 5592404 bytes. A fixed seed gives the same bytes on every run.
std::vector<uint8_t> Chain(TextureFormat format, uint32_t seed)
{
    int64_t bytes = 0;
    for (int32_t m = 0; m < kMips; ++m)
        bytes += CalculateImageSize(std::max(kSize >> m, 1), std::max(kSize >> m, 1), format);
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    for (uint8_t& b : data)
    {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after short periods;
        // the unsigned product simply wraps at 32 bits.
        b = static_cast<uint8_t>(seed >> 24);
    }
    return data;
}

Setup* Get()
{
    // The static runs the lambda a single time, whichever benchmark comes first. The object is
    // never deleted and so lives until the process ends.
    static Setup* setup = []
    {
        InitializeCore();
        auto* s = new Setup;
        if (!BeginGLDeviceTest())
            return s;
        // The caps log goes to the console; stdout carries only the results.
        std::fflush(stdout);
        // Redirects the descriptor rather than the stream, so writes that bypass stdio are caught
        // as well. The flush after device creation must come before the descriptor is restored, or
        // log text still buffered would reach the real stdout.
        const int console = dup(STDOUT_FILENO);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        s->device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(17));
        std::fflush(stdout);
        dup2(console, STDOUT_FILENO);
        close(quiet);
        close(console);
        s->rgba = Chain(kTexFormatRGBA32, 7);
        s->dxt5 = Chain(kTexFormatDXT5, 11);
        return s;
    }();
    return setup;
}

// SkipWithError only marks the run as failed and does not leave the function, so a caller has to
// return on false before it uses the device.
bool Ready(benchmark::State& state, Setup* s)
{
    if (s->device == nullptr)
        state.SkipWithError("no headless llvmpipe context through the WGL kit");
    return s->device != nullptr;
}

void UploadThroughDevice(benchmark::State& state, int32_t format, const std::vector<uint8_t>& data)
{
    Setup* s = Get();
    if (!Ready(state, s))
        return;
    for (auto _ : state)
    {
        // A new id each time makes every iteration pay for creating the texture, not for refilling
        // an existing one.
        const TextureID id = s->next++;
        s->device->UploadTexture2D(id, 2, data.data(), data.size(), kSize, kSize, format, kMips, 0);
        // GL may queue the upload; waiting here keeps its cost inside the iteration that issued
        // it.
        s->device->Api().gl.glFinish();
        s->device->DeleteTexture(id);
    }
    // Counts source bytes, so the DXT5 row reports compressed bytes, not the larger RGBA32 result.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

void BM_DeviceUploadRGBA32(benchmark::State& state)
{
    UploadThroughDevice(state, kTexFormatRGBA32, Get()->rgba);
}
BENCHMARK(BM_DeviceUploadRGBA32)->Unit(benchmark::kMillisecond);

void BM_RGBA32StorageFloor(benchmark::State& state)
{
    Setup* s = Get();
    if (!Ready(state, s))
        return;
    ApiGLES& api = s->device->Api();
    GLFunctions& gl = api.gl;
    for (auto _ : state)
    {
        GLuint name = 0;
        gl.glGenTextures(1, &name);
        api.BindTexture(name, GL_TEXTURE_2D);
        // Rows are tightly packed at edge * 4 bytes, and the alignment is context state that
        // earlier uploads may have changed.
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.glTexStorage2D(GL_TEXTURE_2D, kMips, 0x8058, kSize, kSize);
        const uint8_t* level = s->rgba.data();
        for (int32_t m = 0; m < kMips; ++m)
        {
            const int32_t edge = std::max(kSize >> m, 1);
            gl.glTexSubImage2D(GL_TEXTURE_2D, m, 0, 0, edge, edge, GL_RGBA, GL_UNSIGNED_BYTE, level);
            // Steps to the next packed level: level 1 starts 4194304 bytes in, after 1024 * 1024 *
            // 4.
            level += static_cast<size_t>(edge) * edge * 4;
        }
        gl.glFinish();
        // Done before the delete because GL may hand a freed name out again from a later
        // glGenTextures.
        api.ForgetTexture(name);
        gl.glDeleteTextures(1, &name);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s->rgba.size()));
}
BENCHMARK(BM_RGBA32StorageFloor)->Unit(benchmark::kMillisecond);

void BM_DeviceUploadARGB32Converted(benchmark::State& state)
{
    // ARGB32 also takes 4 bytes a pixel, so the RGBA32 chain has the right size and its bytes are
    // just read in another channel order.
    UploadThroughDevice(state, kTexFormatARGB32, Get()->rgba);
}
BENCHMARK(BM_DeviceUploadARGB32Converted)->Unit(benchmark::kMillisecond);

void BM_ARGB32ConverterPlain(benchmark::State& state)
{
    Setup* s = Get();
    std::vector<uint8_t> out(s->rgba.size());
    for (auto _ : state)
    {
        size_t at = 0;
        for (int32_t m = 0; m < kMips; ++m)
        {
            const int32_t edge = std::max(kSize >> m, 1);
            // Source and destination use the same offset and row pitch, as both formats have equal
            // pixel size; only the channel order differs.
            const ImageReference from(edge, edge, edge * 4, kTexFormatARGB32, s->rgba.data() + at);
            ImageReference to(edge, edge, edge * 4, kTexFormatRGBA32, out.data() + at);
            to.BlitImage(from);
            at += static_cast<size_t>(edge) * edge * 4;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s->rgba.size()));
}
BENCHMARK(BM_ARGB32ConverterPlain)->Unit(benchmark::kMillisecond);

void BM_DeviceUploadDXT5Decompressed(benchmark::State& state)
{
    Setup* s = Get();
    if (!Ready(state, s))
        return;
    // A reference into the global caps, so the value must be restored before other code relies on
    // it. The readiness check comes first, leaving nothing to undo on that early return.
    bool& sampled = GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5];
    const bool saved = sampled;
    sampled = false;
    // The decompression warning once a texture: to the void.
    std::fflush(stdout);
    const int console = dup(STDOUT_FILENO);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    UploadThroughDevice(state, kTexFormatDXT5, s->dxt5);
    std::fflush(stdout);
    dup2(console, STDOUT_FILENO);
    close(quiet);
    close(console);
    sampled = saved;
}
BENCHMARK(BM_DeviceUploadDXT5Decompressed)->Unit(benchmark::kMillisecond);

void BM_DXT5DecoderPlain(benchmark::State& state)
{
    Setup* s = Get();
    // Sized for level 0 and overwritten by each smaller level, so only the last level's pixels
    // remain at the start.
    std::vector<uint8_t> out(static_cast<size_t>(kSize) * kSize * 4);
    for (auto _ : state)
    {
        const uint8_t* level = s->dxt5.data();
        for (int32_t m = 0; m < kMips; ++m)
        {
            const int32_t edge = std::max(kSize >> m, 1);
            // DXT5 stores 4 x 4 blocks, so the edge is rounded up to a multiple of 4: 1024 stays
            // 1024, while 2 gives (2 + 3) / 4 * 4 = 4 and 1 also gives 4.
            const int32_t padded = (edge + 3) / 4 * 4;
            DecompressNativeTextureFormatLevel(kTexFormatDXT5, kTexFormatRGBA32, edge, edge, m, level, padded, padded,
                                               out.data());
            level += CalculateImageSize(edge, edge, kTexFormatDXT5);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s->dxt5.size()));
}
BENCHMARK(BM_DXT5DecoderPlain)->Unit(benchmark::kMillisecond);
} // namespace
