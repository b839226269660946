/*
 * Finds root signatures and pipeline states by key and creates a missing one from that same key,
 * through a lambda handed to the shared cache template. The caches own what they store:
 * EraseProgram and Clear pass a lambda that gives each object back. Programs are matched by
 * address, so a program's states must be erased before its memory is reused.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineCaches.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"

namespace d3d12backend
{
void ClearGraphicsPipelineKey(GraphicsPipelineKey& key)
{
    // On 64-bit targets four padding bytes follow dsvFormat; left unset, they would make two keys
    // with equal fields hash differently.
    std::memset(static_cast<void*>(&key), 0, sizeof key);
}

RootSignatureRecord* RootSignatureCache::Get(const RootSignatureKey& key, d3d12::Device* device,
                                             d3d12::SerializeRootSignatureFunction serialize)
{
    return m_Cache.GetOrCreate(
        key, [device, serialize](const RootSignatureKey& k) { return CreateRootSignatureRecord(k, device, serialize); });
}

void RootSignatureCache::Clear()
{
    m_Cache.Clear([](RootSignatureRecord* record) { DestroyRootSignatureRecord(record); });
}

d3d12::PipelineState* GraphicsPipelineCache::Get(const GraphicsPipelineKey& key, GraphicsPipelineCreator create)
{
    return m_Cache.GetOrCreate(key, [create](const GraphicsPipelineKey& k) -> d3d12::PipelineState* {
        return create != nullptr ? create(k) : nullptr;
    });
}

size_t GraphicsPipelineCache::EraseProgram(const d3d12::ShaderBytecode* record)
{
    return m_Cache.EraseIf(
        [record](const GraphicsPipelineKey& key, d3d12::PipelineState*) {
            // One matching stage is enough. Null would match every key with an unused stage, so
            // the caller must pass a real record.
            for (const d3d12::ShaderBytecode* stage : key.stages)
                if (stage == record)
                    return true;
            return false;
        },
        [](d3d12::PipelineState* state) { state->Release(); });
}

void GraphicsPipelineCache::Clear()
{
    m_Cache.Clear([](d3d12::PipelineState* state) { state->Release(); });
}

d3d12::PipelineState* ComputePipelineCache::Get(const d3d12::ComputePipelineStateDesc& desc, d3d12::Device* device)
{
    return m_Cache.GetOrCreate(desc, [device](const d3d12::ComputePipelineStateDesc& d) -> d3d12::PipelineState* {
        if (device == nullptr)
            return nullptr;
        void* out = nullptr;
        // The call hands over one reference through `out`; the cache keeps it until EraseProgram
        // or Clear releases it.
        const d3d12::HResult hr = device->CreateComputePipelineState(&d, d3d12::kIidPipelineState, &out);
        if (!d3d12::Succeeded(hr))
        {
            ConsolePrintf("d3d12: could not create a compute pipeline state object [%x]\n", static_cast<uint32_t>(hr));
            return nullptr;
        }
        return static_cast<d3d12::PipelineState*>(out);
    });
}

size_t ComputePipelineCache::EraseProgram(const void* bytecode)
{
    return m_Cache.EraseIf([bytecode](const d3d12::ComputePipelineStateDesc& desc,
                                      d3d12::PipelineState*) { return desc.cs.shaderBytecode == bytecode; },
                           [](d3d12::PipelineState* state) { state->Release(); });
}

void ComputePipelineCache::Clear()
{
    m_Cache.Clear([](d3d12::PipelineState* state) { state->Release(); });
}
} // namespace d3d12backend
