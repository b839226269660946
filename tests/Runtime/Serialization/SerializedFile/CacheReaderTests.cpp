/*
 * Runs BufferedFileReader and BufferedFileWriter over backends that hand out content block by
 * block. A reader is bound to a backend and a range by InitRead, moved and read, and closed by
 * End, which returns the position and gives back the held block. A writer goes through InitWrite,
 * writes and CompleteWriting before its data is read. CountingBackend records which blocks and
 * direct reads a request causes, and PatternByte ties each byte to its position so that data from
 * a wrong offset shows up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/SerializedFile/CacheWriter.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Support/LogCapture.h"

namespace
{
// The quoted name has to match what CountingBackend::GetPathName returns.
const char kCorrupt[] = "The file 'counted' is corrupted! Remove it and launch orvex again!\n[Position out of bounds!]";

uint8_t PatternByte(size_t position)
{
    // The first term alone would repeat after 256 bytes, and a read from the wrong block could go
    // unnoticed. The second shifts the pattern per 256 bytes: position 0 gives 1, position 256
    // gives 14.
    return uint8_t(position * 7 + (position >> 8) * 13 + 1);
}

// A backend over a byte pattern that records which blocks were acquired and
// which direct reads were made.
class CountingBackend : public CacheReaderBase
{
public:
    CountingBackend(size_t length, size_t blockSize) : m_Bytes(length), m_BlockSize(blockSize)
    {
        for (size_t i = 0; i < length; ++i)
            m_Bytes[i] = PatternByte(i);
    }

    void ReadDirectAt(void* dst, size_t position, size_t size) override
    {
        directReads.emplace_back(position, size);
        // There is no clamping here, so the requested bytes must lie inside the content.
        std::memcpy(dst, m_Bytes.data() + position, size);
    }
    void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) override
    {
        acquired.push_back(block);
        ++held;
        // Both ends are clamped to the content. With 30000 bytes in blocks of 7168, block 4 runs
        // from 28672 to 30000, and block 5 would be empty with start and end equal.
        const size_t from = std::min(block * m_BlockSize, m_Bytes.size());
        const size_t to = std::min(from + m_BlockSize, m_Bytes.size());
        *start = m_Bytes.data() + from;
        *end = m_Bytes.data() + to;
    }
    void ReleaseBlock(size_t) override { --held; }
    size_t GetBlockSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return "counted"; }
    size_t GetLength() const override { return m_Bytes.size(); }

    std::vector<size_t> acquired;
    std::vector<std::pair<size_t, size_t>> directReads;
    // Acquired minus released blocks; it has to be back at 0 once a reader has ended.
    int held = 0;

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_BlockSize;
};

void ExpectPattern(const std::vector<uint8_t>& bytes, size_t position)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != PatternByte(position + i))
        {
            // Stops at the first wrong byte, so a shifted read gives one failure instead of
            // thousands.
            ADD_FAILURE() << "byte " << i << " of a read from " << position;
            return;
        }
}

TEST(CacheReader, ValueStraddlingTwoBlocksReadsBothAndKeepsTheSecondAcquired)
{
    CountingBackend backend(30000, 7168);
    BufferedFileReader reader;
    reader.InitRead(backend, 0, 30000);
    // Two bytes remain in block 0, which ends at 7168, and the other two come from block 1.
    reader.SetAbsolutePosition(7166);
    uint32_t value = 0;
    reader.ReadValue(value);
    uint32_t expected;
    const uint8_t bytes[4] = {PatternByte(7166), PatternByte(7167), PatternByte(7168), PatternByte(7169)};
    std::memcpy(&expected, bytes, 4);
    EXPECT_EQ(expected, value);
    EXPECT_EQ(7170u, reader.GetPosition());
    EXPECT_EQ(1u, backend.acquired.back());
    // One held block after a read that touched two means that block 0 was released on the way.
    EXPECT_EQ(1, backend.held);
    EXPECT_EQ(7170u, reader.End());
    EXPECT_EQ(0, backend.held);
}

TEST(CacheReader, LargeReadsGoThroughTheCacheUpToABoundaryThenWholeBlocksDirectly)
{
    struct Case
    {
        size_t position, size;
        std::vector<std::pair<size_t, size_t>> direct;
        std::vector<size_t> acquired;
    };
    // The cache serves the bytes up to the next block boundary, even when the read starts on one:
    // the third row takes all of block 1 that way, reads blocks 2 and 3 directly and ends by
    // acquiring block 4. Block 0 is listed there although the read begins in block 1. The fourth
    // row is 7163 cached bytes, three direct blocks and a tail of 1328.
    const Case cases[] = {
        // 7,068 cached, 7,168 direct, 5,764 cached from block 2.
        {100, 20000, {{7168, 7168}}, {0, 2}},
        {0, 7168, {}, {0}},
        {7168, 21504, {{14336, 14336}}, {0, 1, 4}},
        // Ends at the backend's end: the tail block is never read directly.
        {5, 29995, {{7168, 21504}}, {0, 4}},
        {7000, 300, {}, {0, 1}},
    };
    for (const Case& c : cases)
    {
        CountingBackend backend(30000, 7168);
        BufferedFileReader reader;
        reader.InitRead(backend, 0, 30000);
        reader.SetAbsolutePosition(c.position);
        std::vector<uint8_t> bytes(c.size);
        reader.ReadDirect(bytes.data(), bytes.size());
        ExpectPattern(bytes, c.position);
        EXPECT_EQ(c.direct, backend.directReads) << "read of " << c.size << " from " << c.position;
        EXPECT_EQ(c.acquired, backend.acquired) << "read of " << c.size << " from " << c.position;
        EXPECT_EQ(c.position + c.size, reader.End());
        EXPECT_FALSE(reader.HasFailed());
    }
}

TEST(CacheReader, ReadPastTheRangeLogsOnceThenYieldsZerosSilently)
{
    LogCapture log;
    CountingBackend backend(30000, 7168);
    BufferedFileReader reader;
    reader.InitRead(backend, 0, 100);
    // Four bytes from 97 end at 101, one past the range of 100, although the backend has plenty
    // more. The whole value becomes zero, not just the byte outside.
    reader.SetAbsolutePosition(97);
    uint32_t value = 0xFFFFFFFF;
    reader.ReadValue(value);
    EXPECT_EQ(0u, value);
    EXPECT_TRUE(reader.HasFailed());
    ASSERT_EQ(1u, log.Get().size());
    EXPECT_EQ(1, log.Count(kCorrupt));

    // Reads inside the range now give zeros too, without a message.
    reader.SetAbsolutePosition(0);
    // Filled with 0xAB so that zeros prove the failed reader wrote to the buffer and did not
    // merely leave it alone.
    std::vector<uint8_t> bytes(50, 0xAB);
    reader.ReadDirect(bytes.data(), bytes.size());
    reader.Read(bytes.data(), 8);
    EXPECT_EQ(std::vector<uint8_t>(50, 0), bytes);
    reader.End();
    EXPECT_EQ(1u, log.Get().size());
}

TEST(CacheReader, EveryBoundIsCheckedInEveryBlock)
{
    struct Case
    {
        const char* what;
        size_t rangeStart, rangeSize, seek, readSize;
        int messages;
    };
    // A range of 7200 ends 32 bytes into block 1, so the limit has to hold beyond the first block.
    // The second row ends at 30004, past both the range end at 30002 and the backend's end at
    // 30000, and gives one message for each.
    const Case cases[] = {
        {"past the range end in a later block", 0, 7200, 7196, 8, 1},
        {"past the range and the backend's end", 0, 30002, 29996, 8, 2},
        {"before the range start", 1000, 100, 996, 4, 1},
        {"exactly up to the range end", 0, 7200, 7196, 4, 0},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        CountingBackend backend(30000, 7168);
        BufferedFileReader reader;
        reader.InitRead(backend, c.rangeStart, c.rangeSize);
        // Seeking itself is checked: move inside the range and skip backwards
        // for the before-the-start case.
        if (c.seek < c.rangeStart)
        {
            // For the third row this moves back by 4, from 1000 to 996.
            reader.Skip(int64_t(c.seek) - int64_t(c.rangeStart));
        }
        else
            reader.SetAbsolutePosition(c.seek);
        uint8_t bytes[8];
        std::memset(bytes, 0xAB, sizeof(bytes));
        if (c.readSize == 8)
        {
            // The inline path must stop at the range end as well.
            uint64_t value = ~0ull;
            reader.ReadValue(value);
            std::memcpy(bytes, &value, 8);
        }
        else
            reader.Read(bytes, c.readSize);
        EXPECT_EQ(c.messages, log.Count("[Position out of bounds!]")) << c.what;
        EXPECT_EQ(c.messages != 0, reader.HasFailed()) << c.what;
        // A failed read leaves zeros even for bytes that were inside the bounds, such as those
        // from 7196 in the first row.
        const uint8_t expected = c.messages != 0 ? 0 : PatternByte(c.seek);
        EXPECT_EQ(expected, bytes[0]) << c.what;
    }
}

TEST(CacheReader, AlignAndSkipMoveTheAbsolutePosition)
{
    CountingBackend backend(30000, 7168);
    BufferedFileReader reader;
    reader.InitRead(backend, 0, 30000);
    // Positions round up to a multiple of four and stay if they are one already. 7167 moves
    // exactly onto the start of block 1.
    const std::pair<size_t, size_t> aligns[] = {{7170, 7172}, {7172, 7172}, {7169, 7172}, {7167, 7168}, {1, 4}};
    for (const auto& [from, to] : aligns)
    {
        reader.SetAbsolutePosition(from);
        reader.Align4();
        EXPECT_EQ(to, reader.GetPosition()) << "align from " << from;
    }

    reader.SetAbsolutePosition(10);
    reader.Skip(8000);
    EXPECT_EQ(8010u, reader.GetPosition());
    uint8_t byte = 0;
    reader.ReadValue(byte);
    EXPECT_EQ(PatternByte(8010), byte);
    // Reading one byte moved the position to 8011, so going back 8001 returns to 10, across the
    // block boundary.
    reader.Skip(-8001);
    EXPECT_EQ(10u, reader.GetPosition());
    reader.ReadValue(byte);
    EXPECT_EQ(PatternByte(10), byte);
    EXPECT_FALSE(reader.HasFailed());
}

TEST(CacheReader, ReadFileCacheCopiesAcrossBlocksAndReleasesEach)
{
    CountingBackend backend(30000, 7168);
    std::vector<uint8_t> bytes(15000);
    ReadFileCache(backend, bytes.data(), 7000, bytes.size());
    ExpectPattern(bytes, 7000);
    // The copy covers 7000 to 22000: 168 bytes of block 0, all of blocks 1 and 2, and 496 bytes of
    // block 3.
    EXPECT_EQ((std::vector<size_t>{0, 1, 2, 3}), backend.acquired);
    EXPECT_EQ(0, backend.held);
}

TEST(MemoryCacheReader, BlocksAreSlicesOfTheArray)
{
    dynamic_array<uint8_t> data;
    data.resize_initialized(600);
    MemoryCacheReader backend(data);
    // 600 bytes make two full blocks of 256 and one of 88. A block past the end is not an error
    // but comes back empty, and for that one just the length is checked.
    const struct
    {
        size_t block, offset, size;
    } cases[] = {{0, 0, 256}, {1, 256, 256}, {2, 512, 88}, {3, 768, 0}};
    for (const auto& c : cases)
    {
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        backend.AcquireBlock(c.block, &start, &end);
        if (c.size != 0)
        {
            EXPECT_EQ(data.data() + c.offset, start);
        }
        EXPECT_EQ(c.size, size_t(end - start)) << "block " << c.block;
        backend.ReleaseBlock(c.block);
    }
    EXPECT_EQ(0, backend.GetLockCount());
    EXPECT_EQ(data.data(), backend.GetAddressOfMemory());
    EXPECT_STREQ("MemoryStream", backend.GetPathName());
}

TEST(MemoryCacheWriter, HoldsWholeBlocksUntilCompletionThenTheWrittenSize)
{
    dynamic_array<uint8_t> data;
    MemoryCacheWriter backend(data);
    BufferedFileWriter writer;
    writer.InitWrite(backend);
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = PatternByte(i);
    writer.Write(bytes.data(), bytes.size());
    // Storage grows by whole 256-byte blocks, so until completion the array is longer than what
    // was written. CompleteWriting cuts it to 300 and gives up the spare capacity.
    EXPECT_EQ(512u, data.size());
    EXPECT_EQ(300u, writer.GetPosition());
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(300u, data.size());
    EXPECT_EQ(300u, data.capacity());
    EXPECT_EQ(0, backend.GetLockCount());
    EXPECT_EQ(0, std::memcmp(bytes.data(), data.data(), bytes.size()));
}

TEST(MemoryCacheWriter, ValuesAndPaddingReadBackThroughTheMemoryReader)
{
    dynamic_array<uint8_t> data;
    MemoryCacheWriter backend(data);
    BufferedFileWriter writer;
    writer.InitWrite(backend);
    // 85 rounds of a byte, padding and a 64-bit value: values end exactly on
    // block ends and straddle them.
    for (uint32_t i = 0; i < 85; ++i)
    {
        writer.WriteValue(uint8_t(i));
        writer.Align4();
        // The factor repeats the round number in all eight bytes. Each round takes 1 + 3 + 8 = 12
        // bytes: round 42 has its value at 508 to 516, across a block end, and round 63 ends
        // exactly at 768.
        writer.WriteValue(uint64_t(i) * 0x0101010101010101ull);
    }
    const size_t written = writer.GetPosition();
    EXPECT_EQ(85u * 12, written);
    ASSERT_TRUE(writer.CompleteWriting());

    MemoryCacheReader source(data);
    BufferedFileReader reader;
    reader.InitRead(source, 0, data.size());
    for (uint32_t i = 0; i < 85; ++i)
    {
        uint8_t byte = 0xFF;
        uint8_t padding[3] = {1, 1, 1};
        uint64_t value = 0;
        reader.ReadValue(byte);
        // The padding is read as data instead of being skipped with Align4, to show that zeros
        // were written. The ones put there beforehand would remain otherwise.
        reader.Read(padding, 3);
        reader.ReadValue(value);
        EXPECT_EQ(i, byte);
        EXPECT_EQ(0, padding[0] | padding[1] | padding[2]);
        EXPECT_EQ(uint64_t(i) * 0x0101010101010101ull, value);
    }
    EXPECT_EQ(written, reader.End());
    EXPECT_FALSE(reader.HasFailed());
    EXPECT_EQ(0, source.GetLockCount());
}

TEST(BlockMemoryCacheWriter, KeepsTheBlocksOfTheSizeAndReadsBackThroughTheBlockReader)
{
    const size_t sizes[] = {600, 512, 0, 5000};
    for (size_t size : sizes)
    {
        BlockMemoryCacheWriter backend(kMemTempAlloc);
        BufferedFileWriter writer;
        writer.InitWrite(backend);
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = PatternByte(i);
        writer.WriteBlock(bytes.data(), size);
        ASSERT_TRUE(writer.CompleteWriting());
        // There is one block more than the full ones: 600 gives 3, 5000 gives 20 and 0 gives 1.
        // For 512 the third block holds no content, so the file length, not the block count, tells
        // where the data ends.
        EXPECT_EQ(size / 256 + 1, backend.GetBlockCount()) << size;
        EXPECT_EQ(size, backend.GetFileLength());

        BlockMemoryCacheReader source(backend.GetBlocks(), backend.GetFileLength(), 256);
        BufferedFileReader reader;
        reader.InitRead(source, 0, size);
        std::vector<uint8_t> back(size);
        reader.ReadDirect(back.data(), size);
        EXPECT_EQ(bytes, back) << size;
        EXPECT_EQ(size, reader.End());
        EXPECT_FALSE(reader.HasFailed());
    }
}

TEST(CacheBackends, WholeContentMemoryIsRefusedWhereBlocksAreSeparate)
{
    LogCapture log;
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    // A null block is enough here, as the test asks for addresses and a name but reads no content.
    uint8_t* blocks[1] = {nullptr};
    BlockMemoryCacheReader reader(blocks, 0, 256);
    // Separate blocks have no single address for the whole content, so both backends answer null
    // and log one message each.
    EXPECT_EQ(nullptr, writer.GetAddressOfMemory());
    EXPECT_EQ(nullptr, reader.GetAddressOfMemory());
    EXPECT_STREQ("none", reader.GetPathName());
    ASSERT_EQ(2u, log.Get().size());
    EXPECT_EQ(1, log.Count("GetAddressOfMemory called on CacheWriterBase which does not support it"));
    EXPECT_EQ(1, log.Count("GetAddressOfMemory called on CacheReaderBase which does not support it"));
}
} // namespace

namespace
{
// What one read at an absolute position left: the value's bytes, the
// position, the failure and the messages so far.
struct ReadAtResult
{
    // Values of one, four and eight bytes all fit in here, which lets one result type serve each
    // read size.
    uint64_t value;
    size_t position;
    bool failed;
    int messages;
    bool operator==(const ReadAtResult& other) const
    {
        return value == other.value && position == other.position && failed == other.failed &&
               messages == other.messages;
    }
};

// Reads `sizes[i]` bytes at `positions[i]` in turn, by a seek and a read or
// in one call.
std::vector<ReadAtResult> ReadAtEach(const std::vector<size_t>& positions, const std::vector<int>& sizes,
                                     size_t rangeStart, size_t rangeSize, bool inOneCall)
{
    // Each run gets a fresh capture, so message counts start at zero and the results of the two
    // ways can be compared directly.
    LogCapture log;
    // Blocks of 64 bytes let short reads at small positions cross block boundaries.
    CountingBackend backend(300, 64);
    BufferedFileReader reader;
    reader.InitRead(backend, rangeStart, rangeSize);
    std::vector<ReadAtResult> results;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        uint64_t value = 0;
        uint32_t four = 0;
        uint8_t one = 0;
        if (!inOneCall)
            reader.SetAbsolutePosition(positions[i]);
        if (sizes[i] == 8)
            inOneCall ? reader.ReadValueAt(positions[i], value) : reader.ReadValue(value);
        else if (sizes[i] == 4)
            inOneCall ? reader.ReadValueAt(positions[i], four) : reader.ReadValue(four);
        else
            inOneCall ? reader.ReadValueAt(positions[i], one) : reader.ReadValue(one);
        // Just one of the three variables was read into and the others are still 0, so the sum is
        // the value that was read.
        value += four + one;
        results.push_back({value, reader.GetPosition(), reader.HasFailed(), log.Count("[Position out of bounds!]")});
    }
    return results;
}
} // namespace

TEST(CacheReader, ReadingAtAPositionIsASeekThenARead)
{
    struct Case
    {
        const char* what;
        size_t rangeStart, rangeSize;
        std::vector<size_t> positions;
        std::vector<int> sizes;
    };
    // The rows aim at the edges: 8 bytes from 60 cross the block end at 64, 16 lies before a range
    // starting at 20 but in the same block, and 4 bytes fit from 106 but not from 107 when the
    // range ends at 110. Three rows go on reading after a failure, so the state it leaves behind
    // is compared as well.
    const Case cases[] = {
        {"forwards, backwards and across blocks", 0, 300, {0, 8, 4, 60, 64, 130, 2, 296}, {4, 8, 1, 8, 4, 4, 8, 4}},
        {"before the range start in its first block", 20, 100, {24, 16, 28}, {4, 4, 4}},
        {"up to and past the range end", 10, 100, {106, 105, 107, 12}, {4, 1, 4, 4}},
        {"past the backend's end", 0, 400, {296, 297, 0}, {4, 8, 4}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(ReadAtEach(c.positions, c.sizes, c.rangeStart, c.rangeSize, true) ==
                    ReadAtEach(c.positions, c.sizes, c.rangeStart, c.rangeSize, false))
            << c.what;
}
