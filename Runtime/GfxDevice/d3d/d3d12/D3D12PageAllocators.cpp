/*
 * Hands out pages of GPU-visible memory that many threads can take without a lock and that return
 * to use only after the GPU has passed a fence value. Each block has a 32-bit mask of free pages;
 * a released page is first noted in the ring slot of the current frame, and EndFrame moves it to
 * the free mask once that slot's fence value completes. Scratch and descriptor allocators plug in
 * by creating, destroying and describing blocks. EnsureDescriptorPages sits on top, giving a
 * command list pages with enough room for a draw and binding their heaps.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PageAllocators.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12CommandList.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/GpuProgramD3D12.h"

namespace d3d12backend
{
// Widens each byte to one UTF-16 unit, which is right for ASCII names. `name` must not be null,
// and longer names are cut to 127 characters to leave room for the terminator.
void SetD3D12ObjectName(d3d12::Object* object, const char* name)
{
    if (object == nullptr)
        return;
    char16_t wide[128];
    size_t i = 0;
    for (; name[i] != '\0' && i + 1 < sizeof wide / sizeof wide[0]; ++i)
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(name[i]));
    wide[i] = 0;
    object->SetName(wide);
}

// --- FramePageAllocator ----------------------------------------------------------

FramePageAllocator::FramePageAllocator()
{
    for (std::atomic<FramePageBlock*>& block : m_Blocks)
        block.store(nullptr, std::memory_order_relaxed);
    for (uint32_t s = 0; s < kFramePageRingSlots; ++s)
        for (std::atomic<uint32_t>& mask : m_Slots[s].masks)
            mask.store(0, std::memory_order_relaxed);
}

// Derived classes call Destroy while their DestroyBlock still exists.
FramePageAllocator::~FramePageAllocator() = default;

// A snapshot that other threads may change at once; a block index past the end reads as having no
// free page.
uint32_t FramePageAllocator::GetFreeMask(uint32_t block) const
{
    return block < GetBlockCount() ? GetBlock(block)->freeMask.load() : 0;
}

// The caller holds m_GrowLock and passes the block count it scanned. True means that there are
// more blocks than it saw, whether this call or another thread added them.
bool FramePageAllocator::GrowLocked(uint32_t seenCount)
{
    const uint32_t count = m_BlockCount.load(std::memory_order_acquire);
    if (count != seenCount)
        return true; // another thread grew since the caller's scan
    if (count == kFramePageMaxBlocks)
    {
        if (!m_ReportedFull)
            ORVEX_ERROR("d3d12: a page allocator holds %u blocks and cannot grow.", kFramePageMaxBlocks);
        m_ReportedFull = true;
        return false;
    }
    // Cleared before the block is published, so no slot can later return pages of a block that has
    // just been created.
    for (uint32_t s = 0; s < kFramePageRingSlots; ++s)
        m_Slots[s].masks[count].store(0, std::memory_order_relaxed);
    FramePageBlock* block = CreateBlock();
    if (block == nullptr)
        return false;
    // All 32 pages start free. The block is filled in first, its pointer stored next and the count
    // raised last; a thread that reads the new count with acquire therefore sees a complete block.
    block->freeMask.store(0xFFFFFFFFu, std::memory_order_relaxed);
    m_Blocks[count].store(block, std::memory_order_release);
    m_BlockCount.store(count + 1, std::memory_order_release);
    return true;
}

bool FramePageAllocator::Grow()
{
    Mutex::AutoLock lock(m_GrowLock);
    return GrowLocked(m_BlockCount.load(std::memory_order_acquire));
}

// Claims a free page by clearing its bit with a compare-exchange, and grows the allocator when no
// block has one. On failure page.block is -1, which ReleasePage takes as nothing to release.
bool FramePageAllocator::AcquirePage(FramePageRecord& page)
{
    // Kept across the outer loop, so after a growth only the added blocks are scanned.
    uint32_t scanned = 0;
    for (;;)
    {
        const uint32_t count = m_BlockCount.load(std::memory_order_acquire);
        for (; scanned < count; ++scanned)
        {
            FramePageBlock* block = GetBlock(scanned);
            uint32_t mask = block->freeMask.load(std::memory_order_acquire);
            while (mask != 0)
            {
                // Picks the lowest free page: mask 0xFFFFFFF8 gives bit 3. The loop condition
                // keeps zero away from __builtin_ctz, whose result would be undefined.
                const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(mask));
                // A failed exchange reloads `mask` with the current value, so the loop retries
                // with whatever pages other threads have left.
                if (block->freeMask.compare_exchange_weak(mask, mask & ~(1u << bit), std::memory_order_acq_rel))
                {
                    page.block = static_cast<int32_t>(scanned);
                    page.page = static_cast<int32_t>(bit);
                    FillPage(page, *block);
                    return true;
                }
            }
        }
        bool grown;
        if (m_GrowLock.TryLock())
        {
            grown = GrowLocked(count);
            m_GrowLock.Unlock();
        }
        else
        {
            // Another thread grows: wait for it, then scan what it added.
            m_GrowLock.Lock();
            m_GrowLock.Unlock();
            grown = m_BlockCount.load(std::memory_order_acquire) != count;
        }
        // The count is read again because a block may have arrived even though this attempt added
        // none; only an unchanged count ends the search.
        if (!grown && m_BlockCount.load(std::memory_order_acquire) == count)
        {
            page.block = -1;
            return false;
        }
    }
}

// Doesn't free the page at once, since GPU commands of this frame may still read it. The bit goes
// into the open slot and reaches the free mask in a later EndFrame. Setting block to -1 makes a
// repeated release of the same record do nothing.
void FramePageAllocator::ReleasePage(FramePageRecord& page)
{
    if (page.block < 0)
        return;
    // EndFrame opens a slot and then advances m_Write, so the open slot is the one behind m_Write;
    // adding 3 reaches it in a ring of four.
    const uint32_t slot = (m_Write + 3) % kFramePageRingSlots;
    m_Slots[slot].masks[page.block].fetch_or(1u << page.page, std::memory_order_acq_rel);
    page.block = -1;
}

// Closes the open slot with `frameValue`, frees the pages of the slots that `completedValue` has
// reached, then opens the next slot. For example, after a first call, (1, 2) closes a slot with
// value 2, which stays because 2 > 1; a following (2, 3) frees it. The first call has no open slot
// to close, so its `frameValue` isn't used.
void FramePageAllocator::EndFrame(uint64_t completedValue, uint64_t frameValue)
{
    const uint32_t count = GetBlockCount();
    if (m_Started)
    {
        m_Slots[(m_Write + 3) % kFramePageRingSlots].fenceValue = frameValue;
        ++m_Closed;
    }
    while (m_Closed > 0)
    {
        FrameSlot& slot = m_Slots[m_Read];
        // Slots are closed in order, so the first one still pending ends the walk. This needs
        // fence values that don't decrease from frame to frame.
        if (slot.fenceValue > completedValue)
            break;
        for (uint32_t b = 0; b < count; ++b)
            if (const uint32_t moved = slot.masks[b].load(std::memory_order_acquire); moved != 0)
            {
                GetBlock(b)->freeMask.fetch_or(moved, std::memory_order_acq_rel);
                // Clears only the bits that were just moved, so other bits set in the meantime are
                // kept.
                slot.masks[b].fetch_xor(moved, std::memory_order_acq_rel);
            }
        m_Read = (m_Read + 1) % kFramePageRingSlots;
        --m_Closed;
    }
    if (m_Closed == kFramePageRingSlots)
    {
        // No slot left for the next frame: the oldest slot's pages wait
        // with the next slot's later value.
        FrameSlot& oldest = m_Slots[m_Read];
        // With all slots closed, m_Write has come round to m_Read, and opening it would mix new
        // pages with old ones. Handing the oldest pages to the next slot empties it; they wait
        // longer than needed but are never freed early.
        FrameSlot& next = m_Slots[(m_Read + 1) % kFramePageRingSlots];
        for (uint32_t b = 0; b < count; ++b)
            next.masks[b].fetch_or(oldest.masks[b].exchange(0));
        m_Read = (m_Read + 1) % kFramePageRingSlots;
        --m_Closed;
    }
    // The largest value stands until the slot is closed, when EndFrame replaces it with the real
    // one.
    m_Slots[m_Write].fenceValue = ~uint64_t(0);
    m_Write = (m_Write + 1) % kFramePageRingSlots;
    m_Started = true;
}

// Frees all blocks at once without waiting for a fence, so the GPU must be done with them and no
// thread may still acquire pages. Afterwards the counters are back at their starting values.
void FramePageAllocator::Destroy()
{
    if (m_Started)
    {
        // Every closed slot and the current one complete.
        EndFrame(~uint64_t(0), 0);
        const uint32_t count = GetBlockCount();
        for (uint32_t s = 0; s < kFramePageRingSlots; ++s)
            for (uint32_t b = 0; b < count; ++b)
                m_Slots[s].masks[b].store(0);
    }
    const uint32_t count = GetBlockCount();
    for (uint32_t b = 0; b < count; ++b)
    {
        DestroyBlock(GetBlock(b));
        m_Blocks[b].store(nullptr);
    }
    m_BlockCount.store(0);
    m_Write = m_Read = m_Closed = 0;
    m_Started = false;
}

// --- Scratch pages ----------------------------------------------------------------

namespace
{
// The resource stays mapped for the whole life of the block; DestroyBlock unmaps it.
struct ScratchBlock : FramePageBlock
{
    uint64_t gpuAddress = 0;
    d3d12::Resource* resource = nullptr;
    uint8_t* cpuAddress = nullptr;
};

// For CBV/SRV/UAV blocks `heap` is shared with other blocks and the starts point into it; for
// other types the block owns its heap.
struct DescriptorBlockRecord : FramePageBlock
{
    size_t cpuStart = 0;
    uint64_t gpuStart = 0;
    d3d12::DescriptorHeap* heap = nullptr;
    uint32_t increment = 0;
};

// Gives 1 for 0 and 1, and 512 for 300. The upper guard is needed because std::bit_ceil is
// undefined when the result doesn't fit the type.
uint32_t RoundUpToPowerOfTwo(uint32_t value)
{
    if (value <= 1)
        return 1;
    if (value > 0x80000000u)
        return 0; // no such power in 32 bits
    return std::bit_ceil(value);
}

// `alignment` must be a power of two: 300 aligned to 256 is 555 & ~255, so 512. Values close to
// the 32-bit limit would wrap, and AllocateFromNewPage bounds its inputs before calling this.
uint32_t Align(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}
} // namespace

// Runs under m_GrowLock through GrowLocked. The record is allocated only after creation and
// mapping have succeeded, so the failure paths have just the resource to release.
FramePageBlock* ScratchPageAllocator::CreateBlock()
{
    if (m_Device == nullptr)
        return nullptr;
    const d3d12::HeapProperties heap = {d3d12::kHeapTypeUpload, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1,
                                        1};
    d3d12::ResourceDesc desc = {};
    desc.dimension = d3d12::kDimensionBuffer;
    desc.width = kScratchBlockSize;
    desc.height = 1;
    desc.depthOrArraySize = 1;
    desc.mipLevels = 1;
    desc.sampleDesc = {1, 0};
    desc.layout = d3d12::kLayoutRowMajor;
    void* out = nullptr;
    const d3d12::HResult hr = m_Device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &desc,
                                                                d3d12::kStateGenericRead, nullptr,
                                                                d3d12::kIidResource, &out);
    if (!d3d12::Succeeded(hr) || out == nullptr)
    {
        ConsolePrintf("d3d12: could not create a scratch buffer [%x]\n", static_cast<uint32_t>(hr));
        return nullptr;
    }
    d3d12::Resource* resource = static_cast<d3d12::Resource*>(out);
    char name[64];
    std::snprintf(name, sizeof name, "ScratchBuffer_%d", static_cast<int32_t>(kScratchBlockSize));
    SetD3D12ObjectName(resource, name);
    // The empty range tells D3D12 that the CPU will not read from the mapping.
    const d3d12::Range none = {0, 0};
    void* cpu = nullptr;
    if (!d3d12::Succeeded(resource->Map(0, &none, &cpu)) || cpu == nullptr)
    {
        ConsolePrintf("d3d12: could not map a scratch buffer\n");
        resource->Release();
        return nullptr;
    }
    ScratchBlock* block = ORVEX_NEW(ScratchBlock, kMemGfxDevice);
    block->resource = resource;
    block->cpuAddress = static_cast<uint8_t*>(cpu);
    block->gpuAddress = resource->GetGPUVirtualAddress();
    ++m_Created;
    return block;
}

void ScratchPageAllocator::DestroyBlock(FramePageBlock* block)
{
    ScratchBlock* scratch = static_cast<ScratchBlock*>(block);
    scratch->resource->Unmap(0, nullptr);
    scratch->resource->Release();
    ORVEX_DELETE(scratch, kMemGfxDevice);
}

// The addresses are those of the block's start, not of the page; page.page tells the pages of a
// block apart. AcquirePage must have been given a ScratchPageRecord, as the cast isn't checked.
void ScratchPageAllocator::FillPage(FramePageRecord& page, FramePageBlock& block)
{
    ScratchPageRecord& record = static_cast<ScratchPageRecord&>(page);
    ScratchBlock& scratch = static_cast<ScratchBlock&>(block);
    record.gpuAddress = scratch.gpuAddress;
    record.resource = scratch.resource;
    record.cpuAddress = scratch.cpuAddress;
    record.used = 0;
}

// Places the request in the list's page, replacing the page when the rest is too small. Offsets
// are aligned to at least 256 and sizes rounded up to 256: 300 bytes on a page with 512 used are
// placed at 512 and leave 1024 used. An empty result means that the request can't fit a page or
// that no page could be acquired.
UploadAllocation ScratchPageAllocator::AllocateFromNewPage(ScratchPageRecord& page, uint32_t size, uint32_t alignment)
{
    if (size > kScratchPageSize)
        return UploadAllocation();
    uint32_t effective = RoundUpToPowerOfTwo(alignment);
    if (effective == 0 || effective > kScratchPageSize)
        return UploadAllocation(); // no place in a page starts at such an alignment
    if (effective < 256)
        effective = 256;
    size = Align(size, 256);
    if (size == kScratchPageSize)
    {
        // A whole page of its own, the list's page left as it is.
        ScratchPageRecord whole;
        if (!AcquirePage(whole))
            return UploadAllocation();
        // Releasing straight away doesn't invalidate the memory, because the page waits in the
        // open slot until the frame's fence value completes.
        const UploadAllocation out = Place(whole, 0);
        ReleasePage(whole);
        return out;
    }
    if (page.block < 0 && !AcquirePage(page))
        return UploadAllocation();
    uint32_t at = Align(page.used, effective);
    // The first test keeps the unsigned subtraction from wrapping when alignment has pushed `at`
    // beyond the page.
    if (at > kScratchPageSize || kScratchPageSize - at < size)
    {
        ReleasePage(page);
        if (!AcquirePage(page))
            return UploadAllocation();
        at = 0;
    }
    page.used = at + size;
    return Place(page, at);
}

// --- Descriptor pages ---------------------------------------------------------

uint32_t DescriptorPageAllocator::BlockSize(uint32_t heapType)
{
    switch (heapType)
    {
        case 0:
            return 32768;
        case 1:
            return 2048;
        case 2:
            return 256;
        case 3:
            return 128;
        default:
            return 16384;
    }
}

uint32_t DescriptorPageAllocator::PageCapacity(uint32_t heapType)
{
    switch (heapType)
    {
        case 0:
            return 1024;
        case 1:
            return 64;
        case 2:
            return 8;
        case 3:
            return 4;
        default:
            return 512;
    }
}

DescriptorPageAllocator::DescriptorPageAllocator(d3d12::Device* device, uint32_t heapType)
    : m_Device(device), m_HeapType(heapType)
{
}

DescriptorPageAllocator::~DescriptorPageAllocator()
{
    // Has to run before m_Shared is freed, because DestroyBlock looks up each block's heap there.
    Destroy();
    for (size_t i = 0; i < m_SharedCount; ++i)
        d3d12::ReleaseAndNull(m_Shared[i].heap);
    if (m_Shared != nullptr)
        ORVEX_FREE(kMemGfxDevice, m_Shared);
}

d3d12::DescriptorHeap* DescriptorPageAllocator::NewHeap(uint32_t descriptors)
{
    if (m_Device == nullptr)
        return nullptr;
    // D3D12 allows shader-visible heaps only for the CBV/SRV/UAV and sampler types.
    const bool shaderVisible = m_HeapType == d3d12::kDescriptorHeapCbvSrvUav || m_HeapType == d3d12::kDescriptorHeapSampler;
    const d3d12::DescriptorHeapDesc desc = {
        m_HeapType, descriptors, shaderVisible ? d3d12::kDescriptorHeapFlagShaderVisible : d3d12::kDescriptorHeapFlagNone,
        0};
    void* out = nullptr;
    const d3d12::HResult hr = m_Device->CreateDescriptorHeap(&desc, d3d12::kIidDescriptorHeap, &out);
    if (!d3d12::Succeeded(hr) || out == nullptr)
    {
        ConsolePrintf("d3d12: could not create a descriptor heap [%x]\n", static_cast<uint32_t>(hr));
        return nullptr;
    }
    d3d12::DescriptorHeap* heap = static_cast<d3d12::DescriptorHeap*>(out);
    char name[64];
    std::snprintf(name, sizeof name, "DescriptorHeap_%d_%x", static_cast<int32_t>(m_HeapType),
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(heap)));
    SetD3D12ObjectName(heap, name);
    return heap;
}

// Gives most heap types a heap per block, but carves CBV/SRV/UAV blocks out of larger shared
// heaps. Pages from blocks in the same heap can follow each other without binding a new heap. The
// loop adds a shared heap when none has a free part and then takes its first part on the next
// pass. m_GrowLock, held by the caller, guards m_Shared.
FramePageBlock* DescriptorPageAllocator::CreateBlock()
{
    if (m_Device == nullptr)
        return nullptr;
    const uint32_t blockSize = BlockSize(m_HeapType);
    const uint32_t increment = m_Device->GetDescriptorHandleIncrementSize(m_HeapType);
    if (m_HeapType != d3d12::kDescriptorHeapCbvSrvUav)
    {
        d3d12::DescriptorHeap* heap = NewHeap(blockSize);
        if (heap == nullptr)
            return nullptr;
        DescriptorBlockRecord* block = ORVEX_NEW(DescriptorBlockRecord, kMemGfxDevice);
        block->cpuStart = heap->GetCPUDescriptorHandleForHeapStart().ptr;
        block->gpuStart = heap->GetGPUDescriptorHandleForHeapStart().ptr;
        block->heap = heap;
        block->increment = increment;
        return block;
    }
    for (;;)
    {
        for (size_t i = 0; i < m_SharedCount; ++i)
        {
            SharedHeap& shared = m_Shared[i];
            if (shared.freeMask == 0)
                continue;
            const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(shared.freeMask));
            shared.freeMask &= ~(1u << bit);
            DescriptorBlockRecord* block = ORVEX_NEW(DescriptorBlockRecord, kMemGfxDevice);
            // The byte distance of the part from the heap's start: part 2 with an increment of 32
            // lies 32768 * 32 * 2 = 2097152 bytes in. DestroyBlock divides by the same span to get
            // the part back.
            const uint64_t step = static_cast<uint64_t>(blockSize) * shared.increment * bit;
            block->cpuStart = shared.cpuStart + static_cast<size_t>(step);
            block->gpuStart = shared.gpuStart + step;
            block->heap = shared.heap;
            block->increment = shared.increment;
            return block;
        }
        uint32_t subBlocks = 8;
        d3d12::FeatureDataOptions options = {};
        // Resource binding tiers 1 and 2 limit a shader-visible heap to 1000000 descriptors. Eight
        // blocks of 32768 make 262144, which is within it, so the count stays 8.
        if (d3d12::Succeeded(m_Device->CheckFeatureSupport(d3d12::kFeatureOptions, &options, sizeof options)) &&
            (options.resourceBindingTier == 1 || options.resourceBindingTier == 2) && 8u * blockSize > 1000000u)
            subBlocks = 1000000u / blockSize;
        d3d12::DescriptorHeap* heap = NewHeap(blockSize * subBlocks);
        if (heap == nullptr)
            return nullptr;
        if (m_SharedCount == m_SharedCapacity)
        {
            const size_t capacity = m_SharedCapacity == 0 ? 4 : m_SharedCapacity * 2;
            SharedHeap* grown = static_cast<SharedHeap*>(ORVEX_MALLOC(kMemGfxDevice, capacity * sizeof(SharedHeap)));
            // The entries are moved as raw bytes, so SharedHeap has to stay trivially copyable.
            // Capacity goes 4, 8, 16 and so on.
            if (m_SharedCount != 0)
                std::memcpy(grown, m_Shared, m_SharedCount * sizeof(SharedHeap));
            if (m_Shared != nullptr)
                ORVEX_FREE(kMemGfxDevice, m_Shared);
            m_Shared = grown;
            m_SharedCapacity = capacity;
        }
        // One free bit per part: eight parts give 0xFF.
        m_Shared[m_SharedCount++] = {heap,
                                     heap->GetCPUDescriptorHandleForHeapStart().ptr,
                                     heap->GetGPUDescriptorHandleForHeapStart().ptr,
                                     (1u << subBlocks) - 1u,
                                     increment,
                                     subBlocks};
    }
}

void DescriptorPageAllocator::DestroyBlock(FramePageBlock* block)
{
    DescriptorBlockRecord* record = static_cast<DescriptorBlockRecord*>(block);
    if (m_HeapType != d3d12::kDescriptorHeapCbvSrvUav)
        d3d12::ReleaseAndNull(record->heap);
    else
        for (size_t i = 0; i < m_SharedCount; ++i)
        {
            SharedHeap& shared = m_Shared[i];
            if (shared.heap != record->heap)
                continue;
            const uint64_t span = static_cast<uint64_t>(BlockSize(m_HeapType)) * shared.increment;
            const uint32_t bit = static_cast<uint32_t>((record->cpuStart - shared.cpuStart) / span);
            shared.freeMask |= 1u << bit;
            // With every part free again the heap is released and the last entry takes its place.
            // The loop must stop afterwards, since entry i now describes another heap.
            if (shared.freeMask == (1u << shared.subBlocks) - 1u)
            {
                d3d12::ReleaseAndNull(shared.heap);
                m_Shared[i] = m_Shared[--m_SharedCount];
            }
            break;
        }
    ORVEX_DELETE(record, kMemGfxDevice);
}

// As with scratch pages, the starts are those of the block. `used` and `capacity` count
// descriptors within the one page.
void DescriptorPageAllocator::FillPage(FramePageRecord& page, FramePageBlock& block)
{
    DescriptorPageRecord& record = static_cast<DescriptorPageRecord&>(page);
    DescriptorBlockRecord& source = static_cast<DescriptorBlockRecord&>(block);
    record.heapType = m_HeapType;
    record.cpuStart = {source.cpuStart};
    record.gpuStart = source.gpuStart;
    record.heap = source.heap;
    record.increment = source.increment;
    record.used = 0;
    record.capacity = PageCapacity(m_HeapType);
}

// --- The process's allocators ---------------------------------------------------

namespace
{
ScratchPageAllocator* g_Scratch = nullptr;
DescriptorPageAllocator* g_Descriptors[2] = {nullptr, nullptr};
std::atomic<bool> g_ReportedOverflow{false};

// Creates the first block ahead of use. A failure is ignored, as AcquirePage tries to grow again
// when it finds no page.
void Prime(FramePageAllocator& allocator)
{
    allocator.Grow();
}
} // namespace

// Created on first use and without a lock, so the first call must be over before other threads ask
// for it.
ScratchPageAllocator* GetScratchPageAllocator()
{
    if (g_Scratch == nullptr)
    {
        g_Scratch = ORVEX_NEW(ScratchPageAllocator, kMemGfxDevice, GetD3D12Device());
        Prime(*g_Scratch);
    }
    return g_Scratch;
}

// Never creates the allocator, so it returns null before the first Get and after the destruction.
ScratchPageAllocator* FindScratchPageAllocator()
{
    return g_Scratch;
}

void DestroyScratchPageAllocator()
{
    if (g_Scratch != nullptr)
        ORVEX_DELETE(g_Scratch, kMemGfxDevice);
    g_Scratch = nullptr;
}

// The array index is also the D3D12 heap type: 0 for CBV/SRV/UAV and 1 for samplers. Existing
// allocators are kept, so repeated calls are harmless.
void CreateDescriptorPageAllocators()
{
    for (uint32_t type = 0; type < 2; ++type)
        if (g_Descriptors[type] == nullptr)
        {
            g_Descriptors[type] = ORVEX_NEW(DescriptorPageAllocator, kMemGfxDevice, GetD3D12Device(), type);
            Prime(*g_Descriptors[type]);
        }
}

DescriptorPageAllocator* GetDescriptorPageAllocator(uint32_t heapType)
{
    return heapType < 2 ? g_Descriptors[heapType] : nullptr;
}

// Both allocators advance with the same fence values, so pages released in one frame become free
// together.
void EndFrameDescriptorPageAllocators(uint64_t completedValue, uint64_t frameValue)
{
    for (DescriptorPageAllocator* allocator : g_Descriptors)
        if (allocator != nullptr)
            allocator->EndFrame(completedValue, frameValue);
}

void DestroyDescriptorPageAllocators()
{
    for (DescriptorPageAllocator*& allocator : g_Descriptors)
    {
        if (allocator != nullptr)
            ORVEX_DELETE(allocator, kMemGfxDevice);
        allocator = nullptr;
    }
    // Lets the overflow error be reported once more after the allocators are created anew.
    g_ReportedOverflow = false;
}

// Makes sure that both pages of the list can hold the descriptors `key` asks for, and binds their
// heaps if they differ from the remembered ones. It reserves nothing: `used` isn't advanced here.
// False means that the draw can't go ahead.
bool EnsureDescriptorPages(const RootSignatureKey& key, D3D12CommandListBase& list,
                           d3d12::DescriptorHeap*& rememberedViews, d3d12::DescriptorHeap*& rememberedSamplers)
{
    // Views are the low seven bits of byte 15 plus bytes 0 to 9; samplers are bytes 10 to 14. With
    // byte 15 at 0x81, byte 0 at 4, byte 5 at 6 and byte 10 at 2, and the rest zero, the draw
    // needs 11 views and 2 samplers.
    uint32_t views = key.bytes[15] & 0x7F;
    uint32_t samplers = 0;
    for (int32_t stage = 0; stage < 5; ++stage)
    {
        views += key.bytes[stage] + key.bytes[5 + stage];
        samplers += key.bytes[10 + stage];
    }
    const uint32_t viewCapacity = DescriptorPageAllocator::PageCapacity(0);
    const uint32_t samplerCapacity = DescriptorPageAllocator::PageCapacity(1);
    // A fresh page wouldn't help such a draw, so it is refused before any page is replaced. The
    // exchange lets just one thread log the error.
    if (views > viewCapacity || samplers > samplerCapacity)
    {
        if (!g_ReportedOverflow.exchange(true))
            ORVEX_ERROR("d3d12: a draw needs %u CBV/SRV/UAV descriptors and %u samplers, more than one descriptor "
                        "page holds (%u and %u); such draws are skipped.",
                        views, samplers, viewCapacity, samplerCapacity);
        return false;
    }
    DescriptorPageRecord* pages[2] = {&list.GetDescriptorPage(0), &list.GetDescriptorPage(1)};
    const uint32_t need[2] = {views, samplers};
    bool changed = false;
    for (uint32_t type = 0; type < 2; ++type)
    {
        DescriptorPageRecord& page = *pages[type];
        // A list without a page gets one even when it needs no descriptors of that type, because
        // both heaps are bound below. The subtraction relies on `used` never exceeding `capacity`.
        if (page.block >= 0 && page.capacity - page.used >= need[type])
            continue;
        DescriptorPageAllocator* allocator = GetDescriptorPageAllocator(type);
        if (allocator == nullptr)
            return false;
        // Read before AcquirePage overwrites the record. A new page in the same heap doesn't count
        // as a change.
        d3d12::DescriptorHeap* before = page.block >= 0 ? page.heap : nullptr;
        allocator->ReleasePage(page);
        if (!allocator->AcquirePage(page))
            return false;
        ++page.taken;
        changed |= page.heap != before;
    }
    // The remembered heaps are compared as well as `changed`: if an earlier call replaced one page
    // and then failed on the other, the new heap was never bound, and only this comparison reveals
    // it.
    if (rememberedViews != nullptr && rememberedSamplers != nullptr && !changed && rememberedViews == pages[0]->heap &&
        rememberedSamplers == pages[1]->heap)
        return true;
    rememberedViews = pages[0]->heap;
    rememberedSamplers = pages[1]->heap;
    // Both heaps are passed even if only one changed, because SetDescriptorHeaps replaces the
    // whole set that was bound before.
    d3d12::DescriptorHeap* heaps[2] = {pages[0]->heap, pages[1]->heap};
    if (d3d12::GraphicsCommandList* commands = list.Begin())
        commands->SetDescriptorHeaps(2, heaps);
    return true;
}
} // namespace d3d12backend
