/*
 * Tests file reads served by an AsyncReadManager, which callers reach by queueing a request and
 * waiting on its completion event. The manager keeps recently used files open in a small table,
 * and the tests read that table directly to see which entry was replaced. A request, its buffer
 * and its event belong to the caller and must stay alive until the request completes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Plugins/PluginTestSupport.h"
#include "Support/LogCapture.h"

namespace
{
// Gives each test a fresh manager and scratch folder, so the table starts empty and slot numbers
// can be predicted.
class AsyncReadManagerThreadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        dir = testsupport::MakeScratchFolder("asyncread");
        ASSERT_FALSE(dir.empty());
        // Eleven files are one more than the ten entries of the table, just enough to force a
        // replacement.
        for (int i = 0; i < 11; ++i)
        {
            std::string text = "file number " + std::to_string(i);
            ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), PathFor(i)));
        }
        manager = std::make_unique<AsyncReadManager>();
    }
    void TearDown() override
    {
        // The manager goes first, so that no file in the folder is still open or being read when
        // the folder is deleted.
        manager.reset();
        DeleteFileOrDirectory(dir.c_str());
    }
    CoreString PathFor(int i) const { return CoreString((dir + "/f" + std::to_string(i) + ".bin").c_str()); }

    // Reads and waits; the status of the finished request.
    int32_t Read(const CoreString& path, uint32_t offset, uint32_t size, char* out)
    {
        return ReadAndWait(*manager, path, offset, size, out);
    }

    std::string dir;
    std::unique_ptr<AsyncReadManager> manager;
};

// The text "file number 3" has 13 bytes, so reading 13 from offset 0 just succeeds. Reading 4 from
// offset 10 would end at 14 and fails, though the three bytes that exist are still delivered.
TEST_F(AsyncReadManagerThreadTest, ReadsArriveAndShortReadsOrMissingFilesFail)
{
    char out[16] = {};
    EXPECT_EQ(kAsyncReadComplete, Read(PathFor(3), 5, 6, out));
    EXPECT_EQ(0, std::memcmp(out, "number", 6));
    // "file number 3" is 13 bytes long.
    EXPECT_EQ(kAsyncReadComplete, Read(PathFor(3), 0, 13, out));
    EXPECT_EQ(kAsyncReadFailed, Read(PathFor(3), 10, 4, out));
    EXPECT_EQ(0, std::memcmp(out + 0, "r 3", 3)); // the bytes read stay

    LogCapture log;
    CoreString missing((dir + "/missing.bin").c_str());
    EXPECT_EQ(kAsyncReadFailed, Read(missing, 0, 1, out));
    EXPECT_EQ(1, log.Count("Could not open file " + dir + "/missing.bin for read"));
}

// Files 0 to 9 fill slots 0 to 9. File 10 then replaces file 0 in slot 0, and reading file 0 again
// replaces file 1 in slot 1.
TEST_F(AsyncReadManagerThreadTest, TheEleventhFileEvictsTheLeastRecentlyUsed)
{
    char out[4];
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(kAsyncReadComplete, Read(PathFor(i), 0, 4, out));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(PathFor(i), manager->GetCachedFileTable().GetPath(i));

    ASSERT_EQ(kAsyncReadComplete, Read(PathFor(10), 0, 4, out));
    EXPECT_EQ(PathFor(10), manager->GetCachedFileTable().GetPath(0));
    ASSERT_EQ(kAsyncReadComplete, Read(PathFor(0), 0, 4, out));
    EXPECT_EQ(PathFor(0), manager->GetCachedFileTable().GetPath(1));
    // A cached path is served from its entry and refreshes its stamp.
    ASSERT_EQ(kAsyncReadComplete, Read(PathFor(2), 0, 4, out));
    EXPECT_EQ(PathFor(2), manager->GetCachedFileTable().GetPath(2));
    // File 2 was the oldest until the read above refreshed it, so file 3 is now the oldest and
    // slot 3 is taken. Without the refresh this would be slot 2.
    ASSERT_EQ(kAsyncReadComplete, Read(PathFor(1), 0, 4, out));
    EXPECT_EQ(PathFor(1), manager->GetCachedFileTable().GetPath(3));
}

// A freed entry has an empty path and a stamp of 0, and closing one file leaves the others cached.
// Closing a path that is not cached must complete too, or the synchronous call would never return.
TEST_F(AsyncReadManagerThreadTest, CloseOperationsFreeEntries)
{
    char out[4];
    ASSERT_EQ(kAsyncReadComplete, Read(PathFor(0), 0, 4, out));
    ASSERT_EQ(kAsyncReadComplete, Read(PathFor(1), 0, 4, out));
    manager->CloseCachedFileSync(PathFor(7)); // not cached: completes
    manager->CloseCachedFileSync(PathFor(0));
    EXPECT_TRUE(manager->GetCachedFileTable().GetPath(0).empty());
    EXPECT_EQ(0, manager->GetCachedFileTable().GetStamp(0));
    EXPECT_EQ(PathFor(1), manager->GetCachedFileTable().GetPath(1));

    Semaphore event;
    // The request lives on the stack, so the wait below must return before it goes out of scope.
    AsyncReadRequest closeAll;
    closeAll.operation = kAsyncReadOperationCloseAll;
    closeAll.completionEvent = &event;
    manager->Request(&closeAll);
    manager->WaitForRequest(&closeAll);
    EXPECT_EQ(kAsyncReadComplete, closeAll.status);
    EXPECT_TRUE(manager->GetCachedFileTable().GetPath(1).empty());

    // An unknown operation has to be completed as failed; left pending, it would block its waiter
    // for ever.
    AsyncReadRequest unknown;
    unknown.operation = 7;
    unknown.completionEvent = &event;
    manager->Request(&unknown);
    manager->WaitForRequest(&unknown);
    EXPECT_EQ(kAsyncReadFailed, unknown.status);
}

// A missed completion would show up as a join that never returns, a wrong read as a counted
// failure. Each thread writes only its own counter, so no lock is needed.
TEST_F(AsyncReadManagerThreadTest, WaitersFromManyThreadsNeverMissACompletion)
{
    const int kThreads = 4, kReads = 50;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [this, t, &failures]
            {
                for (int i = 0; i < kReads; ++i)
                {
                    char out[4];
                    // The threads start at files 0, 3, 6 and 9 and walk through all eleven, so
                    // entries are replaced while other threads have reads queued.
                    if (Read(PathFor((t * 3 + i) % 11), 0, 4, out) != kAsyncReadComplete ||
                        std::memcmp(out, "file", 4) != 0)
                        ++failures[t];
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(0, failures[t]);
}

TEST_F(AsyncReadManagerThreadTest, ShutdownCompletesAndSignalsEveryQueuedRequest)
{
    // Every request claims a blocked waiter, so each completion, served or
    // failed at shutdown, signals the shared event exactly once.
    const int kRequests = 200;
    // Sized once and never resized, because the manager holds pointers to the elements and to
    // their slices of the output.
    std::vector<AsyncReadRequest> requests(kRequests);
    std::vector<char> out(kRequests * 4);
    Semaphore event;
    for (int i = 0; i < kRequests; ++i)
    {
        requests[i].path = PathFor(i % 11);
        requests[i].buffer = &out[i * 4];
        requests[i].size = 4;
        // Must be set before the request is queued, as it can complete at any time after that.
        requests[i].waiting = true;
        requests[i].completionEvent = &event;
        manager->Request(&requests[i]);
    }
    // Destroys the manager while requests may still be queued. Once this returns, all of them are
    // finished and the signals can be counted without waiting.
    manager.reset();
    int signals = 0;
    while (event.TryWaitForSignal())
        ++signals;
    EXPECT_EQ(kRequests, signals);
    // How many were served depends on timing, so completed and failed are both accepted, but not
    // pending.
    for (const AsyncReadRequest& request : requests)
        EXPECT_NE(kAsyncReadPending, request.status);
}
} // namespace
