/*
 * Times block decompression on two paths that share their input. Blocks() makes and caches one set
 * of random blocks per format; Decode() runs them through the engine's decoder, while ReadBack()
 * uploads them as a texture and times only the read back to the CPU. Both end in SetRate(), so
 * their counters use the same unit. The four registered functions at the end only choose format
 * and output size.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Support/HeadlessGl.h"

// One-thread decoding of a 2048 x 2048 image of random BC7 blocks into RGBA32
// and of random BC6H blocks into RGBAHalf, beside Mesa llvmpipe's
// glGetTexImage of the same compressed texture (the figure to beat, in
// Mtexel/s of wall time: llvmpipe may spread its work over threads).
// Reserved-mode blocks are left out, as in the outside check.

namespace
{
constexpr int kSize = 2048;
// A block covers 4 x 4 texels, so this is 512 * 512 = 262,144 blocks, or 4 MiB at 16 bytes each.
constexpr int kBlocks = (kSize / 4) * (kSize / 4);

const std::vector<uint8_t>& Blocks(bool bc6h)
{
    static std::vector<uint8_t> cache[2];
    // Each format has its own cache slot, filled when first asked for. The returned reference
    // stays valid because a filled vector is not resized again.
    std::vector<uint8_t>& blocks = cache[bc6h ? 1 : 0];
    if (blocks.empty())
    {
        InitializeCore();
        std::mt19937 random(bc6h ? 6 : 7);
        blocks.resize(size_t(kBlocks) * 16);
        for (size_t b = 0; b < size_t(kBlocks); ++b)
        {
            uint8_t* block = &blocks[b * 16];
            for (;;)
            {
                for (int i = 0; i < 16; ++i)
                    block[i] = uint8_t(random());
                // BC6H keeps its mode in the low five bits, where four values are reserved. BC7
                // marks its mode by the lowest set bit of the first byte, so a zero byte names no
                // mode. A reserved block is drawn again as a whole.
                const int mode = block[0] & 0x1F;
                const bool reserved = bc6h ? (mode == 19 || mode == 23 || mode == 27 || mode == 31) : block[0] == 0;
                if (!reserved)
                    break;
            }
        }
    }
    return blocks;
}

void SetRate(benchmark::State& state)
{
    // kIsRate divides by the measured time. One iteration is about 4.19 Mtexel, so 10 iterations
    // in one second report about 41.9.
    state.counters["Mtexel/s"] =
        benchmark::Counter(double(kSize) * kSize * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void Decode(benchmark::State& state, int32_t source, int32_t destination, size_t texelBytes)
{
    const std::vector<uint8_t>& blocks = Blocks(source == kTexFormatBC6H);
    std::vector<uint8_t> image(size_t(kSize) * kSize * texelBytes);
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(source, destination, kSize, kSize, blocks.data(), kSize, kSize, image.data());
        benchmark::DoNotOptimize(image.data());
        // Makes the compiler treat the image's bytes as read, so the writes of one pass cannot be
        // dropped because the next overwrites them.
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_OursBC7ToRGBA32(benchmark::State& state)
{
    Decode(state, kTexFormatBC7, kTexFormatRGBA32, 4);
}
void BM_OursBC6HToRGBAHalf(benchmark::State& state)
{
    Decode(state, kTexFormatBC6H, kTexFormatRGBAHalf, 8);
}

// The headless llvmpipe context, made once; null when unavailable.
HeadlessGl* Gl()
{
    static HeadlessGl gl;
    // The result of the single attempt is kept: after a failure, later calls return null without
    // trying again.
    static const bool ready = gl.Create();
    return ready ? &gl : nullptr;
}

void ReadBack(benchmark::State& state, bool bc6h)
{
    HeadlessGl* gl = Gl();
    if (gl == nullptr)
    {
        // Both llvmpipe benchmarks are reported as skipped, and the decoder's own timings still
        // run.
        state.SkipWithError("no headless llvmpipe context");
        return;
    }
    const std::vector<uint8_t>& blocks = Blocks(bc6h);
    GLuint texture = 0;
    gl->GenTextures(1, &texture);
    gl->BindTexture(GL_TEXTURE_2D, texture);
    gl->CompressedTexImage2D(GL_TEXTURE_2D, 0,
                             bc6h ? GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT : GL_COMPRESSED_RGBA_BPTC_UNORM, kSize, kSize,
                             0, GLsizei(blocks.size()), blocks.data());
    std::vector<uint8_t> image(size_t(kSize) * kSize * (bc6h ? 8 : 4));
    for (auto _ : state)
    {
        gl->GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, bc6h ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE, image.data());
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_LlvmpipeBC7ToRGBA32(benchmark::State& state)
{
    ReadBack(state, false);
}
void BM_LlvmpipeBC6HToRGBAHalf(benchmark::State& state)
{
    ReadBack(state, true);
}
} // namespace

// Wall time is needed here because CPU time of the calling thread would leave out work done on
// other threads.
BENCHMARK(BM_OursBC7ToRGBA32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LlvmpipeBC7ToRGBA32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursBC6HToRGBAHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LlvmpipeBC6HToRGBAHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
