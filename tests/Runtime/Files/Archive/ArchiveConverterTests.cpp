#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Files/Archive/ArchiveStreamConverter.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/Runtime/Files/FileSystem/FilesTestSupport.h"

using namespace archivetest;

namespace
{
// Chooses the output when the source opens and counts the callbacks.
class OutputListener : public ArchiveStreamConverterListener
{
public:
    OutputListener(std::string path, int codec) : m_Path(std::move(path)), m_Codec(codec) {}
    bool OnArchiveOpened(ArchiveStreamConverter& converter, ArchiveStorageReader&) override
    {
        ++opened;
        return converter.BeginOutput(m_Path.c_str(), m_Codec, 131072);
    }
    bool OnDirectoryRead(ArchiveStreamConverter&, ArchiveStorageReader&) override
    {
        ++directories;
        return true;
    }
    int opened = 0;
    int directories = 0;

private:
    std::string m_Path;
    int m_Codec;
};

std::vector<uint8_t> Bytes(const std::string& path)
{
    std::string text = testsupport::ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Feeds the bytes in pieces of `piece`; the last Process result.
int FeedAll(ArchiveStreamConverter& converter, const std::vector<uint8_t>& bytes, size_t piece, size_t upTo)
{
    int result = 1;
    for (size_t at = 0; at < upTo; at += piece)
        result = converter.Feed(bytes.data() + at, std::min(piece, upTo - at));
    return result;
}

// Big-endian words, zero-ended texts and raw bytes, appended.
struct BigEndianBytes
{
    std::vector<uint8_t> bytes;
    void U32(uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(v >> shift));
    }
    void Text(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    void Raw(const std::vector<uint8_t>& raw) { bytes.insert(bytes.end(), raw.begin(), raw.end()); }
};

using NamedBytes = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// An uncompressed old raw archive of `version`: signature, version, two
// version texts, the hash and checksum from version 4, the streamed-bytes
// word, header size, one (compressed end, uncompressed end) pair, the total
// size from version 2 and the first file's size from version 3; then the
// old directory (count, then name, offset and size per node, offsets from
// the data's start) and the nodes' bytes. `trailing` bytes follow the total
// size.
std::vector<uint8_t> OldRawArchive(uint32_t version, const NamedBytes& nodes, size_t trailing)
{
    BigEndianBytes payload;
    uint32_t offset = 4;
    for (const auto& node : nodes)
        offset += uint32_t(node.first.size() + 1 + 8);
    payload.U32(uint32_t(nodes.size()));
    for (const auto& node : nodes)
    {
        payload.Text(node.first);
        payload.U32(offset);
        payload.U32(uint32_t(node.second.size()));
        offset += uint32_t(node.second.size());
    }
    for (const auto& node : nodes)
        payload.Raw(node.second);
    const uint32_t dataSize = uint32_t(payload.bytes.size());

    BigEndianBytes out;
    out.Text("OrvexRaw");
    out.U32(version);
    out.Text("5.x.x");
    out.Text("5.6.0f3");
    if (version >= 4)
        out.Raw(std::vector<uint8_t>(16 + 4, 0x5A));
    const uint32_t headerSize =
        uint32_t(out.bytes.size()) + 4 * 4 + 8 + (version >= 2 ? 4 : 0) + (version >= 3 ? 4 : 0);
    for (uint32_t word : {dataSize, headerSize, 1u, 1u, dataSize, dataSize})
        out.U32(word);
    if (version >= 2)
        out.U32(headerSize + dataSize);
    if (version >= 3)
        out.U32(nodes.empty() ? 0 : uint32_t(nodes[0].second.size()));
    out.Raw(payload.bytes);
    out.Raw(std::vector<uint8_t>(trailing, 0xEE));
    return out.bytes;
}

class ArchiveConverter : public filestest::FileSystemFixture
{
};

class ArchiveConverterStream : public filestest::FileSystemFixture
{
};
} // namespace

TEST_F(ArchiveConverter, SameCodecIsCopiedByteForByteOtherCodecIsRecompressed)
{
    std::vector<uint8_t> data = PatternBytes(300000);
    std::string source = Path("lz4.orvex");
    ASSERT_TRUE(WriteArchive(source, data, 2, 131072, {{"a", 0, 1000}, {"b", 1000, 299000}}));
    std::vector<uint8_t> bytes = Bytes(source);

    OutputListener copyListener(Path("copy.orvex"), 2);
    ArchiveStreamConverter copy(&copyListener, false);
    EXPECT_EQ(FeedAll(copy, bytes, 7000, bytes.size()), 1); // the last partial block waits for Finish
    uint32_t crc = 1;
    ASSERT_TRUE(copy.Finish(&crc));
    EXPECT_EQ(Bytes(Path("copy.orvex")), bytes);
    EXPECT_EQ(copyListener.opened, 1);
    EXPECT_EQ(copyListener.directories, 1);

    OutputListener plainListener(Path("plain.orvex"), 0);
    ArchiveStreamConverter plain(&plainListener, false);
    FeedAll(plain, bytes, 50000, bytes.size());
    ASSERT_TRUE(plain.Finish(&crc));
    ReaderHolder reader;
    ASSERT_EQ(reader->OpenArchive(Path("plain.orvex").c_str(), 0), 0);
    ASSERT_EQ(reader->GetBlocksInfo().blocks.size(), 1u);
    EXPECT_EQ(reader->GetBlocksInfo().blocks[0].flags, kStorageBlockStreamed);
    EXPECT_EQ(ReadAll(*reader.reader, 0, 300000), data);
    ASSERT_EQ(reader->GetNodes().size(), 2u);
    EXPECT_EQ(reader->GetNodes()[1].path, "b");
    reader->CloseFile();
}

TEST_F(ArchiveConverter, TooFewBytesWaitAndAnEarlyFinishFails)
{
    std::vector<uint8_t> data = PatternBytes(100000);
    std::string source = Path("src.orvex");
    ASSERT_TRUE(WriteArchive(source, data, 2, 65536, {{"a", 0, 100000}}));
    std::vector<uint8_t> bytes = Bytes(source);
    OutputListener listener(Path("out.orvex"), 0);
    ArchiveStreamConverter converter(&listener, false);
    EXPECT_EQ(converter.Feed(bytes.data(), 12), 1);
    EXPECT_EQ(listener.opened, 0);
    FeedAll(converter, bytes, 1000, bytes.size() / 2);
    EXPECT_FALSE(converter.Finish(nullptr));

    // Not an archive: waits while 12 bytes are there, fails once 13 can be read.
    ArchiveStreamConverter garbage(nullptr, false);
    std::vector<uint8_t> junk(13, 'j');
    EXPECT_EQ(garbage.Feed(junk.data(), 12), 1);
    garbage.Feed(junk.data() + 12, 1);
    EXPECT_FALSE(garbage.Finish(nullptr));
}

// The reader takes a damaged directory whose nodes overlap; the writer of a
// recompressed output refuses the second node, so the conversion fails
// instead of losing it.
TEST_F(ArchiveConverter, ADirectoryTheWriterRefusesPartOfFailsTheConversion)
{
    std::vector<uint8_t> data = PatternBytes(3000);
    std::string source = Path("overlap.orvex");
    ASSERT_TRUE(WriteArchive(source, data, 0, 65536, {{"a", 0, 1000}, {"b", 1000, 2000}}));
    std::vector<uint8_t> bytes = Bytes(source);
    // Node "b": offset and size (big-endian 64-bit) and flags before its name.
    const uint8_t name[] = {0, 0, 0, 0, 'b', 0};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(name), std::end(name));
    ASSERT_NE(at, bytes.end());
    const size_t offsetAt = size_t(at - bytes.begin()) - 16;
    ASSERT_EQ(bytes[offsetAt + 6], 1000 >> 8);
    bytes[offsetAt + 6] = 900 >> 8;
    bytes[offsetAt + 7] = 900 & 0xFF;
    const std::string damaged = Path("overlap-damaged.orvex");
    filestest::WriteText(damaged, std::string(bytes.begin(), bytes.end()));
    ReaderHolder reader;
    ASSERT_EQ(reader->OpenArchive(damaged.c_str(), 0), 0);
    ASSERT_EQ(reader->GetNodes().size(), 2u);
    reader->CloseFile();

    OutputListener listener(Path("out.orvex"), 2);
    ArchiveStreamConverter converter(&listener, false);
    FeedAll(converter, bytes, 1000, bytes.size());
    LogCapture log;
    EXPECT_FALSE(converter.Finish(nullptr));
    EXPECT_EQ(log.Count("Node 'b' overlaps with existing node 'a' in the archive"), 1);
}

// A copy takes the archive's stated total size: one below what its header,
// blocks info and blocks take would give a cut archive reported as converted.
TEST_F(ArchiveConverter, ACopyOfAnArchiveStatingTooSmallATotalSizeFails)
{
    std::vector<uint8_t> data = PatternBytes(20000);
    std::string source = Path("small-total.orvex");
    ASSERT_TRUE(WriteArchive(source, data, 2, 8192, {{"a", 0, 20000}}));
    std::vector<uint8_t> bytes = Bytes(source);
    // The total size (big-endian 64-bit) follows the signature, the version
    // and the two version strings.
    size_t at = 12;
    for (int text = 0; text < 2; ++text)
        at = size_t(std::find(bytes.begin() + long(at), bytes.end(), 0) - bytes.begin()) + 1;
    for (const uint64_t total : {uint64_t(0), uint64_t(bytes.size() - 1)})
    {
        SCOPED_TRACE(total);
        for (int i = 0; i < 8; ++i)
            bytes[at + size_t(i)] = uint8_t(total >> (56 - 8 * i));
        OutputListener listener(Path("copy.orvex"), 2);
        ArchiveStreamConverter converter(&listener, false);
        LogCapture log;
        FeedAll(converter, bytes, 4000, bytes.size());
        EXPECT_FALSE(converter.Finish(nullptr));
        EXPECT_EQ(log.Count("states a total size of " + std::to_string(total) + " bytes, less than the " +
                            std::to_string(bytes.size()) + " bytes its header, blocks info and blocks take"),
                  1);
    }
}

// An uncompressed old raw archive that states its total size is copied for
// codec 0: its first total-size bytes, unchanged (what follows is not the
// archive's). Version 1 states no total size, and other codecs need the data
// compressed: those are written again as a file-system archive.
TEST_F(ArchiveConverter, AnOldRawArchiveStatingItsSizeIsCopiedForCodecZero)
{
    const NamedBytes nodes = {{"CAB-raw/level0", PatternBytes(30000)}, {"CAB-raw/noise.resS", RandomBytes(5000)}};
    const size_t trailing = 300;
    struct Case
    {
        uint32_t version;
        int codec;
        bool copied;
    };
    const Case cases[] = {{3, 0, true}, {4, 0, true}, {2, 0, true}, {1, 0, false}, {3, 2, false}, {4, 2, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " codec " << c.codec);
        const std::vector<uint8_t> bytes = OldRawArchive(c.version, nodes, trailing);
        const std::string output = Path("converted.orvex");
        OutputListener listener(output, c.codec);
        ArchiveStreamConverter converter(&listener, false);
        FeedAll(converter, bytes, 4096, bytes.size());
        ASSERT_TRUE(converter.Finish(nullptr)) << converter.GetFailureReason();
        const std::vector<uint8_t> converted = Bytes(output);
        if (c.copied)
            EXPECT_EQ(converted, std::vector<uint8_t>(bytes.begin(), bytes.end() - std::ptrdiff_t(trailing)));
        else
            EXPECT_EQ(std::string(converted.begin(), converted.begin() + 8), std::string("OrvexFS\0", 8));
        ReaderHolder reader;
        ASSERT_EQ(reader->OpenArchive(output.c_str(), 0), 0);
        ASSERT_EQ(reader->GetNodes().size(), nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const ArchiveNode& node = reader->GetNodes()[i];
            EXPECT_STREQ(node.path.c_str(), nodes[i].first.c_str());
            EXPECT_EQ(ReadAll(*reader.reader, node.offset, node.size), nodes[i].second) << node.path.c_str();
        }
        reader->CloseFile();
    }
}

// Threaded, the worker converts while the feeding side appends; once the
// output is chosen the input gets its block limit.
TEST_F(ArchiveConverterStream, ThreadedConversionBoundsItsInput)
{
    std::vector<uint8_t> data = RandomBytes(1500000);
    std::string source = Path("big.orvex");
    ASSERT_TRUE(WriteArchive(source, data, 0, 0, {{"r", 0, 1500000}}));
    std::vector<uint8_t> bytes = Bytes(source);
    OutputListener listener(Path("lz4.orvex"), 2);
    ArchiveStreamConverter converter(&listener, true);
    for (size_t at = 0; at < bytes.size(); at += 10000)
        ASSERT_EQ(converter.Feed(bytes.data() + at, std::min<size_t>(10000, bytes.size() - at)), 0);
    ASSERT_TRUE(converter.Finish(nullptr));
    EXPECT_GE(converter.GetInputBlockLimit(), 4u);
    ReaderHolder reader;
    ASSERT_EQ(reader->OpenArchive(Path("lz4.orvex").c_str(), 0), 0);
    EXPECT_EQ(ReadAll(*reader.reader, 0, data.size()), data);
    reader->CloseFile();
}

// Recompressing a download: every layout, chunk size and length, and feeds
// whose pieces end inside a block (the block is then read again once its
// bytes have arrived).
TEST_F(ArchiveConverter, RecompressionWaitsForBlocksThatHaveNotArrived)
{
    struct Case
    {
        bool staged;
        uint32_t chunk;
        size_t size;
        size_t piece;
    };
    const Case cases[] = {
        {true, 4096, 225000, 16384},   {true, 4096, 221184, 16384},   {false, 4096, 225000, 16384},
        {true, 131072, 225000, 16384}, {true, 131072, 225000, 50000}, {false, 131072, 225000, 50000},
        {true, 4096, 225000, 7000},
    };
    std::string text;
    for (int line = 0; text.size() < 225000; ++line)
        text += "line " + std::to_string(line * 7919 % 100003) + " of the sample text\n";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "staged " << c.staged << " chunk " << c.chunk << " size " << c.size
                                        << " piece " << c.piece);
        const std::vector<uint8_t> data(text.begin(), text.begin() + std::ptrdiff_t(c.size));
        const std::string source = Path("text.orvex"), output = Path("recompressed.orvex");
        ASSERT_TRUE(WriteArchive(source, data, 2, c.chunk, {{"t", 0, c.size}}, c.staged));
        const std::vector<uint8_t> bytes = Bytes(source);
        OutputListener listener(output, 0);
        ArchiveStreamConverter converter(&listener, false);
        EXPECT_GE(FeedAll(converter, bytes, c.piece, bytes.size()), 0);
        uint32_t crc = 0;
        ASSERT_TRUE(converter.Finish(&crc));
        ReaderHolder reader;
        ASSERT_EQ(reader->OpenArchive(output.c_str(), 0), 0);
        EXPECT_EQ(ReadAll(*reader.reader, 0, c.size), data);
        reader->CloseFile();
    }
}
