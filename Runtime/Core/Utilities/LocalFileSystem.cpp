#include "Runtime/Core/Utilities/LocalFileSystem.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Threads/Mutex.h"

namespace CoreDisk
{

namespace
{
thread_local int t_LastError = 0;

// Constant-initialised, so installing from another file's static
// initialiser is safe.
const DiskHooks* g_Hooks = nullptr;

// The installed hooks when they can serve files now.
const DiskHooks* FileHooks()
{
    const DiskHooks* hooks = g_Hooks;
    return hooks != nullptr && hooks->isAvailable() ? hooks : nullptr;
}

int Remember(int result)
{
    if (result < 0)
        t_LastError = errno;
    return result;
}

Mutex& CurrentDirectoryMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

PathString& CurrentDirectoryText()
{
    static PathString s_Text;
    return s_Text;
}

bool DeleteRecursive(const PathString& path)
{
    struct stat st;
    if (Remember(lstat(path.c_str(), &st)) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return Remember(unlink(path.c_str())) == 0;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
    {
        t_LastError = errno;
        return false;
    }
    bool ok = true;
    while (dirent* e = readdir(dir))
    {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        ok = DeleteRecursive(path + "/" + e->d_name) && ok;
    }
    closedir(dir);
    return Remember(rmdir(path.c_str())) == 0 && ok;
}

bool AnyFileLockedBelow(const PathString& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
    {
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr)
            return false;
        bool locked = false;
        while (!locked)
        {
            dirent* e = readdir(dir);
            if (e == nullptr)
                break;
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                locked = AnyFileLockedBelow(path + "/" + e->d_name);
        }
        closedir(dir);
        return locked;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return locked;
}
} // namespace

FileSystemEntry::FileSystemEntry(const char* path)
{
    size_t n = strnlen(path, kFileSystemMaxPath);
    memcpy(m_Path, path, n);
    m_Path[n] = 0;
}

bool FileSystemEntry::Exists() const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->exists(m_Path);
    struct stat st;
    return m_Path[0] != 0 && stat(m_Path, &st) == 0;
}

bool FileSystemEntry::IsDirectory() const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->isDirectory(m_Path);
    struct stat st;
    return m_Path[0] != 0 && stat(m_Path, &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSystemEntry::Size() const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->size(m_Path);
    struct stat st;
    if (Remember(stat(m_Path, &st)) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FileSystemEntry::CreateAsFile() const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->createFile(m_Path);
    int fd = Remember(open(m_Path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool FileSystemEntry::CreateAsDirectory() const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->createDirectory(m_Path);
    if (IsDirectory())
        return true;
    return Remember(mkdir(m_Path, 0755)) == 0;
}

bool FileSystemEntry::Delete(bool recursive) const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->deletePath(m_Path, recursive);
    struct stat st;
    if (Remember(lstat(m_Path, &st)) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return recursive ? DeleteRecursive(m_Path) : Remember(rmdir(m_Path)) == 0;
    return Remember(unlink(m_Path)) == 0;
}

bool FileSystemEntry::SetFlags(uint32_t mask, uint32_t values) const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->setFlags(m_Path, mask, values);
    return Exists();
}

bool FileSystemEntry::IsLocked() const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->isLocked(m_Path);
    return AnyFileLockedBelow(m_Path);
}

bool FileAccessor::Open(const FileSystemEntry& entry, int mode, uint32_t flags)
{
    Close();
    if (const DiskHooks* hooks = FileHooks())
    {
        if (mode < kFileReadOnly || mode > kFileAppend)
            return false;
        m_HookedFile = hooks->open(entry.Path(), mode, flags);
        m_Hooks = m_HookedFile != nullptr ? hooks : nullptr;
        return m_HookedFile != nullptr;
    }
    int oflags;
    bool exclusive = false;
    switch (mode)
    {
    case kFileReadOnly:
        oflags = O_RDONLY;
        break;
    case kFileWriteOnly:
        oflags = O_WRONLY | O_CREAT;
        exclusive = true;
        break;
    case kFileReadWrite:
        oflags = O_RDWR | O_CREAT;
        exclusive = true;
        break;
    case kFileAppend:
        oflags = O_WRONLY | O_CREAT;
        break;
    default:
        return false;
    }
    int fd = Remember(open(entry.Path(), oflags | O_CLOEXEC, 0644));
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
    {
        t_LastError = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(fd);
        return false;
    }
    // The lock comes before truncation, so a refused writer never empties a
    // file that another holder has open.
    if (exclusive && Remember(flock(fd, LOCK_EX | LOCK_NB)) != 0)
    {
        close(fd);
        return false;
    }
    if ((mode == kFileWriteOnly && Remember(ftruncate(fd, 0)) != 0) ||
        (mode == kFileAppend && Remember(static_cast<int>(lseek(fd, 0, SEEK_END) < 0 ? -1 : 0)) != 0))
    {
        close(fd);
        return false;
    }
    m_Fd = fd;
    return true;
}

namespace
{
// Loops over short transfers; offset < 0 uses the descriptor's position.
bool Transfer(int fd, bool write, int64_t offset, uint64_t count, void* buffer, uint64_t* done)
{
    *done = 0;
    if (fd < 0)
        return false;
    uint8_t* p = static_cast<uint8_t*>(buffer);
    while (*done < count)
    {
        size_t chunk = count - *done > (1u << 30) ? (1u << 30) : static_cast<size_t>(count - *done);
        ssize_t n;
        if (write)
            n = offset < 0 ? ::write(fd, p + *done, chunk) : pwrite(fd, p + *done, chunk, offset + *done);
        else
            n = offset < 0 ? ::read(fd, p + *done, chunk) : pread(fd, p + *done, chunk, offset + *done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            t_LastError = errno;
            return false;
        }
        if (n == 0)
            break;
        *done += static_cast<uint64_t>(n);
    }
    return true;
}
} // namespace

bool FileAccessor::Read(uint64_t count, void* buffer, uint64_t* read)
{
    if (m_HookedFile != nullptr)
        return m_Hooks->read(m_HookedFile, count, buffer, read);
    return Transfer(m_Fd, false, -1, count, buffer, read);
}

bool FileAccessor::ReadAt(uint64_t offset, uint64_t count, void* buffer, uint64_t* read)
{
    if (m_HookedFile != nullptr)
        return m_Hooks->readAt(m_HookedFile, offset, count, buffer, read);
    return Transfer(m_Fd, false, static_cast<int64_t>(offset), count, buffer, read);
}

bool FileAccessor::Write(uint64_t count, const void* buffer, uint64_t* written)
{
    if (m_HookedFile != nullptr)
        return m_Hooks->write(m_HookedFile, count, buffer, written);
    return Transfer(m_Fd, true, -1, count, const_cast<void*>(buffer), written);
}

bool FileAccessor::WriteAt(uint64_t offset, uint64_t count, const void* buffer, uint64_t* written)
{
    if (m_HookedFile != nullptr)
        return m_Hooks->writeAt(m_HookedFile, offset, count, buffer, written);
    return Transfer(m_Fd, true, static_cast<int64_t>(offset), count, const_cast<void*>(buffer), written);
}

bool FileAccessor::Truncate(int mode)
{
    if (m_HookedFile != nullptr)
        return m_Hooks->truncate(m_HookedFile, mode);
    if (m_Fd < 0)
        return false;
    if (mode == 8)
        return true;
    return Remember(ftruncate(m_Fd, 0)) == 0;
}

int64_t FileAccessor::Size() const
{
    if (m_HookedFile != nullptr)
        return m_Hooks->fileSize(m_HookedFile);
    struct stat st;
    if (m_Fd < 0 || Remember(fstat(m_Fd, &st)) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FileAccessor::Close()
{
    if (m_HookedFile != nullptr)
    {
        void* file = m_HookedFile;
        const DiskHooks* hooks = m_Hooks;
        m_HookedFile = nullptr;
        m_Hooks = nullptr;
        return hooks->close(file);
    }
    if (m_Fd < 0)
        return true;
    int fd = m_Fd;
    m_Fd = -1;
    return Remember(close(fd)) == 0;
}

void SetDiskHooks(const DiskHooks* hooks)
{
    g_Hooks = hooks;
}

const DiskHooks* GetDiskHooks()
{
    return g_Hooks;
}

namespace LocalFileSystem
{
bool IsAbsolutePath(const char* path)
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->isAbsolutePath(path);
    return path[0] == '/';
}

PathString ToAbsolutePath(const char* path)
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->toAbsolutePath(path);
    if (path[0] == '/')
        return path;
    PathString base = GetCurrentDirectory();
    if (base.empty())
    {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd)) == nullptr)
            return path;
        base = cwd;
    }
    if (path[0] == 0)
        return base;
    if (base.back() != '/')
        base += '/';
    return base + path;
}

PathString GetCurrentDirectory()
{
    if (const DiskHooks* hooks = g_Hooks)
        return hooks->getCurrentDirectory();
    Mutex::AutoLock lock(CurrentDirectoryMutex());
    return CurrentDirectoryText();
}

PathString SetCurrentDirectory(const char* path)
{
    if (const DiskHooks* hooks = g_Hooks)
        return hooks->setCurrentDirectory(path);
    Mutex::AutoLock lock(CurrentDirectoryMutex());
    PathString previous = CurrentDirectoryText();
    CurrentDirectoryText().assign(path, static_cast<PathString::size_type>(strnlen(path, kFileSystemMaxPath)));
    return previous;
}

bool Enumerate(const char* folder, EnumerateCallback callback, void* userData)
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->enumerate(folder, callback, userData);
    DIR* dir = opendir(folder);
    if (dir == nullptr)
    {
        t_LastError = errno;
        return false;
    }
    PathString base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    while (dirent* e = readdir(dir))
    {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        callback((base + e->d_name).c_str(), userData);
    }
    closedir(dir);
    return true;
}

bool Delete(const char* path, bool recursive)
{
    return FileSystemEntry(path).Delete(recursive);
}

PathString GetLastErrorText()
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->lastErrorText();
    return strerror(t_LastError);
}

PathString GetApplicationPath()
{
    static const PathString s_Path = []
    {
        char buffer[4096];
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        return n > 0 ? PathString(buffer, static_cast<PathString::size_type>(n)) : PathString();
    }();
    return s_Path;
}

PathString GetApplicationFolder()
{
    PathString path = GetApplicationPath();
    PathString::size_type slash = path.RFind('/');
    return slash == PathString::npos ? PathString() : path.Substr(0, slash == 0 ? 1 : slash);
}
} // namespace LocalFileSystem
} // namespace CoreDisk
