// A render node's lighting inputs: the lightmap, shadow-mask and mixed-
// lighting keywords with their textures (out-of-range indices bind nothing),
// the light-probe test, the reflection probe weights and the two-probe
// selection with its blocks compared bytewise.

#include <cstring>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Lighting/ReflectionProbeWeights.h"
#include "Runtime/Lighting/RenderNodeLighting.h"
#include "Runtime/Renderers/LightmapData.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "tests/Runtime/Lighting/LightingInputsFixture.h"

namespace
{
// The second argument is the half size: an extent of (1, 1, 1) around the origin spans -1..1 on
// each axis, a volume of 8.
AABB Box(const Vector3f& center, const Vector3f& extent)
{
    return AABB(center, extent);
}

class RenderNodeLightingTest : public LightingInputsFixture
{
protected:
    void SetUp() override
    {
        LightingInputsFixture::SetUp();
        m_Data = CreateSharedLightmapData();
        // The ids encode the entry: index 2 gives colour 102 and direction 202, always 100 apart.
        // Only entry 1 has a shadow mask, 300.
        for (int32_t i = 0; i < 3; ++i)
            m_Data->lightmaps.push_back(LightmapDataEntry{100 + i, 200 + i, i == 1 ? 300 : 0});
        m_Data->realtimeLightmaps.push_back(LightmapDataEntry{400, 500, 0});
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, the lightmap data before the base fixture.
        ReleaseLightmapData(m_Data);
        LightingInputsFixture::TearDown();
    }
    bool On(int32_t keyword) const { return m_Context.keywords.IsEnabled(keyword); }

    SharedLightmapData* m_Data = nullptr;
    ShadingContext m_Context;
};

// Each row gives the two indices and the mode, then the expected keywords and texture ids. The
// directional keyword needs mode 1 and at least one index other than 0xFFFF. The two lightmap
// keywords need their own index to be below 0xFFFE.
TEST_F(RenderNodeLightingTest, LightmapKeywordsAndTexturesFollowTheIndices)
{
    struct Case
    {
        uint16_t staticIndex, realtimeIndex;
        int32_t mode;
        bool directional, lightmap, dynamic;
        // The expected ids tell two cases apart: -1 (7 for the dynamic direction) means the call
        // left the texture alone, 0 means it wrote "no texture".
        TextureID color, dynamicColor, dynamicDirection;
    };
    const Case cases[] = {
        // The reserved value counts for the directional keyword only.
        {0xFFFE, 0xFFFF, 1, true, false, false, -1, -1, 7},
        {0xFFFE, 0xFFFF, 0, false, false, false, -1, -1, 7},
        {0xFFFF, 0xFFFE, 1, true, false, false, -1, -1, 7},
        {0xFFFF, 0xFFFF, 1, false, false, false, -1, -1, 7},
        {2, 0xFFFF, 1, true, true, false, 102, -1, 7},
        // Beyond the three lightmaps: on, but no textures.
        {5, 0xFFFF, 1, true, true, false, 0, -1, 7},
        {0xFFFF, 0, 1, true, false, true, -1, 400, 500},
        {0xFFFF, 0, 0, false, false, true, -1, 400, 7},
        {0xFFFF, 9, 1, true, false, true, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.staticIndex << " / " << c.realtimeIndex << " mode " << c.mode);
        m_Data->lightmapsMode = c.mode;
        // Both keywords start enabled, so a row that expects them off shows that the call disables
        // them and does not merely leave them.
        m_Context.keywords.Enable(kKeywordLightmapOn);
        m_Context.keywords.Enable(kKeywordDynamicLightmapOn);
        // The rows share these built-in textures, so each row starts from marker values that no
        // lightmap uses. In mode 0 with realtime index 0, the colour becomes 400 while the
        // direction keeps its 7.
        BuiltinTexture("orvex_Lightmap").textureId = -1;
        BuiltinTexture("orvex_DynamicLightmap").textureId = -1;
        BuiltinTexture("orvex_DynamicDirectionality").textureId = 7;
        BuiltinTexture("orvex_LightmapInd").textureId = -1;
        SetupLightmapsForNode(m_Data, c.staticIndex, c.realtimeIndex, m_Context);
        EXPECT_EQ(On(kKeywordDirLightmapCombined), c.directional);
        EXPECT_EQ(On(kKeywordLightmapOn), c.lightmap);
        EXPECT_EQ(On(kKeywordDynamicLightmapOn), c.dynamic);
        EXPECT_EQ(BuiltinTexture("orvex_Lightmap").textureId, c.color);
        if (c.lightmap)
        {
            // The direction texture follows the colour: 102 gives 202, and an index beyond the
            // list gives 0 for both.
            EXPECT_EQ(BuiltinTexture("orvex_LightmapInd").textureId, c.color == 0 ? 0 : c.color + 100);
            // The dimension is set even when the index is out of range and the id is 0.
            EXPECT_EQ(BuiltinTexture("orvex_Lightmap").dimension, 2);
        }
        EXPECT_EQ(BuiltinTexture("orvex_DynamicLightmap").textureId, c.dynamicColor);
        EXPECT_EQ(BuiltinTexture("orvex_DynamicDirectionality").textureId, c.dynamicDirection);
    }
}

// With no data the indices 3 and 4 still turn their keywords on, since those depend on the index
// alone. The directional keyword stays off, as there is no mode to read.
TEST_F(RenderNodeLightingTest, LightmapsWithoutDataBindNothing)
{
    SetupLightmapsForNode(nullptr, 3, 4, m_Context);
    EXPECT_TRUE(On(kKeywordLightmapOn));
    EXPECT_TRUE(On(kKeywordDynamicLightmapOn));
    EXPECT_FALSE(On(kKeywordDirLightmapCombined));
    EXPECT_EQ(BuiltinTexture("orvex_Lightmap").textureId, 0);
}

TEST_F(RenderNodeLightingTest, ShadowMaskAndMixedLightingOfALight)
{
    LightRenderData light(kMemRenderer);
    MakeLight(light, kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    // Channel 2 selects the third component, z, of the mask selector.
    light.m_BakingOutput.occlusionMaskChannel = 2;

    // With the shadow-mask bit: the light's channel, the mask of the static
    // entry (white for an entry without one, or beyond the list).
    light.m_BakingOutput.lightmappingMask = kLightmappingMixed | kLightmappingShadowMask;
    // Index 1 is the entry whose mask is 300. The mixing keyword needs both the leading flag and
    // the mixed bit of the light; the calls below take away one of them at a time.
    SetupMixedLightingForLight(true, light, m_Data, 1, m_Context);
    ExpectVector(BuiltinVector("orvex_OcclusionMaskSelector"), Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(On(kKeywordShadowsShadowmask));
    EXPECT_TRUE(On(kKeywordLightmapShadowMixing));
    EXPECT_EQ(BuiltinTexture("orvex_ShadowMask").textureId, 300);
    // Index 40 lies beyond the three entries. The call before bound 300, so a 0 here shows that
    // the old mask is replaced and not left bound.
    SetupMixedLightingForLight(false, light, m_Data, 40, m_Context);
    EXPECT_FALSE(On(kKeywordLightmapShadowMixing));
    EXPECT_EQ(BuiltinTexture("orvex_ShadowMask").textureId, 0);

    // Without it: (1, 0, 0, 0) whatever the channel; mixing follows the bake
    // mode.
    light.m_BakingOutput.lightmappingMask = kLightmappingMixed;
    // The same entry as in the first call, yet its mask 300 is not bound, because the light lacks
    // the shadow-mask bit.
    SetupMixedLightingForLight(true, light, m_Data, 1, m_Context);
    ExpectVector(BuiltinVector("orvex_OcclusionMaskSelector"), Vector4f(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(On(kKeywordShadowsShadowmask));
    EXPECT_TRUE(On(kKeywordLightmapShadowMixing));
    EXPECT_EQ(BuiltinTexture("orvex_ShadowMask").textureId, 0);
    light.m_BakingOutput.lightmappingMask = kLightmappingRealtime;
    // This variant takes no lightmap data and no index; it is used here for the keywords and the
    // selector.
    SetupMixedLightingKeywords(true, light, m_Context);
    EXPECT_FALSE(On(kKeywordLightmapShadowMixing));

    // A channel outside 0..3 (from a file) selects nothing of its own.
    light.m_BakingOutput.lightmappingMask = kLightmappingShadowMask;
    light.m_BakingOutput.occlusionMaskChannel = 7;
    // Vector 0 is filled with nines beforehand, so that a write reaching it by way of channel 7
    // would show.
    Builtins().vectors[0] = Vector4f(9.0f, 9.0f, 9.0f, 9.0f);
    SetupMixedLightingKeywords(true, light, m_Context);
    ExpectVector(Builtins().vectors[0], Vector4f(9.0f, 9.0f, 9.0f, 9.0f));
}

TEST_F(RenderNodeLightingTest, DecodeValuesGoToTheContextsValues)
{
    // The two vectors differ in x and y, so the check below also notices if the first one ends up
    // under the dynamic lightmap's name.
    SetLightmapDecodeValues(Vector4f(2.0f, 1.0f, 0.0f, 0.0f), Vector4f(5.0f, 0.5f, 0.0f, 0.0f), m_Context);
    int32_t count = 0;
    // The value is looked up in the context's own sheet, by name index and type, and not among the
    // device's built-ins.
    const void* value =
        m_Context.values.FindValue(FastPropertyName("orvex_DynamicLightmap_HDR").index, kShaderPropertyVector, count);
    // An assertion that ends the test, since the pointer is dereferenced next.
    ASSERT_NE(value, nullptr);
    ExpectVector(*static_cast<const Vector4f*>(value), Vector4f(5.0f, 0.5f, 0.0f, 0.0f));
}

// A node uses probes when both lightmap indices are 0xFFFE or above and one of two ways is open:
// usage 1 with allowBlend, or the fixed-probe bit with allowSingle. The rows switch off one
// condition at a time.
TEST_F(RenderNodeLightingTest, LightProbesNeedAProbeUsageAndNoLightmap)
{
    struct Case
    {
        uint32_t usage;
        bool single;
        uint16_t staticIndex, realtimeIndex;
        bool allowBlend, allowSingle, expected;
    };
    const Case cases[] = {
        {1, false, 0xFFFF, 0xFFFF, true, true, true},   {1, false, 0xFFFE, 0xFFFE, true, true, true},
        {1, false, 0, 0xFFFF, true, true, false},       {1, false, 0xFFFF, 3, true, true, false},
        {1, false, 0xFFFF, 0xFFFF, false, true, false}, {0, true, 0xFFFF, 0xFFFF, false, true, true},
        {0, true, 0xFFFF, 0xFFFF, true, false, false},  {0, false, 0xFFFF, 0xFFFF, true, true, false},
    };
    for (const Case& c : cases)
    {
        // A new node per row, so no bits of the packed record carry over from the row before.
        RenderNode node;
        node.sceneRecord.SetLightProbeUsage(c.usage);
        // The fixed-probe flag is one bit wide in the packed record.
        node.sceneRecord.SetField(RendererSceneRecord::kFixedProbeShift, 1, c.single ? 1 : 0);
        node.sceneRecord.lightmapIndex = c.staticIndex;
        node.sceneRecord.realtimeLightmapIndex = c.realtimeIndex;
        EXPECT_EQ(node.UsesLightProbes(c.allowBlend, c.allowSingle), c.expected)
            << c.usage << c.single << " " << c.staticIndex << " " << c.realtimeIndex;
    }
}

// --- Reflection probe weights ---------------------------------------------

TEST(ReflectionProbeWeights, OverlapIsTheIntersectionVolume)
{
    const AABB unit = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // The boxes share 0..1 on x and -1..1 on y and z: 1 * 2 * 2 = 4.
    EXPECT_FLOAT_EQ(ComputeProbeOverlapWeight(unit, Box(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f))), 4.0f);
    // Touching boxes overlap with the smallest volume; apart they do not.
    EXPECT_FLOAT_EQ(ComputeProbeOverlapWeight(unit, Box(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f))),
                    1e-5f);
    // The gap gives -1, not 0, so a caller can tell separate boxes from touching ones by the sign.
    EXPECT_EQ(ComputeProbeOverlapWeight(unit, Box(Vector3f(2.5f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f))), -1.0f);
}

TEST(ReflectionProbeWeights, CandidatesOrderByImportanceThenWeightThenDistance)
{
    const Vector3f reference(0.0f, 0.0f, 0.0f);
    // The fields are index, overlap weight, importance and box centre. Importance 2 wins although
    // the weight is 0.1 against 5.
    ReflectionProbeCandidate important{0, 0.1f, 2, Vector3f(9.0f, 0.0f, 0.0f)};
    ReflectionProbeCandidate larger{1, 5.0f, 1, Vector3f(9.0f, 0.0f, 0.0f)};
    EXPECT_TRUE(CompareProbeCandidates(important, larger, reference));
    EXPECT_FALSE(CompareProbeCandidates(larger, important, reference));
    // Weights within the tolerance: the nearer box centre first.
    ReflectionProbeCandidate far{2, 0.501f, 1, Vector3f(5.0f, 0.0f, 0.0f)};
    // The weights 0.501 and 0.5 count as equal, so the distances 5 and 1 decide, and the slightly
    // lighter probe comes first.
    ReflectionProbeCandidate near{3, 0.5f, 1, Vector3f(1.0f, 0.0f, 0.0f)};
    EXPECT_TRUE(CompareProbeCandidates(near, far, reference));
    EXPECT_FALSE(CompareProbeCandidates(far, near, reference));
    // A difference of 0.1 is beyond the tolerance, so the weight decides although this box is
    // farther away.
    ReflectionProbeCandidate heavier{4, 0.6f, 1, Vector3f(5.0f, 0.0f, 0.0f)};
    EXPECT_TRUE(CompareProbeCandidates(heavier, near, reference));

    ReflectionProbeCandidate list[] = {far, larger, near, important, heavier};
    SortProbeCandidates(list, 5, reference);
    // Index 0 leads by importance. Among the rest, the weights 5 and 0.6 put 1 and 4 next, and the
    // tie of 3 and 2 is settled by distance.
    const int32_t order[] = {0, 1, 4, 3, 2};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(list[i].index, order[i]);
}

// The calls pass the second probe's importance and box, then the first probe's box, weight and
// importance, then the second probe's weight and the usage. An importance of -1 stands for no
// second probe.
TEST(ReflectionProbeWeights, BlendWeightOfTheFirstProbe)
{
    // The renderer's box has volume 8.
    const AABB bounds = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const AABB big = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(10.0f, 10.0f, 10.0f));
    // Spans 0..1 on x and so fills half of the renderer's box, a volume of 4.
    const AABB small = Box(Vector3f(0.5f, 0.0f, 0.0f), Vector3f(0.5f, 1.0f, 1.0f));
    // Spans -6..0 on x. It overlaps the renderer's box by 4 and neither contains the small box nor
    // lies within it.
    const AABB side = Box(Vector3f(-3.0f, 0.0f, 0.0f), Vector3f(3.0f, 3.0f, 3.0f));
    const AABB none = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // One probe: usage 2 blends with the default by its share; others take 1.
    EXPECT_FLOAT_EQ(ComputeProbeBlendWeight(bounds, -1, none, small, 4.0f, 1, 0.0f, 2), 0.5f);
    EXPECT_FLOAT_EQ(ComputeProbeBlendWeight(bounds, -1, none, small, 4.0f, 1, 0.0f, 1), 1.0f);
    // The share 20 / 8 is capped at 1.
    EXPECT_FLOAT_EQ(ComputeProbeBlendWeight(bounds, -1, none, big, 20.0f, 1, 0.0f, 2), 1.0f);
    // Two probes: importance decides, then containment, then the shares.
    EXPECT_FLOAT_EQ(ComputeProbeBlendWeight(bounds, 0, big, small, 4.0f, 1, 8.0f, 1), 0.5f);
    // The second probe is more important, so it takes its share first and leaves the rest: 1 - 6 /
    // 8 = 0.25.
    EXPECT_FLOAT_EQ(ComputeProbeBlendWeight(bounds, 2, big, small, 4.0f, 1, 6.0f, 1), 0.25f);
    // Equal importance, and the second box contains the first: the inner probe takes its own
    // share, 4 / 8.
    EXPECT_FLOAT_EQ(ComputeProbeBlendWeight(bounds, 1, big, small, 4.0f, 1, 8.0f, 1), 0.5f);
    // Now the first box is the outer one and gets what the inner probe leaves: 1 - 4 / 8.
    EXPECT_FLOAT_EQ(ComputeProbeBlendWeight(bounds, 1, small, big, 8.0f, 1, 4.0f, 1), 0.5f);
    // Neither box contains the other, so the weights are set against their sum: 4 / (4 + 4) here,
    // 6 / (6 + 2) in the next call.
    EXPECT_FLOAT_EQ(ComputeProbeBlendWeight(bounds, 1, side, small, 4.0f, 1, 4.0f, 1), 0.5f);
    EXPECT_FLOAT_EQ(ComputeProbeBlendWeight(bounds, 1, side, small, 6.0f, 1, 2.0f, 1), 0.75f);
}

// --- Per-node probe selection ----------------------------------------------

class ReflectionProbeSelectionTest : public LightingInputsFixture
{
protected:
    void SetUp() override
    {
        LightingInputsFixture::SetUp();
        for (int32_t p = 0; p < 2; ++p)
        {
            // Texture 77 marks the default probes; the tests give their own probes other ids, so a
            // part taken from the default block can be recognised.
            ReflectionProbeBlockProbe& probe = m_Context.defaultBlock.probes[p];
            probe.boxExtent = Vector3f(INFINITY, INFINITY, INFINITY);
            probe.texture = 77;
            probe.hdrDecode = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
        }
    }
    // The box and the record go into parallel arrays and must be added together: a probe's index,
    // also as an anchor, refers to both.
    void AddProbe(const AABB& box, TextureID texture, int32_t importance, bool boxProjection = false)
    {
        m_Context.boxes.push_back(box);
        ReflectionProbeRecord record;
        record.texture = texture;
        record.importance = importance;
        record.boxProjection = boxProjection;
        record.localToWorld.SetTranslate(box.m_Center);
        m_Context.records.push_back(record);
    }
    ReflectionProbeBlock Select(const AABB& bounds, int32_t usage, int32_t anchor = -1, int32_t importance = 0)
    {
        ReflectionProbeBlock out;
        // The block is filled with a pattern first. A byte that the selection leaves unwritten,
        // padding included, then makes the bytewise comparisons fail.
        std::memset(static_cast<void*>(&out), 0xCD, sizeof(out));
        // Mind the order: the callee takes the anchor and its importance before the usage, while
        // Select takes the usage first.
        EXPECT_EQ(SelectNodeReflectionProbes(m_Context, bounds, anchor, importance, usage, out), 0);
        return out;
    }

    ReflectionProbeContext m_Context;
};

TEST_F(ReflectionProbeSelectionTest, NoProbeOrNoOverlapGivesTheDefaultBlock)
{
    const AABB bounds = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ReflectionProbeBlock out = Select(bounds, 1);
    EXPECT_EQ(std::memcmp(&out, &m_Context.defaultBlock, sizeof(out)), 0);
    // This box starts at x = 49 and the bounds end at 1, so the probe is no candidate.
    AddProbe(Box(Vector3f(50.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), 5, 1);
    out = Select(bounds, 1);
    EXPECT_EQ(std::memcmp(&out, &m_Context.defaultBlock, sizeof(out)), 0);
}

TEST_F(ReflectionProbeSelectionTest, OneProbeTakesTheDefaultsSecondPart)
{
    // The box covers 4 of the bounds' 8, which gives the blend of 0.5 under usage 2.
    AddProbe(Box(Vector3f(0.5f, 0.0f, 0.0f), Vector3f(0.5f, 1.0f, 1.0f)), 5, 1);
    const AABB bounds = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ReflectionProbeBlock out = Select(bounds, 2);
    EXPECT_EQ(out.probes[0].texture, 5);
    // A w of 0 means no box projection.
    ExpectVector(out.probes[0].position, Vector4f(0.5f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(std::memcmp(&out.probes[1], &m_Context.defaultBlock.probes[1], sizeof(out.probes[1])), 0);
    EXPECT_FLOAT_EQ(out.blend, 0.5f);
    // Without usage 2 a single probe is not mixed with the default, whatever its share.
    EXPECT_FLOAT_EQ(Select(bounds, 1).blend, 1.0f);
    EXPECT_FLOAT_EQ(Select(bounds, 3).blend, 1.0f);
    // Blocks of the same choice are equal byte for byte.
    ReflectionProbeBlock again = Select(bounds, 2);
    EXPECT_EQ(std::memcmp(&out, &again, sizeof(out)), 0);
}

TEST_F(ReflectionProbeSelectionTest, TheAnchorsProbeWinsWithBlendOne)
{
    AddProbe(Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(5.0f, 5.0f, 5.0f)), 5, 3);
    // By the ordinary rules this probe would lose: it does not touch the bounds and has importance
    // 0 against 3. Only the anchor index 1 makes it win.
    AddProbe(Box(Vector3f(100.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), 6, 0);
    const AABB bounds = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ReflectionProbeBlock out = Select(bounds, 1, 1, 0);
    EXPECT_EQ(out.probes[0].texture, 6);
    // The enclosing probe is not blended in; the second part is the default's.
    EXPECT_EQ(out.probes[1].texture, 77);
    EXPECT_FLOAT_EQ(out.blend, 1.0f);
    // An anchor index outside the table (from a file) is no anchor.
    out = Select(bounds, 1, 9, 0);
    EXPECT_EQ(out.probes[0].texture, 5);
    out = Select(bounds, 1, -5, 0);
    EXPECT_EQ(out.probes[0].texture, 5);
}

TEST_F(ReflectionProbeSelectionTest, TwoProbesBlendAndBoxProjectionGrowsTheBox)
{
    // Both boxes overlap the bounds by 1 * 2 * 2 = 4, this one on the negative side of x and the
    // next on the positive side. The centres are 3 and 0.5 away.
    AddProbe(Box(Vector3f(-3.0f, 0.0f, 0.0f), Vector3f(3.0f, 3.0f, 3.0f)), 5, 1, true);
    AddProbe(Box(Vector3f(0.5f, 0.0f, 0.0f), Vector3f(0.5f, 1.0f, 1.0f)), 6, 1);
    const AABB bounds = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const ReflectionProbeBlock out = Select(bounds, 1);
    // Equal importance and equal overlap (4 each): the nearer centre first.
    EXPECT_EQ(out.probes[0].texture, 6);
    EXPECT_EQ(out.probes[1].texture, 5);
    // Neither box contains the other: 4 / (4 + 4).
    EXPECT_FLOAT_EQ(out.blend, 0.5f);
    // A w of 1 marks the probe added with box projection.
    EXPECT_EQ(out.probes[1].position.w, 1.0f);
    // (-6..0) grown to hold (-1..1) on x.
    EXPECT_FLOAT_EQ(out.probes[1].boxCenter.x, -2.5f);
    // The union is -6..1, so half of its length 7.
    EXPECT_FLOAT_EQ(out.probes[1].boxExtent.x, 3.5f);
    // The probe without projection keeps its box, although the bounds reach beyond it.
    EXPECT_FLOAT_EQ(out.probes[0].boxExtent.x, 0.5f);
}

TEST_F(ReflectionProbeSelectionTest, ANodeWithoutUsageTakesTheGivenDefault)
{
    AddProbe(Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(5.0f, 5.0f, 5.0f)), 5, 1);
    // A new node has no reflection probe usage, so the probe enclosing its bounds is passed over
    // until the usage is set below.
    RenderNode node;
    node.reflectionSamplingBounds = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ReflectionProbeBlock given;
    // The block is cleared before its blend is set, because it is compared byte by byte.
    ClearReflectionProbeBlock(given);
    given.blend = 0.25f;
    ReflectionProbeBlock out;
    ComputeRenderNodeReflectionProbes(m_Context, node, given, out);
    EXPECT_EQ(std::memcmp(&out, &given, sizeof(out)), 0);
    node.sceneRecord.SetReflectionProbeUsage(kReflectionProbesSimple);
    ComputeRenderNodeReflectionProbes(m_Context, node, given, out);
    EXPECT_EQ(out.probes[0].texture, 5);
    // The blend is now 1 and not the given 0.25, so nothing of the given block's blend remains.
    EXPECT_FLOAT_EQ(out.blend, 1.0f);
}
} // namespace

// --- Soft-vegetation pass filter ------------------------------------------

#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Support/EngineFixture.h"

namespace
{
// Runs with a null graphics device on the current thread and puts the earlier device back at the
// end. Objects made through Produce belong to the fixture.
class PassQualityFilterTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
    }
    template<class T>
    T* Produce()
    {
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Objects.push_back(object);
        return object;
    }
    void TearDown() override
    {
        // The slot is emptied first, since it may point at a quality settings object that the loop
        // below destroys.
        SetManagerInContext(kQualitySettingsSlot, nullptr);
        // Newest first, so a material goes before the shader it uses.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyAndFreeObject(*it);
        SetGfxDeviceForCurrentThread(m_Previous);
        EngineFixture::TearDown();
    }
    std::vector<Object*> m_Objects;
    NullGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
};

TEST_F(PassQualityFilterTest, SoftVegetationPassesNeedTheQualityLevelsSwitch)
{
    Shader* shader = Produce<Shader>();
    // The runtime shader, its subshader and the passes are handed on to the shader; the test frees
    // none of them itself.
    RuntimeShader* runtime = ORVEX_NEW(RuntimeShader, kMemShader);
    SubShader* subShader = ORVEX_NEW(SubShader, kMemShader);
    subShader->AddPass(ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal));
    ShaderPass* vegetation = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal);
    // Pass 1 carries the flag and pass 0 does not, so only pass 1 should react to the switch.
    vegetation->passFlags = kPassFlagSoftVegetation;
    subShader->AddPass(vegetation);
    runtime->AddSubShader(subShader);
    shader->SetRuntimeShader(runtime);
    Material* material = Produce<Material>();
    material->SetShader(shader);

    // Without quality settings soft vegetation counts as off.
    EXPECT_TRUE(IsPassAllowedByQuality(0, *material));
    EXPECT_FALSE(IsPassAllowedByQuality(1, *material));
    // Index 5 is beyond the two passes. There is no flag to filter by, so the pass counts as
    // allowed.
    EXPECT_TRUE(IsPassAllowedByQuality(5, *material));
    QualitySettings* quality = Produce<QualitySettings>();
    SetManagerInContext(kQualitySettingsSlot, quality);
    quality->SetSoftVegetation(false);
    EXPECT_FALSE(IsPassAllowedByQuality(1, *material));
    quality->SetSoftVegetation(true);
    EXPECT_TRUE(IsPassAllowedByQuality(1, *material));
}
} // namespace
