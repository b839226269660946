#pragma once

// A compute kernel on the Vulkan device: its SPIR-V (a copy the program
// owns), the shader module, and like every program four descriptor set
// caches with the program's pools (VKProgramResources). The set layouts,
// the pipeline layout and the pipeline belong to the kernel's binding
// description and are made at its first dispatch; destruction waits for the
// device to be idle, then destroys the pipeline, the pipeline layout, the
// set layouts (announcing each to the resource listeners first) and the
// module.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorPools.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetCache.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKProgramResources.h"

// The resources a kernel binds: the sets it uses (bit s), and per set the
// bindings it uses (bit i) with each one's VkDescriptorType.
struct VKComputeBindingDesc
{
    uint32_t setMask = 0;
    uint16_t bindingMasks[4] = {};
    int32_t types[4][16] = {};
};

struct ComputeKernelResources;

// A kernel's binding description from its compute shader's bind points
// (packed binding words): constant buffers are dynamic uniform buffers,
// textures combined image samplers, read buffers storage buffers (texel
// buffers when the word says so), written entries storage images unless
// the word names a storage or texel buffer; a written buffer whose counter
// record has a positive bind point gets its counter at the next binding.
// Words outside the four sets of 16 bindings are left out, and a binding
// keeps the first type given to it.
VKComputeBindingDesc MakeVKComputeBindingDesc(const ComputeKernelResources& resources);

class ComputeProgramVK : public VKProgramResources, public VKDescriptorSetSource
{
public:
    ComputeProgramVK(VkDevice device, const uint8_t* code, size_t size);
    ~ComputeProgramVK() override;

    // Makes the shader module; false for code that is not whole 32-bit
    // words, or one the driver refuses.
    bool CreateModule();

    VkDevice GetDevice() const { return m_Device; }
    const dynamic_array<uint32_t>& GetCode() const { return m_Code; }
    VkShaderModule GetModule() const { return m_Module; }
    VkDescriptorSetLayout GetSetLayout(int set) const { return m_SetLayouts[set]; }
    VkPipelineLayout GetPipelineLayout() const { return m_PipelineLayout; }
    VkPipeline GetPipeline() const { return m_Pipeline; }
    // The pipeline of the binding description, made with its set layouts
    // and pipeline layout at the first call: every set up to the highest
    // used one gets a layout (an empty one for a set the kernel skips).
    // Failures are reported and leave the pipeline null, to be made again
    // at the next dispatch.
    VkPipeline GetPipeline(const VKComputeBindingDesc& desc);
    // The kernel's binding description, from its compute shader's
    // parameters; what dispatches make the pipeline of.
    void SetBindingDesc(const VKComputeBindingDesc& desc) { m_Desc = desc; }
    const VKComputeBindingDesc& GetBindingDesc() const { return m_Desc; }
    uint32_t GetSetCount() const { return m_SetCount; }
    const uint32_t* GetDescriptorCounts(int set) const { return m_DescriptorCounts[set]; }
    const int32_t* GetBindingTypes(int set) const { return m_BindingTypes[set]; }
    VkDescriptorSet GetDescriptorSet(int set, const DescriptorSetKey& key) override;

private:
    VkDevice m_Device;
    dynamic_array<uint32_t> m_Code;
    bool m_WholeWords;
    VkShaderModule m_Module = nullptr;
    VkDescriptorSetLayout m_SetLayouts[4] = {};
    VkPipelineLayout m_PipelineLayout = nullptr;
    VkPipeline m_Pipeline = nullptr;
    VKComputeBindingDesc m_Desc;
    uint32_t m_SetCount = 0;
    uint32_t m_DescriptorCounts[4][kVKPoolDescriptorTypes] = {};
    int32_t m_BindingTypes[4][16];
};

// The device's compute program creation: the program, or null when its
// module cannot be made.
ComputeProgramVK* CreateComputeProgramVK(VkDevice device, const uint8_t* code, size_t size);
void DeleteComputeProgramVK(ComputeProgramVK* program);
