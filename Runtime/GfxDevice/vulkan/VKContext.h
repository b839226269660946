#pragma once

// VKContext: the process-wide record of the Vulkan objects the back end
// stands on (instance, the first physical device the loader reports, the
// device, its one graphics queue, which is also the present queue) with the
// enabled layer, extension and feature choices. Start-up fills it once:
// CreateVulkanInstance, then LoadVulkanDeviceFunctions, then
// CreateVulkanDevice, then InitVulkanFormatProperties. The name arrays point
// at the constant wanted-name tables, never at copies.
//
// Instance: application and engine "Orvex", API 1.0; layers only with
// "-force-vulkan-layers" (the old combined layer alone when present, else
// the single layers of the old set in order, else the Khronos layer
// "VK_LAYER_KHRONOS_validation" alone, which is what Debian ships), each
// printed as "[Vulkan init] layer enabled: %s\n"; instance extensions from
// the implementation and every enabled layer, chosen among
// "VK_KHR_surface", "VK_KHR_display", "VK_KHR_xlib_surface".
// Device: the first graphics-capable queue family, one queue; only the
// listed features are copied from what the device supports; device
// extension "VK_KHR_swapchain"; the device layers are the instance layers.
//
// A failed vkCreateInstance or vkCreateDevice, no physical device, or no
// graphics queue family stops the start-up: the function returns false (and
// the factory null) so that the device layer falls back to another
// renderer, instead of building a device on a null handle.
//
// Threading: start-up thread only; read without locks afterwards.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"

struct VKContext
{
    VkInstance instance = nullptr;
    VkPhysicalDevice physicalDevice = nullptr;
    VkDevice device = nullptr;
    VkQueue graphicsQueue = nullptr;
    VkQueue presentQueue = nullptr;
    uint32_t queueFamilyIndex = 0xFFFFFFFFu;
    dynamic_array<const char*> instanceLayers;
    dynamic_array<const char*> instanceExtensions;
    dynamic_array<const char*> deviceExtensions;
    // VkPhysicalDeviceFeatures: 55 VkBool32 values.
    uint32_t enabledFeatures[55] = {};
};

VKContext& GetVKContext();

// Creates the instance into the context (null on failure).
VkInstance CreateVulkanInstance(VKContext& context);
// The layers to enable among the names the loader reports.
void ChooseVulkanInstanceLayers(const char* const* availableNames, int32_t availableCount,
                                dynamic_array<const char*>& enabled);
// False when there is no physical device, no graphics queue family or the
// device was not created.
bool CreateVulkanDevice(VKContext& context);
// Copies the supported value of exactly the features the back end uses.
void CopyVulkanEnabledFeatures(const VkPhysicalDeviceFeatures& supported, VkPhysicalDeviceFeatures& enabled);
// Destroys the device and the instance of the context and clears it (tests
// and the device's teardown).
void DestroyVulkanContext(VKContext& context);
