// Compute on the Direct3D 12 device: program records, the process-wide
// compute bindings, the dispatch with its own root signature, pipeline
// state and tables (direct or from an argument buffer), and the device's
// compute-buffer operations over the map of D3D12ComputeBuffers.h.

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12ComputeBuffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Textures.h"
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
    // The size as requested, which is also how much of `cpu` may be read. The rounding to 256
    // bytes happens only at the dispatch.
    uint32_t size;
    // Owned by this record: allocated in CreateComputeConstantBuffers and freed in
    // DestroyComputeConstantBuffers.
    uint8_t* cpu;
    // Set on creation and whenever new data is copied in; cleared only after the bytes have
    // reached upload memory.
    bool needsUpload;
    // Zero until the first successful upload. CommitComputeState binds the null constant buffer
    // view while it is zero.
    uint64_t gpuAddress;
};

// What the next dispatch binds, shared by every device in the process. Each count is one past the
// highest slot in use, not the number of bindings: with only slots 0 and 3 bound the count is 4,
// and slots 1 and 2 go into the table with whatever null view they hold.
struct ComputeBindings
{
    D3D12TextureSlot views[kD3D12SlotCount];
    d3d12::CpuDescriptorHandle samplers[kD3D12SlotCount];
    // Each with its resource (and a buffer's counter), moved to the state
    // the dispatch writes in.
    D3D12RandomWriteSlot randomWrites[kD3D12SlotCount];
    // Borrowed pointers. They outlast UpdateComputeResources, which resets the other arrays, and
    // are cleared by DestroyComputeConstantBuffers or ResetComputeBindings.
    ComputeConstantBuffer* constantBuffers[16];
    uint8_t viewCount;
    uint8_t constantBufferCount;
    uint8_t samplerCount;
    uint8_t randomWriteCount;
};

// The handles start as zero, which is not a valid descriptor to copy. The counts start as zero
// too, so none is copied before UpdateComputeResources has filled the slots.
ComputeBindings g_Compute = {};

// A random-write resource into UNORDERED_ACCESS; one the list already left
// there was written by an earlier dispatch, so a UAV barrier orders the
// two.
void QueueUnorderedAccess(D3D12CommandList& list, d3d12::Resource* resource, D3D12BarrierArray& barriers)
{
    // The state looked up is the one this list leaves the resource in, so a resource the list has
    // not touched takes the ordinary transition.
    const ResourceStateRecord* state = list.GetResourceStates().find(resource);
    if (state == nullptr || state->finalState != kD3D12StateUnorderedAccess)
    {
        list.QueueResourceState(resource, kD3D12StateUnorderedAccess, barriers);
        return;
    }
    // A transition from UNORDERED_ACCESS to itself would order nothing, hence the separate barrier
    // type. Zeroing the struct leaves the barrier flags at none.
    d3d12::ResourceBarrier barrier;
    std::memset(&barrier, 0, sizeof barrier);
    barrier.type = d3d12::kBarrierUav;
    barrier.uav.resource = resource;
    barriers.push_back(barrier);
}

// Raises a count to cover `slot`: current 2 with slot 3 gives 4, while current 4 with slot 0 stays
// 4. Callers check the slot against its limit first, so the result fits the byte.
uint8_t Highest(uint8_t current, uint32_t slot)
{
    return slot + 1 > current ? static_cast<uint8_t>(slot + 1) : current;
}
} // namespace

// The bytecode is copied, so the caller may free its own after the call. The returned handle is
// the record's address, and 0 stands for no program in the destroy and dispatch functions.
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

// The record goes to the core's release queue instead of being freed on the spot. The caller's
// handle is cleared, so a second call does nothing.
void GfxDeviceD3D12Base::DestroyComputeProgram(intptr_t& program)
{
    if (program == 0)
        return;
    if (GfxDeviceD3D12* core = GetGfxDeviceD3D12())
        core->DeferredRelease(kReleaseComputeProgram, reinterpret_cast<void*>(program));
    program = 0;
}

// `out` is an array of `count` pointers, each receiving a record that
// DestroyComputeConstantBuffers must free.
void GfxDeviceD3D12Base::CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, void* out)
{
    void** records = static_cast<void**>(out);
    for (int32_t i = 0; i < count && sizes != nullptr && records != nullptr; ++i)
    {
        ComputeConstantBuffer* buffer = ORVEX_NEW(ComputeConstantBuffer, kMemGfxDevice);
        buffer->size = sizes[i];
        // A size of zero still allocates one byte, so `cpu` is a real block; the memset and the
        // later copies then handle zero bytes.
        buffer->cpu = static_cast<uint8_t*>(ORVEX_MALLOC(kMemGfxDevice, sizes[i] != 0 ? sizes[i] : 1));
        std::memset(buffer->cpu, 0, sizes[i]);
        // Starting as dirty makes the first dispatch upload the zeros even if no data is ever set.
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
        // A buffer may sit in several slots, so all are searched. The slot count is not lowered:
        // an emptied slot inside it gets the null constant buffer view at the next dispatch.
        for (ComputeConstantBuffer*& slot : g_Compute.constantBuffers)
            if (slot == buffer)
                slot = nullptr;
        ORVEX_FREE(kMemGfxDevice, buffer->cpu);
        ORVEX_DELETE(buffer, kMemGfxDevice);
        // Clearing the caller's entry makes a repeated destroy of the same array skip it.
        list[i] = nullptr;
    }
}

// Does two separate things for each entry: copies new data if the entry is marked dirty, then
// binds the buffer to its slot. An unchanged buffer is therefore still bound.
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
        // The dirty mask has 32 bits. The test on `i` comes first because shifting by 32 or more
        // is undefined; entries from 32 on are bound but get no data here.
        if (i < 32 && (update.dirtyMask & (1u << i)) != 0 && update.data != nullptr && update.sizes != nullptr &&
            update.offsets != nullptr)
        {
            // Data longer than the buffer is cut: 96 bytes for a 64-byte buffer copy 64. Shorter
            // data leaves the tail as it was.
            const size_t size = update.sizes[i] < buffer->size ? update.sizes[i] : buffer->size;
            // Written as a subtraction so that offset plus size cannot overflow. With 256 bytes of
            // data, an offset of 200 leaves 56, so a 64-byte copy is skipped and the old contents
            // stay.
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

namespace
{
// The unordered-access view of a texture of the registry, made on first
// use for a resource that allows unordered access (mip 0; every slice of an
// array, every depth slice of a volume); a zero handle otherwise.
d3d12::CpuDescriptorHandle TextureRandomWriteView(TextureID id, d3d12::Resource*& resource)
{
    resource = nullptr;
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    D3D12TextureRegistry* registry = core != nullptr ? core->GetTextureRegistry() : nullptr;
    TextureRecordD3D12* record = registry != nullptr ? registry->Find(id) : nullptr;
    if (record == nullptr || record->resource == nullptr)
        return {0};
    // The view is kept in the texture's record, so later calls skip straight to returning it.
    if (record->unorderedAccessView.chunk == nullptr)
    {
        const d3d12::ResourceDesc desc = record->resource->GetDesc();
        if ((desc.flags & d3d12::kResourceFlagAllowUnorderedAccess) == 0)
            return {0};
        d3d12::UnorderedAccessViewDesc view;
        std::memset(&view, 0, sizeof view);
        const D3D12RenderSurface* surface = static_cast<const D3D12RenderSurface*>(record->surface);
        // The surface's linearFormat wins when it is set, since Direct3D 12 does not accept sRGB
        // formats for unordered access views.
        view.format = surface != nullptr && surface->linearFormat != 0 ? surface->linearFormat : desc.format;
        if (desc.dimension == d3d12::kDimensionTexture3D)
        {
            view.viewDimension = 8;
            view.texture3D.wSize = desc.depthOrArraySize;
        }
        else if (desc.depthOrArraySize > 1)
        {
            view.viewDimension = 5;
            view.texture2DArray.arraySize = desc.depthOrArraySize;
        }
        else
            view.viewDimension = 4;
        record->unorderedAccessView = core->GetViewDescriptorAllocator().Allocate();
        if (record->unorderedAccessView.handle.ptr == 0)
            return {0};
        GetD3D12Device()->CreateUnorderedAccessView(record->resource, nullptr, &view,
                                                    record->unorderedAccessView.handle);
    }
    // Set only on success, so a zero handle always comes with a null resource.
    resource = record->resource;
    return record->unorderedAccessView.handle;
}
} // namespace

void d3d12backend::ResetComputeBindings()
{
    // Clears the constant buffers and their count as well, which UpdateComputeResources leaves in
    // place.
    g_Compute = {};
}

// Turns a texture or buffer id into a view with its resource. The texture wins if both ids are
// given, and the buffer is not tried when the texture fails.
bool GfxDeviceD3D12Base::FindRandomWriteTarget(TextureID texture, ComputeBufferID buffer, D3D12RandomWriteSlot& out) const
{
    // The slot is first filled with the ids and the null view, so after a false return it is still
    // a valid, empty binding.
    out = {static_cast<int32_t>(texture), static_cast<int32_t>(buffer), NullRandomWriteView(), nullptr, nullptr};
    if (texture != 0)
    {
        d3d12::Resource* resource = nullptr;
        const d3d12::CpuDescriptorHandle view = TextureRandomWriteView(texture, resource);
        if (view.ptr == 0)
            return false;
        out.view = view;
        out.resource = resource;
        return true;
    }
    ComputeBufferRecordD3D12 record;
    if (buffer == 0 || !FindComputeBuffer(buffer, record) || record.unorderedAccessView.handle.ptr == 0 ||
        record.buffer->resource == nullptr)
        return false;
    out.view = record.unorderedAccessView.handle;
    out.resource = record.buffer->resource;
    // Only buffers created with a counter have one; the dispatch moves it to UNORDERED_ACCESS
    // along with the buffer.
    out.counter = record.counter != nullptr ? record.counter->resource : nullptr;
    return true;
}

// Replaces the whole set of views, samplers and random writes, so nothing from the previous call
// carries over. Constant buffers are bound separately by UpdateComputeConstantBuffers. The order
// below matters: the built-in samplers and the buffers are written after the textures and win
// where they share a slot.
void GfxDeviceD3D12Base::UpdateComputeResources(const ComputeResourceUpdate& update)
{
    const d3d12::CpuDescriptorHandle nullView = NullTextureView();
    // Every slot is reset, not just those in use, because a dispatch copies all slots below the
    // count and gaps need a valid descriptor too.
    for (int32_t i = 0; i < kD3D12SlotCount; ++i)
    {
        g_Compute.views[i] = {-1, nullView, nullptr};
        g_Compute.samplers[i] = DefaultSampler();
        g_Compute.randomWrites[i] = {0, 0, NullRandomWriteView(), nullptr, nullptr};
    }
    g_Compute.viewCount = g_Compute.samplerCount = g_Compute.randomWriteCount = 0;
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    D3D12TextureRegistry* registry = core != nullptr ? core->GetTextureRegistry() : nullptr;
    D3D12SamplerCache* samplerCache = core != nullptr ? core->GetSamplerCache() : nullptr;
    // A texture missing from the registry, and a missing buffer, bind the
    // null view (and the default sampler).
    for (int32_t i = 0; i < update.textureCount && update.textureBindPoints != nullptr; ++i)
    {
        // The low half is the view slot, the high half the sampler slot. 0x00020005 binds view 5
        // and sampler 2; 0xFFFF0005 binds view 5 and no sampler.
        const uint32_t point = static_cast<uint32_t>(update.textureBindPoints[i]);
        const uint32_t view = point & 0xFFFFu;
        const uint32_t sampler = point >> 16;
        const TextureID id = update.textureIds != nullptr ? update.textureIds[i] : 0;
        TextureRecordD3D12* record = registry != nullptr && id != 0 ? registry->Find(id) : nullptr;
        if (view < kD3D12SlotCount)
        {
            if (record != nullptr && record->resource != nullptr && record->shaderResourceView.handle.ptr != 0)
                g_Compute.views[view] = {static_cast<int32_t>(id), record->shaderResourceView.handle,
                                         record->resource};
            // Raised even when the texture is missing, so the slot stays in the table and the
            // shader reads the null view there.
            g_Compute.viewCount = Highest(g_Compute.viewCount, view);
        }
        if (sampler != 0xFFFFu && sampler < kD3D12SlotCount)
        {
            if (record != nullptr && record->sampler.handle.ptr != 0)
                g_Compute.samplers[sampler] = record->sampler.handle;
            g_Compute.samplerCount = Highest(g_Compute.samplerCount, sampler);
        }
    }
    // Built-in samplers: the sampler code in the high 16 bits names one of
    // the cache's fixed slots (point clamp, bilinear clamp, point repeat,
    // bilinear repeat).
    for (int32_t i = 0; i < update.samplerCount && update.samplers != nullptr; ++i)
    {
        // 0x00010003 puts code 1, bilinear clamp, into slot 3. An unknown code keeps what the slot
        // already holds but still counts the slot.
        const uint32_t slot = update.samplers[i] & 0xFFFFu;
        const uint32_t code = update.samplers[i] >> 16;
        if (slot >= kD3D12SlotCount)
            continue;
        if (samplerCache != nullptr && code < 4 && samplerCache->GetFixedSlot(static_cast<int32_t>(code)).handle.ptr != 0)
            g_Compute.samplers[slot] = samplerCache->GetFixedSlot(static_cast<int32_t>(code)).handle;
        g_Compute.samplerCount = Highest(g_Compute.samplerCount, slot);
    }
    for (int32_t i = 0; i < update.inBufferCount && update.inBufferBindPoints != nullptr; ++i)
    {
        const uint32_t slot = static_cast<uint32_t>(update.inBufferBindPoints[i]);
        if (slot >= kD3D12SlotCount)
            continue;
        // Put in before the lookup, so a missing buffer leaves a null view of buffer type instead
        // of the texture one from the reset.
        g_Compute.views[slot].view = NullBufferView();
        ComputeBufferRecordD3D12 record;
        const ComputeBufferID id = update.inBufferIds != nullptr ? update.inBufferIds[i] : 0;
        if (id != 0 && FindComputeBuffer(id, record) && record.buffer->resource != nullptr &&
            record.shaderResourceView.handle.ptr != 0)
            g_Compute.views[slot] = {-1, record.shaderResourceView.handle, record.buffer->resource};
        g_Compute.viewCount = Highest(g_Compute.viewCount, slot);
    }
    for (int32_t i = 0; i < update.outCount && update.outBindPoints != nullptr; ++i)
    {
        // One flag bit tells textures from buffers; it is stripped to get the slot, and only the
        // matching id array is read.
        const bool texture = (update.outBindPoints[i] & kComputeBindPointTextureBit) != 0;
        const uint32_t slot = update.outBindPoints[i] & ~kComputeBindPointTextureBit;
        if (slot >= kD3D12RandomWriteSlots)
            continue;
        const TextureID textureId = texture && update.outTextureIds != nullptr ? update.outTextureIds[i] : 0;
        const ComputeBufferID bufferId = !texture && update.outBufferIds != nullptr ? update.outBufferIds[i] : 0;
        // The result can be ignored, because a failed lookup leaves the null binding in the slot.
        FindRandomWriteTarget(textureId, bufferId, g_Compute.randomWrites[slot]);
        g_Compute.randomWriteCount = Highest(g_Compute.randomWriteCount, slot);
    }
}

// Records everything a dispatch needs: root signature, pipeline state, descriptor tables, then
// barriers. False means that the caller must not dispatch. The signature, key and pipeline last
// set are remembered per command list, so repeated dispatches skip setting them again.
bool GfxDeviceD3D12Base::CommitComputeState(intptr_t program)
{
    const ComputeProgramRecord* record = reinterpret_cast<const ComputeProgramRecord*>(program);
    D3D12CommandList* list = m_CurrentList;
    if (record == nullptr || list == nullptr || list->GetList() == nullptr)
        return false;
    RootSignatureKey key;
    // The key is compared with memcmp, so the bytes not set below must hold a known value.
    std::memset(&key, 0, sizeof key);
    key.bytes[0] = g_Compute.viewCount;
    key.bytes[5] = g_Compute.constantBufferCount;
    key.bytes[10] = g_Compute.samplerCount;
    // The count goes in the low seven bits with the top bit always set: 3 random writes give 0x83,
    // none gives 0x80.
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
            // The key was already stored, so the pointer has to be cleared: the null test above
            // then makes the next dispatch look the signature up again instead of taking the
            // matching key as success.
            recorded.rootSignature = nullptr;
            // Logged once per device, as the same failure could otherwise repeat with every
            // dispatch.
            if (!m_ReportedNullRootSignature)
            {
                m_ReportedNullRootSignature = true;
                ORVEX_ERROR("d3d12: a dispatch has no usable root signature; such dispatches are skipped.");
            }
            return false;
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
        return false;
    // A new root signature sets the pipeline again even if the pointer is unchanged.
    if (signatureChanged || pipeline != recorded.pipelineState)
    {
        commands->SetPipelineState(pipeline);
        recorded.pipelineState = pipeline;
    }
    // The array is a member reused between calls; leftovers would be issued a second time.
    m_Barriers.clear();
    // Makes room for all the tables up front, because the loops below advance `used` without
    // checking for the end of a page.
    if (!EnsureDescriptorPages(key, *list, recorded.viewPage, recorded.samplerPage))
        return false;
    d3d12::Device* device = d3d12backend::GetD3D12Device();
    DescriptorPageRecord& views = list->GetDescriptorPage(0);
    DescriptorPageRecord& samplers = list->GetDescriptorPage(1);
    if (signature.resourceTable[0] != kNoRootTable)
    {
        // One table holds the views followed by the constant buffers. The GPU handle is taken
        // before `used` moves: with 3 views and 2 constant buffers, the views land at offsets 0 to
        // 2 and the constant buffers at 3 and 4.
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
            // Constant buffer views must be a multiple of 256 bytes long: 100 becomes 256 and 300
            // becomes 512.
            const uint32_t size = buffer != nullptr ? (buffer->size + 255u) & ~255u : 0u;
            if (buffer != nullptr && size != 0 && (buffer->needsUpload || buffer->gpuAddress == 0))
            {
                // The upload takes the rounded size, but only the buffer's own bytes are copied,
                // as `cpu` is no longer than that. If the allocation fails, needsUpload stays set
                // and the next dispatch tries again.
                const UploadAllocation upload = list->AllocateUpload(size, 256);
                if (upload.cpuAddress != nullptr)
                {
                    std::memcpy(upload.cpuAddress, buffer->cpu, buffer->size);
                    buffer->gpuAddress = upload.gpuAddress;
                    buffer->needsUpload = false;
                }
            }
            // An empty slot, or a buffer that was never uploaded, still fills its place in the
            // table, so the slots after it keep their offsets.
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
        // The start is saved because the table is set after the loop has moved `used`.
        const uint32_t first = samplers.used;
        for (uint32_t slot = 0; slot < g_Compute.samplerCount; ++slot)
            device->CopyDescriptorsSimple(1, samplers.CpuHandle(samplers.used++), g_Compute.samplers[slot],
                                          d3d12::kDescriptorHeapSampler);
        commands->SetComputeRootDescriptorTable(signature.samplerTable[0], {samplers.GpuHandle(first)});
    }
    if (signature.unorderedAccessTable != kNoRootTable)
    {
        // Random writes go into the same page as the views, after them, but have their own root
        // table, hence the new start.
        const uint32_t first = views.used;
        for (uint32_t slot = 0; slot < g_Compute.randomWriteCount; ++slot)
        {
            const D3D12RandomWriteSlot& bound = g_Compute.randomWrites[slot];
            device->CopyDescriptorsSimple(1, views.CpuHandle(views.used++), bound.view, d3d12::kDescriptorHeapCbvSrvUav);
            if (bound.resource != nullptr)
                QueueUnorderedAccess(*list, bound.resource, m_Barriers);
            if (bound.counter != nullptr)
                QueueUnorderedAccess(*list, bound.counter, m_Barriers);
        }
        commands->SetComputeRootDescriptorTable(signature.unorderedAccessTable, {views.GpuHandle(first)});
    }
    // All transitions are issued in one call, and before the caller records its dispatch, so the
    // resources are in the right state when the shader runs.
    if (!m_Barriers.empty())
        commands->ResourceBarrier(static_cast<uint32_t>(m_Barriers.size()), m_Barriers.data());
    return true;
}

void GfxDeviceD3D12Base::DispatchComputeProgram(intptr_t program, int32_t x, int32_t y, int32_t z)
{
    if (!CommitComputeState(program))
        return;
    m_CurrentList->Begin()->Dispatch(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z));
}

// Returns the argument buffer's resource, or null if it is missing or the arguments do not fit. No
// reference is added for the caller.
d3d12::Resource* GfxDeviceD3D12Base::IndirectArguments(ComputeBufferID buffer, uint32_t offset, uint32_t bytes)
{
    ComputeBufferRecordD3D12 record;
    if (m_CurrentList == nullptr || !FindComputeBuffer(buffer, record) || record.buffer->resource == nullptr)
        return nullptr;
    // The offset comes from scripts: whole words, the arguments inside the
    // buffer.
    if (offset % 4 != 0 || static_cast<uint64_t>(offset) + bytes > record.buffer->size)
    {
        ORVEX_ERROR("d3d12: indirect arguments at byte %u of compute buffer %u (%u bytes) do not fit; nothing is "
                    "drawn or dispatched.",
                    offset, static_cast<uint32_t>(buffer), record.buffer->size);
        return nullptr;
    }
    return record.buffer->resource;
}

// The callers use kind 0 for a draw, 1 for an indexed draw and 2 for a dispatch. Pipeline and
// bindings must already be set on the list.
void GfxDeviceD3D12Base::ExecuteIndirectArguments(int32_t kind, d3d12::Resource* arguments, uint32_t offset)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    d3d12::CommandSignature* signature = core != nullptr ? core->GetCommandSignature(kind) : nullptr;
    if (signature == nullptr)
        return;
    // Done last, right before the call, because ExecuteIndirect needs the buffer in this state.
    m_CurrentList->SetResourceState(arguments, kD3D12StateIndirectArgument);
    // Runs one command and passes no count buffer.
    m_CurrentList->Begin()->ExecuteIndirect(signature, 1, arguments, offset, nullptr, 0);
}

void GfxDeviceD3D12Base::DispatchComputeProgramIndirect(intptr_t program, ComputeBufferID arguments, uint32_t offset)
{
    // A dispatch takes three 32-bit group counts, 12 bytes. They are checked before
    // CommitComputeState, so bad arguments record nothing.
    d3d12::Resource* buffer = program != 0 ? IndirectArguments(arguments, offset, 12) : nullptr;
    if (buffer == nullptr || !CommitComputeState(program))
        return;
    ExecuteIndirectArguments(2, buffer, offset);
}

// --- Compute buffers ------------------------------------------------------------

void GfxDeviceD3D12Base::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    if (id == 0)
        return;
    // An id may already be in use. Its old resource is found through the id, so the bindings have
    // to be dropped before the new buffer takes the id over.
    ForgetComputeBufferBindings(id);
    d3d12backend::CreateComputeBuffer(id, count, stride, flags);
}

void GfxDeviceD3D12Base::DestroyComputeBuffer(ComputeBufferID id)
{
    // Has to come before the destroy, since the lookup needs the record to find the resource;
    // otherwise the slots would keep a dangling pointer.
    ForgetComputeBufferBindings(id);
    d3d12backend::DestroyComputeBuffer(id);
}

// Puts null views wherever the buffer is bound, for compute and for graphics. The slot counts
// stay, so the tables keep their layout. A buffer without a resource has nothing bound by pointer,
// and the function returns early.
void GfxDeviceD3D12Base::ForgetComputeBufferBindings(ComputeBufferID id)
{
    ComputeBufferRecordD3D12 record;
    if (!FindComputeBuffer(id, record) || record.buffer->resource == nullptr)
        return;
    // The view slots do not store a buffer's id, only -1, so they are matched by resource.
    const d3d12::Resource* resource = record.buffer->resource;
    for (D3D12TextureSlot& slot : g_Compute.views)
        if (slot.resource == resource)
            slot = {-1, NullBufferView(), nullptr};
    for (D3D12RandomWriteSlot& slot : g_Compute.randomWrites)
        if (slot.resource == resource)
            slot = {0, 0, NullRandomWriteView(), nullptr, nullptr};
    for (D3D12RandomWriteSlot& slot : m_State.randomWrites)
        if (slot.resource == resource)
            slot = {0, 0, NullRandomWriteView(), nullptr, nullptr};
    // The graphics stages do record the id, so these are matched by it. The id and the view are
    // cleared together to keep the two arrays in step.
    for (int32_t stage = 0; stage < kD3D12StageCount; ++stage)
        for (int32_t slot = 0; slot < kD3D12SlotCount; ++slot)
            if (m_State.buffers[stage][slot] == static_cast<int32_t>(id))
            {
                m_State.buffers[stage][slot] = 0;
                m_State.textures[stage][slot] = {-1, NullBufferView(), nullptr};
            }
}

void GfxDeviceD3D12Base::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    // A resource whose creation failed is made again; the write must lie
    // inside the buffer.
    ComputeBufferRecordD3D12 record;
    if (data == nullptr || size == 0 || !RemakeComputeBufferResource(id, record))
        return;
    // The subtraction cannot wrap, as the offset is tested first. In a 64-byte buffer an offset of
    // 60 leaves 4, so writing 8 bytes is refused whole, not cut.
    if (offset > record.buffer->size || size > record.buffer->size - offset)
    {
        ORVEX_ERROR("d3d12: setting %zu bytes at %zu of compute buffer %u (%u bytes) passes its end; nothing is "
                    "written.",
                    size, offset, static_cast<uint32_t>(id), record.buffer->size);
        return;
    }
    WriteComputeBufferObject(*record.buffer, data, static_cast<uint32_t>(size), static_cast<uint32_t>(offset));
}

void GfxDeviceD3D12Base::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    ComputeBufferRecordD3D12 record;
    // The counter is a separate 4-byte value; a buffer created without one ignores the call.
    if (FindComputeBuffer(id, record) && record.counter != nullptr)
        SetComputeBufferObjectData(*record.counter, 4, &value);
}

void GfxDeviceD3D12Base::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    ComputeBufferRecordD3D12 from;
    ComputeBufferRecordD3D12 to;
    if (m_CurrentList == nullptr || !FindComputeBuffer(source, from) || from.counter == nullptr ||
        from.counter->resource == nullptr || !FindComputeBuffer(destination, to) || to.buffer->resource == nullptr)
        return;
    // The sum is made in 64 bits, so an offset near the 32-bit limit cannot wrap round and pass
    // the test.
    if (offset % 4 != 0 || static_cast<uint64_t>(offset) + 4 > to.buffer->size)
    {
        ORVEX_ERROR("d3d12: a count copied to byte %u of compute buffer %u (%u bytes) does not fit; nothing is "
                    "copied.",
                    offset, static_cast<uint32_t>(destination), to.buffer->size);
        return;
    }
    // Both transitions must be on the list before the copy. A counter still bound for random
    // writes goes back to UNORDERED_ACCESS at the next dispatch.
    m_CurrentList->SetResourceState(from.counter->resource, kD3D12StateCopySource);
    m_CurrentList->SetResourceState(to.buffer->resource, kD3D12StateCopyDest);
    m_CurrentList->Begin()->CopyBufferRegion(to.buffer->resource, offset, from.counter->resource, 0, 4);
}

void GfxDeviceD3D12Base::SetComputeBufferName(ComputeBufferID id, const char* name)
{
    ComputeBufferRecordD3D12 record;
    if (name != nullptr && FindComputeBuffer(id, record) && record.buffer->resource != nullptr)
        SetD3D12ObjectName(record.buffer->resource, name);
}

// The pointer is borrowed: no reference is added, and it is null for an unknown id or a buffer
// without a resource.
void* GfxDeviceD3D12Base::GetNativeComputeBufferPtr(ComputeBufferID id)
{
    ComputeBufferRecordD3D12 record;
    return FindComputeBuffer(id, record) ? record.buffer->resource : nullptr;
}

// Copies the buffer to a temporary readback resource, waits for the GPU and reads the result, so
// it stalls the caller.
void GfxDeviceD3D12::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset)
{
    ComputeBufferRecordD3D12 record;
    d3d12::Device* device = d3d12backend::GetD3D12Device();
    if (destination == nullptr || size == 0 || !FindComputeBuffer(id, record) || record.buffer->resource == nullptr ||
        device == nullptr || m_CurrentList == nullptr)
        return;
    const uint32_t total = record.buffer->size;
    // Also keeps `total - offset` above zero for the clamp below: with 256 bytes, an offset of 200
    // and a size of 100, 56 bytes are read.
    if (offset >= total)
    {
        ORVEX_ERROR("d3d12: reading compute buffer %u (%u bytes) at byte %zu passes its end; nothing is read.",
                    static_cast<uint32_t>(id), total, offset);
        return;
    }
    // More than the buffer holds reads what it holds.
    const size_t bytes = size < total - offset ? size : total - offset;
    // Sized for the whole buffer, since CopyResource needs source and destination to be the same
    // size.
    const d3d12::ResourceDesc desc = BufferResourceDesc(total, 0, 0);
    const d3d12::HeapProperties heap = {d3d12::kHeapTypeReadback, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1,
                                        1};
    void* made = nullptr;
    // Resources in a readback heap must be created in COPY_DEST and stay there, so no transition
    // is recorded for it.
    device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &desc, d3d12::kStateCopyDest, nullptr,
                                    d3d12::kIidResource, &made);
    d3d12::Resource* readback = static_cast<d3d12::Resource*>(made);
    if (readback == nullptr)
        return;
    m_CurrentList->SetResourceState(record.buffer->resource, kD3D12StateCopySource);
    m_CurrentList->Begin()->CopyResource(readback, record.buffer->resource);
    // Until now the copy is only recorded. It has to finish on the GPU before the memory is
    // mapped, and before the readback resource is released.
    FinishRendering();
    void* data = nullptr;
    const d3d12::Range range = {0, total};
    if (d3d12::Succeeded(readback->Map(0, &range, &data)) && data != nullptr)
    {
        std::memcpy(destination, static_cast<const uint8_t*>(data) + offset, bytes);
        // An empty range says that the CPU wrote nothing.
        const d3d12::Range written = {0, 0};
        readback->Unmap(0, &written);
    }
    readback->Release();
}
