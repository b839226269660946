// The event block queue over a real worker: when blocks close, what they
// hold, what reaches the listener, and what stays on disk.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Web/Services/CloudJobScheduler.h"
#include "Runtime/Web/Services/EventBlockQueue.h"
#include "Support/Scratch.h"

namespace
{
// SetUp does not put this back, so a test may rely only on differences between two readings, not
// on the value 100.
uint32_t s_Seconds = 100;
uint32_t FakeSeconds()
{
    return s_Seconds;
}

// Values copied while the block closes, so that the checks never go back to a block whose slot has
// been given up.
struct Closed
{
    uint32_t events;
    std::string tag;
    std::string folder;
    // True when the callback ran on another thread than the one that built the listener.
    bool onWorker;
};

class RecordingListener : public EventBlockListener
{
public:
    void OnBlockStarted(EventBlock&) override { ++started; }
    // Appends without a lock, possibly on the worker. The tests therefore call WaitIdle before
    // they read or clear the vector; reading it earlier would be a data race.
    void OnBlockClosed(EventBlock& block) override
    {
        closed.push_back({block.EventCount(), block.tag.c_str(), block.folderName.c_str(),
                          std::this_thread::get_id() != mainThread});
    }
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<Closed> closed;
    int started = 0;
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test drives a real scheduler and queue over an empty scratch archive. Members are destroyed
// in reverse order, listener first, then queue, then scheduler, which works because TearDown has
// already let the worker run dry.
class EventBlockQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!IsFileSystemCreated())
            CreateFileSystem();
        m_Archive = testsupport::MakeScratchFolder("block-queue");
        ASSERT_FALSE(m_Archive.empty());
        SetServiceSecondsClock(&FakeSeconds);
        ASSERT_TRUE(m_Scheduler.Init());
        // Init leaves the queue in the stopped state; each test calls Start itself with its own
        // limits.
        ASSERT_TRUE(m_Queue.Init(CoreString(m_Archive.c_str()), &m_Scheduler));
        m_Queue.SetListener(&m_Listener);
    }
    void TearDown() override
    {
        // Comes first, since a save still waiting on the worker would otherwise run against a
        // folder that is being removed.
        m_Scheduler.WaitIdle();
        SetServiceSecondsClock(nullptr);
        testsupport::RemoveTree(m_Archive);
    }
    // Queues one record and gives up the caller's reference at once. The worker handles the record
    // later, so the queue has to hold a reference of its own until then.
    void Queue(const char* json, uint32_t kind = 0, uint32_t flags = 0)
    {
        EventRecord* record = EventRecord::Create(json, std::string(json).size(), flags);
        // The kind is set before QueueEvent, because after that call the worker may already be
        // reading the record.
        record->kind = kind;
        EXPECT_TRUE(m_Queue.QueueEvent(record));
        record->Release();
    }
    std::string m_Archive;
    CloudJobScheduler m_Scheduler;
    EventBlockQueue m_Queue;
    RecordingListener m_Listener;
};
} // namespace

// The path walked here is none, stopped by Init, running by Start, paused by Pause, running again
// by a second Start, and stopped by Stop. A call that does not fit the current state returns
// false.
TEST_F(EventBlockQueueTest, StateWordMovesOnlyAlongItsPaths)
{
    EventBlockQueue fresh;
    EXPECT_EQ(fresh.GetState(), kServiceStateNone);
    EXPECT_FALSE(fresh.Start(CoreString("{}"), 5, 10));
    EXPECT_FALSE(m_Queue.Init(CoreString(m_Archive.c_str()), &m_Scheduler)) << "only from state 0";
    EXPECT_EQ(m_Queue.GetState(), kServiceStateStopped);
    EXPECT_FALSE(m_Queue.Pause(false));
    EXPECT_FALSE(m_Queue.Stop());
    // A refused event still belongs to the caller, so the record is released here just as it is
    // after a successful call.
    EventRecord* record = EventRecord::Create("{}", 2, 0);
    EXPECT_FALSE(m_Queue.QueueEvent(record)) << "not started";
    record->Release();
    EXPECT_TRUE(m_Queue.Start(CoreString("{}"), 5, 10));
    EXPECT_EQ(m_Queue.GetState(), kServiceStateRunning);
    EXPECT_TRUE(m_Queue.Pause(false));
    EXPECT_EQ(m_Queue.GetState(), kServiceStatePaused);
    // Start is also the way out of a pause; there is no separate resume call in this test.
    EXPECT_TRUE(m_Queue.Start(CoreString("{}"), 5, 10));
    EXPECT_TRUE(m_Queue.Stop());
    EXPECT_EQ(m_Queue.GetState(), kServiceStateStopped);
}

// The second argument of Start is the number of events that fills a block, the third the flush
// interval in seconds. The clock stands still and Tick is never called, so only the limit of 1 can
// close these blocks.
TEST_F(EventBlockQueueTest, OneEventPerBlockClosesEachAtOnce)
{
    ASSERT_TRUE(m_Queue.Start(CoreString("{\"h\":1}"), 1, 60));
    Queue("{\"a\":1}");
    Queue("{\"b\":2}", 0, kServiceEventWriteThrough);
    Queue("{\"c\":3}");
    m_Scheduler.WaitIdle();
    ASSERT_EQ(m_Listener.closed.size(), 3u);
    // Only the second event has flags, and its write-through flag shows up on disk as the prefix
    // "(2)"; an event with flags 0 is written bare.
    const char* lines[] = {"{\"a\":1}\n", "(2){\"b\":2}\n", "{\"c\":3}\n"};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m_Listener.closed[i].events, 1u);
        EXPECT_TRUE(m_Listener.closed[i].onWorker);
        const std::string folder = m_Archive + "/" + m_Listener.closed[i].folder;
        EXPECT_EQ(ReadText(folder + "/e"), lines[i]);
        // Every block folder gets its own copy of the header given to Start.
        EXPECT_EQ(ReadText(folder + "/s"), "{\"h\":1}");
    }
    EXPECT_EQ(m_Listener.started, 1) << "the write-through event opened its block";
    // kSlotCount, one past the last slot, is the index that means no block is open.
    EXPECT_EQ(m_Queue.GetCurrentIndex(), EventBlockQueue::kSlotCount);
}

// Each case fills two of 100 places, so the count cannot close the block and only the timer is
// left. With an interval of 10, a gap of 9 seconds between the two ticks keeps it open and a gap
// of 10 closes it; with interval 0 the second tick closes it with no time passed.
TEST_F(EventBlockQueueTest, FlushIntervalClosesOnTheTimerAndNotWhilePaused)
{
    struct Case
    {
        uint32_t flush;
        uint32_t advance;
        bool closes;
    };
    const Case cases[] = {{0, 0, true}, {10, 9, false}, {10, 10, true}};
    for (const Case& c : cases)
    {
        m_Listener.closed.clear();
        ASSERT_TRUE(m_Queue.Start(CoreString("{}"), 100, c.flush));
        Queue("{\"a\":1}");
        Queue("{\"b\":2}");
        m_Scheduler.WaitIdle();
        EXPECT_TRUE(m_Listener.closed.empty());
        m_Queue.Tick(); // the timer starts on the first frame that sees the block
        s_Seconds += c.advance;
        m_Queue.Tick();
        m_Scheduler.WaitIdle();
        ASSERT_EQ(m_Listener.closed.size(), c.closes ? 1u : 0u) << c.flush << " " << c.advance;
        if (c.closes)
        {
            EXPECT_EQ(m_Listener.closed[0].events, 2u);
        }
        // Closes the block that the 9 second case left open, so the next case starts without one.
        // The cases that closed on the timer have nothing left to flush.
        m_Queue.Kick();
        m_Scheduler.WaitIdle();
        ASSERT_TRUE(m_Queue.Stop());
    }

    // Paused: events are still stored, the timer does not fire.
    m_Listener.closed.clear();
    ASSERT_TRUE(m_Queue.Start(CoreString("{}"), 100, 0));
    ASSERT_TRUE(m_Queue.Pause(false));
    Queue("{\"p\":1}");
    m_Scheduler.WaitIdle();
    m_Queue.Tick();
    m_Scheduler.WaitIdle();
    EXPECT_TRUE(m_Listener.closed.empty());
    ASSERT_NE(m_Queue.GetCurrentIndex(), EventBlockQueue::kSlotCount);
    EXPECT_EQ(m_Queue.GetBlock(m_Queue.GetCurrentIndex()).EventCount(), 1u);
    // The block filled during the pause was held, not lost: one tick after the restart closes it
    // with the timer.
    ASSERT_TRUE(m_Queue.Start(CoreString("{}"), 100, 0));
    m_Queue.Tick();
    m_Scheduler.WaitIdle();
    EXPECT_EQ(m_Listener.closed.size(), 1u);
}

// Four events of kinds 0, 2, 2, 0 give three blocks with 1, 2 and 1 events, since a block holds a
// single kind. Kick closes the last one, which no further change of kind would end.
TEST_F(EventBlockQueueTest, AChangeOfKindClosesTheBlockAndTagsKindTwo)
{
    ASSERT_TRUE(m_Queue.Start(CoreString("{}"), 100, 60));
    Queue("{\"a\":1}", 0);
    Queue("{\"b\":2}", 2);
    Queue("{\"c\":3}", 2);
    Queue("{\"d\":4}", 0);
    m_Queue.Kick();
    m_Scheduler.WaitIdle();
    ASSERT_EQ(m_Listener.closed.size(), 3u);
    const uint32_t counts[] = {1, 2, 1};
    const char* tags[] = {"", "2", ""};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m_Listener.closed[i].events, counts[i]);
        EXPECT_EQ(m_Listener.closed[i].tag, tags[i]);
    }
    // The tag is stored beside the events in the file g.
    EXPECT_EQ(ReadText(m_Archive + "/" + m_Listener.closed[1].folder + "/g"), "2");
}

TEST_F(EventBlockQueueTest, StopClosesOnTheCallingThreadWithoutTellingTheListener)
{
    ASSERT_TRUE(m_Queue.Start(CoreString("{}"), 100, 60));
    Queue("{\"a\":1}");
    Queue("{\"b\":2}");
    m_Scheduler.WaitIdle();
    // Kept now, because after Stop the current index is kSlotCount and no longer leads to the slot
    // checked below.
    const uint32_t current = m_Queue.GetCurrentIndex();
    ASSERT_NE(current, EventBlockQueue::kSlotCount);
    m_Queue.Kick(); // a flush still waiting on the worker must not close the block twice
    ASSERT_TRUE(m_Queue.Stop());
    m_Scheduler.WaitIdle();
    EXPECT_TRUE(m_Listener.closed.empty());
    EXPECT_EQ(m_Queue.GetCurrentIndex(), EventBlockQueue::kSlotCount);
    EXPECT_FALSE(m_Queue.GetBlock(current).inUse);
    // The block's folder stays for a later drain.
    dynamic_array<FileListEntry> listing;
    ASSERT_TRUE(GetFileSystem()->Enumerate(m_Archive.c_str(), listing, false, 0));
    // Exactly one folder shows that both events went into the same block and that closing it made
    // no second one.
    ASSERT_EQ(listing.size(), 1u);
    const std::string path = listing[0].path;
    EXPECT_EQ(ReadText(path + "/e"), "{\"a\":1}\n{\"b\":2}\n");
}
