#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/GI/GITestSupport.h"

TEST(GIDataFolder, FromTheScenePath)
{
    const struct
    {
        const char* scene;
        const char* folder;
    } cases[] = {
        {"Assets/Levels/Cave.scene", "Assets/Levels/GI/Cave"},
        {"Assets/a.b/Level.2.scene", "Assets/a.b/GI/Level.2"},
        {"Top.scene", "GI/Top"},
        {"Assets/NoExtension", "Assets/GI/NoExtension"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetGIDataFolder(CoreString(c.scene)).c_str(), c.folder) << c.scene;
}

namespace
{
const char* const kFolder = "mem:/Levels/GI/Cave";

class GISceneDataTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Previous = Geo::SetMemoryAllocator(&m_Allocator);
        CreateFileSystem();
        GetFileSystem()->AcquireMemoryFileSystem();
        m_Settings = static_cast<LightmapSettings*>(Object::Produce(&LightmapSettings::GetTypeStatic(), 0,
                                                                    kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kLightmapSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        SetManagerInContext(kLightmapSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Settings);
        GetFileSystem()->ReleaseMemoryFileSystem();
        DestroyFileSystem();
        EXPECT_EQ(m_Allocator.LiveCount(), 0u) << m_Allocator.LiveLabels();
        Geo::SetMemoryAllocator(m_Previous);
        EngineFixture::TearDown();
    }
    // Writes system `n`'s files (all but the skipped kind) and lists it in
    // the mapping; answers its hash.
    Hash128 AddSystem(uint8_t n, std::optional<giwriter::Kind> skip = std::nullopt)
    {
        giwriter::SystemDescription d = gitest::SmallSystem();
        d.systemGuid[0] = n;
        for (giwriter::Kind kind : {giwriter::Kind::kInputWorkspace, giwriter::Kind::kVisibility,
                                    giwriter::Kind::kClusterAlbedo, giwriter::Kind::kSystemCore,
                                    giwriter::Kind::kRgbx, giwriter::Kind::kRegionMap})
        {
            if (skip == kind)
                continue;
            const giwriter::WrittenFile file = giwriter::Lay(giwriter::ContentOf(d, kind));
            EXPECT_TRUE(gitest::PutFile(std::string(kFolder) + "/" + giwriter::FileName(d.systemGuid, kind),
                                        file.bytes));
        }
        EnlightenSystemInformation info;
        info.inputSystemHash = gitest::HashOf(d.systemGuid);
        info.radiositySystemHash = info.inputSystemHash;
        m_Settings->GetSceneMapping().GetSystems().push_back(info);
        return info.radiositySystemHash;
    }
    // Deletes the system's files.
    static void DeleteFiles(const Hash128& hash)
    {
        for (giwriter::Kind kind : {giwriter::Kind::kInputWorkspace, giwriter::Kind::kVisibility,
                                    giwriter::Kind::kClusterAlbedo, giwriter::Kind::kSystemCore,
                                    giwriter::Kind::kRgbx, giwriter::Kind::kRegionMap})
            EXPECT_TRUE(GetFileSystem()->DeletePath(
                (std::string(kFolder) + "/" + giwriter::FileName(hash.hashData.bytes, kind)).c_str(), false));
    }
    static std::string Hex(const Hash128& hash)
    {
        char hex[33];
        Hash128ToHexChars(hash, hex);
        return hex;
    }

    gikit::CountingAllocator m_Allocator;
    Geo::IGeoMemoryAllocator* m_Previous = nullptr;
    LightmapSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(GISceneDataTest, LoadsRegistersAndReportsAMissingCore)
{
    const Hash128 good = AddSystem(1);
    const Hash128 bad = AddSystem(2, giwriter::Kind::kSystemCore);
    const Hash128 noWorkspace = AddSystem(4, giwriter::Kind::kInputWorkspace);
    LogCapture logs;
    EnlightenRuntimeManager* manager = new EnlightenRuntimeManager();
    manager->LoadSceneGIData(CoreString(kFolder));
    const int firstLoad = int(logs.Get().size());
    EXPECT_EQ(logs.Count("Failed loading Enlighten system data for hash: 0x" + Hex(bad)), 1);
    EXPECT_EQ(logs.Count("Error adding Enlighten system data: " + Hex(bad) + ". RadiosityData is missing."), 1);
    EXPECT_EQ(logs.Count(Hex(good)), 0);
    ASSERT_EQ(manager->GetRegisteredSystems().Size(), 1u);
    EXPECT_EQ(manager->GetRegisteredSystems()[0].key, good);
    EXPECT_TRUE(manager->HasSystem(good));
    EXPECT_FALSE(manager->HasSystem(bad));
    EXPECT_EQ(manager->GetDataCache().m_SystemData.count(bad), 0u);
    // Without its input workspace a system keeps nothing and stays out.
    EXPECT_EQ(logs.Count("Failed loading Enlighten system data for hash: 0x" + Hex(noWorkspace)), 1);
    EXPECT_FALSE(manager->HasSystem(noWorkspace));
    EXPECT_EQ(manager->GetDataCache().m_SystemData.count(noWorkspace), 0u);

    // Loaded again (the good system's files gone): nothing is read and the
    // registration stays.
    DeleteFiles(good);
    const int before = int(logs.Get().size());
    manager->LoadSceneGIData(CoreString(kFolder));
    EXPECT_EQ(logs.Count(Hex(good)), 0);
    EXPECT_EQ(int(logs.Get().size()) - before, firstLoad) << "only the failed system is tried again";
    EXPECT_TRUE(manager->HasSystem(good));

    // A mapping without systems unregisters it and frees its data after a
    // flush.
    m_Settings->GetSceneMapping().GetSystems().clear();
    manager->LoadSceneGIData(CoreString());
    EXPECT_TRUE(manager->GetRegisteredSystems().Empty());
    EXPECT_TRUE(manager->GetDataCache().m_SystemData.empty());
    delete manager;
}

TEST_F(GISceneDataTest, RebuildReregistersWithoutReading)
{
    const Hash128 good = AddSystem(3);
    EnlightenRuntimeManager* manager = new EnlightenRuntimeManager();
    manager->LoadSceneGIData(CoreString(kFolder));
    ASSERT_TRUE(manager->HasSystem(good));
    manager->GetLightSet().Append(HashedKeyWithID{Hash128(5, 5), 7, 0});
    DeleteFiles(good);
    LogCapture logs;
    manager->CreateUpdateManager();
    EXPECT_TRUE(logs.Get().empty());
    EXPECT_NE(manager->GetUpdateManager(), nullptr);
    EXPECT_TRUE(manager->HasSystem(good));
    EXPECT_TRUE(manager->GetLightSet().Empty());
    delete manager;
}
