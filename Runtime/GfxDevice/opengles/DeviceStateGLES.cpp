/*
 * Translates render-state descriptions into cached records holding GL values, then moves the GL
 * context from the current record to the requested one. A Create call looks the description up by
 * its bytes and builds a record on first sight, so an Apply call can compare record pointers
 * before it compares fields. The Apply methods may swap the request for a derived record
 * (placeholder targets, no colour writes, global bias, forced culling) and store the result as
 * current, the basis of the next comparison. Clear uses the same path to open write masks first.
 * InitDeviceStateGLES must run before the rest: it creates the default records that Reset
 * installs.
 */
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

using namespace gles;

// Not an owner: InitDeviceStateGLES points it at the caller's object, and that object's destructor
// sets it back to null.
DeviceStateGLES* gDeviceStateGLES = nullptr;

namespace
{
// One error per table for the process (ResetOutOfTableLogGLES clears them).
enum OutOfTableKind
{
    // The values index s_OutOfTableLogged, so a new kind belongs before kOutOfTableCount, which
    // sizes that array.
    kOutOfTableBlendFactor,
    kOutOfTableBlendOperation,
    kOutOfTableCompare,
    kOutOfTableStencilOperation,
    // Has its own slot, so a logic operation's message doesn't silence the one for operations
    // beyond the table, or the reverse.
    kOutOfTableLogicOperation,
    kOutOfTableCount,
};
bool s_OutOfTableLogged[kOutOfTableCount] = {};

void OutOfTable(OutOfTableKind kind, const char* text)
{
    if (s_OutOfTableLogged[kind])
        return;
    s_OutOfTableLogged[kind] = true;
    ORVEX_ERROR("%s", text);
}

const GraphicsCaps& Caps()
{
    return GetGraphicsCaps();
}

// Gives equal descriptions the same record, which lets the Apply methods treat an equal pointer as
// "nothing to do". The records are allocated one by one and the map holds only pointers, so a
// record's address stays valid while the map grows.
template<class Desc, class State, class Map, class Build>
const State* FindOrCreate(Map& map, const Desc& desc, Build&& build)
{
    const Desc key = ZeroPadded(desc);
    auto found = map.find(key);
    if (found != map.end())
        return found->second;
    State* state = ORVEX_NEW(State, kMemGfxDevice);
    // Build runs once per distinct key and gets the padded key, not the caller's description.
    // Out-of-table values stay in the key: stencil functions 9 and 10 make two records even though
    // both translate to always.
    build(key, *state);
    map.emplace(key, state);
    return state;
}

template<class Map>
void FreeAll(Map& map)
{
    // The map owns its records through raw pointers, so clearing it alone would leak them.
    for (auto& entry : map)
        ORVEX_DELETE(entry.second, kMemGfxDevice);
    map.clear();
}

// Bit 8 is red, 4 green, 2 blue and 1 alpha: mask 9 writes red and alpha only, 15 writes all four.
void ColorMask(ApiGLES& api, uint8_t mask)
{
    api.gl.glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
}

void ColorMaskAt(ApiGLES& api, GLuint target, uint8_t mask)
{
    api.gl.glColorMaski(target, (mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
}

bool SameFactors(const BlendTargetGLES& a, const BlendTargetGLES& b)
{
    return a.srcColor == b.srcColor && a.dstColor == b.dstColor && a.srcAlpha == b.srcAlpha && a.dstAlpha == b.dstAlpha;
}

bool SameEquations(const BlendTargetGLES& a, const BlendTargetGLES& b)
{
    return a.colorEquation == b.colorEquation && a.alphaEquation == b.alphaEquation;
}

// The equations of one target (index -1: the shared call).
void ApplyEquations(ApiGLES& api, int32_t index, const BlendTargetGLES& target)
{
    const GraphicsCaps& caps = Caps();
    // An advanced equation covers colour and alpha together, so the single-equation call is used
    // and the colour equation decides. Without the capability no call is made, and the context
    // keeps the equation it had.
    if ((target.flags & 2) != 0)
    {
        if (!caps.hasBlendAdvanced)
            return;
        if (index < 0)
            api.gl.glBlendEquation(target.colorEquation);
        else
            api.gl.glBlendEquationi(static_cast<GLuint>(index), target.colorEquation);
        return;
    }
    if ((target.flags & 1) != 0 && !caps.hasBlendMinMax)
        return;
    if (index < 0)
        api.gl.glBlendEquationSeparate(target.colorEquation, target.alphaEquation);
    else
        api.gl.glBlendEquationSeparatei(static_cast<GLuint>(index), target.colorEquation, target.alphaEquation);
}
} // namespace

void ResetOutOfTableLogGLES()
{
    for (bool& logged : s_OutOfTableLogged)
        logged = false;
}

// The caller picks the fallback because it depends on the side: BuildBlendStateGLES passes GL_ONE
// for sources and GL_ZERO for destinations, so a target with only invalid factors simply replaces
// what is there.
GLenum TranslateBlendFactorGLES(uint8_t factor, GLenum fallback)
{
    const GLenum value = GetBlendFactorGL(factor);
    if (value != kInvalidEnum)
        return value;
    OutOfTable(kOutOfTableBlendFactor, "Blend factor outside its table; the default is used");
    return fallback;
}

// Logic operations (5 to 20) have no GL equation (the table's invalid
// marker): they blend as add, said once, rather than hand GL the marker;
// beyond 35 the table's default.
GLenum TranslateBlendOperationGLES(uint8_t operation)
{
    if (operation >= 5 && operation <= 20)
    {
        OutOfTable(kOutOfTableLogicOperation, "Blend logic operations have no OpenGL equation; add is used");
        return GL_FUNC_ADD;
    }
    // Operations 0 to 4 and 21 to 35 get here, the logic range having returned above.
    if (operation <= 35)
        return GetBlendOperationGL(operation);
    OutOfTable(kOutOfTableBlendOperation, "Blend operation outside its table; add is used");
    return GL_FUNC_ADD;
}

GLenum TranslateCompareFunctionGLES(uint8_t function)
{
    if (function < 9)
        return kCompareFunctions[function];
    OutOfTable(kOutOfTableCompare, "Compare function outside its table; always is used");
    return GL_ALWAYS;
}

GLenum TranslateStencilOperationGLES(uint8_t operation)
{
    if (operation < 8)
        return kStencilOperations[operation];
    OutOfTable(kOutOfTableStencilOperation, "Stencil operation outside its table; keep is used");
    return GL_KEEP;
}

void BuildBlendStateGLES(const BlendStateDesc& desc, BlendStateGLES& out)
{
    out.desc = desc;
    // A state with separate targets counts as blending whatever its factors are. ApplyBlendState
    // relies on this: its branch without blending sets one shared mask and has no per-target path.
    out.blending = (desc.flags & BlendStateDesc::kSeparateTargets) != 0;
    for (int32_t i = 0; i < 8; ++i)
    {
        const RenderTargetBlendDesc& in = desc.renderTargets[i];
        // Out-of-table operations become add in the description as well.
        const uint8_t colorOp = in.blendOp <= 35 ? in.blendOp : 0;
        const uint8_t alphaOp = in.blendOpAlpha <= 35 ? in.blendOpAlpha : 0;
        BlendTargetGLES& t = out.targets[i];
        t.srcColor = TranslateBlendFactorGLES(in.srcBlend, GL_ONE);
        t.dstColor = TranslateBlendFactorGLES(in.dstBlend, GL_ZERO);
        t.srcAlpha = TranslateBlendFactorGLES(in.srcBlendAlpha, GL_ONE);
        t.dstAlpha = TranslateBlendFactorGLES(in.dstBlendAlpha, GL_ZERO);
        t.colorEquation = TranslateBlendOperationGLES(in.blendOp);
        t.alphaEquation = TranslateBlendOperationGLES(in.blendOpAlpha);
        t.flags = 0;
        // The flags tell ApplyEquations which capability to check. Either half is enough: colour
        // operation 3 with alpha operation 0 sets flag 1, and colour operation 25 sets flag 2.
        if (colorOp == 3 || colorOp == 4 || alphaOp == 3 || alphaOp == 4)
            t.flags |= 1;
        if ((colorOp >= 21 && colorOp <= 35) || (alphaOp >= 21 && alphaOp <= 35))
            t.flags |= 2;
        // One, Zero, add yields the source unchanged, so blending can stay off. A single differing
        // value in one of the eight targets turns it on.
        if (t.srcColor != GL_ONE || t.dstColor != GL_ZERO || t.srcAlpha != GL_ONE || t.dstAlpha != GL_ZERO ||
            t.colorEquation != GL_FUNC_ADD || t.alphaEquation != GL_FUNC_ADD)
            out.blending = true;
    }
}

void BuildStencilStateGLES(const StencilStateDesc& desc, StencilStateGLES& out)
{
    out.desc = desc;
    const StencilFaceDesc* faces[2] = {&desc.front, &desc.back};
    for (int32_t f = 0; f < 2; ++f)
    {
        // Translation reads the caller's raw values, so an out-of-table value is reported here
        // before the copy is corrected below. The back face (f = 1) fills entries 4 to 7.
        out.values[f * 4 + 0] = TranslateCompareFunctionGLES(faces[f]->func);
        out.values[f * 4 + 1] = TranslateStencilOperationGLES(faces[f]->passOp);
        out.values[f * 4 + 2] = TranslateStencilOperationGLES(faces[f]->failOp);
        out.values[f * 4 + 3] = TranslateStencilOperationGLES(faces[f]->zFailOp);
    }
    // The API layer reads the description: keep it inside the tables.
    StencilFaceDesc* copies[2] = {&out.desc.front, &out.desc.back};
    for (StencilFaceDesc* face : copies)
    {
        if (face->func > 8)
            face->func = kGfxCompareAlways;
        if (face->passOp > 7)
            face->passOp = 0;
        if (face->failOp > 7)
            face->failOp = 0;
        if (face->zFailOp > 7)
            face->zFailOp = 0;
    }
}

DeviceStateGLES::~DeviceStateGLES()
{
    // Another instance may have been installed since, so the global is cleared only if it still
    // points here.
    if (gDeviceStateGLES == this)
        gDeviceStateGLES = nullptr;
    // Pointers handed out by the Create methods, the current and default ones among them, end with
    // these maps.
    FreeAll(m_Depth);
    FreeAll(m_Stencil);
    FreeAll(m_Blend);
    FreeAll(m_Raster);
}

const DepthStateGLES* DeviceStateGLES::CreateDepthState(const DepthStateDesc& desc)
{
    // The record's desc keeps the depth function as given; only `function` holds the translated
    // value, and that is what ApplyDepthState sends.
    return FindOrCreate<DepthStateDesc, DepthStateGLES>(m_Depth, desc, [](const DepthStateDesc& d, DepthStateGLES& s) {
        s.desc = d;
        s.function = TranslateCompareFunctionGLES(d.depthFunc);
    });
}

const StencilStateGLES* DeviceStateGLES::CreateStencilState(const StencilStateDesc& desc)
{
    return FindOrCreate<StencilStateDesc, StencilStateGLES>(
        m_Stencil, desc, [](const StencilStateDesc& d, StencilStateGLES& s) { BuildStencilStateGLES(d, s); });
}

const BlendStateGLES* DeviceStateGLES::CreateBlendState(const BlendStateDesc& desc)
{
    return FindOrCreate<BlendStateDesc, BlendStateGLES>(
        m_Blend, desc, [](const BlendStateDesc& d, BlendStateGLES& s) { BuildBlendStateGLES(d, s); });
}

const RasterStateGLES* DeviceStateGLES::CreateRasterState(const RasterStateDesc& desc)
{
    return FindOrCreate<RasterStateDesc, RasterStateGLES>(
        m_Raster, desc, [](const RasterStateDesc& d, RasterStateGLES& s) { s.desc = d; });
}

const BlendStateGLES* DeviceStateGLES::CreateNoColorWriteBlendState()
{
    BlendStateDesc desc;
    for (RenderTargetBlendDesc& target : desc.renderTargets)
    {
        if (zeroColorMaskWorkaround)
        {
            // Keeps the mask open and lets blending discard the source instead: a stored 0.4
            // becomes 0 * source + 1 * 0.4 = 0.4. These factors differ from One, Zero, so
            // BuildBlendStateGLES marks the state as blending.
            target.writeMask = 15;
            target.srcBlend = kGfxBlendZero;
            target.dstBlend = kGfxBlendOne;
            target.srcBlendAlpha = kGfxBlendZero;
            target.dstBlendAlpha = kGfxBlendOne;
        }
        else
        {
            target.writeMask = 0;
        }
    }
    return CreateBlendState(desc);
}

void DeviceStateGLES::ApplyBlendState(const BlendStateGLES* requested)
{
    if (requested == nullptr)
        return;
    const BlendStateGLES* state = requested;
    if (colorIsPlaceholder)
    {
        BlendStateDesc desc = requested->desc;
        for (RenderTargetBlendDesc& target : desc.renderTargets)
            target.writeMask = 0;
        // Repeating the request finds the same derived record, so the pointer comparison below
        // still catches it.
        state = CreateBlendState(desc);
    }
    else if (requested->desc.renderTargets[0].writeMask == 0)
    {
        // Target 0's mask makes the choice. Going through this method is what brings
        // zeroColorMaskWorkaround into effect.
        state = CreateNoColorWriteBlendState();
    }
    if (state == currentBlend)
        return;
    const BlendStateGLES* previous = currentBlend;
    currentBlend = state;
    const bool independent = (state->desc.flags & BlendStateDesc::kSeparateTargets) != 0;
    // Shared calls set every target while indexed calls set one, so after a switch between the two
    // the previous record no longer tells what each target holds, and everything is sent again. It
    // is also true when there is no previous record, which keeps the `previous->` tests below from
    // dereferencing null.
    const bool layoutChanged =
        previous == nullptr || independent != ((previous->desc.flags & BlendStateDesc::kSeparateTargets) != 0);
    const bool wasBlending = previous != nullptr && previous->blending;
    if (state->blending)
    {
        // A state without blending sends no factors or equations, so its record doesn't match what
        // GL holds. Going from blended A to opaque B to a min blend C with factors One, Zero, C's
        // factors equal B's, yet GL still has A's; they must be sent.
        const bool justEnabled = previous == nullptr || !wasBlending;
        if (justEnabled)
            api->Enable(kCapBlend);
        if (independent)
        {
            // Keeps the index within the eight target records: a count of 0 becomes 1, and 12
            // becomes 8.
            const int32_t count = activeTargetCount < 1 ? 1 : (activeTargetCount > 8 ? 8 : activeTargetCount);
            for (int32_t i = 0; i < count; ++i)
            {
                const BlendTargetGLES& t = state->targets[i];
                const uint8_t mask = state->desc.renderTargets[i].writeMask;
                if (layoutChanged || previous->desc.renderTargets[i].writeMask != mask)
                    ColorMaskAt(*api, static_cast<GLuint>(i), mask);
                if (layoutChanged || justEnabled || !SameFactors(previous->targets[i], t))
                    api->gl.glBlendFuncSeparatei(static_cast<GLuint>(i), t.srcColor, t.dstColor, t.srcAlpha,
                                                 t.dstAlpha);
                if (layoutChanged || justEnabled || !SameEquations(previous->targets[i], t))
                    ApplyEquations(*api, i, t);
            }
        }
        else
        {
            const BlendTargetGLES& t = state->targets[0];
            const uint8_t mask = state->desc.renderTargets[0].writeMask;
            if (layoutChanged || previous->desc.renderTargets[0].writeMask != mask)
                ColorMask(*api, mask);
            if (layoutChanged || justEnabled || !SameFactors(previous->targets[0], t))
                api->gl.glBlendFuncSeparate(t.srcColor, t.dstColor, t.srcAlpha, t.dstAlpha);
            if (layoutChanged || justEnabled || !SameEquations(previous->targets[0], t))
                ApplyEquations(*api, -1, t);
        }
    }
    else
    {
        // With no previous record the context's blend switch is unknown, so it is turned off
        // explicitly.
        if (previous == nullptr || wasBlending)
            api->Disable(kCapBlend);
        const uint8_t mask = state->desc.renderTargets[0].writeMask;
        if (layoutChanged || previous->desc.renderTargets[0].writeMask != mask)
            ColorMask(*api, mask);
    }
    // Set on each change of record, without comparing it to the previous one.
    if ((state->desc.flags & BlendStateDesc::kAlphaToCoverage) != 0)
        api->Enable(kCapSampleAlphaToCoverage);
    else
        api->Disable(kCapSampleAlphaToCoverage);
}

void DeviceStateGLES::ApplyDepthState(const DepthStateGLES* requested)
{
    if (requested == nullptr)
        return;
    // The default record has depth writes off, so a draw leaves a placeholder depth surface
    // unchanged.
    const DepthStateGLES* state = depthIsPlaceholder ? defaultDepth : requested;
    if (state == currentDepth)
        return;
    const DepthStateGLES* previous = currentDepth;
    currentDepth = state;
    if (previous == nullptr || previous->function != state->function)
        api->gl.glDepthFunc(state->function);
    if (previous == nullptr || previous->desc.depthWrite != state->desc.depthWrite)
        api->gl.glDepthMask(state->desc.depthWrite != 0 ? 1 : 0);
}

void DeviceStateGLES::ApplyStencilState(const StencilStateGLES* state, int32_t reference)
{
    // The reference isn't part of the record, so the same record with a new reference still has to
    // be sent.
    if (state == nullptr || (state == currentStencil && reference == stencilReference))
        return;
    currentStencil = state;
    stencilReference = reference;
    // Passes the record's own description, which BuildStencilStateGLES has brought inside the
    // tables, not the caller's.
    api->SetStencilState(&state->desc, reference);
}

void DeviceStateGLES::ApplyRasterState(const RasterStateGLES* requested)
{
    if (requested == nullptr)
        return;
    // Stored before bias and forced culling are mixed in, so that SetForceCullMode can start again
    // from the plain request.
    requestedRaster = requested;
    const RasterStateGLES* state = requested;
    if (globalDepthBias != 0.0f || globalSlopeBias != 0.0f)
    {
        RasterStateDesc desc = state->desc;
        // The sum is cut to an integer towards zero: a bias of 3 with a global 1.5 gives 4. Each
        // distinct sum becomes a record that lives until the destructor.
        desc.depthBias = static_cast<int32_t>(static_cast<float>(desc.depthBias) + globalDepthBias);
        desc.slopeScaledDepthBias += globalSlopeBias;
        state = CreateRasterState(desc);
    }
    // Works on the result of the bias step, so both overrides can apply together; -1 means no
    // forced mode.
    if (forcedCullMode != -1)
    {
        RasterStateDesc desc = state->desc;
        desc.cullMode = forcedCullMode;
        state = CreateRasterState(desc);
    }
    if (state == currentRaster)
        return;
    const RasterStateGLES* previous = currentRaster;
    currentRaster = state;
    if (previous == nullptr || previous->desc.cullMode != state->desc.cullMode)
        api->SetCullMode(state->desc.cullMode);
    if (previous == nullptr || previous->desc.depthBias != state->desc.depthBias ||
        previous->desc.slopeScaledDepthBias != state->desc.slopeScaledDepthBias)
    {
        // glPolygonOffset takes the slope factor first and the constant units second.
        api->gl.glPolygonOffset(state->desc.slopeScaledDepthBias, static_cast<GLfloat>(state->desc.depthBias));
        if (state->desc.depthBias != 0 || state->desc.slopeScaledDepthBias != 0.0f)
            api->Enable(kCapPolygonOffsetFill);
        else
            api->Disable(kCapPolygonOffsetFill);
    }
}

void DeviceStateGLES::ApplyFrontFace()
{
    // Clockwise when both switches agree, counter-clockwise when just one is set: each reverses
    // the winding, and the two together cancel out.
    api->gl.glFrontFace(flipFrontFace == userBackface ? GL_CW : GL_CCW);
}

void DeviceStateGLES::SetUserBackfaceMode(bool enable)
{
    if (userBackface == enable)
        return;
    userBackface = enable;
    ApplyFrontFace();
}

void DeviceStateGLES::SetFlipFrontFace(bool flip)
{
    if (flipFrontFace == flip)
        return;
    flipFrontFace = flip;
    ApplyFrontFace();
}

void DeviceStateGLES::SetForceCullMode(int32_t mode)
{
    forcedCullMode = mode;
    // Reapplies the request, not the current record, which may already contain the global bias and
    // the old forced mode; starting from that would add the bias twice. With a requested mode 2,
    // forcing 0 and then -1 leads back to 2.
    if (requestedRaster != nullptr)
        ApplyRasterState(requestedRaster);
}

void DeviceStateGLES::SetSRGBWrite(bool enable, bool targetIsBackBuffer, bool targetHasSRGB)
{
    // Stored ahead of the capability check and unaffected by the target, because GetSRGBWrite
    // reports what was asked for, not what is applied.
    srgbRequested = enable;
    const GLCaps& gl = Caps().gl;
    if (!gl.hasSRGBWriteControl)
        return;
    // An off-screen target without an sRGB format forces the switch off, while the back buffer
    // takes the request as it is. The result depends on the target passed in, so a change of
    // target shows only at the next call.
    bool effective = enable;
    if (!targetIsBackBuffer && !targetHasSRGB)
        effective = false;
    if (effective == srgbApplied)
        return;
    srgbApplied = effective;
    if (effective)
        api->Enable(kCapFramebufferSRGB);
    else
        api->Disable(kCapFramebufferSRGB);
}

bool DeviceStateGLES::GetSRGBWrite() const
{
    return Caps().gl.hasSRGBWriteControl && srgbRequested;
}

// GL clears obey the write masks, so each requested part first gets a record with its mask open.
// Those records stay current, and the next Apply call closes the masks again through its normal
// comparison. Parts the target lacks drop out: flags 7 with a placeholder colour and a depth
// surface without stencil clears depth only.
void DeviceStateGLES::Clear(uint32_t flags, const float color[4], float depth, int32_t stencil, bool hasDepthSurface,
                            bool depthHasStencil)
{
    GLbitfield mask = 0;
    if ((flags & 1) != 0 && !colorIsPlaceholder && currentBlend != nullptr)
    {
        BlendStateDesc desc = currentBlend->desc;
        // A full mask also keeps ApplyBlendState from switching to the no-colour-write record.
        for (RenderTargetBlendDesc& target : desc.renderTargets)
            target.writeMask = 15;
        const int32_t count = activeTargetCount;
        activeTargetCount = 1;
        ApplyBlendState(CreateBlendState(desc));
        activeTargetCount = count;
        mask |= GL_COLOR_BUFFER_BIT;
        if (Caps().gl.hasNVCoverageSample)
            mask |= 0x8000;
    }
    if ((flags & 2) != 0 && hasDepthSurface && !depthIsPlaceholder && currentDepth != nullptr)
    {
        if (currentDepth->desc.depthWrite == 0)
        {
            DepthStateDesc desc = currentDepth->desc;
            desc.depthWrite = 1;
            ApplyDepthState(CreateDepthState(desc));
        }
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & 4) != 0 && hasDepthSurface && depthHasStencil && currentStencil != nullptr)
    {
        if (currentStencil->desc.writeMask != 255)
        {
            StencilStateDesc desc = currentStencil->desc;
            desc.writeMask = 255;
            // Keeps the current reference, so only the write mask differs from the state before
            // the clear.
            ApplyStencilState(CreateStencilState(desc), stencilReference);
        }
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    api->Clear(mask, color, false, depth, stencil);
}

void DeviceStateGLES::BlendBarrier()
{
    const GLCaps& gl = Caps().gl;
    // Advanced blending without the coherent variant needs a barrier between overlapping draws;
    // with coherent support GL orders them itself. The entry point can be null, hence the last
    // test.
    if (Caps().hasBlendAdvanced && !gl.hasCoherentAdvancedBlend && api->gl.glBlendBarrierKHR != nullptr)
        api->gl.glBlendBarrierKHR();
}

void DeviceStateGLES::Reset()
{
    currentBlend = nullptr;
    currentDepth = nullptr;
    // Must be null before the call at the end: if the default were still current with reference 0,
    // ApplyStencilState would return early and send nothing.
    currentStencil = nullptr;
    currentRaster = nullptr;
    stencilReference = 0;
    flipFrontFace = false;
    srgbApplied = false;
    // The API layer's reset left GL at these values: install them as current
    // so that the next apply compares against what GL holds.
    currentDepth = defaultDepth;
    currentBlend = defaultBlend;
    currentRaster = defaultRaster;
    // These calls bypass the Apply methods, which would compare with the records just installed
    // and send nothing. The values have to agree with those records.
    api->gl.glDepthFunc(GL_ALWAYS);
    api->gl.glDepthMask(0);
    ColorMask(*api, 15);
    api->gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    api->gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    api->Disable(kCapBlend);
    api->SetCullMode(2);
    api->gl.glPolygonOffset(0.0f, 0.0f);
    api->Disable(kCapPolygonOffsetFill);
    ApplyStencilState(defaultStencil, 0);
}

void InitDeviceStateGLES(DeviceStateGLES& state)
{
    // The object must already have its API pointer, since Reset at the end calls through it.
    gDeviceStateGLES = &state;
    DepthStateDesc depth;
    // Mirrors Reset's glDepthMask(0), as cull mode 2 below mirrors its SetCullMode(2). Changing
    // one side alone would make later comparisons skip calls that are needed.
    depth.depthWrite = 0;
    depth.depthFunc = 0;
    state.defaultDepth = state.CreateDepthState(depth);
    state.defaultBlend = state.CreateBlendState(BlendStateDesc());
    StencilStateDesc stencil;
    stencil.front.func = kGfxCompareAlways;
    stencil.back.func = kGfxCompareAlways;
    state.defaultStencil = state.CreateStencilState(stencil);
    RasterStateDesc raster;
    raster.cullMode = 2;
    state.defaultRaster = state.CreateRasterState(raster);
    // Comes last because it installs the four default records created above.
    state.Reset();
}
