/*
 * Checks the file system behind the "mem:/" root through the same accessor, entry and enumeration
 * calls that serve disk paths. The fixture creates the global file system and takes one hold on
 * the memory handler before a test body runs, then drops the hold and destroys the file system
 * afterwards. The static helpers write, read or list through paths and fold a failure into false
 * or a marker string, so one expectation covers both the call and its content. The tests build on
 * them to pin down locking, path spelling, copy and move rules, deletion and attributes.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FilesTestSupport.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Files/FileSystem/MemoryFileSystem.h"
#include "Support/Scratch.h"

namespace
{
// Two tests share this pair and read the second field differently: as the path a listing shows
// after a move, and as the key that KeyOf returns.
struct PathCase
{
    const char* path;
    const char* expected;
};

class MemoryFileSystemFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The global file system has to exist before a hold on its memory handler can be taken.
        CreateFileSystem();
        m_Memory = GetFileSystem()->AcquireMemoryFileSystem();
    }
    void TearDown() override
    {
        // Drops the hold taken in SetUp, so a test that releases more often than it acquires has
        // to acquire again before it ends. The release goes through the file system and therefore
        // comes before its destruction.
        GetFileSystem()->ReleaseMemoryFileSystem();
        DestroyFileSystem();
    }

    static bool WriteFile(const char* path, const std::string& text)
    {
        FileAccessor file;
        uint64_t count = 0;
        // A short write counts as failure because the stored count has to match the text size; for
        // empty text both are zero. Close belongs to the result as well, since a file still held
        // by its writer refuses the readers that follow.
        return file.Open(path, kFileOpenWrite) && file.Write(text.size(), text.data(), &count) &&
               count == text.size() && file.Close();
    }
    static std::string ReadFile(const char* path)
    {
        FileAccessor file;
        // The marker keeps a file that cannot be opened apart from an empty one, which gives "".
        if (!file.Open(path, kFileOpenRead))
            return "<missing>";
        std::string text(size_t(file.Size()), '\0');
        uint64_t count = 0;
        file.Read(text.size(), text.data(), &count);
        // Read's own result is not looked at; a short read shows up as a shorter string in the
        // caller's comparison.
        text.resize(size_t(count));
        return text;
    }
    static std::vector<std::string> List(const char* path, bool recursive, uint32_t flags = 0)
    {
        dynamic_array<FileListEntry> listing;
        std::vector<std::string> paths;
        // A failed enumeration yields one marker entry, while an empty directory yields an empty
        // vector. Entries keep the order Enumerate gave them, so comparisons with a list also
        // check the order.
        if (!GetFileSystem()->Enumerate(path, listing, recursive, flags))
            paths.push_back("<failed>");
        for (const FileListEntry& e : listing)
            paths.push_back(e.path);
        return paths;
    }

    // Compared against lookups and used for calls on the handler itself. The hold behind it is
    // given back through the file system, not through this pointer.
    MemoryFileSystem* m_Memory = nullptr;
};
} // namespace

using MemoryFileSystemSuite = MemoryFileSystemFixture;

TEST_F(MemoryFileSystemSuite, ServedOnlyWhileAUserHoldsIt)
{
    FileSystem& fs = *GetFileSystem();
    EXPECT_EQ(m_Memory, fs.FindHandler("mem:/x"));
    // Holds are counted: SetUp made one and this makes two. The first release leaves one, so the
    // path is still routed to memory; the second leaves none, and the default handler answers for
    // the same path.
    EXPECT_EQ(m_Memory, fs.AcquireMemoryFileSystem());
    fs.ReleaseMemoryFileSystem();
    EXPECT_EQ(m_Memory, fs.FindHandler("mem:/x"));
    fs.ReleaseMemoryFileSystem();
    EXPECT_EQ(fs.GetDefaultHandler(), fs.FindHandler("mem:/x"));
    // The last release already took the handler out, so there is nothing left to unmount.
    EXPECT_FALSE(fs.Unmount(m_Memory));
    fs.AcquireMemoryFileSystem(); // for TearDown
    // Only the root at the start routes a path to memory.
    EXPECT_EQ(fs.GetDefaultHandler(), fs.FindHandler("/tmp/notes-mem:x.txt"));
    EXPECT_EQ(fs.GetDefaultHandler(), fs.FindHandler("notes/mem:/x"));
    EXPECT_TRUE(fs.IsAbsolutePath("mem:/x"));
    EXPECT_STREQ("mem:/x", fs.ToAbsolutePath("mem:/x").c_str());
}

TEST_F(MemoryFileSystemSuite, PathsIgnoreCaseAndListingsKeepTheFirstSpelling)
{
    ASSERT_TRUE(WriteFile("mem:/Dir/File.TXT", "abc"));
    EXPECT_EQ("abc", ReadFile("mem:/dir/file.txt"));
    // Backslashes are accepted as separators, also right after the root.
    EXPECT_TRUE(FileSystemEntry("mem:\\DIR\\file.txt").Exists());
    // Writing through another spelling reaches the existing entry: the listing still has one name,
    // the first. The content becomes "de" and not "dec", so opening for writing drops the old
    // bytes.
    ASSERT_TRUE(WriteFile("mem:/dir/FILE.txt", "de"));
    EXPECT_EQ((std::vector<std::string>{"mem:/Dir/File.TXT"}), List("mem:/", true));
    EXPECT_EQ("de", ReadFile("mem:/Dir/File.TXT"));
}

TEST_F(MemoryFileSystemSuite, ReadersAreRefusedWhileAWriterHoldsTheFile)
{
    ASSERT_TRUE(WriteFile("mem:/f", "x"));
    {
        // The accessors live in this block because their destruction is what ends the lock; none
        // is closed explicitly. A reader that is already open does not stop the writer, but once
        // the writer is in, both a new reader and a new writer are refused.
        FileAccessor reader;
        ASSERT_TRUE(reader.Open("mem:/f", kFileOpenRead));
        FileAccessor writer;
        EXPECT_TRUE(writer.Open("mem:/f", kFileOpenReadWrite));
        EXPECT_TRUE(FileSystemEntry("mem:/f").IsLocked());
        FileAccessor second;
        EXPECT_FALSE(second.Open("mem:/f", kFileOpenRead));
        FileAccessor secondWriter;
        EXPECT_FALSE(secondWriter.Open("mem:/f", kFileOpenWrite));
    }
    EXPECT_FALSE(FileSystemEntry("mem:/f").IsLocked());
    // The refused open for writing must not have emptied the file on its way to failing.
    EXPECT_EQ("x", ReadFile("mem:/f"));
}

TEST_F(MemoryFileSystemSuite, TheLockEndsWithItsWriterWhateverReadersRemain)
{
    ASSERT_TRUE(WriteFile("mem:/f", "x"));
    FileSystemEntry f("mem:/f");
    FileAccessor reader;
    ASSERT_TRUE(reader.Open(f, kFileOpenRead));
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(f, kFileOpenReadWrite));
    // The first reader is still open here, so the lock has to follow the writer's handle and not
    // the number of open handles.
    ASSERT_TRUE(writer.Close());
    EXPECT_FALSE(f.IsLocked());
    FileAccessor later;
    EXPECT_TRUE(later.Open(f, kFileOpenRead));

    // A reader that closes while a writer is open leaves the lock in place.
    FileAccessor secondWriter;
    // Opening for append takes the same lock as the other writing modes.
    ASSERT_TRUE(secondWriter.Open(f, kFileOpenAppend));
    ASSERT_TRUE(reader.Close());
    ASSERT_TRUE(later.Close());
    EXPECT_TRUE(f.IsLocked());
    FileAccessor refused;
    EXPECT_FALSE(refused.Open(f, kFileOpenRead));
    ASSERT_TRUE(secondWriter.Close());
    EXPECT_FALSE(f.IsLocked());
}

TEST_F(MemoryFileSystemSuite, MissingFilesAndDirectoriesOpen)
{
    FileAccessor missing;
    EXPECT_FALSE(missing.Open("mem:/none", kFileOpenRead));
    // Opening for writing creates a missing file, even when no bytes follow.
    EXPECT_TRUE(WriteFile("mem:/created", ""));
    EXPECT_TRUE(FileSystemEntry("mem:/created").Exists());

    FileSystemEntry dir("mem:/dir");
    ASSERT_TRUE(dir.CreateDirectory());
    // Creating a directory that exists reports false, so callers that merely need it to be there
    // should test IsDirectory as well.
    EXPECT_FALSE(dir.CreateDirectory());
    EXPECT_TRUE(dir.IsDirectory());
    FileAccessor asWriter;
    EXPECT_FALSE(asWriter.Open(dir, kFileOpenWrite));
    // The refusal to write to a directory leaves no error code, so a caller has to go by Open's
    // result and not by m_Error.
    EXPECT_EQ(0, asWriter.Entry().m_Error);
    FileAccessor asReader;
    ASSERT_TRUE(asReader.Open(dir, kFileOpenRead));
    EXPECT_EQ(0u, asReader.Size());
    char c;
    // Starts at one so that the zero expected below proves Read stored a count. A directory reads
    // as an empty file: the call succeeds with no bytes.
    uint64_t count = 1;
    EXPECT_TRUE(asReader.Read(1, &c, &count));
    EXPECT_EQ(0u, count);
}

TEST_F(MemoryFileSystemSuite, NonRecursiveDeleteLooksOnlyBelowTheDirectory)
{
    ASSERT_TRUE(FileSystemEntry("mem:/dir").CreateDirectory());
    // Both neighbours begin with the text "dir" but are not below it. A child test on the bare
    // prefix would take them for contents and refuse the delete. In byte order '.' comes just
    // before '/' and '2' after it, so they also sort on either side of real children such as
    // "dir/a".
    ASSERT_TRUE(FileSystemEntry("mem:/dir2").CreateDirectory());
    ASSERT_TRUE(WriteFile("mem:/dir.txt", "t"));
    EXPECT_TRUE(FileSystemEntry("mem:/dir").Delete(false));
    EXPECT_TRUE(FileSystemEntry("mem:/dir2").Exists());
    EXPECT_TRUE(FileSystemEntry("mem:/dir.txt").Exists());

    ASSERT_TRUE(FileSystemEntry("mem:/dir").CreateDirectory());
    ASSERT_TRUE(WriteFile("mem:/dir/a", "a"));
    // With a real child the plain delete refuses, and the recursive one takes the child along
    // while sparing the neighbour "dir2".
    EXPECT_FALSE(FileSystemEntry("mem:/dir").Delete(false));
    EXPECT_TRUE(FileSystemEntry("mem:/dir").Delete(true));
    EXPECT_FALSE(FileSystemEntry("mem:/dir/a").Exists());
    EXPECT_TRUE(FileSystemEntry("mem:/dir2").Exists());
    // The root itself cannot be deleted, not even recursively.
    EXPECT_FALSE(FileSystemEntry("mem:/").Delete(true));
}

TEST_F(MemoryFileSystemSuite, OpenStreamKeepsADeletedFilesBytes)
{
    ASSERT_TRUE(WriteFile("mem:/gone", "still here"));
    FileAccessor reader;
    ASSERT_TRUE(reader.Open("mem:/gone", kFileOpenRead));
    // Deleting succeeds although a reader is open: the name goes, while the bytes stay for as long
    // as the stream needs them.
    EXPECT_TRUE(FileSystemEntry("mem:/gone").Delete(false));
    // Ten characters and a terminator; the zero fill ends the string after the ten bytes read.
    char text[11] = {0};
    uint64_t count = 0;
    EXPECT_TRUE(reader.Read(10, text, &count));
    EXPECT_STREQ("still here", text);
}

TEST_F(MemoryFileSystemSuite, CopiesShareUntilEitherSideIsWritten)
{
    ASSERT_TRUE(WriteFile("mem:/a", "original"));
    FileSystemEntry a("mem:/a");
    FileSystemEntry b("mem:/b");
    ASSERT_TRUE(a.m_Handler->Copy(a, b));
    EXPECT_EQ("original", ReadFile("mem:/b"));
    // Writing the copy has to detach it first, or the source would change with it.
    ASSERT_TRUE(WriteFile("mem:/b", "copy"));
    EXPECT_EQ("original", ReadFile("mem:/a"));

    FileSystemEntry c("mem:/c");
    // The same check from the other side: this time the source is rewritten and the copy has to
    // keep the old bytes.
    ASSERT_TRUE(a.m_Handler->Copy(a, c));
    ASSERT_TRUE(WriteFile("mem:/a", "changed"));
    EXPECT_EQ("original", ReadFile("mem:/c"));
    EXPECT_EQ("changed", ReadFile("mem:/a"));
}

TEST_F(MemoryFileSystemSuite, MoveCarriesDescendantsAndRefusesAnExistingDirectory)
{
    ASSERT_TRUE(FileSystemEntry("mem:/src").CreateDirectory());
    ASSERT_TRUE(WriteFile("mem:/src/a", "1"));
    // No call creates "mem:/src/sub"; a file can be written below a directory that has no entry of
    // its own.
    ASSERT_TRUE(WriteFile("mem:/src/sub/b", "2"));
    ASSERT_TRUE(FileSystemEntry("mem:/taken").CreateDirectory());
    FileSystemEntry src("mem:/src");
    FileSystemEntry taken("mem:/taken");
    // An existing directory is refused as a destination even when it is empty; the source is not
    // merged into it.
    EXPECT_FALSE(src.MoveWithinHandler(taken));
    FileSystemEntry inside("mem:/src/sub/deeper");
    // A directory cannot move below itself. The destination does not exist, so this refusal comes
    // from the path relation and not from a name already taken.
    EXPECT_FALSE(src.MoveWithinHandler(inside));

    FileSystemEntry dst("mem:/dst");
    ASSERT_TRUE(src.MoveWithinHandler(dst));
    EXPECT_FALSE(src.Exists());
    EXPECT_FALSE(FileSystemEntry("mem:/src/a").Exists());
    EXPECT_TRUE(dst.IsDirectory());
    EXPECT_EQ("1", ReadFile("mem:/dst/a"));
    EXPECT_EQ("2", ReadFile("mem:/dst/sub/b"));

    FileSystemEntry local("/tmp/x");
    EXPECT_FALSE(dst.MoveWithinHandler(local));
    // The destination belongs to another handler. This particular code tells a caller that copying
    // and then deleting can still do the job, as the command line tool's Move does.
    EXPECT_EQ(kFileSystemErrorNotSameDevice, dst.m_Error);
}

TEST_F(MemoryFileSystemSuite, MoveLandsWhereItsDestinationIsFoundSpelledAsGiven)
{
    // Destination and how a listing shows it.
    const PathCase cases[] = {
        {"mem:/Moved/Name.TXT", "mem:/Moved/Name.TXT"},
        {"mem:/mem:/a", "mem:/mem:/a"},
        {"mem:/b//", "mem:/b"},
        {"mem://C\\", "mem:/C"},
    };
    for (const PathCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(WriteFile("mem:/Src", "bytes"));
        FileSystemEntry source("mem:/Src");
        FileSystemEntry destination(c.path);
        ASSERT_TRUE(source.MoveWithinHandler(destination));
        EXPECT_FALSE(source.Exists());
        EXPECT_EQ("bytes", ReadFile(c.path));
        EXPECT_EQ((std::vector<std::string>{c.expected}), List("mem:/", true));
        // Leaves the tree empty again, since the next round expects its one file to be the whole
        // listing.
        ASSERT_TRUE(destination.Delete(false));
    }

    // Descendants keep their own spelling below the new name.
    ASSERT_TRUE(FileSystemEntry("mem:/Dir").CreateDirectory());
    ASSERT_TRUE(WriteFile("mem:/Dir/Sub/File", "f"));
    FileSystemEntry dir("mem:/Dir");
    FileSystemEntry renamed("mem:/New//");
    ASSERT_TRUE(dir.MoveWithinHandler(renamed));
    // "Sub" keeps its capital but has no line of its own, because it was never created as a
    // directory and exists just as part of the file's path.
    EXPECT_EQ((std::vector<std::string>{"mem:/New", "mem:/New/Sub/File"}), List("mem:/", true));
}

TEST_F(MemoryFileSystemSuite, EverySpellingOfAPathNamesOneEntry)
{
    ASSERT_TRUE(FileSystemEntry("mem:/q//").CreateDirectory());
    ASSERT_TRUE(WriteFile("mem:/q///F//", "f"));
    EXPECT_EQ((std::vector<std::string>{"mem:/q", "mem:/q/F"}), List("mem:/", true));
    EXPECT_EQ((std::vector<std::string>{"mem:/q/F"}), List("mem:/q//", false));
    // The spellings vary the case, the separators and even the slash after the root, which may be
    // missing.
    for (const char* spelling : {"mem:/q", "mem:q", "mem://Q/", "mem:\\q\\\\"})
        EXPECT_TRUE(FileSystemEntry(spelling).IsDirectory()) << spelling;
    EXPECT_EQ("f", ReadFile("mem:/Q/f"));
    CoreString parent;
    EXPECT_TRUE(m_Memory->GetParentDirectory("mem:/q//F//", parent));
    EXPECT_STREQ("mem:/q", parent.c_str());

    // Path and its key.
    const PathCase keys[] = {
        {"mem:/a//b//", "a/b"},
        {"mem:\\A\\\\B", "a/b"},
        {"mem:////", ""},
        {"x/mem:/y", "x/mem:/y"},
    };
    // Keys are lower case with single forward slashes, no root and no trailing slash, so the root
    // alone gives an empty key. A "mem:" further inside is not a root and stays in the key.
    for (const PathCase& c : keys)
        EXPECT_STREQ(c.expected, m_Memory->KeyOf(c.path).c_str()) << c.path;
}

TEST_F(MemoryFileSystemSuite, ListingsOfDirectChildrenAndOfTheWholeTree)
{
    ASSERT_TRUE(FileSystemEntry("mem:/dir").CreateDirectory());
    ASSERT_TRUE(FileSystemEntry("mem:/dir/a").CreateDirectory());
    ASSERT_TRUE(WriteFile("mem:/dir/a/b", "b"));
    ASSERT_TRUE(WriteFile("mem:/dir.txt", "t"));
    ASSERT_TRUE(WriteFile("mem:/dir/x.tmp", "t"));
    // The file one level deeper and the neighbour "dir.txt" are left out, while the temporary file
    // appears because no flag asks to skip it.
    EXPECT_EQ((std::vector<std::string>{"mem:/dir/a", "mem:/dir/x.tmp"}), List("mem:/dir", false));
    EXPECT_EQ((std::vector<std::string>{"mem:/dir/a", "mem:/dir/a/b"}),
              List("mem:/dir", true, kEnumerateSkipTemporaryFiles));
    // Listing a directory that does not exist is a failure and not an empty result.
    EXPECT_EQ((std::vector<std::string>{"<failed>"}), List("mem:/nothing", false));
}

TEST_F(MemoryFileSystemSuite, DiskToMemoryAndBackKeepsEveryByte)
{
    std::string folder = testsupport::MakeScratchFolder("memcopy");
    std::string bytes;
    // The bytes repeat every 256 steps in i * 7, and i >> 8 shifts each such run by one, so no two
    // of the 4096-byte buffers used below are alike and a swapped or repeated one would show.
    for (int i = 0; i < 50000; ++i)
        bytes.push_back(char(i * 7 + (i >> 8)));
    filestest::WriteText(folder + "/in.bin", bytes);
    auto copyFile = [](const std::string& from, const std::string& to)
    {
        FileAccessor in, out;
        if (!in.Open(from.c_str(), kFileOpenRead) || !out.Open(to.c_str(), kFileOpenWrite))
            return false;
        char buffer[4096];
        uint64_t n = 0, written = 0;
        // The loop ends on a read of zero bytes: 50000 bytes arrive as 12 full buffers and one of
        // 848. Both accessors close when the lambda returns, which frees the memory file for the
        // second copy to read.
        while (in.Read(sizeof(buffer), buffer, &n) && n > 0)
            if (!out.Write(n, buffer, &written))
                return false;
        return true;
    };
    ASSERT_TRUE(copyFile(folder + "/in.bin", "mem:/stage/in.bin"));
    ASSERT_TRUE(copyFile("mem:/stage/in.bin", folder + "/out.bin"));
    // The result is read back by the test support code and not through the accessor used for the
    // copying.
    EXPECT_EQ(bytes, testsupport::ReadFile(folder + "/out.bin"));
    testsupport::RemoveTree(folder);
}

TEST_F(MemoryFileSystemSuite, AttributesParentsAndPathQuestions)
{
    ASSERT_TRUE(FileSystemEntry("mem:/dir").CreateDirectory());
    FileSystemEntry file("mem:/dir/f");
    ASSERT_TRUE(file.CreateFile());
    EXPECT_FALSE(file.CreateFile());
    // The first argument is the mask and the second the values for the bits in it. This call sets
    // hidden and clears temporary; the later one with hidden in the mask and zero as value clears
    // hidden.
    EXPECT_TRUE(file.SetAttributes(kFileAttributeHidden | kFileAttributeTemporary, kFileAttributeHidden));
    EXPECT_TRUE(m_Memory->IsHidden(file));
    EXPECT_TRUE(file.SetAttributes(kFileAttributeTemporary, kFileAttributeTemporary));
    EXPECT_TRUE(m_Memory->IsHidden(file)); // outside the mask: kept
    EXPECT_TRUE(file.SetAttributes(kFileAttributeHidden, 0));
    EXPECT_FALSE(m_Memory->IsHidden(file));
    // Setting attributes does not create a missing entry.
    EXPECT_FALSE(FileSystemEntry("mem:/none").SetAttributes(1, 1));

    CoreString parent;
    EXPECT_TRUE(m_Memory->GetParentDirectory("mem:/dir/f", parent));
    EXPECT_STREQ("mem:/dir", parent.c_str());
    // The parent has to exist: the path is well formed, but there is no "mem:/gone" to return.
    EXPECT_FALSE(m_Memory->GetParentDirectory("mem:/gone/f", parent));
    EXPECT_STREQ("f", m_Memory->GetFileName("mem:/dir/f"));
    EXPECT_STREQ("mem:/x", m_Memory->ToAbsolutePath("x").c_str());
    EXPECT_STREQ("dir/f", m_Memory->KeyOf("mem://DIR/F\\").c_str());
    EXPECT_FALSE(m_Memory->CanHandle("prefix mem:/x"));
    EXPECT_FALSE(m_Memory->IsAbsolutePath("prefix mem:/x"));
    EXPECT_FALSE(m_Memory->WriteAllAtomically(file, "x", 1));
    // The handler has no atomic write, and it records that in the entry it was given, so callers
    // need another way to write in memory.
    EXPECT_EQ(kFileSystemErrorNotSupported, file.m_Error);
}
