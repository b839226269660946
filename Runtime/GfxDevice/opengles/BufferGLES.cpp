/*
 * Keeps the contents of a device buffer in a data buffer acquired from BufferManagerGLES, and
 * swaps it for another when it is too small or still in flight. Upload replaces the contents in
 * one step. BeginWrite and EndWrite form a pair that writes either through a mapping or through a
 * staging copy, with the offset, size and path remembered between them. Vertex declarations are
 * created and destroyed here too.
 */
#include "Runtime/GfxDevice/opengles/BufferGLES.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

namespace
{
// glMapBufferRange access of the two mapped write modes: write, invalidate
// buffer (mode 1) or range (mode 2), flush explicit, unsynchronized.
constexpr GLbitfield kMapWholeBuffer = 0x3A;
constexpr GLbitfield kMapRange = 0x36;
} // namespace

int32_t GetBufferUsageKindGLES(int32_t target, int32_t mode)
{
    if (target == kGfxBufferTargetIndexGLES)
        return mode == 0 ? 4 : mode == 2 ? 6 : 5;
    if (target == kGfxBufferTargetVertexGLES)
        return mode == 0 ? 0 : mode == 2 ? 2 : mode == kGfxBufferModeStreamOutput ? 3 : 1;
    return 0;
}

BufferGLES::BufferGLES(const GfxBufferDesc& description)
{
    desc = description;
    m_UsageKind = GetBufferUsageKindGLES(description.target, description.usage);
}

BufferGLES::~BufferGLES()
{
    if (m_Data != nullptr && BufferManagerGLES::Exists())
        BufferManagerGLES::Get().ReleaseBuffer(m_Data);
}

// Replacing a buffer that is in flight keeps new data from overwriting what the GPU may still
// read. The old contents are not carried over. A size of 0 still acquires one byte.
void BufferGLES::EnsureDataBuffer(uint64_t size)
{
    BufferManagerGLES& manager = BufferManagerGLES::Get();
    if (m_Data != nullptr && (m_Data->GetSize() < size || m_Data->IsInFlight()))
    {
        manager.ReleaseBuffer(m_Data);
        m_Data = nullptr;
    }
    if (m_Data == nullptr)
        m_Data = manager.AcquireBuffer(std::max<uint64_t>(size, 1), m_UsageKind, false);
    // Stream output is written by the GPU: its storage exists at once.
    if (m_Data != nullptr && m_UsageKind == 3 && (!m_Data->HasStorage() || m_Data->GetSize() < size))
        m_Data->RecreateStorage(size);
}

void BufferGLES::Upload(const void* data)
{
    const uint64_t size = desc.size > 0 ? static_cast<uint64_t>(desc.size) : 0;
    EnsureDataBuffer(size);
    if (data != nullptr && m_Data != nullptr && size > 0)
        m_Data->Upload(0, size, data);
}

void* BufferGLES::BeginWrite(size_t offset, size_t size)
{
    const size_t total = desc.size > 0 ? static_cast<size_t>(desc.size) : 0;
    if (offset > total)
        return nullptr;
    // Size 0 means up to the end, and a longer request is cut: offset 60 with size 80 in a 100
    // byte buffer gives 40. The offset test above keeps the subtraction from wrapping.
    if (size == 0 || size > total - offset)
        size = total - offset;
    m_WriteOffset = offset;
    m_WriteSize = size;
    m_WriteMapped = false;
    if (GetGraphicsCaps().gl.hasBufferMapRange)
    {
        void* mapped = nullptr;
        if (desc.usage == 1)
        {
            EnsureDataBuffer(offset + size);
            if (m_Data != nullptr)
                mapped = m_Data->Map(offset, size, kMapWholeBuffer);
        }
        else if (desc.usage == 2)
        {
            // Only a write at offset 0 may switch buffers; later offsets add to the same one. The
            // mapping is unsynchronized, so the caller must not rewrite ranges the GPU may still
            // be reading.
            if (offset == 0 || m_Data == nullptr)
                EnsureDataBuffer(total);
            if (m_Data != nullptr)
                mapped = m_Data->Map(offset, size, kMapRange);
        }
        else
        {
            return nullptr;
        }
        m_WriteMapped = mapped != nullptr;
        return mapped;
    }
    if (m_Staging.size() < total)
        m_Staging.resize(total);
    return m_Staging.data() + offset;
}

void BufferGLES::EndWrite(size_t bytes)
{
    bytes = std::min(bytes, m_WriteSize);
    if (m_WriteMapped)
    {
        // The flush offset is relative to the mapped range, hence 0 and not m_WriteOffset.
        m_Data->FlushMappedRange(0, bytes);
        m_Data->Unmap();
        m_WriteMapped = false;
        return;
    }
    if (m_Staging.size() < m_WriteOffset + bytes)
        return;
    EnsureDataBuffer(m_WriteOffset + bytes);
    if (m_Data != nullptr && bytes > 0)
        m_Data->Upload(m_WriteOffset, bytes, m_Staging.data() + m_WriteOffset);
    if (desc.usage == 0)
        std::vector<uint8_t>().swap(m_Staging);
}

void BufferGLES::RecordRender()
{
    if (m_Data != nullptr)
        m_Data->RecordRender();
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDecl(const VertexChannelsInfo& layout)
{
    VertexDeclarationGLES* declaration = ORVEX_NEW_ALIGNED(VertexDeclarationGLES, kMemGfxDevice, 16);
    declaration->layout = layout;
    declaration->channelMask = layout.GetChannelMask();
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

void VertexDeclarationCacheGLES::DestroyVertexDecl(VertexDeclaration* declaration)
{
    // The cast undoes the one in CreateVertexDecl, so the pointer must come from there.
    ORVEX_DELETE(reinterpret_cast<VertexDeclarationGLES*>(declaration), kMemGfxDevice);
}
