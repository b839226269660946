/*
 * Moves bytes from a writer to a reader through a queue of fixed-size blocks. WriteAt fills a
 * private block and queues it once full; ReadAt copies out of the queue without consuming;
 * ReleaseBefore moves whole blocks to the free list, where GetWriteBlock picks them up again. One
 * mutex guards the queue and its byte counts, another the free list and block count, and no code
 * here holds both. A semaphore post is only a hint to look again, so waiters loop and recheck. The
 * write block has no lock, so FinishWriting belongs to the writer thread.
 */
#include "Runtime/Files/FileSystem/StreamingMemoryFileData.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
void WaitOn(sem_t* semaphore)
{
    while (sem_wait(semaphore) != 0 && errno == EINTR)
    {
    }
}
} // namespace

StreamingMemoryFileData::StreamingMemoryFileData(MemoryLabel label)
    : MemoryFileData(label), m_AllocatedBlocks(0), m_BlockLimit(4), m_Fill(0), m_WriteBlock(nullptr),
      m_ReleasedBytes(0), m_QueuedBytes(0), m_Queued(label), m_Free(label), m_Unbounded(true), m_WritingFinished(false),
      m_WriterWakeDisabledForGood(false), m_WriterWaitsDisabled(false), m_ReaderWakeDisabledForGood(false),
      m_ReaderWaitsDisabled(false)
{
    m_Queued.reserve(4);
    m_Free.reserve(4);
    sem_init(&m_WriterSemaphore, 0, 0);
    sem_init(&m_ReaderSemaphore, 0, 0);
}

StreamingMemoryFileData::~StreamingMemoryFileData()
{
    m_WriterWakeDisabledForGood = true;
    m_ReaderWakeDisabledForGood = true;
    m_WriterWaitsDisabled = true;
    m_ReaderWaitsDisabled = true;
    sem_post(&m_WriterSemaphore);
    sem_post(&m_ReaderSemaphore);
    if (m_WriteBlock != nullptr)
        ORVEX_FREE(m_Label, m_WriteBlock);
    for (void* block : m_Queued)
        ORVEX_FREE(m_Label, block);
    for (void* block : m_Free)
        ORVEX_FREE(m_Label, block);
    sem_destroy(&m_WriterSemaphore);
    sem_destroy(&m_ReaderSemaphore);
}

void* StreamingMemoryFileData::GetWriteBlock()
{
    for (;;)
    {
        {
            Mutex::AutoLock lock(m_FreeMutex);
            if (!m_Free.empty())
            {
                void* block = m_Free.back();
                m_Free.pop_back();
                return block;
            }
            // With the limit of 4 and no recycled block, a bounded writer's fifth request falls
            // through to the wait.
            if (m_Unbounded || m_AllocatedBlocks < m_BlockLimit)
            {
                ++m_AllocatedBlocks;
                return ORVEX_MALLOC_ALIGNED(m_Label, kBlockSize, 16);
            }
        }
        if (m_WriterWaitsDisabled)
            return nullptr;
        // The mutex is already released here, or ReleaseBefore could never hand a block back.
        WaitOn(&m_WriterSemaphore);
    }
}

void StreamingMemoryFileData::QueueBlock(void* block, uint32_t bytes)
{
    {
        Mutex::AutoLock lock(m_QueuedMutex);
        m_Queued.push_back(block);
        m_QueuedBytes += bytes;
    }
    if (!m_ReaderWaitsDisabled)
        sem_post(&m_ReaderSemaphore);
}

uint64_t StreamingMemoryFileData::WriteAt(uint64_t, uint64_t size, const void* buffer)
{
    if (m_WritingFinished)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < size)
    {
        if (m_WriteBlock == nullptr)
        {
            m_WriteBlock = GetWriteBlock();
            m_Fill = 0;
            // No block and waits disabled: the returned count is short.
            if (m_WriteBlock == nullptr)
                break;
        }
        // A 40000-byte write into an empty stream fills and queues one block of 32768 and leaves
        // 7232 in the write block, which the reader cannot see until the block fills or
        // FinishWriting queues it.
        uint32_t step = uint32_t(std::min<uint64_t>(size - done, kBlockSize - m_Fill));
        std::memcpy(static_cast<uint8_t*>(m_WriteBlock) + m_Fill, in + done, step);
        m_Fill += step;
        done += step;
        if (m_Fill == kBlockSize)
        {
            void* full = m_WriteBlock;
            // Cleared before queueing, as the block then belongs to the queue and the next turn
            // must fetch another.
            m_WriteBlock = nullptr;
            m_Fill = 0;
            QueueBlock(full, kBlockSize);
        }
    }
    return done;
}

uint64_t StreamingMemoryFileData::ReadAt(uint64_t offset, uint64_t size, void* buffer)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < size)
    {
        bool finished;
        {
            Mutex::AutoLock lock(m_QueuedMutex);
            uint64_t position = offset + done;
            if (position < m_ReleasedBytes)
                return done;
            uint64_t relative = position - m_ReleasedBytes;
            if (relative < m_QueuedBytes)
            {
                // Every queued block but the last is full, so plain division finds the block. With
                // 32768 released and 40000 queued, position 70000 is 37232 into the queue: block
                // 1, byte 4464, with 2768 bytes available.
                size_t index = size_t(relative / kBlockSize);
                uint32_t inBlock = uint32_t(relative % kBlockSize);
                uint64_t available = std::min<uint64_t>(kBlockSize - inBlock, m_QueuedBytes - relative);
                uint64_t step = std::min(available, size - done);
                std::memcpy(out + done, static_cast<uint8_t*>(m_Queued[index]) + inBlock, size_t(step));
                done += step;
                continue;
            }
            // Read under the mutex that FinishWriting holds while it queues the last block and
            // sets the flag, so a reader that finds the flag set has not missed those bytes.
            finished = m_WritingFinished;
        }
        // Nothing more will arrive once writing is finished.
        if (finished || m_ReaderWaitsDisabled)
            return done;
        WaitOn(&m_ReaderSemaphore);
    }
    return done;
}

uint64_t StreamingMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_QueuedMutex);
    return m_ReleasedBytes + m_QueuedBytes;
}

void StreamingMemoryFileData::SetUnbounded(bool unbounded)
{
    m_Unbounded = unbounded;
}

void StreamingMemoryFileData::RaiseBlockLimit(uint32_t count)
{
    Mutex::AutoLock lock(m_FreeMutex);
    m_BlockLimit = std::max(m_BlockLimit, count);
}

void StreamingMemoryFileData::ReleaseBefore(uint64_t offset)
{
    dynamic_array<void*> released(m_Label);
    {
        Mutex::AutoLock lock(m_QueuedMutex);
        if (offset < m_ReleasedBytes + kBlockSize)
            return;
        // Only whole blocks below the offset go, and a short last block stays queued. With nothing
        // released yet and three full blocks queued, offset 70000 releases two: 65536 is below it,
        // 98304 is not.
        while (!m_Queued.empty() && m_ReleasedBytes + kBlockSize <= offset && m_QueuedBytes >= kBlockSize)
        {
            released.push_back(m_Queued[0]);
            m_Queued.erase(m_Queued.begin());
            m_ReleasedBytes += kBlockSize;
            m_QueuedBytes -= kBlockSize;
        }
    }
    if (released.empty())
        return;
    {
        Mutex::AutoLock lock(m_FreeMutex);
        for (void* block : released)
            m_Free.push_back(block);
    }
    // One post is enough for several blocks, because the single writer looks in the free list
    // before it waits again.
    if (!m_WriterWaitsDisabled)
        sem_post(&m_WriterSemaphore);
}

void StreamingMemoryFileData::FinishWriting()
{
    void* partial = nullptr;
    uint32_t fill = 0;
    if (m_WriteBlock != nullptr && m_Fill > 0)
    {
        partial = m_WriteBlock;
        fill = m_Fill;
        m_WriteBlock = nullptr;
        m_Fill = 0;
    }
    {
        Mutex::AutoLock lock(m_QueuedMutex);
        if (partial != nullptr)
        {
            m_Queued.push_back(partial);
            m_QueuedBytes += fill;
        }
        // Set even without a partial block; the post below then wakes a reader waiting for bytes
        // that will not come.
        m_WritingFinished = true;
    }
    if (!m_ReaderWaitsDisabled)
        sem_post(&m_ReaderSemaphore);
}

void StreamingMemoryFileData::SetBlocking(bool blocking)
{
    if (!blocking)
    {
        // Flags first, then posts: a woken thread must find waits disabled when it rechecks, or it
        // would sleep again.
        m_WriterWaitsDisabled = true;
        m_ReaderWaitsDisabled = true;
        sem_post(&m_WriterSemaphore);
        sem_post(&m_ReaderSemaphore);
        return;
    }
    // Waits come back with fresh counts: stale wake-ups are drained rather
    // than the semaphores replaced, so no waiter is ever left on a destroyed one.
    while (sem_trywait(&m_WriterSemaphore) == 0)
    {
    }
    while (sem_trywait(&m_ReaderSemaphore) == 0)
    {
    }
    // The for-good flags, set by the destructor, win over a request to block again.
    if (!m_WriterWakeDisabledForGood)
        m_WriterWaitsDisabled = false;
    if (!m_ReaderWakeDisabledForGood)
        m_ReaderWaitsDisabled = false;
}

uint32_t StreamingMemoryFileData::AllocatedBlocks()
{
    Mutex::AutoLock lock(m_FreeMutex);
    return m_AllocatedBlocks;
}
