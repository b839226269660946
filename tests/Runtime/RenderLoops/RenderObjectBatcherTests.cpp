// The render object batcher and its value trackers on hand-made nodes: which
// consecutive nodes join one run, when a pass is applied again, and which
// built-in values each draw sees (fade steps and keywords, lightmap
// scale-offsets, transform sign, probe blocks), with a pass that cannot draw
// dropping nodes until the next one that can.

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>

#include "Runtime/Lighting/ForwardLightsBlock.h"
#include "tests/Runtime/RenderLoops/BatcherTestSupport.h"

namespace
{
using namespace batchertest;

// A pass reaches the batcher in one of two ways: through Entry, which first asks BeginEntry
// whether the key changed, or by a direct SetupPass with no such question in front. Nodes that may
// batch then wait in the batcher until a changed pass or tracked value, or an explicit Flush,
// draws them as one run.
class RenderObjectBatcherTest : public BatcherFixture
{
protected:
    // Init receives the node list, so each test adds its nodes first and creates its value
    // trackers after this call.
    void Begin(bool dynamicBatching = true)
    {
        m_Batcher.applyPass = &FakeApplyPass;
        m_Batcher.Init(Nodes(), dynamicBatching, false);
    }
    // One forward-like entry: pass state, value trackers, then the node.
    void Entry(int32_t nodeIndex, MaterialSharedData& material, Shader* shader, const ForwardLightsBlock* lights,
               LodFadeTracker& fade)
    {
        // The order of the steps matters. BeginEntry and the tracker draw the waiting nodes when
        // something changes, so both must run before AddNode; a node added earlier would be drawn
        // with the state of the entry before it.
        const RenderNode& node = Nodes()[nodeIndex];
        PassStateKey key;
        key.material = &material;
        key.shader = shader;
        key.pass = PassOf(shader);
        key.keyWord = MakePassKeyWord(0, node, false);
        key.lights = lights;
        // BeginEntry answers true when the key differs from the last one in a way that needs the
        // pass applied again. With an equal key SetupPass is skipped and the node can join the
        // waiting run.
        if (m_Batcher.BeginEntry(m_Context, key, node))
            m_Batcher.SetupPass(m_Context, material, shader, PassOf(shader), GetNodeBatchFlags(node), false);
        fade.Set(node.userWord);
        m_Batcher.AddNode(nodeIndex, 0);
    }
    // Gives one inner list of node indices for each recorded draw, in draw order. Nodes still
    // waiting in the batcher are not in it, so tests with batched nodes call Flush first.
    std::vector<std::vector<int32_t>> Runs() const
    {
        std::vector<std::vector<int32_t>> runs;
        for (const DrawRecord& draw : Draws())
            runs.push_back(draw.nodes);
        return runs;
    }

    RenderObjectBatcher m_Batcher;
};

// A light block with one additional light.
struct OneLightBlock
{
    // The arrays follow the header directly because GetLights() finds the light pointers behind
    // the header rather than through a stored pointer. A member placed in between would break
    // that.
    ForwardLightsBlock header;
    const VisibleLightEntry* lights[1];
    float fades[1];
};

OneLightBlock MakeBlock(const VisibleLightEntry* light, float fade)
{
    OneLightBlock block;
    // Zeroing the whole block gives the header fields that are not set below the same value in
    // each block, so two blocks differ only in the light and the fade passed in.
    std::memset(static_cast<void*>(&block), 0, sizeof(block));
    block.header.additionalLightCount = 1;
    block.header.lastAdditionalLightWeight = 1.0f;
    block.lights[0] = light;
    block.fades[0] = fade;
    return block;
}

TEST_F(RenderObjectBatcherTest, EqualLightBlocksShareARunAndAFadeBeyondTheToleranceSplitsIt)
{
    Shader* shader = MakeShader();
    MaterialSharedData& material = MakeMaterial(shader, 1);
    for (int i = 0; i < 4; ++i)
        AddNode();
    // This is only an address with no light entry behind it. It works because the comparison looks
    // at the pointer value and does not read the light.
    const VisibleLightEntry* light = reinterpret_cast<const VisibleLightEntry*>(0x1000);
    const OneLightBlock a = MakeBlock(light, 0.5f);
    // Floats just above 0.5 are about 6e-8 apart, so this fade is a different number, roughly
    // eight steps up, and still counts as equal. The 1e-4 below lies beyond the tolerance.
    const OneLightBlock same = MakeBlock(light, 0.5f + 5e-7f);
    const OneLightBlock other = MakeBlock(light, 0.5f + 1e-4f);
    // Checks that the hand-made layout matches what the header expects; otherwise the comparisons
    // below would read the wrong memory.
    ASSERT_EQ(reinterpret_cast<const void*>(a.header.GetLights()), static_cast<const void*>(a.lights));
    EXPECT_TRUE(ForwardLightsBlocksEqual(a.header, same.header));
    EXPECT_FALSE(ForwardLightsBlocksEqual(a.header, other.header));

    Begin();
    LodFadeTracker fade(m_Batcher);
    Entry(0, material, shader, &a.header, fade);
    Entry(1, material, shader, &same.header, fade);
    Entry(2, material, shader, &other.header, fade);
    Entry(3, material, shader, &other.header, fade);
    m_Batcher.Flush();
    // Node 1 has its own block at another address but with equal content, so it joins node 0. Node
    // 2 changes the fade and starts a run, and node 3 repeats that block, which leaves two runs
    // and two applied passes.
    EXPECT_EQ(Runs(), (std::vector<std::vector<int32_t>>{{0, 1}, {2, 3}}));
    EXPECT_EQ(Passes().size(), 2u) << "the pass is applied again only on a change";
}

TEST_F(RenderObjectBatcherTest, FadeStepsDecideWhetherTheFadeIsPushedAgain)
{
    struct Case
    {
        float first, second;
        bool pushed;
    };
    // A positive fade is compared by sixteenths: 0.50 and 0.51 are 8 and 8.16 sixteenths and share
    // a step, while 0.57 is 9.12. A negative fade is compared by value with a small tolerance, so
    // -0.30 to -0.31 is pushed. A change of sign is pushed as well.
    const Case cases[] = {
        {0.50f, 0.51f, false}, {0.50f, 0.57f, true}, {-0.30f, -0.3000005f, false}, {-0.30f, -0.31f, true},
        {0.0f, 0.0f, false},   {0.0f, -0.2f, true},  {0.2f, -0.2f, true},          {0.99f, 1.0f, true},
    };
    Shader* shader = MakeShader();
    MaterialSharedData& material = MakeMaterial(shader, 1);
    AddNode();
    Begin();
    m_Batcher.SetupPass(m_Context, material, shader, PassOf(shader), kNodeBatchDynamic, false);
    for (const Case& c : cases)
    {
        LodFadeTracker fade(m_Batcher);
        fade.Set(c.first);
        const Vector4f before = Builtin("orvex_LODFade");
        // The waiting node makes a push visible: a pushed fade has to draw it first, which brings
        // the pending count to 0. Without a node the count would be 0 in either case.
        m_Batcher.AddNode(0, 0);
        fade.Set(c.second);
        EXPECT_EQ(m_Batcher.GetPendingCount() == 0, c.pushed) << c.first << " -> " << c.second;
        m_Batcher.Flush();
        const Vector4f after = Builtin("orvex_LODFade");
        // Only the cases without a push compare y, because a pushed fade may land on the same
        // step: -0.30 and -0.31 are 4.8 and 4.96 sixteenths.
        if (!c.pushed)
        {
            EXPECT_EQ(after.y, before.y) << c.first << " -> " << c.second;
        }
    }
    LodFadeTracker fade(m_Batcher);
    fade.Set(0.57f);
    EXPECT_FLOAT_EQ(Builtin("orvex_LODFade").x, 0.57f);
    // x carries the fade as given and y the step below it: 0.57 * 16 = 9.12, which gives 9/16.
    EXPECT_FLOAT_EQ(Builtin("orvex_LODFade").y, 9.0f / 16.0f);
    fade.Set(-1.0f);
    EXPECT_FLOAT_EQ(Builtin("orvex_LODFade").y, 15.0f / 16.0f) << "the step stops at 15/16";
}

TEST_F(RenderObjectBatcherTest, TheFadeSignSwitchesTheFadeKeywords)
{
    struct Case
    {
        float fade;
        bool percentage, crossfade;
    };
    // Negative fades turn on the percentage keyword, positive ones the crossfade keyword, and zero
    // neither. Negative zero has its sign bit set but compares equal to zero, so it must enable
    // nothing.
    for (const Case& c :
         {Case{-0.25f, true, false}, Case{0.25f, false, true}, Case{0.0f, false, false}, Case{-0.0f, false, false}})
    {
        SetLODFadeForEntry(m_Context, c.fade);
        EXPECT_EQ(m_Context.keywords.IsEnabled(kKeywordLodFadePercentage), c.percentage) << c.fade;
        EXPECT_EQ(m_Context.keywords.IsEnabled(kKeywordLodFadeCrossfade), c.crossfade) << c.fade;
        EXPECT_FLOAT_EQ(Builtin("orvex_LODFade").x, std::fabs(c.fade));
    }
    // The pass state change switches them by the key's sign class.
    Shader* shader = MakeShader();
    MaterialSharedData& material = MakeMaterial(shader, 1);
    AddNode(-0.5f);
    AddNode(0.5f);
    Begin();
    LodFadeTracker fade(m_Batcher);
    // The two entries share material, shader and lights, so only the fade stored in the nodes can
    // make their keys differ. The keywords are checked after each entry, without a Flush.
    Entry(0, material, shader, nullptr, fade);
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kKeywordLodFadePercentage));
    Entry(1, material, shader, nullptr, fade);
    EXPECT_FALSE(m_Context.keywords.IsEnabled(kKeywordLodFadePercentage));
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kKeywordLodFadeCrossfade));
}

TEST_F(RenderObjectBatcherTest, BatchingDisabledWhileFadingBatchesOnlyNodesAtZeroFade)
{
    struct Case
    {
        int32_t mode;
        std::vector<std::vector<int32_t>> runs;
    };
    // Nodes 0 and 1 have fade 0, nodes 2 and 3 have 0.5. Mode 0 batches both pairs, mode 1 batches
    // nothing, and mode 2 batches the pair at zero but draws the fading nodes singly.
    const Case cases[] = {
        {0, {{0, 1}, {2, 3}}},
        {1, {{0}, {1}, {2}, {3}}},
        {2, {{0, 1}, {2}, {3}}},
    };
    for (const Case& c : cases)
    {
        // The fixture keeps nodes and draws between rounds, so both are emptied to let the indices
        // start at 0 again and Runs() show this mode alone.
        m_Nodes.clear();
        Draws().clear();
        Shader* shader = MakeShader(c.mode);
        MaterialSharedData& material = MakeMaterial(shader, 1);
        AddNode(0.0f);
        AddNode(0.0f);
        AddNode(0.5f);
        AddNode(0.5f);
        Begin();
        LodFadeTracker fade(m_Batcher);
        for (int32_t i = 0; i < 4; ++i)
            Entry(i, material, shader, nullptr, fade);
        m_Batcher.Flush();
        EXPECT_EQ(Runs(), c.runs) << "mode " << c.mode;
    }
}

TEST_F(RenderObjectBatcherTest, AStaticBatchedNodeDrawsWithTheDefaultLightmapScaleOffset)
{
    struct Case
    {
        uint16_t staticIndex, realtimeIndex, staticBatchCount;
        Vector4f expected;
    };
    const Vector4f own(0.5f, 0.25f, 0.125f, 0.0625f);
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    // A node keeps its own scale-offset when it has a static or a realtime lightmap index and is
    // not statically batched. Index 2 with four batched submeshes gives the identity, and so do
    // 0xFFFE and 0xFFFF, which count as no lightmap here.
    const Case cases[] = {
        {0, 0xFFFF, 0, own},           {0xFFFF, 3, 0, own},           {2, 0xFFFF, 4, identity},
        {0xFFFE, 0xFFFF, 0, identity}, {0xFFFF, 0xFFFF, 0, identity},
    };
    Shader* shader = MakeShader();
    MaterialSharedData& material = MakeMaterial(shader, 1);
    for (const Case& c : cases)
    {
        RenderNode& node = AddNode();
        node.sceneRecord.lightmapIndex = c.staticIndex;
        node.sceneRecord.realtimeLightmapIndex = c.realtimeIndex;
        node.sceneRecord.staticBatchSubMeshCount = c.staticBatchCount;
        node.sceneRecord.lightmapScaleOffset = own;
        // With batching off for the node, and flags 0 for the pass below, each AddNode draws at
        // once. That makes draw i belong to case i and lets the draws be counted without a Flush.
        node.nodeFlags = kRenderNodeNoDynamicBatching;
    }
    Begin();
    LightmapSTTracker lightmaps(m_Batcher);
    m_Batcher.SetupPass(m_Context, material, shader, PassOf(shader), 0, false);
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i)
    {
        lightmaps.Apply(Nodes()[i]);
        m_Batcher.AddNode(i, 0);
    }
    ASSERT_EQ(Draws().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Vector4f& st = Draws()[i].lightmapST;
        EXPECT_TRUE(st.x == cases[i].expected.x && st.y == cases[i].expected.y && st.z == cases[i].expected.z &&
                    st.w == cases[i].expected.w)
            << "case " << i << ": " << st.x << " " << st.y << " " << st.z << " " << st.w;
    }
}

TEST_F(RenderObjectBatcherTest, ANegativelyScaledNodeBreaksTheRunAndDrawsWithMinusOne)
{
    Shader* shader = MakeShader();
    MaterialSharedData& material = MakeMaterial(shader, 1);
    AddNode();
    AddNode();
    // Transform type 4 is the one that draws with -1 in transformW; the nodes left at their
    // default type draw with 1.
    AddNode().sceneRecord.transformType = 4;
    AddNode().sceneRecord.transformType = 4;
    AddNode();
    Begin();
    LodFadeTracker fade(m_Batcher);
    for (int32_t i = 0; i < 5; ++i)
        Entry(i, material, shader, nullptr, fade);
    m_Batcher.Flush();
    // Node 4 has the same sign as nodes 0 and 1 but does not rejoin them, since only consecutive
    // nodes share a run.
    ASSERT_EQ(Runs(), (std::vector<std::vector<int32_t>>{{0, 1}, {2, 3}, {4}}));
    EXPECT_EQ(Draws()[0].transformW, 1.0f);
    EXPECT_EQ(Draws()[1].transformW, -1.0f);
    EXPECT_EQ(Draws()[2].transformW, 1.0f);
}

TEST_F(RenderObjectBatcherTest, APassThatCannotDrawDropsNodesUntilTheNextPassThatCan)
{
    Shader* shader = MakeShader(0, {"A", "B"});
    MaterialSharedData& first = MakeMaterial(shader, 1);
    MaterialSharedData& second = MakeMaterial(shader, 2);
    for (int i = 0; i < 4; ++i)
        AddNode();
    Begin();
    // The result is set before SetupPass because that call applies the pass. At -1 the nodes added
    // afterwards are dropped, not kept: the later run is {2, 3} and not {0, 1, 2, 3}.
    PassResult() = -1;
    m_Batcher.SetupPass(m_Context, first, shader, PassOf(shader, 0), kNodeBatchDynamic, false);
    m_Batcher.AddNode(0, 0);
    m_Batcher.AddNode(1, 0);
    m_Batcher.Flush();
    EXPECT_TRUE(Draws().empty());
    PassResult() = 1;
    m_Batcher.SetupPass(m_Context, second, shader, PassOf(shader, 1), kNodeBatchDynamic, false);
    m_Batcher.AddNode(2, 0);
    m_Batcher.AddNode(3, 0);
    m_Batcher.Flush();
    EXPECT_EQ(Runs(), (std::vector<std::vector<int32_t>>{{2, 3}}));
    // A pass without batching (bit 0 of its result clear) draws one by one.
    Draws().clear();
    PassResult() = 2;
    m_Batcher.SetupPass(m_Context, second, shader, PassOf(shader, 1), kNodeBatchDynamic, false);
    m_Batcher.AddNode(2, 0);
    m_Batcher.AddNode(3, 0);
    m_Batcher.Flush();
    EXPECT_EQ(Runs(), (std::vector<std::vector<int32_t>>{{2}, {3}}));
    EXPECT_FALSE(Draws()[0].batched);
}

TEST_F(RenderObjectBatcherTest, ProbeTrackersPushOnlyChangedBlocksAndFlushFirst)
{
    Shader* shader = MakeShader();
    MaterialSharedData& material = MakeMaterial(shader, 1);
    AddNode();
    Begin();
    m_Batcher.SetupPass(m_Context, material, shader, PassOf(shader), kNodeBatchDynamic, false);

    ReflectionProbeBlock block;
    ClearReflectionProbeBlock(block);
    ReflectionProbeTracker reflections(m_Batcher, block);
    ProbeVolumeRecord volume = ProbeVolumeRecord::MakeDefault();
    // The box is given as centre and extent, so its size is twice the extent: (4, 8, 1), with the
    // inverse (0.25, 0.125, 1). Its lowest y is 2 - 4 = -2.
    volume.samplingBox = AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(2.0f, 4.0f, 0.5f));
    volume.texelWidth = 0.25f;
    volume.localSpace = true;
    const ProbeVolumeRecord fallback = ProbeVolumeRecord::MakeDefault();
    // With one record, index 0 is the only valid volume. The tracker starts on the fallback, which
    // the two checks below read back before anything has been applied.
    ProbeVolumeTracker volumes(m_Batcher, &volume, 1, fallback);
    EXPECT_EQ(Builtin("orvex_ProbeVolumeParams").x, 0.0f);
    EXPECT_EQ(Builtin("orvex_ProbeVolumeSizeInv").x, 1.0f);

    struct Step
    {
        const char* what;
        std::function<void()> apply;
        bool flushes;
    };
    AmbientSHTracker sh(m_Batcher);
    ProbeOcclusionTracker occlusion(m_Batcher);
    SphericalHarmonicsL2 ambient;
    ambient.sh[0] = 0.5f;
    LightProbeSampler sampler;
    ReflectionProbeBlock moved = block;
    moved.probes[0].boxCenter = Vector3f(4.0f, 0.0f, 0.0f);
    moved.probes[0].boxExtent = Vector3f(1.0f, 1.0f, 1.0f);
    moved.blend = 0.75f;
    // The steps build on each other, so their order matters. The repeated SH needs the one before
    // it, index 7 flushes only because volume 0 was active, and occlusion without probe data
    // changes nothing because the step before already set (1, 1, 1, 1).
    const Step steps[] = {
        {"same reflection block", [&] { reflections.Apply(block); }, false},
        {"moved reflection block", [&] { reflections.Apply(moved); }, true},
        {"same proxy volume (none)", [&] { volumes.Apply(-1); }, false},
        {"proxy volume 0", [&] { volumes.Apply(0); }, true},
        {"proxy volume beyond the records", [&] { volumes.Apply(7); }, true},
        {"zero SH", [&] { sh.Apply(sh.GetZero()); }, false},
        {"ambient SH", [&] { sh.Apply(ambient); }, true},
        {"the same ambient SH", [&] { sh.Apply(ambient); }, false},
        {"occlusion off: (1, 1, 1, 1)", [&] { occlusion.Apply(sampler, Nodes()[0], false); }, true},
        {"occlusion without probe data", [&] { occlusion.Apply(sampler, Nodes()[0], true); }, false},
    };
    for (const Step& step : steps)
    {
        // Each step starts with exactly one waiting node, so a count of 0 after it means the step
        // flushed. The Flush below clears the node again when the step did not.
        m_Batcher.AddNode(0, 0);
        step.apply();
        EXPECT_EQ(m_Batcher.GetPendingCount() == 0, step.flushes) << step.what;
        m_Batcher.Flush();
        if (std::string(step.what) == "moved reflection block")
        {
            // The moved box has centre 4 and extent 1 on x, so it runs from 3 to 5. The blend of
            // 0.75 travels in w of the first probe's minimum.
            EXPECT_EQ(Builtin("orvex_SpecCube0_BoxMin").x, 3.0f);
            EXPECT_EQ(Builtin("orvex_SpecCube0_BoxMin").w, 0.75f);
            EXPECT_EQ(Builtin("orvex_SpecCube0_BoxMax").x, 5.0f);
            EXPECT_EQ(Builtin("orvex_SpecCube1_BoxMin").w, 1.0f);
        }
        if (std::string(step.what) == "proxy volume 0")
        {
            const Vector4f sizeInv = Builtin("orvex_ProbeVolumeSizeInv");
            EXPECT_EQ(sizeInv.x, 0.25f);
            EXPECT_EQ(sizeInv.y, 0.125f);
            EXPECT_EQ(sizeInv.z, 1.0f);
            EXPECT_EQ(Builtin("orvex_ProbeVolumeMin").y, -2.0f);
            // x says that a volume is active, y that it works in local space, and z carries the
            // texel width.
            const Vector4f params = Builtin("orvex_ProbeVolumeParams");
            EXPECT_EQ(params.x, 1.0f);
            EXPECT_EQ(params.y, 1.0f);
            EXPECT_EQ(params.z, 0.25f);
        }
    }
    EXPECT_EQ(Builtin("orvex_ProbeVolumeParams").x, 0.0f) << "an index beyond the records is no volume";
    EXPECT_EQ(Builtin("orvex_ProbesOcclusion").w, 1.0f);
    EXPECT_NE(Builtin("orvex_SHAr").w, 0.0f) << "the ambient term reaches the SH vectors";
}
} // namespace
