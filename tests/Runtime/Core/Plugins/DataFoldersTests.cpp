/*
 * Tests how the company and product names become folder names, and how the persistent data and
 * cache folders are found or created from them. The names are cleaned in four variants, numbered 0
 * to 3. An existing folder of some variant is used as it is, and if there is none, variant 3 is
 * created. The base folders and names are process-wide settings, so the fixture sets them for each
 * test and clears them afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Plugins/PluginTestSupport.h"
#include "Runtime/Core/Utilities/FileUtilities.h"

namespace
{
class DataFoldersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        dir = testsupport::MakeScratchFolder("folders");
        ASSERT_FALSE(dir.empty());
        SetLocalLowAppDataFolder(dir.c_str());
        SetSystemTempFolder((dir + "/cache").c_str());
        // The '&' and the '/' are chosen because the variants treat them differently.
        SetCompanyAndProductName("A&B Games", "Space/Run");
    }
    void TearDown() override
    {
        SetLocalLowAppDataFolder(CoreString());
        SetSystemTempFolder(CoreString());
        SetCompanyAndProductName(CoreString(), CoreString());
        DeleteFileOrDirectory(dir.c_str());
    }
    bool Exists(const std::string& relative) const { return IsDirectoryCreated((dir + "/" + relative).c_str()); }
    std::string dir;
};

// Variant 0 also replaces the character after an '&' or '/', so "A&B" becomes "A&_" and
// "Space/Run" becomes "Space__un". Variant 1 replaces the '&' itself, while 2 and 3 keep it.
TEST_F(DataFoldersTest, NameVariantsNeverKeepAPathSeparator)
{
    struct Case
    {
        int variant;
        const char* company;
        const char* product;
    };
    // The product's '/' becomes '_' in every variant, variant 0 included.
    const Case cases[] = {
        {0, "A&_ Games", "Space__un"},
        {1, "A_B Games", "Space_Run"},
        {2, "A&B Games", "Space_Run"},
        {3, "A&B Games", "Space_Run"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.variant);
        EXPECT_EQ(CoreString(c.company), CleanCompanyProductName("A&B Games", c.variant, true));
        EXPECT_EQ(CoreString(c.product), CleanCompanyProductName("Space/Run", c.variant, false));
        CoreString names;
        ASSERT_TRUE(CompanyProductNames(c.variant, names));
        EXPECT_EQ(CoreString(c.company) + "/" + c.product, names);
    }
    // A backslash counts as a separator as well, whatever the platform uses.
    EXPECT_EQ(CoreString("a_b_c"), CleanCompanyProductName("a\\b/c", 2, false));
    // Each test reads the text as it was: both bytes after 0xC3 change.
    EXPECT_EQ(CoreString("\xC3__"), CleanCompanyProductName("\xC3\xA9x", 0, true));
}

// A product named ".." would lead out of the company folder, so a variant that leaves it unchanged
// must fail instead of returning a name.
TEST_F(DataFoldersTest, DotComponentsAreNeverUsed)
{
    SetCompanyAndProductName("Studio", "..");
    CoreString names;
    EXPECT_TRUE(CompanyProductNames(0, names));  // "._"
    EXPECT_TRUE(CompanyProductNames(1, names));  // "__"
    EXPECT_FALSE(CompanyProductNames(2, names)); // the product would stay ".."
    EXPECT_TRUE(CompanyProductNames(3, names));
    EXPECT_EQ(CoreString("Studio/__"), names);

    SetCompanyAndProductName("", "Game");
    // An empty company name is refused too, and the data path then comes back empty rather than
    // pointing at the base folder.
    EXPECT_FALSE(CompanyProductNames(3, names));
    EXPECT_TRUE(GetPersistentDataPath().empty());
}

// Only the variant 1 folder exists, so it has to be returned. The missing "A&B Games" folder shows
// that variant 3 was not created beside it.
TEST_F(DataFoldersTest, AnExistingVariantIsReturnedWithoutCreatingAnything)
{
    ASSERT_TRUE(CreateDirectoryRecursive((dir + "/A_B Games/Space_Run").c_str()));
    EXPECT_EQ(CoreString((dir + "/A_B Games/Space_Run").c_str()), GetPersistentDataPath());
    EXPECT_FALSE(Exists("A&B Games"));
}

TEST_F(DataFoldersTest, WithoutAnExistingVariantTheThirdIsCreated)
{
    EXPECT_EQ(CoreString((dir + "/A&B Games/Space_Run").c_str()), GetPersistentDataPath());
    EXPECT_TRUE(Exists("A&B Games/Space_Run"));
    // No folder can be created under /proc, so this forces the creation to fail, which is reported
    // as an empty path.
    SetLocalLowAppDataFolder("/proc/no-such-place");
    EXPECT_TRUE(GetPersistentDataPath().empty());
}

TEST_F(DataFoldersTest, TheCacheFolderIsPrivateAndNeverALink)
{
    CoreString cache = GetTemporaryCachePath();
    ASSERT_EQ(CoreString((dir + "/cache/A&B Games/Space_Run").c_str()), cache);
    struct stat info;
    // lstat describes the entry itself and would not follow a link. The mode must be exactly 0700,
    // with no access for group or others.
    ASSERT_EQ(0, lstat(cache.c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);

    // A planted link in place of a variant is refused.
    ASSERT_TRUE(CreateDirectoryRecursive((dir + "/elsewhere").c_str()));
    ASSERT_TRUE(CreateDirectoryRecursive((dir + "/cache/A&_ Games").c_str()));
    // The link takes the place of variant 0. The result is empty although the variant 3 folder
    // from the first call still exists, so a link ends the search instead of being skipped.
    ASSERT_EQ(0, symlink((dir + "/elsewhere").c_str(), (dir + "/cache/A&_ Games/Space__un").c_str()));
    EXPECT_TRUE(GetTemporaryCachePath().empty());
}

// The path is derived from the data path by appending a fixed folder name, and the folder need not
// exist.
TEST_F(DataFoldersTest, StreamingAssetsLiesInTheDataFolder)
{
    SetDataPath("/game/Data");
    EXPECT_EQ(CoreString("/game/Data"), GetDataPath());
    EXPECT_EQ(CoreString("/game/Data/StreamingAssets"), GetStreamingAssetsPath());
    SetDataPath(CoreString());
}

// The two names are joined by an underscore, not a slash, so the result is a single path
// component.
TEST_F(DataFoldersTest, CacheNameFallsBackToVariantThree)
{
    EXPECT_EQ(CoreString("A&B Games_Space_Run"), GetCompanyProductCacheName());
}
} // namespace
