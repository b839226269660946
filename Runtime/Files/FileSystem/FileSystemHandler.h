#pragma once

// The interface of one file system: forty operations in a fixed order. The
// defaults forward open-file operations to the FileStream held in the entry's
// second private word and report "not supported" (15) for the optional ones.
// Each handler guards its own data; any thread.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DateTime.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Files/FileSystem/FileSystemTypes.h"

class FileSystemEntry;
class FileStream;

class FileSystemHandler
{
public:
    virtual ~FileSystemHandler() {}
    virtual bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) = 0;
    virtual bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* count);
    virtual bool ReadAt(FileSystemEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* count);
    virtual bool Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* count);
    virtual bool WriteAt(FileSystemEntry& entry, uint64_t offset, uint64_t size, const void* buffer, uint64_t* count);
    virtual bool Close(FileSystemEntry& entry) = 0;
    virtual bool Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin);
    virtual uint64_t Position(FileSystemEntry& entry);
    virtual bool SetSize(FileSystemEntry& entry, uint64_t size);
    virtual uint64_t Size(FileSystemEntry& entry) = 0;
    virtual bool CanHandle(const char* path) = 0;
    virtual CoreString ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    virtual FileSystemEntry& Bind(FileSystemEntry& entry);
    virtual void Release(FileSystemEntry& entry);
    virtual const char* GetName() = 0;
    virtual bool GetParentDirectory(const char* path, CoreString& out) = 0;
    virtual const char* GetFileName(const char* path);
    virtual bool IsDirectory(FileSystemEntry& entry) = 0;
    virtual bool IsHidden(FileSystemEntry& entry);
    virtual bool IsSymbolicLink(FileSystemEntry& entry);
    virtual DateTime GetLastWriteTime(FileSystemEntry& entry);
    virtual bool IsLocked(FileSystemEntry& entry);
    virtual bool QueryEntry(FileSystemEntry& entry, uint32_t value);
    virtual bool SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t values) = 0;
    virtual bool CreateFile(FileSystemEntry& entry) = 0;
    virtual bool CreateDirectory(FileSystemEntry& entry) = 0;
    virtual bool Delete(FileSystemEntry& entry, bool recursive) = 0;
    virtual bool MoveToTrash(FileSystemEntry& entry);
    virtual bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& out);
    virtual bool Lock(FileSystemEntry& entry, int32_t lockMode);
    virtual bool Copy(FileSystemEntry& source, FileSystemEntry& destination);
    virtual bool Move(FileSystemEntry& source, FileSystemEntry& destination);
    virtual FileIdentity GetIdentity(FileSystemEntry& entry);
    virtual bool ProbeEntry(FileSystemEntry& entry, bool flag);
    virtual bool Enumerate(FileSystemEntry& entry, dynamic_array<FileListEntry>& listing, bool recursive,
                           int32_t* counter, uint32_t flags) = 0;
    virtual bool Touch(FileSystemEntry& entry);
    virtual bool Exists(FileSystemEntry& entry) = 0;
    virtual bool WriteAllAtomically(FileSystemEntry& entry, const void* buffer, uint64_t size);

protected:
    static FileStream* StreamOf(const FileSystemEntry& entry);
    static bool NotSupported(FileSystemEntry& entry);
};
