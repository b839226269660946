// Event blocks stored as folders: names, files, the line forms, bounded
// reads of outside data, and deletion.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Web/Services/EventBlock.h"
#include "Support/Scratch.h"

namespace
{
// A constant wall clock puts all blocks of a test into the same second, so their identifiers
// differ only in the counter.
uint64_t FixedSeconds()
{
    return 1700000000u;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// test loads it.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// These tests use EventBlock directly, without a queue or a worker, so everything runs on the
// test's own thread.
class EventBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!IsFileSystemCreated())
            CreateFileSystem();
        m_Archive = testsupport::MakeScratchFolder("event-blocks");
        ASSERT_FALSE(m_Archive.empty());
        SetEventBlockClock(&FixedSeconds);
    }
    void TearDown() override
    {
        SetEventBlockClock(nullptr);
        testsupport::RemoveTree(m_Archive);
    }
    // The local reference goes right after AddEvent; from then on the record lives through the
    // block's own reference.
    void Add(EventBlock& block, const char* json, uint32_t flags)
    {
        EventRecord* record = EventRecord::Create(json, std::string(json).size(), flags);
        block.AddEvent(record);
        record->Release();
    }
    std::string Folder(const EventBlock& block) const { return m_Archive + "/" + block.folderName.c_str(); }
    // A folder written by hand, as another program or a crash could leave it.
    std::string Stored(const char* name, const std::string& events, const char* header = nullptr)
    {
        const std::string folder = m_Archive + "/" + name;
        mkdir(folder.c_str(), 0700);
        WriteText(folder + "/e", events);
        if (header != nullptr)
            WriteText(folder + "/s", header);
        return folder;
    }
    std::string m_Archive;
};

// Turns the records into plain pairs, so that two blocks compare by content and order and not by
// record pointers.
std::vector<std::pair<uint32_t, std::string>> Events(const EventBlock& block)
{
    std::vector<std::pair<uint32_t, std::string>> out;
    for (EventRecord* record : block.events)
        out.emplace_back(record->flags, record->json.c_str());
    return out;
}
} // namespace

TEST_F(EventBlockTest, SaveWritesNamedFolderAndLoadGivesTheSameBlock)
{
    EventBlock block;
    block.baseFolder = m_Archive.c_str();
    block.header = "{\"sessionid\":1}";
    // Save writes the s file only when this flag is set, so setting the header alone would leave
    // the file out.
    block.headerDirty = true;
    Add(block, "{\"a\":1}", 3);
    Add(block, "{\"b\":2}", 0);
    ASSERT_TRUE(block.Save());
    EXPECT_FALSE(block.dirty);
    EXPECT_FALSE(block.headerDirty);

    char expected[64];
    // The folder name is the identifier in decimal, a dot and eight hex digits. The digits are
    // fixed text here, so a change to how they are made breaks this check.
    std::snprintf(expected, sizeof(expected), "%llu.df865a4c", static_cast<unsigned long long>(block.identifier));
    EXPECT_STREQ(block.folderName.c_str(), expected);
    // The identifier is the second times 100000 plus the counter. With the fixed clock, a counter
    // of 7 gives 170000000000007, and dividing by 100000 gives 1700000000 back.
    EXPECT_EQ(block.identifier / 100000u, FixedSeconds());
    EXPECT_EQ(ReadText(Folder(block) + "/e"), "(3){\"a\":1}\n{\"b\":2}\n");
    EXPECT_EQ(ReadText(Folder(block) + "/s"), "{\"sessionid\":1}");
    EXPECT_FALSE(Exists(Folder(block) + "/g")) << "no tag, no g file";

    EventBlock loaded;
    loaded.baseFolder = m_Archive.c_str();
    EventReadBuffer buffer;
    // The second block knows only the archive and the folder name; identifier, seconds and counter
    // have to come back out of that name.
    ASSERT_TRUE(loaded.Load(block.folderName.c_str(), buffer));
    EXPECT_EQ(Events(loaded), Events(block));
    EXPECT_STREQ(loaded.header.c_str(), block.header.c_str());
    EXPECT_EQ(loaded.identifier, block.identifier);
    EXPECT_EQ(loaded.seconds, block.seconds);
    EXPECT_EQ(loaded.counter, block.counter);
    EXPECT_FALSE(loaded.dirty);
}

TEST_F(EventBlockTest, HeaderAndTagFilesOnlyWhenDue)
{
    EventBlock block;
    block.baseFolder = m_Archive.c_str();
    block.header = "{}";
    Add(block, "{}", 0);
    ASSERT_TRUE(block.Save());
    EXPECT_FALSE(Exists(Folder(block) + "/s")) << "the header was not dirty";
    // Looks at the last nine characters, the dot and the eight digits, as the identifier before
    // them depends on the counter.
    EXPECT_STREQ(block.folderName.c_str() + block.folderName.size() - 9, ".02004faf");

    // From here both optional files are due: the header is marked dirty and the tag is no longer
    // empty.
    block.headerDirty = true;
    block.tag = "2";
    Add(block, "{\"c\":1}", 0);
    ASSERT_TRUE(block.Save());
    EXPECT_EQ(ReadText(Folder(block) + "/s"), "{}");
    EXPECT_EQ(ReadText(Folder(block) + "/g"), "2");
    // Saving again gives a file with both events once each; the event saved earlier is not written
    // a second time.
    EXPECT_EQ(ReadText(Folder(block) + "/e"), "{}\n{\"c\":1}\n");

    // Dropping the first event makes the block dirty, and SaveEvents then replaces the contents of
    // e, so the removed line disappears from disk too.
    block.RemoveFront(1);
    EXPECT_TRUE(block.dirty);
    ASSERT_TRUE(block.SaveEvents());
    EXPECT_EQ(ReadText(Folder(block) + "/e"), "{\"c\":1}\n");

    EventBlock loaded;
    loaded.baseFolder = m_Archive.c_str();
    EventReadBuffer buffer;
    ASSERT_TRUE(loaded.Load(block.folderName.c_str(), buffer));
    EXPECT_STREQ(loaded.tag.c_str(), "2");
}

TEST_F(EventBlockTest, BlocksOfOneSecondGetConsecutiveIdentifiers)
{
    EventBlock first, second;
    Add(first, "{}", 0);
    Add(second, "{}", 0);
    EXPECT_EQ(first.seconds, second.seconds);
    // The cast keeps the check right when the 16-bit counter wraps: 0 minus 65535 is -65535 as an
    // int and 1 again as uint16_t.
    EXPECT_EQ(uint16_t(second.counter - first.counter), 1u);
    EXPECT_EQ(second.identifier, first.identifier + 1);
    // Reset takes the block back to no identifier and no events.
    first.Reset();
    EXPECT_EQ(first.identifier, 0u);
    EXPECT_TRUE(first.events.empty());
}

TEST_F(EventBlockTest, StoredLinesParseIntoFlagsAndTexts)
{
    // A line is split only if it starts with digits between parentheses that fit 32 bits;
    // otherwise it is kept whole with flags 0, as for "(a)", "(12x", "()" and 99999999999. "(5)"
    // gives an empty text, the blank line gives no record, and the last line is left out because
    // it has no newline. Nine pieces therefore become seven records.
    const std::string lines = "(3){\"a\":1}\n(a){\"b\":2}\n(5)\n\n{\"c\":3}\n(12x{}\n()x\n(99999999999){}\n(7){\"partial\"";
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {3, "{\"a\":1}"}, {0, "(a){\"b\":2}"}, {5, ""}, {0, "{\"c\":3}"},
        {0, "(12x{}"},    {0, "()x"},          {0, "(99999999999){}"},
    };
    Stored("12345.00000000", lines);
    // Pieces smaller than a line, and of several lines, give the same records.
    for (size_t size : {size_t(3), size_t(7), size_t(2048)})
    {
        EventBlock block;
        block.baseFolder = m_Archive.c_str();
        EventReadBuffer buffer(size);
        ASSERT_TRUE(block.Load("12345.00000000", buffer)) << size;
        EXPECT_EQ(Events(block), expected) << size;
        EXPECT_EQ(block.identifier, 12345u);
        // 12345 is below 100000, so the seconds part is 0 and the whole number is the counter.
        EXPECT_EQ(block.seconds, 0u);
        EXPECT_EQ(block.counter, 12345u);
    }
}

TEST_F(EventBlockTest, BadFoldersAreRefusedOrIgnored)
{
    Stored("big.0", "");
    Stored("200001.0", std::string(100, 'x') + "\n", "{}");
    EventBlock block;
    block.baseFolder = m_Archive.c_str();
    // Reads in pieces of 16 bytes and accepts at most 64, while the e file has 101 bytes with its
    // newline.
    EventReadBuffer small(16, 64);
    EXPECT_FALSE(block.Load("200001.0", small)) << "an e file above the limit";
    EXPECT_TRUE(block.refused);
    EXPECT_TRUE(block.events.empty());

    EventReadBuffer buffer;
    // In turn: letters before the dot, an empty name, no digits before the dot, no dot, a slash
    // inside the name, and a number above the largest 64-bit value, 18446744073709551615.
    for (const char* name : {"big.0", "", ".5", "12", "1/2.0", "99999999999999999999.0"})
    {
        EXPECT_FALSE(block.Load(name, buffer)) << name;
        // The flag was true after the oversized file, so false here also shows that each Load sets
        // it anew. It marks only a file over the limit, not a bad name.
        EXPECT_FALSE(block.refused) << name;
    }
    EXPECT_FALSE(block.Load("300000.0", buffer)) << "a missing folder";

    Stored("400000.0", "", "{}");
    // An empty e file is no failure as long as a header is there; the block loads with no events.
    EXPECT_TRUE(block.Load("400000.0", buffer)) << "the header alone is enough";
    EXPECT_TRUE(block.events.empty());
}

TEST_F(EventBlockTest, DeleteFolderAndDroppedMarker)
{
    EventBlock block;
    block.baseFolder = m_Archive.c_str();
    Add(block, "{}", 0);
    ASSERT_TRUE(block.Save());
    EXPECT_FALSE(block.HasDroppedMarker(block.folderName.c_str()));
    // The marker is looked up on disk by folder name, so it can be asked for without loading the
    // block.
    ASSERT_TRUE(block.MarkDropped());
    EXPECT_TRUE(block.HasDroppedMarker(block.folderName.c_str()));
    EXPECT_TRUE(block.DeleteFolder());
    EXPECT_FALSE(Exists(Folder(block)));
    EXPECT_EQ(block.deleteResults.eLocked, 0);
    // Deleting a folder that no longer exists counts as success, so the call may be repeated.
    EXPECT_TRUE(block.DeleteFolder()) << "a folder already gone";
}

// The parent folders do not exist and Save does not make them. The block stays dirty, so its event
// still counts as unsaved.
TEST_F(EventBlockTest, SaveFailsWhenTheArchiveIsMissingAndStaysDirty)
{
    EventBlock block;
    block.baseFolder = (m_Archive + "/missing/deeper").c_str();
    Add(block, "{}", 0);
    EXPECT_FALSE(block.Save());
    EXPECT_TRUE(block.dirty);
}
