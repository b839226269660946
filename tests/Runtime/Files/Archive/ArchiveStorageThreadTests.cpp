/*
 * Starts several threads that read different ranges of one compressed block through a single
 * reader, then checks their bytes and the reader's decode count.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/Runtime/Files/FileSystem/FilesTestSupport.h"

using namespace archivetest;

namespace
{
class ArchiveReaderThread : public filestest::FileSystemFixture
{
};
} // namespace

// Threads that ask for one LZ4 block at once share its single decoding.
TEST_F(ArchiveReaderThread, ConcurrentReadersOfOneBlockDecodeItOnce)
{
    std::vector<uint8_t> data = PatternBytes(131072);
    std::string path = Path("shared.orvex");
    // The chunk size equals the data size, so the archive has exactly one block.
    ASSERT_TRUE(WriteArchive(path, data, 2, 131072, {{"n", 0, 131072}}));
    ReaderHolder reader;
    ASSERT_EQ(reader->OpenArchive(path.c_str(), 0), 0);
    const int kThreads = 6;
    std::atomic<int> ready{0};
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Holds the threads until all six have started, so that their reads are likely to
            // overlap.
            while (ready.load() < kThreads)
                std::this_thread::yield();
            std::vector<uint8_t> out(1000);
            uint64_t got = 0;
            // The last range is 100000 to 101000, still inside the block.
            uint64_t offset = uint64_t(t) * 20000;
            if (reader->Read(offset, out.size(), out.data(), &got) && got == out.size() &&
                std::equal(out.begin(), out.end(), data.begin() + long(offset)))
                good.fetch_add(1);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), kThreads);
    EXPECT_EQ(reader->GetDecodeCount(), 1u);
    reader->CloseFile();
}
