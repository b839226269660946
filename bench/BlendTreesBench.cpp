// EvaluateBlendTree of a freeform directional tree of 16 children (a centre,
// 7 directions at radius 1 and 8 at radius 2, every other child a
// neighbour) at 100,000 random points, beside a plain loop computing the
// same weights from the formulas over flat arrays (the floor; figure: the
// tree within 2x of it). Both pay the rule's own cost, one influence per
// ordered pair (16 x 15 a point), which the floor shows. And CopyBlob of a
// controller memory of 3 layers over 3 state machines beside a memcpy of
// its bytes (figure: within 3x; the builder's walk of the offset pointers
// is the share the memcpy does not pay). ns per evaluation and per copy.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Animation/Core/BlendTreeBuilding.h"
#include "Runtime/Animation/Core/BlobCopy.h"
#include "Runtime/Animation/Core/ControllerMemory.h"
#include "Runtime/Animation/Core/StateMachineRecords.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Core/Memory/CoreStartup.h"

namespace
{
constexpr uint32_t kChildren = 16;
constexpr uint32_t kPoints = 100000;
// Ids of the two blend parameters. The tree is built with them and the parameter records carry the
// same values in m_ID, so a change here must reach both.
constexpr uint32_t kX = 1, kY = 2;

// Holds the tree, its two parameters and the random points in one place, so the tree benchmark and
// its floor work on the same data. The tree, the constants and the values are built from the
// arena, which has to live as long as they are used.
struct FreeformScene
{
    FreeformScene()
    {
        InitializeCore();
        std::vector<Vector2fRecord> positions(1, Vector2fRecord{0.0f, 0.0f});
        // Steps of 0.9 radians put the seven children at angles 0 to 5.4. The gap back to the
        // first is about 0.88, so the ring is nearly even and no two directions coincide.
        for (uint32_t i = 0; i < 7; ++i)
            positions.push_back(Vector2fRecord{std::cos(0.9f * float(i)), std::sin(0.9f * float(i))});
        // Eight steps of 0.785 radians, close to a full turn, shifted by 0.3 so that the outer
        // ring does not start on the same direction as the inner one.
        for (uint32_t i = 0; i < 8; ++i)
            positions.push_back(
                Vector2fRecord{2.0f * std::cos(0.785f * float(i) + 0.3f), 2.0f * std::sin(0.785f * float(i) + 0.3f)});
        // kChildren must equal the number of positions pushed above: 1 + 7 + 8 = 16.
        tree = BuildBlendTree(2, positions.data(), kChildren, kX, kY, arena);
        parameters = CreateValueArrayConstant(kValueFloat, 2, arena);
        parameters->m_ValueArray[0].m_ID = kX;
        parameters->m_ValueArray[1].m_ID = kY;
        values = CreateValueArray(*parameters, arena);
        // A fixed seed gives the same points on each run of one build, so timings can be compared
        // between runs.
        std::mt19937 random(7);
        // The range reaches past the outer radius of 2, so points beyond the outer ring are timed
        // as well as points between children.
        std::uniform_real_distribution<float> coordinate(-2.5f, 2.5f);
        for (uint32_t i = 0; i < kPoints; ++i)
            points.push_back(Vector2fRecord{coordinate(random), coordinate(random)});
    }
    ChainedBlobAllocator arena;
    BlendTreeConstant* tree = nullptr;
    ValueArrayConstant* parameters = nullptr;
    ValueArray* values = nullptr;
    std::vector<Vector2fRecord> points;
};

// Built on the first call and then kept. Both benchmarks fetch it before their timed loop, so
// construction is not measured.
FreeformScene& Scene()
{
    static FreeformScene s_Scene;
    return s_Scene;
}

void BM_EvaluateFreeformTree(benchmark::State& state)
{
    FreeformScene& scene = Scene();
    ChainedBlobAllocator arena;
    ArenaRecordAllocator records(arena);
    // Output and workspace are made once and reused for each point, which keeps their allocation
    // out of the timing.
    BlendTreeOutput* output = CreateBlendTreeOutput(scene.tree->m_NodeCount, records);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(scene.tree->m_NodeCount, records);
    BlendTreeInput input;
    input.m_ValuesConstant = scene.parameters;
    input.m_Values = scene.values;
    for (auto _ : state)
        for (const Vector2fRecord& p : scene.points)
        {
            // Slot 0 belongs to kX and slot 1 to kY, in the order the parameter ids were set. The
            // input already points at these values, so writing them here is enough to move the
            // blend point.
            scene.values->m_FloatValues[0] = p.x;
            scene.values->m_FloatValues[1] = p.y;
            EvaluateBlendTree(*scene.tree, input, *output, workspace, nullptr, 0);
            benchmark::DoNotOptimize(output->m_Leaves[0].m_Weight);
        }
    // One item is one point, so the reported rate counts whole evaluations of the tree and not
    // single children.
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_EvaluateFreeformTree)->Unit(benchmark::kMillisecond);

// The same weights written out over flat arrays: angles and magnitude
// steps, the smallest pair influence per child, normalised.
void BM_FreeformFloor(benchmark::State& state)
{
    FreeformScene& scene = Scene();
    // Positions, magnitudes and pair data come from the built tree itself. The floor therefore
    // starts from the same precomputed numbers and only the evaluation differs.
    const Blend2dDataConstant& data = *scene.tree->m_NodeArray[0]->m_Blend2dData;
    const uint32_t n = kChildren;
    std::vector<float> px(n), py(n), mag(n), gx(n * n), gy(n * n), factor(n * n);
    for (uint32_t i = 0; i < n; ++i)
    {
        px[i] = data.m_ChildPositionArray[i].x;
        py[i] = data.m_ChildPositionArray[i].y;
        mag[i] = data.m_ChildMagnitudeArray[i];
    }
    for (uint32_t k = 0; k < n * n; ++k)
    {
        gx[k] = data.m_ChildPairVectorArray[k].x;
        gy[k] = data.m_ChildPairVectorArray[k].y;
        factor[k] = data.m_ChildPairAvgMagInvArray[k];
    }
    std::vector<float> angle(n), step(n), w(n);
    for (auto _ : state)
        for (const Vector2fRecord& p : scene.points)
        {
            const float r = std::sqrt(p.x * p.x + p.y * p.y);
            for (uint32_t i = 0; i < n; ++i)
            {
                // A child at the centre or a point at the origin has no direction. The angle is
                // then taken as 0, which also avoids dividing by mag[i] * r = 0.
                const bool zero = mag[i] == 0.0f || r == 0.0f;
                // Rounding can push the cosine of two parallel vectors slightly past 1, where acos
                // returns NaN; the clamp prevents that.
                const float c = zero ? 1.0f : std::clamp((px[i] * p.x + py[i] * p.y) / (mag[i] * r), -1.0f, 1.0f);
                const float a = zero ? 0.0f : std::acos(c);
                // The cross product gives the angle its sign. For a child at (1, 0), the point (0,
                // 1) gives 1 and an angle of +pi/2, while (0, -1) gives -1 and -pi/2.
                angle[i] = p.y * px[i] - p.x * py[i] < 0.0f ? -a : a;
                step[i] = r - mag[i];
            }
            float sum = 0.0f;
            for (uint32_t i = 0; i < n; ++i)
            {
                // The weight starts from the angle alone: 1 when the point lies in the child's
                // direction, 0.5 at a right angle, 0 when opposite. The pairs below can only lower
                // it, so the inner loop may stop once it reaches 0.
                float weight = 1.0f - std::fabs(angle[i]) / 3.14159265f;
                for (uint32_t j = 0; j < n && weight > 0.0f; ++j)
                {
                    if (j == i)
                        continue;
                    // Pair tables are laid out with the other child as the row: child 2 against
                    // child 3 is entry 2 + 3 * 16 = 50. Swapping i and j would read the pair seen
                    // from the other side.
                    const uint32_t k = i + j * n;
                    float g = gx[k], h = angle[i];
                    // When one child of the pair is the centre, the stored angular part is
                    // replaced by the angle of the child that has a direction. With i at the
                    // centre, h is 0 and only the magnitude term remains; with j at the centre, g
                    // and h are both the angle of i.
                    if (mag[i] == 0.0f)
                        g = angle[j];
                    else if (mag[j] == 0.0f)
                        g = angle[i];
                    else if (g == 0.0f || r == 0.0f)
                        h = g;
                    // One minus the projection of the point's offset from child i onto the pair
                    // vector, divided by that vector's squared length. It is 1 at child i and
                    // falls to 0 as the offset reaches child j.
                    const float influence = 1.0f - (gy[k] * (factor[k] * step[i]) + g * h) / (g * g + gy[k] * gy[k]);
                    weight = influence <= 0.0f ? 0.0f : std::min(weight, influence);
                }
                w[i] = weight;
                sum += weight;
            }
            // Weights are scaled to sum to 1. If no child has influence, each gets 1/16 = 0.0625
            // instead of a division by zero.
            for (uint32_t i = 0; i < n; ++i)
                w[i] = sum > 0.0f ? w[i] / sum : 1.0f / float(n);
            benchmark::DoNotOptimize(w.data());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_FreeformFloor)->Unit(benchmark::kMillisecond);

// Keeps a controller memory for CopyBlob and the plain bytes of one copy of it for memcpy, so both
// benchmarks move the same amount of data.
struct MemoryScene
{
    MemoryScene()
    {
        InitializeCore();
        ArenaRecordAllocator records(arena);
        std::vector<const StateMachineConstant*> machines;
        std::vector<const LayerConstant*> layers;
        for (uint32_t m = 0; m < 3; ++m)
        {
            machines.push_back(CreateStateMachineConstant(nullptr, 0, 0, nullptr, 0, nullptr, 0, 2, records));
            layers.push_back(CreateLayerConstant(m, 0, records));
        }
        ValueArrayConstant* parameters = CreateValueArrayConstant(kValueFloat, 24, arena);
        constant = CreateControllerConstant(layers.data(), 3, machines.data(), 3, parameters,
                                            CreateValueArray(*parameters, arena), records);
        memory = CreateControllerMemory(*constant, arena);
        size_t size = 0;
        // One copy is made up front because CopyBlob reports the blob's size through its last
        // argument. The bytes are then taken as one run of that length from the copy's start.
        const ControllerMemory* copy = CopyBlob(*memory, arena, size);
        bytes.assign(reinterpret_cast<const uint8_t*>(copy), reinterpret_cast<const uint8_t*>(copy) + size);
    }
    ChainedBlobAllocator arena;
    ControllerConstant* constant = nullptr;
    ControllerMemory* memory = nullptr;
    std::vector<uint8_t> bytes;
};

MemoryScene& Memory()
{
    static MemoryScene s_Scene;
    return s_Scene;
}

void BM_CopyBlobControllerMemory(benchmark::State& state)
{
    MemoryScene& scene = Memory();
    for (auto _ : state)
    {
        // A new destination for each iteration keeps memory from piling up over the run. The
        // memcpy benchmark does the same, so both timings include the allocator's setup and
        // release.
        ChainedBlobAllocator destination(kMemTempAlloc, 8192);
        size_t size = 0;
        benchmark::DoNotOptimize(CopyBlob(*scene.memory, destination, size));
    }
    state.counters["bytes"] = double(scene.bytes.size());
}
BENCHMARK(BM_CopyBlobControllerMemory);

void BM_MemcpyControllerMemory(benchmark::State& state)
{
    MemoryScene& scene = Memory();
    for (auto _ : state)
    {
        ChainedBlobAllocator destination(kMemTempAlloc, 8192);
        void* region = destination.Allocate(scene.bytes.size(), 16);
        std::memcpy(region, scene.bytes.data(), scene.bytes.size());
        // The copied bytes are only moved and timed. Nothing reads them back as a controller
        // memory.
        benchmark::DoNotOptimize(region);
    }
}
BENCHMARK(BM_MemcpyControllerMemory);
} // namespace
