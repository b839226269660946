/*
 * Checks the in-memory file storage from the bottom up. The first tests drive block and contiguous
 * data directly through WriteAt, ReadAt and SetSize, looking at sizes, holes and limits. Later
 * ones go through MemoryFileStream, which adds a position and open modes, and finally through a
 * FileAccessor opened on a memory entry. Data objects that a test creates itself are given up with
 * Release, not deleted.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/FileSystem/BlockMemoryFileData.h"
#include "Runtime/Files/FileSystem/ContiguousMemoryFileData.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/MemoryFileData.h"
#include "Runtime/Files/FileSystem/MemoryFileStream.h"
#include "Runtime/Files/FileSystem/StreamFileAdapter.h"

namespace
{
// The block size of 8192 fixes the block numbers the tests expect: block 0 holds offsets 0 to
// 8191, block 1 runs to 16383 and block 2 to 24575.
BlockMemoryFileData* NewBlockFile()
{
    return ORVEX_NEW(BlockMemoryFileData, kMemFile, kMemFile, 8192);
}
} // namespace

TEST(BlockMemoryFile, WriteFarIntoAnEmptyFileAllocatesOnlyTheTouchedBlock)
{
    BlockMemoryFileData* data = NewBlockFile();
    // Offset 20000 lies in block 2, so blocks 0 and 1 stay holes that count towards the size but
    // hold no memory.
    EXPECT_EQ(10u, data->WriteAt(20000, 10, "0123456789"));
    EXPECT_EQ(20010u, data->Size());
    EXPECT_FALSE(data->HasBlock(0));
    EXPECT_FALSE(data->HasBlock(1));
    EXPECT_TRUE(data->HasBlock(2));

    // Filled with 'x' so that the zeros checked below must come from ReadAt. The buffer has room
    // for the file's 20010 bytes only, so the request for 30000 relies on the read stopping at the
    // end of the file.
    std::vector<char> bytes(20010, 'x');
    EXPECT_EQ(20010u, data->ReadAt(0, 30000, bytes.data()));
    for (size_t i = 0; i < 20000; ++i)
        ASSERT_EQ(0, bytes[i]) << i;
    EXPECT_EQ(0, std::memcmp(bytes.data() + 20000, "0123456789", 10));
    data->Release();
}

TEST(BlockMemoryFile, SetSizeFreesDroppedBlocksAndAddsHoles)
{
    BlockMemoryFileData* data = NewBlockFile();
    std::vector<char> bytes(20000, 'a');
    ASSERT_EQ(20000u, data->WriteAt(0, bytes.size(), bytes.data()));
    EXPECT_TRUE(data->HasBlock(2));
    // 20000 bytes take three blocks, while 10000 need two (2 * 8192 = 16384), so block 2 is
    // dropped.
    data->SetSize(10000);
    EXPECT_EQ(10000u, data->Size());
    EXPECT_EQ(2u, data->BlockCount());
    EXPECT_EQ(10000u, data->ReadAt(0, 20000, bytes.data()));
    data->Release();

    BlockMemoryFileData* empty = NewBlockFile();
    // Growing through SetSize adds a block slot without memory: the count is 1, yet HasBlock(0) is
    // false.
    empty->SetSize(100);
    EXPECT_EQ(1u, empty->BlockCount());
    EXPECT_FALSE(empty->HasBlock(0));
    char zeros[100];
    std::memset(zeros, 'z', sizeof(zeros));
    EXPECT_EQ(100u, empty->ReadAt(0, 100, zeros));
    for (char c : zeros)
        ASSERT_EQ(0, c);
    empty->Release();
}

// A shrink drops the cut bytes for good: growing again, by SetSize or by a
// write past the end, shows zeros where they were. Every kind that can change
// its size (streaming data ignores SetSize and reads only what was queued).
TEST(MemoryFileData, RegrowAfterAShrinkReadsZeros)
{
    // Declared outside the loops because the data object works on this memory directly and must
    // not outlive it.
    char callersBuffer[16];
    const char* kinds[] = {"block", "owned buffer", "caller's buffer"};
    for (const char* kind : kinds)
        for (bool bySetSize : {true, false})
        {
            MemoryFileData* data = nullptr;
            // Comparing pointers is enough here, since kind is copied straight from an element of
            // kinds.
            if (kind == kinds[0])
                data = NewBlockFile();
            else if (kind == kinds[1])
                data = ORVEX_NEW(ContiguousMemoryFileData, kMemFile, kMemFile, nullptr, 0, true);
            else
                data = ORVEX_NEW(ContiguousMemoryFileData, kMemFile, kMemFile, callersBuffer, 16, false);
            SCOPED_TRACE(testing::Message() << kind << (bySetSize ? ", SetSize" : ", write"));
            ASSERT_EQ(16u, data->WriteAt(0, 16, "0123456789abcdef"));
            data->SetSize(4);
            // Both branches end at 12 bytes: SetSize asks for that size, and one byte written at
            // offset 11 reaches it with a gap from 4 to 10.
            if (bySetSize)
                data->SetSize(12);
            else
                EXPECT_EQ(1u, data->WriteAt(11, 1, "!"));
            char bytes[12];
            std::memset(bytes, 'x', sizeof(bytes));
            ASSERT_EQ(12u, data->ReadAt(0, 12, bytes));
            // Covers the four kept bytes and the seven that must read as zero; byte 11 depends on
            // the branch and is checked next.
            EXPECT_EQ(0, std::memcmp(bytes, "0123\0\0\0\0\0\0\0", 11));
            EXPECT_EQ(bySetSize ? 0 : '!', bytes[11]);
            data->Release();
        }
}

TEST(BlockMemoryFile, WritesStopBelowFourGiB)
{
    BlockMemoryFileData* data = NewBlockFile();
    EXPECT_EQ(0u, data->WriteAt(0x100000000ull, 4, "abcd"));
    // The largest size is 0xFFFFFFFF, so from offset 0xFFFFFFFE only one of the four bytes fits.
    // The write is cut short and returns 1 rather than failing.
    EXPECT_EQ(1u, data->WriteAt(0xFFFFFFFEull, 4, "abcd"));
    EXPECT_EQ(0xFFFFFFFFull, data->Size());
    char c = 0;
    EXPECT_EQ(1u, data->ReadAt(0xFFFFFFFEull, 1, &c));
    EXPECT_EQ('a', c);
    data->Release();
}

TEST(BlockMemoryFile, CloneCopiesBytesAndKeepsHoles)
{
    BlockMemoryFileData* data = NewBlockFile();
    data->WriteAt(9000, 3, "abc");
    BlockMemoryFileData* copy = static_cast<BlockMemoryFileData*>(data->Clone());
    // Overwriting the source after Clone proves that the copy has its own bytes. Offset 9000 is in
    // block 1, which leaves block 0 a hole in both.
    data->WriteAt(9000, 3, "xyz");
    char bytes[3];
    EXPECT_EQ(3u, copy->ReadAt(9000, 3, bytes));
    EXPECT_EQ(0, std::memcmp(bytes, "abc", 3));
    EXPECT_FALSE(copy->HasBlock(0));
    EXPECT_EQ(9003u, copy->Size());
    // A file of one block locks as that block; a larger one as a copy.
    void* whole = copy->Lock();
    // The 9003 bytes span two blocks, so Lock has to give one continuous copy with the hole
    // included, and that same pointer goes back to Unlock.
    ASSERT_NE(nullptr, whole);
    EXPECT_EQ(0, std::memcmp(static_cast<char*>(whole) + 9000, "abc", 3));
    copy->Unlock(whole);
    copy->Release();
    data->Release();
}

TEST(ContiguousMemoryFile, CallersBufferNeverGrows)
{
    char buffer[100] = {0};
    ContiguousMemoryFileData* data = ORVEX_NEW(ContiguousMemoryFileData, kMemFile, kMemFile, buffer, 100, false);
    char fifty[50];
    std::memset(fifty, 'w', sizeof(fifty));
    // Only 100 - 80 = 20 bytes fit in the caller's buffer; a write starting at its end stores
    // nothing and returns 0.
    EXPECT_EQ(20u, data->WriteAt(80, 50, fifty));
    EXPECT_EQ(0u, data->WriteAt(100, 50, fifty));
    EXPECT_EQ(100u, data->Size());
    EXPECT_EQ('w', buffer[99]);
    EXPECT_EQ(0, buffer[79]);
    data->Release();

    // With no buffer passed, the 16 does not count as size and does not limit growth: the file
    // starts empty and reaches 80 + 50 = 130 bytes, with the skipped part reading as zero.
    ContiguousMemoryFileData* owned = ORVEX_NEW(ContiguousMemoryFileData, kMemFile, kMemFile, nullptr, 16, false);
    EXPECT_EQ(0u, owned->Size());
    EXPECT_EQ(50u, owned->WriteAt(80, 50, fifty));
    EXPECT_EQ(130u, owned->Size());
    char c = 'x';
    EXPECT_EQ(1u, owned->ReadAt(10, 1, &c));
    EXPECT_EQ(0, c);
    owned->Release();
}

TEST(MemoryFileAccess, ReadAtTheEndSucceedsWithNoBytesAndSeeksStopAtTheSize)
{
    MemoryFileStream stream(kMemFile, nullptr, kFileOpenReadWrite);
    uint64_t count = 99;
    ASSERT_TRUE(stream.Write(10, "0123456789", &count));
    EXPECT_EQ(10u, stream.Position());
    char buffer[4];
    // The count still holds 10 from the write, so the 0 expected next must have been set by this
    // read.
    EXPECT_TRUE(stream.Read(4, buffer, &count));
    EXPECT_EQ(0u, count);

    EXPECT_TRUE(stream.Seek(0, kFileSeekEnd));
    // A position equal to the size is allowed, one past it is not.
    EXPECT_TRUE(stream.Seek(10, kFileSeekBegin));
    EXPECT_FALSE(stream.Seek(11, kFileSeekBegin));
    // End offsets are subtracted, so -1 would mean position 11, past the size of 10.
    EXPECT_FALSE(stream.Seek(-1, kFileSeekEnd));
    // From the end a stream moves back by the offset.
    ASSERT_TRUE(stream.Seek(3, kFileSeekEnd));
    EXPECT_EQ(7u, stream.Position());
    // 7 - 8 would fall before the start. The refused seek leaves the position at 7, which is why
    // the next read gets "789", three bytes out of the four asked for.
    EXPECT_FALSE(stream.Seek(-8, kFileSeekCurrent));
    EXPECT_TRUE(stream.Read(4, buffer, &count));
    EXPECT_EQ(3u, count);
    EXPECT_EQ(0, std::memcmp(buffer, "789", 3));
}

TEST(MemoryFileAccess, ModesLimitReadsAndWrites)
{
    MemoryFileStream reader(kMemFile, nullptr, kFileOpenRead);
    uint64_t count = 0;
    EXPECT_FALSE(reader.Write(1, "a", &count));
    EXPECT_FALSE(reader.SetSize(5));
    // Both streams share one data object but keep their own positions: the writer's byte at offset
    // 0 is still ahead of the reader.
    MemoryFileStream writer(kMemFile, reader.GetData(), kFileOpenWrite);
    EXPECT_TRUE(writer.Write(1, "a", &count));
    char c;
    EXPECT_FALSE(writer.Read(1, &c, &count));
    EXPECT_TRUE(reader.Read(1, &c, &count));
    EXPECT_EQ('a', c);
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.Write(1, "a", &count));
}

TEST(MemoryFileAccess, MemoryBufferOpensAsAFileThroughAnAccessor)
{
    char* buffer = static_cast<char*>(ORVEX_MALLOC(kMemFile, 5));
    std::memcpy(buffer, "hello", 5);
    FileSystemEntry entry;
    // The buffer is handed over here and the test does not free it afterwards.
    MakeMemoryFileEntry(entry, kMemFile, kFileOpenReadWrite, buffer, 5, true);
    // The entry has no handler and does not count as existing, yet it can be opened, because it
    // carries its data with it.
    EXPECT_EQ(nullptr, entry.m_Handler);
    EXPECT_FALSE(entry.Exists());
    {
        FileAccessor file;
        ASSERT_TRUE(file.Open(entry, kFileOpenReadWrite));
        EXPECT_EQ(5u, file.Size());
        uint64_t count = 0;
        // Writing at offset 5, the current end, grows the file from 5 to 8 bytes.
        EXPECT_TRUE(file.WriteAt(5, 3, "!!!", &count));
        EXPECT_EQ(3u, count);
        // The ninth byte stays zero and ends the string for EXPECT_STREQ.
        char text[9] = {0};
        EXPECT_TRUE(file.ReadAt(0, 8, text, &count));
        EXPECT_STREQ("hello!!!", text);
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(nullptr, file.Entry().m_FileHandler);
    }
}
