#pragma once

// A byte buffer for aligned command records (blocks aligned to 64 under the
// buffer's label). Writers round the write position up to the record's
// alignment, round the record's end up to it as well, call Grow when that end
// passes the capacity, write the record and move the write position to the
// end (WriteRecord). Readers find the records again by the same rounding of
// the same sizes and alignments in the order written; the gap bytes are
// never written. Resetting the write position keeps the storage.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class GrowableBuffer
{
public:
    GrowableBuffer(MemoryLabel label, uint32_t initialCapacity, uint32_t growStep);
    // The source's label, capacity, write position and step; only the bytes
    // below the write position are copied.
    GrowableBuffer(const GrowableBuffer& source);
    ~GrowableBuffer();
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;

    // The capacity grows by the larger of the step and the record's span, and
    // never to less than its end; the contents are kept.
    void Grow(uint32_t recordStart, uint32_t recordEnd);
    // Reserves an aligned record of size bytes (alignment a power of two) and
    // returns where to write it.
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

// The name the engine's other owners of such a stream know it by.
using AlignedBuffer = GrowableBuffer;
