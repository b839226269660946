/*
 * Carves aligned blocks out of larger buffers by moving a cursor forward. The chained kind gets
 * zeroed chunks from NewChunk, and Append links them and resets the cursor; allocations try only
 * the current chunk, so space left in earlier chunks is not used again. Release walks the same
 * list to free everything, which invalidates the pointers handed out before it. The linear kind
 * keeps to the caller's buffer and neither grows nor zeroes it.
 */
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
uintptr_t AlignUp(uintptr_t value, size_t alignment)
{
    // The mask works only for powers of two: 20 with alignment 8 gives 27 & ~7, which is 24.
    return (value + alignment - 1) & ~uintptr_t(alignment - 1);
}

constexpr size_t kHeaderSpace = 32; // the header rounded up to 16 bytes
} // namespace

ChainedBlobAllocator::ChunkHeader* ChainedBlobAllocator::NewChunk(size_t capacity)
{
    static_assert(sizeof(ChunkHeader) <= kHeaderSpace, "the header fits before the data");
    // Leaves room for the header and the rounding, so neither sum below can wrap around to a small
    // block.
    if (capacity > SIZE_MAX - kHeaderSpace - kChunkAlignment)
        return nullptr;
    capacity = AlignUp(capacity, kChunkAlignment);
    void* memory = ORVEX_MALLOC_ALIGNED_NULL(GetMemoryLabel(), kHeaderSpace + capacity, kChunkAlignment);
    if (memory == nullptr)
        return nullptr;
    ChunkHeader* chunk = static_cast<ChunkHeader*>(memory);
    chunk->next = nullptr;
    chunk->data = static_cast<uint8_t*>(memory) + kHeaderSpace;
    chunk->capacity = capacity;
    std::memset(chunk->data, 0, capacity);
    return chunk;
}

void ChainedBlobAllocator::Append(ChunkHeader* chunk)
{
    if (m_Last == nullptr)
        m_First = chunk;
    else
        m_Last->next = chunk;
    m_Last = m_Current = chunk;
    m_Cursor = chunk->data;
}

bool ChainedBlobAllocator::Reserve(size_t size)
{
    if (size == 0)
        return true;
    ChunkHeader* chunk = NewChunk(size);
    if (chunk == nullptr)
        return false;
    Append(chunk);
    return true;
}

bool ChainedBlobAllocator::ReserveIfEmpty(size_t size)
{
    // An existing chunk is enough, whatever space it has left; Allocate adds another when a
    // request does not fit.
    if (m_First != nullptr)
        return true;
    return Reserve(size > m_DefaultChunkSize ? size : m_DefaultChunkSize);
}

void* ChainedBlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0 || alignment > kChunkAlignment)
        alignment = kChunkAlignment;
    if (m_Current != nullptr)
    {
        const uintptr_t start = AlignUp(reinterpret_cast<uintptr_t>(m_Cursor), alignment);
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_Current->data) + m_Current->capacity;
        if (start <= end && size <= end - start)
        {
            // With the cursor at offset 20, alignment 8 and size 12, the block starts at 24,
            // m_Used grows by 16 and the cursor moves to 36.
            m_Used += size_t(start - reinterpret_cast<uintptr_t>(m_Cursor)) + size;
            m_Cursor = reinterpret_cast<uint8_t*>(start + size);
            return reinterpret_cast<void*>(start);
        }
    }
    // A chunk's data starts 16-aligned, so any alignment up to 16 fits at
    // its start.
    ChunkHeader* chunk = NewChunk(size > m_DefaultChunkSize ? size : m_DefaultChunkSize);
    if (chunk == nullptr)
        return nullptr;
    Append(chunk);
    m_Used += size;
    m_Cursor = chunk->data + size;
    return chunk->data;
}

void ChainedBlobAllocator::Release()
{
    ChunkHeader* chunk = m_First;
    while (chunk != nullptr)
    {
        // The link is read first because it lies inside the block being freed.
        ChunkHeader* next = chunk->next;
        ORVEX_FREE(GetMemoryLabel(), chunk);
        chunk = next;
    }
    m_First = m_Last = m_Current = nullptr;
    m_Cursor = nullptr;
    m_Used = 0;
}

uint32_t ChainedBlobAllocator::GetChunkCount() const
{
    uint32_t count = 0;
    for (const ChunkHeader* chunk = m_First; chunk != nullptr; chunk = chunk->next)
        ++count;
    return count;
}

bool ChainedBlobAllocator::Contains(const void* address) const
{
    const uint8_t* bytes = static_cast<const uint8_t*>(address);
    // The test covers a chunk's whole capacity, including bytes not handed out yet.
    for (const ChunkHeader* chunk = m_First; chunk != nullptr; chunk = chunk->next)
        if (bytes >= chunk->data && bytes < chunk->data + chunk->capacity)
            return true;
    return false;
}

void* LinearBlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    const uintptr_t start = AlignUp(reinterpret_cast<uintptr_t>(m_Current), alignment);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_Base) + m_Size;
    // Rounding up can pass the end, so `start > end` is tested first to keep `end - start` from
    // wrapping.
    if (start > end || size > end - start)
        return nullptr;
    m_Current = reinterpret_cast<uint8_t*>(start + size);
    return reinterpret_cast<void*>(start);
}
