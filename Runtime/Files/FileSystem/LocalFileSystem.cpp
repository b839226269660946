#include "Runtime/Files/FileSystem/LocalFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Disk/PosixDisk.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"

namespace
{
// Every writing mode here is exclusive, appending included; directories open
// for reading and fail on the first read.
const PosixDisk::OpenRules kLocalRules = {0666, 0777, true, false};

thread_local int t_LastNativeError = 0;

int DescriptorOf(const FileSystemEntry& entry)
{
    return int(intptr_t(entry.m_PrivateWord1)) - 1;
}

void SetDescriptor(FileSystemEntry& entry, int fd)
{
    entry.m_PrivateWord1 = uintptr_t(intptr_t(fd) + 1);
}

// Joins two path parts with one '/'.
CoreString JoinPath(const char* base, const char* component)
{
    return AppendPathComponent(CoreString(base, kMemFile), CoreString(component, kMemFile));
}

// The exact path when it exists; otherwise each component matched ignoring
// ASCII case. False when no such path exists.
bool ResolveExisting(const CoreString& path, CoreString& out)
{
    PosixDisk::EntryInfo info;
    if (PosixDisk::Query(path.c_str(), PosixDisk::kLinkItself, &info) == 0)
    {
        out = path;
        return true;
    }
    const char* p = path.c_str();
    CoreString current(kMemFile);
    if (*p == '/')
    {
        current = "/";
        while (*p == '/')
            ++p;
    }
    while (*p != 0)
    {
        const char* end = std::strchr(p, '/');
        size_t length = end != nullptr ? size_t(end - p) : std::strlen(p);
        CoreString component(p, length, kMemFile);
        CoreString exact = current.empty() ? component : JoinPath(current.c_str(), component.c_str());
        if (PosixDisk::Query(exact.c_str(), PosixDisk::kLinkItself, &info) == 0)
            current = exact;
        else
        {
            bool found = false;
            auto match = [&](const char* name)
            {
                if (StrICmp(name, component.c_str()) != 0)
                    return true;
                current = current.empty() ? CoreString(name, kMemFile) : JoinPath(current.c_str(), name);
                found = true;
                return false;
            };
            if (PosixDisk::ListFolder(current.empty() ? "." : current.c_str(), match) != 0 || !found)
                return false;
        }
        p += length;
        while (*p == '/')
            ++p;
    }
    out = current;
    return true;
}

bool Fail(FileSystemEntry& entry, int error)
{
    t_LastNativeError = error;
    entry.m_Error = PosixDisk::MapErrno(error);
    return false;
}

bool SeekFromStart(FileSystemEntry& entry, uint64_t offset)
{
    int fd = DescriptorOf(entry);
    if (fd < 0)
        return Fail(entry, EBADF);
    int error = PosixDisk::Seek(fd, int64_t(offset), PosixDisk::kSeekFromStart, nullptr);
    return error == 0 || Fail(entry, error);
}

// Writes all of the buffer at the descriptor's position; 0 or the error (EIO
// for a write that stopped short without one).
int WriteAll(int fd, const void* buffer, uint64_t size, uint64_t* count)
{
    uint64_t done = 0;
    int error = PosixDisk::WriteFully(fd, -1, size, buffer, &done);
    if (count != nullptr)
        *count = done;
    return error != 0 ? error : done == size ? 0 : EIO;
}

// A path in use (a file held under another open's exclusive lock, the way
// the writing modes hold it) or refused is tried again a few times: holders
// such as a scanner or a closing writer let go within tens of milliseconds.
enum
{
    kInUseAttempts = 5,
    kInUseRetryMilliseconds = 10,
};

bool IsInUseOrRefused(int error)
{
    return PosixDisk::MapErrno(error) == kFileSystemErrorAccessDenied;
}

// Gives the owner write permission back to a path whose mode lacks it, so a
// folder marked read-only can be emptied. Links are left alone.
void ClearReadOnly(const char* path)
{
    struct stat info;
    if (lstat(path, &info) == 0 && !S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0)
        chmod(path, (info.st_mode & 07777) | S_IWUSR);
}

void WaitBeforeRetry()
{
    ThreadSleep(double(kInUseRetryMilliseconds) / 1000.0);
}

bool IsInUse(const char* path)
{
    return PosixDisk::IsAnyFileLocked(path, PosixDisk::kLinkItself, PosixDisk::kUnopenableIsFree);
}

int DeleteUnlessInUse(const char* path, bool recursive)
{
    if (IsInUse(path))
        return EBUSY;
    return PosixDisk::DeletePath(path, recursive, PosixDisk::kDeleteStopAtFirstError);
}

int MoveUnlessInUse(const char* from, const char* to)
{
    if (IsInUse(from) || IsInUse(to))
        return EBUSY;
    return PosixDisk::MovePath(from, to);
}
} // namespace

// Platform paths: relative paths resolve against the current directory.
static CoreString PlatformPath(LocalFileSystem& handler, const FileSystemEntry& entry)
{
    return handler.ToAbsolutePath(entry.m_Path);
}

// The path to read or test: exact, else matched ignoring case; the exact
// path when neither exists (so errors come from the platform).
static CoreString ReadPath(LocalFileSystem& handler, const FileSystemEntry& entry)
{
    CoreString path = PlatformPath(handler, entry);
    CoreString resolved(kMemFile);
    return ResolveExisting(path, resolved) ? resolved : path;
}

bool LocalFileSystem::Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t)
{
    if (DescriptorOf(entry) >= 0)
        return true;
    CoreString path = mode == kFileOpenRead ? ReadPath(*this, entry) : PlatformPath(*this, entry);
    int fd = -1;
    int error = PosixDisk::Open(path.c_str(), mode, kLocalRules, &fd);
    if (error != 0)
        return Fail(entry, error);
    SetDescriptor(entry, fd);
    entry.m_Handler = this;
    entry.m_FileHandler = this;
    RecordLastError(true);
    entry.m_Error = 0;
    return true;
}

bool LocalFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* count)
{
    if (count != nullptr)
        *count = 0;
    int fd = DescriptorOf(entry);
    if (fd < 0)
        return Fail(entry, EBADF);
    size_t n = 0;
    int error = PosixDisk::ReadOnce(fd, buffer, size_t(size), &n);
    if (error != 0)
        return Fail(entry, error);
    if (count != nullptr)
        *count = uint64_t(n);
    return n > 0;
}

bool LocalFileSystem::ReadAt(FileSystemEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* count)
{
    if (count != nullptr)
        *count = 0;
    return SeekFromStart(entry, offset) && Read(entry, size, buffer, count);
}

bool LocalFileSystem::Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* count)
{
    if (count != nullptr)
        *count = 0;
    int fd = DescriptorOf(entry);
    if (fd < 0)
        return Fail(entry, EBADF);
    int error = WriteAll(fd, buffer, size, count);
    return error == 0 || Fail(entry, error);
}

bool LocalFileSystem::WriteAt(FileSystemEntry& entry, uint64_t offset, uint64_t size, const void* buffer,
                              uint64_t* count)
{
    if (count != nullptr)
        *count = 0;
    return SeekFromStart(entry, offset) && Write(entry, size, buffer, count);
}

bool LocalFileSystem::Close(FileSystemEntry& entry)
{
    int fd = DescriptorOf(entry);
    entry.m_PrivateWord1 = 0;
    if (fd < 0)
        return true;
    int error = PosixDisk::Close(fd);
    return error == 0 || Fail(entry, error);
}

bool LocalFileSystem::Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    int fd = DescriptorOf(entry);
    if (fd < 0)
        return Fail(entry, EBADF);
    PosixDisk::SeekFrom from = origin == kFileSeekCurrent ? PosixDisk::kSeekFromPosition
                               : origin == kFileSeekEnd   ? PosixDisk::kSeekFromEnd
                                                          : PosixDisk::kSeekFromStart;
    int error = PosixDisk::Seek(fd, offset, from, nullptr);
    return error == 0 || Fail(entry, error);
}

uint64_t LocalFileSystem::Position(FileSystemEntry& entry)
{
    int fd = DescriptorOf(entry);
    if (fd < 0)
        return 0;
    uint64_t position = 0;
    return PosixDisk::Seek(fd, 0, PosixDisk::kSeekFromPosition, &position) == 0 ? position : 0;
}

bool LocalFileSystem::SetSize(FileSystemEntry& entry, uint64_t size)
{
    int fd = DescriptorOf(entry);
    if (fd < 0)
        return Fail(entry, EBADF);
    int error = PosixDisk::SetFileSize(fd, size);
    return error == 0 || Fail(entry, error);
}

uint64_t LocalFileSystem::Size(FileSystemEntry& entry)
{
    PosixDisk::EntryInfo info;
    int fd = DescriptorOf(entry);
    if (fd >= 0 && PosixDisk::QueryOpenFile(fd, &info) == 0)
        return info.size;
    int error = PosixDisk::Query(ReadPath(*this, entry).c_str(), PosixDisk::kFollowLinks, &info);
    if (error != 0)
    {
        Fail(entry, error);
        return 0;
    }
    return info.size;
}

bool LocalFileSystem::CanHandle(const char*)
{
    return true;
}

bool LocalFileSystem::IsAbsolutePath(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return false;
    return path[0] == '/' || path[0] == '\\' || path[1] == ':';
}

CoreString LocalFileSystem::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return CoreString(path, kMemFile);
    return JoinPath(CopyFileSystemCurrentDirectory().c_str(), path);
}

const char* LocalFileSystem::GetName()
{
    return "Local";
}

bool LocalFileSystem::GetParentDirectory(const char* path, CoreString& out)
{
    CoreString text(path, kMemFile);
    char* chars = text.MutableData();
    for (size_t i = 0; i < text.size(); ++i)
        if (chars[i] == '\\')
            chars[i] = '/';
    size_t length = text.size();
    while (length > 0 && text[length - 1] == '/')
        --length;
    text.Resize(length);
    size_t slash = text.RFind('/');
    if (slash == CoreString::npos)
        return false;
    out = text.Substr(0, slash);
    return true;
}

bool LocalFileSystem::IsDirectory(FileSystemEntry& entry)
{
    PosixDisk::EntryInfo info;
    return PosixDisk::Query(ReadPath(*this, entry).c_str(), PosixDisk::kFollowLinks, &info) == 0 && info.isDirectory;
}

bool LocalFileSystem::IsHidden(FileSystemEntry& entry)
{
    // POSIX has no hidden attribute: a name that begins with '.' is hidden.
    CoreString path = PlatformPath(*this, entry);
    size_t length = path.size();
    while (length > 1 && path[length - 1] == '/')
        --length;
    path.Resize(length);
    return GetFileName(path.c_str())[0] == '.';
}

bool LocalFileSystem::IsSymbolicLink(FileSystemEntry& entry)
{
    PosixDisk::EntryInfo info;
    return PosixDisk::Query(ReadPath(*this, entry).c_str(), PosixDisk::kLinkItself, &info) == 0 && info.isSymbolicLink;
}

DateTime LocalFileSystem::GetLastWriteTime(FileSystemEntry& entry)
{
    PosixDisk::EntryInfo info;
    int error = PosixDisk::Query(ReadPath(*this, entry).c_str(), PosixDisk::kFollowLinks, &info);
    if (error != 0)
    {
        Fail(entry, error);
        return DateTime();
    }
    return DateTime::FromUnixTime(info.writeSeconds, info.writeNanoseconds);
}

// Symbolic links are never followed while looking for a locked file.
bool LocalFileSystem::IsLocked(FileSystemEntry& entry)
{
    return PosixDisk::IsAnyFileLocked(ReadPath(*this, entry).c_str(), PosixDisk::kLinkItself);
}

bool LocalFileSystem::SetAttributes(FileSystemEntry& entry, uint32_t, uint32_t)
{
    // POSIX has no temporary, not-content-indexed or hidden attribute: the
    // change succeeds for an existing path and has no effect.
    PosixDisk::EntryInfo info;
    int error = PosixDisk::Query(ReadPath(*this, entry).c_str(), PosixDisk::kLinkItself, &info);
    return error == 0 || Fail(entry, error);
}

bool LocalFileSystem::CreateFile(FileSystemEntry& entry)
{
    int error = PosixDisk::CreateFile(PlatformPath(*this, entry).c_str(), kLocalRules);
    return error == 0 || Fail(entry, error);
}

bool LocalFileSystem::CreateDirectory(FileSystemEntry& entry)
{
    int error = PosixDisk::CreateFolder(PlatformPath(*this, entry).c_str(), kLocalRules);
    return error == 0 || Fail(entry, error);
}

// A recursive delete stops at the first entry it cannot delete. Symbolic
// links are removed, never followed. A path in use or refused is tried
// kInUseAttempts times in all; any other error fails at once.
bool LocalFileSystem::Delete(FileSystemEntry& entry, bool recursive)
{
    CoreString path = ReadPath(*this, entry);
    for (int attempt = 1;; ++attempt)
    {
        int error = DeleteUnlessInUse(path.c_str(), recursive);
        if (error == 0)
        {
            RecordLastError(true);
            entry.m_Error = 0;
            return true;
        }
        Fail(entry, error);
        if (!IsInUseOrRefused(error) || attempt == kInUseAttempts)
            return false;
        ClearReadOnly(path.c_str());
        WaitBeforeRetry();
    }
}

bool LocalFileSystem::MoveToTrash(FileSystemEntry& entry)
{
    // No desktop trash here: the path is deleted.
    CoreString path = ReadPath(*this, entry);
    PosixDisk::EntryInfo info;
    int error = PosixDisk::Query(path.c_str(), PosixDisk::kLinkItself, &info);
    if (error != 0)
        return Fail(entry, error);
    PosixDisk::DeletePath(path.c_str(), true, PosixDisk::kDeleteStopAtFirstError);
    if (PosixDisk::Query(path.c_str(), PosixDisk::kLinkItself, &info) == 0)
        return Fail(entry, EBUSY);
    return true;
}

bool LocalFileSystem::Canonicalize(FileSystemEntry& entry, FileSystemEntry& out)
{
    char resolved[PATH_MAX];
    if (realpath(ReadPath(*this, entry).c_str(), resolved) == nullptr)
        return Fail(entry, errno);
    out.Set(resolved);
    return true;
}

bool LocalFileSystem::Lock(FileSystemEntry& entry, int32_t lockMode)
{
    Close(entry);
    if (lockMode == kFileLockRelease)
        return true;
    // The lock is an exclusive flock on the file, opened (created when
    // missing) without truncation so that locking never destroys contents.
    int fd = -1;
    int error = PosixDisk::Open(PlatformPath(*this, entry).c_str(), kFileOpenReadWrite, kLocalRules, &fd);
    if (error != 0)
        return Fail(entry, error);
    SetDescriptor(entry, fd);
    return true;
}

bool LocalFileSystem::Copy(FileSystemEntry& source, FileSystemEntry& destination)
{
    int in = -1;
    int error = PosixDisk::Open(ReadPath(*this, source).c_str(), kFileOpenRead, kLocalRules, &in);
    if (error != 0)
        return Fail(source, error);
    PosixDisk::EntryInfo info;
    info.permissions = 0;
    PosixDisk::QueryOpenFile(in, &info);
    CoreString target = PlatformPath(*this, destination);
    int out = -1;
    error = PosixDisk::OpenNew(target.c_str(), info.permissions, &out);
    if (error != 0)
    {
        PosixDisk::Close(in);
        Fail(destination, error);
        return Fail(source, error);
    }
    char buffer[65536];
    for (;;)
    {
        size_t n = 0;
        error = PosixDisk::ReadOnce(in, buffer, sizeof(buffer), &n);
        if (error != 0 || n == 0)
            break;
        error = WriteAll(out, buffer, uint64_t(n), nullptr);
        if (error != 0)
            break;
    }
    PosixDisk::Close(in);
    PosixDisk::Close(out);
    if (error != 0)
    {
        PosixDisk::DeletePath(target.c_str(), false, PosixDisk::kDeleteStopAtFirstError);
        return Fail(source, error);
    }
    RecordLastError(true);
    return true;
}

// Replaces an existing destination. A source or destination in use or
// refused is tried kInUseAttempts times in all; the error goes into both
// entries.
bool LocalFileSystem::Move(FileSystemEntry& source, FileSystemEntry& destination)
{
    CoreString from = ReadPath(*this, source);
    CoreString to = PlatformPath(*this, destination);
    for (int attempt = 1;; ++attempt)
    {
        int error = MoveUnlessInUse(from.c_str(), to.c_str());
        t_LastNativeError = error;
        source.m_Error = PosixDisk::MapErrno(error);
        destination.m_Error = source.m_Error;
        if (error == 0 || !IsInUseOrRefused(error) || attempt == kInUseAttempts)
            return error == 0;
        ClearReadOnly(from.c_str());
        WaitBeforeRetry();
        ClearReadOnly(to.c_str());
        WaitBeforeRetry();
    }
}

bool LocalFileSystem::ProbeEntry(FileSystemEntry& entry, bool flag)
{
    return flag ? false : Exists(entry);
}

bool LocalFileSystem::Enumerate(FileSystemEntry& entry, dynamic_array<FileListEntry>& listing, bool recursive,
                                int32_t* counter, uint32_t flags)
{
    CoreString path = ReadPath(*this, entry);
    dynamic_array<CoreString> names(kMemFile);
    auto collect = [&](const char* name)
    {
        names.push_back(CoreString(name, kMemFile));
        return true;
    };
    int error = PosixDisk::ListFolder(path.c_str(), collect);
    if (error != 0)
        return Fail(entry, error);
    std::sort(names.begin(), names.end());

    // Listed paths use the entry's own spelling of the directory.
    CoreString listedBase(entry.m_Path, kMemFile);
    for (const CoreString& name : names)
    {
        CoreString childPath = JoinPath(path.c_str(), name.c_str());
        PosixDisk::EntryInfo info;
        if (PosixDisk::Query(childPath.c_str(), PosixDisk::kLinkItself, &info) != 0)
            continue;
        bool isLink = info.isSymbolicLink;
        if (isLink)
            PosixDisk::Query(childPath.c_str(), PosixDisk::kFollowLinks, &info);
        bool isDirectory = info.isDirectory;
        bool isHidden = name[0] == '.';
        if (!PassesEnumerateFilter(name.c_str(), isDirectory, isHidden, flags))
            continue;
        FileListEntry element;
        CopyPathText(element.path, JoinPath(listedBase.c_str(), name.c_str()).c_str());
        element.lastWriteTime = DateTime::FromUnixTime(info.writeSeconds, info.writeNanoseconds);
        element.isDirectory = isDirectory;
        element.isSymbolicLink = isLink;
        element.isHidden = isHidden;
        listing.push_back(element);
        // Never descend through a link: the listing stays inside the tree.
        if (recursive && isDirectory && !isLink)
        {
            FileSystemEntry child;
            CopyPathText(child.m_Path, element.path);
            Bind(child);
            if (!Enumerate(child, listing, true, counter, flags))
            {
                entry.m_Error = child.m_Error;
                return false;
            }
        }
    }
    return true;
}

bool LocalFileSystem::Touch(FileSystemEntry& entry)
{
    // Only the last-write time moves; the access time stays.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    if (utimensat(AT_FDCWD, ReadPath(*this, entry).c_str(), times, 0) != 0)
        return Fail(entry, errno);
    RecordLastError(true);
    entry.m_Error = 0;
    return true;
}

bool LocalFileSystem::Exists(FileSystemEntry& entry)
{
    CoreString resolved(kMemFile);
    return ResolveExisting(PlatformPath(*this, entry), resolved);
}

bool LocalFileSystem::WriteAllAtomically(FileSystemEntry& entry, const void* buffer, uint64_t size)
{
    // The temporary file goes beside the target, in the folder the path
    // names: a path without any folder part is refused before the disk is
    // touched.
    CoreString parent(kMemFile);
    if (!GetParentDirectory(entry.m_Path, parent))
        return false;
    CoreString target = PlatformPath(*this, entry);
    CoreString folder = parent.empty() ? CoreString("/", kMemFile) : ToAbsolutePath(parent.c_str());
    CoreString temporary = JoinPath(folder.c_str(), "tmpXXXXXX");
    int fd = mkstemp(temporary.MutableData());
    if (fd < 0)
        return Fail(entry, errno);
    int error = WriteAll(fd, buffer, size, nullptr);
    if (error == 0 && fsync(fd) != 0)
        error = errno != 0 ? errno : EIO;
    PosixDisk::Close(fd);
    if (error == 0)
    {
        PosixDisk::EntryInfo info;
        if (PosixDisk::Query(target.c_str(), PosixDisk::kLinkItself, &info) == 0)
        {
            // Keep the old contents as "<target>.bak"; the move then swaps atomically.
            CoreString backup = target + ".bak";
            unlink(backup.c_str());
            if (link(target.c_str(), backup.c_str()) != 0)
                error = errno;
        }
    }
    if (error == 0)
        error = PosixDisk::MovePath(temporary.c_str(), target.c_str());
    if (error != 0)
    {
        unlink(temporary.c_str());
        return Fail(entry, error);
    }
    RecordLastError(true);
    return true;
}

CoreString LocalFileSystem::GetExecutablePath()
{
    return CoreString(PosixDisk::ExecutablePath(), kMemFile);
}

CoreString LocalFileSystem::GetExecutableDirectory()
{
    CoreString parent(kMemFile);
    GetParentDirectory(GetExecutablePath().c_str(), parent);
    return parent;
}

CoreString LocalFileSystem::GetManagedDirectory()
{
    return JoinPath(GetDataDirectory().c_str(), "Managed");
}

CoreString LocalFileSystem::GetDataDirectory()
{
    return JoinPath(GetExecutableDirectory().c_str(), "Data");
}

CoreString LocalFileSystem::GetCachesDirectory()
{
    CoreString appData = GetApplicationDataDirectory();
    if (appData.empty())
        return appData;
    CoreString caches = JoinPath(appData.c_str(), "Caches");
    EnsureDirectoryExists(caches.c_str());
    return caches;
}

CoreString LocalFileSystem::GetApplicationDataDirectory()
{
    static char s_Path[kFileSystemPathBufferSize];
    static std::once_flag s_Once;
    std::call_once(s_Once,
                   []
                   {
                       s_Path[0] = 0;
                       const char* config = std::getenv("XDG_CONFIG_HOME");
                       CoreString base(kMemFile);
                       if (config != nullptr && config[0] == '/')
                           base = config;
                       else if (const char* home = std::getenv("HOME"))
                           base = JoinPath(home, ".config");
                       if (base.empty())
                           return;
                       CoreString folder = JoinPath(base.c_str(), "Orvex");
                       CopyPathText(s_Path, folder.c_str());
                       CreateDirectoryIfMissing(folder.c_str(), true);
                   });
    return CoreString(s_Path, kMemFile);
}

CoreString LocalFileSystem::GetReservedDirectory()
{
    return CoreString(kMemFile);
}

CoreString LocalFileSystem::GetLastErrorText()
{
    char buffer[256];
    return CoreString(PosixDisk::ErrorText(t_LastNativeError, buffer, sizeof(buffer)), kMemFile);
}

int32_t LocalFileSystem::GetLastNativeError()
{
    return t_LastNativeError;
}

bool LocalFileSystem::GetDiskFreeSpace(const char* path, uint64_t* freeBytes)
{
    // Relative paths name the file system's current folder, not the process's.
    if (path == nullptr)
        path = "";
    int error = PosixDisk::FreeSpace(ToAbsolutePath(path).c_str(), freeBytes);
    t_LastNativeError = error;
    if (error != 0)
    {
        ORVEX_ERROR("GetDiskFreeSpaceEx failed with err '%s'; path was %s\n", GetLastErrorText().c_str(), path);
        return false;
    }
    return true;
}

int32_t LocalFileSystem::RecordLastError(bool success)
{
    t_LastNativeError = success ? 0 : errno;
    return t_LastNativeError;
}
