/*
 * Runs the file functions on real files in a scratch folder, which the fixture makes the current
 * directory so that relative names land there. Retry sleeps and temporary folder GUIDs go through
 * replaceable functions; the tests put in a recorder and a counter, so waiting and naming can be
 * checked exactly and without delay. These functions and the current directory outlive a single
 * test, so TearDown resets them. The two FileUtilitiesText tests need no folder and use the plain
 * test macro.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"

namespace
{
// Holds the delays requested since the last clear, in milliseconds; the recorder returns at once,
// so no test really waits.
std::vector<uint32_t> g_Sleeps;
void RecordSleep(uint32_t ms)
{
    g_Sleeps.push_back(ms);
}

// Hands out the GUIDs 1, 2, 3, ... in word 0.
uint32_t g_NextGUID = 1;
// The test shares the counter and sets it back to 1 to make the same GUIDs come out again.
bool CountingGUID(GUID& guid)
{
    guid = GUID(g_NextGUID++, 0, 0, 0);
    return true;
}

class FileUtilities : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string folder = testsupport::MakeScratchFolder("files");
        ASSERT_FALSE(folder.empty());
        m_Dir = folder.c_str();
        // The call returns the former directory, which TearDown needs to restore it.
        m_PreviousCwd = SetCurrentDirectoryPath(m_Dir);
        g_Sleeps.clear();
        SetFileRetrySleepFunction(RecordSleep);
    }
    void TearDown() override
    {
        SetFileRetrySleepFunction(nullptr);
        SetTempFolderGUIDFunction(nullptr);
        // The current directory leaves the scratch folder before that folder is deleted.
        SetCurrentDirectoryPath(m_PreviousCwd);
        DeleteFileOrDirectory(m_Dir);
    }
    // Gives an absolute path, for system calls such as open() and for comparing with results that
    // are full paths.
    PathString At(const char* name) const { return m_Dir + "/" + name; }

    PathString m_Dir;
    PathString m_PreviousCwd;
};
} // namespace

TEST_F(FileUtilities, WriteReadAndRelativePathsUseTheCurrentDirectory)
{
    ASSERT_TRUE(WriteBytesToFile("hello world", 11, "greeting.txt"));
    EXPECT_TRUE(IsFileCreated(At("greeting.txt")));
    EXPECT_EQ(11, GetFileLength("greeting.txt"));
    PathString text;
    ASSERT_TRUE(ReadFileToString(text, "greeting.txt"));
    EXPECT_EQ("hello world", text);

    char range[5] = {};
    // Offset 6 and length 5 select "world".
    EXPECT_TRUE(ReadFileRange(At("greeting.txt"), range, 6, 5));
    EXPECT_EQ(0, memcmp(range, "world", 5));

    // The preset text shows that a failed read leaves the output as it was.
    PathString untouched = "keep";
    EXPECT_FALSE(ReadFileToString(untouched, "missing.txt"));
    EXPECT_EQ("keep", untouched);
    EXPECT_FALSE(PathExists(""));
    EXPECT_TRUE(IsAbsolutePath("/x"));
    EXPECT_FALSE(IsAbsolutePath("c:/x")); // the local handler follows POSIX rules
}

TEST_F(FileUtilities, ReadFileToStringRefusesFilesOf4GiBAndMore)
{
    // Sparse files: no disk space is used.
    for (off_t size : {off_t(0x100000000LL), off_t(0x1000000FFLL), off_t(0xFFFFFFFFLL)})
    {
        int fd = open(At("big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Cut to 32 bits, these sizes would read as 0, 255 and 0xFFFFFFFF, so a narrowed length
        // could make the first two look like small files.
        ASSERT_EQ(0, ftruncate(fd, size));
        close(fd);
        PathString output = "keep";
        EXPECT_FALSE(ReadFileToString(output, "big.bin")) << size;
        EXPECT_EQ("keep", output);
    }
}

TEST_F(FileUtilities, FileModesPositionsAndAppend)
{
    File f;
    ASSERT_TRUE(f.Open("data.bin", kFileOpenReadWrite));
    EXPECT_TRUE(f.Write("abcdef", 6));
    EXPECT_EQ(6u, f.GetPosition());
    char buf[4] = {};
    EXPECT_EQ(3u, f.ReadAt(1, buf, 3));
    // ReadAt moves the position to the end of what it read: 1 + 3 = 4. The next Read asks for 4
    // bytes but finds the 2 that are left.
    EXPECT_EQ(4u, f.GetPosition());
    EXPECT_EQ(2u, f.Read(buf, 4)); // short read at the end
    EXPECT_EQ(6, f.GetLength());
    EXPECT_TRUE(f.Close());
    EXPECT_TRUE(f.Close()); // closing a closed file

    ASSERT_TRUE(f.Open("data.bin", kFileOpenAppend));
    EXPECT_TRUE(f.Write("gh", 2));
    f.Close();
    PathString text;
    ReadFileToString(text, "data.bin");
    EXPECT_EQ("abcdefgh", text);

    ASSERT_TRUE(f.Open("data.bin", kFileOpenWrite)); // replaces
    f.Close();
    EXPECT_EQ(0, GetFileLength("data.bin"));
    EXPECT_FALSE(f.Open("nothing-here", kFileOpenRead));
    EXPECT_FALSE(f.IsOpen());
}

TEST_F(FileUtilities, ShortWriteReturnsFalseWithThePositionMoved)
{
    // A file-size limit of 9 bytes lets a 10-byte write store only 9.
    File f;
    ASSERT_TRUE(f.Open("short.bin", kFileOpenWrite));
    struct rlimit previous;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &previous));
    // Passing the size limit raises SIGXFSZ, which by default ends the process; when it is
    // ignored, the write just fails or comes up short.
    void (*previousHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    limited.rlim_cur = 9;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    bool written = f.Write("0123456789", 10);
    // The limit holds for the whole process, including files the test framework may write, so it
    // is lifted before any check can fail.
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(9u, f.GetPosition());
    f.Close();
    EXPECT_EQ(9, GetFileLength("short.bin"));

    ASSERT_TRUE(f.Open("short.bin", kFileOpenRead));
    EXPECT_FALSE(f.Write("x", 1)); // a failing accessor moves nothing
    EXPECT_EQ(0u, f.GetPosition());
}

TEST_F(FileUtilities, OpenWithRetryFlagTriesFiveTimesAgainstAnotherHolder)
{
    ASSERT_TRUE(WriteBytesToFile("x", 1, "locked.bin"));
    int holder = open(At("locked.bin").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    // flock ties the lock to this open() call, so another open of the same file conflicts even
    // within one process; the descriptor stands in for a foreign holder.
    ASSERT_EQ(0, flock(holder, LOCK_EX | LOCK_NB));

    File f;
    EXPECT_FALSE(f.Open("locked.bin", kFileOpenReadWrite, kFileFlagRetryOpen));
    // The pauses lie between attempts and none follows the last one, hence four entries for five
    // tries.
    EXPECT_EQ((std::vector<uint32_t>{200, 200, 200, 200}), g_Sleeps); // 5 attempts, ~0.8 s
    g_Sleeps.clear();
    EXPECT_FALSE(f.Open("locked.bin", kFileOpenWrite, 1)); // bit 0: one attempt
    EXPECT_TRUE(g_Sleeps.empty());
    EXPECT_TRUE(IsFileLocked(At("locked.bin")));
    // A directory is reported as locked as well.
    EXPECT_TRUE(IsFileLocked(m_Dir));
    // The refused writer did not empty the file.
    EXPECT_EQ(1, GetFileLength("locked.bin"));
    EXPECT_TRUE(f.Open("locked.bin", kFileOpenRead)); // readers share
    f.Close();

    // Closing the last descriptor releases the flock, so the retrying open below succeeds.
    close(holder);
    EXPECT_FALSE(IsFileLocked(At("locked.bin")));
    EXPECT_TRUE(f.Open("locked.bin", kFileOpenReadWrite, kFileFlagRetryOpen));
}

TEST_F(FileUtilities, CreateDirectoryRecursiveAndFilesInTheWay)
{
    ASSERT_TRUE(CreateDirectory("x"));
    // "x" exists already; recursive creation must accept that and add y and z.
    EXPECT_TRUE(CreateDirectoryRecursive("x/y/z"));
    EXPECT_TRUE(IsDirectoryCreated("x/y"));
    EXPECT_TRUE(IsDirectoryCreated("x/y/z"));

    ASSERT_TRUE(CreateDirectory("p"));
    // "p/q" is a regular file, so the three attempts below to make a directory at or under it must
    // fail.
    ASSERT_TRUE(CreateFileIfMissing(At("p/q").c_str()));
    EXPECT_FALSE(CreateDirectoryRecursive("p/q/r"));
    EXPECT_FALSE(CreateDirectory("p/q"));
    EXPECT_FALSE(CreateDirectoryIfMissing(At("p/q").c_str(), true));
    // An existing file counts as success, but a directory of that name does not.
    EXPECT_TRUE(CreateFileIfMissing(At("p/q").c_str()));
    EXPECT_FALSE(CreateFileIfMissing(At("x").c_str()));

    // The flag also creates the missing parent "m".
    EXPECT_TRUE(CreateDirectoryIfMissing(At("m/n").c_str(), true));
    // Deleting a missing path is a failure, and without the recursive flag so is deleting a folder
    // with contents.
    EXPECT_FALSE(DeleteExistingPath(At("nope").c_str(), true));
    EXPECT_FALSE(DeleteExistingPath(At("x").c_str(), false)); // not empty
    EXPECT_TRUE(DeleteExistingPath(At("x").c_str(), true));
    EXPECT_FALSE(PathExists("x"));
    EXPECT_TRUE(SetFileFlags("p/q", kFileAttributeHidden, kFileAttributeHidden));
}

TEST_F(FileUtilities, FolderContentsRelativeToCurrentDirectoryBaseOrFull)
{
    CreateDirectory("list");
    WriteBytesToFile("1", 1, "list/a");
    WriteBytesToFile("2", 1, "list/b");
    std::set<PathString> relative, based, full;
    // The third argument selects the form of the paths: 0 relative to the current directory, 1
    // relative to the base in the last argument, 2 absolute. Sets are compared because directory
    // order is not fixed.
    EXPECT_TRUE(GetFolderContents("list", relative, 0, ""));
    EXPECT_EQ((std::set<PathString>{"list/a", "list/b"}), relative);
    GetFolderContents("list", based, 1, At("list"));
    EXPECT_EQ((std::set<PathString>{"a", "b"}), based);
    GetFolderContents("list", full, 2, "");
    EXPECT_EQ((std::set<PathString>{At("list/a"), At("list/b")}), full);
}

TEST_F(FileUtilities, UniqueTempCacheFolder)
{
    LogCapture log;
    PathString folder = CreateUniqueTempCacheFolder(m_Dir + "/", 3);
    // The name is the base with its slash, followed by the 32 characters of a GUID.
    ASSERT_EQ(m_Dir.size() + 1 + 32, folder.size());
    EXPECT_TRUE(IsDirectoryCreated(folder));
    EXPECT_TRUE(log.Get().empty());

    // A base inside a file can never be created: three warnings, empty result.
    WriteBytesToFile("f", 1, "plain");
    EXPECT_EQ("", CreateUniqueTempCacheFolder(At("plain/"), 3));
    ASSERT_EQ(3u, log.Get().size());
    EXPECT_EQ(0u, log.Get()[0].find(("Failed to create temporary cache directory '" + At("plain/")).c_str()));
}

TEST_F(FileUtilities, UniqueTempCacheFolderSkipsExistingCandidates)
{
    g_NextGUID = 1;
    std::vector<PathString> candidates;
    for (uint32_t i = 1; i <= 3; ++i)
    {
        // These are the folders that GUIDs 1 to 3 will name, made in advance so that each of the
        // three tries meets an existing one.
        candidates.push_back(At("") + GUIDToString(GUID(i, 0, 0, 0)).c_str());
        ASSERT_TRUE(CreateDirectory(candidates.back()));
    }
    // Counting restarts at 1 so the function under test runs into the folders just created.
    g_NextGUID = 1;
    SetTempFolderGUIDFunction(CountingGUID);
    LogCapture log;
    PathString result = CreateUniqueTempCacheFolder(At(""), 3);

    EXPECT_EQ("", result);
    ASSERT_EQ(3u, log.Get().size());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(0u,
                  log.Get()[i].find("Temporary cache directory '" + std::string(candidates[i].c_str()) + "' exists"))
            << log.Get()[i];

    // The fourth GUID is free: the next call creates it.
    PathString created = CreateUniqueTempCacheFolder(At(""), 1);
    SetTempFolderGUIDFunction(nullptr);
    EXPECT_EQ(std::string((At("") + GUIDToString(GUID(4, 0, 0, 0)).c_str()).c_str()), created.c_str());
    EXPECT_TRUE(IsDirectoryCreated(created));
}

// Separators at the ends or side by side produce no empty parts: ";a;;bc;" gives "a" and "bc".
TEST(FileUtilitiesText, SplitTextAtCharKeepsNonEmptyParts)
{
    struct Case
    {
        const char* text;
        char separator;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"", ';', {}},
        {";;;", ';', {}},
        {"abc", ';', {"abc"}},
        {"a;b;c", ';', {"a", "b", "c"}},
        {";a;;bc;", ';', {"a", "bc"}},
        {"a/b c", ' ', {"a/b", "c"}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<PathString> parts = SplitTextAtChar(c.text, strlen(c.text), c.separator);
        std::vector<std::string> got;
        for (const PathString& part : parts)
            got.push_back(part.c_str());
        EXPECT_EQ(c.parts, got) << "text '" << c.text << "'";
    }
    // The count bounds the text: nothing past it is read.
    dynamic_array<PathString> parts = SplitTextAtChar("ab;cd", 4, ';');
    // The first 4 characters are "ab;c", so the second part ends before the d.
    ASSERT_EQ(2u, parts.size());
    EXPECT_EQ("c", parts[1]);
}

TEST(FileUtilitiesText, FileTimeFromWindowsSplitsSecondsAndSubSecond)
{
    struct Case
    {
        uint64_t ticks;
        uint16_t high;
        uint32_t low;
        uint16_t subSecond;
    };
    // 1970-01-01 as Windows counts time, in 100 ns ticks since 1601.
    const uint64_t epoch = 116444736000000000ULL;
    // The sub-second field keeps the low 16 bits of the ticks left within the second: 1234567
    // becomes 54919 and 9999999 becomes 38527. It is therefore not a scaled fraction of a second.
    const Case cases[] = {
        {epoch, 0, 0, 0},
        {epoch + 10000000ULL * 1000000000ULL + 1234567, 0, 1000000000u, static_cast<uint16_t>(1234567 & 0xFFFF)},
        // 2^32 + 5 seconds after 1970 reaches the high field.
        {epoch + 10000000ULL * ((1ULL << 32) + 5) + 9999999, 1, 5, static_cast<uint16_t>(9999999 & 0xFFFF)},
    };
    for (const Case& c : cases)
    {
        FileTime time = FileTimeFromWindows(c.ticks);
        EXPECT_EQ(c.high, time.m_High) << c.ticks;
        EXPECT_EQ(c.low, time.m_Low) << c.ticks;
        EXPECT_EQ(c.subSecond, time.m_SubSecond) << c.ticks;
    }
    FileTime time = FileTimeFromWindows(epoch + 10000000ULL * 77 + 3);
    time.Clear();
    // Both fields are unsigned, so their sum is zero only if each of them is.
    EXPECT_EQ(0, time.m_High + time.m_SubSecond);
    EXPECT_EQ(0u, time.m_Low);
}

TEST_F(FileUtilities, CurrentDirectoryAndApplicationPath)
{
    PathString previous = SetCurrentDirectoryPath("/somewhere");
    EXPECT_EQ(m_Dir, previous);
    EXPECT_EQ("/somewhere", GetCurrentDirectoryPath());
    EXPECT_EQ("/somewhere/rel", ResolvePath("rel"));
    SetCurrentDirectoryPath(m_Dir);
    PathString app = GetApplicationPath();
    // Position 0 means the application path starts with its folder and a slash.
    EXPECT_EQ(0u, app.Find(GetApplicationFolder() + "/"));
    EXPECT_NE(PathString::npos, app.Find("orvex_core_tests"));
}
