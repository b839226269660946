// Render nodes: the copy of a renderer's record with its property block and
// material references, the probe usage a node ends up with, materials with
// and without loading, and the render-scene data built once per culling
// result with the sorting groups' root records.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SortingGroup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Support/EngineFixture.h"

namespace
{
// Drives PrepareRenderNodeForRenderer and PrepareRenderSceneData on live engine objects and checks
// what ends up in the queue's nodes. The helpers record the objects and materials they make, and
// TearDown destroys them once the queue has let go of its references. Prepare turns a renderer
// into a node of the shared queue, where nodes stay until the queue is cleared. Two of the tests
// use reference counts as evidence: they read a count, prepare nodes, clear the queue and expect
// the first count again.
class RenderNodeTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // The queue goes first, because its nodes hold references to property blocks and material
        // data of the objects destroyed below.
        m_Queue.Clear();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        // The default material is not made by NewMaterial, so it joins the list here to be
        // destroyed with the others. A test must not add it as well, or it would be destroyed
        // twice.
        m_Materials.push_back(GetDefaultMaterial());
        for (Material* material : m_Materials)
            DestroyAndFreeObject(material);
        m_Materials.clear();
        EngineFixture::TearDown();
    }
    GameObject& NewObject(const char* className)
    {
        // CreateGameObject reads class names up to a null pointer, so the single name needs a
        // terminator.
        const char* classes[] = {className, nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Node"), classes);
        m_GameObjects.push_back(gameObject);
        return *gameObject;
    }
    MeshRenderer& NewRenderer()
    {
        return *static_cast<MeshRenderer*>(
            NewObject("MeshRenderer").QueryComponentByType(MeshRenderer::GetTypeStatic()));
    }
    Material* NewMaterial(int32_t renderQueue, bool built)
    {
        Material* material = static_cast<Material*>(
            Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Materials.push_back(material);
        material->SetRenderQueue(renderQueue);
        // Left unbuilt, a material has shared data that is not ready, which is what the failing
        // case without loading needs.
        if (built)
            MarkBuilt(*material);
        return material;
    }
    // No shader is loaded here: the shared data is marked built as a
    // shader's build leaves it, so that it can be taken without building.
    static void MarkBuilt(Material& material)
    {
        // The Release below pairs with this acquire, so marking leaves no extra reference behind
        // in the counts that a test takes as its baseline.
        MaterialSharedData* shared = material.AcquireSharedData();
        shared->flags |= kMaterialPropertiesBuilt;
        shared->Release();
    }
    // A node of the queue set up from the renderer.
    int32_t Prepare(RenderableBase& renderable, bool mayLoad = true, float userWord = 0.0f)
    {
        RenderNodeSource source;
        source.renderable = &renderable;
        // The node is added empty and then filled in by index, so a preparation that fails still
        // leaves a node at the end of the queue.
        source.nodeIndex = m_Queue.AddNode(RenderNode());
        source.userWord = userWord;
        source.mayLoad = mayLoad;
        // Gives the node's index, or -1 if the node could not be made.
        return PrepareRenderNodeForRenderer(m_Queue, source);
    }

    // Shared by all Prepare calls of a test, so indices count up from 0 and references pile up
    // until Clear.
    RenderNodeQueue m_Queue;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Material*> m_Materials;
};
} // namespace

TEST_F(RenderNodeTest, ANodeCopiesTheRecordAndHoldsThePropertyBlockUntilTheQueueEnds)
{
    MeshRenderer& renderer = NewRenderer();
    renderer.GetPropertyBlockForWrite().SetFloat(GetPropertyNameId("_Glow"), 2.0f);
    ShaderPropertySheet* sheet = renderer.GetPropertyBlock();
    ASSERT_NE(sheet, nullptr);
    // Hashed up front, so that the comparisons with the node's two hashes further down read
    // finished values.
    sheet->ComputeHash();
    const int32_t held = sheet->GetRefCount();
    // Written straight into the record and not through the Transform, so finding this position in
    // the node shows that the record was copied.
    renderer.GetRecord().worldMatrix.SetTranslate(Vector3f(4.0f, 5.0f, 6.0f));

    const int32_t index = Prepare(renderer, true, -0.25f);
    ASSERT_EQ(index, 0);
    const RenderNode& node = m_Queue.GetNodes()[index];
    EXPECT_EQ(node.sceneRecord.worldMatrix.GetPosition(), Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(node.GetRendererKind(), uint32_t(kRendererTypeMesh));
    EXPECT_EQ(node.sceneRecord.propertyBlock, sheet);
    EXPECT_EQ(sheet->GetRefCount(), held + 1) << "the node's reference";
    EXPECT_EQ(node.propertySheetHash[0], sheet->GetHash());
    EXPECT_EQ(node.propertySheetHash[1], sheet->GetLayoutHash());
    EXPECT_EQ(node.userWord, -0.25f);
    EXPECT_EQ(node.rendererInstanceID, renderer.GetInstanceID());
    EXPECT_EQ(node.renderable, &renderer);
    EXPECT_EQ(node.layer, renderer.GetLayer());
    // Nothing here asks for a proxy volume, so the index stays at -1, and the draw and node data
    // pointers of this node stay null.
    EXPECT_EQ(node.proxyVolumeIndex, -1);
    EXPECT_EQ(node.draw, nullptr);
    EXPECT_EQ(node.nodeData, nullptr);

    m_Queue.Clear();
    EXPECT_EQ(sheet->GetRefCount(), held) << "the queue's end drops it";
}

TEST_F(RenderNodeTest, AProxyVolumeAskedForWithoutOneBecomesBlendedProbes)
{
    MeshRenderer& renderer = NewRenderer();
    // Usage 2 is the one that changes: without a proxy volume it comes out as 1, while 0, 1 and 3
    // pass through unchanged.
    const struct
    {
        uint32_t usage, expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}};
    for (const auto& c : cases)
    {
        renderer.GetRecord().SetLightProbeUsage(c.usage);
        const int32_t index = Prepare(renderer);
        ASSERT_GE(index, 0);
        EXPECT_EQ(m_Queue.GetNodes()[index].sceneRecord.GetLightProbeUsage(), c.expected) << c.usage;
        EXPECT_EQ(m_Queue.GetNodes()[index].proxyVolumeIndex, -1);
    }
    EXPECT_EQ(renderer.GetRecord().GetLightProbeUsage(), 3u) << "the renderer's own record is left alone";
}

TEST_F(RenderNodeTest, MaterialsArePairsWithTheDefaultMaterialInEmptySlots)
{
    MeshRenderer& renderer = NewRenderer();
    // The queue numbers double as labels below: 2450 marks a slot filled from this material and -1
    // a slot filled from the default one.
    Material* material = NewMaterial(2450, true);
    Material* unbuilt = NewMaterial(3000, false);
    const MaterialSharedData* shared = material->PeekSharedData();
    const int32_t held = shared->GetRefCount();
    constexpr int32_t kNotLoaded = 0x7FFFFF00;
    // Made ready on the main thread for the adders that run as jobs.
    Material* fallback = GetDefaultMaterial();
    ASSERT_NE(fallback, nullptr);
    // Marked before PrepareDefaultNodeMaterial runs, since no shader is there to build it and the
    // cases without loading must be able to take it for an empty slot.
    MarkBuilt(*fallback);
    PrepareDefaultNodeMaterial();

    const struct
    {
        std::vector<int32_t> slots;
        bool mayLoad;
        bool made;
        std::vector<int32_t> queues;
    } cases[] = {
        {{}, true, true, {}},
        {{}, false, true, {}},
        {{material->GetInstanceID(), 0}, true, true, {2450, -1}},
        {{material->GetInstanceID(), 0}, false, true, {2450, -1}},
        // Not a material: the default one.
        {{renderer.GetInstanceID()}, false, true, {-1}},
        // Without loading: an object that is not loaded, or a material whose
        // shared data is not ready, fails the node and drops what was taken.
        {{material->GetInstanceID(), kNotLoaded}, false, false, {}},
        {{material->GetInstanceID(), unbuilt->GetInstanceID()}, false, false, {}},
    };
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        // Slots of the previous case would otherwise stay in front of the new ones.
        renderer.GetSettings().materials.clear();
        for (int32_t id : cases[c].slots)
            renderer.GetSettings().materials.push_back(PPtr<Material>::FromInstanceID(id));
        // Read again for each case, because nodes of earlier cases stay in the queue and keep
        // their references.
        const int32_t before = shared->GetRefCount();
        const int32_t index = Prepare(renderer, cases[c].mayLoad);
        if (!cases[c].made)
        {
            EXPECT_EQ(index, -1) << c;
            // The failed node is the last in the queue, since Prepare adds it before filling it.
            // It must be left owning nothing, or clearing the queue would release the same
            // references a second time.
            const RenderNode& node = m_Queue.GetNodes()[m_Queue.GetNodeCount() - 1];
            EXPECT_EQ(node.materials, nullptr) << c;
            EXPECT_EQ(node.materialCount, 0) << c;
            EXPECT_EQ(node.sceneRecord.propertyBlock, nullptr) << c;
            EXPECT_EQ(shared->GetRefCount(), before) << c << ": the pairs made so far are released";
            continue;
        }
        ASSERT_GE(index, 0) << c;
        const RenderNode& node = m_Queue.GetNodes()[index];
        ASSERT_EQ(node.materialCount, int32_t(cases[c].queues.size())) << c;
        if (cases[c].queues.empty())
        {
            EXPECT_EQ(node.materials, nullptr) << c;
            continue;
        }
        ASSERT_NE(node.materials, nullptr) << c;
        for (size_t i = 0; i < cases[c].queues.size(); ++i)
        {
            EXPECT_EQ(node.materials[i].customRenderQueue, cases[c].queues[i]) << c << " slot " << i;
            // For the slots {material, 0} the queues are {2450, -1}, so slot 0 must point at the
            // material's shared data and slot 1 at that of the default material.
            EXPECT_EQ(node.materials[i].shared, cases[c].queues[i] == -1 ? fallback->PeekSharedData() : shared)
                << c << " slot " << i;
        }
    }
    // Only the third and fourth cases leave a node that holds the material. The two failed cases
    // gave their references back, which makes held + 2.
    EXPECT_EQ(shared->GetRefCount(), held + 2) << "one reference per node that holds the material";
    m_Queue.Clear();
    EXPECT_EQ(shared->GetRefCount(), held);
}

namespace
{
// A node builder for the scene data: Build adds one node for the renderer, counts its calls and
// keeps the flags it was last given.
struct QueueBuild
{
    RenderableBase* renderable = nullptr;
    int32_t calls = 0;
    int32_t flags = 0;

    static void Build(void* context, RenderNodeQueue& queue, int32_t flags)
    {
        // The context is the QueueBuild passed along with the function pointer, so it has to
        // outlive the calls.
        QueueBuild& build = *static_cast<QueueBuild*>(context);
        ++build.calls;
        build.flags = flags;
        RenderNodeSource source;
        source.renderable = build.renderable;
        source.nodeIndex = queue.AddNode(RenderNode());
        PrepareRenderNodeForRenderer(queue, source);
    }
};
} // namespace

TEST_F(RenderNodeTest, RenderSceneDataIsBuiltOnceWithTheSortingGroupsRootRecords)
{
    MeshRenderer& renderer = NewRenderer();
    GameObject& group = NewObject("SortingGroup");
    static_cast<Transform*>(group.QueryTransform())->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    static_cast<SortingGroup*>(group.QueryComponentByType(SortingGroup::GetTypeStatic()))->SetSortingOrder(7);
    // Has to follow the position and order changes, so that the root records read below carry
    // them.
    UpdateSortingGroups();

    QueueBuild build;
    build.renderable = &renderer;
    // An empty slot makes the first call build the data. The second call finds the slot filled and
    // returns the same object without calling Build.
    RenderSceneData* slot = nullptr;
    RenderSceneData& data = PrepareRenderSceneData(slot, {&QueueBuild::Build, &build});
    EXPECT_EQ(slot, &data);
    EXPECT_EQ(&PrepareRenderSceneData(slot, {&QueueBuild::Build, &build}), &data) << "asked twice";
    EXPECT_EQ(build.calls, 1) << "the queue is built once";
    EXPECT_EQ(build.flags, kRenderNodeBuilderCountExtraNodes | kRenderNodeBuilderSetupLightProbes);
    ASSERT_EQ(data.nodeQueue.GetNodeCount(), 1);
    EXPECT_EQ(data.nodeQueue.GetNodes()[0].renderable, &renderer);
    EXPECT_EQ(data.secondNodeQueue.GetNodeCount(), 0);
    ASSERT_EQ(data.sortingGroups.size(), 1u);
    EXPECT_EQ(data.sortingGroups[0].position, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(data.sortingGroups[0].scale, Vector3f(1.0f, 1.0f, 1.0f));
    // The order 7 set above shows in the low digits: 0x80008000 + 7.
    EXPECT_EQ(data.sortingGroups[0].sortKey, 0x80008007u);

    // A holder past the culling result keeps the record.
    data.AddRef();
    // This empties the slot but drops only the slot's reference. The one added above keeps the
    // data readable until the last Release, after which it must not be touched.
    ReleaseRenderSceneData(slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(data.nodeQueue.GetNodeCount(), 1);
    data.Release();
}
