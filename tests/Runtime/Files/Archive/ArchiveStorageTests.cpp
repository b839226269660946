/*
 * Round-trips archives through ArchiveStorageWriter and ArchiveStorageReader on files under the
 * fixture's path, and checks both the stored layout and the bytes read back. Most tests write with
 * WriteArchive, open through a ReaderHolder and compare ReadAll with the source data. Where the
 * writer can't produce the wanted layout, the test patches a written file or assembles one by
 * hand. Messages are checked through a LogCapture that must exist before the call that logs them.
 */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/Runtime/Files/FileSystem/FilesTestSupport.h"

using namespace archivetest;

namespace
{
class ArchiveStorage : public filestest::FileSystemFixture
{
};

// Goes through a string because ReadFile returns one; the copy gives unsigned bytes that can be
// patched and compared with sizes in the header.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::string text = testsupport::ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}
} // namespace

TEST_F(ArchiveStorage, ChunkedBlocksSplitAtTheChunkSizeAndReadBack)
{
    // 300000 bytes in chunks of 131072 give two full blocks and a last one of 300000 - 262144 =
    // 37856.
    std::vector<uint8_t> data = PatternBytes(300000);
    std::string path = Path("chunks.orvex");
    uint32_t crc = 0;
    ASSERT_TRUE(WriteArchive(path, data, 2, 131072, {{"a", 0, 100000}, {"b", 100000, 200000}}, true, &crc));
    // The checksum covers the uncompressed data, not the bytes stored in the file.
    EXPECT_EQ(crc, uint32_t(crc32(0, data.data(), uInt(data.size()))));

    ReaderHolder reader;
    ASSERT_EQ(reader->OpenArchive(path.c_str(), 0), 0);
    const auto& blocks = reader->GetBlocksInfo().blocks;
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].uncompressedSize, 131072u);
    EXPECT_EQ(blocks[1].uncompressedSize, 131072u);
    EXPECT_EQ(blocks[2].uncompressedSize, 37856u);
    EXPECT_EQ(blocks[0].Codec(), 2u);
    EXPECT_LT(blocks[0].compressedSize, blocks[0].uncompressedSize);
    ASSERT_EQ(reader->GetNodes().size(), 2u);
    EXPECT_EQ(reader->GetNodes()[1].path, "b");
    EXPECT_EQ(reader->GetUncompressedDataSize(), 300000u);

    // One read across all three blocks; a read at the end fails; 0 bytes succeed.
    EXPECT_EQ(ReadAll(*reader.reader, 100, 299800), std::vector<uint8_t>(data.begin() + 100, data.end() - 100));
    // Starts at 7 so that the later check for 0 proves that the empty read wrote the count.
    uint64_t got = 7;
    uint8_t byte;
    EXPECT_FALSE(reader->Read(300000, 1, &byte, &got));
    EXPECT_TRUE(reader->Read(5, 0, &byte, &got));
    EXPECT_EQ(got, 0u);
    reader->CloseFile();
}

TEST_F(ArchiveStorage, IncompressibleChunkIsStoredWithCodecZeroAndStoredBlocksCopyAsTheyStand)
{
    // The chunk size of 5000 puts the random half in block 0 and the repetitive half in block 1,
    // so one archive holds a stored and a compressed block.
    std::vector<uint8_t> data = RandomBytes(5000);
    std::vector<uint8_t> text = PatternBytes(5000);
    data.insert(data.end(), text.begin(), text.end());
    std::string path = Path("mixed.orvex");
    ASSERT_TRUE(WriteArchive(path, data, 2, 5000, {{"all", 0, 10000}}));
    ReaderHolder reader;
    ASSERT_EQ(reader->OpenArchive(path.c_str(), 0), 0);
    const auto& blocks = reader->GetBlocksInfo().blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].Codec(), 0u);
    EXPECT_EQ(blocks[1].Codec(), 2u);
    EXPECT_EQ(ReadAll(*reader.reader, 0, 10000), data);
    reader->CloseFile();

    // A block that claims codec 2 but has equal sizes is read as stored bytes.
    std::vector<uint8_t> bytes = FileBytes(path);
    // The header is still readable after CloseFile. In this staged layout the blocks info directly
    // follows the header.
    uint64_t infoOffset = reader->GetHeader().GetHeaderSize();
    // Skips 16 leading bytes and the 4-byte block count, then the two 4-byte sizes of block 0, to
    // reach the low byte of its big-endian flags. This works only while the writer leaves the
    // blocks info itself uncompressed.
    bytes[infoOffset + 20 + 9] = 2; // block 0's flags: codec 2
    std::string patched = Path("patched.orvex");
    filestest::WriteText(patched, std::string(bytes.begin(), bytes.end()));
    ReaderHolder again;
    ASSERT_EQ(again->OpenArchive(patched.c_str(), 0), 0);
    EXPECT_EQ(again->GetBlocksInfo().blocks[0].Codec(), 2u);
    // Block 0 has 5000 bytes on both sides, so the equal sizes must win over the claimed codec;
    // decoding the random bytes as LZ4 would not give the data back.
    EXPECT_EQ(ReadAll(*again.reader, 0, 10000), data);
    again->CloseFile();
}

TEST_F(ArchiveStorage, DirectLayoutPutsBlocksInfoAtTheEndAndAnArchiveReadsAtAStartOffset)
{
    std::vector<uint8_t> data = PatternBytes(70000);
    std::string path = Path("direct.orvex");
    // Starts at 1 so that the 0 below shows the writer stored it: the direct layout reports no
    // checksum.
    uint32_t crc = 1;
    ASSERT_TRUE(WriteArchive(path, data, 0, 0, {{"x", 0, 70000}}, false, &crc));
    EXPECT_EQ(crc, 0u);
    std::vector<uint8_t> bytes = FileBytes(path);
    {
        ReaderHolder reader;
        ASSERT_EQ(reader->OpenArchive(path.c_str(), 0), 0);
        const ArchiveHeader& header = reader->GetHeader();
        EXPECT_NE(header.flags & kArchiveBlocksInfoAtTheEnd, 0u);
        EXPECT_EQ(header.totalSize, bytes.size());
        // The blocks info is the last part of the file, so its offset is the file size less its
        // compressed size.
        EXPECT_EQ(header.GetBlocksInfoOffset(), bytes.size() - header.compressedBlocksInfoSize);
        ASSERT_EQ(reader->GetBlocksInfo().blocks.size(), 1u);
        EXPECT_TRUE(reader->GetBlocksInfo().blocks[0].IsStreamed());
        EXPECT_EQ(ReadAll(*reader.reader, 0, 70000), data);
        reader->CloseFile();
    }
    // 4096 filler bytes come before the archive. Opening at 4096 makes the offsets inside it
    // relative to that start, so reading at 1000 still returns byte 1000 of the data.
    std::string embedded(4096, 'z');
    embedded.append(bytes.begin(), bytes.end());
    std::string outer = Path("outer.bin");
    filestest::WriteText(outer, embedded);
    ReaderHolder reader;
    ASSERT_EQ(reader->OpenArchive(outer.c_str(), 4096), 0);
    EXPECT_EQ(ReadAll(*reader.reader, 1000, 500), std::vector<uint8_t>(data.begin() + 1000, data.begin() + 1500));
    reader->CloseFile();
}

TEST_F(ArchiveStorage, BlocksInfoThatDecodesShortOpensAsTooShort)
{
    // A blocks info of 100 bytes stored with LZ4 whose header claims 101.
    std::vector<uint8_t> info(100, 0);
    std::vector<uint8_t> compressed(200);
    Compressor* lz4 = CreateCompressor(2, kMemFile);
    // Holds the room in the buffer on the way in and the compressed length on the way out.
    size_t size = compressed.size();
    ASSERT_TRUE(lz4->Compress(info.data(), info.size(), compressed.data(), &size));
    DestroyCodec(lz4, kMemFile);
    compressed.resize(size);
    std::vector<uint8_t> file(kArchiveSignatureFileSystem, kArchiveSignatureFileSystem + 8);
    uint8_t v[4];
    StoreBigEndian32(v, 6);
    file.insert(file.end(), v, v + 4);
    for (const char* text : {"5.x.x", "5.6.0f3"})
        file.insert(file.end(), text, text + std::strlen(text) + 1);
    uint8_t tail[20];
    // The total size stays 0, unknown, and the flags leave the blocks info right after the header,
    // so the archive can be opened without a total.
    StoreBigEndian64(tail, 0);
    StoreBigEndian32(tail + 8, uint32_t(compressed.size()));
    // One more than the 100 bytes that decoding yields, which is the mismatch under test.
    StoreBigEndian32(tail + 12, 101);
    StoreBigEndian32(tail + 16, 2 | kArchiveBlocksAndDirectoryInfoCombined);
    file.insert(file.end(), tail, tail + 20);
    file.insert(file.end(), compressed.begin(), compressed.end());
    std::string path = Path("short.orvex");
    filestest::WriteText(path, std::string(file.begin(), file.end()));
    ReaderHolder reader;
    EXPECT_EQ(reader->OpenArchive(path.c_str(), 0), 1);
}

// A damaged directory can state node sizes past the blocks' data; whoever opens
// the node takes its size for the bytes there are.
TEST_F(ArchiveStorage, NodeStatedPastTheDataKeepsTheBytesTheBlocksHoldWithAnErrorNamingTheArchive)
{
    const std::vector<uint8_t> data = PatternBytes(3000);
    const std::string path = Path("huge-node.orvex");
    // CAB-huge ends at 1000 + 0xFFFFFF00 = 4294968040 and CAB-beyond starts at 4294968296. They
    // must not overlap, or the writer would refuse the second one.
    ASSERT_TRUE(WriteArchive(path, data, 0, 1024,
                             {{"CAB-whole", 0, 1000}, {"CAB-huge", 1000, 0xFFFFFF00ull}, {"CAB-beyond", 0x100000000ull + 1000, 10}}));
    ReaderHolder reader;
    LogCapture log;
    ASSERT_EQ(reader->OpenArchive(path.c_str(), 0), 0);
    const dynamic_array<ArchiveNode>& nodes = reader->GetNodes();
    ASSERT_EQ(nodes.size(), 3u);
    // The blocks hold 3000 bytes. CAB-huge starts at 1000 and keeps 2000; CAB-beyond starts past
    // the end and keeps 0, yet stays in the list.
    const std::pair<const char*, uint64_t> expected[] = {{"CAB-whole", 1000}, {"CAB-huge", 2000}, {"CAB-beyond", 0}};
    for (const auto& [name, size] : expected)
    {
        const ArchiveNode* node = nullptr;
        for (const ArchiveNode& candidate : nodes)
            node = candidate.path == name ? &candidate : node;
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(node->size, size) << name;
    }
    // One message for each of the two shortened nodes, and none for CAB-whole.
    ASSERT_EQ(log.Get().size(), 2u);
    for (const std::string& line : log.Get())
        EXPECT_NE(line.find(path), std::string::npos) << line;
    EXPECT_NE(log.Get()[0].find("CAB-huge"), std::string::npos) << log.Get()[0];
    EXPECT_EQ(ReadAll(*reader.reader, 1000, 2000), std::vector<uint8_t>(data.begin() + 1000, data.end()));
    reader->CloseFile();
}

TEST_F(ArchiveStorage, WriterRefusesDuplicateAndOverlappingNodes)
{
    LogCapture log;
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Open(Path("nodes.orvex").c_str(), true));
    EXPECT_TRUE(writer.AddNode("a", 0, 0, 100));
    // The range 200 to 210 is free, so it is the repeated name that causes the refusal.
    EXPECT_FALSE(writer.AddNode("a", 0, 200, 10));
    EXPECT_EQ(log.Count("Node 'a' already exists in the archive"), 1);
    struct Case
    {
        const char* path;
        uint64_t offset, size;
        bool accepted;
    };
    // Node a covers 0 to 100. Touching its end is allowed (b), and crossing into it is not (c). An
    // empty node is refused strictly inside another (d) but accepted at the start of one (e) or in
    // free space (f).
    const Case cases[] = {
        {"b", 100, 100, true}, {"c", 50, 100, false}, {"d", 50, 0, false}, {"e", 0, 0, true}, {"f", 300, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(writer.AddNode(c.path, 0, c.offset, c.size), c.accepted) << c.path;
    EXPECT_EQ(log.Count("Node 'c' overlaps with existing node 'a' in the archive"), 1);
    EXPECT_EQ(log.Count("Node 'd' overlaps with existing node 'a' in the archive"), 1);
}

TEST_F(ArchiveStorage, WriterBlockRules)
{
    std::string path = Path("rules.orvex");
    {
        LogCapture log;
        ArchiveStorageWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str(), true));
        // Finalizing without a block fails and logs two errors, the cause first.
        EXPECT_FALSE(writer.Finalize());
        std::vector<std::string> texts = log.Get();
        ASSERT_EQ(texts.size(), 2u);
        // In this order, each text first in its message.
        EXPECT_EQ(texts[0].rfind("BeginBlock must be called before adding any data to the archive '" + path + "'!", 0), 0u);
        EXPECT_EQ(texts[1].rfind("Unable to process final block of to archive file: '" + path + "'", 0), 0u);
    }
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), false));
    // The refusal leaves the writer usable; the next BeginBlock on it must succeed.
    EXPECT_FALSE(writer.BeginBlock(true, 2, 1, 0xFFFFFFFFu)); // LZ4 has no stream mode
    ASSERT_TRUE(writer.BeginBlock(true, 0, 1, 0xFFFFFFFFu));
    ASSERT_TRUE(writer.BeginBlock(false, 2, 1, 1000)); // the empty streamed block leaves nothing
    EXPECT_TRUE(writer.GetBlocks().empty());
    ASSERT_TRUE(writer.Finalize());
}

// An old indexed archive laid out by hand: the node data starts at the data
// offset its directory stores, which here lies well past the index.
TEST_F(ArchiveStorage, IndexedArchiveReadsNodeDataAtTheStoredDataOffset)
{
    const std::vector<uint8_t> data = PatternBytes(3000);
    std::vector<uint8_t> bytes;
    // Appends the low width bytes of the value, highest first. The shift is signed so that the
    // loop can end below 0.
    auto put = [&bytes](uint64_t value, int width)
    {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(value >> shift));
    };
    auto text = [&bytes](const char* value) { bytes.insert(bytes.end(), value, value + std::strlen(value) + 1); };
    const uint32_t dataOffset = 512;
    text("OrvexArchive");
    // The index starts right after the 8-byte field that stores its own position: 13 bytes of
    // signature + 8 = 21.
    const uint64_t index = bytes.size() + 8;
    put(index, 8);
    put(5, 4);
    text("3.4.0");
    text("3.4.0f5");
    bytes.insert(bytes.end(), 16 + 8, 0);
    // Length from the index start to the end of this field, its own 4 bytes included: 63 + 4 - 21
    // = 46.
    put(bytes.size() + 4 - index, 4);
    put(dataOffset, 4);
    put(1, 4);
    put(0, 8);
    put(data.size(), 8);
    put(0, 4);
    text("CAB-node");
    put(1, 4);
    put(0, 8);
    put(data.size(), 8);
    put(0, 8), put(0, 4), put(0, 4);
    put(data.size(), 8), put(0, 4), put(0, 4);
    // The index ends at byte 156. Were it longer than 512, the resize below would cut it off
    // instead of padding it.
    ASSERT_LT(bytes.size(), dataOffset);
    // 0xEE does not occur in the pattern bytes, so reading the node data straight after the index
    // would fail the comparison.
    bytes.resize(dataOffset, 0xEE);
    bytes.insert(bytes.end(), data.begin(), data.end());
    const std::string path = Path("indexed.orvex");
    filestest::WriteText(path, std::string(bytes.begin(), bytes.end()));

    ReaderHolder reader;
    ASSERT_EQ(reader->OpenArchive(path.c_str(), 0), 0);
    ASSERT_EQ(reader->GetNodes().size(), 1u);
    EXPECT_EQ(reader->GetNodes()[0].path, "CAB-node");
    EXPECT_EQ(reader->GetHeader().GetDataOffset(), dataOffset);
    EXPECT_EQ(ReadAll(*reader.reader, 0, data.size()), data);
    reader->CloseFile();
}
