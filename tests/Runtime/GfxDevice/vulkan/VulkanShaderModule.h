#pragma once

// A shader module of SPIR-V words for the Vulkan tests and probes.

#include <cstddef>
#include <cstdint>

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

// A shader module of SPIR-V words (`size` bytes) on `device`.
inline VkShaderModule MakeTestShaderModule(VkDevice device, const uint32_t* words, size_t size)
{
    VkShaderModuleCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = size;
    info.pCode = words;
    VkShaderModule module = VK_NULL_HANDLE;
    vkapi::vkCreateShaderModule(device, &info, nullptr, &module);
    return module;
}
