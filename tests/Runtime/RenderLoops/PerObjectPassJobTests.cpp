// The per-object job bodies on hand-made lists: the forward job's per-light
// passes, the shadows its receivers draw with, and its interleaving of extra
// (projector) nodes by render queue,
// the motion-vector fade, the G-buffer stencil bits, and the submesh a
// statically batched node draws in the replacement and depth passes.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Lighting/ForwardLightsBlock.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/RenderLoops/ForwardRendering.h"
#include "Runtime/RenderLoops/ForwardShadows.h"
#include "Runtime/RenderLoops/PerObjectPassJobs.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "tests/Runtime/RenderLoops/BatcherTestSupport.h"

namespace
{
using namespace batchertest;

// A light block as the forward job takes it, through a raw byte pointer and one offset per object:
// the header, then the additional lights, then their fades. fades[i] belongs to lights[i], and
// header.additionalLightCount says how many of the two are in use.
struct TwoLightBlock
{
    ForwardLightsBlock header;
    const VisibleLightEntry* lights[2];
    float fades[2];
};

// Adds lights and forward-job input to the batcher fixture. The tests build nodes, objects, items
// and blocks by hand, run a job body directly and then look at what the recording apply function
// saw.
class PerObjectPassJobTest : public BatcherFixture
{
protected:
    // Frees the light data that DirectionalLight allocated. The blocks and entries of a test point
    // at it, so no job may run after this.
    void TearDown() override
    {
        for (LightRenderData* data : m_LightData)
            delete data;
        BatcherFixture::TearDown();
    }
    // Makes a shader with one pass per light mode, in the given order, so PassOf(shader, i) has
    // modes[i]. A pass is named after its mode number, which is how Passes() can tell in the
    // G-buffer test which pass was drawn. A repeated mode gives two passes of the same name.
    Shader* MakeShaderWithModes(std::vector<int32_t> modes)
    {
        std::vector<std::string> names;
        for (int32_t mode : modes)
            names.push_back("mode" + std::to_string(mode));
        Shader* shader = MakeShader(0, names);
        for (size_t i = 0; i < modes.size(); ++i)
            PassOf(shader, int32_t(i))->lightMode = modes[i];
        return shader;
    }
    // Adds a node that draws with the given material. The tests finish with the returned reference
    // before they add another node.
    RenderNode& AddNodeWith(MaterialSharedData& material, float fade = 0.0f)
    {
        RenderNode& node = AddNode(fade);
        SetMaterial(node, material);
        return node;
    }
    // Describes a node to the job. The default queue equals the queueAtStart the chunks here use,
    // so objects left at it cause no queue change within a chunk.
    RenderObjectData Object(int32_t node, Shader* shader, int16_t queue = 2000)
    {
        RenderObjectData object;
        object.nodeIndex = node;
        object.shader = shader;
        object.renderQueue = queue;
        object.subshaderIndex = 0;
        return object;
    }
    // Makes a visible light whose colour has only a red part, so that a draw's lightColor.x shows
    // which light and which scale it got. In spite of the name, the type is the caller's choice:
    // the shadow test makes its spot light here too.
    const VisibleLightEntry* DirectionalLight(float red, int32_t type = 1, int32_t shadowType = 0)
    {
        LightRenderData* data = new LightRenderData(kMemRenderer);
        m_LightData.push_back(data);
        data->m_Type = type;
        data->m_Shadows.type = shadowType;
        data->UpdateDerivedData();
        // Set after UpdateDerivedData, so that the test's colour is the one that stays whatever
        // that call works out.
        data->m_GpuLight.color = Vector4f(red, 0.0f, 0.0f, 1.0f);
        VisibleLightEntry& entry = m_Entries.emplace_back();
        entry.lightData = data;
        entry.lightType = type;
        return &entry;
    }
    // The forward job's view of hand-made objects, items and light blocks.
    ForwardJobData ForwardData(const std::vector<RenderObjectData>& objects, const std::vector<ForwardPassItem>& items,
                               const void* blocks, const size_t* offsets) const
    {
        // The result borrows the vectors' storage, the blocks and the offsets, so they must
        // outlive the job and the vectors must not grow in between. The nodes are not filled in
        // here: RunForward or the test does it once they have all been added.
        ForwardJobData data;
        data.objects = objects.data();
        data.objectCount = int32_t(objects.size());
        data.items = items.data();
        data.lightBlocks = static_cast<const uint8_t*>(blocks);
        data.lightBlockOffsets = offsets;
        return data;
    }
    // Takes the node list at the last moment, as it may have grown since the data was made, and
    // installs the recording apply function before the job runs. A test that needs another apply
    // function has to call ForwardObjectsJob itself.
    void RunForward(ForwardRenderChunk& chunk, ForwardJobData& data)
    {
        data.nodes = Nodes();
        data.nodeCount = int32_t(m_Nodes.size());
        chunk.applyPass = &FakeApplyPass;
        ForwardObjectsJob(chunk, data);
    }
    // The node indices of each recorded draw, in draw order. A batch is one list with several
    // nodes: {{0, 1}, {2}} is two draws, the first of them merging nodes 0 and 1.
    std::vector<std::vector<int32_t>> Runs() const
    {
        std::vector<std::vector<int32_t>> runs;
        for (const DrawRecord& draw : Draws())
            runs.push_back(draw.nodes);
        return runs;
    }

    // Owned here and deleted in TearDown.
    std::vector<LightRenderData*> m_LightData;
    // A deque, because its emplace_back leaves references to earlier elements valid. Blocks keep
    // pointers to entries while more lights are added; a vector could move them.
    std::deque<VisibleLightEntry> m_Entries;
};

TEST_F(PerObjectPassJobTest, AnAddPassDrawsOncePerAdditionalLightScaledByItsFadeAndNeverBatches)
{
    Shader* shader = MakeShaderWithModes({kLightModeForwardAdd});
    MaterialSharedData& material = MakeMaterial(shader, 1);
    for (int i = 0; i < 3; ++i)
        AddNodeWith(material);
    TwoLightBlock blocks[3];
    // Zeroing gives the third block an additionalLightCount of 0, since the loop below fills just
    // the first two. That block is the case of an object without additional lights.
    std::memset(static_cast<void*>(blocks), 0, sizeof(blocks));
    for (int i = 0; i < 2; ++i)
    {
        blocks[i].header.additionalLightCount = 2;
        blocks[i].header.lastAdditionalLightWeight = 0.25f;
        blocks[i].lights[0] = DirectionalLight(2.0f);
        blocks[i].lights[1] = DirectionalLight(4.0f);
        blocks[i].fades[0] = 0.5f;
        blocks[i].fades[1] = 0.75f;
    }
    // Byte offsets into the blocks, one per object and not per item: the shadow test has six items
    // but still three offsets.
    const size_t offsets[3] = {0, sizeof(TwoLightBlock), 2 * sizeof(TwoLightBlock)};
    std::vector<RenderObjectData> objects = {Object(0, shader), Object(1, shader), Object(2, shader)};
    std::vector<ForwardPassItem> items;
    // An item names its pass and its object's index, and carries the light mode shifted into its
    // place in the flags.
    for (int32_t i = 0; i < 3; ++i)
        items.push_back({PassOf(shader), i, uint32_t(kLightModeForwardAdd) << kForwardItemLightModeShift});

    ForwardRenderChunk chunk;
    chunk.end = 3;
    chunk.queueAtStart = 2000;
    ForwardJobData data = ForwardData(objects, items, blocks, offsets);
    // Batching is on deliberately. The three nodes share a material, so the single-node runs
    // expected below show that the add pass itself prevents merging.
    data.dynamicBatching = true;
    RunForward(chunk, data);

    EXPECT_EQ(Runs(), (std::vector<std::vector<int32_t>>{{0}, {0}, {1}, {1}})) << "node 2 has no additional light";
    ASSERT_EQ(Draws().size(), 4u);
    // Draws come in pairs, one pair per node, so i is 0 for node 0 and 2 for node 1. The first
    // light gives 2 * 0.5 = 1.0, the second 4 * 0.75 * 0.25 = 0.75.
    for (size_t i = 0; i < 4; i += 2)
    {
        EXPECT_FALSE(Draws()[i].batched);
        EXPECT_FLOAT_EQ(Draws()[i].lightColor.x, 2.0f * 0.5f);
        EXPECT_FLOAT_EQ(Draws()[i + 1].lightColor.x, 4.0f * 0.75f * 0.25f) << "the last light also by its weight";
    }
}

// What a forward draw was set up with: the shadow keywords, the bound map
// and the world-to-shadow translation.
struct ShadowState
{
    bool depth = false;
    bool screen = false;
    TextureID map = 0;
    float worldToShadowX = 0.0f;
    // Exact float comparison is enough here, as the translations used, 0, 3 and 4, have exact
    // float values.
    bool operator==(const ShadowState& other) const
    {
        return depth == other.depth && screen == other.screen && map == other.map &&
               worldToShadowX == other.worldToShadowX;
    }
};
// Shared between the test and RecordShadowState, which is a plain function and can't capture
// anything. The list outlives a job run, so it must be cleared before each one.
std::vector<ShadowState>& ShadowStates()
{
    static std::vector<ShadowState> states;
    return states;
}
// Takes the place of the apply function and notes the state at the moment of the draw. Reading it
// after the job would show just what the last draw left behind.
int32_t RecordShadowState(MaterialSharedData&, ShadingContext& context, Shader*, ShaderPass*, bool, ShaderSubProgram**)
{
    ShadowState state;
    state.depth = context.keywords.IsEnabled(kKeywordShadowsDepth);
    state.screen = context.keywords.IsEnabled(kKeywordShadowsScreen);
    state.map = context.values.GetTextureId(FastPropertyName("_ShadowMapTexture").index);
    int32_t index = -1;
    // Row 0, column 3 holds the x translation, which differs per light. If the parameter isn't
    // found, the value stays 0.
    if (FindBuiltinMatrixParam("orvex_WorldToShadow0", index))
        state.worldToShadowX = GetGfxDevice().GetBuiltinParamValues().matrices[index].Get(0, 3);
    ShadowStates().push_back(state);
    return 1;
}

TEST_F(PerObjectPassJobTest, ReceiversDrawWithTheirLightsMapsAndShadowKeywordsAndOthersWithout)
{
    // The shadow constants go by property name.
    const bool ownNames = !HasShaderPropertyNameMap();
    // Creates the property name map only if none exists yet. The same flag decides at the end
    // whether to destroy it, so a map made by someone else is left alone.
    if (ownNames)
        FastPropertyName::StaticInitialize();
    Shader* shader = MakeShaderWithModes({kLightModeForwardBase, kLightModeForwardAdd});
    MaterialSharedData& material = MakeMaterial(shader, 1);
    // Node 0 does not receive; node 1 receives inside the receiver sphere,
    // node 2 outside it.
    for (int32_t i = 0; i < 3; ++i)
    {
        RenderNode& node = AddNodeWith(material);
        node.sceneRecord.SetReceiveShadows(i != 0);
        node.sceneRecord.worldBounds = AABB(Vector3f(i == 2 ? 100.0f : float(i), 0.0f, 0.0f), Vector3f(1, 1, 1));
    }
    const VisibleLightEntry* sun = DirectionalLight(1.0f, kLightDirectional, kShadowTypeHard);
    const VisibleLightEntry* spot = DirectionalLight(1.0f, kLightSpot, kShadowTypeHard);
    TwoLightBlock blocks[3];
    std::memset(static_cast<void*>(blocks), 0, sizeof(blocks));
    // All three objects get the same two lights, so differences between their draws come from the
    // nodes alone.
    for (TwoLightBlock& block : blocks)
    {
        block.header.mainLight = sun;
        block.header.additionalLightCount = 1;
        block.header.lastAdditionalLightWeight = 1.0f;
        block.lights[0] = spot;
        block.fades[0] = 1.0f;
    }
    const size_t offsets[3] = {0, sizeof(TwoLightBlock), 2 * sizeof(TwoLightBlock)};
    std::vector<RenderObjectData> objects = {Object(0, shader), Object(1, shader), Object(2, shader)};
    std::vector<ForwardPassItem> items;
    for (int32_t i = 0; i < 3; ++i)
    {
        // Two items per node, base pass then add pass, so draw 2 * n is node n under the sun and
        // draw 2 * n + 1 the same node under the spot light.
        items.push_back({PassOf(shader, 0), i, uint32_t(kLightModeForwardBase) << kForwardItemLightModeShift});
        items.push_back({PassOf(shader, 1), i, uint32_t(kLightModeForwardAdd) << kForwardItemLightModeShift});
    }

    RenderLoopContext loopContext;
    loopContext.shadowCullingInput.sphereValid = true;
    loopContext.shadowCullingInput.sphereRadius = 10.0f;
    // The radius and its square are separate fields and are both set by hand; change them
    // together.
    loopContext.shadowCullingInput.sphereRadiusSquared = 100.0f;
    ForwardShaderRenderLoop loop(loopContext);
    loop.flags = kForwardLoopNeedsShadowMaps;
    // The shadowed lights name the same entries as the blocks do. The texture IDs and translations
    // differ per light (77 and 3 for the sun, 88 and 4 for the spot), so a draw that got the wrong
    // light's shadows would show.
    loop.mainShadowLight = sun;
    loop.mainShadowedLight.light = sun;
    loop.mainShadowedLight.shadowMapTexture.textureID = 77;
    loop.mainShadowedLight.shadowMatrices.SetTranslate(Vector3f(3.0f, 0.0f, 0.0f));
    ForwardShadowedLight& local = loop.additionalShadowedLights.emplace_back();
    local.light = spot;
    local.shadowMapTexture.textureID = 88;
    local.shadowMatrices.SetTranslate(Vector3f(4.0f, 0.0f, 0.0f));

    ForwardRenderChunk chunk;
    chunk.end = int32_t(items.size());
    chunk.queueAtStart = 2000;
    ForwardJobData data = ForwardData(objects, items, blocks, offsets);
    data.shadowLoop = &loop;
    data.screenSpaceDirectionalShadows = true;
    data.nodes = Nodes();
    data.nodeCount = int32_t(m_Nodes.size());
    // The job is called directly because RunForward would replace this function with
    // FakeApplyPass.
    chunk.applyPass = &RecordShadowState;
    ShadowStates().clear();
    ForwardObjectsJob(chunk, data);

    // The directional light's map is its screen-space mask; the spot
    // light's a depth map. A non-receiver after a receiver has the keywords
    // off again (the map binding stays, unread).
    const ShadowState none{};
    const std::vector<ShadowState> expected = {none,
                                               none,
                                               {false, true, 77, 3.0f},
                                               {true, false, 88, 4.0f},
                                               {false, false, 88, 4.0f},
                                               {false, false, 88, 4.0f}};
    ASSERT_EQ(ShadowStates().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(ShadowStates()[i], expected[i]) << "draw " << i;
    EXPECT_FALSE(chunk.shadingContext.keywords.IsEnabled(kKeywordShadowsDepth));
    EXPECT_FALSE(chunk.shadingContext.keywords.IsEnabled(kKeywordShadowsScreen));

    // Without a map for its light a receiver draws unshadowed.
    loop.mainShadowedLight.shadowMapTexture.textureID = 0;
    // Covers two ways of having no map: the sun keeps its record but with texture 0, while the
    // spot light has no record at all.
    loop.additionalShadowedLights.clear();
    ForwardRenderChunk again;
    // Items 2 and 3 are the two passes of node 1, the one node that drew with shadows in the first
    // run.
    again.first = 2;
    again.end = 4;
    again.queueAtStart = 2000;
    again.applyPass = &RecordShadowState;
    ShadowStates().clear();
    ForwardObjectsJob(again, data);
    ASSERT_EQ(ShadowStates().size(), 2u);
    EXPECT_FALSE(ShadowStates()[0].screen || ShadowStates()[0].depth);
    EXPECT_FALSE(ShadowStates()[1].screen || ShadowStates()[1].depth);
    if (ownNames)
        FastPropertyName::StaticDestroy();
}

TEST_F(PerObjectPassJobTest, ExtraNodesAreDrawnBetweenQueuesOrAtTheEndOfTheirRange)
{
    struct Case
    {
        const char* what;
        std::vector<int16_t> queues;
        int32_t extraQueue;
        bool interleave;
        std::vector<std::vector<int32_t>> runs; // node 2 is the extra node
    };
    // The extra node goes ahead of an object of the same queue: with 2450 for both, the order is
    // 0, 2, 1. With no later object, the last chunk draws it at the end if its queue is below
    // queueRangeEnd, so 2450 is drawn and 2600 is not, the end being 2501. With interleaving off
    // it isn't drawn at all.
    const Case cases[] = {
        {"between 2000 and 2450", {2000, 2450}, 2450, true, {{0}, {2}, {1}}},
        {"after the last object", {2000, 2000}, 2450, true, {{0, 1}, {2}}},
        {"beyond the opaque range", {2000, 2000}, 2600, true, {{0, 1}}},
        {"interleaving off", {2000, 2450}, 2450, false, {{0}, {1}}},
    };
    for (const Case& c : cases)
    {
        // Each case starts with empty lists, so that its objects are nodes 0 and 1 again and the
        // extra node is 2.
        m_Nodes.clear();
        Draws().clear();
        Shader* shader = MakeShaderWithModes({kLightModeAlways});
        MaterialSharedData& material = MakeMaterial(shader, 1);
        AddNodeWith(material);
        AddNodeWith(material);
        RenderNode& extra = AddNode();
        extra.drawKind = kRenderNodeKindCustom;
        std::vector<RenderObjectData> objects = {Object(0, shader, c.queues[0]), Object(1, shader, c.queues[1])};
        std::vector<ForwardPassItem> items = {{PassOf(shader), 0, 0}, {PassOf(shader), 1, 0}};
        const int32_t extraQueues[1] = {c.extraQueue};

        ForwardRenderChunk chunk;
        chunk.end = 2;
        chunk.queueAtStart = 2000;
        chunk.queueRangeEnd = 2501;
        chunk.lastChunk = true;
        ForwardJobData data;
        data.objects = objects.data();
        data.objectCount = 2;
        data.items = items.data();
        // Extra nodes are a range of the same node list, here starting after the two ordinary
        // ones. extraNodeQueues runs parallel to that range, not to the whole list.
        data.extraNodeFirst = 2;
        data.extraNodeCount = 1;
        data.extraNodeQueues = extraQueues;
        data.disableQueueInterleave = !c.interleave;
        // Needed for the expected {0, 1}: the two objects of queue 2000 merge into one draw, and
        // the extra node still gets its own.
        data.dynamicBatching = true;
        RunForward(chunk, data);
        EXPECT_EQ(Runs(), c.runs) << c.what;
    }

    // A projector's node draws through its extra draw, with the job's own
    // shading context.
    m_Nodes.clear();
    Shader* shader = MakeShaderWithModes({kLightModeAlways});
    AddNodeWith(MakeMaterial(shader, 1));
    RenderNode& projector = AddNode();
    // Static, so that the lambda can write to them without a capture.
    static const ShadingContext* s_DrawnWith = nullptr;
    static int32_t s_DrawnIndex = -1;
    s_DrawnWith = nullptr;
    projector.extraDraw = [](const RenderNode*, int32_t index, ShadingContext& context)
    {
        s_DrawnWith = &context;
        s_DrawnIndex = index;
    };
    std::vector<RenderObjectData> objects = {Object(0, shader, 2000)};
    std::vector<ForwardPassItem> items = {{PassOf(shader), 0, 0}};
    const int32_t extraQueues[1] = {2000};
    ForwardRenderChunk chunk;
    chunk.end = 1;
    chunk.queueAtStart = 2000;
    chunk.queueRangeEnd = 2501;
    chunk.lastChunk = true;
    ForwardJobData data;
    data.objects = objects.data();
    data.objectCount = 1;
    data.items = items.data();
    data.extraNodeFirst = 1;
    data.extraNodeCount = 1;
    data.extraNodeQueues = extraQueues;
    RunForward(chunk, data);
    EXPECT_EQ(s_DrawnWith, &chunk.shadingContext);
    // The index handed to the extra draw is the one in the node list, 1, and not the position
    // among the extra nodes, which would be 0.
    EXPECT_EQ(s_DrawnIndex, 1);
}

// Neither the sign nor the amount of a fade matters in this pass: 0.3 and -0.6 both give (1,
// 0.9375), where 0.9375 is 15/16. A node with no fade gets (0, 0).
TEST_F(PerObjectPassJobTest, MotionVectorsDrawAnyFadingNodeAtTheFullFadeStep)
{
    Shader* shader = MakeShaderWithModes({kLightModeMotionVectors});
    MaterialSharedData& material = MakeMaterial(shader, 1);
    const float fades[] = {0.3f, -0.6f, 0.0f};
    std::vector<PerObjectPassEntry> entries;
    for (float fade : fades)
    {
        AddNodeWith(material, fade);
        PerObjectPassEntry& entry = entries.emplace_back();
        // The entry has already been added, so its index is the size less one, which matches the
        // node added just before it.
        entry.nodeIndex = int32_t(entries.size() - 1);
        entry.shader = shader;
        entry.pass = PassOf(shader);
    }
    // An entry naming a node that does not exist draws nothing.
    entries.emplace_back().nodeIndex = 99;
    PassJobRecord job;
    // Counts the entry with index 99 as well, so the job does reach it and has to reject it
    // against nodeCount.
    job.end = int32_t(entries.size());
    job.applyPass = &FakeApplyPass;
    MotionVectorsJobData data;
    data.nodes = Nodes();
    data.nodeCount = int32_t(m_Nodes.size());
    data.entries = entries.data();
    MotionVectorsJob(job, data);
    ASSERT_EQ(Draws().size(), 3u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(Draws()[i].lodFade.x, 1.0f) << i;
        EXPECT_EQ(Draws()[i].lodFade.y, 0.9375f) << i;
    }
    EXPECT_EQ(Draws()[2].lodFade.x, 0.0f);
    EXPECT_EQ(Draws()[2].lodFade.y, 0.0f);
    // The last valid node doesn't fade, so the keyword that the fading ones may need must not be
    // left on after the job.
    EXPECT_FALSE(job.shadingContext.keywords.IsEnabled(kKeywordLodFadeCrossfade));
}

TEST_F(PerObjectPassJobTest, GBufferStencilBitsFollowLightmapsProbesShadowDistanceAndLayer)
{
    struct Case
    {
        bool lightmap, probes, inShadowDistance;
        int32_t layerBit;
        uint32_t bits;
    };
    // The bits add up: 0x80 is in every result, 0x40 joins when there are neither lightmaps nor
    // probes, 0x20 when the object is outside the shadow distance, and 1 << layerBit for a layer
    // bit in range. So {false, false, false, 0} is 0x80 + 0x40 + 0x20 + 0x01 = 0xE1. Layer bits -1
    // and 9 add nothing.
    const Case cases[] = {
        {false, false, true, -1, 0xC0}, {true, false, true, -1, 0x80}, {false, true, true, -1, 0x80},
        {true, false, false, -1, 0xA0}, {true, true, true, 2, 0x84},   {false, false, false, 0, 0xE1},
        {true, false, true, 9, 0x80},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetGBufferStencilBits(c.lightmap, c.probes, c.inShadowDistance, c.layerBit), c.bits)
            << c.lightmap << c.probes << c.inShadowDistance << " layer bit " << c.layerBit;

    // Through the job: the reference of each draw's stencil state.
    Shader* shader = MakeShaderWithModes({kLightModeDeferred, kLightModeForwardBase});
    MaterialSharedData& material = MakeMaterial(shader, 1);
    AddNodeWith(material).layer = 3;
    RenderNode& lightmapped = AddNodeWith(material);
    lightmapped.sceneRecord.lightmapIndex = 0;
    lightmapped.layer = 5;
    AddNodeWith(material).layer = 3;
    std::vector<RenderObjectData> objects = {Object(0, shader), Object(1, shader), Object(2, shader)};
    // Parallel to the objects. Object 0 has no flag and so counts as outside the shadow distance;
    // object 2 is marked as also drawn forward.
    const uint8_t flags[3] = {0, kDeferredObjectInShadowDistance, kDeferredObjectAlsoForward};
    int8_t layerBits[32];
    // Filling by bytes works because the elements are one byte wide: each becomes -1, meaning no
    // stencil bit for that layer.
    std::memset(layerBits, -1, sizeof(layerBits));
    // Layer 3 maps to bit 1, so node 0 gets 0x80 + 0x40 + 0x20 + 0x02 = 0xE2, or 226. Node 1 is
    // lightmapped, within the shadow distance and on the unmapped layer 5, which leaves 0x80, or
    // 128.
    layerBits[3] = 1;
    PassJobRecord job;
    job.end = 3;
    job.applyPass = &FakeApplyPass;
    DeferredGBufferJobData data;
    data.nodes = Nodes();
    data.nodeCount = int32_t(m_Nodes.size());
    data.objects = objects.data();
    data.objectCount = 3;
    data.objectFlags = flags;
    data.layerStencilBits = layerBits;
    // Drops whatever the setup logged, so that the stencil states found below come from the job.
    m_Device.log.clear();
    DeferredGBufferJob(job, data);
    std::vector<std::string> stencils;
    for (const std::string& line : m_Device.log)
        if (line.rfind("SetStencilState", 0) == 0)
            stencils.push_back(line);
    EXPECT_EQ(stencils, (std::vector<std::string>{"SetStencilState(enabled=-1, ref=226)",
                                                  "SetStencilState(enabled=-1, ref=128)"}))
        << "0xE2, then 0x80; the object also drawn forward is left out";
    EXPECT_EQ(Passes(), (std::vector<std::string>{"1:mode10", "1:mode10"})) << "only deferred passes";
}

TEST_F(PerObjectPassJobTest, AStaticBatchedNodeDrawsItsEntrySubmeshClampedAndOffset)
{
    struct Case
    {
        uint16_t first, count;
        int32_t subMesh, drawn;
    };
    // The submesh drawn is first + min(subMesh, count - 1). With first 5 and count 3, asking for 7
    // gives 5 + 2 = 7 and asking for 1 gives 6. A count of 0 means the node isn't statically
    // batched, and the submesh stays as asked: 4 gives 4.
    const Case cases[] = {{5, 3, 7, 7}, {5, 3, 1, 6}, {0, 0, 4, 4}, {2, 1, 0, 2}};
    Shader* shader = MakeShaderWithModes({kLightModeAlways, kLightModeAlways});
    MaterialSharedData& material = MakeMaterial(shader, 1);
    std::vector<PerObjectPassEntry> entries;
    for (const Case& c : cases)
    {
        RenderNode& node = AddNodeWith(material);
        node.sceneRecord.staticBatchFirstSubMesh = c.first;
        node.sceneRecord.staticBatchSubMeshCount = c.count;
        // Checks the helper on its own first; the draws at the end check that the job uses it.
        EXPECT_EQ(GetStaticBatchSubMesh(node, c.subMesh), c.drawn);
        PerObjectPassEntry& entry = entries.emplace_back();
        entry.nodeIndex = int32_t(entries.size() - 1);
        entry.shader = shader;
        entry.subMesh = c.subMesh;
    }
    // A material slot the node does not have draws nothing.
    entries.emplace_back().materialIndex = 4;
    entries.back().shader = shader;
    PassJobRecord job;
    job.end = int32_t(entries.size());
    job.applyPass = &FakeApplyPass;
    ReplacementPassJobData data;
    data.nodes = Nodes();
    data.nodeCount = int32_t(m_Nodes.size());
    data.entries = entries.data();
    ReplacementPassJob(job, data);
    // Four cases with two passes each make 8 draws. The entry with the absent material slot lies
    // within job.end but adds none.
    ASSERT_EQ(Draws().size(), 2 * std::size(cases)) << "every pass of the sub-shader";
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Draws()[2 * i].subMesh, cases[i].drawn) << i;
}
} // namespace
