// A container with every thread busy: the main thread queues and ticks
// while the worker adds, saves and uploads to a loopback collector and the
// transfers run on their own threads; then the last Release with work still
// in flight, and a stop with adds in flight.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Web/Services/ServiceContainer.h"
#include "Runtime/Web/WWW.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/Scratch.h"

namespace
{
class ServiceContainerThread : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::ClearProxyEnvironment();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        m_Base = testsupport::MakeScratchFolder("container-threads");
        ASSERT_FALSE(m_Base.empty());
        SetLocalLowAppDataFolder(CoreString(m_Base.c_str()));
        SetCompanyAndProductName(CoreString("Company"), CoreString("Product"));
        testsupport::HttpRoute ok;
        ok.body = "ok";
        m_Server.SetRoute("/collect", ok);
        m_Config.arrayUrl = CoreString(m_Server.Url("/collect").c_str());
        m_Config.eventsPerRequest = 3;
    }
    void TearDown() override
    {
        WWW::AbortAllDownloads();
        SetLocalLowAppDataFolder(CoreString());
        testsupport::RemoveTree(m_Base);
    }
    static void Queue(ServiceContainer& container, int n)
    {
        const std::string json = "{\"n\":" + std::to_string(n) + "}";
        EventRecord* record = EventRecord::Create(json.data(), json.size(), n % 7 == 0 ? uint32_t(kServiceEventUrgent) : 0u);
        container.QueueEvent(record);
        record->Release();
    }

    std::string m_Base;
    testsupport::LoopbackHttpServer m_Server;
    ServiceDispatchConfig m_Config;
};
} // namespace

TEST_F(ServiceContainerThread, QueueingWhileUploadingThenReleaseWithWorkInFlight)
{
    ServiceContainer* container = ORVEX_NEW(ServiceContainer, kMemCloudService, kCloudServiceAnalytics, nullptr);
    ASSERT_TRUE(container->Init(CoreString("project-1"), 3));
    ASSERT_TRUE(container->StartQueue(CoreString("{\"s\":1}"), 5, 0));
    ASSERT_TRUE(container->SetDispatchConfig(m_Config, nullptr));
    for (int i = 0; i < 300; ++i)
    {
        Queue(*container, i);
        if (i % 3 == 0)
            container->Update();
        if (i % 50 == 0)
            container->Kick();
        if (i % 20 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 2000 && m_Server.RequestCount() < 3; ++i)
    {
        container->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(m_Server.RequestCount(), 3u);
    Queue(*container, 1000);
    container->Release();
}

TEST_F(ServiceContainerThread, StopWithAddsInFlightClosesOnOneThread)
{
    for (int round = 0; round < 20; ++round)
    {
        ServiceContainer* container = ORVEX_NEW(ServiceContainer, kMemCloudService, kCloudServiceAnalytics, nullptr);
        ASSERT_TRUE(container->Init(CoreString("project-1"), 3));
        ASSERT_TRUE(container->StartQueue(CoreString("{}"), 100, 0));
        for (int i = 0; i < 10; ++i)
            Queue(*container, i + 1);
        container->Update();
        EXPECT_TRUE(container->StopQueue());
        container->Release();
    }
}
