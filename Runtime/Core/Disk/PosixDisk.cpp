/*
 * Wraps the system's file calls so that failures come back as errno values and results through out
 * parameters. The recursive delete and the lock probe share one design: a single path buffer on
 * the first caller's stack is extended for each child and cut back before the next. Opening
 * acquires the descriptor first, then checks, locks and empties it in that order, closing it again
 * if a step fails. Reads and writes of a full count share one loop that hides interruptions and
 * short transfers.
 */
#include "Runtime/Core/Disk/PosixDisk.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace PosixDisk
{
namespace
{
// Without this test the recursive walks would enter the same folder again through "." and leave
// the tree through "..".
bool IsDot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

void Fill(const struct stat& st, EntryInfo* info)
{
    info->isDirectory = S_ISDIR(st.st_mode);
    info->isRegularFile = S_ISREG(st.st_mode);
    // Can be true only after lstat, since stat and fstat describe what a link leads to.
    info->isSymbolicLink = S_ISLNK(st.st_mode);
    info->permissions = uint32_t(st.st_mode & 0777);
    info->size = uint64_t(st.st_size);
    info->writeSeconds = int64_t(st.st_mtim.tv_sec);
    info->writeNanoseconds = int64_t(st.st_mtim.tv_nsec);
}

int StatWith(LinkRule links, const char* path, struct stat* st)
{
    return (links == kFollowLinks ? stat(path, st) : lstat(path, st)) == 0 ? 0 : errno;
}

// A walk's path: one buffer that grows by a component on the way down and is
// cut back on the way up.
struct WalkPath
{
    char text[PATH_MAX];
    // Counts the characters before the terminator and stays below sizeof(text).
    size_t length;

    bool Set(const char* path)
    {
        length = strnlen(path, sizeof(text));
        // No terminator was found within the buffer, so the path cannot be held whole and is
        // refused, not cut.
        if (length == sizeof(text))
            return false;
        std::memcpy(text, path, length + 1);
        return true;
    }
    // Appends "/name"; false (nothing changed) when it would not fit.
    bool Push(const char* name, size_t* previous)
    {
        size_t nameLength = std::strlen(name);
        // The length test comes first because it guards the index length - 1. Pushing "b" onto
        // "/a" gives "/a/b", and onto "/" gives "/b".
        bool slash = length == 0 || text[length - 1] != '/';
        // The comparison is >= so that a byte is left for the terminator: "/a" plus "b" needs 2 +
        // 1 + 1 = 4 characters and a buffer of at least 5.
        if (length + slash + nameLength >= sizeof(text))
            return false;
        *previous = length;
        if (slash)
            text[length++] = '/';
        std::memcpy(text + length, name, nameLength + 1);
        length += nameLength;
        return true;
    }
    // Takes the length stored by the matching Push, so pushes and pops must nest.
    void Pop(size_t previous)
    {
        length = previous;
        text[length] = 0;
    }
};

// Deletes depth first, because rmdir accepts only an empty folder. The path is back at its
// incoming text on return. Each level keeps its directory stream open while it works on the levels
// below.
int DeleteBelow(WalkPath& path, DeleteWalk walk)
{
    struct stat st;
    // lstat, so a link to a folder is unlinked itself and the target's contents stay.
    if (lstat(path.text, &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return unlink(path.text) == 0 ? 0 : errno;
    DIR* dir = opendir(path.text);
    if (dir == nullptr)
        return errno;
    int error = 0;
    while (dirent* child = readdir(dir))
    {
        if (IsDot(child->d_name))
            continue;
        size_t previous;
        // Stands as the child's error when Push refuses the name.
        int childError = ENAMETOOLONG;
        if (path.Push(child->d_name, &previous))
        {
            childError = DeleteBelow(path, walk);
            path.Pop(previous);
        }
        if (childError == 0)
            continue;
        error = childError;
        if (walk == kDeleteStopAtFirstError)
        {
            // The error is held in a local, so whatever closedir does to errno cannot replace it.
            closedir(dir);
            return error;
        }
    }
    closedir(dir);
    // Tried even after a child failed. A child still there makes rmdir fail and that errno is
    // returned; if the folder can be removed after all, the child's earlier error is still
    // reported.
    return rmdir(path.text) == 0 ? error : errno;
}

// Stops at the first locked file. A folder that cannot be opened counts as not locked under either
// UnopenableRule, which is applied to regular files only.
bool LockedBelow(WalkPath& path, LinkRule links, UnopenableRule unopenable)
{
    struct stat st;
    if (StatWith(links, path.text, &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
    {
        DIR* dir = opendir(path.text);
        if (dir == nullptr)
            return false;
        bool locked = false;
        while (!locked)
        {
            dirent* child = readdir(dir);
            if (child == nullptr)
                break;
            size_t previous;
            if (IsDot(child->d_name) || !path.Push(child->d_name, &previous))
                continue;
            locked = LockedBelow(path, links, unopenable);
            path.Pop(previous);
        }
        closedir(dir);
        return locked;
    }
    // Under kLinkItself a link ends here, which is how links are skipped. Pipes and devices end
    // here too, before an open that could block.
    if (!S_ISREG(st.st_mode))
        return false;
    int fd = open(path.text, O_RDONLY | O_CLOEXEC);
    // ENOENT means the file vanished after the stat, so there is nothing left to be locked.
    if (fd < 0)
        return unopenable == kUnopenableIsLocked && errno != ENOENT;
    // The lock belongs to an open file, not to a process, so a file this program holds locked
    // through another descriptor is reported as well. Closing the descriptor drops the lock the
    // probe may have gained.
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return locked;
}
} // namespace

int Query(const char* path, LinkRule links, EntryInfo* info)
{
    struct stat st;
    int error = StatWith(links, path, &st);
    if (error == 0)
        Fill(st, info);
    return error;
}

int QueryOpenFile(int fd, EntryInfo* info)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return errno;
    Fill(st, info);
    return 0;
}

namespace
{
// A file that is already empty is not truncated: on ext4 a truncation to 0
// makes the next close flush the file's data to the device.
bool IsEmptyFile(int fd)
{
    struct stat st;
    // A failed fstat gives false, so Open then goes on to truncate.
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}
} // namespace

int Open(const char* path, FileOpenMode mode, const OpenRules& rules, int* fd)
{
    *fd = -1;
    int flags;
    switch (mode)
    {
    case kFileOpenRead:
        flags = O_RDONLY;
        break;
    case kFileOpenWrite:
    case kFileOpenAppend:
        // O_TRUNC is left out on purpose of the order below: the file may be emptied only once the
        // lock is held.
        flags = O_WRONLY | O_CREAT;
        break;
    case kFileOpenReadWrite:
        flags = O_RDWR | O_CREAT;
        break;
    default:
        // Returns before open is called, so a bad mode cannot create a file.
        return EINVAL;
    }
    bool exclusive =
        mode == kFileOpenWrite || mode == kFileOpenReadWrite || (mode == kFileOpenAppend && rules.lockAppend);
    // O_CLOEXEC keeps the descriptor out of programs started later; an inherited copy would hold
    // the flock after this one is closed.
    int opened = open(path, flags | O_CLOEXEC, mode_t(rules.filePermissions));
    if (opened < 0)
        return errno;
    int error = 0;
    struct stat st;
    // The chain stops at its first failure, so the truncation is reached only after the lock was
    // obtained. The directory test matters for read mode, as the system itself refuses to open a
    // directory for writing.
    if (rules.refuseDirectories && fstat(opened, &st) != 0)
        error = errno;
    else if (rules.refuseDirectories && S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (exclusive && flock(opened, LOCK_EX | LOCK_NB) != 0)
        error = errno;
    else if (mode == kFileOpenWrite && !IsEmptyFile(opened) && ftruncate(opened, 0) != 0)
        error = errno;
    else if (mode == kFileOpenAppend && lseek(opened, 0, SEEK_END) < 0)
        error = errno;
    if (error != 0)
    {
        // Also gives up a lock already taken. The error was saved first because close may change
        // errno.
        close(opened);
        return error;
    }
    *fd = opened;
    return 0;
}

int Close(int fd)
{
    return close(fd) == 0 ? 0 : errno;
}

namespace
{
int Transfer(int fd, bool write, int64_t offset, uint64_t count, void* buffer, uint64_t* done)
{
    *done = 0;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    while (*done < count)
    {
        // Requests are capped at 1 GiB (1u << 30), so 2.5 GiB takes at least three calls: 1, 1 and
        // 0.5 GiB.
        size_t chunk = count - *done > (1u << 30) ? (1u << 30) : size_t(count - *done);
        uint8_t* at = bytes + *done;
        // With offset 100 and 40 bytes done the next call goes to 140. For a negative offset the
        // value is computed but not used.
        off_t position = off_t(offset + int64_t(*done));
        ssize_t n;
        if (write)
            n = offset < 0 ? ::write(fd, at, chunk) : pwrite(fd, at, chunk, position);
        else
            n = offset < 0 ? ::read(fd, at, chunk) : pread(fd, at, chunk, position);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A read at the end of the file gives 0. The result is still success, so only *done tells
        // the caller that fewer bytes arrived.
        if (n == 0)
            break;
        *done += uint64_t(n);
    }
    return 0;
}
} // namespace

int ReadFully(int fd, int64_t offset, uint64_t count, void* buffer, uint64_t* done)
{
    return Transfer(fd, false, offset, count, buffer, done);
}

int WriteFully(int fd, int64_t offset, uint64_t count, const void* buffer, uint64_t* done)
{
    // The cast only fits the shared signature; the write branch does not modify the buffer.
    return Transfer(fd, true, offset, count, const_cast<void*>(buffer), done);
}

int ReadOnce(int fd, void* buffer, size_t count, size_t* done)
{
    *done = 0;
    ssize_t n;
    do
        n = read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno;
    *done = size_t(n);
    return 0;
}

int Seek(int fd, int64_t offset, SeekFrom from, uint64_t* position)
{
    int whence = from == kSeekFromPosition ? SEEK_CUR : from == kSeekFromEnd ? SEEK_END : SEEK_SET;
    off_t moved = lseek(fd, off_t(offset), whence);
    if (moved < 0)
        return errno;
    if (position != nullptr)
        *position = uint64_t(moved);
    return 0;
}

int SetFileSize(int fd, uint64_t size)
{
    return ftruncate(fd, off_t(size)) == 0 ? 0 : errno;
}

int OpenNew(const char* path, uint32_t permissions, int* fd)
{
    *fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(permissions));
    return *fd < 0 ? errno : 0;
}

int CreateFile(const char* path, const OpenRules& rules)
{
    int fd;
    int error = OpenNew(path, rules.filePermissions, &fd);
    if (error == 0)
        close(fd);
    return error;
}

int CreateFolder(const char* path, const OpenRules& rules)
{
    struct stat st;
    // Something other than a folder at the path falls through to mkdir, which fails with EEXIST.
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    return mkdir(path, mode_t(rules.folderPermissions)) == 0 ? 0 : errno;
}

int CreateFolderTree(const char* path, const OpenRules& rules)
{
    WalkPath walkPath;
    if (!walkPath.Set(path))
        return ENAMETOOLONG;
    // Each parent is the text cut at one of its slashes (a leading one and
    // repeated ones name no new folder).
    for (size_t i = 1; i < walkPath.length; ++i)
    {
        // For "/a//b/c" the cuts give "/a" and "/a//b"; the slash at index 3 is passed over
        // because another precedes it. The full path is created after the loop.
        if (walkPath.text[i] != '/' || walkPath.text[i - 1] == '/')
            continue;
        walkPath.text[i] = 0;
        // The result is ignored so that a parent which cannot be created does not end the loop;
        // the last call reports whether the folder itself could be made.
        CreateFolder(walkPath.text, rules);
        walkPath.text[i] = '/';
    }
    return CreateFolder(walkPath.text, rules);
}

int DeletePath(const char* path, bool recursive, DeleteWalk walk)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return unlink(path) == 0 ? 0 : errno;
    if (!recursive)
        return rmdir(path) == 0 ? 0 : errno;
    WalkPath walkPath;
    if (!walkPath.Set(path))
        return ENAMETOOLONG;
    return DeleteBelow(walkPath, walk);
}

int MovePath(const char* from, const char* to)
{
    return rename(from, to) == 0 ? 0 : errno;
}

bool IsAnyFileLocked(const char* path, LinkRule links, UnopenableRule unopenable)
{
    WalkPath walkPath;
    return walkPath.Set(path) && LockedBelow(walkPath, links, unopenable);
}

int ListFolder(const char* folder, FolderVisitor visit, void* userData)
{
    DIR* dir = opendir(folder);
    if (dir == nullptr)
        return errno;
    // The name belongs to the directory stream, so a visitor that needs it later must copy it.
    // Stopping early returns 0, just as reaching the end does.
    while (dirent* child = readdir(dir))
        if (!IsDot(child->d_name) && !visit(child->d_name, userData))
            break;
    closedir(dir);
    return 0;
}

int FreeSpace(const char* path, uint64_t* freeBytes)
{
    struct statvfs info;
    if (statvfs(path, &info) != 0)
        return errno;
    // Widened before multiplying, so the product is formed in 64 bits: 1,000 blocks of 4,096 bytes
    // give 4,096,000.
    if (freeBytes != nullptr)
        *freeBytes = uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
    return 0;
}

int32_t MapErrno(int error)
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
    // This is the errno of a refused non-blocking flock, so a file locked by another holder is
    // reported as access denied.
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

const char* ErrorText(int error, char* buffer, size_t size)
{
    // This form of strerror_r returns the text's address and may leave the buffer unused, so
    // callers must use the returned pointer.
    return strerror_r(error, buffer, size);
}

const char* ExecutablePath()
{
    static char s_Path[PATH_MAX];
    // The initialiser of a local static runs once, even when threads arrive together, so s_Path is
    // complete before a caller sees it.
    static const bool s_Read = []
    {
        // readlink adds no terminator, hence the byte held back here and the zero stored next. A
        // failure gives -1, which puts that zero at index 0 and leaves an empty text.
        ssize_t n = readlink("/proc/self/exe", s_Path, sizeof(s_Path) - 1);
        s_Path[n > 0 ? n : 0] = 0;
        return true;
    }();
    (void)s_Read;
    return s_Path;
}
} // namespace PosixDisk
