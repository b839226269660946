#pragma once

// The legacy download object: a reference-counted transfer of one URL whose
// result is read as bytes or as an asset bundle. This build reads "file://"
// URLs only ("file:///path" or "file://localhost/path", percent escapes
// decoded, the query and fragment dropped); any other scheme finishes at
// once with the error "Unsupported protocol". Files of 2^31 bytes or more
// (more than a script's byte array holds) are refused.
//
// A transfer reads on its own thread "WWWCurl", which holds one reference
// until the player loop's WWWReleaseFinished step (ReleaseFinishedDownloads)
// joins the finished thread and drops it; data and size wait for the thread.
// A transfer made to store its result in the download cache hands the bytes
// to the asset-bundle cache (AssetBundleLoadFromCacheOperation::
// StoreDownload) on that thread and keeps no data; when the cache itself
// failed the transfer is marked for a new fetch. A plain transfer's asset
// bundle is loaded from its bytes on first request (main thread).
//
// CallWhenDone polls with a repeating delayed call (mode 10: frame time, not
// before the next frame) that calls back once the transfer is done, then
// cancels itself; the call's cleanup drops the transfer reference it took.
//
// Threading: create, release and query on the main thread; the error and
// response header texts are guarded by the object's lock; done flag, counts
// and progress are atomics. ReleaseFinishedDownloads takes the download
// list's lock.
//
// It lives in orvex_web, below the scripting runtime, so that a coroutine can
// wait on a download through CallWhenDone. The player loop's
// WWWReleaseFinished slot calls ReleaseFinishedDownloads.
//
// Where the pieces live (downloads): Runtime/Web/WWW.h,
// Runtime/PlayerLoop/WWWCached.h; their script class, the hash text form and
// the event queue's handle: Bindings/WWWBindings.cpp.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"

class AssetBundle;
class Object;

// Mode of the polling call of CallWhenDone.
constexpr uint32_t kWWWCallWhenDoneMode = DelayedCallFrame | DelayedCallNextFrame;

enum WWWKind : int32_t
{
    kWWWKindTransfer = 0,
    // Made from a URL, a version hash and a CRC (WWWCached).
    kWWWKindCached = 2,
};

struct WWWHeader
{
    CoreString name;
    CoreString value;
};
typedef dynamic_array<WWWHeader> WWWHeaders;

// The local path of a "file://" URL; false for any other URL, another host,
// an empty path or an escape that decodes to a zero byte.
bool GetLocalPathFromFileURL(const char* url, CoreString& path);

class WWW
{
public:
    // A new transfer holding the caller's reference. The request headers are
    // kept (GetRequestHeaders) for schemes that send them; file:// sends
    // neither them nor the post data.
    static WWW* Create(const char* url, const void* postData, size_t postLength, const WWWHeaders& headers,
                       bool storeInCache, const Hash128& hash, uint32_t crc);

    void Retain();
    // Drops one reference; the object is destroyed at zero.
    void Release();
    // Release on the main thread; from any other thread (a script object's
    // finalizer) the reference is dropped by the main thread's next
    // ReleaseFinishedDownloads or AbortAllDownloads, as the last release may
    // unload objects.
    void ReleaseFromAnyThread();
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    // Null and 0 until data arrived; both wait for the transfer first.
    virtual const uint8_t* GetData() = 0;
    virtual size_t GetSize() = 0;
    virtual uint64_t GetDownloadedBytes() = 0;
    virtual uint64_t GetTotalBytes() = 0;
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // Empty when there is none.
    virtual CoreString GetError();
    void SetError(const CoreString& error);
    virtual const char* GetUrl() const = 0;
    // The response header text as received; empty until a transfer has
    // headers (a file:// transfer never has). Copied under the object's lock.
    CoreString GetResponseHeaders() const;
    const WWWHeaders& GetRequestHeaders() const { return m_RequestHeaders; }
    virtual int32_t GetPriority() const { return m_Priority.load(std::memory_order_acquire); }
    virtual void SetPriority(int32_t priority) { m_Priority.store(priority, std::memory_order_release); }
    virtual bool IsDone() = 0;
    virtual void BlockUntilDone() = 0;
    virtual AssetBundle* GetAssetBundle() = 0;
    virtual void Abort() = 0;
    // Logs why data cannot be read: the error, or a transfer still running
    // (a "file://" URL counts as readable at once).
    virtual bool CanReadData();
    virtual WWWKind GetKind() const { return kWWWKindTransfer; }

    // Whether the transfer was made to store its result in the cache.
    bool IsStoringInCache() const { return m_StoreInCache; }
    // The cache could not take the result: fetch again without storing.
    virtual bool IsMarkedForRefetch() const { return false; }
    const Hash128& GetHash() const { return m_Hash; }
    uint32_t GetCrc() const { return m_Crc; }

    // Calls callback(owner, userData) once done (see above); without a live
    // owner the call is dropped and only the cleanups run. Main thread.
    void CallWhenDone(DelayedCallFunction callback, Object* owner, void* userData, DelayedCallCleanupFunction cleanup);
    // Cancels the pending calls of CallWhenDone for (owner, userData), of any
    // download: neither callback runs, the cleanups do. Main thread.
    static void CancelCallWhenDone(Object* owner, void* userData);

    // Drops the references ReleaseFromAnyThread deferred, joins the threads
    // of finished transfers and drops their references.
    static void ReleaseFinishedDownloads();
    // Transfers whose thread reference is still held.
    static size_t GetActiveDownloadCount();
    // Aborts every running transfer and releases them all once their
    // threads ended: the player's clean-up, before the file system and the
    // cache the threads use go away.
    static void AbortAllDownloads();

    // Through Release only.
    virtual ~WWW();

protected:
    WWW(bool storeInCache, const Hash128& hash, uint32_t crc);
    // Logs the error text when there is one; whether it did.
    bool ReportReadError();
    void SetResponseHeaders(const CoreString& headers);
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    mutable Mutex m_Mutex;
    std::atomic<bool> m_Done;

private:
    CoreString m_Error;
    CoreString m_ResponseHeaders;
    WWWHeaders m_RequestHeaders;
    bool m_StoreInCache;
    Hash128 m_Hash;
    uint32_t m_Crc;
    std::atomic<int32_t> m_Priority;
    std::atomic<int32_t> m_References;
};
