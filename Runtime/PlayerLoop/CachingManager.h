#pragma once

// The download cache of asset bundles (least form): a per-user folder that
// several games share, below the local-low folder (GetLocalLowAppDataFolder):
// <local low>/Orvex/DownloadCache/Cache (the spelling "Download Cache" is
// taken when only that folder exists). One entry per bundle name and version
// is one folder directly inside it, named by the 32 hex digits of the MD5 of
// the name's last URL component (cut before '?') followed by the version
// hash's hex digits, so a name from a script or a URL always gives one safe
// path component. Entries hold "__data", "__info" ("-1", the last-use time,
// the file count, the file names) and, while in use, an open and locked
// "__lock". Downloads in progress live in "Temp/<32 hex digits>".
//
// Deletes refuse every path that is not strictly inside the cache root
// (after '\' is read as '/', no "." or ".." component, not a symbolic link);
// recursive deletes never follow links. Free space is the smaller of the
// limit minus the bytes used and the disk's free space (statvfs). The index
// holds the entries this process entered or used, oldest use first; freeing
// space deletes unlocked entries from the oldest.
//
// Not yet: the index reader thread, expiry, named caches and the scripts'
// cache list.
//
// Threading: any thread; one mutex guards the index, the byte count and the
// open lock files.

#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/Hash128.h"

class FileAccessor;

class CachingManager
{
public:
    CachingManager();
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    // The cache root; empty when no local-low folder is known.
    CoreString GetRoot() const;
    // The entry folder name of a bundle name or URL and its version.
    static CoreString GetEntryName(const char* url, const Hash128& version);
    // root + "/" + relative, made with its parents when asked; empty when the
    // relative path is not one plain component or the folder cannot be made.
    // An empty relative path is the root itself.
    CoreString GetCacheFolderPath(const char* relative, bool create);
    // A new empty folder under "Temp" (no trailing '/'), or empty.
    CoreString CreateTempFolder();
    bool MoveCacheFolder(const char* source, const char* destination);
    // Recursive delete of a folder inside the root; refuses anything else.
    bool DeleteCacheFolder(const char* path);
    bool IsInsideRoot(const char* path) const;

    void LockCacheFolder(const char* path);
    void UnlockCacheFolder(const char* path);

    uint64_t GetAvailableSpace();
    bool EnsureSpaceFree(uint64_t bytes);
    void SetMaximumBytes(uint64_t bytes);
    uint64_t GetBytesUsed();
    bool IsCompressionEnabled() const { return m_Compression; }
    void SetCompressionEnabled(bool enabled) { m_Compression = enabled; }

    // Enters a finished entry, or moves a known one to `time`.
    void AddToIndex(const char* folder, uint64_t size, int64_t time);
    void MarkEntryUsed(const char* folder, int64_t time);

    // "__info" of an entry folder.
    static bool WriteEntryInfo(const char* folder, const dynamic_array<CoreString>& files, int64_t time,
                               uint64_t* written = nullptr);
    static bool ReadEntryInfo(const char* folder, dynamic_array<CoreString>& files, int64_t& time);

private:
    struct Entry
    {
        CoreString folder;
        uint64_t size;
        int64_t time;
    };
    struct OpenLock
    {
        CoreString folder;
        FileAccessor* file;
    };
    bool IsOpenLocked(const CoreString& folder) const;

    mutable Mutex m_Mutex;
    dynamic_array<Entry> m_Index;
    dynamic_array<OpenLock> m_Locks;
    uint64_t m_BytesUsed;
    uint64_t m_MaximumBytes;
    bool m_Compression;
};

CachingManager& GetCachingManager();
