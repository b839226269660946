#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "bench/CountedAllocations.h"

// Recording 100,000 SetGlobalFloat commands into a command buffer cleared
// between rounds (the stream keeps its block, so only the first round grows
// it), beside the floor: the same 12-byte records copied into a byte array
// of the final size. Then executing those 100,000 commands on the null
// device into a shading context, beside the floor: the same SetFloat calls
// made directly. Figures: commands per second (items), and
// `allocations_per_round` over the timed rounds after the first, which must
// be 0 for recording. Target: recording at least 20 M commands per second.

namespace
{
constexpr int32_t kCommands = 100000;

void StartOnce()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       InitializeCore();
                       InitializeObjectModel();
                       FastPropertyName::StaticInitialize();
                       ShaderModule::StaticInitialize();
                       NullGfxDevice* device = ORVEX_NEW(NullGfxDevice, kMemGfxDevice);
                       SetMainGfxDevice(device);
                       SetGfxDeviceForCurrentThread(device);
                       ShadingContext::CreateGlobal(false);
                   });
}

void Record(CommandBuffer& buffer)
{
    for (int32_t i = 0; i < kCommands; ++i)
        buffer.SetGlobalFloat(1000 + (i & 63), float(i));
}

void BM_CommandBufferRecordSetGlobalFloat(benchmark::State& state)
{
    StartOnce();
    CommandBuffer buffer;
    Record(buffer);
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        buffer.Clear();
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        Record(buffer);
        allocations += g_Allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
    state.counters["allocations_per_round"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_CommandBufferRecordSetGlobalFloat)->Unit(benchmark::kMillisecond);

// The floor: number, name and value written into bytes already there.
void BM_CommandBufferRecordFloor(benchmark::State& state)
{
    std::vector<uint8_t> bytes(size_t(kCommands) * 12);
    for (auto _ : state)
    {
        uint8_t* out = bytes.data();
        for (int32_t i = 0; i < kCommands; ++i)
        {
            const int32_t number = kRenderCommandSetGlobalFloat;
            const RecordSetGlobalFloat record = {1000 + (i & 63), float(i)};
            std::memcpy(out, &number, 4);
            std::memcpy(out + 4, &record, sizeof(record));
            out += 12;
        }
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandBufferRecordFloor)->Unit(benchmark::kMillisecond);

void BM_CommandBufferExecuteSetGlobalFloat(benchmark::State& state)
{
    StartOnce();
    CommandBuffer buffer;
    Record(buffer);
    ShadingContext& context = *ShadingContext::GetGlobal();
    RenderNodeQueue queue(kMemTempAlloc);
    for (auto _ : state)
        ExecuteCommandBuffer(buffer, context, queue, 0, nullptr);
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandBufferExecuteSetGlobalFloat)->Unit(benchmark::kMillisecond);

// The floor: the same values set directly.
void BM_CommandBufferExecuteFloor(benchmark::State& state)
{
    StartOnce();
    ShadingContext& context = *ShadingContext::GetGlobal();
    for (auto _ : state)
        for (int32_t i = 0; i < kCommands; ++i)
            context.values.SetFloat(1000 + (i & 63), float(i));
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandBufferExecuteFloor)->Unit(benchmark::kMillisecond);
} // namespace
