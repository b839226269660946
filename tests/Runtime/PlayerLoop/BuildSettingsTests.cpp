#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/RuntimeTypeTransfer.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
std::vector<int32_t> s_ExitCodes;

void RecordExit(int32_t code)
{
    s_ExitCodes.push_back(code);
}

class BuildSettingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        s_ExitCodes.clear();
        SetBuildSettingsExitHandler(&RecordExit);
    }
    void TearDown() override
    {
        m_Made.DestroyAll();
        SetManagerInContext(kBuildSettingsSlot, nullptr);
        SetBuildSettingsExitHandler(nullptr);
        EngineFixture::TearDown();
    }

    BuildSettings* Make() { return m_Made.Make(); }

    BuildSettings* MakeWithScenes(const std::vector<CoreString>& scenes)
    {
        BuildSettings* settings = Make();
        settings->SetScenes(scenes.data(), static_cast<uint32_t>(scenes.size()));
        settings->SetVersion(kPlayerEngineVersion);
        return settings;
    }

    settingstest::ProducedObjects<BuildSettings> m_Made;
};

TEST_F(BuildSettingsTest, WriteThenReadKeepsEveryFieldAndSortsTheClassHashes)
{
    BuildSettings* source = MakeWithScenes({"Assets/Main.orvex", "Assets/Levels/Boss.orvex", "Other/Credits.orvex"});
    const int32_t apis[] = {2, 21, 17};
    source->SetGraphicsAPIs(apis, 3);
    const RuntimeTypeRecord* gameObject = &GameObject::GetTypeStatic();
    const RuntimeTypeRecord* object = &Object::GetTypeStatic();
    const BuildSettings::ClassHash classes[] = {{gameObject, Hash128(7, 8)}, {object, Hash128(1, 2)}};
    source->SetRuntimeClassHashes(classes, 2);
    const BuildSettings::ScriptHash scripts[] = {{Hash128(3, 4), Hash128(5, 6)}};
    source->SetScriptHashes(scripts, 1);
    source->hasClusterRendering = true;
    source->isDebugBuild = false;

    dynamic_array<uint8_t> bytes = settingstest::WriteObject(*source);
    BuildSettings* copy = Make();
    EXPECT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
    copy->AwakeAfterLoad(0);
    EXPECT_TRUE(s_ExitCodes.empty());
    ASSERT_EQ(copy->GetSceneCount(), 3u);
    EXPECT_EQ(copy->GetScenePath(1), CoreString("Assets/Levels/Boss.orvex"));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(copy->GetLevelFileName(i), FormatString("level%d", i));
    EXPECT_EQ(copy->GetLevelFileName(3), CoreString());
    EXPECT_EQ(copy->GetLevelFileName(-1), CoreString());
    EXPECT_EQ(copy->GetVersion(), CoreString(kPlayerEngineVersion));
    EXPECT_TRUE(copy->hasClusterRendering);
    EXPECT_FALSE(copy->isDebugBuild);
    EXPECT_TRUE(copy->usesOnMouseEvents);
    ASSERT_EQ(copy->GetGraphicsAPIs().size(), 3u);
    EXPECT_EQ(copy->GetGraphicsAPIs()[1], 21);
    EXPECT_EQ(copy->GetRuntimeClassHash(gameObject), Hash128(7, 8));
    EXPECT_EQ(copy->GetRuntimeClassHash(object), Hash128(1, 2));
    EXPECT_EQ(copy->GetRuntimeClassHash(&BuildSettings::GetTypeStatic()), Hash128());
    EXPECT_EQ(copy->GetScriptHash(Hash128(3, 4)), Hash128(5, 6));
    EXPECT_EQ(copy->GetScriptHash(Hash128(5, 6)), Hash128());
    const auto& sorted = copy->GetRuntimeClassHashes();
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_LT(sorted[0].first, sorted[1].first);
}

TEST_F(BuildSettingsTest, TheStoredLayoutHasTheBoolsAlignedAndMapsTypedAsMaps)
{
    TypeTree tree;
    settingstest::BuildTypeTree(*Make(), tree);
    dynamic_array<TypeTreeIterator> fields = settingstest::RootFields(tree);
    const char* const names[] = {"scenes",
                                 "preloadedPlugins",
                                 "enabledVRDevices",
                                 "buildTags",
                                 "buildGUID",
                                 "hasShadows",
                                 "hasSoftShadows",
                                 "hasLocalLightShadows",
                                 "enableDynamicBatching",
                                 "isDebugBuild",
                                 "usesOnMouseEvents",
                                 "hasClusterRendering",
                                 "m_Version",
                                 "m_AuthToken",
                                 "runtimeClassHashes",
                                 "scriptHashes",
                                 "m_GraphicsAPIs"};
    ASSERT_EQ(fields.size(), sizeof(names) / sizeof(names[0]));
    for (uint32_t i = 0; i < fields.size(); ++i)
        EXPECT_STREQ(fields[i].GetFieldName(), names[i]);
    EXPECT_NE(fields[11].GetNode().m_MetaFlag & kTypeTreeAlignBytesFlag, 0u);
    EXPECT_STREQ(fields[14].GetTypeName(), "map");
    EXPECT_STREQ(fields[4].GetTypeName(), "GUID");
    EXPECT_EQ(tree.GetNode(0).m_Version, 2);
    EXPECT_FALSE(fields[14].FindByPath("Array.data.first").IsNull());
    EXPECT_STREQ(fields[14].FindByPath("Array.data.first").GetTypeName(), "Type*");
}

TEST_F(BuildSettingsTest, OldOrMissingEngineVersionIsRefusedWithExitCodeOne)
{
    const struct
    {
        const char* version;
        bool refused;
    } cases[] = {{"4.7.2f1", true},
                 {kDefaultBuildSettingsVersion, true},
                 {kMinimumBuildSettingsVersion, false},
                 {"2017.1.0f3", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        s_ExitCodes.clear();
        BuildSettings* source = MakeWithScenes({"Assets/Main.orvex"});
        source->SetVersion(c.version);
        dynamic_array<uint8_t> bytes = settingstest::WriteObject(*source);
        LogCapture log;
        BuildSettings* copy = Make();
        settingstest::ReadObject(bytes, *copy);
        EXPECT_EQ(log.Count("Incompatible build settings."), c.refused ? 1 : 0);
        EXPECT_EQ(s_ExitCodes, c.refused ? std::vector<int32_t>{1} : std::vector<int32_t>{});
    }
    // A new manager holds the default text: data without "m_Version" is refused.
    EXPECT_LT(EngineVersion::Parse(kDefaultBuildSettingsVersion), EngineVersion::Parse(kMinimumBuildSettingsVersion));
    EXPECT_EQ(Make()->GetVersion(), CoreString(kDefaultBuildSettingsVersion));
}

TEST_F(BuildSettingsTest, SceneIndexMatchesPathsReducedPathsAndFileNames)
{
    BuildSettings* settings = MakeWithScenes({"Assets/Main.orvex", "Assets/Levels/Boss.orvex", "Other/Credits.orvex"});
    const struct
    {
        const char* name;
        int32_t index;
    } cases[] = {{"boss", 1},
                 {"Levels/Boss", 1},
                 {"Assets/Main.orvex", 0},
                 {"assets/main.ORVEX", 0},
                 {"Main.orvex", -1},
                 {"Main", 0},
                 {"Other/Credits", 2},
                 {"Credits", 2},
                 {"Levels/Bos", -1},
                 {"Assets/Levels/Boss", -1},
                 {"", -1},
                 {"Levels/Boss.orvex", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(settings->GetSceneIndex(c.name), c.index) << c.name;
}

TEST(BuildSettingsFunctions, ScenePathFromNameAddsPrefixAndExtensionOnlyWhenMissing)
{
    EXPECT_EQ(GetScenePathFromName("Main"), CoreString("Assets/Main.orvex"));
    EXPECT_EQ(GetScenePathFromName("Assets/Main.ORVEX"), CoreString("Assets/Main.ORVEX"));
    EXPECT_EQ(GetScenePathFromName("assets/Levels/Boss"), CoreString("assets/Levels/Boss.orvex"));
    EXPECT_EQ(GetScenePathFromName("AssetsMain.orvex"), CoreString("Assets/AssetsMain.orvex"));
}

TEST_F(BuildSettingsTest, SceneLoadingHooksAnswerFromTheInstalledBuildSettings)
{
    InstallPlayerWiringEntry("playerloop");
    const SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    ASSERT_NE(hooks.getSceneCount, nullptr);
    EXPECT_EQ(hooks.getSceneCount(), 0u);
    EXPECT_EQ(hooks.getSceneIndex("Main"), -1);

    BuildSettings* settings = MakeWithScenes({"Assets/Main.orvex", "Assets/Levels/Boss.orvex"});
    SetManagerInContext(kBuildSettingsSlot, settings);
    EXPECT_EQ(hooks.getSceneCount(), 2u);
    EXPECT_EQ(hooks.getSceneIndex("boss"), 1);
    CoreString path;
    CoreString level;
    ASSERT_TRUE(hooks.getScene(1, path, level));
    EXPECT_EQ(path, CoreString("Assets/Levels/Boss.orvex"));
    EXPECT_EQ(level, CoreString("level1"));
    EXPECT_FALSE(hooks.getScene(2, path, level));

    UninstallPlayerWiringEntry("playerloop");
    EXPECT_EQ(GetSceneLoadingHooks().getSceneCount, nullptr);
}
} // namespace

namespace
{
TEST_F(BuildSettingsTest, DeviceSelectionReadsTheBuildListAndPlayerSettingsThroughItsHooks)
{
    InstallPlayerWiringEntry("playerloop");
    const GfxDeviceHooks& device = GetGfxDeviceHooks();
    const int32_t* apis = nullptr;
    int32_t count = -1;
    EXPECT_FALSE(device.getBuildGraphicsApis(&apis, &count)) << "no build settings yet";
    EXPECT_FALSE(device.getGraphicsJobs());

    BuildSettings* settings = MakeWithScenes({});
    const int32_t list[] = {21, 17};
    settings->SetGraphicsAPIs(list, 2);
    SetManagerInContext(kBuildSettingsSlot, settings);
    ASSERT_TRUE(device.getBuildGraphicsApis(&apis, &count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(apis[0], 21);

    settingstest::ProducedObjects<PlayerSettings> players;
    PlayerSettings* player = players.Make();
    SetManagerInContext(kPlayerSettingsSlot, player);
    device.setGraphicsJobs(true, 1);
    EXPECT_TRUE(player->graphicsJobs);
    EXPECT_EQ(player->graphicsJobMode, 1);
    device.setGraphicsJobs(false, -1);
    EXPECT_FALSE(device.getGraphicsJobs());
    EXPECT_EQ(player->graphicsJobMode, 1);
    EXPECT_FALSE(device.isLinearColorSpace());
    player->m_ActiveColorSpace = 1;
    EXPECT_TRUE(device.isLinearColorSpace());
    SetManagerInContext(kPlayerSettingsSlot, nullptr);
    players.DestroyAll();
    UninstallPlayerWiringEntry("playerloop");
}
} // namespace

namespace
{
TEST_F(BuildSettingsTest, ClassHashesOfClassesThisBuildLacksKeepTheirIdentifier)
{
    const RuntimeTypeRecord* unknown = TypeRecordFromPersistentTypeID(77777);
    ASSERT_NE(unknown, nullptr);
    BuildSettings* source = MakeWithScenes({});
    const BuildSettings::ClassHash hashes[] = {{unknown, Hash128(9, 9)}};
    source->SetRuntimeClassHashes(hashes, 1);
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(*source);
    BuildSettings* copy = Make();
    LogCapture log;
    ASSERT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
    EXPECT_TRUE(log.Logs().empty());
    ASSERT_EQ(copy->GetRuntimeClassHashes().size(), 1u);
    EXPECT_EQ(copy->GetRuntimeClassHashes()[0].first->persistentTypeID, 77777);
    EXPECT_EQ(copy->GetRuntimeClassHash(unknown), Hash128(9, 9));
}
} // namespace
