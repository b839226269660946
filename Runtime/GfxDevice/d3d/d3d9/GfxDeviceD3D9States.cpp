// Render states, the viewport and scissor, and the constant caches'
// upload: Direct3D 9 has no state objects, so each description becomes
// single render states, sent only when they differ from what the device is
// believed to hold.

#include <cstring>
#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Caps.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"

namespace
{
// Indexed by the portable blend factor number, whose order is not Direct3D's, so the entries have
// to stay in these positions. The pair 5 and 10, for example, gives source alpha and inverse
// source alpha, the usual transparency blend.
const uint32_t kBlendFactors[11] = {d3d9::kBlendZero,        d3d9::kBlendOne,          d3d9::kBlendDestColor,
                                    d3d9::kBlendSrcColor,    d3d9::kBlendInvDestColor, d3d9::kBlendSrcAlpha,
                                    d3d9::kBlendInvSrcColor, d3d9::kBlendDestAlpha,    d3d9::kBlendInvDestAlpha,
                                    d3d9::kBlendSrcAlphaSat, d3d9::kBlendInvSrcAlpha};
// Entries 0 and 8 both mean "always", so two different portable numbers can lead to the same
// device value.
const uint32_t kCompare[9] = {d3d9::kCmpAlways,   d3d9::kCmpNever,        d3d9::kCmpLess,
                              d3d9::kCmpEqual,    d3d9::kCmpLessEqual,    d3d9::kCmpGreater,
                              d3d9::kCmpNotEqual, d3d9::kCmpGreaterEqual, d3d9::kCmpAlways};
const uint32_t kStencilOps[8] = {d3d9::kStencilOpKeep,    d3d9::kStencilOpZero,    d3d9::kStencilOpReplace,
                                 d3d9::kStencilOpIncrSat, d3d9::kStencilOpDecrSat, d3d9::kStencilOpInvert,
                                 d3d9::kStencilOpIncr,    d3d9::kStencilOpDecr};

// A number past the table becomes One instead of reading beyond the array.
uint32_t BlendFactor(uint8_t factor)
{
    return factor < 11 ? kBlendFactors[factor] : d3d9::kBlendOne;
}
uint32_t Compare(uint8_t func)
{
    return func < 9 ? kCompare[func] : d3d9::kCmpAlways;
}
uint32_t StencilOp(uint8_t op)
{
    return op < 8 ? kStencilOps[op] : d3d9::kStencilOpKeep;
}
// The portable operations 0 to 4 run in the same order as Direct3D's, which start at 1: 0 becomes
// add (1), 2 becomes reverse subtract (3), 4 becomes max (5). Larger numbers fall back to add.
uint32_t BlendOp(uint8_t op)
{
    return op <= 4 ? op + 1u : d3d9::kBlendOpAdd;
}

// The description's raw bytes are the map key. The length is passed explicitly because the bytes
// may contain zeros, which would otherwise end the string. Equality is therefore bytewise: any
// padding counts, and 0.0f and -0.0f are different keys.
template<class Desc>
std::string KeyOf(const Desc& desc)
{
    return std::string(reinterpret_cast<const char*>(&desc), sizeof(desc));
}

// SetRenderState takes a 32-bit integer even for float states and expects the float's bit pattern,
// not its converted value: 1.0f has to go out as 0x3F800000, not as 1. The memcpy gets the bits
// without breaking the aliasing rules.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

// Does no comparison itself: callers check m_State first and record the new value after. Without a
// device the value is dropped, though callers still record it.
void GfxDeviceD3D9::SetRS(uint32_t state, uint32_t value)
{
    d3d9::Device* device = GetD3D9Globals().device;
    if (device != nullptr)
        device->SetRenderState(state, value);
}

// True when an odd number of the three flags (inverted projection, mirrored world, user backface
// mode) is set. With none set the inner comparison is true and the outer one false, so nothing
// flips; setting one flag flips the winding and setting a second flips it back.
bool GfxDeviceD3D9::WindingFlipped() const
{
    return m_InvertProjection == (m_State.worldMirrors == (m_UserBackfaceMode != 0));
}

// Mode 1 culls front faces and mode 2 back faces; anything else, including the unknown value -1,
// culls nothing. With normal winding mode 2 gives counter-clockwise and mode 1 clockwise; a
// flipped winding swaps them.
uint32_t GfxDeviceD3D9::CullValue(int32_t mode) const
{
    if (mode != 1 && mode != 2)
        return d3d9::kCullNone;
    const bool front = mode == 1;
    return front != WindingFlipped() ? d3d9::kCullCW : d3d9::kCullCCW;
}

// Works out the device value again from the mode in force and the current winding, so it has to
// run after a change to either.
void GfxDeviceD3D9::ApplyCull()
{
    const int32_t mode = m_ForceCullMode != -1 ? m_ForceCullMode : m_State.cullMode;
    const int32_t value = static_cast<int32_t>(CullValue(mode));
    // The comparison is on the device value, since different inputs can meet there: mode 1 with
    // flipped winding and mode 2 without both give counter-clockwise, and nothing needs sending.
    if (value == m_State.d3dCullMode)
        return;
    SetRS(d3d9::kRsCullMode, static_cast<uint32_t>(value));
    m_State.d3dCullMode = value;
    m_State.cullMode = mode;
}

// Sends both faces' stencil functions and operations from the copies in m_State, swapped when the
// winding is flipped, because Direct3D assigns the second set by counter-clockwise winding and not
// by front or back. Nothing is compared, so each call sends all eight states.
void GfxDeviceD3D9::ApplyStencilFaces()
{
    // Until SetStencilState has stored a description, the two arrays hold nothing to send.
    if (!m_State.haveStencilValues)
        return;
    const bool flip = WindingFlipped();
    const uint32_t* front = flip ? m_State.stencilBack : m_State.stencilFront;
    const uint32_t* back = flip ? m_State.stencilFront : m_State.stencilBack;
    // The arrays are laid out as function, pass, fail, depth fail, the order CreateStencilState
    // fills them in; that is why index 1 is sent last here.
    SetRS(d3d9::kRsStencilFunc, front[0]);
    SetRS(d3d9::kRsStencilFail, front[2]);
    SetRS(d3d9::kRsStencilZFail, front[3]);
    SetRS(d3d9::kRsStencilPass, front[1]);
    SetRS(d3d9::kRsCcwStencilFunc, back[0]);
    SetRS(d3d9::kRsCcwStencilFail, back[2]);
    SetRS(d3d9::kRsCcwStencilZFail, back[3]);
    SetRS(d3d9::kRsCcwStencilPass, back[1]);
}

// Makes the cache forget what the device holds, so that the next setters send their values again.
// The integer entries become -1, which none of the translated values equals.
void GfxDeviceD3D9::InvalidateState()
{
    GfxDevice::InvalidateState();
    D3D9RenderStateCache& s = m_State;
    s.depthFunc = s.depthWrite = -1;
    s.blendEnable = s.srcBlend = s.dstBlend = s.srcBlendAlpha = s.dstBlendAlpha = s.blendOp = s.blendOpAlpha = -1;
    s.colorWriteMask = s.alphaToCoverage = -1;
    s.cullMode = s.d3dCullMode = -1;
    s.scissorEnabled = -1;
    s.srgbWriteApplied = -1;
    // A bias of -1 is an ordinary value, so the two floats use -1000 as their mark for "unknown".
    s.slopeBias = s.depthBias = -1000.0f;
    s.stencilRef = -1;
    for (TextureID& bound : m_BoundTextures)
        bound = -1;
    m_VertexConstants.Invalidate();
    m_PixelConstants.Invalidate();
    // Clearing the cached values alone would not be enough: the blend, depth and stencil setters
    // return early when handed the object they already hold, before they look at any cached value.
    m_CurrentBlend = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        m_Programs[stage] = nullptr;
        m_Layouts[stage] = nullptr;
    }
    m_ShaderKnown[0] = m_ShaderKnown[1] = false;
    RecordBuiltinMatrices();
    // A lost device gets neither shaders nor culling here. Otherwise ApplyCull runs with a cull
    // mode of -1, so unless a mode is forced it turns culling off until a raster state is set.
    if (!m_DeviceLost)
    {
        BindShaders(nullptr, nullptr);
        ApplyCull();
    }
}

// The base call has to come first: this body does not set m_InvertProjection itself, and both
// Apply calls read it through WindingFlipped.
void GfxDeviceD3D9::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjection)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    ApplyCull();
    ApplyStencilFaces();
}

// A mirrored world matrix reverses the winding of triangles on screen, so both culling and the two
// stencil faces have to be worked out again.
void GfxDeviceD3D9::SetRasterFlag(bool oddNegativeScale)
{
    if (oddNegativeScale == m_State.worldMirrors)
        return;
    m_State.worldMirrors = oddNegativeScale;
    ApplyCull();
    ApplyStencilFaces();
}

void GfxDeviceD3D9::SetUserBackfaceMode(bool enable)
{
    const uint8_t mode = enable ? 1 : 0;
    if (mode == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = mode;
    ApplyCull();
}

// -1 means that nothing is forced. Any other value wins over the raster state's mode in ApplyCull
// and SetRasterState, and one outside 1 and 2, such as 0, turns culling off.
void GfxDeviceD3D9::SetForceCullMode(int32_t mode)
{
    if (mode == m_ForceCullMode)
        return;
    m_ForceCullMode = mode;
    ApplyCull();
}

// try_emplace returns the existing entry for an equal description, so equal descriptions share one
// address and SetBlendState can compare pointers. The handle points at the map's own element: the
// caller does not own it, and it lasts only as long as that element.
DeviceBlendState* GfxDeviceD3D9::CreateBlendState(const BlendStateDesc& desc)
{
    D3D9BlendState& state = m_BlendStates.try_emplace(KeyOf(desc), D3D9BlendState{desc}).first->second;
    return reinterpret_cast<DeviceBlendState*>(&state);
}

// The compare function is translated here, once, so that SetDepthState can send it as it is.
DeviceDepthState* GfxDeviceD3D9::CreateDepthState(const DepthStateDesc& desc)
{
    D3D9DepthState& state =
        m_DepthStates.try_emplace(KeyOf(desc), D3D9DepthState{desc, Compare(desc.depthFunc)}).first->second;
    return reinterpret_cast<DeviceDepthState*>(&state);
}

// Both faces are translated at creation, in the order function, pass, fail, depth fail that
// ApplyStencilFaces indexes.
DeviceStencilState* GfxDeviceD3D9::CreateStencilState(const StencilStateDesc& desc)
{
    const D3D9StencilState made = {desc,
                                   {Compare(desc.front.func), StencilOp(desc.front.passOp),
                                    StencilOp(desc.front.failOp), StencilOp(desc.front.zFailOp)},
                                   {Compare(desc.back.func), StencilOp(desc.back.passOp), StencilOp(desc.back.failOp),
                                    StencilOp(desc.back.zFailOp)}};
    D3D9StencilState& state = m_StencilStates.try_emplace(KeyOf(desc), made).first->second;
    return reinterpret_cast<DeviceStencilState*>(&state);
}

// The cull mode is kept untranslated because its device value depends on the winding when the
// state is set.
DeviceRasterState* GfxDeviceD3D9::CreateRasterState(const RasterStateDesc& desc)
{
    D3D9RasterState& state = m_RasterStates.try_emplace(KeyOf(desc), D3D9RasterState{desc}).first->second;
    return reinterpret_cast<DeviceRasterState*>(&state);
}

// Applies the description of render target 0 only; the other targets' entries are not read.
void GfxDeviceD3D9::SetBlendState(const DeviceBlendState* object)
{
    const D3D9BlendState* state = reinterpret_cast<const D3D9BlendState*>(object);
    if (state == m_CurrentBlend)
        return;
    m_CurrentBlend = state;
    // Null only forgets the current object. The device keeps its blend states, and the next object
    // gets past the pointer test.
    if (state == nullptr)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const D3D9CapsExtra& extra = GetD3D9CapsExtra();
    D3D9RenderStateCache& s = m_State;
    const RenderTargetBlendDesc& target = state->desc.renderTargets[0];
    // A target without colour output writes no colour.
    const RenderSurfaceBase* first = m_BoundColorCount > 0 ? m_BoundColors[0] : nullptr;
    const bool noColor = first != nullptr && first->backBuffer == 0 && (first->flags & 0x40) != 0;
    // The portable mask has its channels in the reverse bit order of Direct3D's, where red is 1
    // and alpha is 8. A mask of 0xE (all but alpha) has bits 8, 4 and 2, which become 1, 2 and 4,
    // so 7 is sent.
    const int32_t mask = noColor ? 0
                                 : ((target.writeMask & 8) ? 1 : 0) | ((target.writeMask & 4) ? 2 : 0) |
                                       ((target.writeMask & 2) ? 4 : 0) | ((target.writeMask & 1) ? 8 : 0);
    if (mask != s.colorWriteMask)
    {
        SetRS(d3d9::kRsColorWriteEnable, static_cast<uint32_t>(mask));
        // Targets 1 to 3 have write masks of their own only on devices with this capability; they
        // get the same mask as target 0.
        if ((GetD3D9Globals().caps.primitiveMiscCaps & d3d9::kPrimitiveMiscIndependentWriteMasks) != 0)
        {
            SetRS(d3d9::kRsColorWriteEnable1, static_cast<uint32_t>(mask));
            SetRS(d3d9::kRsColorWriteEnable2, static_cast<uint32_t>(mask));
            SetRS(d3d9::kRsColorWriteEnable3, static_cast<uint32_t>(mask));
        }
        s.colorWriteMask = mask;
    }
    const int32_t src = static_cast<int32_t>(BlendFactor(target.srcBlend));
    const int32_t dst = static_cast<int32_t>(BlendFactor(target.dstBlend));
    const int32_t srcAlpha = static_cast<int32_t>(BlendFactor(target.srcBlendAlpha));
    const int32_t dstAlpha = static_cast<int32_t>(BlendFactor(target.dstBlendAlpha));
    const int32_t op = static_cast<int32_t>(BlendOp(target.blendOp));
    const int32_t opAlpha = static_cast<int32_t>(BlendOp(target.blendOpAlpha));
    // Tells whether the device can do an operation. One it lacks is neither sent nor recorded, so
    // the device keeps the earlier operation and the cache still matches it.
    auto allowed = [&caps](int32_t value)
    {
        if (value == d3d9::kBlendOpSubtract || value == d3d9::kBlendOpRevSubtract)
            return caps.hasBlendSubtract;
        if (value == d3d9::kBlendOpMin || value == d3d9::kBlendOpMax)
            return caps.hasBlendMinMax;
        return true;
    };
    const int32_t one = d3d9::kBlendOne;
    const int32_t zero = d3d9::kBlendZero;
    const int32_t add = d3d9::kBlendOpAdd;
    // One times source plus zero times destination is a plain overwrite, so blending is switched
    // off. The factors are left alone, on the device and in the cache, and can still match when
    // blending comes back.
    if (src == one && dst == zero && srcAlpha == one && dstAlpha == zero && op == add && opAlpha == add)
    {
        if (s.blendEnable != 0)
        {
            SetRS(d3d9::kRsAlphaBlendEnable, 0);
            s.blendEnable = 0;
        }
    }
    else
    {
        if (src != s.srcBlend || dst != s.dstBlend)
        {
            SetRS(d3d9::kRsSrcBlend, static_cast<uint32_t>(src));
            SetRS(d3d9::kRsDestBlend, static_cast<uint32_t>(dst));
            s.srcBlend = src;
            s.dstBlend = dst;
        }
        if (op != s.blendOp && allowed(op))
        {
            SetRS(d3d9::kRsBlendOp, static_cast<uint32_t>(op));
            s.blendOp = op;
        }
        if (caps.hasSeparateAlphaBlend &&
            (srcAlpha != s.srcBlendAlpha || dstAlpha != s.dstBlendAlpha || opAlpha != s.blendOpAlpha))
        {
            const bool separate = srcAlpha != src || dstAlpha != dst || opAlpha != op;
            SetRS(d3d9::kRsSeparateAlphaBlendEnable, separate ? 1 : 0);
            SetRS(d3d9::kRsSrcBlendAlpha, static_cast<uint32_t>(srcAlpha));
            SetRS(d3d9::kRsDestBlendAlpha, static_cast<uint32_t>(dstAlpha));
            s.srcBlendAlpha = srcAlpha;
            s.dstBlendAlpha = dstAlpha;
            if (allowed(opAlpha))
            {
                SetRS(d3d9::kRsBlendOpAlpha, static_cast<uint32_t>(opAlpha));
                s.blendOpAlpha = opAlpha;
            }
        }
        if (s.blendEnable != 1)
        {
            SetRS(d3d9::kRsAlphaBlendEnable, 1);
            s.blendEnable = 1;
        }
    }
    const bool coverage = (state->desc.flags & BlendStateDesc::kAlphaToCoverage) != 0;
    // Direct3D 9 has no render state for alpha to coverage; drivers take it as a special code
    // written into an unrelated state. One way needs the alpha test on and the ATOC code in the
    // tessellation state, the other writes A2M1 to the point size for on and A2M0 for off.
    if (coverage && s.alphaToCoverage != 1)
    {
        if (extra.alphaToCoverageByFormat)
        {
            SetRS(d3d9::kRsAlphaTestEnable, 1);
            SetRS(d3d9::kRsAdaptiveTessY, d3d9::kFmtATOC);
        }
        else if (extra.alphaToCoverageByPointSize)
            SetRS(d3d9::kRsPointSize, d3d9::FourCC('A', '2', 'M', '1'));
        s.alphaToCoverage = 1;
    }
    else if (!coverage && s.alphaToCoverage != 0)
    {
        if (extra.alphaToCoverageByFormat)
        {
            SetRS(d3d9::kRsAlphaTestEnable, 0);
            SetRS(d3d9::kRsAdaptiveTessY, 0);
        }
        else if (extra.alphaToCoverageByPointSize)
            SetRS(d3d9::kRsPointSize, d3d9::FourCC('A', '2', 'M', '0'));
        s.alphaToCoverage = 0;
    }
}

// Has no early return for an object already set, because the result also depends on the forced
// cull mode and the global biases, which can change while the object stays the same. The computed
// values are compared instead.
void GfxDeviceD3D9::SetRasterState(const DeviceRasterState* object)
{
    const D3D9RasterState* state = reinterpret_cast<const D3D9RasterState*>(object);
    m_CurrentRaster = state;
    if (state == nullptr)
        return;
    const int32_t mode = m_ForceCullMode != -1 ? m_ForceCullMode : state->desc.cullMode;
    const int32_t value = static_cast<int32_t>(CullValue(mode));
    if (value != m_State.d3dCullMode)
    {
        SetRS(d3d9::kRsCullMode, static_cast<uint32_t>(value));
        m_State.d3dCullMode = value;
    }
    m_State.cullMode = state->desc.cullMode;
    const float slope = state->desc.slopeScaledDepthBias + m_GlobalSlopeDepthBias;
    const float bias = static_cast<float>(state->desc.depthBias) + m_GlobalDepthBias;
    // One changed bias is enough to send both again.
    if (slope == m_State.slopeBias && bias == m_State.depthBias)
        return;
    m_State.slopeBias = slope;
    m_State.depthBias = bias;
    const uint32_t rasterCaps = GetD3D9Globals().caps.rasterCaps;
    // Only the value sent is scaled; the cache keeps the unscaled sum. A total bias of 2 goes out
    // as the bits of 2.88e-6.
    if ((rasterCaps & d3d9::kRasterDepthBias) != 0)
        SetRS(d3d9::kRsDepthBias, FloatBits(static_cast<float>(static_cast<double>(bias) * 1.44e-6)));
    if ((rasterCaps & d3d9::kRasterSlopeScaleDepthBias) != 0)
        SetRS(d3d9::kRsSlopeScaleDepthBias, FloatBits(slope));
}

void GfxDeviceD3D9::SetDepthState(const DeviceDepthState* object)
{
    const D3D9DepthState* state = reinterpret_cast<const D3D9DepthState*>(object);
    if (state == m_CurrentDepth)
        return;
    m_CurrentDepth = state;
    if (state == nullptr)
        return;
    // The cache holds the portable number, not the translated one, so it must be compared with the
    // description and not with state->func.
    if (state->desc.depthFunc != m_State.depthFunc)
    {
        SetRS(d3d9::kRsZFunc, state->func);
        m_State.depthFunc = state->desc.depthFunc;
    }
    if (state->desc.depthWrite != m_State.depthWrite)
    {
        SetRS(d3d9::kRsZWriteEnable, state->desc.depthWrite);
        m_State.depthWrite = state->desc.depthWrite;
    }
}

void GfxDeviceD3D9::SetStencilState(const DeviceStencilState* object, int32_t reference)
{
    const D3D9StencilState* state = reinterpret_cast<const D3D9StencilState*>(object);
    // The reference value is not part of the object, so the same object with another reference has
    // to be sent again.
    if (state == m_CurrentStencil && reference == m_State.stencilRef)
        return;
    m_CurrentStencil = state;
    if (state == nullptr)
        return;
    SetRS(d3d9::kRsStencilEnable, state->desc.enabled);
    // Two-sided mode is on even when both faces are alike; without it the device would ignore the
    // counter-clockwise set.
    SetRS(d3d9::kRsTwoSidedStencilMode, 1);
    SetRS(d3d9::kRsStencilMask, state->desc.readMask);
    SetRS(d3d9::kRsStencilWriteMask, state->desc.writeMask);
    SetRS(d3d9::kRsStencilRef, static_cast<uint32_t>(reference));
    // The copies let ApplyStencilFaces send the faces again when the winding changes later. They
    // and the flag have to be in place before it is called below.
    std::memcpy(m_State.stencilFront, state->front, sizeof(state->front));
    std::memcpy(m_State.stencilBack, state->back, sizeof(state->back));
    m_State.haveStencilValues = true;
    ApplyStencilFaces();
    m_State.stencilRef = reference;
}

// The request is stored apart from what is applied: on a linear render target a request for true
// still sends 0, and the request itself is not lost.
void GfxDeviceD3D9::SetSRGBWrite(bool enable)
{
    m_State.srgbWriteRequested = enable;
    const int32_t applied = enable && !m_State.linearRenderTarget ? 1 : 0;
    if (applied == m_State.srgbWriteApplied)
        return;
    SetRS(d3d9::kRsSrgbWriteEnable, static_cast<uint32_t>(applied));
    m_State.srgbWriteApplied = applied;
}

void GfxDeviceD3D9::SetWireframe(bool enable)
{
    SetRS(d3d9::kRsFillMode, enable ? d3d9::kFillWireframe : d3d9::kFillSolid);
    m_State.wireframe = enable;
}

// Direct3D counts rows from the top. On a back buffer 600 high, a rectangle at y 0 with height 200
// moves to 600 - 0 - 200 = 400; x and both sizes stay as they are.
Rectf GfxDeviceD3D9::FlipToBackBuffer(const Rectf& rect) const
{
    // Rows count from the bottom on the back buffer only.
    const RenderSurfaceBase* first = m_BoundColorCount > 0 ? m_BoundColors[0] : nullptr;
    if (first == nullptr || first->backBuffer == 0)
        return rect;
    const float height = static_cast<float>(first->height);
    return Rectf(rect.x, height - rect.y - rect.height, rect.width, rect.height);
}

// The rectangle is remembered unflipped and even without a device. Its values must not be
// negative, since they are converted to unsigned integers.
void GfxDeviceD3D9::SetViewport(const Rectf& rect)
{
    m_State.viewport = rect;
    d3d9::Device* device = GetD3D9Globals().device;
    if (device == nullptr)
        return;
    const Rectf flipped = FlipToBackBuffer(rect);
    const d3d9::Viewport viewport = {static_cast<uint32_t>(flipped.x),
                                     static_cast<uint32_t>(flipped.y),
                                     static_cast<uint32_t>(flipped.width),
                                     static_cast<uint32_t>(flipped.height),
                                     0.0f,
                                     1.0f};
    device->SetViewport(&viewport);
    // The half-pixel offset the shaders apply, set around the cache.
    const float offset[4] = {-1.0f / rect.width, 1.0f / rect.height, 0.0f, 0.0f};
    // Clip space is 2 wide, so half a pixel is 1 / width: for 800 by 600 the offset is -0.00125
    // and about 0.00167. It goes straight to register 255, so BeforeDrawCall has no part in
    // sending it.
    device->SetVertexShaderConstantF(255, offset, 1);
}

void GfxDeviceD3D9::SetScissorRect(const Rectf& rect)
{
    const bool scissorCap = (GetD3D9Globals().caps.rasterCaps & d3d9::kRasterScissorTest) != 0;
    // The test counts as enabled even on a device without the capability, so this function and
    // DisableScissor stay in step.
    if (m_State.scissorEnabled != 1)
    {
        if (scissorCap)
            SetRS(d3d9::kRsScissorTestEnable, 1);
        m_State.scissorEnabled = 1;
    }
    m_State.scissor = rect;
    d3d9::Device* device = GetD3D9Globals().device;
    if (device == nullptr)
        return;
    const Rectf flipped = FlipToBackBuffer(rect);
    // Direct3D wants the right and bottom edges, not sizes. They are added as floats before being
    // cut to integers: x 10.5 with width 20.5 ends at 31, where adding the cut values would give
    // 30.
    const d3d9::Rect native = {static_cast<int32_t>(flipped.x), static_cast<int32_t>(flipped.y),
                               static_cast<int32_t>(flipped.x + flipped.width),
                               static_cast<int32_t>(flipped.y + flipped.height)};
    device->SetScissorRect(&native);
}

// Only the test is switched off; the rectangle stays in m_State and on the device.
void GfxDeviceD3D9::DisableScissor()
{
    if (m_State.scissorEnabled != 1)
        return;
    if ((GetD3D9Globals().caps.rasterCaps & d3d9::kRasterScissorTest) != 0)
        SetRS(d3d9::kRsScissorTestEnable, 0);
    m_State.scissorEnabled = 0;
}

// Sends the constants gathered since the last flush. WriteBuiltinMatrices goes first so that
// whatever it puts into the caches reaches this draw. Only float registers pass through here;
// integer and boolean ones were sent when they were written.
void GfxDeviceD3D9::BeforeDrawCall()
{
    d3d9::Device* device = GetD3D9Globals().device;
    if (device == nullptr)
        return;
    WriteBuiltinMatrices();
    m_VertexConstants.Flush([device](uint32_t first, const float* values, uint32_t count)
                            { device->SetVertexShaderConstantF(first, values, count); });
    m_PixelConstants.Flush([device](uint32_t first, const float* values, uint32_t count)
                           { device->SetPixelShaderConstantF(first, values, count); });
}
