/*
 * Runs a small state machine that holds a cache load or a network download and moves from one to
 * the other inside IsDone. The constructor starts the cache load; each later step happens only
 * when somebody polls IsDone, directly or through BlockUntilDone. m_Finished marks the end for
 * success, failure and abort alike, and the child that is still held at that point is where
 * GetAssetBundle looks for the bundle.
 */
#include "Runtime/PlayerLoop/WWWCached.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Files/AssetBundles/AssetBundleHooks.h"
#include "Runtime/Files/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/PlayerLoop/CachingManager.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"

namespace
{
constexpr double kWaitStepSeconds = 0.05;
}

WWWCached::WWWCached(const char* url, const Hash128& hash, uint32_t crc)
    : WWW(false, hash, crc), m_Url(url != nullptr ? url : "", kMemWebRequest), m_DownloadedOnce(false),
      m_Finished(false), m_Download(nullptr), m_CacheLoad(nullptr), m_BundleTaken(false), m_HasOwnError(false)
{
    StartCacheLoad();
}

WWWCached::~WWWCached()
{
    // The untaken bundle is reached through the cache load, so it has to be unloaded before that
    // load is released.
    UnloadUntakenBundle();
    ReleaseCacheLoad();
    ReleaseDownload();
}

void WWWCached::StartCacheLoad()
{
    m_CacheLoad = ORVEX_NEW(AssetBundleLoadFromCacheOperation, kMemFile, m_Url.c_str(), GetHash(), GetCrc());
    m_CacheLoad->SetPriority(GetPriority());
    m_CacheLoad->Start();
}

void WWWCached::StartDownload(bool storeInCache)
{
    // Drops the previous transfer first, since a refetch comes here with the old download still
    // held.
    ReleaseDownload();
    ConsolePrintf("starting www download: %s\n", m_Url.c_str());
    m_Download = WWW::Create(m_Url.c_str(), nullptr, 0, WWWHeaders(kMemWebRequest), storeInCache, GetHash(), GetCrc());
    m_Download->SetPriority(GetPriority());
}

void WWWCached::ReleaseCacheLoad()
{
    if (m_CacheLoad != nullptr)
        m_CacheLoad->Release();
    m_CacheLoad = nullptr;
}

void WWWCached::ReleaseDownload()
{
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = nullptr;
}

bool WWWCached::CacheLoadEndedWithBundle() const
{
    return m_CacheLoad != nullptr && m_CacheLoad->IsDone() && m_CacheLoad->GetAssetBundle() != nullptr;
}

const uint8_t* WWWCached::GetData()
{
    ORVEX_ERROR("WWWCached data can only be accessed using the assetBundle property!");
    return nullptr;
}

size_t WWWCached::GetSize()
{
    ORVEX_ERROR("WWWCached data can only be accessed using the assetBundle property!");
    return 0;
}

uint64_t WWWCached::GetDownloadedBytes()
{
    return m_CacheLoad != nullptr ? m_CacheLoad->GetArchiveDataSize() : 0;
}

uint64_t WWWCached::GetTotalBytes()
{
    return m_CacheLoad != nullptr ? m_CacheLoad->GetArchiveDataSize() : 0;
}

float WWWCached::GetProgress()
{
    if (m_Finished || CacheLoadEndedWithBundle())
        return 1.0f;
    return m_Download != nullptr ? m_Download->GetProgress() : 0.0f;
}

float WWWCached::GetUploadProgress()
{
    if (m_Finished || CacheLoadEndedWithBundle())
        return 0.0f;
    return m_Download != nullptr ? m_Download->GetUploadProgress() : 0.0f;
}

CoreString WWWCached::GetError()
{
    // An error stored on this object wins over the download's, because IsDone releases a failed
    // download and its text would be gone with it.
    bool own = false;
    {
        Mutex::AutoLock lock(m_Mutex);
        own = m_HasOwnError;
    }
    if (own)
        return WWW::GetError();
    return m_Download != nullptr ? m_Download->GetError() : CoreString();
}

void WWWCached::SetPriority(int32_t priority)
{
    WWW::SetPriority(priority);
    // Only the child in flight is told here; one started later picks the value up through
    // GetPriority.
    if (m_CacheLoad != nullptr)
        m_CacheLoad->SetPriority(priority);
    if (m_Download != nullptr)
        m_Download->SetPriority(priority);
}

// Advances the transfer by at most one step per call, so it must be polled. The call that records
// a failure still returns false, and the next one returns true through m_Finished.
bool WWWCached::IsDone()
{
    if (m_Finished)
        return true;
    if (m_Download == nullptr && m_CacheLoad != nullptr && m_CacheLoad->IsDone())
    {
        AssetBundle* bundle = m_CacheLoad->GetAssetBundle();
        const int32_t code = m_CacheLoad->GetErrorCode();
        if (code == 0 && bundle != nullptr)
        {
            // The load ran the compatibility checks itself (code 6 otherwise).
            // Finished for good: an unloaded bundle must not make it download
            // again.
            m_Finished = true;
            return true;
        }
        // These two results end the object. Any other failure counts as a miss and starts a
        // download, which is stored only if no stored download came before and the current cache
        // is ready.
        if (code == kAssetBundleLoadIncompatible || code == kAssetBundleLoadAlreadyLoaded)
        {
            const CoreString text = m_CacheLoad->GetErrorText();
            SetError(text.empty() ? AssetBundleLoadOperation::FormatErrorMessage(code, m_Url.c_str()) : text);
            {
                Mutex::AutoLock lock(m_Mutex);
                m_HasOwnError = true;
            }
            m_Finished = true;
        }
        else if (m_DownloadedOnce)
            StartDownload(false);
        else
            StartDownload(GetCachingManager().GetCurrentCache().IsReady());
        // Comes last because the error text above is read from the load.
        ReleaseCacheLoad();
        return false;
    }
    if (m_Download != nullptr && m_Download->IsDone())
    {
        const CoreString error = m_Download->GetError();
        const bool stored = m_Download->IsStoringInCache();
        if (stored && error.empty())
        {
            // Makes a second cache miss choose the download without storing, so the object cannot
            // circle between storing and missing.
            m_DownloadedOnce = true;
            ConsolePrintf("loading from cache: %s\n", m_Url.c_str());
            ReleaseDownload();
            StartCacheLoad();
            return false;
        }
        // A storing transfer that asks for a refetch is replaced by one that does not store.
        if (stored && m_Download->IsMarkedForRefetch())
        {
            StartDownload(false);
            return false;
        }
        if (!stored && error.empty())
        {
            // The download stays held, because GetAssetBundle takes the bundle from it.
            m_Finished = true;
            return true;
        }
        SetError(error);
        {
            Mutex::AutoLock lock(m_Mutex);
            m_HasOwnError = true;
        }
        m_Finished = true;
        ReleaseDownload();
        return false;
    }
    return false;
}

void WWWCached::BlockUntilDone()
{
    while (!IsDone())
    {
        if (m_Download != nullptr)
            m_Download->BlockUntilDone();
        // The cache load is finished by the preload manager on this thread, so sleeping without
        // this pump would wait forever.
        if (m_CacheLoad != nullptr)
            GetPreloadManager().UpdatePreloading();
        if (IsDone())
            break;
        ThreadSleep(kWaitStepSeconds);
    }
}

AssetBundle* WWWCached::GetAssetBundle()
{
    // Blocks until the transfer ends. After a failure both children are gone and the result is
    // null.
    BlockUntilDone();
    if (m_Download != nullptr)
        return m_Download->GetAssetBundle();
    if (m_CacheLoad != nullptr)
    {
        AssetBundle* bundle = m_CacheLoad->GetAssetBundle();
        // From here on the caller owns the bundle's fate: neither Abort nor the destructor unloads
        // it.
        if (bundle != nullptr)
            m_BundleTaken = true;
        return bundle;
    }
    return nullptr;
}

void WWWCached::UnloadUntakenBundle()
{
    if (m_CacheLoad == nullptr || m_BundleTaken)
        return;
    // A load still running may yet produce a bundle, so it is waited for before the check below.
    while (!m_CacheLoad->IsDone())
    {
        GetPreloadManager().UpdatePreloading();
        if (m_CacheLoad->IsDone())
            break;
        ThreadSleep(kWaitStepSeconds);
    }
    if (AssetBundle* bundle = m_CacheLoad->GetAssetBundle())
        UnloadAssetBundle(*bundle, true);
}

void WWWCached::Abort()
{
    if (m_Download != nullptr)
        m_Download->Abort();
    UnloadUntakenBundle();
    // An aborted transfer never reads as a success without a bundle.
    if (!m_Finished)
    {
        // Stored only for an unfinished transfer, so a result or error reached earlier is kept.
        SetError("Aborted");
        Mutex::AutoLock lock(m_Mutex);
        m_HasOwnError = true;
    }
    m_Finished = true;
}

bool WWWCached::CanReadData()
{
    if (ReportReadError())
        return false;
    return m_Download != nullptr ? m_Download->CanReadData() : true;
}
