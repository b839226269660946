#pragma once

// The download object that takes an asset bundle from the download cache
// (CachingManager.h) when it is there and from the network otherwise: a
// cache load of (URL, version hash, CRC) starts at once; a miss downloads
// the URL with a transfer that stores the bundle in the cache ("starting www
// download: %s\n"), then loads the stored bundle ("loading from cache:
// %s\n"). When the cache still misses after that download, the URL is
// downloaded once more without storing and the bundle comes from that
// transfer. Load results 6 (incompatible) and 7 (already loaded) end the
// object with the load's error text. Only the asset bundle is offered: data
// and size refuse with "WWWCached data can only be accessed using the
// assetBundle property!".
//
// A bundle that nobody took is unloaded with its objects on abort and when
// the object is destroyed.
//
// Made with ORVEX_NEW(WWWCached, kMemWebRequest, ...) and released like
// every download (WWW::Release).
//
// Threading: main thread; the cache load runs on the loading thread and is
// integrated by the preload manager, which the waits pump.
//
// tools/bundle-harness's "www" mode checks it from outside.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Web/WWW.h"

class AssetBundleLoadFromCacheOperation;

class WWWCached : public WWW
{
public:
    WWWCached(const char* url, const Hash128& hash, uint32_t crc);

    const uint8_t* GetData() override;
    size_t GetSize() override;
    uint64_t GetDownloadedBytes() override;
    uint64_t GetTotalBytes() override;
    float GetProgress() override;
    float GetUploadProgress() override;
    CoreString GetError() override;
    const char* GetUrl() const override { return m_Url.c_str(); }
    void SetPriority(int32_t priority) override;
    bool IsDone() override;
    void BlockUntilDone() override;
    AssetBundle* GetAssetBundle() override;
    void Abort() override;
    bool CanReadData() override;
    WWWKind GetKind() const override { return kWWWKindCached; }
    ~WWWCached() override;

private:
    void StartCacheLoad();
    void StartDownload(bool storeInCache);
    void ReleaseCacheLoad();
    void ReleaseDownload();
    bool CacheLoadEndedWithBundle() const;
    // Unloads a loaded bundle nobody took (waits for the load to end).
    void UnloadUntakenBundle();

    CoreString m_Url;
    bool m_DownloadedOnce;
    bool m_Finished;
    WWW* m_Download;
    AssetBundleLoadFromCacheOperation* m_CacheLoad;
    bool m_BundleTaken;
    // Set once an own error text was stored (the download's shows otherwise).
    bool m_HasOwnError;
};
