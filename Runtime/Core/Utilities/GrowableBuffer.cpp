/*
 * Packs aligned records one after another into a single 64-byte-aligned block. WriteRecord
 * reserves the span and moves the write position; Grow reallocates when the span passes the
 * capacity. A reallocation may move the block, so a pointer from WriteRecord holds only until a
 * later call grows it.
 */
#include "Runtime/Core/Utilities/GrowableBuffer.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

GrowableBuffer::GrowableBuffer(MemoryLabel label, uint32_t initialCapacity, uint32_t growStep)
    : m_Label(label), m_Data(nullptr), m_Capacity(initialCapacity), m_WritePosition(0), m_GrowStep(growStep)
{
    if (m_Capacity > 0)
        m_Data = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(m_Label, m_Capacity, 64));
}

GrowableBuffer::GrowableBuffer(const GrowableBuffer& source)
    : m_Label(source.m_Label), m_Data(nullptr), m_Capacity(source.m_Capacity), m_WritePosition(source.m_WritePosition),
      m_GrowStep(source.m_GrowStep)
{
    if (m_Capacity > 0)
        m_Data = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(m_Label, m_Capacity, 64));
    if (m_WritePosition > 0)
        std::memcpy(m_Data, source.m_Data, m_WritePosition);
}

GrowableBuffer::~GrowableBuffer()
{
    if (m_Data != nullptr)
        ORVEX_FREE(m_Label, m_Data);
}

void GrowableBuffer::Grow(uint32_t recordStart, uint32_t recordEnd)
{
    uint32_t recordSize = recordEnd - recordStart;
    uint64_t capacity = uint64_t(m_Capacity) + (recordSize > m_GrowStep ? recordSize : m_GrowStep);
    // The alignment gap before the record is not in its span: with capacity and position 20, step
    // 8 and a 16-byte record aligned to 16, the sum is 36 but the record ends at 48.
    if (capacity < recordEnd)
        capacity = recordEnd;
    m_Data = static_cast<uint8_t*>(ORVEX_REALLOC_ALIGNED(m_Label, m_Data, static_cast<size_t>(capacity), 64));
    m_Capacity = static_cast<uint32_t>(capacity);
}

void* GrowableBuffer::WriteRecord(uint32_t size, uint32_t alignment)
{
    // Position 5, size 6 and alignment 4 give start 8 and end 16.
    const uint32_t start = (m_WritePosition + alignment - 1) & ~(alignment - 1);
    const uint32_t end = (start + size + alignment - 1) & ~(alignment - 1);
    if (end > m_Capacity)
        Grow(start, end);
    m_WritePosition = end;
    return m_Data + start;
}
