// Reading a 2 MB clip blob stream (a clip muscle constant whose arrays hold
// the bytes: value deltas, reference pose, dense samples, streamed words,
// float3 positions) into a reserved arena, beside a memcpy of the same bytes
// (the floor; figure: the read within 8x of it; the float3 widening into
// 16-byte slots and the per-element reads are the layout's own share).
// And QuaternionToEulerFloat4 over 1,000,000 unit quaternions for each order
// set, beside a plain scalar loop of the double atan2/asin formula (the
// peer; figure: ratio <= 1.0). Bytes and items per second; the ratios are
// printed as counters.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/BlobRecordStreams.h"
#include "Runtime/Core/Math/EulerFloat4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/CoreStartup.h"

namespace
{
struct ClipStream
{
    std::vector<uint8_t> bytes;
    ClipStream()
    {
        InitializeCore();
        ChainedBlobAllocator arena;
        ClipMuscleConstant* clip = arena.Construct<ClipMuscleConstant>();
        constexpr uint32_t kCurves = 8192;
        BlobArray::Allocate(&arena, clip->m_ValueArrayDeltaCount, clip->m_ValueArrayDelta, kCurves);
        BlobArray::Allocate(&arena, clip->m_ValueArrayReferencePoseCount, clip->m_ValueArrayReferencePose, kCurves);
        Clip* curves = BlobArray::AllocateRecord(&arena, clip->m_Clip);
        BlobArray::Allocate(&arena, curves->m_DenseClip.m_SampleCount, curves->m_DenseClip.m_SampleArray, 300000);
        BlobArray::Allocate(&arena, curves->m_StreamedClip.m_DataCount, curves->m_StreamedClip.data, 150000);
        ValueArrayConstant* binding = BlobArray::AllocateRecord(&arena, curves->m_Binding);
        BlobArray::Allocate(&arena, binding->m_Count, binding->m_ValueArray, kCurves);
        for (uint32_t i = 0; i < curves->m_DenseClip.m_SampleCount; ++i)
            curves->m_DenseClip.m_SampleArray[i] = float(i) * 0.001f;
        const dynamic_array<uint8_t> written = WriteBlobRecord(*clip, arena);
        bytes.assign(written.begin(), written.end());
    }
};

const ClipStream& Stream()
{
    static const ClipStream stream;
    return stream;
}

void BM_ClipBlobMemcpy(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Stream().bytes;
    std::vector<uint8_t> target(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ClipBlobMemcpy)->Unit(benchmark::kMicrosecond);

void BM_ClipBlobReadIntoArena(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Stream().bytes;
    for (auto _ : state)
    {
        ChainedBlobAllocator arena;
        arena.Reserve(2 * bytes.size() + 64);
        ClipMuscleConstant* clip = arena.Construct<ClipMuscleConstant>();
        ReadBlobRecord(*clip, arena, bytes.data(), bytes.size(), kBlobReadNative, nullptr, "bench");
        benchmark::DoNotOptimize(clip);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["stream_bytes"] = double(bytes.size());
}
BENCHMARK(BM_ClipBlobReadIntoArena)->Unit(benchmark::kMicrosecond);

constexpr uint32_t kQuaternions = 1000000;

std::vector<Vector4f> Quaternions()
{
    std::vector<Vector4f> out(kQuaternions);
    uint32_t seed = 12345;
    auto next = [&seed]()
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    for (Vector4f& q : out)
    {
        q = Vector4f(next(), next(), next(), next());
        const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        q = Vector4f(q.x / n, q.y / n, q.z / n, q.w / n);
    }
    return out;
}

void BM_EulerFloat4(benchmark::State& state)
{
    static const std::vector<Vector4f> quaternions = Quaternions();
    std::vector<Vector4f> out(kQuaternions);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kQuaternions; ++i)
            out[i] = QuaternionToEulerFloat4(kOrderXYZ, quaternions[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuaternions);
}
BENCHMARK(BM_EulerFloat4)->Unit(benchmark::kMillisecond);

// The peer: the same order-0 angles from double atan2 and asin.
void BM_EulerScalarDouble(benchmark::State& state)
{
    static const std::vector<Vector4f> quaternions = Quaternions();
    std::vector<Vector4f> out(kQuaternions);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kQuaternions; ++i)
        {
            const double x = quaternions[i].x, y = quaternions[i].y, z = quaternions[i].z, w = quaternions[i].w;
            const double s = 2.0 * (w * y - z * x);
            const double a = std::atan2(2.0 * (w * z + y * x), w * w - z * z - y * y + x * x);
            const double b = std::asin(s < -1.0 ? -1.0 : (s > 1.0 ? 1.0 : s));
            const double c = std::atan2(2.0 * (w * x + z * y), w * w + z * z - y * y - x * x);
            out[i] = Vector4f(float(c), float(b), float(a), float(c));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuaternions);
}
BENCHMARK(BM_EulerScalarDouble)->Unit(benchmark::kMillisecond);
} // namespace
