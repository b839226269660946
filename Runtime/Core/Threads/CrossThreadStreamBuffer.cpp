#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"

#include <cstring>
#include <ctime>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Semaphore.h"

namespace
{
inline void FullFence()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

inline uint32_t LoadPosition(const volatile uint32_t* position)
{
    return __atomic_load_n(position, __ATOMIC_ACQUIRE);
}

inline void StorePosition(volatile uint32_t* position, uint32_t value)
{
    __atomic_store_n(position, value, __ATOMIC_RELEASE);
}

inline bool ResetFlag(volatile int32_t* flag)
{
    int32_t expected = 1;
    return __atomic_compare_exchange_n(flag, &expected, 0, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
} // namespace

CrossThreadStreamBuffer::CrossThreadStreamBuffer()
{
    m_OwnedBuffer = nullptr;
    m_ProducerSemaphore = nullptr;
    m_ConsumerSemaphore = nullptr;
    m_Label = kMemUtility;
    ResetState();
}

CrossThreadStreamBuffer::CrossThreadStreamBuffer(int mode, uint32_t size, MemoryLabel label) : CrossThreadStreamBuffer()
{
    Create(mode, size, label);
}

CrossThreadStreamBuffer::~CrossThreadStreamBuffer()
{
    // The virtual ResetState of a subclass is gone by now; the base reset is what Destroy needs here.
    Destroy();
}

void CrossThreadStreamBuffer::ResetState()
{
    m_Mode = kModeReadOnly;
    m_OwnedBuffer = nullptr;
    m_BlockSize = 0;
    m_ReservedTail = 0;
    m_BlockLock = 0;
    m_Granularity = kGrowGranularity;
    m_SpinCount = kSpinCount;
    m_ProducerWaiting = 0;
    m_ConsumerWaiting = 0;
    m_ConsumerBlockedSeconds = 0.0f;
    m_ProducerBlockedSeconds = 0.0f;
    m_PublishedReadPosition = 0;
    m_PublishedWritePosition = 0;
    m_ReadReleased = 0;
    m_WriteSubmitted = 0;
    ClearCursors();
    m_ConsumerWaitNotification = nullptr;
    m_ProducerWaitNotification = nullptr;
    m_ConsumerPoll = nullptr;
    m_CallbackUserData = nullptr;
    m_ReleaseBlock = nullptr;
    m_BlockUserData = nullptr;
    m_PendingSize = 0;
    m_ReservationStart = 0;
    m_ReservationClosed = 1;
}

void CrossThreadStreamBuffer::ClearCursors()
{
    m_Read = Cursor{0, 0, 0, 0, nullptr};
    m_Write = Cursor{0, 0, 0, 0, nullptr};
}

void CrossThreadStreamBuffer::Create(int mode, uint32_t size, MemoryLabel label)
{
    m_Mode = mode;
    m_Label = label;
    m_OwnedBuffer = nullptr;
    if (size > 0)
        m_OwnedBuffer = ORVEX_MALLOC_ALIGNED(label, size, 64);
    StorePosition(&m_PublishedReadPosition, 0);
    StorePosition(&m_PublishedWritePosition, 0);
    m_ReadReleased = 0;
    m_WriteSubmitted = 0;
    ClearCursors();
    uint8_t* buffer = static_cast<uint8_t*>(m_OwnedBuffer);
    m_Read.buffer = buffer;
    m_Read.size = size;
    m_Write.buffer = buffer;
    m_Write.size = size;
    m_Write.end = size;
    if (mode == kModeBlocks)
        m_BlockSize = size;
    if (mode == kModeRing || mode == kModeBlocks)
    {
        m_ProducerSemaphore = ORVEX_NEW(Semaphore, kMemThread, 0);
        m_ConsumerSemaphore = ORVEX_NEW(Semaphore, kMemThread, 0);
    }
}

void CrossThreadStreamBuffer::CreateReadOnly(const void* memory, uint32_t size)
{
    m_Mode = kModeReadOnly;
    ClearCursors();
    uint8_t* buffer = static_cast<uint8_t*>(const_cast<void*>(memory));
    m_Read.buffer = buffer;
    m_Read.size = size;
    m_Read.end = size;
    m_Write.buffer = buffer;
    m_Write.size = size;
    m_Write.end = size;
    m_Write.offset = size;
    StorePosition(&m_PublishedReadPosition, 0);
    StorePosition(&m_PublishedWritePosition, size);
}

void CrossThreadStreamBuffer::Destroy()
{
    // Freed under the label it was allocated with. In mode 4 the consumer's blocks belong to the owner.
    if (m_Mode != kModeReadOnly && m_OwnedBuffer != nullptr)
        FreeWithLabel(m_OwnedBuffer, m_Label);
    m_OwnedBuffer = nullptr;
    ClearCursors();
    ORVEX_DELETE(m_ProducerSemaphore, kMemThread);
    ORVEX_DELETE(m_ConsumerSemaphore, kMemThread);
    m_ProducerSemaphore = nullptr;
    m_ConsumerSemaphore = nullptr;
    ResetState();
}

void CrossThreadStreamBuffer::ResetCursors()
{
    m_Read.offset = 0;
    m_Read.end = 0;
    m_Read.base = 0;
    m_Write.offset = 0;
    m_Write.base = 0;
    m_Write.end = m_Write.size;
    m_ReadReleased = 0;
    m_WriteSubmitted = 0;
}

void CrossThreadStreamBuffer::SetCallbacks(WaitNotification consumerWait, WaitNotification producerWait,
                                           ConsumerPoll poll, void* userData)
{
    m_ConsumerWaitNotification = consumerWait;
    m_ProducerWaitNotification = producerWait;
    m_ConsumerPoll = poll;
    m_CallbackUserData = userData;
}

uint32_t CrossThreadStreamBuffer::GetPublishedWritePosition() const
{
    return LoadPosition(&m_PublishedWritePosition);
}

uint32_t CrossThreadStreamBuffer::GetPublishedReadPosition() const
{
    return LoadPosition(&m_PublishedReadPosition);
}

void CrossThreadStreamBuffer::RequestWriteBlock(uint32_t*, uint32_t*) {}

// ---------------------------------------------------------------------------------------------------------------
// Hand-shake

// Publishing a position: the release store orders every byte written (or
// read) before it, which is all a fence ahead of it could add. The full fence
// after it orders the store before the load of the other side's waiting flag
// (the waiting side raises its flag, fences, then re-reads this position), so
// one of the two always sees the other. The flag is only read on the fast
// path: a compare-exchange would take its cache line from the other side on
// every publication. The single-thread modes have no other side to order
// against or to wake.
void CrossThreadStreamBuffer::PublishPosition(volatile uint32_t* position, uint32_t value, volatile int32_t* otherFlag,
                                              Semaphore* otherSemaphore)
{
    StorePosition(position, value);
    if (m_Mode != kModeRing && m_Mode != kModeBlocks)
        return;
    FullFence();
    if (__atomic_load_n(otherFlag, __ATOMIC_RELAXED) != 0 && ResetFlag(otherFlag))
        otherSemaphore->Signal();
}

void CrossThreadStreamBuffer::PublishWritePosition()
{
    PublishPosition(&m_PublishedWritePosition, m_WriteSubmitted, &m_ConsumerWaiting, m_ConsumerSemaphore);
}

void CrossThreadStreamBuffer::ReleaseReadData()
{
    m_ReadReleased = m_Read.base + m_Read.offset;
    PublishPosition(&m_PublishedReadPosition, m_ReadReleased, &m_ProducerWaiting, m_ProducerSemaphore);
}

void CrossThreadStreamBuffer::SignalReader()
{
    if (ResetFlag(&m_ConsumerWaiting))
        m_ConsumerSemaphore->Signal();
}

// One blocking round of a waiting side. The side announces itself through its flag; the other side releases
// the semaphore only when it resets the flag from 1 to 0, so every release matches exactly one wait. The
// caller re-checks the other side's position first, so a move that happened before the flag was raised is
// withdrawn here and the wait returns at once.
void CrossThreadStreamBuffer::WaitOnSide(Semaphore* ownSemaphore, volatile int32_t* otherFlag,
                                         Semaphore* otherSemaphore, WaitNotification notification,
                                         float* blockedSeconds)
{
    if (ResetFlag(otherFlag))
        otherSemaphore->Signal();
    if (notification != nullptr)
        notification(m_CallbackUserData, true);
    double start = MonotonicSeconds();
    ownSemaphore->WaitForSignal();
    *blockedSeconds += static_cast<float>(MonotonicSeconds() - start);
    if (notification != nullptr)
        notification(m_CallbackUserData, false);
}

void CrossThreadStreamBuffer::LockBlocks()
{
    for (;;)
    {
        int32_t expected = 0;
        if (__atomic_compare_exchange_n(&m_BlockLock, &expected, -15, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            return;
        CpuPause();
    }
}

void CrossThreadStreamBuffer::UnlockBlocks()
{
    __atomic_store_n(&m_BlockLock, 0, __ATOMIC_RELEASE);
}

// ---------------------------------------------------------------------------------------------------------------
// Producer

void CrossThreadStreamBuffer::HandleWriteOverflow(uint32_t& offset, uint32_t& end)
{
    if (m_Mode == kModeBlocks)
    {
        // The owner switches the producer to a new block and moves offset and end into it.
        RequestWriteBlock(&offset, &end);
        return;
    }
    if (m_Mode == kModeGrowing)
    {
        uint32_t grow = end - offset > m_Granularity ? end - offset : m_Granularity;
        uint32_t newSize = m_Write.size + grow;
        m_OwnedBuffer = ORVEX_REALLOC_ALIGNED(m_Label, m_OwnedBuffer, newSize, 64);
        m_Write.size = newSize;
        m_Read.size = newSize;
        m_Write.buffer = static_cast<uint8_t*>(m_OwnedBuffer);
        m_Read.buffer = static_cast<uint8_t*>(m_OwnedBuffer);
        m_Write.end = newSize;
        return;
    }
    if (end > m_Write.size)
    {
        // The record does not fit in the tail: it restarts at the buffer start. The consumer skips the same
        // tail because it meets the same record at the same offset.
        end -= offset;
        offset = 0;
        m_Write.base += m_Write.size;
        m_Write.offset = 0;
    }
    uint32_t spins = 0;
    bool published = false;
    for (;;)
    {
        uint32_t readPosition = LoadPosition(&m_PublishedReadPosition);
        m_Write.end = ClampedSpace(readPosition, m_Write.base, m_Write.size, m_Write.size);
        if (end <= m_Write.end)
            return;
        if (spins < m_SpinCount)
        {
            ++spins;
            continue;
        }
        if (!published)
        {
            // Publish what is written so far: a consumer that waits for it would otherwise wait for ever.
            SubmitData();
            published = true;
        }
        __atomic_add_fetch(&m_ProducerWaiting, 1, __ATOMIC_SEQ_CST);
        FullFence();
        if (LoadPosition(&m_PublishedReadPosition) != readPosition && ResetFlag(&m_ProducerWaiting))
            m_ProducerSemaphore->Signal();
        WaitOnSide(m_ProducerSemaphore, &m_ConsumerWaiting, m_ConsumerSemaphore, m_ProducerWaitNotification,
                   &m_ProducerBlockedSeconds);
    }
}

void* CrossThreadStreamBuffer::GetWriteDataPointerAfterOverflow(uint32_t offset, uint32_t end)
{
    HandleWriteOverflow(offset, end);
    if (m_Write.buffer == nullptr)
        return nullptr;
    m_Write.offset = end;
    return m_Write.buffer + offset;
}

void CrossThreadStreamBuffer::WriteData(const void* data, uint32_t size, uint32_t alignment)
{
    void* destination = GetWriteDataPointer(size, alignment);
    if (destination != nullptr && size > 0)
        memcpy(destination, data, size);
}

void CrossThreadStreamBuffer::WriteStreamingData(const void* data, uint32_t size, uint32_t alignment,
                                                 uint32_t chunkSize)
{
    WriteValueType<uint32_t>(size);
    const uint8_t* source = static_cast<const uint8_t*>(data);
    for (uint32_t done = 0; done < size;)
    {
        uint32_t chunk = size - done < chunkSize ? size - done : chunkSize;
        WriteData(source + done, chunk, alignment);
        WriteValueType<uint32_t>(kStreamingMarker);
        SubmitData();
        done += chunk;
    }
    SubmitData();
}

uint32_t CrossThreadStreamBuffer::AlignedEnd(uint32_t position, uint32_t size, uint32_t alignment)
{
    uint32_t start = alignment > 4 ? RoundUp(position, alignment) : position;
    return start + RoundUp(size, ItemAlignment(alignment));
}

uint32_t CrossThreadStreamBuffer::StreamingDataEnd(uint32_t position, uint32_t size, uint32_t alignment,
                                                   uint32_t chunkSize)
{
    uint32_t end = position + 4;
    for (uint32_t done = 0; done < size;)
    {
        uint32_t chunk = size - done < chunkSize ? size - done : chunkSize;
        end = AlignedEnd(end, chunk, alignment) + 4;
        done += chunk;
    }
    return end;
}

// ---------------------------------------------------------------------------------------------------------------
// Consumer

bool CrossThreadStreamBuffer::HandleReadOverflow(uint32_t& offset, uint32_t& end)
{
    if (end > m_Read.size && m_Mode == kModeRing)
    {
        end -= offset;
        offset = 0;
        m_Read.base += m_Read.size;
        m_Read.offset = 0;
    }
    uint32_t spins = 0;
    bool released = false;
    for (;;)
    {
        uint32_t writePosition = LoadPosition(&m_PublishedWritePosition);
        uint32_t available = ClampedSpace(writePosition, m_Read.base, 0, m_Read.size);
        if (m_Mode == kModeBlocks)
        {
            LockBlocks();
            if (m_Read.buffer != m_Write.buffer)
                available = m_Read.size;
            UnlockBlocks();
        }
        m_Read.end = available;
        if (end <= m_Read.end)
            return true;
        // Nobody else writes in the read-only and growing modes: waiting would
        // never end.
        ORVEX_ERROR_RETURN(m_Mode != kModeReadOnly && m_Mode != kModeGrowing, false,
                           "CrossThreadStreamBuffer: read of %u bytes past the end of the recorded data", end - offset);
        if (m_ConsumerPoll != nullptr)
        {
            uint8_t* buffer = m_Read.buffer;
            uint32_t recordSize = end - offset;
            if (m_ConsumerPoll(m_CallbackUserData, &end))
            {
                spins = 0;
                if (m_Read.buffer != buffer)
                {
                    // The owner moved the consumer to a new block (mode 4): the record starts at its offset.
                    offset = m_Read.offset;
                    end = offset + recordSize;
                }
                continue;
            }
            CpuPause();
        }
        if (spins < m_SpinCount)
        {
            ++spins;
            continue;
        }
        if (!released)
        {
            // Hand back what has been consumed: a producer that waits for space would otherwise wait for ever.
            ReleaseReadData();
            released = true;
        }
        __atomic_add_fetch(&m_ConsumerWaiting, 1, __ATOMIC_SEQ_CST);
        FullFence();
        if (LoadPosition(&m_PublishedWritePosition) != writePosition && ResetFlag(&m_ConsumerWaiting))
            m_ConsumerSemaphore->Signal();
        WaitOnSide(m_ConsumerSemaphore, &m_ProducerWaiting, m_ProducerSemaphore, m_ConsumerWaitNotification,
                   &m_ConsumerBlockedSeconds);
    }
}

const void* CrossThreadStreamBuffer::GetReadDataPointerAfterOverflow(uint32_t offset, uint32_t end)
{
    if (!HandleReadOverflow(offset, end))
        return nullptr;
    m_Read.offset = end;
    return m_Read.buffer + offset;
}

bool CrossThreadStreamBuffer::ReadData(void* destination, uint32_t size, uint32_t alignment)
{
    const void* source = GetReadDataPointer(size, alignment);
    if (source == nullptr)
        return false;
    if (destination != nullptr && size > 0)
        memcpy(destination, source, size);
    return true;
}

bool CrossThreadStreamBuffer::ReadStreamingData(void* destination, uint32_t size, uint32_t alignment,
                                                uint32_t chunkSize)
{
    uint32_t recordedSize = 0;
    if (!ReadValueType(recordedSize))
        return false;
    uint8_t* target = static_cast<uint8_t*>(destination);
    for (uint32_t done = 0; done < size;)
    {
        uint32_t chunk = size - done < chunkSize ? size - done : chunkSize;
        uint32_t marker = 0;
        if (!ReadData(target != nullptr ? target + done : nullptr, chunk, alignment) || !ReadValueType(marker))
            return false;
        ReleaseReadData();
        done += chunk;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Mode 4

void CrossThreadStreamBuffer::BeginWrite(uint32_t size)
{
    m_PendingSize = size;
    uint32_t room = m_Write.size > m_ReservedTail + m_Write.offset ? m_Write.size - m_ReservedTail - m_Write.offset : 0;
    if (size >= room)
    {
        uint32_t offset = m_Write.offset;
        uint32_t end = offset + size;
        RequestWriteBlock(&offset, &end);
    }
    m_ReservationStart = m_Write.offset;
    m_ReservationClosed = 0;
}

void CrossThreadStreamBuffer::EndWrite()
{
    m_ReservationClosed = 1;
}

void CrossThreadStreamBuffer::SetWriteBlock(void* block, uint32_t size, uint32_t writeOffset)
{
    LockBlocks();
    m_Write.buffer = static_cast<uint8_t*>(block);
    m_Write.size = size;
    m_Write.base = 0;
    m_Write.offset = writeOffset;
    m_Write.end = size;
    // The block size given at creation stays: both sides choose payload forms
    // by it, and the reader must not see it change under its feet.
    UnlockBlocks();
    FullFence();
    StorePosition(&m_PublishedWritePosition, writeOffset);
}

void CrossThreadStreamBuffer::SetReadBlock(void* block, uint32_t readOffset, uint32_t size, uint32_t readableEnd)
{
    if (m_Mode != kModeBlocks)
        return;
    if (m_Read.buffer != nullptr && m_ReleaseBlock != nullptr)
        m_ReleaseBlock(m_BlockUserData, m_Read.buffer, m_Read.size);
    LockBlocks();
    m_Read.buffer = static_cast<uint8_t*>(block);
    m_Read.size = size;
    m_Read.offset = readOffset;
    m_Read.end = readableEnd;
    m_Read.base = 0;
    UnlockBlocks();
}

BlockStreamBuffer::BlockStreamBuffer() : m_RequestBlock(nullptr)
{
    ResetState();
}

void BlockStreamBuffer::ResetState()
{
    CrossThreadStreamBuffer::ResetState();
    m_RequestBlock = nullptr;
}

void BlockStreamBuffer::SetBlockCallbacks(RequestBlockCallback request, ReleaseBlockCallback release, void* userData)
{
    m_RequestBlock = request;
    m_ReleaseBlock = release;
    m_BlockUserData = userData;
}

void BlockStreamBuffer::RequestWriteBlock(uint32_t* writeOffset, uint32_t* neededEnd)
{
    if (m_RequestBlock != nullptr)
        m_RequestBlock(this, writeOffset, neededEnd);
}
