// Packing 10,000 transforms' state (position, rotation and scale: ten floats
// with a maximum delta) delta-coded against each view's last state, half of
// the views changed since, ns per view.
//
// Floor: the same ten floats written with the kit's bit stream directly, no
// base and no changed bits. Target: at most 3x the floor. The delta coding's
// own share is one base read, one changed bit and one state slot per value.

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Networking/Legacy/BitstreamPacker.h"

namespace
{
constexpr int kViews = 10000;
constexpr float kMaxDelta = 0.001F;

struct TransformState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

TransformState StateOf(int view, int round)
{
    // Odd views stay put; even views alternate between two poses, so every
    // round changes half of the views by more than the maximum delta.
    const float step = (view % 2 == 0 && round % 2 == 1) ? 1.0F : 0.0F;
    const float base = float(view % 97);
    return {Vector3f(base + step, base * 0.5F, -base - step), Quaternionf(0.0F, step * 0.6F, 0.0F, 0.8F),
            Vector3f(1.0F + step, 1.0F, 1.0F)};
}

struct Views
{
    std::vector<TransformState> states[2];
    std::vector<dynamic_array<uint8_t>> bases;
    std::vector<dynamic_array<uint8_t>> next;

    Views() : bases(kViews), next(kViews)
    {
        InitializeCore();
        for (int round = 0; round < 2; ++round)
            for (int view = 0; view < kViews; ++view)
                states[round].push_back(StateOf(view, round));
    }
};

Views& TheViews()
{
    static Views views;
    return views;
}

void Pack(BitstreamPacker& packer, TransformState& state)
{
    packer.SerializeVector3(state.position, kMaxDelta);
    packer.SerializeQuaternion(state.rotation, kMaxDelta);
    packer.SerializeVector3(state.scale, kMaxDelta);
}

void BM_PackTransforms_Delta(benchmark::State& run)
{
    Views& views = TheViews();
    orvexrak::BitStream stream(64);
    // One round primes every view's base with its first pose.
    for (int view = 0; view < kViews; ++view)
    {
        stream.Reset();
        TransformState state = views.states[0][view];
        BitstreamPacker packer(stream, &views.bases[view], nullptr, 0, false);
        Pack(packer, state);
    }
    int round = 1;
    int64_t written = 0;
    for (auto _ : run)
    {
        const std::vector<TransformState>& poses = views.states[round % 2];
        for (int view = 0; view < kViews; ++view)
        {
            stream.Reset();
            TransformState state = poses[view];
            dynamic_array<uint8_t>& base = views.bases[view];
            BitstreamPacker packer(stream, &views.next[view], base.data(), uint32_t(base.size()), false);
            Pack(packer, state);
            written += packer.HasWritten() ? 1 : 0;
            std::swap(base, views.next[view]);
            benchmark::DoNotOptimize(stream.GetData());
        }
        ++round;
    }
    run.counters["changed_views"] = benchmark::Counter(double(written) / double(run.iterations()));
    run.SetItemsProcessed(run.iterations() * kViews);
}
BENCHMARK(BM_PackTransforms_Delta)->Unit(benchmark::kMicrosecond);

void BM_PackTransforms_Floor(benchmark::State& run)
{
    Views& views = TheViews();
    orvexrak::BitStream stream(64);
    int round = 1;
    for (auto _ : run)
    {
        const std::vector<TransformState>& poses = views.states[round % 2];
        for (int view = 0; view < kViews; ++view)
        {
            stream.Reset();
            const TransformState& state = poses[view];
            stream.Write(state.position.x);
            stream.Write(state.position.y);
            stream.Write(state.position.z);
            stream.Write(state.rotation.x);
            stream.Write(state.rotation.y);
            stream.Write(state.rotation.z);
            stream.Write(state.rotation.w);
            stream.Write(state.scale.x);
            stream.Write(state.scale.y);
            stream.Write(state.scale.z);
            benchmark::DoNotOptimize(stream.GetData());
        }
        ++round;
    }
    run.SetItemsProcessed(run.iterations() * kViews);
}
BENCHMARK(BM_PackTransforms_Floor)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
