#pragma once

// Per-thread last-in-first-out temporary allocator over one block. Blocks
// freed below the top are only marked; their space returns when everything
// above them is gone. Requests that do not fit go to the overflow label.
// One thread only.
//
// The block header is two words (16 bytes).

#include "Runtime/Core/Memory/AllocatorBase.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

class ThreadStackAllocator : public AllocatorBase
{
public:
    ThreadStackAllocator(size_t blockSize, MemoryLabel overflowLabel, const char* name);
    ~ThreadStackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    void FrameMaintenance(bool cleanup) override;

    void SetRequestedSize(size_t size);
    size_t GetBlockSize() const { return m_BlockSize; }
    size_t GetRequestedSize() const { return m_RequestedSize; }
    MemoryLabel GetOverflowLabel() const { return m_OverflowLabel; }
    bool IsEmpty() const { return m_Top == nullptr; }

private:
    bool InBlock(const void* ptr) const;
    void ResizeBlock(size_t size);

    char* m_Block;
    size_t m_BlockSize;
    size_t m_RequestedSize;
    MemoryLabel m_OverflowLabel;
    char* m_Top;
};
