#pragma once

// Single-producer single-consumer byte stream.
// Mode 0: ring shared by a producer and a consumer thread; mode 1: read-only view of caller memory (also the
// idle state); mode 2: growing single-thread buffer; mode 4: hand-over of blocks supplied by the owner
// (see BlockStreamBuffer). Stream positions are 32-bit byte counts that only grow and wrap modulo 2^32, so
// they are only ever compared through unsigned differences.
//
// A side that is about to block first publishes (producer) or releases
// (consumer) what it has, so two blocked sides never wait for each other. In
// the single-thread modes (1, 2) a read past the recorded data logs an error
// and fails instead of waiting. Owned buffers are freed and regrown under the
// label they were created with.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class Semaphore;

class CrossThreadStreamBuffer
{
public:
    enum Mode
    {
        kModeRing = 0,
        kModeReadOnly = 1,
        kModeGrowing = 2,
        kModeBlocks = 4,
    };
    enum
    {
        kGrowGranularity = 8192,
        kSpinCount = 10000,
        kStreamingMarker = 1234,
        // The bytes a batched publication lets gather before it publishes
        // them (see SubmitDataBatched).
        kPublishBatch = 4096,
    };

    typedef void (*WaitNotification)(void* userData, bool waiting);
    // Called by a consumer that finds too little data; true means "try again at once".
    typedef bool (*ConsumerPoll)(void* userData, uint32_t* neededEnd);
    // Mode 4: hands a consumed block back to its owner.
    typedef void (*ReleaseBlockCallback)(void* userData, void* block, uint32_t size);

    CrossThreadStreamBuffer();
    CrossThreadStreamBuffer(int mode, uint32_t size, MemoryLabel label);
    virtual ~CrossThreadStreamBuffer();
    CrossThreadStreamBuffer(const CrossThreadStreamBuffer&) = delete;
    CrossThreadStreamBuffer& operator=(const CrossThreadStreamBuffer&) = delete;

    void Create(int mode, uint32_t size, MemoryLabel label);
    void CreateReadOnly(const void* memory, uint32_t size);
    void Destroy();
    virtual void ResetState();
    virtual void RequestWriteBlock(uint32_t* writeOffset, uint32_t* neededEnd);
    void ResetCursors();
    // Moves both windows and both published positions to the given stream position (an empty stream);
    // lets owners and tests start anywhere on the 32-bit circle. A single-thread buffer starts over this
    // way after every use, so it is made in place.
    void SetStreamPosition(uint32_t position)
    {
        m_Read.offset = 0;
        m_Read.end = 0;
        m_Read.base = position;
        m_Write.offset = 0;
        m_Write.base = position;
        m_Write.end = m_Write.size;
        __atomic_store_n(&m_PublishedReadPosition, position, __ATOMIC_RELEASE);
        __atomic_store_n(&m_PublishedWritePosition, position, __ATOMIC_RELEASE);
        m_ReadReleased = position;
        m_WriteSubmitted = position;
    }

    // Producer side. The record's space; the overflow handling runs only when
    // it does not fit the writable window.
    void* GetWriteDataPointer(uint32_t size, uint32_t alignment = 4)
    {
        uint32_t offset = alignment > 4 ? RoundUp(m_Write.offset, alignment) : m_Write.offset;
        uint32_t end = offset + RoundUp(size, ItemAlignment(alignment));
        if (end > m_Write.end - (m_Write.end > m_ReservedTail ? m_ReservedTail : m_Write.end))
            return GetWriteDataPointerAfterOverflow(offset, end);
        m_Write.offset = end;
        return m_Write.buffer + offset;
    }
    // The space of a record of 4-byte alignment when it fits the writable
    // window as it stands; null, with nothing reserved, otherwise (no
    // overflow handling): for a writer that then writes the record in its
    // parts, each through GetWriteDataPointer.
    void* TryGetWriteDataPointer(uint32_t size)
    {
        uint32_t end = m_Write.offset + RoundUp(size, 4);
        if (end > m_Write.end - (m_Write.end > m_ReservedTail ? m_ReservedTail : m_Write.end))
            return nullptr;
        void* destination = m_Write.buffer + m_Write.offset;
        m_Write.offset = end;
        return destination;
    }
    void WriteData(const void* data, uint32_t size, uint32_t alignment = 4);
    template<class T>
    void WriteValueType(const T& value)
    {
        WriteData(&value, sizeof(T), alignof(T));
    }
    // Publishes everything written and wakes a waiting consumer: the call to
    // make before the producer waits for the consumer, or when the consumer
    // must see the data now. A growing buffer is read on the thread that
    // writes it: there is nobody to wake, and the reader's window opens here
    // instead of through the overflow path of its next read.
    void SubmitData()
    {
        m_WriteSubmitted = m_Write.base + m_Write.offset;
        if (m_Mode != kModeGrowing)
        {
            PublishWritePosition();
            return;
        }
        __atomic_store_n(&m_PublishedWritePosition, m_WriteSubmitted, __ATOMIC_RELEASE);
        m_Read.end = ClampedSpace(m_WriteSubmitted, m_Read.base, 0, m_Read.size);
    }
    // The per-record publication of a ring: publishes once kPublishBatch
    // bytes have gathered or when the consumer has gone to sleep, so a
    // consumer that keeps up is not handed every record's position (one
    // cache line crossing and one fence per record). What it holds back
    // reaches the consumer at the next SubmitData, the next batch, or the
    // producer's next wait; the other modes publish every time.
    void SubmitDataBatched()
    {
        if (m_Mode != kModeRing || GetWritePosition() - m_WriteSubmitted >= kPublishBatch ||
            __atomic_load_n(&m_ConsumerWaiting, __ATOMIC_RELAXED) != 0)
            SubmitData();
    }
    // Publishes only when the consumer has gone to sleep for want of data:
    // records that need not be seen at once still reach an idle consumer
    // instead of waiting for the next publication.
    void SubmitDataIfConsumerIdle()
    {
        if (__atomic_load_n(&m_ConsumerWaiting, __ATOMIC_RELAXED) != 0)
            SubmitData();
    }
    void SignalReader();
    void HandleWriteOverflow(uint32_t& offset, uint32_t& end);
    void WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // Consumer side. In the single-thread modes (1, 2) a read past the recorded data fails (null / false)
    // instead of waiting for a producer that does not exist.
    const void* GetReadDataPointer(uint32_t size, uint32_t alignment = 4)
    {
        uint32_t offset = alignment > 4 ? RoundUp(m_Read.offset, alignment) : m_Read.offset;
        uint32_t end = offset + RoundUp(size, ItemAlignment(alignment));
        if (end > m_Read.end)
            return GetReadDataPointerAfterOverflow(offset, end);
        m_Read.offset = end;
        return m_Read.buffer + offset;
    }
    bool ReadData(void* destination, uint32_t size, uint32_t alignment = 4);
    template<class T>
    bool ReadValueType(T& value)
    {
        return ReadData(&value, sizeof(T), alignof(T));
    }
    void ReleaseReadData();
    // The consumer's counterpart of SubmitDataBatched: gives space back once
    // kPublishBatch bytes are read or when the producer waits for space.
    void ReleaseReadDataBatched()
    {
        if (m_Mode != kModeRing || GetReadPosition() - m_ReadReleased >= kPublishBatch ||
            __atomic_load_n(&m_ProducerWaiting, __ATOMIC_RELAXED) != 0)
            ReleaseReadData();
    }
    bool HandleReadOverflow(uint32_t& offset, uint32_t& end);
    bool ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    static uint32_t AlignedEnd(uint32_t position, uint32_t size, uint32_t alignment);
    static uint32_t StreamingDataEnd(uint32_t position, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // Mode 4.
    void BeginWrite(uint32_t size);
    void EndWrite();
    void SetReadBlock(void* block, uint32_t readOffset, uint32_t size, uint32_t readableEnd);
    // Switches the producer to a block supplied by the owner (from the request-block callback).
    void SetWriteBlock(void* block, uint32_t size, uint32_t writeOffset);

    void SetCallbacks(WaitNotification consumerWait, WaitNotification producerWait, ConsumerPoll poll, void* userData);
    void SetReservedTail(uint32_t bytes) { m_ReservedTail = bytes; }
    uint32_t GetReservedTail() const { return m_ReservedTail; }

    int GetMode() const { return m_Mode; }
    void* GetReadBuffer() const { return m_Read.buffer; }
    void* GetWriteBuffer() const { return m_Write.buffer; }
    uint32_t GetRecordedSize() const { return m_Mode == kModeGrowing ? m_Write.offset : m_BlockSize; }
    uint32_t GetMaxInlineSize() const { return m_BlockSize / 2; }
    uint32_t GetBufferSize() const { return m_Write.size; }
    uint32_t GetWriteOffset() const { return m_Write.offset; }
    uint32_t GetReadOffset() const { return m_Read.offset; }
    uint32_t GetWritePosition() const { return m_Write.base + m_Write.offset; }
    uint32_t GetReadPosition() const { return m_Read.base + m_Read.offset; }
    uint32_t GetPublishedWritePosition() const;
    uint32_t GetPublishedReadPosition() const;
    uint32_t GetPendingSize() const { return m_PendingSize; }
    uint32_t GetReservationStart() const { return m_ReservationStart; }
    bool IsReservationClosed() const { return m_ReservationClosed != 0; }
    float GetConsumerBlockedSeconds() const { return m_ConsumerBlockedSeconds; }
    float GetProducerBlockedSeconds() const { return m_ProducerBlockedSeconds; }

protected:
    struct Cursor
    {
        uint32_t offset;
        uint32_t end;
        uint32_t base;
        uint32_t size;
        uint8_t* buffer;
    };

    static uint32_t RoundUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
    // Space in [0, size] that a window starting at `base` may use, given the other side's published position
    // `position`; `lead` is added before clamping (the ring size for the producer, 0 for the consumer). The
    // difference is taken modulo 2^32 so that positions stay right when they wrap.
    static uint32_t ClampedSpace(uint32_t position, uint32_t base, uint32_t lead, uint32_t size)
    {
        int64_t space = static_cast<int64_t>(lead) + static_cast<int32_t>(position - base);
        if (space < 0)
            return 0;
        return space > size ? size : static_cast<uint32_t>(space);
    }
    static uint32_t ItemAlignment(uint32_t alignment) { return alignment > 4 ? alignment : 4; }
    void* GetWriteDataPointerAfterOverflow(uint32_t offset, uint32_t end);
    const void* GetReadDataPointerAfterOverflow(uint32_t offset, uint32_t end);
    void ClearCursors();
    // SubmitData of the two-thread modes (and the read-only view).
    void PublishWritePosition();
    void PublishPosition(volatile uint32_t* position, uint32_t value, volatile int32_t* otherFlag,
                         Semaphore* otherSemaphore);
    void WaitOnSide(Semaphore* ownSemaphore, volatile int32_t* otherFlag, Semaphore* otherSemaphore,
                    WaitNotification notification, float* blockedSeconds);
    void LockBlocks();
    void UnlockBlocks();

    int m_Mode;
    void* m_OwnedBuffer;
    uint32_t m_BlockSize;
    uint32_t m_ReservedTail;
    volatile int32_t m_BlockLock;
    uint32_t m_Granularity;
    uint32_t m_SpinCount;
    MemoryLabel m_Label;
    Semaphore* m_ProducerSemaphore;
    Semaphore* m_ConsumerSemaphore;
    volatile int32_t m_ProducerWaiting;
    volatile int32_t m_ConsumerWaiting;
    float m_ConsumerBlockedSeconds;
    float m_ProducerBlockedSeconds;
    alignas(64) volatile uint32_t m_PublishedReadPosition;
    alignas(64) volatile uint32_t m_PublishedWritePosition;
    // Each side's window with the position it last published, on a line of
    // its own.
    alignas(64) Cursor m_Read;
    uint32_t m_ReadReleased;
    alignas(64) Cursor m_Write;
    uint32_t m_WriteSubmitted;
    alignas(64) WaitNotification m_ConsumerWaitNotification;
    WaitNotification m_ProducerWaitNotification;
    ConsumerPoll m_ConsumerPoll;
    void* m_CallbackUserData;
    // Mode 4 (set up by BlockStreamBuffer).
    ReleaseBlockCallback m_ReleaseBlock;
    void* m_BlockUserData;
    uint32_t m_PendingSize;
    uint32_t m_ReservationStart;
    int m_ReservationClosed;
};

// Mode 4: the producer writes into blocks its owner hands over on request; the consumer hands each block back
// through the release callback when it moves to the next one.
class BlockStreamBuffer : public CrossThreadStreamBuffer
{
public:
    typedef void (*RequestBlockCallback)(BlockStreamBuffer* stream, uint32_t* writeOffset, uint32_t* neededEnd);

    BlockStreamBuffer();

    void ResetState() override;
    void RequestWriteBlock(uint32_t* writeOffset, uint32_t* neededEnd) override;

    void SetBlockCallbacks(RequestBlockCallback request, ReleaseBlockCallback release, void* userData);
    void* GetBlockUserData() const { return m_BlockUserData; }

private:
    RequestBlockCallback m_RequestBlock;
};
