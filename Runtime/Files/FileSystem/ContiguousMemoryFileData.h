#pragma once

// Memory file bytes in one buffer: a caller's buffer (never grown past its
// capacity unless owned) or an owned, growing one. Every operation under the
// mutex; Lock holds it until Unlock.

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystem/MemoryFileData.h"

class ContiguousMemoryFileData : public MemoryFileData
{
public:
    // With a buffer and a size the bytes are the caller's (owned when
    // `takeOwnership`; it must then come from the memory manager under
    // `label`); without a buffer, `size` bytes are reserved and the size is 0.
    ContiguousMemoryFileData(MemoryLabel label, void* buffer, uint64_t size, bool takeOwnership);
    ~ContiguousMemoryFileData() override;

    void* Lock() override;
    void Unlock(void* bytes) override;
    uint64_t ReadAt(uint64_t offset, uint64_t size, void* buffer) override;
    uint64_t WriteAt(uint64_t offset, uint64_t size, const void* buffer) override;
    void SetSize(uint64_t size) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

private:
    bool Reserve(uint64_t capacity);

    uint8_t* m_Bytes;
    uint64_t m_Size;
    uint64_t m_Capacity;
    bool m_Owned;
    Mutex m_Mutex;
};
