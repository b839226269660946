#pragma once

// The process-wide virtual file system: chooses the handler that serves a path
// (mounted handlers, last mounted first, then the default handler). The mount
// list is guarded by a ReadWriteLock; the memory-handler user count by a Mutex
// taken before it. Any thread.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Files/FileSystem/ReadWriteLock.h"

class ArchiveFileSystem;
class ChainFileSystem;
class FileSystemHandler;
class LocalFileSystem;
class MemoryFileSystem;

class FileSystem
{
public:
    explicit FileSystem(MemoryLabel label = kMemFile);
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // Never null.
    FileSystemHandler* FindHandler(const char* path);
    bool IsAbsolutePath(const char* path);
    CoreString ToAbsolutePath(const char* path);

    bool Mount(FileSystemHandler* handler);
    bool Unmount(FileSystemHandler* handler);

    MemoryFileSystem* AcquireMemoryFileSystem();
    void ReleaseMemoryFileSystem();

    bool DeletePath(const char* path, bool recursive);
    bool Enumerate(const char* path, dynamic_array<FileListEntry>& listing, bool recursive, uint32_t flags);

    CoreString GetCurrentDirectory();
    // Stores at most 1039 characters; returns the previous value.
    CoreString SetCurrentDirectory(const char* path);

    CoreString GetExecutablePath();
    CoreString GetExecutableDirectory();
    CoreString GetLastErrorText();
    bool GetDiskFreeSpace(const char* path, uint64_t* freeBytes);

    // Serves the data folder from the archive before the disk: the first call
    // makes a chain of the local handler and an archive handler rooted at the
    // data folder the default handler; each call mounts one archive file.
    // False (with a console message) when the archive is missing or cannot be
    // mounted.
    bool InstallPlayerDataArchive(const char* dataFolder, const char* archivePath);
    // Makes the local handler the default again and drops the data archives.
    void RemovePlayerDataArchive();
    ArchiveFileSystem* GetDataArchiveHandler() { return m_DataArchiveHandler; }

    LocalFileSystem* GetLocalFileSystem() { return m_LocalHandler; }
    FileSystemHandler* GetDefaultHandler() { return m_DefaultHandler; }

private:
    MemoryLabel m_Label;
    FileSystemHandler* m_DefaultHandler;
    LocalFileSystem* m_LocalHandler;
    ArchiveFileSystem* m_DataArchiveHandler;
    ChainFileSystem* m_DataArchiveChain;
    MemoryFileSystem* m_MemoryHandler;
    dynamic_array<FileSystemHandler*> m_Mounted;
    ReadWriteLock m_MountLock;
    Mutex m_MemoryHandlerLock;
    int32_t m_MemoryHandlerUsers;
};

void CreateFileSystem();
void DestroyFileSystem();
FileSystem* GetFileSystem();
bool IsFileSystemCreated();

// The current directory, against which relative local paths resolve. It
// exists without the file system and is also the core file helpers' current
// directory. The copy and the change take the directory's lock.
CoreString CopyFileSystemCurrentDirectory();
// Stores at most 1039 characters; returns the previous value.
CoreString SetFileSystemCurrentDirectory(const char* path);

// True when the folder exists or was made (one level, by the handler that
// owns the path); otherwise logs "CreateDirectory '<path>' failed: <last error
// text> (current dir: <current folder>)" and returns false.
bool EnsureDirectoryExists(const char* path);
