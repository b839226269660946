// The block queue with the main thread queueing, ticking, pausing and
// stopping while the worker adds, saves and closes: every event ends on disk
// exactly once, and the queue goes away with work still queued.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>

#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Web/Services/CloudJobScheduler.h"
#include "Runtime/Web/Services/EventBlockQueue.h"
#include "Support/Scratch.h"

namespace
{
// The counter is atomic because blocks close on the worker while the test thread goes on queueing.
class CountingListener : public EventBlockListener
{
public:
    void OnBlockStarted(EventBlock&) override {}
    void OnBlockClosed(EventBlock& block) override { events.fetch_add(block.EventCount()); }
    std::atomic<uint32_t> events{0};
};

// Counts the events on disk, as each event is one line of an e file. A folder whose e file cannot
// be opened adds nothing, and a failed listing returns 0, which the caller's comparison with 600
// then catches.
uint32_t StoredLines(const std::string& archive)
{
    dynamic_array<FileListEntry> listing;
    if (!GetFileSystem()->Enumerate(archive.c_str(), listing, false, 0))
        return 0;
    uint32_t lines = 0;
    for (const FileListEntry& entry : listing)
    {
        std::ifstream in(std::string(entry.path) + "/e");
        std::string line;
        while (std::getline(in, line))
            ++lines;
    }
    return lines;
}
} // namespace

// Mixes the ways a block can end, namely the count, the timer, a change of kind, Kick and Stop, so
// that they meet on the two threads in changing order.
TEST(EventBlockQueueThread, QueueingWhileTheWorkerSavesKeepsEveryEventOnce)
{
    if (!IsFileSystemCreated())
        CreateFileSystem();
    const std::string archive = testsupport::MakeScratchFolder("block-queue-thread");
    ASSERT_FALSE(archive.empty());
    const uint32_t kEvents = 600;
    CountingListener listener;
    {
        // The scheduler is declared before the queue and so outlives it, while the listener
        // outside the braces outlives both. Callbacks from the worker therefore always find a live
        // listener.
        CloudJobScheduler scheduler;
        ASSERT_TRUE(scheduler.Init());
        EXPECT_FALSE(scheduler.Init()); // one worker per scheduler
        EventBlockQueue queue;
        ASSERT_TRUE(queue.Init(CoreString(archive.c_str()), &scheduler));
        queue.SetListener(&listener);
        // Blocks fill at 7 events, and interval 0 lets the Tick in each pass close them earlier.
        ASSERT_TRUE(queue.Start(CoreString("{\"s\":1}"), 7, 0));
        for (uint32_t i = 0; i < kEvents; ++i)
        {
            const std::string json = "{\"n\":" + std::to_string(i) + "}";
            // Every thirteenth event is write-through, 47 of the 600.
            EventRecord* record = EventRecord::Create(json.data(), json.size(), i % 13 == 0 ? uint32_t(kServiceEventWriteThrough) : 0u);
            // The kind changes every 50 events: 0 to 49 have kind 0, 50 to 99 kind 2, and so on.
            record->kind = (i / 50) % 2 == 0 ? 0 : 2;
            ASSERT_TRUE(queue.QueueEvent(record));
            record->Release();
            queue.Tick();
            if (i % 97 == 0)
                queue.Kick();
            if (i % 151 == 0)
            {
                // Reached for i = 0, 151, 302 and 453; the argument is true for the even ones and
                // false for the others.
                queue.Pause(i % 2 == 0);
                queue.Start(CoreString("{\"s\":2}"), 7, 0);
            }
        }
        // Stopped with adds still queued: the last one closes the block.
        ASSERT_TRUE(queue.Stop());
        // Shutdown has to come before the index check, since the adds still waiting must run
        // before the block can be closed.
        ASSERT_TRUE(scheduler.Shutdown());
        EXPECT_FALSE(scheduler.Shutdown());
        EXPECT_EQ(queue.GetCurrentIndex(), EventBlockQueue::kSlotCount);
    }
    // A lost event would make the sum smaller than 600 and an event stored twice would make it
    // larger.
    EXPECT_EQ(StoredLines(archive), kEvents);
    // Only an upper bound, because a block closed by Stop is not reported to the listener.
    EXPECT_LE(listener.events.load(), kEvents);
    testsupport::RemoveTree(archive);
}
