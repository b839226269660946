#include <benchmark/benchmark.h>

// The ribbon builder on one thread: a 1,000-point line with 0 and 4 corner
// vertices and a 10,000-point line, in view alignment, beside the floor of
// writing the same number of 24-byte vertices (a fill of the output).
// Figures: items per second (vertices written; target: at least 20 M/s).

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Renderers/LineParameters.h"

namespace
{
struct Line
{
    std::vector<Vector3f> points;
    std::vector<LineVertex> out;
    LineParameters* params = ORVEX_NEW(LineParameters, kMemTempAlloc, kMemTempAlloc);
    int64_t count = 0;

    Line(int32_t pointCount, int32_t corners)
    {
        for (int32_t i = 0; i < pointCount; ++i)
        {
            const float t = float(i) * 0.05f;
            points.push_back(Vector3f(t * 4.0f, std::sin(t) * 3.0f, 10.0f + std::cos(t * 0.7f)));
        }
        params->numCornerVertices = corners;
        params->SetEndColor(ColorRGBAf(0.0f, 0.5f, 1.0f, 0.0f));
        count = ComputeLineVertexCount(pointCount, corners, 0, false);
        out.resize(size_t(count));
    }
    ~Line() { LineParameters::Release(params); }
};

void BuildStrip(benchmark::State& state)
{
    Line line(int32_t(state.range(0)), int32_t(state.range(1)));
    LineStripInput input;
    input.output = line.out.data();
    input.parameters = line.params;
    input.points = line.points.data();
    input.pointCount = int32_t(line.points.size());
    for (auto _ : state)
    {
        BuildLineStrip(input);
        benchmark::DoNotOptimize(line.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * line.count);
}

// The floor: the same vertices written once each, with no geometry.
void WriteVertices(benchmark::State& state)
{
    Line line(int32_t(state.range(0)), int32_t(state.range(1)));
    LineVertex vertex{Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 0.5f, 1.0f};
    for (auto _ : state)
    {
        for (LineVertex& v : line.out)
        {
            v = vertex;
            vertex.u += 1.0f;
        }
        benchmark::DoNotOptimize(line.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * line.count);
}
} // namespace

BENCHMARK(BuildStrip)->Args({1000, 0})->Args({1000, 4})->Args({10000, 0});
BENCHMARK(WriteVertices)->Args({1000, 0})->Args({1000, 4})->Args({10000, 0});
