#include "Runtime/Files/FileSystem/FileSystemHandler.h"

#include <cstring>

#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Files/FileSystem/FileStream.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"

FileStream* FileSystemHandler::StreamOf(const FileSystemEntry& entry)
{
    return reinterpret_cast<FileStream*>(entry.m_PrivateWord1);
}

bool FileSystemHandler::NotSupported(FileSystemEntry& entry)
{
    entry.m_Error = kFileSystemErrorNotSupported;
    return false;
}

bool FileSystemHandler::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* count)
{
    FileStream* stream = StreamOf(entry);
    return stream != nullptr && stream->Read(size, buffer, count);
}

bool FileSystemHandler::ReadAt(FileSystemEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* count)
{
    FileStream* stream = StreamOf(entry);
    return stream != nullptr && stream->ReadAt(offset, size, buffer, count);
}

bool FileSystemHandler::Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* count)
{
    FileStream* stream = StreamOf(entry);
    return stream != nullptr && stream->Write(size, buffer, count);
}

bool FileSystemHandler::WriteAt(FileSystemEntry& entry, uint64_t offset, uint64_t size, const void* buffer,
                                uint64_t* count)
{
    FileStream* stream = StreamOf(entry);
    return stream != nullptr && stream->WriteAt(offset, size, buffer, count);
}

bool FileSystemHandler::Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    FileStream* stream = StreamOf(entry);
    return stream != nullptr && stream->Seek(offset, origin);
}

uint64_t FileSystemHandler::Position(FileSystemEntry& entry)
{
    FileStream* stream = StreamOf(entry);
    return stream != nullptr ? stream->Position() : 0;
}

bool FileSystemHandler::SetSize(FileSystemEntry& entry, uint64_t size)
{
    FileStream* stream = StreamOf(entry);
    return stream != nullptr && stream->SetSize(size);
}

FileSystemEntry& FileSystemHandler::Bind(FileSystemEntry& entry)
{
    entry.m_Handler = this;
    entry.m_FileHandler = this;
    return entry;
}

void FileSystemHandler::Release(FileSystemEntry&) {}

const char* FileSystemHandler::GetFileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr)
        return slash + 1;
    const char* backslash = std::strrchr(path, '\\');
    return backslash != nullptr ? backslash + 1 : path;
}

bool FileSystemHandler::IsHidden(FileSystemEntry& entry)
{
    return NotSupported(entry);
}

bool FileSystemHandler::IsSymbolicLink(FileSystemEntry& entry)
{
    return NotSupported(entry);
}

DateTime FileSystemHandler::GetLastWriteTime(FileSystemEntry& entry)
{
    NotSupported(entry);
    return DateTime();
}

bool FileSystemHandler::IsLocked(FileSystemEntry& entry)
{
    return NotSupported(entry);
}

bool FileSystemHandler::QueryEntry(FileSystemEntry&, uint32_t)
{
    return false;
}

bool FileSystemHandler::MoveToTrash(FileSystemEntry& entry)
{
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::Canonicalize(FileSystemEntry& entry, FileSystemEntry&)
{
    return NotSupported(entry);
}

bool FileSystemHandler::Lock(FileSystemEntry& entry, int32_t)
{
    return NotSupported(entry);
}

bool FileSystemHandler::Copy(FileSystemEntry& source, FileSystemEntry&)
{
    return NotSupported(source);
}

bool FileSystemHandler::Move(FileSystemEntry& source, FileSystemEntry&)
{
    return NotSupported(source);
}

FileIdentity FileSystemHandler::GetIdentity(FileSystemEntry&)
{
    FileIdentity identity;
    std::memset(&identity, 0, sizeof(identity));
    return identity;
}

bool FileSystemHandler::ProbeEntry(FileSystemEntry& entry, bool)
{
    return NotSupported(entry);
}

bool FileSystemHandler::Touch(FileSystemEntry& entry)
{
    return NotSupported(entry);
}

bool FileSystemHandler::WriteAllAtomically(FileSystemEntry& entry, const void*, uint64_t)
{
    return NotSupported(entry);
}

bool PassesEnumerateFilter(const char* name, bool isDirectory, bool isHidden, uint32_t flags)
{
    if (flags == 0)
        return true;
    if (isDirectory)
    {
        if (isHidden && (flags & kEnumerateSkipHiddenDirectories))
            return false;
        if (!isHidden && (flags & kEnumerateSkipVisibleDirectories))
            return false;
    }
    else
    {
        if (isHidden && (flags & kEnumerateSkipHiddenFiles))
            return false;
        if (!isHidden && (flags & kEnumerateSkipVisibleFiles))
            return false;
    }
    size_t length = std::strlen(name);
    if (flags & kEnumerateSkipIgnoredNames)
    {
        if (name[0] == '.' || StrICmp(name, "cvs") == 0 || (length > 0 && name[length - 1] == '~'))
            return false;
    }
    if ((flags & kEnumerateSkipTemporaryFiles) && !isDirectory && EndsWithCaseInsensitive(name, length, ".tmp", 4))
        return false;
    return true;
}

void CopyPathText(char (&destination)[kFileSystemPathBufferSize], const char* text)
{
    size_t length = text != nullptr ? strnlen(text, kFileSystemPathBufferSize - 1) : 0;
    if (length != 0)
        std::memcpy(destination, text, length);
    destination[length] = 0;
    destination[kFileSystemPathBufferSize - 1] = 0;
}
