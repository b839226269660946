/*
 * Runs each transfer through libcurl on a thread that the constructor starts, and passes the body
 * on while it arrives. The callbacks append to one buffer, sized by WWWRules; if its first bytes
 * are an archive signature, FeedStream hands each new part to an asset-bundle stream, while a
 * download meant for the cache is stored whole at the end. m_DataLock must be held wherever the
 * buffer can move or is fed. The thread ends with Finish, which wakes the waiters; a stream that
 * has not failed must also be complete and released before the download counts as done.
 */
#include "Runtime/Web/WWWCurl.h"


#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Runtime/Core/Disk/PosixDisk.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Files/AssetBundles/AssetBundleHooks.h"
#include "Runtime/Files/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Web/CurlLibrary.h"
#include "Runtime/Web/CurlSetup.h"

namespace
{
constexpr const char* kFileReadError = "Couldn't read a file:// file";

// Upper bound for one body allocation. The default lets every size pass; a test lowers it to reach
// the out-of-memory paths.
std::atomic<size_t> s_AllocationLimit{SIZE_MAX};

double Now()
{
    // A steady clock, so a change of the system time cannot distort the transfer rate.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool HasFileScheme(const char* url)
{
    // Asks for less than GetLocalPathFromFileURL does: "file:/x" counts as a file URL here and is
    // then refused by CheckFileURL instead of reaching libcurl.
    const char* scheme = "file:";
    for (; *scheme != '\0'; ++url, ++scheme)
        if (*url == '\0' || ToLowerASCII(*url) != *scheme)
            return false;
    return true;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Live downloads, for the clean-up; never destroyed (a download may be
// released while statics are torn down).
Mutex& LiveLock()
{
    static Mutex* lock = new Mutex();
    return *lock;
}
dynamic_array<WWWCurl*>& Live()
{
    static dynamic_array<WWWCurl*>* list = new dynamic_array<WWWCurl*>(kMemWebRequest);
    return *list;
}
// The asset-bundle streams not yet released; the lock lives for ever, the
// list between the start-up and clean-up pair (or from first use).
Mutex& StreamListLock()
{
    static Mutex* lock = new Mutex();
    return *lock;
}
dynamic_array<WWWAssetBundleStream*>*& StreamListSlot()
{
    // Handed out by reference so that DestroyList can null the pointer and StreamList can create a
    // new list on later use.
    static dynamic_array<WWWAssetBundleStream*>* list = nullptr;
    return list;
}
dynamic_array<WWWAssetBundleStream*>& StreamList()
{
    dynamic_array<WWWAssetBundleStream*>*& list = StreamListSlot();
    if (list == nullptr)
        list = ORVEX_NEW(dynamic_array<WWWAssetBundleStream*>, kMemWebRequest, kMemWebRequest);
    return *list;
}

void CreateStreamList(void*)
{
    WWWAssetBundleStream::CreateList();
}
void DestroyStreamList(void*)
{
    WWWAssetBundleStream::DestroyList();
}
const StaticRegistration s_StreamList("WWWAssetBundleStreams", &CreateStreamList, &DestroyStreamList);
} // namespace

// --- the asset-bundle stream ------------------------------------------------------------------

WWWAssetBundleStream* WWWAssetBundleStream::Create(const char* url, bool useCache, const Hash128& hash, uint32_t crc)
{
    WWWAssetBundleStream* stream = ORVEX_NEW(WWWAssetBundleStream, kMemFile);
    stream->m_Error = CoreString(kMemFile);
    stream->m_Operation = ORVEX_NEW(AssetBundleLoadOperation, kMemFile, url);
    if (useCache)
        if (const AssetBundleCacheHooks* cache = GetAssetBundleHooks().cache)
        {
            // The query is cut off before the entry name is made, so "a.bundle?x=1" and
            // "a.bundle?x=2" ask for the same name when the hash is equal.
            const char* query = std::strchr(url, '?');
            const CoreString name(url, CoreString::size_type(query != nullptr ? size_t(query - url) : std::strlen(url)));
            stream->m_Operation->SetCachePath(cache->getEntryName(name.c_str(), hash));
        }
    stream->m_Operation->SetExpectedCrc(crc);
    stream->m_Operation->SetFedByDownload();
    // Listed last, when the operation is fully set up, because the main thread can find the stream
    // from here on.
    Mutex::AutoLock lock(StreamListLock());
    StreamList().push_back(stream);
    stream->m_Listed = true;
    return stream;
}

WWWAssetBundleStream::~WWWAssetBundleStream()
{
    // Null once TakeAssetBundle has dropped the same two references, so they are given back once
    // on either path.
    if (m_Operation != nullptr)
    {
        // The work's reference and the creator's: the stream did the work.
        m_Operation->Release();
        m_Operation->Release();
    }
}

void WWWAssetBundleStream::Retain()
{
    Mutex::AutoLock lock(StreamListLock());
    ++m_References;
}

void WWWAssetBundleStream::Release()
{
    Mutex::AutoLock lock(StreamListLock());
    if (--m_References > 0)
        return;
    // Leaves the list under the lock that the list walks also take, so none of them meets a stream
    // that is being deleted.
    Unlist();
    WWWAssetBundleStream* self = this;
    ORVEX_DELETE(self, kMemFile);
}

void WWWAssetBundleStream::Unlist()
{
    // The caller holds StreamListLock. The flag makes a second call do nothing.
    if (!m_Listed)
        return;
    m_Listed = false;
    dynamic_array<WWWAssetBundleStream*>& list = StreamList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

CoreString WWWAssetBundleStream::GetError() const
{
    Mutex::AutoLock lock(m_ErrorLock);
    return m_Error;
}

void WWWAssetBundleStream::Fail(const CoreString& error)
{
    {
        Mutex::AutoLock lock(m_ErrorLock);
        m_Error = error;
    }
    // Set after the text, so a thread that sees the failure also finds its reason.
    m_Failed.store(true, std::memory_order_release);
}

void WWWAssetBundleStream::Feed(const void* bytes, size_t count, bool final)
{
    m_Fed.fetch_add(count, std::memory_order_acq_rel);
    // After a failure further bytes are still counted but no longer handed to the operation.
    if (!IsFailed() && count != 0 && !m_Operation->FeedData(bytes, count))
        Fail(m_Operation->GetErrorText());
    if (!IsFailed() && final)
    {
        // Counts as cached only when Create gave the operation a cache path; without one the
        // bundle still loads, but nothing is marked as stored.
        if (m_Operation->FinishDownload())
            m_Cached.store(!m_Operation->GetCachePath().empty(), std::memory_order_release);
        else
            Fail(m_Operation->GetErrorText());
    }
    // Stored last, and on failure too: a waiter takes it as the sign that the failed and cached
    // flags are settled, and would wait for ever without it.
    if (final)
        m_Complete.store(true, std::memory_order_release);
}

// Without its final call the stream would never complete, and its download
// would never be done.
void WWWAssetBundleStream::Abandon()
{
    // Failed goes before complete, or a reader could briefly take the broken stream for a usable
    // one. No text is set here, as the reason belongs to the download.
    m_Failed.store(true, std::memory_order_release);
    m_Complete.store(true, std::memory_order_release);
}

uint64_t WWWAssetBundleStream::GetExpectedSize() const
{
    return m_Operation != nullptr ? m_Operation->GetIncomingArchiveSize() : 0;
}

void WWWAssetBundleStream::SetPriority(int32_t priority)
{
    if (m_Operation != nullptr)
        m_Operation->SetPriority(priority);
}

AssetBundle* WWWAssetBundleStream::TakeAssetBundle()
{
    // The first call after completion integrates the bundle and lets the operation go; later calls
    // skip this block and use the stored ID.
    if (m_Bundle == 0 && !IsFailed() && m_Operation != nullptr && IsComplete())
    {
        m_Operation->IntegrateMainThread();
        AssetBundle* bundle = m_Operation->GetAssetBundle();
        m_Bundle = bundle != nullptr ? bundle->GetInstanceID() : 0;
        m_Operation->Release();
        m_Operation->Release();
        m_Operation = nullptr;
    }
    // Looked up on each call, because the bundle may have been unloaded since; the type test
    // guards the cast.
    Object* object = m_Bundle != 0 ? FindObjectInInstanceIDMap(m_Bundle) : nullptr;
    return object != nullptr && object->IsDerivedFrom(AssetBundle::GetTypeStatic()) ? static_cast<AssetBundle*>(object)
                                                                                  : nullptr;
}

void WWWAssetBundleStream::WaitUntilComplete()
{
    // Feed and Abandon run on the download's thread and set the flag, so this loop only has to
    // sleep between looks.
    while (!IsComplete())
        ThreadSleep(0.001);
    // A failed stream stays listed and is left to ReleaseFinished; the download already counts as
    // done through the failure.
    if (IsFailed() || m_Operation == nullptr)
        return;
    Mutex::AutoLock lock(StreamListLock());
    // Unlisted means that ReleaseFinished or DestroyList has dropped the list's reference already;
    // a second drop would take the download's.
    if (!m_Listed)
        return;
    // Does for one stream what ReleaseFinished does in the player loop, so that a blocking caller
    // finds the download done without waiting for a frame.
    m_Released.store(true, std::memory_order_release);
    Unlist();
    // The download's reference remains.
    --m_References;
}

void WWWAssetBundleStream::ReleaseFinished()
{
    Mutex::AutoLock lock(StreamListLock());
    dynamic_array<WWWAssetBundleStream*>& list = StreamList();
    for (size_t i = 0; i < list.size();)
    {
        // A failed stream leaves too, or nothing would ever free it.
        WWWAssetBundleStream* stream = list[i];
        if (!stream->IsComplete())
        {
            // The index moves only past a stream that stays; after an erase the next one sits at
            // the same place.
            ++i;
            continue;
        }
        stream->m_Released.store(true, std::memory_order_release);
        stream->m_Listed = false;
        list.erase(list.begin() + i);
        // Reaches zero when the download was destroyed earlier and has given up its own reference.
        if (--stream->m_References == 0)
            ORVEX_DELETE(stream, kMemFile);
    }
}

size_t WWWAssetBundleStream::GetListedCount()
{
    Mutex::AutoLock lock(StreamListLock());
    return StreamList().size();
}

void WWWAssetBundleStream::CreateList()
{
    Mutex::AutoLock lock(StreamListLock());
    StreamList();
}

void WWWAssetBundleStream::DestroyList()
{
    Mutex::AutoLock lock(StreamListLock());
    dynamic_array<WWWAssetBundleStream*>*& list = StreamListSlot();
    if (list == nullptr)
        return;
    for (WWWAssetBundleStream* stream : *list)
    {
        // A download may still hold this stream. With the flag cleared, its later Release skips
        // the list, which StreamList would otherwise create anew.
        stream->m_Listed = false;
        if (--stream->m_References == 0)
            ORVEX_DELETE(stream, kMemFile);
    }
    ORVEX_DELETE(list, kMemWebRequest);
    list = nullptr;
}

// --- the rules ----------------------------------------------------------------------------

bool WWWRules::ParseContentLength(const char* line, uint64_t& length)
{
    static const char kName[] = "Content-Length:";
    // The name must match in case and start the line. A miss costs only the early reserve, as
    // ProgressCallback stores an expected size too.
    if (std::strncmp(line, kName, sizeof(kName) - 1) != 0)
        return false;
    const char* c = line + sizeof(kName) - 1;
    while (IsSpace(*c))
        ++c;
    if (*c < '0' || *c > '9')
        return false;
    uint64_t value = 0;
    for (; *c >= '0' && *c <= '9'; ++c)
    {
        const uint64_t digit = uint64_t(*c - '0');
        // Tests for overflow before multiplying: 18446744073709551615 still passes, while
        // 18446744073709551616 is refused at its last digit.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    while (IsSpace(*c))
        ++c;
    // Only blanks and the line end may follow the digits, so "12abc" is refused and length keeps
    // its old value.
    if (*c != '\0' && *c != '\r' && *c != '\n')
        return false;
    length = value;
    return true;
}

size_t WWWRules::ReserveForContentLength(uint64_t length, size_t capacity)
{
    // The stated length is only a hint. One above kMaxReserve is not allocated up front; the
    // buffer then grows with the bytes that really arrive.
    return length > capacity && length <= kMaxReserve ? size_t(length) : capacity;
}

size_t WWWRules::GrowCapacity(size_t capacity, size_t length, size_t count, uint64_t expected)
{
    // 0 tells the caller to refuse the bytes. The sums are made in 64 bits so that they cannot
    // wrap where size_t is narrower.
    if (uint64_t(length) + uint64_t(count) > kMaxBody)
        return 0;
    if (uint64_t(capacity) >= uint64_t(length) + uint64_t(count))
        return capacity;
    // The expected size is taken in one step only if it has room for the present capacity plus the
    // new bytes; a stale or too small value falls through to the growth below.
    if (expected <= kMaxReserve && expected >= uint64_t(count) + uint64_t(capacity))
        return size_t(expected);
    // Grows by half plus the new bytes: capacity 1000, length 900 and count 200 give 1700. As
    // length never exceeds capacity, the result holds everything, even when cut to kMaxBody.
    const uint64_t grown = uint64_t(capacity) + uint64_t(capacity) / 2 + uint64_t(count);
    return size_t(std::min<uint64_t>(grown, kMaxBody));
}

WWWRules::HeaderLine WWWRules::ReadHeaderLine(const char* bytes, size_t count, size_t capacity, size_t rawSize)
{
    HeaderLine line;
    line.capacity = capacity;
    // The line and its "\r\n" within the limit, without a sum that wraps.
    if (rawSize > kMaxHeaderText || count > kMaxHeaderText - rawSize || kMaxHeaderText - rawSize - count < 2)
        return line;
    line.fits = true;
    // libcurl's header bytes have no terminating zero, and the parser reads until it meets one.
    const CoreString copy(bytes, CoreString::size_type(count), kMemWebRequest);
    if (ParseContentLength(copy.c_str(), line.length))
    {
        line.hasLength = true;
        line.capacity = ReserveForContentLength(line.length, capacity);
    }
    return line;
}

WWWRules::Progress WWWRules::ReadProgress(int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow,
                                          double elapsed)
{
    Progress progress;
    // libcurl reports a total of 0 while the size is unknown; the flags then stay off and the
    // caller keeps its earlier values.
    if (dltotal > 0)
    {
        progress.download = true;
        progress.downloadProgress = float(double(dlnow) / double(dltotal));
        progress.expected = uint64_t(dltotal);
        const double received = std::round(double(dlnow));
        const double left = std::max(std::round(double(dltotal)) - received, 0.0);
        // With 1000 of 4000 bytes after 2 seconds the rate is 500 per second, and the 3000 left
        // take 6 seconds. The floor of 0.1 seconds keeps the first calls from dividing by almost
        // nothing.
        progress.remaining =
            received > 0.0 ? left / (received / std::max(elapsed, 0.1)) : std::numeric_limits<double>::infinity();
        // A known download total is taken to mean that the request body has gone out.
        progress.upload = true;
        progress.uploadProgress = 1.0f;
    }
    else if (ultotal > 0)
    {
        progress.upload = true;
        progress.uploadProgress = float(double(ulnow) / double(ultotal));
    }
    return progress;
}

CoreString WWWRules::StatusError(const char* headers, size_t length)
{
    if (length < 4 || std::strncmp(headers, "HTTP", 4) != 0)
        return CoreString();
    // Searches are bounded by length and then by the first line, so a text without a line end or a
    // space is handled too.
    const char* end = static_cast<const char*>(std::memchr(headers, '\n', length));
    const size_t line = end != nullptr ? size_t(end - headers) : length;
    const char* space = static_cast<const char*>(std::memchr(headers, ' ', line));
    if (space == nullptr)
        return CoreString();
    const char* rest = space + 1;
    const size_t restLength = line - size_t(rest - headers);
    uint64_t code = 0;
    size_t digits = 0;
    // The clamp keeps a long run of digits from wrapping round to a small code; a clamped value
    // still counts as an error.
    for (; digits < restLength && rest[digits] >= '0' && rest[digits] <= '9'; ++digits)
        code = std::min<uint64_t>(code * 10 + uint64_t(rest[digits] - '0'), 1000000);
    // Empty means no error, which covers codes up to 399 and a line without a number. "HTTP/1.1
    // 404 Not Found" yields "404 Not Found".
    if (digits == 0 || code <= 399)
        return CoreString();
    return CoreString(rest, CoreString::size_type(std::min<size_t>(restLength, 4096)));
}

// --- the download ---------------------------------------------------------------------------

WWWCurl::WWWCurl(const char* url, const void* postData, size_t postLength, const WWWHeaders& headers,
                 bool storeInCache, const Hash128& hash, uint32_t crc)
    : WWW(storeInCache, hash, crc), m_Url(url != nullptr ? url : "", kMemWebRequest),
      m_Estimate(std::numeric_limits<double>::infinity()), m_RawHeaders(kMemWebRequest)
{
    m_StartTime = Now();
    {
        // Listed before any early return, since the destructor takes the object off the list in
        // every case.
        Mutex::AutoLock lock(LiveLock());
        Live().push_back(this);
    }
    // Data and length must agree: null with 0 is a GET, data with a length is a POST, and the two
    // mixed cases are refused.
    const char* refusal = nullptr;
    if (postData == nullptr && postLength > 0)
        refusal = "Internal error when creating request. Post data is NULL but length is larger than 0";
    else if (postData != nullptr && postLength == 0)
        refusal = "Error when creating request. POST request with a zero-sized post buffer is not supported.";
    if (refusal != nullptr)
    {
        m_Result.store(-1, std::memory_order_release);
        SetError(CoreString(refusal));
        m_Progress.store(1.0f, std::memory_order_release);
        // No thread was started, so the constructor finishes the download itself; otherwise
        // BlockUntilDone would wait for ever.
        Finish();
        return;
    }
    // Headers and post data are complete before Run, as the thread reads them without a lock. The
    // post data is copied because the caller's buffer need not outlive this call.
    for (const WWWHeader& header : headers)
        m_Headers.Set(header.name, header.value, true);
    if (postData != nullptr)
    {
        m_PostData = static_cast<uint8_t*>(ORVEX_MALLOC(kMemWebRequest, postLength));
        std::memcpy(m_PostData, postData, postLength);
        m_PostLength = int64_t(postLength);
    }
    // Counted before the thread starts, because the thread gives the count back at its end. Only a
    // failed start has to undo it here.
    AddCurlUser();
    m_Started = true;
    m_Thread.SetName("WWWCurl");
    if (!m_Thread.Run(&DownloadThread, this))
    {
        // Keeps the destructor from joining a thread that never ran.
        m_Started = false;
        RemoveCurlUser();
        SetError(CoreString("Failed to start the download thread"));
        m_Progress.store(1.0f, std::memory_order_release);
        Finish();
    }
}

WWWCurl::~WWWCurl()
{
    // The callbacks see the flag at their next call and stop libcurl. The join must come before
    // the frees below, since the thread uses both buffers until it ends.
    m_Abort.store(true, std::memory_order_release);
    if (m_Started)
        m_Thread.WaitForExit();
    {
        Mutex::AutoLock lock(LiveLock());
        dynamic_array<WWWCurl*>& live = Live();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    ORVEX_FREE(kMemWebRequest, m_Body);
    ORVEX_FREE(kMemWebRequest, m_PostData);
}

void WWWCurl::SetAllocationLimitForTests(size_t bytes)
{
    s_AllocationLimit.store(bytes, std::memory_order_release);
}

void WWWCurl::Finish()
{
    // Set before the signal, so a woken waiter finds the thread finished. m_Done is this class's
    // waitable member and hides the base's flag of the same name.
    m_Finished.store(true, std::memory_order_release);
    m_Done.Signal();
}

const uint8_t* WWWCurl::GetData()
{
    BlockUntilDone();
    // After the wait the thread no longer moves the buffer, so the pointer holds until the
    // download is destroyed. It is null after a store into the cache.
    return m_Body;
}

size_t WWWCurl::GetSize()
{
    BlockUntilDone();
    return m_Length.load(std::memory_order_acquire);
}

size_t WWWCurl::GetCapacity()
{
    Mutex::AutoLock lock(m_DataLock);
    return m_Capacity;
}

double WWWCurl::GetEstimatedTimeRemaining()
{
    return IsDone() ? 0.0 : m_Estimate.load(std::memory_order_acquire);
}

void WWWCurl::Abort()
{
    // Set before the flag, so this text comes ahead of what libcurl reports for the stop. A
    // download that has already ended gets it too and can no longer be read.
    SetError(CoreString(kCancelled));
    if (!IsThreadFinished())
        m_Abort.store(true, std::memory_order_release);
}

CoreString WWWCurl::GetError()
{
    CoreString error = WWW::GetError();
    // libcurl writes this buffer during the transfer, so it is read only after the thread's end,
    // and only when no other error was set.
    if (error.empty() && IsThreadFinished() && m_ErrorBuffer[0] != '\0')
        error = CoreString(m_ErrorBuffer);
    return error;
}

CoreString WWWCurl::GetResponseHeaders() const
{
    // HeaderCallback appends to the text under this lock, not under the base's mutex.
    Mutex::AutoLock lock(const_cast<Mutex&>(m_DataLock));
    return m_RawHeaders;
}

void WWWCurl::SetPriority(int32_t priority)
{
    WWW::SetPriority(priority);
    m_Thread.SetPriority(priority);
}

bool WWWCurl::IsDone()
{
    // Completion alone is not enough: the stream must also be released, by ReleaseFinished in the
    // player loop or by a blocking wait. A failure counts at once.
    if (WWWAssetBundleStream* stream = GetAssetBundleStream())
        return stream->IsFailed() || (stream->IsComplete() && stream->IsReleased());
    return IsThreadFinished();
}

void WWWCurl::BlockUntilDone()
{
    if (!IsThreadFinished())
    {
        m_Done.WaitForSignal();
        // Lets every other waiter through as well.
        m_Done.Signal();
    }
    // Looked up after the thread has ended, since the thread can create the stream right up to its
    // last feed.
    if (WWWAssetBundleStream* stream = GetAssetBundleStream())
        stream->WaitUntilComplete();
}

AssetBundle* WWWCurl::GetAssetBundle()
{
    BlockUntilDone();
    if (WWWAssetBundleStream* stream = GetAssetBundleStream())
        return stream->TakeAssetBundle();
    if (!m_BundleLoaded && !IsStoringInCache() && GetError().empty() && m_Body != nullptr)
    {
        // Set before the load, so a body that is no valid bundle is tried once and gives null from
        // then on.
        m_BundleLoaded = true;
        AssetBundle* bundle = AssetBundleLoadFromMemoryOperation::LoadSynchronous(
            m_Body, m_Length.load(std::memory_order_acquire), GetCrc());
        m_Bundle = bundle != nullptr ? bundle->GetInstanceID() : 0;
    }
    Object* object = FindObjectInInstanceIDMap(m_Bundle);
    return object != nullptr && object->IsDerivedFrom(AssetBundle::GetTypeStatic()) ? static_cast<AssetBundle*>(object)
                                                                                  : nullptr;
}

size_t WWWCurl::CountRunning()
{
    Mutex::AutoLock lock(LiveLock());
    size_t running = 0;
    for (WWWCurl* download : Live())
        running += download->IsThreadFinished() ? 0 : 1;
    return running;
}

// The threads never take the list's lock, so they may be waited for under it.
void WWWCurl::CancelAndJoinAll()
{
    Mutex::AutoLock lock(LiveLock());
    // All are told to stop before the first is waited for, so they wind down side by side instead
    // of one after another.
    for (WWWCurl* download : Live())
        if (!download->IsThreadFinished())
            download->Abort();
    for (WWWCurl* download : Live())
        download->BlockUntilDone();
}

// --- the thread ---------------------------------------------------------------------------

void* WWWCurl::DownloadThread(void* userData)
{
    WWWCurl& download = *static_cast<WWWCurl*>(userData);
    // A file URL that fails the check never reaches libcurl and takes a read error as its result.
    const int32_t result = download.CheckFileURL() ? download.Transfer() : int32_t(CURLE_READ_ERROR);
    download.m_Result.store(result, std::memory_order_release);
    if (result == CURLE_OK && !download.Aborted() && download.IsStoringInCache())
        download.StoreInCache();
    // CURLE_OK alone proves little: libcurl returns it for a 404 page too, and StoreInCache may
    // have failed. Both show in the error text.
    if (result == CURLE_OK && !download.Aborted() && download.GetError().empty())
    {
        Mutex::AutoLock lock(download.m_DataLock);
        // The final call is needed even when no new bytes are left, as it completes the stream.
        download.FeedStream(true);
    }
    else if (WWWAssetBundleStream* stream = download.GetAssetBundleStream())
        stream->Abandon();
    // Given back before Finish, so that whoever is woken finds this download no longer counted as
    // a user of libcurl.
    RemoveCurlUser();
    download.Finish();
    return nullptr;
}

bool WWWCurl::CheckFileURL()
{
    CoreString path(kMemWebRequest);
    if (!HasFileScheme(m_Url.c_str()))
        return true;
    // Set before the check; Transfer picks the allowed protocols by it, and HeaderCallback drops
    // header lines.
    m_IsFile = true;
    // Only regular files: libcurl would block the thread on a pipe.
    PosixDisk::EntryInfo info;
    if (GetLocalPathFromFileURL(m_Url.c_str(), path) &&
        PosixDisk::Query(path.c_str(), PosixDisk::kFollowLinks, &info) == 0 && info.isRegularFile &&
        uint64_t(info.size) <= WWWRules::kMaxBody)
        return true;
    SetError(CoreString(kFileReadError));
    // Transfer is skipped on this path, so the end values it would store are set here.
    m_Progress.store(1.0f, std::memory_order_release);
    m_UploadProgress.store(1.0f, std::memory_order_release);
    m_Estimate.store(0.0, std::memory_order_release);
    return false;
}

int32_t WWWCurl::Transfer()
{
    CURL* easy = Curl().easyInit();
    if (easy == nullptr)
        return 1;
    Curl().easySetopt(easy, CURLOPT_URL, m_Url.c_str());
    Curl().easySetopt(easy, CURLOPT_WRITEDATA, this);
    Curl().easySetopt(easy, CURLOPT_WRITEFUNCTION, &WriteCallback);
    Curl().easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // Without this libcurl may use signals for its timeouts, which does not go with several
    // threads.
    Curl().easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Asks for an unpacked body, so that its size agrees with Content-Length and an archive
    // signature shows in the first bytes.
    Curl().easySetopt(easy, CURLOPT_ACCEPT_ENCODING, "identity");
    // A server's "Location: file:///..." reads no local file.
    Curl().easySetopt(easy, CURLOPT_PROTOCOLS_STR, m_IsFile ? "file" : "http,https");
    Curl().easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, m_IsFile ? "file" : "http,https");
    curl_slist* headerList = nullptr;
    if (m_PostData != nullptr && m_PostLength >= 0)
    {
        m_PostPosition = 0;
        Curl().easySetopt(easy, CURLOPT_POST, 1L);
        Curl().easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_PostLength));
        Curl().easySetopt(easy, CURLOPT_READDATA, this);
        Curl().easySetopt(easy, CURLOPT_READFUNCTION, &ReadCallback);
        char digits[24];
        std::snprintf(digits, sizeof(digits), "%lld", static_cast<long long>(m_PostLength));
        m_Headers.Set(CoreString("Content-Length"), CoreString(digits), true);
        // libcurl leaves out a header that has no value, so the body is sent without waiting for a
        // "100 Continue".
        m_Headers.Set(CoreString("Expect"), CoreString(), true);
    }
    for (const auto& header : m_Headers.Entries())
    {
        CoreString line = header.first;
        line += ": ";
        line += header.second;
        // libcurl copies the line, so the local string may go; the first call starts the list from
        // null.
        headerList = Curl().slistAppend(headerList, line.c_str());
    }
    if (headerList != nullptr)
        Curl().easySetopt(easy, CURLOPT_HTTPHEADER, headerList);
    // Progress calls come even while no data moves, which is what lets Abort end a stalled
    // transfer.
    Curl().easySetopt(easy, CURLOPT_NOPROGRESS, 0L);
    Curl().easySetopt(easy, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    Curl().easySetopt(easy, CURLOPT_XFERINFODATA, this);
    Curl().easySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().easySetopt(easy, CURLOPT_MAXREDIRS, 30L);
    Curl().easySetopt(easy, CURLOPT_ERRORBUFFER, m_ErrorBuffer);
    Curl().easySetopt(easy, CURLOPT_USERAGENT, GetLegacyDownloadUserAgent());
    // Limits the connecting phase only, so a long download is not cut off by it.
    Curl().easySetopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    Curl().easySetopt(easy, CURLOPT_HEADERDATA, this);
    Curl().easySetopt(easy, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    SetupCurlProxy(easy, m_Url.c_str());
    // Blocks until the transfer ends; the callbacks run on this same thread during the call.
    const CURLcode result = Curl().easyPerform(easy);
    Curl().easyCleanup(easy);
    // Freed after the handle, which refers to the list until its cleanup.
    Curl().slistFreeAll(headerList);
    m_Progress.store(1.0f, std::memory_order_release);
    m_UploadProgress.store(1.0f, std::memory_order_release);
    m_Estimate.store(0.0, std::memory_order_release);
    return int32_t(result);
}

void WWWCurl::FeedStream(bool final)
{
    const size_t length = m_Length.load(std::memory_order_acquire);
    // The caller holds m_DataLock. The signature is tested once, on the first call; after that
    // only the existence of a stream counts.
    if (!m_StreamTested)
    {
        m_StreamTested = true;
        // A download into the cache stores its whole body once it ends.
        if (!IsStoringInCache() && IsArchiveSignature(m_Body, length))
        {
            WWWAssetBundleStream* stream = WWWAssetBundleStream::Create(m_Url.c_str(), IsCached(), GetHash(), GetCrc());
            stream->SetPriority(GetPriority());
            // Published after its set-up, because IsDone and others read the pointer without the
            // lock.
            m_Stream.store(stream, std::memory_order_release);
        }
    }
    WWWAssetBundleStream* stream = GetAssetBundleStream();
    if (stream == nullptr)
        return;
    // Hands on only what is new: with 300 bytes fed and 500 in the buffer, 200 go out.
    stream->Feed(m_Body + m_StreamFed, length - m_StreamFed, final);
    m_StreamFed = length;
}

void WWWCurl::StoreInCache()
{
    CoreString error;
    bool stored = false;
    const int32_t code = AssetBundleLoadFromCacheOperation::StoreDownload(
        m_Url.c_str(), GetHash(), GetCrc(), m_Body, m_Length.load(std::memory_order_acquire), error, stored);
    if (code == kAssetBundleLoadCacheFailed)
        m_Refetch.store(true, std::memory_order_release);
    // The general text for the code is used only when the store gave none of its own.
    if (code != 0 && error.empty())
        error = AssetBundleLoadOperation::FormatErrorMessage(code, m_Url.c_str());
    if (code != 0)
        SetError(error);
    // The cache holds the bundle: the transfer keeps no data.
    Mutex::AutoLock lock(m_DataLock);
    ORVEX_FREE(kMemWebRequest, m_Body);
    m_Body = nullptr;
    m_Capacity = 0;
    // Cleared together with the pointer, on failure as well, so that GetSize agrees with a null
    // GetData.
    m_Length.store(0, std::memory_order_release);
}

size_t WWWCurl::WriteCallback(char* bytes, size_t size, size_t count, void* userData)
{
    WWWCurl& download = *static_cast<WWWCurl*>(userData);
    if (download.Aborted())
        return CURL_WRITEFUNC_ERROR;
    const size_t n = size * count;
    // Relaxed is enough, as this thread is the one that changes the length during the transfer.
    const size_t length = download.m_Length.load(std::memory_order_relaxed);
    if (download.m_Capacity < length + n)
    {
        // A reader between LockData and UnlockData holds a pointer into the buffer, so it may move
        // only under the lock.
        Mutex::AutoLock lock(download.m_DataLock);
        uint64_t expected = download.m_Expected.load(std::memory_order_acquire);
        // With no length from the server, the stream may know the archive's size from the bytes
        // fed so far.
        if (expected == 0)
            if (WWWAssetBundleStream* stream = download.GetAssetBundleStream())
                expected = stream->GetExpectedSize();
        const size_t capacity = WWWRules::GrowCapacity(download.m_Capacity, length, n, expected);
        void* grown = nullptr;
        if (capacity != 0 && capacity <= s_AllocationLimit.load(std::memory_order_acquire))
            grown = ORVEX_REALLOC_NULL(kMemWebRequest, download.m_Body, capacity);
        if (grown == nullptr)
        {
            ORVEX_ERROR("%s", kOutOfMemory);
            download.SetError(CoreString(kOutOfMemory));
            // Reporting fewer bytes than were given makes libcurl end the transfer. m_Body and
            // m_Capacity keep their old values.
            return 0;
        }
        download.m_Body = static_cast<uint8_t*>(grown);
        download.m_Capacity = capacity;
    }
    std::memcpy(download.m_Body + length, bytes, n);
    // Stored after the copy with release order, so whoever sees the new length also sees the bytes
    // below it.
    download.m_Length.store(length + n, std::memory_order_release);
    Mutex::AutoLock lock(download.m_DataLock);
    download.FeedStream(false);
    return n;
}

size_t WWWCurl::ReadCallback(char* buffer, size_t size, size_t count, void* userData)
{
    WWWCurl& download = *static_cast<WWWCurl*>(userData);
    if (download.Aborted())
        return CURL_READFUNC_ABORT;
    const size_t left = size_t(download.m_PostLength) - download.m_PostPosition;
    // With 10 bytes left and room for 4, 4 are sent; once nothing is left the result is 0, which
    // libcurl takes as the end of the body.
    const size_t copied = std::min(size * count, left);
    std::memcpy(buffer, download.m_PostData + download.m_PostPosition, copied);
    download.m_PostPosition += copied;
    return copied;
}

int WWWCurl::ProgressCallback(void* userData, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow)
{
    WWWCurl& download = *static_cast<WWWCurl*>(userData);
    // Any value but 0 makes libcurl abort the transfer.
    if (download.Aborted())
        return 1;
    const WWWRules::Progress progress =
        WWWRules::ReadProgress(dltotal, dlnow, ultotal, ulnow, Now() - download.m_StartTime);
    if (progress.download)
    {
        download.m_Progress.store(progress.downloadProgress, std::memory_order_release);
        download.m_Expected.store(progress.expected, std::memory_order_release);
        download.m_Estimate.store(progress.remaining, std::memory_order_release);
    }
    if (progress.upload)
        download.m_UploadProgress.store(progress.uploadProgress, std::memory_order_release);
    return 0;
}

size_t WWWCurl::HeaderCallback(char* bytes, size_t size, size_t count, void* userData)
{
    WWWCurl& download = *static_cast<WWWCurl*>(userData);
    if (download.Aborted())
        return 0;
    const size_t n = size * count;
    Mutex::AutoLock lock(download.m_DataLock);
    const WWWRules::HeaderLine line =
        WWWRules::ReadHeaderLine(bytes, n, download.m_Capacity, download.m_RawHeaders.size());
    // Starts as the present buffer, so a line that changes no capacity passes through the
    // assignments below unchanged.
    void* grown = download.m_Body;
    bool failed = !line.fits;
    if (line.fits && line.capacity != download.m_Capacity)
    {
        grown = line.capacity <= s_AllocationLimit.load(std::memory_order_acquire)
                    ? ORVEX_REALLOC_NULL(kMemWebRequest, download.m_Body, line.capacity)
                    : nullptr;
        failed = grown == nullptr;
    }
    if (failed)
    {
        ORVEX_ERROR("%s", kOutOfMemory);
        download.SetError(CoreString(kOutOfMemory));
        return 0;
    }
    // Stored only once the reserve has succeeded; WriteCallback uses it to size later growth.
    if (line.hasLength)
        download.m_Expected.store(line.length, std::memory_order_release);
    download.m_Body = static_cast<uint8_t*>(grown);
    download.m_Capacity = line.capacity;
    // libcurl makes header lines up for a file: a file has none.
    if (download.m_IsFile)
        return n;
    download.m_RawHeaders += CoreString(bytes, CoreString::size_type(n), kMemWebRequest);
    // These are the two characters ReadHeaderLine keeps room for in its limit.
    download.m_RawHeaders += "\r\n";
    const CoreString status = WWWRules::StatusError(download.m_RawHeaders.c_str(), download.m_RawHeaders.size());
    // An error status sets the text but does not stop the transfer, so the body of the error page
    // is still received.
    if (!status.empty())
        download.SetError(status);
    return n;
}
