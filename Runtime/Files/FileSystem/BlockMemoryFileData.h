#pragma once

// Memory file bytes in fixed-size blocks; a missing block is a hole that reads
// as zeros. Files grow block by block without copying. Sizes stop below 4 GiB:
// writes that would pass it are cut short. Every operation under the mutex.
//
// The size is 32 bits; new blocks are zeroed and a shrink zeroes the kept
// last block past the new end, so every byte past the size is zero.

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Files/FileSystem/MemoryFileData.h"

class BlockMemoryFileData : public MemoryFileData
{
public:
    static constexpr uint32_t kDefaultBlockSize = 8192;

    BlockMemoryFileData(MemoryLabel label, uint32_t blockSize = kDefaultBlockSize);
    ~BlockMemoryFileData() override;

    void* Lock() override;
    void Unlock(void* bytes) override;
    uint64_t ReadAt(uint64_t offset, uint64_t size, void* buffer) override;
    uint64_t WriteAt(uint64_t offset, uint64_t size, const void* buffer) override;
    void SetSize(uint64_t size) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

    // Number of block entries, and whether entry i holds memory (for tests).
    size_t BlockCount();
    bool HasBlock(size_t index);

private:
    uint32_t m_BlockSize;
    dynamic_array<void*> m_Blocks;
    uint32_t m_Size;
    Mutex m_Mutex;
};
