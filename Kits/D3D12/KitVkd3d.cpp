// The kit's library side: vkd3d and the Vulkan loader opened by name, the
// one instance, the exports of "d3d12.dll" and their registration, the
// profile, the call log and the live-object registry. The records of the
// interface header are checked here against vkd3d's own definitions.

#include "Kits/D3D12/D3D12Kit.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Kits/DXGI/DxgiFactory.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/Semaphore.h"

#define INITGUID
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#define VKD3D_WIN32_WCHAR
#define VKD3D_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#include <vkd3d.h>
#undef min
#undef max

#include "Kits/D3D12/KitObjects.h"

// The header's records are the API's own layouts.
#define ORVEX_SAME_SIZE(ours, theirs)                                                                              \
    static_assert(sizeof(d3d12::ours) == sizeof(theirs), #ours " differs in size from " #theirs)
#define ORVEX_SAME_FIELD(ours, a, theirs, b)                                                                       \
    static_assert(offsetof(d3d12::ours, a) == offsetof(theirs, b), #ours "::" #a " is not where " #theirs      \
                                                                          " keeps " #b)
ORVEX_SAME_SIZE(SampleDesc, DXGI_SAMPLE_DESC);
ORVEX_SAME_SIZE(Rect, D3D12_RECT);
ORVEX_SAME_FIELD(Rect, bottom, D3D12_RECT, bottom);
ORVEX_SAME_SIZE(Box, D3D12_BOX);
ORVEX_SAME_FIELD(Box, back, D3D12_BOX, back);
ORVEX_SAME_SIZE(Viewport, D3D12_VIEWPORT);
ORVEX_SAME_FIELD(Viewport, maxDepth, D3D12_VIEWPORT, MaxDepth);
ORVEX_SAME_SIZE(Range, D3D12_RANGE);
ORVEX_SAME_FIELD(Range, end, D3D12_RANGE, End);
ORVEX_SAME_SIZE(ResourceAllocationInfo, D3D12_RESOURCE_ALLOCATION_INFO);
ORVEX_SAME_FIELD(ResourceAllocationInfo, alignment, D3D12_RESOURCE_ALLOCATION_INFO, Alignment);
ORVEX_SAME_SIZE(CommandQueueDesc, D3D12_COMMAND_QUEUE_DESC);
ORVEX_SAME_FIELD(CommandQueueDesc, nodeMask, D3D12_COMMAND_QUEUE_DESC, NodeMask);
ORVEX_SAME_SIZE(DescriptorHeapDesc, D3D12_DESCRIPTOR_HEAP_DESC);
ORVEX_SAME_FIELD(DescriptorHeapDesc, nodeMask, D3D12_DESCRIPTOR_HEAP_DESC, NodeMask);
ORVEX_SAME_SIZE(CpuDescriptorHandle, D3D12_CPU_DESCRIPTOR_HANDLE);
ORVEX_SAME_SIZE(GpuDescriptorHandle, D3D12_GPU_DESCRIPTOR_HANDLE);
ORVEX_SAME_SIZE(HeapProperties, D3D12_HEAP_PROPERTIES);
ORVEX_SAME_FIELD(HeapProperties, memoryPoolPreference, D3D12_HEAP_PROPERTIES, MemoryPoolPreference);
ORVEX_SAME_FIELD(HeapProperties, visibleNodeMask, D3D12_HEAP_PROPERTIES, VisibleNodeMask);
ORVEX_SAME_SIZE(HeapDesc, D3D12_HEAP_DESC);
ORVEX_SAME_FIELD(HeapDesc, properties, D3D12_HEAP_DESC, Properties);
ORVEX_SAME_FIELD(HeapDesc, alignment, D3D12_HEAP_DESC, Alignment);
ORVEX_SAME_FIELD(HeapDesc, flags, D3D12_HEAP_DESC, Flags);
ORVEX_SAME_SIZE(ResourceDesc, D3D12_RESOURCE_DESC);
ORVEX_SAME_FIELD(ResourceDesc, alignment, D3D12_RESOURCE_DESC, Alignment);
ORVEX_SAME_FIELD(ResourceDesc, width, D3D12_RESOURCE_DESC, Width);
ORVEX_SAME_FIELD(ResourceDesc, height, D3D12_RESOURCE_DESC, Height);
ORVEX_SAME_FIELD(ResourceDesc, depthOrArraySize, D3D12_RESOURCE_DESC, DepthOrArraySize);
ORVEX_SAME_FIELD(ResourceDesc, mipLevels, D3D12_RESOURCE_DESC, MipLevels);
ORVEX_SAME_FIELD(ResourceDesc, format, D3D12_RESOURCE_DESC, Format);
ORVEX_SAME_FIELD(ResourceDesc, sampleDesc, D3D12_RESOURCE_DESC, SampleDesc);
ORVEX_SAME_FIELD(ResourceDesc, layout, D3D12_RESOURCE_DESC, Layout);
ORVEX_SAME_FIELD(ResourceDesc, flags, D3D12_RESOURCE_DESC, Flags);
ORVEX_SAME_SIZE(ClearValue, D3D12_CLEAR_VALUE);
ORVEX_SAME_FIELD(ClearValue, color, D3D12_CLEAR_VALUE, Color);
ORVEX_SAME_FIELD(ClearValue, depthStencil, D3D12_CLEAR_VALUE, DepthStencil);
ORVEX_SAME_SIZE(DepthStencilValue, D3D12_DEPTH_STENCIL_VALUE);
ORVEX_SAME_FIELD(DepthStencilValue, stencil, D3D12_DEPTH_STENCIL_VALUE, Stencil);
ORVEX_SAME_SIZE(ResourceBarrier, D3D12_RESOURCE_BARRIER);
ORVEX_SAME_FIELD(ResourceBarrier, flags, D3D12_RESOURCE_BARRIER, Flags);
ORVEX_SAME_FIELD(ResourceBarrier, transition, D3D12_RESOURCE_BARRIER, Transition);
ORVEX_SAME_FIELD(ResourceBarrier, aliasing, D3D12_RESOURCE_BARRIER, Aliasing);
ORVEX_SAME_FIELD(ResourceBarrier, uav, D3D12_RESOURCE_BARRIER, UAV);
ORVEX_SAME_SIZE(ResourceTransitionBarrier, D3D12_RESOURCE_TRANSITION_BARRIER);
ORVEX_SAME_FIELD(ResourceTransitionBarrier, subresource, D3D12_RESOURCE_TRANSITION_BARRIER, Subresource);
ORVEX_SAME_FIELD(ResourceTransitionBarrier, stateAfter, D3D12_RESOURCE_TRANSITION_BARRIER, StateAfter);
ORVEX_SAME_SIZE(ResourceAliasingBarrier, D3D12_RESOURCE_ALIASING_BARRIER);
ORVEX_SAME_SIZE(SubresourceFootprint, D3D12_SUBRESOURCE_FOOTPRINT);
ORVEX_SAME_FIELD(SubresourceFootprint, rowPitch, D3D12_SUBRESOURCE_FOOTPRINT, RowPitch);
ORVEX_SAME_SIZE(PlacedSubresourceFootprint, D3D12_PLACED_SUBRESOURCE_FOOTPRINT);
ORVEX_SAME_FIELD(PlacedSubresourceFootprint, footprint, D3D12_PLACED_SUBRESOURCE_FOOTPRINT, Footprint);
ORVEX_SAME_SIZE(TextureCopyLocation, D3D12_TEXTURE_COPY_LOCATION);
ORVEX_SAME_FIELD(TextureCopyLocation, type, D3D12_TEXTURE_COPY_LOCATION, Type);
ORVEX_SAME_FIELD(TextureCopyLocation, placedFootprint, D3D12_TEXTURE_COPY_LOCATION, PlacedFootprint);
ORVEX_SAME_FIELD(TextureCopyLocation, subresourceIndex, D3D12_TEXTURE_COPY_LOCATION, SubresourceIndex);
ORVEX_SAME_SIZE(TiledResourceCoordinate, D3D12_TILED_RESOURCE_COORDINATE);
ORVEX_SAME_FIELD(TiledResourceCoordinate, subresource, D3D12_TILED_RESOURCE_COORDINATE, Subresource);
ORVEX_SAME_SIZE(TileRegionSize, D3D12_TILE_REGION_SIZE);
ORVEX_SAME_FIELD(TileRegionSize, width, D3D12_TILE_REGION_SIZE, Width);
ORVEX_SAME_FIELD(TileRegionSize, height, D3D12_TILE_REGION_SIZE, Height);
ORVEX_SAME_FIELD(TileRegionSize, depth, D3D12_TILE_REGION_SIZE, Depth);
ORVEX_SAME_SIZE(SubresourceTiling, D3D12_SUBRESOURCE_TILING);
ORVEX_SAME_FIELD(SubresourceTiling, depthInTiles, D3D12_SUBRESOURCE_TILING, DepthInTiles);
ORVEX_SAME_FIELD(SubresourceTiling, startTileIndexInOverallResource, D3D12_SUBRESOURCE_TILING,
                 StartTileIndexInOverallResource);
ORVEX_SAME_SIZE(TileShape, D3D12_TILE_SHAPE);
ORVEX_SAME_SIZE(PackedMipInfo, D3D12_PACKED_MIP_INFO);
ORVEX_SAME_FIELD(PackedMipInfo, numTilesForPackedMips, D3D12_PACKED_MIP_INFO, NumTilesForPackedMips);
ORVEX_SAME_FIELD(PackedMipInfo, startTileIndexInOverallResource, D3D12_PACKED_MIP_INFO,
                 StartTileIndexInOverallResource);
ORVEX_SAME_SIZE(ConstantBufferViewDesc, D3D12_CONSTANT_BUFFER_VIEW_DESC);
ORVEX_SAME_FIELD(ConstantBufferViewDesc, sizeInBytes, D3D12_CONSTANT_BUFFER_VIEW_DESC, SizeInBytes);
ORVEX_SAME_SIZE(ShaderResourceViewDesc, D3D12_SHADER_RESOURCE_VIEW_DESC);
ORVEX_SAME_FIELD(ShaderResourceViewDesc, shader4ComponentMapping, D3D12_SHADER_RESOURCE_VIEW_DESC,
                 Shader4ComponentMapping);
ORVEX_SAME_FIELD(ShaderResourceViewDesc, buffer, D3D12_SHADER_RESOURCE_VIEW_DESC, Buffer);
ORVEX_SAME_FIELD(ShaderResourceViewDesc, buffer.flags, D3D12_SHADER_RESOURCE_VIEW_DESC, Buffer.Flags);
ORVEX_SAME_FIELD(ShaderResourceViewDesc, texture2D.resourceMinLodClamp, D3D12_SHADER_RESOURCE_VIEW_DESC,
                 Texture2D.ResourceMinLODClamp);
ORVEX_SAME_FIELD(ShaderResourceViewDesc, texture2DArray.resourceMinLodClamp, D3D12_SHADER_RESOURCE_VIEW_DESC,
                 Texture2DArray.ResourceMinLODClamp);
ORVEX_SAME_FIELD(ShaderResourceViewDesc, texture3D.resourceMinLodClamp, D3D12_SHADER_RESOURCE_VIEW_DESC,
                 Texture3D.ResourceMinLODClamp);
ORVEX_SAME_FIELD(ShaderResourceViewDesc, textureCube.resourceMinLodClamp, D3D12_SHADER_RESOURCE_VIEW_DESC,
                 TextureCube.ResourceMinLODClamp);
ORVEX_SAME_FIELD(ShaderResourceViewDesc, textureCubeArray.resourceMinLodClamp, D3D12_SHADER_RESOURCE_VIEW_DESC,
                 TextureCubeArray.ResourceMinLODClamp);
ORVEX_SAME_SIZE(UnorderedAccessViewDesc, D3D12_UNORDERED_ACCESS_VIEW_DESC);
ORVEX_SAME_FIELD(UnorderedAccessViewDesc, buffer.counterOffsetInBytes, D3D12_UNORDERED_ACCESS_VIEW_DESC,
                 Buffer.CounterOffsetInBytes);
ORVEX_SAME_FIELD(UnorderedAccessViewDesc, buffer.flags, D3D12_UNORDERED_ACCESS_VIEW_DESC, Buffer.Flags);
ORVEX_SAME_FIELD(UnorderedAccessViewDesc, texture2DArray.planeSlice, D3D12_UNORDERED_ACCESS_VIEW_DESC,
                 Texture2DArray.PlaneSlice);
ORVEX_SAME_FIELD(UnorderedAccessViewDesc, texture3D.wSize, D3D12_UNORDERED_ACCESS_VIEW_DESC, Texture3D.WSize);
ORVEX_SAME_SIZE(RenderTargetViewDesc, D3D12_RENDER_TARGET_VIEW_DESC);
ORVEX_SAME_FIELD(RenderTargetViewDesc, buffer.numElements, D3D12_RENDER_TARGET_VIEW_DESC, Buffer.NumElements);
ORVEX_SAME_FIELD(RenderTargetViewDesc, texture2DArray.planeSlice, D3D12_RENDER_TARGET_VIEW_DESC,
                 Texture2DArray.PlaneSlice);
ORVEX_SAME_FIELD(RenderTargetViewDesc, texture3D.wSize, D3D12_RENDER_TARGET_VIEW_DESC, Texture3D.WSize);
ORVEX_SAME_SIZE(DepthStencilViewDesc, D3D12_DEPTH_STENCIL_VIEW_DESC);
ORVEX_SAME_FIELD(DepthStencilViewDesc, flags, D3D12_DEPTH_STENCIL_VIEW_DESC, Flags);
ORVEX_SAME_FIELD(DepthStencilViewDesc, texture2DArray.arraySize, D3D12_DEPTH_STENCIL_VIEW_DESC,
                 Texture2DArray.ArraySize);
ORVEX_SAME_SIZE(SamplerDesc, D3D12_SAMPLER_DESC);
ORVEX_SAME_FIELD(SamplerDesc, borderColor, D3D12_SAMPLER_DESC, BorderColor);
ORVEX_SAME_FIELD(SamplerDesc, maxLod, D3D12_SAMPLER_DESC, MaxLOD);
ORVEX_SAME_SIZE(VertexBufferView, D3D12_VERTEX_BUFFER_VIEW);
ORVEX_SAME_FIELD(VertexBufferView, strideInBytes, D3D12_VERTEX_BUFFER_VIEW, StrideInBytes);
ORVEX_SAME_SIZE(IndexBufferView, D3D12_INDEX_BUFFER_VIEW);
ORVEX_SAME_FIELD(IndexBufferView, format, D3D12_INDEX_BUFFER_VIEW, Format);
ORVEX_SAME_SIZE(ShaderBytecode, D3D12_SHADER_BYTECODE);
ORVEX_SAME_SIZE(SoDeclarationEntry, D3D12_SO_DECLARATION_ENTRY);
ORVEX_SAME_FIELD(SoDeclarationEntry, semanticIndex, D3D12_SO_DECLARATION_ENTRY, SemanticIndex);
ORVEX_SAME_FIELD(SoDeclarationEntry, outputSlot, D3D12_SO_DECLARATION_ENTRY, OutputSlot);
ORVEX_SAME_SIZE(StreamOutputDesc, D3D12_STREAM_OUTPUT_DESC);
ORVEX_SAME_FIELD(StreamOutputDesc, numStrides, D3D12_STREAM_OUTPUT_DESC, NumStrides);
ORVEX_SAME_FIELD(StreamOutputDesc, rasterizedStream, D3D12_STREAM_OUTPUT_DESC, RasterizedStream);
ORVEX_SAME_SIZE(RenderTargetBlendDesc, D3D12_RENDER_TARGET_BLEND_DESC);
ORVEX_SAME_FIELD(RenderTargetBlendDesc, renderTargetWriteMask, D3D12_RENDER_TARGET_BLEND_DESC,
                 RenderTargetWriteMask);
ORVEX_SAME_SIZE(BlendDesc, D3D12_BLEND_DESC);
ORVEX_SAME_SIZE(RasterizerDesc, D3D12_RASTERIZER_DESC);
ORVEX_SAME_FIELD(RasterizerDesc, conservativeRaster, D3D12_RASTERIZER_DESC, ConservativeRaster);
ORVEX_SAME_SIZE(DepthStencilOpDesc, D3D12_DEPTH_STENCILOP_DESC);
ORVEX_SAME_SIZE(DepthStencilDesc, D3D12_DEPTH_STENCIL_DESC);
ORVEX_SAME_FIELD(DepthStencilDesc, stencilWriteMask, D3D12_DEPTH_STENCIL_DESC, StencilWriteMask);
ORVEX_SAME_FIELD(DepthStencilDesc, frontFace, D3D12_DEPTH_STENCIL_DESC, FrontFace);
ORVEX_SAME_FIELD(DepthStencilDesc, backFace, D3D12_DEPTH_STENCIL_DESC, BackFace);
ORVEX_SAME_SIZE(InputElementDesc, D3D12_INPUT_ELEMENT_DESC);
ORVEX_SAME_FIELD(InputElementDesc, instanceDataStepRate, D3D12_INPUT_ELEMENT_DESC, InstanceDataStepRate);
ORVEX_SAME_SIZE(InputLayoutDesc, D3D12_INPUT_LAYOUT_DESC);
ORVEX_SAME_SIZE(CachedPipelineState, D3D12_CACHED_PIPELINE_STATE);
ORVEX_SAME_SIZE(GraphicsPipelineStateDesc, D3D12_GRAPHICS_PIPELINE_STATE_DESC);
ORVEX_SAME_FIELD(GraphicsPipelineStateDesc, gs, D3D12_GRAPHICS_PIPELINE_STATE_DESC, GS);
ORVEX_SAME_FIELD(GraphicsPipelineStateDesc, streamOutput, D3D12_GRAPHICS_PIPELINE_STATE_DESC, StreamOutput);
ORVEX_SAME_FIELD(GraphicsPipelineStateDesc, blendState, D3D12_GRAPHICS_PIPELINE_STATE_DESC, BlendState);
ORVEX_SAME_FIELD(GraphicsPipelineStateDesc, sampleMask, D3D12_GRAPHICS_PIPELINE_STATE_DESC, SampleMask);
ORVEX_SAME_FIELD(GraphicsPipelineStateDesc, rasterizerState, D3D12_GRAPHICS_PIPELINE_STATE_DESC,
                 RasterizerState);
ORVEX_SAME_FIELD(GraphicsPipelineStateDesc, depthStencilState, D3D12_GRAPHICS_PIPELINE_STATE_DESC,
                 DepthStencilState);
ORVEX_SAME_FIELD(GraphicsPipelineStateDesc, inputLayout, D3D12_GRAPHICS_PIPELINE_STATE_DESC, InputLayout);
ORVEX_SAME_FIELD(GraphicsPipelineStateDesc, ibStripCutValue, D3D12_GRAPHICS_PIPELINE_STATE_DESC, IBStripCutValue);
ORVEX_SAME_FIELD(GraphicsPipelineStateDesc, numRenderTargets, D3D12_GRAPHICS_PIPELINE_STATE_DESC,
                 NumRenderTargets);
ORVEX_SAME_FIELD(GraphicsPipelineStateDesc, dsvFormat, D3D12_GRAPHICS_PIPELINE_STATE_DESC, DSVFormat);
ORVEX_SAME_FIELD(GraphicsPipelineStateDesc, nodeMask, D3D12_GRAPHICS_PIPELINE_STATE_DESC, NodeMask);
ORVEX_SAME_FIELD(GraphicsPipelineStateDesc, cachedPso, D3D12_GRAPHICS_PIPELINE_STATE_DESC, CachedPSO);
ORVEX_SAME_FIELD(GraphicsPipelineStateDesc, flags, D3D12_GRAPHICS_PIPELINE_STATE_DESC, Flags);
ORVEX_SAME_SIZE(ComputePipelineStateDesc, D3D12_COMPUTE_PIPELINE_STATE_DESC);
ORVEX_SAME_FIELD(ComputePipelineStateDesc, nodeMask, D3D12_COMPUTE_PIPELINE_STATE_DESC, NodeMask);
ORVEX_SAME_FIELD(ComputePipelineStateDesc, flags, D3D12_COMPUTE_PIPELINE_STATE_DESC, Flags);
ORVEX_SAME_SIZE(DescriptorRange, D3D12_DESCRIPTOR_RANGE);
ORVEX_SAME_FIELD(DescriptorRange, offsetInDescriptorsFromTableStart, D3D12_DESCRIPTOR_RANGE,
                 OffsetInDescriptorsFromTableStart);
ORVEX_SAME_SIZE(RootParameter, D3D12_ROOT_PARAMETER);
ORVEX_SAME_FIELD(RootParameter, descriptorTable, D3D12_ROOT_PARAMETER, DescriptorTable);
ORVEX_SAME_FIELD(RootParameter, descriptorTable.descriptorRanges, D3D12_ROOT_PARAMETER,
                 DescriptorTable.pDescriptorRanges);
ORVEX_SAME_FIELD(RootParameter, constants.num32BitValues, D3D12_ROOT_PARAMETER, Constants.Num32BitValues);
ORVEX_SAME_FIELD(RootParameter, shaderVisibility, D3D12_ROOT_PARAMETER, ShaderVisibility);
ORVEX_SAME_SIZE(StaticSamplerDesc, D3D12_STATIC_SAMPLER_DESC);
ORVEX_SAME_FIELD(StaticSamplerDesc, borderColor, D3D12_STATIC_SAMPLER_DESC, BorderColor);
ORVEX_SAME_FIELD(StaticSamplerDesc, shaderVisibility, D3D12_STATIC_SAMPLER_DESC, ShaderVisibility);
ORVEX_SAME_SIZE(RootSignatureDesc, D3D12_ROOT_SIGNATURE_DESC);
ORVEX_SAME_FIELD(RootSignatureDesc, staticSamplers, D3D12_ROOT_SIGNATURE_DESC, pStaticSamplers);
ORVEX_SAME_FIELD(RootSignatureDesc, flags, D3D12_ROOT_SIGNATURE_DESC, Flags);
ORVEX_SAME_SIZE(IndirectArgumentDesc, D3D12_INDIRECT_ARGUMENT_DESC);
ORVEX_SAME_FIELD(IndirectArgumentDesc, constant.num32BitValuesToSet, D3D12_INDIRECT_ARGUMENT_DESC,
                 Constant.Num32BitValuesToSet);
ORVEX_SAME_SIZE(CommandSignatureDesc, D3D12_COMMAND_SIGNATURE_DESC);
ORVEX_SAME_FIELD(CommandSignatureDesc, argumentDescs, D3D12_COMMAND_SIGNATURE_DESC, pArgumentDescs);
ORVEX_SAME_FIELD(CommandSignatureDesc, nodeMask, D3D12_COMMAND_SIGNATURE_DESC, NodeMask);
ORVEX_SAME_SIZE(FeatureDataOptions, D3D12_FEATURE_DATA_D3D12_OPTIONS);
static_assert(sizeof(d3d12::FeatureDataOptions) == 60, "the options record is 60 bytes");
ORVEX_SAME_FIELD(FeatureDataOptions, outputMergerLogicOp, D3D12_FEATURE_DATA_D3D12_OPTIONS, OutputMergerLogicOp);
ORVEX_SAME_FIELD(FeatureDataOptions, tiledResourcesTier, D3D12_FEATURE_DATA_D3D12_OPTIONS, TiledResourcesTier);
ORVEX_SAME_FIELD(FeatureDataOptions, resourceBindingTier, D3D12_FEATURE_DATA_D3D12_OPTIONS, ResourceBindingTier);
ORVEX_SAME_FIELD(FeatureDataOptions, resourceHeapTier, D3D12_FEATURE_DATA_D3D12_OPTIONS, ResourceHeapTier);
ORVEX_SAME_SIZE(FeatureDataArchitecture, D3D12_FEATURE_DATA_ARCHITECTURE);
ORVEX_SAME_FIELD(FeatureDataArchitecture, tileBasedRenderer, D3D12_FEATURE_DATA_ARCHITECTURE, TileBasedRenderer);
ORVEX_SAME_FIELD(FeatureDataArchitecture, uma, D3D12_FEATURE_DATA_ARCHITECTURE, UMA);
ORVEX_SAME_FIELD(FeatureDataArchitecture, cacheCoherentUma, D3D12_FEATURE_DATA_ARCHITECTURE, CacheCoherentUMA);
ORVEX_SAME_SIZE(FeatureDataFeatureLevels, D3D12_FEATURE_DATA_FEATURE_LEVELS);
ORVEX_SAME_FIELD(FeatureDataFeatureLevels, featureLevelsRequested, D3D12_FEATURE_DATA_FEATURE_LEVELS,
                 pFeatureLevelsRequested);
ORVEX_SAME_FIELD(FeatureDataFeatureLevels, maxSupportedFeatureLevel, D3D12_FEATURE_DATA_FEATURE_LEVELS,
                 MaxSupportedFeatureLevel);
ORVEX_SAME_SIZE(FeatureDataFormatSupport, D3D12_FEATURE_DATA_FORMAT_SUPPORT);
ORVEX_SAME_FIELD(FeatureDataFormatSupport, support2, D3D12_FEATURE_DATA_FORMAT_SUPPORT, Support2);
ORVEX_SAME_SIZE(FeatureDataMultisampleQualityLevels, D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS);
ORVEX_SAME_FIELD(FeatureDataMultisampleQualityLevels, numQualityLevels,
                 D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS, NumQualityLevels);
#define ORVEX_SAME_VALUE(ours, theirs) static_assert(int(d3d12::ours) == int(theirs), #ours " differs from " #theirs)
ORVEX_SAME_VALUE(kFeatureOptions, D3D12_FEATURE_D3D12_OPTIONS);
ORVEX_SAME_VALUE(kFeatureArchitecture, D3D12_FEATURE_ARCHITECTURE);
ORVEX_SAME_VALUE(kFeatureFeatureLevels, D3D12_FEATURE_FEATURE_LEVELS);
ORVEX_SAME_VALUE(kFeatureFormatSupport, D3D12_FEATURE_FORMAT_SUPPORT);
ORVEX_SAME_VALUE(kFeatureMultisampleQualityLevels, D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS);
ORVEX_SAME_VALUE(kStateGenericRead, D3D12_RESOURCE_STATE_GENERIC_READ);
ORVEX_SAME_VALUE(kStateCopySource, D3D12_RESOURCE_STATE_COPY_SOURCE);
ORVEX_SAME_VALUE(kStateResolveSource, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
ORVEX_SAME_VALUE(kMemoryPoolL1, D3D12_MEMORY_POOL_L1);
ORVEX_SAME_VALUE(kHeapTypeReadback, D3D12_HEAP_TYPE_READBACK);
ORVEX_SAME_VALUE(kHeapFlagDenyNonRtDsTextures, D3D12_HEAP_FLAG_DENY_NON_RT_DS_TEXTURES);
ORVEX_SAME_VALUE(kResourceFlagDenyShaderResource, D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE);
ORVEX_SAME_VALUE(kDescriptorHeapDsv, D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
ORVEX_SAME_VALUE(kCopyPlacedFootprint, D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT);
ORVEX_SAME_VALUE(kBarrierUav, D3D12_RESOURCE_BARRIER_TYPE_UAV);
ORVEX_SAME_VALUE(kFormatSupportTexture2D, D3D12_FORMAT_SUPPORT1_TEXTURE2D);
ORVEX_SAME_VALUE(kFormatSupport2Tiled, D3D12_FORMAT_SUPPORT2_TILED);
ORVEX_SAME_VALUE(kFeatureLevel12_1, D3D_FEATURE_LEVEL_12_1);
#undef ORVEX_SAME_VALUE
static_assert(sizeof(WCHAR) == sizeof(char16_t), "names are two-byte characters");
#undef ORVEX_SAME_SIZE
#undef ORVEX_SAME_FIELD

namespace d3d12kit
{
namespace
{
std::string g_LibraryName = "libvkd3d.so.1";
// The libraries stay open once bound: objects may outlive a registration,
// and the driver's allocations stay reachable.
void* g_Library = nullptr;
void* g_Vulkan = nullptr;
Vkd3dFunctions g_Functions;

std::mutex g_InstanceMutex;
vkd3d_instance* g_Instance = nullptr;
int g_InstanceUsers = 0;

DeviceProfile g_Profile;
std::atomic<bool> g_Logging{false};

struct LogLine
{
    std::string call;
    NameSlot name;
    std::string rest;
};
std::mutex g_LogMutex;
std::vector<LogLine> g_Log;

struct LiveEntry
{
    const char* kind;
    IUnknown* inner;
    NameSlot name;
};
std::mutex g_LiveMutex;
std::map<const d3d12::Unknown*, LiveEntry> g_Live;

// vkd3d calls it from its fence thread when a value is reached.
HRESULT SignalEvent(HANDLE event)
{
    static_cast<Semaphore*>(event)->Signal();
    return S_OK;
}

#if ORVEX_SANITIZER_BUILD
int CollectLoadedLibrary(dl_phdr_info* info, size_t, void* names)
{
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
        static_cast<std::vector<std::string>*>(names)->emplace_back(info->dlpi_name);
    return 0;
}
#endif

const char* LoadError()
{
    const char* reason = dlerror();
    return reason != nullptr ? reason : "not loadable";
}

bool BindVkd3d(void* library)
{
    Vkd3dFunctions bound;
#define ORVEX_VKD3D_BIND(name)                                                                                     \
    bound.name = reinterpret_cast<PFN_##name>(dlsym(library, #name));                                             \
    if (bound.name == nullptr)                                                                                     \
    {                                                                                                              \
        ORVEX_LOG("d3d12: %s lacks %s", g_LibraryName.c_str(), #name);                                            \
        return false;                                                                                              \
    }
    ORVEX_VKD3D_FUNCTIONS(ORVEX_VKD3D_BIND)
#undef ORVEX_VKD3D_BIND
    bound.vkGetInstanceProcAddr = g_Functions.vkGetInstanceProcAddr;
    g_Functions = bound;
    return true;
}

bool OpenLibraries()
{
    static std::string opened;
    if (g_Library != nullptr && opened == g_LibraryName)
        return true;
    if (g_Vulkan == nullptr)
    {
        void* vulkan = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
        if (vulkan == nullptr)
        {
            ORVEX_LOG("d3d12: libvulkan.so.1: %s", LoadError());
            return false;
        }
        auto getInstanceProcAddr =
            reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(vulkan, "vkGetInstanceProcAddr"));
        if (getInstanceProcAddr == nullptr)
        {
            ORVEX_LOG("d3d12: libvulkan.so.1 lacks vkGetInstanceProcAddr");
            dlclose(vulkan);
            return false;
        }
        g_Vulkan = vulkan;
        g_Functions.vkGetInstanceProcAddr = getInstanceProcAddr;
    }
    if (g_Instance != nullptr)
    {
        // Another library while objects of the first live: not now.
        ORVEX_LOG("d3d12: %s asked for while %s is in use", g_LibraryName.c_str(), opened.c_str());
        return false;
    }
    void* library = dlopen(g_LibraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        ORVEX_LOG("d3d12: %s: %s", g_LibraryName.c_str(), LoadError());
        return false;
    }
    if (!BindVkd3d(library))
    {
        dlclose(library);
        return false;
    }
    g_Library = library;
    opened = g_LibraryName;
    return true;
}

class KitDebug : public d3d12::Debug
{
public:
    KitDebug() { RegisterLive(this, "Debug", nullptr, nullptr); }
    d3d12::HResult QueryInterface(const d3d12::InterfaceId& id, void** out) override
    {
        if (out == nullptr)
            return d3d12::kInvalidArg;
        *out = nullptr;
        if (!(id == d3d12::kIidUnknown || id == d3d12::kIidDebug))
            return d3d12::kNoInterface;
        AddRef();
        *out = static_cast<d3d12::Debug*>(this);
        return d3d12::kOk;
    }
    uint32_t AddRef() override { return ++m_References; }
    uint32_t Release() override
    {
        uint32_t left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }
    void EnableDebugLayer() override { LogCall("EnableDebugLayer"); }

protected:
    ~KitDebug() override { UnregisterLive(this); }

private:
    std::atomic<uint32_t> m_References{1};
};
} // namespace

void KeepLibrariesMapped()
{
#if ORVEX_SANITIZER_BUILD
    // The driver the instance loaded is closed with the last instance; the
    // leak report at exit then finds its blocks' frames in no module, and
    // the suppressions by library name cannot match them.
    std::vector<std::string> names;
    dl_iterate_phdr(&CollectLoadedLibrary, &names);
    for (const std::string& name : names)
    {
        if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(handle);
    }
#endif
}

const Vkd3dFunctions& Vkd3d()
{
    return g_Functions;
}

vkd3d_instance* AcquireInstance(HRESULT* result)
{
    std::lock_guard<std::mutex> lock(g_InstanceMutex);
    *result = S_OK;
    if (g_Instance != nullptr)
    {
        ++g_InstanceUsers;
        return g_Instance;
    }
    if (g_Library == nullptr)
    {
        *result = E_FAIL;
        return nullptr;
    }
    // Surfaces for the swap chains where the machine offers them.
    static const char* const kSurfaceExtensions[] = {"VK_KHR_surface", "VK_KHR_xlib_surface"};
    vkd3d_optional_instance_extensions_info optional = {};
    optional.type = VKD3D_STRUCTURE_TYPE_OPTIONAL_INSTANCE_EXTENSIONS_INFO;
    optional.extensions = kSurfaceExtensions;
    optional.extension_count = 2;
    vkd3d_instance_create_info info = {};
    info.type = VKD3D_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.next = &optional;
    info.pfn_signal_event = &SignalEvent;
    info.wchar_size = sizeof(WCHAR);
    info.pfn_vkGetInstanceProcAddr = g_Functions.vkGetInstanceProcAddr;
    *result = g_Functions.vkd3d_create_instance(&info, &g_Instance);
    if (FAILED(*result))
    {
        g_Instance = nullptr;
        return nullptr;
    }
    g_InstanceUsers = 1;
    KeepLibrariesMapped();
    return g_Instance;
}

void ReleaseInstance()
{
    std::lock_guard<std::mutex> lock(g_InstanceMutex);
    if (g_Instance == nullptr || --g_InstanceUsers > 0)
        return;
    g_Functions.vkd3d_instance_decref(g_Instance);
    g_Instance = nullptr;
}

std::vector<VkPhysicalDevice> EnumeratePhysicalDevices(vkd3d_instance* instance)
{
    VkInstance vulkan = g_Functions.vkd3d_instance_get_vk_instance(instance);
    auto enumerate = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(
        g_Functions.vkGetInstanceProcAddr(vulkan, "vkEnumeratePhysicalDevices"));
    std::vector<VkPhysicalDevice> devices;
    uint32_t count = 0;
    if (enumerate == nullptr || enumerate(vulkan, &count, nullptr) != VK_SUCCESS)
        return devices;
    devices.resize(count);
    if (enumerate(vulkan, &count, devices.data()) < 0)
        count = 0;
    devices.resize(count);
    return devices;
}

std::string HexResult(HRESULT result)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(result));
    return text;
}

bool CallLogging()
{
    return g_Logging;
}

void SetCallLogging(bool on)
{
    g_Logging = on;
}

void LogCall(std::string line)
{
    LogNamedCall(line.c_str(), nullptr, std::string());
}

void LogNamedCall(const char* call, const NameSlot& name, std::string rest)
{
    if (!g_Logging)
        return;
    std::lock_guard<std::mutex> lock(g_LogMutex);
    g_Log.push_back({call, name, std::move(rest)});
}

HRESULT InjectedFailure(const char* call, void** out)
{
    if (out != nullptr)
        *out = nullptr;
    auto it = g_Profile.failures.find(call);
    if (it == g_Profile.failures.end())
        return S_OK;
    LogCall(std::string(call) + " failed " + HexResult(it->second));
    return it->second;
}

void RegisterLive(const d3d12::Unknown* object, const char* kind, IUnknown* inner, const NameSlot& name)
{
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    g_Live[object] = {kind, inner, name};
}

void UnregisterLive(const d3d12::Unknown* object)
{
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    g_Live.erase(object);
}

IUnknown* LookupInner(const d3d12::Unknown* object)
{
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    auto it = g_Live.find(object);
    return it == g_Live.end() ? nullptr : it->second.inner;
}

const char* LookupKind(const d3d12::Unknown* object)
{
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    auto it = g_Live.find(object);
    return it == g_Live.end() ? nullptr : it->second.kind;
}

d3d12::HResult HandOut(d3d12::Unknown* wrapper, const d3d12::InterfaceId& id, void** out)
{
    d3d12::HResult result = wrapper->QueryInterface(id, out);
    wrapper->Release();
    return result;
}

void SetDeviceProfile(const DeviceProfile& profile)
{
    g_Profile = profile;
    g_Logging = true;
}

void ResetDeviceProfile()
{
    g_Profile = DeviceProfile();
    g_Logging = false;
    ClearCallLog();
}

const DeviceProfile& GetDeviceProfile()
{
    return g_Profile;
}

void SetVkd3dLibraryName(const char* name)
{
    g_LibraryName = name != nullptr ? name : "libvkd3d.so.1";
}

bool RegisterD3D12KitModules()
{
    if (!OpenLibraries())
        return false;
    static win32::ModuleExport exports[3];
    size_t count = 0;
    if (g_Profile.exportsCreateDevice)
        exports[count++] = {"D3D12CreateDevice", reinterpret_cast<void*>(&CreateDeviceExport)};
    if (g_Profile.exportsGetDebugInterface)
        exports[count++] = {"D3D12GetDebugInterface", reinterpret_cast<void*>(&GetDebugInterfaceExport)};
    if (g_Profile.exportsSerializeRootSignature)
        exports[count++] = {"D3D12SerializeRootSignature", reinterpret_cast<void*>(&SerializeRootSignatureExport)};
    win32::AddBuiltinModule("d3d12.dll", exports, count, false);
    InstallAdapterSource();
    dxgi::SetQueueSwapChainMaker(&MakeQueueSwapChain);
    return true;
}

void UnregisterD3D12KitModules()
{
    win32::RemoveBuiltinModule("d3d12.dll");
    RemoveAdapterSource();
    dxgi::SetQueueSwapChainMaker(nullptr);
}

std::vector<std::string> GetCallLog()
{
    std::lock_guard<std::mutex> lock(g_LogMutex);
    std::vector<std::string> lines;
    lines.reserve(g_Log.size());
    for (const LogLine& line : g_Log)
    {
        std::string text = line.call;
        if (line.name != nullptr)
            text += " " + (line.name->empty() ? std::string("unnamed") : *line.name);
        lines.push_back(text + line.rest);
    }
    return lines;
}

void ClearCallLog()
{
    std::lock_guard<std::mutex> lock(g_LogMutex);
    g_Log.clear();
}

std::string GetLiveObjects()
{
    std::map<std::string, int> counts;
    {
        std::lock_guard<std::mutex> lock(g_LiveMutex);
        for (const auto& entry : g_Live)
            ++counts[entry.second.kind];
    }
    std::string report;
    for (const auto& count : counts)
        report += (report.empty() ? "" : " ") + count.first + "=" + std::to_string(count.second);
    return report;
}

std::string GetDebugName(d3d12::Unknown* object)
{
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    auto it = g_Live.find(object);
    return it == g_Live.end() || it->second.name == nullptr ? std::string() : *it->second.name;
}

d3d12::HResult GetDebugInterfaceExport(const d3d12::InterfaceId& id, void** out)
{
    if (out == nullptr)
        return d3d12::kInvalidArg;
    *out = nullptr;
    if (!g_Profile.debugInterface)
        return d3d12::kNotImplemented;
    return HandOut(new KitDebug(), id, out);
}

d3d12::HResult SerializeRootSignatureExport(const d3d12::RootSignatureDesc* desc, uint32_t version,
                                            d3d12::Blob** blob, d3d12::Blob** error)
{
    if (blob == nullptr)
        return d3d12::kInvalidArg;
    *blob = nullptr;
    if (error != nullptr)
        *error = nullptr;
    if (g_Library == nullptr)
        return d3d12::kFail;
    ID3DBlob* inner = nullptr;
    ID3DBlob* innerError = nullptr;
    HRESULT result = g_Functions.vkd3d_serialize_root_signature(
        reinterpret_cast<const D3D12_ROOT_SIGNATURE_DESC*>(desc), static_cast<D3D_ROOT_SIGNATURE_VERSION>(version),
        &inner, error != nullptr ? &innerError : nullptr);
    if (inner != nullptr)
        *blob = new KitBlob(inner);
    if (innerError != nullptr)
        *error = new KitBlob(innerError);
    return result;
}

d3d12::HResult DeserializeRootSignature(const void* data, size_t size, DeserializedRootSignature& out)
{
    out = DeserializedRootSignature();
    if (g_Library == nullptr)
        return d3d12::kFail;
    ID3D12RootSignatureDeserializer* deserializer = nullptr;
    HRESULT result = g_Functions.vkd3d_create_root_signature_deserializer(
        data, size, IID_ID3D12RootSignatureDeserializer, reinterpret_cast<void**>(&deserializer));
    if (FAILED(result) || deserializer == nullptr)
        return result;
    const D3D12_ROOT_SIGNATURE_DESC* desc = deserializer->GetRootSignatureDesc();
    out.flags = desc->Flags;
    out.staticSamplerCount = desc->NumStaticSamplers;
    for (UINT i = 0; i < desc->NumParameters; ++i)
    {
        const D3D12_ROOT_PARAMETER& parameter = desc->pParameters[i];
        DeserializedRootParameter read;
        read.parameterType = parameter.ParameterType;
        read.shaderVisibility = parameter.ShaderVisibility;
        if (parameter.ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
            for (UINT r = 0; r < parameter.DescriptorTable.NumDescriptorRanges; ++r)
            {
                const D3D12_DESCRIPTOR_RANGE& range = parameter.DescriptorTable.pDescriptorRanges[r];
                read.ranges.push_back({static_cast<uint32_t>(range.RangeType), range.NumDescriptors,
                                       range.BaseShaderRegister, range.RegisterSpace,
                                       range.OffsetInDescriptorsFromTableStart});
            }
        out.parameters.push_back(std::move(read));
    }
    deserializer->Release();
    return d3d12::kOk;
}

d3d12::HResult DeviceForAdapter(uint32_t adapterIndex, int32_t minimumLevel, const d3d12::InterfaceId& id,
                                void** out);

d3d12::HResult CreateDeviceExport(d3d11::DxgiAdapter* adapter, int32_t minimumLevel, const d3d12::InterfaceId& id,
                                  void** out)
{
    uint32_t index = adapter != nullptr ? static_cast<dxgi::Adapter*>(adapter)->GetIndex() : 0;
    return DeviceForAdapter(index, minimumLevel, id, out);
}
} // namespace d3d12kit
