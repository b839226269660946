/*
 * Checks the block cache over real files whose bytes can be computed from their position, so a
 * block landing in the wrong place shows up as a wrong value. Each test writes a file, opens a
 * FileCacheReader on it and reads either through acquired blocks, through a BufferedFileReader
 * cursor laid over the cache, or directly at an offset. Fills go through the background read
 * service, so the fixture has to bring that up before a reader is made. The later tests cover
 * short, replaced and missing files and the loading of a whole file into memory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FilesTestSupport.h"
#include "Support/LogCapture.h"
#include "Runtime/Serialization/SerializedFile/FileCacheReader.h"
#include "Runtime/Serialization/SerializedFile/ResourceImage.h"

namespace
{
// The second term keeps the pattern from repeating every 256 bytes. A block of 7168 bytes is 28 *
// 256, so without it every block would look alike; with it position 0 gives 1 and position 7168
// gives 109. The pattern repeats after 65536 bytes, which is more than the longest file here.
uint8_t PatternByte(size_t position)
{
    return uint8_t(position * 7 + (position >> 8) * 13 + 1);
}

std::string Pattern(size_t length)
{
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i)
        text[i] = char(PatternByte(i));
    return text;
}

void ExpectPattern(const uint8_t* bytes, size_t size, size_t position)
{
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != PatternByte(position + i))
        {
            // One failure is enough: a misplaced block would otherwise report thousands of bytes.
            ADD_FAILURE() << "byte " << i << " of a read from " << position;
            return;
        }
}

// A file system, the background read service and a scratch folder per test.
// The blocks are filled on the read service's thread.
class FileCacheReaderThreads : public filestest::FileSystemFixture
{
protected:
    void SetUp() override
    {
        filestest::FileSystemFixture::SetUp();
        InitializeAsyncReadManager();
    }
    // Undoes SetUp in reverse, so the read service stops while the file system is still up.
    void TearDown() override
    {
        CleanupAsyncReadManager();
        filestest::FileSystemFixture::TearDown();
    }
    std::string MakeFile(const char* name, size_t length)
    {
        const std::string path = Path(name);
        filestest::WriteText(path, Pattern(length));
        return path;
    }
};

TEST_F(FileCacheReaderThreads, AcquiringABlockReadsTheNextAheadIntoTheOtherBuffer)
{
    // 10000 bytes are one full block of 7168 and a last one of 2832, so blocks 0 and 1 hold data
    // and block 2 starts past the end.
    const std::string path = MakeFile("ten.bin", 10000);
    FileCacheReader reader(path.c_str(), 7168);
    EXPECT_EQ(10000u, reader.GetLength());
    EXPECT_STREQ(path.c_str(), reader.GetPathName());

    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    reader.AcquireBlock(0, &start, &end);
    ASSERT_EQ(7168, end - start);
    ExpectPattern(start, 7168, 0);
    // One read for the acquired block and one for the block after it.
    EXPECT_EQ(2, reader.GetStartedBlockReads());
    // Block 0 went to the second buffer, block 1 to the first.
    EXPECT_EQ(0u, reader.GetBufferBlock(1));
    EXPECT_EQ(1u, reader.GetBufferBlock(0));
    // The request is cut to what the file still holds, 10000 - 7168, and not sent for a full
    // block.
    EXPECT_EQ(2832u, reader.GetBufferRequest(0).size);
    EXPECT_EQ(7168u, reader.GetBufferRequest(0).offset);
    EXPECT_TRUE(reader.IsBufferLocked(1));
    reader.ReleaseBlock(0);
    EXPECT_FALSE(reader.IsBufferLocked(1));

    // Block 1 is already there; block 2 lies past the end, so nothing starts.
    reader.AcquireBlock(1, &start, &end);
    ASSERT_EQ(2832, end - start);
    ExpectPattern(start, 2832, 7168);
    EXPECT_EQ(2, reader.GetStartedBlockReads());
    reader.ReleaseBlock(1);

    // A block past the end gives an empty range, and its acquire is still paired with a release.
    reader.AcquireBlock(2, &start, &end);
    EXPECT_EQ(start, end);
    reader.ReleaseBlock(2);
}

TEST_F(FileCacheReaderThreads, CursorReadsEveryByteInOrderThroughReadAheadAndDirectReads)
{
    const size_t length = 64000;
    const std::string path = MakeFile("long.bin", length);
    FileCacheReader backend(path.c_str(), 7168);

    // Value by value, crossing every block boundary.
    {
        BufferedFileReader reader;
        reader.InitRead(backend, 0, length);
        std::vector<uint8_t> bytes(length);
        // 7168 is a multiple of 4, so the cursor changes blocks between two values and not inside
        // one. The 64000 bytes take nine blocks, the last of 6656 bytes.
        for (size_t i = 0; i < length; i += 4)
        {
            uint32_t value = 0;
            reader.ReadValue(value);
            std::memcpy(bytes.data() + i, &value, 4);
        }
        ExpectPattern(bytes.data(), length, 0);
        EXPECT_EQ(length, reader.End());
        EXPECT_FALSE(reader.HasFailed());
    }
    // Large reads that mix the cache and whole-block direct reads.
    const size_t reads[][2] = {{100, 20000}, {7168, 7168 * 5}, {3, 63997}, {50000, 14000}};
    // The first read starts and ends inside a block with a whole one between, the second covers
    // exactly blocks 1 to 5, and the last two run to the end of the file, from unaligned starts.
    for (const auto& read : reads)
    {
        BufferedFileReader reader;
        reader.InitRead(backend, 0, length);
        reader.SetAbsolutePosition(read[0]);
        std::vector<uint8_t> bytes(read[1]);
        reader.ReadDirect(bytes.data(), bytes.size());
        ExpectPattern(bytes.data(), bytes.size(), read[0]);
        // End gives an absolute file position, not a count from where the read began.
        EXPECT_EQ(read[0] + read[1], reader.End());
        EXPECT_FALSE(reader.HasFailed());
    }
}

TEST_F(FileCacheReaderThreads, DirectReadPastTheFileEndIsReportedAndZeroFilled)
{
    LogCapture log;
    const std::string path = MakeFile("short.bin", 100);
    FileCacheReader reader(path.c_str(), 7168);
    // Filled with a value other than zero, so the zeros checked below must have been written by
    // the read.
    std::vector<uint8_t> bytes(40, 0xEE);
    // Bytes 80 to 99 exist, so 20 of the 40 come from the file and the other 20 are zeroed.
    reader.ReadDirectAt(bytes.data(), 80, bytes.size());
    EXPECT_EQ(1, log.Count("m_FileSize - position < size"));
    ExpectPattern(bytes.data(), 20, 80);
    EXPECT_EQ(std::vector<uint8_t>(20, 0), std::vector<uint8_t>(bytes.begin() + 20, bytes.end()));
}

// A reader that goes away closes its file in the read service, so a file
// put in its place (a download stored again, a rewritten save) is read
// afresh and not through the old file's open handle.
TEST_F(FileCacheReaderThreads, AFileReplacedAfterItsReaderWentAwayIsReadAfresh)
{
    const std::string path = MakeFile("replaced.bin", 100);
    const auto firstBytes = [&path]()
    {
        // The reader lives only as long as this call; its destructor has run by the time the slots
        // are checked.
        FileCacheReader reader(path.c_str(), 7168);
        std::vector<uint8_t> bytes(4, 0);
        reader.ReadDirectAt(bytes.data(), 0, bytes.size());
        return bytes;
    };
    EXPECT_EQ(firstBytes(), std::vector<uint8_t>({PatternByte(0), PatternByte(1), PatternByte(2), PatternByte(3)}));
    const AsyncReadManager& service = *GetAsyncReadManager();
    for (int i = 0; i < CachedFileTable::kCachedFileCount; ++i)
        EXPECT_STRNE(service.GetCachedFileTable().GetPath(i).c_str(), path.c_str()) << "still open in slot " << i;

    // A new file under the same name (the old one's handle would still read
    // the old bytes).
    filestest::WriteText(path + ".new", std::string(100, 'Z'));
    // Renaming puts a different file under the name and leaves the old one's bytes alone. Writing
    // into the old file would change what an open handle sees, and the test could then pass with a
    // stale handle.
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    EXPECT_EQ(firstBytes(), std::vector<uint8_t>(4, 'Z'));
}

TEST_F(FileCacheReaderThreads, MissingFileHasNoBytesAndItsReadsAreCorrupt)
{
    LogCapture log;
    const std::string path = Path("missing.bin");
    FileCacheReader backend(path.c_str(), 7168);
    EXPECT_EQ(0u, backend.GetLength());
    BufferedFileReader reader;
    reader.InitRead(backend, 0, 8);
    // Starts at 1 so that the zero expected below shows the failed read cleared it.
    uint32_t value = 1;
    reader.ReadValue(value);
    EXPECT_EQ(0u, value);
    EXPECT_TRUE(reader.HasFailed());
    // With a length of zero there is no block to fetch, so the failure comes without a read being
    // queued.
    EXPECT_EQ(0, backend.GetStartedBlockReads());
}

TEST_F(FileCacheReaderThreads, ResourceImageHoldsTheWholeFile)
{
    LogCapture log;
    const std::string path = MakeFile("image.resG", 5000);
    ResourceImage image(path.c_str());
    ASSERT_EQ(5000u, image.GetSize());
    ASSERT_NE(nullptr, image.GetData());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(image.GetData()) % 16);
    ExpectPattern(image.GetData(), 5000, 0);
    EXPECT_TRUE(log.Get().empty());
}
} // namespace
