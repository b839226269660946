#pragma once

// The download cache of asset bundles: a per-user folder that several games
// share, below the local-low folder (GetLocalLowAppDataFolder):
// <local low>/Orvex/DownloadCache/Cache (the spelling "Download Cache" is
// taken when only that folder exists); without a local-low folder the root
// is empty and every operation that would write or delete refuses.
//
// Layout under the root:
//   Temp/<32 hex digits>   one folder per download in progress;
//   <cache name>/__info    a named cache's index ("%llu\n%d\n%llu\n":
//                          expires-at, format 1, the oldest entry's time);
//   <cache name>/<entry>/  one folder per bundle and version, holding its
//                          files, "__info" ("-1", the last-use time, the
//                          file count, the file names) and, while a loader
//                          uses it, an open and locked "__lock".
// The application's cache is named company + "/" + product (cleaned of path
// separators, DataFolders.h); with unusable names it is the root itself.
// Entry folder names are the SHA-1 text (GenerateHash) of the URL's last
// component cut before '?', followed by the version's 32 hex digits when it
// is not zero: one safe component whatever a script passes.
//
// Names and paths from outside never reach a delete unchecked: deletes
// refuse every path not strictly inside the root (after '\' is read as '/',
// no empty, "." or ".." component, not a symbolic link), recursive deletes
// never follow links, the root itself is never deleted, and a named cache
// to clean is one plain component.
//
// The root's own cache (unusable names) shares the root with the named
// caches: it indexes only folders whose "__info" reads as an entry's, and
// the cache list leaves those out.
//
// Expiry: a cache unused for its expiration delay (at most 12,960,000
// seconds, 150 days) is deleted when the manager starts; the application's
// own cache is refreshed first. An entry whose last use is older than the
// delay is deleted when the index is read; one without a readable "__info"
// stays (time 0) and is only freed for space.
//
// Each indexed cache reads its index on its own thread "ReadCacheIndex";
// the ready flag tells when it is complete and doubles as the reader's stop
// request. The index keeps the oldest use first, so freeing space deletes
// unlocked entries from the oldest without sorting.
//
// Threading: any thread; each cache's mutex guards its byte count, index and
// open lock files; folder creation is serialised by one process-wide mutex.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/Hash128.h"

class FileAccessor;

constexpr int32_t kMaximumCacheExpirationDelay = 12960000;

// A cache's "__info" text: true with the expiry once there is a first line;
// a one-line text counts as valid, otherwise line 2 must be above 0 and a
// third line must exist.
bool ParseCacheInfo(const char* text, size_t size, int64_t& expiresAt);
// An entry's "__info" text: "-1" (any negative number), the time, the
// count, then at least that many names.
bool ParseEntryInfo(const char* text, size_t size, dynamic_array<CoreString>& files, int64_t& time);

class Cache
{
public:
    Cache();
    // Stops the reader and closes every open "__lock".
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // Reads the cache's "__info" (its first line replaces the default
    // expiry); with indexing starts "ReadCacheIndex". Always true.
    bool Open(const CoreString& name, bool index);
    const CoreString& GetName() const { return m_Name; }
    // root + "/" + name, or the root for an empty name.
    CoreString GetFolder() const;

    int64_t GetExpiresAt() const { return m_ExpiresAt.load(); }
    int32_t GetExpirationDelay() const { return m_ExpirationDelay.load(); }
    // Above the maximum logs "Cache expiration may not be higher then %d"
    // and stores the maximum; then rewrites "__info" with a new expiry.
    void SetExpirationDelay(int32_t seconds);
    bool IsReady() const { return m_Ready.load(); }
    // Waits for the reader to finish on its own (tests and clean-up).
    void WaitForIndex();
    // Asks the reader to stop and waits; it writes "__info" and sets ready.
    void StopIndexing();

    uint64_t GetBytesUsed();
    uint64_t GetMaximumBytes();
    void SetMaximumBytes(uint64_t bytes);
    // max(0, maximum - used).
    uint64_t GetSpaceFree();

    // Writes "__info" when the folder exists; with refresh a new expiry
    // (now + delay) first.
    void WriteCacheInfo(bool refresh);

    // The reader's step: reads the entry's time, deletes an expired entry,
    // else enters it.
    void AddToIndex(const char* folder, uint64_t size);
    // Enters a finished entry at `time`.
    void AddToIndex(const char* folder, uint64_t size, int64_t time);
    // Moves the entry of that folder to `time`; false when not indexed.
    bool MarkEntryUsed(const char* folder, int64_t time);
    void ClearIndex();
    size_t GetIndexSize();

    void LockFolder(const char* path);
    void UnlockFolder(const char* path);
    bool HasOpenLocks();
    // The cache's (recursive) mutex, for a caller whose check and action
    // must see no lock file opened between them.
    Mutex& GetMutex() const { return m_Mutex; }

    // Frees the oldest unlocked entries until `available` covers `bytes`.
    bool FreeSpace(uint64_t bytes, uint64_t available);
    // The same walk within the limit only (the disk is not asked).
    bool FreeSpaceWithinLimit(uint64_t bytes);

private:
    struct Entry
    {
        CoreString folder;
        uint64_t size;
        int32_t number;
        int64_t time;
    };
    struct OpenLock
    {
        CoreString folder;
        FileAccessor* file;
    };
    static void* ReadCacheIndexThread(void* userData);
    bool IsOpenLocked(const CoreString& folder) const;
    void InsertLocked(const Entry& entry);
    bool FreeLocked(uint64_t bytes, uint64_t& available);
    void WriteCacheInfoLocked(bool refresh);

    CoreString m_Name;
    std::atomic<int64_t> m_ExpiresAt;
    std::atomic<int32_t> m_ExpirationDelay;
    std::atomic<bool> m_Ready;
    Thread m_Reader;
    mutable Mutex m_Mutex;
    uint64_t m_BytesUsed;
    uint64_t m_MaximumBytes;
    dynamic_array<Entry> m_Index;
    dynamic_array<OpenLock> m_Locks;
};

class CachingManager
{
public:
    CachingManager();
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    // Drops the caches, configures the application's cache, deletes the
    // expired caches and the abandoned temp folders. Run at creation; tests
    // run it again after changing the folders or names.
    void Initialize();
    // Every reader asked to stop and joined (each writes its "__info").
    void StopIndexing();
    // Replaces the current cache by the named one with the given limit.
    void ConfigureCache(const CoreString& name, uint64_t maximumBytes);
    Cache& GetCurrentCache() { return *m_Current; }

    // The cache root; empty when no local-low folder is known.
    CoreString GetRoot() const;
    // The entry folder name of a bundle name or URL and its version.
    static CoreString GetEntryName(const char* url, const Hash128& version);
    // The entry's path relative to the root: current cache name + "/" +
    // entry name (the entry name alone for the root's own cache).
    CoreString GetEntryPath(const char* url, const Hash128& version) const;
    // root + "/" + relative, made with its parents when asked; empty when
    // the relative path is neither one plain component nor the current
    // cache's name (optionally + "/" + one plain component), or the folder
    // cannot be made. An empty relative path is the root itself.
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
    // The scripts' switch of cached downloads (on after creation).
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    bool IsVersionCached(const char* url, const Hash128& version);
    bool MarkAsUsed(const char* url, const Hash128& version);
    // False while the current cache has a locked entry.
    bool CleanCache();
    // Deletes root + "/" + name; the name must be one plain component.
    bool CleanNamedCache(const char* name);
    // Keeps only the temp folders whose "__lock" is held.
    void CleanTempFolders();
    // The caches under the root (not "Temp"); expired ones are deleted
    // from disk and left out. Built on first use.
    const dynamic_array<Cache*>& GetCacheList();

    // The loader's entries of the current cache.
    void AddToIndex(const char* folder, uint64_t size, int64_t time);
    void MarkEntryUsed(const char* folder, int64_t time);

    // "__info" of an entry folder.
    static bool WriteEntryInfo(const char* folder, const dynamic_array<CoreString>& files, int64_t time,
                               uint64_t* written = nullptr);
    static bool ReadEntryInfo(const char* folder, dynamic_array<CoreString>& files, int64_t& time);

private:
    void EnumerateCaches(dynamic_array<Cache*>& list, bool index);
    void DestroyCacheList();
    bool DeleteCacheTree(const CoreString& relative);
    bool IsInCurrentCache(const char* relative) const;

    Cache* m_Current;
    dynamic_array<Cache*>* m_CacheList;
    bool m_Compression;
    bool m_Enabled;
};

CachingManager& GetCachingManager();
// StopIndexing of the manager when one was made; the asset-bundle services'
// uninstall runs it, before the file system the readers walk goes away.
void StopCachingManagerIndexing();
