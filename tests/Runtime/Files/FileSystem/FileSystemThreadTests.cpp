/*
 * Exercises the process-wide file system from several threads at once. One test looks up handlers
 * on the main thread while two others mount, unmount, acquire and release; the second has three
 * workers write and read back memory files. The fixture creates the file system before each test
 * and destroys it afterwards, so the threads must be joined before a test body ends.
 */
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Files/FileSystem/LocalFileSystem.h"
#include "Runtime/Files/FileSystem/MemoryFileSystem.h"

namespace
{
// Changes only path matching; the rest comes from LocalFileSystem. The 7 is the full length of
// "other:/", so "other:" without the slash does not match.
class PrefixHandler : public LocalFileSystem
{
public:
    bool CanHandle(const char* path) override { return std::strncmp(path, "other:/", 7) == 0; }
};

struct FileSystemThreadFixture : ::testing::Test
{
    void SetUp() override { CreateFileSystem(); }
    void TearDown() override { DestroyFileSystem(); }
};
} // namespace

using FileSystemThreads = FileSystemThreadFixture;

TEST_F(FileSystemThreads, HandlersAreChosenWhileOthersMountAndUnmount)
{
    FileSystem& fs = *GetFileSystem();
    PrefixHandler other;
    std::atomic<bool> stop{false};
    std::thread mounter(
        [&]
        {
            for (int i = 0; i < 500; ++i)
            {
                EXPECT_TRUE(fs.Mount(&other));
                EXPECT_TRUE(fs.Unmount(&other));
            }
            stop = true;
        });
    std::thread memoryUser(
        [&]
        {
            for (int i = 0; i < 500; ++i)
            {
                fs.AcquireMemoryFileSystem();
                fs.ReleaseMemoryFileSystem();
            }
        });
    int lookups = 0;
    // Running to at least 100 lookups keeps the test meaningful even when the mounter finishes
    // before this loop starts.
    while (!stop.load() || lookups < 100)
    {
        FileSystemHandler* handler = fs.FindHandler("other:/x");
        // Either answer is right, since the lookup may fall before or after a mount.
        ASSERT_TRUE(handler == &other || handler == fs.GetDefaultHandler());
        ++lookups;
    }
    mounter.join();
    memoryUser.join();
    // Mounts and acquires were all paired, so both prefixes must fall back to the default handler.
    EXPECT_EQ(fs.GetDefaultHandler(), fs.FindHandler("mem:/x"));
    EXPECT_EQ(fs.GetDefaultHandler(), fs.FindHandler("other:/x"));
}

TEST_F(FileSystemThreads, MemoryFilesAreWrittenAndReadFromSeveralThreads)
{
    FileSystem& fs = *GetFileSystem();
    fs.AcquireMemoryFileSystem();
    auto worker = [](int id)
    {
        // A path per worker means the threads share the file system but never a file.
        std::string path = "mem:/t" + std::to_string(id) + "/file";
        for (int round = 0; round < 50; ++round)
        {
            std::string text = "thread " + std::to_string(id) + " round " + std::to_string(round);
            {
                // The inner scope ends the writing accessor before the same path is opened for
                // reading.
                FileAccessor out;
                uint64_t count = 0;
                ASSERT_TRUE(out.Open(path.c_str(), kFileOpenWrite));
                ASSERT_TRUE(out.Write(text.size(), text.data(), &count));
            }
            FileAccessor in;
            ASSERT_TRUE(in.Open(path.c_str(), kFileOpenRead));
            std::string back(size_t(in.Size()), '\0');
            uint64_t count = 0;
            ASSERT_TRUE(in.Read(back.size(), back.data(), &count));
            ASSERT_EQ(text, back);
        }
    };
    std::thread a(worker, 1), b(worker, 2), c(worker, 3);
    a.join();
    b.join();
    c.join();
    dynamic_array<FileListEntry> listing;
    ASSERT_TRUE(fs.Enumerate("mem:/", listing, true, 0));
    // One entry per worker: the 50 rounds rewrite a file, they do not add more.
    EXPECT_EQ(3u, listing.size());
    fs.ReleaseMemoryFileSystem();
}
