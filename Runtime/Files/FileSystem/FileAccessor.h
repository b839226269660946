#pragma once

// An open file: open-file operations go to the entry's file handler and fail
// (or give 0) when it has none. Not shared between threads.

#include "Runtime/Files/FileSystem/FileSystemEntry.h"

class FileAccessor
{
public:
    FileAccessor();
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    bool Open(const FileSystemEntry& entry, FileOpenMode mode, uint32_t flags = 0);
    bool Open(const char* path, FileOpenMode mode, uint32_t flags = 0);
    bool Read(uint64_t size, void* buffer, uint64_t* count);
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* count);
    bool Write(uint64_t size, const void* buffer, uint64_t* count);
    bool WriteAt(uint64_t offset, uint64_t size, const void* buffer, uint64_t* count);
    bool Seek(int64_t offset, FileSeekOrigin origin);
    uint64_t Position();
    bool SetSize(uint64_t size);
    uint64_t Size();
    // True when no open was ever attempted.
    bool Close();

    FileSystemEntry& Entry() { return m_Entry; }

    FileSystemEntry m_Entry;
    bool m_OpenAttempted;
};
