/*
 * Turns the engine's render-state descriptions into Direct3D 11 state objects, caches them by the
 * raw bytes of their keys and binds them. Blend states are created up front and bound as soon as
 * they are set. Depth, stencil and raster setters only record a pointer or flag and clear a valid
 * flag; the matching apply method then builds a combined key at draw time, finds or creates the
 * object and binds it if it differs from the last one. BeforeDrawCall runs those steps in order
 * together with shader and constant buffer binding. InvalidateState forgets what was bound so the
 * next draw sends it again.
 */
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3DStateTables.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/d3d/d3d11/GpuProgramD3D11.h"

namespace
{
// Engine values to Direct3D values (the family's shared tables).
using d3dshared::kAlphaFactor;
using d3dshared::kColorFactor;
constexpr const uint8_t (&kComparison)[d3dshared::kComparisonCount] = d3dshared::kStencilComparison;

// Maps the engine factors 0 to 10 through the table. A value of 11 or more would index past that
// range, so it becomes ONE instead.
uint8_t ColorFactor(uint8_t value)
{
    return value < 11 ? kColorFactor[value] : static_cast<uint8_t>(d3d11::kBlendOne);
}
uint8_t AlphaFactor(uint8_t value)
{
    return value < 11 ? kAlphaFactor[value] : static_cast<uint8_t>(d3d11::kBlendOne);
}
// Operations from 5 up are logic operations: ADD as a blend operation.
uint8_t BlendOperation(uint8_t value)
{
    // Direct3D numbers its operations from 1, so 0 becomes 1 (ADD) and 4 becomes 5 (MAX).
    return value < 5 ? static_cast<uint8_t>(value + 1) : static_cast<uint8_t>(d3d11::kBlendOpAdd);
}
uint8_t Comparison(uint8_t value)
{
    // Values of 9 and up compare as ALWAYS, so an out-of-range function lets the test pass rather
    // than reading beyond the table.
    return value < 9 ? kComparison[value] : static_cast<uint8_t>(d3d11::kComparisonAlways);
}
uint8_t StencilOperation(uint8_t value)
{
    // The engine counts from 0 and Direct3D from 1: 0 becomes 1 (KEEP) and 7 becomes 8. Anything
    // higher falls back to KEEP.
    return value < 8 ? static_cast<uint8_t>(value + 1) : 1;
}
// Engine write mask (red 8, green 4, blue 2, alpha 1) to Direct3D's (red 1,
// green 2, blue 4, alpha 8).
uint8_t WriteMask(uint8_t mask)
{
    // The bit order is reversed. For example 12 (red and green) gives 1 | 2 = 3, while 15 stays
    // 15.
    return static_cast<uint8_t>(((mask & 8) ? 1 : 0) | ((mask & 4) ? 2 : 0) | ((mask & 2) ? 4 : 0) |
                                ((mask & 1) ? 8 : 0));
}

// The bytes include any padding, so two keys match only if the padding matches too. Functions here
// that assemble a key field by field clear the whole struct with memset first; a new one must do
// the same or equal states will miss the cache.
template<class Key>
std::string KeyBytes(const Key& key)
{
    return std::string(reinterpret_cast<const char*>(&key), sizeof(key));
}

int32_t FeatureLevel()
{
    return GetD3D11Globals().featureLevel;
}

// The key of a depth-stencil object: every byte set, so byte-wise order is
// the order of the values.
struct DepthStencilKey
{
    // The depth and stencil descriptions are separate engine states, but Direct3D has one object
    // for both, so they share a key.
    StencilStateDesc stencil;
    DepthStateDesc depth;
    // Set when the front and back stencil faces trade places. The swap changes the created object,
    // so it has to be part of the key.
    uint8_t faceSwap;
    uint8_t zero;
};

// Holds final values, after the forced cull mode, the global bias and the reversed depth
// adjustment. Different raster descriptions that end in the same values therefore share one
// object.
struct RasterizerKey
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeBias;
    uint8_t faceSwap;
    uint8_t frontCounterClockwise;
    uint8_t wireframe;
    uint8_t scissor;
};

// With a reversed depth buffer nearer means larger, so the ordering tests trade places: 2 with 5
// and 4 with 7. Other values do not depend on direction and pass through. Applying it twice gives
// back the original function.
uint8_t MirrorDepthFunction(uint8_t function)
{
    switch (function)
    {
    case 2:
        return 5;
    case 5:
        return 2;
    case 4:
        return 7;
    case 7:
        return 4;
    default:
        return function;
    }
}

void FillFace(const StencilFaceDesc& face, d3d11::DepthStencilOpDesc& out)
{
    out.stencilFailOp = StencilOperation(face.failOp);
    out.stencilDepthFailOp = StencilOperation(face.zFailOp);
    out.stencilPassOp = StencilOperation(face.passOp);
    out.stencilFunc = Comparison(face.func);
}
} // namespace

// Returns the address of the cache entry as an opaque handle, so entries must stay where they are
// while the map grows. Equal descriptions give the same handle, which lets SetBlendState compare
// pointers alone. The handle ends when ReleaseStateObjects clears the map.
DeviceBlendState* GfxDeviceD3D11::CreateBlendState(const BlendStateDesc& desc)
{
    const std::string key = KeyBytes(desc);
    auto found = m_BlendStates.find(key);
    if (found != m_BlendStates.end())
        return reinterpret_cast<DeviceBlendState*>(&found->second);
    // The entry is inserted before the object is made. A later call with the same description
    // finds it and does not try to create the object again.
    DeviceBlendStateD3D11& state = m_BlendStates[key];
    state.desc = desc;
    const D3D11Globals& globals = GetD3D11Globals();
    const bool level10 = FeatureLevel() >= d3d11::kFeatureLevel10_0;
    const RenderTargetBlendDesc& first = desc.renderTargets[0];
    d3d11::BlendDesc out;
    out.alphaToCoverageEnable = level10 && (desc.flags & BlendStateDesc::kAlphaToCoverage) != 0;
    // Operations 5 to 20 are the sixteen logic operations. They need the 11.1 device interface and
    // the capability, and Direct3D does not combine them with independent blending. If a condition
    // fails, the ordinary path below handles the description and BlendOperation turns the
    // operation into ADD.
    if (first.blendOp >= 5 && first.blendOp <= 20 && (desc.flags & BlendStateDesc::kSeparateTargets) == 0 &&
        GetGraphicsCaps().hasBlendLogicOps && globals.device1 != nullptr)
    {
        d3d11::RenderTargetBlendDesc& target = out.renderTarget[0];
        target = d3d11::RenderTargetBlendDesc();
        // Direct3D does not accept blending and a logic operation enabled on the same target.
        target.blendEnable = false;
        target.srcBlend = target.destBlend = target.blendOp = 0;
        target.srcBlendAlpha = target.destBlendAlpha = target.blendOpAlpha = 0;
        target.logicOpEnable = true;
        // Rebases the engine range to Direct3D's, which starts at 0: 5 becomes 0 and 20 becomes
        // 15.
        target.logicOp = static_cast<uint8_t>(first.blendOp - 5);
        target.renderTargetWriteMask = WriteMask(first.writeMask);
        globals.device1->CreateBlendState1(&out, &state.object);
        SetD3D11DebugName(state.object, "BlendState-%d-%d", 0, 0);
        return reinterpret_cast<DeviceBlendState*>(&state);
    }
    // Without independent blending Direct3D reads only target 0 and uses it for all targets. That
    // is why the loop below then fills a single entry instead of eight.
    out.independentBlendEnable =
        (desc.flags & BlendStateDesc::kSeparateTargets) != 0 && FeatureLevel() >= d3d11::kFeatureLevel10_1;
    const int targets = out.independentBlendEnable ? 8 : 1;
    for (int i = 0; i < targets; ++i)
    {
        const RenderTargetBlendDesc& in = desc.renderTargets[i];
        d3d11::RenderTargetBlendDesc& target = out.renderTarget[i];
        // ONE times the source plus ZERO times the destination is just the source, in colour and
        // in alpha. Blending is switched off for that case because the result is the same without
        // reading the target. The factors are still filled in below.
        const bool replacing = in.srcBlend == kGfxBlendOne && in.dstBlend == kGfxBlendZero &&
                               in.srcBlendAlpha == in.srcBlend && in.dstBlendAlpha == kGfxBlendZero &&
                               in.blendOp == 0 && in.blendOpAlpha == 0;
        target.blendEnable = !replacing;
        target.srcBlend = ColorFactor(in.srcBlend);
        target.destBlend = ColorFactor(in.dstBlend);
        target.srcBlendAlpha = AlphaFactor(in.srcBlendAlpha);
        target.destBlendAlpha = AlphaFactor(in.dstBlendAlpha);
        target.blendOp = BlendOperation(in.blendOp);
        target.blendOpAlpha = BlendOperation(in.blendOpAlpha);
        target.renderTargetWriteMask = WriteMask(in.writeMask);
    }
    if (globals.device != nullptr)
        globals.device->CreateBlendState(&out, &state.object);
    SetD3D11DebugName(state.object, "BlendState-%d-%d", out.renderTarget[0].srcBlend, out.renderTarget[0].destBlend);
    return reinterpret_cast<DeviceBlendState*>(&state);
}

// No Direct3D object is made here, since depth and stencil share one that ApplyDepthStencilState
// creates once both are known. emplace leaves an existing entry alone, so equal descriptions
// return the same pointer.
DeviceDepthState* GfxDeviceD3D11::CreateDepthState(const DepthStateDesc& desc)
{
    auto inserted = m_DepthStates.emplace(KeyBytes(desc), desc);
    return reinterpret_cast<DeviceDepthState*>(&inserted.first->second);
}

DeviceStencilState* GfxDeviceD3D11::CreateStencilState(const StencilStateDesc& desc)
{
    auto inserted = m_StencilStates.emplace(KeyBytes(desc), desc);
    return reinterpret_cast<DeviceStencilState*>(&inserted.first->second);
}

// Only stores the description. The final object also depends on the winding, bias, wireframe and
// scissor settings, which are known at draw time.
DeviceRasterState* GfxDeviceD3D11::CreateRasterState(const RasterStateDesc& desc)
{
    auto inserted = m_RasterStates.emplace(KeyBytes(desc), desc);
    return reinterpret_cast<DeviceRasterState*>(&inserted.first->second);
}

// Takes effect at once, unlike the depth, stencil and raster setters. The pointer comparison is
// enough because equal descriptions share one cache entry.
void GfxDeviceD3D11::SetBlendState(const DeviceBlendState* state)
{
    const DeviceBlendStateD3D11* blend = reinterpret_cast<const DeviceBlendStateD3D11*>(state);
    if (blend == m_CurrentBlend)
        return;
    m_CurrentBlend = blend;
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    // A null state restores Direct3D's default blending. The null blend factor stands for all
    // ones, and the full mask lets every sample be written.
    if (context != nullptr)
        context->OMSetBlendState(blend != nullptr ? blend->object : nullptr, nullptr, 0xFFFFFFFFu);
}

// The state may be null; ApplyRasterizerState then returns early and leaves the bound object in
// place.
void GfxDeviceD3D11::SetRasterState(const DeviceRasterState* state)
{
    const RasterStateDesc* raster = reinterpret_cast<const RasterStateDesc*>(state);
    if (raster == m_CurrentRaster)
        return;
    m_CurrentRaster = raster;
    m_RasterizerValid = false;
}

void GfxDeviceD3D11::SetDepthState(const DeviceDepthState* state)
{
    const DepthStateDesc* depth = reinterpret_cast<const DepthStateDesc*>(state);
    if (depth == m_CurrentDepth)
        return;
    m_CurrentDepth = depth;
    m_DepthStencilValid = false;
}

// The reference value is passed when the object is bound and is not part of it. A new reference
// alone therefore keeps the object valid, and ApplyDepthStencilState notices the change by
// comparing it with the applied one.
void GfxDeviceD3D11::SetStencilState(const DeviceStencilState* state, int32_t reference)
{
    const StencilStateDesc* stencil = reinterpret_cast<const StencilStateDesc*>(state);
    if (stencil != m_CurrentStencil)
    {
        m_CurrentStencil = stencil;
        m_DepthStencilValid = false;
    }
    m_StencilRef = reference;
}

// This flag enters the face swap of both the depth-stencil and the rasterizer key, so both objects
// must be looked up again.
void GfxDeviceD3D11::SetUserBackfaceMode(bool enable)
{
    const uint8_t value = enable ? 1 : 0;
    if (value == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = value;
    m_DepthStencilValid = false;
    m_RasterizerValid = false;
}

// A mode of -1 means no override, so the raster state's own cull mode applies again.
void GfxDeviceD3D11::SetForceCullMode(int32_t mode)
{
    if (mode == m_ForceCullMode)
        return;
    m_ForceCullMode = mode;
    m_RasterizerValid = false;
}

void GfxDeviceD3D11::SetWireframe(bool enable)
{
    if (enable == m_Wireframe)
        return;
    m_Wireframe = enable;
    m_RasterizerValid = false;
}

// Mirrored geometry reverses its winding, which swaps the stencil faces as well as the culled
// side. Both cached results are dropped for that reason.
void GfxDeviceD3D11::SetRasterFlag(bool oddNegativeScale)
{
    if (oddNegativeScale == m_WorldFlipsWinding)
        return;
    m_WorldFlipsWinding = oddNegativeScale;
    m_DepthStencilValid = false;
    m_RasterizerValid = false;
}

// The flag decides frontCounterClockwise in the rasterizer key. The depth-stencil key does not
// read it, so that object stays valid.
void GfxDeviceD3D11::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjection)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    SetMonoBlockProjection();
    m_RasterizerValid = false;
}

// There is no test for an unchanged bias, so each call costs a new lookup at the next draw. If the
// key comes out the same, the same object is found and nothing is bound again.
void GfxDeviceD3D11::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_RasterizerValid = false;
}

// Anything that feeds the key must clear m_DepthStencilValid when it changes, or the old object
// stays in use.
void GfxDeviceD3D11::ApplyDepthStencilState()
{
    // While the valid flag holds, the applied object is still right and only the stencil reference
    // can cause a new bind.
    d3d11::DepthStencilState* candidate = m_AppliedDepthStencil;
    if (!m_DepthStencilValid)
    {
        DepthStencilKey key;
        std::memset(static_cast<void*>(&key), 0, sizeof(key));
        if (m_CurrentStencil != nullptr)
            key.stencil = *m_CurrentStencil;
        if (m_CurrentDepth != nullptr)
            key.depth = *m_CurrentDepth;
        // Two reversals cancel out. A mirrored world with user backface mode on gives 0, and
        // either one alone gives 1.
        key.faceSwap = m_WorldFlipsWinding != (m_UserBackfaceMode != 0) ? 1 : 0;
        // The function is mirrored before the key is turned into bytes, so the cache holds the
        // function that is really used.
        if (GetGraphicsCaps().usesReversedZBuffer)
            key.depth.depthFunc = MirrorDepthFunction(key.depth.depthFunc);
        const std::string bytes = KeyBytes(key);
        auto found = m_DepthStencilObjects.find(bytes);
        if (found == m_DepthStencilObjects.end())
        {
            d3d11::DepthStencilDesc desc;
            // With no depth state set the depth test is off, whatever the zeroed key fields hold.
            desc.depthEnable = m_CurrentDepth != nullptr;
            desc.depthWriteMask = key.depth.depthWrite != 0 ? 1 : 0;
            desc.depthFunc = Comparison(key.depth.depthFunc);
            if (m_CurrentStencil != nullptr)
            {
                desc.stencilEnable = key.stencil.enabled != 0;
                desc.stencilReadMask = key.stencil.readMask;
                desc.stencilWriteMask = key.stencil.writeMask;
                // When winding is reversed, Direct3D sees the engine's back faces as front faces,
                // so each side gets the other's operations.
                FillFace(key.faceSwap ? key.stencil.back : key.stencil.front, desc.frontFace);
                FillFace(key.faceSwap ? key.stencil.front : key.stencil.back, desc.backFace);
            }
            d3d11::DepthStencilState* object = nullptr;
            if (GetD3D11Globals().device != nullptr)
                GetD3D11Globals().device->CreateDepthStencilState(&desc, &object);
            SetD3D11DebugName(object, "DepthStencilState-%d-%d", desc.depthWriteMask, desc.depthFunc);
            // The result is stored even when it is null, so a failed creation is not repeated at
            // each draw. Binding null selects Direct3D's default state.
            found = m_DepthStencilObjects.emplace(bytes, object).first;
        }
        candidate = found->second;
        m_DepthStencilValid = true;
    }
    if (candidate != m_AppliedDepthStencil || m_StencilRef != m_AppliedStencilRef)
    {
        if (GetD3D11Globals().context != nullptr)
            GetD3D11Globals().context->OMSetDepthStencilState(candidate, static_cast<uint32_t>(m_StencilRef));
        m_AppliedDepthStencil = candidate;
        m_AppliedStencilRef = m_StencilRef;
    }
}

// Does nothing until a raster state has been set. Each input of the key, the scissor flag
// included, takes effect only once m_RasterizerValid has been cleared.
void GfxDeviceD3D11::ApplyRasterizerState()
{
    if (m_CurrentRaster == nullptr || m_RasterizerValid)
        return;
    RasterizerKey key;
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    key.cullMode = m_ForceCullMode != -1 ? m_ForceCullMode : m_CurrentRaster->cullMode;
    // The sum is made in float and then cut toward zero: a bias of 3 with a global bias of 0.75
    // gives 3.75 and ends as 3.
    key.depthBias = static_cast<int32_t>(static_cast<float>(m_CurrentRaster->depthBias) + m_GlobalDepthBias);
    key.slopeBias = m_CurrentRaster->slopeScaledDepthBias + m_GlobalSlopeDepthBias;
    // With culling off there is no side to swap. Leaving the flag at 0 then avoids a second key
    // for the same object.
    key.faceSwap = key.cullMode != 0 && m_WorldFlipsWinding != (m_UserBackfaceMode != 0) ? 1 : 0;
    key.frontCounterClockwise = m_InvertProjection ? 1 : 0;
    key.wireframe = m_Wireframe ? 1 : 0;
    key.scissor = m_Scissor ? 1 : 0;
    // Reversed depth runs the other way, so a bias that pushed a surface back would pull it
    // forward unless both signs are flipped.
    if (GetGraphicsCaps().usesReversedZBuffer)
    {
        key.depthBias = -key.depthBias;
        key.slopeBias = -key.slopeBias;
    }
    const std::string bytes = KeyBytes(key);
    auto found = m_RasterizerObjects.find(bytes);
    if (found == m_RasterizerObjects.end())
    {
        d3d11::RasterizerDesc desc;
        desc.fillMode = key.wireframe ? d3d11::kFillWireframe : d3d11::kFillSolid;
        switch (key.cullMode)
        {
        case 0:
            desc.cullMode = d3d11::kCullNone;
            break;
        case 1:
            // Mode 1 culls front faces and mode 2 back faces. A face swap exchanges them and
            // leaves the front-face winding alone, as that belongs to the inverted projection.
            desc.cullMode = key.faceSwap ? d3d11::kCullBack : d3d11::kCullFront;
            break;
        case 2:
            desc.cullMode = key.faceSwap ? d3d11::kCullFront : d3d11::kCullBack;
            break;
        default:
            ORVEX_ERROR("Unsupported cull mode!");
            break;
        }
        desc.frontCounterClockwise = key.frontCounterClockwise != 0;
        desc.depthBias = key.depthBias;
        desc.slopeScaledDepthBias = key.slopeBias;
        // Zero means the bias is not clamped.
        desc.depthBiasClamp = 0.0f;
        desc.depthClipEnable = true;
        desc.scissorEnable = key.scissor != 0;
        desc.multisampleEnable = true;
        desc.antialiasedLineEnable = false;
        d3d11::RasterizerState* object = nullptr;
        if (GetD3D11Globals().device != nullptr)
            GetD3D11Globals().device->CreateRasterizerState(&desc, &object);
        SetD3D11DebugName(object, "RasterizerState-%d-%d", desc.frontCounterClockwise ? 1 : 0, desc.fillMode);
        found = m_RasterizerObjects.emplace(bytes, object).first;
    }
    m_RasterizerValid = true;
    if (found->second != m_AppliedRasterizer)
    {
        if (GetD3D11Globals().context != nullptr)
            GetD3D11Globals().context->RSSetState(found->second);
        m_AppliedRasterizer = found->second;
    }
}

// For use when the context's bindings may no longer match what this class recorded. The current
// engine states are kept, so the next draw rebuilds the bindings from them.
void GfxDeviceD3D11::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_DepthStencilValid = false;
    m_RasterizerValid = false;
    m_AppliedDepthStencil = nullptr;
    // References from 0 to 255 differ from -1, so the next draw sends the depth-stencil state
    // again even if the object found is null.
    m_AppliedStencilRef = -1;
    m_AppliedRasterizer = nullptr;
    for (bool& valid : m_BoundShadersValid)
        valid = false;
    m_ConstantBuffers.ForgetBindings();
    ForgetInputAssemblyD3D11();
}

// Stages are 1 vertex, 2 pixel, 3 geometry, 4 hull and 5 domain, the numbering GpuProgramD3D11
// uses. Slot 0 is unused. A stage without a program takes its fixed shader, and a null shader
// switches the stage off.
void GfxDeviceD3D11::BindShaders()
{
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    for (int32_t stage = 1; stage <= 5; ++stage)
    {
        d3d11::Unknown* shader = m_Programs[stage] != nullptr ? m_Programs[stage]->GetShader() : m_FixedShaders[stage];
        // Null is a legitimate bound shader, so a separate flag tells "null is bound" from "not
        // known".
        if (m_BoundShadersValid[stage] && shader == m_BoundShaders[stage])
            continue;
        m_BoundShaders[stage] = shader;
        m_BoundShadersValid[stage] = true;
        if (context == nullptr)
            continue;
        switch (stage)
        {
        case 1:
            context->VSSetShader(static_cast<d3d11::VertexShader*>(shader));
            break;
        case 2:
            context->PSSetShader(static_cast<d3d11::PixelShader*>(shader));
            break;
        case 3:
            context->GSSetShader(static_cast<d3d11::GeometryShader*>(shader));
            break;
        case 4:
            context->HSSetShader(static_cast<d3d11::HullShader*>(shader));
            break;
        default:
            context->DSSetShader(static_cast<d3d11::DomainShader*>(shader));
            break;
        }
    }
}

// Must run before each draw, because the setters above mostly record changes. The constant buffers
// come last, after the shaders are chosen and the built-in matrices written.
void GfxDeviceD3D11::BeforeDrawCall()
{
    ApplyDepthStencilState();
    ApplyRasterizerState();
    BindShaders();
    WriteBuiltinMatrices();
    m_ConstantBuffers.UpdateAndBind(m_InUse, GetConstantBufferEye(), false);
}

d3d11::SamplerState* GfxDeviceD3D11::GetSamplerStateD3D11(const SamplerKeyD3D11& key)
{
    SamplerKeyD3D11 zeroed;
    // Copying field by field into cleared memory keeps the caller's padding bytes out of the key.
    std::memset(&zeroed, 0, sizeof(zeroed));
    zeroed.mipBias = key.mipBias;
    zeroed.filterMode = key.filterMode;
    zeroed.wrapMode = key.wrapMode;
    zeroed.anisoLevel = key.anisoLevel;
    zeroed.flags = key.flags;
    const std::string bytes = KeyBytes(zeroed);
    auto found = m_SamplerObjects.find(bytes);
    if (found != m_SamplerObjects.end())
        return found->second;
    d3d11::SamplerDesc desc;
    // Bit 2 asks for a comparison sampler and bit 4 cancels it: flags of 2 compare, flags of 6 do
    // not. Comparison is tested first, so it wins over anisotropic filtering.
    const bool comparison = (key.flags & 2) != 0 && (key.flags & 4) == 0;
    if (comparison)
        desc.filter =
            key.filterMode == 0 ? d3d11::kFilterComparisonMinMagMipPoint : d3d11::kFilterComparisonMinMagLinearMipPoint;
    else if (key.anisoLevel >= 2 && GetGraphicsCaps().d3d11FeatureLevelClass >= 2)
        desc.filter = d3d11::kFilterAnisotropic;
    else
        desc.filter = key.filterMode == 0   ? d3d11::kFilterMinMagMipPoint
                      : key.filterMode == 1 ? d3d11::kFilterMinMagLinearMipPoint
                                            : d3d11::kFilterMinMagMipLinear;
    // Wrap mode 0 repeats and any other value clamps, on all three axes alike.
    const int32_t address = key.wrapMode == 0 ? d3d11::kAddressWrap : d3d11::kAddressClamp;
    desc.addressU = desc.addressV = desc.addressW = address;
    desc.mipLODBias = key.mipBias;
    desc.maxAnisotropy = key.anisoLevel;
    // Direct3D reads this only with a comparison filter, so setting it for each sampler is
    // harmless.
    desc.comparisonFunc =
        FeatureLevel() >= d3d11::kFeatureLevel10_0 ? d3d11::kComparisonGreater : d3d11::kComparisonLessEqual;
    // The whole float range, so the mip level is not limited by the sampler.
    desc.minLOD = -3.402823466e+38f;
    desc.maxLOD = 3.402823466e+38f;
    d3d11::SamplerState* object = nullptr;
    if (GetD3D11Globals().device != nullptr)
        GetD3D11Globals().device->CreateSamplerState(&desc, &object);
    SetD3D11DebugName(object, "SamplerState-%d-%d", key.filterMode, key.wrapMode);
    m_SamplerObjects.emplace(bytes, object);
    return object;
}

// Direct3D hands back the same object, with one more reference, when an identical description is
// created again. Each cache entry thus owns one reference and is released once, even if two
// entries hold the same pointer. The depth, stencil and raster description maps hold no Direct3D
// objects and are left as they are.
void GfxDeviceD3D11::ReleaseStateObjects()
{
    for (auto& entry : m_BlendStates)
    {
        if (entry.second.object != nullptr)
            entry.second.object->Release();
    }
    for (auto& entry : m_DepthStencilObjects)
    {
        if (entry.second != nullptr)
            entry.second->Release();
    }
    for (auto& entry : m_RasterizerObjects)
    {
        if (entry.second != nullptr)
            entry.second->Release();
    }
    for (auto& entry : m_SamplerObjects)
    {
        if (entry.second != nullptr)
            entry.second->Release();
    }
    m_BlendStates.clear();
    m_DepthStencilObjects.clear();
    m_RasterizerObjects.clear();
    m_SamplerObjects.clear();
}
