#pragma once

// The dynamic geometry buffer of devices that sub-allocate chunks from pools
// of their own vertex and index buffers. Mode 1 gives every chunk the next
// buffer at offset 0 (a buffer whose size differs from what the chunk needs
// is replaced); mode 2 packs chunks one after another in the current buffer
// (vertex chunks at a multiple of their stride) and moves to the next buffer
// when one is full. A missing buffer is made of max(bytes, default size), in
// mode 2 rounded up to a power of two. BeginFrame starts both pools again at
// buffer 0, offset 0. The buffer deletes its device buffers through the
// device: a device that owns one releases it in its own destructor.
//
// Threading: as the base; one thread gets, releases and draws chunks, and
// the device's dynamic-geometry jobs write into theirs until the device
// finishes them (which getting or drawing a chunk does first).

#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

class GfxDevice;

class DynamicGeometryBufferPooled : public DynamicGeometryBuffer
{
public:
    enum Mode
    {
        kModeBufferPerChunk = 1,
        kModePacked = 2,
    };

    DynamicGeometryBufferPooled(GfxDevice& device, Mode mode, uint32_t defaultVertexBufferSize,
                                uint32_t defaultIndexBufferSize, bool emulateQuads);
    ~DynamicGeometryBufferPooled() override;

    void AdvanceFrame(uint32_t frame) override;
    void BeginFrame(uint32_t frame) override;

    uint32_t GetVertexBufferCount() const { return m_VertexPool.buffers.size(); }
    uint32_t GetIndexBufferCount() const { return m_IndexPool.buffers.size(); }

protected:
    uint8_t* ReserveVertexSpace(uint32_t bytes, const DynamicGeometryChunk& chunk) override;
    uint16_t* ReserveIndexSpace(uint32_t bytes, const DynamicGeometryChunk& chunk) override;
    void DrawChunkOnDevice(const DynamicGeometryChunk& chunk, const DynamicGeometryChunkRecord& record,
                           ChannelAssigns shaderChannels, VertexDeclaration* declaration, DrawBufferRange* ranges,
                           int32_t rangeCount, uint32_t stride) override;
    void FinishChunk(const DynamicGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;
    // The device's pending dynamic-geometry jobs are finished (their chunk
    // released) before a chunk is got or drawn.
    void SyncWithDevice() override;

private:
    struct Pool
    {
        explicit Pool(uint32_t size);
        dynamic_array<GfxBuffer*> buffers;
        int32_t current = -1;
        uint32_t offset = 0;
        uint32_t defaultSize;
        // The buffer mapped by the open chunk, if any.
        GfxBuffer* mapped = nullptr;
    };
    void* Reserve(Pool& pool, int32_t target, uint32_t bytes, uint32_t alignment, GfxBuffer*& outBuffer,
                  uint32_t& outOffset);

    GfxDevice& m_Device;
    Mode m_Mode;
    Pool m_VertexPool;
    Pool m_IndexPool;
};
