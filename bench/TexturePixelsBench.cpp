// Rectangle reads of a 1024 x 1024 RGBA32 image into 32-bit colours (what a
// script's whole-texture pixel read costs) beside a plain memcpy of the same
// bytes, the floor any reader of that layout can reach. The figure is MB of
// pixels per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Textures/TexturePixels.h"

namespace
{
constexpr int32_t kSize = 1024;

const std::vector<uint8_t>& Pixels()
{
    static const std::vector<uint8_t> pixels = []
    {
        InitializeCore();
        std::vector<uint8_t> bytes(size_t(kSize) * kSize * 4);
        std::mt19937 random(99);
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        return bytes;
    }();
    return pixels;
}

void Report(benchmark::State& state)
{
    state.counters["MB"] = benchmark::Counter(double(kSize) * kSize * 4 / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadPixels32RectRGBA32(benchmark::State& state)
{
    const std::vector<uint8_t>& pixels = Pixels();
    std::vector<ColorRGBA32> colors(size_t(kSize) * kSize);
    for (auto _ : state)
    {
        ReadPixels32Rect(pixels.data(), pixels.size(), kSize, kSize, kTexFormatRGBA32, 0, 0, kSize, kSize,
                         colors.data());
        benchmark::DoNotOptimize(colors.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}

void BM_MemcpyRGBA32(benchmark::State& state)
{
    const std::vector<uint8_t>& pixels = Pixels();
    std::vector<uint8_t> copy(pixels.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), pixels.data(), pixels.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}

BENCHMARK(BM_ReadPixels32RectRGBA32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyRGBA32)->Unit(benchmark::kMillisecond);
} // namespace
