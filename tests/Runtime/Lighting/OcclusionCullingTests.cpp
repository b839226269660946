// Occlusion objects against a fake occlusion module: portal states pushed
// only while bound (inactive portals report open), the renderer scene's
// binding of the active settings' ranges (offsets, sizes and entries from
// the file, refused when negative or out of range), the baked bytes handed
// to the module and written back from it, and old settings data.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "Runtime/Lighting/OcclusionCulling.h"
#include "Runtime/Lighting/OcclusionPortal.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Serialization/Transfer/TypeConverters.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/PlayerLoop/SettingsTestSupport.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Keeps a copy of the bytes it loads; the handle is the copy's start.
class FakeOcclusion : public OcclusionModuleInterface
{
public:
    // Indexed by baked object: the static renderer table entry that object names. Its length is
    // also the object count the module reports, so a test shapes the bake by filling this and
    // portalObject.
    std::vector<int32_t> rendererIndex;
    std::vector<int32_t> portalObject;
    std::vector<std::pair<int32_t, bool>> pushed;
    std::vector<uint8_t> loaded;
    int loads = 0;
    int releases = 0;

    // One buffer serves a whole test: a later load replaces the bytes, and the size, count and id
    // queries ignore the handle they are given. That suits tests which look at one bake at a time.
    OcclusionDataHeader* LoadOcclusionData(const uint8_t* bytes, int32_t size) override
    {
        ++loads;
        loaded.assign(bytes, bytes + size);
        return reinterpret_cast<OcclusionDataHeader*>(loaded.data());
    }
    void FreeOcclusionData(OcclusionDataHeader*) override { ++releases; }
    int32_t GetOcclusionDataSize(const OcclusionDataHeader*) override { return int32_t(loaded.size()); }
    int32_t GetStaticObjectCount(const OcclusionDataHeader*) override { return int32_t(rendererIndex.size()); }
    int32_t GetStaticObjectUserId(const OcclusionDataHeader*, int32_t object) override
    {
        return rendererIndex[size_t(object)];
    }
    int32_t GetPortalCount(const OcclusionDataHeader*) override { return int32_t(portalObject.size()); }
    int32_t GetPortalUserId(const OcclusionDataHeader*, int32_t portal) override
    {
        return portalObject[size_t(portal)];
    }
    PortalStateBits* CreatePortalStateBits(const OcclusionDataHeader*) override
    {
        // An opaque non-null pointer; this class does not read through it, and
        // SetOcclusionPortalState ignores the one it gets.
        return reinterpret_cast<PortalStateBits*>(this);
    }
    void SetOcclusionPortalState(const OcclusionDataHeader*, PortalStateBits*, uint32_t portal, bool open) override
    {
        pushed.emplace_back(int32_t(portal), open);
    }
    int32_t CullShadowCasters(const OcclusionShadowCasterJob&, const OcclusionIndexRange&, int32_t) override
    {
        return 0;
    }
};

typedef std::vector<std::pair<int32_t, bool>> Pushes;

const GUID kScene(7, 8, 9, 10);

// Index and size count entries in the baked tables, where the ranges of several scenes lie one
// after the other. With the default scene the entry matches the settings made by Activate; another
// GUID makes it the range of a different scene.
OcclusionScene Entry(int32_t indexRenderers, int32_t sizeRenderers, int32_t indexPortals, int32_t sizePortals,
                     const GUID& scene = kScene)
{
    OcclusionScene entry;
    entry.indexRenderers = indexRenderers;
    entry.sizeRenderers = sizeRenderers;
    entry.indexPortals = indexPortals;
    entry.sizePortals = sizePortals;
    entry.scene = scene;
    return entry;
}

// What version 1 of the settings stored.
struct OldOcclusionSettings
{
    dynamic_array<uint8_t> m_PVSData{kMemTempAlloc};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The field name has to be the one in the old data, since the matching read goes by the
        // stored type tree. The alignment adds three bytes after five, and none after zero.
        transfer.Transfer(m_PVSData, "m_PVSData");
        transfer.Align();
    }
};

class OcclusionCullingTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        SetOcclusionModuleInterface(&occlusion);
    }
    void TearDown() override
    {
        // The order matters. The mapping is dropped while the renderers and portals it points to
        // still exist, and the settings leave the manager slot before they are destroyed. The
        // module is taken away after the data, so that handles released on destruction still have
        // a module to go to.
        GetRendererScene().ResetStaticMapping();
        SetManagerInContext(kOcclusionCullingSettingsSlot, nullptr);
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject, true);
        m_Data.DestroyAll();
        m_Settings.DestroyAll();
        SetOcclusionModuleInterface(nullptr);
        EngineFixture::TearDown();
    }

    template<class T>
    T& NewComponent(const char* className)
    {
        const char* classes[] = {className, nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(className), classes);
        m_Objects.push_back(gameObject);
        return *static_cast<T*>(gameObject->QueryComponentByType(T::GetTypeStatic()));
    }
    // Three bytes give the object a handle, as SetBakedData passes them to the fake. Not being a
    // multiple of four, they also make the stored form need padding.
    OcclusionCullingData& NewData(const std::vector<OcclusionScene>& entries)
    {
        OcclusionCullingData& data = *m_Data.Make();
        const uint8_t baked[] = {1, 2, 3};
        data.SetBakedData(baked, sizeof(baked));
        dynamic_array<OcclusionScene> scenes;
        for (const OcclusionScene& entry : entries)
            scenes.push_back(entry);
        data.SetScenes(scenes);
        return data;
    }
    // Makes the settings current; the tests call RebuildStaticMapping afterwards to bind. The
    // lists hold this scene's own entries from 0 on, while table positions in the bake are shifted
    // by the scene's indexRenderers or indexPortals.
    OcclusionCullingSettings& Activate(OcclusionCullingData& data, const std::vector<Object*>& renderers,
                                       const std::vector<Object*>& portals)
    {
        OcclusionCullingSettings& settings = *m_Settings.Make();
        settings.SetOcclusionCullingData(&data);
        settings.SetSceneGUID(kScene);
        // A null object is stored as instance ID 0 instead of being left out, so the entries after
        // it keep their position in the list.
        for (Object* renderer : renderers)
            settings.GetStaticRenderers().push_back(
                PPtr<Renderer>::FromInstanceID(renderer != nullptr ? renderer->GetInstanceID() : 0));
        for (Object* portal : portals)
            settings.GetPortals().push_back(
                PPtr<OcclusionPortal>::FromInstanceID(portal != nullptr ? portal->GetInstanceID() : 0));
        SetManagerInContext(kOcclusionCullingSettingsSlot, &settings);
        return settings;
    }

    FakeOcclusion occlusion;
    settingstest::ProducedObjects<OcclusionCullingData> m_Data;
    settingstest::ProducedObjects<OcclusionCullingSettings> m_Settings;
    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(OcclusionCullingTest, PortalStatesReachTheModuleOnlyWhileBound)
{
    OcclusionPortal& portal = NewComponent<OcclusionPortal>("OcclusionPortal");
    ASSERT_TRUE(portal.IsInPortalList());
    portal.SetOpen(false);
    EXPECT_FALSE(portal.GetOpen());
    EXPECT_TRUE(occlusion.pushed.empty()) << "an unbound portal sends nothing";

    // Two renderers baked before the portal: its object index is 2, so
    // table entry 0 (at the scene's "indexPortals" 0).
    occlusion.portalObject = {2};
    Activate(NewData({Entry(0, 2, 0, 1)}), {}, {&portal});
    GetRendererScene().RebuildStaticMapping();
    EXPECT_EQ(portal.GetPortalIndex(), 0);
    EXPECT_EQ(occlusion.pushed, (Pushes{{0, false}})) << "binding sends the effective state";

    // Now that the portal is bound, the two calls send one push each: open, then closed.
    // Deactivating sends open again, while the stored flag stays false for the time it is active
    // again.
    portal.SetOpen(true);
    portal.SetOpen(false);
    portal.GetGameObjectPtr()->SetActive(false);
    EXPECT_TRUE(portal.GetOpen()) << "inactive reports open";
    EXPECT_FALSE(portal.GetStoredOpen());
    EXPECT_FALSE(portal.IsInPortalList());
    EXPECT_EQ(occlusion.pushed, (Pushes{{0, false}, {0, true}, {0, false}, {0, true}}));

    portal.GetGameObjectPtr()->SetActive(true);
    EXPECT_TRUE(portal.IsInPortalList());
    GetRendererScene().ResetStaticMapping();
    EXPECT_EQ(portal.GetPortalIndex(), -1);
}

TEST_F(OcclusionCullingTest, PortalTableEntriesOutsideTheBakedPortalsAreIgnored)
{
    OcclusionPortal& first = NewComponent<OcclusionPortal>("OcclusionPortal");
    OcclusionPortal& second = NewComponent<OcclusionPortal>("OcclusionPortal");
    second.SetOpen(false);
    // No renderers: entries are the object indices; 5 is beyond the two
    // baked portals.
    occlusion.portalObject = {1, 5};
    Activate(NewData({Entry(0, 0, 0, 2)}), {}, {&first, &second});
    GetRendererScene().RebuildStaticMapping();
    // Baked portal 0 names object 1, the second list entry, so second gets index 0. No baked
    // portal names entry 0, so first stays unbound although the settings list it.
    EXPECT_EQ(second.GetPortalIndex(), 0);
    EXPECT_EQ(first.GetPortalIndex(), -1);
    EXPECT_EQ(occlusion.pushed, (Pushes{{0, false}}));
}

TEST_F(OcclusionCullingTest, StaticRenderersComeFromTheSceneRangeOfTheFile)
{
    struct Case
    {
        const char* name;
        std::vector<OcclusionScene> entries;
        int32_t expectedA, expectedB;
    } cases[] = {
        // Another scene's 2 renderers first; this one's from 2 on.
        {"offset", {Entry(0, 2, 0, 0, GUID(1, 1, 1, 1)), Entry(2, 2, 0, 0)}, 2, 3},
        // Sizes summed in 64 bits stay a valid table.
        {"huge sizes", {Entry(0, INT_MAX, 0, 0, GUID(1, 1, 1, 1)), Entry(2, INT_MAX, 0, 0)}, 2, 3},
        // A negative field binds nothing; nor does a table of 3.
        {"negative", {Entry(0, 2, 0, 0, GUID(1, 1, 1, 1)), Entry(2, -2, 0, 0)}, -1, -1},
        {"short table", {Entry(0, 1, 0, 0, GUID(1, 1, 1, 1)), Entry(2, 2, 0, 0)}, 2, -1},
    };
    MeshRenderer& a = NewComponent<MeshRenderer>("MeshRenderer");
    MeshRenderer& b = NewComponent<MeshRenderer>("MeshRenderer");
    // Objects 0-3 name table entries 3, 1, 2 and one far outside.
    occlusion.rendererIndex = {3, 1, 2, 1 << 30};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // In the huge case the sizes add up to 4294967294, which 32 bits would turn into -2. The
        // entry claims INT_MAX renderers, but the settings list two, so nothing past those can be
        // bound.
        Activate(NewData(c.entries), {&a, &b}, {});
        GetRendererScene().RebuildStaticMapping();
        EXPECT_EQ(GetRendererScene().GetStaticNodeCount(), 4);
        // Turns a table entry into the object that names it: object 2 names entry 2 and object 0
        // names entry 3, so in the offset case node 2 is a and node 0 is b. Object 1 names entry
        // 1, which belongs to the other scene, and stays null. In the short table the sizes 1 + 2
        // end at entry 2, which leaves b out.
        const int32_t objectOfA = c.expectedA == 2 ? 2 : -1;
        const int32_t objectOfB = c.expectedB == 3 ? 0 : -1;
        for (int32_t i = 0; i < 4; ++i)
        {
            const RenderableBase* expected =
                i == objectOfA ? static_cast<RenderableBase*>(&a) : i == objectOfB ? &b : nullptr;
            EXPECT_EQ(GetRendererScene().GetNode(i).renderable, expected) << i;
        }
        // Unbinds before the next case activates other settings, so a node left over from this one
        // cannot satisfy it.
        GetRendererScene().ResetStaticMapping();
    }
}

TEST_F(OcclusionCullingTest, TheBakedBytesGoToTheModuleAndAreWrittenBackFromIt)
{
    OcclusionCullingData& source = NewData({Entry(0, 3, 3, 1), Entry(3, 2, 4, 0, GUID(1, 2, 3, 4))});
    dynamic_array<uint8_t> stored = settingstest::WriteObject(source);
    // The fake still holds the bytes from NewData. Emptying it, after the write has fetched them,
    // makes the comparison below depend on what the read loads.
    occlusion.loaded.clear();
    OcclusionCullingData& read = *m_Data.Make();
    settingstest::ReadObject(stored, read);
    EXPECT_EQ(occlusion.loaded, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_NE(read.GetVisibilityHandle(), nullptr);
    ASSERT_EQ(read.GetScenes().size(), 2u);
    // The lookup compares the whole GUID: a difference in the last part alone finds nothing. The
    // count 5 below is the sum of the two sizes, 3 + 2, across both scenes.
    EXPECT_EQ(read.FindScene(GUID(1, 2, 3, 4)), &read.GetScenes()[1]);
    EXPECT_EQ(read.FindScene(GUID(1, 2, 3, 5)), nullptr);
    EXPECT_EQ(read.GetStaticRendererCount(), 5);

    // Without a handle the bytes are empty, and a read loads nothing.
    const int loads = occlusion.loads;
    const int releases = occlusion.releases;
    read.SetBakedData(nullptr, 0);
    EXPECT_EQ(occlusion.releases, releases + 1);
    EXPECT_EQ(read.GetVisibilityHandle(), nullptr);
    dynamic_array<uint8_t> empty = settingstest::WriteObject(read);
    EXPECT_EQ(empty.size(), stored.size() - 4) << "three bytes and their padding fewer";
    settingstest::ReadObject(empty, *m_Data.Make());
    EXPECT_EQ(occlusion.loads, loads);
}

TEST_F(OcclusionCullingTest, OldSettingsWithBakedBytesAskForARebake)
{
    RegisterNumericTypeConverters();
    // Without old bytes nothing is lost, so no message is expected; with five there is exactly
    // one. In both cases the data reference stays null, since the old bytes are not carried over
    // into a data object.
    for (size_t byteCount : {size_t(0), size_t(5)})
    {
        OldOcclusionSettings old;
        old.m_PVSData.resize_initialized(byteCount);
        // The old struct is written under the current class name, so the reader takes it for an
        // earlier form of the same type.
        StoredObject stored(old, "OcclusionCullingSettings");
        ASSERT_TRUE(stored.written);
        OcclusionCullingSettings& settings = *m_Settings.Make();
        LogCapture log;
        stored.Read([&](TypeTreeMatchingReader& reader) { settings.TransferMatchingRead(reader); });
        EXPECT_EQ(log.Count("Occlusion culling data is out of date. Please rebake"), byteCount != 0 ? 1 : 0);
        EXPECT_TRUE(settings.GetOcclusionCullingData().IsNull());
    }
}
