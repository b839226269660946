// Shader values, built-in matrices, the draw-time tables and the draws of
// the Direct3D 12 device. Every table is rebuilt at each draw: views are
// copied into fresh descriptors of the list's pages; root signatures and
// pipeline states come from the caches, so a draw whose state did not
// change records neither again.

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineDesc.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/d3d/d3d12/GpuProgramD3D12.h"

using namespace d3d12backend;

namespace
{
// Takes a draw from shader programs and parameter values to recorded Direct3D 12 commands. Setting
// programs fills the per-stage binding counts, the wanted root-signature key and the places of the
// built-in matrices; later value writes land in CPU copies of the constant buffers and mark them
// dirty. At a draw, PrepareDraw checks the programs and topology, writes the matrices, finds the
// buffer of each slot and asks for the commit, and the draw is recorded if that succeeds.
// CommitGraphicsState compares the wanted state with what the command list has recorded, uploads
// dirty buffers and writes descriptors. Programs therefore have to be set before values are
// applied, and matrices written before buffers are uploaded.
uint32_t Round256(uint32_t size)
{
    // Direct3D 12 wants constant-buffer view sizes in multiples of 256. Adding 255 and clearing
    // the low eight bits rounds up: 1 and 256 give 256, 257 gives 512, and 0 stays 0.
    return (size + 255u) & ~255u;
}

// Copies a matrix into its place, bounded by the buffer, and marks it for
// upload.
void PutMatrix(const BuiltinMatrixPlace& place, const Matrix4x4f& matrix)
{
    // The pointer is followed without a test, so pass only places whose stage bit is set in the
    // built-in masks, as BeforeDrawCall does.
    ConstantBufferD3D11& buffer = *place.buffer;
    // An offset outside the buffer leaves it untouched and not dirty. The test also keeps the
    // subtraction below from wrapping.
    if (place.offset < 0 || static_cast<size_t>(place.offset) >= buffer.cpu.size())
        return;
    const size_t room = buffer.cpu.size() - static_cast<size_t>(place.offset);
    // A full matrix is 64 bytes. With offset 96 in a 128-byte buffer there is room for 32, so just
    // the first eight floats are copied.
    std::memcpy(buffer.cpu.data() + place.offset, matrix.m_Data, room < 64 ? room : 64);
    buffer.dirty = true;
}
} // namespace

d3d12::PipelineState* d3d12backend::CreateGraphicsPipelineState(const GraphicsPipelineKey& key)
{
    d3d12::Device* device = d3d12backend::GetD3D12Device();
    if (device == nullptr)
        return nullptr;
    d3d12::GraphicsPipelineStateDesc desc;
    BuildGraphicsPipelineDesc(key, desc);
    void* out = nullptr;
    // The new object is handed to the caller as created; nothing here keeps it or releases it.
    const d3d12::HResult hr = device->CreateGraphicsPipelineState(&desc, d3d12::kIidPipelineState, &out);
    if (!d3d12::Succeeded(hr))
    {
        ConsolePrintf("d3d12: could not create a pipeline state object [%x]\n", static_cast<uint32_t>(hr));
        return nullptr;
    }
    return static_cast<d3d12::PipelineState*>(out);
}

// --- Shader values --------------------------------------------------------------

uint8_t* GfxDeviceD3D12Base::RegisterConstantBuffer(int32_t name, int32_t size, const void* initial)
{
    ConstantBufferD3D11* buffer = m_ConstantBuffers->Create(name, size, initial);
    // The pointer leads into the buffer's CPU copy. Writing through it does not set the dirty
    // flag, which CommitGraphicsState reads to decide on an upload.
    return buffer != nullptr ? buffer->cpu.data() : nullptr;
}

void GfxDeviceD3D12Base::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamLayout* const* layouts)
{
    // Bits left over from the previous programs would make BeforeDrawCall write matrices through
    // places recorded for those programs.
    for (uint32_t& mask : m_BuiltinMasks)
        mask = 0;
    const GpuProgramD3D12* stages[kD3D12StageCount] = {};
    for (int32_t slot = 0; slot < 6; ++slot)
    {
        m_Programs[slot] = programs != nullptr ? programs[slot] : nullptr;
        m_Layouts[slot] = layouts != nullptr ? layouts[slot] : nullptr;
    }
    // Program slots count from 0 to 5, but the per-stage state starts at slot 1: the vertex
    // program in slot 1 becomes index 0, the geometry program in slot 3 becomes index 2.
    for (int32_t stage = 1; stage <= kD3D12StageCount; ++stage)
    {
        const int32_t index = stage - 1;
        // The cast gives null for an empty slot and for a program of another type alike, so both
        // are handled as an absent stage.
        const GpuProgramD3D12* program = dynamic_cast<const GpuProgramD3D12*>(m_Programs[stage]);
        const GpuProgramParamLayout* layout = m_Layouts[stage];
        stages[index] = program;
        m_State.programs[index] = program;
        if (program == nullptr)
        {
            // Zero counts make CommitGraphicsState pass over the view table of this stage,
            // whatever was bound to it before.
            m_State.counts[index] = {0, 0, 0, 0, 0};
            m_State.wanted.pipeline.stages[index] = nullptr;
            ResetStageBindings(index);
            continue;
        }
        m_State.counts[index] = program->GetBindingHeader();
        // The key holds the address of the record, not its bytes, so the program must stay alive
        // while it is set here.
        m_State.wanted.pipeline.stages[index] = &program->GetBytecodeRecord();
        // A program without a layout keeps its counts and bytecode, but ResolveConstantBuffers
        // then leaves its slots null and they get null views.
        if (layout == nullptr)
            continue;
        // The buffers are registered before the matrix places are recorded, because a place points
        // to the buffer it lies in.
        for (const ConstantBufferParameter& declared : layout->constantBuffers)
            RegisterConstantBuffer(declared.name, declared.size, nullptr);
        RecordBuiltinMatrixPlaces(*layout, stage, *m_ConstantBuffers, m_BuiltinPlaces, m_BuiltinMasks);
    }
    // Built after the loop, since the key depends on all stages together; absent ones are passed
    // as null.
    m_State.wanted.rootKey = MakeGraphicsRootSignatureKey(stages);
}

void GfxDeviceD3D12Base::ApplyShaderParameters(const ShaderParameterPack* stageValues)
{
    if (stageValues == nullptr || stageValues->stageMask == 0)
        return;
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        GpuProgramD3D12* program = dynamic_cast<GpuProgramD3D12*>(m_Programs[stage]);
        // A stage is skipped unless it has a program of this backend, a layout to read the values
        // by, and values in the pack.
        if (program == nullptr || m_Layouts[stage] == nullptr || !stageValues->HasStage(stage))
            continue;
        const dynamic_array<uint8_t>& values = stageValues->stages[stage].values;
        program->ApplyGpuProgram(*this, *m_Layouts[stage], values.data(), values.size());
    }
}

void GfxDeviceD3D12Base::ApplyPropertySheet(const ShaderPropertySource& sheet)
{
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        GpuProgramD3D12* program = dynamic_cast<GpuProgramD3D12*>(m_Programs[stage]);
        if (program == nullptr || m_Layouts[stage] == nullptr)
            continue;
        // One scratch array serves all stages. It is emptied each time so that values of the stage
        // before are not applied to this one.
        m_SheetValues.resize_uninitialized(0);
        program->WriteParameterValues(*m_Layouts[stage], sheet, m_SheetValues);
        program->ApplyGpuProgram(*this, *m_Layouts[stage], m_SheetValues.data(), m_SheetValues.size());
    }
}

void GfxDeviceD3D12Base::BeforeDrawCall()
{
    // The product is kept between draws and worked out again only when the flag has been set.
    if (m_WorldViewDirty)
    {
        MultiplyMatrices4x4(&m_BuiltinValues.matrices[kBuiltinMatrixView], &m_WorldMatrix, &m_WorldViewMatrix);
        m_WorldViewDirty = false;
    }
    const auto write = [this](int32_t kind, const Matrix4x4f& matrix)
    {
        // Counts calls for kinds other than the two object matrices, even when no stage has a
        // place for the matrix.
        if (kind != kPerDrawMatrixObjectToWorld && kind != kPerDrawMatrixWorldToObject)
            ++m_CameraMatrixWrites;
        // Bit numbers are program slots, not state indices: slot 3 is tested with the value 8.
        for (int32_t stage = 1; stage <= kD3D12StageCount; ++stage)
            if ((m_BuiltinMasks[kind] & (1u << stage)) != 0)
                PutMatrix(m_BuiltinPlaces[kind][stage], matrix);
    };
    // Written at every draw without comparing with the last value. PutMatrix marks the buffer
    // dirty, so a program that declares this matrix gets a new upload and a new table for each
    // draw.
    write(kPerDrawMatrixObjectToWorld, m_WorldMatrix);
    // The inversion is left out when no stage of the current programs reads the inverse.
    if (m_BuiltinMasks[kPerDrawMatrixWorldToObject] != 0)
    {
        Matrix4x4f inverse;
        InvertMatrix3x4(m_WorldMatrix, inverse);
        write(kPerDrawMatrixWorldToObject, inverse);
    }
    WriteChangedCameraMatrices(write);
}

void GfxDeviceD3D12Base::ResolveConstantBuffers()
{
    for (int32_t index = 0; index < kD3D12StageCount; ++index)
    {
        // Cleared first so that a slot the current layout does not declare ends up with a null
        // view instead of a buffer of earlier programs.
        for (ConstantBufferD3D11*& entry : m_State.constantBuffers[index])
            entry = nullptr;
        const GpuProgramParamLayout* layout = m_State.programs[index] != nullptr ? m_Layouts[index + 1] : nullptr;
        if (layout == nullptr)
            continue;
        // Buffers are looked up by name and size together. A bind index outside 0 to 15 is
        // ignored, and if two declarations share an index the later one stays.
        for (const ConstantBufferParameter& declared : layout->constantBuffers)
            if (declared.bindIndex >= 0 && declared.bindIndex < 16)
                m_State.constantBuffers[index][declared.bindIndex] = m_ConstantBuffers->Find(declared.name, declared.size);
    }
}

// --- Tables -------------------------------------------------------------------

namespace
{
// The address and size a stage's constant-buffer slot puts in its view: 0
// for the null view of a slot without data.
void ConstantBufferView(const ConstantBufferD3D11* buffer, uint64_t& address, uint32_t& size)
{
    const bool empty = buffer == nullptr || buffer->cpu.empty();
    address = empty ? 0 : buffer->gpuAddress;
    // Rounded the same way as the view that CommitGraphicsState creates, so comparing these two
    // values compares what the view holds.
    size = empty ? 0 : Round256(static_cast<uint32_t>(buffer->cpu.size()));
}
} // namespace

bool GfxDeviceD3D12Base::SameConstantTable(const D3D12ConstantTable& table, int32_t stage, uint32_t pageTaken) const
{
    const uint32_t count = m_State.counts[stage].constantBuffers;
    // A bound table never has more than 16 slots, as RememberConstantTable sees to. Once the
    // counts agree, the loop below therefore stays inside the remembered arrays.
    if (!table.bound || table.pageTaken != pageTaken || table.count != count)
        return false;
    for (uint32_t slot = 0; slot < count; ++slot)
    {
        const ConstantBufferD3D11* buffer = m_State.constantBuffers[stage][slot];
        // New data goes to new upload memory, and so into a new view.
        if (buffer != nullptr && !buffer->cpu.empty() && (buffer->dirty || buffer->gpuAddress == 0))
            return false;
        uint64_t address = 0;
        uint32_t size = 0;
        ConstantBufferView(buffer, address, size);
        if (address != table.addresses[slot] || size != table.sizes[slot])
            return false;
    }
    return true;
}

void GfxDeviceD3D12Base::RememberConstantTable(D3D12ConstantTable& table, int32_t stage, uint32_t pageTaken) const
{
    const uint32_t count = m_State.counts[stage].constantBuffers;
    // Larger tables do not fit the remembered arrays: with 17 buffers, 16 entries are stored but
    // the table counts as unbound and is built again at the next draw.
    table.bound = count <= 16;
    table.pageTaken = pageTaken;
    table.count = count;
    for (uint32_t slot = 0; slot < count && slot < 16; ++slot)
        ConstantBufferView(m_State.constantBuffers[stage][slot], table.addresses[slot], table.sizes[slot]);
}

bool GfxDeviceD3D12Base::CommitGraphicsState(D3D12CommandList& list)
{
    D3D12RenderPassState& wanted = m_State.wanted;
    D3D12RenderPassState& recorded = list.GetRecordedPass();
    d3d12::GraphicsCommandList* commands = list.Begin();
    bool signatureChanged = false;
    // The null test comes first, because a list without a recorded signature has no key worth
    // comparing.
    if (recorded.rootSignature == nullptr || std::memcmp(&wanted.rootKey, &recorded.rootKey, sizeof wanted.rootKey) != 0)
    {
        recorded.rootKey = wanted.rootKey;
        recorded.rootSignature = GetRootSignature(wanted.rootKey);
        if (recorded.rootSignature == nullptr || recorded.rootSignature->signature == nullptr)
        {
            // Forgetting the signature makes the next draw look it up again, although its key has
            // already been recorded.
            recorded.rootSignature = nullptr;
            if (!m_ReportedNullRootSignature)
            {
                m_ReportedNullRootSignature = true;
                ORVEX_ERROR("d3d12: a draw's programs have no usable root signature; such draws are skipped.");
            }
            return false;
        }
        commands->SetGraphicsRootSignature(recorded.rootSignature->signature);
        signatureChanged = true;
    }
    const RootSignatureRecord& signature = *recorded.rootSignature;

    GraphicsPipelineKey& key = wanted.pipeline;
    key.blend = m_State.blend;
    key.raster = m_State.raster;
    key.depth = m_State.depth;
    key.stencil = m_State.stencil;
    key.depthBias = m_State.depthBias;
    key.slopeDepthBias = m_State.slopeDepthBias;
    key.rasterOverride = m_State.rasterOverride;
    // The projection bit was put into the key by CheckGeometryShaderTopology earlier in the draw
    // and is kept; the other bits are taken from the current state.
    key.renderFlags = (key.renderFlags & kRenderFlagInvertProjection) | (m_State.renderFlags & ~kRenderFlagInvertProjection);
    FillPipelineFormats();
    key.rootSignature = signature.signature;
    // The list's key unchanged: its pipeline state is the cache's answer.
    const bool sameKey = !signatureChanged && recorded.pipelineState != nullptr &&
                         std::memcmp(&key, &recorded.pipeline, sizeof key) == 0;
    std::memcpy(static_cast<void*>(&recorded.pipeline), &key, sizeof key);
    d3d12::PipelineState* pipeline = sameKey ? recorded.pipelineState : GetGraphicsPipelineState(key);
    if (pipeline == nullptr)
        return false;
    if (signatureChanged || pipeline != recorded.pipelineState)
    {
        commands->SetPipelineState(pipeline);
        recorded.pipelineState = pipeline;
    }

    m_Barriers.clear();
    // Kept for the comparison below, since the next call can put other pages into the recorded
    // state.
    const d3d12::DescriptorHeap* heapsBefore[2] = {recorded.viewPage, recorded.samplerPage};
    // The loops below take descriptors without checking for room, so the pages must be ready
    // before any table is written.
    if (!EnsureDescriptorPages(wanted.rootKey, list, recorded.viewPage, recorded.samplerPage))
        return false;
    d3d12::Device* device = d3d12backend::GetD3D12Device();
    DescriptorPageRecord& views = list.GetDescriptorPage(0);
    DescriptorPageRecord& samplers = list.GetDescriptorPage(1);
    // A new root signature or new descriptor heaps drop every table the list
    // had bound.
    if (signatureChanged || heapsBefore[0] != recorded.viewPage || heapsBefore[1] != recorded.samplerPage)
        list.ForgetConstantTables();
    for (int32_t stage = 0; stage < kD3D12StageCount; ++stage)
    {
        const uint8_t table = signature.resourceTable[stage];
        const D3D12BindingHeader& counts = m_State.counts[stage];
        D3D12ConstantTable& constants = list.GetConstantTable(stage);
        if (table == kNoRootTable || counts.shaderResourceViews + counts.constantBuffers == 0)
        {
            constants.bound = false;
            continue;
        }
        // Textures are not part of the remembered table, so only a stage without them can keep its
        // old one. Keeping it uses no new descriptors.
        if (counts.shaderResourceViews == 0 && SameConstantTable(constants, stage, views.taken))
            continue;
        constants.bound = false;
        // The table starts at the next free descriptor, and the loops fill it without gaps,
        // textures first. With 2 textures, 3 buffers and 10 descriptors used, textures go to 10
        // and 11 and buffers to 12 through 14.
        commands->SetGraphicsRootDescriptorTable(table, {views.GpuHandle(views.used)});
        for (uint32_t slot = 0; slot < counts.shaderResourceViews; ++slot)
        {
            const D3D12TextureSlot& bound = m_State.textures[stage][slot];
            device->CopyDescriptorsSimple(1, views.CpuHandle(views.used++), bound.view, d3d12::kDescriptorHeapCbvSrvUav);
            // A slot without a resource still has its view copied, which keeps later slots in
            // position; it just needs no state change.
            if (bound.resource != nullptr)
                list.QueueResourceState(bound.resource, kD3D12StateGenericRead, m_Barriers);
        }
        for (uint32_t slot = 0; slot < counts.constantBuffers; ++slot)
        {
            ConstantBufferD3D11* buffer = m_State.constantBuffers[stage][slot];
            const d3d12::CpuDescriptorHandle at = views.CpuHandle(views.used++);
            if (buffer == nullptr || buffer->cpu.empty())
            {
                // The null view fills the slot's place in the table; leaving it out would shift
                // the buffers that follow.
                device->CopyDescriptorsSimple(1, at, NullConstantBufferView(), d3d12::kDescriptorHeapCbvSrvUav);
                continue;
            }
            const uint32_t size = Round256(static_cast<uint32_t>(buffer->cpu.size()));
            // Changed data goes to fresh memory, because draws already recorded still refer to the
            // old address when the GPU runs them.
            if (buffer->dirty || buffer->gpuAddress == 0)
            {
                const UploadAllocation upload = list.AllocateUpload(size, 256);
                if (upload.cpuAddress == nullptr)
                {
                    // The buffer stays dirty or without an address, so SameConstantTable refuses
                    // this table and the next draw tries the upload again.
                    device->CopyDescriptorsSimple(1, at, NullConstantBufferView(), d3d12::kDescriptorHeapCbvSrvUav);
                    continue;
                }
                // Only the real size is copied. A 100-byte buffer takes 256 bytes of upload
                // memory, and the last 156 are not written here.
                std::memcpy(upload.cpuAddress, buffer->cpu.data(), buffer->cpu.size());
                buffer->gpuAddress = upload.gpuAddress;
                // A later stage that uses the same buffer in this draw finds it clean and shares
                // the address.
                buffer->dirty = false;
            }
            const d3d12::ConstantBufferViewDesc desc = {buffer->gpuAddress, size};
            device->CreateConstantBufferView(&desc, at);
        }
        // Done after the uploads, when the buffer addresses are final.
        if (counts.shaderResourceViews == 0)
            RememberConstantTable(constants, stage, views.taken);
    }
    for (int32_t stage = 0; stage < kD3D12StageCount; ++stage)
    {
        const uint8_t table = signature.samplerTable[stage];
        if (table == kNoRootTable)
            continue;
        // Samplers live in a heap of their own, so their table start is counted separately from
        // the views.
        const uint32_t first = samplers.used;
        for (uint32_t slot = 0; slot < m_State.counts[stage].samplers; ++slot)
            device->CopyDescriptorsSimple(1, samplers.CpuHandle(samplers.used++), m_State.samplers[stage][slot].sampler,
                                          d3d12::kDescriptorHeapSampler);
        commands->SetGraphicsRootDescriptorTable(table, {samplers.GpuHandle(first)});
    }
    if (signature.unorderedAccessTable != kNoRootTable)
    {
        const uint32_t first = views.used;
        // The low seven bits of this key byte hold the number of random-write slots: 0x83 gives 3.
        // The loop also stops at the size of the slot array.
        const uint32_t count = wanted.rootKey.bytes[15] & 0x7Fu;
        for (uint32_t slot = 0; slot < count && slot < kD3D12RandomWriteSlots; ++slot)
        {
            const D3D12RandomWriteSlot& bound = m_State.randomWrites[slot];
            device->CopyDescriptorsSimple(1, views.CpuHandle(views.used++), bound.view, d3d12::kDescriptorHeapCbvSrvUav);
            if (bound.resource != nullptr)
                list.QueueResourceState(bound.resource, kD3D12StateUnorderedAccess, m_Barriers);
            // The counter is a resource of its own and needs its own state change.
            if (bound.counter != nullptr)
                list.QueueResourceState(bound.counter, kD3D12StateUnorderedAccess, m_Barriers);
        }
        commands->SetGraphicsRootDescriptorTable(signature.unorderedAccessTable, {views.GpuHandle(first)});
    }
    // The state changes of all stages go out in one call, recorded ahead of the draw that depends
    // on them.
    if (!m_Barriers.empty())
        commands->ResourceBarrier(static_cast<uint32_t>(m_Barriers.size()), m_Barriers.data());
    return true;
}

// --- Draws --------------------------------------------------------------------

bool GfxDeviceD3D12Base::CheckGeometryShaderTopology(int32_t topology, const void* vertexLayout)
{
    const GpuProgramD3D12* geometry = m_State.programs[2];
    // The topology code must equal the one the geometry program was built for. A mismatch returns
    // before the key is touched, and the message appears once per device object.
    if (geometry != nullptr && geometry->GetBindingHeader().inputPrimitive != GeometryInputCode(topology))
    {
        if (!m_ReportedGeometryTopology)
        {
            m_ReportedGeometryTopology = true;
            ORVEX_ERROR("d3d12: the given primitive topology does not match the topology expected by the geometry "
                        "shader.");
        }
        return false;
    }
    GraphicsPipelineKey& key = m_State.wanted.pipeline;
    key.topology = topology;
    // The layout enters the key as an address, so equal layouts at different addresses give
    // different keys. Draws without vertex buffers pass null.
    key.vertexDeclaration = vertexLayout;
    key.renderFlags = m_InvertProjection ? (key.renderFlags | kRenderFlagInvertProjection)
                                         : (key.renderFlags & ~kRenderFlagInvertProjection);
    return true;
}

uint32_t GfxDeviceD3D12Base::DrawTopology(int32_t topology)
{
    // Either tessellation program is enough to have the topology translated for tessellation.
    const bool tessellation = m_State.programs[3] != nullptr || m_State.programs[4] != nullptr;
    const uint32_t primitive = D3D12PrimitiveTopology(topology, tessellation);
    if (primitive == kTopologyUndefined && tessellation && !m_ReportedTessellatedStrip)
    {
        m_ReportedTessellatedStrip = true;
        ORVEX_ERROR("d3d12: strip topologies cannot be drawn with tessellation.");
    }
    return primitive;
}

bool GfxDeviceD3D12Base::PrepareDraw(int32_t topology, const void* vertexLayout)
{
    // A pipeline needs a vertex program (after InvalidateState there is
    // none until programs are set again), and one with bytecode: a blob
    // without the Direct3D 12 header gives an empty program.
    if (m_State.programs[0] == nullptr || m_State.programs[0]->GetBytecode().empty())
    {
        if (!m_ReportedNoVertexProgram)
        {
            m_ReportedNoVertexProgram = true;
            ORVEX_ERROR("d3d12: a draw without a vertex program is skipped.");
        }
        return false;
    }
    if (!CheckGeometryShaderTopology(topology, vertexLayout))
        return false;
    // Matrices go into the CPU copies before the commit; written later, they would miss the upload
    // for this draw.
    BeforeDrawCall();
    ResolveConstantBuffers();
    return CommitRenderPass(true);
}

void GfxDeviceD3D12Base::DrawWithBufferViews(const d3d12::VertexBufferView* views, int32_t viewCount,
                                             const d3d12::IndexBufferView* indices, const DrawBufferRange* ranges,
                                             int32_t rangeCount, const void* vertexLayout)
{
    // The pipeline and the geometry check use the topology of the first range alone, so the ranges
    // of one call should agree with it. The count is tested before that range is read.
    if (ranges == nullptr || rangeCount <= 0 || !PrepareDraw(ranges[0].topology, vertexLayout))
        return;
    d3d12::GraphicsCommandList* commands = m_CurrentList->Begin();
    if (views != nullptr && viewCount > 0)
        commands->IASetVertexBuffers(0, static_cast<uint32_t>(viewCount), views);
    if (indices != nullptr)
        commands->IASetIndexBuffer(indices);
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        const DrawBufferRange& range = ranges[i];
        const uint32_t primitive = DrawTopology(range.topology);
        if (primitive == kTopologyUndefined)
            continue;
        commands->IASetPrimitiveTopology(primitive);
        // A count of 0 marks a range that is not instanced and draws it once.
        const uint32_t instances = range.instanceCount != 0 ? range.instanceCount : 1u;
        // The byte offset is halved because indices are two bytes wide: byte 24 is index 12. The
        // index view must use 16-bit indices to match.
        if (indices != nullptr)
            commands->DrawIndexedInstanced(range.indexCount, instances, range.firstIndexByte / 2,
                                           static_cast<int32_t>(range.baseVertex), 0);
        else
            commands->DrawInstanced(range.vertexCount, instances, range.firstVertex, 0);
        if (m_FrameStats.recording)
        {
            GfxDeviceStats::Counters& counters = m_FrameStats.counters;
            // Primitives are counted over all instances: 12 per instance and 10 instances add 120,
            // to triangles and primitives alike.
            const uint32_t primitives =
                instances * GetBatchPrimitiveCount(range.topology, indices != nullptr ? range.indexCount : range.vertexCount);
            counters.triangles += static_cast<int32_t>(primitives);
            counters.primitives += static_cast<int32_t>(primitives);
            counters.vertices += static_cast<int32_t>(instances * range.vertexCount);
            counters.drawCalls += 1;
            // The ranges share one prepared state, so five drawn ranges count as five draw calls
            // but one batch.
            counters.batches += i == 0 ? 1 : 0;
        }
    }
}

void GfxDeviceD3D12Base::DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    // Checked before PrepareDraw, so a topology that cannot be drawn changes no pipeline key and
    // records nothing.
    const uint32_t primitive = DrawTopology(topology);
    if (primitive == kTopologyUndefined || !PrepareDraw(topology, nullptr))
        return;
    d3d12::GraphicsCommandList* commands = m_CurrentList->Begin();
    commands->IASetPrimitiveTopology(primitive);
    // Unlike in DrawWithBufferViews, an instance count of 0 is passed on unchanged, and Direct3D
    // then draws nothing.
    commands->DrawInstanced(static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(instanceCount), 0, 0);
}

// --- Indirect and index-only draws ---------------------------------------------
// The arguments of an indirect draw: vertex count, instance count, first
// vertex, first instance (16 bytes); of an indexed one: index count,
// instance count, first index, base vertex, first instance (20 bytes).

void GfxDeviceD3D12Base::DrawNullGeometryIndirect(int32_t topology, ComputeBufferID arguments, uint32_t offset)
{
    d3d12::Resource* buffer = IndirectArguments(arguments, offset, 16);
    const uint32_t primitive = DrawTopology(topology);
    // PrepareDraw stands last in the test because it changes state and can record commands; the
    // other conditions do neither.
    if (buffer == nullptr || primitive == kTopologyUndefined || !PrepareDraw(topology, nullptr))
        return;
    m_CurrentList->Begin()->IASetPrimitiveTopology(primitive);
    // The first argument picks the argument layout: 0 here for the plain 16-byte form, 1 in
    // DrawIndexedNullGeometryIndirect for the indexed form.
    ExecuteIndirectArguments(0, buffer, offset);
}

void GfxDeviceD3D12Base::DrawIndexedNullGeometry(int32_t topology, GfxBuffer* indices, int32_t indexCount,
                                                 int32_t instanceCount)
{
    if (m_CurrentList == nullptr || indices == nullptr || indexCount <= 0)
        return;
    // Zeroed so that an address still 0 after the bind call shows that no index buffer is
    // available, and the draw is dropped.
    d3d12::IndexBufferView view = {};
    BindVertexAndIndexBuffers(indices, nullptr, 0, nullptr, &view);
    const uint32_t primitive = DrawTopology(topology);
    if (view.bufferLocation == 0 || primitive == kTopologyUndefined || !PrepareDraw(topology, nullptr))
        return;
    d3d12::GraphicsCommandList* commands = m_CurrentList->Begin();
    commands->IASetIndexBuffer(&view);
    commands->IASetPrimitiveTopology(primitive);
    // An instance count of 0 or less draws one instance.
    commands->DrawIndexedInstanced(static_cast<uint32_t>(indexCount),
                                   instanceCount > 0 ? static_cast<uint32_t>(instanceCount) : 1u, 0, 0, 0);
}

void GfxDeviceD3D12Base::DrawIndexedNullGeometryIndirect(int32_t topology, GfxBuffer* indices,
                                                         ComputeBufferID arguments, uint32_t offset)
{
    if (m_CurrentList == nullptr || indices == nullptr)
        return;
    d3d12::Resource* buffer = IndirectArguments(arguments, offset, 20);
    d3d12::IndexBufferView view = {};
    // The index buffer is bound only once the arguments are known to exist; otherwise the view
    // stays zero and the draw is skipped below.
    if (buffer != nullptr)
        BindVertexAndIndexBuffers(indices, nullptr, 0, nullptr, &view);
    const uint32_t primitive = DrawTopology(topology);
    if (buffer == nullptr || view.bufferLocation == 0 || primitive == kTopologyUndefined ||
        !PrepareDraw(topology, nullptr))
        return;
    d3d12::GraphicsCommandList* commands = m_CurrentList->Begin();
    commands->IASetIndexBuffer(&view);
    commands->IASetPrimitiveTopology(primitive);
    ExecuteIndirectArguments(1, buffer, offset);
}
