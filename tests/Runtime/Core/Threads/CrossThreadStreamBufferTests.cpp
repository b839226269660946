/*
 * Drives a stream buffer through its ring, growing, read-only and block modes and compares bytes,
 * positions and waits with worked-out values. In the ring tests written records become readable on
 * SubmitData, and their space becomes writable again on ReleaseReadData; positions are 32-bit
 * counters that run on past the ring size, not offsets into it. Tests that need a blocked side
 * count waits through callbacks and poll that count before they act, so no timing is assumed. The
 * block-mode test plays the owner of the memory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"

namespace
{
const uint32_t kRingSize = 64 * 1024;

// Byte i of a record is (index * 7 + i) modulo 256: record 3 starts 21, 22, 23. Neighbouring
// records differ in every byte, so a stale or shifted record shows up; the pattern comes back
// after 256 records.
void FillRecord(uint8_t* record, uint32_t size, uint32_t index)
{
    for (uint32_t i = 0; i < size; ++i)
        record[i] = static_cast<uint8_t>(index * 7 + i);
}

bool RecordMatches(const uint8_t* record, uint32_t size, uint32_t index)
{
    for (uint32_t i = 0; i < size; ++i)
        if (record[i] != static_cast<uint8_t>(index * 7 + i))
            return false;
    return true;
}

// Streams `count` records of `size` bytes from a producer thread to this thread and checks every record,
// that it never straddles the ring end, and that both sides end at the same stream position.
void RunRecords(CrossThreadStreamBuffer& stream, uint32_t count, uint32_t size)
{
    uint32_t start = stream.GetWritePosition();
    std::thread producer(
        [&]
        {
            std::vector<uint8_t> record(size);
            for (uint32_t i = 0; i < count; ++i)
            {
                FillRecord(record.data(), size, i);
                stream.WriteData(record.data(), size);
                // Records are handed over sixteen at a time. 1000 = 62 * 16 + 8, so without the
                // SubmitData after the loop nothing here would hand over the last eight.
                if (i % 16 == 15)
                    stream.SubmitData();
            }
            stream.SubmitData();
        });
    const uint8_t* begin = static_cast<const uint8_t*>(stream.GetReadBuffer());
    uint32_t bad = 0;
    uint32_t straddling = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* record = static_cast<const uint8_t*>(stream.GetReadDataPointer(size));
        ASSERT_NE(record, nullptr);
        bad += !RecordMatches(record, size, i);
        straddling += record + size > begin + stream.GetBufferSize();
        if (i % 8 == 7)
            stream.ReleaseReadData();
    }
    // 300 records leave four unreleased by the loop (37 * 8 = 296); they must be given back before
    // the published positions can agree.
    stream.ReleaseReadData();
    producer.join();
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(straddling, 0u);
    EXPECT_EQ(stream.GetReadPosition(), stream.GetWritePosition());
    EXPECT_EQ(stream.GetPublishedWritePosition(), stream.GetPublishedReadPosition());
    // At least, not exactly: the bytes skipped at the ring's tail count too. In the 64 KiB run 655
    // records end at 65,500, the next starts at 65,536, and the stream ends at 100,036. Unsigned
    // subtraction keeps the distance right when the position passes zero.
    EXPECT_GE(stream.GetWritePosition() - start, count * ((size + 3) & ~3u));
}

TEST(CrossThreadStream, RingCarriesThousandRecordsBetweenThreads)
{
    CrossThreadStreamBuffer stream(CrossThreadStreamBuffer::kModeRing, kRingSize, kMemUtility);
    RunRecords(stream, 1000, 100);
}

TEST(CrossThreadStream, PositionsStayRightAcrossTheThirtyTwoBitWrap)
{
    // The first start wraps after about ten records, the second at the first record, the third
    // after about three rounds of the ring. None is a multiple of four.
    const uint32_t starts[] = {0xFFFFFFFFu - 1000u, 0xFFFFFFFFu, 0xFFFFFFFFu - 3u * 4096u + 7u};
    for (uint32_t start : starts)
    {
        CrossThreadStreamBuffer stream(CrossThreadStreamBuffer::kModeRing, 4096, kMemUtility);
        stream.SetStreamPosition(start);
        RunRecords(stream, 300, 100);
        // Wrapped past zero: the positions are small again and still agree.
        EXPECT_LT(stream.GetWritePosition(), 40000u) << start;
    }
}

TEST(CrossThreadStream, RecordThatDoesNotFitTheTailRestartsAtZeroForBothSides)
{
    CrossThreadStreamBuffer stream(CrossThreadStreamBuffer::kModeRing, 256, kMemUtility);
    uint8_t* buffer = static_cast<uint8_t*>(stream.GetWriteBuffer());
    uint8_t data[200] = {};
    stream.WriteData(data, 200);
    stream.SubmitData();
    EXPECT_NE(stream.GetReadDataPointer(200), nullptr);
    // Writer and reader share one thread here, so the space must be free before the next write; a
    // wait for it would never end.
    stream.ReleaseReadData();

    FillRecord(data, 100, 3);
    // Only 56 bytes are left after the first 200, so the write position jumps from 200 to 256 and
    // the record gets the buffer's start. The pointer form reserves without copying; the bytes
    // must be in place before SubmitData.
    EXPECT_EQ(stream.GetWriteDataPointer(100), buffer);
    memcpy(buffer, data, 100);
    stream.SubmitData();
    const uint8_t* record = static_cast<const uint8_t*>(stream.GetReadDataPointer(100));
    EXPECT_EQ(record, buffer);
    EXPECT_TRUE(RecordMatches(record, 100, 3));
    EXPECT_EQ(stream.GetWritePosition(), 256u + 100u);
    EXPECT_EQ(stream.GetReadPosition(), 256u + 100u);
}

// Counts how often each side began to wait. Atomic because the waiting thread adds while the test
// thread polls.
struct WaitWatch
{
    std::atomic<int> producerWaits{0};
    std::atomic<int> consumerWaits{0};
};

void ProducerWaits(void* userData, bool waiting)
{
    if (waiting)
        static_cast<WaitWatch*>(userData)->producerWaits.fetch_add(1);
}

void ConsumerWaits(void* userData, bool waiting)
{
    if (waiting)
        static_cast<WaitWatch*>(userData)->consumerWaits.fetch_add(1);
}

TEST(CrossThreadStream, FullRingBlocksTheProducerUntilReleaseReadData)
{
    WaitWatch watch;
    CrossThreadStreamBuffer stream(CrossThreadStreamBuffer::kModeRing, 256, kMemUtility);
    stream.SetCallbacks(ConsumerWaits, ProducerWaits, nullptr, &watch);
    uint8_t data[128] = {};
    stream.WriteData(data, 128);
    stream.WriteData(data, 128);
    stream.SubmitData();

    std::atomic<bool> done{false};
    std::thread producer(
        [&]
        {
            stream.WriteData(data, 64);
            stream.SubmitData();
            done = true;
        });
    // Once the count is nonzero the producer is held up inside WriteData, so done must still be
    // false: nothing has been released yet.
    while (watch.producerWaits.load() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(done.load());
    ASSERT_NE(stream.GetReadDataPointer(128), nullptr);
    stream.ReleaseReadData();
    producer.join();
    EXPECT_TRUE(done.load());
    ASSERT_NE(stream.GetReadDataPointer(128), nullptr);
    ASSERT_NE(stream.GetReadDataPointer(64), nullptr);
    EXPECT_EQ(stream.GetReadPosition(), 256u + 64u);
}

TEST(CrossThreadStream, EmptyRingBlocksTheConsumerUntilSubmitData)
{
    WaitWatch watch;
    CrossThreadStreamBuffer stream(CrossThreadStreamBuffer::kModeRing, 256, kMemUtility);
    stream.SetCallbacks(ConsumerWaits, ProducerWaits, nullptr, &watch);
    std::atomic<uint32_t> received{0};
    std::thread consumer(
        [&]
        {
            uint32_t value = 0;
            stream.ReadValueType(value);
            stream.ReleaseReadData();
            received = value;
        });
    while (watch.consumerWaits.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(received.load(), 0u);
    stream.WriteValueType<uint32_t>(77);
    stream.SubmitData();
    consumer.join();
    EXPECT_EQ(received.load(), 77u);
}

// A ring's batched publication holds records back until a batch has
// gathered on its side; the single-thread modes publish every time.
TEST(CrossThreadStream, BatchedPublicationsWaitForABatchOnARingOnly)
{
    const uint32_t batch = CrossThreadStreamBuffer::kPublishBatch;
    struct Case
    {
        int mode;
        uint32_t recordSize;
        uint32_t records;
        bool published;
    };
    // batch / 4 - 1 four-byte records stay four bytes short of a batch, one more reaches it, and a
    // single record of batch + 4 bytes passes it at once. The growing buffer publishes even one
    // small record.
    for (const Case& c : {Case{CrossThreadStreamBuffer::kModeRing, 4, 1, false},
                          Case{CrossThreadStreamBuffer::kModeRing, 4, batch / 4 - 1, false},
                          Case{CrossThreadStreamBuffer::kModeRing, 4, batch / 4, true},
                          Case{CrossThreadStreamBuffer::kModeRing, batch + 4, 1, true},
                          Case{CrossThreadStreamBuffer::kModeGrowing, 4, 1, true}})
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.records << " x " << c.recordSize);
        CrossThreadStreamBuffer stream(c.mode, c.mode == CrossThreadStreamBuffer::kModeRing ? kRingSize : 0,
                                       kMemUtility);
        stream.SetStreamPosition(0xFFFFFF00u);
        for (uint32_t i = 0; i < c.records; ++i)
        {
            ASSERT_NE(stream.GetWriteDataPointer(c.recordSize), nullptr);
            stream.SubmitDataBatched();
        }
        EXPECT_EQ(stream.GetPublishedWritePosition(), c.published ? stream.GetWritePosition() : 0xFFFFFF00u);
        if (!c.published)
        {
            // Needed for the reads below too: on a single thread, waiting for records still held
            // back would never end.
            stream.SubmitData();
            EXPECT_EQ(stream.GetPublishedWritePosition(), stream.GetWritePosition()) << "SubmitData publishes all";
        }
        // The reader gives space back the same way.
        for (uint32_t i = 0; i < c.records; ++i)
        {
            ASSERT_NE(stream.GetReadDataPointer(c.recordSize), nullptr);
            stream.ReleaseReadDataBatched();
        }
        EXPECT_EQ(stream.GetPublishedReadPosition(), c.published ? stream.GetReadPosition() : 0xFFFFFF00u);
    }
}

// A side that went to sleep is handed the record at once, however small.
TEST(CrossThreadStream, BatchedPublicationsWakeASleepingSide)
{
    WaitWatch watch;
    CrossThreadStreamBuffer stream(CrossThreadStreamBuffer::kModeRing, 256, kMemUtility);
    stream.SetCallbacks(ConsumerWaits, ProducerWaits, nullptr, &watch);
    std::atomic<uint32_t> received{0};
    std::thread consumer(
        [&]
        {
            uint32_t value = 0;
            stream.ReadValueType(value);
            received = value;
            // Fills the ring back: the producer sleeps on the next record
            // until this side gives one back.
            while (watch.producerWaits.load() == 0)
                std::this_thread::yield();
            stream.ReadValueType(value);
            stream.ReleaseReadDataBatched();
        });
    while (watch.consumerWaits.load() == 0)
        std::this_thread::yield();
    stream.WriteValueType<uint32_t>(77);
    stream.SubmitDataBatched();
    // Ends only if the batched call handed the single record to the sleeping consumer; 77 is
    // nonzero, so zero means not received.
    while (received.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(received.load(), 77u);
    // The consumer has not released the 77, so 63 values fit and the 64th needs those first four
    // bytes again: the producer sleeps here until the consumer, seeing that wait, reads on and
    // releases.
    for (uint32_t i = 0; i < 256 / 4; ++i)
        stream.WriteValueType<uint32_t>(i);
    stream.SubmitData();
    consumer.join();
    EXPECT_GE(watch.producerWaits.load(), 1);
    EXPECT_EQ(stream.GetWritePosition(), 4u + 256u);
}

TEST(CrossThreadStream, StreamingDataLargerThanTheRingArrivesIntact)
{
    const uint32_t kSize = 1024 * 1024;
    const uint32_t kChunk = 4096;
    std::vector<uint8_t> source(kSize);
    // The i >> 11 term changes the pattern every 2048 bytes. Bytes 64 KiB apart, one ring length,
    // differ by 32, so data left from the previous round is noticed.
    for (uint32_t i = 0; i < kSize; ++i)
        source[i] = static_cast<uint8_t>(i * 31 + (i >> 11));
    std::vector<uint8_t> target(kSize, 0);
    CrossThreadStreamBuffer stream(CrossThreadStreamBuffer::kModeRing, kRingSize, kMemUtility);
    std::thread producer([&] { stream.WriteStreamingData(source.data(), kSize, 16, kChunk); });
    EXPECT_TRUE(stream.ReadStreamingData(target.data(), kSize, 16, kChunk));
    producer.join();
    EXPECT_TRUE(source == target);
    EXPECT_EQ(stream.GetReadPosition(), stream.GetWritePosition());
}

TEST(CrossThreadStream, EndHelpersMatchWhatIsWritten)
{
    struct Case
    {
        uint32_t position, size, alignment, aligned;
    };
    // In the second row the start moves from 4 to 16 and the end goes on to 32; in the fourth the
    // start stays at 6 and one byte takes four, giving 10.
    const Case cases[] = {{0, 10, 4, 12}, {4, 10, 16, 32}, {16, 16, 16, 32}, {6, 1, 1, 10}, {8, 0, 8, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(CrossThreadStreamBuffer::AlignedEnd(c.position, c.size, c.alignment), c.aligned) << c.position;

    CrossThreadStreamBuffer stream(CrossThreadStreamBuffer::kModeGrowing, 0, kMemUtility);
    std::vector<uint8_t> data(10000, 1);
    stream.WriteValueType<uint32_t>(5);
    uint32_t expected = CrossThreadStreamBuffer::StreamingDataEnd(stream.GetWriteOffset(), 10000, 16, 4096);
    stream.WriteStreamingData(data.data(), 10000, 16, 4096);
    EXPECT_EQ(stream.GetWriteOffset(), expected);
    EXPECT_EQ(CrossThreadStreamBuffer::StreamingDataEnd(0, 0, 4, 4096), 4u);
}

TEST(CrossThreadStream, GrowingBufferGrowsByGranularityOrByTheRecord)
{
    CrossThreadStreamBuffer stream(CrossThreadStreamBuffer::kModeGrowing, 0, kMemUtility);
    uint8_t small[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    stream.WriteData(small, 10);
    EXPECT_EQ(stream.GetBufferSize(), 8192u);
    EXPECT_EQ(stream.GetRecordedSize(), 12u);
    std::vector<uint8_t> big(20000, 9);
    // The record ends at 20,012, beyond 8192 + 8192, so the buffer grows by the record's 20,000
    // bytes instead of by another 8192.
    stream.WriteData(big.data(), 20000);
    EXPECT_EQ(stream.GetBufferSize(), 8192u + 20000u);
    EXPECT_EQ(stream.GetRecordedSize(), 20012u);

    // The recording reads back on the same thread once submitted.
    stream.SubmitData();
    uint8_t back[10] = {};
    EXPECT_TRUE(stream.ReadData(back, 10));
    EXPECT_EQ(memcmp(back, small, 10), 0);
    const uint8_t* rest = static_cast<const uint8_t*>(stream.GetReadDataPointer(20000));
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest[19999], 9);
}

int g_StreamErrors = 0;
bool CountErrors(LogType type, const char*, va_list)
{
    g_StreamErrors += type == kLogTypeError;
    return true;
}

TEST(CrossThreadStream, ReadOnlyViewReadsEverythingAndLeavesTheMemoryAlone)
{
    uint8_t memory[100];
    for (int i = 0; i < 100; ++i)
        memory[i] = static_cast<uint8_t>(i);
    CrossThreadStreamBuffer stream;
    stream.CreateReadOnly(memory, 100);
    uint8_t copy[100] = {};
    EXPECT_TRUE(stream.ReadData(copy, 100));
    EXPECT_EQ(memcmp(copy, memory, 100), 0);

    // Nothing else will ever write: a read past the end fails instead of waiting for ever.
    g_StreamErrors = 0;
    AddLogListener(&CountErrors);
    EXPECT_FALSE(stream.ReadData(copy, 4));
    CleanupLogListeners();
    EXPECT_EQ(g_StreamErrors, 1);

    stream.Destroy();
    // The array belongs to the test: Destroy drops the stream's pointer to it but leaves the bytes
    // as they were.
    EXPECT_EQ(memory[99], 99);
    EXPECT_EQ(stream.GetMode(), CrossThreadStreamBuffer::kModeReadOnly);
    EXPECT_EQ(stream.GetReadBuffer(), nullptr);
}

// Stands for the code that owns the blocks: next counts those handed out, released keeps the
// returned addresses in order. The stream holds raw pointers into blocks, so the vectors must not
// be resized meanwhile.
struct BlockOwner
{
    std::vector<std::vector<uint8_t>> blocks;
    size_t next = 0;
    std::vector<void*> released;
};

void RequestBlock(BlockStreamBuffer* stream, uint32_t* writeOffset, uint32_t* neededEnd)
{
    BlockOwner* owner = static_cast<BlockOwner*>(stream->GetBlockUserData());
    std::vector<uint8_t>& block = owner->blocks[owner->next++];
    // The record's size has to be taken before the offsets are overwritten. For the fourth record,
    // offsets 60 and 80 become 0 and 20 in the new block.
    uint32_t recordSize = *neededEnd - *writeOffset;
    stream->SetWriteBlock(block.data(), static_cast<uint32_t>(block.size()), 0);
    *writeOffset = 0;
    *neededEnd = recordSize;
}

void ReleaseBlock(void* userData, void* block, uint32_t)
{
    static_cast<BlockOwner*>(userData)->released.push_back(block);
}

TEST(CrossThreadStream, BlockModeSwitchesBlocksAndReleasesEachOnce)
{
    BlockOwner owner;
    owner.blocks.assign(3, std::vector<uint8_t>(64, 0));
    BlockStreamBuffer stream;
    stream.Create(CrossThreadStreamBuffer::kModeBlocks, 0, kMemUtility);
    stream.SetBlockCallbacks(RequestBlock, ReleaseBlock, &owner);

    // The first record asks for a block, the fourth does not fit and moves to the second block.
    for (uint32_t i = 0; i < 4; ++i)
    {
        // Reserves the value and the text together, so both land in one block: three records end
        // at 60, and a fourth would need 80 of the 64 bytes.
        stream.BeginWrite(20);
        EXPECT_FALSE(stream.IsReservationClosed());
        stream.WriteValueType<uint32_t>(100 + i);
        stream.WriteData("0123456789abcdef", 16);
        stream.EndWrite();
        EXPECT_TRUE(stream.IsReservationClosed());
    }
    stream.SubmitData();
    EXPECT_EQ(owner.next, 2u);
    EXPECT_EQ(stream.GetWriteBuffer(), owner.blocks[1].data());

    // The last argument is the number of bytes written, 3 * 20. There is no earlier block, so
    // nothing is released yet.
    stream.SetReadBlock(owner.blocks[0].data(), 0, 64, 60);
    EXPECT_TRUE(owner.released.empty());
    uint32_t value = 0;
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(stream.ReadValueType(value));
        EXPECT_EQ(value, 100 + i);
        EXPECT_NE(stream.GetReadDataPointer(16), nullptr);
    }
    // Moving to another block is what gives the previous one back; the empty third block below
    // serves only to release the second.
    stream.SetReadBlock(owner.blocks[1].data(), 0, 64, 20);
    ASSERT_EQ(owner.released.size(), 1u);
    EXPECT_EQ(owner.released[0], owner.blocks[0].data());
    EXPECT_TRUE(stream.ReadValueType(value));
    EXPECT_EQ(value, 103u);
    stream.SetReadBlock(owner.blocks[2].data(), 0, 64, 0);
    ASSERT_EQ(owner.released.size(), 2u);
    EXPECT_EQ(owner.released[1], owner.blocks[1].data());
    stream.Destroy();
    // Destroy does not hand back the block being read, so the count stays at two.
    EXPECT_EQ(owner.released.size(), 2u);
}
} // namespace
