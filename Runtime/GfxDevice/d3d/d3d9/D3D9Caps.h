#pragma once

// Direct3D 9 capabilities: the shared GraphicsCaps record filled from the
// adapter's caps, its identifier and format checks, the vendor workarounds
// for old hardware and drivers, and the renderer description printed to the
// console. What only this back end reads (the depth-texture strategy, the
// special FourCC formats, the swap-interval limit) stays in D3D9CapsExtra.
//
// Threading: the thread that owns the device, once per device creation.

#include <cstdint>

#include "Runtime/GfxDevice/d3d/d3d9/D3D9Interfaces.h"

struct GraphicsCaps;

struct D3D9CapsExtra
{
    int32_t maxSwapInterval = 0;
    uint32_t defaultChannelMask = 0x86;
    bool vertexTextureFetch = false;
    bool mipLodBias = false;
    bool autoMipMaps = false;
    bool hasA8 = false, hasL8 = false, hasA8L8 = false, hasL16 = false;
    bool hasDF16 = false, hasINTZ = false, hasNULL = false, hasRESZ = false;
    bool alphaToCoverageByFormat = false, alphaToCoverageByPointSize = false;
    bool nativeDepthTextures = false, intzDepthTextures = false, depthTextureBias = false;
    bool nativeShadowMaps = false;
    bool slowINTZ = false;
    bool noFullscreenAntialiasing = false;
    const char* videoMemoryMethod = "";
};

D3D9CapsExtra& GetD3D9CapsExtra();

// The Direct3D format of each TextureFormat id (0 when none) and of each
// RenderTextureFormat (0 when none).
uint32_t GetD3D9TextureFormat(int32_t textureFormat);
uint32_t GetD3D9RenderTextureFormat(int32_t renderTextureFormat);

void FillD3D9Caps(GraphicsCaps& caps);
void ApplyD3D9VendorWorkarounds(GraphicsCaps& caps, uint32_t vendorId, uint64_t driverVersion);
