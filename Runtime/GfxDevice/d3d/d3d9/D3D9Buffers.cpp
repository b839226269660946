// Vertex and index buffers: created in the pool their mode asks for, locked
// with the mode's flags, and drawn from by ranges.

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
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

bool IsDynamic(int32_t mode)
{
    return mode == kModeDynamic || mode == kModeAppend;
}

// Primitive type and count of a range's topology for n indices or vertices.
void Primitives(int32_t topology, uint32_t n, uint32_t& type, uint32_t& count)
{
    switch (topology)
    {
    case 0:
        type = d3d9::kPrimTriangleList, count = n / 3;
        break;
    case 1:
        type = d3d9::kPrimTriangleStrip, count = n >= 2 ? n - 2 : 0;
        break;
    case 2:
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
} // namespace

uint32_t GetD3D9BufferLockFlags(int32_t mode, size_t offset)
{
    if (mode == kModeDynamic)
        return d3d9::kLockDiscard;
    if (mode == kModeAppend)
        return offset != 0 ? d3d9::kLockNoOverwrite : d3d9::kLockDiscard;
    return 0;
}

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

void GfxDeviceD3D9::UpdateBuffer(GfxBuffer* object, const void* data, uint32_t)
{
    GfxBufferD3D9* buffer = static_cast<GfxBufferD3D9*>(object);
    if (buffer == nullptr || buffer->native == nullptr || data == nullptr)
        return;
    void* mapped = nullptr;
    if (!d3d9::Succeeded(buffer->native->Lock(0, 0, &mapped, GetD3D9BufferLockFlags(buffer->desc.usage, 0))) ||
        mapped == nullptr)
        return;
    std::memcpy(mapped, data, static_cast<size_t>(buffer->desc.size));
    buffer->native->Unlock();
}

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

void GfxDeviceD3D9::DrawBuffers(GfxBuffer* indexObject, const VertexStreamSource* streams, int32_t streamCount,
                                const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration*, ChannelAssigns)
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
    if (indexBuffer != nullptr && indexBuffer->native == nullptr)
        return;
    BeforeDrawCall();
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const DrawBufferRange& range = ranges[r];
        uint32_t type = 0;
        uint32_t count = 0;
        if (indexBuffer != nullptr)
        {
            device->SetIndices(static_cast<d3d9::IndexBuffer*>(indexBuffer->native));
            Primitives(range.topology, range.indexCount, type, count);
            device->DrawIndexedPrimitive(type, static_cast<int32_t>(range.baseVertex), range.firstVertex,
                                         range.vertexCount, range.firstIndexByte / 2, count);
        }
        else
        {
            Primitives(range.topology, range.vertexCount, type, count);
            device->DrawPrimitive(type, range.firstVertex, count);
        }
    }
}
