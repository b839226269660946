#include "Runtime/Serialization/SerializedFile/CacheReader.h"

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"

CacheReaderBase::~CacheReaderBase() = default;

void* CacheReaderBase::GetAddressOfMemory()
{
    ORVEX_ERROR("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void ReadFileCache(CacheReaderBase& backend, void* dst, size_t position, size_t size)
{
    if (size == 0)
        return;
    const size_t blockSize = backend.GetBlockSize();
    uint8_t* out = static_cast<uint8_t*>(dst);
    const size_t end = position + size;
    for (size_t block = position / blockSize; block <= (end - 1) / blockSize; ++block)
    {
        uint8_t* start = nullptr;
        uint8_t* stop = nullptr;
        backend.AcquireBlock(block, &start, &stop);
        const size_t blockStart = block * blockSize;
        const size_t from = std::max(position, blockStart);
        const size_t to = std::min(end, blockStart + size_t(stop - start));
        if (to > from)
            std::memcpy(out + (from - position), start + (from - blockStart), to - from);
        backend.ReleaseBlock(block);
    }
}

namespace
{
// What the cursor points at while it holds no block: an empty window, so the
// inline paths always call out.
uint8_t s_NoWindow[16];

void LogOutOfBounds(const char* path)
{
    ORVEX_ERROR("The file '%s' is corrupted! Remove it and launch orvex again!\n[Position out of bounds!]", path);
}
} // namespace

BufferedFileReader::BufferedFileReader()
    : m_Current(s_NoWindow), m_CacheStart(s_NoWindow), m_CacheEnd(s_NoWindow), m_Backend(nullptr), m_Block(kNoBlock),
      m_BlockSize(0), m_RangeStart(0), m_RangeEnd(0), m_DetachedPosition(0), m_Failed(false), m_ResourceImages()
{
}

BufferedFileReader::~BufferedFileReader()
{
    ReleaseCurrentBlock();
}

void BufferedFileReader::InitRead(CacheReaderBase& backend, size_t position, size_t size)
{
    ReleaseCurrentBlock();
    m_Backend = &backend;
    m_BlockSize = backend.GetBlockSize();
    m_RangeStart = position;
    m_RangeEnd = position + size;
    m_DetachedPosition = position;
    m_Failed = false;
    Seek(position);
}

void BufferedFileReader::ReleaseCurrentBlock()
{
    if (m_Block == kNoBlock)
        return;
    // Keep the position readable after the release.
    const size_t position = GetPosition();
    m_Backend->ReleaseBlock(m_Block);
    m_Block = kNoBlock;
    m_CacheStart = m_CacheEnd = m_Current = s_NoWindow;
    m_DetachedPosition = position;
}

void BufferedFileReader::AcquireBlockAt(size_t block)
{
    if (m_Block != kNoBlock)
        m_Backend->ReleaseBlock(m_Block);
    m_Block = block;
    m_Backend->AcquireBlock(block, &m_CacheStart, &m_CacheEnd);
    // The fast paths stop at the range end in every block, so a value past
    // the object's data always reaches the bounds check.
    const size_t blockStart = block * m_BlockSize;
    if (m_RangeEnd >= blockStart && m_RangeEnd - blockStart < size_t(m_CacheEnd - m_CacheStart))
        m_CacheEnd = m_CacheStart + (m_RangeEnd - blockStart);
}

void BufferedFileReader::ReportCorruption()
{
    if (m_Failed)
        return;
    const char* path = m_Backend != nullptr ? m_Backend->GetPathName() : "";
    LogOutOfBounds(path);
    MarkFailed();
}

void BufferedFileReader::MarkFailed()
{
    m_Failed = true;
    // Give the block back and close the inline paths: from now on every read
    // takes the slow path, which yields zeros and only moves the position on,
    // so the end position still tells how much the pass tried to read.
    ReleaseCurrentBlock();
}

bool BufferedFileReader::CheckBounds(size_t position, size_t size)
{
    if (m_Failed)
        return false;
    const size_t end = position + size;
    bool failed = false;
    // The path is asked for only when there is something to report.
    if (end > m_Backend->GetLength() || end < position)
    {
        LogOutOfBounds(m_Backend->GetPathName());
        failed = true;
    }
    if (end > m_RangeEnd || end < position)
    {
        LogOutOfBounds(m_Backend->GetPathName());
        failed = true;
    }
    if (position < m_RangeStart)
    {
        LogOutOfBounds(m_Backend->GetPathName());
        failed = true;
    }
    if (failed)
        MarkFailed();
    return !failed;
}

bool BufferedFileReader::CheckBoundsOrZeroFill(size_t position, void* dst, size_t size)
{
    if (CheckBounds(position, size))
        return true;
    std::memset(dst, 0, size);
    m_DetachedPosition += size;
    return false;
}

void BufferedFileReader::Seek(size_t position)
{
    if (!CheckBounds(position, 0))
        return;
    const size_t block = position / m_BlockSize;
    if (block != m_Block)
        AcquireBlockAt(block);
    m_Current = m_CacheStart + (position - block * m_BlockSize);
}

void BufferedFileReader::SetAbsolutePosition(size_t position)
{
    Seek(position);
}

void BufferedFileReader::Read(void* dst, size_t size)
{
    if (size == 0)
        return;
    uint8_t* out = static_cast<uint8_t*>(dst);
    size_t position = GetPosition();
    if (!CheckBoundsOrZeroFill(position, out, size))
        return;
    while (size != 0)
    {
        Seek(position);
        const size_t available = m_Current < m_CacheEnd ? size_t(m_CacheEnd - m_Current) : 0;
        if (available == 0)
        {
            // The backend could not provide bytes that lie inside its length
            // (a failed file read).
            ReportCorruption();
            std::memset(out, 0, size);
            m_DetachedPosition += size;
            return;
        }
        const size_t chunk = std::min(size, available);
        std::memcpy(out, m_Current, chunk);
        m_Current += chunk;
        out += chunk;
        position += chunk;
        size -= chunk;
    }
}

void BufferedFileReader::ReadDirect(void* dst, size_t size)
{
    if (size == 0)
        return;
    if (m_Current <= m_CacheEnd && size <= size_t(m_CacheEnd - m_Current))
    {
        std::memcpy(dst, m_Current, size);
        m_Current += size;
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(dst);
    size_t position = GetPosition();
    if (!CheckBoundsOrZeroFill(position, out, size))
        return;
    // Up to the next block boundary through the cache.
    const size_t head = std::min(size, m_BlockSize - position % m_BlockSize);
    Read(out, head);
    out += head;
    position += head;
    size -= head;

    // Whole blocks that end before the requested end and the backend's end
    // go straight into the destination.
    const size_t limit = std::min(position + size, m_Backend->GetLength());
    const size_t whole = limit > position ? (limit - position) / m_BlockSize * m_BlockSize : 0;
    if (whole != 0 && !m_Failed)
    {
        m_Backend->ReadDirectAt(out, position, whole);
        out += whole;
        position += whole;
        size -= whole;
        Seek(position);
    }

    // The rest through the cache.
    Read(out, size);
}

void BufferedFileReader::Skip(int64_t count)
{
    const int64_t offset = int64_t(m_Current - m_CacheStart) + count;
    if (m_Block != kNoBlock && offset >= 0 && offset < int64_t(m_CacheEnd - m_CacheStart))
    {
        m_Current += count;
        return;
    }
    const int64_t target = int64_t(GetPosition()) + count;
    if (target < 0)
    {
        ReportCorruption();
        return;
    }
    if (m_Failed)
    {
        m_DetachedPosition = size_t(target);
        return;
    }
    Seek(size_t(target));
}

void BufferedFileReader::Align4()
{
    if (m_Block == kNoBlock)
    {
        m_DetachedPosition = (m_DetachedPosition + 3) & ~size_t(3);
        return;
    }
    const size_t offset = size_t(m_Current - m_CacheStart);
    m_Current = m_CacheStart + ((offset + 3) & ~size_t(3));
}

size_t BufferedFileReader::End()
{
    const size_t position = GetPosition();
    CheckBounds(position, 0);
    ReleaseCurrentBlock();
    return position;
}
