// Dynamic-geometry chunks through the pooled buffer: one frame of 64 chunks
// (24 vertices of 32 bytes and 36 indices each) got, written and released,
// then the next frame begun, from 1 and from 4 threads at once. Each thread
// has its own device and buffer, as a job device has; the buffers made off
// the main thread stamp their chunks as other-thread chunks. The device keeps
// its buffers in plain memory, so the figure is the buffer's own cost.

#include <benchmark/benchmark.h>

#include <cstring>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/DynamicGeometryBufferPooled.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

namespace
{
constexpr int kChunksPerFrame = 64;
constexpr uint32_t kStride = 32;
constexpr uint32_t kVertices = 24;
constexpr uint32_t kIndices = 36;

void StartCoreOnce()
{
    static const bool started = []
    {
        InitializeCore();
        return true;
    }();
    (void)started;
}

struct MemoryBuffer : GfxBuffer
{
    uint8_t* bytes = nullptr;
};

// The null device with buffers that can be written.
class MemoryBufferDevice : public NullGfxDevice
{
public:
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void*, uint32_t) override
    {
        MemoryBuffer* buffer = ORVEX_NEW(MemoryBuffer, kMemGfxDevice);
        buffer->desc = desc;
        buffer->bytes = static_cast<uint8_t*>(ORVEX_MALLOC(kMemGfxDevice, size_t(desc.size)));
        return buffer;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        MemoryBuffer* memory = static_cast<MemoryBuffer*>(buffer);
        ORVEX_FREE(kMemGfxDevice, memory->bytes);
        ORVEX_DELETE(memory, kMemGfxDevice);
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t) override
    {
        return static_cast<MemoryBuffer*>(buffer)->bytes + offset;
    }
};

void BM_DynamicGeometryFrame(benchmark::State& state)
{
    StartCoreOnce();
    MemoryBufferDevice device;
    DynamicGeometryBufferPooled buffer(device, DynamicGeometryBufferPooled::kModePacked, 4u << 20, 64u << 10, false);
    uint32_t frame = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kChunksPerFrame; ++i)
        {
            DynamicGeometryChunk chunk;
            if (!buffer.GetChunk(kStride, kVertices, kIndices, kPrimitiveTriangles, chunk))
            {
                state.SkipWithError("GetChunk failed");
                return;
            }
            std::memset(chunk.vertices, i, kStride * kVertices);
            for (uint32_t k = 0; k < kIndices; ++k)
                chunk.indices[k] = uint16_t(k % kVertices);
            buffer.ReleaseChunk(chunk, kVertices, kIndices);
        }
        ++frame;
        buffer.AdvanceFrame(frame);
        if (buffer.IsOtherThreadBuffer())
            buffer.BeginFrame(frame);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kChunksPerFrame);
}
} // namespace

BENCHMARK(BM_DynamicGeometryFrame)->Threads(1)->Threads(4)->UseRealTime();
