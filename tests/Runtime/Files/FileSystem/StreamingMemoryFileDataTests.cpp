/*
 * Drives a block-based byte stream from a writing and a reading thread, covering the limit on held
 * blocks and the waits on both sides. A writer appends until the limit is reached and then waits,
 * a reader waits for bytes not yet written, and ReleaseBefore gives blocks back so the writer can
 * go on. FinishWriting and SetBlocking(false) are the two ways shown to end a wait for data that
 * will not come. Threads are lined up by watching the stream's size, not by sleeping.
 */
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/FileSystem/StreamingMemoryFileData.h"

namespace
{
const uint64_t kBlock = StreamingMemoryFileData::kBlockSize;

uint8_t PatternByte(uint64_t i)
{
    // The product alone repeats every 256 bytes; the shifted term changes every 512, so data
    // displaced by such a distance is still noticed. Byte 0 gives 0 and byte 512 gives 1.
    return uint8_t((i * 131u + (i >> 9)) & 0xFF);
}

template<class F>
void SpinUntil(F condition)
{
    while (!condition())
        std::this_thread::yield();
}

struct StreamingFixture : ::testing::Test
{
    // The object is given up through Release in TearDown and not deleted, so a test has to join
    // its threads before it returns.
    void SetUp() override { data = ORVEX_NEW(StreamingMemoryFileData, kMemFile, kMemFile); }
    void TearDown() override { data->Release(); }
    StreamingMemoryFileData* data = nullptr;
};
} // namespace

using StreamingMemoryFileThreads = StreamingFixture;

TEST_F(StreamingMemoryFileThreads, EveryByteArrivesInOrderThroughABoundedBuffer)
{
    // Far more than the four blocks a bounded stream holds, so the producer cannot finish unless
    // the consumer keeps releasing.
    const uint64_t total = 10 * kBlock + 12345;
    data->SetUnbounded(false);
    std::thread producer(
        [&]
        {
            std::vector<uint8_t> chunk;
            uint64_t written = 0;
            uint64_t step = 1000;
            while (written < total)
            {
                uint64_t n = std::min(step, total - written);
                chunk.resize(n);
                for (uint64_t i = 0; i < n; ++i)
                    chunk[i] = PatternByte(written + i);
                // The offset stays 0 while the data still arrives in sequence: writes append,
                // whatever position is passed.
                ASSERT_EQ(n, data->WriteAt(0, n, chunk.data()));
                written += n;
                // Varies the chunk size so that writes meet block borders at different places:
                // 1000, 3001, 9004, 27013, 31040. The added one keeps the step from becoming zero,
                // which would stall the loop.
                step = step * 3 % 50000 + 1;
            }
            data->FinishWriting();
        });

    std::vector<uint8_t> buffer(7000);
    uint64_t consumed = 0;
    while (consumed < total)
    {
        uint64_t n = data->ReadAt(consumed, buffer.size(), buffer.data());
        // A read may bring less than the buffer holds, but zero here would mean the stream ended
        // early and the loop would never advance.
        ASSERT_GT(n, 0u);
        for (uint64_t i = 0; i < n; ++i)
            ASSERT_EQ(PatternByte(consumed + i), buffer[i]) << consumed + i;
        consumed += n;
        // Without this the producer would wait for a free block while the consumer waits for data
        // that cannot be written.
        data->ReleaseBefore(consumed);
    }
    producer.join();
    EXPECT_EQ(total, consumed);
    EXPECT_LE(data->AllocatedBlocks(), 4u);
    // Once writing is finished, a read past the end returns at once.
    EXPECT_EQ(0u, data->ReadAt(total, 10, buffer.data()));
}

TEST_F(StreamingMemoryFileThreads, ReleasedBytesReadAsNothing)
{
    std::vector<uint8_t> bytes(2 * kBlock, 7);
    ASSERT_EQ(bytes.size(), data->WriteAt(0, bytes.size(), bytes.data()));
    data->ReleaseBefore(kBlock - 1); // not past the first block: nothing released
    EXPECT_EQ(1u, data->ReadAt(0, 1, bytes.data()));
    // Release works in whole blocks, and a released position then reads as zero bytes instead of
    // waiting.
    data->ReleaseBefore(kBlock);
    EXPECT_EQ(0u, data->ReadAt(0, 10, bytes.data()));
    EXPECT_EQ(10u, data->ReadAt(kBlock, 10, bytes.data()));
    // Size counts what was written, so releasing does not reduce it.
    EXPECT_EQ(2 * kBlock, data->Size());
}

TEST_F(StreamingMemoryFileThreads, BlockLimitMakesTheWriterWaitForAReleasedBlock)
{
    data->SetUnbounded(false);
    std::vector<uint8_t> bytes(5 * kBlock, 1);
    std::atomic<uint64_t> written{0};
    std::thread writer([&] { written = data->WriteAt(0, bytes.size(), bytes.data()); });
    // The size grows while WriteAt is still running, so four full blocks mean the writer has
    // reached the limit. The variable "written" is stored after WriteAt returns, and its zero
    // shows that the call has not.
    SpinUntil([&] { return data->Size() == 4 * kBlock; });
    EXPECT_EQ(4u, data->AllocatedBlocks());
    EXPECT_EQ(0u, written.load()); // the fifth block needs a free one
    data->ReleaseBefore(kBlock);
    writer.join();
    EXPECT_EQ(5 * kBlock, written.load());
    // The fifth block took the place of the released one.
    EXPECT_EQ(4u, data->AllocatedBlocks());
    EXPECT_EQ(5 * kBlock, data->Size());
}

TEST_F(StreamingMemoryFileThreads, NonBlockingWakesTheReaderAndTheWriter)
{
    std::vector<uint8_t> buffer(100);
    std::atomic<int> readerDone{0};
    std::thread reader(
        [&]
        {
            // Far beyond anything the writer below appends.
            EXPECT_EQ(0u, data->ReadAt(10 * kBlock, buffer.size(), buffer.data()));
            // Reached once blocking is switched off: the position asked for lies at ten blocks,
            // and at most five are ever offered.
            readerDone = 1;
        });

    data->SetUnbounded(false);
    std::vector<uint8_t> bytes(5 * kBlock, 2);
    std::atomic<uint64_t> written{0};
    std::atomic<bool> writerDone{false};
    std::thread writer(
        [&]
        {
            written = data->WriteAt(0, bytes.size(), bytes.data());
            writerDone = true;
        });
    SpinUntil([&] { return data->Size() == 4 * kBlock; });
    data->SetBlocking(false);
    writer.join();
    // An interrupted write reports the part that was stored, here four of five blocks, so a caller
    // has to compare the count with what it asked for.
    EXPECT_EQ(4 * kBlock, written.load());
    reader.join();
    EXPECT_EQ(1, readerDone.load());
}
