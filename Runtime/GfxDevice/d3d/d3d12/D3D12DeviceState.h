#pragma once

// The state a Direct3D 12 device records from: the render-surface record of
// the device, the render-pass record (one wanted in the device's state
// block, one recorded per command list) and the state block the GfxDevice
// state operations write into. Nothing reaches a command list until a draw,
// a dispatch or a clear commits the wanted record, recording only what
// differs from the list's record.
//
// Threading: a state block and the list it commits into belong to one
// device and so to one thread.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineCaches.h"

struct ConstantBufferD3D11;

namespace d3d12backend
{
struct ViewDescriptor;

// A render surface of this device: the common head, then the resource, the
// view dimension and formats (the sRGB-writing view format and the linear
// one) and the surface's mip level, cube face (-1 none) and depth slice
// (-1 none) for its view description. Render-texture surfaces add their
// render-texture format (colour) or depth format (0 none, 1 16-bit, else
// 32-bit float with 8-bit stencil). A mipmapped colour surface that is
// also a texture owns its per-mip shader-resource views: for each face (6
// for cubes, the slices of arrays, else 1) the views of levels 0 .. mips -
// 2, face-major; the array (device-layer array memory) is the record's own,
// also in copies.
struct D3D12RenderSurface : RenderSurfaceBase
{
    d3d12::Resource* resource;
    uint32_t viewDimension;
    uint32_t format;
    uint32_t linearFormat;
    uint8_t srgbWrite;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    int32_t renderTextureFormat;
    int32_t depthFormat;
    ViewDescriptor* mipViews;
    int32_t mipViewCount;
};

// The bound surfaces with the mip level and the face or slice (-1 every
// slice) their views name.
struct D3D12RenderTargetSet
{
    RenderSurfaceBase* color[8];
    RenderSurfaceBase* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t face;
};

enum : uint32_t
{
    kPassFlagScissor = 1,
    kPassFlagSRGBWrite = 2,
};

struct D3D12RenderPassState
{
    RootSignatureKey rootKey;
    GraphicsPipelineKey pipeline;
    D3D12RenderTargetSet targets;
    float viewport[4];
    int32_t scissor[4];
    int32_t stencilRef;
    uint32_t flags;
    RootSignatureRecord* rootSignature;
    d3d12::PipelineState* pipelineState;
    d3d12::DescriptorHeap* viewPage;
    d3d12::DescriptorHeap* samplerPage;
    d3d12::CpuDescriptorHandle dsv;
    d3d12::CpuDescriptorHandle firstRtv;
    bool incomplete;
};
// Zeroes the record (padding included) with no root signature, pipeline or
// targets.
void ResetRenderPassState(D3D12RenderPassState& state);

// What a list last recorded of a dispatch.
struct D3D12ComputePassState
{
    RootSignatureKey rootKey;
    RootSignatureRecord* rootSignature;
    d3d12::PipelineState* pipelineState;
    d3d12::DescriptorHeap* viewPage;
    d3d12::DescriptorHeap* samplerPage;
};

struct D3D12TextureSlot
{
    int32_t id;
    d3d12::CpuDescriptorHandle view;
    d3d12::Resource* resource;
};

struct D3D12SamplerSlot
{
    int32_t id;
    d3d12::CpuDescriptorHandle sampler;
};

// A random-write target: a texture or a compute buffer, its view, its
// resource and an append or counter buffer's counter resource (or null).
struct D3D12RandomWriteSlot
{
    int32_t texture;
    int32_t buffer;
    d3d12::CpuDescriptorHandle view;
    d3d12::Resource* resource;
    d3d12::Resource* counter;
};

constexpr int32_t kD3D12StageCount = 5;
constexpr int32_t kD3D12SlotCount = 32;
constexpr int32_t kD3D12RandomWriteSlots = 8;

struct D3D12StateBlock
{
    const GpuProgramD3D12* programs[kD3D12StageCount];
    D3D12BindingHeader counts[kD3D12StageCount];
    D3D12TextureSlot textures[kD3D12StageCount][kD3D12SlotCount];
    D3D12SamplerSlot samplers[kD3D12StageCount][kD3D12SlotCount];
    int32_t buffers[kD3D12StageCount][kD3D12SlotCount];
    D3D12RandomWriteSlot randomWrites[kD3D12RandomWriteSlots];
    bool hasRandomWrites;
    // x, y, width, height as the engine gave them.
    float viewport[4];
    float scissor[4];
    const BlendStateDesc* blend;
    const RasterStateDesc* raster;
    const DepthStateDesc* depth;
    const StencilStateDesc* stencil;
    int32_t stencilRef;
    float depthBias;
    float slopeDepthBias;
    int32_t rasterOverride;
    uint32_t renderFlags;
    D3D12RenderPassState wanted;
    ConstantBufferD3D11* constantBuffers[kD3D12StageCount][16];
};
} // namespace d3d12backend
