/*
 * Hands out space for geometry chunks from two lists of device buffers, one for vertices and one
 * for indices, and maps that space for writing. A chunk's path starts in the Reserve functions,
 * which choose or create a buffer, map a range of it and store buffer and offset in the chunk's
 * record. FinishChunk then ends the writes and moves the pool offset on by the bytes really
 * written, and DrawChunkOnDevice turns the recorded offsets into draw ranges. A chunk must be
 * finished before the next one is reserved, because a pool remembers a single mapped buffer.
 */
#include "Runtime/GfxDevice/DynamicGeometryBufferPooled.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace
{
// Buffer targets are bits: 1 vertex, 2 index.
constexpr int32_t kTargetVertex = 1;
constexpr int32_t kTargetIndex = 2;
constexpr uint32_t kInitialPoolCapacity = 8;

uint64_t RoundUpToPowerOfTwo(uint64_t value)
{
    // Doubling from 1 gives 131072 for 100000, leaves 4096 as it is, and answers 1 for 0. The
    // 64-bit type leaves room for the result of any 32-bit request.
    uint64_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
} // namespace

DynamicGeometryBufferPooled::Pool::Pool(uint32_t size) : buffers(kMemDefault), defaultSize(size)
{
    buffers.reserve(kInitialPoolCapacity);
}

DynamicGeometryBufferPooled::DynamicGeometryBufferPooled(GfxDevice& device, Mode mode, uint32_t defaultVertexBufferSize,
                                                         uint32_t defaultIndexBufferSize, bool emulateQuads)
    : m_Device(device), m_Mode(mode), m_VertexPool(defaultVertexBufferSize), m_IndexPool(defaultIndexBufferSize)
{
    m_EmulateQuads = emulateQuads;
}

DynamicGeometryBufferPooled::~DynamicGeometryBufferPooled()
{
    for (Pool* pool : {&m_VertexPool, &m_IndexPool})
    {
        // A slot is null when the creation of its buffer failed, so the list can have holes.
        for (GfxBuffer* buffer : pool->buffers)
        {
            if (buffer != nullptr)
                m_Device.DeleteBuffer(buffer);
        }
    }
}

void DynamicGeometryBufferPooled::SyncWithDevice()
{
    m_Device.FinishDynamicGeometryJobs();
}

void DynamicGeometryBufferPooled::AdvanceFrame(uint32_t frame)
{
    DynamicGeometryBuffer::AdvanceFrame(frame);
    BeginFrame(frame);
}

void DynamicGeometryBufferPooled::BeginFrame(uint32_t frame)
{
    DynamicGeometryBuffer::BeginFrame(frame);
    ClearFrameRecords(frame);
    for (Pool* pool : {&m_VertexPool, &m_IndexPool})
    {
        // A pool that has not been used yet keeps -1, which Reserve takes as the sign to start at
        // slot 0. The device buffers stay in their slots for reuse.
        if (pool->current >= 0)
            pool->current = 0;
        pool->offset = 0;
    }
}

void* DynamicGeometryBufferPooled::Reserve(Pool& pool, int32_t target, uint32_t bytes, uint32_t alignment,
                                           GfxBuffer*& outBuffer, uint32_t& outOffset)
{
    if (m_Mode == kModePacked)
    {
        if (pool.current < 0)
        {
            pool.current = 0;
            pool.offset = 0;
        }
        else
        {
            // DrawChunkOnDevice divides the offset by the stride, so it has to be a whole number
            // of vertices. With stride 24, offset 100 becomes (100 + 23) / 24 * 24 = 120. Division
            // is used because a stride need not be a power of two.
            if (alignment > 1)
                pool.offset = uint32_t((uint64_t(pool.offset) + alignment - 1) / alignment * alignment);
            const uint32_t index = uint32_t(pool.current);
            const uint64_t size = index < pool.buffers.size() && pool.buffers[index] != nullptr
                                      ? uint64_t(pool.buffers[index]->desc.size)
                                      : 0;
            // A chunk that would end exactly at the buffer's end moves on too: offset 960 plus 64
            // bytes in a 1024-byte buffer goes to the next slot. A null slot counts as size 0 and
            // is passed over the same way.
            if (uint64_t(pool.offset) + bytes >= size)
            {
                ++pool.current;
                pool.offset = 0;
            }
        }
    }
    else
    {
        ++pool.current;
        pool.offset = 0;
    }

    const uint32_t index = uint32_t(pool.current);
    if (index >= pool.buffers.size())
        pool.buffers.resize_initialized(index + 1);
    uint64_t wanted = bytes > pool.defaultSize ? bytes : pool.defaultSize;
    if (m_Mode == kModePacked)
        wanted = RoundUpToPowerOfTwo(wanted);
    // Device buffer sizes are 32-bit signed.
    if (wanted > 0x7FFFFFFFu)
        return nullptr;
    // The reference is taken after the resize, which may move the array's storage. Replacing the
    // buffer through it updates the slot itself.
    GfxBuffer*& buffer = pool.buffers[index];
    if (buffer != nullptr)
    {
        const uint64_t size = uint64_t(buffer->desc.size);
        const bool replace = m_Mode == kModePacked ? size < uint64_t(pool.offset) + bytes : size != wanted;
        if (replace)
        {
            m_Device.DeleteBuffer(buffer);
            buffer = nullptr;
        }
    }
    if (buffer == nullptr)
    {
        GfxBufferDesc desc;
        desc.size = int32_t(wanted);
        desc.target = target;
        desc.usage = int32_t(m_Mode);
        buffer = m_Device.CreateBuffer(desc, nullptr, 0);
        if (buffer == nullptr)
            return nullptr;
    }
    void* address = m_Device.BeginBufferWrite(buffer, pool.offset, bytes);
    if (address == nullptr)
        return nullptr;
    // Set once the mapping has succeeded, so FinishChunk ends no write that did not begin. The
    // pool offset stays put here, because the final byte count is not yet known.
    pool.mapped = buffer;
    outBuffer = buffer;
    outOffset = pool.offset;
    return address;
}

uint8_t* DynamicGeometryBufferPooled::ReserveVertexSpace(uint32_t bytes, const DynamicGeometryChunk& chunk)
{
    // The record must exist already, since its stride is the alignment. Reserve writes the buffer
    // and offset straight into it.
    DynamicGeometryChunkRecord* record = GetChunkRecord(chunk, false);
    if (record == nullptr)
        return nullptr;
    return static_cast<uint8_t*>(
        Reserve(m_VertexPool, kTargetVertex, bytes, record->stride, record->vertexBuffer, record->vertexOffset));
}

uint16_t* DynamicGeometryBufferPooled::ReserveIndexSpace(uint32_t bytes, const DynamicGeometryChunk& chunk)
{
    DynamicGeometryChunkRecord* record = GetChunkRecord(chunk, false);
    if (record == nullptr)
        return nullptr;
    return static_cast<uint16_t*>(
        Reserve(m_IndexPool, kTargetIndex, bytes, 1, record->indexBuffer, record->indexOffset));
}

void DynamicGeometryBufferPooled::FinishChunk(const DynamicGeometryChunk& chunk, uint32_t vertexCount,
                                              uint32_t indexCount)
{
    DynamicGeometryChunkRecord* record = GetChunkRecord(chunk, false);
    const uint32_t vertexBytes = record != nullptr ? record->stride * vertexCount : 0;
    const uint32_t indexBytes = indexCount * 2u;
    // The pools are tested separately because a chunk may have mapped just one of them. Without a
    // record the vertex write is still ended, with 0 bytes.
    if (m_VertexPool.mapped != nullptr)
    {
        m_Device.EndBufferWrite(m_VertexPool.mapped, vertexBytes);
        m_VertexPool.offset += vertexBytes;
        m_VertexPool.mapped = nullptr;
    }
    if (m_IndexPool.mapped != nullptr)
    {
        m_Device.EndBufferWrite(m_IndexPool.mapped, indexBytes);
        m_IndexPool.offset += indexBytes;
        m_IndexPool.mapped = nullptr;
    }
}

void DynamicGeometryBufferPooled::DrawChunkOnDevice(const DynamicGeometryChunk&,
                                                    const DynamicGeometryChunkRecord& record,
                                                    ChannelAssigns shaderChannels, VertexDeclaration* declaration,
                                                    DrawBufferRange* ranges, int32_t rangeCount, uint32_t stride)
{
    if (record.vertexBuffer == nullptr || stride == 0)
        return;
    // The device ranges are the chunk's; the buffers hold it at its offsets.
    // An indexed draw reads its vertices from the base vertex on, so an
    // indexed chunk's vertex offset moves the base vertex as well.
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        // The ranges are changed in place. With stride 24 and a chunk at byte 120, a range
        // starting at vertex 2 of the chunk starts at vertex 7 of the buffer.
        ranges[i].firstVertex += record.vertexOffset / stride;
        if (record.indexed)
        {
            ranges[i].baseVertex += record.vertexOffset / stride;
            ranges[i].firstIndexByte += record.indexOffset;
        }
    }
    VertexStreamSource stream;
    stream.buffer = record.vertexBuffer;
    stream.stride = stride;
    m_Device.DrawBuffers(record.indexed ? record.indexBuffer : nullptr, &stream, 1, ranges, rangeCount, declaration,
                         shaderChannels);
}
