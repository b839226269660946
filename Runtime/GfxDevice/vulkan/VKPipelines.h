#pragma once

// Render-state objects and graphics pipelines of the Vulkan back end.
//
// The engine's blend, depth, stencil and raster descriptions become shared
// state objects: each is an exact copy of its description, one per distinct
// description (compared as bytes), kept by the core device's
// VKRenderStateCache until the device goes. Their pointers enter the
// pipeline key (VKPipelineTable.h), so equal states give equal keys.
//
// A pipeline is built from a key alone: the program's stages (the fragment
// stage is left out of a pass without colour attachments unless the program
// writes outputs besides colour or the device needs it), the vertex input of
// the strides and the declaration (a channel the program reads and the
// declaration lacks reads four floats from an extra instance-rate binding of
// stride 0, where the draw binds the constant vertex buffer), the
// topology, the raster state with the key's cull override and front-face
// flags, the depth and stencil states (depth comparisons reversed for the
// reversed depth buffer), the blend state (logic operations, write masks,
// blending dropped for formats that cannot blend), the render pass of the
// key's pass description, dynamic viewport, scissor and stencil reference,
// and the specialization constants of the key's expression mask.
//
// Threading: state objects are made on the device thread or job threads
// under the shared cache's read and write locks (StateObjectCache.h); a pipeline is made under its program's table lock
// by the thread that missed.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Files/FileSystem/ReadWriteLock.h"
#include "Runtime/GfxDevice/StateObjectCache.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPasses.h"

struct GraphicsCaps;
struct VkGraphicsPipelineCreateInfo;

// The Vulkan vertex declaration: the layout's eight channels and the mask of
// the present ones.
struct VertexDeclarationVK
{
    VertexChannelsInfo layout;
    uint32_t channelMask;
};

class VertexDeclarationCacheVK : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheVK() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDecl(const VertexChannelsInfo& layout) override;
    void DestroyVertexDecl(VertexDeclaration* declaration) override;
};

inline const VertexDeclarationVK* AsVertexDeclarationVK(const VertexDeclaration* declaration)
{
    return reinterpret_cast<const VertexDeclarationVK*>(declaration);
}

// The state objects are the descriptions themselves.
inline const BlendStateDesc* GetBlendDesc(const DeviceBlendState* state)
{
    return reinterpret_cast<const BlendStateDesc*>(state);
}
inline const DepthStateDesc* GetDepthDesc(const DeviceDepthState* state)
{
    return reinterpret_cast<const DepthStateDesc*>(state);
}
inline const StencilStateDesc* GetStencilDesc(const DeviceStencilState* state)
{
    return reinterpret_cast<const StencilStateDesc*>(state);
}
inline const RasterStateDesc* GetRasterDesc(const DeviceRasterState* state)
{
    return reinterpret_cast<const RasterStateDesc*>(state);
}

class VKRenderStateCache
{
public:
    VKRenderStateCache() = default;
    ~VKRenderStateCache() { Clear(); }
    VKRenderStateCache(const VKRenderStateCache&) = delete;
    VKRenderStateCache& operator=(const VKRenderStateCache&) = delete;

    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc);
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc);
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc);
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc);
    // Frees every state object (device destruction).
    void Clear();
    size_t GetCount();

private:
    RenderStateDescCache<BlendStateDesc> m_Blend;
    RenderStateDescCache<DepthStateDesc> m_Depth;
    RenderStateDescCache<StencilStateDesc> m_Stencil;
    RenderStateDescCache<RasterStateDesc> m_Raster;
};

// The tables from engine values to Vulkan values (VkCompareOp, VkStencilOp,
// VkBlendFactor, VkBlendOp, VkLogicOp, VkColorComponentFlags).
uint32_t VKDepthCompareOp(uint32_t function);
uint32_t VKStencilCompareOp(uint32_t function);
uint32_t VKStencilOp(uint32_t operation);
uint32_t VKBlendFactor(uint32_t factor);
uint32_t VKBlendOp(uint32_t operation);
// Engine colour operations 5 to 20 are the logic operations.
bool IsLogicBlendOp(uint32_t operation);
uint32_t VKLogicOp(uint32_t operation);
// Engine mask: red 8, green 4, blue 2, alpha 1.
uint32_t VKColorWriteMask(uint32_t engineMask);

// The VkFormat of a channel (0 after "Error: unhandled vertex element
// format %d %d %u\n" for a format and dimension without one).
uint32_t VertexFormatToVk(uint32_t dimension, uint32_t format, uint32_t channel);

// The vertex binding the constant vertex buffer takes for a key's pipeline
// (one past its streams of non-zero stride) when `program` reads a channel
// the key's declaration lacks, else -1. The pipeline declares that binding
// and every draw binds the buffer there, whatever channels its caller named.
int32_t ConstantVertexBinding(const VKPipelineKey& key, const GpuProgramVK& program);

// The create info of a key and every structure it points to, filled by
// BuildGraphicsPipelineInfo; the record must stay where it was built while
// the create info is used.
struct VKGraphicsPipelineInfo
{
    alignas(16) uint8_t storage[2048];
    const VkGraphicsPipelineCreateInfo& CreateInfo() const
    {
        return *reinterpret_cast<const VkGraphicsPipelineCreateInfo*>(storage);
    }
};

// `renderPasses` null leaves the render pass null (tests). Writes the
// program's specialization data from the key's expression mask.
void BuildGraphicsPipelineInfo(const VKPipelineKey& key, VKRenderPassCache* renderPasses, const GraphicsCaps& caps,
                               VKGraphicsPipelineInfo& out);
// Null after "Vulkan: could not create a pipeline object [%d]\n".
VkPipeline CreateGraphicsPipeline(const VKPipelineKey& key, VkDevice device, VKRenderPassCache& renderPasses,
                                  VkPipelineCache cache, const GraphicsCaps& caps);
// The key's program's pipeline for the key, made on the first use (null
// without a program or when it cannot be made; asked again next time).
VkPipeline GetGraphicsPipeline(const VKPipelineKey& key, VkDevice device, VKRenderPassCache& renderPasses,
                               VkPipelineCache cache, const GraphicsCaps& caps);
// Destroys every pipeline of the table and empties it.
void DestroyAllPipelines(VKPipelineTable& table, VkDevice device);
