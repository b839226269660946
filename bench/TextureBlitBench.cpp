// Bilinear halving of a 2048 x 2048 RGBA32 image: the blitter's mode 2
// (fixed-point kernel, two source rows per destination row) beside
// stb_image_resize's triangle filter on the same pixels (8-bit, four
// channels, alpha untouched, edges clamped, linear). The two cases run
// interleaved in random order over several repetitions, so a change of machine
// load touches both; the figure is destination megapixels per second.

#include <benchmark/benchmark.h>

#include <stb_image_resize.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Textures/Image.h"

namespace
{
constexpr int32_t kSourceSize = 2048;
constexpr int32_t kDestinationSize = kSourceSize / 2;

const Image& Source()
{
    static const Image* source = []
    {
        InitializeCore();
        Image* image = ORVEX_NEW(Image, kMemNewDelete, kSourceSize, kSourceSize, kTexFormatRGBA32);
        std::mt19937 random(1234);
        for (size_t i = 0; i < image->GetDataSize(); ++i)
            image->GetData()[i] = uint8_t(random());
        return image;
    }();
    return *source;
}

void Report(benchmark::State& state)
{
    state.counters["Mpixel"] = benchmark::Counter(double(kDestinationSize) * kDestinationSize / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BlitterBilinearHalving(benchmark::State& state)
{
    const Image& source = Source();
    Image destination(kDestinationSize, kDestinationSize, kTexFormatRGBA32);
    for (auto _ : state)
    {
        destination.BlitImage(source, kImageBlitBilinear);
        benchmark::DoNotOptimize(destination.GetData());
        benchmark::ClobberMemory();
    }
    Report(state);
}

void BM_StbirTriangleHalving(benchmark::State& state)
{
    const Image& source = Source();
    std::vector<uint8_t> destination(size_t(kDestinationSize) * kDestinationSize * 4);
    for (auto _ : state)
    {
        stbir_resize(source.GetData(), kSourceSize, kSourceSize, source.GetRowBytes(), destination.data(),
                     kDestinationSize, kDestinationSize, kDestinationSize * 4, STBIR_TYPE_UINT8, 4, 3,
                     STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                     STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}

BENCHMARK(BM_BlitterBilinearHalving)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_StbirTriangleHalving)->Unit(benchmark::kMillisecond)->Repetitions(5);
} // namespace

// Interleaved repetitions unless the command line says otherwise.
int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
