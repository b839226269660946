// The analytics session's standard events: 100,000 events (appRunning and
// custom without parameters, alternating) made and handed to a running
// session's SendEvent, which stamps each, writes its envelope with the JSON
// writer, wraps it in a record and queues it in the "Analytics" container's
// block queue (whose worker saves the blocks), events per second; beside
// writing the same event texts with the JSON writer straight into one buffer
// (the floor: the envelopes without the session).
//
// Figure: within 2x of the floor, or the share of the rule that keeps it
// above stated (the session's checks, the record per event and the queue's
// hand-off to its worker, whose block saves run beside the main thread).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Web/Analytics/AnalyticsSession.h"
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"
#include "Runtime/Web/Services/CloudWebServicesManager.h"

namespace
{
constexpr int kEvents = 100000;

std::string& ScratchFolder()
{
    static std::string s_Folder;
    return s_Folder;
}

void RemoveScratch()
{
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder(), ignored);
}

// A session in its running state over a container of its own scratch
// folder, in test mode without addresses (nothing leaves the machine).
AnalyticsSession* RunningSession()
{
    static AnalyticsSession* s_Session = [] {
        InitializeCore();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        InitializeObjectModel();
        const std::string folder =
            (std::filesystem::temp_directory_path() / ("orvex-analytics-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        ScratchFolder() = folder;
        std::atexit(&RemoveScratch);
        SetLocalLowAppDataFolder(CoreString(folder.c_str()));
        SetCompanyAndProductName(CoreString("Bench"), CoreString("Analytics"));
        SetManagerInContext(kCloudWebServicesManagerSlot,
                            Object::Produce(&CloudWebServicesManager::GetTypeStatic(), 0, kMemBaseObject,
                                            kObjectCreateRegisterLocked));
        OrvexConnectSettings* settings = static_cast<OrvexConnectSettings*>(Object::Produce(
            &OrvexConnectSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        settings->m_TestMode = true;
        SetManagerInContext(kConnectSettingsSlot, settings);
        AnalyticsSession* session = GetAnalyticsSession();
        session->OnPlayerSessionChanged(1, 42, 0);
        for (int i = 0; i < 100000 && session->GetState() != kConnectSessionRunning; ++i)
        {
            GetCloudWebServicesManager()->Update();
            session->DrainMainThreadWork();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return session;
    }();
    return s_Session;
}

void BM_AnalyticsSendEvent(benchmark::State& state)
{
    AnalyticsSession* session = RunningSession();
    if (session->GetState() != kConnectSessionRunning)
    {
        state.SkipWithError("the session did not reach its running state");
        return;
    }
    const CoreString name("level_done");
    for (auto _ : state)
    {
        for (int i = 0; i < kEvents; ++i)
        {
            if ((i & 1) == 0)
            {
                AppRunningEvent running(uint32_t(i), -7200000);
                session->SendEvent(running, false);
            }
            else
            {
                CustomEvent custom(name);
                session->SendEvent(custom, false);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_AnalyticsSendEvent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalyticsSendEventFloor(benchmark::State& state)
{
    const CoreString name("level_done");
    CoreString buffer;
    CoreString line;
    for (auto _ : state)
    {
        buffer.clear();
        for (int i = 0; i < kEvents; ++i)
        {
            if ((i & 1) == 0)
            {
                AppRunningEvent running(uint32_t(i), -7200000);
                running.SetTimeStamp(1700000000000ull + uint64_t(i));
                running.ToJson(line, 0, "analytics");
            }
            else
            {
                CustomEvent custom(name);
                custom.SetTimeStamp(1700000000000ull + uint64_t(i));
                custom.ToJson(line, 0, "analytics");
            }
            buffer.Append(line);
            buffer.push_back('\n');
        }
        benchmark::DoNotOptimize(buffer.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_AnalyticsSendEventFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
