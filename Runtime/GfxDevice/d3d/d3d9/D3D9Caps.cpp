/*
 * Turns what the Direct3D 9 adapter reports into the shared GraphicsCaps record and this back
 * end's own g_Extra record. FillD3D9Caps resets g_Extra, reads the device caps and the adapter
 * identifier, derives limits and format support through the Check helpers, then lets
 * ApplyD3D9VendorWorkarounds correct the results before the last clamps and the summary line. Two
 * tables translate format ids into Direct3D formats; they give 0 where there is none, and the
 * checks count 0 as unsupported. The D3D9 globals must already hold the Direct3D object, adapter,
 * device type and adapter format when filling starts.
 */
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Caps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"

namespace
{
// Shared by every caller of GetD3D9CapsExtra, which returns a reference, so a refill changes what
// existing holders see.
D3D9CapsExtra g_Extra;

struct VendorName
{
    uint32_t id;
    const char* name;
};
// Searched in order; the first match wins.
const VendorName kVendors[] = {
    {0x0000, "REFERENCE"},
    {0x3D3D, "3dLabs"},
    {0x102B, "Matrox"},
    {0x5333, "S3"},
    {0x1039, "SIS"},
    {0x18CA, "XGI"},
    {0x8086, "Intel"},
    {0x1002, "ATI"},
    {0x10DE, "NVIDIA"},
    {0x1023, "Trident"},
    {0x104A, "Imagination Technologies"},
    {0x1106, "VIA/S3"},
    {0x121A, "3dfx"},
    {0x1AB8, "Parallels"},
    {0x1414, "Microsoft"},
    {0x15AD, "VMWare"},
};

// Several ids share one Direct3D format (3 and 8 both give X8R8G8B8), so the mapping cannot be
// reversed. An id without a case gives 0.
uint32_t TextureFormatTable(int32_t format)
{
    switch (format)
    {
    case 1:
        return d3d9::kFmtA8;
    case 2:
    case 13:
        return d3d9::kFmtA4R4G4B4;
    case 3:
    case 8:
        return d3d9::kFmtX8R8G8B8;
    case 4:
    case 5:
        return d3d9::kFmtA8R8G8B8;
    case 6:
    case 20:
        return d3d9::kFmtA32B32G32R32F;
    case 7:
        return d3d9::kFmtR5G6B5;
    case 9:
        return d3d9::kFmtL16;
    case 10:
        return d3d9::kFmtDXT1;
    case 11:
        return d3d9::kFmtDXT3;
    case 12:
        return d3d9::kFmtDXT5;
    case 15:
        return d3d9::kFmtR16F;
    case 16:
        return d3d9::kFmtG16R16F;
    case 17:
        return d3d9::kFmtA16B16G16R16F;
    case 18:
        return d3d9::kFmtR32F;
    case 19:
        return d3d9::kFmtG32R32F;
    case 21:
        return d3d9::kFmtGRGB;
    case 26:
        return d3d9::kFmtATI1;
    case 27:
        return d3d9::kFmtATI2;
    default:
        return 0;
    }
}

// Indexed directly by render texture format id, so the position of an entry is its meaning:
// inserting or reordering entries remaps every id after it. The 0 entries keep the places of ids
// that have no format here.
const uint32_t kRenderFormats[kRenderTextureFormatCount] = {
    d3d9::kFmtA8R8G8B8,
    d3d9::kFmtR32F,
    d3d9::kFmtA16B16G16R16F,
    d3d9::kFmtD16,
    d3d9::kFmtR5G6B5,
    d3d9::kFmtA4R4G4B4,
    d3d9::kFmtA1R5G5B5,
    0,
    d3d9::kFmtA2R10G10B10,
    0,
    d3d9::kFmtA16B16G16R16,
    d3d9::kFmtA32B32G32R32F,
    d3d9::kFmtG32R32F,
    d3d9::kFmtG16R16F,
    d3d9::kFmtR32F,
    d3d9::kFmtR16F,
    d3d9::kFmtL8,
    0,
    0,
    0,
    0,
    0,
    0,
    d3d9::kFmtG16R16,
};

// Refuses format 0 itself, so callers can pass table results without testing them. Support is
// asked for in combination with the adapter's default format, so globals.info must be set once
// globals.d3d is.
bool Check(uint32_t usage, uint32_t resourceType, uint32_t format)
{
    const D3D9Globals& globals = GetD3D9Globals();
    if (globals.d3d == nullptr || format == 0)
        return false;
    return d3d9::Succeeded(globals.d3d->CheckDeviceFormat(
        globals.adapter, globals.deviceType, globals.info->defaultAdapterFormat, usage, resourceType, format));
}
bool TextureCheck(uint32_t usage, uint32_t format)
{
    return Check(usage, d3d9::kRTypeTexture, format);
}
bool SurfaceCheck(uint32_t usage, uint32_t format)
{
    return Check(usage, d3d9::kRTypeSurface, format);
}
} // namespace

D3D9CapsExtra& GetD3D9CapsExtra()
{
    return g_Extra;
}

uint32_t GetD3D9TextureFormat(int32_t textureFormat)
{
    return TextureFormatTable(textureFormat);
}

uint32_t GetD3D9RenderTextureFormat(int32_t renderTextureFormat)
{
    // Ids outside the table get the same 0 as ids without a format, so callers have one case to
    // handle.
    if (renderTextureFormat < 0 || renderTextureFormat >= kRenderTextureFormatCount)
        return 0;
    return kRenderFormats[renderTextureFormat];
}

void FillD3D9Caps(GraphicsCaps& caps)
{
    D3D9Globals& globals = GetD3D9Globals();
    D3D9CapsExtra& extra = g_Extra;
    // Back to the defaults first: noFullscreenAntialiasing, for one, is only ever set to true, and
    // would otherwise carry over from an earlier device.
    extra = D3D9CapsExtra();
    // A reference into the globals, so the raw caps stay readable there after this function
    // returns.
    d3d9::Caps& d = globals.caps;
    d = d3d9::Caps();
    globals.d3d->GetDeviceCaps(globals.adapter, globals.deviceType, &d);
    d3d9::AdapterIdentifier id;
    globals.d3d->GetAdapterIdentifier(globals.adapter, 0, &id);
    // Both names are fixed-size arrays that are used as C strings below; forcing the last byte to
    // 0 bounds those reads.
    id.description[sizeof(id.description) - 1] = 0;
    id.driver[sizeof(id.driver) - 1] = 0;
    const bool reference = globals.deviceType == d3d9::kDevTypeRef;
    caps.rendererString = reference ? "REF on " : "";
    caps.rendererString += id.description;

    const char* vendor = nullptr;
    for (const VendorName& entry : kVendors)
    {
        if (entry.id == id.vendorId)
        {
            vendor = entry.name;
            break;
        }
    }
    char text[640];
    if (vendor != nullptr)
        caps.vendorString = vendor;
    else
    {
        // The id is printed in hexadecimal, so an unlisted 0x1234 reads "Unknown (ID=1234)".
        std::snprintf(text, sizeof(text), "Unknown (ID=%x)", id.vendorId);
        caps.vendorString = text;
    }
    // The version packs four 16-bit parts, the most significant first: 0x0006000E000A23BB is
    // printed as 6.14.10.9147.
    const uint32_t high = static_cast<uint32_t>(id.driverVersion >> 32);
    const uint32_t low = static_cast<uint32_t>(id.driverVersion);
    std::snprintf(text, sizeof(text), "%s %i.%i.%i.%i", id.driver, static_cast<int>(high >> 16),
                  static_cast<int>(high & 0xFFFF), static_cast<int>(low >> 16), static_cast<int>(low & 0xFFFF));
    caps.driverString = text;
    caps.driverVersionString = text;
    caps.fullVersionString = "Direct3D 9.0c [";
    caps.fullVersionString += text;
    caps.fullVersionString += "]";
    caps.vendorID = static_cast<int32_t>(id.vendorId);
    caps.rendererID = static_cast<int32_t>(id.deviceId);

    // The reference device gets a fixed amount, and the platform hook is not asked.
    if (reference)
    {
        caps.videoMemoryMB = 128.0f;
        extra.videoMemoryMethod = "";
    }
    else
    {
        const char* method = "";
        const int32_t megabytes =
            GetD3D9PlatformHooks().videoMemoryMB(globals.d3d->GetAdapterMonitor(globals.adapter), &method);
        caps.videoMemoryMB = static_cast<float>(megabytes);
        // Only the pointer is kept, so the hook has to return a string that lives as long as
        // g_Extra uses it.
        extra.videoMemoryMethod = method != nullptr ? method : "";
    }
    // Printed before the workarounds run, so the VRAM line shows the amount as first determined,
    // even if it is raised later.
    ConsolePrintf("Direct3D:\n");
    ConsolePrintf("    Version:  %s\n", caps.fullVersionString.c_str());
    ConsolePrintf("    Renderer: %s\n", caps.rendererString.c_str());
    ConsolePrintf("    Vendor:   %s\n", caps.vendorString.c_str());
    ConsolePrintf("    VRAM:     %i MB (via %s)\n", static_cast<int>(caps.videoMemoryMB), extra.videoMemoryMethod);

    const bool one = (d.presentationIntervals & d3d9::kPresentIntervalOne) != 0;
    const bool two = (d.presentationIntervals & d3d9::kPresentIntervalTwo) != 0;
    // An interval of 2 counts only when 1 is offered too; an adapter with just the second bit ends
    // up with 0.
    extra.maxSwapInterval = one && two ? 2 : (one ? 1 : 0);
    caps.hasHalfVertexComponents = (d.declTypes & d3d9::kDeclTypesFloat16Pair) == d3d9::kDeclTypesFloat16Pair;
    caps.usesSwappedVertexColors = true;
    // One number has to serve both axes, so the smaller limit wins: 4096 by 2048 gives 2048.
    const int32_t maxSize = static_cast<int32_t>(std::min(d.maxTextureWidth, d.maxTextureHeight));
    caps.maxTextureSize = maxSize;
    caps.maxCubeMapSize = maxSize;
    caps.maxRenderTextureSize = maxSize;
    caps.supports3DTextures = (d.textureCaps & d3d9::kTextureCapsVolumeMap) != 0;
    caps.maxSamplers = 16;
    // A program can bind a texture to each sampler; the shader layer refuses
    // programs that bind more.
    caps.maxTexturesPerProgram = caps.maxSamplers;
    caps.maxTextureImageUnits = static_cast<int32_t>(std::min<uint32_t>(d.maxSimultaneousTextures, 8));
    // Needs both vertex shader 3.0 and a format that can be read in the vertex stage; below 3.0
    // the format query is skipped.
    extra.vertexTextureFetch = d.vertexShaderVersion >= d3d9::ShaderVersion(3, 0) &&
                               TextureCheck(d3d9::kUsageQueryVertexTexture, d3d9::kFmtR16F);
    caps.hasAnisoFilter = (d.rasterCaps & d3d9::kRasterAnisotropy) != 0;
    // Without the filter the limit is 1, which means no anisotropy, whatever number the driver
    // gave.
    caps.maxAnisotropy = caps.hasAnisoFilter ? static_cast<int32_t>(d.maxAnisotropy) : 1;
    extra.mipLodBias = (d.rasterCaps & d3d9::kRasterMipMapLodBias) != 0;
    for (int32_t format = 0; format < kTextureFormatCount; ++format)
        caps.supportsTextureFormat[format] = TextureCheck(0, TextureFormatTable(format));
    extra.hasA8 = TextureCheck(0, d3d9::kFmtA8);
    extra.hasL8 = TextureCheck(0, d3d9::kFmtL8);
    extra.hasA8L8 = TextureCheck(0, d3d9::kFmtA8L8);
    extra.hasL16 = TextureCheck(0, d3d9::kFmtL16);
    // The Pow2 bit is a restriction, so its absence is the best case: 2 is unrestricted, 1 is
    // allowed under conditions, 0 is powers of two only. The conditional bit is looked at only
    // when Pow2 is set.
    if ((d.textureCaps & d3d9::kTextureCapsPow2) == 0)
        caps.npotSupport = 2;
    else if ((d.textureCaps & d3d9::kTextureCapsNonPow2Conditional) != 0)
        caps.npotSupport = 1;
    else
        caps.npotSupport = 0;
    caps.npotRenderTextureSupport = caps.npotSupport;
    // One flag speaks for writing and for all the listed texture formats, so a single format that
    // fails to read as sRGB turns the whole feature off.
    bool srgb = TextureCheck(d3d9::kUsageQuerySrgbWrite, d3d9::kFmtA8R8G8B8);
    for (const int32_t format : {3, 4, 5, 8, 10, 11, 12})
        srgb = srgb && TextureCheck(d3d9::kUsageQuerySrgbRead, TextureFormatTable(format));
    caps.hasSRGBReadWrite = srgb;
    caps.hasBlendSubtract = (d.primitiveMiscCaps & d3d9::kPrimitiveMiscBlendOp) != 0;
    caps.hasBlendMinMax = caps.hasBlendSubtract;
    caps.hasSeparateAlphaBlend = (d.primitiveMiscCaps & d3d9::kPrimitiveMiscSeparateAlphaBlend) != 0;
    extra.autoMipMaps = (d.caps2 & d3d9::kCaps2CanAutoGenMipMap) != 0;
    caps.supportsInstancing = false;

    // DF16 and INTZ are driver-defined FourCC formats with no caps bit; asking for them as
    // depth-stencil textures is how their presence is found out.
    extra.hasDF16 = TextureCheck(d3d9::kUsageDepthStencil, d3d9::kFmtDF16);
    extra.hasINTZ = TextureCheck(d3d9::kUsageDepthStencil, d3d9::kFmtINTZ);
    extra.nativeShadowMaps = TextureCheck(d3d9::kUsageDepthStencil, d3d9::kFmtD16);
    for (int32_t format = 0; format < kRenderTextureFormatCount; ++format)
    {
        // The render target query does not fit these ids: entry 3 is a depth format and takes its
        // result from nativeShadowMaps, 7 has no table format and is set by hand, and 9 keeps the
        // value the record came in with.
        if (format == 3 || format == 7 || format == 9)
            continue;
        caps.supportsRenderTextureFormat[format] = TextureCheck(d3d9::kUsageRenderTarget, kRenderFormats[format]);
    }
    caps.supportsRenderTextureFormat[7] = true;
    // Has to follow the loop, which assigns entry 1 from the R32F check alone; a depth format that
    // can be sampled is enough as well.
    caps.supportsRenderTextureFormat[1] = caps.supportsRenderTextureFormat[1] || extra.hasDF16 || extra.hasINTZ;
    caps.supportsRenderTextureFormat[3] = extra.nativeShadowMaps;
    caps.supportsRenderToCubemap = true;
    // A driver that reports 0 targets still gets 1, and more than 8 are cut to 8.
    uint32_t targets = std::clamp<uint32_t>(d.numSimultaneousRTs, 1, 8);
    const uint32_t mrtBits =
        d3d9::kPrimitiveMiscMrtPostPixelShaderBlending | d3d9::kPrimitiveMiscMrtIndependentBitDepths;
    // Both bits are required: with 4 targets reported but only one of the bits set, maxMRTs is 1.
    if ((d.primitiveMiscCaps & mrtBits) != mrtBits)
        targets = 1;
    caps.maxMRTs = static_cast<int32_t>(targets);
    extra.hasNULL = SurfaceCheck(d3d9::kUsageRenderTarget, d3d9::kFmtNULL);
    extra.hasRESZ = SurfaceCheck(d3d9::kUsageRenderTarget, d3d9::kFmtRESZ);
    extra.alphaToCoverageByFormat = SurfaceCheck(0, d3d9::kFmtATOC);
    extra.alphaToCoverageByPointSize = id.vendorId == 0x1002;
    extra.nativeDepthTextures = extra.hasDF16 || extra.hasINTZ;
    extra.intzDepthTextures = extra.hasINTZ;
    extra.depthTextureBias = !extra.hasINTZ;
    caps.hasDepthRenderTexture = extra.nativeDepthTextures;
    caps.hasShadowMapRenderTexture = extra.nativeShadowMaps;
    caps.hasShadows = extra.nativeShadowMaps;
    caps.supportsRawShadowDepthSampling = false;
    caps.copyTextureSupport = 5;
    caps.d3d9BlendCaps = d.srcBlendCaps;
    caps.d3d9DestBlendCaps = d.destBlendCaps;
    caps.d3d9StencilCaps = d.stencilCaps;
    // The low 16 bits hold major and minor, so 3.0 becomes 0x0300, the form the vendor workarounds
    // compare against. The upper half only tags the shader type.
    caps.d3d9VertexShaderVersion = static_cast<uint16_t>(d.vertexShaderVersion & 0xFFFF);
    caps.d3d9PixelShaderVersion = static_cast<uint16_t>(d.pixelShaderVersion & 0xFFFF);

    // Runs after the flags above are set, because it overrides some of them, and before the
    // summary, so that the summary prints the final values.
    ApplyD3D9VendorWorkarounds(caps, id.vendorId, id.driverVersion);

    // The three sizes start out equal; this keeps the other two within maxTextureSize should a
    // workaround lower it.
    caps.maxRenderTextureSize = std::min(caps.maxRenderTextureSize, caps.maxTextureSize);
    caps.maxCubeMapSize = std::min(caps.maxCubeMapSize, caps.maxTextureSize);
    caps.shaderCaps = d.pixelShaderVersion >= d3d9::ShaderVersion(3, 0) ? 30 : 20;
    ConsolePrintf("    Caps:     Shader=%i DepthRT=%i NativeDepth=%i NativeShadow=%i DF16=%i INTZ=%i NULL=%i RESZ=%i "
                  "SlowINTZ=%i ATOC=%i BC4=%i BC5=%i\n",
                  caps.shaderCaps, caps.supportsRenderTextureFormat[1] ? 1 : 0, extra.nativeDepthTextures ? 1 : 0,
                  extra.nativeShadowMaps ? 1 : 0, extra.hasDF16 ? 1 : 0, extra.hasINTZ ? 1 : 0, extra.hasNULL ? 1 : 0,
                  extra.hasRESZ ? 1 : 0, extra.slowINTZ ? 1 : 0, extra.alphaToCoverageByFormat ? 1 : 0,
                  caps.supportsTextureFormat[26] ? 1 : 0, caps.supportsTextureFormat[27] ? 1 : 0);
}

// Expects caps and g_Extra to be filled already: it decides from the pixel shader version, the
// RESZ result and the memory size.
void ApplyD3D9VendorWorkarounds(GraphicsCaps& caps, uint32_t vendorId, uint64_t driverVersion)
{
    D3D9CapsExtra& extra = g_Extra;
    extra.slowINTZ = false;
    if (vendorId == 0x10DE && caps.d3d9PixelShaderVersion < 0x0300)
    {
        ConsolePrintf("D3D: disabling render to cubemap on pre-GeForce6\n");
        caps.supportsRenderToCubemap = false;
        ConsolePrintf("D3D: disabling shadows on pre-GeForce6\n");
        // The combined flags are cleared in both records so that they agree; hasDF16 and hasINTZ
        // keep what the format checks found.
        extra.nativeShadowMaps = false;
        extra.nativeDepthTextures = false;
        caps.hasShadowMapRenderTexture = false;
        caps.hasDepthRenderTexture = false;
        caps.hasShadows = false;
        caps.supportsRenderTextureFormat[1] = false;
        const uint32_t high = static_cast<uint32_t>(driverVersion >> 32);
        const uint32_t low = static_cast<uint32_t>(driverVersion);
        // Compares the two halves as one 64-bit version: 6.14.10.9147 and older lose antialiasing,
        // 6.14.10.9148 keeps it.
        if (high < 0x0006000E || (high == 0x0006000E && low <= 0x000A23BB))
        {
            ConsolePrintf("D3D: disabling fullscreen AA (buggy pre-GeForce6 driver)\n");
            extra.noFullscreenAntialiasing = true;
        }
    }
    if (vendorId == 0x1002 && extra.hasRESZ)
        extra.slowINTZ = true;
    // Also catches a reported amount of 0, so later code can count on at least 32 MB.
    if (caps.videoMemoryMB < 32.0f)
    {
        ConsolePrintf("D3D: VRAM amount suspiciously low (less than 32MB)\n");
        caps.videoMemoryMB = 32.0f;
    }
}
