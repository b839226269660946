#pragma once

// The pipelines of one graphics program by pipeline key: the record of every
// attribute a graphics pipeline is made from. It holds pointers, so it is
// sized by the compiler; whoever fills one zeroes it whole first (padding
// included), and every byte is compared and hashed (CityHash64). Lookups
// take no lock (VKLookupTable.h); a pipeline is made under the table's lock,
// once per key, and with it the program's specialization data is written.

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Utilities/CityHash.h"
#include "Runtime/GfxDevice/vulkan/VKLookupTable.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPasses.h"

class GpuProgramVK;
struct VertexDeclarationVK;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

enum VKPipelineKeyFlags : uint32_t
{
    kVKKeyUserBackface = 1,
    kVKKeyInvertedFrontFace = 2,
    kVKKeyProjectionInverted = 4,
    kVKKeyWireframe = 8,
};

struct VKPipelineKey
{
    const GpuProgramVK* program;
    // Strides of the vertex streams; the first zero ends them.
    uint16_t strides[8];
    const VertexDeclarationVK* declaration;
    const DeviceBlendState* blend;
    const DeviceRasterState* raster;
    const DeviceDepthState* depth;
    const DeviceStencilState* stencil;
    RenderPassDesc renderPass;
    float depthBias;
    float slopeBias;
    // -1: the raster state's cull mode; else 1 front, 2 back, other none.
    int8_t rasterOverride;
    // 0 triangles, 1 strip, 2 quads (as triangles), 3 lines, 4 line strip, 5 points.
    int8_t topology;
    uint8_t padding0[6];
    // Bit j: expression j of the program was true.
    uint64_t expressionMask;
    uint32_t flags; // VKPipelineKeyFlags
    uint32_t padding1;
};
static_assert(sizeof(VKPipelineKey) == 128, "the pipeline key has no hidden padding");

// A key with every byte zero, the raster override at "none".
inline VKPipelineKey MakeEmptyPipelineKey()
{
    VKPipelineKey key;
    std::memset(&key, 0, sizeof(key));
    key.rasterOverride = -1;
    return key;
}

struct VKPipelineKeyTraits
{
    static uint64_t Hash(const VKPipelineKey& key) { return CityHash64(&key, sizeof(key)); }
    static bool Equal(const VKPipelineKey& a, const VKPipelineKey& b)
    {
        return std::memcmp(&a, &b, sizeof(VKPipelineKey)) == 0;
    }
};

typedef VKLookupTable<VKPipelineKey, VKPipelineKeyTraits> VKPipelineTable;
