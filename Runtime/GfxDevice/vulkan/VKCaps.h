#pragma once

// Fills GraphicsCaps from the Vulkan physical device and prints the device
// description ("Vulkan API version", "Vulkan vendor=[...] id=[...]",
// renderer, device type, driver version, the default HDR format line).
// FillVulkanCaps does the work over given properties, features, memory
// properties and the format-properties table (VKFormats.h), with the
// sample counts of a format asked through `sampleCounts`, so that the
// derivation can run over made-up devices; PrintVulkanCaps queries the
// context's physical device and calls it.
//
// Threading: start-up thread.

#include <cstdint>

#include "Runtime/GfxDevice/vulkan/VKHandles.h"

struct GraphicsCaps;
struct VKContext;

// VkImageFormatProperties::sampleCounts of a 2D optimal-tiling image of
// `format` with `usage`, 0 when unsupported.
typedef uint32_t (*VulkanSampleCountQuery)(uint32_t format, uint32_t usage, void* userData);

void FillVulkanCaps(GraphicsCaps& caps, const VkPhysicalDeviceProperties& properties,
                    const VkPhysicalDeviceFeatures& features, const VkPhysicalDeviceMemoryProperties& memory,
                    VulkanSampleCountQuery sampleCounts, void* userData);
void PrintVulkanCaps(GraphicsCaps& caps, const VKContext& context);

// The vendor table's name for an id, or null.
const char* FindVulkanVendorName(uint32_t vendorId);
// The sample-count mask of VkSampleCountFlags (bit n for n samples).
uint32_t VulkanSampleMask(uint32_t sampleCounts);
