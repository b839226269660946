#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FilesTestSupport.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Disk/PosixDisk.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Files/FileSystem/FileSystemHandler.h"
#include "Runtime/Files/FileSystem/LocalFileSystem.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"

using filestest::FileSystemFixture;

namespace
{
// A handler that claims paths beginning with its prefix and counts closes.
class ClaimingHandler : public LocalFileSystem
{
public:
    explicit ClaimingHandler(const char* prefix) : m_Prefix(prefix) {}
    bool CanHandle(const char* path) override { return std::strncmp(path, m_Prefix, std::strlen(m_Prefix)) == 0; }
    bool Close(FileSystemEntry& entry) override
    {
        ++closes;
        return LocalFileSystem::Close(entry);
    }
    int closes = 0;

private:
    const char* m_Prefix;
};

std::vector<std::string> Names(const dynamic_array<FileListEntry>& listing, size_t prefixLength)
{
    std::vector<std::string> names;
    for (const FileListEntry& e : listing)
        names.push_back(std::string(e.path).substr(prefixLength));
    return names;
}
} // namespace

using FileSystemSuite = FileSystemFixture;

TEST_F(FileSystemSuite, MountedHandlersAreAskedLastMountedFirst)
{
    FileSystem& fs = *GetFileSystem();
    ClaimingHandler broad("x");
    ClaimingHandler narrow("xy");
    EXPECT_EQ(fs.GetDefaultHandler(), fs.FindHandler("xyz"));
    ASSERT_TRUE(fs.Mount(&broad));
    ASSERT_TRUE(fs.Mount(&narrow));
    EXPECT_EQ(&narrow, fs.FindHandler("xyz"));
    EXPECT_EQ(&broad, fs.FindHandler("xa"));
    EXPECT_EQ(fs.GetDefaultHandler(), fs.FindHandler("/abc"));

    EXPECT_FALSE(fs.Mount(&broad));
    EXPECT_FALSE(fs.Mount(nullptr));
    EXPECT_TRUE(fs.Unmount(&narrow));
    EXPECT_FALSE(fs.Unmount(&narrow));
    EXPECT_EQ(&broad, fs.FindHandler("xyz"));
    EXPECT_TRUE(fs.Unmount(&broad));
}

TEST_F(FileSystemSuite, EntryCutsLongPathsAndStoresForwardSlashes)
{
    std::string longPath(1500, 'a');
    FileSystemEntry cut(longPath.c_str());
    EXPECT_EQ(1039u, std::strlen(cut.Path()));

    std::string exact(1039, 'b');
    FileSystemEntry fits(exact.c_str());
    EXPECT_EQ(exact, fits.Path());

    // The handler is chosen from the text as given, backslashes included.
    ClaimingHandler backslashed("C:\\");
    ASSERT_TRUE(GetFileSystem()->Mount(&backslashed));
    FileSystemEntry entry("C:\\data\\file");
    EXPECT_STREQ("C:/data/file", entry.Path());
    EXPECT_EQ(&backslashed, entry.m_Handler);
    FileSystemEntry forward("C:/data/file");
    EXPECT_NE(&backslashed, forward.m_Handler);
    GetFileSystem()->Unmount(&backslashed);
}

TEST_F(FileSystemSuite, CopyOfAnOpenEntryIsClosedAndSelfAssignmentKeepsState)
{
    filestest::WriteText(Path("f"), "abc");
    FileAccessor file;
    ASSERT_TRUE(file.Open(Path("f").c_str(), kFileOpenRead));
    FileSystemEntry& open = file.Entry();
    ASSERT_NE(0u, open.m_PrivateWord1);

    FileSystemEntry copy(open);
    EXPECT_STREQ(open.Path(), copy.Path());
    EXPECT_EQ(open.m_Handler, copy.m_Handler);
    EXPECT_EQ(0u, copy.m_PrivateWord1);
    EXPECT_EQ(0, copy.m_Error);

    uintptr_t word = open.m_PrivateWord1;
    open = open;
    EXPECT_EQ(word, open.m_PrivateWord1);
    uint64_t count = 0;
    char buffer[4];
    EXPECT_TRUE(file.Read(3, buffer, &count));
    EXPECT_EQ(3u, count);
}

TEST_F(FileSystemSuite, AccessorCloseAndDestructionAfterFailedOpen)
{
    FileAccessor never;
    EXPECT_TRUE(never.Close());

    ClaimingHandler handler("/claimed");
    ASSERT_TRUE(GetFileSystem()->Mount(&handler));
    {
        FileAccessor failed;
        EXPECT_FALSE(failed.Open("/claimed/missing/file", kFileOpenRead));
        EXPECT_EQ(kFileSystemErrorNotFound, failed.Entry().m_Error);
    }
    EXPECT_EQ(1, handler.closes);
    GetFileSystem()->Unmount(&handler);
}

TEST_F(FileSystemSuite, RelativePathResolvesAgainstTheCurrentDirectory)
{
    FileSystem& fs = *GetFileSystem();
    filestest::WriteText(Path("level0"), "scene");
    EXPECT_EQ("", std::string(fs.SetCurrentDirectory(m_Folder.c_str()).c_str()));
    EXPECT_EQ(Path("level0"), fs.ToAbsolutePath("level0").c_str());
    EXPECT_TRUE(fs.IsAbsolutePath("/x"));
    EXPECT_TRUE(fs.IsAbsolutePath("C:x"));
    EXPECT_FALSE(fs.IsAbsolutePath("level0"));

    FileAccessor file;
    ASSERT_TRUE(file.Open("level0", kFileOpenRead));
    EXPECT_EQ(5u, file.Size());
}

TEST_F(FileSystemSuite, LocalReadAtEndFailsAndSeekFromEndAddsTheOffset)
{
    FileAccessor file;
    ASSERT_TRUE(file.Open(Path("data").c_str(), kFileOpenReadWrite));
    uint64_t count = 0;
    ASSERT_TRUE(file.Write(10, "0123456789", &count));
    EXPECT_EQ(10u, count);
    ASSERT_TRUE(file.Seek(-4, kFileSeekEnd));
    EXPECT_EQ(6u, file.Position());
    char buffer[16] = {0};
    EXPECT_TRUE(file.Read(16, buffer, &count));
    EXPECT_EQ(4u, count);
    EXPECT_STREQ("6789", buffer);
    EXPECT_FALSE(file.Read(16, buffer, &count));
    EXPECT_EQ(0u, count);

    ASSERT_TRUE(file.Seek(2, kFileSeekBegin));
    ASSERT_TRUE(file.SetSize(4));
    EXPECT_EQ(2u, file.Position());
    EXPECT_EQ(4u, file.Size());
    EXPECT_TRUE(file.Close());
}

TEST_F(FileSystemSuite, LocalOpenModes)
{
    filestest::WriteText(Path("f"), "hello");
    {
        FileAccessor append;
        ASSERT_TRUE(append.Open(Path("f").c_str(), kFileOpenAppend));
        uint64_t count = 0;
        EXPECT_TRUE(append.Write(3, "!!!", &count));
    }
    EXPECT_EQ("hello!!!", testsupport::ReadFile(Path("f")));
    {
        FileAccessor rewrite;
        ASSERT_TRUE(rewrite.Open(Path("f").c_str(), kFileOpenWrite));
        // A second writer is refused while the first holds the file.
        FileAccessor second;
        EXPECT_FALSE(second.Open(Path("f").c_str(), kFileOpenReadWrite));
        EXPECT_EQ(kFileSystemErrorAccessDenied, second.Entry().m_Error);
        EXPECT_TRUE(FileSystemEntry(Path("f").c_str()).IsLocked());
    }
    EXPECT_EQ("", testsupport::ReadFile(Path("f")));
    EXPECT_FALSE(FileSystemEntry(Path("f").c_str()).IsLocked());
}

TEST_F(FileSystemSuite, LocalErrorsMapToFileSystemCodes)
{
    struct Case
    {
        int error;
        int32_t code;
    } cases[] = {{ENOENT, 2},  {ENOTDIR, 2}, {EACCES, 9},   {EPERM, 9}, {EBUSY, 9},
                 {ETXTBSY, 9}, {EXDEV, 10},  {ENOTSUP, 15}, {EIO, 14},  {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.code, PosixDisk::MapErrno(c.error)) << c.error;

    FileSystemEntry missing(Path("none/file").c_str());
    FileAccessor file;
    EXPECT_FALSE(file.Open(missing, kFileOpenRead));
    EXPECT_EQ(kFileSystemErrorNotFound, file.Entry().m_Error);
    EXPECT_FALSE(missing.CreateFile());
    EXPECT_EQ(kFileSystemErrorNotFound, missing.m_Error);
}

TEST_F(FileSystemSuite, LocalCaseInsensitiveFallbackForReadsOnly)
{
    mkdir(Path("Data").c_str(), 0777);
    filestest::WriteText(Path("Data/Level0"), "x");
    FileSystemEntry lower(Path("data/level0").c_str());
    EXPECT_TRUE(lower.Exists());
    FileAccessor reader;
    EXPECT_TRUE(reader.Open(lower, kFileOpenRead));
    EXPECT_EQ(1u, reader.Size());

    // A write uses the path as given: "data" does not exist, so it fails.
    FileAccessor writer;
    EXPECT_FALSE(writer.Open(Path("data/level0").c_str(), kFileOpenWrite));
    EXPECT_FALSE(FileSystemEntry(Path("data/level1").c_str()).Exists());
}

TEST_F(FileSystemSuite, LocalCreateCopyMoveDelete)
{
    FileSystemEntry dir(Path("d").c_str());
    EXPECT_TRUE(dir.CreateDirectory());
    EXPECT_TRUE(dir.CreateDirectory());
    EXPECT_TRUE(dir.IsDirectory());
    FileSystemEntry file(Path("d/a").c_str());
    EXPECT_TRUE(file.CreateFile());
    EXPECT_FALSE(file.CreateFile());
    filestest::WriteText(Path("d/a"), "payload");

    FileSystemEntry copy(Path("b").c_str());
    EXPECT_TRUE(file.m_Handler->Copy(file, copy));
    EXPECT_EQ("payload", testsupport::ReadFile(Path("b")));
    EXPECT_FALSE(file.m_Handler->Copy(file, copy)); // the destination exists

    FileSystemEntry moved(Path("c").c_str());
    EXPECT_TRUE(copy.MoveWithinHandler(moved));
    EXPECT_FALSE(copy.Exists());
    EXPECT_EQ("payload", testsupport::ReadFile(Path("c")));

    EXPECT_FALSE(dir.Delete(false));
    EXPECT_TRUE(dir.Delete(true));
    EXPECT_FALSE(dir.Exists());
}

TEST_F(FileSystemSuite, RecursiveDeleteDoesNotFollowLinksOutOfTheTree)
{
    mkdir(Path("outside").c_str(), 0777);
    filestest::WriteText(Path("outside/keep"), "k");
    mkdir(Path("tree").c_str(), 0777);
    ASSERT_EQ(0, symlink(Path("outside").c_str(), Path("tree/link").c_str()));
    EXPECT_TRUE(GetFileSystem()->DeletePath(Path("tree").c_str(), true));
    EXPECT_EQ("k", testsupport::ReadFile(Path("outside/keep")));

    dynamic_array<FileListEntry> listing;
    mkdir(Path("tree2").c_str(), 0777);
    ASSERT_EQ(0, symlink(Path("outside").c_str(), Path("tree2/link").c_str()));
    ASSERT_TRUE(GetFileSystem()->Enumerate(Path("tree2").c_str(), listing, true, 0));
    ASSERT_EQ(1u, listing.size());
    EXPECT_TRUE(listing[0].isSymbolicLink);
}

TEST_F(FileSystemSuite, EnumerateFiltersAndPutsDirectoriesBeforeTheirContents)
{
    for (const char* dir : {".git", "CVS", "b.tmp", "sub"})
        mkdir(Path(dir).c_str(), 0777);
    for (const char* file : {"notes.txt~", "a.TMP", "keep.txt", "sub/inner", ".hidden"})
        filestest::WriteText(Path(file), "x");

    struct Case
    {
        uint32_t flags;
        bool recursive;
        std::vector<std::string> expected;
    } cases[] = {
        {0, false, {".git", ".hidden", "CVS", "a.TMP", "b.tmp", "keep.txt", "notes.txt~", "sub"}},
        {kEnumerateSkipIgnoredNames, false, {"a.TMP", "b.tmp", "keep.txt", "sub"}},
        {kEnumerateSkipTemporaryFiles, false, {".git", ".hidden", "CVS", "b.tmp", "keep.txt", "notes.txt~", "sub"}},
        {kEnumerateSkipHiddenFiles | kEnumerateSkipVisibleDirectories,
         false,
         {".git", "a.TMP", "keep.txt", "notes.txt~"}},
        {kEnumerateSkipIgnoredNames | kEnumerateSkipTemporaryFiles, true, {"b.tmp", "keep.txt", "sub", "sub/inner"}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<FileListEntry> listing;
        ASSERT_TRUE(GetFileSystem()->Enumerate(m_Folder.c_str(), listing, c.recursive, c.flags));
        std::vector<std::string> names = Names(listing, m_Folder.size() + 1);
        if (!c.recursive)
            std::sort(names.begin(), names.end());
        EXPECT_EQ(c.expected, names) << "flags " << c.flags;
    }
}

TEST_F(FileSystemSuite, WriteAllAtomicallyReplacesAndKeepsABackup)
{
    filestest::WriteText(Path("settings"), "old");
    FileSystemEntry entry(Path("settings").c_str());
    ASSERT_TRUE(entry.m_Handler->WriteAllAtomically(entry, "new!", 4));
    EXPECT_EQ("new!", testsupport::ReadFile(Path("settings")));
    EXPECT_EQ("old", testsupport::ReadFile(Path("settings.bak")));
    FileSystemEntry fresh(Path("fresh").c_str());
    ASSERT_TRUE(fresh.m_Handler->WriteAllAtomically(fresh, "1", 1));
    EXPECT_EQ("1", testsupport::ReadFile(Path("fresh")));
}

TEST_F(FileSystemSuite, LockTakesTheFileWithoutTruncatingIt)
{
    filestest::WriteText(Path("__lock"), "contents");
    FileSystemEntry entry(Path("__lock").c_str());
    ASSERT_TRUE(entry.Lock(kFileLockTake));
    EXPECT_EQ("contents", testsupport::ReadFile(Path("__lock")));
    FileSystemEntry other(Path("__lock").c_str());
    EXPECT_FALSE(other.Lock(kFileLockTake));
    EXPECT_EQ(kFileSystemErrorAccessDenied, other.m_Error);
    EXPECT_TRUE(entry.Lock(kFileLockRelease));
    EXPECT_TRUE(other.Lock(kFileLockTake));
    EXPECT_TRUE(other.Lock(kFileLockRelease));
}

TEST_F(FileSystemSuite, LocalPathQuestions)
{
    LocalFileSystem& local = *GetFileSystem()->GetLocalFileSystem();
    CoreString parent;
    EXPECT_TRUE(local.GetParentDirectory("a\\b\\c//", parent));
    EXPECT_STREQ("a/b", parent.c_str());
    EXPECT_FALSE(local.GetParentDirectory("name", parent));
    EXPECT_STREQ("b\\c", local.GetFileName("a/b\\c"));
    EXPECT_STREQ("c", local.GetFileName("a\\c"));
    EXPECT_STREQ("abc", local.GetFileName("abc"));
    EXPECT_STREQ("Local", local.GetName());
    EXPECT_FALSE(GetFileSystem()->GetExecutablePath().empty());
    uint64_t freeBytes = 0;
    EXPECT_TRUE(GetFileSystem()->GetDiskFreeSpace(m_Folder.c_str(), &freeBytes));
    EXPECT_GT(freeBytes, 0u);
}

TEST_F(FileSystemSuite, LocalTimesSizesAndCanonicalForms)
{
    filestest::WriteText(Path("f"), "12345");
    FileSystemEntry entry(Path("f").c_str());
    EXPECT_EQ(5u, entry.Size());
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, Path("f").c_str(), old, 0));
    EXPECT_EQ(1000000000, entry.m_Handler->GetLastWriteTime(entry).GetSeconds());
    ASSERT_TRUE(entry.m_Handler->Touch(entry));
    EXPECT_GT(entry.m_Handler->GetLastWriteTime(entry).GetSeconds(), 1000000000);
    FileSystemEntry missing(Path("none").c_str());
    EXPECT_TRUE(missing.m_Handler->GetLastWriteTime(missing).IsZero());
    EXPECT_EQ(kFileSystemErrorNotFound, missing.m_Error);

    mkdir(Path("d").c_str(), 0777);
    FileSystemEntry dotted((m_Folder + "/d/../f").c_str());
    FileSystemEntry canonical;
    ASSERT_TRUE(dotted.m_Handler->Canonicalize(dotted, canonical));
    char real[PATH_MAX];
    ASSERT_NE(nullptr, realpath(Path("f").c_str(), real));
    EXPECT_STREQ(real, canonical.Path());
    EXPECT_FALSE(entry.m_Handler->ProbeEntry(entry, true));
    EXPECT_TRUE(entry.m_Handler->ProbeEntry(entry, false));
    FileSystemEntry hidden(Path(".x").c_str());
    EXPECT_TRUE(hidden.m_Handler->IsHidden(hidden));
    EXPECT_FALSE(entry.m_Handler->IsHidden(entry));
}

namespace
{
// Sleeps seen through the sleep hook; the held file is let go at the sleep
// numbered releaseAt (never when 0).
struct HeldFileSleeps
{
    static std::vector<uint32_t>& Seen()
    {
        static std::vector<uint32_t> seen;
        return seen;
    }
    static FileAccessor*& Holder()
    {
        static FileAccessor* holder = nullptr;
        return holder;
    }
    static size_t& ReleaseAt()
    {
        static size_t releaseAt = 0;
        return releaseAt;
    }
    static void Hook(uint32_t milliseconds)
    {
        Seen().push_back(milliseconds);
        if (Seen().size() == ReleaseAt() && Holder() != nullptr)
            Holder()->Close();
    }
};

class ScopedHeldFileSleeps
{
public:
    ScopedHeldFileSleeps(FileAccessor* holder, size_t releaseAt)
    {
        HeldFileSleeps::Seen().clear();
        HeldFileSleeps::Holder() = holder;
        HeldFileSleeps::ReleaseAt() = releaseAt;
        m_Previous = SetThreadSleepHook(&HeldFileSleeps::Hook);
    }
    ~ScopedHeldFileSleeps()
    {
        SetThreadSleepHook(m_Previous);
        HeldFileSleeps::Holder() = nullptr;
    }

private:
    ThreadSleepHook m_Previous;
};
} // namespace

TEST_F(FileSystemSuite, DeleteOfAHeldFileIsRetriedFiveTimesTenMillisecondsApart)
{
    struct Case
    {
        const char* name;
        bool create;
        bool hold;
        size_t releaseAt;
        bool deleted;
        int32_t error;
        size_t sleeps;
    } cases[] = {
        {"released after the second wait", true, true, 2, true, 0, 2},
        {"held throughout", true, true, 0, false, kFileSystemErrorAccessDenied, 4},
        {"missing", false, false, 0, false, kFileSystemErrorNotFound, 0},
        {"free", true, false, 0, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        std::string path = Path("held");
        if (c.create)
            filestest::WriteText(path, "x");
        FileAccessor holder;
        if (c.hold)
        {
            ASSERT_TRUE(holder.Open(path.c_str(), kFileOpenReadWrite)) << c.name;
        }
        ScopedHeldFileSleeps sleeps(&holder, c.releaseAt);
        FileSystemEntry entry(path.c_str());
        EXPECT_EQ(c.deleted, entry.Delete(false)) << c.name;
        EXPECT_EQ(c.error, entry.m_Error) << c.name;
        EXPECT_EQ(std::vector<uint32_t>(c.sleeps, 10u), HeldFileSleeps::Seen()) << c.name;
        EXPECT_EQ(!c.deleted && c.create, access(path.c_str(), F_OK) == 0) << c.name;
        holder.Close();
        unlink(path.c_str());
    }
}

TEST_F(FileSystemSuite, MoveOfAHeldSourceIsRetriedAndReportsIntoBothEntries)
{
    filestest::WriteText(Path("from"), "payload");
    FileAccessor holder;
    ASSERT_TRUE(holder.Open(Path("from").c_str(), kFileOpenReadWrite));
    FileSystemEntry from(Path("from").c_str());
    FileSystemEntry to(Path("to").c_str());
    {
        ScopedHeldFileSleeps sleeps(&holder, 0);
        EXPECT_FALSE(from.MoveWithinHandler(to));
        // Two waits per failed attempt: after each read-only clearing.
        EXPECT_EQ(std::vector<uint32_t>(8, 10u), HeldFileSleeps::Seen());
        EXPECT_EQ(kFileSystemErrorAccessDenied, from.m_Error);
        EXPECT_EQ(kFileSystemErrorAccessDenied, to.m_Error);
    }
    {
        ScopedHeldFileSleeps sleeps(&holder, 1);
        EXPECT_TRUE(from.MoveWithinHandler(to));
        EXPECT_EQ(2u, HeldFileSleeps::Seen().size());
        EXPECT_EQ(0, to.m_Error);
    }
    EXPECT_EQ("payload", testsupport::ReadFile(Path("to")));
}

TEST_F(FileSystemSuite, WriteAllAtomicallyNeedsAFolderInThePathAndLeavesNoTemporaryFile)
{
    GetFileSystem()->SetCurrentDirectory(m_Folder.c_str());
    FileSystemEntry bare("settings");
    EXPECT_FALSE(bare.m_Handler->WriteAllAtomically(bare, "new", 3));
    dynamic_array<FileListEntry> listing;
    ASSERT_TRUE(GetFileSystem()->Enumerate(m_Folder.c_str(), listing, false, 0));
    EXPECT_EQ(0u, listing.size());

    // Relative to the current folder, with a folder part.
    mkdir(Path("sub").c_str(), 0777);
    FileSystemEntry relative("sub/settings");
    ASSERT_TRUE(relative.m_Handler->WriteAllAtomically(relative, "abc", 3));
    EXPECT_EQ("abc", testsupport::ReadFile(Path("sub/settings")));
    listing.clear();
    ASSERT_TRUE(GetFileSystem()->Enumerate(Path("sub").c_str(), listing, false, 0));
    EXPECT_EQ(1u, listing.size());
}

TEST_F(FileSystemSuite, AppendToAMissingFileCreatesItAndStartsAtItsEnd)
{
    FileAccessor append;
    ASSERT_TRUE(append.Open(Path("new").c_str(), kFileOpenAppend));
    EXPECT_EQ(0u, append.Position());
    EXPECT_EQ(0u, append.Size());
    uint64_t count = 0;
    EXPECT_TRUE(append.Write(2, "ab", &count));
    EXPECT_EQ(2u, append.Position());
    append.Close();
    EXPECT_EQ("ab", testsupport::ReadFile(Path("new")));
}

TEST_F(FileSystemSuite, DiskFreeSpaceFailureIsLoggedWithThePathAsGiven)
{
    LogCapture logs;
    uint64_t freeBytes = 7;
    std::string missing = Path("no/such/folder");
    EXPECT_FALSE(GetFileSystem()->GetDiskFreeSpace(missing.c_str(), &freeBytes));
    char buffer[256];
    std::string expected = std::string("GetDiskFreeSpaceEx failed with err '") +
                           PosixDisk::ErrorText(ENOENT, buffer, sizeof(buffer)) + "'; path was " + missing + "\n";
    ASSERT_EQ(1u, logs.Get().size());
    EXPECT_EQ(0u, logs.Get()[0].find(expected));
    EXPECT_EQ(ENOENT, GetFileSystem()->GetLocalFileSystem()->GetLastNativeError());
}

TEST_F(FileSystemSuite, TouchMovesOnlyTheLastWriteTime)
{
    filestest::WriteText(Path("f"), "x");
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, Path("f").c_str(), old, 0));
    FileSystemEntry entry(Path("f").c_str());
    ASSERT_TRUE(entry.m_Handler->Touch(entry));
    struct stat info;
    ASSERT_EQ(0, stat(Path("f").c_str(), &info));
    EXPECT_EQ(1000000000, info.st_atim.tv_sec);
    EXPECT_GT(info.st_mtim.tv_sec, 1000000000);
    FileSystemEntry missing(Path("none").c_str());
    EXPECT_FALSE(missing.m_Handler->Touch(missing));
    EXPECT_EQ(kFileSystemErrorNotFound, missing.m_Error);
}

TEST_F(FileSystemSuite, CachesAndApplicationDataFoldersAreMadeWhenMissing)
{
    // The application-data folder is looked up once per process.
    std::string config = Path("config");
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    std::string saved = previous != nullptr ? previous : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    LocalFileSystem& local = *GetFileSystem()->GetLocalFileSystem();
    CoreString caches = local.GetCachesDirectory();
    if (previous != nullptr)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    EXPECT_STREQ((config + "/Orvex/Caches").c_str(), caches.c_str());
    struct stat info;
    ASSERT_EQ(0, stat(caches.c_str(), &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_STREQ((config + "/Orvex").c_str(), local.GetApplicationDataDirectory().c_str());
}

TEST_F(FileSystemSuite, EnumerateGivesTheSamePathsWithAndWithoutATrailingSeparator)
{
    filestest::WriteText(Path("visible"), "x");
    filestest::WriteText(Path(".hidden"), "x");
    std::vector<std::string> listed[2];
    for (int i = 0; i < 2; ++i)
    {
        std::string folder = m_Folder + (i == 0 ? "" : "/");
        dynamic_array<FileListEntry> listing;
        ASSERT_TRUE(GetFileSystem()->Enumerate(folder.c_str(), listing, false, 0));
        for (const FileListEntry& e : listing)
            listed[i].push_back(std::string(e.path) + (e.isHidden ? " hidden" : ""));
        std::sort(listed[i].begin(), listed[i].end());
    }
    EXPECT_EQ(listed[0], listed[1]);
    EXPECT_EQ(listed[0], (std::vector<std::string>{Path(".hidden") + " hidden", Path("visible")}));
}
