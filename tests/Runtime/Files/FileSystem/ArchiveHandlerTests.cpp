#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Files/FileSystem/ArchiveFileSystem.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystemHandler.h"
#include "Runtime/Files/FileSystem/MemoryFileSystem.h"
#include "Runtime/Files/FileSystem/PlayerDataArchive.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/Runtime/Files/FileSystem/FilesTestSupport.h"

using namespace archivetest;

namespace
{
class ArchiveHandlers : public filestest::FileSystemFixture
{
protected:

    // An archive whose nodes hold "archived <name>" each.
    std::string MakeArchive(const char* name, const std::vector<std::string>& nodes)
    {
        std::string data;
        std::vector<NodeSpec> specs;
        for (const std::string& node : nodes)
        {
            std::string text = "archived " + node;
            specs.push_back({node, data.size(), text.size()});
            data += text;
        }
        std::string path = Path(name);
        EXPECT_TRUE(WriteArchive(path, std::vector<uint8_t>(data.begin(), data.end()), 2, 4096, specs));
        return path;
    }
};
} // namespace

TEST_F(ArchiveHandlers, DataArchiveHidesDiskFilesAndMissesFallThrough)
{
    filestest::WriteText(Path("globalgamemanagers"), "disk ggm");
    filestest::WriteText(Path("level0"), "disk level");
    MakeArchive("data.orvex3d", {"globalgamemanagers", "sub/asset"});
    ASSERT_TRUE(InstallPlayerDataArchive(m_Folder.c_str()));
    EXPECT_EQ(filestest::ReadThroughFileSystem(Path("globalgamemanagers")), "archived globalgamemanagers");
    EXPECT_EQ(filestest::ReadThroughFileSystem(Path("sub/asset")), "archived sub/asset");
    EXPECT_EQ(filestest::ReadThroughFileSystem(Path("level0")), "disk level");
    EXPECT_TRUE(FileSystemEntry(Path("level0").c_str()).Exists());
    // Mounting the same archive file twice fails.
    EXPECT_FALSE(GetFileSystem()->GetDataArchiveHandler()->MountArchiveFile(Path("data.orvex3d").c_str(), nullptr));
    RemovePlayerDataArchive();
    EXPECT_EQ(filestest::ReadThroughFileSystem(Path("globalgamemanagers")), "disk ggm");
}

TEST_F(ArchiveHandlers, MissingDataArchiveLeavesTheLocalHandler)
{
    testing::internal::CaptureStdout();
    EXPECT_FALSE(InstallPlayerDataArchive(m_Folder.c_str()));
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Player data archive not found at `" + Path("data.orvex3d") + "`, using local filesystem"),
              std::string::npos);
    EXPECT_EQ(GetFileSystem()->GetDefaultHandler(), (FileSystemHandler*)GetFileSystem()->GetLocalFileSystem());
}

TEST_F(ArchiveHandlers, NodeStreamSeeksBelowItsSizeOnly)
{
    ArchiveFileSystem handler(m_Folder.c_str());
    ASSERT_TRUE(handler.MountArchiveFile(MakeArchive("a.orvex", {"n"}).c_str(), nullptr));
    FileSystemEntry entry(Path("n").c_str());
    handler.Bind(entry);
    ASSERT_TRUE(handler.Open(entry, kFileOpenRead, 0));
    uint64_t size = handler.Size(entry);
    EXPECT_EQ(size, std::string("archived n").size());
    EXPECT_FALSE(handler.Seek(entry, int64_t(size), kFileSeekBegin));
    EXPECT_TRUE(handler.Seek(entry, int64_t(size - 1), kFileSeekBegin));
    char c = 0;
    uint64_t got = 0;
    EXPECT_TRUE(handler.Read(entry, 1, &c, &got));
    EXPECT_EQ(c, 'n');
    EXPECT_FALSE(handler.Open(entry, kFileOpenWrite, 0));
    EXPECT_TRUE(handler.Close(entry));
}

// Unmounting the archive that a later one hid keeps the later one's nodes.
TEST_F(ArchiveHandlers, UnmountingAHiddenArchiveKeepsTheVisibleNodes)
{
    ReaderHolder first, second;
    ASSERT_EQ(first->OpenArchive(MakeArchive("1.orvex", {"x", "only1"}).c_str(), 0), 0);
    ASSERT_EQ(second->OpenArchive(MakeArchive("2.orvex", {"x"}).c_str(), 0), 0);
    ArchiveFileSystem handler("root");
    handler.MountArchive(first.reader);
    handler.MountArchive(second.reader);
    handler.UnmountArchive(first.reader);
    FileSystemEntry x("root/x"), only("root/only1");
    handler.Bind(x);
    handler.Bind(only);
    EXPECT_TRUE(handler.Exists(x));
    EXPECT_FALSE(handler.Exists(only));
    handler.UnmountArchive(second.reader);
    EXPECT_FALSE(handler.Exists(x));
    EXPECT_FALSE(handler.HasArchives());
    first->CloseFile();
    second->CloseFile();
}

TEST_F(ArchiveHandlers, RedirectHandlerServesArchivePathsWhileArchivesAreMounted)
{
    ReaderHolder reader;
    ASSERT_EQ(reader->OpenArchive(MakeArchive("b.orvex", {"CAB-1/file"}).c_str(), 0), 0);
    ArchiveRedirectFileSystem* redirect = GetArchiveFileSystemHandler();
    redirect->MountArchive(reader.reader);
    EXPECT_EQ(GetFileSystem()->FindHandler("archive:/CAB-1/file"), (FileSystemHandler*)redirect);
    EXPECT_EQ(filestest::ReadThroughFileSystem("archive:/CAB-1/file"), "archived CAB-1/file");
    redirect->UnmountArchive(reader.reader);
    EXPECT_FALSE(redirect->IsMounted());
    EXPECT_EQ(GetFileSystem()->FindHandler("archive:/CAB-1/file"), GetFileSystem()->GetDefaultHandler());
    reader->CloseFile();
}

TEST_F(ArchiveHandlers, AFreshRedirectHandlerIsUnmountedWithAnEmptyTableAndItsOwnPrefix)
{
    char prefix[] = "archive:/";
    ArchiveRedirectFileSystem handler(prefix);
    prefix[0] = 'X'; // the handler keeps a copy
    EXPECT_STREQ(handler.GetPrefix().c_str(), "archive:/");
    EXPECT_TRUE(handler.CanHandle("archive:/CAB-1/file"));
    EXPECT_FALSE(handler.CanHandle("Xrchive:/CAB-1/file"));
    EXPECT_FALSE(handler.IsMounted());
    EXPECT_EQ(handler.GetInner(), nullptr);
    EXPECT_EQ(GetFileSystem()->FindHandler("archive:/CAB-1/file"), GetFileSystem()->GetDefaultHandler());

    const ArchiveRedirectFileSystem::RedirectTableShape table = handler.GetRedirectTableShape();
    EXPECT_EQ(table.buckets, 32u);
    EXPECT_EQ(table.enlargeThreshold, 16u);
    EXPECT_EQ(table.shrinkThreshold, 6u);
    EXPECT_EQ(table.liveEntries, 0u);
    EXPECT_STREQ(table.emptyKey.c_str(), "");
    EXPECT_STREQ(table.deletedKey.c_str(), "<>");
}

TEST_F(ArchiveHandlers, EnumerateListsChildrenBelowAKey)
{
    ArchiveFileSystem handler(m_Folder.c_str());
    ASSERT_TRUE(handler.MountArchiveFile(MakeArchive("e.orvex", {"a", "a.txt", "a/b", "a/c/d", "z"}).c_str(), nullptr));
    auto list = [&](const std::string& path, bool recursive) {
        FileSystemEntry entry(path.c_str());
        handler.Bind(entry);
        dynamic_array<FileListEntry> listing(kMemFile);
        int32_t counter = 0;
        std::vector<std::string> names;
        if (handler.Enumerate(entry, listing, recursive, &counter, 0))
            for (const FileListEntry& e : listing)
                names.push_back(e.path);
        return names;
    };
    EXPECT_EQ(list(Path("a"), false), std::vector<std::string>{Path("a/b")});
    EXPECT_EQ(list(Path("a"), true), (std::vector<std::string>{Path("a/b"), Path("a/c/d")}));
    EXPECT_EQ(list(m_Folder, false), (std::vector<std::string>{Path("a"), Path("a.txt"), Path("z")}));
    EXPECT_TRUE(list(Path("missing"), false).empty());
}
