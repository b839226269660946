// The bundle object's lookups, layouts and names, the manager's scene tables,
// and the manifest.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssetBundleTestSupport.h"
#include "Runtime/Files/AssetBundles/AssetBundleManifest.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
// Reads `data` into `object` through its own matching-read entry.
void ReadStoredInto(Object& object, StoredObject& data)
{
    data.Read([&](TypeTreeMatchingReader& reader) { object.TransferMatchingRead(reader); }, 0, object.GetMemoryLabel());
}

std::vector<std::string> Names(const dynamic_array<CoreString>& list)
{
    std::vector<std::string> out;
    for (const CoreString& name : list)
        out.push_back(name.c_str());
    return out;
}

AssetInfo Info(int32_t id, int32_t index = 0, int32_t size = 0)
{
    AssetInfo info;
    info.asset = PPtr<Object>::FromInstanceID(id);
    info.preloadIndex = index;
    info.preloadSize = size;
    return info;
}

std::vector<int32_t> Ids(AssetBundle::range found)
{
    std::vector<int32_t> ids;
    for (AssetBundle::iterator it = found.first; it != found.second; ++it)
        ids.push_back(it->second.asset.GetInstanceID());
    return ids;
}

class AssetBundleObjectTest : public BundleFixture
{
};

TEST_F(AssetBundleObjectTest, LookupsByPathShortNameAndFileName)
{
    AssetBundle* bundle = Make<AssetBundle>();
    bundle->AddContainerEntry("textures/grass.png", Info(2));
    bundle->AddContainerEntry("models/grass.fbx", Info(4));
    bundle->AddContainerEntry("ui/icon.png", Info(6));
    bundle->AddContainerEntry("ui/icon.tga", Info(8));
    bundle->AddContainerEntry("sounds/icon.png", Info(10));
    bundle->RebuildLookups();

    struct Case
    {
        const char* name;
        std::vector<int32_t> ids;
    } cases[] = {
        {"Textures\\Grass.PNG", {2}},
        {"textures/grass.png", {2}},
        // Short name: every entry whose file name without extension matches.
        {"grass", {4, 2}},
        {"GRASS", {4, 2}},
        // No exact match and a '/': nothing.
        {"x/grass", {}},
        // No short-name match: the file name with its extension.
        {"icon.png", {10, 6}},
        {"icon", {10, 6, 8}},
        {"missing", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ids(bundle->FindAssetsByName(c.name)), c.ids) << c.name;
}

TEST_F(AssetBundleObjectTest, AnExactContainerNameWinsOverShortNames)
{
    AssetBundle* bundle = Make<AssetBundle>();
    bundle->AddContainerEntry("grass", Info(2));
    bundle->AddContainerEntry("a/grass.png", Info(4));
    bundle->RebuildLookups();
    EXPECT_EQ(Ids(bundle->FindAssetsByName("Grass")), std::vector<int32_t>{2});
}

TEST_F(AssetBundleObjectTest, PreloadRangesAreClampedToTheTableAndTheFirstNameOfAnAssetWins)
{
    AssetBundle* bundle = Make<AssetBundle>();
    for (int32_t id : {20, 22, 24})
        bundle->AddPreloadEntry(PPtr<Object>::FromInstanceID(id));
    // The same asset under two names: the first in container order keeps it.
    bundle->AddContainerEntry("a", Info(2, 0, 2));
    bundle->AddContainerEntry("b", Info(2, 2, 1));
    bundle->AddContainerEntry("inside", Info(4, 1, 2));
    bundle->AddContainerEntry("past", Info(6, 2, 100));
    bundle->AddContainerEntry("outside", Info(8, 50, 3));
    bundle->AddContainerEntry("negative", Info(10, -5, 6));
    bundle->AddContainerEntry("huge", Info(12, 0x7FFFFFFF, 0x7FFFFFFF));
    bundle->RebuildLookups();

    struct Case
    {
        int32_t asset;
        bool known;
        std::vector<int32_t> preload;
    } cases[] = {
        {2, true, {20, 22}}, {4, true, {22, 24}}, {6, true, {24}}, {8, true, {}},
        {10, true, {20}},    {12, true, {}},      {99, false, {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<int32_t> out(kMemTempAlloc);
        EXPECT_EQ(bundle->GetPreloadData(c.asset, out), c.known) << c.asset;
        EXPECT_EQ(std::vector<int32_t>(out.begin(), out.end()), c.preload) << c.asset;
    }
}

TEST_F(AssetBundleObjectTest, NamesOfAssetAndSceneBundles)
{
    AssetBundle* assets = Make<AssetBundle>();
    assets->AddContainerEntry("b", Info(2));
    assets->AddContainerEntry("a", Info(4));
    assets->AddContainerEntry("a", Info(6));
    assets->RebuildLookups();
    dynamic_array<CoreString> names(kMemTempAlloc);
    assets->GetAllAssetNames(names);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"a", "b"}));
    names.clear();
    assets->GetAllScenePaths(names);
    EXPECT_TRUE(names.empty());

    AssetBundle* scenes = Make<AssetBundle>();
    scenes->SetIsStreamedSceneAssetBundle(true);
    scenes->AddContainerEntry("Assets/Scenes/Level.orvex", Info(0));
    scenes->AddContainerEntry("Assets/Other/level.orvex", Info(0));
    scenes->RebuildLookups();
    names.clear();
    scenes->GetAllAssetNames(names);
    EXPECT_TRUE(names.empty());
    scenes->GetAllScenePaths(names);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"Assets/Other/level.orvex", "Assets/Scenes/Level.orvex"}));
    CoreString path;
    EXPECT_TRUE(scenes->FindScenePath("LEVEL", path));
    EXPECT_STREQ(path.c_str(), "Assets/Other/level.orvex");
    EXPECT_FALSE(scenes->FindScenePath("Lev", path));
}

TEST_F(AssetBundleObjectTest, FreshObjectAndTheCurrentLayoutRoundTrip)
{
    AssetBundle* source = Make<AssetBundle>();
    EXPECT_EQ(source->GetRuntimeCompatibility(), 1u);
    EXPECT_EQ(source->GetHideFlags(), 0x3Du);
    source->AddPreloadEntry(PPtr<Object>::FromInstanceID(0));
    source->AddContainerEntry("b", Info(0, 0, 1));
    source->AddContainerEntry("a", Info(0, 1, 0));
    source->SetAssetBundleName("level/one");
    source->AddDependency("shared");
    source->SetRuntimeCompatibility(7);
    StoredObject stored(*source, "AssetBundle");

    AssetBundle* copy = Make<AssetBundle>();
    ReadStoredInto(*copy, stored);
    EXPECT_EQ(copy->GetRuntimeCompatibility(), 7u);
    EXPECT_STREQ(copy->GetAssetBundleName(), "level/one");
    ASSERT_EQ(copy->GetDependencies().size(), 1u);
    EXPECT_STREQ(copy->GetDependencies()[0].c_str(), "shared");
    dynamic_array<CoreString> names(kMemTempAlloc);
    copy->GetAllAssetNames(names);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(copy->FindAssetsByName("b").first->second.preloadSize, 1);
}

// The stored forms of versions 1 and 2.
struct StoredBundleV1
{
    dynamic_array<std::pair<CoreString, PPtr<Object>>> m_Container{kMemTempAlloc};
    PPtr<Object> m_MainAsset;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        CoreString name("old");
        transfer.Transfer(name, "m_Name");
        transfer.TransferWithTypeString(m_Container, "m_Container", "map", kNoTransferFlags);
        transfer.Transfer(m_MainAsset, "m_MainAsset");
    }
};

struct StoredBundleV2
{
    dynamic_array<PPtr<Object>> m_PreloadTable{kMemTempAlloc};
    dynamic_array<std::pair<CoreString, AssetInfo>> m_Container{kMemTempAlloc};
    AssetInfo m_MainAsset;
    CoreString m_AssetBundleName{"two"};
    dynamic_array<CoreString> m_Dependencies{kMemTempAlloc};
    bool m_IsStreamedSceneAssetBundle = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        CoreString name("v2");
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        transfer.TransferWithTypeString(m_Container, "m_Container", "map", kNoTransferFlags);
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        transfer.Align();
    }
};

TEST_F(AssetBundleObjectTest, OlderLayoutsReadWithEmptyPreloadRangesAndCompatibilityZero)
{
    StoredBundleV1 v1;
    v1.m_Container.push_back({CoreString("b/tex"), PPtr<Object>()});
    v1.m_Container.push_back({CoreString("a/mesh"), PPtr<Object>()});
    StoredObject stored1(v1, "AssetBundle");
    AssetBundle* one = Make<AssetBundle>();
    one->AddPreloadEntry(PPtr<Object>::FromInstanceID(0));
    ReadStoredInto(*one, stored1);
    EXPECT_EQ(one->GetRuntimeCompatibility(), 0u);
    EXPECT_EQ(one->GetPreloadTable().size(), 1u) << "version 1 leaves the preload table";
    dynamic_array<CoreString> names(kMemTempAlloc);
    one->GetAllAssetNames(names);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"a/mesh", "b/tex"}));
    for (AssetBundle::iterator it = one->GetAll().first; it != one->GetAll().second; ++it)
    {
        EXPECT_EQ(it->second.preloadIndex, 0);
        EXPECT_EQ(it->second.preloadSize, 0);
    }

    StoredBundleV2 v2;
    v2.m_Container.push_back({CoreString("x"), AssetInfo()});
    v2.m_Dependencies.push_back(CoreString("dep"));
    StoredObject stored2(v2, "AssetBundle");
    AssetBundle* two = Make<AssetBundle>();
    ReadStoredInto(*two, stored2);
    EXPECT_EQ(two->GetRuntimeCompatibility(), 0u);
    EXPECT_STREQ(two->GetAssetBundleName(), "two");
    ASSERT_EQ(two->GetDependencies().size(), 1u);
    EXPECT_EQ(Ids(two->FindAssetsByName("x")).size(), 1u);
}

// --- The manager's scene tables ----------------------------------------------

class AssetBundleManagerTest : public BundleFixture
{
protected:
    AssetBundle* SceneBundle(const char* name, std::initializer_list<const char*> scenes)
    {
        AssetBundle* bundle = Make<AssetBundle>();
        bundle->SetName(name);
        bundle->SetIsStreamedSceneAssetBundle(true);
        for (const char* scene : scenes)
            bundle->AddContainerEntry(scene, AssetInfo());
        bundle->RebuildLookups();
        return bundle;
    }
};

TEST_F(AssetBundleManagerTest, TheFirstSceneBundleKeepsAPathAlsoAfterTheSecondUnregisters)
{
    AssetBundleManager& manager = *GetAssetBundleManager();
    AssetBundle* first = SceneBundle("first", {"Assets/Scenes/A.orvex"});
    AssetBundle* second = SceneBundle("second", {"Assets/Scenes/A.orvex", "Assets/Scenes/B.orvex"});
    manager.RegisterAssetBundle(first);
    {
        LogCapture log;
        manager.RegisterAssetBundle(second);
        EXPECT_EQ(log.Count("Scene 'Assets/Scenes/A.orvex' from AssetBundle 'second' is already registered with "
                            "another AssetBundle 'first'."),
                  1);
    }
    struct Case
    {
        const char* query;
        AssetBundle* bundle;
        const char* path;
    } cases[] = {
        {"A", first, "Assets/Scenes/A.orvex"},
        {"Scenes/A", first, "Assets/Scenes/A.orvex"},
        {"Assets/Scenes/A.orvex", first, "Assets/Scenes/A.orvex"},
        {"B", second, "Assets/Scenes/B.orvex"},
        {"C", nullptr, ""},
    };
    for (const Case& c : cases)
    {
        AssetBundle* found = nullptr;
        CoreString path;
        EXPECT_EQ(manager.FindStreamedScene(c.query, found, path), c.bundle != nullptr) << c.query;
        EXPECT_EQ(found, c.bundle) << c.query;
        if (c.bundle != nullptr)
        {
            EXPECT_STREQ(path.c_str(), c.path) << c.query;
        }
    }
    manager.UnregisterAssetBundle(second);
    AssetBundle* found = nullptr;
    CoreString path;
    EXPECT_TRUE(manager.FindStreamedScene("A", found, path));
    EXPECT_EQ(found, first);
    EXPECT_FALSE(manager.FindStreamedScene("B", found, path));
    manager.UnregisterAssetBundle(first);
    EXPECT_FALSE(manager.FindStreamedScene("A", found, path));
    manager.UnregisterAssetBundle(nullptr);
}

TEST_F(AssetBundleManagerTest, BundlesByNameTakeOverANameAndLeaveIt)
{
    AssetBundleManager& manager = *GetAssetBundleManager();
    AssetBundle* a = Make<AssetBundle>();
    a->SetAssetBundleName("shared");
    AssetBundle* b = Make<AssetBundle>();
    b->SetAssetBundleName("shared");
    AssetBundle* c = Make<AssetBundle>();
    c->SetAssetBundleName("alpha");
    manager.RegisterAssetBundle(a);
    manager.RegisterAssetBundle(c);
    EXPECT_EQ(manager.FindBundleByName("shared"), a);
    manager.RegisterAssetBundle(b);
    EXPECT_EQ(manager.FindBundleByName("shared"), b);
    EXPECT_EQ(manager.FindBundleByName("alpha"), c);
    manager.UnregisterAssetBundle(a);
    EXPECT_EQ(manager.FindBundleByName("shared"), nullptr);
    manager.UnregisterAssetBundle(c);
    EXPECT_EQ(manager.FindBundleByName("alpha"), nullptr);
}

// --- The manifest --------------------------------------------------------------

class AssetBundleManifestTest : public BundleFixture
{
};

TEST_F(AssetBundleManifestTest, NamesHashesAndDependencies)
{
    AssetBundleManifest* manifest = Make<AssetBundleManifest>();
    // A needs B and C, both need D; B and E need each other.
    const int32_t ofA[] = {1, 2}, ofB[] = {3, 4}, ofC[] = {3}, ofE[] = {1};
    manifest->SetBundle(0, "levels/a", Hash128(1, 2), ofA, 2);
    manifest->SetBundle(1, "b", Hash128(3, 4), ofB, 2);
    manifest->SetBundle(2, "c", Hash128(), ofC, 1);
    manifest->SetBundle(3, "d", Hash128(), nullptr, 0);
    manifest->SetBundle(4, "e", Hash128(), ofE, 1);
    manifest->AddBundleWithVariant(2);

    EXPECT_EQ(manifest->GetBundleIndex("LEVELS\\A"), 0);
    EXPECT_EQ(manifest->GetBundleIndex("nope"), -1);
    EXPECT_EQ(manifest->GetAssetBundleHash("Levels\\A"), Hash128(1, 2));
    dynamic_array<CoreString> out(kMemTempAlloc);
    out.push_back(CoreString("stale"));
    manifest->GetAllAssetBundles(out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"b", "c", "d", "e", "levels/a"}));
    manifest->GetAllAssetBundlesWithVariant(out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"c"}));
    manifest->GetDirectDependencies("levels/a", out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"b", "c"}));
    manifest->GetAllDependencies("levels/a", out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"b", "c", "d", "e"}));
    // B <-> E: each lists the other, never itself.
    manifest->GetAllDependencies("b", out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"d", "e"}));
    manifest->GetAllDependencies("e", out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"b", "d"}));

    LogCapture log;
    manifest->GetDirectDependencies("unknown", out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(log.Logs().empty());
    const Hash128 none = manifest->GetAssetBundleHash("unknown");
    EXPECT_EQ(Hash128ToString(none), CoreString("00000000000000000000000000000000"));
    EXPECT_EQ(log.Count("AssetBundle with name \"unknown\" doesn't exist in the AssetBundleManifest."), 1);
}

TEST_F(AssetBundleManifestTest, ALongChainAndAStoredManifestComplete)
{
    AssetBundleManifest* manifest = Make<AssetBundleManifest>();
    const int32_t count = 100000;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t next = i + 1;
        manifest->SetBundle(i, ("n" + std::to_string(i)).c_str(), Hash128(), &next, i + 1 < count ? 1 : 0);
    }
    dynamic_array<CoreString> out(kMemTempAlloc);
    manifest->GetAllDependencies("n0", out);
    EXPECT_EQ(out.size(), size_t(count - 1));

    StoredObject stored(*manifest, "AssetBundleManifest");
    AssetBundleManifest* copy = Make<AssetBundleManifest>();
    ReadStoredInto(*copy, stored);
    copy->GetDirectDependencies("N41", out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"n42"}));
}
} // namespace
