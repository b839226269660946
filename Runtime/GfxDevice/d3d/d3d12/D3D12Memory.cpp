/*
 * Supplies GPU memory and descriptors from a few simple allocators. Upload memory and RTV or DSV
 * descriptors are handed out by advancing a counter and come back together when it is reset,
 * whereas view descriptors are freed one by one through a stack of indices in each chunk. The null
 * descriptors are ordinary users of the view-descriptor allocator. Failed creation is mostly
 * logged and leaves an empty object or a null result, so callers test IsValid, the CPU address or
 * the chunk pointer before use. The remaining functions fill D3D12 descriptions and answer
 * questions about heaps, tiling and vertex layout.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/VertexData.h"

namespace d3d12backend
{
namespace
{
// The largest chunk whose indices, 0 to 255, still fit the bytes of freeStack. It must also stay a
// multiple of 32, because inUse holds one bit per index in 32-bit words.
constexpr uint32_t kViewChunkSize = 256;
constexpr uint32_t kSrvDimensionBuffer = 1;
constexpr uint32_t kSrvDimensionTexture2D = 4;
constexpr uint32_t kUavDimensionBuffer = 1;
constexpr uint32_t kDefaultComponentMapping = 0x1688;
constexpr uint32_t kFormatR8G8B8A8Unorm = 28;
constexpr uint32_t kFormatR8G8B8A8Uint = 30;
// D3D12 accepts an explicit CPU page property and memory pool only with a CUSTOM heap, so these
// three values are used together.
constexpr uint32_t kHeapTypeCustom = 4;
constexpr uint32_t kCpuPageNotAvailable = 1;
constexpr uint32_t kMemoryPoolL0 = 1;

d3d12::DescriptorHeap* MakeHeap(d3d12::Device* device, uint32_t type, uint32_t count, uint32_t flags)
{
    if (device == nullptr)
        return nullptr;
    const d3d12::DescriptorHeapDesc desc = {type, count, flags, 0};
    void* out = nullptr;
    const d3d12::HResult hr = device->CreateDescriptorHeap(&desc, d3d12::kIidDescriptorHeap, &out);
    if (!d3d12::Succeeded(hr))
    {
        ConsolePrintf("d3d12: could not create a descriptor heap [%x]\n", static_cast<uint32_t>(hr));
        return nullptr;
    }
    return static_cast<d3d12::DescriptorHeap*>(out);
}
} // namespace

// --- Upload buffers ------------------------------------------------------------

UploadBuffer::UploadBuffer(d3d12::Device* device, uint32_t size) : m_Size(size)
{
    if (device == nullptr)
        return;
    const d3d12::HeapProperties heap = {d3d12::kHeapTypeUpload, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1,
                                        1};
    const d3d12::ResourceDesc desc = BufferResourceDesc(size, 0, 0);
    void* out = nullptr;
    const d3d12::HResult hr = device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &desc,
                                                              d3d12::kStateGenericRead, nullptr, d3d12::kIidResource,
                                                              &out);
    if (!d3d12::Succeeded(hr) || out == nullptr)
    {
        ConsolePrintf("d3d12: could not create an upload buffer [%x]\n", static_cast<uint32_t>(hr));
        return;
    }
    // Stored before Map, so that the destructor releases the resource even when mapping fails and
    // m_Cpu stays null.
    m_Resource = static_cast<d3d12::Resource*>(out);
    void* cpu = nullptr;
    if (!d3d12::Succeeded(m_Resource->Map(0, nullptr, &cpu)))
        return;
    m_Cpu = static_cast<uint8_t*>(cpu);
    m_Gpu = m_Resource->GetGPUVirtualAddress();
}

UploadBuffer::~UploadBuffer()
{
    // A null m_Cpu means that Map never succeeded, and then there is no mapping to undo. Nothing
    // here waits for the GPU, so its work on the buffer has to be finished.
    if (m_Resource != nullptr && m_Cpu != nullptr)
        m_Resource->Unmap(0, nullptr);
    d3d12::ReleaseAndNull(m_Resource);
}

UploadAllocation UploadBuffer::Allocate(uint32_t size, uint32_t alignment)
{
    UploadAllocation result;
    if (m_Cpu == nullptr)
        return result;
    // Computed in 64 bits so that neither the rounding nor position + size can wrap before the
    // comparison with m_Size. With m_Used 100 and alignment 256, (100 + 255) & ~255 gives 256.
    const uint64_t position =
        alignment == 0 ? m_Used : (static_cast<uint64_t>(m_Used) + alignment - 1) & ~uint64_t(alignment - 1);
    if (m_Size < position + size)
        return result;
    m_Used = static_cast<uint32_t>(position + size);
    result.cpuAddress = m_Cpu + position;
    result.gpuAddress = m_Gpu + position;
    result.resource = m_Resource;
    result.offset = position;
    return result;
}

// --- RTV and DSV blocks --------------------------------------------------------

DescriptorBlock::DescriptorBlock(d3d12::Device* device, uint32_t heapType)
    : m_Capacity(heapType == d3d12::kDescriptorHeapRtv ? 512 : 128)
{
    // Created without the shader-visible flag. When it fails, m_Increment and m_Start keep their
    // zeros and IsValid reports false.
    m_Heap = MakeHeap(device, heapType, m_Capacity, d3d12::kDescriptorHeapFlagNone);
    if (m_Heap == nullptr)
        return;
    m_Increment = device->GetDescriptorHandleIncrementSize(heapType);
    m_Start = m_Heap->GetCPUDescriptorHandleForHeapStart().ptr;
}

DescriptorBlock::~DescriptorBlock()
{
    d3d12::ReleaseAndNull(m_Heap);
}

// Takes no account of the capacity, so the caller compares `count` with GetFree first. With 3
// descriptors used and an increment of 32, the handle is m_Start + 96 and the next call starts
// after `count` more.
d3d12::CpuDescriptorHandle DescriptorBlock::Take(uint32_t count)
{
    const d3d12::CpuDescriptorHandle handle = {m_Start + static_cast<size_t>(m_Used) * m_Increment};
    m_Used += count;
    return handle;
}

// --- View descriptors ------------------------------------------------------------

struct ViewDescriptorChunk
{
    d3d12::DescriptorHeap* heap;
    size_t start;
    // The first freeCount entries are the free indices; the next one to hand out is at freeCount -
    // 1.
    uint8_t freeStack[kViewChunkSize];
    uint32_t freeCount;
    uint32_t inUse[kViewChunkSize / 32];
};

// Creates no heap yet; the first Allocate does. Without a device the increment is 0, which IndexOf
// and Free test before they divide by it.
ViewDescriptorAllocator::ViewDescriptorAllocator(d3d12::Device* device, uint32_t heapType, uint32_t heapFlags)
    : m_Device(device), m_Type(heapType), m_Flags(heapFlags),
      m_Increment(device != nullptr ? device->GetDescriptorHandleIncrementSize(heapType) : 0)
{
}

ViewDescriptorAllocator::~ViewDescriptorAllocator()
{
    for (ViewDescriptorChunk* chunk : m_Chunks)
    {
        d3d12::ReleaseAndNull(chunk->heap);
        ORVEX_DELETE(chunk, kMemGfxDevice);
    }
}

ViewDescriptor ViewDescriptorAllocator::Allocate()
{
    ViewDescriptor result;
    // The chunk used last, kept only while it has free entries, which spares the scan. Free never
    // takes entries away, so a remembered chunk cannot be empty here.
    ViewDescriptorChunk* chunk = m_Remembered;
    if (chunk == nullptr)
    {
        for (ViewDescriptorChunk* candidate : m_Chunks)
            if (candidate->freeCount != 0)
            {
                chunk = candidate;
                break;
            }
        if (chunk == nullptr)
        {
            // The heap comes first, so a failure returns before a chunk exists that would have to
            // be undone.
            d3d12::DescriptorHeap* heap = MakeHeap(m_Device, m_Type, kViewChunkSize, m_Flags);
            if (heap == nullptr)
                return result;
            chunk = ORVEX_NEW(ViewDescriptorChunk, kMemGfxDevice);
            chunk->heap = heap;
            chunk->start = heap->GetCPUDescriptorHandleForHeapStart().ptr;
            // Filled in descending order because the stack is popped from its end: freeStack[255]
            // is 0, so a new chunk hands out 0, 1, 2 and so on.
            for (uint32_t i = 0; i < kViewChunkSize; ++i)
                chunk->freeStack[i] = static_cast<uint8_t>(kViewChunkSize - 1 - i);
            chunk->freeCount = kViewChunkSize;
            std::memset(chunk->inUse, 0, sizeof chunk->inUse);
            m_Chunks.push_back(chunk);
        }
    }
    const uint32_t index = chunk->freeStack[--chunk->freeCount];
    // Index 37, for example, is bit 5 of word 1. Free relies on this bit to tell a live descriptor
    // from one already returned.
    chunk->inUse[index / 32] |= 1u << (index % 32);
    m_Remembered = chunk->freeCount != 0 ? chunk : nullptr;
    result.handle = {chunk->start + static_cast<size_t>(index) * m_Increment};
    result.chunk = chunk;
    return result;
}

uint32_t ViewDescriptorAllocator::IndexOf(const ViewDescriptor& descriptor) const
{
    if (descriptor.chunk == nullptr || m_Increment == 0)
        return ~0u;
    return static_cast<uint32_t>((descriptor.handle.ptr - descriptor.chunk->start) / m_Increment);
}

// Puts the index back on its chunk's stack, where it can be reused at once, without waiting for a
// fence. m_Remembered is left alone; a full chunk that regains an entry is found again by the scan
// in Allocate.
bool ViewDescriptorAllocator::Free(ViewDescriptor& descriptor)
{
    ViewDescriptorChunk* chunk = descriptor.chunk;
    if (chunk == nullptr)
        return false;
    // Wraps to a huge value when the handle lies below the chunk, which is why `inside` compares
    // the addresses first. With an increment of 32, offset 40 is refused as no multiple, and
    // offset 8192 as index 256.
    const size_t offset = descriptor.handle.ptr - chunk->start;
    const bool inside = descriptor.handle.ptr >= chunk->start && m_Increment != 0 && offset % m_Increment == 0 &&
                        offset / m_Increment < kViewChunkSize;
    const uint32_t index = inside ? static_cast<uint32_t>(offset / m_Increment) : 0;
    if (!inside || (chunk->inUse[index / 32] & (1u << (index % 32))) == 0)
    {
        ORVEX_ERROR("d3d12: a view descriptor freed %s is refused.", inside ? "twice" : "outside its heap");
        return false;
    }
    chunk->inUse[index / 32] &= ~(1u << (index % 32));
    // The bit was set, so at least one index was missing from the stack and this push stays within
    // its 256 entries.
    chunk->freeStack[chunk->freeCount++] = static_cast<uint8_t>(index);
    // Emptying the caller's descriptor makes a second Free of the same variable return false
    // quietly at the chunk test.
    descriptor = ViewDescriptor();
    return true;
}

// Overwrites `out` without freeing what it held, so earlier descriptors go through
// FreeNullDescriptors first.
void CreateNullDescriptors(d3d12::Device* device, ViewDescriptorAllocator& allocator, NullDescriptors& out)
{
    out = NullDescriptors();
    if (device == nullptr)
        return;
    out.constantBuffer = allocator.Allocate();
    const d3d12::ConstantBufferViewDesc cbv = {0, 0};
    device->CreateConstantBufferView(&cbv, out.constantBuffer.handle);

    d3d12::ShaderResourceViewDesc srv;
    std::memset(&srv, 0, sizeof srv);
    // With a null resource D3D12 has nothing to derive the view from, so format and dimension must
    // be given. The component mapping is set too, since the zero left by memset is not the
    // identity mapping.
    srv.format = kFormatR8G8B8A8Uint;
    srv.viewDimension = kSrvDimensionTexture2D;
    srv.shader4ComponentMapping = kDefaultComponentMapping;
    out.texture = allocator.Allocate();
    device->CreateShaderResourceView(nullptr, &srv, out.texture.handle);
    srv.viewDimension = kSrvDimensionBuffer;
    out.buffer = allocator.Allocate();
    device->CreateShaderResourceView(nullptr, &srv, out.buffer.handle);

    d3d12::UnorderedAccessViewDesc uav;
    std::memset(&uav, 0, sizeof uav);
    uav.format = kFormatR8G8B8A8Unorm;
    uav.viewDimension = kUavDimensionBuffer;
    out.unorderedAccess = allocator.Allocate();
    device->CreateUnorderedAccessView(nullptr, nullptr, &uav, out.unorderedAccess.handle);
}

void FreeNullDescriptors(ViewDescriptorAllocator& allocator, NullDescriptors& descriptors)
{
    // Free empties each descriptor, so calling this twice, or after a partly failed creation,
    // skips the empty ones.
    for (ViewDescriptor* d : {&descriptors.constantBuffer, &descriptors.texture, &descriptors.buffer,
                              &descriptors.unorderedAccess})
        if (d->chunk != nullptr)
            allocator.Free(*d);
}

// --- Heap placement ----------------------------------------------------------------

d3d12::HeapProperties ChooseDefaultHeap(const d3d12::ResourceDesc& desc, uint32_t heapType, d3d12::Device* device,
                                        d3d11::DxgiAdapter3* adapter, uint64_t headroom)
{
    const d3d12::HeapProperties plain = {heapType, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1, 1};
    if (heapType != d3d12::kHeapTypeDefault || device == nullptr || adapter == nullptr)
        return plain;
    d3d11::VideoMemoryInfo memory;
    if (!d3d11::Succeeded(adapter->QueryVideoMemoryInfo(0, d3d11::kMemorySegmentGroupLocal, &memory)))
        return plain;
    // Asks the device for the real allocation size, which includes padding and alignment that the
    // description alone doesn't show.
    const d3d12::ResourceAllocationInfo info = device->GetResourceAllocationInfo(0, 1, &desc);
    // With a budget of 4096 MB, 3900 in use, a headroom of 128 and a resource of 100, the sum of
    // 4128 exceeds the budget and the custom heap is chosen. An exact fit stays in the default
    // heap. The query reserves nothing, so the answer holds only for this moment.
    if (memory.budget < headroom + info.sizeInBytes + memory.currentUsage)
        return {kHeapTypeCustom, kCpuPageNotAvailable, kMemoryPoolL0, 0, 0};
    return plain;
}

d3d12::ResourceDesc BufferResourceDesc(uint64_t width, uint32_t flags, uint64_t alignment)
{
    d3d12::ResourceDesc desc;
    std::memset(&desc, 0, sizeof desc);
    // The format stays at zero, DXGI's unknown format, which D3D12 requires for buffers along with
    // the row-major layout and a height, depth and mip count of 1.
    desc.dimension = d3d12::kDimensionBuffer;
    desc.alignment = alignment;
    desc.width = width;
    desc.height = 1;
    desc.depthOrArraySize = 1;
    desc.mipLevels = 1;
    desc.sampleDesc = {1, 0};
    desc.layout = d3d12::kLayoutRowMajor;
    desc.flags = flags;
    return desc;
}

d3d12::ResourceDesc Texture2DResourceDesc(uint32_t format, uint64_t width, uint32_t height, uint16_t arraySize,
                                          uint16_t mipCount, uint32_t sampleCount, uint32_t sampleQuality,
                                          uint32_t layout, uint32_t flags, uint64_t alignment)
{
    d3d12::ResourceDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dimension = d3d12::kDimensionTexture2D;
    desc.alignment = alignment;
    desc.width = width;
    desc.height = height;
    desc.depthOrArraySize = arraySize;
    desc.mipLevels = mipCount;
    desc.format = format;
    desc.sampleDesc = {sampleCount, sampleQuality};
    desc.layout = layout;
    desc.flags = flags;
    return desc;
}

bool IsTiledTextureSupported(const d3d12::ResourceDesc& desc, const GraphicsCaps& caps, d3d12::Device* device)
{
    constexpr uint32_t kFormatSupport2Tiled = 0x400;
    if (caps.supportsSparseTextures == 0 || caps.d3d12UnifiedMemory || device == nullptr)
        return false;
    if (desc.dimension != d3d12::kDimensionTexture2D || desc.mipLevels <= 1 || desc.depthOrArraySize >= 2)
        return false;
    // Both input and output: the device reads the format and fills in the two support masks.
    d3d12::FeatureDataFormatSupport support = {desc.format, 0, 0};
    if (!d3d12::Succeeded(device->CheckFeatureSupport(d3d12::kFeatureFormatSupport, &support, sizeof support)))
        return false;
    return (support.support2 & kFormatSupport2Tiled) != 0;
}

// The thread is tested once, at construction; the stored value doesn't change if the object is
// later read on another thread.
MainThreadOnly::MainThreadOnly(uint32_t flag) : value(IsMainThread() ? flag : 0)
{
}

uint32_t BlitVertexLayout(ChannelInfo channels[kVertexChannelCount])
{
    ChannelFormat formats[kVertexChannelCount];
    for (int32_t i = 0; i < kVertexChannelCount; ++i)
        formats[i] = kDefaultChannelFormats[i];
    formats[0].dimension = 3;
    formats[3].dimension = 2;
    // The mask 9 is bits 0 and 3, the same two channels whose dimensions were set above, so the
    // two must be changed together.
    return VertexData::CalculateStreamLayout(9, formats, channels);
}
} // namespace d3d12backend
