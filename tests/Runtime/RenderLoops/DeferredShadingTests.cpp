// Deferred shading's rules on hand-made inputs: the light-layer stencil map,
// the classification of objects (forward hand-back, shadow-distance flags,
// receiver bounds), the G-buffer and reflections formats and the renderer
// types that copy the depth buffer.

#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/RenderLoops/DeferredShading.h"
#include "Runtime/Renderers/RenderableBase.h"

namespace
{
// Bits are given out from the lowest excluded layer upward, starting at bit 3 and counting down,
// so at most four layers can be told apart in the stencil. The number of excluded layers still
// counts all six, and a layer without a bit holds -1.
TEST(DeferredShadingTest, TheLowestFourExcludedLayersGetBitsThreeDownToZero)
{
    LightLayerStencilMap map;
    for (int32_t layer = 0; layer < 32; ++layer)
        EXPECT_EQ(map.stencilBitForLayer[layer], -1) << "no lights: no layer has a bit";
    EXPECT_EQ(map.excludedLayerCount, 0);

    // Layers 2, 5, 9, 12, 20 and 31 are excluded by some light.
    const uint32_t excluded = (1u << 2) | (1u << 5) | (1u << 9) | (1u << 12) | (1u << 20) | (1u << 31);
    map.Build(excluded);
    EXPECT_EQ(map.excludedLayers, excluded);
    EXPECT_EQ(map.excludedLayerCount, 6);
    EXPECT_EQ(map.stencilBitForLayer[2], 3);
    EXPECT_EQ(map.stencilBitForLayer[5], 2);
    EXPECT_EQ(map.stencilBitForLayer[9], 1);
    EXPECT_EQ(map.stencilBitForLayer[12], 0);
    EXPECT_EQ(map.stencilBitForLayer[20], -1) << "beyond four: lit regardless";
    EXPECT_EQ(map.stencilBitForLayer[31], -1);
    EXPECT_EQ(map.stencilBitForLayer[0], -1);
    // A light that lights everything but layers 5 and 20 tests bit 2 only.
    EXPECT_EQ(map.GetLayerBits(~((1u << 5) | (1u << 20))), 1u << 2);
    EXPECT_EQ(map.GetLayerBits(0xFFFFFFFFu), 0u);

    // Masks of 0 are ignored; the complement of the AND of the others.
    const uint32_t masks[3] = {0xFFFFFFF0u, 0u, 0xFFFFFF0Fu};
    EXPECT_EQ(ComputeExcludedLightLayers(masks, 3), 0xFFu);
    EXPECT_EQ(ComputeExcludedLightLayers(masks + 1, 1), 0u);
    EXPECT_EQ(ComputeExcludedLightLayers(nullptr, 0), 0u);
}

// Feeds the classification directly, without a device or a loop. AddObject appends a node, an
// object naming it and an order entry that stay in step, Classify points the context at them and
// runs, and tests read the hand-back list, the flags of each object and the receiver bounds. A
// test may add more objects and classify again on the same context.
class DeferredClassificationTest : public ::testing::Test
{
protected:
    // A node whose world bounds are a unit box at view depth `depth` (the
    // camera looks down +z of the depth row).
    void AddObject(float depth, int16_t subShader, uint16_t lightmap, bool probes, bool receives)
    {
        RenderNode node;
        node.sceneRecord.worldBounds = AABB(Vector3f(0.0f, 0.0f, depth), Vector3f(1.0f, 1.0f, 1.0f));
        node.sceneRecord.lightmapIndex = lightmap;
        node.sceneRecord.SetField(RendererSceneRecord::kLightProbeShift, 2, probes ? 1u : 0u);
        node.sceneRecord.SetReceiveShadows(receives);
        m_Nodes.push_back(node);
        RenderObjectData object;
        // The node was just appended, so its index is the size minus one. Node, object and order
        // entry of one call therefore share a number, and the expected lists below can be read as
        // the order of the AddObject calls.
        object.nodeIndex = int32_t(m_Nodes.size()) - 1;
        object.subshaderIndex = subShader;
        object.cameraDepth = depth;
        m_Context.objects.push_back(object);
        m_Context.order.push_back(int32_t(m_Context.order.size()));
    }
    void Classify(bool mixedMainLight, int32_t shadowMaskMode)
    {
        // The node pointer is taken on each call and not once, because adding a node can move the
        // vector's storage and leave an older pointer dangling.
        m_Context.nodes = m_Nodes.data();
        m_Context.nodeCount = int32_t(m_Nodes.size());
        // Classify appends to this list without emptying it first, so a test that classifies twice
        // clears m_Remaining in between.
        m_Context.remainingObjects = &m_Remaining;
        m_Context.shadowDistance = 50.0f;
        m_Context.depthRow = Vector3f(0.0f, 0.0f, 1.0f);
        // The sampler claims to have both tetrahedra and probes, so an object's probe setting
        // alone decides whether it counts as lit by probes.
        m_Context.probeSampler.flags = LightProbeSampler::kHasTetrahedra | LightProbeSampler::kHasProbes;
        DeferredPassJobData data;
        data.mixedMainLight = mixedMainLight ? 1 : 0;
        data.shadowMaskMode = shadowMaskMode;
        ClassifyDeferredObjects(m_Context, data);
    }
    std::vector<int32_t> Remaining() const
    {
        std::vector<int32_t> out;
        for (const RenderObjectData& object : m_Remaining)
            out.push_back(object.nodeIndex);
        return out;
    }

    std::vector<RenderNode> m_Nodes;
    DeferredShadingContext m_Context;
    dynamic_array<RenderObjectData> m_Remaining{kMemTempAlloc};
};

TEST_F(DeferredClassificationTest, MixedMainLightSendsLightmappedAndProbeLitObjectsForward)
{
    AddObject(10.0f, 0, kNoLightmapIndex, false, false);  // 0: deferred only
    AddObject(10.0f, 0, 3, false, false);                 // 1: static lightmap
    AddObject(10.0f, 0, kNoLightmapIndex, true, false);   // 2: light probes
    AddObject(10.0f, -1, kNoLightmapIndex, false, false); // 3: no deferred pass
    AddObject(10.0f, 0, 0xFFFE, false, false);            // 4: realtime-only index
    Classify(true, 0);
    // Object 4 stays out although its index is not kNoLightmapIndex: 0xFFFE does not count as a
    // static lightmap here. Objects 1 and 2 are drawn deferred and handed back too, while object 3
    // is handed back without the extra flag.
    EXPECT_EQ(Remaining(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(m_Context.objectFlags[1] & kDeferredObjectAlsoForward, kDeferredObjectAlsoForward);
    EXPECT_EQ(m_Context.objectFlags[2] & kDeferredObjectAlsoForward, kDeferredObjectAlsoForward);
    EXPECT_EQ(m_Context.objectFlags[3] & kDeferredObjectAlsoForward, 0) << "forward only, not also";
    EXPECT_EQ(m_Context.objectFlags[0] & kDeferredObjectAlsoForward, 0);

    // Without the mixed main light only the object without a deferred pass.
    m_Remaining.clear();
    Classify(false, 0);
    EXPECT_EQ(Remaining(), (std::vector<int32_t>{3}));
}

TEST_F(DeferredClassificationTest, ShadowMaskModeTwoSendsEveryObjectWithALightmapIndexForward)
{
    AddObject(10.0f, 0, kNoLightmapIndex, true, false);
    AddObject(10.0f, 0, 0xFFFE, false, false);
    AddObject(10.0f, 0, 0, false, false);
    Classify(false, 2);
    // This mode treats 0xFFFE like any other lightmap index, unlike the mixed main light above,
    // and index 0 is a valid one too. Light probes alone do not send an object forward. In mode 1
    // the same three objects all stay.
    EXPECT_EQ(Remaining(), (std::vector<int32_t>{1, 2}));
    m_Remaining.clear();
    Classify(false, 1);
    EXPECT_TRUE(Remaining().empty());
}

TEST_F(DeferredClassificationTest, ReceiverBoundsAndTheShadowDistanceFlag)
{
    // The shadow distance is 50; unit boxes reach 1 towards the camera.
    AddObject(20.0f, 0, kNoLightmapIndex, false, true);  // 0: in, receives
    AddObject(50.5f, 0, kNoLightmapIndex, false, true);  // 1: d - r = 49.5, in
    // The nearest point is 52 - 1 = 51, past the distance of 50, so the object gets no flag
    // although it receives shadows.
    AddObject(52.0f, 0, kNoLightmapIndex, false, true);  // 2: beyond
    AddObject(30.0f, 0, kNoLightmapIndex, false, false); // 3: in, no receiver
    Classify(false, 0);
    EXPECT_EQ(m_Context.objectFlags[0] & kDeferredObjectInShadowDistance, kDeferredObjectInShadowDistance);
    EXPECT_EQ(m_Context.objectFlags[1] & kDeferredObjectInShadowDistance, kDeferredObjectInShadowDistance);
    EXPECT_EQ(m_Context.objectFlags[2] & kDeferredObjectInShadowDistance, 0);
    EXPECT_EQ(m_Context.objectFlags[3] & kDeferredObjectInShadowDistance, kDeferredObjectInShadowDistance);
    // The box joins objects 0 and 1: 20 - 1 = 19 and 50.5 + 1 = 51.5. It may reach past the shadow
    // distance, since a receiver goes in whole. With object 2 the maximum would be 53.
    EXPECT_FLOAT_EQ(m_Context.receiverBounds.m_Min.z, 19.0f);
    EXPECT_FLOAT_EQ(m_Context.receiverBounds.m_Max.z, 51.5f) << "the box beyond stays out";
    EXPECT_EQ(m_Context.forwardReceiverFlag, 0) << "no receiver goes forward";
}

TEST_F(DeferredClassificationTest, AForwardReceiverSetsTheFlagAndNoReceiverLeavesTheBoxEmpty)
{
    AddObject(60.0f, -1, kNoLightmapIndex, false, true); // beyond: no bounds
    AddObject(10.0f, 0, kNoLightmapIndex, false, false);
    Classify(false, 0);
    const float inf = std::numeric_limits<float>::infinity();
    // An empty box is inverted, from plus to minus infinity, so that the first receiver to join
    // sets both ends. The receiver at 60 starts at 59 and is too far, and the one at 10 does not
    // receive.
    EXPECT_EQ(m_Context.receiverBounds.m_Min.x, inf);
    EXPECT_EQ(m_Context.receiverBounds.m_Max.x, -inf);
    EXPECT_EQ(m_Context.forwardReceiverFlag, 0);

    // A forward receiver within the distance sets the flag that the far one could not. The far
    // object is still handed back, because distance has no part in that choice.
    AddObject(10.0f, -1, kNoLightmapIndex, false, true);
    m_Remaining.clear();
    Classify(false, 0);
    EXPECT_EQ(m_Context.forwardReceiverFlag, 1);
    EXPECT_EQ(Remaining(), (std::vector<int32_t>{0, 2}));
}

TEST_F(DeferredClassificationTest, ObjectsNamingMissingNodesAreSkipped)
{
    AddObject(10.0f, -1, kNoLightmapIndex, false, false);
    // Two kinds of bad index: an object naming node 7 where one node exists, and an order entry of
    // 99 where one object exists. Both have to be passed over without a read, and the flags are
    // sized by the objects, not by the order entries.
    m_Context.objects[0].nodeIndex = 7;
    m_Context.order.push_back(99);
    Classify(false, 0);
    EXPECT_TRUE(Remaining().empty());
    EXPECT_EQ(m_Context.objectFlags.size(), 1u);
}

TEST(DeferredShadingTest, GBufferAndReflectionsFormatsFollowTheDeviceFormats)
{
    GraphicsCaps caps;
    int32_t formats[5];
    GetGBufferFormats(caps, formats);
    EXPECT_EQ(std::vector<int32_t>(formats, formats + 5), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    // With format 8 supported only targets 2 and 3 change to it; the others stay at 0.
    caps.supportsRenderTextureFormat[8] = true;
    GetGBufferFormats(caps, formats);
    EXPECT_EQ(std::vector<int32_t>(formats, formats + 5), (std::vector<int32_t>{0, 0, 8, 8, 0}));

    struct Case
    {
        bool hdr, tierHDR;
        int32_t mode;
        bool half, r11, wide;
        int32_t format;
    };
    // Format 2 needs HDR on both the camera and the tier. Mode 2 prefers 22 and falls back to 2,
    // whereas mode 1 without 2 goes to 8 even though 22 is supported. Missing either HDR flag also
    // gives 8, and 7 remains when nothing is supported.
    const Case cases[] = {
        {true, true, 1, true, true, true, 2},      {true, true, 2, true, true, true, 22},
        {true, true, 2, true, false, true, 2},     {true, true, 1, false, true, true, 8},
        {false, true, 1, true, true, true, 8},     {true, false, 1, true, true, true, 8},
        {false, false, 0, false, false, false, 7},
    };
    for (const Case& c : cases)
    {
        // New caps for each case, so no format stays supported from the one before.
        GraphicsCaps formatsCaps;
        formatsCaps.supportsRenderTextureFormat[2] = c.half;
        formatsCaps.supportsRenderTextureFormat[22] = c.r11;
        formatsCaps.supportsRenderTextureFormat[8] = c.wide;
        EXPECT_EQ(ChooseReflectionsFormat(c.hdr, c.tierHDR, c.mode, formatsCaps), c.format)
            << c.hdr << c.tierHDR << c.mode << c.half << c.r11 << c.wide;
    }
}

} // namespace
