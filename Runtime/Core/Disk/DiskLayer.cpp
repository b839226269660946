/*
 * Serves file and folder requests from one of two places: the installed hook table while it
 * reports itself available, or the POSIX primitives. Path operations choose on each call, but a
 * DiskFile chooses once, when it opens, and then holds either a hooked handle with its table or a
 * descriptor. Errno values given to Remember land in a per-thread slot that GetLastErrorText turns
 * into text. The current directory is plain text under a mutex, and it is the hook table's as soon
 * as one is installed, available or not.
 */
#include "Runtime/Core/Disk/DiskLayer.h"

#include <cstring>
#include <unistd.h>

#include "Runtime/Core/Disk/PosixDisk.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace
{
// What the layer creates files and folders with. Appending is not exclusive
// here, and a directory never opens as a file.
const PosixDisk::OpenRules kDiskLayerRules = {0644, 0755, false, true};

// A success does not clear this, so it describes the thread's latest remembered failure, not its
// latest call.
thread_local int t_LastError = 0;

// Constant-initialised, so installing from another file's static
// initialiser is safe.
const DiskHooks* g_Hooks = nullptr;

// The installed hooks when they can serve files now.
const DiskHooks* FileHooks()
{
    // Read once, so the pointer tested is also the pointer returned.
    const DiskHooks* hooks = g_Hooks;
    return hooks != nullptr && hooks->isAvailable() ? hooks : nullptr;
}

// True for 0; any other errno value becomes the thread's last error.
bool Remember(int error)
{
    if (error != 0)
        t_LastError = error;
    return error == 0;
}

Mutex& CurrentDirectoryMutex()
{
    // Built on first use, so a static initialiser in another file can already ask for the current
    // directory.
    static Mutex s_Mutex;
    return s_Mutex;
}

// The caller must hold CurrentDirectoryMutex for as long as it uses the reference.
PathString& CurrentDirectoryText()
{
    static PathString s_Text;
    return s_Text;
}

bool Query(const char* path, PosixDisk::EntryInfo* info)
{
    // An empty path is answered without a system call. The error is dropped here, so asking
    // whether something exists leaves the thread's last error alone. A link whose target is
    // missing counts as absent.
    return path[0] != 0 && PosixDisk::Query(path, PosixDisk::kFollowLinks, info) == 0;
}
} // namespace

DiskEntry::DiskEntry(const char* path)
{
    // strnlen stops at the limit, so a 1,100-byte path keeps its first 1,040 bytes and the
    // terminator still fits in the array's last byte.
    size_t n = strnlen(path, kDiskEntryMaxPath);
    memcpy(m_Path, path, n);
    m_Path[n] = 0;
}

bool DiskEntry::Exists() const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->exists(m_Path);
    PosixDisk::EntryInfo info;
    return Query(m_Path, &info);
}

bool DiskEntry::IsDirectory() const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->isDirectory(m_Path);
    PosixDisk::EntryInfo info;
    return Query(m_Path, &info) && info.isDirectory;
}

int64_t DiskEntry::Size() const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->size(m_Path);
    PosixDisk::EntryInfo info;
    // Calls the primitive directly, not the local Query helper, so that the reason for a -1 is
    // remembered.
    if (!Remember(PosixDisk::Query(m_Path, PosixDisk::kFollowLinks, &info)))
        return -1;
    return static_cast<int64_t>(info.size);
}

bool DiskEntry::CreateAsFile() const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->createFile(m_Path);
    return Remember(PosixDisk::CreateFile(m_Path, kDiskLayerRules));
}

bool DiskEntry::CreateAsDirectory() const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->createDirectory(m_Path);
    return Remember(PosixDisk::CreateFolder(m_Path, kDiskLayerRules));
}

bool DiskEntry::Delete(bool recursive) const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->deletePath(m_Path, recursive);
    return Remember(PosixDisk::DeletePath(m_Path, recursive, PosixDisk::kDeleteContinueAfterError));
}

bool DiskEntry::SetAttributes(uint32_t mask, uint32_t values) const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->setAttributes(m_Path, mask, values);
    return Exists();
}

bool DiskEntry::IsLocked() const
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->isLocked(m_Path);
    // Uses the default rule for files that cannot be opened, so an unreadable file counts as
    // locked. For a folder the files below it are probed too.
    return PosixDisk::IsAnyFileLocked(m_Path, PosixDisk::kFollowLinks);
}

bool DiskFile::Open(const DiskEntry& entry, FileOpenMode mode, uint32_t flags)
{
    // Closing comes before the mode check, so a failed Open leaves the object closed, whatever it
    // held before.
    Close();
    // The enum has a fixed underlying type, so a cast can bring in values outside the four modes.
    if (mode < kFileOpenRead || mode > kFileOpenAppend)
        return false;
    if (const DiskHooks* hooks = FileHooks())
    {
        // The table is kept beside the handle, so later calls reach the functions that opened it,
        // even if the hooks change or become unavailable meanwhile.
        m_HookedFile = hooks->open(entry.Path(), mode, flags);
        m_Hooks = m_HookedFile != nullptr ? hooks : nullptr;
        return m_HookedFile != nullptr;
    }
    // On failure the primitive stores -1 in m_Fd, which keeps IsOpen false.
    return Remember(PosixDisk::Open(entry.Path(), mode, kDiskLayerRules, &m_Fd));
}

bool DiskFile::Read(uint64_t count, void* buffer, uint64_t* read)
{
    if (m_HookedFile != nullptr)
        return m_Hooks->read(m_HookedFile, count, buffer, read);
    *read = 0;
    // Offset -1 selects the descriptor's own position, which advances. Reaching the end early is
    // still a success, so callers must compare *read with count. A closed file fails without
    // changing the last error.
    return m_Fd >= 0 && Remember(PosixDisk::ReadFully(m_Fd, -1, count, buffer, read));
}

bool DiskFile::ReadAt(uint64_t offset, uint64_t count, void* buffer, uint64_t* read)
{
    if (m_HookedFile != nullptr)
        return m_Hooks->readAt(m_HookedFile, offset, count, buffer, read);
    *read = 0;
    return m_Fd >= 0 && Remember(PosixDisk::ReadFully(m_Fd, static_cast<int64_t>(offset), count, buffer, read));
}

bool DiskFile::Write(uint64_t count, const void* buffer, uint64_t* written)
{
    if (m_HookedFile != nullptr)
        return m_Hooks->write(m_HookedFile, count, buffer, written);
    *written = 0;
    return m_Fd >= 0 && Remember(PosixDisk::WriteFully(m_Fd, -1, count, buffer, written));
}

bool DiskFile::WriteAt(uint64_t offset, uint64_t count, const void* buffer, uint64_t* written)
{
    if (m_HookedFile != nullptr)
        return m_Hooks->writeAt(m_HookedFile, offset, count, buffer, written);
    *written = 0;
    return m_Fd >= 0 && Remember(PosixDisk::WriteFully(m_Fd, static_cast<int64_t>(offset), count, buffer, written));
}

bool DiskFile::Truncate(int mode)
{
    if (m_HookedFile != nullptr)
        return m_Hooks->truncate(m_HookedFile, mode);
    if (m_Fd < 0)
        return false;
    // Tested after the descriptor, so a closed file fails in this mode too.
    if (mode == 8)
        return true;
    return Remember(PosixDisk::SetFileSize(m_Fd, 0));
}

int64_t DiskFile::Size() const
{
    if (m_HookedFile != nullptr)
        return m_Hooks->fileSize(m_HookedFile);
    PosixDisk::EntryInfo info;
    if (m_Fd < 0 || !Remember(PosixDisk::QueryOpenFile(m_Fd, &info)))
        return -1;
    return static_cast<int64_t>(info.size);
}

bool DiskFile::Close()
{
    if (m_HookedFile != nullptr)
    {
        // The members are cleared before the handle is released, so a second Close or the
        // destructor finds nothing left to release, even when this close fails.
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
    return Remember(PosixDisk::Close(fd));
}

void SetDiskHooks(const DiskHooks* hooks)
{
    g_Hooks = hooks;
}

const DiskHooks* GetDiskHooks()
{
    return g_Hooks;
}

namespace DiskLayer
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
    // With hooks installed but unavailable this still gives the hook table's directory, so
    // relative paths keep one meaning in both states. Only when that text is empty does the
    // process's working directory serve.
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
    // "/data" with "a/b" gives "/data/a/b", while a base of "/" gets no second slash. Parts such
    // as ".." are left as they are.
    if (base.back() != '/')
        base += '/';
    return base + path;
}

PathString GetCurrentDirectory()
{
    // Tests g_Hooks, not FileHooks, because the directory slots are used even while the table
    // cannot serve files.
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
    // Taken under the same lock as the change, so two threads that set the directory cannot both
    // receive the same old text.
    PathString previous = CurrentDirectoryText();
    CurrentDirectoryText().assign(path, static_cast<PathString::size_type>(strnlen(path, kDiskEntryMaxPath)));
    return previous;
}

bool Enumerate(const char* folder, DiskEnumerateCallback callback, void* userData)
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->enumerate(folder, callback, userData);
    PathString base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    auto visit = [&](const char* name)
    {
        // The joined path is a temporary, so the pointer is valid only during the callback.
        // Returning true each time means the callback cannot end the listing early.
        callback((base + name).c_str(), userData);
        return true;
    };
    return Remember(PosixDisk::ListFolder(folder, visit));
}

bool Delete(const char* path, bool recursive)
{
    return DiskEntry(path).Delete(recursive);
}

PathString GetLastErrorText()
{
    if (const DiskHooks* hooks = FileHooks())
        return hooks->lastErrorText();
    char buffer[256];
    return PosixDisk::ErrorText(t_LastError, buffer, sizeof(buffer));
}

PathString GetApplicationPath()
{
    return PosixDisk::ExecutablePath();
}

PathString GetApplicationFolder()
{
    PathString path = GetApplicationPath();
    PathString::size_type slash = path.RFind('/');
    // "/opt/app/run" gives "/opt/app". For "/run" the slash is at 0 and one character is kept,
    // giving "/" and not an empty text.
    return slash == PathString::npos ? PathString() : path.Substr(0, slash == 0 ? 1 : slash);
}
} // namespace DiskLayer
