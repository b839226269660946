#pragma once

// Loading an asset bundle: an archive whose nodes are serialized files and
// resource files. A bundle whose blocks can be read at random positions is
// opened in place (its CRC, when one is expected, is the CRC-32 of the whole
// uncompressed data range); bytes that arrive piece by piece (memory) and
// files compressed as one stream are first converted (ArchiveStreamConverter)
// into "__data" inside a new folder "mem:/<first node><32 hex digits>". On the
// main thread the archive is mounted at "archive:/<mount directory>", every
// serialized file is registered with the persistent object store, the type
// hashes are checked, the AssetBundle object is found (path id 1 or 2 of the
// first file) or made, and it is registered with the AssetBundleManager. A
// failure after files were registered unregisters them and unmounts the
// archive, so the store and the mounts are left as they were.
//
// Error codes (the first one set wins; 1 = cancelled, never reported):
//   1 cancelled, 2 invalid CRC, 3 cache/folder failure, 4 not a bundle,
//   5 no serialized data, 6 incompatible, 7 same files already loaded,
//   8 read failure, 9 decompression failure, other: internal error.
//
// Threading: FeedData on the delivering thread (the converter calls the
// listener on its worker when threaded); OpenArchive, ConvertFile and
// CompleteConversion in background jobs or on the caller of a synchronous
// load; LoadArchiveFiles on the main thread. The error code and the result
// are atomics (release/acquire), the error text is guarded by a mutex. Lock
// order: the store lock is held from the duplicate check until every file is
// registered and checked; the manager's lock is taken after it is left.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Files/Archive/ArchiveStreamConverter.h"
#include "Runtime/ObjectModel/AsyncOperation.h"

class ArchiveStorageReader;
class AssetBundle;

enum AssetBundleLoadError : int32_t
{
    kAssetBundleLoadNoError = 0,
    kAssetBundleLoadCancelled = 1,
    kAssetBundleLoadInvalidCrc = 2,
    kAssetBundleLoadCacheFailed = 3,
    kAssetBundleLoadNotABundle = 4,
    kAssetBundleLoadNoSerializedData = 5,
    kAssetBundleLoadIncompatible = 6,
    kAssetBundleLoadAlreadyLoaded = 7,
    kAssetBundleLoadReadFailed = 8,
    kAssetBundleLoadDecompressFailed = 9,
};

// The directory part of the mount point: a first node named "CustomAssetBundle*"
// or "CAB*" gives the name itself, "BuildPlayer*" its file name without
// extension, each followed by "/"; anything else gives "".
CoreString GetArchiveMountDirectory(const char* nodePath);
// "archive:/" + GetArchiveMountDirectory.
CoreString GetArchiveMountPath(const char* nodePath);

class AssetBundleLoadOperation : public AsyncOperation, public ArchiveStreamConverterListener
{
public:
    // `name` replaces "%s" in the messages.
    explicit AssetBundleLoadOperation(const char* name);
    ~AssetBundleLoadOperation() override;

    bool IsDone() const override;
    float GetProgress() const override;
    void SetPriority(int32_t priority) override;
    void Perform() override {}
    void IntegrateMainThread() override;
    const char* GetDebugName() override { return "AssetBundleLoadOperation"; }

    // The code now in force: a set code stays; else `code` with `text` (null:
    // the table's text formatted with the name).
    int32_t SetError(int32_t code, const char* text = nullptr);
    int32_t GetErrorCode() const { return m_ErrorCode.load(std::memory_order_acquire); }
    CoreString GetErrorText() const;
    // Logs the error text unless the code is 0 or 1.
    void ReportError();
    static CoreString FormatErrorMessage(int32_t code, const char* name);

    void SetExpectedCrc(uint32_t crc) { m_ExpectedCrc = crc; }
    void SetCompatibilityChecks(bool enabled) { m_CompatibilityChecks = enabled; }

    // 0 opened in place, 1 must be converted, -1 failed.
    int OpenArchive(const char* path, uint64_t startOffset);
    bool VerifyCrc();
    bool FeedData(const void* bytes, uint64_t count);
    bool OnArchiveOpened(ArchiveStreamConverter& converter, ArchiveStorageReader& source) override;
    bool OnDirectoryRead(ArchiveStreamConverter& converter, ArchiveStorageReader& source) override;
    bool CompleteConversion();
    // Bytes that a download feeds as they arrive: converted on the feeding
    // thread (no converter thread of its own).
    void SetFedByDownload() { m_ThreadedConversion = false; }
    // The end of a stream fed by a download (FeedData): the conversion is
    // completed, the CRC checked and the archive opened (moved into the cache
    // when it has a cache path); the operation then waits for its
    // main-thread integration (IntegrateMainThread). False on an error.
    bool FinishDownload();
    // Main thread.
    bool LoadArchiveFiles();
    void IntegrateAndRelease();
    // The end of a synchronous load: integrates, reports, releases both
    // references and answers the bundle (null on failure).
    AssetBundle* FinishSynchronous();

    // Download cache (AssetBundleHooks::cache): the entry name the bundle is
    // stored under; empty: not cached.
    void SetCachePath(const CoreString& entryName) { m_CachePath = entryName; }
    const CoreString& GetCachePath() const { return m_CachePath; }
    // A temporary cache folder as the data folder; false (with a warning)
    // when the cache cannot take the bundle.
    bool PrepareCacheFolder();
    // Moves a written temporary folder into its entry and marks it in use.
    bool MoveIntoCache();
    // Opens a valid cached entry in place (checking the CRC); a damaged one
    // is deleted. False on a miss.
    bool TryLoadFromCache();

    // The total size the incoming archive's header states once the converter
    // opened it; 0 before.
    uint64_t GetIncomingArchiveSize() const;
    uint64_t GetArchiveDataSize() const { return m_ArchiveDataSize; }
    const CoreString& GetDataFolder() const { return m_DataFolder; }

    // The loaded bundle's instance id, 0 until the load succeeded.
    int32_t GetResult() const { return m_Result.load(std::memory_order_acquire); }
    AssetBundle* GetAssetBundle() const;

protected:
    bool CreateAssetBundle(const dynamic_array<CoreString>& paths);
    // Whether the file's type records match the running player; the message
    // of the first mismatch otherwise.
    bool CheckTypes(const char* path, CoreString& message) const;
    void UnloadStreams(const dynamic_array<CoreString>& paths);
    bool IsCancelled() const { return GetErrorCode() == kAssetBundleLoadCancelled; }
    void DestroyArchive();
    void ReleaseDataFolder();
    // Runs `job(this)` on a background worker (here without workers).
    void Schedule(void (*job)(void*));
    // The end of every job: queued for integration, the work's reference dropped.
    void QueueAndRelease();
    // Closes "__lock", which releases its lock (and deletes it when asked).
    void CloseLockFile(bool remove);

    CoreString m_Name;
    uint32_t m_ExpectedCrc;
    bool m_CompatibilityChecks;
    bool m_ThreadedConversion;

private:
    std::atomic<int32_t> m_Result;
    std::atomic<int32_t> m_ErrorCode;
    mutable Mutex m_ErrorMutex;
    CoreString m_ErrorText;

    ArchiveStorageReader* m_Archive;
    ArchiveStreamConverter* m_Converter;
    std::atomic<float> m_ConversionProgress;
    CoreString m_DataFolder;
    bool m_DataFolderIsCache;
    bool m_DataFolderIsTemp;
    CoreString m_CachePath;
    bool m_HoldsMemoryFileSystem;
    class FileAccessor* m_LockFile;
    uint64_t m_ArchiveDataSize;
    std::atomic<uint64_t> m_IncomingArchiveSize;
    bool m_Mounted;
};

// A bundle file at a start offset: opened in place, or converted when its
// blocks cannot be read at random positions.
class AssetBundleLoadFromFileOperation : public AssetBundleLoadOperation
{
public:
    AssetBundleLoadFromFileOperation(const char* path, uint32_t crc, uint64_t offset);

    bool ConvertFile();
    // Background job: open (and convert), then queue for integration.
    void Start();
    // Main thread: the loaded bundle or null (errors are logged).
    static AssetBundle* LoadSynchronous(const char* path, uint32_t crc, uint64_t offset);

private:
    static void OpenJob(void* self);
    static void ConvertJob(void* self);

    CoreString m_Path;
    uint64_t m_Offset;
};

// A bundle of the download cache by name and version: opened from its entry
// in a background job; a miss sets no error and yields no bundle.
class AssetBundleLoadFromCacheOperation : public AssetBundleLoadOperation
{
public:
    AssetBundleLoadFromCacheOperation(const char* name, const Hash128& version, uint32_t crc);
    void Start();

    // A finished download's bytes converted into the entry of (name,
    // version) without loading them, on the calling thread. Answers the
    // load's error code (0: stored, or nothing stored when the cache could
    // not take the bundle: `stored` tells) with its text in `error`.
    static int32_t StoreDownload(const char* name, const Hash128& version, uint32_t crc, const void* bytes,
                                 uint64_t count, CoreString& error, bool& stored);

private:
    static void LoadJob(void* self);
};

// Bundle bytes in memory ("Memory" in the messages), always converted.
class AssetBundleLoadFromMemoryOperation : public AssetBundleLoadOperation
{
public:
    explicit AssetBundleLoadFromMemoryOperation(uint32_t crc);

    // Feeds the bytes here, then completes in a background job.
    void Start(const void* bytes, uint64_t count);
    static AssetBundle* LoadSynchronous(const void* bytes, uint64_t count, uint32_t crc);

private:
    static void CompleteJob(void* self);
};
