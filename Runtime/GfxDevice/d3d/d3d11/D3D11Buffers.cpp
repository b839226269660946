/*
 * Turns the engine's vertex and index buffer requests and its draw requests into Direct3D 11
 * calls. Buffers are made and registered once, then filled either by a paired BeginBufferWrite and
 * EndBufferWrite or by UpdateBuffer, which wraps that pair. A draw binds its inputs, runs
 * BeforeDrawCall, picks the topology, issues the draws for one or both eyes and ends with
 * AfterDrawCall. The device object remembers the last input layout, topology, eye and per-draw
 * words, so repeated values cost no API call. Code that changes the context's input assembly
 * elsewhere has to call ForgetInputAssemblyD3D11, or the remembered values hide the change.
 */
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Buffers.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11InputLayouts.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"

namespace
{
// The targets are bits and can be combined, so they are tested with a mask. The modes are plain
// values and are compared for equality.
enum : int32_t
{
    kTargetVertex = 1,
    kTargetIndex = 2,
    kModeStatic = 0,
    kModeDynamic = 1,
    kModeAppend = 2,
    kModeStreamOutput = 3,
};

// By GfxPrimitiveType; 0: no Direct3D topology.
const int32_t kTopologies[6] = {d3d11::kTopologyTriangleList, d3d11::kTopologyTriangleStrip,
                                d3d11::kTopologyTriangleList, d3d11::kTopologyLineList,
                                d3d11::kTopologyLineStrip,    d3d11::kTopologyPointList};
// Used in place of kTopologies while tessellation is on. The control points match the corners of
// one primitive: 3 for a triangle, 4 for a quad, 2 for a line, 1 for a point. Strips have no patch
// form, so their 0 makes the draw be skipped.
const int32_t kPatchTopologies[6] = {d3d11::kTopology3ControlPointPatchList, 0, d3d11::kTopology4ControlPointPatchList,
                                     d3d11::kTopology2ControlPointPatchList, 0, d3d11::kTopology1ControlPointPatchList};

// One null test on the result covers three cases: no buffer given, a buffer of another type, and a
// buffer whose creation failed. Callers lean on this instead of testing each case.
d3d11::Buffer* ApiBuffer(GfxBuffer* buffer)
{
    GfxBufferD3D11* own = dynamic_cast<GfxBufferD3D11*>(buffer);
    return own != nullptr ? own->buffer : nullptr;
}

// Read afresh from the globals on each call and not cached; null when there is no context, which
// the callers test for before use.
d3d11::DeviceContext* Context()
{
    return GetD3D11Globals().context;
}

// A null buffer is passed on and unbinds the current index buffer.
void BindIndexBuffer(d3d11::Buffer* buffer)
{
    if (Context() != nullptr)
        Context()->IASetIndexBuffer(buffer, d3d11::kFormatR16Uint, 0);
}

// Direct3D takes arrays here even for one slot, hence the addresses of single locals. A null
// buffer with stride and offset 0 clears slot 0.
void UnbindStreamZero()
{
    d3d11::Buffer* none = nullptr;
    const uint32_t zero = 0;
    if (Context() != nullptr)
        Context()->IASetVertexBuffers(0, 1, &none, &zero, &zero);
}
} // namespace

int32_t GetBufferMapTypeD3D11(int32_t mode, size_t offset)
{
    // Discard hands back new storage, so the write need not wait for draws that still read the old
    // contents. Whatever the caller doesn't rewrite is undefined afterwards.
    if (mode == kModeDynamic)
        return d3d11::kMapWriteDiscard;
    // Appending from the start begins a new round. Writes at offsets 0, 256 and 512 map as
    // discard, no-overwrite, no-overwrite. The last two promise the driver that bytes already
    // handed to the GPU stay untouched, so the caller must move forward without overlap until it
    // returns to 0.
    if (mode == kModeAppend)
        return offset == 0 ? d3d11::kMapWriteDiscard : d3d11::kMapWriteNoOverwrite;
    return d3d11::kMapWrite;
}

uint32_t CountPrimitivesD3D11(int32_t primitive, uint32_t count)
{
    // Each quad counts as two triangles and an incomplete quad is dropped: 8 indices give 4, and
    // so do 10.
    if (primitive == kPrimitiveQuads)
        return (count / 4) * 2;
    const int32_t primitives = GetPrimitiveCount(primitive, static_cast<int32_t>(count));
    // A negative count becomes 0; cast to unsigned, it would turn into a huge number in the
    // statistics.
    return primitives > 0 ? static_cast<uint32_t>(primitives) : 0;
}

// --- Buffers -----------------------------------------------------------------

GfxBuffer* GfxDeviceD3D11::CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t)
{
    GfxBufferD3D11* object = ORVEX_NEW_ALIGNED(GfxBufferD3D11, kMemGfxDevice, 16);
    // Null comes back only when the object itself can't be allocated. When just the Direct3D
    // buffer fails, the caller still gets a registered object and must hand it to DeleteBuffer.
    if (object == nullptr)
        return nullptr;
    object->desc = desc;
    d3d11::BufferDesc apiDesc;
    apiDesc.byteWidth = static_cast<uint32_t>(desc.size);
    apiDesc.bindFlags = ((desc.target & kTargetVertex) != 0 ? d3d11::kBindVertexBuffer : 0u) |
                        ((desc.target & kTargetIndex) != 0 ? d3d11::kBindIndexBuffer : 0u) |
                        (desc.usage == kModeStreamOutput ? d3d11::kBindStreamOutput : 0u);
    // Direct3D accepts CPU write access on dynamic buffers but not on default ones, so usage and
    // access flags are derived from the same test.
    const bool dynamic = desc.usage == kModeDynamic || desc.usage == kModeAppend;
    apiDesc.usage = dynamic ? d3d11::kUsageDynamic : d3d11::kUsageDefault;
    apiDesc.cpuAccessFlags = dynamic ? d3d11::kCpuAccessWrite : 0u;
    d3d11::SubresourceData initial;
    initial.sysMem = data;
    d3d11::Device* device = GetD3D11Device();
    // Starting from failure sends a missing device and a size of 0 or less down the same path as
    // an error from the API.
    d3d11::HResult result = d3d11::kFail;
    if (device != nullptr && desc.size > 0)
        result = device->CreateBuffer(&apiDesc, data != nullptr ? &initial : nullptr, &object->buffer);
    if (!d3d11::Succeeded(result))
    {
        ConsolePrintf("d3d11: failed to create buffer (target 0x%x mode %i size %i) [0x%X]\n", desc.target, desc.usage,
                      desc.size, static_cast<uint32_t>(result));
        if (object->buffer != nullptr)
            object->buffer->Release();
        object->buffer = nullptr;
    }
    else
    {
        SetD3D11DebugName(object->buffer, "Buffer-%d-%d", desc.target, desc.size);
        // Without initial data nothing was sent to the GPU, so no upload is counted.
        if (data != nullptr)
            CountUpload(desc.target, static_cast<size_t>(desc.size));
    }
    // Failed buffers are registered too, which keeps this call matched with the UnregisterBuffer
    // in DeleteBuffer.
    RegisterBuffer(object);
    return object;
}

// A buffer with both target bits counts in both groups: 100 bytes into target 3 add 100 to the
// vertex bytes and 100 to the index bytes. Nothing is counted unless the frame is being recorded.
void GfxDeviceD3D11::CountUpload(int32_t target, size_t bytes)
{
    if (!m_FrameStats.recording)
        return;
    GfxDeviceStats::Counters& counters = m_FrameStats.counters;
    if ((target & kTargetVertex) != 0)
    {
        ++counters.vertexBufferUploads;
        counters.vertexBufferUploadBytes += static_cast<int64_t>(bytes);
    }
    if ((target & kTargetIndex) != 0)
    {
        ++counters.indexBufferUploads;
        counters.indexBufferUploadBytes += static_cast<int64_t>(bytes);
    }
}

// A non-null result leaves the buffer mapped until EndBufferWrite, and it must not be drawn from
// before then. After null nothing is mapped for the caller to end. The size serves the statistics
// only; it doesn't bound the write, so the caller has to stay inside the buffer.
void* GfxDeviceD3D11::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    d3d11::Buffer* api = ApiBuffer(buffer);
    if (api == nullptr)
    {
        ConsolePrintf("d3d11: attempt to lock null buffer\n");
        return nullptr;
    }
    d3d11::MappedSubresource mapped;
    const d3d11::HResult result =
        Context() != nullptr ? Context()->Map(api, 0, GetBufferMapTypeD3D11(buffer->desc.usage, offset), 0, &mapped)
                             : d3d11::kFail;
    if (!d3d11::Succeeded(result) || mapped.data == nullptr)
    {
        ConsolePrintf("d3d11: failed to lock buffer %p of size %i [0x%X].\n", static_cast<void*>(api),
                      buffer->desc.size, static_cast<uint32_t>(result));
        return nullptr;
    }
    CountUpload(buffer->desc.target, size);
    // Map returns the start of the whole buffer, not of the range to write, so the offset is added
    // here.
    return static_cast<uint8_t*>(mapped.data) + offset;
}

void GfxDeviceD3D11::EndBufferWrite(GfxBuffer* buffer, size_t)
{
    d3d11::Buffer* api = ApiBuffer(buffer);
    if (api != nullptr && Context() != nullptr)
        Context()->Unmap(api, 0);
}

// Replaces the contents from the start. Buffers of other modes are left alone, because they have
// no CPU write access.
void GfxDeviceD3D11::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t size)
{
    if (ApiBuffer(buffer) == nullptr || data == nullptr ||
        (buffer->desc.usage != kModeDynamic && buffer->desc.usage != kModeAppend))
        return;
    // Offset 0 selects discard in both accepted modes. Bytes beyond those copied below therefore
    // don't keep their earlier values.
    void* target = BeginBufferWrite(buffer, 0, 0);
    if (target == nullptr)
        return;
    // A caller that says how many bytes it has is never read past them.
    size_t bytes = buffer->desc.size > 0 ? static_cast<size_t>(buffer->desc.size) : 0;
    // For a buffer of 64 bytes, a size of 16 copies 16, while 0 or 100 copies 64. A caller passing
    // 0 must therefore supply as many bytes as the buffer holds.
    if (size > 0 && size < bytes)
        bytes = size;
    std::memcpy(target, data, bytes);
    EndBufferWrite(buffer, bytes);
}

void GfxDeviceD3D11::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Taken off the register before the memory goes, so the register doesn't keep a dangling
    // pointer. The Direct3D buffer is released by the object's destructor.
    UnregisterBuffer(buffer);
    ORVEX_DELETE(buffer, kMemGfxDevice);
}

// --- Input assembly ----------------------------------------------------------

void GfxDeviceD3D11::SetInputLayoutD3D11(VertexDeclaration* declaration, bool extraElements, int32_t boneCount)
{
    // Stays null without a declaration, which is a valid state: it binds no input layout.
    // Otherwise the layout depends on m_InputSignature as well as the declaration, so a change of
    // vertex program can change the layout for the same declaration.
    d3d11::InputLayout* layout = nullptr;
    if (declaration != nullptr)
        layout = GetInputLayoutD3D11(*reinterpret_cast<VertexDeclarationD3D11*>(declaration), m_InputSignature,
                                     extraElements, boneCount);
    if (layout == m_InputLayout)
        return;
    m_InputLayout = layout;
    if (Context() != nullptr)
        Context()->IASetInputLayout(layout);
}

// Remembers the topology even when there is no context, as the layout setter above does; the next
// equal request returns early.
void GfxDeviceD3D11::SetTopologyD3D11(int32_t topology)
{
    if (topology == m_Topology)
        return;
    m_Topology = topology;
    if (Context() != nullptr)
        Context()->IASetPrimitiveTopology(topology);
}

// Stores values no real request can equal, so the next layout and topology are sent whatever they
// are. Null wouldn't do for the layout, since a draw without vertex input asks for exactly that.
void GfxDeviceD3D11::ForgetInputAssemblyD3D11()
{
    m_InputLayout = reinterpret_cast<d3d11::InputLayout*>(~uintptr_t(0));
    m_Topology = -1;
}

void GfxDeviceD3D11::SetVertexStreams(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                      VertexDeclaration* declaration)
{
    // A stream without a Direct3D buffer is skipped and its slot keeps what was bound before. The
    // stream's position in the array is its slot number.
    for (int32_t i = 0; i < streamCount && streams != nullptr; ++i)
    {
        d3d11::Buffer* api = ApiBuffer(streams[i].buffer);
        if (api == nullptr || Context() == nullptr)
            continue;
        const uint32_t stride = streams[i].stride;
        // Streams are bound from their first byte; the start of a draw comes from the range's
        // first or base vertex instead.
        const uint32_t offset = 0;
        Context()->IASetVertexBuffers(static_cast<uint32_t>(i), 1, &api, &stride, &offset);
    }
    SetInputLayoutD3D11(declaration, false, 0);
    BindIndexBuffer(ApiBuffer(indexBuffer));
}

// Returns 0 for a primitive type outside the tables and for a strip while tessellation is on.
// Callers must treat 0 as nothing to draw. The answer depends on the active shaders, so the draws
// ask for it after BeforeDrawCall.
int32_t GfxDeviceD3D11::MapTopology(int32_t primitive) const
{
    if (primitive < 0 || primitive >= 6)
        return 0;
    const bool tessellated = IsShaderActive(4) || IsShaderActive(5);
    return tessellated ? kPatchTopologies[primitive] : kTopologies[primitive];
}

// Writes the two words into the CPU copy and returns true only if they changed, in which case the
// caller must run UploadDrawCallInfo before drawing. A buffer that no shader stage uses, or one
// shorter than the two words, is left alone.
bool GfxDeviceD3D11::SetDrawCallInfo(uint32_t firstInstance, uint32_t instanceCount)
{
    ConstantBufferD3D11* info = m_DrawCallInfo;
    if (info == nullptr || info->stageMask == 0 || info->cpu.size() < 8)
        return false;
    // Counts 0 and 1 both store 1, so switching between them causes no upload.
    const uint32_t words[2] = {firstInstance, instanceCount > 1 ? instanceCount : 1};
    if (std::memcmp(info->cpu.data(), words, 8) == 0)
        return false;
    std::memcpy(info->cpu.data(), words, 8);
    info->dirty = true;
    return true;
}

// Call only after SetDrawCallInfo returned true, since m_DrawCallInfo is used here without a null
// test.
void GfxDeviceD3D11::UploadDrawCallInfo()
{
    d3d11::DeviceContext* context = Context();
    d3d11::MappedSubresource mapped;
    if (context != nullptr && m_DrawCallInfo->buffer != nullptr &&
        d3d11::Succeeded(context->Map(m_DrawCallInfo->buffer, 0, d3d11::kMapWriteDiscard, 0, &mapped)))
    {
        // Discard drops the old contents, so the whole CPU copy is sent and not just the 8 changed
        // bytes.
        std::memcpy(mapped.data, m_DrawCallInfo->cpu.data(), m_DrawCallInfo->cpu.size());
        context->Unmap(m_DrawCallInfo->buffer, 0);
    }
    m_DrawCallInfo->dirty = false;
}

// Only stores the rectangles. They reach the context at the next SwitchStereoEye, and then only if
// scissoring is on.
void GfxDeviceD3D11::SetStereoScissorRects(const Rectf rects[2])
{
    m_StereoScissor[0] = rects[0];
    m_StereoScissor[1] = rects[1];
}

void GfxDeviceD3D11::SwitchStereoEye()
{
    // Flips between 0 and 1. The new eye stays current after the draw, so the next draw starts
    // with it and needs no switch back.
    m_StereoEye = 1 - m_StereoEye;
    d3d11::DeviceContext* context = Context();
    if (context != nullptr)
    {
        const Rectf& rect = GetStereoViewport(m_StereoEye);
        d3d11::Viewport viewport;
        // The trip through an integer drops the fraction, so 100.7 becomes 100 and the viewport
        // lies on whole pixels.
        viewport.topLeftX = static_cast<float>(static_cast<int32_t>(rect.x));
        viewport.topLeftY = static_cast<float>(static_cast<int32_t>(rect.y));
        viewport.width = static_cast<float>(static_cast<int32_t>(rect.width));
        viewport.height = static_cast<float>(static_cast<int32_t>(rect.height));
        viewport.minDepth = 0.0f;
        viewport.maxDepth = 1.0f;
        context->RSSetViewports(1, &viewport);
        if (m_Scissor)
        {
            const Rectf& scissor = m_StereoScissor[m_StereoEye];
            d3d11::Rect apiRect;
            apiRect.left = static_cast<int32_t>(scissor.x);
            apiRect.top = static_cast<int32_t>(scissor.y);
            // Direct3D wants edges, not a size. The sum is taken before truncation: x 10.5 with
            // width 20.5 gives left 10 and right 31, where truncating first would give 30.
            apiRect.right = static_cast<int32_t>(scissor.x + scissor.width);
            apiRect.bottom = static_cast<int32_t>(scissor.y + scissor.height);
            context->RSSetScissorRects(1, &apiRect);
        }
    }
    // Rebinds the constants for the new eye; without this the second pass would draw with the
    // first eye's values.
    m_ConstantBuffers.UpdateAndBind(m_InUse, m_StereoEye, true);
}

// --- Draws -------------------------------------------------------------------

void GfxDeviceD3D11::DrawRanges(GfxBuffer* indexBuffer, const DrawBufferRange* ranges, int32_t rangeCount, bool doubled)
{
    d3d11::DeviceContext* context = Context();
    const bool indexed = ApiBuffer(indexBuffer) != nullptr;
    // The caller has already bound the buffers and run BeforeDrawCall; topology and per-draw words
    // are set here because they can differ between ranges.
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const DrawBufferRange& range = ranges[r];
        const int32_t topology = MapTopology(range.topology);
        if (topology == 0)
            continue;
        SetTopologyD3D11(topology);
        const uint32_t instances = range.instanceCount > 0 ? range.instanceCount : 1;
        // With doubled set, one instanced draw covers both eyes: 3 instances become 6. The
        // per-draw words below keep the range's own count.
        const uint32_t n = doubled ? instances * 2 : instances;
        if (SetDrawCallInfo(range.firstInstance, range.instanceCount))
            UploadDrawCallInfo();
        if (context != nullptr)
        {
            // The plain calls have no first-instance parameter, so for a single instance that
            // value reaches the shader through the per-draw words alone. The start index is the
            // byte offset halved, as indices take 2 bytes: byte 12 is index 6.
            if (indexed && n > 1)
                context->DrawIndexedInstanced(range.indexCount, n, range.firstIndexByte / 2,
                                              static_cast<int32_t>(range.baseVertex), range.firstInstance);
            else if (indexed)
                context->DrawIndexed(range.indexCount, range.firstIndexByte / 2,
                                     static_cast<int32_t>(range.baseVertex));
            else if (n > 1)
                context->DrawInstanced(range.vertexCount, n, range.firstVertex, range.firstInstance);
            else
                context->Draw(range.vertexCount, range.firstVertex);
        }
        if (m_FrameStats.recording)
        {
            GfxDeviceStats::Counters& counters = m_FrameStats.counters;
            // Taken per instance, then multiplied by n: 12 triangles drawn with n of 2 add 24.
            const uint32_t p = CountPrimitivesD3D11(range.topology, indexed ? range.indexCount : range.vertexCount);
            ++counters.drawCalls;
            counters.triangles += static_cast<int32_t>(p * n);
            counters.primitives += static_cast<int32_t>(p * n);
            counters.vertices += static_cast<int32_t>(range.vertexCount * n);
            // Further ranges of the same call add draw calls but no batch.
            if (r == 0)
                ++counters.batches;
        }
    }
}

void GfxDeviceD3D11::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                 const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                 ChannelAssigns)
{
    SetVertexStreams(indexBuffer, streams, streamCount, declaration);
    BeforeDrawCall();
    if (ranges != nullptr && rangeCount > 0)
    {
        // Mode 1 draws the ranges once per eye, starting with the current one to save a switch.
        // With eye 0 current, a mask of 1 draws once and never switches, while a mask of 3 draws,
        // switches and draws again. Mode 2 draws once with doubled instances.
        if (m_SinglePassStereoMode == 1)
        {
            if ((m_StereoEyeMask & (1u << m_StereoEye)) != 0)
                DrawRanges(indexBuffer, ranges, rangeCount, false);
            if ((m_StereoEyeMask & (1u << (1 - m_StereoEye))) != 0)
            {
                SwitchStereoEye();
                DrawRanges(indexBuffer, ranges, rangeCount, false);
            }
        }
        else
            DrawRanges(indexBuffer, ranges, rangeCount, m_SinglePassStereoMode == 2);
    }
    AfterDrawCall();
}

void GfxDeviceD3D11::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                         int32_t topology, VertexDeclaration* declaration, ChannelAssigns,
                                         ComputeBufferID argumentBuffer, uint32_t offset)
{
    // Looked up before anything is bound, so an unknown argument buffer leaves the device state as
    // it was.
    d3d11::Buffer* arguments = FindComputeBufferD3D11(argumentBuffer);
    if (arguments == nullptr)
        return;
    SetVertexStreams(indexBuffer, streams, streamCount, declaration);
    BeforeDrawCall();
    const int32_t apiTopology = MapTopology(topology);
    if (apiTopology == 0)
        return;
    SetTopologyD3D11(apiTopology);
    d3d11::DeviceContext* context = Context();
    // The real instance values lie in the argument buffer, which isn't read here, so the words get
    // first instance 0 and count 1.
    if (SetDrawCallInfo(0, 1))
        UploadDrawCallInfo();
    const bool indexed = ApiBuffer(indexBuffer) != nullptr;
    auto issue = [&]()
    {
        if (context != nullptr)
        {
            if (indexed)
                context->DrawIndexedInstancedIndirect(arguments, offset);
            else
                context->DrawInstancedIndirect(arguments, offset);
        }
        // Primitive and vertex totals aren't known on the CPU, so just the draw and its batch are
        // counted.
        if (m_FrameStats.recording)
        {
            ++m_FrameStats.counters.drawCalls;
            ++m_FrameStats.counters.batches;
        }
    };
    // Mode 2 can't double an instance count that sits in the argument buffer, so it draws once per
    // eye just as mode 1 does.
    if (m_SinglePassStereoMode == 1 || m_SinglePassStereoMode == 2)
    {
        if ((m_StereoEyeMask & (1u << m_StereoEye)) != 0)
            issue();
        if ((m_StereoEyeMask & (1u << (1 - m_StereoEye))) != 0)
        {
            SwitchStereoEye();
            issue();
        }
    }
    else
        issue();
    AfterDrawCall();
}

// Sets up a draw without vertex streams, whose vertex shader works from vertex and instance
// numbers. False means the caller must not draw, either because an indexed draw has no index
// buffer or because the topology has no Direct3D form.
bool GfxDeviceD3D11::BeginNullGeometryDraw(int32_t topology, bool indexed, GfxBuffer* indices)
{
    UnbindStreamZero();
    if (indexed)
    {
        if (indices == nullptr)
            return false;
        BindIndexBuffer(ApiBuffer(indices));
    }
    BeforeDrawCall();
    // Done after BeforeDrawCall, so that the null layout is the one in force at the draw. The
    // remembered layout is changed along with it, so the next ordinary draw binds its own again.
    if (m_InputLayout != nullptr)
    {
        m_InputLayout = nullptr;
        if (Context() != nullptr)
            Context()->IASetInputLayout(nullptr);
    }
    const int32_t apiTopology = MapTopology(topology);
    if (apiTopology == 0)
        return false;
    SetTopologyD3D11(apiTopology);
    return true;
}

// Runs the given draw once, or once per eye in mode 1, then closes what BeginNullGeometryDraw
// opened. Mode 2 gets one pass here; the direct draws double their instance count before the call.
template<class Pass>
void GfxDeviceD3D11::RunNullGeometryPasses(Pass pass)
{
    const int32_t passes = m_SinglePassStereoMode == 1 ? 2 : 1;
    for (int32_t i = 0; i < passes; ++i)
    {
        // The switch comes before the mask test, so the second pass changes the eye even when that
        // eye isn't drawn.
        if (i == 1)
            SwitchStereoEye();
        if (ShouldDrawForStereoEye(m_StereoEye, m_StereoEyeMask, 0) && Context() != nullptr)
            pass(*Context());
    }
    AfterDrawCall();
}

void GfxDeviceD3D11::DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    if (!BeginNullGeometryDraw(topology, false, nullptr))
        return;
    const uint32_t count = static_cast<uint32_t>(vertexCount);
    // In mode 2 one draw serves both eyes, so 1 instance becomes 2 and takes the instanced call.
    const int32_t instances = m_SinglePassStereoMode == 2 ? instanceCount * 2 : instanceCount;
    RunNullGeometryPasses(
        [&](d3d11::DeviceContext& context)
        {
            if (instances > 1)
                context.DrawInstanced(count, static_cast<uint32_t>(instances), 0, 0);
            else
                context.Draw(count, 0);
        });
}

void GfxDeviceD3D11::DrawIndexedNullGeometry(int32_t topology, GfxBuffer* indices, int32_t indexCount,
                                             int32_t instanceCount)
{
    if (!BeginNullGeometryDraw(topology, true, indices))
        return;
    const uint32_t count = static_cast<uint32_t>(indexCount);
    const int32_t instances = m_SinglePassStereoMode == 2 ? instanceCount * 2 : instanceCount;
    // The interface gives no start index: the draws start at index 0.
    RunNullGeometryPasses(
        [&](d3d11::DeviceContext& context)
        {
            if (instances > 1)
                context.DrawIndexedInstanced(count, static_cast<uint32_t>(instances), 0, 0, 0);
            else
                context.DrawIndexed(count, 0, 0);
        });
}

void GfxDeviceD3D11::DrawNullGeometryIndirect(int32_t topology, ComputeBufferID argumentBuffer, uint32_t offset)
{
    // Indirect draws need feature level 11.0. The level is tested first, so on lower hardware the
    // call returns before any state is changed.
    if (GetD3D11Globals().featureLevel < d3d11::kFeatureLevel11_0 || !BeginNullGeometryDraw(topology, false, nullptr))
        return;
    d3d11::Buffer* arguments = FindComputeBufferD3D11(argumentBuffer);
    if (arguments == nullptr)
        return;
    RunNullGeometryPasses([&](d3d11::DeviceContext& context) { context.DrawInstancedIndirect(arguments, offset); });
}

void GfxDeviceD3D11::DrawIndexedNullGeometryIndirect(int32_t topology, GfxBuffer* indices,
                                                     ComputeBufferID argumentBuffer, uint32_t offset)
{
    if (GetD3D11Globals().featureLevel < d3d11::kFeatureLevel11_0 || !BeginNullGeometryDraw(topology, true, indices))
        return;
    d3d11::Buffer* arguments = FindComputeBufferD3D11(argumentBuffer);
    if (arguments == nullptr)
        return;
    RunNullGeometryPasses([&](d3d11::DeviceContext& context)
                          { context.DrawIndexedInstancedIndirect(arguments, offset); });
}
