#pragma once

// The download handler that streams its body into an asset-bundle load: the
// bytes are fed to the load operation as they arrive (converted on the
// transfer's worker), the end of the body finishes the download (CRC, the
// download cache when the handler was made with a version hash), and the
// bundle is made on the main thread when it is first asked for. A bundle
// already in the download cache is loaded from there and no transfer runs
// (the request ends with result 1).
//
// State: 0 new, 1 receiving, 2 data complete, 3 bundle handed out, -1
// failed. A failure is logged ("Error while downloading Asset Bundle: %s",
// "Asset Bundle download is complete, but no data have been received",
// "Error while getting Asset Bundle: %s"); an empty body also makes the
// request's result 19.
//
// Threading: ReceiveData and CompleteContent on the transfer's worker;
// OnRequestBegin on the worker before the transfer; GetAssetBundle on the
// main thread once the request is done.

#include <atomic>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Web/Requests/DownloadHandler.h"

class AssetBundle;
class AssetBundleLoadOperation;

class DownloadHandlerAssetBundle : public DownloadHandler
{
public:
    enum State : int32_t
    {
        kNew = 0,
        kReceiving = 1,
        kDataComplete = 2,
        kHandedOut = 3,
        kFailed = -1,
    };

    static DownloadHandlerAssetBundle* Create(const CoreString& url, uint32_t crc);
    // Through the download cache under (url without its query, version).
    static DownloadHandlerAssetBundle* CreateCached(const CoreString& url, const Hash128& version, uint32_t crc);

    DownloadHandlerAssetBundle(const CoreString& url, uint32_t crc);
    ~DownloadHandlerAssetBundle() override;
    size_t ReceiveData(const void* bytes, size_t length) override;
    void ReceiveContentLength(uint32_t) override {}
    void CompleteContent() override;
    const uint8_t* GetData() override { return nullptr; }
    uint32_t GetCapacity() override;
    uint32_t GetDataLength() override { return GetCapacity(); }
    float GetProgress() override;
    WebRequestError OnRequestBegin() override;
    void OnAbort() override;
    bool IsDone() const override;
    WebRequestError GetErrorCode() const override;

    State GetState() const { return m_State.load(std::memory_order_acquire); }
    // Main thread: the bundle (made on the first request in state 2), or null.
    AssetBundle* GetAssetBundle();
    AssetBundleLoadOperation* GetLoadOperation() const { return m_Operation; }

private:
    void SetState(State state) { m_State.store(state, std::memory_order_release); }
    void ReleaseOperation();

    AssetBundleLoadOperation* m_Operation;
    int32_t m_Bundle = 0;
    std::atomic<State> m_State{kNew};
};
