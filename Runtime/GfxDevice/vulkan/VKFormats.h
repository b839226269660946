#pragma once

// The Vulkan format tables: the per-VkFormat properties of the physical
// device (values 0 to 184, filled once per process by
// InitVulkanFormatProperties), the VkFormat of each engine texture format,
// and the two render-texture format tables (linear and sRGB; they differ in
// entries 0 and 20). Entry 8 (10:10:10:2) of both becomes
// A2B10G10R10_UNORM_PACK32 when the device can sample and render
// A2B10G10R10 in optimal tiling but not A2R10G10B10 (mask 0x81).
//
// The format information table gives, per VkFormat value, the block width
// and height, the bytes per block, the component count, the kind bits
// (depth, stencil, block-compressed) and the numeric kind bits of its
// components (sRGB, UNORM, SNORM, UINT, SINT, UFLOAT, SFLOAT, USCALED,
// SSCALED; depth-stencil formats combine two); the device's properties of
// the format are the entry of the properties table.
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

enum VKFormatKind : uint8_t
{
    kVKFormatDepth = 1,
    kVKFormatStencil = 2,
    kVKFormatCompressed = 4,
};

enum VKFormatNumeric : uint16_t
{
    kVKNumericSRGB = 0x1,
    kVKNumericUNORM = 0x2,
    kVKNumericSNORM = 0x4,
    kVKNumericUINT = 0x8,
    kVKNumericSINT = 0x10,
    kVKNumericUFLOAT = 0x20,
    kVKNumericSFLOAT = 0x40,
    kVKNumericUSCALED = 0x80,
    kVKNumericSSCALED = 0x100,
};

struct VKFormatInfo
{
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t bytesPerBlock;
    uint8_t componentCount;
    uint8_t kind;
    uint8_t zero;
    uint16_t numeric;
};

// Entry 0 (no format) for values outside the table.
const VKFormatInfo& GetVulkanFormatInfo(uint32_t format);

uint32_t GetTextureVkFormat(int32_t textureFormat);
uint32_t GetRenderTextureVkFormat(int32_t renderTextureFormat, bool srgb);
