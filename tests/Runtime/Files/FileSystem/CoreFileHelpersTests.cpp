#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "FilesTestSupport.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Files/FileSystem/MemoryFileSystem.h"
#include "Support/Scratch.h"
#include "tests/Runtime/Core/Plugins/PluginTestSupport.h"

// The core's File helpers run over the virtual file system in any program
// that links it: one current directory, and every handler reachable.

namespace
{
bool WriteThroughFileSystem(const char* path, const std::string& text)
{
    FileAccessor file;
    uint64_t count = 0;
    return file.Open(path, kFileOpenWrite) && file.Write(text.size(), text.data(), &count) && count == text.size() &&
           file.Close();
}

std::string ReadThroughFileSystem(const char* path)
{
    FileAccessor file;
    if (!file.Open(path, kFileOpenRead))
        return "<missing>";
    std::string text(file.Size(), '\0');
    uint64_t count = 0;
    if (!text.empty() && !file.Read(text.size(), text.data(), &count))
        return "<unreadable>";
    return text;
}

class CoreFileHelpers : public filestest::FileSystemFixture
{
};
} // namespace

TEST_F(CoreFileHelpers, CurrentDirectoryIsTheFileSystemsOwn)
{
    filestest::WriteText(Path("level0"), "scene");
    EXPECT_EQ("", std::string(SetCurrentDirectoryPath(m_Folder.c_str()).c_str()));
    EXPECT_EQ(m_Folder, GetFileSystem()->GetCurrentDirectory().c_str());
    EXPECT_EQ(Path("level0"), GetFileSystem()->ToAbsolutePath("level0").c_str());
    EXPECT_EQ("scene", ReadThroughFileSystem("level0"));

    // And the other way round: the file system's change is the helpers' too.
    std::string sub = Path("sub");
    ASSERT_TRUE(CreateDirectory(sub.c_str()));
    EXPECT_EQ(m_Folder, GetFileSystem()->SetCurrentDirectory(sub.c_str()).c_str());
    EXPECT_EQ(sub, GetCurrentDirectoryPath().c_str());
    ASSERT_TRUE(WriteBytesToFile("deep", 4, "inner.txt"));
    EXPECT_EQ("deep", testsupport::ReadFile(sub + "/inner.txt"));
    EXPECT_EQ(sub + "/inner.txt", ResolvePath("inner.txt").c_str());
}

TEST_F(CoreFileHelpers, MemoryPathsReachTheMemoryHandlerOnlyWhileAcquired)
{
    GetFileSystem()->AcquireMemoryFileSystem();
    ASSERT_TRUE(WriteThroughFileSystem("mem:/x", "in memory"));
    EXPECT_TRUE(IsAbsolutePath("mem:/x"));
    EXPECT_TRUE(IsFileCreated("mem:/x"));
    EXPECT_EQ(9, GetFileLength("mem:/x"));

    PathString text;
    ASSERT_TRUE(ReadFileToString(text, "mem:/x"));
    EXPECT_EQ("in memory", text);
    char range[6] = {};
    EXPECT_TRUE(ReadFileRange("mem:/x", range, 3, 6));
    EXPECT_EQ(0, std::memcmp(range, "memory", 6));

    File file;
    ASSERT_TRUE(file.Open("mem:/x", kFileOpenAppend));
    EXPECT_EQ(9u, file.GetPosition());
    EXPECT_TRUE(file.Write("!", 1));
    EXPECT_EQ(10, file.GetLength());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ("in memory!", ReadThroughFileSystem("mem:/x"));

    ASSERT_TRUE(CreateDirectoryRecursive("mem:/dir/deeper"));
    ASSERT_TRUE(WriteBytesToFile("a", 1, "mem:/dir/a"));
    EXPECT_EQ("a", ReadThroughFileSystem("mem:/dir/a"));
    std::set<PathString> listing;
    GetFolderContents("mem:/dir", listing, 2, PathString());
    EXPECT_EQ((std::set<PathString>{"mem:/dir/a", "mem:/dir/deeper"}), listing);
    EXPECT_TRUE(DeleteFileOrDirectory("mem:/dir"));
    EXPECT_FALSE(PathExists("mem:/dir/a"));

    GetFileSystem()->ReleaseMemoryFileSystem();
    // Served by the local handler now, where no such file exists.
    SetCurrentDirectoryPath(m_Folder.c_str());
    EXPECT_FALSE(PathExists("mem:/x"));
    EXPECT_FALSE(ReadFileToString(text, "mem:/x"));
}

TEST_F(CoreFileHelpers, DiskFilesWrittenByTheHelpersAreTheFileSystemsFiles)
{
    std::string path = Path("shared.bin");
    ASSERT_TRUE(WriteBytesToFile("12345", 5, path.c_str()));
    EXPECT_EQ("12345", ReadThroughFileSystem(path.c_str()));
    ASSERT_TRUE(WriteThroughFileSystem(path.c_str(), "abc"));
    PathString text;
    ASSERT_TRUE(ReadFileToString(text, path.c_str()));
    EXPECT_EQ("abc", text);

    // A writer through either side excludes the other.
    File writer;
    ASSERT_TRUE(writer.Open(path.c_str(), kFileOpenWrite));
    EXPECT_TRUE(IsFileLocked(path.c_str()));
    FileAccessor second;
    EXPECT_FALSE(second.Open(path.c_str(), kFileOpenWrite));
    EXPECT_TRUE(writer.Close());
}

TEST_F(CoreFileHelpers, WithoutTheFileSystemTheHelpersUseTheDiskAndTheSameCurrentDirectory)
{
    DestroyFileSystem();
    SetCurrentDirectoryPath(m_Folder.c_str());
    EXPECT_EQ(m_Folder, CopyFileSystemCurrentDirectory().c_str());
    ASSERT_TRUE(WriteBytesToFile("plain", 5, "relative.txt"));
    EXPECT_EQ("plain", testsupport::ReadFile(Path("relative.txt")));
    PathString text;
    ASSERT_TRUE(ReadFileToString(text, "relative.txt"));
    EXPECT_EQ("plain", text);
    EXPECT_FALSE(PathExists("mem:/x"));
    CreateFileSystem(); // for the fixture's tear-down
}

namespace
{
class CoreFileHelpersThread : public filestest::FileSystemFixture
{
};
} // namespace

TEST_F(CoreFileHelpersThread, AsyncReadsGoThroughTheFileSystem)
{
    GetFileSystem()->AcquireMemoryFileSystem();
    ASSERT_TRUE(WriteThroughFileSystem("mem:/streamed", "0123456789"));
    filestest::WriteText(Path("disk.bin"), "on disk");
    SetCurrentDirectoryPath(m_Folder.c_str());
    {
        AsyncReadManager manager;
        auto read = [&](const char* path, uint32_t offset, uint32_t size, char* out)
        { return ReadAndWait(manager, CoreString(path), offset, size, out); };
        char out[8] = {};
        EXPECT_EQ(kAsyncReadComplete, read("mem:/streamed", 4, 4, out));
        EXPECT_EQ(0, std::memcmp(out, "4567", 4));
        EXPECT_EQ(kAsyncReadComplete, read("disk.bin", 3, 4, out));
        EXPECT_EQ(0, std::memcmp(out, "disk", 4));
        EXPECT_EQ(kAsyncReadFailed, read("mem:/streamed", 8, 4, out));
    }
    GetFileSystem()->ReleaseMemoryFileSystem();
}
