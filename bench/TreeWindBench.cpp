#include <benchmark/benchmark.h>

// The tree wind's per-frame work beside its floor:
// - the wind manager's update over 1,000 used winds under one directional
//   zone: each wind set from the global wind and advanced (the blends, the
//   strength interpolation of the 28 ten-sample arrays, the ten totals, the
//   anchor and the 15 outputs). The advance is the wind's rule; its cost is
//   stated, no floor.
// - the wind values of 10,000 mesh-layout sheets from one advanced wind with
//   each sheet's own oscillation offsets, beside the floor of the same
//   sheets filled by one 61-float copy, ten stores and a hash each (the
//   layout makes a sheet one block). Target: within 1.5x of the floor.

#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
constexpr int32_t kWinds = 1000;
constexpr int32_t kSheets = 10000;
constexpr int32_t kTotalSlots[kWindOscillationCount] = {5, 9, 11, 33, 37, 43, 45, 49, 55, 57};

struct WindWorld
{
    WindZone* zone = nullptr;
    std::vector<SpeedTreeWind> winds = std::vector<SpeedTreeWind>(kWinds);
    std::vector<TreeWindOffsets> offsets = std::vector<TreeWindOffsets>(kSheets);
    std::vector<ShaderPropertySheet*> sheets;
    SpeedTreeWindManager manager;
    float time = 0.0f;

    WindWorld()
    {
        InitializeMainThreadMemory();
        InitializeObjectModel();
        FastPropertyName::StaticInitialize();
        RunInitCallbacks();
        zone = static_cast<WindZone*>(
            Object::Produce(&WindZone::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        zone->m_WindMain = 0.7f;
        zone->RegisterActive();
        for (int32_t i = 0; i < kWinds; ++i)
        {
            float* params = reinterpret_cast<float*>(&winds[size_t(i)].m_sParams);
            for (int32_t p = 4; p < 104; ++p)
                params[p] = 0.1f * float((p + i) % 13);
            manager.AddWind(winds[size_t(i)]);
        }
        for (int32_t i = 0; i < kSheets; ++i)
        {
            sheets.push_back(new ShaderPropertySheet(kMemTempAlloc));
            ResetWindProperties(*sheets.back(), false);
            for (int32_t k = 0; k < kWindOscillationCount; ++k)
                offsets[size_t(i)].offsets[k] = float(i % 7) + float(k);
        }
    }

    // Every wind used this frame, as the trees' queries mark them.
    void UseAll()
    {
        const AABB box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
        SpeedTreeLocalWind* local = nullptr;
        TreeWindOffsets scratch;
        for (SpeedTreeWind& wind : winds)
            manager.GetTreeWind(scratch, local, box, wind);
    }
};

WindWorld& World()
{
    static WindWorld* world = new WindWorld();
    return *world;
}

void BM_ManagerUpdate(benchmark::State& state)
{
    WindWorld& world = World();
    for (auto _ : state)
    {
        state.PauseTiming();
        world.UseAll();
        state.ResumeTiming();
        world.time += 1.0f / 30.0f;
        world.manager.Update(world.time);
    }
    benchmark::DoNotOptimize(world.winds[0].GetOutputFloats()[0]);
}
BENCHMARK(BM_ManagerUpdate)->Unit(benchmark::kMicrosecond);

void BM_WindSheets(benchmark::State& state)
{
    WindWorld& world = World();
    world.UseAll();
    world.manager.Update(world.time += 1.0f / 30.0f);
    const SpeedTreeWind& wind = world.winds[0];
    for (auto _ : state)
        for (int32_t i = 0; i < kSheets; ++i)
            SetWindProperties(*world.sheets[size_t(i)], false, &wind, world.offsets[size_t(i)]);
    benchmark::DoNotOptimize(world.sheets[0]->GetHash());
}
BENCHMARK(BM_WindSheets)->Unit(benchmark::kMicrosecond);

void BM_WindSheetsFloor(benchmark::State& state)
{
    WindWorld& world = World();
    const SpeedTreeWind& wind = world.winds[0];
    for (auto _ : state)
        for (int32_t i = 0; i < kSheets; ++i)
        {
            ShaderPropertySheet& sheet = *world.sheets[size_t(i)];
            float* values = reinterpret_cast<float*>(sheet.GetValueData());
            values[0] = 1.0f;
            std::memcpy(values + 1, wind.GetOutputFloats(), sizeof(float) * 60);
            for (int32_t k = 0; k < kWindOscillationCount; ++k)
                values[kTotalSlots[k]] = world.offsets[size_t(i)].offsets[k];
            sheet.ComputeHash();
        }
    benchmark::DoNotOptimize(world.sheets[0]->GetHash());
}
BENCHMARK(BM_WindSheetsFloor)->Unit(benchmark::kMicrosecond);
} // namespace
