#pragma once

// The handler of the operating system's files, over the POSIX primitives of
// Runtime/Core/Disk/PosixDisk.h. Serves every path
// that no mounted handler claims. Reports failures through the entry's error
// code (and the calling thread's last native error); only GetDiskFreeSpace and
// the creation of the caches and application-data folders log.
// The entry's second private word holds the file descriptor plus one, so 0
// means no open file and descriptor 0 stays usable.
// Reads and existence tests fall back to an ASCII-case-insensitive match of
// each path component when the exact path is missing; writes and creates use
// the path as given.
//
// Data folders made for this player rely on file names that ignore ASCII case,
// hence the fallback match.
//
// errno is mapped: ENOENT/ENOTDIR 2, EACCES/EPERM/EBUSY/ETXTBSY/EWOULDBLOCK 9,
// EXDEV 10, ENOTSUP 15, others 14. Write opens take an exclusive flock, which
// is what IsLocked tests; Lock (any mode but 8) takes an exclusive flock on
// the file opened without truncation, so locking never destroys contents.
// Recursive deletes and listings use lstat and never descend through a
// symbolic link. POSIX has no hidden or temporary attributes: names beginning
// with '.' are hidden and SetAttributes succeeds without effect on an existing
// path. MoveToTrash deletes. Reads and writes take full 64-bit sizes.
//
// A file held under another open's exclusive lock counts as in use, as a
// file open for writing does on the data's original platform: Delete and
// Move refuse it (EBUSY, code 9). Deletes and moves refused that way, or by
// permissions, are tried 5 times in all, 10 ms apart (ThreadSleep, so tests
// see the waits through the sleep hook), giving the owner write permission
// back in between; other errors fail at once.

#include "Runtime/Files/FileSystem/FileSystemHandler.h"

class LocalFileSystem : public FileSystemHandler
{
public:
    LocalFileSystem() {}

    bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* count) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* count) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* count) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t offset, uint64_t size, const void* buffer, uint64_t* count) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileSystemEntry& entry) override;
    bool SetSize(FileSystemEntry& entry, uint64_t size) override;
    uint64_t Size(FileSystemEntry& entry) override;
    bool CanHandle(const char* path) override;
    CoreString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() override;
    bool GetParentDirectory(const char* path, CoreString& out) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry& entry) override;
    bool IsSymbolicLink(FileSystemEntry& entry) override;
    DateTime GetLastWriteTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t values) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool MoveToTrash(FileSystemEntry& entry) override;
    bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& out) override;
    bool Lock(FileSystemEntry& entry, int32_t lockMode) override;
    bool Copy(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool Move(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool ProbeEntry(FileSystemEntry& entry, bool flag) override;
    bool Enumerate(FileSystemEntry& entry, dynamic_array<FileListEntry>& listing, bool recursive, int32_t* counter,
                   uint32_t flags) override;
    bool Touch(FileSystemEntry& entry) override;
    bool Exists(FileSystemEntry& entry) override;
    bool WriteAllAtomically(FileSystemEntry& entry, const void* buffer, uint64_t size) override;

    // Extensions of the local handler.
    virtual CoreString GetExecutablePath();
    virtual CoreString GetExecutableDirectory();
    virtual CoreString GetManagedDirectory();
    virtual CoreString GetDataDirectory();
    virtual CoreString GetCachesDirectory();
    virtual CoreString GetApplicationDataDirectory();
    virtual CoreString GetReservedDirectory(); // always the empty path
    virtual CoreString GetLastErrorText();
    virtual int32_t GetLastNativeError();
    virtual bool GetDiskFreeSpace(const char* path, uint64_t* freeBytes);
    virtual int32_t RecordLastError(bool success);
};
