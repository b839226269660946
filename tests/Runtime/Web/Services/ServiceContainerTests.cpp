// The containers' manager and a container's life: the types it makes, Init
// with its folders and refusals, the live list, files of the service folder,
// configuration downloads one after another, and events from the queue to a
// loopback collector through the wiring's frame step.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Web/Services/CloudWebServicesManager.h"
#include "Runtime/Web/Services/ServiceContainer.h"
#include "Runtime/Web/Services/WebServicesWiring.h"
#include "Runtime/Web/WWW.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/Scratch.h"
#include "Support/TestManager.h"

namespace
{
using testsupport::HttpRoute;

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Turns each report into one string. The number after "after" is how many requests the server had
// seen by then, which shows whether a download was started before the previous one was reported.
struct RecordingListener : ServiceContainerListener
{
    void OnConfigFetched(const CoreString& name, const CoreString& etag, bool changed, int32_t status) override
    {
        fetched.push_back(std::string(name.c_str()) + " " + etag.c_str() + " " + (changed ? "1" : "0") + " " +
                          std::to_string(status) + " after " + std::to_string(server->RequestCount()));
    }
    void OnFileRead(const CoreString& name, const CoreString& content, bool ok) override
    {
        readOnMainThread = std::this_thread::get_id() == mainThread;
        read = std::string(name.c_str()) + "=" + content.c_str() + (ok ? " ok" : " failed");
        // Stored last: once the waiting thread sees true, the two fields written above are
        // complete and visible to it.
        readDone.store(true);
    }
    testsupport::LoopbackHttpServer* server = nullptr;
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> fetched;
    std::string read;
    // Starts as true so that the test's check for false passes only if the callback really ran on
    // another thread.
    bool readOnMainThread = true;
    std::atomic<bool> readDone{false};
};

// Each test gets a new manager, the installed wiring and a loopback server, with the service
// folders placed under a scratch folder. A test either calls the update step itself or lets Frames
// run the loop's slot.
class ServiceContainerTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        testsupport::ClearProxyEnvironment();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        m_Base = testsupport::MakeScratchFolder("containers");
        ASSERT_FALSE(m_Base.empty());
        // Must be set before a container is initialised, because Init builds the service folder
        // from this path.
        SetLocalLowAppDataFolder(CoreString(m_Base.c_str()));
        SetCompanyAndProductName(CoreString("Company"), CoreString("Product"));
        m_Manager.reset(new TestManager<CloudWebServicesManager>(kCloudWebServicesManagerSlot));
        InstallWebServicesWiring();
        m_Listener.server = &m_Server;
    }
    void TearDown() override
    {
        // Undone in reverse order: first the frame hook, which works on the manager, then the
        // manager with its containers, then the downloads that are still open. The scratch folder
        // is removed only after that.
        UninstallWebServicesWiring();
        m_Manager.reset();
        WWW::AbortAllDownloads();
        SetLocalLowAppDataFolder(CoreString());
        testsupport::RemoveTree(m_Base);
        EngineFixture::TearDown();
    }
    // While the container lives, repeated calls give the same one. After its last release a new
    // one is made, which is why the listener is set on each call.
    ServiceContainer* Analytics()
    {
        ServiceContainer* container = (*m_Manager)->GetOrCreateContainer(kCloudServiceAnalytics);
        container->SetListener(&m_Listener);
        return container;
    }
    // Runs the loop's slot 12 as the frame does until the condition holds.
    bool Frames(const std::function<bool()>& done)
    {
        for (int i = 0; i < 5000; ++i)
        {
            // Calls the hook from the table instead of the update function, so a test using Frames
            // also covers the wiring.
            GetPlayerLoopHookTable()[PlayerLoopSlot::CloudServicesUpdate]();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::string m_Base;
    std::unique_ptr<TestManager<CloudWebServicesManager>> m_Manager;
    testsupport::LoopbackHttpServer m_Server;
    RecordingListener m_Listener;
};
} // namespace

TEST_F(ServiceContainerTest, OnlyAnalyticsAndEditorContainersAreMade)
{
    CloudWebServicesManager& manager = **m_Manager;
    // Only 1 and 2 are known types; the values next to them, a negative one and a large one all
    // give null.
    for (int32_t type : {0, 3, -1, 1000})
        EXPECT_EQ(manager.GetOrCreateContainer(type), nullptr) << type;
    ServiceContainer* analytics = manager.GetOrCreateContainer(1);
    ServiceContainer* editor = manager.GetOrCreateContainer(2);
    ASSERT_NE(analytics, nullptr);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(manager.GetOrCreateContainer(1), analytics);
    EXPECT_STREQ(analytics->GetTypeName().c_str(), "Analytics");
    EXPECT_STREQ(editor->GetTypeName().c_str(), "Editor");
    EXPECT_FALSE(analytics->IsInitialized());
    // Getting a container does not put it on the live list; only a successful Init does.
    EXPECT_EQ(manager.GetLiveContainerCount(), 0u);
    EXPECT_EQ(GetCloudWebServicesManager(), &manager);
}

TEST_F(ServiceContainerTest, InitMakesTheFoldersOnceAndRefusesUnsafeIdentifiers)
{
    ServiceContainer* container = Analytics();
    {
        LogCapture log;
        // Passes reset flags 3, the ones that delete folders, so accepting this identifier would
        // remove a folder outside the service tree. The refusal has to come before any deletion
        // and is logged once with the identifier.
        EXPECT_FALSE(container->Init(CoreString("../other"), 3));
        EXPECT_EQ(log.Count("'../other'"), 1);
    }
    EXPECT_FALSE(container->IsInitialized());
    EXPECT_TRUE(Exists(m_Base)) << "nothing outside the service folders is deleted";
    ASSERT_TRUE(container->Init(CoreString("project-1"), 0));
    const std::string service = std::string(GetPersistentDataPath().c_str()) + "/Orvex/project-1/Analytics";
    EXPECT_STREQ(container->GetServiceFolder().c_str(), service.c_str());
    EXPECT_TRUE(Exists(service + "/ArchivedEvents"));
    // A second Init is refused and changes nothing: the identifier stays "project-1" and the
    // container is counted once.
    EXPECT_FALSE(container->Init(CoreString("project-2"), 0));
    EXPECT_STREQ(container->GetApplicationId().c_str(), "project-1");
    EXPECT_EQ((*m_Manager)->GetLiveContainerCount(), 1u);

    // Reset flags 3 on the next run: the service folder goes, the archive comes back empty.
    std::ofstream(service + "/kept") << "x";
    // Leaves a file and a block folder behind, so the reset below has something to delete in both
    // places.
    mkdir((service + "/ArchivedEvents/1.00000000").c_str(), 0700);
    // Drops the last reference, which ends the container and takes it off the live list, while its
    // folders stay on disk for the next run.
    container->Release();
    EXPECT_EQ((*m_Manager)->GetLiveContainerCount(), 0u);
    container = Analytics();
    ASSERT_TRUE(container->Init(CoreString("project-1"), 3));
    EXPECT_FALSE(Exists(service + "/kept"));
    EXPECT_TRUE(Exists(service + "/ArchivedEvents"));
    EXPECT_FALSE(Exists(service + "/ArchivedEvents/1.00000000"));
}

TEST_F(ServiceContainerTest, AnEditorContainerLeavesTheLiveListAtTheFirstUpdate)
{
    ServiceContainer* editor = (*m_Manager)->GetOrCreateContainer(kCloudServiceEditor);
    ASSERT_TRUE(editor->Init(CoreString("project-1"), 0));
    ASSERT_TRUE(Analytics()->Init(CoreString("project-1"), 0));
    EXPECT_EQ((*m_Manager)->GetLiveContainerCount(), 2u);
    // One step takes the editor container off the list while the analytics one stays. The editor
    // container remains initialised; it just gets no further updates through the list.
    CloudServicesUpdateStep();
    EXPECT_EQ((*m_Manager)->GetLiveContainerCount(), 1u);
    EXPECT_TRUE(editor->IsInitialized());
}

TEST_F(ServiceContainerTest, FilesOfTheServiceFolder)
{
    ServiceContainer* container = Analytics();
    CoreString text;
    EXPECT_FALSE(container->WriteFile(CoreString("config"), "{}", 2)) << "not before Init";
    EXPECT_FALSE(container->ReadFileAsync(CoreString("config")));
    ASSERT_TRUE(container->Init(CoreString("project-1"), 0));
    struct Case
    {
        const char* name;
        const char* bytes;
        bool written;
        bool read;
    };
    const Case cases[] = {
        {"config", "{\"a\":1}", true, true},
        {"empty", "", true, false},
        {"../escape", "x", false, false},
        {"a/b", "x", false, false},
    };
    for (const Case& c : cases)
    {
        // A name with a path separator is refused for writing and reading alike. An empty file can
        // be written, but reading it gives false, just like a missing one.
        EXPECT_EQ(container->WriteFile(CoreString(c.name), c.bytes, std::strlen(c.bytes)), c.written) << c.name;
        EXPECT_EQ(container->ReadFile(CoreString(c.name), text), c.read) << c.name;
        // The text is reused from case to case, so the empty string after "config" shows that a
        // failed read clears what the last one left.
        EXPECT_STREQ(text.c_str(), c.read ? c.bytes : "") << c.name;
    }
    EXPECT_FALSE(container->ReadFile(CoreString("missing"), text));
    EXPECT_FALSE(Exists(m_Base + "/escape"));

    ASSERT_TRUE(container->ReadFileAsync(CoreString("config")));
    // Only sleeps and runs no frames, since the callback comes straight from the thread that read
    // the file.
    for (int i = 0; i < 5000 && !m_Listener.readDone.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(m_Listener.readDone.load());
    EXPECT_EQ(m_Listener.read, "config={\"a\":1} ok");
    EXPECT_FALSE(m_Listener.readOnMainThread);
}

TEST_F(ServiceContainerTest, ConfigurationDownloadsRunOneAfterAnother)
{
    HttpRoute first;
    first.body = "{\"first\":1}";
    first.headers.push_back("ETag: \"one\"");
    m_Server.SetRoute("/first", first);
    HttpRoute second;
    // The server answers 304 without a body, so this download is reported with its tag but as not
    // changed.
    second.status = 304;
    second.headers.push_back("ETag: \"two\"");
    m_Server.SetRoute("/second", second);
    ServiceContainer* container = Analytics();
    EXPECT_FALSE(container->FetchConfig(CoreString("a"), CoreString(m_Server.Url("/first").c_str()), nullptr));
    ASSERT_TRUE(container->Init(CoreString("project-1"), 0));
    ServiceHeaderMap tagged;
    tagged[CoreString("If-None-Match")] = CoreString("\"two\"");
    ASSERT_TRUE(container->FetchConfig(CoreString("a"), CoreString(m_Server.Url("/first").c_str()), nullptr));
    ASSERT_TRUE(container->FetchConfig(CoreString("b"), CoreString(m_Server.Url("/second").c_str()), &tagged));
    // No frame has run yet, and both downloads are counted, the one at the head of the line
    // included.
    EXPECT_EQ(container->GetPendingFetchCount(), 2u);
    // The frame step moves the downloads along, so without these calls the second one would never
    // be started.
    ASSERT_TRUE(Frames([&] { return m_Listener.fetched.size() == 2; }));
    // The second is sent only once the first was reported.
    EXPECT_EQ(m_Listener.fetched, (std::vector<std::string>{"a \"one\" 1 200 after 1", "b \"two\" 0 304 after 2"}));
    CoreString text;
    // The body of a 200 answer is stored as a file of the service folder under the download's
    // name.
    EXPECT_TRUE(container->ReadFile(CoreString("a"), text));
    EXPECT_STREQ(text.c_str(), "{\"first\":1}");
    EXPECT_FALSE(container->ReadFile(CoreString("b"), text)) << "a 304 leaves the (new, empty) file as it was";
    EXPECT_EQ(m_Server.Requests()[1].Header("If-None-Match"), "\"two\"");
}

TEST_F(ServiceContainerTest, TheLastReleaseAbortsPendingDownloadsWithoutReport)
{
    HttpRoute held;
    held.kind = HttpRoute::kSlow;
    held.body = "never";
    // Holds the body back until the flag is cleared, so the first download is certain to be still
    // open when the container is released.
    held.holdBody = std::make_shared<std::atomic<bool>>(true);
    m_Server.SetRoute("/held", held);
    ServiceContainer* container = Analytics();
    ASSERT_TRUE(container->Init(CoreString("project-1"), 0));
    ASSERT_TRUE(container->FetchConfig(CoreString("a"), CoreString(m_Server.Url("/held").c_str()), nullptr));
    ASSERT_TRUE(container->FetchConfig(CoreString("b"), CoreString(m_Server.Url("/held").c_str()), nullptr));
    // Only the first download has reached the server; the second still waits its turn, so the
    // release meets one of each.
    ASSERT_TRUE(Frames([&] { return m_Server.RequestCount() == 1; }));
    container->Release();
    // Lets the server finish its answer, and the step after it gives a late result the chance to
    // be reported. The list must still be empty.
    held.holdBody->store(false);
    CloudServicesUpdateStep();
    EXPECT_TRUE(m_Listener.fetched.empty());
}

TEST_F(ServiceContainerTest, QueuedEventsReachTheCollectorThroughTheFrameStep)
{
    HttpRoute ok;
    ok.body = "ok";
    m_Server.SetRoute("/collect", ok);
    ServiceContainer* container = Analytics();
    EXPECT_FALSE(container->StartQueue(CoreString("{}"), 1, 0)) << "not before Init";
    ServiceDispatchConfig config;
    config.arrayUrl = CoreString(m_Server.Url("/collect").c_str());
    EXPECT_FALSE(container->SetDispatchConfig(config, nullptr)) << "not before Init";
    ASSERT_TRUE(container->Init(CoreString("project-1"), 0));
    // Two events fill a block, so the four events below close two blocks by count, and the 60
    // second timer is not needed.
    ASSERT_TRUE(container->StartQueue(CoreString("{\"s\":1}"), 2, 60));
    ServiceHeaderMap extra;
    extra[CoreString("X-Project")] = CoreString("project-1");
    // The extra headers belong to the dispatcher's configuration and go out with every request, as
    // the loop over the requests checks.
    ASSERT_TRUE(container->SetDispatchConfig(config, &extra));
    for (const char* json : {"{\"a\":1}", "{\"b\":2}", "{\"c\":3}", "{\"d\":4}"})
    {
        EventRecord* record = EventRecord::Create(json, std::strlen(json), 0);
        EXPECT_TRUE(container->QueueEvent(record));
        record->Release();
    }
    // The default of one event per request makes four requests out of the two blocks.
    ASSERT_TRUE(Frames([&] { return m_Server.RequestCount() == 4; }));
    const std::string archive = container->GetArchiveFolder().c_str();
    // A block's folder is deleted only after its last answer has been handled, so the archive may
    // still hold one when the fourth request arrives. A failed listing does not pass as empty.
    ASSERT_TRUE(Frames([&] {
        dynamic_array<FileListEntry> listing(kMemTempAlloc);
        return GetFileSystem()->Enumerate(archive.c_str(), listing, false, 0) && listing.empty();
    }));
    std::vector<std::string> bodies;
    for (const testsupport::HttpRecordedRequest& request : m_Server.Requests())
    {
        bodies.push_back(request.body);
        EXPECT_EQ(request.Header("X-Project"), "project-1");
    }
    // Sorted so that the check does not depend on the order in which the two blocks were sent.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"{\"header\":{\"s\":1},\"events\":[{\"a\":1}]}",
                                                "{\"header\":{\"s\":1},\"events\":[{\"b\":2}]}",
                                                "{\"header\":{\"s\":1},\"events\":[{\"c\":3}]}",
                                                "{\"header\":{\"s\":1},\"events\":[{\"d\":4}]}"}));
    EXPECT_TRUE(container->StopQueue());
    EXPECT_TRUE(container->StopDispatcher());
    // The refused record still belongs to the test, which releases it as usual.
    EventRecord* late = EventRecord::Create("{}", 2, 0);
    EXPECT_FALSE(container->QueueEvent(late)) << "a stopped queue takes nothing";
    late->Release();
}
