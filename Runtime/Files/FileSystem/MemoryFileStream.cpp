/*
 * Serves one open file by passing transfers at explicit offsets to a shared data object and moving
 * the position to the end of each. The stream holds one reference from construction until Close,
 * and a null data pointer marks it as closed: transfers, seeks and resizes then fail and the size
 * is 0. The open mode decides which transfers are allowed.
 */
#include "Runtime/Files/FileSystem/MemoryFileStream.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/FileSystem/BlockMemoryFileData.h"

MemoryFileStream::MemoryFileStream(MemoryLabel label, MemoryFileData* data, FileOpenMode mode)
    : m_Data(data), m_Mode(mode), m_Label(label), m_Position(0)
{
    // New data starts with a count of one, which becomes the stream's own reference, so only given
    // data needs AddRef.
    if (m_Data != nullptr)
        m_Data->AddRef();
    else
        m_Data = ORVEX_NEW(BlockMemoryFileData, label, label, BlockMemoryFileData::kDefaultBlockSize);
}

MemoryFileStream::~MemoryFileStream()
{
    Close();
}

bool MemoryFileStream::Close()
{
    if (m_Data != nullptr)
        m_Data->Release();
    m_Data = nullptr;
    return true;
}

bool MemoryFileStream::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* count)
{
    if (m_Data == nullptr || (m_Mode != kFileOpenRead && m_Mode != kFileOpenReadWrite))
        return false;
    if (count != nullptr)
        *count = 0;
    // Reading at or past the end succeeds with a count of 0 and leaves the position alone.
    if (offset >= m_Data->Size())
        return true;
    uint64_t read = m_Data->ReadAt(offset, size, buffer);
    if (count != nullptr)
        *count = read;
    m_Position = offset + read;
    return true;
}

bool MemoryFileStream::WriteAt(uint64_t offset, uint64_t size, const void* buffer, uint64_t* count)
{
    if (m_Data == nullptr || m_Mode == kFileOpenRead)
        return false;
    uint64_t written = m_Data->WriteAt(offset, size, buffer);
    if (count != nullptr)
        *count = written;
    m_Position = offset + written;
    return true;
}

bool MemoryFileStream::Seek(int64_t offset, FileSeekOrigin origin)
{
    if (m_Data == nullptr)
        return false;
    uint64_t size = m_Data->Size();
    uint64_t target;
    // With size 100, an offset of 30 from the end gives 70, while -5 gives 105 and is refused.
    if (origin == kFileSeekCurrent)
        target = m_Position + uint64_t(offset);
    else if (origin == kFileSeekEnd)
        target = size - uint64_t(offset);
    else
        target = uint64_t(offset);
    // Also refuses positions before the start, which wrap to huge values.
    if (target > size)
        return false;
    m_Position = target;
    return true;
}

bool MemoryFileStream::SetSize(uint64_t size)
{
    if (m_Data == nullptr || m_Mode == kFileOpenRead)
        return false;
    m_Data->SetSize(size);
    return true;
}

uint64_t MemoryFileStream::Size()
{
    return m_Data != nullptr ? m_Data->Size() : 0;
}
