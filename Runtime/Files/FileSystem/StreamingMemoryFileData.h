#pragma once

// A byte stream between exactly one writer thread and one reader thread: the
// writer appends into 32768-byte blocks, the reader reads queued blocks and
// blocks until bytes arrive, and ReleaseBefore recycles consumed blocks. With a
// block limit the writer waits for released blocks. Once writing is finished,
// reads return what there is instead of waiting.
//
// SetBlocking(true) drains stale wake-ups instead of replacing the semaphores.

#include <atomic>
#include <semaphore.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Files/FileSystem/MemoryFileData.h"

class StreamingMemoryFileData : public MemoryFileData
{
public:
    static constexpr uint32_t kBlockSize = 32768;

    explicit StreamingMemoryFileData(MemoryLabel label);
    ~StreamingMemoryFileData() override;

    void* Lock() override { return nullptr; }
    void Unlock(void*) override {}
    // Blocks until `size` bytes from `offset` were read, writing finished or
    // waits were disabled. An offset below the released bytes reads nothing.
    uint64_t ReadAt(uint64_t offset, uint64_t size, void* buffer) override;
    // Appends; the offset is ignored.
    uint64_t WriteAt(uint64_t offset, uint64_t size, const void* buffer) override;
    void SetSize(uint64_t) override {}
    uint64_t Size() override;
    MemoryFileData* Clone() override { return nullptr; }

    void SetUnbounded(bool unbounded);
    void RaiseBlockLimit(uint32_t count);
    void ReleaseBefore(uint64_t offset);
    void FinishWriting();
    void SetBlocking(bool blocking);

    uint32_t AllocatedBlocks();

private:
    void* GetWriteBlock();
    void QueueBlock(void* block, uint32_t bytes);

    uint32_t m_AllocatedBlocks;
    uint32_t m_BlockLimit;
    uint32_t m_Fill;
    void* m_WriteBlock;
    uint64_t m_ReleasedBytes;
    uint64_t m_QueuedBytes;
    dynamic_array<void*> m_Queued;
    Mutex m_QueuedMutex;
    dynamic_array<void*> m_Free;
    Mutex m_FreeMutex;
    std::atomic<bool> m_Unbounded;
    std::atomic<bool> m_WritingFinished;
    std::atomic<bool> m_WriterWakeDisabledForGood;
    std::atomic<bool> m_WriterWaitsDisabled;
    sem_t m_WriterSemaphore;
    std::atomic<bool> m_ReaderWakeDisabledForGood;
    std::atomic<bool> m_ReaderWaitsDisabled;
    sem_t m_ReaderSemaphore;
};
