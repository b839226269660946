#pragma once

// Paged GPU memory of the Direct3D 12 device: blocks cut into 32 equal
// pages. A command list takes a whole page, fills it linearly and hands it
// back when it is full or the list is done; a page handed back becomes free
// again only after the frame it was handed back in has completed on the
// GPU. Three allocators serve the process: scratch upload memory (2 MiB
// upload buffers "ScratchBuffer_%d", 64 KiB pages) and two of shader-visible
// descriptors (CBV/SRV/UAV pages of 1024 out of 32768-descriptor sub-blocks
// of shared heaps, sampler pages of 64 out of 2048-descriptor heaps, named
// "DescriptorHeap_%d_%x").
//
// Taking and handing back pages is lock-free (a compare-and-swap on a
// block's free mask); only growing by one block takes the lock, and a
// thread that lost the race waits for the winner and scans the new block.
// The block table has a fixed capacity, so scanning threads never read a
// table that another thread is reallocating; an allocator that is full or
// whose block creation failed answers no page.
//
// The frame ring has four slots of handed-back masks: EndFrame closes the
// current slot with its fence value and frees the pages of every closed
// slot the GPU completed. When all four slots are closed the oldest one is
// folded into the next (its pages then wait for the later value, never for
// an earlier one).
//
// Threading: AcquirePage and ReleasePage on any recording thread; EndFrame,
// Destroy and the allocators' creation on the thread that ends the frame,
// while no other thread records.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Interfaces.h"

namespace d3d12backend
{
struct RootSignatureKey;
class D3D12CommandListBase;

constexpr uint32_t kFramePagesPerBlock = 32;
constexpr uint32_t kFramePageMaxBlocks = 1024;
constexpr uint32_t kFramePageRingSlots = 4;
constexpr uint32_t kScratchBlockSize = 2097152;
constexpr uint32_t kScratchPageSize = 65536;

// Every block record begins with its free mask (bit p: page p is free).
struct FramePageBlock
{
    std::atomic<uint32_t> freeMask{0xFFFFFFFFu};
    virtual ~FramePageBlock() = default;
};

struct FramePageRecord
{
    int32_t block = -1;
    int32_t page = 0;
};

struct ScratchPageRecord : FramePageRecord
{
    uint64_t gpuAddress = 0;
    d3d12::Resource* resource = nullptr;
    uint8_t* cpuAddress = nullptr;
    uint32_t used = 0; // bytes of the page taken: a multiple of 256, at most the page
};

struct DescriptorPageRecord : FramePageRecord
{
    uint32_t heapType = 0;
    d3d12::CpuDescriptorHandle cpuStart = {0};
    uint64_t gpuStart = 0;
    d3d12::DescriptorHeap* heap = nullptr;
    uint32_t used = 0;
    uint32_t increment = 0;
    uint32_t capacity = 0;
    // Counts the pages the record has taken: descriptors written under
    // another count lie in a page the record no longer holds.
    uint32_t taken = 0;

    d3d12::CpuDescriptorHandle CpuHandle(uint32_t k) const
    {
        return {cpuStart.ptr + (static_cast<size_t>(page) * capacity + k) * increment};
    }
    uint64_t GpuHandle(uint32_t k) const { return gpuStart + (static_cast<uint64_t>(page) * capacity + k) * increment; }
};

// The upload memory an allocation gives.
struct UploadAllocation
{
    uint8_t* cpuAddress = nullptr;
    uint64_t gpuAddress = 0;
    d3d12::Resource* resource = nullptr;
    uint64_t offset = 0;
};

class FramePageAllocator
{
public:
    FramePageAllocator();
    virtual ~FramePageAllocator();
    FramePageAllocator(const FramePageAllocator&) = delete;
    FramePageAllocator& operator=(const FramePageAllocator&) = delete;

    // False when no page could be had (the allocator is full or its block
    // creation failed); the record then names no page.
    bool AcquirePage(FramePageRecord& page);
    void ReleasePage(FramePageRecord& page);
    void EndFrame(uint64_t completedValue, uint64_t frameValue);
    // Frees every pending page and every block.
    void Destroy();
    // Grows by one block; false when that failed.
    bool Grow();

    uint32_t GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
    uint32_t GetFreeMask(uint32_t block) const;

protected:
    virtual FramePageBlock* CreateBlock() = 0;
    virtual void DestroyBlock(FramePageBlock* block) = 0;
    virtual void FillPage(FramePageRecord& page, FramePageBlock& block) = 0;

    FramePageBlock* GetBlock(uint32_t index) const { return m_Blocks[index].load(std::memory_order_acquire); }

private:
    bool GrowLocked(uint32_t seenCount);

    Mutex m_GrowLock;
    std::atomic<FramePageBlock*> m_Blocks[kFramePageMaxBlocks];
    std::atomic<uint32_t> m_BlockCount{0};
    struct FrameSlot
    {
        uint64_t fenceValue = 0;
        std::atomic<uint32_t> masks[kFramePageMaxBlocks];
    };
    FrameSlot m_Slots[kFramePageRingSlots];
    uint32_t m_Write = 0;
    uint32_t m_Read = 0;
    uint32_t m_Closed = 0;
    bool m_Started = false;
    bool m_ReportedFull = false;
};

class ScratchPageAllocator : public FramePageAllocator
{
public:
    explicit ScratchPageAllocator(d3d12::Device* device) : m_Device(device) {}
    ~ScratchPageAllocator() override { Destroy(); }

    // Upload memory of `size` bytes at `alignment` (raised to 256, a value
    // that is not a power of two rounded up to one) from the list's page;
    // null addresses when it exceeds a page or no page could be had. A piece
    // at the 256-byte alignment that fits the list's page is placed inline
    // (most of a frame's constants). Answered by value: a caller that keeps
    // the result in registers never sends it through memory.
    UploadAllocation Allocate(ScratchPageRecord& page, uint32_t size, uint32_t alignment)
    {
        if (page.block >= 0 && size <= kScratchPageSize - 256 && alignment <= 256)
        {
            // Every piece is rounded up to 256 bytes and placed at a multiple
            // of 256, so `used` is one as well and never passes the page's end:
            // the next piece starts where the last one ended.
            const uint32_t rounded = (size + 255u) & ~255u;
            const uint32_t at = page.used;
            if (kScratchPageSize - at >= rounded)
            {
                page.used = at + rounded;
                return Place(page, at);
            }
        }
        return AllocateFromNewPage(page, size, alignment);
    }
    // The same; false (and `out` untouched) when no memory was given.
    bool Allocate(ScratchPageRecord& page, uint32_t size, uint32_t alignment, UploadAllocation& out)
    {
        const UploadAllocation given = Allocate(page, size, alignment);
        if (given.cpuAddress == nullptr)
            return false;
        out = given;
        return true;
    }

protected:
    FramePageBlock* CreateBlock() override;
    void DestroyBlock(FramePageBlock* block) override;
    void FillPage(FramePageRecord& page, FramePageBlock& block) override;

private:
    static UploadAllocation Place(const ScratchPageRecord& from, uint32_t at)
    {
        const uint64_t offset = static_cast<uint64_t>(from.page) * kScratchPageSize + at;
        UploadAllocation out;
        out.cpuAddress = from.cpuAddress + offset;
        out.gpuAddress = from.gpuAddress + offset;
        out.resource = from.resource;
        out.offset = offset;
        return out;
    }
    // Every other case: other alignments, whole pages, the list's first page
    // and a page that is full.
    UploadAllocation AllocateFromNewPage(ScratchPageRecord& page, uint32_t size, uint32_t alignment);

    d3d12::Device* m_Device;
    int32_t m_Created = 0;
};

class DescriptorPageAllocator : public FramePageAllocator
{
public:
    DescriptorPageAllocator(d3d12::Device* device, uint32_t heapType);
    ~DescriptorPageAllocator() override;

    uint32_t GetHeapType() const { return m_HeapType; }
    size_t GetSharedHeapCount() const { return m_SharedCount; }
    // Sub-blocks of shared heap `index` and its free-sub-block mask.
    uint32_t GetSharedHeapSubBlocks(size_t index) const { return m_Shared[index].subBlocks; }
    uint32_t GetSharedHeapMask(size_t index) const { return m_Shared[index].freeMask; }

    static uint32_t BlockSize(uint32_t heapType);
    static uint32_t PageCapacity(uint32_t heapType);

protected:
    FramePageBlock* CreateBlock() override;
    void DestroyBlock(FramePageBlock* block) override;
    void FillPage(FramePageRecord& page, FramePageBlock& block) override;

private:
    struct SharedHeap
    {
        d3d12::DescriptorHeap* heap;
        size_t cpuStart;
        uint64_t gpuStart;
        uint32_t freeMask;
        uint32_t increment;
        uint32_t subBlocks;
    };
    d3d12::DescriptorHeap* NewHeap(uint32_t descriptors);

    d3d12::Device* m_Device;
    uint32_t m_HeapType;
    SharedHeap* m_Shared = nullptr;
    size_t m_SharedCount = 0;
    size_t m_SharedCapacity = 0;
};

// The process's allocators on the running device.
ScratchPageAllocator* GetScratchPageAllocator();
// The scratch allocator when it exists (never creates).
ScratchPageAllocator* FindScratchPageAllocator();
void DestroyScratchPageAllocator();
void CreateDescriptorPageAllocators();
// Null before creation; 0 CBV/SRV/UAV, 1 sampler.
DescriptorPageAllocator* GetDescriptorPageAllocator(uint32_t heapType);
void EndFrameDescriptorPageAllocators(uint64_t completedValue, uint64_t frameValue);
void DestroyDescriptorPageAllocators();

// Makes sure the list's two descriptor pages have room for the tables of
// `key`; binds the two heaps (CBV/SRV/UAV first) unless the caller already
// remembered both and neither changed. False, with one error per process,
// when the need is more than one page holds or no page could be had: the
// caller skips the draw.
bool EnsureDescriptorPages(const RootSignatureKey& key, D3D12CommandListBase& list,
                           d3d12::DescriptorHeap*& rememberedViews, d3d12::DescriptorHeap*& rememberedSamplers);

// Names a device object with ASCII text.
void SetD3D12ObjectName(d3d12::Object* object, const char* name);
} // namespace d3d12backend
