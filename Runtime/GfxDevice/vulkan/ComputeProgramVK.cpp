#include "Runtime/GfxDevice/vulkan/ComputeProgramVK.h"

#include <cstring>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKImage.h"

using namespace vkapi;

ComputeProgramVK::ComputeProgramVK(VkDevice device, const uint8_t* code, size_t size)
    : VKProgramResources(device), m_Device(device), m_Code(kMemGfxDevice), m_WholeWords(size % 4 == 0)
{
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
            VKResourceListeners::Raise(kVKEventSetLayoutDestroyed, reinterpret_cast<uint64_t>(layout));
            vkDestroyDescriptorSetLayout(m_Device, layout, nullptr);
        }
    if (m_Module != nullptr)
        vkDestroyShaderModule(m_Device, m_Module, nullptr);
}

bool ComputeProgramVK::CreateModule()
{
    if (m_Device == nullptr || !m_WholeWords || m_Code.empty() || m_Module != nullptr)
        return m_Module != nullptr;
    VkShaderModuleCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = m_Code.size() * 4;
    info.pCode = m_Code.data();
    if (vkCreateShaderModule(m_Device, &info, nullptr, &m_Module) != VK_SUCCESS)
        m_Module = nullptr;
    return m_Module != nullptr;
}

ComputeProgramVK* CreateComputeProgramVK(VkDevice device, const uint8_t* code, size_t size)
{
    ComputeProgramVK* program = ORVEX_NEW(ComputeProgramVK, kMemGfxDevice, device, code, size);
    if (!program->CreateModule())
    {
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
