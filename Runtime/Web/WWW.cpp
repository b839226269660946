#include "Runtime/Web/WWW.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Core/Disk/PosixDisk.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Files/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/ObjectModel/Object.h"

namespace
{
constexpr uint64_t kReadPieceSize = 64 * 1024;
constexpr uint64_t kMaximumDownloadSize = 0x7FFFFFFF;

bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix)
    {
        if (*text == '\0' || ToLowerASCII(*text) != ToLowerASCII(*prefix))
            return false;
    }
    return true;
}

class WWWFileTransfer;

// Transfers whose thread still holds its reference. Never destroyed: a
// transfer may be released while statics are torn down.
Mutex& DownloadListLock()
{
    static Mutex* lock = new Mutex();
    return *lock;
}
dynamic_array<WWWFileTransfer*>& DownloadList()
{
    static dynamic_array<WWWFileTransfer*>* list = new dynamic_array<WWWFileTransfer*>(kMemWebRequest);
    return *list;
}

// References dropped off the main thread, waiting for it; same lifetime.
Mutex& DeferredReleaseLock()
{
    static Mutex* lock = new Mutex();
    return *lock;
}
dynamic_array<WWW*>& DeferredReleases()
{
    static dynamic_array<WWW*>* list = new dynamic_array<WWW*>(kMemWebRequest);
    return *list;
}

void ReleaseDeferred()
{
    dynamic_array<WWW*> released(kMemWebRequest);
    {
        Mutex::AutoLock lock(DeferredReleaseLock());
        released = std::move(DeferredReleases());
    }
    for (WWW* download : released)
        download->Release();
}

class WWWFileTransfer : public WWW
{
public:
    WWWFileTransfer(const char* url, bool storeInCache, const Hash128& hash, uint32_t crc)
        : WWW(storeInCache, hash, crc), m_Url(url != nullptr ? url : "", kMemWebRequest), m_Data(kMemWebRequest),
          m_Downloaded(0), m_Total(0), m_Cancelled(false), m_ThreadFinished(false), m_Refetch(false), m_Bundle(0),
          m_BundleLoaded(false)
    {
    }

    // Starts the reader, or finishes at once with the URL's error.
    void Start()
    {
        if (!GetLocalPathFromFileURL(m_Url.c_str(), m_Path))
        {
            Finish(CoreString("Unsupported protocol"));
            return;
        }
        Retain();
        {
            Mutex::AutoLock lock(DownloadListLock());
            DownloadList().push_back(this);
        }
        m_Thread.SetName("WWWCurl");
        if (!m_Thread.Run(&ReadThread, this))
        {
            m_ThreadFinished.store(true, std::memory_order_release);
            Finish(CoreString("Failed to start the download thread"));
        }
    }

    const uint8_t* GetData() override
    {
        BlockUntilDone();
        return m_Data.empty() ? nullptr : m_Data.data();
    }
    size_t GetSize() override
    {
        BlockUntilDone();
        return m_Data.size();
    }
    uint64_t GetDownloadedBytes() override { return m_Downloaded.load(std::memory_order_acquire); }
    uint64_t GetTotalBytes() override { return m_Total.load(std::memory_order_acquire); }
    float GetProgress() override
    {
        if (m_Done.load(std::memory_order_acquire))
            return 1.0f;
        const uint64_t total = m_Total.load(std::memory_order_acquire);
        return total == 0 ? 0.0f : float(double(m_Downloaded.load(std::memory_order_acquire)) / double(total));
    }
    // Nothing is sent: the upload is complete once the transfer is.
    float GetUploadProgress() override { return m_Done.load(std::memory_order_acquire) ? 1.0f : 0.0f; }
    const char* GetUrl() const override { return m_Url.c_str(); }
    void SetPriority(int32_t priority) override
    {
        WWW::SetPriority(priority);
        m_Thread.SetPriority(priority);
    }
    bool IsDone() override { return m_Done.load(std::memory_order_acquire); }
    void BlockUntilDone() override
    {
        if (m_Done.load(std::memory_order_acquire))
            return;
        m_Finished.WaitForSignal();
        // Lets every other waiter through as well.
        m_Finished.Signal();
    }
    AssetBundle* GetAssetBundle() override
    {
        BlockUntilDone();
        if (!m_BundleLoaded && !IsStoringInCache() && GetError().empty() && !m_Data.empty())
        {
            m_BundleLoaded = true;
            AssetBundle* bundle =
                AssetBundleLoadFromMemoryOperation::LoadSynchronous(m_Data.data(), m_Data.size(), GetCrc());
            m_Bundle = bundle != nullptr ? bundle->GetInstanceID() : 0;
        }
        Object* object = FindObjectInInstanceIDMap(m_Bundle);
        return object != nullptr && object->IsDerivedFrom(AssetBundle::GetTypeStatic())
                   ? static_cast<AssetBundle*>(object)
                   : nullptr;
    }
    void Abort() override
    {
        if (m_Done.load(std::memory_order_acquire))
            return;
        m_Cancelled.store(true, std::memory_order_release);
    }
    bool IsMarkedForRefetch() const override { return m_Refetch.load(std::memory_order_acquire); }

    bool HasThreadFinished() const { return m_ThreadFinished.load(std::memory_order_acquire); }
    void JoinThread() { m_Thread.WaitForExit(); }

    ~WWWFileTransfer() override { m_Thread.WaitForExit(); }

private:
    void Finish(const CoreString& error)
    {
        if (!error.empty())
            SetError(error);
        m_Done.store(true, std::memory_order_release);
        m_Finished.Signal();
    }

    static void* ReadThread(void* userData)
    {
        WWWFileTransfer& transfer = *static_cast<WWWFileTransfer*>(userData);
        const CoreString error = transfer.Read();
        // Before the done flag: whoever sees the transfer done may release
        // it in the same frame (the release joins this thread first).
        transfer.m_ThreadFinished.store(true, std::memory_order_release);
        transfer.Finish(error);
        return nullptr;
    }

    // The error text, empty on success.
    CoreString Read()
    {
        // Only regular files: opening a pipe or a device could block the
        // thread for ever.
        PosixDisk::EntryInfo info;
        if (PosixDisk::Query(m_Path.c_str(), PosixDisk::kFollowLinks, &info) != 0 || !info.isRegularFile)
            return CoreString("Couldn't read a file:// file");
        FileAccessor file;
        if (!file.Open(m_Path.c_str(), kFileOpenRead))
            return CoreString("Couldn't read a file:// file");
        const uint64_t size = file.Size();
        // A script's byte array holds at most 2^31 - 1 bytes.
        if (size > kMaximumDownloadSize)
            return CoreString("Couldn't read a file:// file");
        m_Total.store(size, std::memory_order_release);
        dynamic_array<uint8_t> bytes(kMemWebRequest);
        bytes.resize_uninitialized(static_cast<size_t>(size));
        uint64_t done = 0;
        while (done < size)
        {
            if (m_Cancelled.load(std::memory_order_acquire))
                return CoreString("Aborted");
            uint64_t got = 0;
            if (!file.Read(std::min(kReadPieceSize, size - done), bytes.data() + done, &got))
                return CoreString("Couldn't read a file:// file");
            if (got == 0)
                break;
            done += got;
            m_Downloaded.store(done, std::memory_order_release);
        }
        file.Close();
        // A file that shrank while it was read gives what was there.
        bytes.resize_uninitialized(static_cast<size_t>(done));
        m_Total.store(done, std::memory_order_release);
        if (!IsStoringInCache())
        {
            m_Data = std::move(bytes);
            return CoreString();
        }
        CoreString error;
        bool stored = false;
        const int32_t code = AssetBundleLoadFromCacheOperation::StoreDownload(
            m_Url.c_str(), GetHash(), GetCrc(), bytes.data(), bytes.size(), error, stored);
        if (code == kAssetBundleLoadCacheFailed)
            m_Refetch.store(true, std::memory_order_release);
        if (code != 0 && error.empty())
            error = AssetBundleLoadOperation::FormatErrorMessage(code, m_Url.c_str());
        return code != 0 ? error : CoreString();
    }

    CoreString m_Url;
    CoreString m_Path;
    dynamic_array<uint8_t> m_Data;
    std::atomic<uint64_t> m_Downloaded;
    std::atomic<uint64_t> m_Total;
    std::atomic<bool> m_Cancelled;
    std::atomic<bool> m_ThreadFinished;
    std::atomic<bool> m_Refetch;
    Semaphore m_Finished;
    Thread m_Thread;
    int32_t m_Bundle;
    bool m_BundleLoaded;
};

// The polling call of CallWhenDone.
struct WhenDoneCall
{
    WWW* download;
    DelayedCallFunction callback;
    void* userData;
    DelayedCallCleanupFunction cleanup;
};

bool IsSameCall(void* callUserData, void* matchData)
{
    return callUserData == matchData;
}

bool IsCallFor(void* callUserData, void* matchData)
{
    return static_cast<WhenDoneCall*>(callUserData)->userData == matchData;
}

int32_t PollWhenDone(Object* owner, void* userData)
{
    WhenDoneCall* call = static_cast<WhenDoneCall*>(userData);
    if (!call->download->IsDone())
        return 0;
    // The callback may destroy its owner.
    const int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    call->callback(owner, call->userData);
    // The repeated copy is queued already: cancelling it runs the cleanup.
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(ownerID, &PollWhenDone, &IsSameCall, call);
    return 0;
}

void CleanupWhenDone(void* userData)
{
    WhenDoneCall* call = static_cast<WhenDoneCall*>(userData);
    call->download->Release();
    if (call->cleanup != nullptr)
        call->cleanup(call->userData);
    ORVEX_DELETE(call, kMemWebRequest);
}
} // namespace

bool GetLocalPathFromFileURL(const char* url, CoreString& path)
{
    path.clear();
    if (url == nullptr || !StartsWithNoCase(url, "file://"))
        return false;
    const char* rest = url + 7;
    if (StartsWithNoCase(rest, "localhost/"))
        rest += 9;
    if (*rest != '/')
        return false;
    for (const char* c = rest; *c != '\0' && *c != '?' && *c != '#'; ++c)
    {
        char decoded = *c;
        if (*c == '%' && HexDigitValue(c[1]) >= 0 && HexDigitValue(c[2]) >= 0)
        {
            decoded = static_cast<char>(HexDigitValue(c[1]) * 16 + HexDigitValue(c[2]));
            c += 2;
        }
        if (decoded == '\0')
        {
            path.clear();
            return false;
        }
        path.push_back(decoded);
    }
    return true;
}

WWW::WWW(bool storeInCache, const Hash128& hash, uint32_t crc)
    : m_Done(false), m_Error(kMemWebRequest), m_ResponseHeaders(kMemWebRequest), m_RequestHeaders(kMemWebRequest),
      m_StoreInCache(storeInCache), m_Hash(hash), m_Crc(crc), m_Priority(2), m_References(1)
{
}

WWW::~WWW() = default;

WWW* WWW::Create(const char* url, const void*, size_t, const WWWHeaders& headers, bool storeInCache,
                 const Hash128& hash, uint32_t crc)
{
    WWWFileTransfer* transfer = ORVEX_NEW(WWWFileTransfer, kMemWebRequest, url, storeInCache, hash, crc);
    static_cast<WWW*>(transfer)->m_RequestHeaders = headers;
    transfer->Start();
    return transfer;
}

void WWW::Retain()
{
    m_References.fetch_add(1, std::memory_order_relaxed);
}

void WWW::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORVEX_DELETE(this, kMemWebRequest);
}

void WWW::ReleaseFromAnyThread()
{
    if (IsMainThread())
    {
        Release();
        return;
    }
    Mutex::AutoLock lock(DeferredReleaseLock());
    DeferredReleases().push_back(this);
}

CoreString WWW::GetError()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Error;
}

void WWW::SetError(const CoreString& error)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Error = error;
}

CoreString WWW::GetResponseHeaders() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_ResponseHeaders;
}

void WWW::SetResponseHeaders(const CoreString& headers)
{
    Mutex::AutoLock lock(m_Mutex);
    m_ResponseHeaders = headers;
}

bool WWW::ReportReadError()
{
    const CoreString error = GetError();
    if (error.empty())
        return false;
    ORVEX_ERROR("You are trying to load data from a www stream which had the following error when downloading.\n%s",
                error.c_str());
    return true;
}

bool WWW::CanReadData()
{
    if (ReportReadError())
        return false;
    if (IsDone() || StartsWithNoCase(GetUrl(), "file://"))
        return true;
    ORVEX_ERROR("You are trying to load data from a www stream which has not completed the download yet.\nYou need to "
                "yield the download or wait until isDone returns true.");
    return false;
}

void WWW::CallWhenDone(DelayedCallFunction callback, Object* owner, void* userData, DelayedCallCleanupFunction cleanup)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
    {
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }
    Retain();
    WhenDoneCall* call = ORVEX_NEW(WhenDoneCall, kMemWebRequest, WhenDoneCall{this, callback, userData, cleanup});
    // The smallest positive rate: the call repeats once per frame.
    manager->CallDelayed(&PollWhenDone, owner != nullptr ? owner->GetInstanceID() : 0, 0.0f, call, 1e-6f,
                         &CleanupWhenDone, kWWWCallWhenDoneMode);
}

void WWW::CancelCallWhenDone(Object* owner, void* userData)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(owner != nullptr ? owner->GetInstanceID() : 0, &PollWhenDone, &IsCallFor, userData);
}

void WWW::ReleaseFinishedDownloads()
{
    ReleaseDeferred();
    Mutex::AutoLock lock(DownloadListLock());
    dynamic_array<WWWFileTransfer*>& list = DownloadList();
    for (size_t i = 0; i < list.size();)
    {
        WWWFileTransfer* transfer = list[i];
        if (!transfer->HasThreadFinished())
        {
            ++i;
            continue;
        }
        list.erase(list.begin() + i);
        transfer->JoinThread();
        transfer->Release();
    }
}

void WWW::AbortAllDownloads()
{
    ReleaseDeferred();
    {
        Mutex::AutoLock lock(DownloadListLock());
        for (WWWFileTransfer* transfer : DownloadList())
            transfer->Abort();
    }
    // Each thread checks its cancel flag between reads; the release joins it.
    for (;;)
    {
        WWWFileTransfer* transfer = nullptr;
        {
            Mutex::AutoLock lock(DownloadListLock());
            if (DownloadList().empty())
                return;
            transfer = DownloadList().back();
            DownloadList().pop_back();
        }
        transfer->JoinThread();
        transfer->Release();
    }
}

size_t WWW::GetActiveDownloadCount()
{
    Mutex::AutoLock lock(DownloadListLock());
    return DownloadList().size();
}
