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
    kSurfaceFlagMipMaps = 1u << 1,
    kSurfaceFlagSRGB = 1u << 2,
    kSurfaceFlagShadowMap = 1u << 3,
    kSurfaceFlagRandomWrite = 1u << 4,
    kSurfaceFlagSampleOnly = 1u << 5,
    kSurfaceFlagAutoMips = 1u << 7,
    // The VR module makes the texture (an eye texture).
    kSurfaceFlagVREyeTexture = 1u << 10,
};

// Dimensions of a surface.
enum : int32_t
{
    kSurfaceDimension2D = 2,
    kSurfaceDimension3D = 3,
    kSurfaceDimensionCube = 4,
    kSurfaceDimension2DArray = 5,
    kSurfaceDimensionCubeArray = 6,
};

// A render-target view with its key: bits 0-2 the cube face, bit 3 the
// linear view of a pair, bits 4-7 the mip, bits 8-23 the slice (0xFFFF: all
// slices).
struct RenderTargetViewEntryD3D11
{
    uint32_t key;
    d3d11::RenderTargetView* view;
};
uint32_t RenderTargetViewKeyD3D11(int32_t face, bool linear, int32_t mip, int32_t slice);

// The colour half: texture (2D or 3D), its shader-resource view, the view
// over all mips in the linear format (mip generation), the random-write
// view, the render-target views (an array the record owns; copies of the
// record get their own) and the render-texture format. Its size is
// sizeof, so the base allocates it whole.
struct RenderColorSurfaceD3D11 : RenderSurfaceBase
{
    d3d11::Unknown* texture;
    d3d11::ShaderResourceView* view;
    d3d11::ShaderResourceView* mipView;
    d3d11::UnorderedAccessView* uav;
    RenderTargetViewEntryD3D11* targetViews;
    uint32_t targetViewCount;
    int32_t format;
};

// The texture format of a colour surface of the render-texture format:
// typeless from level 10.0 (sRGB and linear views of one texture), the
// linear view format below; -1 for formats without one.
int32_t GetColorTextureFormatD3D11(int32_t renderTextureFormat, int32_t featureLevel);
// The format of shader-resource views (and, linear, of the mip view and
// the random-write view); sRGB only from level 10.0.
int32_t GetRenderTextureViewFormat(int32_t renderTextureFormat, bool sRGB, int32_t featureLevel);
// The view of the key, or null.
d3d11::RenderTargetView* FindRenderTargetViewD3D11(const RenderColorSurfaceD3D11& surface, uint32_t key);

// Makes the texture and views of a colour surface; false (with nothing
// left made) when a view fails or the texture is missing. An eye texture's
// texture is the VR module's when it makes one.
bool InitD3D11RenderColorSurface(RenderColorSurfaceD3D11& surface);
// Releases every object and the view array.
void ReleaseD3D11RenderColorSurface(RenderColorSurfaceD3D11& surface);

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
// Whether the VR module asks for 16-bit depth (the shadow maps follow it).
bool VRWantsSixteenBitDepthD3D11();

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
