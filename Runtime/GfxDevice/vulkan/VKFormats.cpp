/*
 * Translates engine texture and render texture formats to VkFormat numbers and answers what the
 * device can do with them. InitVulkanFormatProperties fills s_Properties once from the physical
 * device and then lets ApplyVulkanFormatSubstitutions adjust the render texture table;
 * FormatHasFeatures and FindSupportedTextureFormat read those properties, so they need that step
 * first. The constant tables for texture formats and block layouts can be used at any time. The
 * mutable tables are plain globals without a lock, so fill them before other threads read them.
 */
#include "Runtime/GfxDevice/vulkan/VKFormats.h"

#include <cstring>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

using namespace vkapi;

namespace
{
// Per engine texture format: linear and sRGB VkFormat (0 = none), the format
// to fall back to (0 ends the chain) and the component swizzle (-1 none).
const VKTextureFormatEntry kTextureFormats[kTextureFormatCount] = {
    {0, 0, 4, -1},     {9, 0, 4, 5},       {2, 0, 4, 1},      {23, 29, 4, 4},    {37, 43, 0, -1},   //  0- 4
    {37, 43, 4, 1},    {109, 0, 20, 6},    {4, 0, 4, -1},     {37, 0, 4, 2},     {70, 0, 18, 0},    //  5- 9
    {131, 132, 4, -1}, {135, 136, 4, -1},  {137, 138, 4, -1}, {2, 0, 4, -1},     {37, 43, 4, 3},    // 10-14
    {76, 0, 16, -1},   {83, 0, 17, -1},    {97, 0, 0, -1},    {100, 0, 15, -1},  {103, 0, 16, -1},  // 15-19
    {109, 0, 17, -1},  {0, 0, 0, -1},      {123, 0, 0, -1},   {106, 0, 20, -1},  {143, 0, 16, -1},  // 20-24
    {145, 146, 4, -1}, {139, 0, 4, -1},    {141, 0, 4, -1},   {0, 0, 4, -1},     {0, 0, 4, -1},     // 25-29
    {0, 0, 4, -1},     {0, 0, 4, -1},      {0, 0, 4, -1},     {0, 0, 4, -1},     {147, 148, 4, -1}, // 30-34
    {0, 0, 4, -1},     {0, 0, 4, -1},      {0, 0, 0, -1},     {0, 0, 0, -1},     {0, 0, 0, -1},     // 35-39
    {0, 0, 0, -1},     {153, 0, 15, -1},   {154, 0, 15, -1},  {155, 0, 16, -1},  {156, 0, 16, -1},  // 40-44
    {147, 148, 4, -1}, {149, 150, 4, -1},  {151, 152, 4, -1}, {157, 158, 4, -1}, {161, 162, 4, -1}, // 45-49
    {165, 166, 4, -1}, {171, 172, 4, -1},  {179, 180, 4, -1}, {183, 184, 4, -1}, {157, 158, 4, -1}, // 50-54
    {161, 162, 4, -1}, {165, 166, 4, -1},  {171, 172, 4, -1}, {179, 180, 4, -1}, {183, 184, 4, -1}, // 55-59
    {0, 0, 4, -1},     {0, 0, 4, -1},                                                               // 60-61
};

// VkComponentSwizzle values: 0 identity, 1 zero, 2 one, 3 R, 4 G, 5 B, 6 A.
const uint32_t kComponentSwizzles[7][4] = {
    {3, 3, 3, 3}, {4, 5, 6, 3}, {5, 4, 3, 2}, {5, 4, 3, 6}, {3, 4, 5, 2}, {1, 1, 1, 3}, {4, 5, 3, 6},
};

// Row 0 is linear, row 1 sRGB. They differ only at index 0 (37 against 43) and index 20 (44
// against 50); the other formats use the same VkFormat either way. A 0 is VK_FORMAT_UNDEFINED,
// meaning no equivalent.
const uint32_t kDefaultRenderTextureFormats[2][kRenderTextureFormatCount] = {
    {37, 129, 97, 124, 4, 2, 8, 0, 58, 0, 91, 109, 103, 83, 100, 76, 9, 108, 102, 99, 44, 0, 122, 77},
    {43, 129, 97, 124, 4, 2, 8, 0, 58, 0, 91, 109, 103, 83, 100, 76, 9, 108, 102, 99, 50, 0, 122, 77},
};

// Working copy of the defaults, kept apart because a substitution may overwrite entries for the
// present device.
uint32_t s_RenderTextureFormats[2][kRenderTextureFormatCount];
// Indexed directly by VkFormat number. Stays zero until filled, which reads as no features at all.
VkFormatProperties s_Properties[kVulkanFormatTableCount];
bool s_Filled = false;
bool s_TablesInitialised = false;

// Copies the defaults on first use, so looking up a render texture format works even before the
// device properties are known. Later calls must not copy again, or they would undo a substitution.
void EnsureTables()
{
    if (s_TablesInitialised)
        return;
    std::memcpy(s_RenderTextureFormats, kDefaultRenderTextureFormats, sizeof(s_RenderTextureFormats));
    s_TablesInitialised = true;
}

// Index of the ten-bit format in both rows of the render texture table; its default, 58, is
// VK_FORMAT_A2R10G10B10_UNORM_PACK32.
constexpr int32_t kTenBitEntry = 8;
constexpr VkFormatFeatureFlags kSampledAndRendered =
    VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
} // namespace

static_assert(kSampledAndRendered == 0x81, "sampled and colour attachment");

// Gives out the live table, not a copy: values written through the pointer change what
// FormatHasFeatures answers. The render texture table follows such a change only when
// ApplyVulkanFormatSubstitutions is called.
VkFormatProperties* GetVulkanFormatProperties()
{
    return s_Properties;
}

// Queries the device once; later calls return at once, even with another physical device, until
// ResetVulkanFormatTables clears the flag.
void InitVulkanFormatProperties(VkPhysicalDevice physicalDevice)
{
    if (s_Filled)
        return;
    s_Filled = true;
    // Starts at 1 because 0 is VK_FORMAT_UNDEFINED, whose entry stays zero.
    for (int32_t format = 1; format < kVulkanFormatTableCount; ++format)
        vkGetPhysicalDeviceFormatProperties(physicalDevice, static_cast<VkFormat>(format), &s_Properties[format]);
    ApplyVulkanFormatSubstitutions();
}

// Swaps the ten-bit render texture format for the one with red and blue exchanged when only that
// one can be both sampled and rendered to. If both or neither qualify, the table stays as it is.
// It never switches back; only ResetVulkanFormatTables restores the default.
void ApplyVulkanFormatSubstitutions()
{
    EnsureTables();
    const VkFormatFeatureFlags argb = s_Properties[VK_FORMAT_A2R10G10B10_UNORM_PACK32].optimalTilingFeatures;
    const VkFormatFeatureFlags abgr = s_Properties[VK_FORMAT_A2B10G10R10_UNORM_PACK32].optimalTilingFeatures;
    // Both bits must be present: a format with just the sampled bit gives 0x01, not 0x81, and
    // counts as unsupported.
    if ((argb & kSampledAndRendered) != kSampledAndRendered && (abgr & kSampledAndRendered) == kSampledAndRendered)
    {
        // Changes entry 8 from 58 to 64 in both rows, since neither format has an sRGB form. Code
        // that reads such pixels back must go by the VkFormat, as UnpackTenBitPixels does.
        s_RenderTextureFormats[0][kTenBitEntry] = VK_FORMAT_A2B10G10R10_UNORM_PACK32;
        s_RenderTextureFormats[1][kTenBitEntry] = VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    }
}

// Returns to the state before any device was queried. The flag is cleared last, so the next
// InitVulkanFormatProperties queries every format again.
void ResetVulkanFormatTables()
{
    std::memset(s_Properties, 0, sizeof(s_Properties));
    std::memcpy(s_RenderTextureFormats, kDefaultRenderTextureFormats, sizeof(s_RenderTextureFormats));
    s_TablesInitialised = true;
    s_Filled = false;
}

const VKTextureFormatEntry& GetTextureFormatEntry(int32_t textureFormat)
{
    // Stands for any index outside the table: no format, no fallback, no swizzle. Callers
    // therefore get a valid reference and need no range check of their own.
    static const VKTextureFormatEntry kNone = {0, 0, 0, -1};
    if (textureFormat < 0 || textureFormat >= kTextureFormatCount)
        return kNone;
    return kTextureFormats[textureFormat];
}

// Gives the linear format alone and drops the swizzle: texture formats 4 and 5 both return 37,
// though 5 needs its channels rearranged. Use GetTextureFormatMapping where the channel order
// matters.
uint32_t GetTextureVkFormat(int32_t textureFormat)
{
    return GetTextureFormatEntry(textureFormat).linear;
}

// Colour space 1 picks the sRGB column, any other value the linear one. A format without an sRGB
// form yields format 0 there, not its linear format.
VKFormatMapping GetTextureFormatMapping(int32_t textureFormat, int32_t colorSpace)
{
    const VKTextureFormatEntry& entry = GetTextureFormatEntry(textureFormat);
    VKFormatMapping mapping = {colorSpace == 1 ? entry.srgb : entry.linear, {0, 0, 0, 0}};
    // Texture format 5, for example, has swizzle 1, so its components become 4, 5, 6, 3: red is
    // read from the second stored channel and alpha from the first. Otherwise the components stay
    // 0, the identity.
    if (entry.swizzle >= 0 && mapping.format != 0)
        std::memcpy(mapping.components, kComponentSwizzles[entry.swizzle], sizeof(mapping.components));
    return mapping;
}

// True only if every requested bit is present. Any tiling other than linear is answered from the
// optimal features, and a request for no features succeeds for each format inside the table.
bool FormatHasFeatures(uint32_t format, uint32_t tiling, uint32_t features)
{
    if (format >= static_cast<uint32_t>(kVulkanFormatTableCount))
        return false;
    const VkFormatProperties& properties = s_Properties[format];
    const VkFormatFeatureFlags have =
        tiling == VK_IMAGE_TILING_LINEAR ? properties.linearTilingFeatures : properties.optimalTilingFeatures;
    return (have & features) == features;
}

// Walks the fallback chain from the given format and returns the first engine format, not
// VkFormat, that the device supports with these features; 0 means none. Linear format 9 tries 9,
// 18, 15, 16 and 17 in turn. The whole path has no sRGB forms, so the same request in colour space
// 1 ends at 0.
int32_t FindSupportedTextureFormat(int32_t textureFormat, int32_t colorSpace, uint32_t tiling, uint32_t features,
                                   bool swizzleAllowed)
{
    // The chains are short and end in 0; the bound only guards the table.
    for (int32_t steps = 0; textureFormat > 0 && textureFormat < kTextureFormatCount && steps < kTextureFormatCount;
         ++steps)
    {
        const VKTextureFormatEntry& entry = kTextureFormats[textureFormat];
        uint32_t format = 0;
        // Without swizzling, a format that depends on it counts as unavailable. Format 3 then
        // moves on to 4, which needs no swizzle, even if the device supports VkFormat 23.
        if (swizzleAllowed || entry.swizzle < 0)
            format = colorSpace == 1 ? entry.srgb : entry.linear;
        // An uncompressed format is taken only by a VkFormat of its own texel
        // size: the bytes are copied as they are.
        const int32_t texelBytes = GetBytesFromTextureFormat(static_cast<TextureFormat>(textureFormat));
        if (format != 0 && texelBytes != 0 && GetVulkanFormatInfo(format).bytesPerBlock != texelBytes)
            format = 0;
        if (format != 0 && FormatHasFeatures(format, tiling, features))
            return textureFormat;
        // Reached for each kind of refusal: no VkFormat, wrong texel size or missing features. A
        // fallback of 0 ends the loop.
        textureFormat = entry.fallback;
    }
    return 0;
}

// Returns the least common multiple of the block size and 4, so an offset aligned to it suits
// both. Sizes 2, 3, 8 and 16 give 4, 12, 8 and 16. Undefined or out-of-range formats have block
// size 0 and return 0, which callers must not divide by.
uint32_t CopyOffsetAlignment(uint32_t format)
{
    const uint32_t bytes = GetVulkanFormatInfo(format).bytesPerBlock;
    if (bytes == 0)
        return 0;
    uint32_t a = bytes;
    uint32_t b = 4;
    // Euclid's algorithm, leaving the greatest common divisor in a. For 3 bytes the pair goes (3,
    // 4), (4, 3), (3, 1), (1, 0), so a is 1 and the result 3 / 1 * 4 = 12.
    while (b != 0)
    {
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
    return bytes / a * 4;
}

// Covers a handful of uncompressed colour formats and is no full inverse of the texture table.
// Linear and sRGB variants give the same result, so the colour space has to be kept separately.
// Test for -1, since 0 is not the failure value here.
int32_t VkFormatToTextureFormat(uint32_t format)
{
    switch (format)
    {
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_SRGB: return kTexFormatRGBA32;
    case VK_FORMAT_B8G8R8A8_UNORM:
    case VK_FORMAT_B8G8R8A8_SRGB: return kTexFormatBGRA32;
    case VK_FORMAT_R16G16B16A16_SFLOAT: return kTexFormatRGBAHalf;
    case VK_FORMAT_R32G32B32A32_SFLOAT: return kTexFormatRGBAFloat;
    default: return -1;
    }
}

// Expands packed pixels to floats in red, green, blue, alpha order. The output must have room for
// count * 4 floats; for any other format it returns false and leaves the output untouched.
bool UnpackTenBitPixels(uint32_t format, const uint32_t* packed, size_t count, float* rgba)
{
    // Bit 0 holds blue in A2R10G10B10, red in A2B10G10R10.
    int32_t lowChannel = 0;
    if (format == VK_FORMAT_A2R10G10B10_UNORM_PACK32)
        lowChannel = 2;
    else if (format != VK_FORMAT_A2B10G10R10_UNORM_PACK32)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t pixel = packed[i];
        float* out = rgba + i * 4;
        // The low ten bits go to lowChannel and the high ten to 2 - lowChannel, so one loop serves
        // both orders. The pixel 0xC00003FF becomes (0, 0, 1, 1) in A2R10G10B10 and (1, 0, 0, 1)
        // in A2B10G10R10.
        out[lowChannel] = float(pixel & 0x3FFu) / 1023.0f;
        out[1] = float((pixel >> 10) & 0x3FFu) / 1023.0f;
        out[2 - lowChannel] = float((pixel >> 20) & 0x3FFu) / 1023.0f;
        // Alpha has only two bits, so it takes one of the values 0, 1/3, 2/3 or 1.
        out[3] = float(pixel >> 30) / 3.0f;
    }
    return true;
}

// Reads the working table, so the answer for entry 8 can change once the device has been queried;
// a result taken earlier may differ from a later one. Indices out of range give 0, the same as
// entries without an equivalent.
uint32_t GetRenderTextureVkFormat(int32_t renderTextureFormat, bool srgb)
{
    EnsureTables();
    if (renderTextureFormat < 0 || renderTextureFormat >= kRenderTextureFormatCount)
        return 0;
    return s_RenderTextureFormats[srgb ? 1 : 0][renderTextureFormat];
}

namespace
{
// Block width, block height, bytes per block, components, kind, 0, numeric.
const VKFormatInfo kFormatInfo[kVulkanFormatTableCount] = {
    {1, 1, 0, 0, 0x0, 0, 0x0}, // 0
    {1, 1, 1, 2, 0x0, 0, 0x2}, // 1
    {1, 1, 2, 4, 0x0, 0, 0x2}, // 2
    {1, 1, 2, 4, 0x0, 0, 0x2}, // 3
    {1, 1, 2, 3, 0x0, 0, 0x2}, // 4
    {1, 1, 2, 3, 0x0, 0, 0x2}, // 5
    {1, 1, 2, 4, 0x0, 0, 0x2}, // 6
    {1, 1, 2, 4, 0x0, 0, 0x2}, // 7
    {1, 1, 2, 4, 0x0, 0, 0x2}, // 8
    {1, 1, 1, 1, 0x0, 0, 0x2}, // 9
    {1, 1, 1, 1, 0x0, 0, 0x4}, // 10
    {1, 1, 1, 1, 0x0, 0, 0x80}, // 11
    {1, 1, 1, 1, 0x0, 0, 0x100}, // 12
    {1, 1, 1, 1, 0x0, 0, 0x8}, // 13
    {1, 1, 1, 1, 0x0, 0, 0x10}, // 14
    {1, 1, 1, 1, 0x0, 0, 0x1}, // 15
    {1, 1, 2, 2, 0x0, 0, 0x2}, // 16
    {1, 1, 2, 2, 0x0, 0, 0x4}, // 17
    {1, 1, 2, 2, 0x0, 0, 0x80}, // 18
    {1, 1, 2, 2, 0x0, 0, 0x100}, // 19
    {1, 1, 2, 2, 0x0, 0, 0x8}, // 20
    {1, 1, 2, 2, 0x0, 0, 0x10}, // 21
    {1, 1, 2, 2, 0x0, 0, 0x1}, // 22
    {1, 1, 3, 3, 0x0, 0, 0x2}, // 23
    {1, 1, 3, 3, 0x0, 0, 0x4}, // 24
    {1, 1, 3, 3, 0x0, 0, 0x80}, // 25
    {1, 1, 3, 3, 0x0, 0, 0x100}, // 26
    {1, 1, 3, 3, 0x0, 0, 0x8}, // 27
    {1, 1, 3, 3, 0x0, 0, 0x10}, // 28
    {1, 1, 3, 3, 0x0, 0, 0x1}, // 29
    {1, 1, 3, 3, 0x0, 0, 0x2}, // 30
    {1, 1, 3, 3, 0x0, 0, 0x4}, // 31
    {1, 1, 3, 3, 0x0, 0, 0x80}, // 32
    {1, 1, 3, 3, 0x0, 0, 0x100}, // 33
    {1, 1, 3, 3, 0x0, 0, 0x8}, // 34
    {1, 1, 3, 3, 0x0, 0, 0x10}, // 35
    {1, 1, 3, 3, 0x0, 0, 0x1}, // 36
    {1, 1, 4, 4, 0x0, 0, 0x2}, // 37
    {1, 1, 4, 4, 0x0, 0, 0x4}, // 38
    {1, 1, 4, 4, 0x0, 0, 0x80}, // 39
    {1, 1, 4, 4, 0x0, 0, 0x100}, // 40
    {1, 1, 4, 4, 0x0, 0, 0x8}, // 41
    {1, 1, 4, 4, 0x0, 0, 0x10}, // 42
    {1, 1, 4, 4, 0x0, 0, 0x1}, // 43
    {1, 1, 4, 4, 0x0, 0, 0x2}, // 44
    {1, 1, 4, 4, 0x0, 0, 0x4}, // 45
    {1, 1, 4, 4, 0x0, 0, 0x80}, // 46
    {1, 1, 4, 4, 0x0, 0, 0x100}, // 47
    {1, 1, 4, 4, 0x0, 0, 0x8}, // 48
    {1, 1, 4, 4, 0x0, 0, 0x10}, // 49
    {1, 1, 4, 4, 0x0, 0, 0x1}, // 50
    {1, 1, 4, 4, 0x0, 0, 0x2}, // 51
    {1, 1, 4, 4, 0x0, 0, 0x4}, // 52
    {1, 1, 4, 4, 0x0, 0, 0x80}, // 53
    {1, 1, 4, 4, 0x0, 0, 0x100}, // 54
    {1, 1, 4, 4, 0x0, 0, 0x8}, // 55
    {1, 1, 4, 4, 0x0, 0, 0x10}, // 56
    {1, 1, 4, 4, 0x0, 0, 0x1}, // 57
    {1, 1, 4, 4, 0x0, 0, 0x2}, // 58
    {1, 1, 4, 4, 0x0, 0, 0x4}, // 59
    {1, 1, 4, 4, 0x0, 0, 0x80}, // 60
    {1, 1, 4, 4, 0x0, 0, 0x100}, // 61
    {1, 1, 4, 4, 0x0, 0, 0x8}, // 62
    {1, 1, 4, 4, 0x0, 0, 0x10}, // 63
    {1, 1, 4, 4, 0x0, 0, 0x2}, // 64
    {1, 1, 4, 4, 0x0, 0, 0x4}, // 65
    {1, 1, 4, 4, 0x0, 0, 0x80}, // 66
    {1, 1, 4, 4, 0x0, 0, 0x100}, // 67
    {1, 1, 4, 4, 0x0, 0, 0x8}, // 68
    {1, 1, 4, 4, 0x0, 0, 0x10}, // 69
    {1, 1, 2, 1, 0x0, 0, 0x2}, // 70
    {1, 1, 2, 1, 0x0, 0, 0x4}, // 71
    {1, 1, 2, 1, 0x0, 0, 0x80}, // 72
    {1, 1, 2, 1, 0x0, 0, 0x100}, // 73
    {1, 1, 2, 1, 0x0, 0, 0x8}, // 74
    {1, 1, 2, 1, 0x0, 0, 0x10}, // 75
    {1, 1, 2, 1, 0x0, 0, 0x40}, // 76
    {1, 1, 4, 2, 0x0, 0, 0x2}, // 77
    {1, 1, 4, 2, 0x0, 0, 0x4}, // 78
    {1, 1, 4, 2, 0x0, 0, 0x80}, // 79
    {1, 1, 4, 2, 0x0, 0, 0x100}, // 80
    {1, 1, 4, 2, 0x0, 0, 0x8}, // 81
    {1, 1, 4, 2, 0x0, 0, 0x10}, // 82
    {1, 1, 4, 2, 0x0, 0, 0x40}, // 83
    {1, 1, 6, 3, 0x0, 0, 0x2}, // 84
    {1, 1, 6, 3, 0x0, 0, 0x4}, // 85
    {1, 1, 6, 3, 0x0, 0, 0x80}, // 86
    {1, 1, 6, 3, 0x0, 0, 0x100}, // 87
    {1, 1, 6, 3, 0x0, 0, 0x8}, // 88
    {1, 1, 6, 3, 0x0, 0, 0x10}, // 89
    {1, 1, 6, 3, 0x0, 0, 0x40}, // 90
    {1, 1, 8, 4, 0x0, 0, 0x2}, // 91
    {1, 1, 8, 4, 0x0, 0, 0x4}, // 92
    {1, 1, 8, 4, 0x0, 0, 0x80}, // 93
    {1, 1, 8, 4, 0x0, 0, 0x100}, // 94
    {1, 1, 8, 4, 0x0, 0, 0x8}, // 95
    {1, 1, 8, 4, 0x0, 0, 0x10}, // 96
    {1, 1, 8, 4, 0x0, 0, 0x40}, // 97
    {1, 1, 4, 1, 0x0, 0, 0x8}, // 98
    {1, 1, 4, 1, 0x0, 0, 0x10}, // 99
    {1, 1, 4, 1, 0x0, 0, 0x40}, // 100
    {1, 1, 8, 2, 0x0, 0, 0x8}, // 101
    {1, 1, 8, 2, 0x0, 0, 0x10}, // 102
    {1, 1, 8, 2, 0x0, 0, 0x40}, // 103
    {1, 1, 12, 3, 0x0, 0, 0x8}, // 104
    {1, 1, 12, 3, 0x0, 0, 0x10}, // 105
    {1, 1, 12, 3, 0x0, 0, 0x40}, // 106
    {1, 1, 16, 4, 0x0, 0, 0x8}, // 107
    {1, 1, 16, 4, 0x0, 0, 0x10}, // 108
    {1, 1, 16, 4, 0x0, 0, 0x40}, // 109
    {1, 1, 8, 1, 0x0, 0, 0x8}, // 110
    {1, 1, 8, 1, 0x0, 0, 0x10}, // 111
    {1, 1, 8, 1, 0x0, 0, 0x40}, // 112
    {1, 1, 16, 2, 0x0, 0, 0x8}, // 113
    {1, 1, 16, 2, 0x0, 0, 0x10}, // 114
    {1, 1, 16, 2, 0x0, 0, 0x40}, // 115
    {1, 1, 24, 3, 0x0, 0, 0x8}, // 116
    {1, 1, 24, 3, 0x0, 0, 0x10}, // 117
    {1, 1, 24, 3, 0x0, 0, 0x40}, // 118
    {1, 1, 32, 4, 0x0, 0, 0x8}, // 119
    {1, 1, 32, 4, 0x0, 0, 0x10}, // 120
    {1, 1, 32, 4, 0x0, 0, 0x40}, // 121
    {1, 1, 4, 3, 0x0, 0, 0x20}, // 122
    {1, 1, 4, 3, 0x0, 0, 0x20}, // 123
    {1, 1, 2, 1, 0x1, 0, 0x2}, // 124
    {1, 1, 4, 1, 0x1, 0, 0x2}, // 125
    {1, 1, 4, 1, 0x1, 0, 0x40}, // 126
    {1, 1, 1, 1, 0x2, 0, 0x8}, // 127
    {1, 1, 3, 2, 0x3, 0, 0xa}, // 128
    {1, 1, 4, 2, 0x3, 0, 0xa}, // 129
    {1, 1, 5, 2, 0x3, 0, 0x48}, // 130
    {4, 4, 8, 3, 0x4, 0, 0x2}, // 131
    {4, 4, 8, 3, 0x4, 0, 0x1}, // 132
    {4, 4, 8, 4, 0x4, 0, 0x2}, // 133
    {4, 4, 8, 4, 0x4, 0, 0x1}, // 134
    {4, 4, 16, 4, 0x4, 0, 0x2}, // 135
    {4, 4, 16, 4, 0x4, 0, 0x1}, // 136
    {4, 4, 16, 4, 0x4, 0, 0x2}, // 137
    {4, 4, 16, 4, 0x4, 0, 0x1}, // 138
    {4, 4, 8, 1, 0x4, 0, 0x2}, // 139
    {4, 4, 8, 1, 0x4, 0, 0x1}, // 140
    {4, 4, 16, 2, 0x4, 0, 0x2}, // 141
    {4, 4, 16, 2, 0x4, 0, 0x1}, // 142
    {4, 4, 16, 3, 0x4, 0, 0x20}, // 143
    {4, 4, 16, 3, 0x4, 0, 0x40}, // 144
    {4, 4, 16, 4, 0x4, 0, 0x2}, // 145
    {4, 4, 16, 4, 0x4, 0, 0x1}, // 146
    {4, 4, 8, 3, 0x4, 0, 0x2}, // 147
    {4, 4, 8, 3, 0x4, 0, 0x1}, // 148
    {4, 4, 8, 4, 0x4, 0, 0x2}, // 149
    {4, 4, 8, 4, 0x4, 0, 0x1}, // 150
    {4, 4, 16, 4, 0x4, 0, 0x2}, // 151
    {4, 4, 16, 4, 0x4, 0, 0x1}, // 152
    {4, 4, 8, 1, 0x4, 0, 0x2}, // 153
    {4, 4, 8, 1, 0x4, 0, 0x4}, // 154
    {4, 4, 16, 2, 0x4, 0, 0x2}, // 155
    {4, 4, 16, 2, 0x4, 0, 0x4}, // 156
    {4, 4, 16, 4, 0x4, 0, 0x2}, // 157
    {4, 4, 16, 4, 0x4, 0, 0x1}, // 158
    {5, 4, 16, 4, 0x4, 0, 0x2}, // 159
    {5, 4, 16, 4, 0x4, 0, 0x1}, // 160
    {5, 5, 16, 4, 0x4, 0, 0x2}, // 161
    {5, 5, 16, 4, 0x4, 0, 0x1}, // 162
    {6, 5, 16, 4, 0x4, 0, 0x2}, // 163
    {6, 5, 16, 4, 0x4, 0, 0x1}, // 164
    {6, 6, 16, 4, 0x4, 0, 0x2}, // 165
    {6, 6, 16, 4, 0x4, 0, 0x1}, // 166
    {8, 5, 16, 4, 0x4, 0, 0x2}, // 167
    {8, 5, 16, 4, 0x4, 0, 0x1}, // 168
    {8, 6, 16, 4, 0x4, 0, 0x2}, // 169
    {8, 6, 16, 4, 0x4, 0, 0x1}, // 170
    {8, 8, 16, 4, 0x4, 0, 0x2}, // 171
    {8, 8, 16, 4, 0x4, 0, 0x1}, // 172
    {10, 5, 16, 4, 0x4, 0, 0x2}, // 173
    {10, 5, 16, 4, 0x4, 0, 0x1}, // 174
    {10, 6, 16, 4, 0x4, 0, 0x2}, // 175
    {10, 6, 16, 4, 0x4, 0, 0x1}, // 176
    {10, 8, 16, 4, 0x4, 0, 0x2}, // 177
    {10, 8, 16, 4, 0x4, 0, 0x1}, // 178
    {10, 10, 16, 4, 0x4, 0, 0x2}, // 179
    {10, 10, 16, 4, 0x4, 0, 0x1}, // 180
    {12, 10, 16, 4, 0x4, 0, 0x2}, // 181
    {12, 10, 16, 4, 0x4, 0, 0x1}, // 182
    {12, 12, 16, 4, 0x4, 0, 0x2}, // 183
    {12, 12, 16, 4, 0x4, 0, 0x1}, // 184
};
} // namespace

// Numbers past the table share entry 0, whose block is 1 by 1 with 0 bytes. Dividing by the block
// dimensions therefore always works, while a byte size of 0 tells callers that the format is
// unknown.
const VKFormatInfo& GetVulkanFormatInfo(uint32_t format)
{
    return kFormatInfo[format < static_cast<uint32_t>(kVulkanFormatTableCount) ? format : 0];
}
