#pragma once

// Reading backends over memory: MemoryCacheReader over one caller's byte
// array, BlockMemoryCacheReader over a caller's list of equal-sized blocks
// (what a BlockMemoryCacheWriter wrote).

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"

class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr size_t kBlockSize = 256;

    // The array stays the caller's and must outlive the reader.
    explicit MemoryCacheReader(dynamic_array<uint8_t>& data);

    void ReadDirectAt(void* dst, size_t position, size_t size) override;
    void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(size_t block) override;
    size_t GetBlockSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    size_t GetLength() const override { return m_Data.size(); }
    void* GetAddressOfMemory() override { return m_Data.data(); }

    // Acquisitions minus releases.
    int32_t GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>& m_Data;
    int32_t m_LockCount;
};

class BlockMemoryCacheReader : public CacheReaderBase
{
public:
    // `blocks` holds ceil(length / blockSize) pointers (more are ignored);
    // both stay the caller's.
    BlockMemoryCacheReader(uint8_t** blocks, size_t length, size_t blockSize);

    void ReadDirectAt(void* dst, size_t position, size_t size) override;
    void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(size_t) override {}
    size_t GetBlockSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return "none"; }
    size_t GetLength() const override { return m_Length; }

private:
    uint8_t** m_Blocks;
    size_t m_Length;
    size_t m_BlockSize;
};
