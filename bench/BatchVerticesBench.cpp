/*
 * Measures how fast TransformBatchVertices writes interleaved position and normal data, against
 * plain copying. Both benchmarks take their input from MakeSource and report throughput over
 * output bytes, so their rates compare directly at equal vertex counts. The paired timing runs
 * after the state loop has ended, so it adds nothing to the library's own measured time.
 */
#include <benchmark/benchmark.h>

// The batch vertex transform with position and normal beside a memcpy of
// the bytes it writes, on the same vertex counts. The figure is the
// transform's counter `times_memcpy`: its time over the copy's, measured
// back to back after the timed loop (target: at most 2).

#include <chrono>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/MeshRenderingData.h"

namespace
{
constexpr uint32_t kSourceStride = 24; // position, normal

std::vector<uint8_t> MakeSource(uint32_t vertices)
{
    std::vector<float> floats(size_t(vertices) * 6);
    // Values cycle from -12 (i = 0) to 12 (i = 96) in steps of 0.25; 97 shares no factor with the
    // six floats per vertex, so each component varies between vertices.
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = float(i % 97) * 0.25f - 12.0f;
    std::vector<uint8_t> bytes(floats.size() * sizeof(float));
    std::memcpy(bytes.data(), floats.data(), bytes.size());
    return bytes;
}

void BM_TransformBatchVerticesPositionNormal(benchmark::State& state)
{
    const uint32_t vertices = uint32_t(state.range(0));
    const std::vector<uint8_t> source = MakeSource(vertices);
    std::vector<uint8_t> out(size_t(vertices) * 24);
    Matrix4x4f matrix;
    // The raw quaternion has squared length 0.95, hence Normalize; the unequal scale makes
    // inverse-transpose normals differ from plainly transformed ones.
    matrix.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Vector3f(1, 2, 3));
    for (auto _ : state)
    {
        TransformBatchVertices(out.data(), matrix, vertices, source.data(), 12, -1, kSourceStride, nullptr, 0, 0,
                               kBatchInverseTransposeNormals, 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));

    std::vector<uint8_t> copy(out.size());
    auto timed = [&](auto&& run)
    {
        const auto start = std::chrono::steady_clock::now();
        // Both runs repeat 200 times, so the count cancels in the ratio of total seconds.
        for (int i = 0; i < 200; ++i)
        {
            run();
            benchmark::DoNotOptimize(copy.data());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const double transform = timed(
        [&]
        {
            TransformBatchVertices(out.data(), matrix, vertices, source.data(), 12, -1, kSourceStride, nullptr, 0, 0,
                                   kBatchInverseTransposeNormals, 0);
        });
    const double memcpyTime = timed([&] { std::memcpy(copy.data(), out.data(), out.size()); });
    state.counters["times_memcpy"] = transform / memcpyTime;
}
BENCHMARK(BM_TransformBatchVerticesPositionNormal)->Arg(300)->Arg(4000)->Arg(32000);

void BM_MemcpyOfTheOutput(benchmark::State& state)
{
    const uint32_t vertices = uint32_t(state.range(0));
    const std::vector<uint8_t> source = MakeSource(vertices);
    std::vector<uint8_t> out(size_t(vertices) * 24);
    for (auto _ : state)
    {
        // Reading out.size() bytes stays inside source because input and output both use 24 bytes
        // per vertex, e.g. 7200 bytes for 300 vertices.
        std::memcpy(out.data(), source.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_MemcpyOfTheOutput)->Arg(300)->Arg(4000)->Arg(32000);
} // namespace
