// The scriptable draw commands. On hand-made nodes: the filter (layer, queue
// range, pass by its light-mode tag, a disabled pass name), the batch key,
// the orders (none, back to front with its ties, NaN depths, the state-change
// order of static batches), the drawing of the items and of one shadow split
// through the batcher, and the split culling of casters. Through a submit on
// a culled scene: the errors of missing culling results and of bad lights,
// the "No valid shadow casters" error once per group of DrawShadows commands
// of one light, and the casters drawn per split of a group.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <xxhash.h>

#include "Runtime/Cameras/CameraLoopFixture.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/ScriptableCulling.h"
#include "Runtime/Cameras/ScriptableDrawing.h"
#include "Runtime/Cameras/ScriptableRenderContext.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "tests/Runtime/RenderLoops/BatcherTestSupport.h"
#include "tests/Runtime/Renderers/RangeFiveLightmapScene.h"
#include "tests/Support/LogCapture.h"

using namespace batchertest;

namespace
{
// The property names, a fresh shader module and the global shading context
// while a test runs.
class ShadingScope
{
public:
    void Begin()
    {
        // The names may exist already. Only the scope that made them destroys them in EndModule,
        // so names owned by someone else outlive the test.
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        // Destroyed before being initialized, so that no shader state from an earlier test carries
        // over.
        ShaderModule::StaticDestroy();
        ShaderModule::StaticInitialize();
        ShadingContext::CreateGlobal(false);
    }
    // Kept apart from EndModule so that a fixture can destroy its own objects in between, with the
    // context gone but the shader module still there. ScriptableDrawItemTest runs its base
    // TearDown at that point.
    void EndContext() { ShadingContext::DestroyGlobal(); }
    void EndModule()
    {
        // The reverse of Begin: the module goes before the property names.
        ShaderModule::StaticDestroy();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
    }

private:
    bool m_OwnNames = false;
};

class ScriptableDrawItemTest : public BatcherFixture
{
protected:
    void SetUp() override
    {
        BatcherFixture::SetUp();
        m_Shading.Begin();
        // The hook is global and outlives the fixture, so TearDown sets it back to null.
        SetScriptableDrawPassApplication(&FakeApplyPass);
        m_PassName = ShaderTag::Intern("TestPass");
        m_Settings.shaderPassName = m_PassName;
        // A filter that lets queues 0 to 5000 and all 32 layers through. Tests narrow it where
        // they check the filtering.
        m_Settings.renderQueueMin = 0;
        m_Settings.renderQueueMax = 5000;
        m_Settings.layerMask = 0xFFFFFFFFu;
        // With the camera at the origin, depths follow from the nodes' own positions.
        m_Settings.sorting.cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    }
    void TearDown() override
    {
        SetScriptableDrawPassApplication(nullptr);
        m_Shading.EndContext();
        BatcherFixture::TearDown();
        m_Shading.EndModule();
    }
    // A shader whose pass 1 has the light mode "TestPass" (pass 0 another
    // one), in queue `queue`.
    Shader* DrawShader(int32_t queue = 2000)
    {
        Shader* shader = MakeShader(0, {"Other", "Lit"});
        shader->GetRuntimeShader()->renderQueue = queue;
        const int32_t lightMode = ShaderTag::GetKnownTag(kTagLightMode);
        // Pass 0 gets a different light mode, so a search by tag has to arrive at index 1. The
        // pass name "Lit" plays no part in it.
        PassOf(shader, 0)->tags[lightMode] = ShaderTag::Intern("OtherPass");
        PassOf(shader, 1)->tags[lightMode] = m_PassName;
        return shader;
    }
    // A node at z with one material slot per material.
    RenderNode& DrawNode(float z, std::vector<MaterialSharedData*> materials, int32_t layer = 0)
    {
        RenderNode& node = AddNode();
        node.layer = layer;
        node.sceneRecord.worldBounds = AABB(Vector3f(0.0f, 0.0f, z), Vector3f(0.5f, 0.5f, 0.5f));
        // The node keeps a raw pointer into this vector. A deque does not move its elements when
        // it grows at the end, so the pointer stays valid as more nodes are added.
        std::vector<RenderNodeMaterial>& slots = m_NodeSlots.emplace_back();
        // A custom queue of -1 means the material has none of its own, so the shader's queue
        // applies until a test overwrites the slot.
        for (MaterialSharedData* material : materials)
            slots.push_back({material, -1});
        node.materials = slots.empty() ? nullptr : slots.data();
        node.materialCount = int32_t(slots.size());
        return node;
    }
    // Collects and sorts the way a draw does and returns the items in their final order, so that a
    // test need not know whether the sort moved the items or filled an index list.
    std::vector<ScriptDrawItem> Collect(uint32_t sortFlags = 0)
    {
        m_Settings.sorting.sortFlags = sortFlags;
        dynamic_array<ScriptDrawItem> items(kMemTempJobAlloc);
        dynamic_array<uint32_t> order(kMemTempJobAlloc);
        CollectScriptDrawItems(m_Settings, Nodes(), int32_t(m_Nodes.size()), items);
        SortScriptDrawItems(items, Nodes(), sortFlags, order);
        // An empty index list means the items themselves already stand in their final order.
        if (order.empty())
            return std::vector<ScriptDrawItem>(items.begin(), items.end());
        std::vector<ScriptDrawItem> sorted;
        for (uint32_t index : order)
            sorted.push_back(items[index]);
        return sorted;
    }
    static std::vector<int32_t> NodeOrder(const std::vector<ScriptDrawItem>& items)
    {
        std::vector<int32_t> order;
        for (const ScriptDrawItem& item : items)
            order.push_back(item.nodeIndex);
        return order;
    }
    // Draws the collected items through the graphics-job path.
    void DrawItems(uint32_t sortFlags, uint32_t drawFlags = 0)
    {
        PreparedScriptDraw* draw = ORVEX_NEW(PreparedScriptDraw, kMemTempJobAlloc);
        m_Settings.sorting.sortFlags = sortFlags;
        m_Settings.drawFlags = drawFlags;
        // Copied once both flags are set, so the draw sees the same settings as the collecting
        // below.
        draw->settings = m_Settings;
        draw->nodes = Nodes();
        draw->nodeCount = int32_t(m_Nodes.size());
        CollectScriptDrawItems(m_Settings, Nodes(), draw->nodeCount, draw->items);
        SortScriptDrawItems(draw->items, Nodes(), sortFlags, draw->order);
        // No items means no job. Otherwise a single job draws them all, which gives the tests one
        // sequence of records to read.
        draw->jobCount = draw->items.empty() ? 0 : 1;
        ScriptableRenderContext::DrawPreparedRenderers(draw);
        draw->Release();
    }

    ShadingScope m_Shading;
    int32_t m_PassName = 0;
    DrawRendererSettings m_Settings;
    // Each node's material slots, side by side.
    std::deque<std::vector<RenderNodeMaterial>> m_NodeSlots;
};

TEST_F(ScriptableDrawItemTest, TheFilterKeepsLayersQueuesAndTheNamedPassAndSkipsADisabledPassName)
{
    Shader* shader = DrawShader(2000);
    MaterialSharedData& lit = MakeMaterial(shader, 1);
    MaterialSharedData& disabled = MakeMaterial(shader, 2);
    // Shares its shader and pass with the first material, so only the disabled name can tell the
    // two apart.
    disabled.disabledPasses.push_back(m_PassName);
    MaterialSharedData& transparent = MakeMaterial(DrawShader(3000), 3);
    Shader* unnamed = MakeShader(0, {"Plain"});
    MaterialSharedData& noPass = MakeMaterial(unnamed, 4);

    // Only the first material gets through: the second has the pass name disabled, and the third
    // has queue 3000, past the limit of 2500.
    DrawNode(1.0f, {&lit, &disabled, &transparent});
    DrawNode(2.0f, {&lit}, 5);
    // The empty slot must be skipped without moving the ones after it, so the last material keeps
    // index 2.
    DrawNode(3.0f, {&noPass, nullptr, &lit});
    m_Nodes[2].sceneRecord.staticBatchFirstSubMesh = 4;
    // The back of the list is node 2, the last one added. Its own queue 2500 replaces the shader's
    // 2000.
    m_NodeSlots.back()[2].customRenderQueue = 2500;
    m_Settings.layerMask = ~(1u << 5);
    // The upper limit is inclusive: node 2's item has queue 2500 exactly and is kept.
    m_Settings.renderQueueMax = 2500;

    const std::vector<ScriptDrawItem> items = Collect();
    ASSERT_EQ(items.size(), 2u) << "the disabled pass name, the other layer, the queue past the range and the "
                                   "material without the pass are skipped";
    EXPECT_EQ(items[0].nodeIndex, 0);
    EXPECT_EQ(items[0].passIndex, 1) << "the pass whose light mode is the name";
    EXPECT_EQ(items[0].pass, PassOf(shader, 1));
    EXPECT_EQ(items[0].renderQueue, 2000);
    EXPECT_EQ(items[1].nodeIndex, 2);
    EXPECT_EQ(items[1].materialIndex, 2);
    EXPECT_EQ(items[1].subMesh, 6) << "the first batched submesh plus the material index";
    EXPECT_EQ(items[1].renderQueue, 2500) << "the material's own queue";

    LogCapture log;
    // The range lies above both queues in use, 2000 and 3000, so nothing can match.
    m_Settings.renderQueueMin = 4000;
    m_Settings.renderQueueMax = 4500;
    EXPECT_TRUE(Collect().empty());
    DrawItems(kDrawSortBackToFront);
    EXPECT_TRUE(Draws().empty());
    EXPECT_TRUE(log.Get().empty()) << "a range that excludes every material draws nothing and says nothing";
}

TEST_F(ScriptableDrawItemTest, TheBatchKeyTakesTheSheetHashTheRenderStateAndTheKeywordHashWithTheShader)
{
    Shader* shader = DrawShader();
    MaterialSharedData& material = MakeMaterial(shader, 1);
    // Words 0 and 7 are the first and last of the 32 bytes hashed below, so a hash over a shorter
    // stretch would miss one of them.
    material.keywords.words[0] = 0x12345678u;
    material.keywords.words[7] = 0x9u;
    material.renderStateHash = 0xABCDEFu;
    RenderNode& node = DrawNode(1.0f, {&material});
    node.propertySheetHash[0] = 0x11223344u;

    uint8_t bytes[32];
    std::memcpy(bytes, material.keywords.words, sizeof(bytes));
    const uint32_t keywordHash = XXH32(bytes, sizeof(bytes), 0x8F37154Bu);
    // From the low end: 16 bits of the sheet hash (0x11223344 gives 0x3344), 8 bits of the render
    // state hash (0xABCDEF gives 0xEF), and 8 bits of the keyword hash mixed with the shader's
    // instance ID.
    const uint32_t expected = 0x3344u | 0xEFu << 16 | ((keywordHash ^ uint32_t(shader->GetInstanceID())) & 0xFFu) << 24;
    EXPECT_EQ(MakeScriptDrawBatchKey(node, material, shader), expected);
}

TEST_F(ScriptableDrawItemTest, OrdersKeepNodeOrderWithoutFlagsAndOnBackToFrontTies)
{
    MaterialSharedData& a = MakeMaterial(DrawShader(), 1);
    MaterialSharedData& b = MakeMaterial(DrawShader(), 2);
    // Far more equal items than an insertion sort handles, so an unstable
    // sort would shuffle them without the node index tie.
    for (int32_t i = 0; i < 40; ++i)
        DrawNode(i % 3 == 0 ? 5.0f : 9.0f, {&a, &b});

    std::vector<ScriptDrawItem> unsorted = Collect(0);
    ASSERT_EQ(unsorted.size(), 80u);
    for (size_t i = 0; i < unsorted.size(); ++i)
    {
        // Each node gives two items, so item 5 belongs to node 2 and material slot 1.
        EXPECT_EQ(unsorted[i].nodeIndex, int32_t(i / 2));
        EXPECT_EQ(unsorted[i].materialIndex, i % 2) << "materials of a node in order";
    }

    const std::vector<ScriptDrawItem> sorted = Collect(kDrawSortBackToFront);
    std::vector<int32_t> far, near;
    // The 14 nodes whose index divides by 3 are at depth 5 and the other 26 at depth 9. The
    // expected list puts the 26 first, each node twice for its two materials.
    for (int32_t i = 0; i < 40; ++i)
        (i % 3 == 0 ? near : far).push_back(i);
    std::vector<int32_t> expected;
    for (int32_t n : far)
        expected.insert(expected.end(), {n, n});
    for (int32_t n : near)
        expected.insert(expected.end(), {n, n});
    EXPECT_EQ(NodeOrder(sorted), expected) << "farthest first, equal depths in node order";
}

TEST_F(ScriptableDrawItemTest, NaNDepthsSortLastAndEveryOrderIsStrict)
{
    MaterialSharedData& material = MakeMaterial(DrawShader(), 1);
    // Comparisons with NaN are false, so a plain less-than would call NaN equal to every number
    // while the numbers still differ. That breaks the strict weak ordering a sort needs and can
    // send it out of bounds.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Seven of the 24 depths are NaN, spread out so that they meet ordinary values throughout the
    // sort.
    const float depths[] = {3.0f, nan,  1.0f, 7.0f, nan,  2.0f, 5.0f, nan, 4.0f, 6.0f, 0.0f, 8.0f,
                            nan,  9.0f, 2.5f, nan,  1.5f, 3.5f, 6.5f, nan, 0.5f, 7.5f, 8.5f, nan};
    // The boxes all sit at z 0, so the differences in depth come from the fudge alone, and a NaN
    // fudge makes a NaN depth.
    for (float z : depths)
        DrawNode(0.0f, {&material}).sortingFudge = -z;

    // The last set turns on the six lowest flag bits together, so the comparator has to stay
    // consistent through all of those criteria.
    const uint32_t flagSets[] = {kDrawSortBackToFront, kDrawSortQuantizedFrontToBack, 0x3Fu};
    for (uint32_t flags : flagSets)
    {
        m_Settings.sorting.sortOrthographic = 1;
        const std::vector<ScriptDrawItem> items = Collect(flags);
        ASSERT_EQ(items.size(), std::size(depths)) << flags;
        // Includes i == j on purpose: an item that went before itself would make both calls true.
        for (size_t i = 0; i < items.size(); ++i)
            for (size_t j = 0; j < items.size(); ++j)
                EXPECT_FALSE(ScriptDrawItemGoesBefore(items[i], items[j], Nodes(), flags) &&
                             ScriptDrawItemGoesBefore(items[j], items[i], Nodes(), flags))
                    << "asymmetric: " << flags << " " << i << " " << j;
        // The checks below read raw depths, so they fit only the plain back to front order. The
        // other sets use quantized depth.
        if (flags != kDrawSortBackToFront)
            continue;
        // The item count stands for no NaN found.
        size_t firstNaN = items.size();
        for (size_t i = 0; i < items.size(); ++i)
            if (std::isnan(items[i].sortDepth) && firstNaN == items.size())
                firstNaN = i;
        for (size_t i = firstNaN; i < items.size(); ++i)
            EXPECT_TRUE(std::isnan(items[i].sortDepth)) << "NaN depths come last";
        // Back to front runs through rising values, so a smaller sortDepth is farther away.
        for (size_t i = 1; i < firstNaN; ++i)
            EXPECT_LE(items[i - 1].sortDepth, items[i].sortDepth);
    }
}

TEST_F(ScriptableDrawItemTest, PackedKeyOrdersMatchTheComparatorOnLargeLists)
{
    MaterialSharedData& opaque = MakeMaterial(DrawShader(2000), 1);
    MaterialSharedData& transparent = MakeMaterial(DrawShader(3000), 2);
    // A fixed seed gives the same nodes on every run, and the unsigned arithmetic below wraps in a
    // defined way.
    uint32_t seed = 5;
    // Enough items for the radix path, with many equal keys.
    for (int32_t i = 0; i < 1500; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        RenderNode& node = DrawNode(float(seed % 64), {seed % 3 == 0 ? &transparent : &opaque});
        // Four sorting keys, three sub-batch words and 64 positions spread over 1500 nodes leave
        // many ties for the node order to settle.
        node.sceneRecord.sortingKey = (seed >> 8) % 4;
        // Gives -1, 0 or 1. For remainder 0 the unsigned subtraction wraps to 0xFFFFFFFF, which
        // narrows to -1.
        node.subBatchWord = int16_t((seed >> 12) % 3 - 1);
    }
    const uint32_t flagSets[] = {kDrawSortQuantizedFrontToBack, kDrawSortRenderQueue | kDrawSortQuantizedFrontToBack,
                                 kDrawSortSubBatchDescending,
                                 kDrawSortSortingKey | kDrawSortRenderQueue | kDrawSortQuantizedFrontToBack};
    for (uint32_t flags : flagSets)
    {
        // The reference order: the same items in node order, sorted with the comparator alone. The
        // packed keys must reproduce it, ties included.
        std::vector<ScriptDrawItem> expected = Collect(0);
        // This sort is not stable, so the match also depends on the comparator itself settling
        // ties between nodes.
        std::sort(expected.begin(), expected.end(),
                  [&](const ScriptDrawItem& a, const ScriptDrawItem& b)
                  { return ScriptDrawItemGoesBefore(a, b, Nodes(), flags); });
        EXPECT_EQ(NodeOrder(Collect(flags)), NodeOrder(expected)) << flags;
    }
}

TEST_F(ScriptableDrawItemTest, StateChangeOrderPutsStaticBatchesFirstThenLightmapsThenKeys)
{
    MaterialSharedData& material = MakeMaterial(DrawShader(), 1);
    RenderNode& plainLightmapped = DrawNode(1.0f, {&material});
    plainLightmapped.sceneRecord.lightmapIndex = 3;
    plainLightmapped.sceneRecord.realtimeLightmapIndex = 0;
    RenderNode& plain = DrawNode(2.0f, {&material});
    plain.sceneRecord.lightmapIndex = 1;
    plain.sceneRecord.realtimeLightmapIndex = 0;
    RenderNode& batchedLate = DrawNode(3.0f, {&material});
    batchedLate.sceneRecord.staticBatchSubMeshCount = 2;
    batchedLate.sceneRecord.staticBatchFirstSubMesh = 9;
    RenderNode& batchedEarly = DrawNode(4.0f, {&material});
    batchedEarly.sceneRecord.staticBatchSubMeshCount = 2;
    batchedEarly.sceneRecord.staticBatchFirstSubMesh = 2;

    // Nodes 3 and 2 are static batches and lead, first submesh 2 before 9. The plain nodes follow
    // by lightmap index, 1 before 3. The nodes were added in the opposite order, so merely keeping
    // node order would fail.
    EXPECT_EQ(NodeOrder(Collect(kDrawSortStateChanges)), (std::vector<int32_t>{3, 2, 1, 0}));
    // One material means one queue for all of them, so the extra flag must not change the result.
    EXPECT_EQ(NodeOrder(Collect(kDrawSortStateChanges | kDrawSortRenderQueue)), (std::vector<int32_t>{3, 2, 1, 0}));
}

TEST_F(ScriptableDrawItemTest, ItemsDrawThroughTheBatcherWithAPassSetUpPerStateChange)
{
    Shader* shader = DrawShader();
    MaterialSharedData& a = MakeMaterial(shader, 1);
    MaterialSharedData& b = MakeMaterial(shader, 2);
    DrawNode(-3.0f, {&a});
    DrawNode(-2.0f, {&b});
    DrawNode(-1.0f, {&a});
    // The node's user word comes back as the x of the LOD fade when the node is drawn.
    m_Nodes[2].userWord = 0.5f;

    m_Settings.sorting.sortOrthographic = 1;
    DrawItems(kDrawSortBackToFront);
    std::vector<std::vector<int32_t>> drawn;
    // A record lists the nodes of one draw. The materials alternate a, b, a, so no two neighbours
    // can share a draw.
    for (const DrawRecord& record : Draws())
        drawn.push_back(record.nodes);
    EXPECT_EQ(drawn, (std::vector<std::vector<int32_t>>{{0}, {1}, {2}}));
    EXPECT_EQ(Passes(), (std::vector<std::string>{"1:Lit", "2:Lit", "1:Lit"}))
        << "each change of material or fade sign sets the pass up again";
    EXPECT_EQ(Draws()[2].lodFade.x, 0.5f);

    // Front to back goes through the draw order (the items stay in place):
    // -1 is nearest, -3 and -2 share their quantized depth.
    Draws().clear();
    DrawItems(kDrawSortQuantizedFrontToBack);
    drawn.clear();
    for (const DrawRecord& record : Draws())
        drawn.push_back(record.nodes);
    // Nodes 0 and 1 tie on quantized depth and fall back to node order, behind the nearer node 2.
    EXPECT_EQ(drawn, (std::vector<std::vector<int32_t>>{{2}, {0}, {1}}));
}

TEST_F(ScriptableDrawItemTest, EachJobDrawsWithTheScenesLightmapDecodeValues)
{
    // Static because the callback must be a lambda without captures to serve as a plain function
    // pointer.
    static Vector4f s_Seen;
    SetScriptableDrawPassApplication([](MaterialSharedData& material, ShadingContext& context, Shader* shader,
                                        ShaderPass* pass, bool stereo, ShaderSubProgram** programs) {
        // Read while the pass is applied, from the context the drawing itself uses.
        s_Seen = RangeFiveLightmapScene::In(context);
        return FakeApplyPass(material, context, shader, pass, stereo, programs);
    });
    Shader* shader = DrawShader();
    DrawNode(-1.0f, {&MakeMaterial(shader, 1)});
    {
        // The lightmap settings last only for this block, so the second draw must see the default
        // values and not leftovers of the first.
        RangeFiveLightmapScene scene;
        DrawItems(0);
        EXPECT_EQ(s_Seen, RangeFiveLightmapScene::Decode());
    }
    DrawItems(0);
    EXPECT_EQ(s_Seen, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)) << "no lightmap settings";
}

TEST_F(ScriptableDrawItemTest, ACasterOutsideOneSplitsPlanesOrSphereKeepsOnlyTheOtherSplits)
{
    ShadowSplitData splits[2];
    // Split 0 keeps x < 0, split 1 keeps x > 0.
    splits[0].cullingPlaneCount = 1;
    // The side with positive distance is kept: for this normal a point at x = -5 has distance 5
    // and stays.
    splits[0].cullingPlanes[0] = Plane(Vector3f(-1.0f, 0.0f, 0.0f), 0.0f);
    splits[1].cullingPlaneCount = 1;
    splits[1].cullingPlanes[0] = Plane(Vector3f(1.0f, 0.0f, 0.0f), 0.0f);
    const Matrix4x4f light;
    const AABB left(Vector3f(-5.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const AABB right(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const AABB middle(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // Bit i of the mask means the caster belongs to split i. The left box gives 1, the right one
    // 2, and the middle box crosses x = 0, so it gets both bits, 3.
    EXPECT_EQ(ComputeShadowSplitMask(left, light, splits, 2), 1u);
    EXPECT_EQ(ComputeShadowSplitMask(right, light, splits, 2), 2u);
    EXPECT_EQ(ComputeShadowSplitMask(middle, light, splits, 2), 3u);

    // With spheres: split 1's sphere around x = 20 misses the middle caster.
    splits[0].cullingPlaneCount = 0;
    splits[1].cullingPlaneCount = 0;
    splits[0].cullingSphere = Vector4f(0.0f, 0.0f, 0.0f, 2.0f);
    // This sphere covers x 18 to 22, while the middle box ends at x 1, so only bit 0 remains.
    splits[1].cullingSphere = Vector4f(20.0f, 0.0f, 0.0f, 2.0f);
    EXPECT_EQ(ComputeShadowSplitMask(middle, light, splits, 2), 1u);
    // A zero radius in the first split turns the test off for all of them: split 1 still has
    // radius 2 but now keeps the caster too.
    splits[0].cullingSphere.w = 0.0f;
    EXPECT_EQ(ComputeShadowSplitMask(middle, light, splits, 2), 3u) << "no sphere test without a first radius";
}

TEST_F(ScriptableDrawItemTest, ASplitDrawsOnlyItsCastersInKeyOrderAndSkipsADisabledCasterPass)
{
    Shader* caster = MakeShader(0, {"Caster"});
    // The caster pass is found through this index, so the shader needs no light mode tag here.
    caster->GetRuntimeShader()->GetSubShader(0)->shadowCasterPass = 0;
    MaterialSharedData& near = MakeMaterial(caster, 1);
    MaterialSharedData& disabled = MakeMaterial(caster, 2);
    // Disables the caster pass by its light mode name for this material only; the other material
    // shares the shader and still casts.
    disabled.disabledPasses.push_back(ShaderTag::Intern("SHADOWCASTER"));
    MaterialSharedData& noCaster = MakeMaterial(MakeShader(0, {"Plain"}), 3);
    noCaster.shader->GetRuntimeShader()->GetSubShader(0)->castsShadows = false;

    // Node 0 on the left (split 0), node 1 on the right (split 1), node 2
    // in both; the depth part of the keys is the world z.
    DrawNode(0.75f, {&near}).sceneRecord.worldBounds.m_Center.x = -5.0f;
    DrawNode(0.5f, {&near, &disabled}).sceneRecord.worldBounds.m_Center.x = 5.0f;
    DrawNode(0.25f, {&near, &noCaster});

    PreparedShadowGroup* group = ORVEX_NEW(PreparedShadowGroup, kMemTempJobAlloc);
    group->nodes = Nodes();
    group->nodeCount = int32_t(m_Nodes.size());
    ShadowSplitData split;
    split.cullingPlaneCount = 1;
    split.cullingPlanes[0] = Plane(Vector3f(-1.0f, 0.0f, 0.0f), 0.0f);
    // The list stores a copy, so the same variable can be changed for the second split.
    group->splits.push_back(split);
    split.cullingPlanes[0] = Plane(Vector3f(1.0f, 0.0f, 0.0f), 0.0f);
    group->splits.push_back(split);
    // Needs the nodes and both splits in place, since it tests each caster against the splits to
    // get the masks.
    CollectShadowGroupCasters(*group);
    ASSERT_EQ(group->casters.size(), 3u) << "one caster per node: the disabled and the passless are skipped";
    ASSERT_EQ(group->ranges.size(), 3u);
    // Node 0 passes split 0 alone, node 1 split 1 alone, and node 2 at x = 0 crosses both planes:
    // masks 1, 2 and 3.
    EXPECT_EQ(group->ranges[0].passMask, 1u);
    EXPECT_EQ(group->ranges[1].passMask, 2u);
    EXPECT_EQ(group->ranges[2].passMask, 3u);

    // Empties the records after reading them, so each split is judged by its own draws.
    auto drawnNodes = [&]()
    {
        std::vector<int32_t> nodes;
        for (const DrawRecord& record : Draws())
            nodes.insert(nodes.end(), record.nodes.begin(), record.nodes.end());
        Draws().clear();
        return nodes;
    };
    // The second argument is a mask bit and not an index: 1 picks split 0 and 2 picks split 1.
    // Node 2 has both bits and is drawn each time.
    ScriptableRenderContext::DrawShadowSplit(group, 1u);
    EXPECT_EQ(drawnNodes(), (std::vector<int32_t>{2, 0})) << "nearer world z first";
    ScriptableRenderContext::DrawShadowSplit(group, 2u);
    // Node 2 at z 0.25 comes before node 1 at 0.5, although its index is higher.
    EXPECT_EQ(drawnNodes(), (std::vector<int32_t>{2, 1}));
    // A null group is accepted and draws nothing.
    ScriptableRenderContext::DrawShadowSplit(nullptr, 1u);
    EXPECT_TRUE(drawnNodes().empty());
    group->Release();
}

TEST(ScriptableDrawJobCount, FollowsNodesWorkersAndTheCap)
{
    struct Case
    {
        int32_t nodes, workers, expected;
    };
    // There is at least one job, even for 0 nodes; 257 nodes already take two. Large lists are
    // held to the worker count, 8 or 1 here, and to 16 when there are 32 workers.
    const Case cases[] = {{1, 8, 1}, {257, 8, 2}, {100000, 8, 8}, {100000, 32, 16}, {100000, 1, 1}, {0, 4, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ComputeScriptDrawJobCount(c.nodes, c.workers), c.expected) << c.nodes << " " << c.workers;
}

using cameraloop::CameraLoopFixture;

// A culled scene: a box caster 10 in front of the camera and shadowed
// lights.
class ScriptableDrawSubmitTest : public CameraLoopFixture
{
protected:
    void SetUp() override
    {
        CameraLoopFixture::SetUp();
        m_Shading.Begin();
        // The callbacks run only if the set is missing, so a later test in the same process does
        // not run them again.
        if (!HasLogMessageOnceSet())
            RunInitCallbacks();
        UseHDRAndMSAA();
        m_Quality->m_QualitySettings[0].shadows = 2;
        m_Quality->m_QualitySettings[0].shadowDistance = 50.0f;
    }
    void TearDown() override
    {
        // The materials go first, while the shading context and shader module still exist. The
        // base fixture comes last, after both have ended.
        std::vector<Object*> materials;
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        for (Object* material : materials)
            DestroyAndFreeObject(material);
        m_Shading.EndContext();
        m_Shading.EndModule();
        CameraLoopFixture::TearDown();
    }
    GameObject& Make(const char* name, std::initializer_list<const char*> components, const Vector3f& position)
    {
        std::vector<const char*> classes(components);
        classes.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), classes.data());
        m_Roots.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        return *gameObject;
    }
    void MakeLight(const char* name, int32_t type, const Vector3f& position)
    {
        Light& light =
            *static_cast<Light*>(Make(name, {"Light"}, position).QueryComponentByType(Light::GetTypeStatic()));
        light.SetType(type);
        light.SetRange(5.0f);
        light.SetShadows(1);
    }
    // Culls with the camera's parameters in `context`; the culling results'
    // handle.
    intptr_t CullScene(ScriptableRenderContext& context, bool withCaster = true)
    {
        // Without the caster the lamp is still visible but has nothing to cast a shadow, which the
        // "No valid shadow casters" test needs.
        if (withCaster)
        {
            GameObject& caster = Make("Caster", {"MeshRenderer"}, Vector3f(0, 0, 10));
            MeshRenderer& renderer =
                *static_cast<MeshRenderer*>(caster.QueryComponentByType(MeshRenderer::GetTypeStatic()));
            // No mesh is assigned, so the box is set by hand in the renderer scene.
            GetRendererScene().GetBoundingBox(renderer.GetSceneHandle()) =
                AABB(Vector3f(0, 0, 10), Vector3f(0.5f, 0.5f, 0.5f));
        }
        MakeLight("Lamp", kLightPoint, Vector3f(0, 0, 10));
        Camera& camera = MakeCamera();
        ScriptCullingParameters parameters;
        EXPECT_TRUE(GetCullingParameters(camera, parameters));
        CullResults* results = CullFromScript(parameters);
        EXPECT_NE(results, nullptr);
        // The tests read the visible lights right after this call, so the culling jobs must be
        // done.
        results->SyncJobs();
        // Kept only for reading. The context receives the results below and this fixture does not
        // delete them, so the pointer must not be used after the context is gone.
        m_Results = results;
        return context.AddCullResults(results);
    }
    int32_t FindLight(int32_t type) const
    {
        for (int32_t i = 0; i < GetVisibleLightCount(*m_Results); ++i)
            if (GetVisibleLight(*m_Results, i).lightType == type)
                return i;
        return -1;
    }
    static DrawShadowsSettings Shadows(intptr_t results, int32_t light)
    {
        // The other settings keep their defaults, among them a split without culling planes.
        DrawShadowsSettings settings;
        settings.cullResults = results;
        settings.lightIndex = light;
        return settings;
    }

    ShadingScope m_Shading;
    CullResults* m_Results = nullptr;
};

TEST_F(ScriptableDrawSubmitTest, MissingResultsAndBadLightsAreReportedAndTheOtherCommandsStillRun)
{
    ScriptableRenderContext context;
    const intptr_t results = CullScene(context);
    DrawRendererSettings noResults;
    // A handle that AddCullResults never gave out, unlike the 0 used for the shadow command below.
    noResults.cullResults = 12345;
    context.DrawRenderers(&noResults);
    const DrawShadowsSettings noShadowResults = Shadows(0, 0);
    context.DrawShadows(&noShadowResults);
    // The count is one past the last light. With the -1 below that makes two bad indices and so
    // two messages.
    const DrawShadowsSettings pastTheLights = Shadows(results, GetVisibleLightCount(*m_Results));
    context.DrawShadows(&pastTheLights);
    const DrawShadowsSettings negative = Shadows(results, -1);
    context.DrawShadows(&negative);
    // Opened after the recording, since the errors are expected once Submit runs the commands.
    LogCapture log;
    context.Submit();
    EXPECT_EQ(log.Count("A valid CullResults must be assigned to DrawRenderers"), 1);
    EXPECT_EQ(log.Count("A valid CullResults must be assigned to DrawShadows"), 1);
    EXPECT_EQ(log.Count("Light index must be a valid shadow casting light"), 2);
    // Submit empties the list even when commands fail, so the context can record again.
    EXPECT_TRUE(context.GetCommands().empty());
}

TEST_F(ScriptableDrawSubmitTest, NoCastersIsReportedOncePerGroupEvenWithADrawBetweenItsCommands)
{
    ScriptableRenderContext context;
    const intptr_t results = CullScene(context, false);
    const int32_t lamp = FindLight(kLightPoint);
    ASSERT_GE(lamp, 0);
    const DrawShadowsSettings shadows = Shadows(results, lamp);
    DrawRendererSettings draw;
    draw.cullResults = results;
    draw.renderQueueMax = 5000;
    draw.layerMask = 0xFFFFFFFFu;
    context.DrawShadows(&shadows);
    // This draw stands between two shadow commands of the same light and must not split their
    // group, or the message would appear twice.
    context.DrawRenderers(&draw);
    context.DrawShadows(&shadows);
    LogCapture log;
    context.Submit();
    EXPECT_EQ(log.Count("No valid shadow casters, use CullResults.GetShadowCasterBounds to determine if there are "
                        "visible shadow caster for the light"),
              1);

    // A second submit forms a new group and reports again. The log still holds the first message,
    // so the count becomes 2.
    context.DrawShadows(&shadows);
    context.Submit();
    EXPECT_EQ(log.Count("No valid shadow casters"), 2) << "once per submit of the group";
}

TEST_F(ScriptableDrawSubmitTest, AGroupKeepsTheSplitOfEachCommandInOrder)
{
    ScriptableRenderContext context;
    const intptr_t results = CullScene(context);
    const int32_t lamp = FindLight(kLightPoint);
    ASSERT_GE(lamp, 0);
    DrawShadowsSettings first = Shadows(results, lamp);
    DrawShadowsSettings second = Shadows(results, lamp);
    second.splitData.cullingPlaneCount = 1;
    // Keeps only z above 20. The caster at z 10 has distance 10 - 20 = -10 and falls outside, but
    // the split must still hold its place in the group.
    second.splitData.cullingPlanes[0] = Plane(Vector3f(0, 0, 1), -20.0f);
    const DrawShadowsSettings* commands[] = {&first, &second};
    LogCapture log;
    // Called directly and not through Submit, so that the prepared group can be looked at. The
    // test must then release it itself.
    PreparedShadowGroup* group = ScriptableRenderContext::PrepareShadowDraws(commands, 2);
    ASSERT_NE(group, nullptr) << "the lamp has visible casters";
    EXPECT_TRUE(log.Get().empty());
    // Jobs may still be working on the group, so the fence is waited on before the fields are read
    // and the group is released.
    SyncFence(group->fence);
    ASSERT_EQ(group->splits.size(), 2u);
    EXPECT_EQ(group->splits[0].cullingPlaneCount, 0);
    EXPECT_EQ(group->splits[1].cullingPlaneCount, 1);
    EXPECT_EQ(group->lightMatrix.GetPosition().z, 10.0f) << "the light's world matrix";
    group->Release();
}
} // namespace
