// The uploader against a loopback collector, on fake clocks: the headers of
// each batch, the waits after failed posts, delivered 4xx answers, the
// continuous-request pause, expired blocks and invalid stored events.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Web/Services/CloudJobScheduler.h"
#include "Runtime/Web/Services/EventDispatcher.h"
#include "Runtime/Web/WWW.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/Scratch.h"

namespace
{
using testsupport::HttpRecordedRequest;
using testsupport::HttpRoute;

constexpr uint64_t kWallStart = 1700000000u;
// Two separate clocks: the seconds time the waits between requests, the wall clock dates blocks
// and decides when they expire. Both are atomic, so a test can move them while another thread
// reads them.
std::atomic<uint32_t> s_Seconds{1000};
std::atomic<uint64_t> s_Wall{kWallStart};

uint32_t FakeSeconds()
{
    return s_Seconds.load();
}

uint64_t FakeWall()
{
    return s_Wall.load();
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A test stores a block on disk, starts the dispatcher and pumps ticks until the server or the
// archive shows the result. The dispatcher holds pointers to the buffer, scheduler and transport,
// so these are declared before it and destroyed after it.
class EventDispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A proxy set in the environment could otherwise send the loopback requests elsewhere.
        testsupport::ClearProxyEnvironment();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        s_Seconds = 1000;
        s_Wall = kWallStart;
        SetServiceSecondsClock(&FakeSeconds);
        SetEventBlockClock(&FakeWall);
        m_Archive = testsupport::MakeScratchFolder("dispatcher");
        ASSERT_FALSE(m_Archive.empty());
        Answer(200);
        ASSERT_TRUE(m_Scheduler.Init());
        ASSERT_TRUE(m_Dispatcher.Init(CoreString(m_Archive.c_str()), &m_Buffer, &m_Scheduler, &m_Transport));
        m_Config.arrayUrl = CoreString(m_Server.Url("/collect").c_str());
    }
    void TearDown() override
    {
        // The dispatcher stops before the worker it gives jobs to. The clocks are restored only
        // afterwards, when no job can still ask for the time.
        m_Dispatcher.Shutdown();
        m_Scheduler.Shutdown();
        WWW::AbortAllDownloads();
        SetServiceSecondsClock(nullptr);
        SetEventBlockClock(nullptr);
        testsupport::RemoveTree(m_Archive);
    }
    // Replaces the route, so requests that arrive from now on get the new status. This lets a test
    // turn a failing collector into a working one halfway through.
    void Answer(int status)
    {
        HttpRoute route;
        route.status = status;
        route.body = "ok";
        m_Server.SetRoute("/collect", route);
    }
    // A block saved in the archive as the queue leaves it; its folder name.
    std::string Store(const std::vector<std::string>& events, const char* tag = "")
    {
        EventBlock block;
        block.baseFolder = CoreString(m_Archive.c_str());
        block.header = CoreString("{\"session\":1}");
        // Without the flag Save would leave out the s file, and the header would be missing from
        // the block on disk.
        block.headerDirty = true;
        block.tag = CoreString(tag);
        for (const std::string& json : events)
        {
            EventRecord* record = EventRecord::Create(json.data(), json.size(), 0);
            block.AddEvent(record);
            record->Release();
        }
        EXPECT_TRUE(block.Save());
        return block.folderName.c_str();
    }
    // Ticks as the frame does until the condition holds.
    bool Pump(const std::function<bool()>& done)
    {
        // At most 10000 passes with a sleep of 1 ms, so a condition that never holds ends after
        // ten seconds or more with false instead of a hang.
        for (int i = 0; i < 10000; ++i)
        {
            m_Dispatcher.Tick();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool PumpRequests(size_t count)
    {
        return Pump([&] { return m_Server.RequestCount() >= count; });
    }
    bool PumpWait(uint32_t wait)
    {
        return Pump([&] { return m_Dispatcher.GetPendingWait() == wait; });
    }
    bool PumpGone(const std::string& folder)
    {
        // The folder disappears once its block is finished with, whether delivered or dropped, so
        // a test must also look at the requests to know which it was.
        return Pump([&] { return !Exists(m_Archive + "/" + folder); });
    }
    std::vector<std::string> Values(const char* header)
    {
        std::vector<std::string> values;
        for (const HttpRecordedRequest& request : m_Server.Requests())
            values.push_back(request.Header(header));
        return values;
    }

    testsupport::LoopbackHttpServer m_Server;
    std::string m_Archive;
    EventReadBuffer m_Buffer;
    CloudJobScheduler m_Scheduler;
    ServiceHttpRequest m_Transport;
    EventDispatcher m_Dispatcher;
    ServiceDispatchConfig m_Config;
};
} // namespace

TEST_F(EventDispatcherTest, EachBatchCarriesItsHeadersAndTheFolderGoesAfterTheLast)
{
    // Batches are cut from the stored events before the invalid ones are taken out. The first
    // takes {"a":1} and " {}" and sends only one event; the second takes the other two.
    m_Config.eventsPerRequest = 2;
    const std::string folder = Store({"{\"a\":1}", " {}", "{\"b\":2}", "{\"c\":3}"});
    ASSERT_TRUE(m_Dispatcher.Start(m_Config));
    ASSERT_TRUE(PumpRequests(2));
    ASSERT_TRUE(PumpGone(folder));
    const std::vector<HttpRecordedRequest> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The invalid text goes out of the block with the batch that carried it.
    const char* bodies[] = {
        "{\"header\":{\"session\":1},\"events\":[{\"a\":1}]}",
        "{\"header\":{\"session\":1},\"events\":[{\"b\":2},{\"c\":3}]}",
    };
    const char* counts[] = {"1", "2"};
    for (size_t i = 0; i < requests.size(); ++i)
    {
        const HttpRecordedRequest& request = requests[i];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/collect");
        EXPECT_EQ(request.body, bodies[i]);
        EXPECT_EQ(request.Header("Accept"), "*/*");
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
        // The count covers the events that were really sent, not the size of the batch: 1, then 2.
        EXPECT_EQ(request.Header("event_count"), counts[i]);
        // The identifier depends on the body bytes alone, so the test can compute it again from
        // what the server received.
        EXPECT_EQ(request.Header("data_block_id"),
                  MakeDataBlockId(request.body.data(), request.body.size()).c_str());
        EXPECT_EQ(request.Header("expired_session_dropped"), "0");
        // Counts attempts for the same batch and starts at 1, so 1 means there was no retry. The
        // continuous count runs on over both batches.
        EXPECT_EQ(request.Header("data_retry_count"), "1");
        EXPECT_EQ(request.Header("continuous_request"), std::to_string(i + 1));
    }
}

TEST_F(EventDispatcherTest, FailedPostsWaitTheirDelaysAndResendTheSameBody)
{
    // In the first case a failure moves the index on before the wait is chosen, so the waits are
    // 30, 120 and again 120 at the end of the list. The first entry, 10, is used only after a
    // reset. With an empty list each wait is 60 seconds.
    struct Case
    {
        std::vector<uint32_t> delays;
        std::vector<uint32_t> waits; // after successive failures
        uint32_t afterReset;
    };
    const Case cases[] = {
        {{10, 30, 120}, {30, 120, 120}, 10},
        {{}, {60, 60}, 60},
    };
    for (const Case& c : cases)
    {
        // The server keeps its requests over both cases, so each case counts from the number it
        // finds.
        const size_t base = m_Server.RequestCount();
        m_Config.retryDelays.clear();
        for (uint32_t delay : c.delays)
            m_Config.retryDelays.push_back(delay);
        // Ends the work of the previous case before the next block is stored; on the first pass
        // nothing has been started yet.
        m_Dispatcher.Stop();
        m_Scheduler.WaitIdle();
        Answer(503);
        const std::string folder = Store({"{\"a\":1}"});
        ASSERT_TRUE(m_Dispatcher.Start(m_Config));
        for (size_t i = 0; i < c.waits.size(); ++i)
        {
            ASSERT_TRUE(PumpRequests(base + i + 1));
            ASSERT_TRUE(PumpWait(c.waits[i])) << i;
            // Goes to one second before the end of the wait, where a tick must not send. The last
            // second is added below, and the pumping at the top of the next pass then sends the
            // retry.
            s_Seconds += c.waits[i] - 1;
            m_Dispatcher.Tick();
            EXPECT_EQ(m_Dispatcher.GetPendingWait(), c.waits[i]) << "one second early";
            s_Seconds += 1;
        }
        m_Dispatcher.ResetRetryTimers();
        EXPECT_EQ(m_Dispatcher.GetPendingWait(), c.afterReset);
        // The clock is not moved for this request: the time added in the last pass already covers
        // the shorter wait set by the reset.
        ASSERT_TRUE(PumpRequests(base + c.waits.size() + 1));
        // The index went back to 0: the next failure waits the second delay again.
        ASSERT_TRUE(PumpWait(c.waits[0]));
        Answer(200);
        s_Seconds += c.waits[0];
        ASSERT_TRUE(PumpGone(folder));
        const std::vector<HttpRecordedRequest> requests = m_Server.Requests();
        // One request for each listed wait, one after the reset and one that succeeds: 3 + 2 = 5
        // in the first case and 2 + 2 = 4 in the second.
        ASSERT_EQ(requests.size(), base + c.waits.size() + 2);
        for (size_t i = base; i < requests.size(); ++i)
        {
            // The count runs from 1 to the last attempt without a break, so resetting the timers
            // does not restart it.
            EXPECT_EQ(requests[i].Header("data_retry_count"), std::to_string(i - base + 1));
            EXPECT_EQ(requests[i].body, requests[base].body);
        }
    }
}

// A 400 would come back on each retry, so the block is given up as if it had been accepted: one
// request, no wait, and the folder is removed.
TEST_F(EventDispatcherTest, ClientErrorsCountAsDelivered)
{
    Answer(400);
    const std::string first = Store({"{\"a\":1}"});
    ASSERT_TRUE(m_Dispatcher.Start(m_Config));
    ASSERT_TRUE(PumpGone(first));
    EXPECT_EQ(m_Server.RequestCount(), 1u);
    EXPECT_EQ(m_Dispatcher.GetPendingWait(), 0u);
}

TEST_F(EventDispatcherTest, TheRequestAfterTheContinuousLimitWaitsThePause)
{
    std::vector<std::string> events;
    // The default configuration sends one event per request, so 21 events need one request more
    // than the 20 allowed in a row.
    for (int i = 0; i < 21; ++i)
        events.push_back("{\"n\":" + std::to_string(i) + "}");
    const std::string folder = Store(events);
    ASSERT_TRUE(m_Dispatcher.Start(m_Config));
    ASSERT_TRUE(PumpRequests(20));
    ASSERT_TRUE(PumpWait(60));
    // The pending wait of 60 is already set at this point, so the 21st request is being held back
    // and is not merely late.
    EXPECT_EQ(m_Server.RequestCount(), 20u);
    s_Seconds += 60;
    ASSERT_TRUE(PumpGone(folder));
    const std::vector<HttpRecordedRequest> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 21u);
    EXPECT_EQ(requests[19].Header("continuous_request"), "20");
    // The pause starts the continuous count again at 1. It is not a failure, so the retry count of
    // this batch is 1 as well.
    EXPECT_EQ(requests[20].Header("continuous_request"), "1");
    EXPECT_EQ(requests[20].Header("data_retry_count"), "1");
    EXPECT_EQ(requests[20].body, "{\"header\":{\"session\":1},\"events\":[{\"n\":20}]}");
}

TEST_F(EventDispatcherTest, ExpiredBlocksAreDroppedAndCountedInTheNextRequest)
{
    const std::string old = Store({"{\"old\":1}"});
    // Moves the clock 31 days on, after the block was dated, so the block is now too old to send.
    s_Wall = kWallStart + 31u * 86400u;
    ASSERT_TRUE(m_Dispatcher.Start(m_Config));
    ASSERT_TRUE(PumpGone(old));
    EXPECT_EQ(m_Server.RequestCount(), 0u);
    // The drain is over before the next block is written (a half-written
    // folder would be dropped as unreadable).
    m_Scheduler.WaitIdle();
    const std::string fresh = Store({"{\"new\":1}"});
    // The first drain has ended, so the dispatcher has to be told to look at the archive again.
    m_Dispatcher.Kick();
    ASSERT_TRUE(PumpGone(fresh));
    // The drop is reported by the next request that goes out, here the only one so far.
    ASSERT_EQ(Values("expired_session_dropped"), std::vector<std::string>{"1"});

    // A block dated after the clock (the clock went back) is not expired.
    m_Scheduler.WaitIdle();
    // Dates the block at day 40 and then sets the clock back to day 31, nine days before it. A
    // plain unsigned subtraction would wrap to a huge age and drop the block.
    s_Wall = kWallStart + 40u * 86400u;
    const std::string future = Store({"{\"future\":1}"});
    s_Wall = kWallStart + 31u * 86400u;
    m_Dispatcher.Kick();
    ASSERT_TRUE(PumpGone(future));
    ASSERT_EQ(m_Server.RequestCount(), 2u);
    EXPECT_EQ(m_Server.Requests()[1].body, "{\"header\":{\"session\":1},\"events\":[{\"future\":1}]}");
}

TEST_F(EventDispatcherTest, BlocksOfOnlyInvalidEventsAreDeletedUnsentAndOtherFoldersStay)
{
    // None of the three texts can be sent, so the block goes without a request; the single request
    // counted below belongs to the other block.
    const std::string invalid = Store({" {}", "", "{"});
    const std::string lines = Store({"{\"x\":1}"}, "2");
    mkdir((m_Archive + "/not-a-block").c_str(), 0700);
    // Both addresses lead to the same route, so one request count covers the two forms.
    m_Config.linesUrl = CoreString(m_Server.Url("/collect").c_str());
    ASSERT_TRUE(m_Dispatcher.Start(m_Config));
    ASSERT_TRUE(PumpGone(invalid));
    ASSERT_TRUE(PumpGone(lines));
    const std::vector<HttpRecordedRequest> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The tag "2" sends the line form.
    EXPECT_EQ(requests[0].body, "{\"common\":{\"session\":1}}\n{\"x\":1}\n");
    // A folder whose name is not a block name is left alone by the drain.
    EXPECT_TRUE(Exists(m_Archive + "/not-a-block"));
}
