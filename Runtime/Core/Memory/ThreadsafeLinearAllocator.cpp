/*
 * Serves short-lived allocations to several threads by advancing an atomic offset through
 * fixed-size blocks, with a mutex only for changing the current block. Single frees return no
 * space; a block is rewound as a whole once its live count is zero. When no block can serve a
 * request, it goes to the heap under the overflow label, and a header bit tells Deallocate so. The
 * header also records the frame index, which FrameMaintenance advances modulo 4 to find
 * allocations that outlived the cycle.
 */
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/Internal/LowLevelAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// Header of three words in front of the user pointer: requested size;
// (offset from region start << 9) | overflow bit 8 | block index; frame
// index in the top 4 bits and a marker in the low 28 bits.
const size_t kHeaderSize = 3 * sizeof(uint64_t);
const uint64_t kLiveMarker = 0x0A11C8Du;
// Replaces the live marker on free, so freeing the same pointer again is detected as long as the
// header has not been overwritten.
const uint64_t kFreedMarker = 0x0F4EED5u;
const uint64_t kMarkerMask = 0x0FFFFFFFu;
// Sits just above the 8-bit block index, which is why the constructor caps the block count at 256.
const uint64_t kOverflowBit = 1u << 8;

// Threads take stripes in turn as they first count.
std::atomic<unsigned> g_NextStripe{0};

// A thread keeps the number from its first call, which spreads the counting over several stripes.
unsigned ThreadStripe(unsigned stripeCount)
{
    static thread_local unsigned stripe = g_NextStripe.fetch_add(1, std::memory_order_relaxed);
    return stripe % stripeCount;
}

uint64_t* Header(const void* ptr)
{
    return reinterpret_cast<uint64_t*>(const_cast<void*>(ptr)) - 3;
}
} // namespace

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name)
    : AllocatorBase(name), m_CurrentBlock(-1), m_NumBlocks(0), m_OverflowCount(0), m_BlockSize(blockSize),
      m_MaxBlocks(maxBlocks > 256 ? 256 : maxBlocks), m_FrameIndex(0)
{
    for (FrameCounterStripe& stripe : m_FrameCounters)
    {
        for (std::atomic<int>& counter : stripe.frames)
            counter = 0;
    }
    // Low-level memory is 16-aligned; the records start at the first line.
    m_BlockStorage = LowLevelAllocate(sizeof(Block) * m_MaxBlocks + kCacheLine);
    m_Blocks = m_BlockStorage ? reinterpret_cast<Block*>((reinterpret_cast<uintptr_t>(m_BlockStorage) + kCacheLine - 1) &
                                                         ~uintptr_t(kCacheLine - 1))
                              : nullptr;
    // Without records, or without a first block, m_CurrentBlock stays -1 and requests are served
    // from the overflow label.
    if (m_Blocks == nullptr)
        return;
    for (int i = 0; i < m_MaxBlocks; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
    m_Blocks[0].memory = static_cast<char*>(LowLevelAllocate(blockSize));
    if (m_Blocks[0].memory)
    {
        m_NumBlocks = 1;
        m_CurrentBlock = 0;
    }
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    if (m_Blocks == nullptr)
        return;
    int count = m_NumBlocks.load();
    for (int i = 0; i < count; ++i)
        LowLevelFree(m_Blocks[i].memory, m_BlockSize);
    LowLevelFree(m_BlockStorage, sizeof(Block) * m_MaxBlocks + kCacheLine);
}

// Call with m_Mutex held. Prefers rewinding another block without live allocations and adds a new
// one only if there is none; false means neither worked.
bool ThreadsafeLinearAllocator::MakeAnotherBlockCurrent(int current)
{
    int count = m_NumBlocks.load();
    for (int i = 0; i < count; ++i)
    {
        if (i != current && m_Blocks[i].liveCount.load() == 0)
        {
            // Rewound before it is published, so threads that pick it up start at offset zero.
            m_Blocks[i].used.store(0);
            m_CurrentBlock.store(i);
            return true;
        }
    }
    if (count < m_MaxBlocks)
    {
        char* memory = static_cast<char*>(LowLevelAllocate(m_BlockSize));
        if (memory)
        {
            m_Blocks[count].memory = memory;
            m_Blocks[count].used.store(0);
            m_Blocks[count].liveCount.store(0);
            // The count rises only after the record is filled, so readers without the lock never
            // meet a block whose memory is unset.
            m_NumBlocks.store(count + 1);
            m_CurrentBlock.store(count);
            return true;
        }
    }
    return false;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    // Covers the header and the worst alignment gap: 100 bytes at alignment 16 reserve 100 + 16 +
    // 24 - 1 = 139.
    size_t reserve = size + alignment + kHeaderSize - 1;
    char* region = nullptr;
    int blockIndex = -1;
    // The first test catches a sum that wrapped around; requests too large for a block skip the
    // blocks entirely.
    if (reserve >= size && reserve < m_BlockSize && m_Blocks)
    {
        int current = m_CurrentBlock.load();
        while (current != -1)
        {
            Block& block = m_Blocks[current];
            // Counted before space is taken, so the block already looks busy while the reservation
            // is made.
            block.liveCount.fetch_add(1);
            // Each thread gets its own range from the old value. A failed attempt is not undone:
            // in a 1000-byte block, 900 + 139 leaves `used` at 1039.
            size_t oldUsed = block.used.fetch_add(reserve);
            if (oldUsed + reserve <= m_BlockSize)
            {
                region = block.memory + oldUsed;
                blockIndex = current;
                break;
            }
            block.liveCount.fetch_sub(1);
            {
                Mutex::AutoLock lock(m_Mutex);
                // Another thread may have switched blocks while this one waited for the lock; the
                // loop then just tries the new one.
                if (m_CurrentBlock.load() == current && !MakeAnotherBlockCurrent(current))
                {
                    int expected = current;
                    // With -1, requests go to the overflow label until Deallocate empties a block.
                    m_CurrentBlock.compare_exchange_strong(expected, -1);
                }
            }
            current = m_CurrentBlock.load();
        }
    }
    uint64_t location;
    if (region == nullptr)
    {
        m_OverflowCount.fetch_add(1);
        region = static_cast<char*>(ORVEX_MALLOC_NULL(kMemTempOverflow, reserve));
        if (region == nullptr)
        {
            m_OverflowCount.fetch_sub(1);
            return nullptr;
        }
        location = kOverflowBit;
    }
    else
    {
        location = static_cast<uint64_t>(blockIndex);
    }
    // Leaves room for the header, then aligns: a region at 0x1000 with alignment 16 gives 0x1020,
    // an offset of 32. In block 2, header[1] becomes (32 << 9) | 2 = 16386.
    uintptr_t user = (reinterpret_cast<uintptr_t>(region) + kHeaderSize + alignment - 1) & ~(uintptr_t(alignment) - 1);
    uint64_t* header = Header(reinterpret_cast<void*>(user));
    int frame = m_FrameIndex.load();
    header[0] = size;
    header[1] = (static_cast<uint64_t>(user - reinterpret_cast<uintptr_t>(region)) << 9) | location;
    header[2] = (static_cast<uint64_t>(frame) << 60) | kLiveMarker;
    FrameCounter(frame).fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<void*>(user);
}

void ThreadsafeLinearAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    uint64_t* header = Header(ptr);
    uint64_t marker = __atomic_load_n(&header[2], __ATOMIC_RELAXED);
    // The exchange lets only one of several threads freeing the same pointer go on; the others
    // report the error.
    if ((marker & kMarkerMask) != kLiveMarker ||
        !__atomic_compare_exchange_n(&header[2], &marker, (marker & ~kMarkerMask) | kFreedMarker, false,
                                     __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
    {
        ORVEX_ERROR("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        return;
    }
    // `marker` still holds the value from before the exchange, and its top bits name the frame
    // that counted this allocation.
    FrameCounter(static_cast<int>(marker >> 60)).fetch_sub(1, std::memory_order_relaxed);
    uint64_t location = header[1];
    // Undoes the offset: 16386 >> 9 is 32, which leads back to the start of the region.
    char* region = static_cast<char*>(ptr) - (location >> 9);
    if (location & kOverflowBit)
    {
        FreeWithLabel(region, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1);
        return;
    }
    int index = static_cast<int>(location & 0xFF);
    // An old value of 1 means this was the last live allocation. The block needs reviving here
    // only if there is no current one, which is checked again under the lock.
    if (m_Blocks[index].liveCount.fetch_sub(1) == 1 && m_CurrentBlock.load() == -1)
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_CurrentBlock.load() == -1 && m_Blocks[index].liveCount.load() == 0)
        {
            m_Blocks[index].used.store(0);
            m_CurrentBlock.store(index);
        }
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* ptr)
{
    Deallocate(ptr);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (alignment < 16)
        alignment = 16;
    size_t oldSize = Header(ptr)[0];
    // The header keeps the old size, so GetPtrSize still reports it and a later request up to that
    // size also stays in place.
    if (oldSize >= size && (reinterpret_cast<uintptr_t>(ptr) & (alignment - 1)) == 0)
        return ptr;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, ptr, oldSize < size ? oldSize : size);
    Deallocate(ptr);
    return moved;
}

// A block may be freed by another thread than the one that allocated it, so a single stripe can go
// negative; only the sum over the stripes has a meaning.
std::atomic<int>& ThreadsafeLinearAllocator::FrameCounter(int frame)
{
    return m_FrameCounters[ThreadStripe(kFrameCounterStripes)].frames[frame];
}

// Empties the counters as it reads them, so the slot starts at zero for its next frame.
int ThreadsafeLinearAllocator::TakeFrameCount(int frame)
{
    int total = 0;
    for (FrameCounterStripe& stripe : m_FrameCounters)
        total += stripe.frames[frame].exchange(0);
    return total;
}

bool ThreadsafeLinearAllocator::InBlocks(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
    int count = m_NumBlocks.load();
    for (int i = 0; i < count; ++i)
    {
        if (p >= m_Blocks[i].memory && p < m_Blocks[i].memory + m_BlockSize)
            return true;
    }
    return false;
}

bool ThreadsafeLinearAllocator::Contains(const void* ptr)
{
    if (m_Blocks && InBlocks(ptr))
        return true;
    // The overflow allocator is asked only while overflow allocations are live.
    if (m_OverflowCount.load() > 0)
    {
        AllocatorBase* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
        return overflow && overflow->Contains(ptr);
    }
    return false;
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* ptr)
{
    return Header(ptr)[0];
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = m_NumBlocks.load();
    for (int i = 0; i < count; ++i)
    {
        if (m_Blocks[i].liveCount.load() > 0)
        {
            size_t used = m_Blocks[i].used.load();
            // Capped because failed reservations push `used` past the block size. The figure
            // includes headers and alignment gaps.
            total += used < m_BlockSize ? used : m_BlockSize;
        }
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return static_cast<size_t>(m_NumBlocks.load()) * m_BlockSize;
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    // The slot about to be reused was last current four calls ago: moving from 3 to 0 examines
    // what remains of the earlier frame 0.
    int frame = (m_FrameIndex.load() + 1) % 4;
    m_FrameIndex.store(frame);
    if (TakeFrameCount(frame) > 0)
        ORVEX_WARNING(
            "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and "
            "likely a leak");
    if (cleanup)
    {
        int count = m_NumBlocks.load();
        for (int i = 0; i < count; ++i)
        {
            if (m_Blocks[i].liveCount.load() > 0)
            {
                ORVEX_WARNING("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will "
                              "impact performance");
                // One warning is enough, however many blocks still hold allocations.
                break;
            }
        }
    }
}
