/*
 * Carries out the file operations on the disk through POSIX calls. Each entry's path first becomes
 * absolute; lookups, deletes and move sources then match it ignoring ASCII case, while paths to be
 * created or written are taken exactly. An open file is a descriptor kept in the entry's private
 * word, and reading, writing and seeking work on that alone. Writers take an exclusive flock that
 * lasts until the descriptor is closed, which is what Lock and IsLocked build on. Fail records an
 * error both for the calling thread and in the entry.
 */
#include "Runtime/Files/LocalFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemEntry.h"

namespace
{
thread_local int t_LastNativeError = 0;

// The word holds the descriptor plus one, so a cleared entry reads as -1 (not open) and descriptor
// 0 is still usable: it is stored as 1.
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

bool IsDot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The exact path when it exists; otherwise each component matched ignoring
// ASCII case. False when no such path exists.
bool ResolveExisting(const CoreString& path, CoreString& out)
{
    // lstat does not follow links, so a dangling link counts as existing.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0)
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
        // The exact spelling wins for each component; the directory is scanned only when that is
        // missing. For /Data/a.txt with /data/A.txt on disk, both components are scanned and the
        // result is /data/A.txt.
        CoreString exact = current.empty() ? component : JoinPath(current.c_str(), component.c_str());
        if (lstat(exact.c_str(), &st) == 0)
            current = exact;
        else
        {
            DIR* dir = opendir(current.empty() ? "." : current.c_str());
            if (dir == nullptr)
                return false;
            bool found = false;
            // Where several names differ only in case, the first one readdir returns is taken.
            while (struct dirent* child = readdir(dir))
                if (!IsDot(child->d_name) && StrICmp(child->d_name, component.c_str()) == 0)
                {
                    current = current.empty() ? CoreString(child->d_name, kMemFile)
                                              : JoinPath(current.c_str(), child->d_name);
                    found = true;
                    break;
                }
            closedir(dir);
            if (!found)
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
    entry.m_Error = LocalFileSystem::MapErrno(error);
    return false;
}

// Opens (creating when missing) and takes an exclusive flock: writers hold the
// file alone among cooperating openers. -1 with errno set on failure.
int OpenExclusive(const char* path, int flags)
{
    // The lock is not waited for: a file held elsewhere fails with EWOULDBLOCK, which MapErrno
    // reports as access denied.
    int fd = open(path, flags | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        // close may overwrite errno, and callers read it after the return.
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool SeekFromStart(FileSystemEntry& entry, uint64_t offset)
{
    int fd = DescriptorOf(entry);
    if (fd < 0)
        return Fail(entry, EBADF);
    // The descriptor's position really moves, so ReadAt and WriteAt leave it after the bytes they
    // handled.
    if (lseek(fd, off_t(offset), SEEK_SET) < 0)
        return Fail(entry, errno);
    return true;
}

bool WriteAll(int fd, const void* buffer, uint64_t size, uint64_t* count)
{
    const char* bytes = static_cast<const char*>(buffer);
    uint64_t done = 0;
    while (done < size)
    {
        // write may take fewer bytes than asked, so the loop goes on from what is done; an
        // interrupted call is simply repeated.
        ssize_t n = write(fd, bytes + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += uint64_t(n);
    }
    // Stored on failure as well, so the caller learns how much was written.
    if (count != nullptr)
        *count = done;
    return done == size;
}
} // namespace

int32_t LocalFileSystem::MapErrno(int error)
{
    switch (error)
    {
    case 0:
        return kFileSystemErrorNone;
    case ENOENT:
    case ENOTDIR:
        return kFileSystemErrorNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
        return kFileSystemErrorAccessDenied;
    case EXDEV:
        return kFileSystemErrorNotSameDevice;
    case ENOTSUP:
        return kFileSystemErrorNotSupported;
    default:
        return kFileSystemErrorFailed;
    }
}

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
    int fd = -1;
    if (mode == kFileOpenRead)
    {
        // Readers take no flock, so they neither hold up a writer nor are refused by one.
        fd = open(ReadPath(*this, entry).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Fail(entry, errno);
    }
    else
    {
        // Modes other than write and append open for both directions and keep the contents.
        int flags = (mode == kFileOpenWrite || mode == kFileOpenAppend) ? O_WRONLY : O_RDWR;
        fd = OpenExclusive(PlatformPath(*this, entry).c_str(), flags);
        if (fd < 0)
            return Fail(entry, errno);
        // Truncation waits until the lock is held. With O_TRUNC in the open call, a file held by
        // another writer would be emptied before the lock was refused.
        if ((mode == kFileOpenWrite && ftruncate(fd, 0) != 0) ||
            (mode == kFileOpenAppend && lseek(fd, 0, SEEK_END) < 0))
        {
            int error = errno;
            close(fd);
            return Fail(entry, error);
        }
    }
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
    ssize_t n;
    do
        n = read(fd, buffer, size_t(uint32_t(size)));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return Fail(entry, errno);
    if (count != nullptr)
        *count = uint64_t(n);
    // End of file is a read of 0 bytes: the answer is false with a count of 0, and no error is
    // recorded. A short read is a success, so callers must look at the count.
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
    if (size > 0xFFFFFFFFull)
        return Fail(entry, EFBIG);
    if (!WriteAll(fd, buffer, size, count))
        return Fail(entry, errno != 0 ? errno : EIO);
    return true;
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
    // Cleared before closing, so that even a failed close leaves the entry closed and the number,
    // which the system may reuse, is not closed twice. Closing also drops the flock.
    entry.m_PrivateWord1 = 0;
    if (fd < 0)
        return true;
    if (close(fd) != 0)
        return Fail(entry, errno);
    return true;
}

bool LocalFileSystem::Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    int fd = DescriptorOf(entry);
    if (fd < 0)
        return Fail(entry, EBADF);
    // Any origin other than current or end counts from the start.
    int whence = origin == kFileSeekCurrent ? SEEK_CUR : origin == kFileSeekEnd ? SEEK_END : SEEK_SET;
    if (lseek(fd, off_t(offset), whence) < 0)
        return Fail(entry, errno);
    return true;
}

uint64_t LocalFileSystem::Position(FileSystemEntry& entry)
{
    int fd = DescriptorOf(entry);
    if (fd < 0)
        return 0;
    off_t position = lseek(fd, 0, SEEK_CUR);
    return position < 0 ? 0 : uint64_t(position);
}

bool LocalFileSystem::SetSize(FileSystemEntry& entry, uint64_t size)
{
    int fd = DescriptorOf(entry);
    if (fd < 0)
        return Fail(entry, EBADF);
    // Growing fills with zero bytes; the position stays where it was, even beyond a new, shorter
    // end.
    if (ftruncate(fd, off_t(size)) != 0)
        return Fail(entry, errno);
    return true;
}

uint64_t LocalFileSystem::Size(FileSystemEntry& entry)
{
    struct stat st;
    int fd = DescriptorOf(entry);
    // The open file is asked first, as its path may have been renamed or replaced since.
    if (fd >= 0 && fstat(fd, &st) == 0)
        return uint64_t(st.st_size);
    if (stat(ReadPath(*this, entry).c_str(), &st) != 0)
    {
        Fail(entry, errno);
        return 0;
    }
    return uint64_t(st.st_size);
}

bool LocalFileSystem::CanHandle(const char*)
{
    return true;
}

bool LocalFileSystem::IsAbsolutePath(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return false;
    // Reading path[1] is in range, since a one-character path has its terminator there. Forms such
    // as C: and a leading backslash count as absolute and are passed on unchanged.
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
    // Trailing slashes go first, or /a/b/ would give /a/b as its parent. So /a/b/ gives /a, /a
    // gives an empty text with true, and a lone name gives false and leaves out alone.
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
    struct stat st;
    // stat follows links, so a link to a directory is a directory here.
    return stat(ReadPath(*this, entry).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool LocalFileSystem::IsHidden(FileSystemEntry& entry)
{
    // POSIX has no hidden attribute: a name that begins with '.' is hidden.
    CoreString path = PlatformPath(*this, entry);
    size_t length = path.size();
    // Trailing slashes are cut so that /home/.cache/ is judged by .cache; the bound of 1 keeps the
    // root itself.
    while (length > 1 && path[length - 1] == '/')
        --length;
    path.Resize(length);
    return GetFileName(path.c_str())[0] == '.';
}

bool LocalFileSystem::IsSymbolicLink(FileSystemEntry& entry)
{
    struct stat st;
    return lstat(ReadPath(*this, entry).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

DateTime LocalFileSystem::GetLastWriteTime(FileSystemEntry& entry)
{
    struct stat st;
    if (stat(ReadPath(*this, entry).c_str(), &st) != 0)
    {
        Fail(entry, errno);
        return DateTime();
    }
    return DateTime::FromUnixTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// Tests for a lock by trying to take it. A directory counts as locked when something below it is;
// the walk stops at the first one found.
static bool IsPathLocked(const CoreString& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
    {
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr)
            return false;
        bool locked = false;
        while (struct dirent* child = readdir(dir))
            if (!IsDot(child->d_name) && IsPathLocked(JoinPath(path.c_str(), child->d_name)))
            {
                locked = true;
                break;
            }
        closedir(dir);
        return locked;
    }
    // Links and special files are never reported as locked, and are not opened: opening a FIFO to
    // read could block until a writer came.
    if (!S_ISREG(st.st_mode))
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened is taken as locked.
    if (fd < 0)
        return true;
    // An flock belongs to one open of the file, so a writer in this same process is noticed too.
    // Closing drops the lock if it was obtained.
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return locked;
}

bool LocalFileSystem::IsLocked(FileSystemEntry& entry)
{
    return IsPathLocked(ReadPath(*this, entry));
}

bool LocalFileSystem::SetAttributes(FileSystemEntry& entry, uint32_t, uint32_t)
{
    // POSIX has no temporary, not-content-indexed or hidden attribute: the
    // change succeeds for an existing path and has no effect.
    struct stat st;
    if (lstat(ReadPath(*this, entry).c_str(), &st) != 0)
        return Fail(entry, errno);
    return true;
}

bool LocalFileSystem::CreateFile(FileSystemEntry& entry)
{
    // O_EXCL makes an existing file an error, so its contents are left alone.
    int fd = open(PlatformPath(*this, entry).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return Fail(entry, errno);
    close(fd);
    return true;
}

bool LocalFileSystem::CreateDirectory(FileSystemEntry& entry)
{
    CoreString path = PlatformPath(*this, entry);
    struct stat st;
    // An existing directory is a success. Only the last component is made, so a missing parent
    // fails with ENOENT.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    if (mkdir(path.c_str(), 0777) != 0)
        return Fail(entry, errno);
    return true;
}

// Deletes a path; directories are emptied first when recursive. Symbolic
// links are removed, never followed.
static int DeletePathRecursive(const CoreString& path, bool recursive)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return unlink(path.c_str()) == 0 ? 0 : errno;
    if (recursive)
    {
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr)
            return errno;
        // The names are collected and the directory closed before anything is deleted, so the
        // removal does not disturb readdir and no descriptor stays open per level.
        dynamic_array<CoreString> children(kMemFile);
        while (struct dirent* child = readdir(dir))
            if (!IsDot(child->d_name))
                children.push_back(JoinPath(path.c_str(), child->d_name));
        closedir(dir);
        for (const CoreString& child : children)
        {
            int error = DeletePathRecursive(child, true);
            if (error != 0)
                return error;
        }
    }
    // Without recursive, a directory that still has children fails here.
    return rmdir(path.c_str()) == 0 ? 0 : errno;
}

bool LocalFileSystem::Delete(FileSystemEntry& entry, bool recursive)
{
    int error = DeletePathRecursive(ReadPath(*this, entry), recursive);
    if (error != 0)
        return Fail(entry, error);
    return true;
}

bool LocalFileSystem::MoveToTrash(FileSystemEntry& entry)
{
    // No desktop trash here: the path is deleted.
    CoreString path = ReadPath(*this, entry);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return Fail(entry, errno);
    // The result is not used: whether the path is still there decides.
    DeletePathRecursive(path, true);
    if (lstat(path.c_str(), &st) == 0)
        return Fail(entry, EBUSY);
    return true;
}

bool LocalFileSystem::Canonicalize(FileSystemEntry& entry, FileSystemEntry& out)
{
    char resolved[PATH_MAX];
    // realpath resolves links, . and .. and needs the whole path to exist.
    if (realpath(ReadPath(*this, entry).c_str(), resolved) == nullptr)
        return Fail(entry, errno);
    out.Set(resolved);
    return true;
}

bool LocalFileSystem::Lock(FileSystemEntry& entry, int32_t lockMode)
{
    // Closing comes first because a second open of the same file would be refused by this entry's
    // own flock. For a release, closing is all that is needed.
    Close(entry);
    if (lockMode == kFileLockRelease)
        return true;
    // The lock is an exclusive flock on the file, opened without truncation so
    // that locking never destroys contents.
    int fd = OpenExclusive(PlatformPath(*this, entry).c_str(), O_RDWR);
    if (fd < 0)
        return Fail(entry, errno);
    SetDescriptor(entry, fd);
    return true;
}

bool LocalFileSystem::Copy(FileSystemEntry& source, FileSystemEntry& destination)
{
    int in = open(ReadPath(*this, source).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Fail(source, errno);
    struct stat st;
    fstat(in, &st);
    // O_EXCL refuses an existing destination; the cleanup below may therefore unlink it without
    // losing earlier contents. The new file takes the source's permission bits, less the umask.
    int out =
        open(PlatformPath(*this, destination).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0)
    {
        int error = errno;
        close(in);
        Fail(destination, error);
        return Fail(source, error);
    }
    char buffer[65536];
    bool ok = true;
    int error = 0;
    for (;;)
    {
        ssize_t n = read(in, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            ok = false;
            error = errno;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(out, buffer, uint64_t(n), nullptr))
        {
            ok = false;
            error = errno != 0 ? errno : EIO;
            break;
        }
    }
    close(in);
    close(out);
    if (!ok)
    {
        unlink(PlatformPath(*this, destination).c_str());
        return Fail(source, error);
    }
    RecordLastError(true);
    return true;
}

bool LocalFileSystem::Move(FileSystemEntry& source, FileSystemEntry& destination)
{
    int error = 0;
    // The destination is not matched ignoring case, so A.txt can be renamed to a.txt. An existing
    // destination file is replaced, and a move to another device fails with EXDEV instead of
    // copying.
    if (rename(ReadPath(*this, source).c_str(), PlatformPath(*this, destination).c_str()) != 0)
        error = errno;
    // Set directly rather than through Fail, since success must clear the errors as well.
    t_LastNativeError = error;
    source.m_Error = MapErrno(error);
    destination.m_Error = source.m_Error;
    return error == 0;
}

bool LocalFileSystem::ProbeEntry(FileSystemEntry& entry, bool flag)
{
    return flag ? false : Exists(entry);
}

bool LocalFileSystem::Enumerate(FileSystemEntry& entry, dynamic_array<FileListEntry>& listing, bool recursive,
                                int32_t* counter, uint32_t flags)
{
    CoreString path = ReadPath(*this, entry);
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return Fail(entry, errno);
    dynamic_array<CoreString> names(kMemFile);
    while (struct dirent* child = readdir(dir))
        if (!IsDot(child->d_name))
            names.push_back(CoreString(child->d_name, kMemFile));
    closedir(dir);
    // readdir promises no order; sorting makes the listing repeatable.
    std::sort(names.begin(), names.end());

    // Listed paths use the entry's own spelling of the directory.
    CoreString listedBase(entry.m_Path, kMemFile);
    for (const CoreString& name : names)
    {
        CoreString childPath = JoinPath(path.c_str(), name.c_str());
        struct stat lst;
        if (lstat(childPath.c_str(), &lst) != 0)
            continue;
        bool isLink = S_ISLNK(lst.st_mode);
        struct stat st = lst;
        if (isLink)
            stat(childPath.c_str(), &st);
        bool isDirectory = S_ISDIR(st.st_mode);
        bool isHidden = name[0] == '.';
        // A directory the filter drops is not descended into either, so nothing below it is
        // listed.
        if (!PassesEnumerateFilter(name.c_str(), isDirectory, isHidden, flags))
            continue;
        FileListEntry element;
        CopyPathText(element.path, JoinPath(listedBase.c_str(), name.c_str()).c_str());
        element.lastWriteTime = DateTime::FromUnixTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        element.isDirectory = isDirectory;
        element.isSymbolicLink = isLink;
        element.isHidden = isHidden;
        // The parent goes in before its children: a, then a/b, then c.
        listing.push_back(element);
        // Never descend through a link: the listing stays inside the tree.
        if (recursive && isDirectory && !isLink)
        {
            FileSystemEntry child;
            CopyPathText(child.m_Path, element.path);
            Bind(child);
            // One unreadable directory below ends the whole listing; what was added so far stays
            // in it.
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
    // Null times set both access and modification time to now; a missing file is not created.
    if (utimensat(AT_FDCWD, ReadPath(*this, entry).c_str(), nullptr, 0) != 0)
        return Fail(entry, errno);
    return true;
}

bool LocalFileSystem::Exists(FileSystemEntry& entry)
{
    CoreString resolved(kMemFile);
    return ResolveExisting(PlatformPath(*this, entry), resolved);
}

bool LocalFileSystem::WriteAllAtomically(FileSystemEntry& entry, const void* buffer, uint64_t size)
{
    if (size > 0xFFFFFFFFull)
        return Fail(entry, EFBIG);
    CoreString target = PlatformPath(*this, entry);
    CoreString parent(kMemFile);
    if (!GetParentDirectory(target.c_str(), parent))
        parent = ".";
    // The temporary file lies beside the target, as rename works only within one file system. An
    // empty parent means the target is directly under the root. mkstemp replaces the X characters
    // in place, hence the writable text.
    CoreString temporary = JoinPath(parent.empty() ? "/" : parent.c_str(), "tmpXXXXXX");
    int fd = mkstemp(temporary.MutableData());
    if (fd < 0)
        return Fail(entry, errno);
    // fsync comes before the rename, so that after a crash the target's name does not stand for
    // data that never reached the disk.
    if (!WriteAll(fd, buffer, size, nullptr) || fsync(fd) != 0)
    {
        int error = errno != 0 ? errno : EIO;
        close(fd);
        unlink(temporary.c_str());
        return Fail(entry, error);
    }
    close(fd);
    struct stat st;
    if (lstat(target.c_str(), &st) == 0)
    {
        // Keep the old contents as "<target>.bak"; rename then swaps atomically.
        CoreString backup = target + ".bak";
        // link fails when its new name exists, so an older backup goes first.
        unlink(backup.c_str());
        // A hard link keeps the target's name in place the whole time. The rename then points that
        // name at the new file while the backup name still holds the old one.
        if (link(target.c_str(), backup.c_str()) != 0)
        {
            int error = errno;
            unlink(temporary.c_str());
            return Fail(entry, error);
        }
    }
    if (rename(temporary.c_str(), target.c_str()) != 0)
    {
        int error = errno;
        unlink(temporary.c_str());
        return Fail(entry, error);
    }
    RecordLastError(true);
    return true;
}

CoreString LocalFileSystem::GetExecutablePath()
{
    static char s_Path[PATH_MAX];
    static std::once_flag s_Once;
    std::call_once(s_Once,
                   []
                   {
                       // readlink adds no terminator, so one byte is held back for it. A failure
                       // returns -1 and leaves an empty path.
                       ssize_t n = readlink("/proc/self/exe", s_Path, sizeof(s_Path) - 1);
                       s_Path[n > 0 ? n : 0] = 0;
                   });
    return CoreString(s_Path, kMemFile);
}

CoreString LocalFileSystem::GetExecutableDirectory()
{
    CoreString parent(kMemFile);
    // For /opt/game/run this is /opt/game, which makes the data directory /opt/game/Data and the
    // managed one /opt/game/Data/Managed.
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
    return appData.empty() ? appData : JoinPath(appData.c_str(), "Caches");
}

CoreString LocalFileSystem::GetApplicationDataDirectory()
{
    static char s_Path[kFileSystemPathBufferSize];
    static std::once_flag s_Once;
    std::call_once(s_Once,
                   []
                   {
                       s_Path[0] = 0;
                       // XDG_CONFIG_HOME counts only when absolute, else .config under HOME is
                       // used; with neither the path stays empty. The environment is read on the
                       // first call only, so later changes have no effect.
                       const char* config = std::getenv("XDG_CONFIG_HOME");
                       CoreString base(kMemFile);
                       if (config != nullptr && config[0] == '/')
                           base = config;
                       else if (const char* home = std::getenv("HOME"))
                           base = JoinPath(home, ".config");
                       if (!base.empty())
                           CopyPathText(s_Path, JoinPath(base.c_str(), "Orvex").c_str());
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
    // The GNU form of strerror_r returns the text, which need not lie in buffer, so the returned
    // pointer is used.
    const char* text = strerror_r(t_LastNativeError, buffer, sizeof(buffer));
    return CoreString(text, kMemFile);
}

int32_t LocalFileSystem::GetLastNativeError()
{
    return t_LastNativeError;
}

bool LocalFileSystem::GetDiskFreeSpace(const char* path, uint64_t* freeBytes)
{
    struct statvfs info;
    if (statvfs(ToAbsolutePath(path).c_str(), &info) != 0)
    {
        RecordLastError(false);
        return false;
    }
    // f_bavail counts the blocks open to ordinary users in units of f_frsize: 1000 blocks of 4096
    // are 4096000 bytes. Both are widened first so the product is formed in 64 bits.
    if (freeBytes != nullptr)
        *freeBytes = uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
    return true;
}

int32_t LocalFileSystem::RecordLastError(bool success)
{
    // errno means something only right after a failed call, so a failure must be recorded before
    // another call can change it.
    t_LastNativeError = success ? 0 : errno;
    return t_LastNativeError;
}
