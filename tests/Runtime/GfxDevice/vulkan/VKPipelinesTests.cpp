/*
 * Checks the translation of engine render state into Vulkan pipeline descriptions, and the
 * creation of pipelines from it. The first tests compare the value tables and the state cache
 * without a device. The fixture then builds a small program and a pipeline key on a device; its
 * tests change the key or a copy of the capabilities, call Build and read the resulting create
 * info. The last test goes one step further and makes real pipelines, checking that equal keys
 * share one and that a failure is reported but not stored.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKPipelines.h"
#include "VulkanTestSupport.h"

namespace
{
#include "VulkanTestModules.inc"
} // namespace

TEST(VulkanRenderStateTables, EngineValuesMapToVulkan)
{
    // Depth comparisons are reversed (less becomes greater, and so on).
    const uint32_t depth[9] = {VK_COMPARE_OP_ALWAYS,        VK_COMPARE_OP_NEVER,
                               VK_COMPARE_OP_GREATER,       VK_COMPARE_OP_EQUAL,
                               VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_LESS,
                               VK_COMPARE_OP_NOT_EQUAL,     VK_COMPARE_OP_LESS_OR_EQUAL,
                               VK_COMPARE_OP_ALWAYS};
    for (uint32_t f = 0; f < 9; ++f)
    {
        EXPECT_EQ(VKDepthCompareOp(f), depth[f]) << f;
        // Stencil comparisons are not reversed: 0 becomes always (7) and the rest shift down by
        // one, so engine value 3 gives 2, which is VK_COMPARE_OP_EQUAL.
        EXPECT_EQ(VKStencilCompareOp(f), f == 0 ? 7u : f - 1) << f;
    }
    // Ties the named constant to the reversed table, so that renumbering the engine's values would
    // show here.
    EXPECT_EQ(VKDepthCompareOp(kGfxCompareLess), uint32_t(VK_COMPARE_OP_GREATER));
    // Stencil operations share Vulkan's numbering, so the last one, 7, passes through unchanged.
    EXPECT_EQ(VKStencilOp(7), 7u);
    const uint32_t factors[12] = {VK_BLEND_FACTOR_ZERO,
                                  VK_BLEND_FACTOR_ONE,
                                  VK_BLEND_FACTOR_DST_COLOR,
                                  VK_BLEND_FACTOR_SRC_COLOR,
                                  VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
                                  VK_BLEND_FACTOR_SRC_ALPHA,
                                  VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
                                  VK_BLEND_FACTOR_DST_ALPHA,
                                  VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
                                  VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,
                                  VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
                                  VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA};
    // The engine's order differs from Vulkan's, hence the table. Index 11 gives the same factor as
    // 10.
    for (uint32_t f = 0; f < 12; ++f)
        EXPECT_EQ(VKBlendFactor(f), factors[f]) << f;
    EXPECT_EQ(VKBlendOp(3), uint32_t(VK_BLEND_OP_MIN));
    // Value 9 belongs to the logic operations, so as a plain blend operation it comes out as add.
    EXPECT_EQ(VKBlendOp(9), uint32_t(VK_BLEND_OP_ADD));
    const uint32_t logic[16] = {VK_LOGIC_OP_CLEAR,   VK_LOGIC_OP_SET,         VK_LOGIC_OP_COPY,
                                VK_LOGIC_OP_COPY_INVERTED, VK_LOGIC_OP_NO_OP, VK_LOGIC_OP_INVERT,
                                VK_LOGIC_OP_AND,     VK_LOGIC_OP_NAND,        VK_LOGIC_OP_OR,
                                VK_LOGIC_OP_NOR,     VK_LOGIC_OP_XOR,         VK_LOGIC_OP_EQUIVALENT,
                                VK_LOGIC_OP_AND_REVERSE, VK_LOGIC_OP_AND_INVERTED, VK_LOGIC_OP_OR_REVERSE,
                                VK_LOGIC_OP_OR_INVERTED};
    // Logic operations start at engine value 5: 5 is clear at index 0, 11 is and at index 6, 20 is
    // the last at index 15.
    for (uint32_t op = 5; op <= 20; ++op)
        EXPECT_EQ(VKLogicOp(op), logic[op - 5]) << op;
    // 4 and 21 are the neighbours just outside the range 5 to 20.
    EXPECT_FALSE(IsLogicBlendOp(4));
    EXPECT_FALSE(IsLogicBlendOp(21));
    // Red 8 green 4 blue 2 alpha 1 become red 1 green 2 blue 4 alpha 8.
    EXPECT_EQ(VKColorWriteMask(8), uint32_t(VK_COLOR_COMPONENT_R_BIT));
    EXPECT_EQ(VKColorWriteMask(1), uint32_t(VK_COLOR_COMPONENT_A_BIT));
    // The four bits are mirrored, so green and blue swap places: 4 + 2 becomes 2 + 4 and the
    // number stays 6.
    EXPECT_EQ(VKColorWriteMask(6), uint32_t(VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT));
}

TEST(VulkanRenderStateTables, VertexFormats)
{
    // The arguments are component count, engine format and attribute index. The index doesn't
    // affect the result in these cases; it shows up in the error text below.
    EXPECT_EQ(VertexFormatToVk(3, kVertexFormatFloat, 0), uint32_t(VK_FORMAT_R32G32B32_SFLOAT));
    EXPECT_EQ(VertexFormatToVk(2, kVertexFormatFloat16, 3), uint32_t(VK_FORMAT_R16G16_SFLOAT));
    EXPECT_EQ(VertexFormatToVk(4, kVertexFormatColor, 2), uint32_t(VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(VertexFormatToVk(4, kVertexFormatSNorm8, 1), uint32_t(VK_FORMAT_R8G8B8A8_SNORM));
    EXPECT_EQ(VertexFormatToVk(1, kVertexFormatPacked32, 7), uint32_t(VK_FORMAT_R32_UINT));
    testing::internal::CaptureStdout();
    // Three half floats have no mapping and neither does a zero count. Both return 0, which is
    // VK_FORMAT_UNDEFINED, and print a line.
    EXPECT_EQ(VertexFormatToVk(3, kVertexFormatFloat16, 4), 0u);
    EXPECT_EQ(VertexFormatToVk(0, kVertexFormatFloat, 5), 0u);
    const std::string out = testing::internal::GetCapturedStdout();
    // The numbers are attribute index, format value and component count: attribute 4, half float
    // (1), three components.
    EXPECT_NE(out.find("Error: unhandled vertex element format 4 1 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error: unhandled vertex element format 5 0 0\n"), std::string::npos) << out;
}

TEST(VulkanRenderStateCache, OneObjectPerDescriptionCopiedExactly)
{
    VKRenderStateCache cache;
    BlendStateDesc blend;
    blend.renderTargets[0].blendOp = 3;
    DeviceBlendState* a = cache.CreateBlendState(blend);
    EXPECT_EQ(cache.CreateBlendState(blend), a);
    // The stored description must match byte for byte.
    EXPECT_EQ(std::memcmp(GetBlendDesc(a), &blend, sizeof(blend)), 0);
    // A change in the last target alone is enough for a new object, so the whole array takes part
    // in the comparison.
    blend.renderTargets[7].writeMask = 1;
    EXPECT_NE(cache.CreateBlendState(blend), a);
    DepthStateDesc depth;
    RasterStateDesc raster;
    StencilStateDesc stencil;
    EXPECT_EQ(cache.CreateDepthState(depth), cache.CreateDepthState(depth));
    EXPECT_EQ(cache.CreateRasterState(raster), cache.CreateRasterState(raster));
    stencil.back.zFailOp = 2;
    EXPECT_EQ(GetStencilDesc(cache.CreateStencilState(stencil))->back.zFailOp, 2);
    // Two blend states plus one each of depth, raster and stencil; the repeated requests above
    // added nothing.
    EXPECT_EQ(cache.GetCount(), 5u);
    cache.Clear();
    EXPECT_EQ(cache.GetCount(), 0u);
}

// Holds the inputs of a pipeline description: key, capabilities and program. Without a device
// SetUp leaves the program null, so each test has to check m_Device and skip before it calls
// Build.
class VulkanPipelineTest : public VulkanDeviceTest
{
protected:
    void SetUp() override
    {
        VulkanDeviceTest::SetUp();
        if (m_Device == nullptr)
            return;
        // A copy, so tests can switch capabilities on and off without changing the global ones.
        m_Caps = GetGraphicsCaps();
        VkDevice device = GetVulkanProgramDevice();
        // Unused stages stay null; stage 0 is the vertex module and stage 1 the fragment module.
        VkShaderModule modules[kVKProgramStageCount] = {};
        modules[0] = MakeTestShaderModule(device, kTestVertexModule, sizeof(kTestVertexModule));
        modules[1] = MakeTestShaderModule(device, kTestFragmentModule, sizeof(kTestFragmentModule));
        m_Program = ORVEX_NEW(GpuProgramVK, kMemGfxDevice, device, modules, 0, -1);
        GpuProgramParamLayout layout;
        ASSERT_TRUE(m_Program->SetUpProgramResources(layout));
        m_Key = MakeEmptyPipelineKey();
        m_Key.program = m_Program;
        // One RGBA8 colour attachment, one sample, cleared and stored.
        m_Key.renderPass.bytes[0] = 1;
        // Attachment formats sit three bytes apart: byte 4 for the first colour target and byte 7
        // for the second, which the blend test uses. A format has to fit in one byte, as the ones
        // used here do.
        m_Key.renderPass.bytes[4] = VK_FORMAT_R8G8B8A8_UNORM;
        m_Key.renderPass.bytes[6] = 1;
    }
    void TearDown() override
    {
        // The program goes before the base class tears down, as its Vulkan objects were made on
        // that device. It is null when SetUp stopped early.
        if (m_Program != nullptr)
            ORVEX_DELETE(m_Program, kMemGfxDevice);
        VulkanDeviceTest::TearDown();
    }
    // Rebuilds m_Record from the current key and capabilities and returns its create info. The
    // result and the pointers inside it refer to m_Record, so the next call overwrites them; after
    // changing the key, fetch them again.
    const VkGraphicsPipelineCreateInfo& Build()
    {
        BuildGraphicsPipelineInfo(m_Key, nullptr, m_Caps, m_Record);
        return m_Record.CreateInfo();
    }
    GraphicsCaps m_Caps;
    GpuProgramVK* m_Program = nullptr;
    VKPipelineKey m_Key;
    VKGraphicsPipelineInfo m_Record;
};

TEST_F(VulkanPipelineTest, DepthOnlyPassesDropAPlainFragmentStage)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    EXPECT_EQ(Build().stageCount, 2u);
    EXPECT_EQ(Build().pStages[1].stage, VK_SHADER_STAGE_FRAGMENT_BIT);
    m_Key.renderPass.bytes[0] = 0x80; // depth only
    EXPECT_EQ(Build().stageCount, 1u);
    EXPECT_EQ(Build().pStages[0].stage, VK_SHADER_STAGE_VERTEX_BIT);
    EXPECT_EQ(Build().pColorBlendState->attachmentCount, 0u);
    // With this switch on, the fragment stage is kept although the pass is still depth only.
    m_Caps.vkVendorSwitch[2] = true;
    EXPECT_EQ(Build().stageCount, 2u);
}

TEST_F(VulkanPipelineTest, VertexInputStopsAtTheFirstZeroStrideAndFeedsMissingChannels)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    // Without a declaration the state is empty.
    EXPECT_EQ(Build().pVertexInputState->vertexBindingDescriptionCount, 0u);

    VertexChannelsInfo layout;
    // Each channel gives stream, offset, format and component count. Three floats fill bytes 0 to
    // 11, so the texture coordinate starts at 12.
    layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kVertexChannelTexCoord0] = {0, 12, kVertexFormatFloat16, 2};
    VertexDeclarationVK declaration = {layout, layout.GetChannelMask()};
    // The key keeps a pointer, so the declaration has to outlive the Build calls below.
    m_Key.declaration = &declaration;
    m_Key.strides[0] = 32;
    m_Key.strides[1] = 0;
    // Never reached: the scan of strides ends at the zero in slot 1, so one binding is described
    // although slot 2 has a stride.
    m_Key.strides[2] = 16;
    m_Program->m_InputBindings[kVertexChannelPosition] = 0;
    // Maps a channel to its shader location; the texture coordinate is read at location 3, which
    // is what the second attribute must report.
    m_Program->m_InputBindings[kVertexChannelTexCoord0] = 3;
    const VkPipelineVertexInputStateCreateInfo* input = Build().pVertexInputState;
    ASSERT_EQ(input->vertexBindingDescriptionCount, 1u);
    EXPECT_EQ(input->pVertexBindingDescriptions[0].stride, 32u);
    EXPECT_EQ(input->pVertexBindingDescriptions[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    ASSERT_EQ(input->vertexAttributeDescriptionCount, 2u);
    EXPECT_EQ(input->pVertexAttributeDescriptions[1].location, 3u);
    EXPECT_EQ(input->pVertexAttributeDescriptions[1].format, VK_FORMAT_R16G16_SFLOAT);
    EXPECT_EQ(input->pVertexAttributeDescriptions[1].offset, 12u);
    EXPECT_EQ(ConstantVertexBinding(m_Key, *m_Program), -1) << "nothing missing: the draw binds no constant buffer";

    // The colour the layout lacks: four floats from a stride-0 instance
    // binding, the one the draw binds the constant buffer at.
    m_Program->m_InputBindings[kVertexChannelColor] = 1;
    input = Build().pVertexInputState;
    // Slot 0 is taken by the vertex stream, so the constant data goes to the next one. The draw
    // code and the pipeline description must agree on this number.
    EXPECT_EQ(ConstantVertexBinding(m_Key, *m_Program), 1);
    ASSERT_EQ(input->vertexBindingDescriptionCount, 2u);
    EXPECT_EQ(input->pVertexBindingDescriptions[1].binding, 1u);
    // With stride 0 every vertex and instance reads the same four floats.
    EXPECT_EQ(input->pVertexBindingDescriptions[1].stride, 0u);
    EXPECT_EQ(input->pVertexBindingDescriptions[1].inputRate, VK_VERTEX_INPUT_RATE_INSTANCE);
    ASSERT_EQ(input->vertexAttributeDescriptionCount, 3u);
    // Attributes follow channel order, so the colour lands between position and texture
    // coordinate, at index 1.
    const VkVertexInputAttributeDescription& color = input->pVertexAttributeDescriptions[1];
    EXPECT_EQ(color.location, 1u);
    EXPECT_EQ(color.binding, 1u);
    EXPECT_EQ(color.format, VK_FORMAT_R32G32B32A32_SFLOAT);
    EXPECT_EQ(color.offset, 0u);
}

TEST_F(VulkanPipelineTest, RasterCullFrontFaceAndBias)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    // The empty key has no raster state, so culling and depth bias are off.
    const VkPipelineRasterizationStateCreateInfo* raster = Build().pRasterizationState;
    EXPECT_EQ(raster->cullMode, VkCullModeFlags(VK_CULL_MODE_NONE));
    EXPECT_EQ(raster->depthBiasEnable, VK_FALSE);

    // The key refers to states held by this cache, so the cache must live as long as Build is
    // called with them.
    VKRenderStateCache cache;
    RasterStateDesc desc;
    desc.cullMode = 2;
    desc.depthBias = 3;
    desc.slopeScaledDepthBias = 0.5f;
    m_Key.raster = cache.CreateRasterState(desc);
    m_Key.depthBias = 1.0f;
    m_Key.slopeBias = 0.25f;
    raster = Build().pRasterizationState;
    EXPECT_EQ(raster->cullMode, VkCullModeFlags(VK_CULL_MODE_BACK_BIT));
    EXPECT_EQ(raster->frontFace, VK_FRONT_FACE_CLOCKWISE);
    EXPECT_EQ(raster->depthBiasEnable, VK_TRUE);
    // The biases of the state and the key are added and then negated, because depth is reversed:
    // -(3 + 1) is -4 and -(0.5 + 0.25) is -0.75.
    EXPECT_FLOAT_EQ(raster->depthBiasConstantFactor, -4.0f);
    EXPECT_FLOAT_EQ(raster->depthBiasSlopeFactor, -0.75f);
    // The override replaces the state's cull mode, back, with its own value: 0 for none, then 1
    // for front.
    m_Key.rasterOverride = 0;
    EXPECT_EQ(Build().pRasterizationState->cullMode, VkCullModeFlags(VK_CULL_MODE_NONE));
    m_Key.rasterOverride = 1;
    EXPECT_EQ(Build().pRasterizationState->cullMode, VkCullModeFlags(VK_CULL_MODE_FRONT_BIT));
    // An odd number of the three flips turns the front face.
    const struct
    {
        uint32_t flags;
        VkFrontFace face;
    } flips[] = {
        {kVKKeyUserBackface, VK_FRONT_FACE_COUNTER_CLOCKWISE},
        {kVKKeyUserBackface | kVKKeyProjectionInverted, VK_FRONT_FACE_CLOCKWISE},
        {kVKKeyUserBackface | kVKKeyInvertedFrontFace | kVKKeyProjectionInverted, VK_FRONT_FACE_COUNTER_CLOCKWISE},
        {kVKKeyWireframe, VK_FRONT_FACE_CLOCKWISE},
    };
    // One flip gives counter-clockwise, two cancel out and three turn it again. Wireframe is no
    // flip, so the face stays clockwise.
    for (const auto& f : flips)
    {
        m_Key.flags = f.flags;
        EXPECT_EQ(Build().pRasterizationState->frontFace, f.face) << f.flags;
    }
    // The loop ends with the wireframe flag still in the key, and this line depends on it.
    EXPECT_EQ(Build().pRasterizationState->polygonMode, VK_POLYGON_MODE_LINE);
}

TEST_F(VulkanPipelineTest, DepthAndStencilStates)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    // Without depth and stencil states the defaults apply: no depth test, a full stencil mask and
    // depth bounds up to 1.
    const VkPipelineDepthStencilStateCreateInfo* ds = Build().pDepthStencilState;
    EXPECT_EQ(ds->depthTestEnable, VK_FALSE);
    EXPECT_EQ(ds->depthCompareOp, VK_COMPARE_OP_ALWAYS);
    EXPECT_EQ(ds->front.compareMask, 0xFFu);
    EXPECT_EQ(ds->maxDepthBounds, 1.0f);

    VKRenderStateCache cache;
    DepthStateDesc depth;
    // Writing is off while the comparison stays, so the depth test must remain enabled.
    depth.depthWrite = 0;
    depth.depthFunc = kGfxCompareLess;
    StencilStateDesc stencil;
    stencil.enabled = 1;
    stencil.readMask = 0x0F;
    stencil.writeMask = 0xF0;
    // The order is comparison, pass, fail and depth fail. Comparison 3 becomes equal, and 1, 2 and
    // 4 become zero, replace and decrement with clamp.
    stencil.front = {3, 1, 2, 4};
    stencil.back = {6, 5, 7, 0};
    m_Key.depth = cache.CreateDepthState(depth);
    m_Key.stencil = cache.CreateStencilState(stencil);
    ds = Build().pDepthStencilState;
    EXPECT_EQ(ds->depthTestEnable, VK_TRUE);
    EXPECT_EQ(ds->depthWriteEnable, VK_FALSE);
    EXPECT_EQ(ds->depthCompareOp, VK_COMPARE_OP_GREATER);
    EXPECT_EQ(ds->stencilTestEnable, VK_TRUE);
    EXPECT_EQ(ds->front.compareOp, VK_COMPARE_OP_EQUAL);
    EXPECT_EQ(ds->front.passOp, VK_STENCIL_OP_ZERO);
    EXPECT_EQ(ds->front.failOp, VK_STENCIL_OP_REPLACE);
    EXPECT_EQ(ds->front.depthFailOp, VK_STENCIL_OP_DECREMENT_AND_CLAMP);
    EXPECT_EQ(ds->back.compareOp, VK_COMPARE_OP_NOT_EQUAL);
    EXPECT_EQ(ds->back.depthFailOp, VK_STENCIL_OP_KEEP);
    // Both faces share one read mask and one write mask.
    EXPECT_EQ(ds->back.compareMask, 0x0Fu);
    EXPECT_EQ(ds->back.writeMask, 0xF0u);
}

TEST_F(VulkanPipelineTest, BlendLogicOpsAndUnblendableFormats)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    // With no blend state, blending is off, all four channels are written and the blend constants
    // are 1.
    const VkPipelineColorBlendStateCreateInfo* cb = Build().pColorBlendState;
    ASSERT_EQ(cb->attachmentCount, 1u);
    EXPECT_EQ(cb->pAttachments[0].blendEnable, VK_FALSE);
    EXPECT_EQ(cb->pAttachments[0].colorWriteMask, 0xFu);
    EXPECT_EQ(cb->blendConstants[2], 1.0f);

    VKRenderStateCache cache;
    BlendStateDesc blend;
    blend.renderTargets[0].blendOp = 3; // min, but the factors are one/zero
    blend.renderTargets[0].writeMask = 8;
    m_Key.blend = cache.CreateBlendState(blend);
    cb = Build().pColorBlendState;
    EXPECT_EQ(cb->pAttachments[0].blendEnable, VK_FALSE);
    EXPECT_EQ(cb->pAttachments[0].colorWriteMask, uint32_t(VK_COLOR_COMPONENT_R_BIT));

    // Factors 5 and 10 are source alpha and one minus source alpha. They differ from one/zero, so
    // blending turns on and the min operation set earlier takes effect.
    blend.renderTargets[0].srcBlend = 5;
    blend.renderTargets[0].dstBlend = 10;
    m_Key.blend = cache.CreateBlendState(blend);
    cb = Build().pColorBlendState;
    EXPECT_EQ(cb->pAttachments[0].blendEnable, VK_TRUE);
    EXPECT_EQ(cb->pAttachments[0].srcColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
    EXPECT_EQ(cb->pAttachments[0].dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(cb->pAttachments[0].colorBlendOp, VK_BLEND_OP_MIN);

    // Separate targets only with the capability; two attachments.
    m_Key.renderPass.bytes[0] = 2;
    m_Key.renderPass.bytes[7] = VK_FORMAT_R8G8B8A8_UNORM;
    blend.flags = BlendStateDesc::kSeparateTargets | BlendStateDesc::kAlphaToCoverage;
    m_Key.blend = cache.CreateBlendState(blend);
    m_Caps.hasIndependentTargetBlend = false;
    // Without the capability target 0's state is used for the second attachment too. With it,
    // target 1's own untouched state applies and blending is off.
    EXPECT_EQ(Build().pColorBlendState->pAttachments[1].blendEnable, VK_TRUE);
    EXPECT_EQ(Build().pMultisampleState->alphaToCoverageEnable, VK_TRUE);
    m_Caps.hasIndependentTargetBlend = true;
    EXPECT_EQ(Build().pColorBlendState->pAttachments[1].blendEnable, VK_FALSE);

    // A format that cannot blend: blending off, one line.
    m_Key.renderPass.bytes[0] = 1;
    m_Key.renderPass.bytes[4] = VK_FORMAT_R32G32B32A32_SINT;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Build().pColorBlendState->pAttachments[0].blendEnable, VK_FALSE);
    // Capture spans a single Build, so an exact match also proves that the line is printed once.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Vulkan: Blending not supported for format " + std::to_string(VK_FORMAT_R32G32B32A32_SINT) + "\n");

    // Logic operation 5 (clear) with the capability; without it, plain blending.
    m_Key.renderPass.bytes[4] = VK_FORMAT_R8G8B8A8_UNORM;
    blend.renderTargets[0].blendOp = 5;
    m_Key.blend = cache.CreateBlendState(blend);
    m_Caps.hasBlendLogicOps = true;
    cb = Build().pColorBlendState;
    EXPECT_EQ(cb->logicOpEnable, VK_TRUE);
    EXPECT_EQ(cb->logicOp, VK_LOGIC_OP_CLEAR);
    // A logic operation takes the place of blending, so the attachment's own blending must be off
    // even though its factors would enable it.
    EXPECT_EQ(cb->pAttachments[0].blendEnable, VK_FALSE);
    m_Caps.hasBlendLogicOps = false;
    cb = Build().pColorBlendState;
    EXPECT_EQ(cb->logicOpEnable, VK_FALSE);
    EXPECT_EQ(cb->pAttachments[0].colorBlendOp, VK_BLEND_OP_ADD);
}

TEST_F(VulkanPipelineTest, TopologyDynamicStatesAndLayout)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    // Indexed by the engine's topology value; 2 gives a triangle list, as 0 does.
    const VkPrimitiveTopology topologies[6] = {
        VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
        VK_PRIMITIVE_TOPOLOGY_LINE_LIST,     VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,     VK_PRIMITIVE_TOPOLOGY_POINT_LIST};
    for (int8_t t = 0; t < 6; ++t)
    {
        m_Key.topology = t;
        EXPECT_EQ(Build().pInputAssemblyState->topology, topologies[t]) << int(t);
        EXPECT_EQ(Build().pTessellationState, nullptr);
    }
    const VkGraphicsPipelineCreateInfo& info = Build();
    ASSERT_EQ(info.pDynamicState->dynamicStateCount, 3u);
    EXPECT_EQ(info.pDynamicState->pDynamicStates[2], VK_DYNAMIC_STATE_STENCIL_REFERENCE);
    EXPECT_EQ(info.pViewportState->viewportCount, 1u);
    // Null is allowed because the viewport is a dynamic state set while recording; the count of
    // one is still required.
    EXPECT_EQ(info.pViewportState->pViewports, nullptr);
    EXPECT_EQ(info.layout, m_Program->GetPipelineLayout());
    EXPECT_EQ(info.basePipelineIndex, -1);
    m_Key.renderPass.bytes[5] = 2; // four samples
    // The key stores the sample count as a power of two: 1 << 2 is 4.
    EXPECT_EQ(Build().pMultisampleState->rasterizationSamples, VK_SAMPLE_COUNT_4_BIT);
}

namespace
{
// Takes the place of the driver's entry point and refuses each request without writing a handle,
// so the failure path can run on a working device.
VkResult VKAPI_CALL RefuseGraphicsPipelines(VkDevice, VkPipelineCache, uint32_t, const VkGraphicsPipelineCreateInfo*,
                                            const VkAllocationCallbacks*, VkPipeline*)
{
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}
} // namespace

TEST_F(VulkanPipelineTest, PipelinesAreMadeOncePerKeyAndFailuresAreSaid)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    // Supplies the render passes that pipeline creation needs; the description tests above do
    // without one.
    VKRenderPassCache& passes = Device().GetRenderPassCache();
    VkDevice device = GetVulkanProgramDevice();
    const VkPipeline first = GetGraphicsPipeline(m_Key, device, passes, VK_NULL_HANDLE, m_Caps);
    ASSERT_NE(first, VK_NULL_HANDLE);
    EXPECT_EQ(GetGraphicsPipeline(m_Key, device, passes, VK_NULL_HANDLE, m_Caps), first);
    // A new topology makes a different key, so a second pipeline joins the first in the program's
    // own table.
    m_Key.topology = 3;
    const VkPipeline lines = GetGraphicsPipeline(m_Key, device, passes, VK_NULL_HANDLE, m_Caps);
    EXPECT_NE(lines, VK_NULL_HANDLE);
    EXPECT_NE(lines, first);
    EXPECT_EQ(m_Program->GetPipelines().GetCount(), 2u);

    // The entry point is a global pointer. It is saved here and put back before the checks that
    // follow, or later pipeline creation in this process would keep failing.
    const PFN_vkCreateGraphicsPipelines real = vkapi::vkCreateGraphicsPipelines;
    vkapi::vkCreateGraphicsPipelines = &RefuseGraphicsPipelines;
    m_Key.topology = 4;
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetGraphicsPipeline(m_Key, device, passes, VK_NULL_HANDLE, m_Caps), VK_NULL_HANDLE);
    const std::string out = testing::internal::GetCapturedStdout();
    vkapi::vkCreateGraphicsPipelines = real;
    // -2 is VK_ERROR_OUT_OF_DEVICE_MEMORY, the result returned by the replacement.
    EXPECT_EQ(out, "Vulkan: could not create a pipeline object [-2]\n");
    // Nothing was stored: the next use tries again.
    EXPECT_NE(GetGraphicsPipeline(m_Key, device, passes, VK_NULL_HANDLE, m_Caps), VK_NULL_HANDLE);
    // Destroys the three pipelines while the device and the program that holds their table still
    // exist; TearDown deletes the program afterwards.
    DestroyAllPipelines(m_Program->GetPipelines(), device);
    EXPECT_EQ(m_Program->GetPipelines().GetCount(), 0u);
}
