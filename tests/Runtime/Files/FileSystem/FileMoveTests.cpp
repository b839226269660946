#include <string>

#include <gtest/gtest.h>

#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Files/FileSystem/MemoryFileSystem.h"
#include "tests/Runtime/Files/FileSystem/FilesTestSupport.h"

namespace
{
class FileMoves : public filestest::FileSystemFixture
{
protected:
    void SetUp() override
    {
        filestest::FileSystemFixture::SetUp();
        GetFileSystem()->AcquireMemoryFileSystem();
    }
    void TearDown() override
    {
        GetFileSystem()->ReleaseMemoryFileSystem();
        filestest::FileSystemFixture::TearDown();
    }
    static void WriteVfs(const std::string& path, const std::string& text)
    {
        FileAccessor file;
        ASSERT_TRUE(file.Open(path.c_str(), kFileOpenWrite));
        uint64_t put = 0;
        file.Write(text.size(), text.data(), &put);
        file.Close();
    }
};
} // namespace

TEST_F(FileMoves, MoveAcrossHandlersCopiesThenDeletesTheSource)
{
    filestest::WriteText(Path("f"), "payload");
    FileSystemEntry source(Path("f").c_str()), destination("mem:/moved/f");
    ASSERT_TRUE(source.Move(destination, 0));
    EXPECT_FALSE(FileSystemEntry(Path("f").c_str()).Exists());
    EXPECT_EQ(filestest::ReadThroughFileSystem("mem:/moved/f"), "payload");

    // A directory tree comes along, and an empty file stays an empty file.
    FileSystemEntry(Path("dir").c_str()).CreateDirectory();
    filestest::WriteText(Path("dir/a"), "A");
    filestest::WriteText(Path("dir/empty"), "");
    FileSystemEntry tree(Path("dir").c_str()), into("mem:/tree");
    ASSERT_TRUE(tree.Move(into, 0));
    EXPECT_FALSE(FileSystemEntry(Path("dir").c_str()).Exists());
    EXPECT_FALSE(FileSystemEntry(Path("dir.tmp").c_str()).Exists());
    EXPECT_EQ(filestest::ReadThroughFileSystem("mem:/tree/a"), "A");
    EXPECT_EQ(filestest::ReadThroughFileSystem("mem:/tree/empty"), "");
}

TEST_F(FileMoves, BackupIsDeletedAfterSuccessAndRestoredAfterFailure)
{
    WriteVfs("mem:/src", "new");
    filestest::WriteText(Path("dest"), "old");
    FileSystemEntry source("mem:/src"), destination(Path("dest").c_str());
    ASSERT_TRUE(source.Move(destination, 2));
    EXPECT_EQ(filestest::ReadThroughFileSystem(Path("dest")), "new");
    EXPECT_FALSE(FileSystemEntry((Path("dest") + ".bak").c_str()).Exists());

    // A source that cannot be read fails the copy: the old file comes back.
    filestest::WriteText(Path("dest"), "old");
    FileSystemEntry missing("mem:/nothing"), again(Path("dest").c_str());
    EXPECT_FALSE(missing.Move(again, 2));
    EXPECT_EQ(filestest::ReadThroughFileSystem(Path("dest")), "old");
    EXPECT_FALSE(FileSystemEntry((Path("dest") + ".bak").c_str()).Exists());
}
