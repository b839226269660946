/*
 * Holds the part of a download that does not depend on the transport: reference count, error and
 * header texts, the readable check and the wait for completion. Create builds the concrete
 * transfer and returns it with the caller's reference. A wait is a repeating delayed call that
 * holds a reference of its own, so the download outlives it. References dropped on other threads
 * gather in a locked list until the main thread empties it.
 */
#include "Runtime/Web/WWW.h"

#include <cstring>
#include <limits>
#include <utility>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Web/WWWCurl.h"

namespace
{
bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix)
    {
        // The end of the text is tested first, so a text shorter than the prefix fails without a
        // read past its terminator.
        if (*text == '\0' || ToLowerASCII(*text) != ToLowerASCII(*prefix))
            return false;
    }
    return true;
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
        // The list is moved out under the lock and released after it: a last release may join a
        // thread, and meanwhile other threads must still be able to queue theirs.
        released = std::move(DeferredReleases());
    }
    for (WWW* download : released)
        download->Release();
}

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
    // Matches by the caller's own pointer, not by the record as IsSameCall does, because whoever
    // cancels from outside does not know the record.
    return static_cast<WhenDoneCall*>(callUserData)->userData == matchData;
}

int32_t PollWhenDone(Object* owner, void* userData)
{
    WhenDoneCall* call = static_cast<WhenDoneCall*>(userData);
    if (!call->download->IsDone())
        return 0;
    // The callback may destroy its owner.
    const int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    // The callback may cancel its own wait, and the cleanup then frees the record; after this line
    // call is only compared as an address.
    call->callback(owner, call->userData);
    // The repeated copy is queued already: cancelling it runs the cleanup.
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(ownerID, &PollWhenDone, &IsSameCall, call);
    return 0;
}

void CleanupWhenDone(void* userData)
{
    WhenDoneCall* call = static_cast<WhenDoneCall*>(userData);
    // Pairs with the Retain in CallWhenDone. It may be the last reference, in which case the
    // download is destroyed here.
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
    // The end tests see the raw character, so an escaped "%3F" puts a question mark into the path
    // instead of ending it.
    for (const char* c = rest; *c != '\0' && *c != '?' && *c != '#'; ++c)
    {
        char decoded = *c;
        // c[2] is looked at only when c[1] is a hex digit, so an escape cut off by the end of the
        // text is not read past it. A malformed one such as "%zz" is copied as it stands.
        if (*c == '%' && HexDigitValue(c[1]) >= 0 && HexDigitValue(c[2]) >= 0)
        {
            decoded = static_cast<char>(HexDigitValue(c[1]) * 16 + HexDigitValue(c[2]));
            c += 2;
        }
        // A path with a zero byte inside would end early for code that takes it as a C string.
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

WWW::~WWW()
{
    // The derived destructor has joined the thread by now, so no stream can be stored after this
    // exchange.
    if (WWWAssetBundleStream* stream = m_Stream.exchange(nullptr))
        stream->Release();
}

WWW* WWW::Create(const char* url, const void* postData, size_t postLength, const WWWHeaders& headers,
                 bool storeInCache, const Hash128& hash, uint32_t crc)
{
    WWWHeaders sent(headers);
    // Case kept: "HTTP://..." sends no version.
    if (url != nullptr && std::strlen(url) > 3 && std::strncmp(url, "http", 4) == 0)
    {
        const CoreString name("X-Orvex-Version");
        const CoreString version(kPlayerEngineVersion);
        WWWHeader* found = nullptr;
        for (WWWHeader& header : sent)
            if (header.name == name)
                found = &header;
        if (found != nullptr)
            found->value = version;
        else
            sent.push_back(WWWHeader{name, version});
    }
    WWWCurl* transfer =
        ORVEX_NEW(WWWCurl, kMemWebRequest, url, postData, postLength, sent, storeInCache, hash, crc);
    // The transfer's thread may be running already; it works from its own header set and does not
    // read this copy.
    static_cast<WWW*>(transfer)->m_RequestHeaders = sent;
    return transfer;
}

void WWW::SetPriority(int32_t priority)
{
    // Stored before the lock is taken: a stream that exists by then gets the value below, and one
    // created later reads it in FeedStream.
    m_Priority.store(priority, std::memory_order_release);
    // The stream's load is fed under the data lock.
    LockData();
    if (WWWAssetBundleStream* stream = GetAssetBundleStream())
        stream->SetPriority(priority);
    UnlockData();
}

double WWW::GetEstimatedTimeRemaining()
{
    return IsDone() ? 0.0 : std::numeric_limits<double>::infinity();
}

Object* WWW::GetAudioClip() const
{
    // Only the instance ID is kept, so no pointer is left behind when the clip is destroyed.
    return m_AudioClip != 0 ? FindObjectInInstanceIDMap(m_AudioClip) : nullptr;
}

void WWW::SetAudioClip(Object* clip)
{
    m_AudioClip = clip != nullptr ? clip->GetInstanceID() : 0;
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
    // The count is not touched yet, so the object stays alive until ReleaseDeferred runs.
    DeferredReleases().push_back(this);
}

CoreString WWW::GetError()
{
    Mutex::AutoLock lock(m_Mutex);
    WWWAssetBundleStream* stream = GetAssetBundleStream();
    // An error already set wins. A stream's error is copied once, with the URL added, and later
    // calls return that stored text.
    if (m_Error.empty() && stream != nullptr)
    {
        const CoreString streamError = stream->GetError();
        if (!streamError.empty())
        {
            m_Error = streamError;
            m_Error += " URL: ";
            m_Error += GetUrl();
        }
    }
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
        // Without a manager nothing can poll, so the callback does not run, but the user data is
        // still cleaned up.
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
    // Goes first, so that a stream whose download is destroyed here can be freed by the next call
    // in the same pass.
    ReleaseDeferred();
    WWWAssetBundleStream::ReleaseFinished();
}

void WWW::AbortAllDownloads()
{
    ReleaseDeferred();
    WWWCurl::CancelAndJoinAll();
}

size_t WWW::GetActiveDownloadCount()
{
    return WWWCurl::CountRunning();
}
