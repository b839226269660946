// The OpenGL device's programs, parameters, buffers and draws.

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/DynamicGeometryBufferPooled.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"

using namespace gles;

namespace
{

const GLCaps& Caps()
{
    return GetGraphicsCaps().gl;
}

BufferGLES* AsBuffer(GfxBuffer* buffer)
{
    return static_cast<BufferGLES*>(buffer);
}

GLuint NameOf(GfxBuffer* buffer)
{
    BufferGLES* gl = AsBuffer(buffer);
    return gl != nullptr && gl->GetDataBuffer() != nullptr ? gl->GetDataBuffer()->GetBuffer() : 0;
}

// Byte offsets of the monoscopic stereo block's camera matrices.
constexpr int32_t kStereoProjectionOffset = 0;
constexpr int32_t kStereoViewOffset = 128;
constexpr int32_t kStereoInverseViewOffset = 256;
constexpr int32_t kStereoViewProjectionOffset = 384;
} // namespace

// --- Programs and parameters ---

const void* GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs,
                                                const GpuProgramParamLayout* const* layouts, const void* values)
{
    GpuProgramGLES* program = nullptr;
    const GpuProgramParamLayout* layout = nullptr;
    for (int32_t stage = 0; programs != nullptr && stage < kShaderParameterStageCount; ++stage)
    {
        GpuProgramGLES* candidate = dynamic_cast<GpuProgramGLES*>(programs[stage]);
        if (candidate != nullptr && candidate->m_Program > 0 && candidate->m_Error == 0)
        {
            program = candidate;
            layout = layouts != nullptr ? layouts[stage] : nullptr;
            break;
        }
    }
    m_Program = program;
    m_Layout = layout;
    for (BuiltinMatrixUse& use : m_BuiltinUses)
        use = BuiltinMatrixUse();
    m_ConstantBuffers.ResetBindings();
    if (program == nullptr || layout == nullptr)
        return values;
    // The program's uniform blocks take their records of the device's set,
    // bound at the block's index.
    std::vector<int32_t> records(layout->constantBuffers.size(), -1);
    for (size_t b = 0; b < layout->constantBuffers.size(); ++b)
    {
        const ConstantBufferParameter& buffer = layout->constantBuffers[b];
        int32_t index = m_ConstantBuffers.Find(buffer.name, buffer.bindIndex, buffer.size);
        if (index < 0 && m_ConstantBuffers.Create(buffer.name, buffer.size, nullptr) >= 0)
            index = m_ConstantBuffers.Find(buffer.name, buffer.bindIndex, buffer.size);
        records[b] = index;
    }
    for (int32_t kind = 0; kind < kBuiltinPerDrawMatrixCount; ++kind)
    {
        const BuiltinMatrixBinding& binding = layout->builtinMatrices.matrices[kind];
        if (binding.index == -1)
            continue;
        BuiltinMatrixUse& use = m_BuiltinUses[kind];
        use.used = true;
        use.index = binding.index;
        use.asColumns = binding.flag != 0;
        if (binding.constantBuffer != -1)
        {
            const int32_t bindIndex = static_cast<int32_t>(static_cast<uint32_t>(binding.constantBuffer) >> 16);
            use.used = false;
            for (size_t b = 0; b < layout->constantBuffers.size(); ++b)
            {
                if (layout->constantBuffers[b].bindIndex == bindIndex && records[b] >= 0)
                {
                    use.buffer = records[b];
                    use.used = true;
                }
            }
        }
    }
    // A new program reads every built-in matrix at its next draw.
    m_WorldMatrixChanged = true;
    m_MatrixDirtyBits |= 3;
    ApplyGpuProgramGL(m_Api, *program, *layout, nullptr, 0, m_ConstantBuffers, this);
    return values;
}

void GfxDeviceGLES::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamLayout* const* layouts)
{
    // The pass code hands every device its programs here (the client passes
    // them on unchanged): the program hand-over proper.
    SetShadersThreadable(programs, layouts, nullptr);
}

void GfxDeviceGLES::ApplyPackedValues(const uint8_t* values, size_t size)
{
    if (m_Program == nullptr || m_Layout == nullptr)
        return;
    ApplyGpuProgramGL(m_Api, *m_Program, *m_Layout, values, size, m_ConstantBuffers, this);
}

void GfxDeviceGLES::ApplyShaderParameters(const ShaderParameterPack* values)
{
    if (values == nullptr || m_Program == nullptr || m_Layout == nullptr)
        return;
    for (int32_t stage = 0; stage < kShaderParameterStageCount; ++stage)
    {
        if (!values->HasStage(stage) || values->stages[stage].values.size() == 0)
            continue;
        ApplyPackedValues(values->stages[stage].values.data(), values->stages[stage].values.size());
        return;
    }
}

void GfxDeviceGLES::ApplyPropertySheet(const ShaderPropertySource& sheet)
{
    if (m_Program == nullptr || m_Layout == nullptr)
        return;
    m_SheetValues.resize_uninitialized(0);
    m_Layout->PrepareValues(sheet, m_SheetValues);
    ApplyPackedValues(m_SheetValues.data(), m_SheetValues.size());
}

void GfxDeviceGLES::SetInstanceData(const ShaderPropertySource& sheet)
{
    ApplyPropertySheet(sheet);
}

bool GfxDeviceGLES::IsShaderActive(int32_t stage) const
{
    if (m_Program == nullptr)
        return false;
    // Engine stages 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
    switch (stage)
    {
    case 1:
        return m_Program->m_HasVertex != 0;
    case 2:
        return m_Program->m_HasFragment != 0;
    case 3:
        return m_Program->m_HasGeometry != 0;
    case 4:
        return m_Program->m_HasHull != 0;
    case 5:
        return m_Program->m_HasDomain != 0;
    default:
        return false;
    }
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr && program == m_Program)
    {
        m_Program = nullptr;
        m_Layout = nullptr;
    }
    GfxDevice::DestroyGpuProgram(program);
}

int32_t GfxDeviceGLES::CreateConstantBuffer(int32_t name, int32_t size, const void* data)
{
    return m_ConstantBuffers.Create(name, size, data);
}

void GfxDeviceGLES::UpdateConstantBuffer(int32_t name, int32_t size, const void* data)
{
    CreateConstantBuffer(name, size, data);
}

TimerQueryGLES* GfxDeviceGLES::CreateTimerQuery()
{
    if (!GetGraphicsCaps().hasTimerQuery)
        return nullptr;
    return ORVEX_NEW(TimerQueryGLES, kMemGfxDevice);
}

void GfxDeviceGLES::DeleteTimerQuery(TimerQueryGLES* query)
{
    if (query != nullptr)
        ORVEX_DELETE(query, kMemGfxDevice);
}

// --- Built-in matrices ---

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    m_WorldMatrixChanged = true;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    const Matrix4x4f* matrices = m_BuiltinValues.matrices;
    m_ConstantBuffers.SetValue(m_StereoGlobalsIndex, kStereoViewOffset, matrices[kBuiltinMatrixView].m_Data, 64);
    m_ConstantBuffers.SetValue(m_StereoGlobalsIndex, kStereoInverseViewOffset,
                               matrices[kBuiltinMatrixInverseView].m_Data, 64);
    m_ConstantBuffers.SetValue(m_StereoGlobalsIndex, kStereoViewProjectionOffset,
                               matrices[kBuiltinMatrixViewProjection].m_Data, 64);
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    const Matrix4x4f* matrices = m_BuiltinValues.matrices;
    m_ConstantBuffers.SetValue(m_StereoGlobalsIndex, kStereoProjectionOffset,
                               matrices[kBuiltinMatrixProjection].m_Data, 64);
    m_ConstantBuffers.SetValue(m_StereoGlobalsIndex, kStereoViewProjectionOffset,
                               matrices[kBuiltinMatrixViewProjection].m_Data, 64);
}

void GfxDeviceGLES::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    m_ConstantBuffers.SetValue(m_StereoGlobalsIndex, kStereoViewProjectionOffset,
                               m_BuiltinValues.matrices[kBuiltinMatrixViewProjection].m_Data, 64);
}

void GfxDeviceGLES::UploadBuiltinMatrix(int32_t kind, const Matrix4x4f& matrix)
{
    const BuiltinMatrixUse& use = m_BuiltinUses[kind];
    if (!use.used)
        return;
    if (use.buffer >= 0)
        m_ConstantBuffers.SetValue(use.buffer, use.index, matrix.m_Data, 64);
    else if (use.asColumns)
        m_Api.gl.glUniform4fv(use.index, 4, matrix.m_Data);
    else
        m_Api.gl.glUniformMatrix4fv(use.index, 1, GL_FALSE, matrix.m_Data);
}

void GfxDeviceGLES::BeforeDrawCall()
{
    // The pending render targets.
    BindActiveTarget();
    if (m_Program != nullptr)
        m_Api.UseProgram(static_cast<GLuint>(m_Program->m_Program), m_Program->m_HasHull || m_Program->m_HasDomain);
    if (m_WorldViewDirty)
        GetWorldViewMatrix();
    if (m_WorldMatrixChanged)
    {
        UploadBuiltinMatrix(kPerDrawMatrixObjectToWorld, m_WorldMatrix);
        if (m_BuiltinUses[kPerDrawMatrixWorldToObject].used)
        {
            Matrix4x4f inverse;
            InvertMatrix3x4(m_WorldMatrix, inverse);
            UploadBuiltinMatrix(kPerDrawMatrixWorldToObject, inverse);
        }
    }
    WriteChangedCameraMatrices([this](int32_t kind, const Matrix4x4f& matrix) { UploadBuiltinMatrix(kind, matrix); });
    m_WorldMatrixChanged = false;
    m_ConstantBuffers.UpdateAndBind(m_StereoActiveEye, false);
    // The random-write targets, then the memory barriers the draw needs.
    BindRandomWriteTargets();
}

// --- Buffers ---

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t)
{
    BufferGLES* buffer = ORVEX_NEW_ALIGNED(BufferGLES, kMemGfxDevice, 16, desc);
    buffer->EnsureDataBuffer(desc.size > 0 ? static_cast<uint64_t>(desc.size) : 0);
    if (data != nullptr)
        buffer->Upload(data);
    RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer != nullptr)
        AsBuffer(buffer)->Upload(data);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    return buffer != nullptr ? AsBuffer(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytes)
{
    if (buffer != nullptr)
        AsBuffer(buffer)->EndWrite(bytes);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    ORVEX_DELETE(AsBuffer(buffer), kMemGfxDevice);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    const GLuint gl = NameOf(buffer);
    if (gl != 0 && name != nullptr)
        m_Api.ObjectLabel(0, gl, -1, name); // label kind 0: buffers
}

void* GfxDeviceGLES::GetNativeVertexBufferPtr(GfxBuffer* buffer)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(NameOf(buffer)));
}

void* GfxDeviceGLES::GetNativeIndexBufferPtr(GfxBuffer* buffer)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(NameOf(buffer)));
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo& layout)
{
    return m_VertexDeclarations.GetVertexDecl(layout);
}

DynamicGeometryBuffer* GfxDeviceGLES::CreateDynamicGeometryBuffer()
{
    // GL has no quads: they are drawn as triangles.
    if (Caps().hasBufferMapRange)
        return ORVEX_NEW(DynamicGeometryBufferPooled, m_MemoryLabel, *this, DynamicGeometryBufferPooled::kModePacked,
                         1048576, 65536, true);
    return ORVEX_NEW(DynamicGeometryBufferPooled, m_MemoryLabel, *this, DynamicGeometryBufferPooled::kModeBufferPerChunk,
                     0, 0, true);
}

// --- Draws ---

void GfxDeviceGLES::BindVertexStreams(const VertexDeclarationGLES& declaration, const VertexStreamSource* streams,
                                      int32_t streamCount, uint32_t baseVertex, uint32_t defaultVertexCount)
{
    GLVertexStream gl[8];
    const int32_t count = std::clamp(streamCount, 0, 8);
    for (int32_t i = 0; i < count; ++i)
    {
        gl[i].buffer = NameOf(streams[i].buffer);
        gl[i].stride = streams[i].stride;
    }
    const uint32_t programMask = m_Program != nullptr ? static_cast<uint32_t>(m_Program->m_ChannelMask) : 0u;
    // Channels the stream list itself lacks read the device's default data.
    GLVertexStream fallback;
    uint32_t fallbackSize = 0;
    if ((declaration.channelMask & programMask) != 0)
    {
        const DefaultVertexBuffer defaults = GetDefaultVertexBuffer(0, static_cast<int32_t>(defaultVertexCount));
        fallback.buffer = NameOf(defaults.buffer);
        fallback.stride = defaults.stride;
        fallbackSize = fallback.buffer != 0 ? defaultVertexCount * defaults.stride : 0;
    }
    SetVertexInputsGL(m_Api, programMask, declaration.layout, gl, baseVertex, static_cast<uint32_t>(count),
                      fallbackSize, &fallback);
    // A channel the program reads and the draw does not provide reads ones
    // (a colour white, a normal a direction that normalises), as the Vulkan
    // device's constant vertex data gives it; GL's own default of
    // (0, 0, 0, 1) would make a missing normal normalise to NaN.
    const uint32_t missing = programMask & ~declaration.channelMask;
    if (missing == 0 || m_Api.gl.glVertexAttrib4f == nullptr)
        return;
    uint32_t location = 0;
    for (uint32_t c = 0; c < kVertexChannelCount && (1u << c) <= programMask; ++c)
    {
        if ((programMask & (1u << c)) == 0)
            continue;
        if ((missing & (1u << c)) != 0)
        {
            m_Api.DisableVertexAttribute(location);
            m_Api.gl.glVertexAttrib4f(location, 1.0f, 1.0f, 1.0f, 1.0f);
        }
        ++location;
    }
}

void GfxDeviceGLES::CheckGeometryTopology(int32_t topology)
{
    if (m_Program == nullptr || m_Program->m_HasGeometry == 0 || m_Program->m_GeometryInput == topology)
        return;
    if (m_GeometryTopologyReported)
        return;
    m_GeometryTopologyReported = true;
    ORVEX_ERROR("The given primitive topology does not match with the topology expected by the geometry shader");
}

void GfxDeviceGLES::AddDrawStatistics(int32_t topology, uint32_t count, uint32_t vertexCount, uint32_t instances,
                                      bool firstRange)
{
    if (!m_FrameStats.recording)
        return;
    const uint32_t primitives = GetBatchPrimitiveCount(topology, count);
    GfxDeviceStats::Counters& counters = m_FrameStats.counters;
    counters.triangles += static_cast<int32_t>(primitives * instances);
    counters.primitives += static_cast<int32_t>(primitives * instances);
    counters.vertices += static_cast<int32_t>(vertexCount * instances);
    counters.drawCalls += 1;
    counters.batches += firstRange ? 1 : 0;
}

void GfxDeviceGLES::MarkBuffersUsed(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount)
{
    if (indexBuffer != nullptr)
        AsBuffer(indexBuffer)->RecordRender();
    for (int32_t i = 0; streams != nullptr && i < streamCount; ++i)
        if (streams[i].buffer != nullptr)
            AsBuffer(streams[i].buffer)->RecordRender();
    m_ConstantBuffers.RecordRender();
}

void GfxDeviceGLES::DrawRangesGLES(GfxBuffer* indexBuffer, const VertexDeclarationGLES& declaration,
                                   const VertexStreamSource* streams, int32_t streamCount,
                                   const DrawBufferRange* ranges, int32_t rangeCount, uint32_t defaultVertexCount,
                                   int32_t instanceFactor)
{
    const bool baseVertexSupport = Caps().hasDrawBaseVertex;
    const bool tessellation = m_Program != nullptr && (m_Program->m_HasHull || m_Program->m_HasDomain);
    const GLuint indices = NameOf(indexBuffer);
    uint32_t boundBase = 0;
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const DrawBufferRange& range = ranges[r];
        const uint32_t base = indices != 0 ? range.baseVertex : 0;
        if (!baseVertexSupport && (r == 0 || base != boundBase))
        {
            BindVertexStreams(declaration, streams, streamCount, base, defaultVertexCount);
            boundBase = base;
        }
        CheckGeometryTopology(range.topology);
        const bool points = range.topology == kPrimitivePoints && Caps().isDesktopLevel;
        if (points)
            m_Api.gl.glEnable(GL_PROGRAM_POINT_SIZE);
        const uint32_t instances = (range.instanceCount != 0 ? range.instanceCount : 1u) *
                                   static_cast<uint32_t>(instanceFactor);
        const int32_t topology = tessellation ? -1 : range.topology;
        if (indices != 0)
        {
            m_Api.BindElementArrayBuffer(indices);
            m_Api.DrawElements(topology, range.firstIndexByte, static_cast<GLsizei>(range.indexCount),
                               baseVertexSupport ? static_cast<GLint>(range.baseVertex) : 0,
                               static_cast<GLsizei>(instances));
        }
        else
        {
            m_Api.DrawArrays(topology, static_cast<GLint>(range.firstVertex), static_cast<GLsizei>(range.vertexCount),
                             static_cast<GLsizei>(instances));
        }
        if (points)
            m_Api.gl.glDisable(GL_PROGRAM_POINT_SIZE);
        AddDrawStatistics(range.topology, indices != 0 ? range.indexCount : range.vertexCount, range.vertexCount,
                          instances, r == 0);
    }
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                ChannelAssigns)
{
    if (declaration == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    const VertexDeclarationGLES& layout = *AsVertexDeclarationGLES(declaration);
    uint32_t largest = 0;
    for (int32_t r = 0; r < rangeCount; ++r)
        largest = std::max(largest, ranges[r].vertexCount);
    if (Caps().hasDrawBaseVertex)
        BindVertexStreams(layout, streams, streamCount, 0, largest);
    BeforeDrawCall();
    if (GetSinglePassStereo() == 1)
    {
        // Double-wide: the active eye when the mask has it, then the other
        // one; the eye is not switched back, so the next draw starts where
        // this one ended.
        if (m_StereoActiveEye != 0 && m_StereoActiveEye != 1)
            m_StereoActiveEye = 0;
        if ((m_StereoEyeMask & (1 << m_StereoActiveEye)) != 0)
            DrawRangesGLES(indexBuffer, layout, streams, streamCount, ranges, rangeCount, largest, 1);
        if ((m_StereoEyeMask & (1 << (1 - m_StereoActiveEye))) != 0)
        {
            SwitchStereoEye();
            DrawRangesGLES(indexBuffer, layout, streams, streamCount, ranges, rangeCount, largest, 1);
        }
    }
    else
    {
        // Instanced stereo draws every instance once per eye.
        const int32_t factor = GetSinglePassStereo() == 2 ? 2 : 1;
        DrawRangesGLES(indexBuffer, layout, streams, streamCount, ranges, rangeCount, largest, factor);
    }
    MarkBuffersUsed(indexBuffer, streams, streamCount);
}

DataBufferGLES* GfxDeviceGLES::IndirectArguments(ComputeBufferID arguments, uint32_t offset, uint32_t size)
{
    const ComputeBufferGLES* args = FindComputeBuffer(arguments);
    if (args == nullptr || args->buffer == nullptr)
        return nullptr;
    if (uint64_t(offset) + size > uint64_t(args->count) * args->stride || offset % 4 != 0)
    {
        ORVEX_ERROR("OpenGL: compute buffer %i holds no draw arguments at byte %u", arguments, offset);
        return nullptr;
    }
    // Arguments a dispatch wrote are read by the draw command itself.
    Barriers().RequireBarrier(args->writeStamp, kBarrierCommand);
    Barriers().SetMask(kBarrierMaskIndirectDraw);
    return args->buffer;
}

void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                        int32_t topology, VertexDeclaration* declaration, ChannelAssigns,
                                        ComputeBufferID arguments, uint32_t offset)
{
    if (declaration == nullptr || !Caps().hasIndirectDraw)
        return;
    const GLuint indices = NameOf(indexBuffer);
    DataBufferGLES* args = IndirectArguments(arguments, offset, indices != 0 ? 20u : 16u);
    if (args == nullptr)
        return;
    const VertexDeclarationGLES& layout = *AsVertexDeclarationGLES(declaration);
    // The vertex count is unknown here: the default data covers one vertex.
    BindVertexStreams(layout, streams, streamCount, 0, 1);
    BeforeDrawCall();
    CheckGeometryTopology(topology);
    const bool points = topology == kPrimitivePoints && Caps().isDesktopLevel;
    if (points)
        m_Api.gl.glEnable(GL_PROGRAM_POINT_SIZE);
    if (indices != 0)
    {
        m_Api.BindElementArrayBuffer(indices);
        m_Api.DrawElementsIndirect(topology, args->GetBuffer(), offset);
    }
    else
        m_Api.DrawArraysIndirect(topology, args->GetBuffer(), offset);
    if (points)
        m_Api.gl.glDisable(GL_PROGRAM_POINT_SIZE);
    args->RecordRender();
    MarkBuffersUsed(indexBuffer, streams, streamCount);
}

void GfxDeviceGLES::DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    BeforeDrawCall();
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
}

void GfxDeviceGLES::DrawIndexedNullGeometry(int32_t topology, GfxBuffer* indices, int32_t indexCount,
                                            int32_t instanceCount)
{
    const GLuint name = NameOf(indices);
    if (name == 0)
        return;
    BeforeDrawCall();
    m_Api.BindElementArrayBuffer(name);
    m_Api.DrawElements(topology, 0, indexCount, 0, instanceCount);
    AsBuffer(indices)->RecordRender();
}

void GfxDeviceGLES::DrawNullGeometryIndirect(int32_t topology, ComputeBufferID arguments, uint32_t offset)
{
    if (!Caps().hasIndirectDraw)
        return;
    DataBufferGLES* args = IndirectArguments(arguments, offset, 16);
    if (args == nullptr)
        return;
    BeforeDrawCall();
    m_Api.DrawArraysIndirect(topology, args->GetBuffer(), offset);
    args->RecordRender();
}

void GfxDeviceGLES::DrawIndexedNullGeometryIndirect(int32_t topology, GfxBuffer* indices, ComputeBufferID arguments,
                                                    uint32_t offset)
{
    const GLuint name = NameOf(indices);
    if (name == 0 || !Caps().hasIndirectDraw)
        return;
    DataBufferGLES* args = IndirectArguments(arguments, offset, 20);
    if (args == nullptr)
        return;
    BeforeDrawCall();
    m_Api.BindElementArrayBuffer(name);
    m_Api.DrawElementsIndirect(topology, args->GetBuffer(), offset);
    args->RecordRender();
    AsBuffer(indices)->RecordRender();
}
