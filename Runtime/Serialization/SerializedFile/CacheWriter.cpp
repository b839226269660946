/*
 * Moves a write position through the backend's blocks while holding one block at a time. InitWrite
 * must come first: before it, and again after CompleteWriting, no block is held and Write drops
 * its data. The position is derived from the block index and the offset inside the block, so
 * NextBlock changes both together.
 */
#include "Runtime/Serialization/SerializedFile/CacheWriter.h"

#include "Runtime/Core/Log/LogMessage.h"

CacheWriterBase::~CacheWriterBase() = default;

void* CacheWriterBase::GetAddressOfMemory()
{
    ORVEX_ERROR("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

BufferedFileWriter::BufferedFileWriter()
    : m_Current(nullptr), m_CacheStart(nullptr), m_CacheEnd(nullptr), m_Block(kNoBlock), m_Backend(nullptr),
      m_BlockSize(0), m_DetachedPosition(0)
{
}

BufferedFileWriter::~BufferedFileWriter()
{
    if (m_Block != kNoBlock)
        m_Backend->ReleaseBlock(m_Block);
}

void BufferedFileWriter::InitWrite(CacheWriterBase& backend)
{
    if (m_Block != kNoBlock)
        m_Backend->ReleaseBlock(m_Block);
    m_Backend = &backend;
    m_BlockSize = backend.GetBlockSize();
    m_Block = 0;
    m_DetachedPosition = 0;
    backend.AcquireBlock(0, &m_CacheStart, &m_CacheEnd);
    m_Current = m_CacheStart;
}

void BufferedFileWriter::NextBlock()
{
    m_Backend->ReleaseBlock(m_Block);
    ++m_Block;
    m_Backend->AcquireBlock(m_Block, &m_CacheStart, &m_CacheEnd);
    m_Current = m_CacheStart;
}

void BufferedFileWriter::Write(const void* src, size_t size)
{
    if (m_Block == kNoBlock || size == 0)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(src);
    for (;;)
    {
        const size_t room = size_t(m_CacheEnd - m_Current);
        // Strictly less, so data that exactly fills the block goes on to NextBlock: with 4 bytes
        // of room and 4 to write, all 4 are copied and the cursor ends at the start of the next
        // block.
        if (size < room)
        {
            std::memcpy(m_Current, in, size);
            m_Current += size;
            return;
        }
        std::memcpy(m_Current, in, room);
        in += room;
        size -= room;
        NextBlock();
        if (size == 0)
            return;
    }
}

void BufferedFileWriter::WriteBlock(const void* src, size_t size)
{
    Write(src, size);
}

void BufferedFileWriter::Align4()
{
    static const uint8_t kZeros[4] = {0, 0, 0, 0};
    // The offset inside the block is enough because block sizes are multiples of 4; offset 5 gives
    // 3, offset 8 gives 0.
    const size_t padding = (4 - (size_t(m_Current - m_CacheStart) & 3)) & 3;
    if (padding != 0)
        Write(kZeros, padding);
}

bool BufferedFileWriter::CompleteWriting()
{
    if (m_Backend == nullptr)
        return false;
    // Taken while the block is still held, since GetPosition depends on m_Block and the cursor
    // pointers reset below.
    const size_t position = GetPosition();
    if (m_Block != kNoBlock)
        m_Backend->ReleaseBlock(m_Block);
    m_Block = kNoBlock;
    m_DetachedPosition = position;
    m_CacheStart = m_CacheEnd = m_Current = nullptr;
    return m_Backend->CompleteWriting(position);
}
