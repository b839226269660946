#pragma once

// The legacy download over libcurl (the one kind WWW::Create makes).
//
// Creation refuses post data of null with a length above 0 ("Internal
// error when creating request. Post data is NULL but length is larger than
// 0") and post data of length 0 ("Error when creating request. POST request
// with a zero-sized post buffer is not supported."): such an object is done
// at once, with progress 1, and starts no thread. Otherwise the thread
// "WWWCurl" runs one libcurl transfer: identity encoding, redirects followed
// by libcurl (at most 30, over http and https only; a file:// URL may read
// only that file), a 30-second connect time-out, the legacy user agent and
// the proxy rule (CurlSetup.h). A POST sends the private copy of the post
// data with "Content-Length" and an empty "Expect". The download counts as
// a libcurl user while its thread runs.
//
// The body: sizes are size_t; a "Content-Length" (or the expected size of
// the transfer) reserves the buffer once when it is at most kMaxReserve
// (64 MiB) and larger than the capacity, a larger one reserves nothing;
// without a fitting expectation the capacity grows to 1.5 x capacity + n.
// A body that would pass 2^31 - 1 bytes, and a growth that cannot be
// allocated, stop the transfer with the logged error "WWW: out of memory".
// Each header line is appended to the raw header text as received,
// followed by "\r\n"; header text past 16 MiB is out of memory too. The
// status test: when the raw text begins with
// "HTTP", the rest of its first line after the first space becomes the
// error text if it starts with a number above 399 ("404 Not Found\r");
// with redirects followed, the first response decides.
//
// A file:// transfer keeps no header text (the lines libcurl makes up for a
// file only size the body).
//
// The error: the object's own text (a status, a refusal, "WWW request was
// cancelled"), else libcurl's error buffer once the thread has ended.
//
// Threading: the callbacks on the download thread; the data lock guards the
// body's growth and the raw header text, so a reader between LockData and
// UnlockData never sees freed bytes; progress, counts and flags are atomics.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Web/HeaderMap.h"
#include "Runtime/Web/WWW.h"

// The header and growth rules, pure functions over their inputs.
namespace WWWRules
{
constexpr size_t kMaxReserve = size_t(64) << 20;
constexpr uint64_t kMaxBody = 0x7FFFFFFF;
// The raw header text a server may fill (past it: out of memory).
constexpr size_t kMaxHeaderText = size_t(16) << 20;

// "Content-Length:" (exact case), optional spaces or tabs, then decimal
// digits up to the end, a CR or LF; false for anything else or a value past
// 64 bits. `line` is zero-terminated.
bool ParseContentLength(const char* line, uint64_t& length);
// The capacity a header's length asks for: the length when it is above the
// capacity and at most kMaxReserve, else the capacity.
size_t ReserveForContentLength(uint64_t length, size_t capacity);
// The capacity that takes `count` more bytes after `length`: the capacity
// when they fit; the expected size when it is at most kMaxReserve and at
// least count + capacity; else capacity x 1.5 + count, at most kMaxBody.
// 0 when length + count would pass kMaxBody.
size_t GrowCapacity(size_t capacity, size_t length, size_t count, uint64_t expected);
// What one header line of `count` bytes asks of the header callback, read
// over a zero-terminated copy: whether the raw text (of `rawSize` bytes)
// may take it with its "\r\n", its "Content-Length" if it has one, and the
// capacity the body should have then (the given one unless the rule
// reserves).
struct HeaderLine
{
    bool fits = false;
    bool hasLength = false;
    uint64_t length = 0;
    size_t capacity = 0;
};
HeaderLine ReadHeaderLine(const char* bytes, size_t count, size_t capacity, size_t rawSize);
// What one progress call of libcurl sets: with a download total, the
// download progress, the expected length, the seconds left (the bytes left
// over the rate so far, the elapsed time at least 0.1 s; +infinity before a
// byte) and an upload progress of 1; else, with an upload total, the upload
// progress alone.
struct Progress
{
    bool download = false;
    float downloadProgress = 0.0f;
    uint64_t expected = 0;
    double remaining = 0.0;
    bool upload = false;
    float uploadProgress = 0.0f;
};
Progress ReadProgress(int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow, double elapsed);
// The status test over the raw header text; empty for no error.
CoreString StatusError(const char* headers, size_t length);
} // namespace WWWRules

class AssetBundleLoadOperation;

// A body that begins with an archive signature ("OrvexFS", "OrvexWeb",
// "OrvexRaw", "OrvexArchive") is fed into an asset-bundle load while it
// downloads: the stream holds the load, made for the URL with the CRC (and,
// for a download into the cache, the cache entry of the URL and version).
// The process-wide stream list holds one reference of each stream until it
// is complete and released: by the frame's ReleaseFinished (player loop
// order 21) or by the wait of WaitUntilComplete; the download holds the
// other. The download reports done only once its stream failed, or is
// complete and released. The bundle is taken on the main thread.
//
// A stream whose body ended without its final call (a failed or cancelled
// transfer) fails; a failed stream leaves the list at order 21 as well.
//
// Threading: Feed on the download thread under the download's data lock;
// the flags are atomics; references change only under the list's lock,
// which may be taken inside a data lock, never the other way round.
class WWWAssetBundleStream
{
public:
    // Listed, with the list's reference and the caller's.
    static WWWAssetBundleStream* Create(const char* url, bool useCache, const Hash128& hash, uint32_t crc);
    void Retain();
    // At zero the stream leaves the list and frees its load.
    void Release();

    // The bytes (final: the end of the body).
    void Feed(const void* bytes, size_t count, bool final);
    // The body ended without its final call (a failed or cancelled transfer).
    void Abandon();
    uint64_t GetExpectedSize() const;
    void SetPriority(int32_t priority);
    // Main thread: the load's bundle (made on the first call), or null.
    AssetBundle* TakeAssetBundle();
    // Sleeps until complete, then releases a stream that succeeded.
    void WaitUntilComplete();

    bool IsComplete() const { return m_Complete.load(std::memory_order_acquire); }
    bool IsFailed() const { return m_Failed.load(std::memory_order_acquire); }
    bool IsReleased() const { return m_Released.load(std::memory_order_acquire); }
    bool IsCached() const { return m_Cached.load(std::memory_order_acquire); }
    uint64_t GetBytesFed() const { return m_Fed.load(std::memory_order_acquire); }
    CoreString GetError() const;

    // Order 21: every complete stream that did not fail leaves the list.
    static void ReleaseFinished();
    static size_t GetListedCount();
    // The process's start-up and clean-up of the list.
    static void CreateList();
    static void DestroyList();

    // Through Create and Release only.
    WWWAssetBundleStream() = default;
    ~WWWAssetBundleStream();

private:
    // Under the list's lock.
    void Unlist();
    void Fail(const CoreString& error);

    int32_t m_References = 2;
    std::atomic<uint64_t> m_Fed{0};
    std::atomic<bool> m_Released{false};
    std::atomic<bool> m_Complete{false};
    std::atomic<bool> m_Failed{false};
    std::atomic<bool> m_Cached{false};
    mutable Mutex m_ErrorLock;
    CoreString m_Error;
    AssetBundleLoadOperation* m_Operation = nullptr;
    int32_t m_Bundle = 0;
    bool m_Listed = false;
};

class WWWCurl : public WWW
{
public:
    static constexpr const char* kCancelled = "WWW request was cancelled";
    static constexpr const char* kOutOfMemory = "WWW: out of memory";

    // Refusals finish at once; otherwise the thread starts.
    WWWCurl(const char* url, const void* postData, size_t postLength, const WWWHeaders& headers, bool storeInCache,
            const Hash128& hash, uint32_t crc);
    ~WWWCurl() override;

    const uint8_t* GetData() override;
    const uint8_t* GetDataNoWait() override { return m_Body; }
    size_t GetSize() override;
    size_t GetSizeNoWait() override { return m_Length.load(std::memory_order_acquire); }
    uint64_t GetDownloadedBytes() override { return m_Length.load(std::memory_order_acquire); }
    uint64_t GetTotalBytes() override { return m_Expected.load(std::memory_order_acquire); }
    double GetEstimatedTimeRemaining() override;
    void LockData() override { m_DataLock.Lock(); }
    void UnlockData() override { m_DataLock.Unlock(); }
    void Abort() override;
    bool IsDone() override;
    float GetProgress() override { return m_Progress.load(std::memory_order_acquire); }
    float GetUploadProgress() override { return m_UploadProgress.load(std::memory_order_acquire); }
    CoreString GetError() override;
    const char* GetUrl() const override { return m_Url.c_str(); }
    CoreString GetResponseHeaders() const override;
    void SetPriority(int32_t priority) override;
    void BlockUntilDone() override;
    AssetBundle* GetAssetBundle() override;
    bool IsMarkedForRefetch() const override { return m_Refetch.load(std::memory_order_acquire); }
    bool IsThreadFinished() override { return m_Finished.load(std::memory_order_acquire); }

    // The body's capacity (tests read the reservation back).
    size_t GetCapacity();
    // The libcurl result: 0 success, -1 refused at creation.
    int32_t GetResult() const { return m_Result.load(std::memory_order_acquire); }
    // The largest block a growth may ask for (tests lower it to see the
    // out-of-memory path); SIZE_MAX by default.
    static void SetAllocationLimitForTests(size_t bytes);
    // The running transfers (all of them live objects), for the clean-up.
    static size_t CountRunning();
    static void CancelAndJoinAll();

private:
    static void* DownloadThread(void* userData);
    static size_t WriteCallback(char* bytes, size_t size, size_t count, void* userData);
    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* userData);
    static int ProgressCallback(void* userData, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow);
    static size_t HeaderCallback(char* bytes, size_t size, size_t count, void* userData);

    // The error text of the transfer run, empty on success.
    int32_t Transfer();
    // The file:// guard; false (the error set) when the URL may not be read.
    bool CheckFileURL();
    void StoreInCache();
    // Under the data lock: the signature test on the first call, then the
    // bytes not yet fed.
    void FeedStream(bool final);
    void Finish();
    bool Aborted() const { return m_Abort.load(std::memory_order_acquire); }

    CoreString m_Url;
    bool m_IsFile = false;
    Mutex m_DataLock;
    uint8_t* m_Body = nullptr;
    size_t m_Capacity = 0;
    std::atomic<size_t> m_Length{0};
    std::atomic<bool> m_Abort{false};
    std::atomic<float> m_Progress{0.0f};
    std::atomic<float> m_UploadProgress{0.0f};
    std::atomic<uint64_t> m_Expected{0};
    std::atomic<double> m_Estimate;
    double m_StartTime = 0.0;
    uint8_t* m_PostData = nullptr;
    // -1: no post data.
    int64_t m_PostLength = -1;
    size_t m_PostPosition = 0;
    HeaderMap m_Headers;
    CoreString m_RawHeaders;
    std::atomic<int32_t> m_Result{0};
    char m_ErrorBuffer[256] = {};
    std::atomic<bool> m_Finished{false};
    std::atomic<bool> m_Refetch{false};
    Semaphore m_Done;
    Thread m_Thread;
    bool m_Started = false;
    int32_t m_Bundle = 0;
    bool m_BundleLoaded = false;
    bool m_StreamTested = false;
    size_t m_StreamFed = 0;
};
