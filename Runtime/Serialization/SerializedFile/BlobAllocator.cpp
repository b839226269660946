#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
uintptr_t AlignUp(uintptr_t value, size_t alignment)
{
    return (value + alignment - 1) & ~uintptr_t(alignment - 1);
}

constexpr size_t kHeaderSpace = 32; // the header rounded up to 16 bytes
} // namespace

BlobAllocator::BlockHeader* BlobAllocator::NewBlock(size_t capacity)
{
    static_assert(sizeof(BlockHeader) <= kHeaderSpace, "the header fits before the data");
    if (capacity > SIZE_MAX - kHeaderSpace)
        return nullptr;
    void* memory = ORVEX_MALLOC_ALIGNED_NULL(m_Label, kHeaderSpace + capacity, kBlockAlignment);
    if (memory == nullptr)
        return nullptr;
    BlockHeader* block = static_cast<BlockHeader*>(memory);
    block->next = nullptr;
    block->data = static_cast<uint8_t*>(memory) + kHeaderSpace;
    block->capacity = capacity;
    std::memset(block->data, 0, capacity);
    return block;
}

void BlobAllocator::LinkAfterCurrent(BlockHeader* block)
{
    if (m_Current == nullptr)
    {
        m_First = m_Current = block;
        m_Cursor = block->data;
        return;
    }
    block->next = m_Current->next;
    m_Current->next = block;
}

bool BlobAllocator::Reserve(size_t size)
{
    if (size == 0)
        return true;
    BlockHeader* block = NewBlock(m_First == nullptr ? size : (size > m_DefaultBlockSize ? size : m_DefaultBlockSize));
    if (block == nullptr)
        return false;
    LinkAfterCurrent(block);
    return true;
}

bool BlobAllocator::ReserveIfEmpty(size_t size)
{
    if (m_First != nullptr)
        return true;
    BlockHeader* block = NewBlock(size > m_DefaultBlockSize ? size : m_DefaultBlockSize);
    if (block == nullptr)
        return false;
    LinkAfterCurrent(block);
    return true;
}

void* BlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0 || alignment > kBlockAlignment)
        alignment = kBlockAlignment;
    while (m_Current != nullptr)
    {
        const uintptr_t start = AlignUp(reinterpret_cast<uintptr_t>(m_Cursor), alignment);
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_Current->data) + m_Current->capacity;
        if (start <= end && size <= end - start)
        {
            m_Used += size_t(start - reinterpret_cast<uintptr_t>(m_Cursor)) + size;
            m_Cursor = reinterpret_cast<uint8_t*>(start + size);
            return reinterpret_cast<void*>(start);
        }
        if (m_Current->next == nullptr)
            break;
        m_Current = m_Current->next;
        m_Cursor = m_Current->data;
    }
    if (size > SIZE_MAX - kBlockAlignment)
        return nullptr;
    BlockHeader* block = NewBlock(size > m_DefaultBlockSize ? size : m_DefaultBlockSize);
    if (block == nullptr)
        return nullptr;
    LinkAfterCurrent(block);
    if (m_Current != block)
    {
        m_Current = block;
        m_Cursor = block->data;
    }
    m_Used += size;
    m_Cursor = block->data + size;
    return block->data;
}

void BlobAllocator::FreeWithChildArray(void*, void*) {}

void BlobAllocator::Release()
{
    BlockHeader* block = m_First;
    while (block != nullptr)
    {
        BlockHeader* next = block->next;
        ORVEX_FREE(m_Label, block);
        block = next;
    }
    m_First = m_Current = nullptr;
    m_Cursor = nullptr;
    m_Used = 0;
}

uint32_t BlobAllocator::GetBlockCount() const
{
    uint32_t count = 0;
    for (const BlockHeader* block = m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}

bool BlobAllocator::Contains(const void* address) const
{
    const uint8_t* bytes = static_cast<const uint8_t*>(address);
    for (const BlockHeader* block = m_First; block != nullptr; block = block->next)
        if (bytes >= block->data && bytes < block->data + block->capacity)
            return true;
    return false;
}

void* BlobBumpAllocator::Allocate(size_t size, size_t alignment)
{
    const uintptr_t start = AlignUp(reinterpret_cast<uintptr_t>(m_Current), alignment);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_Base) + m_Size;
    if (start > end || size > end - start)
        return nullptr;
    m_Current = reinterpret_cast<uint8_t*>(start + size);
    return reinterpret_cast<void*>(start);
}
