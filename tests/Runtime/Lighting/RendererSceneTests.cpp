// The renderer scene: moves on removal, queued removals applied highest
// first, the static part rebuilt from a fake occlusion module (every static
// object at its own index, placeholders for what cannot be placed), the
// two-frame visibility cycle and the scene-wide one-frame renderers.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Lighting/OcclusionCulling.h"
#include "Runtime/Lighting/OcclusionPortal.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Support/EngineFixture.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Static object i names table entry rendererIndex[i]; baked portal i has
// object index portalObject[i]. The loaded handle is the fake itself.
class FakeOcclusion : public OcclusionModuleInterface
{
public:
    std::vector<int32_t> rendererIndex;
    std::vector<int32_t> portalObject;
    std::vector<std::pair<int32_t, bool>> pushed;
    int portalStates = 0;
    int released = 0;

    OcclusionDataHeader* LoadOcclusionData(const uint8_t*, int32_t size) override
    {
        return size != 0 ? reinterpret_cast<OcclusionDataHeader*>(this) : nullptr;
    }
    void FreeOcclusionData(OcclusionDataHeader*) override { ++released; }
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
        ++portalStates;
        return reinterpret_cast<PortalStateBits*>(&portalStates);
    }
    void DestroyPortalStateBits(PortalStateBits*) override { --portalStates; }
    void SetOcclusionPortalState(const OcclusionDataHeader*, PortalStateBits*, uint32_t portal, bool open) override
    {
        pushed.emplace_back(int32_t(portal), open);
    }
    int32_t CullShadowCasters(const OcclusionShadowCasterJob&, const OcclusionIndexRange&, int32_t) override
    {
        return 0;
    }
};

class CountedRenderer : public IntermediateRenderer
{
public:
    explicit CountedRenderer(int& alive) : m_Alive(alive) { ++m_Alive; }
    ~CountedRenderer() override { --m_Alive; }
    void Destroy() override { ORVEX_DELETE(this, kMemRenderer); }

private:
    int& m_Alive;
};

void RecordEvent(void* userData, Object*, int32_t eventKind)
{
    static_cast<std::vector<int32_t>*>(userData)->push_back(eventKind);
}

class RendererSceneTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_EQ(Scene().GetNodeCount(), 0) << "a renderer of an earlier test is still in the scene";
    }
    void TearDown() override
    {
        Scene().ResetStaticMapping();
        for (Object* object : m_Assets)
            DestroyAndFreeObject(object);
        m_Assets.clear();
        SetOcclusionModuleInterface(nullptr);
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject, true);
        m_Objects.clear();
        // Nodes the tests added without renderers.
        while (Scene().GetNodeCount() > 0)
            Scene().RemoveRenderer(Scene().GetNodeCount() - 1);
        EngineFixture::TearDown();
    }

    static RendererScene& Scene() { return GetRendererScene(); }
    MeshRenderer& NewRenderer(const char* name)
    {
        const char* classes[] = {"MeshRenderer", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), classes);
        m_Objects.push_back(gameObject);
        return *static_cast<MeshRenderer*>(gameObject->QueryComponentByType(MeshRenderer::GetTypeStatic()));
    }

    template<class T>
    T& NewAsset()
    {
        T* object = static_cast<T*>(
            Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Assets.push_back(object);
        return *object;
    }
    // Active settings bound to data baked with one scene whose renderers
    // (and portals) start at 0: the table is `renderers`.
    OcclusionCullingSettings& BindData(FakeOcclusion& occlusion, const std::vector<int32_t>& renderers,
                                       const std::vector<int32_t>& portals = {})
    {
        SetOcclusionModuleInterface(&occlusion);
        OcclusionCullingData& data = NewAsset<OcclusionCullingData>();
        const uint8_t baked = 1;
        data.SetBakedData(&baked, 1);
        const GUID guid(1, 2, 3, 4);
        dynamic_array<OcclusionScene> scenes;
        OcclusionScene entry;
        entry.sizeRenderers = int32_t(renderers.size());
        entry.sizePortals = int32_t(portals.size());
        entry.scene = guid;
        scenes.push_back(entry);
        data.SetScenes(scenes);
        OcclusionCullingSettings& settings = NewAsset<OcclusionCullingSettings>();
        settings.SetOcclusionCullingData(&data);
        settings.SetSceneGUID(guid);
        for (int32_t id : renderers)
            settings.GetStaticRenderers().push_back(PPtr<Renderer>::FromInstanceID(id));
        for (int32_t id : portals)
            settings.GetPortals().push_back(PPtr<OcclusionPortal>::FromInstanceID(id));
        SetManagerInContext(kOcclusionCullingSettingsSlot, &settings);
        return settings;
    }

    // Outlives the assets, which release their handles through it.
    FakeOcclusion m_Occlusion;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};
} // namespace

TEST_F(RendererSceneTest, RemovingADynamicNodeMovesTheLastIntoItsSlot)
{
    std::vector<MeshRenderer*> renderers;
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (const char* name : names)
        renderers.push_back(&NewRenderer(name));
    ASSERT_EQ(renderers[4]->GetSceneHandle(), 4);
    renderers[2]->SetEnabled(false);
    EXPECT_EQ(Scene().GetNodeCount(), 4);
    EXPECT_EQ(renderers[4]->GetSceneHandle(), 2);
    EXPECT_EQ(Scene().GetNode(2).renderable, static_cast<RenderableBase*>(renderers[4]));

    LogCapture log;
    EXPECT_EQ(Scene().RemoveRenderer(4), nullptr);
    EXPECT_EQ(Scene().RemoveRenderer(-1), nullptr);
    EXPECT_EQ(log.Count("Invalid SceneHandle"), 2);
    EXPECT_EQ(Scene().GetNodeCount(), 4);
}

TEST_F(RendererSceneTest, QueuedRemovalsApplyFromTheHighestHandleDown)
{
    for (int32_t layer = 0; layer < 8; ++layer)
        Scene().AddNode(nullptr, layer);
    Scene().SetPreventAddRemove(true);
    for (SceneHandle handle : {2, 7, 4})
        Scene().RemoveRenderer(handle);
    EXPECT_EQ(Scene().GetNodeCount(), 8) << "nothing moves while prevented";
    EXPECT_NE(Scene().GetNode(7).flags & SceneNode::kRemovalPending, 0u);
    Scene().SetPreventAddRemove(false);
    LogCapture log;
    Scene().ApplyPendingRemovals();
    EXPECT_EQ(log.Logs().size(), 0u);
    // 7 (the last) goes, then 4 takes node 6, then 2 takes node 5.
    std::vector<int32_t> layers;
    for (SceneHandle i = 0; i < Scene().GetNodeCount(); ++i)
        layers.push_back(Scene().GetNode(i).layer);
    EXPECT_EQ(layers, (std::vector<int32_t>{0, 1, 5, 3, 6}));
    EXPECT_TRUE(Scene().GetPendingRemovals().empty());
}

TEST_F(RendererSceneTest, StaticObjectsSitAtTheirIndicesWithPlaceholdersForTheRest)
{
    MeshRenderer& a = NewRenderer("A");
    MeshRenderer& b = NewRenderer("B");
    MeshRenderer& dynamic = NewRenderer("Dynamic");
    FakeOcclusion& occlusion = m_Occlusion;
    // Ten static objects: 3 is A, 5 is B, 7 names B again (already placed),
    // 8 and 9 point outside the table, the rest name no live renderer.
    occlusion.rendererIndex = {0, 0, 0, 1, 0, 2, 0, 2, 99, -4};
    occlusion.portalObject = {3};
    BindData(occlusion, {0, a.GetInstanceID(), b.GetInstanceID()}, {0});
    Scene().RebuildStaticMapping();

    EXPECT_EQ(Scene().GetStaticNodeCount(), 10);
    EXPECT_EQ(Scene().GetNodeCount(), 11);
    EXPECT_EQ(a.GetSceneHandle(), 3);
    EXPECT_EQ(b.GetSceneHandle(), 5);
    EXPECT_EQ(dynamic.GetSceneHandle(), 10);
    for (int32_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(Scene().GetNode(i).staticIndex, i);
        EXPECT_EQ(Scene().GetNode(i).renderable != nullptr, i == 3 || i == 5) << i;
    }
    EXPECT_EQ(occlusion.portalStates, 1);

    // A static slot empties in place; re-enabled, the renderer is dynamic.
    a.SetEnabled(false);
    EXPECT_EQ(Scene().GetNodeCount(), 11);
    EXPECT_EQ(Scene().GetNode(3).renderable, nullptr);
    a.SetEnabled(true);
    EXPECT_EQ(a.GetSceneHandle(), 11);

    Scene().ResetStaticMapping();
    EXPECT_EQ(Scene().GetStaticNodeCount(), 0);
    EXPECT_EQ(Scene().GetNodeCount(), 3);
    EXPECT_EQ(occlusion.portalStates, 0);
    for (MeshRenderer* renderer : {&a, &b, &dynamic})
        EXPECT_EQ(Scene().GetNode(renderer->GetSceneHandle()).renderable, static_cast<RenderableBase*>(renderer));
}

TEST_F(RendererSceneTest, WithoutTheOcclusionModuleThereIsNoStaticPart)
{
    NewRenderer("A");
    Scene().InvalidateStaticMapping();
    EXPECT_TRUE(Scene().IsStaticMappingDirty());
    Scene().RebuildStaticMapping();
    EXPECT_FALSE(Scene().IsStaticMappingDirty());
    EXPECT_EQ(Scene().GetStaticNodeCount(), 0);
    EXPECT_EQ(Scene().GetNodeCount(), 1);
}

TEST_F(RendererSceneTest, VisibleInOneFrameIsInvisibleAtTheStartOfTheFrameAfterNext)
{
    MeshRenderer& renderer = NewRenderer("Seen");
    std::vector<int32_t> events;
    renderer.AddEvent(&RecordEvent, &events);
    const int32_t index = renderer.GetSceneHandle();
    // Frame 1: seen by two cameras, notified once.
    Scene().NotifyBecameInvisible();
    Scene().NotifyBecameVisible(nullptr, 0, &index, 1);
    Scene().NotifyBecameVisible(nullptr, 0, &index, 1);
    EXPECT_EQ(events, (std::vector<int32_t>{0}));
    // Frame 2: not seen, nothing yet.
    Scene().NotifyBecameInvisible();
    EXPECT_EQ(events, (std::vector<int32_t>{0}));
    // Frame 3 begins.
    Scene().NotifyBecameInvisible();
    EXPECT_EQ(events, (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(renderer.IsVisibleInScene());
    renderer.RemoveEvent(&RecordEvent, &events);
}

TEST_F(RendererSceneTest, ARendererDisabledDuringNotificationsLeavesAfterThem)
{
    MeshRenderer& first = NewRenderer("First");
    MeshRenderer& second = NewRenderer("Second");
    // The first one's became-visible disables the second.
    struct Disabler
    {
        MeshRenderer* target;
        static void Call(void* userData, Object*, int32_t kind)
        {
            if (kind == 0)
                static_cast<Disabler*>(userData)->target->SetEnabled(false);
        }
    } disabler{&second};
    first.AddEvent(&Disabler::Call, &disabler);
    const int32_t both[] = {first.GetSceneHandle(), second.GetSceneHandle()};
    Scene().NotifyBecameVisible(nullptr, 0, both, 2);
    EXPECT_EQ(Scene().GetNodeCount(), 2) << "removal waits for the pass";
    EXPECT_EQ(second.GetSceneHandle(), -1);
    Scene().NotifyBecameInvisible();
    EXPECT_EQ(Scene().GetNodeCount(), 1);
    EXPECT_EQ(first.GetSceneHandle(), 0);
    first.RemoveEvent(&Disabler::Call, &disabler);
}

TEST_F(RendererSceneTest, OneFrameRenderersAreReleasedAtTheEndOfTheFrame)
{
    int alive = 0;
    Scene().AddIntermediateRenderer(*ORVEX_NEW(CountedRenderer, kMemRenderer, alive));
    Scene().AddIntermediateRenderer(*ORVEX_NEW(CountedRenderer, kMemRenderer, alive));
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(Scene().GetIntermediateRendererCount(), 2);
    Scene().ClearIntermediateRenderers();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(Scene().GetIntermediateRendererCount(), 0);
}
