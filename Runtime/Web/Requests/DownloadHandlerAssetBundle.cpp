#include "Runtime/Web/Requests/DownloadHandlerAssetBundle.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Files/AssetBundles/AssetBundleHooks.h"
#include "Runtime/Files/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/ObjectModel/Object.h"

DownloadHandlerAssetBundle* DownloadHandlerAssetBundle::Create(const CoreString& url, uint32_t crc)
{
    return ORVEX_NEW(DownloadHandlerAssetBundle, kMemWebRequest, url, crc);
}

DownloadHandlerAssetBundle* DownloadHandlerAssetBundle::CreateCached(const CoreString& url, const Hash128& version,
                                                                     uint32_t crc)
{
    DownloadHandlerAssetBundle* handler = Create(url, crc);
    if (const AssetBundleCacheHooks* cache = GetAssetBundleHooks().cache)
    {
        size_t query = url.Find('?');
        CoreString name(url.c_str(), CoreString::size_type(query == CoreString::npos ? url.size() : query));
        handler->m_Operation->SetCachePath(cache->getEntryName(name.c_str(), version));
    }
    return handler;
}

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const CoreString& url, uint32_t crc)
    : m_Operation(ORVEX_NEW(AssetBundleLoadOperation, kMemFile, url.c_str()))
{
    m_Operation->SetExpectedCrc(crc);
    m_Operation->SetFedByDownload();
}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle()
{
    ReleaseOperation();
}

void DownloadHandlerAssetBundle::ReleaseOperation()
{
    if (m_Operation == nullptr)
        return;
    // The work's reference and the creator's: the handler does the work and
    // the operation is never queued for the preload manager.
    m_Operation->Release();
    m_Operation->Release();
    m_Operation = nullptr;
}

WebRequestError DownloadHandlerAssetBundle::OnRequestBegin()
{
    if (m_Operation != nullptr && !m_Operation->GetCachePath().empty() && m_Operation->TryLoadFromCache())
    {
        m_Operation->SetState(kAsyncOperationPerformed);
        SetState(kDataComplete);
        return kWebErrorOKCached;
    }
    SetState(kReceiving);
    return kWebErrorOK;
}

size_t DownloadHandlerAssetBundle::ReceiveData(const void* bytes, size_t length)
{
    const State state = GetState();
    if (m_Operation == nullptr || m_Bundle != 0 || state == kFailed)
        return 0;
    if (state != kReceiving)
        return length;
    if (!m_Operation->FeedData(bytes, length))
    {
        ORVEX_ERROR("Error while downloading Asset Bundle: %s", m_Operation->GetErrorText().c_str());
        SetState(kFailed);
        return 0;
    }
    AddReceivedBytes(length);
    return length;
}

void DownloadHandlerAssetBundle::CompleteContent()
{
    if (GetState() != kReceiving || m_Operation == nullptr)
        return;
    if (GetReceivedBytes() == 0)
    {
        ORVEX_ERROR("Asset Bundle download is complete, but no data have been received");
        SetState(kFailed);
        return;
    }
    if (!m_Operation->FinishDownload())
    {
        ORVEX_ERROR("Error while downloading Asset Bundle: %s", m_Operation->GetErrorText().c_str());
        SetState(kFailed);
        return;
    }
    SetState(kDataComplete);
}

AssetBundle* DownloadHandlerAssetBundle::GetAssetBundle()
{
    if (m_Bundle != 0)
        return static_cast<AssetBundle*>(InstanceIDToObject(m_Bundle));
    if (GetState() != kDataComplete || m_Operation == nullptr)
        return nullptr;
    m_Operation->IntegrateMainThread();
    AssetBundle* bundle = m_Operation->GetAssetBundle();
    if (m_Operation->GetErrorCode() == kAssetBundleLoadNoError && bundle != nullptr)
    {
        m_Bundle = bundle->GetInstanceID();
        SetState(kHandedOut);
        return bundle;
    }
    SetState(kFailed);
    ORVEX_ERROR("Error while getting Asset Bundle: %s", m_Operation->GetErrorText().c_str());
    return nullptr;
}

void DownloadHandlerAssetBundle::OnAbort()
{
    if (m_Bundle != 0)
    {
        AssetBundle* bundle = static_cast<AssetBundle*>(InstanceIDToObject(m_Bundle));
        if (bundle != nullptr && GetAssetBundleHooks().unloadBundle != nullptr)
            GetAssetBundleHooks().unloadBundle(*bundle, true);
        m_Bundle = 0;
    }
    ReleaseOperation();
}

bool DownloadHandlerAssetBundle::IsDone() const
{
    const State state = GetState();
    if (state == kDataComplete || state == kHandedOut)
        return true;
    return m_Operation != nullptr && m_Operation->IsDone();
}

uint32_t DownloadHandlerAssetBundle::GetCapacity()
{
    const uint64_t size = m_Operation != nullptr ? m_Operation->GetIncomingArchiveSize() : 0;
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

float DownloadHandlerAssetBundle::GetProgress()
{
    return m_Operation != nullptr ? m_Operation->GetProgress() : 0.0f;
}

WebRequestError DownloadHandlerAssetBundle::GetErrorCode() const
{
    return GetState() == kFailed && GetReceivedBytes() == 0 ? kWebErrorReceivedNoData : kWebErrorOK;
}
