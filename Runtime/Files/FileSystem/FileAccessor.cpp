/*
 * Forwards open-file calls to the file handler of its own copy of an entry, after a null check
 * that turns an unbound entry into false or 0. Open stores that copy, and later calls pass the
 * same one, because the open state sits in its private words. The attempt flag is set before the
 * handler is asked, and from then on the destructor closes.
 */
#include "Runtime/Files/FileSystem/FileAccessor.h"

#include "Runtime/Files/FileSystem/FileSystemHandler.h"

FileAccessor::FileAccessor() : m_OpenAttempted(false) {}

FileAccessor::~FileAccessor()
{
    // Also after a failed open: the handler may hold state from the attempt.
    if (m_OpenAttempted && m_Entry.m_FileHandler != nullptr)
        m_Entry.m_FileHandler->Close(m_Entry);
}

bool FileAccessor::Open(const FileSystemEntry& entry, FileOpenMode mode, uint32_t flags)
{
    m_Entry = entry;
    // Assigning the entry also binds it, so the words are cleared afterwards and the handler's
    // Open starts with both at zero.
    m_Entry.m_PrivateWord0 = 0;
    m_Entry.m_PrivateWord1 = 0;
    m_OpenAttempted = true;
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->Open(m_Entry, mode, flags);
}

bool FileAccessor::Open(const char* path, FileOpenMode mode, uint32_t flags)
{
    // This temporary picks the handler from the path; the accessor keeps a copy, so it may go out
    // of scope here.
    FileSystemEntry entry(path);
    return Open(entry, mode, flags);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* count)
{
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->Read(m_Entry, size, buffer, count);
}

bool FileAccessor::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* count)
{
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->ReadAt(m_Entry, offset, size, buffer, count);
}

bool FileAccessor::Write(uint64_t size, const void* buffer, uint64_t* count)
{
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->Write(m_Entry, size, buffer, count);
}

bool FileAccessor::WriteAt(uint64_t offset, uint64_t size, const void* buffer, uint64_t* count)
{
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->WriteAt(m_Entry, offset, size, buffer, count);
}

bool FileAccessor::Seek(int64_t offset, FileSeekOrigin origin)
{
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::Position()
{
    return m_Entry.m_FileHandler != nullptr ? m_Entry.m_FileHandler->Position(m_Entry) : 0;
}

bool FileAccessor::SetSize(uint64_t size)
{
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->SetSize(m_Entry, size);
}

uint64_t FileAccessor::Size()
{
    return m_Entry.m_FileHandler != nullptr ? m_Entry.m_FileHandler->Size(m_Entry) : 0;
}

bool FileAccessor::Close()
{
    // The flag stays set after a close, so the destructor calls the handler's Close once more.
    if (!m_OpenAttempted)
        return true;
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->Close(m_Entry);
}
