// A service container from outside: the probe initialises an "Analytics"
// container under a scratch persistent folder, starts its queue with a
// header and <per block> events per block, queues <events> events
// {"n":<i>,"probe":"services"} and sends the blocks to <collector URL>
// (retrying after one second), ticking as the frame does. It prints
// "archive <folder>" once the container is initialised.
//   services-probe <persistent folder> <collector URL> <events> <per block> <seconds>
// It ends with 0 once the archive holds no block folder, or after <seconds>
// with 1 (the blocks stay on disk; a run against a stopped collector).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Web/Services/ServiceContainer.h"

namespace
{
using Clock = std::chrono::steady_clock;

bool ArchiveEmpty(const CoreString& archive)
{
    dynamic_array<FileListEntry> listing(kMemCloudService);
    return GetFileSystem()->Enumerate(archive.c_str(), listing, false, 0) && listing.empty();
}

int Run(ServiceContainer& container, const char* url, int events, int perBlock, double seconds)
{
    if (!container.Init(CoreString("probe-project"), 3))
        return 1;
    std::printf("archive %s\n", container.GetArchiveFolder().c_str());
    std::fflush(stdout);
    if (!container.StartQueue(CoreString("{\"session\":\"probe\"}"), uint32_t(perBlock), 0))
        return 1;
    for (int i = 0; i < events; ++i)
    {
        const std::string json = "{\"n\":" + std::to_string(i) + ",\"probe\":\"services\"}";
        EventRecord* record = EventRecord::Create(json.data(), json.size(), 0);
        container.QueueEvent(record);
        record->Release();
    }
    ServiceDispatchConfig config;
    config.arrayUrl = CoreString(url);
    config.eventsPerRequest = 0;
    config.retryDelays.push_back(1);
    if (!container.SetDispatchConfig(config, nullptr))
        return 1;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
    int frames = 0;
    while (Clock::now() < end)
    {
        container.Update();
        // A few frames first: the last block closes on the frame after its event.
        if (++frames > 10 && ArchiveEmpty(container.GetArchiveFolder()))
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: services-probe <persistent folder> <collector URL> <events> <per block> "
                             "<seconds>\n");
        return 2;
    }
    InitializeCore();
    if (!InitializeObjectModel())
        return 1;
    if (!IsFileSystemCreated())
        CreateFileSystem();
    SetLocalLowAppDataFolder(CoreString(argv[1]));
    SetCompanyAndProductName(CoreString("Probe"), CoreString("Services"));
    ServiceContainer* container = ORVEX_NEW(ServiceContainer, kMemCloudService, kCloudServiceAnalytics, nullptr);
    const int result = Run(*container, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atof(argv[5]));
    container->Release();
    CleanupObjectModel();
    std::fflush(stdout);
    return result;
}
