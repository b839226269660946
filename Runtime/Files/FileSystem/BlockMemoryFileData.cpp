/*
 * Keeps a file's bytes in fixed-size heap blocks listed in a table, where a null entry is a hole
 * that takes no memory and reads as zeros. Reads and writes turn an offset into a block index and
 * a position inside that block, then walk the table; only writes allocate blocks. Bytes of an
 * allocated block past the file size stay zero, so the file can grow without clearing anything.
 * One mutex guards the table and the size, and a successful Lock keeps it held until the matching
 * Unlock.
 */
#include "Runtime/Files/FileSystem/BlockMemoryFileData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
const uint64_t kMaxBlockFileSize = 0xFFFFFFFFull;
}

BlockMemoryFileData::BlockMemoryFileData(MemoryLabel label, uint32_t blockSize)
    : MemoryFileData(label), m_BlockSize(blockSize != 0 ? blockSize : kDefaultBlockSize), m_Blocks(label), m_Size(0)
{
    m_Blocks.reserve(64);
}

BlockMemoryFileData::~BlockMemoryFileData()
{
    for (void* block : m_Blocks)
        if (block != nullptr)
            ORVEX_FREE(m_Label, block);
}

uint64_t BlockMemoryFileData::ReadAt(uint64_t offset, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    // This check comes first so that the subtraction below cannot wrap; a read that crosses the
    // end is cut short.
    if (offset >= m_Size)
        return 0;
    uint64_t count = std::min<uint64_t>(size, m_Size - offset);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    // With 4-byte blocks, a 5-byte read at offset 6 starts in block 1 at byte 2, copies 2 bytes,
    // then takes 3 from the start of block 2.
    size_t index = size_t(offset / m_BlockSize);
    uint32_t inBlock = uint32_t(offset % m_BlockSize);
    while (done < count && index < m_Blocks.size())
    {
        uint64_t step = std::min<uint64_t>(count - done, m_BlockSize - inBlock);
        if (m_Blocks[index] != nullptr)
            std::memcpy(out + done, static_cast<uint8_t*>(m_Blocks[index]) + inBlock, size_t(step));
        else
            std::memset(out + done, 0, size_t(step));
        done += step;
        inBlock = 0;
        ++index;
    }
    return done;
}

uint64_t BlockMemoryFileData::WriteAt(uint64_t offset, uint64_t size, const void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    // The size is 32-bit: a write never carries the file past 4 GiB.
    if (offset >= kMaxBlockFileSize)
        return 0;
    size = std::min(size, kMaxBlockFileSize - offset);
    if (size == 0)
        return 0;
    // A write ending exactly on a block boundary gets one extra entry, which stays null: 4 bytes
    // at offset 0 with 4-byte blocks need 2 entries.
    size_t needed = size_t((offset + size) / m_BlockSize + 1);
    if (m_Blocks.size() < needed)
    {
        if (m_Blocks.capacity() < needed)
            m_Blocks.reserve(std::max<size_t>(size_t(m_Blocks.capacity()) * 2, needed));
        // The new entries must be null, since the loop below allocates a block only where it finds
        // null.
        m_Blocks.resize_initialized(needed);
    }
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    size_t index = size_t(offset / m_BlockSize);
    uint32_t inBlock = uint32_t(offset % m_BlockSize);
    while (done < size)
    {
        if (m_Blocks[index] == nullptr)
        {
            // Bytes of a new block that this write does not cover read as zeros.
            m_Blocks[index] = ORVEX_MALLOC_ALIGNED(m_Label, m_BlockSize, 16);
            std::memset(m_Blocks[index], 0, m_BlockSize);
        }
        uint64_t step = std::min<uint64_t>(size - done, m_BlockSize - inBlock);
        std::memcpy(static_cast<uint8_t*>(m_Blocks[index]) + inBlock, in + done, size_t(step));
        done += step;
        inBlock = 0;
        ++index;
    }
    // Overwriting inside the file must not shrink it, hence the maximum.
    m_Size = uint32_t(std::max<uint64_t>(m_Size, offset + done));
    return done;
}

void BlockMemoryFileData::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    size = std::min(size, kMaxBlockFileSize);
    // Rounds up: 10 bytes in 4-byte blocks keep 3 blocks, and the tail of 2 means the last 2 bytes
    // of block 2 are cleared.
    size_t keep = size_t((size + m_BlockSize - 1) / m_BlockSize);
    for (size_t i = keep; i < m_Blocks.size(); ++i)
        if (m_Blocks[i] != nullptr)
            ORVEX_FREE(m_Label, m_Blocks[i]);
    if (keep < m_Blocks.size())
        m_Blocks.resize_uninitialized(keep);
    else
        m_Blocks.resize_initialized(keep);
    // Bytes past the end read as zeros once the file grows again (by SetSize
    // or a write beyond the end), so a cut clears the kept block's tail.
    const uint32_t tail = uint32_t(size % m_BlockSize);
    // A nonzero tail implies that keep is at least 1, so the index is valid.
    if (size < m_Size && tail != 0 && m_Blocks[keep - 1] != nullptr)
        std::memset(static_cast<uint8_t*>(m_Blocks[keep - 1]) + tail, 0, m_BlockSize - tail);
    m_Size = uint32_t(size);
}

uint64_t BlockMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

// A file that fits in one block is handed out as the block itself, so changes reach the file; a
// larger one is handed out as a joined copy, whose changes are dropped. A null result means the
// mutex is already released.
void* BlockMemoryFileData::Lock()
{
    m_Mutex.Lock();
    if (m_Size == 0)
    {
        m_Mutex.Unlock();
        return nullptr;
    }
    if (m_Size <= m_BlockSize)
    {
        void* first = m_Blocks.empty() ? nullptr : m_Blocks[0];
        if (first == nullptr)
            m_Mutex.Unlock();
        return first;
    }
    void* whole = ORVEX_MALLOC_ALIGNED(m_Label, m_Size, 16);
    // ReadAt takes the mutex again on this thread, so the mutex has to be re-entrant.
    ReadAt(0, m_Size, whole);
    return whole;
}

void BlockMemoryFileData::Unlock(void* bytes)
{
    if (bytes == nullptr)
        return;
    // Anything other than the first block is the joined copy made by Lock. The comparison holds
    // because the mutex has kept other threads from changing the table since then.
    if (m_Blocks.empty() || bytes != m_Blocks[0])
        ORVEX_FREE(m_Label, bytes);
    m_Mutex.Unlock();
}

// Holes stay holes in the copy, which shares no blocks with this object and has its own mutex.
MemoryFileData* BlockMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    BlockMemoryFileData* copy = ORVEX_NEW(BlockMemoryFileData, m_Label, m_Label, m_BlockSize);
    copy->m_Blocks.reserve(std::max<size_t>(m_Blocks.size(), 64));
    for (void* block : m_Blocks)
    {
        void* copied = nullptr;
        if (block != nullptr)
        {
            copied = ORVEX_MALLOC_ALIGNED(m_Label, m_BlockSize, 16);
            std::memcpy(copied, block, m_BlockSize);
        }
        copy->m_Blocks.push_back(copied);
    }
    copy->m_Size = m_Size;
    return copy;
}

size_t BlockMemoryFileData::BlockCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Blocks.size();
}

// False both for a hole and for an index past the table.
bool BlockMemoryFileData::HasBlock(size_t index)
{
    Mutex::AutoLock lock(m_Mutex);
    return index < m_Blocks.size() && m_Blocks[index] != nullptr;
}
