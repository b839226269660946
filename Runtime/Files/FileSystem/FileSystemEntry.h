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
    // Copies a file or a directory tree to `destination` (FileSystemMoves.cpp).
    // Copy flags: 1 delete the destination recursively first; 4 report an
    // existing source file as copied without copying it.
    bool CopyTo(FileSystemEntry& destination, uint32_t copyFlags);
    // Copy, then delete the source; a failed source deletion copies the data
    // back. Move flags as for Move.
    bool MoveByCopy(FileSystemEntry& destination, uint32_t moveFlags);
    // Within the handler when it can, else by copy. Move flags: 1 replace
    // (the destination is deleted before copying, no backup); 2 keep
    // "<destination>.bak" until the move succeeded and put it back when it
    // failed; 4 passed on to the copy. On failure the error code tells why.
    bool Move(FileSystemEntry& destination, uint32_t moveFlags);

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
