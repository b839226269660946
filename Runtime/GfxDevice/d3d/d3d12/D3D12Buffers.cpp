/*
 * Creates, writes and releases the device's vertex and index buffers, and builds the input layouts
 * and fallback vertex streams that drawing needs. A buffer's usage mode decides how its data
 * travels: upload-heap buffers are mapped and filled by the CPU, the others are filled by a GPU
 * copy out of upload memory. Mapping may swap the underlying resource when the frame fence shows
 * that the GPU is not done with it, so the resource pointer and GPU address are only current until
 * the next map. Both write paths report to the frame statistics of the calling thread's device.
 * The blit quad is one process-wide pair of such buffers, and its views stay zero until it is
 * created.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Buffers.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11InputLayouts.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Fence.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12UploadRing.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"

namespace d3d12backend
{
namespace
{
// The DXGI formats of the skinning inputs and the 16-bit indices.
enum : uint32_t
{
    kFormatR32G32B32A32Float = 2,
    kFormatR32G32B32A32Sint = 4,
    kFormatR32G32Float = 16,
    kFormatR32G32Sint = 18,
    kFormatR32Sint = 43,
    kIndexFormatR16Uint = 57,
};

// Splits the two write paths: true means the CPU maps the buffer directly, false means
// UpdateBufferContents goes through a CopyContext. Heap choice, initial state and state tracking
// all depend on the same answer, so a new mode has to be sorted here first.
bool IsUploadMode(int32_t mode)
{
    return mode == 1 || mode == 2;
}

// The device of the calling thread (a graphics job's context device on a
// job thread), else the core device.
GfxDeviceD3D12Base* CallingThreadDevice()
{
    // The cast gives null when the thread's current device is missing or is not a Direct3D 12 one;
    // the core device then takes its place. That one can be null too, so callers check the result.
    if (GfxDeviceD3D12Base* device = dynamic_cast<GfxDeviceD3D12Base*>(GetGfxDevicePointer()))
        return device;
    return GetGfxDeviceD3D12();
}
} // namespace

uint32_t BufferResourceFlags(int32_t target, int32_t mode)
{
    uint32_t flags = mode == 3 ? d3d12::kResourceFlagAllowUnorderedAccess : d3d12::kResourceFlagNone;
    if ((target & (kBufferTargetVertex | kBufferTargetIndex)) != 0 || mode == 3)
        flags |= d3d12::kResourceFlagDenyShaderResource;
    return flags;
}

uint32_t BufferInitialState(int32_t mode)
{
    // Resources of the upload heap are created in GENERIC_READ (the device
    // refuses any other state), modes 1 and 2 alike.
    return IsUploadMode(mode) ? d3d12::kStateGenericRead : d3d12::kStateCommon;
}

// For a 256-byte buffer, (0, 0) and (0, 256) both give [0, 256), (0, 32) gives [0, 32) and (64,
// 32) gives [64, 96). A size of 0 means the whole buffer only at offset 0. Nothing is clamped to
// bufferSize, so the caller must keep offset + size within it.
d3d12::Range BufferMapRange(uint32_t offset, uint32_t size, uint32_t bufferSize)
{
    if (offset != 0 || (size != 0 && size != bufferSize))
        return {offset, static_cast<size_t>(offset) + size};
    // Reached only with offset 0 and a size of 0 or bufferSize.
    return {0, bufferSize};
}

// --- BufferD3D12 ------------------------------------------------------------------

BufferD3D12::BufferD3D12(const GfxBufferDesc& description, const void* initialData)
{
    // The description must be stored first, because CreateResource and UpdateBufferContents read
    // size, target and usage from it. The initial data must hold at least desc.size bytes.
    desc = description;
    if (CreateResource() && initialData != nullptr)
        UpdateBufferContents(initialData, true);
}

BufferD3D12::~BufferD3D12()
{
    if (resource == nullptr)
        return;
    // Frames already submitted may still read the resource, so its release is handed on rather
    // than done directly here.
    ReleaseAfterFrameOrNow(resource);
    resource = nullptr;
}

// Also called by MapBufferForWrite to replace a busy resource. It overwrites the resource pointer
// without releasing the old one, so the caller must have handed that off beforehand.
bool BufferD3D12::CreateResource()
{
    d3d12::Device* device = GetD3D12Device();
    // A negative size becomes 0, and a size of 0 takes the failure path below without asking the
    // device for a resource.
    const uint32_t size = static_cast<uint32_t>(desc.size > 0 ? desc.size : 0);
    const d3d12::ResourceDesc resourceDesc = BufferResourceDesc(size, BufferResourceFlags(desc.target, desc.usage), 0);
    const bool upload = IsUploadMode(desc.usage);
    d3d12::HeapProperties heap = {d3d12::kHeapTypeUpload, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1, 1};
    if (!upload)
        heap = ChooseDefaultHeap(resourceDesc, d3d12::kHeapTypeDefault, device, GetDXGIAdapter(),
                                 GetD3D12MemorySettings().budgetHeadroom);
    const uint32_t state = BufferInitialState(desc.usage);
    void* out = nullptr;
    const d3d12::HResult hr = device != nullptr && size != 0
                                  ? device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &resourceDesc, state,
                                                                    nullptr, d3d12::kIidResource, &out)
                                  : d3d12::HResult(0x80004005); // E_FAIL
    if (!d3d12::Succeeded(hr) || out == nullptr)
    {
        ConsolePrintf("d3d12: failed to create a buffer of size %d [0x%X]\n", desc.size, static_cast<uint32_t>(hr));
        // Null resource and zero address mark the failed state; mapping, unmapping, updating and
        // destruction all test the pointer before using it.
        resource = nullptr;
        gpuAddress = 0;
        return false;
    }
    resource = static_cast<d3d12::Resource*>(out);
    char name[48];
    std::snprintf(name, sizeof name, "Buffer-%i-%i", desc.target, desc.size);
    SetD3D12ObjectName(resource, name);
    // Each new resource has its own address, so views built from an earlier gpuAddress must be
    // rebuilt after a map that replaced the resource.
    gpuAddress = resource->GetGPUVirtualAddress();
    // Copies move DEFAULT buffers between states; the submission path knows
    // where each one is.
    if (!upload)
        if (GfxDeviceD3D12* core = GetGfxDeviceD3D12())
            core->GetSubmissionQueue().SetResourceState(resource, state);
    return true;
}

void* BufferD3D12::MapBufferForWrite(uint32_t offset, uint32_t size)
{
    if (resource == nullptr)
    {
        ConsolePrintf("d3d12: attempting to map a null buffer\n");
        return nullptr;
    }
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    // With lastUse 12 and a completed value of 11 the GPU may still be reading, so the resource is
    // replaced; at a completed value of 12 it is reused in place. A buffer never submitted has
    // lastUse 0 and is never replaced.
    if (core != nullptr && lastUse > core->GetFrameFence().GetCompletedValue())
    {
        // The GPU may still read it: a fresh resource, the contents not kept.
        core->ReleaseAfterFrame(resource);
        resource = nullptr;
        // The new resource has not been used by any submission, so the old fence value must not
        // carry over, or the next map would replace it again for no reason.
        lastUse = 0;
        if (!CreateResource())
            return nullptr;
    }
    const d3d12::Range range = BufferMapRange(offset, size, static_cast<uint32_t>(desc.size));
    // Remembered for Unmap, which passes the same range back as the bytes written. Only one
    // mapping is tracked at a time.
    mappedBegin = static_cast<uint32_t>(range.begin);
    mappedEnd = static_cast<uint32_t>(range.end);
    void* data = nullptr;
    const d3d12::HResult hr = resource->Map(0, &range, &data);
    if (!d3d12::Succeeded(hr) || data == nullptr)
    {
        ConsolePrintf("d3d12: failed to map buffer %p of size %i [0x%X].\n", static_cast<void*>(resource), desc.size,
                      static_cast<uint32_t>(hr));
        mappedBegin = mappedEnd = 0;
        return nullptr;
    }
    // Counted when mapped, whatever the caller then writes: mapping (64, 32) adds 32 bytes,
    // mapping (0, 0) adds the whole buffer size.
    CountBufferUpload(desc.target, mappedEnd - mappedBegin);
    // Map returns the start of the resource whatever range it is given, so the offset is added
    // here.
    return static_cast<uint8_t*>(data) + offset;
}

void BufferD3D12::Unmap()
{
    // A failed map resets the range to empty, so an Unmap after it, or a second one in a row, does
    // nothing.
    if (resource == nullptr || mappedEnd <= mappedBegin)
        return;
    const d3d12::Range range = {mappedBegin, mappedEnd};
    resource->Unmap(0, &range);
    mappedBegin = mappedEnd = 0;
}

// Always reads desc.size bytes from data. They are copied out before the call returns, so the
// caller may free its memory straight away.
void BufferD3D12::UpdateBufferContents(const void* data, bool initial)
{
    if (resource == nullptr || data == nullptr || desc.size <= 0)
        return;
    const uint32_t size = static_cast<uint32_t>(desc.size);
    if (IsUploadMode(desc.usage))
    {
        void* mapped = MapBufferForWrite(0, 0);
        if (mapped == nullptr)
            return;
        std::memcpy(mapped, data, size);
        Unmap();
        return;
    }
    // Initial data on the main thread through the copy queue, other writes
    // through the calling device's list; the buffer ends in its first state.
    CopyContext copy(initial);
    const UploadAllocation upload = copy.Allocate(size, 0);
    if (upload.cpuAddress == nullptr)
        return;
    // Filled before the copy is recorded, since the GPU reads this memory when the copy runs.
    std::memcpy(upload.cpuAddress, data, size);
    copy.CopyBufferRegion(BufferInitialState(desc.usage), resource, 0, upload.resource, upload.offset, size);
    copy.Finish();
    // Counted here because this path does not pass through MapBufferForWrite, which does the
    // counting for upload-heap buffers; counting in both places would double those.
    CountBufferUpload(desc.target, size);
}

void CountBufferUpload(int32_t target, uint64_t bytes)
{
    GfxDeviceD3D12Base* device = CallingThreadDevice();
    if (device == nullptr)
        return;
    GfxDeviceStats& stats = device->GetFrameStats();
    // Counters move only while the device is recording; outside of that an upload leaves no trace.
    if (!stats.recording)
        return;
    // The bits are tested separately, so a buffer with both targets counts once as vertex data and
    // once as index data.
    if ((target & kBufferTargetVertex) != 0)
    {
        stats.counters.vertexBufferUploads += 1;
        stats.counters.vertexBufferUploadBytes += static_cast<int64_t>(bytes);
    }
    if ((target & kBufferTargetIndex) != 0)
    {
        stats.counters.indexBufferUploads += 1;
        stats.counters.indexBufferUploadBytes += static_cast<int64_t>(bytes);
    }
}

// --- The blit quad ------------------------------------------------------------------

namespace
{
BufferD3D12* s_BlitVertices = nullptr;
BufferD3D12* s_BlitIndices = nullptr;
BlitQuadViews s_BlitViews = {};
bool s_BlitMade = false;
} // namespace

bool CreateBlitQuadBuffers()
{
    if (s_BlitMade)
        return s_BlitVertices != nullptr && s_BlitIndices != nullptr;
    // Set before the attempt, so a failed creation is not retried until ReleaseBlitQuadBuffers
    // clears the flag.
    s_BlitMade = true;
    // Five floats per vertex, 20 bytes, in the order bottom left, top left, top right, bottom
    // right. The v coordinate is 0 at the top (y = 1) and 1 at the bottom, matching Direct3D's
    // texture origin. The indices form two clockwise triangles sharing the diagonal from vertex 0
    // to vertex 2.
    const float vertices[20] = {-1, -1, 0, 0, 1, -1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    GfxBufferDesc desc;
    desc.size = sizeof vertices;
    desc.target = kBufferTargetVertex;
    desc.usage = 1;
    desc.stride = 20;
    s_BlitVertices = ORVEX_NEW_ALIGNED(BufferD3D12, kMemGfxDevice, 16, desc, vertices);
    desc.size = sizeof indices;
    desc.target = kBufferTargetIndex;
    desc.stride = 2;
    s_BlitIndices = ORVEX_NEW_ALIGNED(BufferD3D12, kMemGfxDevice, 16, desc, indices);
    // The views hold copies of the addresses, so they stay right only while neither buffer gets a
    // new resource; both are written once, at construction.
    s_BlitViews.vertices = {s_BlitVertices->gpuAddress, sizeof vertices, 20};
    s_BlitViews.indices = {s_BlitIndices->gpuAddress, sizeof indices, kIndexFormatR16Uint};
    return s_BlitVertices->resource != nullptr && s_BlitIndices->resource != nullptr;
}

const BlitQuadViews& GetBlitQuadViews()
{
    return s_BlitViews;
}

// Clearing the flag along with the pointers lets a later CreateBlitQuadBuffers build the quad
// anew. References obtained from GetBlitQuadViews stay valid but then read zeroed views.
void ReleaseBlitQuadBuffers()
{
    ORVEX_DELETE(s_BlitVertices, kMemGfxDevice);
    ORVEX_DELETE(s_BlitIndices, kMemGfxDevice);
    s_BlitVertices = s_BlitIndices = nullptr;
    s_BlitViews = {};
    s_BlitMade = false;
}

// --- Vertex declarations ----------------------------------------------------------

VertexDeclarationD3D12::VertexDeclarationD3D12(const VertexChannelsInfo& layout)
    : m_ChannelMask(layout.GetChannelMask())
{
    // The element table the Direct3D 11 back end shares; the formats are
    // the same DXGI numbers.
    VertexDeclarationD3D11 shared;
    FillVertexDeclarationD3D11(layout, shared);
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        const d3d11::InputElementDesc& from = shared.elements[c];
        const ChannelInfo& channel = layout.channels[c];
        uint32_t format = from.format;
        // Only channels that are present but got no format from the shared table are patched. An
        // absent channel (dimension 0) keeps what the table gave it.
        if (channel.dimension != 0 && format == d3d11::kFormatUnknown)
        {
            // Byte channels of any width read four bytes.
            if (channel.format == kVertexFormatColor)
                format = d3d11::kFormatR8G8B8A8Unorm;
            else if (channel.format == kVertexFormatSNorm8)
                format = d3d11::kFormatR8G8B8A8Snorm;
            else
                ORVEX_ERROR("d3d12: no matching vertex declaration type!");
        }
        m_Elements[c] = {from.semanticName, from.semanticIndex, format, from.inputSlot, from.alignedByteOffset, 0, 0};
    }
}

// The returned pointer refers to storage inside this declaration, so it must not be used after the
// declaration is destroyed.
InputLayoutRef VertexDeclarationD3D12::GetInputLayout(int32_t bonesPerVertex)
{
    if (bonesPerVertex != 1 && bonesPerVertex != 2 && bonesPerVertex != 4)
        return {m_Elements, kVertexChannelCount};
    auto found = m_Skinned.find(bonesPerVertex);
    if (found == m_Skinned.end())
    {
        dynamic_array<d3d12::InputElementDesc> elements(kMemVertexData);
        for (const d3d12::InputElementDesc& element : m_Elements)
            elements.push_back(element);
        if (bonesPerVertex == 1)
            elements.push_back({"BONEINDEX", 0, kFormatR32Sint, 1, 0, 0, 0});
        else if (bonesPerVertex == 2)
        {
            // Offsets follow from the sizes: two float weights take 8 bytes, so the indices start
            // at 8; four take 16, so they start at 16. One bone needs no weight and has its index
            // at 0. The bone stream in slot 1 must be packed the same way.
            elements.push_back({"BLENDWEIGHT", 0, kFormatR32G32Float, 1, 0, 0, 0});
            elements.push_back({"BLENDINDICES", 0, kFormatR32G32Sint, 1, 8, 0, 0});
        }
        else
        {
            elements.push_back({"BLENDWEIGHT", 0, kFormatR32G32B32A32Float, 1, 0, 0, 0});
            elements.push_back({"BLENDINDICES", 0, kFormatR32G32B32A32Sint, 1, 16, 0, 0});
        }
        // Map nodes do not move when others are added, so pointers handed out for one bone count
        // survive the creation of another's layout.
        found = m_Skinned.emplace(bonesPerVertex, std::move(elements)).first;
    }
    return {found->second.data(), static_cast<uint32_t>(found->second.size())};
}

VertexDeclarationD3D12* CreateVertexDeclaration(const VertexChannelsInfo& layout)
{
    return ORVEX_NEW(VertexDeclarationD3D12, kMemGfxDevice, layout);
}

VertexDeclaration* D3D12VertexDeclarationCache::CreateVertexDecl(const VertexChannelsInfo& layout)
{
    // VertexDeclarationD3D12 does not derive from VertexDeclaration, so the cache holds only an
    // opaque handle. It must be cast back, as DestroyVertexDecl does, before use or deletion.
    return reinterpret_cast<VertexDeclaration*>(CreateVertexDeclaration(layout));
}

void D3D12VertexDeclarationCache::DestroyVertexDecl(VertexDeclaration* declaration)
{
    VertexDeclarationD3D12* own = reinterpret_cast<VertexDeclarationD3D12*>(declaration);
    if (own != nullptr)
        ORVEX_DELETE(own, kMemGfxDevice);
}

// --- Default streams -------------------------------------------------------------

int32_t AppendDefaultVertexStreams(GfxDevice& device, uint32_t provided, uint32_t needed, uint32_t vertexCount,
                                   d3d12::VertexBufferView* out, int32_t room)
{
    // With caps bits 1, 2, 3 and 7, needed bits 0, 1 and 3 and provided bit 0, this leaves bits 1
    // and 3, hence up to two views.
    const uint32_t lacking = GetGraphicsCaps().vertexDeclarationChannels & needed & ~provided;
    int32_t written = 0;
    for (uint32_t channel = 0; channel < kVertexChannelCount && written < room; ++channel)
    {
        if ((lacking & (1u << channel)) == 0)
            continue;
        const int32_t kind = channel == kVertexChannelNormal || channel == kVertexChannelTangent ? 1 : 0;
        const DefaultVertexBuffer source = device.GetDefaultVertexBuffer(kind, static_cast<int32_t>(vertexCount));
        // The cast is unchecked: the device passed in must hand out BufferD3D12 objects as its
        // default buffers.
        const BufferD3D12* buffer = static_cast<const BufferD3D12*>(source.buffer);
        if (buffer == nullptr)
            continue;
        out[written++] = {buffer->gpuAddress, vertexCount * source.stride, source.stride};
    }
    return written;
}
} // namespace d3d12backend
