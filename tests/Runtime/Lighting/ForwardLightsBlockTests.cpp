// Per-object light lists: the node candidate lists with their importances
// and filters, the list jobs' combined offsets, and the forward lights block
// (main light, additional lights, the transition split, vertex lights,
// spherical-harmonics lights, the vertex-lit form, probe lighting and
// probe occlusion fades, and the zero-filled layout).

#include <cstring>
#include <vector>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/ForwardLightsBlock.h"
#include "tests/Runtime/Lighting/LightProbeMeshBuilder.h"
#include "tests/Runtime/Lighting/LightingInputsFixture.h"

namespace
{
// Describes one light for SetLights. The defaults give an on-screen, realtime point light at the
// origin in auto mode, which is what an empty {} in a test's light list means.
struct FakeLight
{
    int32_t type = kLightPoint;
    int32_t renderMode = kLightRenderModeAuto;
    bool cookie = false;
    int32_t bakeMode = kLightBakeRealtime;
    Vector3f position{0.0f, 0.0f, 0.0f};
    bool offScreen = false;
};

FakeLight Fake(int32_t type, int32_t renderMode = kLightRenderModeAuto, bool cookie = false)
{
    FakeLight fake;
    fake.type = type;
    fake.renderMode = renderMode;
    fake.cookie = cookie;
    return fake;
}

class ForwardLightsTest : public LightingInputsFixture
{
protected:
    void TearDown() override
    {
        // SetLights adds to m_Data without freeing anything, so light data lives until here. In a
        // test that calls SetLights more than once, m_Data[0] still belongs to the first call.
        for (LightRenderData* data : m_Data)
            delete data;
        LightingInputsFixture::TearDown();
    }
    // Entries in the order given; the counts are set by type.
    void SetLights(const std::vector<FakeLight>& fakes, bool hasMainLight = false)
    {
        // Blocks point into this array, so what a block says about its lights has to be read
        // before the next SetLights call.
        m_Lights.entries.clear();
        m_Lights.hasMainLight = hasMainLight;
        // The counts are tallied by type and the entries are not sorted, so a test that needs
        // lights grouped by type has to pass them in that order.
        m_Lights.directionalCount = m_Lights.spotCount = m_Lights.pointCount = 0;
        m_Lights.offScreenSpotCount = m_Lights.offScreenPointCount = 0;
        for (const FakeLight& fake : fakes)
        {
            LightRenderData* data = new LightRenderData(kMemRenderer);
            m_Data.push_back(data);
            MakeLight(*data, fake.type, fake.position, 10.0f);
            data->m_HasCookie = fake.cookie;
            VisibleLightEntry& entry = m_Lights.entries.emplace_back();
            entry.lightData = data;
            entry.lightType = fake.type;
            entry.renderMode = fake.renderMode;
            entry.hasCookie = fake.cookie ? 1 : 0;
            entry.bakeMode = fake.bakeMode;
            // All bits set, so a node on any layer gets the light until a test narrows the mask.
            entry.cullingMask = 0xFFFFFFFFu;
            entry.position = fake.position;
            entry.range = 10.0f;
            entry.luminance = 1.0f;
            entry.offScreen = fake.offScreen ? 1 : 0;
            entry.bounds = AABB(fake.position, Vector3f(10.0f, 10.0f, 10.0f));
            // Directional lights are counted here even if marked off-screen, and any type that is
            // neither directional nor spot is counted as a point light.
            if (fake.type == kLightDirectional)
                ++m_Lights.directionalCount;
            else if (fake.offScreen)
                ++(fake.type == kLightSpot ? m_Lights.offScreenSpotCount : m_Lights.offScreenPointCount);
            else
                ++(fake.type == kLightSpot ? m_Lights.spotCount : m_Lights.pointCount);
        }
    }
    // The flags and pixel light count stay in m_Context after the call. The block is appended to
    // m_Buffer, which may move when it grows, so the returned reference should be read before the
    // next Build.
    const ForwardLightsBlock& Build(const std::vector<NodeLightPair>& candidates, uint32_t flags, int32_t pixelLights,
                                    bool offScreen = false, float shadowFade = 0.0f)
    {
        m_Context.flags = flags;
        m_Context.pixelLightCount = pixelLights;
        m_Offset = BuildForwardLightsBlock(m_Buffer, candidates.data(), int32_t(candidates.size()), m_Lights, m_Node,
                                           offScreen, m_Context, shadowFade);
        return GetForwardLightsBlock(m_Buffer, m_Offset);
    }
    // The entry index of each light of the block, in order.
    std::vector<int32_t> LightIndices(const ForwardLightsBlock& block) const
    {
        std::vector<int32_t> indices;
        // The block stores pointers into m_Lights.entries, so subtracting the array's start gives
        // the index. The main light is held apart and does not appear in this list.
        for (int32_t i = 0; i < block.GetLightCount(); ++i)
            indices.push_back(int32_t(block.GetLights()[i] - m_Lights.entries.data()));
        return indices;
    }
    bool SHEquals(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b) const
    {
        // Compares bits, not values, so equality means the coefficients were copied without any
        // arithmetic that changed them; 0.0 and -0.0 would count as different.
        return std::memcmp(a.sh, b.sh, sizeof(a.sh)) == 0;
    }

    VisibleLights m_Lights;
    std::vector<LightRenderData*> m_Data;
    RenderNode m_Node;
    PerObjectLightContext m_Context;
    dynamic_array<uint8_t> m_Buffer{kMemTempJobAlloc};
    size_t m_Offset = 0;
};

// Candidate i refers to light entry i. Nothing is sorted here: the tests write the importances in
// descending order, the order in which node light lists arrive.
std::vector<NodeLightPair> Pairs(const std::vector<float>& importances)
{
    std::vector<NodeLightPair> pairs;
    for (size_t i = 0; i < importances.size(); ++i)
        pairs.push_back(NodeLightPair{int32_t(i), importances[i]});
    return pairs;
}

TEST_F(ForwardLightsTest, TheTransitionLightIsSplitBetweenPixelAndVertex)
{
    SetLights({{}, {}, {}, {}});
    m_Context.ambientProbe.sh[0] = 0.5f;
    const ForwardLightsBlock& block = Build(Pairs({900.0f, 850.0f, 840.0f, 10.0f}), 0, 2);
    EXPECT_EQ(block.mainLight, nullptr);
    EXPECT_EQ(block.additionalLightCount, 2);
    EXPECT_EQ(block.vertexLightCount, 3);
    // Light 1 appears twice, as the last additional light and as the first vertex light, so four
    // candidates give 2 + 3 = 5 entries.
    EXPECT_EQ(LightIndices(block), (std::vector<int32_t>{0, 1, 1, 2, 3}));
    // The weight is where the transition light's importance lies between its neighbours: (850 -
    // 840) / (900 - 840 + 0.001), about 0.167. It falls towards 0 as the light nears the next one,
    // so lights can swap places without a jump. The mix of float and double matters because the
    // comparison below is exact.
    const float h = float(double(850.0f - 840.0f) / (double(900.0f - 840.0f) + double(0.001f)));
    EXPECT_EQ(block.lastAdditionalLightWeight, h);
    EXPECT_EQ(block.lastVertexLightWeight, 1.0f);
    // Three vertex lights fit within the limit of four, so nothing spills over and the ambient
    // probe comes through unchanged.
    EXPECT_TRUE(SHEquals(block.ambientSH, m_Context.ambientProbe));
    for (int32_t i = 0; i < block.GetLightCount(); ++i)
        EXPECT_EQ(block.GetFades()[i], 1.0f);
}

TEST_F(ForwardLightsTest, TheVertexBoundaryBlendsTheLastVertexLight)
{
    SetLights({{}, {}, {}, {}, {}, {}});
    const ForwardLightsBlock& block = Build(Pairs({100.0f, 90.0f, 80.0f, 70.0f, 60.0f, 50.0f}), 0, 1);
    // Transition at 0 does not blend; four vertex lights, the sixth to SH.
    EXPECT_EQ(block.additionalLightCount, 1);
    EXPECT_EQ(block.vertexLightCount, 4);
    EXPECT_EQ(block.lastAdditionalLightWeight, 1.0f);
    // Lights 3, 4 and 5 have importances 70, 60 and 50, so the last vertex light gets 10 / 20.001,
    // just under 0.5.
    const float h = float(double(60.0f - 50.0f) / (double(70.0f - 50.0f) + double(0.001f)));
    EXPECT_EQ(block.lastVertexLightWeight, h);
    // The sixth light is folded into the ambient coefficients, so they no longer match the probe.
    EXPECT_FALSE(SHEquals(block.ambientSH, m_Context.ambientProbe));
}

TEST_F(ForwardLightsTest, ImportanceGapsAndRenderModes)
{
    // A gap of 1000 or more around the transition skips the blend.
    SetLights({{}, {}, {}});
    // The neighbours of light 1 are 1900 - 840 = 1060 apart, so it stays wholly per-pixel with
    // weight 1 and only light 2 becomes a vertex light.
    const ForwardLightsBlock& gap = Build(Pairs({1900.0f, 850.0f, 840.0f}), 0, 2);
    EXPECT_EQ(gap.lastAdditionalLightWeight, 1.0f);
    EXPECT_EQ(gap.vertexLightCount, 1);

    // An important light beyond the pixel count stays per-pixel.
    SetLights({{}, Fake(kLightPoint, kLightRenderModeImportant)});
    // The pair carries an ordinary importance of 800, so it is the entry's render mode that keeps
    // the second light per-pixel past a count of 1.
    const ForwardLightsBlock& beyond = Build(Pairs({900.0f, 800.0f}), 0, 1);
    EXPECT_EQ(beyond.additionalLightCount, 2);
    EXPECT_EQ(beyond.vertexLightCount, 0);

    // Not important: never per-pixel, never the main light.
    SetLights({Fake(kLightDirectional, kLightRenderModeNotImportant), Fake(kLightPoint, kLightRenderModeNotImportant)});
    const ForwardLightsBlock& minor = Build(Pairs({5.0f, 4.0f}), 0, 4);
    EXPECT_EQ(minor.mainLight, nullptr);
    EXPECT_EQ(minor.additionalLightCount, 0);
    // The point light becomes a vertex light, while the directional one goes into the ambient
    // coefficients, which is why they differ from the probe below.
    EXPECT_EQ(LightIndices(minor), (std::vector<int32_t>{1}));
    EXPECT_FALSE(SHEquals(minor.ambientSH, m_Context.ambientProbe));
}

TEST_F(ForwardLightsTest, MainLightChoice)
{
    const FakeLight sun = Fake(kLightDirectional);
    // A directional light with a cookie is an additional light, never main.
    SetLights({Fake(kLightDirectional, kLightRenderModeAuto, true), sun});
    // The cookie light has the higher importance, 10 against 5, so the choice of main light does
    // not simply take the first directional candidate.
    const ForwardLightsBlock& block = Build(Pairs({10.0f, 5.0f}), 0, 4);
    EXPECT_EQ(block.mainLight, &m_Lights.entries[1]);
    EXPECT_EQ(LightIndices(block), (std::vector<int32_t>{0}));

    // The culling's main light is main without a candidate and is not taken
    // twice; a node outside its mask does not get it.
    SetLights({sun, {}}, true);
    const ForwardLightsBlock& culled = Build(Pairs({10.0f, 5.0f}), 0, 4);
    EXPECT_EQ(culled.mainLight, &m_Lights.entries[0]);
    EXPECT_EQ(LightIndices(culled), (std::vector<int32_t>{1}));
    // hasMainLight is still set and the candidate list below is empty, so the culling's main light
    // is the one possible choice; a mask of 0 shares no bit with any layer and rules it out.
    m_Lights.entries[0].cullingMask = 0;
    const ForwardLightsBlock& masked = Build({}, 0, 4);
    EXPECT_EQ(masked.mainLight, nullptr);
}

TEST_F(ForwardLightsTest, LightmappedAndVertexLitObjects)
{
    SetLights({{}, {}, {}, {}, {}, {}, {}, {}, {}});
    const std::vector<NodeLightPair> nine = Pairs({90.0f, 80.0f, 70.0f, 60.0f, 50.0f, 40.0f, 30.0f, 20.0f, 10.0f});
    // Static lightmap: no vertex or SH lights, even for the transition light.
    const ForwardLightsBlock& lightmapped = Build(Pairs({100.0f, 95.0f, 90.0f}), kForwardLightsStaticLightmap, 1);
    EXPECT_EQ(lightmapped.additionalLightCount, 1);
    EXPECT_EQ(lightmapped.vertexLightCount, 0);
    EXPECT_TRUE(SHEquals(lightmapped.ambientSH, m_Context.ambientProbe));

    // Vertex lit: eight lights, no main light, no SH.
    const ForwardLightsBlock& vertexLit = Build(nine, kForwardLightsVertexLit, 4);
    EXPECT_EQ(vertexLit.vertexLightCount, 8);
    EXPECT_EQ(vertexLit.additionalLightCount, 0);
    EXPECT_EQ(vertexLit.mainLight, nullptr);
    // The ninth candidate is dropped, not folded into the ambient coefficients as an overflowing
    // light would be in the forward form.
    EXPECT_TRUE(SHEquals(vertexLit.ambientSH, SphericalHarmonicsL2()));

    // No forward add pass: the fifth vertex candidate goes to SH.
    const ForwardLightsBlock& noAdd = Build(Pairs({50.0f, 40.0f, 30.0f, 20.0f, 10.0f}), kForwardLightsNoAddPass, 4);
    EXPECT_EQ(noAdd.additionalLightCount, 0);
    EXPECT_EQ(noAdd.vertexLightCount, 4);
    EXPECT_EQ(LightIndices(noAdd), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_FALSE(SHEquals(noAdd.ambientSH, m_Context.ambientProbe));

    // The candidates are ignored when the base pass wants no more lights.
    const ForwardLightsBlock& none = Build(nine, kForwardLightsNoAdditionalLights, 4);
    EXPECT_EQ(none.GetLightCount(), 0);
}

TEST_F(ForwardLightsTest, ProbeLitObjectsStartWithoutTheAmbientProbe)
{
    SetLights({{}});
    // A non-zero ambient probe makes it visible if a probe-lit object wrongly started from it.
    m_Context.ambientProbe.sh[0] = 0.5f;
    m_Node.sceneRecord.SetLightProbeUsage(kLightProbeUsageOff);
    const ForwardLightsBlock& off = Build({}, kForwardLightsProbeLightmapped, 4);
    EXPECT_TRUE(SHEquals(off.ambientSH, SphericalHarmonicsL2()));
    EXPECT_EQ(off.mainLightFade, 1.0f);
    // Interpolated probes: with no probes in the set, the sampler's ambient
    // probe.
    m_Context.sampler.ambientProbe = m_Context.ambientProbe;
    m_Node.sceneRecord.SetLightProbeUsage(kLightProbeUsageBlendProbes);
    const ForwardLightsBlock& blended = Build(Pairs({1.0f}), kForwardLightsProbeLightmapped, 4);
    EXPECT_TRUE(SHEquals(blended.ambientSH, m_Context.ambientProbe));
    EXPECT_EQ(blended.GetFades()[0], 1.0f);
}

// The least a renderer needs to supply a scene record to the node set-up: no materials and layer
// 0.
class ProbeRenderable : public RenderableBase
{
public:
    ProbeRenderable() : RenderableBase(kRendererTypeIntermediate) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    PPtr<Object> GetMaterial(int32_t) const override { return PPtr<Object>(); }
};

// One cell over probes (0,0,0) (1,0,0) (0,1,0) (0,0,1); probe i has SH
// coefficient 0 of i + 1 and occludes baked light 5 by 0.2 (i + 1).
struct OneCellProbes
{
    lightprobetest::MeshBuilder mesh;
    dynamic_array<SphericalHarmonicsL2> baked{kMemTempAlloc};
    dynamic_array<LightProbeOcclusion> occlusion{kMemTempAlloc};

    OneCellProbes()
    {
        mesh.AddProbe(Vector3f(0, 0, 0));
        mesh.AddProbe(Vector3f(1, 0, 0));
        mesh.AddProbe(Vector3f(0, 1, 0));
        mesh.AddProbe(Vector3f(0, 0, 1));
        mesh.AddInner(0, 1, 2, 3);
        mesh.Link();
        for (int i = 0; i < 4; ++i)
        {
            SphericalHarmonicsL2& sh = baked.emplace_back();
            sh.SetZero();
            sh.sh[0] = float(i + 1);
            LightProbeOcclusion& entry = occlusion.emplace_back();
            // Slot 1 is used instead of slot 0, so a lookup that read the first slot without
            // matching the light index would miss it.
            entry.m_ProbeOcclusionLightIndex[1] = 5;
            entry.m_Occlusion[1] = 0.2f * float(i + 1);
        }
    }
    // The sampler receives addresses of this object's members, so the object has to outlive every
    // Build that samples it.
    void Into(LightProbeSampler& sampler) const
    {
        sampler.probeData = &mesh.data;
        sampler.bakedCoefficients = &baked;
        sampler.bakedOcclusion = &occlusion;
        sampler.flags = LightProbeSampler::kHasProbes | LightProbeSampler::kHasTetrahedra;
    }
};

TEST_F(ForwardLightsTest, ProbeLitNodesTakeTheirProbeLightingAndOcclusion)
{
    OneCellProbes probes;
    probes.Into(m_Context.sampler);
    SetLights({{}});
    m_Lights.entries[0].probeOcclusionLightIndex = 5;
    // Far from any probe value, so a leak of the ambient probe into the result would show at once.
    m_Context.ambientProbe.sh[0] = 100.0f;

    // The node set-up finds the cell at the bounds' centre from the
    // renderer's stale hint and keeps it as the renderer's next hint.
    ProbeRenderable renderable;
    RendererSceneRecord& record = renderable.GetRecord();
    // The centre (0.25, 0.25, 0.25) is equally weighted between the four corners: 0.25 for each
    // axis probe and 1 - 0.75 = 0.25 for the one at the origin.
    record.worldBounds = AABB(Vector3f(0.25f, 0.25f, 0.25f), Vector3f(1, 1, 1));
    record.SetLightProbeUsage(kLightProbeUsageBlendProbes);
    // The mesh has one cell, index 0, so this hint names no cell and the search has to recover
    // from it.
    record.lightProbeTetrahedronCache = 7;
    m_Node.InitFromRenderer(renderable, record, 0.0f);
    m_Node.SetupLightProbes(renderable, record, m_Context.sampler);
    EXPECT_EQ(m_Node.probeInterpolation.tetrahedronIndex, 0);
    EXPECT_EQ(record.lightProbeTetrahedronCache, 0);

    // Weights 1/4 each: SH 2.5 and occlusion 0.5, plus the shadow fade
    // clamped to 1.
    const struct
    {
        float shadowFade, fade;
    } interpolated[] = {{0.0f, 0.5f}, {0.25f, 0.75f}, {0.7f, 1.0f}, {-0.9f, 0.0f}};
    // The expected SH is (1 + 2 + 3 + 4) / 4 = 2.5 and the occlusion (0.2 + 0.4 + 0.6 + 0.8) / 4 =
    // 0.5. The last two cases reach the clamps: 0.5 + 0.7 = 1.2 becomes 1, and 0.5 - 0.9 = -0.4
    // becomes 0.
    for (const auto& c : interpolated)
    {
        const ForwardLightsBlock& block = Build(Pairs({1.0f}), kForwardLightsProbeLightmapped, 4, false, c.shadowFade);
        EXPECT_FLOAT_EQ(block.ambientSH.sh[0], 2.5f);
        EXPECT_NEAR(block.GetFades()[0], c.fade, 1e-6f) << c.shadowFade;
    }
    // A light no probe lists is unoccluded; one with no baked index too.
    m_Lights.entries[0].probeOcclusionLightIndex = 3;
    EXPECT_EQ(Build(Pairs({1.0f}), kForwardLightsProbeLightmapped, 4).GetFades()[0], 1.0f);
    m_Lights.entries[0].probeOcclusionLightIndex = -1;
    // A shadow fade of -0.5 would bring the result down to 0.5 if it were applied; the expected 1
    // shows that it is left out for a light without a baked index.
    EXPECT_EQ(Build(Pairs({1.0f}), kForwardLightsProbeLightmapped, 4, false, -0.5f).GetFades()[0], 1.0f);
    // Put back so that the fixed-probe cases below find the light in the probes again.
    m_Lights.entries[0].probeOcclusionLightIndex = 5;

    // A fixed probe: its own SH and occlusion, without the shadow fade; the
    // renderer's hint is its probe index and stays.
    record.SetField(RendererSceneRecord::kFixedProbeShift, 1, 1);
    record.lightProbeTetrahedronCache = 2;
    // The node is set up again after the record changes, since it works from its own scene record
    // and interpolation data.
    m_Node.InitFromRenderer(renderable, record, 0.0f);
    m_Node.SetupLightProbes(renderable, record, m_Context.sampler);
    EXPECT_EQ(m_Node.probeInterpolation.tetrahedronIndex, 2);
    EXPECT_EQ(m_Node.probeInterpolation.weights[0], 0.0f);
    EXPECT_EQ(record.lightProbeTetrahedronCache, 2);
    const ForwardLightsBlock& fixed = Build(Pairs({1.0f}), kForwardLightsProbeLightmapped, 4, false, 0.7f);
    // Probe 2 has SH 2 + 1 = 3 and occlusion 0.2 * 3 = 0.6. Adding the shadow fade of 0.7 would
    // have clamped the fade to 1.
    EXPECT_FLOAT_EQ(fixed.ambientSH.sh[0], 3.0f);
    EXPECT_FLOAT_EQ(fixed.GetFades()[0], 0.6f);
    // A fixed probe beyond the data: no light and unoccluded.
    record.lightProbeTetrahedronCache = 9;
    m_Node.InitFromRenderer(renderable, record, 0.0f);
    m_Node.SetupLightProbes(renderable, record, m_Context.sampler);
    const ForwardLightsBlock& beyond = Build(Pairs({1.0f}), kForwardLightsProbeLightmapped, 4, false, -0.5f);
    EXPECT_EQ(beyond.ambientSH.sh[0], 0.0f);
    EXPECT_EQ(beyond.GetFades()[0], 1.0f);
    // m_Node belongs to the fixture and outlives the local renderable, so its references are
    // released before the renderable goes.
    m_Node.ReleaseReferences();
}

TEST_F(ForwardLightsTest, OffScreenAndUnknownCandidatesAreLeftOut)
{
    FakeLight far;
    far.offScreen = true;
    SetLights({{}, far});
    std::vector<NodeLightPair> candidates = Pairs({5.0f, 4.0f});
    // Neither 7 nor -2 is an index into the two entries, so both candidates have to be skipped
    // before anything is read through them.
    candidates.push_back(NodeLightPair{7, 3.0f});
    candidates.push_back(NodeLightPair{-2, 2.0f});
    const ForwardLightsBlock& block = Build(candidates, 0, 4, true);
    EXPECT_EQ(LightIndices(block), (std::vector<int32_t>{0}));
    // Vertex lit keeps off-screen lights.
    const ForwardLightsBlock& vertexLit = Build(candidates, kForwardLightsVertexLit, 4, true);
    EXPECT_EQ(LightIndices(vertexLit), (std::vector<int32_t>{0, 1}));
}

TEST_F(ForwardLightsTest, BlocksAreZeroFilledAndPadded)
{
    EXPECT_EQ(kForwardLightsBlockReserve, sizeof(ForwardLightsBlock));
    SetLights({{}, {}, {}});
    // Fill the buffer with garbage first: padding must still come out zero.
    m_Buffer.resize_with_value(64, 0xAB);
    // The test counts on clear leaving the storage in place, so that the first block is written
    // over the 0xAB bytes.
    m_Buffer.clear();
    const size_t first = BuildForwardLightsBlock(m_Buffer, Pairs({3.0f, 2.0f, 1.0f}).data(), 3, m_Lights, m_Node, false,
                                                 m_Context, 0.0f);
    const size_t second = BuildForwardLightsBlock(m_Buffer, Pairs({3.0f, 2.0f, 1.0f}).data(), 3, m_Lights, m_Node,
                                                  false, m_Context, 0.0f);
    const size_t size = ForwardLightsBlock::GetSize(3);
    EXPECT_EQ(second, first + size);
    // The size is a multiple of the block's alignment, so a block appended directly after another
    // starts aligned too.
    EXPECT_EQ(size % alignof(ForwardLightsBlock), 0u);
    EXPECT_EQ(m_Buffer.size(), 2 * size);
    // Both blocks come from the same input, so the comparison covers the padding as well: a
    // garbage byte left in the first would differ from a zeroed one in the second.
    EXPECT_EQ(std::memcmp(m_Buffer.data() + first, m_Buffer.data() + second, size), 0);
}

// --- Node candidate lists ----------------------------------------------------

TEST_F(ForwardLightsTest, NodeListsFilterSortAndMarkOffScreenLights)
{
    FakeLight sun;
    sun.type = kLightDirectional;
    FakeLight mixedSun = sun;
    mixedSun.bakeMode = kLightBakeMixed;
    FakeLight nearLamp;
    nearLamp.position = Vector3f(1.0f, 0.0f, 0.0f);
    FakeLight farLamp;
    farLamp.position = Vector3f(100.0f, 0.0f, 0.0f);
    FakeLight important = nearLamp;
    important.renderMode = kLightRenderModeImportant;
    FakeLight offLamp = nearLamp;
    offLamp.offScreen = true;
    SetLights({sun, mixedSun, nearLamp, farLamp, important, offLamp});
    // m_Data[0] belongs to the first light, the plain sun. Its shadows are what lift it to 16,
    // above the mixed sun's 1.
    m_Data[0]->m_Shadows.type = 1;
    m_Node.sceneRecord.localBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    m_Node.sceneRecord.worldBounds = m_Node.sceneRecord.localBounds;

    dynamic_array<NodeLightPair> pairs(kMemTempJobAlloc);
    // The result is true because the list holds an off-screen light, not because it holds any
    // light at all.
    EXPECT_TRUE(BuildNodeLightList(pairs, m_Lights, m_Node, 1u, false));
    // The lamp at x = 100 has a range of 10 and cannot reach the node, so five of the six lights
    // remain.
    ASSERT_EQ(pairs.size(), 5u);
    // Important first, then the shadowed sun (x16), the plain sun, the two
    // lamps at distance 1 (1 / (1 + 25 / 100)).
    EXPECT_EQ(pairs[0].lightIndex, 4);
    // The important mode adds 1000 to the usual falloff of 0.8, which puts the light ahead of the
    // shadowed sun's 16.
    EXPECT_FLOAT_EQ(pairs[0].importance, 1000.8f);
    EXPECT_EQ(pairs[1].lightIndex, 0);
    EXPECT_FLOAT_EQ(pairs[1].importance, 16.0f);
    EXPECT_FLOAT_EQ(pairs[2].importance, 1.0f);
    // The last two lamps tie at 0.8, so only their importances are checked and not which of them
    // comes first.
    EXPECT_FLOAT_EQ(pairs[3].importance, 0.8f);
    EXPECT_FLOAT_EQ(pairs[4].importance, 0.8f);

    // Lightmapped: no mixed or baked lights; outside every mask: nothing.
    pairs.clear();
    EXPECT_TRUE(BuildNodeLightList(pairs, m_Lights, m_Node, 1u, true));
    for (const NodeLightPair& pair : pairs)
        EXPECT_NE(pair.lightIndex, 1);
    EXPECT_EQ(pairs.size(), 4u);
    // Mask 2 and the node's layer bit 1 share no bit, so each light is rejected, the directional
    // ones included.
    for (VisibleLightEntry& entry : m_Lights.entries)
        entry.cullingMask = 2u;
    pairs.clear();
    EXPECT_FALSE(BuildNodeLightList(pairs, m_Lights, m_Node, 1u, false));
    EXPECT_TRUE(pairs.empty());
}

TEST_F(ForwardLightsTest, SpotListsFollowTheCone)
{
    FakeLight spot;
    spot.type = kLightSpot;
    SetLights({spot});
    m_Data[0]->m_SpotAngle = 30.0f;
    // The angle was written straight into the field, so the values derived from it have to be
    // computed again before the cone is tested.
    m_Data[0]->UpdateDerivedData();
    const AABB local(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.2f, 0.2f, 0.2f));
    // Ahead of the spot (it looks along +z) and beside it.
    Matrix4x4f ahead, beside;
    ahead.SetTranslate(Vector3f(0.0f, 0.0f, 5.0f));
    // About 5.1 units from the light and so within its range of 10, but 5 units off the axis at a
    // depth of 1: it is the cone, not the range, that rejects this box.
    beside.SetTranslate(Vector3f(5.0f, 0.0f, 1.0f));
    EXPECT_FALSE(IsOutsideSpotFrustum(m_Lights.entries[0], local, ahead));
    EXPECT_TRUE(IsOutsideSpotFrustum(m_Lights.entries[0], local, beside));
    m_Node.sceneRecord.localBounds = local;
    m_Node.sceneRecord.worldMatrix = beside;
    m_Node.sceneRecord.worldBounds = AABB(Vector3f(5.0f, 0.0f, 1.0f), Vector3f(0.2f, 0.2f, 0.2f));
    dynamic_array<NodeLightPair> pairs(kMemTempJobAlloc);
    BuildNodeLightList(pairs, m_Lights, m_Node, 1u, false);
    EXPECT_TRUE(pairs.empty());
    m_Node.sceneRecord.worldMatrix = ahead;
    // The world bounds move together with the matrix: the cone test takes the local box with a
    // matrix, so the two must describe the same place.
    m_Node.sceneRecord.worldBounds = AABB(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.2f, 0.2f, 0.2f));
    BuildNodeLightList(pairs, m_Lights, m_Node, 1u, false);
    EXPECT_EQ(pairs.size(), 1u);
}

TEST_F(ForwardLightsTest, LightListsGroupCountsBeyondTheEntriesAreClamped)
{
    SetLights({{}});
    // The counts claim 50 and 7 lights, but there is one entry. The point group has to stop at the
    // end of the array, and the off-screen group, which lies wholly past it, must yield nothing
    // and leave the mark false.
    m_Lights.pointCount = 50;
    m_Lights.offScreenPointCount = 7;
    dynamic_array<NodeLightPair> pairs(kMemTempJobAlloc);
    EXPECT_FALSE(BuildNodeLightList(pairs, m_Lights, m_Node, 1u, false));
    EXPECT_EQ(pairs.size(), 1u);
}

class NodeLightListJobTest : public ForwardLightsTest
{
protected:
    void SetUp() override
    {
        ForwardLightsTest::SetUp();
        CreateJobSystem("Light List Jobs", "Worker Thread", 4);
    }
    void TearDown() override
    {
        m_Queue.Clear();
        // The jobs read the light data that the base tear-down deletes, so the workers are shut
        // down first.
        ShutdownJobSystem();
        ForwardLightsTest::TearDown();
    }
    RenderNodeQueue m_Queue{kMemTempJobAlloc};
};

TEST_F(NodeLightListJobTest, BlocksCombineIntoOneListWithOffScreenMarks)
{
    FakeLight sun;
    sun.type = kLightDirectional;
    FakeLight lamp;
    FakeLight offLamp;
    offLamp.offScreen = true;
    offLamp.position = Vector3f(50.0f, 0.0f, 0.0f);
    SetLights({sun, lamp, offLamp});
    const int32_t nodeCount = 2000;
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        RenderNode node;
        // Centres run over x = 0 to 99 again and again. The off-screen lamp at 50 with range 10
        // reaches just the nodes around the middle, so some lists are marked and others are not.
        const Vector3f center(float(i % 100), 0.0f, 0.0f);
        node.sceneRecord.worldMatrix.SetTranslate(center);
        node.sceneRecord.localBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        node.sceneRecord.worldBounds = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
        // Every seventh node sits on layer 3, which the sun's mask of 1 set below leaves out, so
        // list lengths vary from node to node.
        node.layer = i % 7 == 0 ? 3 : 0;
        m_Queue.AddNode(node);
    }
    m_Lights.entries[0].cullingMask = 1u;
    NodeLightLists lists;
    ScheduleNodeLightListJobs(1, m_Queue, m_Lights, lists);
    // The lists are filled by jobs, so nothing in them may be read before the fence is synced.
    SyncFence(lists.fence);
    // There is one offset more than there are nodes: the extra one closes the last node's list and
    // equals the total number of pairs.
    ASSERT_EQ(lists.offsets.size(), uint32_t(nodeCount) + 1);
    EXPECT_EQ(lists.offsets[uint32_t(nodeCount)], lists.pairs.size());
    int32_t marked = 0;
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        const RenderNode& node = m_Queue.GetNodes()[i];
        dynamic_array<NodeLightPair> expected(kMemTempJobAlloc);
        // The single-node function serves as the reference: each combined list must match it in
        // length, order and off-screen mark.
        const bool offScreen = BuildNodeLightList(expected, m_Lights, node, 1u << node.layer, false);
        int32_t count = 0;
        bool mark = false;
        const NodeLightPair* list = lists.GetList(i, count, mark);
        ASSERT_EQ(count, int32_t(expected.size())) << i;
        EXPECT_EQ(mark, offScreen) << i;
        marked += mark ? 1 : 0;
        for (int32_t p = 0; p < count; ++p)
            EXPECT_EQ(list[p].lightIndex, expected[uint32_t(p)].lightIndex);
    }
    // Both outcomes have to occur, or the mark comparison in the loop would pass even if the mark
    // were constant.
    EXPECT_GT(marked, 0);
    EXPECT_LT(marked, nodeCount);
}

TEST_F(NodeLightListJobTest, DeferredPathsListOnlyNodesTheForwardPassDraws)
{
    SetLights({{}});
    RenderNode plain;
    plain.sceneRecord.worldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    plain.sceneRecord.localBounds = plain.sceneRecord.worldBounds;
    // The two nodes differ in light probe usage alone, so that setting decides which of them gets
    // a list below.
    RenderNode probed = plain;
    probed.sceneRecord.SetLightProbeUsage(kLightProbeUsageBlendProbes);
    m_Queue.AddNode(plain);
    m_Queue.AddNode(probed);
    NodeLightLists lists;
    ScheduleNodeLightListJobs(3, m_Queue, m_Lights, lists);
    SyncFence(lists.fence);
    int32_t count = 0;
    bool mark = false;
    lists.GetList(0, count, mark);
    EXPECT_EQ(count, 0);
    lists.GetList(1, count, mark);
    EXPECT_EQ(count, 1);
    // Forward lists every node; nothing is scheduled without lights.
    ScheduleNodeLightListJobs(1, m_Queue, m_Lights, lists);
    SyncFence(lists.fence);
    lists.GetList(0, count, mark);
    EXPECT_EQ(count, 1);
    SetLights({});
    // The same lists object is used again, so the offsets of the previous run must be emptied;
    // otherwise GetList would hand out pairs for lights that are gone.
    ScheduleNodeLightListJobs(1, m_Queue, m_Lights, lists);
    EXPECT_TRUE(lists.fence.IsEmpty());
    EXPECT_TRUE(lists.offsets.empty());
    EXPECT_EQ(lists.GetList(0, count, mark), nullptr);
}
} // namespace
