/*
 * Feeds hand-built big-endian byte arrays to the archive format parsers and checks their result
 * codes and the values they fill in. HeaderFields lays out the bytes and ParseHeader runs them
 * through an in-memory source and a cursor, so no file is touched. The parsers return 0 on
 * success, -1 for bytes they refuse and 1 when a header ends too early. The expected sizes are
 * written as sums, so they follow the layout built here.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Files/Archive/ArchiveFormat.h"

namespace
{
// A file-system header after its signature, as the writer lays it out.
std::vector<uint8_t> HeaderFields(uint32_t version, uint32_t compressed, uint32_t uncompressed, uint32_t flags,
                                  uint64_t total = 1000)
{
    // 4 bytes of version, 6 and 8 for the two zero-terminated strings and a 20-byte tail make 38
    // bytes. With the 8-byte signature, which is left out here, that is the 46 that GetHeaderSize
    // gives for these strings.
    std::vector<uint8_t> bytes(4);
    StoreBigEndian32(bytes.data(), version);
    for (const char* text : {"5.x.x", "5.6.0f3"})
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
    uint8_t tail[20];
    StoreBigEndian64(tail, total);
    StoreBigEndian32(tail + 8, compressed);
    StoreBigEndian32(tail + 12, uncompressed);
    StoreBigEndian32(tail + 16, flags);
    bytes.insert(bytes.end(), tail, tail + 20);
    return bytes;
}

// The kind is set by hand because the bytes start after the signature that would otherwise select
// it. The source points into the vector, so the vector must outlive the parse.
int ParseHeader(const std::vector<uint8_t>& bytes, ArchiveHeader& header)
{
    ArchiveMemorySource source(bytes.data(), bytes.size());
    ArchiveCursor cursor(source, 0, bytes.size());
    header.kind = kArchiveKindFileSystem;
    return ReadArchiveHeaderFields(cursor, header);
}
} // namespace

TEST(ArchiveFormat, HeaderSizeIsStringLengthsPlus27OrVersionsPlus36WhenWebSigned)
{
    ArchiveHeader header;
    header.kind = kArchiveKindFileSystem;
    header.minimumPlayerVersion = "5.x.x";
    header.engineVersion = "5.6.0f3";
    // The 27 covers the 4-byte version, the 20-byte tail and three terminating zeros: 7 + 5 + 7 +
    // 27 = 46.
    EXPECT_EQ(header.GetHeaderSize(), 7u + 5u + 7u + 27u);
    header.flags = kArchiveWebSignature;
    EXPECT_EQ(header.GetHeaderSize(), 5u + 7u + 36u);
}

TEST(ArchiveFormat, HeaderRejectsVersion7AndShrinkingBlocksInfo)
{
    struct Case
    {
        uint32_t version, compressed, uncompressed;
        int expected;
    };
    // Version 6 is the highest accepted here. A compressed size may be below or equal to the
    // uncompressed one, but 11 against 10 is refused.
    const Case cases[] = {
        {0, 10, 10, 0}, {6, 10, 20, 0}, {7, 10, 10, -1}, {6, 11, 10, -1},
    };
    for (const Case& c : cases)
    {
        ArchiveHeader header;
        EXPECT_EQ(ParseHeader(HeaderFields(c.version, c.compressed, c.uncompressed, 0), header), c.expected)
            << "version " << c.version << " sizes " << c.compressed << "/" << c.uncompressed;
    }
    std::vector<uint8_t> truncated = HeaderFields(6, 10, 10, 0);
    // One byte less leaves three of the four flag bytes, which must give 1 and not the -1 of a bad
    // header.
    truncated.resize(truncated.size() - 1);
    ArchiveHeader header;
    EXPECT_EQ(ParseHeader(truncated, header), 1);
}

TEST(ArchiveFormat, BlocksInfoAtTheEndWithoutTotalSizeNeedsUnknownBytes)
{
    ArchiveHeader header;
    // A total size of 0 means unknown. Blocks info at the end can't be located then, so the bytes
    // needed are 0 until a total is set; with 500 the whole archive is needed.
    ASSERT_EQ(ParseHeader(HeaderFields(6, 50, 50, kArchiveBlocksInfoAtTheEnd, 0), header), 0);
    EXPECT_EQ(header.GetBytesNeededToOpen(), 0u);
    header.totalSize = 500;
    EXPECT_EQ(header.GetBytesNeededToOpen(), 500u);
    header.flags = 0;
    // Without the flag the blocks info follows the header, so 46 + 50 = 96 bytes are enough
    // whatever the total size is.
    EXPECT_EQ(header.GetBytesNeededToOpen(), header.GetHeaderSize() + 50);
}

TEST(ArchiveFormat, SignaturesAreRecognisedExactly)
{
    // The length passed includes the terminating zero. The match is case-sensitive and covers the
    // whole text, so a known signature with one more letter fails.
    const std::pair<const char*, bool> cases[] = {
        {"OrvexFS", true},   {"OrvexRaw", true}, {"OrvexWeb", true},
        {"OrvexArchive", true}, {"OrvexFs", false}, {"OrvexArchiveX", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsArchiveSignature(c.first, std::strlen(c.first) + 1), c.second) << c.first;
    // There is no zero within the 64 bytes, so the check has to stop at the given size.
    std::vector<uint8_t> noZero(64, 'A');
    EXPECT_FALSE(IsArchiveSignature(noZero.data(), noZero.size()));
}

TEST(ArchiveFormat, OldDirectoryMarksSerializedFilesByExtension)
{
    // Only the text after the last dot of the last path component counts: the dot in folder.v1 is
    // ignored, and resS decides for sharedassets0.assets.resS. No extension, or an empty one,
    // marks a serialized file, and case matters.
    const std::pair<const char*, bool> cases[] = {
        {"level0", true},
        {"data.assets", true},
        {"scene.sharedAssets", true},
        {"folder.v1/mainData", true},
        {"sharedassets0.assets.resS", false},
        {"file.txt", false},
        {"trailing.", true},
        {"data.Assets", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OldArchiveNodeFlags(c.first) == kArchiveNodeSerializedFile, c.second) << c.first;
}

TEST(ArchiveFormat, OldHeaderRejectsFirstCountAboveSecond)
{
    // Writes the old header after its signature. The second count sets how many size pairs follow,
    // pair i holding 100 * (i + 1) compressed and 300 * (i + 1) uncompressed bytes.
    auto build = [](uint32_t first, uint32_t second) {
        std::vector<uint8_t> bytes;
        auto u32 = [&bytes](uint32_t v) {
            uint8_t b[4];
            StoreBigEndian32(b, v);
            bytes.insert(bytes.end(), b, b + 4);
        };
        u32(3);
        for (const char* text : {"5.x.x", "5.6.0f3"})
            bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        u32(0);
        u32(200); // header size
        u32(first);
        u32(second);
        for (uint32_t i = 0; i < second; ++i)
        {
            u32(100 * (i + 1));
            u32(300 * (i + 1));
        }
        u32(600); // total size
        u32(0);
        return bytes;
    };
    // Counts 1 and 2 parse, and the stream takes pair 2, 200 and 600. Counts 2 and 1 are refused
    // because the first exceeds the second.
    for (auto counts : {std::pair<uint32_t, uint32_t>{1, 2}, {2, 1}})
    {
        std::vector<uint8_t> bytes = build(counts.first, counts.second);
        ArchiveMemorySource source(bytes.data(), bytes.size());
        ArchiveCursor cursor(source, 0, bytes.size());
        ArchiveHeader header;
        header.kind = kArchiveKindWeb;
        ArchiveStorageBlock stream;
        int result = ReadOldArchiveHeader(cursor, header, stream);
        if (counts.first > counts.second)
            EXPECT_EQ(result, -1);
        else
        {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(stream.compressedSize, 200u); // the last pair
            EXPECT_EQ(stream.uncompressedSize, 600u);
            EXPECT_EQ(stream.flags, 1 | kStorageBlockStreamed);
            EXPECT_EQ(header.totalSize, 600u);
        }
    }
}

TEST(ArchiveFormat, CountsBeyondTheBytesAreRejectedBeforeAllocating)
{
    uint8_t bytes[24] = {};
    // The count sits after 16 leading bytes, which leaves 4 bytes for 0x7FFFFFFF blocks. The
    // reader must compare the count with the bytes left before it sizes the array.
    StoreBigEndian32(bytes + 16, 0x7FFFFFFF); // block count
    ArchiveMemorySource source(bytes, sizeof(bytes));
    ArchiveCursor cursor(source, 0, sizeof(bytes));
    ArchiveBlocksInfo info;
    EXPECT_EQ(ReadArchiveBlocksInfo(cursor, sizeof(bytes), info), -1);
    EXPECT_TRUE(info.blocks.empty());

    uint8_t directory[8] = {};
    StoreBigEndian32(directory, 0x7FFFFFFF); // node count
    ArchiveMemorySource nodesSource(directory, sizeof(directory));
    ArchiveCursor nodesCursor(nodesSource, 0, sizeof(directory));
    dynamic_array<ArchiveNode> nodes(kMemFile);
    EXPECT_EQ(ReadArchiveDirectory(nodesCursor, nodes), -1);
}
