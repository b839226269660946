#pragma once

// A download whose end the test decides: it stays running until Finish or
// Fail, holds no data, and its URL ("scripted") is of no scheme that counts
// as readable before the end. Made with ORVEX_NEW(..., kMemWebRequest) and
// released like every download.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Web/WWW.h"

namespace testsupport
{
class ScriptedDownload : public WWW
{
public:
    ScriptedDownload() : WWW(false, Hash128(), 0) {}
    const uint8_t* GetData() override { return nullptr; }
    size_t GetSize() override { return 0; }
    uint64_t GetDownloadedBytes() override { return 0; }
    uint64_t GetTotalBytes() override { return 0; }
    float GetProgress() override { return 0.0f; }
    float GetUploadProgress() override { return 0.0f; }
    const char* GetUrl() const override { return "scripted"; }
    bool IsDone() override { return m_Done.load(); }
    void BlockUntilDone() override {}
    AssetBundle* GetAssetBundle() override { return nullptr; }
    void Abort() override {}
    void Finish() { m_Done.store(true); }
    void Fail(const char* error)
    {
        SetError(CoreString(error));
        Finish();
    }
    void ReceiveHeaders(const char* text) { SetResponseHeaders(CoreString(text)); }
};
} // namespace testsupport
