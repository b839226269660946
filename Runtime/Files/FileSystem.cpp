/*
 * Routes each path to the handler responsible for it. Mounted handlers are asked from the newest
 * to the oldest, and a path that none of them claims goes to the local file system. The mount list
 * has its own read-write lock, and the in-memory file system is mounted only while it has users.
 * CreateFileSystem has to run before GetFileSystem returns anything but null.
 */
#include "Runtime/Files/FileSystem.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"

namespace
{
FileSystem* s_FileSystem = nullptr;
// Set during start-up and clean-up only; read without a lock.
char s_CurrentDirectory[kFileSystemPathBufferSize] = {0};
} // namespace

void CreateFileSystem()
{
    if (s_FileSystem == nullptr)
        s_FileSystem = ORVEX_NEW(FileSystem, kMemFile, kMemFile);
}

void DestroyFileSystem()
{
    // The global is cleared before the object is deleted, so a destructor that asks GetFileSystem
    // gets null and not a half-destroyed object.
    FileSystem* fileSystem = s_FileSystem;
    s_FileSystem = nullptr;
    ORVEX_DELETE(fileSystem, kMemFile);
}

FileSystem* GetFileSystem()
{
    return s_FileSystem;
}

bool IsFileSystemCreated()
{
    return s_FileSystem != nullptr;
}

const char* GetFileSystemCurrentDirectory()
{
    // Points at the live buffer, whose text changes with the next SetCurrentDirectory; the member
    // GetCurrentDirectory returns a copy instead.
    return s_CurrentDirectory;
}

FileSystem::FileSystem(MemoryLabel label)
    : m_Label(label), m_DefaultHandler(nullptr), m_LocalHandler(nullptr), m_DataArchiveHandler(nullptr),
      m_MemoryHandler(nullptr), m_Mounted(label), m_MemoryHandlerUsers(0)
{
    m_LocalHandler = ORVEX_NEW(LocalFileSystem, label);
    m_DefaultHandler = m_LocalHandler;
    // Created here but not mounted; AcquireMemoryFileSystem does that for its first user.
    m_MemoryHandler = ORVEX_NEW(MemoryFileSystem, label, "mem:/");
}

// Handlers still in m_Mounted are not deleted: mounting does not pass ownership.
FileSystem::~FileSystem()
{
    ORVEX_DELETE(m_MemoryHandler, m_Label);
    if (m_DataArchiveHandler != nullptr)
        ORVEX_DELETE(m_DataArchiveHandler, m_Label);
    ORVEX_DELETE(m_LocalHandler, m_Label);
}

// Walks backwards so that a later mount takes precedence. CanHandle runs under the mount lock, so
// a handler must not mount or unmount from it. The lock ends with the search, so the handler has
// to outlive the caller's use of it.
FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    ReadWriteLock::AutoReadLock lock(m_MountLock);
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->CanHandle(path))
            return m_Mounted[i];
    return m_DefaultHandler;
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    {
        ReadWriteLock::AutoReadLock lock(m_MountLock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
            if (m_Mounted[i]->IsAbsolutePath(path))
                return true;
    }
    return m_LocalHandler->IsAbsolutePath(path);
}

CoreString FileSystem::ToAbsolutePath(const char* path)
{
    {
        ReadWriteLock::AutoReadLock lock(m_MountLock);
        // A path that a mounted handler already regards as absolute is returned unchanged, so it
        // does not get a local directory put in front.
        for (size_t i = m_Mounted.size(); i-- > 0;)
            if (m_Mounted[i]->IsAbsolutePath(path))
                return CoreString(path, kMemFile);
    }
    return m_LocalHandler->ToAbsolutePath(path);
}

bool FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    ReadWriteLock::AutoWriteLock lock(m_MountLock);
    for (FileSystemHandler* mounted : m_Mounted)
        if (mounted == handler)
            return false;
    m_Mounted.push_back(handler);
    return true;
}

bool FileSystem::Unmount(FileSystemHandler* handler)
{
    ReadWriteLock::AutoWriteLock lock(m_MountLock);
    for (size_t i = 0; i < m_Mounted.size(); ++i)
        if (m_Mounted[i] == handler)
        {
            // Erasing in place keeps the order, and so the precedence, of the remaining handlers.
            m_Mounted.erase(m_Mounted.begin() + i);
            return true;
        }
    return false;
}

MemoryFileSystem* FileSystem::AcquireMemoryFileSystem()
{
    Mutex::AutoLock lock(m_MemoryHandlerLock);
    // The user lock is held across Mount, so a second user cannot get the handler before it is
    // mounted. The mount lock is always taken inside this one.
    if (m_MemoryHandlerUsers++ <= 0)
        Mount(m_MemoryHandler);
    return m_MemoryHandler;
}

void FileSystem::ReleaseMemoryFileSystem()
{
    Mutex::AutoLock lock(m_MemoryHandlerLock);
    // Calls must pair with AcquireMemoryFileSystem: after two acquires the first release leaves
    // one user and the mount, the second unmounts.
    if (m_MemoryHandlerUsers-- == 1)
        Unmount(m_MemoryHandler);
}

bool FileSystem::DeletePath(const char* path, bool recursive)
{
    FileSystemEntry entry(path);
    return entry.m_Handler != nullptr && entry.m_Handler->Delete(entry, recursive);
}

bool FileSystem::Enumerate(const char* path, dynamic_array<FileListEntry>& listing, bool recursive, uint32_t flags)
{
    // The path is used exactly as given, without separator normalisation.
    FileSystemEntry entry;
    CopyPathText(entry.m_Path, path);
    FindHandler(path)->Bind(entry);
    int32_t counter = 0;
    return entry.m_Handler->Enumerate(entry, listing, recursive, &counter, flags);
}

CoreString FileSystem::GetCurrentDirectory()
{
    return CoreString(s_CurrentDirectory, kMemFile);
}

CoreString FileSystem::SetCurrentDirectory(const char* path)
{
    // Copied before the buffer is overwritten, so the caller can restore it later.
    CoreString previous(s_CurrentDirectory, kMemFile);
    CopyPathText(s_CurrentDirectory, path);
    return previous;
}

CoreString FileSystem::GetExecutablePath()
{
    return m_LocalHandler->GetExecutablePath();
}

CoreString FileSystem::GetExecutableDirectory()
{
    return m_LocalHandler->GetExecutableDirectory();
}

CoreString FileSystem::GetLastErrorText()
{
    return m_LocalHandler->GetLastErrorText();
}

bool FileSystem::GetDiskFreeSpace(const char* path, uint64_t* freeBytes)
{
    // Asks the local handler directly, whatever handler is mounted for the path.
    return m_LocalHandler->GetDiskFreeSpace(path, freeBytes);
}
