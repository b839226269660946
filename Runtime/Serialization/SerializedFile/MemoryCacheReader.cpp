#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"

#include <algorithm>
#include <cstring>

namespace
{
// What an empty range points at, so that the cursor never does arithmetic on
// a null pointer.
uint8_t s_EmptyBlock[4];

// [start, end) of block `block` of a content of `length` bytes.
size_t BlockBytes(size_t block, size_t blockSize, size_t length)
{
    const size_t start = block * blockSize;
    return start < length ? std::min(blockSize, length - start) : 0;
}
} // namespace

MemoryCacheReader::MemoryCacheReader(dynamic_array<uint8_t>& data) : m_Data(data), m_LockCount(0) {}

void MemoryCacheReader::ReadDirectAt(void* dst, size_t position, size_t size)
{
    const size_t length = m_Data.size();
    const size_t available = position < length ? std::min(size, length - position) : 0;
    if (available != 0)
        std::memcpy(dst, m_Data.data() + position, available);
    if (available < size)
        std::memset(static_cast<uint8_t*>(dst) + available, 0, size - available);
}

void MemoryCacheReader::AcquireBlock(size_t block, uint8_t** start, uint8_t** end)
{
    ++m_LockCount;
    const size_t bytes = BlockBytes(block, kBlockSize, m_Data.size());
    *start = bytes != 0 ? m_Data.data() + block * kBlockSize : s_EmptyBlock;
    *end = *start + bytes;
}

void MemoryCacheReader::ReleaseBlock(size_t)
{
    --m_LockCount;
}

BlockMemoryCacheReader::BlockMemoryCacheReader(uint8_t** blocks, size_t length, size_t blockSize)
    : m_Blocks(blocks), m_Length(length), m_BlockSize(blockSize)
{
}

void BlockMemoryCacheReader::ReadDirectAt(void* dst, size_t position, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    while (size != 0)
    {
        const size_t block = position / m_BlockSize;
        const size_t offset = position - block * m_BlockSize;
        const size_t bytes = BlockBytes(block, m_BlockSize, m_Length);
        if (offset >= bytes)
        {
            std::memset(out, 0, size);
            return;
        }
        const size_t chunk = std::min(size, bytes - offset);
        std::memcpy(out, m_Blocks[block] + offset, chunk);
        out += chunk;
        position += chunk;
        size -= chunk;
    }
}

void BlockMemoryCacheReader::AcquireBlock(size_t block, uint8_t** start, uint8_t** end)
{
    const size_t bytes = BlockBytes(block, m_BlockSize, m_Length);
    *start = bytes != 0 ? m_Blocks[block] : s_EmptyBlock;
    *end = *start + bytes;
}
