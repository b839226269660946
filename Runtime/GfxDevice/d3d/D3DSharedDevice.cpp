/*
 * Chooses how texture data reaches a Direct3D device, from its format, its usage mode and the
 * device's capabilities, and builds the dynamic geometry buffer.
 */
#include "Runtime/GfxDevice/d3d/D3DSharedDevice.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/DynamicGeometryBufferPooled.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
bool IsBlockUploadFormat(TextureFormat format)
{
    // Two ranges of enum values, so the test depends on the order of TextureFormat.
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) ||
           (format >= kTexFormatBC6H && format <= kTexFormatDXT5Crunched);
}

bool DeviceSamples(TextureFormat format)
{
    // The range check comes first because format indexes the capability table.
    return format >= 0 && format < kTextureFormatCount && GetGraphicsCaps().supportsTextureFormat[format];
}
} // namespace

void DecideTextureUpload(TextureFormat format, int32_t& usageMode, bool& isBlock, bool& decompress)
{
    isBlock = IsBlockUploadFormat(format);
    if (usageMode >= 1 && usageMode <= 7)
    {
        if (usageMode != 2 || !GetGraphicsCaps().supportsUsageModeDecodeOnUpload)
            usageMode = 0;
    }
    // Tests the usage mode as adjusted above. A sampleable DXT5 with mode 5 drops to 0 and stays
    // blocks; with a kept mode 2 it is decompressed.
    decompress = IsAnyCompressedTextureFormat(format) && (!DeviceSamples(format) || usageMode != 0);
    if (decompress)
        isBlock = false;
}

TextureFormat DecompressedUploadFormat(TextureFormat format)
{
    if (format == kTexFormatBC6H && DeviceSamples(kTexFormatRGBAHalf))
        return kTexFormatRGBAHalf;
    return kTexFormatRGBA32;
}

DynamicGeometryBuffer* CreateD3DDynamicGeometryBuffer(GfxDevice& device, MemoryLabel label)
{
    return ORVEX_NEW(DynamicGeometryBufferPooled, label, device, DynamicGeometryBufferPooled::kModePacked,
                     kD3DDynamicVertexBufferBytes, kD3DDynamicIndexBufferBytes, true);
}
