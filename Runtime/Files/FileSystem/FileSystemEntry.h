#pragma once

// A path bound to the handler that serves it. Not shared between threads.
// A copy is a closed entry for the same path.
//
// The two handler-private words are pointer-sized (the second may hold a
// stream pointer).

#include <cstdint>

#include "Runtime/Files/FileSystem/FileSystemTypes.h"

class FileSystemHandler;
class FileAccessor;

class FileSystemEntry
{
public:
    FileSystemEntry();
    explicit FileSystemEntry(const char* path);
    FileSystemEntry(const FileSystemEntry& other);
    FileSystemEntry& operator=(const FileSystemEntry& other);
    ~FileSystemEntry();

    // Rebinds the entry: the handler is chosen from `path` as given; the stored
    // copy has every '\' replaced by '/'.
    void Set(const char* path);

    const char* Path() const { return m_Path; }

    bool Exists() const;
    bool QueryIsDirectory() const;
    bool IsDirectory() const;
    bool IsLocked() const;
    uint64_t Size() const;
    bool SetAttributes(uint32_t mask, uint32_t values);
    bool CreateFile();
    bool CreateDirectory();
    bool Delete(bool recursive);
    // The handler's Move when both entries share their handlers; else error 10.
    bool MoveWithinHandler(FileSystemEntry& destination);
    // On success, a given holder's entry becomes a copy that also holds the
    // open-file state.
    bool Lock(int32_t lockMode, FileAccessor* holder = nullptr);

    // Fields, in order. The private words are pointer-sized: the second holds
    // an open stream pointer or a local file handle.
    char m_Path[kFileSystemPathBufferSize];
    FileSystemHandler* m_Handler;
    FileSystemHandler* m_FileHandler;
    uintptr_t m_PrivateWord0;
    uintptr_t m_PrivateWord1;
    int32_t m_Error;

private:
    void CopyFrom(const FileSystemEntry& other);
    void ReleaseBinding();
};
