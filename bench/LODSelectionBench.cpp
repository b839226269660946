// Level-of-detail selection for one camera: GetCameraLODData over 10,000
// groups (three levels, CrossFade bands) once the 1 ms reuse window has
// passed, so every call selects afresh (target: under 0.3 ms on one core).
// The floor beside it: a plain loop over the same positions and thresholds
// that only finds each group's level (no fades, no record layout).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Renderers/LODGroupManager.h"

namespace
{
// Compares the manager's selection with a bare distance search over equal input. World builds one
// manager on first use, and the manager reads its time from s_Now through BenchClock, so the
// benchmark decides when a selection has expired. The floor shares no state with it but derives
// the same positions, sizes and level limits from the group index.
constexpr int32_t kGroups = 10000;
double s_Now = 10.0;
double BenchClock()
{
    return s_Now;
}

// Scattered over 400 x 40 x 400 units (unsigned arithmetic: the products
// wrap).
Vector3f GroupPosition(int32_t i)
{
    // The result depends on i alone, so the manager and the floor get equal positions. For
    // example, i = 1 gives (119, -11, 109).
    const uint32_t u = uint32_t(i);
    return Vector3f(float((u * 7919u) % 400u) - 200.0f, float((u * 104729u) % 40u) - 20.0f,
                    float((u * 1299709u) % 400u));
}

struct SelectionWorld
{
    SelectionWorld() : manager(kMemRenderer)
    {
        SetLODGroupManagerClock(&BenchClock);
        const float heights[] = {0.6f, 0.3f, 0.1f};
        const float widths[] = {0.2f, 0.2f, 0.2f};
        LODGroupDescription description;
        description.fadeMode = 1;
        description.lodCount = 3;
        // The description points at arrays local to this constructor, so it must not be kept for
        // later use.
        description.screenRelativeHeights = heights;
        description.fadeTransitionWidths = widths;
        manager.Reserve(kGroups + 1);
        for (int32_t i = 0; i < kGroups; ++i)
        {
            const float size = 1.0f + float(i % 5);
            const uint32_t index = manager.AddLODGroup(nullptr, GroupPosition(i), size);
            manager.UpdateLODGroupParameters(index, nullptr, description, GroupPosition(i), size);
        }
        camera.fieldOfView = 60.0f;
        camera.cameraPosition = Vector3f(0.0f, 2.0f, -10.0f);
    }
    LODGroupManager manager;
    CullingCameraProperties camera;
};

SelectionWorld& World()
{
    // The core has to be up before the static world below constructs its manager. The comma
    // expression runs the call once and yields true.
    static const bool s_Core = (InitializeCore(), true);
    (void)s_Core;
    static SelectionWorld world;
    return world;
}

void BM_GetCameraLODData(benchmark::State& state)
{
    SelectionWorld& world = World();
    // There is no Camera object here. The pointer is the world's address, which stays the same on
    // every pass, and must not be read through.
    const Camera* camera = reinterpret_cast<const Camera*>(&world);
    for (auto _ : state)
    {
        // A step of 2 ms outlasts the 1 ms reuse window. Without it, later calls could return the
        // earlier selection.
        s_Now += 0.002;
        LODSelection selection = world.manager.GetCameraLODData(world.camera, camera, 0.016f);
        benchmark::DoNotOptimize(selection.activeMasks);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGroups);
}

void BM_PlainLevelSearchFloor(benchmark::State& state)
{
    std::vector<Vector3f> positions;
    std::vector<float> thresholds;
    for (int32_t i = 0; i < kGroups; ++i)
    {
        positions.push_back(GroupPosition(i));
        const float size = 1.0f + float(i % 5);
        // Dividing size by each height turns the height limits into distance limits, so the timed
        // loop needs no division. Size 1 gives about 1.67, 3.33 and 10.
        thresholds.insert(thresholds.end(), {size / 0.6f, size / 0.3f, size / 0.1f});
    }
    std::vector<uint8_t> masks(kGroups);
    const Vector3f eye(0.0f, 2.0f, -10.0f);
    // Pi / 6 is half of the 60 degree field of view in radians, which makes the scale about 1.155.
    const float scale = 2.0f * std::tan(3.14159265f / 6.0f);
    for (auto _ : state)
    {
        for (int32_t g = 0; g < kGroups; ++g)
        {
            const Vector3f offset = positions[size_t(g)] - eye;
            const float d = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z) * scale;
            const float* t = &thresholds[size_t(g) * 3];
            // Each level has its own bit, and 0 means beyond the last limit. With size 1, d = 2
            // fails the first test, passes the second and gives 2.
            masks[size_t(g)] = d < t[0] ? 1 : d < t[1] ? 2 : d < t[2] ? 4 : 0;
        }
        benchmark::DoNotOptimize(masks.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGroups);
}
} // namespace

BENCHMARK(BM_GetCameraLODData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLevelSearchFloor)->Unit(benchmark::kMicrosecond);
