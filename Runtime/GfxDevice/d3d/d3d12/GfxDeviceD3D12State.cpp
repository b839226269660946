// Render state, resource bindings and render targets of the Direct3D 12
// device: the state operations write the state block; the commit of the
// render pass records what differs from the list's record.

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12ComputeBuffers.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineDesc.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Textures.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"

using namespace d3d12backend;

namespace
{
// The downcast is unchecked: every surface that reaches it must really be a D3D12RenderSurface. A
// null pointer stays null.
const D3D12RenderSurface* Surface(const RenderSurfaceBase* surface)
{
    return static_cast<const D3D12RenderSurface*>(surface);
}

// Null stands for two cases alike, no surface bound and a surface whose resource is missing.
// Callers treat both as nothing to bind.
d3d12::Resource* ResourceOf(const RenderSurfaceBase* surface)
{
    return surface != nullptr ? Surface(surface)->resource : nullptr;
}

// The view description of a colour surface at the set's mip level and face
// or slice (-1 every slice): its stored format (the linear one without sRGB
// writes) completed per dimension.
d3d12::RenderTargetViewDesc ColorViewDesc(const D3D12RenderSurface& surface, const D3D12RenderTargetSet& set,
                                          bool srgbWrite)
{
    d3d12::RenderTargetViewDesc desc;
    // The dimension-specific parts share storage and the switch fills in just some fields, so the
    // rest must start at zero.
    std::memset(&desc, 0, sizeof desc);
    // The sRGB format needs both the pass flag and a surface that allows it. Either one missing
    // selects the linear format.
    desc.format = srgbWrite && surface.srgbWrite ? surface.format : surface.linearFormat;
    desc.viewDimension = surface.viewDimension;
    // Without device support for rendering to mip levels, or with a negative level, the view falls
    // back to mip 0.
    const uint32_t mip =
        GetGraphicsCaps().supportsMipLevelRendering && set.mipLevel > 0 ? static_cast<uint32_t>(set.mipLevel) : 0u;
    // A cube has faces 0 to 5, so a face of 7 on a surface of dimension 4 becomes 5. A face of -1
    // passes through and keeps its meaning of every slice.
    const int32_t slice = surface.dimension == 4 && set.face > 5 ? 5 : set.face;
    switch (surface.viewDimension)
    {
        case 4: // TEXTURE2D
            desc.texture2D.mipSlice = mip;
            break;
        case 5: // TEXTURE2DARRAY
            desc.texture2DArray.mipSlice = mip;
            // One slice gives a view of size 1 starting there: slice 3 gives first 3, size 1. A
            // negative slice leaves the first at 0 and asks for 0xFFFFFFFF slices, which Direct3D
            // reads as all that remain.
            if (slice >= 0)
            {
                desc.texture2DArray.firstArraySlice = static_cast<uint32_t>(slice);
                desc.texture2DArray.arraySize = 1;
            }
            else
                desc.texture2DArray.arraySize = 0xFFFFFFFFu;
            break;
        case 7: // TEXTURE2DMSARRAY: first slice, slice count
            // A multisampled array view has no mip field, so in the shared storage its first slice
            // lies where mipSlice does and its count where firstArraySlice does. Slice 3 is
            // therefore written as 3 and 1.
            if (slice >= 0)
            {
                desc.texture2DArray.mipSlice = static_cast<uint32_t>(slice);
                desc.texture2DArray.firstArraySlice = 1;
            }
            break;
        case 8: // TEXTURE3D
            desc.texture3D.mipSlice = mip;
            // Depth slices of a volume are selected like array slices, through the W range: one
            // slice, or 0xFFFFFFFF for the whole depth of the mip.
            if (slice >= 0)
            {
                desc.texture3D.firstWSlice = static_cast<uint32_t>(slice);
                desc.texture3D.wSize = 1;
            }
            else
                desc.texture3D.wSize = 0xFFFFFFFFu;
            break;
        default:
            break;
    }
    return desc;
}

// Counts the leading colour surfaces that have a resource and stops at the first gap: with slots
// 0, 1 and 3 backed and slot 2 empty the result is 2. SetTargets, FillPipelineFormats and Clear
// all use this count, so views, pipeline formats and clears cover the same slots.
int32_t BackedColorCount(const D3D12RenderTargetSet& set)
{
    int32_t count = 0;
    while (count < set.colorCount && count < 8 && ResourceOf(set.color[count]) != nullptr)
        ++count;
    return count;
}
} // namespace

// --- Null views ---------------------------------------------------------------

d3d12::CpuDescriptorHandle GfxDeviceD3D12Base::NullTextureView() const
{
    // With no device object the handle is zero instead of a descriptor. The other null views and
    // the default sampler below follow the same rule.
    const GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->GetNullDescriptors().texture.handle : d3d12::CpuDescriptorHandle{0};
}

d3d12::CpuDescriptorHandle GfxDeviceD3D12Base::NullBufferView() const
{
    const GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->GetNullDescriptors().buffer.handle : d3d12::CpuDescriptorHandle{0};
}

d3d12::CpuDescriptorHandle GfxDeviceD3D12Base::NullRandomWriteView() const
{
    const GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->GetNullDescriptors().unorderedAccess.handle : d3d12::CpuDescriptorHandle{0};
}

d3d12::CpuDescriptorHandle GfxDeviceD3D12Base::NullConstantBufferView() const
{
    const GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->GetNullDescriptors().constantBuffer.handle : d3d12::CpuDescriptorHandle{0};
}

d3d12::CpuDescriptorHandle GfxDeviceD3D12Base::DefaultSampler() const
{
    const GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->GetDefaultSampler() : d3d12::CpuDescriptorHandle{0};
}

// --- State operations ---------------------------------------------------------

void GfxDeviceD3D12Base::ResetStageBindings(int32_t stage)
{
    // Both handles are the same for every slot, so they are fetched once, outside the loop.
    const d3d12::CpuDescriptorHandle nullView = NullTextureView();
    const d3d12::CpuDescriptorHandle sampler = DefaultSampler();
    for (int32_t slot = 0; slot < kD3D12SlotCount; ++slot)
    {
        // An id of -1 marks a slot without a texture. The slot still gets a real null view, so
        // that a descriptor can be taken from it whatever the shader reads.
        m_State.textures[stage][slot] = {-1, nullView, nullptr};
        m_State.samplers[stage][slot] = {-1, sampler};
        m_State.buffers[stage][slot] = 0;
    }
}

void GfxDeviceD3D12Base::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    m_BuiltinValues.matrices[kBuiltinMatrixView].SetIdentity();
    m_BuiltinValues.matrices[kBuiltinMatrixInverseView].SetIdentity();
    m_BuiltinValues.matrices[kBuiltinMatrixViewProjection].SetIdentity();
    // World, view, projection and their products have all just become identity and agree with each
    // other, so no product is left to recompute.
    m_MatrixDirtyBits = 0;
    // The bound targets outlive the invalidation: they are copied here and put back after
    // ResetRenderPassState has run on the wanted pass.
    const D3D12RenderTargetSet targets = m_State.wanted.targets;
    for (int32_t stage = 0; stage < kD3D12StageCount; ++stage)
    {
        m_State.programs[stage] = nullptr;
        m_State.counts[stage] = {0, 0, 0, 0, 0};
        ResetStageBindings(stage);
        for (ConstantBufferD3D11*& buffer : m_State.constantBuffers[stage])
            buffer = nullptr;
    }
    for (GpuProgram*& program : m_Programs)
        program = nullptr;
    for (const GpuProgramParamLayout*& layout : m_Layouts)
        layout = nullptr;
    for (uint32_t& mask : m_BuiltinMasks)
        mask = 0;
    std::memset(m_State.viewport, 0, sizeof m_State.viewport);
    std::memset(m_State.scissor, 0, sizeof m_State.scissor);
    ClearRandomWriteTargets();
    // The base cleared the user back-face mode and the raster override.
    m_State.rasterOverride = -1;
    m_State.renderFlags &= ~kRenderFlagUserBackface;
    ResetRenderPassState(m_State.wanted);
    m_State.wanted.targets = targets;
}

// This setter and the three after it keep just the pointer, so the state object must stay alive
// for as long as it is set here.
void GfxDeviceD3D12Base::SetBlendState(const DeviceBlendState* state)
{
    m_State.blend = reinterpret_cast<const BlendStateDesc*>(state);
}

void GfxDeviceD3D12Base::SetRasterState(const DeviceRasterState* state)
{
    m_State.raster = reinterpret_cast<const RasterStateDesc*>(state);
}

void GfxDeviceD3D12Base::SetDepthState(const DeviceDepthState* state)
{
    m_State.depth = reinterpret_cast<const DepthStateDesc*>(state);
}

void GfxDeviceD3D12Base::SetStencilState(const DeviceStencilState* state, int32_t reference)
{
    m_State.stencil = reinterpret_cast<const StencilStateDesc*>(state);
    m_State.stencilRef = reference;
    // The reference is also part of the wanted pass, because the commit compares it there and
    // records it with OMSetStencilRef, a command separate from the pipeline state.
    m_State.wanted.stencilRef = reference;
}

void GfxDeviceD3D12Base::SetSRGBWrite(bool enable)
{
    // The bit does more than mark state: it selects the format of the colour views and of the
    // pipeline outputs. When it differs from the list's record, CommitRenderPass builds the views
    // again even for unchanged targets.
    m_State.wanted.flags = enable ? (m_State.wanted.flags | kPassFlagSRGBWrite) : (m_State.wanted.flags & ~kPassFlagSRGBWrite);
}

bool GfxDeviceD3D12Base::GetSRGBWrite()
{
    return (m_State.wanted.flags & kPassFlagSRGBWrite) != 0;
}

namespace
{
void SetBit(uint32_t& word, uint32_t bit, bool on)
{
    word = on ? (word | bit) : (word & ~bit);
}
} // namespace

void GfxDeviceD3D12Base::SetUserBackfaceMode(bool enable)
{
    // The mode is held twice, as the device's field and as a render flag, and InvalidateState
    // relies on both being cleared together.
    m_UserBackfaceMode = enable ? 1 : 0;
    SetBit(m_State.renderFlags, kRenderFlagUserBackface, enable);
}

void GfxDeviceD3D12Base::SetForceCullMode(int32_t mode)
{
    m_ForceCullMode = mode;
    m_State.rasterOverride = mode;
}

void GfxDeviceD3D12Base::SetWireframe(bool enable)
{
    SetBit(m_State.renderFlags, kRenderFlagWireframe, enable);
}

bool GfxDeviceD3D12Base::GetWireframe() const
{
    return (m_State.renderFlags & kRenderFlagWireframe) != 0;
}

void GfxDeviceD3D12Base::SetInvertProjectionMatrix(bool enable)
{
    // A repeated value returns before the base class is called, so the flag and the base's
    // projection handling change only on a real switch.
    if (enable == m_InvertProjection)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    SetBit(m_State.renderFlags, kRenderFlagInvertProjection, enable);
}

void GfxDeviceD3D12Base::SetRasterFlag(bool oddNegativeScale)
{
    SetBit(m_State.renderFlags, kRenderFlagInvertedFrontFace, oddNegativeScale);
}

void GfxDeviceD3D12Base::SetGlobalDepthBias(float bias, float slopeBias)
{
    // The bias goes to the base class and into the state block; both copies have to be kept equal.
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_State.depthBias = bias;
    m_State.slopeDepthBias = slopeBias;
}

// Moves a rectangle by the origin of the active eye's viewport and leaves its size alone. With an
// eye area starting at x 960, a rectangle at x 10 of width 200 lands at x 970, still 200 wide.
// Without stereo, or for an eye other than 0 and 1, it comes back unchanged.
Rectf GfxDeviceD3D12Base::AdjustForStereoEye(const Rectf& rect) const
{
    const int32_t eye = GetStereoActiveEye();
    if (!GetStereoEnabled() || (eye != 0 && eye != 1))
        return rect;
    const Rectf& area = GetStereoViewport(eye);
    return Rectf(rect.x + area.x, rect.y + area.y, rect.width, rect.height);
}

void GfxDeviceD3D12Base::SetStereoActiveEye(int32_t eye)
{
    // The eye must be stored before the rectangles are set again, because AdjustForStereoEye reads
    // it. GetViewport and GetScissorRect return the rectangles without an eye offset, so switching
    // back and forth does not add offsets up.
    m_StereoActiveEye = eye;
    // The stored rectangles are given again for the new eye.
    SetViewport(GetViewport());
    // SetScissorRect switches the scissor on, so it may be called here only when it was on
    // already.
    if (IsScissorEnabled())
        SetScissorRect(GetScissorRect());
}

void GfxDeviceD3D12Base::SetViewport(const Rectf& rect)
{
    // Two versions are kept: the rectangle as the caller gave it, which GetViewport returns, and
    // the one shifted for the eye, which the commit records.
    const float values[4] = {rect.x, rect.y, rect.width, rect.height};
    std::memcpy(m_State.viewport, values, sizeof values);
    const Rectf eye = AdjustForStereoEye(rect);
    const float adjusted[4] = {eye.x, eye.y, eye.width, eye.height};
    std::memcpy(m_State.wanted.viewport, adjusted, sizeof adjusted);
    // Direct3D 12 applies the scissor rectangle to every draw and has no switch for it. With the
    // scissor off, the rectangle therefore has to follow the viewport, or draws would be cut to an
    // old area. The conversion drops fractions: 10.7 becomes 10.
    if ((m_State.wanted.flags & kPassFlagScissor) == 0)
        for (int i = 0; i < 4; ++i)
            m_State.wanted.scissor[i] = static_cast<int32_t>(adjusted[i]);
}

Rectf GfxDeviceD3D12Base::GetViewport() const
{
    return Rectf(m_State.viewport[0], m_State.viewport[1], m_State.viewport[2], m_State.viewport[3]);
}

void GfxDeviceD3D12Base::SetScissorRect(const Rectf& rect)
{
    const float values[4] = {rect.x, rect.y, rect.width, rect.height};
    std::memcpy(m_State.scissor, values, sizeof values);
    // Setting a rectangle also enables the scissor; from here on SetViewport leaves the wanted
    // scissor alone until DisableScissor.
    m_State.wanted.flags |= kPassFlagScissor;
    const Rectf eye = AdjustForStereoEye(rect);
    const float adjusted[4] = {eye.x, eye.y, eye.width, eye.height};
    for (int i = 0; i < 4; ++i)
        m_State.wanted.scissor[i] = static_cast<int32_t>(adjusted[i]);
}

void GfxDeviceD3D12Base::DisableScissor()
{
    // Disabling means widening the rectangle to the viewport. The wanted viewport already carries
    // the eye offset, so none is added here. The caller's rectangle stays stored for
    // GetScissorRect.
    m_State.wanted.flags &= ~kPassFlagScissor;
    for (int i = 0; i < 4; ++i)
        m_State.wanted.scissor[i] = static_cast<int32_t>(m_State.wanted.viewport[i]);
}

bool GfxDeviceD3D12Base::IsScissorEnabled() const
{
    return (m_State.wanted.flags & kPassFlagScissor) != 0;
}

Rectf GfxDeviceD3D12Base::GetScissorRect() const
{
    return Rectf(m_State.scissor[0], m_State.scissor[1], m_State.scissor[2], m_State.scissor[3]);
}

// --- Bindings -----------------------------------------------------------------

void GfxDeviceD3D12Base::SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings)
{
    // Stages are numbered from 1 in this call while the state arrays start at 0, so stage 1 fills
    // row 0 and stage 0 is rejected.
    const int32_t index = stage - 1;
    if (index < 0 || index >= kD3D12StageCount || bindings == nullptr)
        return;
    const D3D12RenderTargetSet& targets = m_State.wanted.targets;
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    for (int32_t i = 0; i < count; ++i)
    {
        const TextureBinding& binding = bindings[i];
        if (binding.textureUnit < 0 || binding.textureUnit >= kD3D12SlotCount)
            continue;
        // A resource cannot be a render target and a shader input at the same time, so the texture
        // behind the first colour target is not bound for reading.
        const bool isTarget = targets.colorCount > 0 && targets.color[0] != nullptr &&
                              targets.color[0]->textureId == binding.textureId;
        // A texture of the registry binds its view and its sampler; one
        // missing from it, or the current target, the null view and the
        // default sampler.
        D3D12TextureRegistry* registry = core != nullptr ? core->GetTextureRegistry() : nullptr;
        const TextureRecordD3D12* record =
            isTarget || registry == nullptr ? nullptr : registry->Find(binding.textureId);
        // A record can exist before its resource or its view does; all three are needed before the
        // view is handed to a shader.
        const bool usable =
            record != nullptr && record->resource != nullptr && record->shaderResourceView.handle.ptr != 0;
        // The id is stored even when the null view stands in for the texture, so UnbindTexture can
        // still find the slot by it.
        m_State.textures[index][binding.textureUnit] = {isTarget ? -1 : binding.textureId,
                                                        usable ? record->shaderResourceView.handle : NullTextureView(),
                                                        usable ? record->resource : nullptr};
        // The sampler has its own unit, which may differ from the texture's. A unit outside the
        // range leaves the samplers untouched while the texture is still bound.
        if (binding.samplerUnit >= 0 && binding.samplerUnit < kD3D12SlotCount)
            m_State.samplers[index][binding.samplerUnit] = {
                isTarget ? -1 : binding.textureId,
                usable && record->sampler.handle.ptr != 0 ? record->sampler.handle : DefaultSampler()};
        // Textures and buffers share the slot numbers, so binding a texture drops the buffer id
        // that SetShaderBuffer may have left there.
        m_State.buffers[index][binding.textureUnit] = 0;
    }
}

void GfxDeviceD3D12Base::SetShaderBuffer(int32_t stage, int32_t reg, ComputeBufferID buffer)
{
    const int32_t index = stage - 1;
    if (index < 0 || index >= kD3D12StageCount || reg < 0 || reg >= kD3D12SlotCount)
        return;
    // A buffer missing from the compute-buffer map binds the null buffer
    // view.
    m_State.buffers[index][reg] = static_cast<int32_t>(buffer);
    // The null buffer view goes in first and is replaced only if the lookup finds a buffer with
    // both a resource and a view. The id is -1 because the slot now belongs to a buffer and not to
    // a texture.
    m_State.textures[index][reg] = {-1, NullBufferView(), nullptr};
    ComputeBufferRecordD3D12 record;
    if (buffer != 0 && FindComputeBuffer(buffer, record) && record.buffer->resource != nullptr &&
        record.shaderResourceView.handle.ptr != 0)
        m_State.textures[index][reg] = {-1, record.shaderResourceView.handle, record.buffer->resource};
}

// Clears every slot that names the texture, in all stages. Views and samplers are checked
// separately, since SetTextures may have put them into different units. BindRenderTargets calls
// this for each surface that becomes a target.
void GfxDeviceD3D12Base::UnbindTexture(TextureID id)
{
    const d3d12::CpuDescriptorHandle nullView = NullTextureView();
    const d3d12::CpuDescriptorHandle sampler = DefaultSampler();
    for (int32_t stage = 0; stage < kD3D12StageCount; ++stage)
        for (int32_t slot = 0; slot < kD3D12SlotCount; ++slot)
        {
            if (m_State.textures[stage][slot].id == id)
                m_State.textures[stage][slot] = {-1, nullView, nullptr};
            if (m_State.samplers[stage][slot].id == id)
                m_State.samplers[stage][slot] = {-1, sampler};
        }
}

void GfxDeviceD3D12Base::SetRandomWriteTargetTexture(int32_t slot, TextureID texture)
{
    if (slot < 0 || slot >= kD3D12RandomWriteSlots)
        return;
    // Texture and buffer targets share one slot array and one lookup; the argument left at 0 tells
    // which kind is not meant. The lookup writes its result straight into the slot.
    FindRandomWriteTarget(texture, 0, m_State.randomWrites[slot]);
    m_State.hasRandomWrites = true;
}

void GfxDeviceD3D12Base::SetRandomWriteTargetBuffer(int32_t slot, ComputeBufferID buffer)
{
    if (slot < 0 || slot >= kD3D12RandomWriteSlots)
        return;
    FindRandomWriteTarget(0, buffer, m_State.randomWrites[slot]);
    m_State.hasRandomWrites = true;
}

void GfxDeviceD3D12Base::ClearRandomWriteTargets()
{
    // Each slot gets the null random-write view and not a zero handle. This is also where the flag
    // goes back to false; setting a single slot never lowers it.
    for (D3D12RandomWriteSlot& slot : m_State.randomWrites)
        slot = {0, 0, NullRandomWriteView(), nullptr, nullptr};
    m_State.hasRandomWrites = false;
}

bool GfxDeviceD3D12Base::HasRandomWriteTargets() const
{
    return m_State.hasRandomWrites;
}

bool GfxDeviceD3D12Base::IsShaderActive(int32_t stage) const
{
    return stage >= 0 && stage < 6 && m_Programs[stage] != nullptr;
}

// --- Render targets -----------------------------------------------------------

RenderSurfaceHandle GfxDeviceD3D12Base::GetActiveRenderColorSurface(int32_t index) const
{
    const D3D12RenderTargetSet& set = m_State.wanted.targets;
    // The index is checked against the bound count and the array size, so asking for an unbound
    // slot gives null.
    return index >= 0 && index < set.colorCount && index < 8 ? set.color[index] : nullptr;
}

RenderSurfaceHandle GfxDeviceD3D12Base::GetActiveRenderDepthSurface() const
{
    return m_State.wanted.targets.depth;
}

int32_t GfxDeviceD3D12Base::GetActiveRenderTargetCount() const
{
    return m_State.wanted.targets.colorCount;
}

void GfxDeviceD3D12Base::SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    m_State.wanted.incomplete = true;
}

void GfxDeviceD3D12Base::SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors,
                                          RenderSurfaceHandle depth, int32_t mipLevel, int32_t face, uint32_t)
{
    const int32_t count = colorCount < 0 ? 0 : (colorCount > 8 ? 8 : colorCount);
    // Surfaces that stop being targets get their automatic mips first.
    const D3D12RenderTargetSet before = m_State.wanted.targets;
    // This has to run before BindRenderTargets, which overwrites the set, because the old face is
    // still needed to choose what gets mips.
    for (int32_t i = 0; i < before.colorCount; ++i)
    {
        RenderSurfaceBase* surface = before.color[i];
        if (surface == nullptr || (surface->flags & kSurfaceFlagMipMaps) == 0 ||
            (surface->flags & kSurfaceFlagAutoMips) == 0)
            continue;
        // A surface that is also in the new set is still being drawn into, so its mips are left
        // for later.
        bool stays = false;
        for (int32_t j = 0; j < count && colors != nullptr; ++j)
            stays = stays || colors[j] == surface;
        if (stays)
            continue;
        const D3D12RenderSurface& record = *Surface(surface);
        // An array that was bound with every slice (face -1) needs one call per slice: with 4
        // slices, calls for 0 to 3. Cubes and surfaces bound by a single face take one call with
        // the old face.
        if (record.viewDimension == 5 && record.dimension != 4 && record.depthSlices > 1 && before.face == -1)
            for (int32_t slice = 0; slice < record.depthSlices; ++slice)
                GenerateMipsForFace(surface, slice);
        else
            GenerateMipsForFace(surface, before.face);
    }
    BindRenderTargets(count, colors, depth, mipLevel, face);
}

void GfxDeviceD3D12Base::BindRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors,
                                           RenderSurfaceHandle depth, int32_t mipLevel, int32_t face)
{
    D3D12RenderTargetSet& set = m_State.wanted.targets;
    // The whole set is zeroed, unused colour slots included, because CommitRenderPass compares
    // sets byte by byte. Leftover bytes would make equal targets look different.
    std::memset(&set, 0, sizeof set);
    set.colorCount = colorCount < 0 ? 0 : (colorCount > 8 ? 8 : colorCount);
    for (int32_t i = 0; i < set.colorCount; ++i)
    {
        set.color[i] = colors != nullptr ? colors[i] : nullptr;
        // A surface that becomes a target must leave the shader slots first, so that no draw reads
        // what it writes. The depth surface is treated the same way below.
        if (set.color[i] != nullptr)
            UnbindTexture(set.color[i]->textureId);
    }
    set.depth = depth;
    set.mipLevel = mipLevel;
    set.face = face;
    if (depth != nullptr)
        UnbindTexture(depth->textureId);
    m_ActiveMipLevel = mipLevel;
    m_ActiveFace = face;
}

// Creates fresh views for the wanted targets, moves the resources to their target states and
// records the binding. The result is false when a wanted colour surface has no resource, and
// CommitRenderPass then marks the pass incomplete.
bool GfxDeviceD3D12Base::SetTargets(D3D12CommandList& list, D3D12RenderPassState& recorded)
{
    const D3D12RenderTargetSet& set = m_State.wanted.targets;
    d3d12::Device* device = d3d12backend::GetD3D12Device();
    const int32_t c = BackedColorCount(set);
    d3d12::Resource* depth = ResourceOf(set.depth);
    d3d12::CpuDescriptorHandle dsv = {0};
    d3d12::CpuDescriptorHandle rtv = {0};
    if (depth != nullptr)
        if (DescriptorBlock* block = list.GetDSVBlock(1))
            dsv = block->Take(1);
    // All colour descriptors come from one Take, so they lie next to each other. The offsets below
    // and the single-range binding depend on that.
    if (c > 0)
        if (DescriptorBlock* block = list.GetRTVBlock(static_cast<uint32_t>(c)))
            rtv = block->Take(static_cast<uint32_t>(c));
    if (depth != nullptr && dsv.ptr != 0)
    {
        const D3D12RenderSurface& surface = *Surface(set.depth);
        d3d12::DepthStencilViewDesc desc;
        std::memset(&desc, 0, sizeof desc);
        desc.format = surface.format;
        desc.viewDimension = surface.viewDimension;
        device->CreateDepthStencilView(depth, &desc, dsv);
        list.SetResourceState(depth, kD3D12StateDepthWrite);
    }
    const uint32_t increment = device->GetDescriptorHandleIncrementSize(d3d12::kDescriptorHeapRtv);
    const bool srgb = (m_State.wanted.flags & kPassFlagSRGBWrite) != 0;
    for (int32_t j = 0; j < c && rtv.ptr != 0; ++j)
    {
        const D3D12RenderSurface& surface = *Surface(set.color[j]);
        const d3d12::RenderTargetViewDesc desc = ColorViewDesc(surface, set, srgb);
        // View j lies j descriptor sizes after the first: with an increment of 32, view 2 is at
        // the start plus 64. The increment differs between devices and must be queried.
        device->CreateRenderTargetView(surface.resource, &desc, {rtv.ptr + static_cast<size_t>(j) * increment});
        list.SetResourceState(surface.resource, kD3D12StateRenderTarget);
    }
    // The 1 tells Direct3D that the one handle passed is the start of a contiguous range of c
    // descriptors. Without descriptors the count is 0 and the pointers are null.
    list.Begin()->OMSetRenderTargets(rtv.ptr != 0 ? static_cast<uint32_t>(c) : 0u, rtv.ptr != 0 ? &rtv : nullptr, 1,
                                     dsv.ptr != 0 ? &dsv : nullptr);
    if (m_FrameStats.recording)
        ++m_FrameStats.counters.renderTargetChanges;
    // Clear uses these handles later, so they must belong to the targets just bound on this list.
    recorded.dsv = dsv;
    recorded.firstRtv = rtv;
    return c == set.colorCount || (depth != nullptr && set.colorCount == 0);
}

void GfxDeviceD3D12Base::FillPipelineFormats()
{
    GraphicsPipelineKey& key = m_State.wanted.pipeline;
    const D3D12RenderTargetSet& set = m_State.wanted.targets;
    const bool srgb = (m_State.wanted.flags & kPassFlagSRGBWrite) != 0;
    const int32_t c = BackedColorCount(set);
    // The format comes from the same ColorViewDesc that SetTargets uses, so pipeline and views
    // agree, sRGB choice included. Slots past the backed count get 0, the unknown format.
    for (int32_t j = 0; j < 8; ++j)
        key.rtvFormats[j] = j < c ? ColorViewDesc(*Surface(set.color[j]), set, srgb).format : 0u;
    key.dsvFormat = ResourceOf(set.depth) != nullptr ? Surface(set.depth)->format : 0u;
    // Direct3D needs at least one sample, so a stored count of 0 becomes 1.
    key.sampleCount = c > 0 && set.color[0]->samples > 0 ? static_cast<uint32_t>(set.color[0]->samples) : 1u;
}

// Brings the command list in line with the wanted pass and records only what differs. With draw
// set it also commits the graphics state; Clear passes false because it needs just targets and
// rectangles. False means that nothing may be drawn.
bool GfxDeviceD3D12Base::CommitRenderPass(bool draw)
{
    D3D12CommandList* list = m_CurrentList;
    if (list == nullptr || list->GetList() == nullptr)
        return false;
    D3D12RenderPassState& wanted = m_State.wanted;
    D3D12RenderPassState& recorded = list->GetRecordedPass();
    d3d12::GraphicsCommandList* commands = list->Begin();
    const bool sameSRGB = ((wanted.flags ^ recorded.flags) & kPassFlagSRGBWrite) == 0;
    // Incomplete targets never count as unchanged, so SetTargets tries them again at each commit.
    // That is also how SetBackBufferColorDepthSurface forces new views when the handles stay the
    // same.
    if (std::memcmp(&wanted.targets, &recorded.targets, sizeof wanted.targets) == 0 && sameSRGB &&
        !wanted.incomplete && !recorded.incomplete)
    {
        // The same binding does not mean the same resource states: ResolveDepthIntoTexture, for
        // one, leaves the depth buffer as a copy source. The states are therefore requested again
        // even when the views are reused.
        const D3D12RenderTargetSet& set = wanted.targets;
        if (d3d12::Resource* depth = ResourceOf(set.depth))
            list->SetResourceState(depth, kD3D12StateDepthWrite);
        for (int32_t j = 0; j < BackedColorCount(set); ++j)
            list->SetResourceState(ResourceOf(set.color[j]), kD3D12StateRenderTarget);
    }
    else
    {
        // The view format follows the wanted sRGB bit.
        recorded.flags = (recorded.flags & ~kPassFlagSRGBWrite) | (wanted.flags & kPassFlagSRGBWrite);
        const bool complete = SetTargets(*list, recorded);
        recorded.targets = wanted.targets;
        // Both sides get the result, since either flag alone is enough to force another attempt at
        // the next commit.
        wanted.incomplete = recorded.incomplete = !complete;
    }
    recorded.flags = (recorded.flags & ~kPassFlagScissor) | (wanted.flags & kPassFlagScissor);
    // The engine's rectangles count rows from the bottom; a back buffer's
    // rows are counted from the top, so inside one they are mirrored in its
    // height (render textures take them as they are).
    int32_t s[4];
    // The rectangles are changed in local copies; the wanted ones keep the engine's row order for
    // the next commit.
    float v[4];
    std::memcpy(s, wanted.scissor, sizeof s);
    std::memcpy(v, wanted.viewport, sizeof v);
    const D3D12RenderTargetSet& targets = wanted.targets;
    // The first colour target, or the depth surface when no colours are bound, decides for the
    // whole set whether the rows are mirrored.
    const RenderSurfaceBase* first = targets.colorCount > 0 ? targets.color[0] : targets.depth;
    if (first != nullptr && first->backBuffer != 0)
    {
        // In a back buffer 1080 rows high, a rectangle at y 100 with height 200 moves to 1080 -
        // 100 - 200 = 780. The scissor values are kept from going negative; the viewport is
        // mirrored as it is.
        const int32_t height = first->height;
        s[1] = std::max(height - std::max(s[1], 0) - std::max(s[3], 0), 0);
        v[1] = static_cast<float>(height) - v[1] - v[3];
    }
    if (std::memcmp(s, recorded.scissor, sizeof s) != 0)
    {
        // The state holds x, y, width and height, while the Direct3D rectangle wants left, top,
        // right and bottom, hence the sums.
        const d3d12::Rect rect = {s[0], s[1], s[0] + s[2], s[1] + s[3]};
        commands->RSSetScissorRects(1, &rect);
        std::memcpy(recorded.scissor, s, sizeof recorded.scissor);
    }
    // The comparison uses the mirrored values, as the record holds what the list was given. Moving
    // from a back buffer to a texture can thus record a new viewport although the engine set none.
    if (std::memcmp(v, recorded.viewport, sizeof v) != 0)
    {
        const d3d12::Viewport viewport = {v[0], v[1], v[2], v[3], 0.0f, 1.0f};
        commands->RSSetViewports(1, &viewport);
        std::memcpy(recorded.viewport, v, sizeof recorded.viewport);
    }
    if (wanted.stencilRef != recorded.stencilRef)
    {
        commands->OMSetStencilRef(static_cast<uint32_t>(wanted.stencilRef));
        recorded.stencilRef = wanted.stencilRef;
    }
    // A target the engine could not make (its surface has no resource)
    // takes no draws: the pipeline would describe outputs that are not
    // bound.
    if (draw && recorded.incomplete)
    {
        // The message is logged once, while each such draw goes on being refused.
        if (!m_ReportedIncompleteTargets)
        {
            m_ReportedIncompleteTargets = true;
            ORVEX_ERROR("d3d12: draws into render targets that were not made are skipped.");
        }
        return false;
    }
    bool ok = true;
    if (draw)
        ok = CommitGraphicsState(*list);
    recorded.flags = (recorded.flags & ~kPassFlagSRGBWrite) | (wanted.flags & kPassFlagSRGBWrite);
    return ok;
}

void GfxDeviceD3D12Base::Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    ResolveConstantBuffers();
    if (!CommitRenderPass(false))
        return;
    D3D12CommandList& list = *m_CurrentList;
    const D3D12RenderPassState& recorded = list.GetRecordedPass();
    const int32_t* s = recorded.scissor;
    // An empty scissor covers no pixels, so there is nothing to clear.
    if (s[2] < 1 || s[3] < 1)
        return;
    // The recorded scissor is used because the commit has already mirrored it for a back buffer.
    // Clears are limited to this rectangle.
    const d3d12::Rect rect = {s[0], s[1], s[0] + s[2], s[1] + s[3]};
    d3d12::GraphicsCommandList* commands = list.Begin();
    const D3D12RenderTargetSet& set = recorded.targets;
    // Bit 1 of the flags asks for colour, 2 for depth and 4 for stencil. Direct3D numbers depth 1
    // and stencil 2, so flags of 6 turn into 3.
    if ((flags & 6) != 0 && ResourceOf(set.depth) != nullptr && recorded.dsv.ptr != 0)
    {
        list.SetResourceState(ResourceOf(set.depth), kD3D12StateDepthWrite);
        const uint32_t clearFlags = ((flags & 2) != 0 ? 1u : 0u) | ((flags & 4) != 0 ? 2u : 0u);
        // The depth buffer is reversed.
        commands->ClearDepthStencilView(recorded.dsv, clearFlags, 1.0f - depth, static_cast<uint8_t>(stencil), 1,
                                        &rect);
    }
    if ((flags & 1) != 0 && recorded.firstRtv.ptr != 0)
    {
        const uint32_t increment = d3d12backend::GetD3D12Device()->GetDescriptorHandleIncrementSize(d3d12::kDescriptorHeapRtv);
        // Steps through the descriptors that SetTargets laid out in a row, with the same count and
        // increment.
        for (int32_t j = 0; j < BackedColorCount(set); ++j)
        {
            list.SetResourceState(ResourceOf(set.color[j]), kD3D12StateRenderTarget);
            commands->ClearRenderTargetView({recorded.firstRtv.ptr + static_cast<size_t>(j) * increment}, color, 1,
                                            &rect);
        }
    }
}

void GfxDeviceD3D12Base::ResolveDepthIntoTexture(RenderSurfaceHandle destination, RenderSurfaceHandle)
{
    d3d12::Resource* target = ResourceOf(destination);
    d3d12::Resource* depth = ResourceOf(m_State.wanted.targets.depth);
    // Without both resources and an open list there is nothing to copy, and the call returns
    // without recording anything.
    if (target == nullptr || depth == nullptr || m_CurrentList == nullptr || m_CurrentList->GetList() == nullptr)
        return;
    // The copy needs both resources in copy states. The depth buffer remains a copy source
    // afterwards; the next CommitRenderPass returns it to depth writing.
    m_CurrentList->SetResourceState(target, kD3D12StateCopyDest);
    m_CurrentList->SetResourceState(depth, kD3D12StateCopySource);
    // CopyResource copies the whole resource without scaling or conversion, so the destination
    // must match the depth buffer in size and have a compatible format.
    m_CurrentList->Begin()->CopyResource(target, depth);
}
