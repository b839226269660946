#pragma once

// The web request suites' fixture: no proxy variable set (libcurl reads the
// lower-case ones itself), background workers running, the module started;
// Run sends a request and drains the main-thread queue (player-loop order
// 15's work) until the request is done and its step runner has let go.

#include <gtest/gtest.h>

#include <cstdlib>

#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Web/Requests/DownloadHandler.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Support/LoopbackHttpServer.h"

// The environment and the helpers, for fixtures of other bases too.
class WebRequestRig
{
protected:
    void StartWebRequests()
    {
        testsupport::ClearProxyEnvironment();
        if (!IsJobSystemCreated())
            InitializeJobSystem();
        InitializeWebRequests();
    }
    void StopWebRequests()
    {
        for (OrvexWebRequest* request : m_Made)
            request->Release();
        m_Made.clear();
        // Until every request made here is gone (their runners let go).
        for (int i = 0; i < 5000 && GetLiveWebRequestCount() > 0; ++i)
            Drain();
        EXPECT_EQ(GetLiveWebRequestCount(), 0);
        ShutdownWebRequests();
    }

    static void Drain()
    {
        GetBackgroundWorkerQueue()->ExecuteAll();
        ThreadSleep(0.002);
    }

    // A request released by the fixture.
    OrvexWebRequest* Make(const std::string& url, int32_t method = kWebRequestGet)
    {
        OrvexWebRequest* request = CreateWebRequest();
        EXPECT_NE(request, nullptr);
        request->SetUrl(CoreString(url.c_str()));
        request->SetMethod(method);
        m_Made.push_back(request);
        return request;
    }

    // Until done and the runner released its reference (bounded).
    static void WaitUntilDone(OrvexWebRequest* request, int32_t references = 1)
    {
        for (int i = 0; i < 5000 && !(request->IsDone() && request->GetReferenceCount() <= references); ++i)
            Drain();
        GetBackgroundWorkerQueue()->ExecuteAll();
        EXPECT_TRUE(request->IsDone());
    }

    static WebRequestError Send(OrvexWebRequest* request)
    {
        EXPECT_EQ(request->Begin(), kWebErrorOK);
        WaitUntilDone(request);
        return request->GetResult();
    }

    static std::string Body(DownloadHandler* handler)
    {
        const uint8_t* data = handler->GetData();
        return data != nullptr ? std::string(reinterpret_cast<const char*>(data), handler->GetDataLength()) : "";
    }

    testsupport::LoopbackHttpServer m_Server;
    std::vector<OrvexWebRequest*> m_Made;
};

class WebRequestFixture : public testing::Test, protected WebRequestRig
{
protected:
    void SetUp() override { StartWebRequests(); }
    void TearDown() override { StopWebRequests(); }
};
