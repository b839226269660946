// Reads past 4 GiB, through the background read service and the file block
// cache, over a sparse file in the test temporary folder.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FilesTestSupport.h"
#include "Runtime/Serialization/SerializedFile/FileCacheReader.h"

namespace
{
// The low 32 bits of this offset are 21604. An offset cut to 32 bits would therefore land in the
// empty part of the file and read zeros instead of the marker.
const uint64_t kMarkerOffset = (uint64_t(1) << 32) + 7168 * 3 + 100;
const char kMarker[] = "past 4 GiB";

class LargeFileReadThreads : public filestest::FileSystemFixture
{
protected:
    void SetUp() override
    {
        filestest::FileSystemFixture::SetUp();
        m_Path = Path("sparse.bin");
        const int fd = open(m_Path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Extending the file leaves a hole that reads as zeros; just the marker's 11 bytes are
        // written. The 4096 bytes added put the end of the file well after the marker.
        const bool written = ftruncate(fd, off_t(kMarkerOffset + 4096)) == 0 &&
                             pwrite(fd, kMarker, sizeof(kMarker), off_t(kMarkerOffset)) == ssize_t(sizeof(kMarker));
        close(fd);
        if (!written)
            GTEST_SKIP() << "no sparse file of more than 4 GiB here";
        InitializeAsyncReadManager();
    }
    void TearDown() override
    {
        CleanupAsyncReadManager();
        filestest::FileSystemFixture::TearDown();
    }

    std::string m_Path;
};
} // namespace

TEST_F(LargeFileReadThreads, ReadServiceReachesOffsetsPast4GiB)
{
    char buffer[sizeof(kMarker)] = {};
    Semaphore event;
    AsyncReadRequest request;
    request.path = m_Path.c_str();
    request.buffer = buffer;
    request.offset = kMarkerOffset;
    // The size counts the marker's terminating zero, so the buffer can be compared as a string.
    request.size = sizeof(buffer);
    request.completionEvent = &event;
    GetAsyncReadManager()->Request(&request);
    // The request points at the path, buffer and event on this stack frame, so it has to finish
    // before any of them is read or goes away.
    GetAsyncReadManager()->WaitForRequest(&request);
    ASSERT_EQ(kAsyncReadComplete, request.status);
    EXPECT_STREQ(kMarker, buffer);
}

TEST_F(LargeFileReadThreads, BlockCacheReadsBlocksAndDirectRangesPast4GiB)
{
    FileCacheReader reader(m_Path.c_str(), 7168);
    EXPECT_EQ(kMarkerOffset + 4096, reader.GetLength());

    char direct[sizeof(kMarker)] = {};
    reader.ReadDirectAt(direct, size_t(kMarkerOffset), sizeof(direct));
    EXPECT_STREQ(kMarker, direct);

    BufferedFileReader cursor;
    // The cursor's window is exactly the marker. It lies 2148 bytes into block 599189, because 4
    // GiB is not a multiple of 7168, so the block number and the offset inside the block must both
    // come out right.
    cursor.InitRead(reader, size_t(kMarkerOffset), sizeof(kMarker));
    char viaBlock[sizeof(kMarker)] = {};
    cursor.Read(viaBlock, sizeof(viaBlock));
    EXPECT_FALSE(cursor.HasFailed());
    EXPECT_EQ(size_t(kMarkerOffset) + sizeof(kMarker), cursor.End());
    EXPECT_STREQ(kMarker, viaBlock);
}
