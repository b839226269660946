/*
 * Builds the Vulkan objects a compute kernel needs and ties their lifetime to the program.
 * MakeVKComputeBindingDesc turns the kernel's packed bind points into a table of sets, bindings
 * and descriptor types. CreateComputeProgramVK copies the code and makes the shader module at
 * once, while GetPipeline makes the set layouts, pipeline layout and pipeline from such a table
 * when first asked. GetDescriptorSet relies on the set count and descriptor counts that
 * GetPipeline records, so it has to come after it.
 */
#include "Runtime/GfxDevice/vulkan/ComputeProgramVK.h"

#include <cstring>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

using namespace vkapi;

namespace
{
void DeclareComputeBinding(VKComputeBindingDesc& desc, uint32_t word, int32_t type)
{
    const uint32_t set = VKBindingSet(word);
    const uint32_t binding = VKBindingNumber(word);
    // The range test comes first because binding is used as a shift count and both values index
    // fixed arrays. A slot that is already declared keeps its type, so the order of the loops in
    // MakeVKComputeBindingDesc decides which kind wins.
    if (set >= 4 || binding >= 16 || (desc.bindingMasks[set] & (1u << binding)) != 0)
        return;
    desc.setMask |= 1u << set;
    desc.bindingMasks[set] = uint16_t(desc.bindingMasks[set] | (1u << binding));
    desc.types[set][binding] = type;
}

// The word's texel flag overrides the caller's plain type; only then does the storage flag choose
// between a storage and a uniform texel buffer.
int32_t BufferDescriptorType(uint32_t word, int32_t plain)
{
    if (VKBindingIsTexelBuffer(word))
        return VKBindingIsStorageBuffer(word) ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER
                                              : VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    return plain;
}
} // namespace

VKComputeBindingDesc MakeVKComputeBindingDesc(const ComputeKernelResources& resources)
{
    VKComputeBindingDesc desc;
    // A null array counts as empty, whatever its count says. Negative constant buffer bind points
    // are skipped before the conversion to unsigned would turn them into large words.
    for (int32_t i = 0; resources.cbBindPoints != nullptr && i < resources.cbCount; ++i)
        if (resources.cbBindPoints[i] >= 0)
            DeclareComputeBinding(desc, uint32_t(resources.cbBindPoints[i]), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    for (int32_t i = 0; resources.textureBindPoints != nullptr && i < resources.textureCount; ++i)
        DeclareComputeBinding(desc, uint32_t(resources.textureBindPoints[i]),
                              VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    for (int32_t i = 0; resources.inBufferBindPoints != nullptr && i < resources.inBufferCount; ++i)
    {
        const uint32_t word = uint32_t(resources.inBufferBindPoints[i]);
        DeclareComputeBinding(desc, word, BufferDescriptorType(word, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER));
    }
    for (int32_t i = 0; resources.outBindPoints != nullptr && i < resources.outCount; ++i)
    {
        // The texture marker is not part of the packed binding word, so it is stripped before the
        // word is decoded.
        const uint32_t word = resources.outBindPoints[i] & ~kComputeBindPointTextureBit;
        const bool buffer = VKBindingIsTexelBuffer(word) || VKBindingIsStorageBuffer(word);
        DeclareComputeBinding(desc, word,
                              BufferDescriptorType(word, buffer ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
                                                                : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE));
        // The counter is itself a plain storage buffer, even when the buffer it belongs to is a
        // texel buffer. Written images never get one.
        if (buffer && resources.outCounters != nullptr && resources.outCounters[i].bindpoint > 0)
            DeclareComputeBinding(desc, word + 1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    }
    return desc;
}

ComputeProgramVK::ComputeProgramVK(VkDevice device, const uint8_t* code, size_t size)
    : VKProgramResources(device), m_Device(device), m_Code(kMemGfxDevice), m_WholeWords(size % 4 == 0)
{
    // All bytes 0xFF make each entry -1, meaning no binding. Zero would not do, since it is the
    // value of VK_DESCRIPTOR_TYPE_SAMPLER.
    std::memset(m_BindingTypes, 0xFF, sizeof(m_BindingTypes));
    // Code that is null or not made of whole words leaves m_Code empty, which CreateModule later
    // reports as failure.
    if (code != nullptr && m_WholeWords)
    {
        m_Code.resize_uninitialized(size / 4);
        std::memcpy(m_Code.data(), code, size);
    }
}

ComputeProgramVK::~ComputeProgramVK()
{
    if (m_Device == nullptr)
        return;
    // A dispatch may still run.
    vkDeviceWaitIdle(m_Device);
    if (m_Pipeline != nullptr)
        vkDestroyPipeline(m_Device, m_Pipeline, nullptr);
    if (m_PipelineLayout != nullptr)
        vkDestroyPipelineLayout(m_Device, m_PipelineLayout, nullptr);
    for (VkDescriptorSetLayout layout : m_SetLayouts)
        if (layout != nullptr)
        {
            // Listeners are told while the handle is still valid; once it is destroyed, the driver
            // may give the same value to a new layout, and anything cached under it would match
            // wrongly.
            VKResourceListeners::Raise(kVKEventSetLayoutDestroyed, reinterpret_cast<uint64_t>(layout));
            vkDestroyDescriptorSetLayout(m_Device, layout, nullptr);
        }
    if (m_Module != nullptr)
        vkDestroyShaderModule(m_Device, m_Module, nullptr);
}

bool ComputeProgramVK::CreateModule()
{
    // Calling again after success returns true without making a second module; with no module and
    // unusable input the same test returns false.
    if (m_Device == nullptr || !m_WholeWords || m_Code.empty() || m_Module != nullptr)
        return m_Module != nullptr;
    VkShaderModuleCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants the size in bytes, while m_Code counts 32-bit words.
    info.codeSize = m_Code.size() * 4;
    info.pCode = m_Code.data();
    if (vkCreateShaderModule(m_Device, &info, nullptr, &m_Module) != VK_SUCCESS)
        m_Module = nullptr;
    return m_Module != nullptr;
}

VkPipeline ComputeProgramVK::GetPipeline(const VKComputeBindingDesc& desc)
{
    // Once a pipeline exists the description is no longer looked at, so a different one passed
    // later has no effect.
    if (m_Pipeline != nullptr || m_Module == nullptr)
        return m_Pipeline;
    if (m_PipelineLayout == nullptr)
    {
        // Vulkan finds a set's layout by its position in the array, so gaps must be filled:
        // setMask 0b101 gives highest 2 and three layouts, with set 1 empty. A mask of 0 still
        // yields one empty layout for set 0.
        int highest = 0;
        for (int set = 0; set < 4; ++set)
            if ((desc.setMask >> set) & 1u)
                highest = set;
        m_SetCount = uint32_t(highest + 1);
        for (int set = 0; set <= highest; ++set)
        {
            // A layout made by an earlier call is reused, and its descriptors are not counted
            // again.
            if (m_SetLayouts[set] != nullptr)
                continue;
            VkDescriptorSetLayoutBinding bindings[16] = {};
            uint32_t count = 0;
            const uint32_t used = (desc.setMask >> set) & 1u ? desc.bindingMasks[set] : 0u;
            for (uint32_t i = 0; i < 16; ++i)
            {
                if (((used >> i) & 1u) == 0)
                    continue;
                const int32_t type = desc.types[set][i];
                // Entries are packed while keeping their binding numbers: mask 0b1001 fills
                // bindings[0] with binding 0 and bindings[1] with binding 3.
                bindings[count++] = {i, VkDescriptorType(type), 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
                // The counts are indexed by descriptor type, so a type beyond the pool's table is
                // bound but not counted.
                if (type >= 0 && type < int32_t(kVKPoolDescriptorTypes))
                    ++m_DescriptorCounts[set][type];
                m_BindingTypes[set][i] = type;
            }
            VkDescriptorSetLayoutCreateInfo info = {};
            info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
            info.bindingCount = count;
            info.pBindings = bindings;
            if (!ORVEX_VK_CHECK(vkCreateDescriptorSetLayout(m_Device, &info, nullptr, &m_SetLayouts[set])))
                m_SetLayouts[set] = nullptr;
        }
        VkPipelineLayoutCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        info.setLayoutCount = m_SetCount;
        info.pSetLayouts = m_SetLayouts;
        if (!ORVEX_VK_CHECK(vkCreatePipelineLayout(m_Device, &info, nullptr, &m_PipelineLayout)))
            m_PipelineLayout = nullptr;
    }
    if (m_PipelineLayout == nullptr)
        return nullptr;
    VkComputePipelineCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = m_Module;
    // The SPIR-V must export its entry point under this name.
    info.stage.pName = "main";
    info.layout = m_PipelineLayout;
    info.basePipelineIndex = -1;
    if (!ORVEX_VK_CHECK(vkCreateComputePipelines(m_Device, VK_NULL_HANDLE, 1, &info, nullptr, &m_Pipeline)))
        m_Pipeline = nullptr;
    return m_Pipeline;
}

VkDescriptorSet ComputeProgramVK::GetDescriptorSet(int set, const DescriptorSetKey& key)
{
    // The set count is 0 until GetPipeline has started on the layouts, so an earlier request gets
    // null. Afterwards the base class serves the set from its cache, given this set's layout and
    // descriptor counts.
    if (set < 0 || uint32_t(set) >= m_SetCount)
        return nullptr;
    return VKProgramResources::GetDescriptorSet(set, m_SetLayouts[set], m_DescriptorCounts[set], key);
}

ComputeProgramVK* CreateComputeProgramVK(VkDevice device, const uint8_t* code, size_t size)
{
    ComputeProgramVK* program = ORVEX_NEW(ComputeProgramVK, kMemGfxDevice, device, code, size);
    if (!program->CreateModule())
    {
        // The destructor copes with a program that has no module, so a failed creation goes
        // through the normal deletion. On success the caller owns the program and releases it with
        // DeleteComputeProgramVK.
        DeleteComputeProgramVK(program);
        return nullptr;
    }
    return program;
}

void DeleteComputeProgramVK(ComputeProgramVK* program)
{
    if (program != nullptr)
        ORVEX_DELETE(program, kMemGfxDevice);
}
