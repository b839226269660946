// The forward pass's rules on hand-made inputs: the pass filter of forward
// and vertex-lit sub-shaders, the shadow-mask fade by distance, the receiver
// entries of local lights beyond the shadow distance, the chunking of the
// sorted items, the chunks' queue starts for projector interleave and the
// capability choices.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/RenderLoops/ForwardRendering.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Each row is checked against its own filter by value, so a row changes one condition at a time.
// Accepting a light mode in one kind of sub-shader says nothing about the other: the base pass is
// drawn in forward and refused in vertex-lit, and the vertex pass the reverse.
TEST(ForwardRenderingTest, ThePassFilterByLightModeSubShaderLightmapAndSoftVegetation)
{
    struct Case
    {
        // Printed when the row fails, since the loop gives no other hint of which combination was
        // wrong.
        const char* what;
        ForwardPassFilter filter;
        int32_t lightMode;
        uint32_t passFlags;
        bool drawn;
    };
    ForwardPassFilter forward;
    // Filters are copied at their declaration, so the order of these lines matters: a copy keeps
    // the flags set so far and misses later ones. `lightmappedRGBM` thus carries vertexLit,
    // staticLightmap and rgbm, while `forwardLit` and `soft` differ from `forward` in one flag
    // each.
    ForwardPassFilter forwardLit = forward;
    forwardLit.hasAdditionalLights = true;
    ForwardPassFilter vertex;
    vertex.vertexLit = true;
    ForwardPassFilter lightmapped = vertex;
    lightmapped.staticLightmap = true;
    ForwardPassFilter lightmappedRGBM = lightmapped;
    lightmappedRGBM.rgbm = true;
    ForwardPassFilter soft = forward;
    soft.softVegetation = true;
    const Case cases[] = {
        {"always", forward, kLightModeAlways, 0, true},
        {"base", forward, kLightModeForwardBase, 0, true},
        {"add without additional lights", forward, kLightModeForwardAdd, 0, false},
        {"add with additional lights", forwardLit, kLightModeForwardAdd, 0, true},
        {"vertex pass in a forward sub-shader", forward, kLightModeVertex, 0, false},
        {"vertex without lightmap", vertex, kLightModeVertex, 0, true},
        {"base in a vertex-lit sub-shader", vertex, kLightModeForwardBase, 0, false},
        {"vertex with lightmap", lightmapped, kLightModeVertex, 0, false},
        {"VERTEXLM with lightmap", lightmapped, kLightModeVertexLM, 0, true},
        {"VERTEXLMRGBM without RGBM", lightmapped, kLightModeVertexLMRGBM, 0, false},
        {"VERTEXLM with RGBM", lightmappedRGBM, kLightModeVertexLM, 0, false},
        {"VERTEXLMRGBM with RGBM", lightmappedRGBM, kLightModeVertexLMRGBM, 0, true},
        {"VERTEXLM without lightmap", vertex, kLightModeVertexLM, 0, false},
        {"soft vegetation pass while off", forward, kLightModeAlways, kPassFlagSoftVegetation, false},
        {"soft vegetation pass while on", soft, kLightModeAlways, kPassFlagSoftVegetation, true},
        {"shadow caster", forward, kLightModeShadowCaster, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filter.Accepts(c.lightMode, c.passFlags), c.drawn) << c.what;
}

TEST(ForwardRenderingTest, TheShadowMaskFadeRunsFromOneAtRMinusAFifthOfSToZeroAtR)
{
    // S = 50, R = 40: the fade band is [30, 40].
    Vector4f p;
    CalculateShadowFadeParameters(1000.0f, 1.0f, 50.0f, 40.0f, p);
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    // The second parameter is the first argument over the shadow distance, here 1000 / 50 = 20.
    EXPECT_FLOAT_EQ(p.y, 1000.0f / 50.0f);
    EXPECT_FLOAT_EQ(ShadowFadeAtDistance(p, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(ShadowFadeAtDistance(p, 30.0f), 1.0f);
    // Halfway down the band: (40 - 35) / (50 / 5) = 0.5. The tolerance allows for rounding in the
    // scaled distance.
    EXPECT_NEAR(ShadowFadeAtDistance(p, 35.0f), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(ShadowFadeAtDistance(p, 40.0f), 0.0f);
    EXPECT_FLOAT_EQ(ShadowFadeAtDistance(p, 400.0f), 0.0f);
    // NaN compares false with every number, so a clamp can let it through depending on its operand
    // order. The result must be the same as for an object past the range.
    EXPECT_FLOAT_EQ(ShadowFadeAtDistance(p, std::numeric_limits<float>::quiet_NaN()), 0.0f);

    // No fade range: every object gets 0; no shadow distance does not
    // divide by zero.
    for (float s : {50.0f, 0.0f})
    {
        // The two rounds zero one input each: S = 50 with R = 0, then S = 0 with R = 10. Either
        // zero alone has to switch the fade off.
        CalculateShadowFadeParameters(1000.0f, 0.25f, s, s == 0.0f ? 10.0f : 0.0f, p);
        // The first parameter is one minus the strength: 1 - 0.25 = 0.75, and 0 at full strength
        // above.
        EXPECT_FLOAT_EQ(p.x, 0.75f);
        // Infinity marks the disabled fade. In the S = 50 round a plain 1000 / 50 would give 20,
        // so a zero range must be handled too.
        EXPECT_TRUE(std::isinf(p.y));
        for (float d : {0.0f, 5.0f, 1e6f})
            EXPECT_FLOAT_EQ(ShadowFadeAtDistance(p, d), 0.0f) << s << " " << d;
    }

    // The fade range is the stable-fit sphere's radius when it is valid.
    ShadowCullingInput input;
    input.shadowDistance = 50.0f;
    Vector4f sphere;
    float distance = 0.0f, range = 0.0f;
    // Without a valid sphere the range falls back to the shadow distance, and w = 0 records that.
    GetShadowFadeInput(input, sphere, distance, range);
    EXPECT_FLOAT_EQ(range, 50.0f);
    EXPECT_FLOAT_EQ(sphere.w, 0.0f);
    input.sphereValid = true;
    input.sphereRadius = 30.0f;
    GetShadowFadeInput(input, sphere, distance, range);
    EXPECT_FLOAT_EQ(range, 30.0f);
    // The sphere replaces only the fade range; the shadow distance itself stays at 50.
    EXPECT_FLOAT_EQ(distance, 50.0f);
    EXPECT_FLOAT_EQ(sphere.w, 1.0f);
}

TEST(ForwardRenderingTest, ALocalLightBeyondTheShadowDistanceGetsNoReceiverEntry)
{
    Matrix4x4f view;
    view.SetIdentity();
    // The camera looks down -z: view depth = -z.
    LightRenderData far(kMemRenderer), near(kMemRenderer), sun(kMemRenderer);
    far.m_Range = 10.0f;
    far.m_LocalToWorld.SetTranslate(Vector3f(0.0f, 0.0f, -70.0f));
    near.m_Range = 10.0f;
    near.m_LocalToWorld.SetTranslate(Vector3f(0.0f, 0.0f, -55.0f));
    sun.m_Type = kLightDirectional;
    // Far past the shadow distance on purpose: a directional light has no position that matters,
    // so a depth test applied to it by mistake would drop it.
    sun.m_LocalToWorld.SetTranslate(Vector3f(0.0f, 0.0f, -1e6f));
    VisibleLightEntry entries[3];
    entries[0].lightData = &far;
    entries[0].lightType = kLightPoint;
    entries[1].lightData = &near;
    entries[1].lightType = kLightSpot;
    entries[2].lightData = &sun;
    entries[2].lightType = kLightDirectional;

    dynamic_array<ForwardShadowedLight> list(kMemTempAlloc);
    const AABB a(Vector3f(0.0f, 0.0f, -5.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const AABB b(Vector3f(4.0f, 0.0f, -5.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // The same receiver is offered to the lights in order, and accepted ones are appended in that
    // order. An entry points at the caller's VisibleLightEntry, so `entries` has to outlive
    // `list`.
    for (const VisibleLightEntry& light : entries)
        AddShadowReceiverForLight(a, light, view, 50.0f, list);
    ASSERT_EQ(list.size(), 2u) << "70 - 10 is beyond 50; 55 - 10 is not; directional always";
    EXPECT_EQ(list[0].light, &entries[1]);
    EXPECT_EQ(list[1].light, &entries[2]);
    // A second receiver grows the existing entry.
    AddShadowReceiverForLight(b, entries[1], view, 50.0f, list);
    ASSERT_EQ(list.size(), 2u);
    // Receiver a spans x from -1 to 1 and b from 3 to 5, so their union is -1 to 5. The light is
    // matched to its entry, not appended again.
    EXPECT_FLOAT_EQ(list[0].receiverBounds.m_Min.x, -1.0f);
    EXPECT_FLOAT_EQ(list[0].receiverBounds.m_Max.x, 5.0f);
}

// The expected sizes follow items / jobs + 1, raised to the minimum of 128: 1000 / 4 + 1 = 251,
// giving chunks of 251, 251, 251 and 247. The extra one absorbs the remainder of the division, so
// there are never more chunks than jobs. Zero items still give one chunk, and zero jobs count as
// one.
TEST(ForwardRenderingTest, ChunksHoldAtLeastTheMinimumAndAGrabPassForcesOne)
{
    struct Case
    {
        int32_t items, jobs;
        bool grab;
        int32_t perChunk, chunks;
    };
    const Case cases[] = {
        {1000, 4, false, 251, 4}, {100, 4, false, 128, 1},   {0, 4, false, 128, 1},
        {1000, 4, true, 1001, 1}, {1000, 0, false, 1001, 1}, {129, 1, false, 130, 1},
    };
    for (const Case& c : cases)
    {
        const ForwardChunking chunking = ComputeForwardChunking(c.items, c.jobs, 128, c.grab);
        EXPECT_EQ(chunking.itemsPerChunk, c.perChunk) << c.items << " " << c.jobs;
        EXPECT_EQ(chunking.chunkCount, c.chunks) << c.items << " " << c.jobs;
    }
}

TEST(ForwardRenderingTest, ChunkQueueStartsSkipTheProjectorNodesDrawnBeforeThem)
{
    // Items at queues 2000, 2000 | 2450, 2450 | 2600: projectors at 2100 and
    // 2500.
    RenderObjectData objects[5];
    const int16_t queues[5] = {2000, 2000, 2450, 2450, 2600};
    ForwardPassItem items[5];
    for (int32_t i = 0; i < 5; ++i)
    {
        objects[i].renderQueue = queues[i];
        items[i].objectIndex = i;
    }
    ForwardRenderChunk chunkStore[3];
    ForwardRenderChunk* chunks[3] = {&chunkStore[0], &chunkStore[1], &chunkStore[2]};
    for (int32_t c = 0; c < 3; ++c)
    {
        chunks[c]->first = c * 2;
        // The ranges are half open: [0, 2), [2, 4) and [4, 5). The minimum keeps the last one from
        // running past the fifth item.
        chunks[c]->end = std::min(c * 2 + 2, 5);
    }
    const int32_t projectorQueues[2] = {2100, 2500};
    AssignChunkQueueStarts(chunks, 3, items, objects, 2, 0, projectorQueues, 2, false);
    EXPECT_EQ(chunks[0]->queueAtStart, 0);
    EXPECT_EQ(chunks[0]->firstExtraNode, 0);
    // A chunk starts from the queue of the last item before it, not of its own first item. Chunk 1
    // therefore starts at 2000 and still owns the 2100 projector, which belongs ahead of its 2450
    // items.
    EXPECT_EQ(chunks[1]->queueAtStart, 2000);
    EXPECT_EQ(chunks[1]->firstExtraNode, 0);
    EXPECT_EQ(chunks[2]->queueAtStart, 2450);
    EXPECT_EQ(chunks[2]->firstExtraNode, 1) << "the 2100 projector is drawn by the chunk before";

    AssignChunkQueueStarts(chunks, 3, items, objects, 2, 0, projectorQueues, 2, true);
    // The previous call left 1 here, so this also shows that the field is rewritten on each call.
    EXPECT_EQ(chunks[2]->firstExtraNode, 0) << "no interleave";
}

TEST(ForwardRenderingTest, CapabilityChoicesForRGBMPassesAndOpaqueSorting)
{
    GraphicsCaps caps;
    caps.maxSamplers = 16;
    caps.hasSRGBReadWrite = true;
    EXPECT_TRUE(UseRGBMLightmapPasses(caps));
    caps.maxSamplers = 2;
    EXPECT_FALSE(UseRGBMLightmapPasses(caps));
    // Plenty of samplers do not make up for missing sRGB support; both conditions must hold.
    caps.maxSamplers = 32;
    caps.hasSRGBReadWrite = false;
    EXPECT_FALSE(UseRGBMLightmapPasses(caps));

    EXPECT_TRUE(DeviceSortsOpaqueGeometry(17, caps));
    EXPECT_FALSE(DeviceSortsOpaqueGeometry(21, caps));
    // The vendor flag changes the answer for renderer 21, but not for renderer 2 below.
    caps.isVendor104A = true;
    EXPECT_TRUE(DeviceSortsOpaqueGeometry(21, caps));
    EXPECT_FALSE(DeviceSortsOpaqueGeometry(2, caps));
    // With sort mode 0 the device decides: distance buckets are used exactly when it does not sort
    // opaque geometry itself.
    EXPECT_TRUE(UseOpaqueDistanceBuckets(0, DeviceSortsOpaqueGeometry(2, caps)));
    EXPECT_FALSE(UseOpaqueDistanceBuckets(0, DeviceSortsOpaqueGeometry(17, caps)));
}
} // namespace
