#pragma once

// Bytes of a file held in memory, shared by counted references between the
// memory handler's nodes and open streams. The last Release destroys it.
// Implementations guard their own bytes; any thread.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class MemoryFileData
{
public:
    explicit MemoryFileData(MemoryLabel label) : m_RefCount(1), m_Label(label) {}
    virtual ~MemoryFileData() {}
    MemoryFileData(const MemoryFileData&) = delete;
    MemoryFileData& operator=(const MemoryFileData&) = delete;

    // All bytes as one block, or null; holds the data's lock until Unlock.
    virtual void* Lock() = 0;
    virtual void Unlock(void* bytes) = 0;
    virtual uint64_t ReadAt(uint64_t offset, uint64_t size, void* buffer) = 0;
    virtual uint64_t WriteAt(uint64_t offset, uint64_t size, const void* buffer) = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t Size() = 0;
    // A new data object with a copy of the bytes, or null.
    virtual MemoryFileData* Clone() = 0;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t RefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    std::atomic<int32_t> m_RefCount;

protected:
    MemoryLabel m_Label;
};
