#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"

MemoryCacheWriter::MemoryCacheWriter(dynamic_array<uint8_t>& data) : m_Data(data), m_LockCount(0) {}

bool MemoryCacheWriter::CompleteWriting(size_t size)
{
    if (size > m_Data.size())
        return false;
    m_Data.resize_uninitialized(static_cast<uint32_t>(size));
    if (m_Data.owns_data())
        m_Data.shrink_to_fit();
    return true;
}

void MemoryCacheWriter::AcquireBlock(size_t block, uint8_t** start, uint8_t** end)
{
    ++m_LockCount;
    const size_t needed = (block + 1) * kBlockSize;
    if (m_Data.size() < needed)
    {
        if (m_Data.capacity() < needed)
        {
            const size_t doubled = size_t(m_Data.capacity()) * 2;
            m_Data.reserve(static_cast<uint32_t>(doubled > needed ? doubled : needed));
        }
        m_Data.resize_uninitialized(static_cast<uint32_t>(needed));
    }
    *start = m_Data.data() + block * kBlockSize;
    *end = *start + kBlockSize;
}

void MemoryCacheWriter::ReleaseBlock(size_t)
{
    --m_LockCount;
}

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemoryLabel label) : m_Blocks(label), m_Label(label), m_Size(0) {}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    for (uint8_t* block : m_Blocks)
        ORVEX_FREE(m_Label, block);
}

bool BlockMemoryCacheWriter::CompleteWriting(size_t size)
{
    m_Size = size;
    const size_t keep = size / kBlockSize + 1;
    while (m_Blocks.size() > keep)
    {
        ORVEX_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
    return true;
}

void BlockMemoryCacheWriter::AcquireBlock(size_t block, uint8_t** start, uint8_t** end)
{
    while (m_Blocks.size() <= block)
        m_Blocks.push_back(static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(m_Label, kBlockSize, 16)));
    *start = m_Blocks[static_cast<uint32_t>(block)];
    *end = *start + kBlockSize;
}
