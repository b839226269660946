/*
 * Translates a GraphicsPipelineKey into a complete Direct3D 12 pipeline description, and sampler
 * keys and primitive types into their API values. BuildGraphicsPipelineDesc zeroes the description
 * and lets one helper fill each section from the key's state pointers, with defaults where a
 * pointer is null. Small converters turn single engine bytes into API enums; an out-of-range byte
 * is logged once per field kind and replaced by a default. Depth is reversed, which shows in the
 * depth comparisons, the biases and the sampler comparison. The result borrows the bytecode and
 * input-layout pointers, so their owners must outlive its use.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineDesc.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3DStateTables.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Buffers.h"

namespace d3d12backend
{
namespace
{
// Depth comparisons, reversed.
constexpr uint8_t kDepthComparison[d3dshared::kComparisonCount] = {8, 1, 5, 3, 7, 2, 6, 4, 8};
constexpr uint8_t kBlendOperationCount = 21;
constexpr uint8_t kStencilOperationCount = 8;
// Values 0..4 are arithmetic blends and 5..20 the sixteen logic operations, which FillBlend maps
// to the API's 0..15 by subtracting 5.
constexpr uint8_t kFirstLogicOperation = 5;

// The order must match kNames in ReportOutOfRange, which is indexed by these values; kFieldCount
// sizes both arrays there and stays last.
enum OutOfRangeField
{
    kFieldBlendFactor,
    kFieldBlendOperation,
    kFieldComparison,
    kFieldStencilOperation,
    kFieldSamplerFilter,
    kFieldSamplerWrap,
    kFieldCount,
};

// One error per field kind for the process.
void ReportOutOfRange(OutOfRangeField field)
{
    static std::atomic<bool> reported[kFieldCount];
    static const char* const kNames[kFieldCount] = {"blend factor",      "blend operation", "comparison",
                                                    "stencil operation", "sampler filter",  "sampler wrap mode"};
    // The exchange lets exactly one thread see false, so simultaneous bad states still log a
    // single line.
    if (reported[field].exchange(true))
        return;
    ORVEX_ERROR("d3d12: a render state holds a %s out of range; its default is used.", kNames[field]);
}

uint32_t ColorFactor(uint8_t value, uint32_t fallback)
{
    if (value < d3dshared::kColorFactorCount)
        return d3dshared::kColorFactor[value];
    ReportOutOfRange(kFieldBlendFactor);
    return fallback;
}

// Direct3D does not accept colour factors in the alpha slots, hence a separate table. It is
// indexed by the same engine values, so the colour count bounds it too.
uint32_t AlphaFactor(uint8_t value, uint32_t fallback)
{
    if (value < d3dshared::kColorFactorCount)
        return d3dshared::kAlphaFactor[value];
    ReportOutOfRange(kFieldBlendFactor);
    return fallback;
}

// ADD 1, SUBTRACT 2, REV_SUBTRACT 3, MIN 4, MAX 5; the logic operations are
// ADD as a blend.
uint32_t BlendOperation(uint8_t value)
{
    if (value < kFirstLogicOperation)
        return value + 1u;
    // Logic values 5..20 become ADD without a report; only 21 and above count as out of range.
    if (value >= kBlendOperationCount)
        ReportOutOfRange(kFieldBlendOperation);
    return kBlendOpAdd;
}

uint32_t DepthComparison(uint8_t value)
{
    if (value < d3dshared::kComparisonCount)
        return kDepthComparison[value];
    ReportOutOfRange(kFieldComparison);
    return kComparisonAlways;
}

uint32_t StencilComparison(uint8_t value)
{
    // Stencil values are unaffected by reversed depth, so this reads the shared table and not
    // kDepthComparison.
    if (value < d3dshared::kComparisonCount)
        return d3dshared::kStencilComparison[value];
    ReportOutOfRange(kFieldComparison);
    return kComparisonAlways;
}

uint32_t StencilOperation(uint8_t value)
{
    if (value < kStencilOperationCount)
        return value + 1u;
    ReportOutOfRange(kFieldStencilOperation);
    return kStencilOpKeep;
}

// Engine red 8, green 4, blue 2, alpha 1 to the API's 1, 2, 4, 8.
uint8_t WriteMask(uint8_t engine)
{
    // The four bits are mirrored: 12 (red and green) becomes 1 | 2 = 3. Higher bits are dropped.
    return static_cast<uint8_t>(((engine & 8) ? 1 : 0) | ((engine & 4) ? 2 : 0) | ((engine & 2) ? 4 : 0) |
                                ((engine & 1) ? 8 : 0));
}

d3d12::ShaderBytecode Bytecode(const d3d12::ShaderBytecode* record)
{
    return record != nullptr ? *record : d3d12::ShaderBytecode{nullptr, 0};
}

void DefaultTarget(d3d12::RenderTargetBlendDesc& target)
{
    // Blending stays disabled from the zeroing; one, zero and ADD describe a plain overwrite, and
    // mask 15 writes all four channels.
    target = {};
    target.srcBlend = kBlendOne;
    target.destBlend = kBlendZero;
    target.blendOp = kBlendOpAdd;
    target.srcBlendAlpha = kBlendOne;
    target.destBlendAlpha = kBlendZero;
    target.blendOpAlpha = kBlendOpAdd;
    target.logicOp = kLogicOpNoop;
    target.renderTargetWriteMask = 15;
}

void FillBlend(const BlendStateDesc* blend, d3d12::BlendDesc& out)
{
    std::memset(&out, 0, sizeof out);
    if (blend == nullptr)
    {
        for (d3d12::RenderTargetBlendDesc& target : out.renderTarget)
            DefaultTarget(target);
        return;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    out.alphaToCoverageEnable = (blend->flags & BlendStateDesc::kAlphaToCoverage) != 0;
    const RenderTargetBlendDesc& first = blend->renderTargets[0];
    const bool separate = (blend->flags & BlendStateDesc::kSeparateTargets) != 0;
    // The API allows a logic operation only without independent blending and never together with
    // blendEnable on a target, so this branch requires shared target state and returns before any
    // blend field is set.
    if (first.blendOp >= kFirstLogicOperation && first.blendOp < kBlendOperationCount && !separate &&
        caps.hasBlendLogicOps)
    {
        out.renderTarget[0].logicOpEnable = 1;
        out.renderTarget[0].logicOp = first.blendOp - kFirstLogicOperation;
        out.renderTarget[0].renderTargetWriteMask = WriteMask(first.writeMask);
        return;
    }
    // Without independent blending the API applies target 0 to all eight targets, so filling one
    // entry is enough. The same happens when separate targets are requested but the device lacks
    // support.
    out.independentBlendEnable = separate && caps.hasIndependentTargetBlend;
    const int count = out.independentBlendEnable ? 8 : 1;
    for (int i = 0; i < count; ++i)
    {
        const RenderTargetBlendDesc& in = blend->renderTargets[i];
        d3d12::RenderTargetBlendDesc& target = out.renderTarget[i];
        // Source 1, destination 0 and operation 0 for both colour and alpha is a plain overwrite,
        // so blending is turned off; a difference in any of the six fields turns it on.
        target.blendEnable = !(in.srcBlend == 1 && in.dstBlend == 0 && in.srcBlendAlpha == 1 &&
                               in.dstBlendAlpha == 0 && in.blendOp == 0 && in.blendOpAlpha == 0);
        target.srcBlend = ColorFactor(in.srcBlend, kBlendOne);
        target.destBlend = ColorFactor(in.dstBlend, kBlendZero);
        target.srcBlendAlpha = AlphaFactor(in.srcBlendAlpha, kBlendOne);
        target.destBlendAlpha = AlphaFactor(in.dstBlendAlpha, kBlendZero);
        target.blendOp = BlendOperation(in.blendOp);
        target.blendOpAlpha = BlendOperation(in.blendOpAlpha);
        target.renderTargetWriteMask = WriteMask(in.writeMask);
    }
}

void FillRaster(const GraphicsPipelineKey& key, d3d12::RasterizerDesc& out)
{
    std::memset(&out, 0, sizeof out);
    out.depthClipEnable = 1;
    // Without a raster state the wireframe flag, the cull override and the global biases have no
    // effect.
    if (key.raster == nullptr)
    {
        out.fillMode = kFillSolid;
        out.cullMode = kCullNone;
        return;
    }
    const RasterStateDesc& state = *key.raster;
    out.fillMode = (key.renderFlags & kRenderFlagWireframe) != 0 ? kFillWireframe : kFillSolid;
    // Only -1 defers to the state; an override of 0 forces culling off.
    const int32_t cull = key.rasterOverride != -1 ? key.rasterOverride : state.cullMode;
    out.cullMode = cull == 1 ? kCullFront : cull == 2 ? kCullBack : kCullNone;
    // With culling on in the state, toggles 5 (bits 0 and 2) have parity 2 and keep clockwise
    // fronts, while toggles 4 have parity 1 and flip them.
    const uint32_t toggles = key.renderFlags & 7u;
    const int parity = ((toggles & 1) != 0) + ((toggles & 2) != 0) + ((toggles & 4) != 0);
    // The engine's meshes are wound clockwise as seen from outside, the
    // front faces of the Direct3D 11 device's default (counter-clockwise
    // fronts only under an inverted projection): an even number of toggles
    // keeps clockwise fronts.
    out.frontCounterClockwise = state.cullMode != 0 && parity % 2 == 1;
    // Reversed depth needs the opposite sign for both biases. The sum is negated before the cast,
    // which truncates toward zero: state bias 1 plus global 0.5 gives -1.5, stored as -1.
    out.depthBias = static_cast<int32_t>(-(static_cast<float>(state.depthBias) + key.depthBias));
    out.slopeScaledDepthBias = -(key.slopeDepthBias + state.slopeScaledDepthBias);
    out.multisampleEnable = 1;
}

void FillDepthStencil(const GraphicsPipelineKey& key, d3d12::DepthStencilDesc& out)
{
    std::memset(&out, 0, sizeof out);
    out.depthWriteMask = 1;
    out.depthFunc = kComparisonLess;
    out.stencilReadMask = 0xFF;
    out.stencilWriteMask = 0xFF;
    // The API's stencil operations start at 1, so the zeroed faces need real values even while
    // stencil is disabled.
    for (d3d12::DepthStencilOpDesc* face : {&out.frontFace, &out.backFace})
        *face = {kStencilOpKeep, kStencilOpKeep, kStencilOpKeep, kComparisonAlways};
    if (key.depth != nullptr)
    {
        // A depth state being present is what enables the test; a null one leaves it off, whatever
        // the function and mask hold.
        out.depthEnable = 1;
        out.depthWriteMask = key.depth->depthWrite != 0 ? 1 : 0;
        out.depthFunc = DepthComparison(key.depth->depthFunc);
    }
    if (key.stencil != nullptr)
    {
        const StencilStateDesc& s = *key.stencil;
        out.stencilEnable = s.enabled != 0;
        out.stencilReadMask = s.readMask;
        out.stencilWriteMask = s.writeMask;
        const StencilFaceDesc* faces[2] = {&s.front, &s.back};
        d3d12::DepthStencilOpDesc* outs[2] = {&out.frontFace, &out.backFace};
        // Both faces are converted even when stencil is disabled, so a bad value in a disabled
        // state is still reported.
        for (int i = 0; i < 2; ++i)
        {
            outs[i]->stencilFunc = StencilComparison(faces[i]->func);
            outs[i]->stencilPassOp = StencilOperation(faces[i]->passOp);
            outs[i]->stencilFailOp = StencilOperation(faces[i]->failOp);
            outs[i]->stencilDepthFailOp = StencilOperation(faces[i]->zFailOp);
        }
    }
}

uint32_t TopologyType(const GraphicsPipelineKey& key)
{
    // The API requires the patch type with hull and domain shaders, so the key's primitive type is
    // ignored here.
    if (key.stages[3] != nullptr || key.stages[4] != nullptr)
        return kTopologyTypePatch;
    switch (key.topology)
    {
        case kPrimitiveLines:
        case kPrimitiveLineStrip:
            return kTopologyTypeLine;
        case kPrimitivePoints:
            return kTopologyTypePoint;
        default:
            return kTopologyTypeTriangle;
    }
}
} // namespace

void BuildGraphicsPipelineDesc(const GraphicsPipelineKey& key, d3d12::GraphicsPipelineStateDesc& desc)
{
    // Must come first: numRenderTargets is accumulated below, and fields not written here, such as
    // stream output, rely on being zero.
    std::memset(&desc, 0, sizeof desc);
    desc.rootSignature = key.rootSignature;
    desc.vs = Bytecode(key.stages[0]);
    desc.ps = Bytecode(key.stages[1]);
    desc.gs = Bytecode(key.stages[2]);
    desc.hs = Bytecode(key.stages[3]);
    desc.ds = Bytecode(key.stages[4]);
    desc.sampleMask = 0xFFFFFFFFu;
    FillBlend(key.blend, desc.blendState);
    FillRaster(key, desc.rasterizerState);
    FillDepthStencil(key, desc.depthStencilState);
    // The declaration's layout for the key's bones-per-vertex variant.
    if (key.vertexDeclaration != nullptr)
    {
        VertexDeclarationD3D12* declaration =
            static_cast<VertexDeclarationD3D12*>(const_cast<void*>(key.vertexDeclaration));
        // Flags 0x35 shifted right by 4 and masked with 7 select variant 3.
        const InputLayoutRef layout = declaration->GetInputLayout(static_cast<int32_t>((key.renderFlags >> 4) & 7u));
        desc.inputLayout = {layout.elements, layout.count};
    }
    desc.primitiveTopologyType = TopologyType(key);
    for (int i = 0; i < 8; ++i)
    {
        desc.rtvFormats[i] = key.rtvFormats[i];
        // This counts non-zero formats, not the highest slot used, so the key's targets must be
        // packed from slot 0.
        desc.numRenderTargets += key.rtvFormats[i] != 0 ? 1 : 0;
    }
    desc.dsvFormat = key.dsvFormat;
    desc.sampleDesc = {key.sampleCount != 0 ? key.sampleCount : 1u, 0};
}

d3d12::SamplerDesc BuildSamplerDesc(const D3D12SamplerKey& key)
{
    d3d12::SamplerDesc desc;
    std::memset(&desc, 0, sizeof desc);
    uint8_t filter = key.filterMode;
    if (filter > 2)
    {
        ReportOutOfRange(kFieldSamplerFilter);
        filter = 0;
    }
    // Comparison sampling needs bit 1 set and bit 2 clear: flags 2 select it, flags 6 do not. It
    // takes precedence over anisotropy, and filter modes 1 and 2 share one comparison filter.
    if ((key.flags & 2) != 0 && (key.flags & 4) == 0)
        desc.filter = filter == 0 ? kFilterComparisonPoint : kFilterComparisonLinearMipPoint;
    else if (key.anisoLevel > 1)
        desc.filter = kFilterAnisotropic;
    else
        desc.filter = filter == 0 ? kFilterPoint : filter == 1 ? kFilterLinearMipPoint : kFilterLinear;
    uint8_t wrap = key.wrapMode;
    if (wrap > 1)
    {
        ReportOutOfRange(kFieldSamplerWrap);
        wrap = 0;
    }
    desc.addressU = desc.addressV = desc.addressW = wrap == 0 ? kAddressWrap : kAddressClamp;
    desc.mipLodBias = key.mipBias;
    desc.maxAnisotropy = key.anisoLevel;
    // Used only by the comparison filters; GREATER suits reversed depth, where nearer surfaces
    // hold larger values.
    desc.comparisonFunc = kComparisonGreater;
    // The full float range leaves the mip level unclamped.
    desc.minLod = -3.402823466e38f;
    desc.maxLod = 3.402823466e38f;
    return desc;
}

// Primitive 2 is drawn as a triangle list normally but as 36, patches of four control points,
// under tessellation. Strips have no patch form and give undefined, as does a primitive outside
// 0..5.
uint32_t D3D12PrimitiveTopology(int32_t primitive, bool tessellation)
{
    static const uint32_t kNormal[6] = {kTopologyTriangleList, kTopologyTriangleStrip, kTopologyTriangleList,
                                        kTopologyLineList,     kTopologyLineStrip,     kTopologyPointList};
    // The n-control-point patch lists are 32 + n.
    static const uint32_t kTessellated[6] = {35, kTopologyUndefined, 36, 34, kTopologyUndefined, kTopologyPatchList1};
    if (primitive < 0 || primitive > 5)
        return kTopologyUndefined;
    return tessellation ? kTessellated[primitive] : kNormal[primitive];
}

// Strips carry their list's code plus 4: 3 becomes 7 and 2 becomes 6. No valid primitive yields 0,
// so 0 marks one out of range.
uint8_t GeometryInputCode(int32_t primitive)
{
    static const uint8_t kCodes[6] = {3, 7, 3, 2, 6, 1};
    return primitive >= 0 && primitive <= 5 ? kCodes[primitive] : 0;
}
} // namespace d3d12backend
