#pragma once

// A byte buffer for aligned command records (blocks aligned to 64 under the
// buffer's label). Writers round the write position up to the record's
// alignment, call Grow when the record's end passes the capacity, write the
// record and move the write position to its end.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class GrowableBuffer
{
public:
    GrowableBuffer(MemoryLabel label, uint32_t initialCapacity, uint32_t growStep);
    ~GrowableBuffer();
    GrowableBuffer(const GrowableBuffer&) = delete;
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;

    void Grow(uint32_t recordStart, uint32_t recordEnd);
    // Reserves an aligned record of size bytes and returns where to write it.
    void* WriteRecord(uint32_t size, uint32_t alignment);
    void Reset() { m_WritePosition = 0; }

    uint8_t* GetData() const { return m_Data; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetWritePosition() const { return m_WritePosition; }

private:
    MemoryLabel m_Label;
    uint8_t* m_Data;
    uint32_t m_Capacity;
    uint32_t m_WritePosition;
    uint32_t m_GrowStep;
};
