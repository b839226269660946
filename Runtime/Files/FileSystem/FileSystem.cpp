/*
 * Holds the single file system object and the current directory, and routes paths to handlers. A
 * path is offered to the mounted list from the newest entry back, then goes to the default
 * handler, which is the local one until a data archive puts a chain in its place. The core's file
 * helpers arrive through a hook table built on entries and accessors. The current directory has
 * its own lock and lives outside the object, so it outlasts creation and destruction. The memory
 * handler is built with the object but mounted only once it has a user.
 */
#include "Runtime/Files/FileSystem/FileSystem.h"

#include <cstring>

#include "Runtime/Core/Disk/DiskLayer.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Files/FileSystem/ArchiveFileSystem.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Files/FileSystem/FileSystemHandler.h"
#include "Runtime/Files/FileSystem/LocalFileSystem.h"
#include "Runtime/Files/FileSystem/MemoryFileSystem.h"

namespace
{
FileSystem* s_FileSystem = nullptr;
// Normally set during start-up and clean-up only; the core's file helpers may
// set it too, so changes and copies take the lock.
char s_CurrentDirectory[kFileSystemPathBufferSize] = {0};

// A function-local static is built on first use, so a call during another file's static
// initialisation still finds a constructed lock.
Mutex& CurrentDirectoryLock()
{
    static Mutex s_Lock;
    return s_Lock;
}

// The core's file helpers reach this file system through these hooks, so a
// program has one file system and one current directory. Until the file
// system is created (and after it is destroyed) the core reads the disk
// directly, still against this current directory.
namespace diskhooks
{
// Hooks that use GetFileSystem() directly have no null check: they rely on the core reading the
// disk itself while no file system exists.
PathString ToAbsolutePath(const char* path)
{
    return GetFileSystem()->ToAbsolutePath(path);
}

bool IsAbsolutePath(const char* path)
{
    return GetFileSystem()->IsAbsolutePath(path);
}

bool Exists(const char* path)
{
    return FileSystemEntry(path).Exists();
}

bool IsDirectory(const char* path)
{
    return FileSystemEntry(path).IsDirectory();
}

int64_t Size(const char* path)
{
    FileSystemEntry entry(path);
    // The existence check keeps a missing file (-1) apart from an empty one (0).
    return entry.Exists() ? int64_t(entry.Size()) : -1;
}

bool CreateFile(const char* path)
{
    return FileSystemEntry(path).CreateFile();
}

bool CreateDirectory(const char* path)
{
    return FileSystemEntry(path).CreateDirectory();
}

bool DeletePath(const char* path, bool recursive)
{
    return GetFileSystem()->DeletePath(path, recursive);
}

bool SetAttributes(const char* path, uint32_t mask, uint32_t values)
{
    return FileSystemEntry(path).SetAttributes(mask, values);
}

bool IsLocked(const char* path)
{
    return FileSystemEntry(path).IsLocked();
}

bool Enumerate(const char* folder, DiskEnumerateCallback callback, void* userData)
{
    dynamic_array<FileListEntry> listing(kMemFile);
    if (!GetFileSystem()->Enumerate(folder, listing, false, 0))
        return false;
    for (const FileListEntry& child : listing)
        callback(child.path, userData);
    return true;
}

PathString LastErrorText()
{
    return GetFileSystem()->GetLastErrorText();
}

void* Open(const char* path, FileOpenMode mode, uint32_t flags)
{
    FileAccessor* accessor = ORVEX_NEW(FileAccessor, kMemFile);
    if (accessor->Open(path, mode, flags))
        return accessor;
    // Deleting the accessor also lets the handler close whatever the failed attempt left behind.
    ORVEX_DELETE(accessor, kMemFile);
    return nullptr;
}

bool Read(void* file, uint64_t count, void* buffer, uint64_t* read)
{
    return static_cast<FileAccessor*>(file)->Read(count, buffer, read);
}

bool ReadAt(void* file, uint64_t offset, uint64_t count, void* buffer, uint64_t* read)
{
    return static_cast<FileAccessor*>(file)->ReadAt(offset, count, buffer, read);
}

bool Write(void* file, uint64_t count, const void* buffer, uint64_t* written)
{
    return static_cast<FileAccessor*>(file)->Write(count, buffer, written);
}

bool WriteAt(void* file, uint64_t offset, uint64_t count, const void* buffer, uint64_t* written)
{
    return static_cast<FileAccessor*>(file)->WriteAt(offset, count, buffer, written);
}

// The core empties the file for every mode but 8.
bool Truncate(void* file, int mode)
{
    return mode == kFileLockRelease || static_cast<FileAccessor*>(file)->SetSize(0);
}

int64_t FileSize(void* file)
{
    return int64_t(static_cast<FileAccessor*>(file)->Size());
}

bool Close(void* file)
{
    FileAccessor* accessor = static_cast<FileAccessor*>(file);
    bool closed = accessor->Close();
    ORVEX_DELETE(accessor, kMemFile);
    return closed;
}

// The entries are positional, so their order must match the fields of DiskHooks. Swapping two with
// the same signature, such as Exists and IsDirectory, would still compile.
const DiskHooks kHooks = {
    IsFileSystemCreated,
    CopyFileSystemCurrentDirectory,
    SetFileSystemCurrentDirectory,
    ToAbsolutePath,
    IsAbsolutePath,
    Exists,
    IsDirectory,
    Size,
    CreateFile,
    CreateDirectory,
    DeletePath,
    SetAttributes,
    IsLocked,
    Enumerate,
    LastErrorText,
    Open,
    Read,
    ReadAt,
    Write,
    WriteAt,
    Truncate,
    FileSize,
    Close,
};

void Install(void*)
{
    SetDiskHooks(&kHooks);
}

void Remove(void*)
{
    // Another table set in the meantime stays in place.
    if (GetDiskHooks() == &kHooks)
        SetDiskHooks(nullptr);
}

// Linking this library is enough: the hooks are installed while the program
// initialises its statics, installed again by the start-up callbacks and
// removed by the final clean-up.
struct Installer
{
    Installer()
    {
        Install(nullptr);
        RegisterInitCleanupEntry("DiskHooks", Install, Remove, -10, nullptr);
    }
};
const Installer s_Installer;
} // namespace diskhooks
} // namespace

void CreateFileSystem()
{
    if (s_FileSystem == nullptr)
        s_FileSystem = ORVEX_NEW(FileSystem, kMemFile, kMemFile);
}

void DestroyFileSystem()
{
    // The global is cleared before the delete, so code run by the destructors sees no file system
    // and new entries stay unbound.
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

CoreString CopyFileSystemCurrentDirectory()
{
    Mutex::AutoLock lock(CurrentDirectoryLock());
    return CoreString(s_CurrentDirectory, kMemFile);
}

CoreString SetFileSystemCurrentDirectory(const char* path)
{
    Mutex::AutoLock lock(CurrentDirectoryLock());
    // Read and replaced under one lock, so the returned text is exactly what this call overwrote.
    // Null is stored as an empty string.
    CoreString previous(s_CurrentDirectory, kMemFile);
    CopyPathText(s_CurrentDirectory, path != nullptr ? path : "");
    return previous;
}

FileSystem::FileSystem(MemoryLabel label)
    : m_Label(label), m_DefaultHandler(nullptr), m_LocalHandler(nullptr), m_DataArchiveHandler(nullptr),
      m_DataArchiveChain(nullptr), m_MemoryHandler(nullptr), m_Mounted(label), m_MemoryHandlerUsers(0)
{
    // The local handler is also the first default, so FindHandler has an answer before anything is
    // mounted.
    m_LocalHandler = ORVEX_NEW(LocalFileSystem, label);
    m_DefaultHandler = m_LocalHandler;
    m_MemoryHandler = ORVEX_NEW(MemoryFileSystem, label, "mem:/");
}

FileSystem::~FileSystem()
{
    // The local handler goes last, since the archive chain has it as a member. Handlers that
    // others passed to Mount are not deleted here.
    ORVEX_DELETE(m_MemoryHandler, m_Label);
    RemovePlayerDataArchive();
    ORVEX_DELETE(m_LocalHandler, m_Label);
}

// The lock covers the search only. The returned pointer is used after it is gone, so a handler
// must outlive the entries bound to it.
FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    ReadWriteLock::AutoReadLock lock(m_MountLock);
    // The test comes before the decrement: three handlers are asked as 2, 1, 0, and an empty list
    // skips the loop.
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
        // A path that a mounted handler calls absolute comes back unchanged. Other paths resolve
        // through the local handler, after the lock is released.
        ReadWriteLock::AutoReadLock lock(m_MountLock);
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
    // A handler is listed at most once, so one Unmount removes it fully. The list takes no
    // ownership of it.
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
            // Erasing keeps the order of the others, and that order is the lookup priority.
            m_Mounted.erase(m_Mounted.begin() + i);
            return true;
        }
    return false;
}

MemoryFileSystem* FileSystem::AcquireMemoryFileSystem()
{
    Mutex::AutoLock lock(m_MemoryHandlerLock);
    // The first user mounts the handler; a second one only raises the count to 2.
    if (m_MemoryHandlerUsers++ <= 0)
        Mount(m_MemoryHandler);
    return m_MemoryHandler;
}

void FileSystem::ReleaseMemoryFileSystem()
{
    Mutex::AutoLock lock(m_MemoryHandlerLock);
    // With two users, the first release goes from 2 to 1 and leaves it mounted; the second starts
    // at 1 and unmounts.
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
    // Bind sets the entry's handler, so it must come before the call through m_Handler below.
    FindHandler(path)->Bind(entry);
    int32_t counter = 0;
    return entry.m_Handler->Enumerate(entry, listing, recursive, &counter, flags);
}

CoreString FileSystem::GetCurrentDirectory()
{
    return CopyFileSystemCurrentDirectory();
}

CoreString FileSystem::SetCurrentDirectory(const char* path)
{
    return SetFileSystemCurrentDirectory(path);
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
    return m_LocalHandler->GetDiskFreeSpace(path, freeBytes);
}

bool FileSystem::InstallPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    // The entry is built before the write lock is taken, because binding it goes through
    // FindHandler, which takes the same lock for reading.
    FileSystemEntry archive(archivePath);
    if (archive.m_Handler == nullptr || !archive.Exists())
    {
        ConsolePrintf("Player data archive not found at `%s`, using local filesystem\n", archivePath);
        return false;
    }
    ArchiveFileSystem* handler = nullptr;
    {
        ReadWriteLock::AutoWriteLock lock(m_MountLock);
        // Only the call that creates the handler uses dataFolder; later calls add their archive to
        // the same handler.
        if (m_DataArchiveHandler == nullptr)
        {
            m_DataArchiveHandler = ORVEX_NEW(ArchiveFileSystem, m_Label, dataFolder);
            FileSystemHandler* members[] = {m_LocalHandler, m_DataArchiveHandler};
            m_DataArchiveChain = ORVEX_NEW(ChainFileSystem, m_Label, members, 2);
            m_DefaultHandler = m_DataArchiveChain;
        }
        handler = m_DataArchiveHandler;
    }
    // Mounting runs outside the write lock, so that entries created on the way can look up their
    // handler. If it fails, the chain stays the default handler.
    if (handler->MountArchiveFile(archivePath, nullptr))
        return true;
    ConsolePrintf("Failed to install Player data archive: %s!\n", archivePath);
    return false;
}

void FileSystem::RemovePlayerDataArchive()
{
    ArchiveFileSystem* handler = nullptr;
    ChainFileSystem* chain = nullptr;
    {
        ReadWriteLock::AutoWriteLock lock(m_MountLock);
        // Lookups go back to the local handler, and the pointers are cleared, before anything is
        // deleted. A repeated call finds null and deletes nothing.
        m_DefaultHandler = m_LocalHandler;
        handler = m_DataArchiveHandler;
        chain = m_DataArchiveChain;
        m_DataArchiveHandler = nullptr;
        m_DataArchiveChain = nullptr;
    }
    // The archive readers' entries are bound to the chain: they go first.
    if (handler != nullptr)
        ORVEX_DELETE(handler, m_Label);
    if (chain != nullptr)
        ORVEX_DELETE(chain, m_Label);
}

bool EnsureDirectoryExists(const char* path)
{
    FileSystemEntry entry(path);
    // Without a file system the entry is unbound, and the answer is false with no log line.
    if (entry.m_Handler == nullptr)
        return false;
    if (entry.IsDirectory() || entry.CreateDirectory())
        return true;
    CoreString error = IsFileSystemCreated() ? GetFileSystem()->GetLastErrorText() : CoreString(kMemFile);
    ORVEX_ERROR("CreateDirectory '%s' failed: %s (current dir: %s)\n", entry.m_Path, error.c_str(),
                CopyFileSystemCurrentDirectory().c_str());
    return false;
}
