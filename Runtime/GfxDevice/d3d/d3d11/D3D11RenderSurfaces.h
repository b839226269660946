#pragma once

// Direct3D 11 render surfaces: the depth record (the base allocates it by
// its size and zeroes it), the depth formats by case, the creation of a
// surface's 2D texture with the sample count the device grants, and the
// depth half of a surface's platform part.
//
// Threading: the thread that owns the device.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"

// Surface flag bits read here.
enum : uint32_t
{
    kSurfaceFlagShadowMap = 1u << 3,
    kSurfaceFlagSampleOnly = 1u << 5,
};

// Dimensions of a surface.
enum : int32_t
{
    kSurfaceDimension2D = 2,
    kSurfaceDimensionCube = 4,
    kSurfaceDimension2DArray = 5,
};

// The depth half: texture, its shader-resource view, two view slots depth
// surfaces leave empty, the depth-stencil view and the depth format (0
// none, 1 16-bit, 2 24-bit with stencil). Its size is sizeof, so the base
// allocates and copies it whole.
struct RenderDepthSurfaceD3D11 : RenderSurfaceBase
{
    d3d11::Texture2D* texture;
    d3d11::ShaderResourceView* view;
    void* unusedViews[2];
    d3d11::DepthStencilView* depthView;
    int32_t depthFormat;
};

// The texture, depth-stencil view and shader-resource view formats of a
// depth surface (0: none).
struct DepthSurfaceFormatsD3D11
{
    uint32_t texture;
    uint32_t depthView;
    uint32_t shaderView;
};
DepthSurfaceFormatsD3D11 GetDepthSurfaceFormatsD3D11(int32_t depthFormat, bool shadowMap, bool sixteenBitShadows,
                                                     int32_t featureLevel);

// The highest sample count not above `requested` for which the device
// reports quality levels of the format, halving from the request (1 when
// none).
uint32_t ChooseSampleCountD3D11(d3d11::Device* device, uint32_t format, uint32_t requested);

// A surface's 2D texture (cube: 6 slices, arrays: `slices`) with the
// granted sample count; a changed count logs the anti-aliasing warning, a
// failure its warning and answers null.
d3d11::Texture2D* CreateRenderTexture2DD3D11(const RenderSurfaceBase& surface, int32_t slices, int32_t mips,
                                             uint32_t format, uint32_t bindFlags);

// Makes the depth texture and views of the surface as its format, flags,
// dimension and the feature level ask; creation failures leave nulls and
// the surface still succeeds (true).
bool InitD3D11RenderDepthSurface(RenderDepthSurfaceD3D11& surface, bool sampleOnly);
void ReleaseD3D11RenderDepthSurface(RenderDepthSurfaceD3D11& surface);
