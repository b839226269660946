// The camera's object lists and their sort orders: which (node, material)
// pairs become opaque or transparent entries and with what keys (queues,
// replacement tags, static-batch submeshes, sorting groups, distances with
// a fudge), and the pass orders key by key, with NaN distances and an
// inconsistent order staying inside the sorted range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/RenderLoops/DepthTextures.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/RenderLoops/RenderObjectData.h"
#include "Runtime/Renderers/SortingGroup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Support/EngineFixture.h"

namespace
{
// Tests build shaders, materials and nodes with the helpers, then call Split to fill the opaque
// and transparent lists from them. The entries come out in node order and, within a node, in
// material order; nothing here sorts them.
class RenderObjectListTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // Shaders are destroyed newest first and before the base TearDown. The materials and nodes
        // still hold pointers to them at that point, but they are plain members that go later.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyAndFreeObject(*it);
        EngineFixture::TearDown();
    }

    // A shader whose sub-shaders have these queues (-1: the shader's,
    // 2000) and, when `tag` is given, these values of it (tag and value ids).
    Shader* MakeShader(std::vector<int32_t> queues, int32_t tag = 0, std::vector<int32_t> values = {})
    {
        Shader* shader = static_cast<Shader*>(
            Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Recorded so that TearDown destroys the shader; tests hold plain pointers and free
        // nothing themselves.
        m_Objects.push_back(shader);
        RuntimeShader* runtime = ORVEX_NEW(RuntimeShader, kMemShader);
        for (size_t i = 0; i < queues.size(); ++i)
        {
            SubShader* subShader = ORVEX_NEW(SubShader, kMemShader);
            subShader->AddPass(ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal));
            subShader->renderQueue = queues[i];
            // Sub-shaders beyond the given values stay untagged, so an empty list makes a shader
            // without any value for the tag.
            if (i < values.size())
                subShader->tags[tag] = values[i];
            runtime->AddSubShader(subShader);
        }
        shader->SetRuntimeShader(runtime);
        return shader;
    }

    MaterialSharedData& MakeMaterial(Shader* shader, int32_t owner)
    {
        // The container is a deque because adding at its end leaves earlier elements in place.
        // Tests keep the returned references and nodes keep pointers to them while more materials
        // are added.
        MaterialSharedData& material = m_Materials.emplace_back();
        material.shader = shader;
        material.ownerMaterial = owner;
        return material;
    }

    // A node at `centre` with these (material, custom queue) slots.
    RenderNode& AddNode(const Vector3f& centre, std::vector<std::pair<MaterialSharedData*, int32_t>> slots)
    {
        m_Slots.emplace_back();
        for (const auto& [material, queue] : slots)
            m_Slots.back().push_back({material, queue});
        // The nodes live in a vector, so the returned reference holds only until the next AddNode,
        // which may move them all. Finish changing a node before adding another. Its materials
        // pointer is filled in later, by Split.
        m_Nodes.emplace_back();
        RenderNode& node = m_Nodes.back();
        node.sceneRecord.worldBounds.m_Center = centre;
        node.materialCount = int32_t(slots.size());
        return node;
    }

    void Split(const ShaderReplacement& replacement = {})
    {
        // The slot arrays are final once every node is added.
        for (size_t n = 0; n < m_Nodes.size(); ++n)
            m_Nodes[n].materials = m_Slots[n].data();
        // Emptying both lists lets a test split the same nodes again with another replacement and
        // see only the new entries.
        m_Opaque.clear();
        m_Transparent.clear();
        SplitRenderNodes(m_Nodes.data(), int32_t(m_Nodes.size()), m_Groups.data(), uint32_t(m_Groups.size()), m_Context,
                         replacement, m_Opaque, m_Transparent);
    }

    std::vector<Object*> m_Objects;
    std::deque<MaterialSharedData> m_Materials;
    std::vector<std::vector<RenderNodeMaterial>> m_Slots;
    std::vector<RenderNode> m_Nodes;
    std::vector<SortingGroupRootRecord> m_Groups;
    RenderLoopContext m_Context;
    dynamic_array<RenderObjectData> m_Opaque{kMemTempAlloc};
    dynamic_array<RenderObjectData> m_Transparent{kMemTempAlloc};
};

TEST_F(RenderObjectListTest, EntriesFollowQueuesShadowModesAndSubmeshes)
{
    // In mode 1 the sort distance is the negated square of the distance to the camera, so nearer
    // objects have the larger value.
    m_Context.transparencySortMode = 1;
    Shader* shader = MakeShader({-1});
    MaterialSharedData& a = MakeMaterial(shader, 0x12345);
    MaterialSharedData& b = MakeMaterial(shader, 7);
    // Shadows only: no entry whatever the materials.
    AddNode(Vector3f(0, 0, 1), {{&a, -1}, {&b, 3000}}).sceneRecord.SetShadowCastingMode(3);
    // Custom queues on both sides of the opaque limit, the shader's queue,
    // a fudge of 2 at distance 3 and a property block.
    RenderNode& plain = AddNode(Vector3f(0, 0, 3), {{&a, 2500}, {&b, 2501}, {&a, -1}});
    // The fudge is added before squaring: at distance 3 it gives -(3 + 2)^2 = -25. The camera
    // depth ignores it and stays -3.
    plain.sortingFudge = 2.0f;
    plain.propertySheetHash[0] = 0xABCDEF12u;
    // Statically batched: submeshes 4 and 5; the third material uses 5.
    RenderNode& batched = AddNode(Vector3f(0, 0, 1), {{&a, -1}, {&a, -1}, {&b, -1}});
    // Material i uses submesh 4 + i, held at the last submesh of the batch, which is 4 + 2 - 1 =
    // 5. The three materials therefore get 4, 5 and 5.
    batched.sceneRecord.staticBatchFirstSubMesh = 4;
    batched.sceneRecord.staticBatchSubMeshCount = 2;
    Split();

    ASSERT_EQ(m_Opaque.size(), 5u);
    ASSERT_EQ(m_Transparent.size(), 1u);
    const RenderObjectData& first = m_Opaque[0];
    // Node 0 only casts shadows and leaves no entry, so the lists begin with node 1. Queue 2500 is
    // still opaque and 2501 is the first transparent one.
    EXPECT_EQ(first.nodeIndex, 1);
    EXPECT_EQ(first.materialIndex, 0);
    EXPECT_EQ(first.renderQueue, 2500);
    EXPECT_EQ(first.shader, shader);
    EXPECT_EQ(first.subshaderIndex, -1);
    // The key holds the low 12 bits of the owner above the low 20 bits of the property hash:
    // 0x12345 gives 0x345 and 0xABCDEF12 gives 0xDEF12.
    EXPECT_EQ(first.materialKey, 0x345u << 20 | 0xDEF12u);
    EXPECT_FLOAT_EQ(first.sortDistance, -25.0f);
    EXPECT_FLOAT_EQ(first.cameraDepth, -3.0f);
    EXPECT_EQ(m_Transparent[0].renderQueue, 2501);
    EXPECT_EQ(m_Transparent[0].materialIndex, 1);
    EXPECT_EQ(m_Transparent[0].materialKey, 7u << 20 | 0xDEF12u);
    EXPECT_EQ(m_Opaque[1].materialIndex, 2);
    EXPECT_EQ(m_Opaque[1].renderQueue, 2000);
    // Outside a static batch the subset is the material index. The low 16 bits of the geometry key
    // repeat it, here 2.
    EXPECT_EQ(m_Opaque[1].subsetIndex, 2);
    EXPECT_EQ(m_Opaque[1].geometryKey & 0xFFFFu, 2u);
    std::vector<int32_t> subsets;
    for (size_t i = 2; i < m_Opaque.size(); ++i)
        subsets.push_back(m_Opaque[i].subsetIndex);
    EXPECT_EQ(subsets, (std::vector<int32_t>{4, 5, 5}));
    EXPECT_EQ(m_Opaque[4].geometryKey & 0xFFFFu, 5u);
}

TEST_F(RenderObjectListTest, NodesOfASortingGroupShareItsKeyAndCentre)
{
    m_Context.transparencySortMode = 1;
    MaterialSharedData& material = MakeMaterial(MakeShader({-1}), 1);
    // This is the only group record, so group index 0 is valid and index 1 is already past the
    // end.
    m_Groups.push_back({Vector3f(0, 0, 10), Vector3f(1, 1, 1), 0x80018000u});
    for (const uint32_t group : {0u, 0u, 1u})
    {
        // The size is read before the node is added, so the three nodes stand at z 2, 3 and 4.
        RenderNode& node = AddNode(Vector3f(0, 0, 2.0f + float(m_Nodes.size())), {{&material, 3000}});
        node.sceneRecord.sortingKey = 0x80008005u;
        // The bits from 12 up hold the group index and the lower ones an order within the group.
        // The size now counts the new node, so the orders are 1, 2 and 3.
        node.sceneRecord.sortingGroupWord = group << 12 | uint32_t(m_Nodes.size());
    }
    Split();

    ASSERT_EQ(m_Transparent.size(), 3u);
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(m_Transparent[i].sortingKey, 0x80018000u);
        // Both nodes take the group's centre at z 10, giving -(10^2) = -100, instead of their own
        // -4 and -9.
        EXPECT_FLOAT_EQ(m_Transparent[i].sortDistance, -100.0f);
        EXPECT_FLOAT_EQ(m_Transparent[i].cameraDepth, -10.0f);
    }
    // A group index past the records counts as no group.
    EXPECT_EQ(m_Transparent[2].sortingKey, 0x80008005u);
    // This node falls back to its own centre at z 4, so -16. Its group word is still copied into
    // the entry unchanged, as the next check shows.
    EXPECT_FLOAT_EQ(m_Transparent[2].sortDistance, -16.0f);
    EXPECT_EQ(m_Transparent[2].sortingGroupWord, 1u << 12 | 3u);
}

TEST_F(RenderObjectListTest, AReplacementShaderDrawsOnlyMaterialsWithAMatchingTag)
{
    const int32_t renderType = 40, opaqueValue = 41, glassValue = 42, skyValue = 43;
    // Sub-shader 0 takes the opaque value and the shader's own queue of 2000; sub-shader 1 takes
    // the glass value and queue 3100.
    Shader* replacement = MakeShader({-1, 3100}, renderType, {opaqueValue, glassValue});
    Shader* opaque = MakeShader({-1}, renderType, {opaqueValue});
    Shader* glassy = MakeShader({-1}, renderType, {glassValue});
    Shader* other = MakeShader({-1}, renderType, {skyValue});
    Shader* untagged = MakeShader({-1});
    MaterialSharedData& ownTag = MakeMaterial(other, 5);
    // The first pair carries the opaque value under a different tag id, so a lookup that ignored
    // the id would pick sub-shader 0. The second pair replaces the sky value that this material's
    // shader would supply.
    ownTag.tags = {{renderType - 1, opaqueValue}, {renderType, glassValue}};
    MaterialSharedData* materials[] = {&MakeMaterial(opaque, 1), &MakeMaterial(glassy, 2), &MakeMaterial(other, 3),
                                       &MakeMaterial(untagged, 4), &ownTag};
    AddNode(Vector3f(0, 0, 1),
            {{materials[0], -1}, {materials[1], -1}, {materials[2], -1}, {materials[3], -1}, {materials[4], 2400}});
    Split({replacement, renderType});

    // The sky value has no sub-shader in the replacement, the untagged material no
    // value at all; the material's own tag overrides its shader's; a custom
    // queue still wins over the sub-shader's.
    ASSERT_EQ(m_Opaque.size(), 2u);
    ASSERT_EQ(m_Transparent.size(), 1u);
    EXPECT_EQ(m_Opaque[0].materialIndex, 0);
    EXPECT_EQ(m_Opaque[0].subshaderIndex, 0);
    EXPECT_EQ(m_Opaque[0].renderQueue, 2000);
    EXPECT_EQ(m_Opaque[0].shader, replacement);
    // The glass tag leads to sub-shader 1 with queue 3100, yet the slot's own 2400 decides the
    // queue and keeps the entry opaque.
    EXPECT_EQ(m_Opaque[1].materialIndex, 4);
    EXPECT_EQ(m_Opaque[1].subshaderIndex, 1);
    EXPECT_EQ(m_Opaque[1].renderQueue, 2400);
    EXPECT_EQ(m_Transparent[0].materialIndex, 1);
    EXPECT_EQ(m_Transparent[0].subshaderIndex, 1);
    EXPECT_EQ(m_Transparent[0].renderQueue, 3100);

    // Without a tag the replacement's first sub-shader draws everything.
    Split({replacement, 0});
    // All five are opaque now: sub-shader 0 brings queue 2000, and the one custom queue, 2400,
    // lies below the limit too.
    EXPECT_EQ(m_Opaque.size(), 5u);
    EXPECT_TRUE(std::all_of(m_Opaque.begin(), m_Opaque.end(),
                            [](const RenderObjectData& entry) { return entry.subshaderIndex == 0; }));
    // Without a replacement: the material shader's active sub-shader.
    EXPECT_EQ(GetReplacementSubShaderIndex(opaque, ShaderReplacement{}, materials[0]), 0);
}

TEST(RenderObjectSortDistance, ModesAndFudge)
{
    struct Case
    {
        int32_t mode;
        Vector3f centre;
        float fudge;
        float expected;
    };
    // Mode 1 squares distance plus fudge, negates it and keeps the sign: 3 - 5 = -2 gives +4. Mode
    // 2 takes z alone and subtracts the fudge, 3 - 2 = 1, whatever y is. Mode 3 measures along the
    // sort axis and adds the fudge to the root: (sqrt(4) + 1)^2 = 9, negated.
    const Case cases[] = {
        {1, {0, 0, 3}, 0.0f, -9.0f},
        {1, {0, 0, 3}, 2.0f, -25.0f},
        // The fudge takes the distance past the camera: the sign is kept.
        {1, {0, 0, 3}, -5.0f, 4.0f},
        {2, {0, 4, 3}, 0.0f, 3.0f},
        {2, {0, 4, 3}, 2.0f, 1.0f},
        {3, {0, 4, 0}, 0.0f, -4.0f},
        {3, {0, 4, 0}, 1.0f, -9.0f},
        // Below the axis the fudge shrinks the root: sqrt(4) - 1.
        {3, {0, -4, 0}, 1.0f, -1.0f},
    };
    RenderLoopContext context;
    context.transparencySortAxis = Vector3f(0, 1, 0);
    for (const Case& c : cases)
    {
        context.transparencySortMode = c.mode;
        float distance = 0.0f, depth = 0.0f;
        CalculateSortDistance(context, c.centre, c.fudge, distance, depth);
        EXPECT_FLOAT_EQ(distance, c.expected) << "mode " << c.mode << " fudge " << c.fudge;
        // The depth is the centre's z in each mode, untouched by the fudge.
        EXPECT_FLOAT_EQ(depth, c.centre.z);
    }
}

// Two objects that differ only where a case says; the expected first.
struct SortCase
{
    const char* name;
    bool opaque;
    bool bucketing;
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they
    // change comes in through the parameters.
    void (*differ)(RenderObjectData& a, RenderObjectData& b, RenderNode& na, RenderNode& nb, uint32_t& flagsA,
                   uint32_t& flagsB);
};

void RunSortCase(const SortCase& c)
{
    RenderNode nodes[2];
    RenderObjectData objects[2];
    objects[0].nodeIndex = 0;
    objects[1].nodeIndex = 1;
    // Both distances start equal, so a case that leaves them alone is decided by its other keys.
    objects[0].sortDistance = objects[1].sortDistance = -4.0f;
    uint32_t flags[2] = {kForwardItemFirstPass, kForwardItemFirstPass};
    // This has to run before the items are built, since they copy the flags.
    c.differ(objects[0], objects[1], nodes[0], nodes[1], flags[0], flags[1]);
    // Each case runs with both input orders, because a result that merely kept the input order
    // would otherwise pass half of the time.
    for (const bool swapped : {false, true})
    {
        ForwardPassItem items[2] = {{nullptr, 0, flags[0]}, {nullptr, 1, flags[1]}};
        if (swapped)
            std::swap(items[0], items[1]);
        SortForwardPassItems(items, items + 2, objects, nodes, c.opaque, c.bucketing);
        EXPECT_EQ(items[0].objectIndex, 0) << c.name << (swapped ? " (swapped)" : "");
    }
}

TEST(RenderObjectSortOrder, ForwardOrdersKeyByKey)
{
    // Many cases also set a later key the other way round, so that the expected object wins only
    // if the named key is looked at first. Distances are negated squares: -1 is near and -1000
    // far.
    const SortCase cases[] = {
        {"opaque: the first pass before an added pass of a smaller material", true, true,
         [](RenderObjectData& a, RenderObjectData& b, RenderNode&, RenderNode&, uint32_t&, uint32_t& fb)
         {
             // By material key alone b would come first, 1 before 9. Its flag word of 1 makes it
             // an added pass, and that is compared earlier.
             a.materialKey = 9;
             b.materialKey = 1;
             fb = 1;
         }},
        {"opaque: a static batch before a nearer unbatched object", true, true,
         [](RenderObjectData& a, RenderObjectData& b, RenderNode& na, RenderNode&, uint32_t&, uint32_t&)
         {
             // Object a is much farther away, so nearest-first would choose b; being in a static
             // batch puts a ahead regardless.
             na.sceneRecord.staticBatchSubMeshCount = 1;
             a.sortDistance = -1000.0f;
             b.sortDistance = -1.0f;
         }},
        {"opaque: bucketing draws nearer first whatever the material", true, true,
         [](RenderObjectData& a, RenderObjectData& b, RenderNode&, RenderNode&, uint32_t&, uint32_t&)
         {
             a.sortDistance = -1.0f;
             b.sortDistance = -1000.0f;
             a.materialKey = 9;
             b.materialKey = 1;
         }},
        {"opaque: without bucketing the material decides", true, false,
         [](RenderObjectData& a, RenderObjectData& b, RenderNode&, RenderNode&, uint32_t&, uint32_t&)
         {
             a.sortDistance = -1000.0f;
             b.sortDistance = -1.0f;
             a.materialKey = 1;
             b.materialKey = 9;
         }},
        {"opaque: without bucketing distance breaks ties", true, false,
         [](RenderObjectData& a, RenderObjectData& b, RenderNode&, RenderNode&, uint32_t&, uint32_t&)
         {
             a.sortDistance = -1.0f;
             b.sortDistance = -1000.0f;
         }},
        {"opaque: a NaN distance after a number", true, false,
         [](RenderObjectData&, RenderObjectData& b, RenderNode&, RenderNode&, uint32_t&, uint32_t&)
         { b.sortDistance = std::numeric_limits<float>::quiet_NaN(); }},
        {"opaque: the larger geometry key first", true, false,
         [](RenderObjectData& a, RenderObjectData& b, RenderNode&, RenderNode&, uint32_t&, uint32_t&)
         {
             // At -9 against the common -4, a is the farther object, so the distance would put b
             // first.
             a.geometryKey = 2;
             b.geometryKey = 1;
             a.sortDistance = -9.0f;
         }},
        {"opaque: the queue before the first pass", true, true,
         [](RenderObjectData& a, RenderObjectData& b, RenderNode&, RenderNode&, uint32_t& fa, uint32_t&)
         {
             // Clearing a's flags makes it an added pass, which would sort behind b if the queue
             // were not compared first.
             a.renderQueue = 1000;
             b.renderQueue = 2000;
             fa = 0;
         }},
        {"transparent: the sorting key before the distance", false, false,
         [](RenderObjectData& a, RenderObjectData& b, RenderNode&, RenderNode&, uint32_t&, uint32_t&)
         {
             // The smaller sorting key comes first even though a is nearer, and transparent
             // objects with equal sorting keys draw the farther one first.
             a.sortingKey = 0x80008000u;
             b.sortingKey = 0x80018000u;
             a.sortDistance = -1.0f;
             b.sortDistance = -100.0f;
         }},
        {"transparent: farther first", false, false,
         [](RenderObjectData& a, RenderObjectData& b, RenderNode&, RenderNode&, uint32_t&, uint32_t&)
         {
             a.sortDistance = -100.0f;
             b.sortDistance = -1.0f;
             a.materialKey = 9;
         }},
        {"transparent: equal distance keeps the group order", false, false,
         [](RenderObjectData& a, RenderObjectData& b, RenderNode& na, RenderNode&, uint32_t&, uint32_t&)
         {
             a.sortingGroupWord = 2u << 12 | 7u;
             b.sortingGroupWord = 2u << 12 | 8u;
             na.subBatchWord = 5;
         }},
        {"transparent: no group on either side falls through to the secondary order", false, false,
         [](RenderObjectData& a, RenderObjectData& b, RenderNode& na, RenderNode& nb, uint32_t&, uint32_t&)
         {
             // If the low bits of these words counted, 1 would come before 9 and b would win.
             // Without a group they are ignored, and the smaller subBatchWord puts a first.
             a.sortingGroupWord = kNoSortingGroup << 12 | 9u;
             b.sortingGroupWord = kNoSortingGroup << 12 | 1u;
             na.subBatchWord = 1;
             nb.subBatchWord = 2;
         }},
        {"transparent: one node's materials in material order", false, false,
         [](RenderObjectData& a, RenderObjectData& b, RenderNode&, RenderNode&, uint32_t&, uint32_t&)
         {
             // Both objects now refer to node 0, so their order comes from the material index and
             // not from the material key, which would favour b.
             b.nodeIndex = 0;
             a.materialIndex = 0;
             b.materialIndex = 1;
             a.materialKey = 9;
             b.materialKey = 1;
         }},
    };
    for (const SortCase& c : cases)
        RunSortCase(c);
}

TEST(RenderObjectSortOrder, DeferredOrdersAndTheStaticBatchRule)
{
    RenderNode nodes[2];
    nodes[0].sceneRecord.staticBatchSubMeshCount = 2;
    nodes[1].sceneRecord.staticBatchSubMeshCount = 2;
    nodes[0].sceneRecord.staticBatchFirstSubMesh = 6;
    nodes[1].sceneRecord.staticBatchFirstSubMesh = 2;
    // Written only as a second result: it is meaningful when CompareStaticBatch returns true,
    // meaning that the rule decided the pair.
    bool aFirst = false;
    // Both batched: material key, then (equal meshes) the first submesh.
    ASSERT_TRUE(CompareStaticBatch(nodes[0], nodes[1], 1, 2, aFirst));
    // Key 1 comes before key 2 although this node's first submesh, 6, is the larger. With equal
    // keys below, submesh 2 goes before 6 and the answer turns round.
    EXPECT_TRUE(aFirst);
    ASSERT_TRUE(CompareStaticBatch(nodes[0], nodes[1], 1, 1, aFirst));
    EXPECT_FALSE(aFirst);
    // A node against itself with equal keys is a tie, so the rule leaves the decision to later
    // keys.
    EXPECT_FALSE(CompareStaticBatch(nodes[0], nodes[0], 1, 1, aFirst));
    nodes[1].sceneRecord.staticBatchSubMeshCount = 0;
    // When just one of the two is batched the batched one goes first, whichever side it stands on.
    ASSERT_TRUE(CompareStaticBatch(nodes[1], nodes[0], 1, 1, aFirst));
    EXPECT_FALSE(aFirst);
    nodes[0].sceneRecord.staticBatchSubMeshCount = 0;
    // With neither node batched the rule does not apply, even though the material keys differ.
    EXPECT_FALSE(CompareStaticBatch(nodes[0], nodes[1], 1, 2, aFirst));

    // Unbatched: bucketing puts the nearer first over the material key;
    // the legacy order breaks equal distances by secondary order.
    RenderObjectData objects[2];
    objects[1].nodeIndex = 1;
    objects[0].materialKey = 9;
    objects[0].sortDistance = -1.0f;
    objects[1].sortDistance = -1000.0f;
    // The list starts with object 1 in front, so the first sort has to move object 0 forward to
    // pass.
    RenderObjectData list[2] = {objects[1], objects[0]};
    SortDeferredObjects(list, list + 2, nodes, true, false);
    EXPECT_EQ(list[0].nodeIndex, 0);
    // Without bucketing the material key outranks the distance, so object 0 with key 9 drops
    // behind although it is nearer.
    SortDeferredObjects(list, list + 2, nodes, false, false);
    EXPECT_EQ(list[0].nodeIndex, 1);
    objects[0].materialKey = 0;
    objects[0].sortDistance = objects[1].sortDistance;
    nodes[1].subBatchWord = 3;
    RenderObjectData legacy[2] = {objects[0], objects[1]};
    // Distance and material key no longer separate the two, so the subBatchWord of 3 on node 1 is
    // what brings it to the front.
    SortDeferredObjects(legacy, legacy + 2, nodes, false, true);
    EXPECT_EQ(legacy[0].nodeIndex, 1);

    // Setting 1 gives buckets even with the flag set, setting 2 gives none even with it clear, and
    // setting 0 uses them exactly when the flag is clear.
    EXPECT_TRUE(UseOpaqueDistanceBuckets(1, true));
    EXPECT_TRUE(UseOpaqueDistanceBuckets(0, false));
    EXPECT_FALSE(UseOpaqueDistanceBuckets(0, true));
    EXPECT_FALSE(UseOpaqueDistanceBuckets(2, false));
}

TEST(RenderObjectSortOrder, LongListsSortAndStayInRangeWithNaNsOrABrokenOrder)
{
    // Every key of the orders varies, over few values so that ties reach
    // the later keys.
    std::mt19937 random(87);
    std::uniform_real_distribution<float> distance(-500.0f, 0.0f);
    // A thousand objects share 64 nodes, about 16 each, so keys read from the node tie often.
    std::vector<RenderNode> nodes(64);
    for (RenderNode& node : nodes)
    {
        node.sceneRecord.staticBatchSubMeshCount = uint16_t(random() % 3 == 0 ? 1 : 0);
        node.sceneRecord.staticBatchFirstSubMesh = uint16_t(random() % 2);
        node.sceneRecord.lightmapIndex = uint16_t(random() % 2);
        node.sceneRecord.realtimeLightmapIndex = uint16_t(random() % 2 == 0 ? 0 : kNoLightmapIndex);
        node.subBatchWord = int16_t(random() % 3);
    }
    std::vector<RenderObjectData> objects(1000);
    std::vector<ForwardPassItem> items(objects.size());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The two zeros differ in their bits but compare equal, so the sort must treat them as a tie
    // like the order does.
    const float distances[] = {-1.0f, -0.0f, 0.0f, -7.5f};
    for (int32_t i = 0; i < int32_t(objects.size()); ++i)
    {
        RenderObjectData& object = objects[i];
        object.nodeIndex = int32_t(random() % nodes.size());
        // The other branch is unsigned, so -5 first wraps to a huge value; the cast to int16_t
        // brings it back to -5. About one object in eight gets this negative queue.
        object.renderQueue = int16_t(random() % 8 == 0 ? -5 : 2000 + random() % 3);
        object.sortingKey = random() % 6 == 0 ? 0x80000001u : 7u;
        object.materialKey = random() % 4 << 20 | random() % 2;
        object.materialIndex = int16_t(random() % 2);
        object.geometryKey = random() % 3 << 16 | random() % 2;
        object.sortingGroupWord =
            random() % 3 == 0 ? kDefaultSortingGroupWord : (random() % 2) << 12 | uint32_t(random() % 3);
        const uint32_t pick = random() % 10;
        // Of ten picks, 0 gives NaN, 1 to 4 one of the four fixed distances, and 5 to 9 a random
        // one.
        object.sortDistance = pick == 0 ? nan : pick < 5 ? distances[pick - 1] : distance(random);
        items[i] = {nullptr, i, (random() % 2 == 0 ? kForwardItemFirstPass : 0u) | uint32_t(random() % 3)};
    }
    // Expects indices that are already sorted. They equal 0, 1, 2 and so on only if no entry was
    // lost or doubled.
    const auto permutation = [](const std::vector<int32_t>& sortedIndices)
    {
        std::vector<int32_t> expected(sortedIndices.size());
        std::iota(expected.begin(), expected.end(), 0);
        return sortedIndices == expected;
    };
    for (const bool opaque : {true, false})
        for (const bool bucketing : {true, false})
        {
            // The items are still in the order of the previous round, so they are shuffled again
            // before each sort.
            std::shuffle(items.begin(), items.end(), random);
            SortForwardPassItems(items.data(), items.data() + items.size(), objects.data(), nodes.data(), opaque,
                                 bucketing);
            // Checked with the comparison itself, so entries that tie may stand in any order. A
            // NaN that broke the order would show up here.
            const bool sorted = opaque
                                    ? std::is_sorted(items.begin(), items.end(),
                                                     ForwardOpaqueOrder{objects.data(), nodes.data(), bucketing})
                                    : std::is_sorted(items.begin(), items.end(),
                                                     ForwardTransparentOrder{objects.data(), nodes.data(), bucketing});
            EXPECT_TRUE(sorted) << (opaque ? "opaque" : "transparent") << " bucketing " << bucketing;
            std::vector<int32_t> indices;
            for (const ForwardPassItem& item : items)
                indices.push_back(item.objectIndex);
            std::sort(indices.begin(), indices.end());
            EXPECT_TRUE(permutation(indices));
        }
    // The deferred sort moves the objects themselves and not items with an index, so each one
    // carries its starting position in this field. A thousand positions fit in int16_t.
    for (int32_t i = 0; i < int32_t(objects.size()); ++i)
        objects[i].subshaderIndex = int16_t(i);
    // The deferred order over queues spanning near and (second round) too
    // far for the sort to rank them.
    for (const int16_t lowQueue : {int16_t(-5), int16_t(-30000)})
        for (const bool legacy : {false, true})
        {
            // Only the negative queues are rewritten. They are still negative after the first
            // round, so the second finds the same objects again and spreads the queues from -30000
            // to 2002.
            for (RenderObjectData& object : objects)
                if (object.renderQueue < 0)
                    object.renderQueue = lowQueue;
            std::vector<RenderObjectData> list = objects;
            std::shuffle(list.begin(), list.end(), random);
            SortDeferredObjects(list.data(), list.data() + list.size(), nodes.data(), true, legacy);
            EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), DeferredObjectOrder{nodes.data(), true, legacy}))
                << "legacy " << legacy << " low queue " << lowQueue;
            std::vector<int32_t> indices;
            for (const RenderObjectData& object : list)
                indices.push_back(object.subshaderIndex);
            std::sort(indices.begin(), indices.end());
            EXPECT_TRUE(permutation(indices));
        }

    // An order that answers at random: still a permutation of the range.
    std::vector<int32_t> values(2000);
    std::iota(values.begin(), values.end(), 0);
    // A comparison like this breaks the rules of std::sort, whose behaviour would then be
    // undefined. SortByOrder may return any order but must neither leave the range nor lose a
    // value, which the plain sort below makes checkable.
    SortByOrder(values.data(), values.data() + values.size(), [&](int32_t, int32_t) { return random() % 2 == 0; });
    std::sort(values.begin(), values.end());
    for (int32_t i = 0; i < int32_t(values.size()); ++i)
        ASSERT_EQ(values[i], i);
}

TEST(RenderObjectSortOrder, ListsWithFewOrManyVaryingKeysSortAsAComparisonSortDoes)
{
    // How much varies decides how wide the sorted keys are: a distance alone
    // fits beside the position in one word, a few more keys need two words,
    // everything at once more than two. Each width is checked against
    // std::sort by the order itself.
    struct Case
    {
        const char* name;
        // Each flag lets one group of keys vary; a group that is switched off gets the same value
        // in all objects and so cannot separate them.
        bool materials, batches, queues, everything;
    };
    const Case cases[] = {
        {"distance only", false, false, false, false},
        {"distance and materials", true, false, false, false},
        {"materials, batches and queues", true, true, true, false},
        {"every key", true, true, true, true},
    };
    std::mt19937 random(102);
    // The counts run from a single pair to several thousand, so short and long lists both meet
    // each mix of keys.
    for (const Case& c : cases)
        for (const int32_t count : {2, 33, 700, 4100})
        {
            // About three objects share a node, and a count of 2 leaves a single node for both, so
            // keys read from the node tie.
            std::vector<RenderNode> nodes(size_t(count / 3 + 1));
            for (RenderNode& node : nodes)
            {
                node.sceneRecord.staticBatchSubMeshCount = uint16_t(c.batches && random() % 3 == 0 ? 1 : 0);
                node.sceneRecord.staticBatchFirstSubMesh = uint16_t(c.batches ? random() % 4 : 0);
                node.sceneRecord.lightmapIndex = uint16_t(c.everything ? random() % 3 : 0);
                node.subBatchWord = int16_t(c.everything ? random() % 5 : 0);
            }
            std::vector<RenderObjectData> objects(static_cast<size_t>(count));
            std::vector<ForwardPassItem> items(objects.size());
            std::vector<ForwardPassItem> extraPasses;
            for (int32_t i = 0; i < count; ++i)
            {
                RenderObjectData& object = objects[size_t(i)];
                object.nodeIndex = int32_t(random() % nodes.size());
                object.renderQueue = int16_t(c.queues ? 1990 + random() % 30 : 2000);
                // With every key, full-width words: more than two words vary.
                object.sortingKey = c.everything ? uint32_t(random()) % 0x40000000u : 0u;
                // The middle choice keeps the layout of real material keys, an owner part from bit
                // 20 up and a hash part below, with 64 * 16 = 1024 possible values.
                object.materialKey = c.everything  ? uint32_t(random())
                                     : c.materials ? uint32_t(random() % 64) << 20 | random() % 16
                                                   : 0u;
                object.geometryKey = c.everything  ? uint32_t(random())
                                     : c.materials ? uint32_t(random() % 8) << 16 | random() % 4
                                                   : 0u;
                object.sortingGroupWord =
                    c.everything && random() % 2 == 0 ? uint32_t(random() % 4) << 12 : kDefaultSortingGroupWord;
                // Few distances so that equal leading keys occur.
                object.sortDistance = -float(random() % (c.everything ? 5000 : 40));
                items[size_t(i)] = {nullptr, i,
                                    (c.everything && random() % 2 == 0 ? 0u : kForwardItemFirstPass) |
                                        uint32_t(c.everything ? random() % 3 : 0)};
                // Every fifth object gets a second item with other flags. The two share all of the
                // object's keys, so only the flags can tell them apart. A count of 700 becomes 840
                // items.
                if (i % 5 == 0)
                    extraPasses.push_back({nullptr, i, 3u});
            }
            items.insert(items.end(), extraPasses.begin(), extraPasses.end());
            // Shuffled, and as a pass lists them: object by object.
            for (const bool objectOrder : {false, true})
                for (const bool opaque : {true, false})
                {
                    std::shuffle(items.begin(), items.end(), random);
                    // The stable sort puts the items in object order while the items of one object
                    // stay as shuffled.
                    if (objectOrder)
                        std::stable_sort(items.begin(), items.end(),
                                         [](const ForwardPassItem& a, const ForwardPassItem& b)
                                         { return a.objectIndex < b.objectIndex; });
                    // Copied before the sort, so that it serves both as input for std::sort and as
                    // the record of which items went in.
                    std::vector<ForwardPassItem> expected = items;
                    // The orders hold raw pointers into the two vectors, so neither vector may
                    // grow while they are in use.
                    const ForwardOpaqueOrder opaqueOrder{objects.data(), nodes.data(), true};
                    const ForwardTransparentOrder transparentOrder{objects.data(), nodes.data(), true};
                    SortForwardPassItems(items.data(), items.data() + items.size(), objects.data(), nodes.data(),
                                         opaque, true);
                    if (opaque)
                    {
                        // The object index ends the opaque order: one sorted order.
                        std::sort(expected.begin(), expected.end(), opaqueOrder);
                        bool same = true;
                        // Compares object indices position by position. The two items of one
                        // object share an index, so this does not look at the order between them.
                        for (size_t i = 0; i < items.size(); ++i)
                            same = same && items[i].objectIndex == expected[i].objectIndex;
                        EXPECT_TRUE(same)
                            << c.name << ", " << count << " items, opaque" << (objectOrder ? ", in object order" : "");
                    }
                    else
                    {
                        // Different transparent items may tie, so std::sort could give another
                        // equally valid order. The result is therefore checked against the order,
                        // and its content separately.
                        EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), transparentOrder))
                            << c.name << ", " << count << " items, transparent";
                        // The same items, each once.
                        const auto flat = [](std::vector<ForwardPassItem> list)
                        {
                            std::vector<uint64_t> words;
                            // Each item becomes one word with the object index in the upper half
                            // and the flags in the lower. The sorted words can be compared
                            // whatever order the items were in, and a duplicate or a lost item
                            // shows.
                            for (const ForwardPassItem& item : list)
                                words.push_back(uint64_t(uint32_t(item.objectIndex)) << 32 | item.flags);
                            std::sort(words.begin(), words.end());
                            return words;
                        };
                        EXPECT_EQ(flat(items), flat(expected)) << c.name << ", " << count << " items, transparent";
                    }
                }
            // The objects are sorted as a copy, since the items refer to them by index.
            std::vector<RenderObjectData> list = objects;
            std::shuffle(list.begin(), list.end(), random);
            SortDeferredObjects(list.data(), list.data() + list.size(), nodes.data(), true, true);
            EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), DeferredObjectOrder{nodes.data(), true, true}))
                << c.name << ", " << count << " objects, deferred";
        }
}
} // namespace
