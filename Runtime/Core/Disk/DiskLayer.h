#pragma once

// The core's disk layer: entries that name a path (at most 1,040 bytes kept),
// open files in the four open modes (DiskTypes.h), folder enumeration,
// deletion, sizes, attributes and the current directory. The disk itself is
// reached through the POSIX primitives (PosixDisk.h), with POSIX path rules
// (absolute when a path starts with '/'); no handlers can be mounted here.
// Exclusive modes take an flock on the open descriptor, so two holders
// exclude each other across processes too.
//
// A program that links a fuller file system installs a DiskHooks table: the
// current directory is then always that file system's, and entries and files
// go through it while its hooks report it available.
//
// Threading: entries and files belong to one thread at a time; the current
// directory is guarded by a mutex. Hooks are installed during static
// initialisation or start-up, before other threads run.
//
// orvex_files installs its DiskHooks while statics are initialised (and again
// from its start-up entry, order -10; the final clean-up removes it), so every
// File open, read, listing or deletion goes through the virtual file system,
// "mem:/" included. While no FileSystem exists the layer still reads the disk
// itself, against that same current directory; core-only programs have the
// layer's own. The drive-letter rule stays in IsAbsolutePathText. Exclusive
// modes take a non-blocking flock before truncating, so a refused writer never
// empties another holder's file. The file system's current directory is copied
// and changed under a lock (CopyFileSystemCurrentDirectory,
// SetFileSystemCurrentDirectory), since the core helpers may change it.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Disk/DiskTypes.h"
#include "Runtime/Core/Utilities/HookMembers.h"
#include "Runtime/Core/Utilities/PathString.h"

enum
{
    kDiskEntryMaxPath = 1040,
};

struct DiskHooks;

class DiskEntry
{
public:
    DiskEntry() { m_Path[0] = 0; }
    explicit DiskEntry(const char* path);

    const char* Path() const { return m_Path; }
    bool Exists() const;
    bool IsDirectory() const;
    int64_t Size() const; // -1 when unknown
    bool CreateAsFile() const;
    bool CreateAsDirectory() const;
    // A recursive delete goes on past an entry it cannot delete and fails.
    bool Delete(bool recursive) const;
    // The local disk keeps no such attributes: succeeds when the entry exists.
    bool SetAttributes(uint32_t mask, uint32_t values) const;
    // Follows symbolic links while it looks for a locked file.
    bool IsLocked() const;

private:
    char m_Path[kDiskEntryMaxPath + 1];
};

class DiskFile
{
public:
    DiskFile() : m_Fd(-1), m_HookedFile(nullptr), m_Hooks(nullptr) {}
    ~DiskFile() { Close(); }
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    bool Open(const DiskEntry& entry, FileOpenMode mode, uint32_t flags);
    bool IsOpen() const { return m_Fd >= 0 || m_HookedFile != nullptr; }
    bool Read(uint64_t count, void* buffer, uint64_t* read);
    bool ReadAt(uint64_t offset, uint64_t count, void* buffer, uint64_t* read);
    bool Write(uint64_t count, const void* buffer, uint64_t* written);
    bool WriteAt(uint64_t offset, uint64_t count, const void* buffer, uint64_t* written);
    // Empties the open file unless mode is 8.
    bool Truncate(int mode);
    int64_t Size() const; // -1 when not open
    bool Close();

private:
    int m_Fd;
    void* m_HookedFile;
    const DiskHooks* m_Hooks;
};

typedef void (*DiskEnumerateCallback)(const char* path, void* userData);

// The file system that serves this layer once installed. Every slot is set.
// Paths given to the slots are as the caller passed them (entries keep at
// most 1,040 bytes).
struct DiskHooks
{
    // False while the installed file system cannot serve files yet (or no
    // more); the disk is then used directly. The current directory slots are
    // used regardless.
    bool (*isAvailable)();
    PathString (*getCurrentDirectory)();
    PathString (*setCurrentDirectory)(const char* path);
    PathString (*toAbsolutePath)(const char* path);
    bool (*isAbsolutePath)(const char* path);
    bool (*exists)(const char* path);
    bool (*isDirectory)(const char* path);
    int64_t (*size)(const char* path); // -1 when unknown
    bool (*createFile)(const char* path);
    bool (*createDirectory)(const char* path);
    bool (*deletePath)(const char* path, bool recursive);
    bool (*setAttributes)(const char* path, uint32_t mask, uint32_t values);
    bool (*isLocked)(const char* path);
    bool (*enumerate)(const char* folder, DiskEnumerateCallback callback, void* userData);
    PathString (*lastErrorText)();
    // Open files are opaque handles; open gives null on failure and close
    // releases the handle whatever its result.
    void* (*open)(const char* path, FileOpenMode mode, uint32_t flags);
    bool (*read)(void* file, uint64_t count, void* buffer, uint64_t* read);
    bool (*readAt)(void* file, uint64_t offset, uint64_t count, void* buffer, uint64_t* read);
    bool (*write)(void* file, uint64_t count, const void* buffer, uint64_t* written);
    bool (*writeAt)(void* file, uint64_t offset, uint64_t count, const void* buffer, uint64_t* written);
    bool (*truncate)(void* file, int mode);
    int64_t (*fileSize)(void* file);
    bool (*close)(void* file);
};

// Null restores the disk layer alone. The table must outlive its use.
void SetDiskHooks(const DiskHooks* hooks);
const DiskHooks* GetDiskHooks();
ORVEX_HOOK_PROVIDERS(DiskHooks, "the file system (orvex_files)")
ORVEX_HOOK_MEMBERS(DiskHooks, isAvailable, getCurrentDirectory, setCurrentDirectory, toAbsolutePath, isAbsolutePath,
                   exists, isDirectory, size, createFile, createDirectory, deletePath, setAttributes, isLocked,
                   enumerate, lastErrorText, open, read, readAt, write, writeAt, truncate, fileSize, close)

namespace DiskLayer
{
PathString ToAbsolutePath(const char* path);
bool IsAbsolutePath(const char* path);
PathString GetCurrentDirectory();
// Returns the previous text; at most 1,040 bytes are kept.
PathString SetCurrentDirectory(const char* path);
bool Enumerate(const char* folder, DiskEnumerateCallback callback, void* userData);
bool Delete(const char* path, bool recursive);
PathString GetLastErrorText();
PathString GetApplicationPath();
PathString GetApplicationFolder();
} // namespace DiskLayer
