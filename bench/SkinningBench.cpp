#include <benchmark/benchmark.h>

// The CPU skinning kernels over 100,000 vertices on one thread: 1, 2 and 4
// bones, positions only (12-byte vertices) and with normals and tangents
// (the 40-byte skinned stream), beside a memcpy of the output (the floor).
// Figures: items per second (vertices; target for 4 bones with normals and
// tangents: at least 20 M/s) and, for the kernels, the counter
// `times_memcpy`, the kernel's time over a memcpy of its output measured
// back to back (target for 1 bone, positions only: at most 2). `wide`: 0
// runs the 128-bit SSE2 kernels (forced), 1 the kernels SkinVertices picks
// for this CPU (the AVX2 ones where it has them; the label says which).

#include <chrono>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/BoneWeights.h"
#include "Runtime/Renderers/SkinningKernels.h"

namespace
{
constexpr int32_t kVertices = 100000;
constexpr int32_t kBones = 32;

struct Data
{
    std::vector<uint8_t> source;
    std::vector<uint8_t> output;
    std::vector<Matrix4x4f> bones;
    std::vector<int32_t> one;
    std::vector<BoneWeights2> two;
    std::vector<BoneWeights4> four;
    SkinMeshInfo info;

    Data(int32_t bonesPerVertex, bool tangentFrame)
    {
        const int32_t stride = tangentFrame ? 40 : 12;
        source.resize(size_t(kVertices) * size_t(stride));
        output.resize(source.size());
        for (size_t i = 0; i < source.size() / 4; ++i)
        {
            const float f = float(i % 97) * 0.25f - 12.0f;
            std::memcpy(source.data() + i * 4, &f, 4);
        }
        for (int32_t b = 0; b < kBones; ++b)
        {
            Matrix4x4f m;
            m.SetTRS(Vector3f(float(b), 1.0f, 2.0f), EulerToQuaternion(Vector3f(0.1f * float(b), 0.2f, 0.3f)),
                     Vector3f(1.0f, 1.0f, 1.0f));
            bones.push_back(m);
        }
        for (int32_t v = 0; v < kVertices; ++v)
        {
            one.push_back(v % kBones);
            BoneWeights2 w2;
            w2.boneIndex[0] = v % kBones;
            w2.boneIndex[1] = (v * 7 + 3) % kBones;
            w2.weight[0] = 0.7f;
            w2.weight[1] = 0.3f;
            two.push_back(w2);
            BoneWeights4 w4;
            for (int k = 0; k < 4; ++k)
            {
                w4.boneIndex[k] = (v * (k + 3) + k) % kBones;
                w4.weight[k] = 0.25f;
            }
            four.push_back(w4);
        }
        info.bonesPerVertex = bonesPerVertex;
        info.boneInfluences = bonesPerVertex == 1 ? static_cast<const void*>(one.data())
                              : bonesPerVertex == 2 ? static_cast<const void*>(two.data())
                                                    : static_cast<const void*>(four.data());
        info.boneCount = kBones;
        info.boneMatrices = bones.data();
        info.sourceVertices = source.data();
        info.outputVertices = output.data();
        info.sourceStride = info.outputStride = stride;
        info.hasNormals = info.hasTangents = tangentFrame;
        info.normalOffset = 12;
        info.tangentOffset = 24;
        info.vertexCount = kVertices;
    }
};

template<class Run>
double Timed(Run&& run, const std::vector<uint8_t>& out)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
    {
        run();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SkinVertices(benchmark::State& state)
{
    Data data(int32_t(state.range(0)), state.range(1) != 0);
    ForceBaselineSkinningKernels(state.range(2) == 0);
    state.SetLabel(SkinningUsesWideKernels() ? "avx2" : "sse2");
    for (auto _ : state)
    {
        SkinVertices(data.info);
        benchmark::DoNotOptimize(data.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
    std::vector<uint8_t> copy(data.output.size());
    const double kernel = Timed([&] { SkinVertices(data.info); }, data.output);
    const double floor = Timed([&] { std::memcpy(copy.data(), data.output.data(), copy.size()); }, copy);
    state.counters["times_memcpy"] = kernel / floor;
    ForceBaselineSkinningKernels(false);
}
BENCHMARK(BM_SkinVertices)
    ->ArgNames({"bones", "normals_tangents", "wide"})
    ->ArgsProduct({{1, 2, 4}, {0, 1}, {0, 1}});

void BM_MemcpyOfTheOutput(benchmark::State& state)
{
    const size_t bytes = size_t(kVertices) * size_t(state.range(0));
    std::vector<uint8_t> source(bytes, 1), out(bytes);
    for (auto _ : state)
    {
        std::memcpy(out.data(), source.data(), bytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_MemcpyOfTheOutput)->ArgName("stride")->Arg(12)->Arg(40);

// The data movement of the 1-bone positions kernel without its arithmetic:
// per vertex the bone index, the bone's four columns and the source position
// are loaded, summed and stored as 16 bytes at a 12-byte stride. Between
// this and the memcpy lies what fetching a matrix per vertex costs; between
// this and the kernel, the multiplies and lane broadcasts.
void BM_OneBoneFetchFloor(benchmark::State& state)
{
    typedef float Float4 __attribute__((vector_size(16)));
    Data data(1, false);
    const uint8_t* bones = reinterpret_cast<const uint8_t*>(data.bones.data());
    for (auto _ : state)
    {
        for (int32_t v = 0; v < kVertices - 1; ++v)
        {
            const uint8_t* m = bones + size_t(data.one[size_t(v)]) * sizeof(Matrix4x4f);
            Float4 sum, column;
            std::memcpy(&sum, data.source.data() + size_t(v) * 12, 16);
            for (int c = 0; c < 4; ++c)
            {
                std::memcpy(&column, m + 16 * c, 16);
                sum += column;
            }
            std::memcpy(data.output.data() + size_t(v) * 12, &sum, 16);
        }
        benchmark::DoNotOptimize(data.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_OneBoneFetchFloor);
} // namespace
