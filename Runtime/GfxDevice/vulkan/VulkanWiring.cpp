#include "Runtime/GfxDevice/vulkan/VulkanWiring.h"

#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"

void InstallVulkanWiring()
{
    InstallVulkanGfxDeviceFactory();
}

void UninstallVulkanWiring()
{
    UninstallVulkanGfxDeviceFactory();
}
