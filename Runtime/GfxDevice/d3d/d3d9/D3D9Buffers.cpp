// Vertex and index buffers: created in the pool their mode asks for, locked
// with the mode's flags, and drawn from by ranges; the vertex declarations
// of channel layouts.

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/d3d/D3DSharedDevice.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"

namespace
{
enum : int32_t
{
    kTargetVertex = 1,
    kTargetIndex = 2,
    kModeDynamic = 1,
    kModeAppend = 2,
};

// Decides usage and pool in CreateBuffer. GetD3D9BufferLockFlags returns discard or no-overwrite
// for the same two modes, because Direct3D 9 accepts those flags on dynamic buffers only, so a new
// dynamic mode has to be added in both places.
bool IsDynamic(int32_t mode)
{
    return mode == kModeDynamic || mode == kModeAppend;
}

// Primitive type and count of a range's topology for n indices or vertices.
void Primitives(int32_t topology, uint32_t n, uint32_t& type, uint32_t& count)
{
    // Integer division drops a rest, so 7 indices of topology 0 give 2 triangles. The strip cases
    // test n first because it is unsigned: 1 - 2 would wrap to a huge count.
    switch (topology)
    {
    case 0:
        type = d3d9::kPrimTriangleList, count = n / 3;
        break;
    case 1:
        type = d3d9::kPrimTriangleStrip, count = n >= 2 ? n - 2 : 0;
        break;
    case 2:
        // Two triangles for every four entries. Dividing first drops an incomplete group: 10 gives
        // 4, not 5.
        type = d3d9::kPrimTriangleList, count = n / 4 * 2;
        break;
    case 3:
        type = d3d9::kPrimLineList, count = n / 2;
        break;
    case 4:
        type = d3d9::kPrimLineStrip, count = n >= 1 ? n - 1 : 0;
        break;
    case 5:
        type = d3d9::kPrimPointList, count = n;
        break;
    default:
        type = d3d9::kPrimTriangleList, count = 0;
        break;
    }
}
// Usage and usage index of each channel, in channel order.
const uint8_t kChannelUsages[kVertexChannelCount][2] = {
    {d3d9::kDeclUsagePosition, 0}, {d3d9::kDeclUsageNormal, 0},   {d3d9::kDeclUsageColor, 0},
    {d3d9::kDeclUsageTexCoord, 0}, {d3d9::kDeclUsageTexCoord, 1}, {d3d9::kDeclUsageTexCoord, 2},
    {d3d9::kDeclUsageTexCoord, 3}, {d3d9::kDeclUsageTangent, 0},
};

// Relies on the float types following one another in the API, so 3 floats become kDeclTypeFloat1 +
// 2. Half floats are taken in twos or fours, and a color ignores the dimension. Other combinations
// yield the unused type, and the caller still writes that into its element list.
uint8_t ElementType(const ChannelInfo& channel)
{
    if (channel.format == kVertexFormatFloat && channel.dimension >= 1 && channel.dimension <= 4)
        return static_cast<uint8_t>(d3d9::kDeclTypeFloat1 + channel.dimension - 1);
    if (channel.format == kVertexFormatFloat16 && channel.dimension == 2)
        return d3d9::kDeclTypeFloat16x2;
    if (channel.format == kVertexFormatFloat16 && channel.dimension == 4)
        return d3d9::kDeclTypeFloat16x4;
    if (channel.format == kVertexFormatColor)
        return d3d9::kDeclTypeColor;
    return d3d9::kDeclTypeUnused;
}
} // namespace

// Walks the channels once per stream, so the elements come out grouped by stream and, inside one,
// in channel order. With position and color in stream 0 and normal in stream 1, the list is
// position, color, normal, end. A channel of dimension 0 counts as absent, and one with a stream
// number of 4 or more is left out.
std::vector<d3d9::VertexElement> GetD3D9VertexElements(const VertexChannelsInfo& layout)
{
    std::vector<d3d9::VertexElement> elements;
    for (uint8_t stream = 0; stream < 4; ++stream)
    {
        for (uint32_t c = 0; c < kVertexChannelCount; ++c)
        {
            const ChannelInfo& channel = layout.channels[c];
            if (channel.stream == stream && channel.dimension != 0)
                elements.push_back({stream, channel.offset, ElementType(channel), d3d9::kDeclMethodDefault,
                                    kChannelUsages[c][0], kChannelUsages[c][1]});
        }
    }
    // CreateVertexDeclaration receives no count and reads up to this end marker, so it has to come
    // last.
    elements.push_back({d3d9::kDeclStreamEnd, 0, d3d9::kDeclTypeUnused, 0, 0, 0});
    return elements;
}

VertexDeclarationCacheD3D9::~VertexDeclarationCacheD3D9()
{
    Clear();
}

// The wrapper comes back even when there is no device or the call fails, so a non-null result does
// not prove that a native declaration exists.
VertexDeclaration* VertexDeclarationCacheD3D9::CreateVertexDecl(const VertexChannelsInfo& layout)
{
    VertexDeclarationD3D9* declaration = ORVEX_NEW(VertexDeclarationD3D9, kMemGfxDevice);
    d3d9::Device* device = GetD3D9Globals().device;
    if (device != nullptr)
        device->CreateVertexDeclaration(GetD3D9VertexElements(layout).data(), &declaration->native);
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

void VertexDeclarationCacheD3D9::DestroyVertexDecl(VertexDeclaration* declaration)
{
    VertexDeclarationD3D9* own = reinterpret_cast<VertexDeclarationD3D9*>(declaration);
    if (own == nullptr)
        return;
    d3d9::ReleaseAndNull(own->native);
    ORVEX_DELETE(own, kMemGfxDevice);
}

DynamicGeometryBuffer* GfxDeviceD3D9::CreateDynamicGeometryBuffer()
{
    return CreateD3DDynamicGeometryBuffer(*this, m_MemoryLabel);
}

VertexDeclaration* GfxDeviceD3D9::GetVertexDeclaration(const VertexChannelsInfo& layout)
{
    return m_VertexDeclarations.GetVertexDecl(layout);
}

// Discard hands out fresh memory while the GPU may still read the old; no-overwrite promises to
// leave data in use alone, so neither has to wait. Append writes at offsets 0, 256 and 512 give
// discard, no-overwrite, no-overwrite, and going back to 0 starts a new round. Other modes lock
// without flags and may wait for the GPU.
uint32_t GetD3D9BufferLockFlags(int32_t mode, size_t offset)
{
    if (mode == kModeDynamic)
        return d3d9::kLockDiscard;
    if (mode == kModeAppend)
        return offset != 0 ? d3d9::kLockNoOverwrite : d3d9::kLockDiscard;
    return 0;
}

// Returns null only for a wrong target. If there is no device or the native creation fails, the
// object is still registered and returned, and the update, write and draw methods test for a null
// native buffer.
GfxBuffer* GfxDeviceD3D9::CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t)
{
    if (desc.target != kTargetVertex && desc.target != kTargetIndex)
    {
        ORVEX_ERROR("D3D9 only supports vertex and index buffers, got buffer type %i", desc.target);
        return nullptr;
    }
    GfxBufferD3D9* buffer = ORVEX_NEW(GfxBufferD3D9, kMemGfxDevice);
    buffer->desc = desc;
    d3d9::Device* device = GetD3D9Globals().device;
    const uint32_t usage = IsDynamic(desc.usage) ? d3d9::kUsageDynamic | d3d9::kUsageWriteOnly : 0;
    // Direct3D 9 does not allow dynamic usage in the managed pool, so both choices hang on the
    // same test. Default-pool buffers must be released before a device reset; managed ones are
    // restored by the runtime.
    const uint32_t pool = IsDynamic(desc.usage) ? d3d9::kPoolDefault : d3d9::kPoolManaged;
    const uint32_t size = desc.size > 0 ? static_cast<uint32_t>(desc.size) : 0;
    if (device != nullptr)
    {
        if (desc.target == kTargetVertex)
        {
            d3d9::VertexBuffer* native = nullptr;
            const d3d9::HResult result = device->CreateVertexBuffer(size, usage, 0, pool, &native, nullptr);
            if (d3d9::Succeeded(result))
                buffer->native = native;
            else
                ConsolePrintf("D3D9: failed to create vertex buffer of size %d [%s]\n", desc.size,
                              GetD3D9ErrorString(result));
        }
        else
        {
            // Indices are 16 bits wide whatever the description says; DrawBuffers relies on it
            // when it divides a byte offset by 2.
            d3d9::IndexBuffer* native = nullptr;
            const d3d9::HResult result =
                device->CreateIndexBuffer(size, usage, d3d9::kFmtIndex16, pool, &native, nullptr);
            if (d3d9::Succeeded(result))
                buffer->native = native;
            else
                ConsolePrintf("D3D9: failed to create buffer of size %d [%s]\n", desc.size, GetD3D9ErrorString(result));
        }
    }
    if (data != nullptr)
        UpdateBuffer(buffer, data, 0);
    RegisterBuffer(buffer);
    return buffer;
}

// Replaces the whole contents, so data has to hold desc.size bytes. A failed lock returns without
// a message.
void GfxDeviceD3D9::UpdateBuffer(GfxBuffer* object, const void* data, uint32_t)
{
    GfxBufferD3D9* buffer = static_cast<GfxBufferD3D9*>(object);
    if (buffer == nullptr || buffer->native == nullptr || data == nullptr)
        return;
    void* mapped = nullptr;
    // Offset and size 0 lock the entire buffer, and offset 0 makes the append mode discard.
    if (!d3d9::Succeeded(buffer->native->Lock(0, 0, &mapped, GetD3D9BufferLockFlags(buffer->desc.usage, 0))) ||
        mapped == nullptr)
        return;
    std::memcpy(mapped, data, static_cast<size_t>(buffer->desc.size));
    buffer->native->Unlock();
}

// After a non-null result the buffer stays locked, and the pointer is good until EndBufferWrite
// unlocks it. The lock flags follow from the offset, so an append-mode writer has to start each
// round at 0.
void* GfxDeviceD3D9::BeginBufferWrite(GfxBuffer* object, size_t offset, size_t size)
{
    GfxBufferD3D9* buffer = static_cast<GfxBufferD3D9*>(object);
    if (buffer == nullptr || buffer->native == nullptr)
    {
        ConsolePrintf("D3D9: attempt to lock null buffer\n");
        return nullptr;
    }
    void* mapped = nullptr;
    const d3d9::HResult result = buffer->native->Lock(static_cast<uint32_t>(offset), static_cast<uint32_t>(size),
                                                      &mapped, GetD3D9BufferLockFlags(buffer->desc.usage, offset));
    if (!d3d9::Succeeded(result) || mapped == nullptr)
    {
        ConsolePrintf(buffer->desc.target == kTargetVertex ? "D3D9: failed to lock vertex buffer %p of size %i [%s]\n"
                                                           : "D3D9: failed to lock index buffer %p of size %i [%s]\n",
                      static_cast<void*>(buffer->native), buffer->desc.size, GetD3D9ErrorString(result));
        return nullptr;
    }
    // Counted after the lock has succeeded, so failed attempts do not show in the statistics.
    if (m_FrameStats.recording)
    {
        GfxDeviceStats::Counters& counters = m_FrameStats.counters;
        const bool vertex = buffer->desc.target == kTargetVertex;
        ++(vertex ? counters.vertexBufferUploads : counters.indexBufferUploads);
        (vertex ? counters.vertexBufferUploadBytes : counters.indexBufferUploadBytes) += buffer->desc.size;
    }
    return mapped;
}

void GfxDeviceD3D9::EndBufferWrite(GfxBuffer* object, size_t)
{
    GfxBufferD3D9* buffer = static_cast<GfxBufferD3D9*>(object);
    if (buffer == nullptr || buffer->native == nullptr)
        return;
    const d3d9::HResult result = buffer->native->Unlock();
    if (!d3d9::Succeeded(result))
        ConsolePrintf("D3D9: failed to unlock buffer %p of size %i [%s]\n", static_cast<void*>(buffer->native),
                      buffer->desc.size, GetD3D9ErrorString(result));
}

void GfxDeviceD3D9::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    ORVEX_DELETE(static_cast<GfxBufferD3D9*>(buffer), kMemGfxDevice);
}

// Sets the streams, then the declaration, then calls BeforeDrawCall once for all ranges. A missing
// vertex buffer ends the call before anything is drawn, though the streams set up to then stay set
// on the device.
void GfxDeviceD3D9::DrawBuffers(GfxBuffer* indexObject, const VertexStreamSource* streams, int32_t streamCount,
                                const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                ChannelAssigns)
{
    d3d9::Device* device = GetD3D9Globals().device;
    if (device == nullptr)
        return;
    for (int32_t i = 0; i < streamCount; ++i)
    {
        GfxBufferD3D9* buffer = static_cast<GfxBufferD3D9*>(streams[i].buffer);
        if (buffer == nullptr || buffer->native == nullptr)
            return;
        device->SetStreamSource(static_cast<uint32_t>(i), static_cast<d3d9::VertexBuffer*>(buffer->native), 0,
                                streams[i].stride);
    }
    GfxBufferD3D9* indexBuffer = static_cast<GfxBufferD3D9*>(indexObject);
    // A null index object means a draw without indices; an index object that lacks its native
    // buffer must not slip into that path, so the call ends here.
    if (indexBuffer != nullptr && indexBuffer->native == nullptr)
        return;
    const VertexDeclarationD3D9* own = reinterpret_cast<const VertexDeclarationD3D9*>(declaration);
    device->SetVertexDeclaration(own != nullptr ? own->native : nullptr);
    BeforeDrawCall();
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const DrawBufferRange& range = ranges[r];
        uint32_t type = 0;
        uint32_t count = 0;
        if (indexBuffer != nullptr)
        {
            device->SetIndices(static_cast<d3d9::IndexBuffer*>(indexBuffer->native));
            // The primitive count comes from indexCount, while firstVertex and vertexCount
            // describe the vertices the indices may touch. firstIndexByte is a byte offset: 12
            // bytes mean a start at index 6.
            Primitives(range.topology, range.indexCount, type, count);
            device->DrawIndexedPrimitive(type, static_cast<int32_t>(range.baseVertex), range.firstVertex,
                                         range.vertexCount, range.firstIndexByte / 2, count);
        }
        else
        {
            Primitives(range.topology, range.vertexCount, type, count);
            device->DrawPrimitive(type, range.firstVertex, count);
        }
        if (m_FrameStats.recording)
        {
            GfxDeviceStats::Counters& counters = m_FrameStats.counters;
            counters.triangles += static_cast<int32_t>(count);
            counters.primitives += static_cast<int32_t>(count);
            counters.vertices += static_cast<int32_t>(range.vertexCount);
            ++counters.drawCalls;
            // Three ranges in one call count as three draw calls but one batch.
            if (r == 0)
                ++counters.batches;
        }
    }
}
