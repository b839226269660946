#pragma once

// The Vulkan format tables: the per-VkFormat properties of the physical
// device (values 0 to 184, filled once per process by
// InitVulkanFormatProperties), the VkFormat of each engine texture format,
// and the two render-texture format tables (linear and sRGB; they differ in
// entries 0 and 20). Entry 8 (10:10:10:2) of both becomes
// A2B10G10R10_UNORM_PACK32 when the device can sample and render
// A2B10G10R10 in optimal tiling but not A2R10G10B10 (mask 0x81).
//
// The texture format table gives, per engine texture format, the linear and
// sRGB VkFormat, the format its chain falls back to and a view swizzle.
//
// The format information table gives, per VkFormat value, the block width
// and height, the bytes per block, the component count, the kind bits
// (depth, stencil, block-compressed) and the numeric kind bits of its
// components (sRGB, UNORM, SNORM, UINT, SINT, UFLOAT, SFLOAT, USCALED,
// SSCALED; depth-stencil formats combine two); the device's properties of
// the format are the entry of the properties table.
//
// Threading: filled on the start-up thread, read anywhere afterwards.

#include <cstddef>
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

// One engine texture format: its linear and sRGB VkFormat (0 = none), the
// texture format to try when the device lacks it (0 ends the chain) and the
// index of its component swizzle (-1 = identity).
struct VKTextureFormatEntry
{
    uint32_t linear;
    uint32_t srgb;
    int32_t fallback;
    int32_t swizzle;
};
// Formats outside 0..61 answer an entry of zeros.
const VKTextureFormatEntry& GetTextureFormatEntry(int32_t textureFormat);
uint32_t GetTextureVkFormat(int32_t textureFormat);

// The VkFormat of a texture format in a colour space (1 sRGB) and its view
// swizzle, laid out as VkComponentMapping (all zero = identity).
struct VKFormatMapping
{
    uint32_t format;
    uint32_t components[4];
};
VKFormatMapping GetTextureFormatMapping(int32_t textureFormat, int32_t colorSpace);
// Whether the device's features of the format in the tiling (1 linear, else
// optimal) hold every bit of `features`.
bool FormatHasFeatures(uint32_t format, uint32_t tiling, uint32_t features);
// The first format along the fallback chain whose VkFormat has the features;
// without `swizzleAllowed` swizzled entries are skipped. An uncompressed
// format is taken only by a VkFormat of its own texel size. 0 when the chain
// ends.
int32_t FindSupportedTextureFormat(int32_t textureFormat, int32_t colorSpace, uint32_t tiling, uint32_t features,
                                   bool swizzleAllowed);
// Least common multiple of the bytes per block and 4 (0 without a size):
// what buffer offsets of image copies are aligned to.
uint32_t CopyOffsetAlignment(uint32_t format);
// The texture format read-back pixels of a VkFormat come in, -1 for none.
int32_t VkFormatToTextureFormat(uint32_t format);
// The packed 10:10:10:2 colour targets (A2R10G10B10 and A2B10G10R10,
// unsigned normalised; render texture format 8) have no texture format: the
// read-back unpacks their `count` 32-bit pixels into r, g, b, a floats in
// 0..1 (kTexFormatRGBAFloat). False, with nothing written, for any other
// format.
bool UnpackTenBitPixels(uint32_t format, const uint32_t* packed, size_t count, float* rgba);
uint32_t GetRenderTextureVkFormat(int32_t renderTextureFormat, bool srgb);
