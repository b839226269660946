#pragma once

// The Vulkan format tables: the per-VkFormat properties of the physical
// device (values 0 to 184, filled once per process by
// InitVulkanFormatProperties), the VkFormat of each engine texture format,
// and the two render-texture format tables (linear and sRGB; they differ in
// entries 0 and 20). Entry 8 (10:10:10:2) of both becomes
// A2B10G10R10_UNORM_PACK32 when the device can sample and render
// A2B10G10R10 in optimal tiling but not A2R10G10B10 (mask 0x81).
//
// Threading: filled on the start-up thread, read anywhere afterwards.

#include <cstdint>

#include "Runtime/GfxDevice/vulkan/VKHandles.h"

constexpr int32_t kVulkanFormatTableCount = 185;

// Index = VkFormat value.
VkFormatProperties* GetVulkanFormatProperties();
// Fills the table from the device once per process, then applies the
// 10:10:10:2 rule.
void InitVulkanFormatProperties(VkPhysicalDevice physicalDevice);
// The 10:10:10:2 rule over the current table.
void ApplyVulkanFormatSubstitutions();
// Restores the default tables and forgets that the table was filled (tests).
void ResetVulkanFormatTables();

uint32_t GetTextureVkFormat(int32_t textureFormat);
uint32_t GetRenderTextureVkFormat(int32_t renderTextureFormat, bool srgb);
