#pragma once

// Memory services beside the paged allocators: 1 MiB upload buffers shared
// through the release lists, RTV and DSV descriptor blocks a command list
// fills linearly, the view-descriptor allocator that gives textures,
// buffers and samplers their permanent CPU descriptors, the four null
// descriptors, and the choice of heap for a default-heap resource under
// the local video-memory budget.
//
// The view-descriptor allocator keeps chunks of 256 descriptors, each with
// a stack of free indices as bytes and one bit per index: a handle outside
// every chunk, or one freed twice, is refused with an error instead of
// overrunning the stack.
//
// Threading: upload buffers and descriptor blocks belong to the list that
// took them (the pools are lock-free stacks); the view-descriptor allocator
// and the null descriptors on the thread that owns the device.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Interfaces.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PageAllocators.h"

struct GraphicsCaps;

namespace d3d12backend
{
constexpr uint32_t kUploadBufferSize = 1048576;

class UploadBuffer
{
public:
    // A mapped upload buffer of `size` bytes; IsValid false after a failure.
    UploadBuffer(d3d12::Device* device, uint32_t size);
    ~UploadBuffer();
    UploadBuffer(const UploadBuffer&) = delete;
    UploadBuffer& operator=(const UploadBuffer&) = delete;

    bool IsValid() const { return m_Cpu != nullptr; }
    // `alignment` a power of two (0: none); a null CPU address when the
    // request does not fit (the buffer unchanged).
    UploadAllocation Allocate(uint32_t size, uint32_t alignment);
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetUsed() const { return m_Used; }
    void ResetUsed() { m_Used = 0; }
    d3d12::Resource* GetResource() const { return m_Resource; }

private:
    uint32_t m_Size;
    uint32_t m_Used = 0;
    d3d12::Resource* m_Resource = nullptr;
    uint64_t m_Gpu = 0;
    uint8_t* m_Cpu = nullptr;
};

// An RTV (512 descriptors) or DSV (128) heap handed out linearly.
class DescriptorBlock
{
public:
    DescriptorBlock(d3d12::Device* device, uint32_t heapType);
    virtual ~DescriptorBlock();
    DescriptorBlock(const DescriptorBlock&) = delete;
    DescriptorBlock& operator=(const DescriptorBlock&) = delete;

    virtual void Reset() { m_Used = 0; }
    bool IsValid() const { return m_Heap != nullptr; }
    uint32_t GetFree() const { return m_Capacity - m_Used; }
    uint32_t GetUsed() const { return m_Used; }
    uint32_t GetCapacity() const { return m_Capacity; }
    // `count` descriptors: the handle of the first.
    d3d12::CpuDescriptorHandle Take(uint32_t count);

private:
    d3d12::DescriptorHeap* m_Heap = nullptr;
    uint32_t m_Increment = 0;
    size_t m_Start = 0;
    uint32_t m_Used = 0;
    uint32_t m_Capacity;
};

struct ViewDescriptorChunk;

struct ViewDescriptor
{
    d3d12::CpuDescriptorHandle handle = {0};
    ViewDescriptorChunk* chunk = nullptr;
};

class ViewDescriptorAllocator
{
public:
    ViewDescriptorAllocator(d3d12::Device* device, uint32_t heapType, uint32_t heapFlags);
    ~ViewDescriptorAllocator();
    ViewDescriptorAllocator(const ViewDescriptorAllocator&) = delete;
    ViewDescriptorAllocator& operator=(const ViewDescriptorAllocator&) = delete;

    // A null handle after a failed heap creation.
    ViewDescriptor Allocate();
    // False (with an error) for a handle outside its chunk or already free.
    bool Free(ViewDescriptor& descriptor);
    size_t GetChunkCount() const { return m_Chunks.size(); }
    // The index of a descriptor in its chunk.
    uint32_t IndexOf(const ViewDescriptor& descriptor) const;

private:
    d3d12::Device* m_Device;
    uint32_t m_Type;
    uint32_t m_Flags;
    uint32_t m_Increment;
    std::vector<ViewDescriptorChunk*> m_Chunks;
    ViewDescriptorChunk* m_Remembered = nullptr;
};

// The four null descriptors, each in a view descriptor of `allocator`.
struct NullDescriptors
{
    ViewDescriptor constantBuffer;
    ViewDescriptor texture;
    ViewDescriptor buffer;
    ViewDescriptor unorderedAccess;
};
void CreateNullDescriptors(d3d12::Device* device, ViewDescriptorAllocator& allocator, NullDescriptors& out);
void FreeNullDescriptors(ViewDescriptorAllocator& allocator, NullDescriptors& descriptors);

// The heap for a new resource: DEFAULT goes to system memory (CUSTOM, page
// NOT_AVAILABLE, pool L0) when the local budget has no room for it with
// `headroom`.
d3d12::HeapProperties ChooseDefaultHeap(const d3d12::ResourceDesc& desc, uint32_t heapType, d3d12::Device* device,
                                        d3d11::DxgiAdapter3* adapter, uint64_t headroom);
d3d12::ResourceDesc BufferResourceDesc(uint64_t width, uint32_t flags, uint64_t alignment);
d3d12::ResourceDesc Texture2DResourceDesc(uint32_t format, uint64_t width, uint32_t height, uint16_t arraySize,
                                          uint16_t mipCount, uint32_t sampleCount, uint32_t sampleQuality,
                                          uint32_t layout, uint32_t flags, uint64_t alignment);
// True for a two-dimensional texture of several mips and one slice whose
// format the device can tile, on a device with sparse textures and no
// unified memory.
bool IsTiledTextureSupported(const d3d12::ResourceDesc& desc, const GraphicsCaps& caps, d3d12::Device* device);

// A resource flag kept only on the engine's main thread.
struct MainThreadOnly
{
    explicit MainThreadOnly(uint32_t flag);
    uint32_t value;
};

// The blit's vertex stream: position (3 components) and the first texture
// coordinates (2), the other formats the engine's defaults; the stride.
uint32_t BlitVertexLayout(ChannelInfo channels[kVertexChannelCount]);
} // namespace d3d12backend
