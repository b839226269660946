/*
 * Serves temporary blocks from one memory region as a stack, where each header points back to the
 * previous top and holds the size with a freed flag in its lowest bit. Allocate places a block
 * behind m_Top, TryDeallocate marks it and moves m_Top back over marked ones, and Reallocate
 * resizes in place where it can. Later calls use the address alone to tell stack blocks from
 * overflow blocks. The region is resized only while the stack is empty, since live blocks and
 * their links point into it.
 */
#include "Runtime/Core/Memory/ThreadStackAllocator.h"

#include <cstring>

#include "Runtime/Core/Memory/Internal/LowLevelAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// Header in front of each block: [previous top][size x 2 | freed].
const size_t kHeaderSize = 2 * sizeof(size_t);

// Holds the size doubled plus the flag: 100 bytes read 200 while live and 201 once freed.
size_t& SizeWord(const void* ptr)
{
    return reinterpret_cast<size_t*>(const_cast<void*>(ptr))[-1];
}

char*& PrevWord(const void* ptr)
{
    return reinterpret_cast<char**>(const_cast<void*>(ptr))[-2];
}

// The mask works only for powers of two: 100 rounded to 16 gives 112.
size_t RoundUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

AllocatorBase* OverflowAllocator(MemoryLabel label)
{
    return GetMemoryManager().GetAllocator(label);
}
} // namespace

ThreadStackAllocator::ThreadStackAllocator(size_t blockSize, MemoryLabel overflowLabel, const char* name)
    : AllocatorBase(name), m_Block(static_cast<char*>(LowLevelAllocate(blockSize))),
      m_BlockSize(m_Block ? blockSize : 0), m_RequestedSize(blockSize), m_OverflowLabel(overflowLabel), m_Top(nullptr)
{
    // The size is zero if the region could not be obtained; requests then go to the overflow
    // allocator.
    AddReserved(m_BlockSize);
}

ThreadStackAllocator::~ThreadStackAllocator()
{
    LowLevelFree(m_Block, m_BlockSize);
}

bool ThreadStackAllocator::InBlock(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
    return m_Block && p >= m_Block && p < m_Block + m_BlockSize;
}

void* ThreadStackAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    // Rounding the header as well keeps the user pointer aligned. With alignment 64 and size 100
    // the header takes 64 bytes and `need` is 164 rounded up to 192.
    size_t header = RoundUp(kHeaderSize, alignment);
    size_t need = RoundUp(header + size, alignment);
    char* start = m_Top ? m_Top + SizeWord(m_Top) / 2 : m_Block;
    start = m_Block ? reinterpret_cast<char*>(RoundUp(reinterpret_cast<uintptr_t>(start), alignment)) : nullptr;
    char* end = m_Block + m_BlockSize;
    // `need < size` catches sizes so large that the sum wraps around.
    if (start == nullptr || need < size || start >= end || static_cast<size_t>(end - start) < need)
    {
        AllocatorBase* overflow = OverflowAllocator(m_OverflowLabel);
        return overflow ? overflow->Allocate(size, RoundUp(alignment, 16)) : nullptr;
    }
    char* user = start + header;
    SizeWord(user) = size * 2;
    PrevWord(user) = m_Top;
    m_Top = user;
    RegisterAllocationLocked(size, kHeaderSize);
    return user;
}

bool ThreadStackAllocator::TryDeallocate(void* ptr)
{
    if (ptr == nullptr)
        return true;
    if (!InBlock(ptr))
    {
        if (AllocatorBase* overflow = OverflowAllocator(m_OverflowLabel))
            overflow->Deallocate(ptr);
        return true;
    }
    // The flag keeps the size from being subtracted from the statistics twice.
    if ((SizeWord(ptr) & 1) == 0)
    {
        RegisterDeallocationLocked(SizeWord(ptr) / 2, kHeaderSize);
        SizeWord(ptr) |= 1;
    }
    if (ptr == m_Top)
    {
        // With A, B and C stacked, freeing B only marks it; freeing C then steps past C and B, and
        // A becomes the top.
        do
        {
            m_Top = PrevWord(m_Top);
        } while (m_Top && (SizeWord(m_Top) & 1));
    }
    return true;
}

void ThreadStackAllocator::Deallocate(void* ptr)
{
    TryDeallocate(ptr);
}

bool ThreadStackAllocator::Contains(const void* ptr)
{
    if (ptr != nullptr && ptr == m_Top)
        return true;
    // While the stack is empty, no address in the region counts as contained, and the overflow
    // allocator is asked instead.
    if (m_Top && InBlock(ptr))
        return true;
    AllocatorBase* overflow = OverflowAllocator(m_OverflowLabel);
    return overflow && overflow->Contains(ptr);
}

size_t ThreadStackAllocator::GetPtrSize(const void* ptr)
{
    if (!InBlock(ptr))
    {
        AllocatorBase* overflow = OverflowAllocator(m_OverflowLabel);
        return overflow ? overflow->GetPtrSize(ptr) : 0;
    }
    return SizeWord(ptr) / 2;
}

void* ThreadStackAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (alignment < 16)
        alignment = 16;
    if (!InBlock(ptr))
    {
        AllocatorBase* overflow = OverflowAllocator(m_OverflowLabel);
        return overflow ? overflow->Reallocate(ptr, size, RoundUp(alignment, 16)) : nullptr;
    }
    size_t oldSize = SizeWord(ptr) / 2;
    bool aligned = (reinterpret_cast<uintptr_t>(ptr) & (alignment - 1)) == 0;
    char* topEnd = m_Top ? m_Top + SizeWord(m_Top) / 2 : m_Block;
    size_t freeAfterTop = static_cast<size_t>(m_Block + m_BlockSize - topEnd);
    // The top block may grow into the free space behind it, others may only shrink. A 100-byte top
    // with 50 bytes free behind it can grow to 149 in place.
    if (aligned && (ptr == m_Top ? size < oldSize + freeAfterTop : size <= oldSize))
    {
        SizeWord(ptr) = size * 2 | (SizeWord(ptr) & 1);
        // The difference is signed: going from 100 to 40 bytes adjusts the total by -60.
        AdjustAllocatedLocked(static_cast<ptrdiff_t>(size) - static_cast<ptrdiff_t>(oldSize));
        return ptr;
    }
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, ptr, oldSize < size ? oldSize : size);
    // If the copy landed above it in the region, the old block is only marked, and its space
    // returns once the copy is freed too.
    TryDeallocate(ptr);
    return moved;
}

void ThreadStackAllocator::ResizeBlock(size_t size)
{
    void* block = LowLevelReallocate(m_Block, size, m_BlockSize);
    // On failure the old region and its sizes stay in force.
    if (block == nullptr)
        return;
    SubtractReserved(m_BlockSize);
    m_Block = static_cast<char*>(block);
    m_BlockSize = size;
    m_RequestedSize = size;
    AddReserved(size);
}

// While blocks are live the size is only noted, and FrameMaintenance applies it once the stack is
// empty.
void ThreadStackAllocator::SetRequestedSize(size_t size)
{
    m_RequestedSize = size;
    if (m_Top == nullptr)
        ResizeBlock(size);
}

void ThreadStackAllocator::FrameMaintenance(bool)
{
    // Also tries again after a resize that failed in SetRequestedSize, because the two sizes still
    // differ then.
    if (m_Top == nullptr && m_RequestedSize != m_BlockSize)
        ResizeBlock(m_RequestedSize);
}
