/*
 * Turns a pipeline key into a VkPipeline and makes the engine-side objects the key points to:
 * vertex declarations and blend, depth, stencil and raster states. GetGraphicsPipeline looks in
 * the program's own table; on a miss CreateGraphicsPipeline has BuildGraphicsPipelineInfo fill one
 * record and passes it to the driver. The build starts from zeroed storage, and the Fill helpers
 * rely on that for the fields they skip, translating engine values through small tables. Keys are
 * compared by their bytes, pointers included, so a state or declaration must not change while a
 * key refers to it.
 */
#include "Runtime/GfxDevice/vulkan/VKPipelines.h"

#include <cstring>
#include <new>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

using namespace vkapi;

// ---------------------------------------------------------------------------
// Vertex declarations

VertexDeclaration* VertexDeclarationCacheVK::CreateVertexDecl(const VertexChannelsInfo& layout)
{
    VertexDeclarationVK* declaration = ORVEX_NEW_ALIGNED(VertexDeclarationVK, kMemGfxDevice, 16);
    declaration->layout = layout;
    declaration->channelMask = layout.GetChannelMask();
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

void VertexDeclarationCacheVK::DestroyVertexDecl(VertexDeclaration* declaration)
{
    ORVEX_DELETE(reinterpret_cast<VertexDeclarationVK*>(declaration), kMemGfxDevice);
}

// ---------------------------------------------------------------------------
// State objects

DeviceBlendState* VKRenderStateCache::CreateBlendState(const BlendStateDesc& desc)
{
    // The handle is the stored description itself under another type, so there is no separate
    // object to delete. Its address goes into the pipeline key, where equal contents at another
    // address would count as a different state.
    return reinterpret_cast<DeviceBlendState*>(const_cast<BlendStateDesc*>(m_Blend.GetOrCreate(desc)));
}

DeviceDepthState* VKRenderStateCache::CreateDepthState(const DepthStateDesc& desc)
{
    return reinterpret_cast<DeviceDepthState*>(const_cast<DepthStateDesc*>(m_Depth.GetOrCreate(desc)));
}

DeviceStencilState* VKRenderStateCache::CreateStencilState(const StencilStateDesc& desc)
{
    return reinterpret_cast<DeviceStencilState*>(const_cast<StencilStateDesc*>(m_Stencil.GetOrCreate(desc)));
}

DeviceRasterState* VKRenderStateCache::CreateRasterState(const RasterStateDesc& desc)
{
    return reinterpret_cast<DeviceRasterState*>(const_cast<RasterStateDesc*>(m_Raster.GetOrCreate(desc)));
}

void VKRenderStateCache::Clear()
{
    m_Blend.Clear();
    m_Depth.Clear();
    m_Stencil.Clear();
    m_Raster.Clear();
}

size_t VKRenderStateCache::GetCount()
{
    return m_Blend.GetCount() + m_Depth.GetCount() + m_Stencil.GetCount() + m_Raster.GetCount();
}

// ---------------------------------------------------------------------------
// Tables

namespace
{
// Less and greater swapped: the depth buffer is reversed.
const uint8_t kDepthCompare[9] = {7, 0, 4, 2, 6, 1, 5, 3, 7};
// Stencil values are not reversed, so this table keeps less and greater in place: function 2 gives
// 1 (less) here but 4 (greater) in the depth table.
const uint8_t kStencilCompare[9] = {7, 0, 1, 2, 3, 4, 5, 6, 7};
const uint8_t kBlendFactors[12] = {0, 1, 4, 2, 5, 6, 3, 8, 9, 14, 7, 7};
// clear, set, copy, copy inverted, no-op, invert, and, nand, or, nor, xor,
// equivalent, and reverse, and inverted, or reverse, or inverted.
const uint8_t kLogicOps[16] = {0, 15, 3, 12, 5, 10, 1, 14, 7, 8, 6, 9, 2, 4, 11, 13};
} // namespace

uint32_t VKDepthCompareOp(uint32_t function)
{
    return function < 9 ? kDepthCompare[function] : uint32_t(VK_COMPARE_OP_ALWAYS);
}

uint32_t VKStencilCompareOp(uint32_t function)
{
    return function < 9 ? kStencilCompare[function] : uint32_t(VK_COMPARE_OP_ALWAYS);
}

uint32_t VKStencilOp(uint32_t operation)
{
    // Values 0 to 7 pass through unchanged because they are used directly as VkStencilOp values;
    // anything above becomes keep.
    return operation < 8 ? operation : uint32_t(VK_STENCIL_OP_KEEP);
}

uint32_t VKBlendFactor(uint32_t factor)
{
    return factor < 12 ? kBlendFactors[factor] : uint32_t(VK_BLEND_FACTOR_ONE);
}

uint32_t VKBlendOp(uint32_t operation)
{
    // Operations 0 to 4 are used directly as VkBlendOp values. A logic operation, 5 and up,
    // becomes a plain add here, which is what a device without logic operations gets.
    return operation < 5 ? operation : uint32_t(VK_BLEND_OP_ADD);
}

bool IsLogicBlendOp(uint32_t operation)
{
    // The 16 logic operations follow the five blend ones, so operation - 5 indexes kLogicOps: 5
    // gives clear and 20 gives or inverted.
    return operation >= 5 && operation <= 20;
}

uint32_t VKLogicOp(uint32_t operation)
{
    return IsLogicBlendOp(operation) ? kLogicOps[operation - 5] : uint32_t(VK_LOGIC_OP_NO_OP);
}

uint32_t VKColorWriteMask(uint32_t engineMask)
{
    const uint32_t r = VK_COLOR_COMPONENT_R_BIT, g = VK_COLOR_COMPONENT_G_BIT, b = VK_COLOR_COMPONENT_B_BIT,
                   a = VK_COLOR_COMPONENT_A_BIT;
    // The bit order is mirrored: the engine has red at 8 and alpha at 1, Vulkan has red at 1 and
    // alpha at 8. An engine mask of 12 (red and green) gives 3.
    return ((engineMask & 8) ? r : 0u) | ((engineMask & 4) ? g : 0u) | ((engineMask & 2) ? b : 0u) |
           ((engineMask & 1) ? a : 0u);
}

uint32_t VertexFormatToVk(uint32_t dimension, uint32_t format, uint32_t channel)
{
    static const VkFormat kFloat[4] = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT,
                                       VK_FORMAT_R32G32B32A32_SFLOAT};
    static const VkFormat kUint[4] = {VK_FORMAT_R32_UINT, VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32B32_UINT,
                                      VK_FORMAT_R32G32B32A32_UINT};
    VkFormat result = VK_FORMAT_UNDEFINED;
    // The dimension is checked first because it indexes the tables as dimension - 1; 0 or 5 leaves
    // the result undefined and reaches the error below.
    if (dimension >= 1 && dimension <= 4)
    {
        switch (format)
        {
        case kVertexFormatFloat: result = kFloat[dimension - 1]; break;
        case kVertexFormatFloat16:
            // Half floats are mapped for two and four components only; one or three end as
            // undefined and are reported.
            result = dimension == 2 ? VK_FORMAT_R16G16_SFLOAT
                                    : (dimension == 4 ? VK_FORMAT_R16G16B16A16_SFLOAT : VK_FORMAT_UNDEFINED);
            break;
        case kVertexFormatColor: result = VK_FORMAT_R8G8B8A8_UNORM; break;
        case kVertexFormatSNorm8: result = VK_FORMAT_R8G8B8A8_SNORM; break;
        case kVertexFormatPacked32: result = kUint[dimension - 1]; break;
        default: break;
        }
    }
    if (result == VK_FORMAT_UNDEFINED)
        ConsolePrintf("Error: unhandled vertex element format %d %d %u\n", int(channel), int(format), dimension);
    return result;
}

// ---------------------------------------------------------------------------
// Pipeline create info

namespace
{
// Holds the structures vkCreateGraphicsPipelines reads, in one block. Members point at one
// another, so a filled record must not be copied or moved: the copy would still point into the old
// one. The nine bindings are eight streams plus the constant one. There is room for eight
// attributes and eight colour attachments, which the bound channels and ColorCount must not
// exceed.
struct PipelineRecord
{
    VkGraphicsPipelineCreateInfo info;
    VkPipelineShaderStageCreateInfo stages[kVKProgramStageCount];
    VkPipelineVertexInputStateCreateInfo vertexInput;
    VkVertexInputBindingDescription bindings[9];
    VkVertexInputAttributeDescription attributes[8];
    VkPipelineInputAssemblyStateCreateInfo inputAssembly;
    VkPipelineTessellationStateCreateInfo tessellation;
    VkPipelineViewportStateCreateInfo viewport;
    VkPipelineRasterizationStateCreateInfo rasterization;
    VkPipelineMultisampleStateCreateInfo multisample;
    VkPipelineDepthStencilStateCreateInfo depthStencil;
    VkPipelineColorBlendStateCreateInfo colorBlend;
    VkPipelineColorBlendAttachmentState attachments[8];
    VkDynamicState dynamicStates[3];
    VkPipelineDynamicStateCreateInfo dynamic;
};
static_assert(sizeof(PipelineRecord) <= sizeof(VKGraphicsPipelineInfo::storage), "the record fits its storage");
static_assert(offsetof(PipelineRecord, info) == 0, "the create info leads the record");

const VkPrimitiveTopology kTopologies[6] = {
    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
    VK_PRIMITIVE_TOPOLOGY_LINE_LIST,     VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,     VK_PRIMITIVE_TOPOLOGY_POINT_LIST};
// Control points per patch, indexed like the topologies above. Quads differ between the two:
// without tessellation they are drawn as a triangle list, with it they are patches of four.
const uint32_t kPatchPoints[6] = {3, 0, 4, 2, 0, 1};

uint32_t SampleCount(const RenderPassDesc& pass)
{
    // The first attachment: the first colour one, else the depth one.
    const uint32_t log2 = pass.bytes[5] & 7u;
    // Three bits hold the power of two: 0 is one sample, 2 is four, 3 is eight.
    return 1u << log2;
}

} // namespace

// Gives the binding number that stands in for channels the program reads and the declaration
// lacks, or -1 if there are none. It is the number of streams, hence the first free binding:
// strides {32, 12, 0} give 2. FillVertexInput arrives at the same number by its own count, and
// whoever binds the constant buffer has to use it too, so the two ways of counting must stay in
// step.
int32_t ConstantVertexBinding(const VKPipelineKey& key, const GpuProgramVK& program)
{
    const VertexDeclarationVK* declaration = key.declaration;
    if (declaration == nullptr)
        return -1;
    bool missing = false;
    for (uint32_t j = 0; j < kVertexChannelCount; ++j)
        if (program.m_InputBindings[j] >= 0 && (declaration->channelMask & (1u << j)) == 0)
            missing = true;
    if (!missing)
        return -1;
    int32_t streams = 0;
    while (streams < 8 && key.strides[streams] != 0)
        ++streams;
    return streams;
}

namespace
{
void FillVertexInput(const VKPipelineKey& key, const GpuProgramVK& program, const GraphicsCaps& caps,
                     PipelineRecord& r)
{
    r.vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    r.vertexInput.pVertexBindingDescriptions = r.bindings;
    r.vertexInput.pVertexAttributeDescriptions = r.attributes;
    const VertexDeclarationVK* declaration = key.declaration;
    if (declaration == nullptr)
        return;
    const uint32_t maxStride = caps.vkLimits != nullptr ? caps.vkLimits->maxVertexInputBindingStride : 0xFFFFFFFFu;
    uint32_t bindingCount = 0;
    for (uint32_t i = 0; i < 8 && key.strides[i] != 0; ++i)
    {
        if (key.strides[i] > maxStride)
            ConsolePrintf("Error: Vertex input binding stride (%d) is above the device limit (%d)\n",
                          int(key.strides[i]), int(maxStride));
        r.bindings[bindingCount++] = {i, key.strides[i], VK_VERTEX_INPUT_RATE_VERTEX};
    }
    uint32_t attributeCount = 0;
    for (uint32_t j = 0; j < kVertexChannelCount; ++j)
    {
        const int32_t location = program.m_InputBindings[j];
        if (location < 0)
            continue;
        const ChannelInfo& channel = declaration->layout.channels[j];
        VkVertexInputAttributeDescription& attribute = r.attributes[attributeCount++];
        attribute.location = uint32_t(location);
        if (channel.dimension != 0)
        {
            attribute.binding = channel.stream;
            attribute.format = VkFormat(VertexFormatToVk(channel.dimension, channel.format, j));
            attribute.offset = channel.offset;
        }
        else
        {
            // bindingCount is still the number of streams here, which is the index the constant
            // binding gets below. Adding that binding before this loop would put the number off by
            // one.
            attribute.binding = bindingCount;
            attribute.format = VK_FORMAT_R32G32B32A32_SFLOAT;
            attribute.offset = 0;
        }
    }
    // Missing channels read the constant vertex buffer the draw binds here.
    if (ConstantVertexBinding(key, program) >= 0)
    {
        // A stride of 0 makes every vertex read the same bytes. With all eight streams in use this
        // is bindings[8], the last slot.
        r.bindings[bindingCount] = {bindingCount, 0, VK_VERTEX_INPUT_RATE_INSTANCE};
        ++bindingCount;
    }
    r.vertexInput.vertexBindingDescriptionCount = bindingCount;
    r.vertexInput.vertexAttributeDescriptionCount = attributeCount;
}

void FillRasterization(const VKPipelineKey& key, PipelineRecord& r)
{
    VkPipelineRasterizationStateCreateInfo& raster = r.rasterization;
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.lineWidth = 1.0f;
    const RasterStateDesc* desc = GetRasterDesc(key.raster);
    if (desc == nullptr)
    {
        // Without a raster state the depth bias stays off, its enable flag being zero from the
        // cleared storage; the key's wireframe flag, cull override, biases and winding flips are
        // not looked at.
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.frontFace = VK_FRONT_FACE_CLOCKWISE;
        return;
    }
    raster.polygonMode = (key.flags & kVKKeyWireframe) ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    const int32_t cull = key.rasterOverride == -1 ? desc->cullMode : key.rasterOverride;
    raster.cullMode = cull == 1 ? VK_CULL_MODE_FRONT_BIT : (cull == 2 ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE);
    // Each flag reverses the winding once, so only the parity counts: one or three flags give
    // counter-clockwise, none or two cancel out to clockwise.
    const uint32_t flips = __builtin_popcount(key.flags & (kVKKeyUserBackface | kVKKeyInvertedFrontFace |
                                                           kVKKeyProjectionInverted));
    raster.frontFace = (flips & 1u) ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    raster.depthBiasEnable = VK_TRUE;
    // The biases of the state and the key add up, and the sum is negated because depth is
    // reversed: 1 and 2 give -3, which pushes the surface the way +3 would in a buffer that is not
    // reversed.
    raster.depthBiasConstantFactor = -(float(desc->depthBias) + key.depthBias);
    raster.depthBiasSlopeFactor = -(key.slopeBias + desc->slopeScaledDepthBias);
}

void FillDepthStencil(const VKPipelineKey& key, PipelineRecord& r)
{
    VkPipelineDepthStencilStateCreateInfo& ds = r.depthStencil;
    ds.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    if (const DepthStateDesc* depth = GetDepthDesc(key.depth))
    {
        // Vulkan writes no depth while the test is off, so the test is on for every depth state,
        // even one that always passes and only writes.
        ds.depthTestEnable = VK_TRUE;
        ds.depthWriteEnable = depth->depthWrite != 0 ? VK_TRUE : VK_FALSE;
        ds.depthCompareOp = VkCompareOp(VKDepthCompareOp(depth->depthFunc));
    }
    else
    {
        ds.depthCompareOp = VK_COMPARE_OP_ALWAYS;
    }
    ds.minDepthBounds = 0.0f;
    ds.maxDepthBounds = 1.0f;
    const StencilStateDesc* stencil = GetStencilDesc(key.stencil);
    if (stencil == nullptr)
    {
        const VkStencilOpState keep = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP,
                                       VK_COMPARE_OP_ALWAYS, 0xFF, 0xFF, 0};
        ds.front = keep;
        ds.back = keep;
        return;
    }
    ds.stencilTestEnable = stencil->enabled != 0 ? VK_TRUE : VK_FALSE;
    // Both faces share the read and write masks. The reference stays 0 in the record because it is
    // a dynamic state, set while commands are recorded.
    const auto face = [stencil](const StencilFaceDesc& f)
    {
        VkStencilOpState state = {};
        state.failOp = VkStencilOp(VKStencilOp(f.failOp));
        state.passOp = VkStencilOp(VKStencilOp(f.passOp));
        state.depthFailOp = VkStencilOp(VKStencilOp(f.zFailOp));
        state.compareOp = VkCompareOp(VKStencilCompareOp(f.func));
        state.compareMask = stencil->readMask;
        state.writeMask = stencil->writeMask;
        return state;
    };
    ds.front = face(stencil->front);
    ds.back = face(stencil->back);
}

void FillColorBlend(const VKPipelineKey& key, const GraphicsCaps& caps, PipelineRecord& r)
{
    VkPipelineColorBlendStateCreateInfo& cb = r.colorBlend;
    cb.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    const uint32_t count = uint32_t(key.renderPass.ColorCount());
    cb.attachmentCount = count;
    cb.pAttachments = r.attachments;
    cb.logicOp = VK_LOGIC_OP_NO_OP;
    for (float& constant : cb.blendConstants)
        constant = 1.0f;
    const BlendStateDesc* desc = GetBlendDesc(key.blend);
    const VkFormatProperties* formats = GetVulkanFormatProperties();
    for (uint32_t i = 0; i < count; ++i)
    {
        VkPipelineColorBlendAttachmentState& a = r.attachments[i];
        // These defaults stand when there is no blend state: blending is off, blendEnable being
        // zero from the cleared storage, and all four channels are written.
        a.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
        a.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
        a.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        a.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        a.colorBlendOp = VK_BLEND_OP_ADD;
        a.alphaBlendOp = VK_BLEND_OP_ADD;
        a.colorWriteMask = 0xF;
        if (desc == nullptr)
            continue;
        // Without independent blending Vulkan wants the same blend state on all attachments, so
        // target 0 then serves for each of them.
        const bool separate = caps.hasIndependentTargetBlend && (desc->flags & BlendStateDesc::kSeparateTargets);
        const RenderTargetBlendDesc& target = desc->renderTargets[separate ? i : 0];
        a.colorWriteMask = VKColorWriteMask(target.writeMask);
        if (IsLogicBlendOp(target.blendOp) && caps.hasBlendLogicOps)
        {
            // The logic operation is one setting for the whole pipeline, not per attachment, so
            // the last target that has one decides. The attachment itself keeps the default
            // factors with blending off.
            cb.logicOpEnable = VK_TRUE;
            cb.logicOp = VkLogicOp(VKLogicOp(target.blendOp));
            continue;
        }
        const bool opaque = target.srcBlend == kGfxBlendOne && target.dstBlend == kGfxBlendZero &&
                            target.srcBlendAlpha == kGfxBlendOne && target.dstBlendAlpha == kGfxBlendZero;
        a.srcColorBlendFactor = VkBlendFactor(VKBlendFactor(target.srcBlend));
        a.dstColorBlendFactor = VkBlendFactor(VKBlendFactor(target.dstBlend));
        a.srcAlphaBlendFactor = VkBlendFactor(VKBlendFactor(target.srcBlendAlpha));
        a.dstAlphaBlendFactor = VkBlendFactor(VKBlendFactor(target.dstBlendAlpha));
        a.colorBlendOp = VkBlendOp(VKBlendOp(target.blendOp));
        a.alphaBlendOp = VkBlendOp(VKBlendOp(target.blendOpAlpha));
        a.blendEnable = opaque ? VK_FALSE : VK_TRUE;
        // Each attachment takes three bytes of the pass description from byte 4 on, format first:
        // attachment 2 has its format at 4 + 3 * 2 = 10.
        const uint32_t format = key.renderPass.bytes[4 + 3 * i];
        // The format indexes the table, so its range is checked before the lookup. For a format
        // that cannot blend, blending is switched off and the pipeline is still made.
        if (a.blendEnable && format < uint32_t(kVulkanFormatTableCount) &&
            (formats[format].optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT) == 0)
        {
            ConsolePrintf("Vulkan: Blending not supported for format %d\n", int(format));
            a.blendEnable = VK_FALSE;
        }
    }
}
} // namespace

// Only fills the record and makes no pipeline. The render pass cache may be null, in which case
// the create info has no render pass; the key's program may not, as it is dereferenced at once.
// The result must stay where it is, since its create info points into its own storage.
void BuildGraphicsPipelineInfo(const VKPipelineKey& key, VKRenderPassCache* renderPasses, const GraphicsCaps& caps,
                               VKGraphicsPipelineInfo& out)
{
    std::memset(out.storage, 0, sizeof(out.storage));
    PipelineRecord& r = *new (out.storage) PipelineRecord();
    // The program is shared; its specialization data is written only here,
    // under its pipeline table's lock.
    GpuProgramVK& program = *const_cast<GpuProgramVK*>(key.program);
    const VkPipelineShaderStageCreateInfo* stages = program.GetStages();

    // 1. Stages. A pass without colour attachments needs no plain fragment stage.
    const uint32_t colorCount = uint32_t(key.renderPass.ColorCount());
    const bool dropFragment = colorCount == 0 && !caps.vkVendorSwitch[2] && (program.GetFlags() & 3u) == 0;
    uint32_t stageCount = 0;
    for (int stage = 0; stages != nullptr && stage < kVKProgramStageCount; ++stage)
    {
        // Skipped stages leave no hole, because stageCount advances only for those kept. With
        // modules 0 and 1 present and the fragment stage (1) dropped, one stage remains.
        if (program.GetModule(stage) == VK_NULL_HANDLE || (stage == 1 && dropFragment))
            continue;
        r.stages[stageCount++] = stages[stage];
    }
    // 2. Specialization constants from the expression results.
    program.SetSpecializationMask(key.expressionMask);

    // 3. Vertex input.
    FillVertexInput(key, program, caps, r);

    // 4. Input assembly and tessellation.
    const bool tessellated = program.GetModule(2) != VK_NULL_HANDLE || program.GetModule(3) != VK_NULL_HANDLE;
    // An unknown topology is treated as 0, triangles, so that kTopologies and kPatchPoints are
    // indexed in range.
    const uint32_t topology = key.topology >= 0 && key.topology < 6 ? uint32_t(key.topology) : 0u;
    r.inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    r.inputAssembly.topology = tessellated ? VK_PRIMITIVE_TOPOLOGY_PATCH_LIST : kTopologies[topology];
    r.tessellation.sType = VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO;
    // Filled in any case, but the create info points to it only when the program has a module for
    // stage 2 or 3.
    r.tessellation.patchControlPoints = kPatchPoints[topology];

    // 5. One dynamic viewport and scissor.
    r.viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    r.viewport.viewportCount = 1;
    r.viewport.scissorCount = 1;

    // 6-9.
    FillRasterization(key, r);
    r.multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    r.multisample.rasterizationSamples = VkSampleCountFlagBits(SampleCount(key.renderPass));
    r.multisample.minSampleShading = 1.0f;
    const BlendStateDesc* blend = GetBlendDesc(key.blend);
    r.multisample.alphaToCoverageEnable =
        blend != nullptr && (blend->flags & BlendStateDesc::kAlphaToCoverage) ? VK_TRUE : VK_FALSE;
    FillDepthStencil(key, r);
    FillColorBlend(key, caps, r);

    // 10. Dynamic states.
    r.dynamicStates[0] = VK_DYNAMIC_STATE_VIEWPORT;
    r.dynamicStates[1] = VK_DYNAMIC_STATE_SCISSOR;
    // Being dynamic, a new reference value needs no new pipeline, and the key has no field for it.
    r.dynamicStates[2] = VK_DYNAMIC_STATE_STENCIL_REFERENCE;
    r.dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    r.dynamic.dynamicStateCount = 3;
    r.dynamic.pDynamicStates = r.dynamicStates;

    // 11.
    VkGraphicsPipelineCreateInfo& info = r.info;
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = stageCount;
    info.pStages = r.stages;
    info.pVertexInputState = &r.vertexInput;
    info.pInputAssemblyState = &r.inputAssembly;
    info.pTessellationState = tessellated ? &r.tessellation : nullptr;
    info.pViewportState = &r.viewport;
    info.pRasterizationState = &r.rasterization;
    info.pMultisampleState = &r.multisample;
    info.pDepthStencilState = &r.depthStencil;
    info.pColorBlendState = &r.colorBlend;
    info.pDynamicState = &r.dynamic;
    info.layout = program.GetPipelineLayout();
    info.renderPass = renderPasses != nullptr ? renderPasses->Get(key.renderPass) : VK_NULL_HANDLE;
    info.subpass = 0;
    info.basePipelineIndex = -1;
}

VkPipeline CreateGraphicsPipeline(const VKPipelineKey& key, VkDevice device, VKRenderPassCache& renderPasses,
                                  VkPipelineCache cache, const GraphicsCaps& caps)
{
    // The record lives on the stack for the length of the call, which is enough: Vulkan keeps no
    // pointer into a create info after the call returns.
    VKGraphicsPipelineInfo record;
    BuildGraphicsPipelineInfo(key, &renderPasses, caps, record);
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult result = vkCreateGraphicsPipelines(device, cache, 1, &record.CreateInfo(), nullptr, &pipeline);
    if (result != VK_SUCCESS)
    {
        ConsolePrintf("Vulkan: could not create a pipeline object [%d]\n", int(result));
        return VK_NULL_HANDLE;
    }
    return pipeline;
}

VkPipeline GetGraphicsPipeline(const VKPipelineKey& key, VkDevice device, VKRenderPassCache& renderPasses,
                               VkPipelineCache cache, const GraphicsCaps& caps)
{
    GpuProgramVK* program = const_cast<GpuProgramVK*>(key.program);
    if (program == nullptr || program->IsEmpty())
        return VK_NULL_HANDLE;
    // The lambda is run for a key the table does not hold yet. The table stores plain 64-bit
    // values, hence the casts in both directions.
    const uint64_t handle = program->GetPipelines().GetOrCreate(
        key, [&] { return reinterpret_cast<uint64_t>(CreateGraphicsPipeline(key, device, renderPasses, cache, caps)); });
    return reinterpret_cast<VkPipeline>(handle);
}

void DestroyAllPipelines(VKPipelineTable& table, VkDevice device)
{
    // The device must have finished with these pipelines before this is called. A null entry needs
    // no test, as vkDestroyPipeline ignores a null handle.
    table.Clear([device](const VKPipelineKey&, uint64_t pipeline)
                { vkDestroyPipeline(device, reinterpret_cast<VkPipeline>(pipeline), nullptr); });
}
