#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/SHA1Hash.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/PlayerLoop/CachingManager.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"

namespace
{
using testsupport::ReadFile;

int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

void Write(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(path.substr(0, path.rfind('/')));
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

std::string EntryInfo(int64_t time, const std::vector<std::string>& files = {"__data"})
{
    std::string text = "-1\n" + std::to_string(time) + "\n" + std::to_string(files.size()) + "\n";
    for (const std::string& name : files)
        text += name + "\n";
    return text;
}

// The cache under a scratch local-low folder for company "Studio" and
// product "Game"; the manager is started again by each test.
class CachingManagerTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        m_Folder = testsupport::MakeScratchFolder("caching");
        SetLocalLowAppDataFolder(CoreString((m_Folder + "/locallow").c_str()));
        SetCompanyAndProductName("Studio", "Game");
        m_Root = std::string(m_Folder + "/locallow/Orvex/DownloadCache/Cache");
        m_Cache = m_Root + "/Studio/Game";
    }
    void TearDown() override
    {
        // The manager stays on the scratch root, idle, until the next test
        // points it elsewhere.
        SetCompanyAndProductName(CoreString(), CoreString());
        GetCachingManager().Initialize();
        GetCachingManager().GetCurrentCache().WaitForIndex();
        SetLocalLowAppDataFolder(CoreString());
        testsupport::RemoveTree(m_Folder);
        EngineFixture::TearDown();
    }
    CachingManager& Start()
    {
        CachingManager& manager = GetCachingManager();
        manager.Initialize();
        manager.GetCurrentCache().WaitForIndex();
        return manager;
    }
    std::string m_Folder;
    std::string m_Root;
    std::string m_Cache;
};

class CachingManagerThreadTest : public CachingManagerTest
{
};

TEST(CachingManagerFiles, CacheInfoReadsTheExpiryAndChecksTheRest)
{
    struct Case
    {
        const char* text;
        bool ok;
        int64_t expiresAt;
    } cases[] = {
        {"", false, -1},
        {"\n\n", false, -1},
        {"1700000000\n", true, 1700000000},
        {"1700000000\n1\n0\n", true, 1700000000},
        {"1700000000\n0\n0\n", false, 1700000000},
        {"1700000000\n1\n", false, 1700000000},
        // After 2038: written as %llu, read back unchanged.
        {"4102444800\n1\n0\n", true, 4102444800},
        {"garbage\n1\n0\n", true, 0},
    };
    for (const Case& c : cases)
    {
        int64_t expiresAt = -1;
        EXPECT_EQ(c.ok, ParseCacheInfo(c.text, std::strlen(c.text), expiresAt)) << c.text;
        EXPECT_EQ(c.expiresAt, expiresAt) << c.text;
    }
}

TEST(CachingManagerFiles, EntryInfoNeedsANegativeMarkerTimeCountAndNames)
{
    struct Case
    {
        const char* text;
        bool ok;
        int64_t time;
        size_t files;
    } cases[] = {
        {"-1\n1000\n1\n__data\n", true, 1000, 1},
        {"-1\n1000\n2\n__data\n\nextra\nmore\n", true, 1000, 2},
        {"-1\n1000\n2\n__data\n", false, 0, 0},
        {"1\n1000\n0\n", false, 0, 0},
        {"-1\n1000\n", false, 0, 0},
        {"-1\nsoon\n0\n", false, 0, 0},
        {"-1\n4102444800\n0\n", true, 4102444800, 0},
    };
    for (const Case& c : cases)
    {
        dynamic_array<CoreString> files(kMemTempAlloc);
        int64_t time = 0;
        EXPECT_EQ(c.ok, ParseEntryInfo(c.text, std::strlen(c.text), files, time)) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(c.time, time) << c.text;
        EXPECT_EQ(c.files, files.size()) << c.text;
    }
}

TEST_F(CachingManagerThreadTest, TheIndexEntersEntriesAndDropsExpiredOnes)
{
    const int64_t now = Now();
    Write(m_Cache + "/fresh/__info", EntryInfo(now - 100));
    Write(m_Cache + "/fresh/__data", std::string(10, 'x'));
    Write(m_Cache + "/expired/__info", EntryInfo(now - 200LL * 24 * 3600));
    Write(m_Cache + "/expired/__data", std::string(20, 'x'));
    Write(m_Cache + "/unreadable/__data", std::string(30, 'x'));
    Write(m_Cache + "/deep@7/sub/__data", std::string(5, 'x'));
    Write(m_Cache + "/deep@7/__info", EntryInfo(now - 50));
    CachingManager& manager = Start();
    Cache& cache = manager.GetCurrentCache();
    EXPECT_TRUE(cache.IsReady());
    EXPECT_EQ(3u, cache.GetIndexSize());
    EXPECT_FALSE(Exists(m_Cache + "/expired"));
    EXPECT_TRUE(Exists(m_Cache + "/unreadable"));
    const uint64_t infoBytes = EntryInfo(now - 100).size() + EntryInfo(now - 50).size();
    EXPECT_EQ(10u + 30u + 5u + infoBytes, cache.GetBytesUsed());
    // The unreadable entry counts as the oldest (time 0).
    const std::string info = ReadFile(m_Cache + "/__info");
    EXPECT_EQ(std::to_string(cache.GetExpiresAt()) + "\n1\n0\n", info);

    // Freeing walks from the oldest: the unreadable entry, then the fresh one.
    manager.LockCacheFolder((m_Cache + "/fresh").c_str());
    manager.SetMaximumBytes(cache.GetBytesUsed());
    EXPECT_TRUE(manager.EnsureSpaceFree(30));
    EXPECT_FALSE(Exists(m_Cache + "/unreadable"));
    EXPECT_TRUE(Exists(m_Cache + "/fresh"));
    EXPECT_TRUE(Exists(m_Cache + "/deep@7"));
    // Within the limit only: the disk's free space is not asked.
    manager.SetMaximumBytes(cache.GetBytesUsed() + 1);
    EXPECT_FALSE(cache.FreeSpaceWithinLimit(uint64_t(1) << 40));
    EXPECT_TRUE(Exists(m_Cache + "/fresh"));
    manager.SetMaximumBytes(cache.GetBytesUsed());
    // More than everything: the locked entry stays and the answer is false.
    EXPECT_FALSE(manager.EnsureSpaceFree(1u << 30));
    EXPECT_TRUE(Exists(m_Cache + "/fresh"));
    EXPECT_FALSE(Exists(m_Cache + "/deep@7"));
    EXPECT_FALSE(manager.CleanCache()) << "an entry is locked";
    manager.UnlockCacheFolder((m_Cache + "/fresh").c_str());
    EXPECT_TRUE(manager.CleanCache());
    EXPECT_FALSE(Exists(m_Cache));
    EXPECT_EQ(0u, cache.GetBytesUsed());
}

// A loader locks an entry while another thread cleans the cache: an entry
// whose lock file is open is never deleted under it. (The wrong order needs
// the clean to run between its check and its delete, so a run without the
// lock fails most times, not every time.)
TEST_F(CachingManagerThreadTest, CleaningNeverDeletesAnEntryWhileALoaderHoldsItsLock)
{
    CachingManager& manager = Start();
    Cache& cache = manager.GetCurrentCache();
    const std::string entry = m_Cache + "/loading";
    std::atomic<bool> done{false};
    std::atomic<int> deletedWhileLocked{0};
    std::thread loader(
        [&]
        {
            for (int i = 0; i < 400; ++i)
            {
                std::error_code ignored;
                std::filesystem::create_directories(entry, ignored);
                manager.LockCacheFolder(entry.c_str());
                if (cache.HasOpenLocks())
                {
                    for (int look = 0; look < 20; ++look)
                        deletedWhileLocked += Exists(entry + "/__lock") ? 0 : 1;
                }
                manager.UnlockCacheFolder(entry.c_str());
            }
            done = true;
        });
    int cleaned = 0;
    while (!done)
        cleaned += manager.CleanCache() ? 1 : 0;
    loader.join();
    EXPECT_EQ(deletedWhileLocked.load(), 0) << cleaned << " cleans";
}

TEST_F(CachingManagerThreadTest, ExpiredCachesGoAtStartButTheApplicationsOwnIsRefreshed)
{
    Write(m_Root + "/Old/__info", "1000\n1\n0\n");
    Write(m_Root + "/Old/entry/__data", "x");
    Write(m_Root + "/Future/__info", "4102444800\n1\n0\n");
    Write(m_Root + "/Temp/crashed/__data", "x");
    Write(m_Root + "/Temp/stale/__lock", "");
    Write(m_Root + "/Temp/held/__lock", "");
    const int held = open((m_Root + "/Temp/held/__lock").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    Write(m_Cache + "/__info", "1000\n1\n0\n");
    // The root's own index, as when the company and product are unusable.
    SetCompanyAndProductName("", "");
    Write(m_Root + "/__info", "1000\n1\n0\n");
    CachingManager& manager = Start();
    EXPECT_FALSE(Exists(m_Root + "/Old"));
    EXPECT_TRUE(Exists(m_Root + "/Future"));
    EXPECT_GT(manager.GetCurrentCache().GetExpiresAt(), Now());
    EXPECT_FALSE(Exists(m_Root + "/Temp/crashed"));
    EXPECT_FALSE(Exists(m_Root + "/Temp/stale"));
    EXPECT_TRUE(Exists(m_Root + "/Temp/held"));
    close(held);

    // The caches found, each indexed; the one dated 2100 keeps its date.
    std::vector<std::string> names;
    for (Cache* cache : manager.GetCacheList())
    {
        cache->WaitForIndex();
        names.push_back(cache->GetName().c_str());
        if (cache->GetName() == "Future")
        {
            EXPECT_EQ(4102444800, cache->GetExpiresAt());
        }
    }
    EXPECT_EQ((std::vector<std::string>{"Future", "Studio"}), names);
    // A named cache is cleaned by its one-component name; the list is built
    // again on the next use.
    EXPECT_TRUE(manager.CleanNamedCache("Future"));
    EXPECT_FALSE(Exists(m_Root + "/Future"));
    EXPECT_EQ(1u, manager.GetCacheList().size());
    // The application's own cache of the company and product is refreshed.
    SetCompanyAndProductName("Studio", "Game");
    Start();
    EXPECT_TRUE(Exists(m_Cache));
    EXPECT_GT(GetCachingManager().GetCurrentCache().GetExpiresAt(), Now());
}

TEST_F(CachingManagerThreadTest, ExpirationDelayIsCappedAt150Days)
{
    CachingManager& manager = Start();
    ASSERT_FALSE(manager.GetCacheFolderPath("Studio/Game", true).empty());
    LogCapture logs;
    manager.GetCurrentCache().SetExpirationDelay(13000000);
    EXPECT_EQ(1, logs.Count("Cache expiration may not be higher then 12960000"));
    EXPECT_EQ(12960000, manager.GetCurrentCache().GetExpirationDelay());
    manager.GetCurrentCache().SetExpirationDelay(60);
    EXPECT_EQ(60, manager.GetCurrentCache().GetExpirationDelay());
    int64_t expiresAt = 0;
    const std::string info = ReadFile(m_Cache + "/__info");
    ASSERT_TRUE(ParseCacheInfo(info.c_str(), info.size(), expiresAt));
    EXPECT_EQ(manager.GetCurrentCache().GetExpiresAt(), expiresAt);
}

TEST_F(CachingManagerThreadTest, VersionsAreFoundByTheHashOfTheFileName)
{
    CachingManager& manager = Start();
    const char* url = "https://host/path/file.bundle?token=abc&v=2";
    Hash128 version(0x0123456789abcdefULL, 0xfedcba9876543210ULL);
    const CoreString plain = GenerateHash(reinterpret_cast<const uint8_t*>("file.bundle"), 11);
    const std::string withHash = std::string("file.bundle") + Hash128ToString(version).c_str();
    const CoreString hashed = GenerateHash(reinterpret_cast<const uint8_t*>(withHash.data()), withHash.size());
    EXPECT_EQ(plain, CachingManager::GetEntryName(url, Hash128()));
    EXPECT_EQ(hashed, CachingManager::GetEntryName(url, version));
    EXPECT_EQ(CoreString("Studio/Game/") + hashed, manager.GetEntryPath(url, version));

    EXPECT_FALSE(manager.IsVersionCached(url, version));
    Write(m_Cache + "/" + hashed.c_str() + "/__info", EntryInfo(1000, {"__data", "extra"}));
    EXPECT_TRUE(manager.IsVersionCached(url, version));
    EXPECT_FALSE(manager.IsVersionCached(url, Hash128()));
    EXPECT_TRUE(manager.MarkAsUsed(url, version));
    dynamic_array<CoreString> files(kMemTempAlloc);
    int64_t time = 0;
    ASSERT_TRUE(CachingManager::ReadEntryInfo((m_Cache + "/" + hashed.c_str()).c_str(), files, time));
    EXPECT_GE(time, Now() - 60);
    EXPECT_EQ(2u, files.size());
    EXPECT_FALSE(manager.MarkAsUsed(url, Hash128()));
}

TEST_F(CachingManagerThreadTest, HostileNamesNeverDeleteOutsideTheRoot)
{
    const std::string outside = m_Folder + "/outside";
    Write(outside + "/keep", "x");
    Write(m_Root + "/victim/__data", "x");
    ASSERT_EQ(0, symlink(outside.c_str(), (m_Root + "/link").c_str()));
    struct Case
    {
        const char* company;
        const char* product;
        const char* named;
    } cases[] = {
        {"", "", "../x"},         {"Studio", "Game", "/"}, {"Studio", "Game", "a/b"},
        {"Studio", "Game", ".."}, {"..", "..", ""},        {"Studio", "Game", "link"},
    };
    for (const Case& c : cases)
    {
        SetCompanyAndProductName(c.company, c.product);
        CachingManager& manager = Start();
        EXPECT_FALSE(manager.CleanNamedCache(c.named)) << c.named;
        EXPECT_TRUE(Exists(outside + "/keep")) << c.named;
        EXPECT_TRUE(Exists(m_Root + "/victim/__data")) << c.named;
    }
    // Unusable names make the root the current cache: it is never deleted.
    SetCompanyAndProductName("", "");
    EXPECT_FALSE(Start().CleanCache());
    EXPECT_TRUE(Exists(m_Root + "/victim/__data"));
    // A linked company folder is never walked into.
    testsupport::RemoveTree(m_Root + "/Studio");
    ASSERT_EQ(0, symlink(outside.c_str(), (m_Root + "/Studio").c_str()));
    Write(outside + "/Game/__info", "1000\n1\n0\n");
    SetCompanyAndProductName("Studio", "Game");
    EXPECT_FALSE(Start().CleanCache());
    EXPECT_TRUE(Exists(outside + "/keep"));
    EXPECT_TRUE(Exists(outside + "/Game"));
}

TEST_F(CachingManagerThreadTest, AnExistingDestinationIsNotReplaced)
{
    CachingManager& manager = Start();
    Write(m_Root + "/Temp/a/__data", "x");
    Write(m_Cache + "/b/__data", "y");
    LogCapture logs;
    EXPECT_FALSE(manager.MoveCacheFolder((m_Root + "/Temp/a").c_str(), (m_Cache + "/b").c_str()));
    EXPECT_EQ(1, logs.Count("Unable to move cache folder '" + m_Root + "/Temp/a' to '" + m_Cache +
                            "/b': destination exists"));
    EXPECT_EQ("y", ReadFile(m_Cache + "/b/__data"));
    // A named cache's folder is made for its first entry.
    testsupport::RemoveTree(m_Cache);
    EXPECT_TRUE(manager.MoveCacheFolder((m_Root + "/Temp/a").c_str(), (m_Cache + "/b").c_str()));
    EXPECT_EQ("x", ReadFile(m_Cache + "/b/__data"));
    EXPECT_EQ(std::to_string(manager.GetCurrentCache().GetExpiresAt()) + "\n1\n0\n", ReadFile(m_Cache + "/__info"));
}
} // namespace
