#pragma once

// The legacy download object: a reference-counted transfer of one URL whose
// result is read as bytes or as an asset bundle. One kind does every scheme,
// WWWCurl (Runtime/Web/WWWCurl.h): a GET, or a POST with post data, over
// libcurl on a thread "WWWCurl" of its own, following redirects inside
// libcurl, keeping the whole body, the raw response header text and an
// error text. A "file://" URL ("file:///path" or "file://localhost/path",
// percent escapes decoded, the query and fragment dropped) is read by
// libcurl too, after the guard that it names a regular file of less than
// 2^31 bytes (more than a script's byte array holds), checked before libcurl
// opens it. A URL longer than 3 characters that begins with "http" (case
// kept) sends "X-Orvex-Version" with the engine version.
//
// The owners (script objects, the download-cache loader, a download stream)
// each hold a reference; the last release cancels a running transfer and
// joins its thread. Data and size wait for the thread. A transfer made to
// store its result in the download cache hands the bytes to the asset-bundle
// cache (AssetBundleLoadFromCacheOperation::StoreDownload) on its thread and
// keeps no data; when the cache itself failed the transfer is marked for a
// new fetch. A plain transfer's asset bundle is loaded from its bytes on
// first request (main thread).
//
// The operations in their order (the base answers where the kind does not):
// GetData, GetDataNoWait, GetSize, GetSizeNoWait, GetEstimatedTimeRemaining,
// LockData, UnlockData, Abort (cancel), IsDone, GetProgress,
// GetUploadProgress, GetError, SetError, GetUrl, GetResponseHeaders,
// CanReadData (the readable check), BlockUntilDone, GetKind, IsCached,
// GetPriority, SetPriority, GetAudioClip, SetAudioClip, IsThreadFinished,
// the destructor.
//
// CallWhenDone (the wait of a coroutine that yields a download) polls with
// a repeating delayed call (mode 10: frame time, not before the next frame)
// that calls back once the transfer is done, then cancels itself; the
// call's cleanup drops the transfer reference it took. A release off the
// main thread (ReleaseFromAnyThread, the script object's finalizer) is
// dropped on the main thread by the next ReleaseFinishedDownloads (player
// loop order 21, WWWReleaseFinished) or AbortAllDownloads, as the last
// release may unload objects and joins the thread.
//
// Threading: create, release and query on the main thread; the error and
// response header texts are guarded by the object's lock; done flag, counts
// and progress are atomics; the body is guarded by LockData and UnlockData.
//
// It lives in orvex_web, below the scripting runtime, so that a coroutine can
// wait on a download through CallWhenDone.
//
// Where the pieces live (downloads): Runtime/Web/WWW.h, Runtime/Web/
// WWWCurl.h, Runtime/PlayerLoop/WWWCached.h; their script class, the hash
// text form and the event queue's handle: Bindings/WWWBindings.cpp.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"

class AssetBundle;
class Object;
class WWWAssetBundleStream;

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
    // The bytes so far, without waiting: read them between LockData and
    // UnlockData while the transfer runs.
    virtual const uint8_t* GetDataNoWait() { return nullptr; }
    virtual size_t GetSize() = 0;
    virtual size_t GetSizeNoWait() { return 0; }
    virtual uint64_t GetDownloadedBytes() = 0;
    virtual uint64_t GetTotalBytes() = 0;
    // Seconds left: 0 once done, +infinity while nothing is known.
    virtual double GetEstimatedTimeRemaining();
    virtual void LockData() {}
    virtual void UnlockData() {}
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // Empty when there is none.
    virtual CoreString GetError();
    void SetError(const CoreString& error);
    virtual const char* GetUrl() const = 0;
    // The response header text as received; empty until a transfer has
    // headers (a file:// transfer never has). Copied under the object's lock.
    virtual CoreString GetResponseHeaders() const;
    const WWWHeaders& GetRequestHeaders() const { return m_RequestHeaders; }
    virtual int32_t GetPriority() const { return m_Priority.load(std::memory_order_acquire); }
    // Passed on to the asset-bundle stream's load.
    virtual void SetPriority(int32_t priority);
    virtual bool IsDone() = 0;
    virtual void BlockUntilDone() = 0;
    virtual AssetBundle* GetAssetBundle() = 0;
    // Cancels a running transfer ("WWW request was cancelled").
    virtual void Abort() = 0;
    // Logs why data cannot be read: the error, or a transfer still running
    // (a "file://" URL counts as readable at once).
    virtual bool CanReadData();
    virtual WWWKind GetKind() const { return kWWWKindTransfer; }
    virtual bool IsCached() const { return m_StoreInCache; }
    // The clip a script made of this download (none at creation).
    virtual Object* GetAudioClip() const;
    virtual void SetAudioClip(Object* clip);
    virtual bool IsThreadFinished() { return true; }
    // The stream a body that began as an archive is fed into, or null.
    WWWAssetBundleStream* GetAssetBundleStream() const { return m_Stream.load(std::memory_order_acquire); }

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

    // Drops the references ReleaseFromAnyThread deferred (order 21).
    static void ReleaseFinishedDownloads();
    // Transfers whose thread is still running.
    static size_t GetActiveDownloadCount();
    // Cancels every running transfer and waits for their threads: the
    // player's clean-up, before the file system and the cache the threads
    // use go away. The owners' references stay.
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
    // Set once by the transfer's thread; the object's reference is dropped
    // with the object.
    std::atomic<WWWAssetBundleStream*> m_Stream{nullptr};

private:
    CoreString m_Error;
    CoreString m_ResponseHeaders;
    WWWHeaders m_RequestHeaders;
    bool m_StoreInCache;
    Hash128 m_Hash;
    uint32_t m_Crc;
    std::atomic<int32_t> m_Priority;
    std::atomic<int32_t> m_References;
    int32_t m_AudioClip = 0;
};
