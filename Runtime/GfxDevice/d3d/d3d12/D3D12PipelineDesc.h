#pragma once

// Building Direct3D 12 descriptions from the engine's cached state: the
// graphics pipeline description of a GraphicsPipelineKey, the sampler
// description of a sampler key, the primitive topologies of the engine's
// primitive types and the geometry-program input check.
//
// The depth buffer of this back end is reversed (cleared with 1 - depth),
// so depth comparisons are reversed; stencil comparisons are not.
// Enumerated fields come from render-state descriptions that data shaped: a
// value past its table becomes that field's default (ONE/ZERO, ADD, ALWAYS,
// KEEP; point filtering, repeat) with one error per field kind.
//
// Threading: pure functions (each once-only error is an atomic flag).

#include <cstdint>

#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Textures.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineCaches.h"

namespace d3d12backend
{
// The API values the builders use.
enum : uint32_t
{
    kFillWireframe = 2,
    kFillSolid = 3,
    kCullNone = 1,
    kCullFront = 2,
    kCullBack = 3,
    kComparisonNever = 1,
    kComparisonLess = 2,
    kComparisonGreater = 5,
    kComparisonAlways = 8,
    kStencilOpKeep = 1,
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendOpAdd = 1,
    kLogicOpNoop = 4,
    kTopologyTypePoint = 1,
    kTopologyTypeLine = 2,
    kTopologyTypeTriangle = 3,
    kTopologyTypePatch = 4,
    kTopologyUndefined = 0,
    kTopologyPointList = 1,
    kTopologyLineList = 2,
    kTopologyLineStrip = 3,
    kTopologyTriangleList = 4,
    kTopologyTriangleStrip = 5,
    kTopologyPatchList1 = 33,
    kFilterPoint = 0,
    kFilterLinearMipPoint = 0x14,
    kFilterLinear = 0x15,
    kFilterAnisotropic = 0x55,
    kFilterComparisonPoint = 0x80,
    kFilterComparisonLinearMipPoint = 0x94,
    kAddressWrap = 1,
    kAddressClamp = 3,
};

// Render flag bits of the state block and the pipeline key.
enum : uint32_t
{
    kRenderFlagUserBackface = 1,
    kRenderFlagInvertedFrontFace = 2,
    kRenderFlagInvertProjection = 4,
    kRenderFlagWireframe = 8,
};

// The sampler key both Direct3D back ends share ({mip bias, filter, wrap,
// anisotropy, flags}, D3D11Textures.h).
typedef SamplerKeyD3D11 D3D12SamplerKey;
static_assert(sizeof(D3D12SamplerKey) == 8, "a sampler key is 8 bytes");

// The graphics pipeline description of a key; its pointers point into the
// key (the bytecode records) and the key's root signature.
void BuildGraphicsPipelineDesc(const GraphicsPipelineKey& key, d3d12::GraphicsPipelineStateDesc& desc);
// The graphics pipeline cache's creator: the description of the key made on
// the running device; null (with the HRESULT printed) after a failure.
d3d12::PipelineState* CreateGraphicsPipelineState(const GraphicsPipelineKey& key);
// The one sampler builder (comparison samplers compare GREATER: the
// reversed depth).
d3d12::SamplerDesc BuildSamplerDesc(const D3D12SamplerKey& key);

// The topology of an engine primitive type, with a hull or domain program
// bound or not (UNDEFINED for strips with tessellation and for unknown
// types).
uint32_t D3D12PrimitiveTopology(int32_t primitive, bool tessellation);
// The geometry-program input code a primitive type needs (0 for unknown
// types, which no program accepts).
uint8_t GeometryInputCode(int32_t primitive);
} // namespace d3d12backend
