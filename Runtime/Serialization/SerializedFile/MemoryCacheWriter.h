#pragma once

// Writing backends over memory: MemoryCacheWriter into one caller's byte
// array, BlockMemoryCacheWriter into a list of 256-byte blocks of its own.

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/SerializedFile/CacheWriter.h"

class MemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;

    // Writes from the array's start; the array stays the caller's. Until
    // completion its size is a whole number of blocks.
    explicit MemoryCacheWriter(dynamic_array<uint8_t>& data);

    // Sets the array's size to `size` and, when the array owns its memory,
    // shrinks its capacity to it.
    bool CompleteWriting(size_t size) override;
    void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(size_t block) override;
    size_t GetBlockSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    void* GetAddressOfMemory() override { return m_Data.data(); }

    // Acquisitions minus releases.
    int32_t GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>& m_Data;
    int32_t m_LockCount;
};

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;

    // Blocks are allocated under `label`, 16-byte aligned, and freed with the
    // writer.
    explicit BlockMemoryCacheWriter(MemoryLabel label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Records the size and keeps size / 256 + 1 blocks, freeing the rest.
    bool CompleteWriting(size_t size) override;
    void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(size_t) override {}
    size_t GetBlockSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }

    // For a BlockMemoryCacheReader over what was written.
    uint8_t** GetBlocks() { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    // The size given at completion.
    size_t GetFileLength() const { return m_Size; }

private:
    dynamic_array<uint8_t*> m_Blocks;
    MemoryLabel m_Label;
    size_t m_Size;
};
