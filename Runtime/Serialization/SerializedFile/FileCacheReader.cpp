/*
 * Serves a file's blocks from a pair of buffers filled by asynchronous reads, so the next block
 * can already be loading while the current one is used. AcquireBlock finds or fills a buffer,
 * queues the following block into the other one, then waits for its own and locks it until
 * ReleaseBlock. A buffer shares its index with its request, lock flag and block number. Direct
 * reads use a request of their own and leave the buffers alone.
 */
#include "Runtime/Serialization/SerializedFile/FileCacheReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"

namespace
{
// The request slot after those of the buffers, which is why the constructor's second loop runs to
// kBufferCount inclusive.
const int kDirectRequest = FileCacheReader::kBufferCount;
}

FileCacheReader::FileCacheReader(const char* path, size_t blockSize)
    : m_Path(path, kMemFile), m_FileLength(0), m_BlockSize(blockSize), m_StartedBlockReads(0)
{
    FileSystemEntry entry(path);
    m_FileLength = size_t(entry.Size());
    for (int i = 0; i < kBufferCount; ++i)
    {
        m_Buffers[i] = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemFile, blockSize, 16));
        m_BufferBlock[i] = kNoBlock;
        m_Locked[i] = false;
    }
    for (int i = 0; i <= kBufferCount; ++i)
    {
        m_Requests[i].path = m_Path;
        m_Requests[i].completionEvent = &m_Events[i];
    }
}

FileCacheReader::~FileCacheReader()
{
    for (int i = 0; i < kBufferCount; ++i)
    {
        // A pending read still writes into the buffer, so it has to finish before the memory is
        // freed.
        Wait(m_Requests[i]);
        ORVEX_FREE(kMemFile, m_Buffers[i]);
    }
    // The read service keeps the file open for later requests; once its
    // reader is gone nothing asks for it, and a file put in its place later
    // must not be read through the old handle.
    CloseCachedFileForPath(m_Path);
}

bool FileCacheReader::IsInFlight(int buffer) const
{
    // The acquire load keeps later accesses to the request and its buffer from moving ahead of
    // this check.
    return __atomic_load_n(&m_Requests[buffer].status, __ATOMIC_ACQUIRE) == kAsyncReadPending;
}

void FileCacheReader::Wait(AsyncReadRequest& request)
{
    if (__atomic_load_n(&request.status, __ATOMIC_ACQUIRE) != kAsyncReadPending)
        return;
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->WaitForRequest(&request);
}

void FileCacheReader::StartBlockRead(int buffer, size_t block)
{
    AsyncReadRequest& request = m_Requests[buffer];
    const size_t offset = block * m_BlockSize;
    request.buffer = m_Buffers[buffer];
    // The last block may be short: with blocks of 100 bytes and a length of 250, block 2 asks for
    // 50. The offset must lie below the file length or the subtraction wraps; both calls in
    // AcquireBlock test this first.
    request.size = std::min(m_BlockSize, m_FileLength - offset);
    request.offset = offset;
    request.operation = kAsyncReadOperationRead;
    m_BufferBlock[buffer] = block;
    ++m_StartedBlockReads;
    QueueAsyncRead(&request);
}

void FileCacheReader::AcquireBlock(size_t block, uint8_t** start, uint8_t** end)
{
    int chosen = -1;
    // A match may be a read-ahead that is still running; the Wait further down covers it, and no
    // second read is started.
    for (int i = 0; i < kBufferCount; ++i)
        if (m_BufferBlock[i] == block)
            chosen = i;
    if (chosen < 0)
    {
        // The second buffer when it is idle, else the first; a buffer the
        // cursor still uses is never overwritten.
        for (int candidate = kBufferCount - 1; candidate >= 0 && chosen < 0; --candidate)
            if (!m_Locked[candidate] && !IsInFlight(candidate))
                chosen = candidate;
        if (chosen < 0)
        {
            chosen = m_Locked[0] ? 1 : 0;
            Wait(m_Requests[chosen]);
        }
        if (block * m_BlockSize < m_FileLength)
            StartBlockRead(chosen, block);
        else
        {
            // Past the end: an empty range.
            m_BufferBlock[chosen] = block;
            // A status that is neither pending nor complete lets the Wait below return at once and
            // makes the returned range empty.
            m_Requests[chosen].status = kAsyncReadNotQueued;
            m_Requests[chosen].size = 0;
        }
    }

    // Read ahead into the other buffer.
    const int other = 1 - chosen;
    const size_t next = block + 1;
    // Queued before waiting for the wanted block, so both reads can be under way together. A
    // locked buffer, one still loading, or one that already holds the next block is left as it is.
    if (!IsInFlight(other) && !m_Locked[other] && m_BufferBlock[other] != next && next * m_BlockSize < m_FileLength)
        StartBlockRead(other, next);

    AsyncReadRequest& request = m_Requests[chosen];
    Wait(request);
    m_Locked[chosen] = true;
    *start = m_Buffers[chosen];
    // A failed read also gives an empty range, which BufferedFileReader::Read reports as
    // corruption when it needs bytes from it.
    const bool complete = m_BufferBlock[chosen] == block && request.status == kAsyncReadComplete;
    *end = *start + (complete ? request.size : 0);
}

void FileCacheReader::ReleaseBlock(size_t block)
{
    for (int i = 0; i < kBufferCount; ++i)
        if (m_BufferBlock[i] == block && m_Locked[i])
        {
            m_Locked[i] = false;
            return;
        }
}

void FileCacheReader::ReadDirectAt(void* dst, size_t position, size_t size)
{
    size_t readable = size;
    // Comparing with the remaining length avoids position + size, which could wrap around.
    if (position > m_FileLength || m_FileLength - position < size)
    {
        ORVEX_ERROR("m_FileSize - position < size");
        readable = position < m_FileLength ? m_FileLength - position : 0;
    }
    // Bytes past the end of the file read as zeros.
    std::memset(static_cast<uint8_t*>(dst) + readable, 0, size - readable);
    if (readable == 0)
        return;
    AsyncReadRequest& request = m_Requests[kDirectRequest];
    request.buffer = dst;
    request.size = readable;
    request.offset = position;
    request.operation = kAsyncReadOperationRead;
    QueueAsyncRead(&request);
    Wait(request);
    // A failed read may have left part of the destination written, so all of it is cleared.
    if (request.status != kAsyncReadComplete)
        std::memset(dst, 0, readable);
}
