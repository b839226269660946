/*
 * Passes open-file operations straight to a FileStream; only Open and Close touch the entry.
 * MakeMemoryFileEntry builds the chain from the bottom up: data over the buffer, a stream over the
 * data, an adapter that owns the stream. The adapter lives on the heap and its Close is what frees
 * it, so after Close the adapter must not be used again.
 */
#include "Runtime/Files/FileSystem/StreamFileAdapter.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/FileSystem/ContiguousMemoryFileData.h"
#include "Runtime/Files/FileSystem/FileStream.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Files/FileSystem/MemoryFileStream.h"

StreamFileAdapter::StreamFileAdapter(FileStream* stream, MemoryLabel label, bool ownsStream)
    : m_Stream(stream), m_Label(label), m_OwnsStream(ownsStream)
{
}

StreamFileAdapter::~StreamFileAdapter() {}

bool StreamFileAdapter::Open(FileSystemEntry& entry, FileOpenMode, uint32_t)
{
    // Marks the entry with the stream; reading and writing go through m_Stream, not this word.
    entry.m_PrivateWord1 = reinterpret_cast<uintptr_t>(m_Stream);
    return true;
}

bool StreamFileAdapter::Read(FileSystemEntry&, uint64_t size, void* buffer, uint64_t* count)
{
    // Without a stream the answer is false and count is left unwritten.
    return m_Stream != nullptr && m_Stream->Read(size, buffer, count);
}

bool StreamFileAdapter::ReadAt(FileSystemEntry&, uint64_t offset, uint64_t size, void* buffer, uint64_t* count)
{
    return m_Stream != nullptr && m_Stream->ReadAt(offset, size, buffer, count);
}

bool StreamFileAdapter::Write(FileSystemEntry&, uint64_t size, const void* buffer, uint64_t* count)
{
    return m_Stream != nullptr && m_Stream->Write(size, buffer, count);
}

bool StreamFileAdapter::WriteAt(FileSystemEntry&, uint64_t offset, uint64_t size, const void* buffer, uint64_t* count)
{
    return m_Stream != nullptr && m_Stream->WriteAt(offset, size, buffer, count);
}

bool StreamFileAdapter::Close(FileSystemEntry& entry)
{
    bool result = true;
    if (m_OwnsStream && m_Stream != nullptr)
    {
        // The stream's own result is kept in a local, since both the stream and the adapter are
        // gone when it is returned.
        result = m_Stream->Close();
        ORVEX_DELETE(m_Stream, m_Label);
    }
    m_Stream = nullptr;
    entry.m_FileHandler = nullptr;
    entry.m_PrivateWord1 = 0;
    // The label is copied out because the member dies with the object it is needed to free.
    // Nothing after the delete may touch a member.
    MemoryLabel label = m_Label;
    StreamFileAdapter* self = this;
    ORVEX_DELETE(self, label);
    return result;
}

bool StreamFileAdapter::Seek(FileSystemEntry&, int64_t offset, FileSeekOrigin origin)
{
    return m_Stream != nullptr && m_Stream->Seek(offset, origin);
}

uint64_t StreamFileAdapter::Position(FileSystemEntry&)
{
    return m_Stream != nullptr ? m_Stream->Position() : 0;
}

bool StreamFileAdapter::SetSize(FileSystemEntry&, uint64_t size)
{
    return m_Stream != nullptr && m_Stream->SetSize(size);
}

uint64_t StreamFileAdapter::Size(FileSystemEntry&)
{
    // Zero stands for no stream as well as for an empty one.
    return m_Stream != nullptr ? m_Stream->Size() : 0;
}

CoreString StreamFileAdapter::ToAbsolutePath(const char* path)
{
    return CoreString(path, kMemFile);
}

void MakeMemoryFileEntry(FileSystemEntry& out, MemoryLabel label, FileOpenMode mode, void* buffer, uint64_t size,
                         bool takeOwnership)
{
    ContiguousMemoryFileData* data = ORVEX_NEW(ContiguousMemoryFileData, label, label, buffer, size, takeOwnership);
    MemoryFileStream* stream = ORVEX_NEW(MemoryFileStream, label, label, data, mode);
    data->Release(); // the stream holds the only reference
    // The last argument hands the stream to the adapter, so closing the entry is what deletes it.
    StreamFileAdapter* adapter = ORVEX_NEW(StreamFileAdapter, label, stream, label, true);
    out.Set("");
    out.m_Handler = nullptr;
    out.m_FileHandler = adapter;
}
