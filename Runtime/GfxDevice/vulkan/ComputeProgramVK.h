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
#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKProgramResources.h"

class ComputeProgramVK : public VKProgramResources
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

private:
    VkDevice m_Device;
    dynamic_array<uint32_t> m_Code;
    bool m_WholeWords;
    VkShaderModule m_Module = nullptr;
    VkDescriptorSetLayout m_SetLayouts[4] = {};
    VkPipelineLayout m_PipelineLayout = nullptr;
    VkPipeline m_Pipeline = nullptr;
};

// The device's compute program creation: the program, or null when its
// module cannot be made.
ComputeProgramVK* CreateComputeProgramVK(VkDevice device, const uint8_t* code, size_t size);
void DeleteComputeProgramVK(ComputeProgramVK* program);
