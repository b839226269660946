#pragma once

// The Direct3D 12 device's caches of API objects: root signatures by their
// 16-byte key, graphics pipeline states by GraphicsPipelineKey and compute
// pipeline states by their description, each a StateObjectCache
// (StateObjectCache.h). Keys hold pointers and are sized by sizeof: a key is
// zeroed with its padding before it is filled and hashed over every byte.
// Entries leave only through EraseProgram, which the deferred release
// queue runs once no list that used them can still execute.
//
// Threading: any recording thread (the caches' own locks).

#include <cstdint>

#include "Runtime/Files/FileSystem/ReadWriteLock.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/StateObjectCache.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Interfaces.h"
#include "Runtime/GfxDevice/d3d/d3d12/GpuProgramD3D12.h"

namespace d3d12backend
{
// The stage words hold the bytecode records of the vertex, pixel, geometry,
// hull and domain programs (or null); the rest is the pipeline state the
// draw code writes: the target formats, the vertex declaration, the cached
// render-state descriptions (null: none), the sample count, the engine's
// primitive type, the global depth biases, the raster override (-1 none)
// and the render flags (bits 0..2 the front-face toggles: user back-face
// mode, inverted front face, inverted projection; bit 3 wireframe; bits 4..6
// the input-layout variant).
struct GraphicsPipelineKey
{
    d3d12::RootSignature* rootSignature;
    const d3d12::ShaderBytecode* stages[5];
    uint32_t rtvFormats[8];
    uint32_t dsvFormat;
    const void* vertexDeclaration;
    const BlendStateDesc* blend;
    const RasterStateDesc* raster;
    const DepthStateDesc* depth;
    const StencilStateDesc* stencil;
    uint32_t sampleCount;
    int32_t topology;
    float depthBias;
    float slopeDepthBias;
    int32_t rasterOverride;
    uint32_t renderFlags;
};

// Zeroes every byte of a key, padding included.
void ClearGraphicsPipelineKey(GraphicsPipelineKey& key);

typedef d3d12::PipelineState* (*GraphicsPipelineCreator)(const GraphicsPipelineKey& key);

class RootSignatureCache
{
public:
    ~RootSignatureCache() { Clear(); }
    RootSignatureRecord* Get(const RootSignatureKey& key, d3d12::Device* device,
                             d3d12::SerializeRootSignatureFunction serialize);
    void Clear();
    size_t GetCount() { return m_Cache.GetCount(); }

private:
    StateObjectCache<RootSignatureKey, RootSignatureRecord*> m_Cache;
};

class GraphicsPipelineCache
{
public:
    ~GraphicsPipelineCache() { Clear(); }
    d3d12::PipelineState* Get(const GraphicsPipelineKey& key, GraphicsPipelineCreator create);
    // Releases and erases every pipeline state whose key names the record.
    size_t EraseProgram(const d3d12::ShaderBytecode* record);
    void Clear();
    size_t GetCount() { return m_Cache.GetCount(); }

private:
    StateObjectCache<GraphicsPipelineKey, d3d12::PipelineState*> m_Cache;
};

class ComputePipelineCache
{
public:
    ~ComputePipelineCache() { Clear(); }
    // Creates with the description itself on a miss.
    d3d12::PipelineState* Get(const d3d12::ComputePipelineStateDesc& desc, d3d12::Device* device);
    // Releases and erases every pipeline state made from the bytecode.
    size_t EraseProgram(const void* bytecode);
    void Clear();
    size_t GetCount() { return m_Cache.GetCount(); }

private:
    StateObjectCache<d3d12::ComputePipelineStateDesc, d3d12::PipelineState*> m_Cache;
};
} // namespace d3d12backend
