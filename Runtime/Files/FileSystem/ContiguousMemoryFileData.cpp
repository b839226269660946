/*
 * Keeps a memory file as one flat byte range, with the used size tracked apart from the capacity.
 * Reads clip to the size, and growth goes through one reallocation step that refuses for a
 * borrowed buffer. Neither reallocation nor a shrink clears bytes, so they are zeroed when the
 * size later moves up over them.
 */
#include "Runtime/Files/FileSystem/ContiguousMemoryFileData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

ContiguousMemoryFileData::ContiguousMemoryFileData(MemoryLabel label, void* buffer, uint64_t size, bool takeOwnership)
    : MemoryFileData(label), m_Bytes(nullptr), m_Size(0), m_Capacity(0), m_Owned(true)
{
    if (buffer != nullptr)
    {
        m_Bytes = static_cast<uint8_t*>(buffer);
        m_Size = size;
        m_Capacity = size;
        m_Owned = takeOwnership;
    }
    else if (size != 0)
        Reserve(size);
}

ContiguousMemoryFileData::~ContiguousMemoryFileData()
{
    if (m_Owned && m_Bytes != nullptr)
        ORVEX_FREE(m_Label, m_Bytes);
}

bool ContiguousMemoryFileData::Reserve(uint64_t capacity)
{
    if (capacity <= m_Capacity)
        return true;
    if (!m_Owned)
        return false;
    // The block may move here, which is why WriteAt and SetSize call this with the mutex held.
    m_Bytes = static_cast<uint8_t*>(ORVEX_REALLOC_ALIGNED(m_Label, m_Bytes, size_t(capacity), 16));
    m_Capacity = capacity;
    return true;
}

uint64_t ContiguousMemoryFileData::ReadAt(uint64_t offset, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (offset >= m_Size)
        return 0;
    uint64_t count = std::min(size, m_Size - offset);
    std::memcpy(buffer, m_Bytes + offset, size_t(count));
    return count;
}

uint64_t ContiguousMemoryFileData::WriteAt(uint64_t offset, uint64_t size, const void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size == 0)
        return 0;
    if (!m_Owned)
    {
        // A caller's buffer never grows.
        if (offset >= m_Capacity)
            return 0;
        // With capacity 100, 20 bytes at offset 90 are cut to 10.
        size = std::min(size, m_Capacity - offset);
    }
    else if (offset + size > m_Capacity)
        Reserve(std::max(m_Capacity * 2, offset + size));
    // A write past the end leaves a gap: with size 10 and offset 16, bytes 10 to 15 are zeroed
    // first.
    if (offset > m_Size)
        std::memset(m_Bytes + m_Size, 0, size_t(offset - m_Size));
    std::memcpy(m_Bytes + offset, buffer, size_t(size));
    m_Size = std::max(m_Size, offset + size);
    return size;
}

void ContiguousMemoryFileData::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    // A borrowed buffer of capacity 100 asked for 150 bytes ends at 100.
    if (!Reserve(size))
        size = m_Capacity;
    if (size > m_Size)
        std::memset(m_Bytes + m_Size, 0, size_t(size - m_Size));
    m_Size = size;
}

uint64_t ContiguousMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

void* ContiguousMemoryFileData::Lock()
{
    m_Mutex.Lock();
    // An empty file gives null with the mutex already released, so Unlock does nothing for null.
    if (m_Size == 0)
    {
        m_Mutex.Unlock();
        return nullptr;
    }
    return m_Bytes;
}

void ContiguousMemoryFileData::Unlock(void* bytes)
{
    if (bytes != nullptr)
        m_Mutex.Unlock();
}

MemoryFileData* ContiguousMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    // The null buffer makes the clone reserve its own memory and start at size 0, so the size is
    // set after the copy.
    ContiguousMemoryFileData* copy = ORVEX_NEW(ContiguousMemoryFileData, kMemFile, kMemFile, nullptr, m_Size, true);
    if (m_Size != 0)
    {
        std::memcpy(copy->m_Bytes, m_Bytes, size_t(m_Size));
        copy->m_Size = m_Size;
    }
    return copy;
}
