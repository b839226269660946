// Direct3D 12 pipeline and sampler descriptions from render-state
// descriptions that data shaped: every enumerated field of the description
// the builder makes is one the API knows, whatever bytes the blend, depth,
// stencil and raster records and the sampler key hold.

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineDesc.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

// Raw input bytes are laid over the four render-state records and the sampler key, so their fields
// can hold values outside the enumerations. A presence byte decides which records the pipeline key
// points at, and the builder's description is then checked field by field against the ranges
// Direct3D 12 accepts. The sampler key follows the same path on its own. Input is consumed in a
// fixed order that the seeder must repeat exactly.
FUZZ_INITIALIZER(FuzzInitialize())

namespace
{
using namespace d3d12backend;

// The record's default values are wiped first, so bytes that the input does not supply read as
// zero. T must be a plain record that can be filled by a byte copy.
template <typename T>
void TakeRecord(FuzzInput& input, T& out)
{
    const std::vector<uint8_t> bytes = input.TakeBytes(sizeof(T));
    std::memset(static_cast<void*>(&out), 0, sizeof(T));
    std::memcpy(static_cast<void*>(&out), bytes.data(), bytes.size());
}

// Direct3D 12 numbers blend factors from 1, so a field left at zero fails here.
bool IsFactor(uint32_t value)
{
    return value >= 1 && value <= 11;
}

bool IsComparison(uint32_t value)
{
    return value >= 1 && value <= 8;
}

bool IsStencilOperation(uint32_t value)
{
    return value >= 1 && value <= 8;
}

// Called for both faces even when the stencil record is absent or disabled, so the builder must
// fill in valid operations in those cases too.
void CheckFace(const d3d12::DepthStencilOpDesc& face)
{
    FUZZ_CHECK(IsComparison(face.stencilFunc));
    FUZZ_CHECK(IsStencilOperation(face.stencilPassOp) && IsStencilOperation(face.stencilFailOp) &&
               IsStencilOperation(face.stencilDepthFailOp));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t present = input.Take<uint8_t>();
    BlendStateDesc blend;
    DepthStateDesc depth;
    StencilStateDesc stencil;
    RasterStateDesc raster;
    // The records are read whether or not they are present, so changing the presence byte does not
    // shift the fields behind them.
    TakeRecord(input, blend);
    TakeRecord(input, depth);
    TakeRecord(input, stencil);
    TakeRecord(input, raster);
    GraphicsPipelineKey key;
    ClearGraphicsPipelineKey(key);
    // The key only points at these locals, which therefore have to outlive the build call. Bits 0
    // to 3 stand for blend, depth, stencil and raster: 15 passes them all, 0 passes four nulls.
    key.blend = (present & 1) != 0 ? &blend : nullptr;
    key.depth = (present & 2) != 0 ? &depth : nullptr;
    key.stencil = (present & 4) != 0 ? &stencil : nullptr;
    key.raster = (present & 8) != 0 ? &raster : nullptr;
    key.topology = input.Take<int8_t>();
    // Read as signed, so the 0xFF in the seeds arrives as -1.
    key.rasterOverride = input.Take<int8_t>();
    key.renderFlags = input.Take<uint8_t>();
    // A byte divisible by four empties the slot, which allows gaps between used targets.
    for (uint32_t& format : key.rtvFormats)
        format = input.Take<uint8_t>() % 4 == 0 ? 0u : 28u;
    d3d12::GraphicsPipelineStateDesc desc;
    BuildGraphicsPipelineDesc(key, desc);
    FUZZ_CHECK(desc.numRenderTargets <= 8);
    FUZZ_CHECK(desc.primitiveTopologyType >= 1 && desc.primitiveTopologyType <= 4);
    for (const d3d12::RenderTargetBlendDesc& target : desc.blendState.renderTarget)
    {
        // Direct3D 12 does not allow blending and a logic operation on one target together; with
        // the latter on, the blend factors are not checked.
        if (target.logicOpEnable != 0)
        {
            FUZZ_CHECK(target.blendEnable == 0 && target.logicOp <= 15);
            continue;
        }
        // Both fields must be zero to skip: a target with blending off but a source factor set
        // still has its factors, operations and write mask checked.
        if (target.blendEnable == 0 && target.srcBlend == 0)
            continue; // a target left out of the description
        FUZZ_CHECK(IsFactor(target.srcBlend) && IsFactor(target.destBlend) && IsFactor(target.srcBlendAlpha) &&
                   IsFactor(target.destBlendAlpha));
        FUZZ_CHECK(target.blendOp >= 1 && target.blendOp <= 5 && target.blendOpAlpha >= 1 && target.blendOpAlpha <= 5);
        // The write mask has one bit for each of four colour channels.
        FUZZ_CHECK(target.renderTargetWriteMask <= 15);
    }
    const d3d12::RasterizerDesc& r = desc.rasterizerState;
    FUZZ_CHECK(r.fillMode == kFillSolid || r.fillMode == kFillWireframe);
    FUZZ_CHECK(r.cullMode >= kCullNone && r.cullMode <= kCullBack);
    const d3d12::DepthStencilDesc& ds = desc.depthStencilState;
    FUZZ_CHECK(IsComparison(ds.depthFunc) && ds.depthWriteMask <= 1);
    CheckFace(ds.frontFace);
    CheckFace(ds.backFace);

    D3D12SamplerKey sampler;
    TakeRecord(input, sampler);
    const d3d12::SamplerDesc s = BuildSamplerDesc(sampler);
    // Only these filters, two address modes and one comparison may come out, whatever numbers the
    // key holds.
    FUZZ_CHECK(s.filter == kFilterPoint || s.filter == kFilterLinearMipPoint || s.filter == kFilterLinear ||
               s.filter == kFilterAnisotropic || s.filter == kFilterComparisonPoint ||
               s.filter == kFilterComparisonLinearMipPoint);
    FUZZ_CHECK(s.addressU == kAddressWrap || s.addressU == kAddressClamp);
    FUZZ_CHECK(s.comparisonFunc == kComparisonGreater);
    return 0;
}

// d3d12_render_state: the presence byte, the four records, topology,
// override, flags, the eight format bytes, then the sampler key.
void SeedD3D12RenderStates(const std::filesystem::path& folder)
{
    auto seed = [&folder](const char* name, uint8_t present, const BlendStateDesc& blend, const DepthStateDesc& depth,
                          const StencilStateDesc& stencil, const RasterStateDesc& raster, uint8_t topology,
                          const D3D12SamplerKey& sampler)
    {
        std::vector<uint8_t> bytes = {present};
        // Records are copied as they lie in memory, padding included, so a seed matches only a
        // reader with the same record layout; changing a record means writing the seeds again.
        auto append = [&bytes](const void* record, size_t size)
        {
            const uint8_t* at = static_cast<const uint8_t*>(record);
            bytes.insert(bytes.end(), at, at + size);
        };
        append(&blend, sizeof blend);
        append(&depth, sizeof depth);
        append(&stencil, sizeof stencil);
        append(&raster, sizeof raster);
        // After topology come override -1, the flags and eight format bytes: the 1 gives the first
        // target format 28, the zeros leave the other seven empty.
        bytes.insert(bytes.end(), {topology, 0xFF, 0x05, 1, 0, 0, 0, 0, 0, 0, 0});
        append(&sampler, sizeof sampler);
        FuzzSeed(folder, "d3d12_render_state", name, bytes);
    };
    BlendStateDesc alpha;
    alpha.renderTargets[0].srcBlend = 5;
    alpha.renderTargets[0].dstBlend = 10;
    DepthStateDesc depth;
    StencilStateDesc stencil;
    stencil.enabled = 1;
    stencil.front = {3, 2, 1, 7};
    RasterStateDesc raster;
    seed("alpha-blend", 15, alpha, depth, stencil, raster, 0, {0.0f, 1, 0, 1, 0});
    BlendStateDesc wild;
    // The fill puts 0xEE in each byte of the blend record, so its values reach the builder far
    // outside the enumerations.
    std::memset(static_cast<void*>(&wild), 0xEE, sizeof wild);
    DepthStateDesc wildDepth;
    wildDepth.depthFunc = 200;
    StencilStateDesc wildStencil;
    std::memset(static_cast<void*>(&wildStencil), 0xF0, sizeof wildStencil);
    seed("out-of-range", 15, wild, wildDepth, wildStencil, raster, 9, {1.0f, 7, 9, 3, 2});
    // With presence 0 the records serve only as filler that keeps topology and the sampler key at
    // their places, while the builder gets no records at all.
    seed("defaults", 0, alpha, depth, stencil, raster, 3, {0.0f, 2, 1, 16, 6});
}
FUZZ_SEEDS(SeedD3D12RenderStates)
