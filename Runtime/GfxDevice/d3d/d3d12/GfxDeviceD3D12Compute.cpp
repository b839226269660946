// Compute on the Direct3D 12 device: program records, the process-wide
// compute bindings and the dispatch with its own root signature, pipeline
// state and tables.

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"

using namespace d3d12backend;

namespace
{
// The record a compute program handle points at; the release queue frees
// its first word and the record.
struct ComputeProgramRecord
{
    void* bytecode;
    size_t size;
};

// A compute constant buffer.
struct ComputeConstantBuffer
{
    uint32_t size;
    uint8_t* cpu;
    bool needsUpload;
    uint64_t gpuAddress;
};

struct ComputeBindings
{
    D3D12TextureSlot views[kD3D12SlotCount];
    d3d12::CpuDescriptorHandle samplers[kD3D12SlotCount];
    D3D12RandomWriteSlot randomWrites[kD3D12SlotCount];
    ComputeConstantBuffer* constantBuffers[16];
    uint8_t viewCount;
    uint8_t constantBufferCount;
    uint8_t samplerCount;
    uint8_t randomWriteCount;
};

ComputeBindings g_Compute = {};

uint8_t Highest(uint8_t current, uint32_t slot)
{
    return slot + 1 > current ? static_cast<uint8_t>(slot + 1) : current;
}
} // namespace

intptr_t GfxDeviceD3D12Base::CreateComputeProgram(const uint8_t* bytecode, size_t size)
{
    if (bytecode == nullptr || size == 0)
        return 0;
    ComputeProgramRecord* record =
        static_cast<ComputeProgramRecord*>(ORVEX_MALLOC(kMemGfxDevice, sizeof(ComputeProgramRecord)));
    record->bytecode = ORVEX_MALLOC(kMemGfxDevice, size);
    std::memcpy(record->bytecode, bytecode, size);
    record->size = size;
    return reinterpret_cast<intptr_t>(record);
}

void GfxDeviceD3D12Base::DestroyComputeProgram(intptr_t& program)
{
    if (program == 0)
        return;
    if (GfxDeviceD3D12* core = GetGfxDeviceD3D12())
        core->DeferredRelease(kReleaseComputeProgram, reinterpret_cast<void*>(program));
    program = 0;
}

void GfxDeviceD3D12Base::CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, void* out)
{
    void** records = static_cast<void**>(out);
    for (int32_t i = 0; i < count && sizes != nullptr && records != nullptr; ++i)
    {
        ComputeConstantBuffer* buffer = ORVEX_NEW(ComputeConstantBuffer, kMemGfxDevice);
        buffer->size = sizes[i];
        buffer->cpu = static_cast<uint8_t*>(ORVEX_MALLOC(kMemGfxDevice, sizes[i] != 0 ? sizes[i] : 1));
        std::memset(buffer->cpu, 0, sizes[i]);
        buffer->needsUpload = true;
        buffer->gpuAddress = 0;
        records[i] = buffer;
    }
}

void GfxDeviceD3D12Base::DestroyComputeConstantBuffers(int32_t count, void* records)
{
    void** list = static_cast<void**>(records);
    for (int32_t i = 0; i < count && list != nullptr; ++i)
    {
        ComputeConstantBuffer* buffer = static_cast<ComputeConstantBuffer*>(list[i]);
        if (buffer == nullptr)
            continue;
        for (ComputeConstantBuffer*& slot : g_Compute.constantBuffers)
            if (slot == buffer)
                slot = nullptr;
        ORVEX_FREE(kMemGfxDevice, buffer->cpu);
        ORVEX_DELETE(buffer, kMemGfxDevice);
        list[i] = nullptr;
    }
}

void GfxDeviceD3D12Base::UpdateComputeConstantBuffers(const ComputeConstantBufferUpdate& update)
{
    if (update.buffers == nullptr || update.bindPoints == nullptr)
        return;
    for (int32_t i = 0; i < update.count; ++i)
    {
        ComputeConstantBuffer* buffer = static_cast<ComputeConstantBuffer*>(update.buffers[i]);
        const int32_t slot = update.bindPoints[i];
        if (buffer == nullptr || slot < 0 || slot >= 16)
            continue;
        if (i < 32 && (update.dirtyMask & (1u << i)) != 0 && update.data != nullptr && update.sizes != nullptr &&
            update.offsets != nullptr)
        {
            const size_t size = update.sizes[i] < buffer->size ? update.sizes[i] : buffer->size;
            if (update.offsets[i] <= update.dataSize && size <= update.dataSize - update.offsets[i])
            {
                std::memcpy(buffer->cpu, update.data + update.offsets[i], size);
                buffer->needsUpload = true;
            }
        }
        g_Compute.constantBuffers[slot] = buffer;
        g_Compute.constantBufferCount = Highest(g_Compute.constantBufferCount, static_cast<uint32_t>(slot));
    }
}

void GfxDeviceD3D12Base::UpdateComputeResources(const ComputeResourceUpdate& update)
{
    const d3d12::CpuDescriptorHandle nullView = NullTextureView();
    for (int32_t i = 0; i < kD3D12SlotCount; ++i)
    {
        g_Compute.views[i] = {-1, nullView, nullptr};
        g_Compute.samplers[i] = DefaultSampler();
        g_Compute.randomWrites[i] = {0, 0, NullRandomWriteView(), nullptr};
    }
    g_Compute.viewCount = g_Compute.samplerCount = g_Compute.randomWriteCount = 0;
    // Textures and compute buffers reach the device with their registries:
    // until then each binds its null view (and the default sampler).
    for (int32_t i = 0; i < update.textureCount && update.textureBindPoints != nullptr; ++i)
    {
        const uint32_t point = static_cast<uint32_t>(update.textureBindPoints[i]);
        const uint32_t view = point & 0xFFFFu;
        const uint32_t sampler = point >> 16;
        if (view < kD3D12SlotCount)
            g_Compute.viewCount = Highest(g_Compute.viewCount, view);
        if (sampler != 0xFFFFu && sampler < kD3D12SlotCount)
            g_Compute.samplerCount = Highest(g_Compute.samplerCount, sampler);
    }
    for (int32_t i = 0; i < update.samplerCount && update.samplers != nullptr; ++i)
    {
        const uint32_t slot = update.samplers[i] & 0xFFFFu;
        if (slot < kD3D12SlotCount)
            g_Compute.samplerCount = Highest(g_Compute.samplerCount, slot);
    }
    for (int32_t i = 0; i < update.inBufferCount && update.inBufferBindPoints != nullptr; ++i)
    {
        const uint32_t slot = static_cast<uint32_t>(update.inBufferBindPoints[i]);
        if (slot < kD3D12SlotCount)
        {
            g_Compute.views[slot].view = NullBufferView();
            g_Compute.viewCount = Highest(g_Compute.viewCount, slot);
        }
    }
    for (int32_t i = 0; i < update.outCount && update.outBindPoints != nullptr; ++i)
    {
        const uint32_t slot = update.outBindPoints[i] & ~kComputeBindPointTextureBit;
        if (slot < kD3D12RandomWriteSlots)
            g_Compute.randomWriteCount = Highest(g_Compute.randomWriteCount, slot);
    }
}

void GfxDeviceD3D12Base::DispatchComputeProgram(intptr_t program, int32_t x, int32_t y, int32_t z)
{
    const ComputeProgramRecord* record = reinterpret_cast<const ComputeProgramRecord*>(program);
    D3D12CommandList* list = m_CurrentList;
    if (record == nullptr || list == nullptr || list->GetList() == nullptr)
        return;
    RootSignatureKey key;
    std::memset(&key, 0, sizeof key);
    key.bytes[0] = g_Compute.viewCount;
    key.bytes[5] = g_Compute.constantBufferCount;
    key.bytes[10] = g_Compute.samplerCount;
    key.bytes[15] = static_cast<uint8_t>((g_Compute.randomWriteCount % 128) | 0x80);
    D3D12ComputePassState& recorded = list->GetRecordedCompute();
    d3d12::GraphicsCommandList* commands = list->Begin();
    bool signatureChanged = false;
    if (recorded.rootSignature == nullptr || std::memcmp(&key, &recorded.rootKey, sizeof key) != 0)
    {
        recorded.rootKey = key;
        recorded.rootSignature = GetRootSignature(key);
        if (recorded.rootSignature == nullptr || recorded.rootSignature->signature == nullptr)
        {
            recorded.rootSignature = nullptr;
            if (!m_ReportedNullRootSignature)
            {
                m_ReportedNullRootSignature = true;
                ORVEX_ERROR("d3d12: a dispatch has no usable root signature; such dispatches are skipped.");
            }
            return;
        }
        commands->SetComputeRootSignature(recorded.rootSignature->signature);
        signatureChanged = true;
    }
    const RootSignatureRecord& signature = *recorded.rootSignature;
    d3d12::ComputePipelineStateDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.rootSignature = signature.signature;
    desc.cs = {record->bytecode, record->size};
    d3d12::PipelineState* pipeline = GetComputePipelineState(desc);
    if (pipeline == nullptr)
        return;
    if (signatureChanged || pipeline != recorded.pipelineState)
    {
        commands->SetPipelineState(pipeline);
        recorded.pipelineState = pipeline;
    }
    m_Barriers.clear();
    if (!EnsureDescriptorPages(key, *list, recorded.viewPage, recorded.samplerPage))
        return;
    d3d12::Device* device = d3d12backend::GetD3D12Device();
    DescriptorPageRecord& views = list->GetDescriptorPage(0);
    DescriptorPageRecord& samplers = list->GetDescriptorPage(1);
    if (signature.resourceTable[0] != kNoRootTable)
    {
        commands->SetComputeRootDescriptorTable(signature.resourceTable[0], {views.GpuHandle(views.used)});
        for (uint32_t slot = 0; slot < g_Compute.viewCount; ++slot)
        {
            device->CopyDescriptorsSimple(1, views.CpuHandle(views.used++), g_Compute.views[slot].view,
                                          d3d12::kDescriptorHeapCbvSrvUav);
            if (g_Compute.views[slot].resource != nullptr)
                list->QueueResourceState(g_Compute.views[slot].resource, kD3D12StateGenericRead, m_Barriers);
        }
        for (uint32_t slot = 0; slot < g_Compute.constantBufferCount; ++slot)
        {
            ComputeConstantBuffer* buffer = g_Compute.constantBuffers[slot];
            const d3d12::CpuDescriptorHandle at = views.CpuHandle(views.used++);
            const uint32_t size = buffer != nullptr ? (buffer->size + 255u) & ~255u : 0u;
            if (buffer != nullptr && size != 0 && (buffer->needsUpload || buffer->gpuAddress == 0))
            {
                const UploadAllocation upload = list->AllocateUpload(size, 256);
                if (upload.cpuAddress != nullptr)
                {
                    std::memcpy(upload.cpuAddress, buffer->cpu, buffer->size);
                    buffer->gpuAddress = upload.gpuAddress;
                    buffer->needsUpload = false;
                }
            }
            if (buffer == nullptr || buffer->gpuAddress == 0)
            {
                device->CopyDescriptorsSimple(1, at, NullConstantBufferView(), d3d12::kDescriptorHeapCbvSrvUav);
                continue;
            }
            const d3d12::ConstantBufferViewDesc view = {buffer->gpuAddress, size};
            device->CreateConstantBufferView(&view, at);
        }
    }
    if (signature.samplerTable[0] != kNoRootTable)
    {
        const uint32_t first = samplers.used;
        for (uint32_t slot = 0; slot < g_Compute.samplerCount; ++slot)
            device->CopyDescriptorsSimple(1, samplers.CpuHandle(samplers.used++), g_Compute.samplers[slot],
                                          d3d12::kDescriptorHeapSampler);
        commands->SetComputeRootDescriptorTable(signature.samplerTable[0], {samplers.GpuHandle(first)});
    }
    if (signature.unorderedAccessTable != kNoRootTable)
    {
        const uint32_t first = views.used;
        for (uint32_t slot = 0; slot < g_Compute.randomWriteCount; ++slot)
        {
            device->CopyDescriptorsSimple(1, views.CpuHandle(views.used++), g_Compute.randomWrites[slot].view,
                                          d3d12::kDescriptorHeapCbvSrvUav);
            if (g_Compute.randomWrites[slot].resource != nullptr)
                list->QueueResourceState(g_Compute.randomWrites[slot].resource, kD3D12StateUnorderedAccess,
                                         m_Barriers);
        }
        commands->SetComputeRootDescriptorTable(signature.unorderedAccessTable, {views.GpuHandle(first)});
    }
    if (!m_Barriers.empty())
        commands->ResourceBarrier(static_cast<uint32_t>(m_Barriers.size()), m_Barriers.data());
    commands->Dispatch(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z));
}

void GfxDeviceD3D12Base::DispatchComputeProgramIndirect(intptr_t, ComputeBufferID, uint32_t)
{
    // The argument buffer is missing until compute buffers have a registry.
}

void GfxDeviceD3D12Base::SetComputeBufferData(ComputeBufferID, const void*, size_t, size_t)
{
    // A buffer missing from the registry: nothing to write.
}

void GfxDeviceD3D12Base::CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, uint32_t)
{
    // Neither buffer can be in the registry yet.
}

void GfxDeviceD3D12Base::DestroyComputeBuffer(ComputeBufferID)
{
    // Nothing of a missing buffer to release.
}
