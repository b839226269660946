#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <squish.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/TextureDecompression.h"

// The CPU block decoders beside libsquish's DecompressImage on the same
// blocks of a 2048 x 2048 image (the figure to beat, in Mtexel/s), and the
// run-time compressor in its two quality modes.

namespace
{
constexpr int kSize = 2048;
constexpr int kBlocks = kSize / 4;

// Blocks as an encoder leaves them: the compressed form of a smooth picture
// with grain, so both decoders meet both colour modes and varied indexes.
const std::vector<uint8_t>& Blocks(bool alpha)
{
    static std::vector<uint8_t> cache[2];
    std::vector<uint8_t>& blocks = cache[alpha ? 1 : 0];
    if (blocks.empty())
    {
        InitializeCore();
        // libsquish spreads an image over OpenMP threads; the comparison is
        // one thread against one thread.
        using SetThreads = void (*)(int);
        if (auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
            setThreads(1);
        std::vector<uint8_t> image(size_t(kSize) * kSize * 4);
        uint32_t seed = 12345;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                seed = seed * 1664525u + 1013904223u;
                uint8_t* p = &image[(size_t(y) * kSize + x) * 4];
                p[0] = uint8_t((x >> 3) + (seed >> 29));
                p[1] = uint8_t((y >> 3) + (seed >> 28));
                p[2] = uint8_t(((x + y) >> 4) ^ (seed >> 30));
                p[3] = uint8_t((x * y) >> 14);
            }
        blocks.resize(size_t(kBlocks) * kBlocks * (alpha ? 16 : 8));
        CompressImageDXT(kSize, kSize, image.data(), blocks.data(), alpha, false);
    }
    return blocks;
}

void ReportTexels(benchmark::State& state)
{
    state.counters["Mtexel/s"] = benchmark::Counter(double(kSize) * kSize / 1e6 * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

// One decoder over the 2048 x 2048 blocks: ours or libsquish's, DXT1 or DXT5.
void BM_Decompress(benchmark::State& state, bool alpha, bool squishDecoder)
{
    const std::vector<uint8_t>& blocks = Blocks(alpha);
    std::vector<uint32_t> pixels(size_t(kSize) * kSize);
    for (auto _ : state)
    {
        if (squishDecoder)
            squish::DecompressImage(reinterpret_cast<squish::u8*>(pixels.data()), kSize, kSize, blocks.data(),
                                    alpha ? squish::kDxt5 : squish::kDxt1);
        else if (alpha)
            DecompressDXT5(kBlocks, kBlocks, kSize, blocks.data(), pixels.data());
        else
            DecompressDXT1(kBlocks, kBlocks, kSize, blocks.data(), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    ReportTexels(state);
}

// 256 x 256 DXT5; argument 1 is the high-quality request.
void BM_CompressImageDXT5(benchmark::State& state)
{
    const int size = 256;
    std::vector<uint8_t> image(size_t(size) * size * 4);
    uint32_t seed = 777;
    for (uint8_t& byte : image)
    {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(((&byte - image.data()) / 64) + (seed >> 29));
    }
    std::vector<uint8_t> blocks(size_t(size / 4) * (size / 4) * 16);
    for (auto _ : state)
    {
        CompressImageDXT(size, size, image.data(), blocks.data(), true, state.range(0) != 0);
        benchmark::DoNotOptimize(blocks.data());
    }
    state.counters["Mtexel/s"] =
        benchmark::Counter(double(size) * size / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK_CAPTURE(BM_Decompress, DXT1, false, false)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decompress, DXT1_squish, false, true)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decompress, DXT5, true, false)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decompress, DXT5_squish, true, true)->UseRealTime();
BENCHMARK(BM_CompressImageDXT5)->Arg(0)->Arg(1);
