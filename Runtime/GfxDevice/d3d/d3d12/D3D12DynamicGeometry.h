#pragma once

// The Direct3D 12 dynamic geometry buffer: every chunk's vertices and
// indices live in upload memory of the current frame (a one-frame buffer
// from 1048577 bytes on, else the buffer's own scratch page, else a shared
// 1 MiB upload buffer kept with the frame) and are drawn straight from
// there through buffer views. Quads are drawn as triangles (the base turns
// them into indices).
//
// The device record of a chunk (GPU addresses and byte sizes) sits beside
// the base's record, in one of three lists chosen as the base chooses
// (frame parity, or the other-thread list); a frame's parity list and the
// other-thread list are emptied when that parity comes round again, two
// frames later.
//
// Threading: as the base; with graphics jobs the chunk records and the
// shared upload buffer are guarded by two process-wide mutexes.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PageAllocators.h"

namespace d3d12backend
{
class UploadBuffer;

struct D3D12ChunkRecord
{
    uint8_t hasIndices = 0;
    uint64_t vertexAddress = 0;
    uint64_t indexAddress = 0;
    uint32_t vertexBytes = 0;
    uint32_t indexBytes = 0;
};

class D3D12DynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    D3D12DynamicGeometryBuffer();
    ~D3D12DynamicGeometryBuffer() override;

    void BeginFrame(uint32_t frame) override;
    // The device record of a handle (null without one); with `create` the
    // list grows to hold it.
    D3D12ChunkRecord* GetDeviceChunkRecord(const DynamicGeometryChunk& chunk, bool create);
    // Upload memory of `size` bytes for the chunks (a null CPU address after
    // a failure).
    UploadAllocation Allocate(uint32_t size, uint32_t alignment);
    uint32_t GetDeviceRecordCount(uint32_t list) const { return m_Records[list].size(); }

protected:
    uint8_t* ReserveVertexSpace(uint32_t bytes, const DynamicGeometryChunk& chunk) override;
    uint16_t* ReserveIndexSpace(uint32_t bytes, const DynamicGeometryChunk& chunk) override;
    void FinishChunk(const DynamicGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;
    // View 0 holds the chunk, then one default stream per channel the
    // program needs and the declaration lacks; a stride of 0 draws nothing.
    void DrawChunkOnDevice(const DynamicGeometryChunk& chunk, const DynamicGeometryChunkRecord& record,
                           ChannelAssigns shaderChannels, VertexDeclaration* declaration, DrawBufferRange* ranges,
                           int32_t rangeCount, uint32_t stride) override;

private:
    // Chunk memory for the vertices or the indices of a chunk's record.
    uint8_t* Reserve(uint32_t bytes, const DynamicGeometryChunk& chunk, bool indices);

    // 0 and 1 the frame parities, 2 the other-thread chunks.
    dynamic_array<D3D12ChunkRecord> m_Records[3];
    ScratchPageRecord m_ScratchPage;
    UploadBuffer* m_UploadBuffer = nullptr;
};
} // namespace d3d12backend
