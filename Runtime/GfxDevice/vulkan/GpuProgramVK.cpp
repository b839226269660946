#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"

#include <cstring>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/Smolv.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

using namespace vkapi;

namespace
{
constexpr int32_t kTextureDimensionCubeArray = 6;
constexpr VkShaderStageFlagBits kStageBits[kVKProgramStageCount] = {
    VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT, VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT,
    VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, VK_SHADER_STAGE_GEOMETRY_BIT};

VkShaderModule CreateModule(VkDevice device, const dynamic_array<uint32_t>& words)
{
    VkShaderModuleCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = words.size() * 4;
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return module;
}

bool NeedsMissingFeature(int stage, const GraphicsCaps& caps)
{
    if (stage == 2 || stage == 3)
        return !caps.vkTessellationShaders;
    if (stage == 4)
        return !caps.vkGeometryShaders;
    return false;
}

GpuProgram* CreateVulkanProgram(GpuProgramClass, int32_t, const void* source, size_t size, void* output)
{
    return CreateGpuProgramVK(source, size, static_cast<GpuProgramCreationRecord*>(output), GetVulkanProgramDevice(),
                              GetGraphicsCaps());
}
} // namespace

VKProgramBlobResult ReadVKProgramBlob(const void* blob, size_t size, VKProgramBlobStages& stages)
{
    if (blob == nullptr || size < kVKProgramHeaderSize)
        return kVKProgramBlobEmpty;
    const uint8_t* bytes = static_cast<const uint8_t*>(blob);
    std::memcpy(&stages.flags, bytes, 4);
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
    {
        stages.words[stage].clear();
        if (!DecodeStageSPIRV(bytes, size, stage, stages.words[stage]))
        {
            for (dynamic_array<uint32_t>& words : stages.words)
                words.clear_dealloc();
            return kVKProgramBlobDamaged;
        }
    }
    return kVKProgramBlobStages;
}

GpuProgramVK::GpuProgramVK() = default;

GpuProgramVK::GpuProgramVK(VkDevice device, const VkShaderModule (&modules)[kVKProgramStageCount], uint32_t flags,
                           int32_t pushConstantBinding)
    : m_Device(device), m_IsEmpty(false), m_Flags(flags), m_PushConstantBinding(pushConstantBinding)
{
    m_Stages = static_cast<VkPipelineShaderStageCreateInfo*>(
        ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(VkPipelineShaderStageCreateInfo) * kVKProgramStageCount, 8));
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
    {
        m_Modules[stage] = modules[stage];
        VkPipelineShaderStageCreateInfo& info = m_Stages[stage];
        info = {};
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        info.stage = kStageBits[stage];
        info.module = modules[stage];
        info.pName = "main";
    }
}

GpuProgramVK::~GpuProgramVK()
{
    for (VkShaderModule& module : m_Modules)
    {
        if (module != VK_NULL_HANDLE)
            vkDestroyShaderModule(m_Device, module, nullptr);
        module = VK_NULL_HANDLE;
    }
    if (m_Stages != nullptr)
        ORVEX_FREE(kMemGfxDevice, m_Stages);
}

GpuProgramVK* CreateGpuProgramVK(const void* blob, size_t size, GpuProgramCreationRecord* record, VkDevice device,
                                 const GraphicsCaps& caps)
{
    VKProgramBlobStages stages;
    const VKProgramBlobResult read = ReadVKProgramBlob(blob, size, stages);
    if (read == kVKProgramBlobEmpty)
        return ORVEX_NEW(GpuProgramVK, kMemGfxDevice);

    if (record != nullptr && record->layout != nullptr && !caps.supportsCubemapArrayTextures)
        for (const GpuProgramParamLayout::TextureParameter& texture : record->layout->textures)
            if (texture.dimension == kTextureDimensionCubeArray)
                return nullptr;
    if ((stages.flags & kVKProgramFlagClipDistance) != 0 && !caps.vkClipDistance)
        return nullptr;

    VkShaderModule modules[kVKProgramStageCount] = {};
    bool failed = read != kVKProgramBlobStages || device == VK_NULL_HANDLE;
    for (int stage = 0; stage < kVKProgramStageCount && !failed; ++stage)
    {
        if (stages.words[stage].empty())
            continue;
        if (NeedsMissingFeature(stage, caps))
        {
            failed = true;
            break;
        }
        modules[stage] = CreateModule(device, stages.words[stage]);
        failed = modules[stage] == VK_NULL_HANDLE;
    }
    if (failed)
    {
        ORVEX_ERROR("Error creating GPU program");
        for (VkShaderModule module : modules)
            if (module != VK_NULL_HANDLE)
                vkDestroyShaderModule(device, module, nullptr);
        return nullptr;
    }

    // The uniform-block rewrite into push constants is not done yet, so no
    // constant buffer arrives as push constants.
    GpuProgramVK* program = ORVEX_NEW(GpuProgramVK, kMemGfxDevice, device, modules, stages.flags, -1);
    if (record != nullptr)
    {
        if (record->layout != nullptr)
            record->replacementLayout = ORVEX_NEW(GpuProgramParamLayout, kMemShader, *record->layout);
        for (int unit = 0; unit < 8; ++unit)
            program->m_TextureUnits[unit] = record->inputBindings[unit];
    }
    return program;
}

void DeleteGpuProgramVK(GpuProgramVK* program)
{
    if (program != nullptr)
        ORVEX_DELETE(program, kMemGfxDevice);
}

void InstallVulkanGpuProgramFactory()
{
    SetGpuProgramFactory(kGpuProgramVulkan, &CreateVulkanProgram);
}

void UninstallVulkanGpuProgramFactory()
{
    SetGpuProgramFactory(kGpuProgramVulkan, nullptr);
}
