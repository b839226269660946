// A service's folders: the base folder's fallbacks, refused identifiers and
// the reset flags.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Web/Services/ServiceFolders.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"

namespace
{
bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}
} // namespace

TEST(ServiceFolders, BaseFolderAndItsFallbacks)
{
    struct Case
    {
        const char* persistent;
        const char* cache;
        const char* service;
    };
    const Case cases[] = {
        {"/data/p", "/data/c", "/data/p/Orvex/abc-123/Analytics"},
        {"", "/data/c", "/data/c/Orvex/abc-123/Analytics"},
        {"", "", "/Orvex/abc-123/Analytics"},
    };
    for (const Case& c : cases)
    {
        ServiceFolders folders;
        ASSERT_TRUE(MakeServiceFolders(CoreString(c.persistent), CoreString(c.cache), "abc-123", "Analytics", folders));
        EXPECT_STREQ(folders.service.c_str(), c.service);
        EXPECT_EQ(std::string(folders.archive.c_str()), std::string(c.service) + "/ArchivedEvents");
    }
}

TEST(ServiceFolders, IdentifiersThatAreNotOneComponentAreRefused)
{
    for (const char* id : {"", ".", "..", "a/b", "a\\b", "../x", "a\nb", "a\x01"})
    {
        LogCapture log;
        ServiceFolders folders;
        EXPECT_FALSE(MakeServiceFolders(CoreString("/data"), CoreString(""), id, "Analytics", folders)) << id;
        EXPECT_EQ(log.Count("'" + std::string(id) + "'"), 1) << id;
    }
    EXPECT_TRUE(IsSafeServicePathComponent("a..b"));
}

TEST(ServiceFolders, ResetFlagsDeleteAndTheArchiveIsMadeAgain)
{
    if (!IsFileSystemCreated())
        CreateFileSystem();
    const std::string base = testsupport::MakeScratchFolder("service-folders");
    ASSERT_FALSE(base.empty());
    ServiceFolders folders;
    ASSERT_TRUE(MakeServiceFolders(CoreString(base.c_str()), CoreString(""), "app", "Analytics", folders));
    const std::string service = folders.service.c_str();
    const std::string archive = folders.archive.c_str();
    struct Case
    {
        uint32_t flags;
        bool fileKept;  // a file of the service folder
        bool blockKept; // a stored block
    };
    const Case cases[] = {{0, true, true}, {1, true, false}, {2, false, false}, {3, false, false}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(PrepareServiceFolders(folders, 0));
        mkdir((archive + "/1.0").c_str(), 0700);
        std::ofstream(service + "/config") << "x";
        ASSERT_TRUE(PrepareServiceFolders(folders, c.flags)) << c.flags;
        EXPECT_TRUE(Exists(archive)) << c.flags;
        EXPECT_EQ(Exists(service + "/config"), c.fileKept) << c.flags;
        EXPECT_EQ(Exists(archive + "/1.0"), c.blockKept) << c.flags;
    }
    testsupport::RemoveTree(base);
}
