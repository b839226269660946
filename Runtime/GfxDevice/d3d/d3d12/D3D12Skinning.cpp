/*
 * Skins meshes on the GPU by drawing their vertices as points with a vertex program that writes
 * its results to a buffer. UpdateSkinningData puts the bone matrices into the record's buffer;
 * RunSkinningKernel refuses to draw until that buffer and its view exist, so the update comes
 * first. The run picks a kernel from the vertex format and bone count, takes its pipeline from
 * g_Pipelines, fills two descriptor slots, binds the source and skin streams and draws. Both
 * record into the caller's command list. The pipeline cache is shared by all records and has no
 * lock.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Skinning.h"

#include <cstring>
#include <map>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Buffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12CommandList.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Fence.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PageAllocators.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"

namespace d3d12backend
{
namespace
{
// Three rows of four 4-byte floats: 3 x 4 x 4 = 48. The view's stride, the upload size and the
// copy loop all rest on it.
constexpr uint32_t kBoneBytes = 48;
constexpr uint32_t kNonPixelShaderResource = 0x40;
constexpr uint32_t kSrvDimensionBuffer = 1;
constexpr uint32_t kDefaultComponentMapping = 0x1688;

// Channel bits of formats 0 to 3: bit 0 is position, bit 1 normal, bit 7 tangent. The order
// numbers the kernels, so a change here alone would pair formats with the wrong bytecode.
constexpr uint32_t kFormatMasks[4] = {0x01, 0x03, 0x83, 0x81};

#include "Runtime/GfxDevice/d3d/d3d12/D3D12SkinningKernels.inc"

// Bytes of one output vertex, worked out from the format alone; the bone group does not matter.
// Kernels 0 to 3 give 12, 24, 40 and 28, and kernels 4 to 11 repeat them.
constexpr uint32_t KernelStride(int32_t index)
{
    return 12u + ((kFormatMasks[index % 4] & (1u << kVertexChannelNormal)) != 0 ? 12u : 0u) +
           ((kFormatMasks[index % 4] & (1u << kVertexChannelTangent)) != 0 ? 16u : 0u);
}

// sizeof gives the bytecode length only while each kernel is a true array visible here; for a
// pointer it would give the pointer's size.
#define ORVEX_SKINNING_KERNEL(n) {kSkinningKernel##n, sizeof kSkinningKernel##n, KernelStride(n)}
// Indexed by the number GetSkinningKernelIndex returns, so the entries must stay in this order.
const SkinningKernel kKernels[12] = {
    ORVEX_SKINNING_KERNEL(0), ORVEX_SKINNING_KERNEL(1), ORVEX_SKINNING_KERNEL(2),  ORVEX_SKINNING_KERNEL(3),
    ORVEX_SKINNING_KERNEL(4), ORVEX_SKINNING_KERNEL(5), ORVEX_SKINNING_KERNEL(6),  ORVEX_SKINNING_KERNEL(7),
    ORVEX_SKINNING_KERNEL(8), ORVEX_SKINNING_KERNEL(9), ORVEX_SKINNING_KERNEL(10), ORVEX_SKINNING_KERNEL(11)};
#undef ORVEX_SKINNING_KERNEL

// DXGI formats and API values of the kernels' pipelines.
constexpr uint32_t kFormatRGBA32Float = 2;
constexpr uint32_t kFormatRGBA32Sint = 4;
constexpr uint32_t kFormatRGB32Float = 6;
constexpr uint32_t kFormatRG32Float = 16;
constexpr uint32_t kFormatRG32Sint = 18;
constexpr uint32_t kFormatR32Sint = 43;
constexpr uint32_t kTopologyTypePoint = 1;
constexpr uint32_t kTopologyPointList = 1;
constexpr uint32_t kUavDimensionBuffer = 1;

// One pipeline state per kernel, input offsets and root signature.
struct PipelineKey
{
    int32_t kernel;
    int32_t normalOffset;
    int32_t tangentOffset;
    // Compared by address, so two signatures with equal contents get separate pipelines.
    const d3d12::RootSignature* signature;
    bool operator<(const PipelineKey& other) const
    {
        // Compares raw bytes, padding included, so a key has to be zeroed before its fields are
        // set. The order has no numeric meaning; the map only needs it to be consistent.
        return std::memcmp(this, &other, sizeof *this) < 0;
    }
};
// Holds the pipelines until ReleaseSkinningPipelines. A null value marks a creation that failed.
std::map<PipelineKey, d3d12::PipelineState*> g_Pipelines;

// Returns the cached pipeline for this kernel, offsets and signature, or makes it on first use.
// Null means that creation failed, now or in an earlier call, and the caller must not draw.
d3d12::PipelineState* GetPipeline(int32_t kernel, const SkinMeshJobData& job, d3d12::RootSignature* signature)
{
    PipelineKey key;
    // Clears any padding between the fields too; stray bytes there would make equal keys compare
    // as different.
    std::memset(&key, 0, sizeof key);
    key.kernel = kernel;
    // The offset of an absent channel becomes 0, so jobs that differ only in an unused offset
    // share one pipeline.
    key.normalOffset = job.hasNormals ? job.normalOffset : 0;
    key.tangentOffset = job.hasTangents ? job.tangentOffset : 0;
    key.signature = signature;
    const auto found = g_Pipelines.find(key);
    if (found != g_Pipelines.end())
        return found->second;
    // Undoes the kernel numbering: for kernel 6, 6 / 4 = 1 means two bones and 6 % 4 = 2 means
    // position, normal and tangent.
    const int32_t bones = kernel / 4 == 2 ? 4 : kernel / 4 == 1 ? 2 : 1;
    // Five is the largest case: position, normal, tangent, weights and indices.
    d3d12::InputElementDesc elements[5];
    uint32_t count = 0;
    elements[count++] = {"POSITION", 0, kFormatRGB32Float, 0, 0, 0, 0};
    if ((kFormatMasks[kernel % 4] & (1u << kVertexChannelNormal)) != 0)
        elements[count++] = {"NORMAL", 0, kFormatRGB32Float, 0, static_cast<uint32_t>(key.normalOffset), 0, 0};
    if ((kFormatMasks[kernel % 4] & (1u << kVertexChannelTangent)) != 0)
        elements[count++] = {"TANGENT", 0, kFormatRGBA32Float, 0, static_cast<uint32_t>(key.tangentOffset), 0, 0};
    // With one bone the skin stream is a lone 4-byte index and carries no weight.
    if (bones == 1)
        elements[count++] = {"BONEINDEX", 0, kFormatR32Sint, 1, 0, 0, 0};
    else
    {
        elements[count++] = {"BLENDWEIGHT", 0, bones == 4 ? kFormatRGBA32Float : kFormatRG32Float, 1, 0, 0, 0};
        // The indices follow the weights: four floats take 16 bytes, two take 8. The skinStride of
        // RunSkinningKernel has to agree with this layout.
        elements[count++] = {"BLENDINDICES", 0, bones == 4 ? kFormatRGBA32Sint : kFormatRG32Sint, 1,
                             bones == 4 ? 16u : 8u, 0, 0};
    }
    d3d12::GraphicsPipelineStateDesc desc;
    // Zero leaves the pixel program, the render targets and the depth test off; only fields that
    // need another value are set below.
    std::memset(&desc, 0, sizeof desc);
    desc.rootSignature = signature;
    desc.vs = {kKernels[kernel].bytecode, kKernels[kernel].size};
    desc.sampleMask = 0xFFFFFFFFu;
    desc.rasterizerState.fillMode = 3;
    desc.rasterizerState.cullMode = 1;
    desc.rasterizerState.depthClipEnable = 1;
    desc.blendState.renderTarget[0].renderTargetWriteMask = 0xF;
    desc.inputLayout = {elements, count};
    desc.primitiveTopologyType = kTopologyTypePoint;
    desc.sampleDesc = {1, 0};
    void* made = nullptr;
    d3d12::Device* device = GetD3D12Device();
    d3d12::PipelineState* state = nullptr;
    const d3d12::HResult result =
        device != nullptr ? device->CreateGraphicsPipelineState(&desc, d3d12::kIidPipelineState, &made) : d3d12::kFail;
    if (d3d12::Succeeded(result))
        state = static_cast<d3d12::PipelineState*>(made);
    else
        ORVEX_ERROR("d3d12: could not create the pipeline state of skinning kernel %d [0x%X]", kernel,
                    static_cast<uint32_t>(result));
    // A failure is kept too, so it is reported once.
    g_Pipelines[key] = state;
    return state;
}
} // namespace

// Combines format and bone group into an index from 0 to 11: mask 0x83 with 4 bones is format 2
// and group 2, so 2 + 4 x 2 = 10. Bone counts other than 2 and 4 fall into the one-bone group.
int32_t GetSkinningKernelIndex(uint32_t channelMask, int32_t bonesPerVertex)
{
    int32_t format = -1;
    for (int32_t i = 0; i < 4; ++i)
        if (kFormatMasks[i] == channelMask)
            format = i;
    if (format < 0)
    {
        ORVEX_ERROR("Unsupported vertex format for GPU skinning.");
        format = 0;
    }
    const int32_t group = bonesPerVertex == 4 ? 2 : bonesPerVertex == 2 ? 1 : 0;
    return format + 4 * group;
}

const SkinningKernel& GetSkinningKernel(uint32_t channelMask, int32_t bonesPerVertex)
{
    return kKernels[GetSkinningKernelIndex(channelMask, bonesPerVertex)];
}

SkinningDataD3D12::~SkinningDataD3D12()
{
    // With a live device the buffer's release is put off, because submitted work may still read
    // it. Without one the buffer is released at once and the descriptor slots are not returned,
    // since their allocator is reached through the device.
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    if (view.chunk != nullptr && core != nullptr)
        core->GetViewDescriptorAllocator().Free(view);
    if (outputView.chunk != nullptr && core != nullptr)
        core->GetViewDescriptorAllocator().Free(outputView);
    if (buffer != nullptr)
    {
        if (core != nullptr)
            core->ReleaseAfterFrame(buffer);
        else
            buffer->Release();
    }
    buffer = nullptr;
}

bool UpdateSkinningData(SkinningDataD3D12& record, const Matrix4x4f* matrices, int32_t count, D3D12CommandList& list)
{
    if (count <= 0 || count > kMaxSkinningBones)
    {
        ORVEX_ERROR("d3d12: a bone count of %d cannot be skinned (1 to %d).", count, kMaxSkinningBones);
        return false;
    }
    d3d12::Device* device = GetD3D12Device();
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    if (matrices == nullptr || device == nullptr || core == nullptr)
        return false;
    // The limit checked above keeps this within 32 bits: 2^20 x 48 is 50,331,648.
    const uint32_t bytes = static_cast<uint32_t>(count) * kBoneBytes;
    const bool reused = record.buffer != nullptr && record.boneCount == count;
    if (!reused)
    {
        // Work already submitted may still read the old buffer, so it is not released on the spot.
        if (record.buffer != nullptr)
            core->ReleaseAfterFrame(record.buffer);
        // Cleared before the creation below, so a failure leaves no stale pointer and the next
        // call tries again instead of counting the buffer as reused.
        record.buffer = nullptr;
        record.boneCount = count;
        const d3d12::HeapProperties heap = {d3d12::kHeapTypeDefault, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown,
                                            1, 1};
        const d3d12::ResourceDesc desc = BufferResourceDesc(bytes, d3d12::kResourceFlagNone, 0);
        void* made = nullptr;
        if (!d3d12::Succeeded(device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &desc, d3d12::kStateCopyDest,
                                                              nullptr, d3d12::kIidResource, &made)) ||
            made == nullptr)
            return false;
        record.buffer = static_cast<d3d12::Resource*>(made);
        core->GetSubmissionQueue().SetResourceState(record.buffer, kD3D12StateCopyDest);
        // The descriptor slot outlives the buffer: after a change of bone count the new view is
        // written into the same slot.
        if (record.view.chunk == nullptr)
            record.view = core->GetViewDescriptorAllocator().Allocate();
        d3d12::ShaderResourceViewDesc view;
        std::memset(&view, 0, sizeof view);
        view.viewDimension = kSrvDimensionBuffer;
        view.shader4ComponentMapping = kDefaultComponentMapping;
        view.buffer.numElements = static_cast<uint32_t>(count);
        view.buffer.structureByteStride = kBoneBytes;
        if (record.view.handle.ptr != 0)
            device->CreateShaderResourceView(record.buffer, &view, record.view.handle);
    }
    // The CPU cannot write a DEFAULT heap buffer directly, so the matrices go to upload memory
    // first and the GPU copies them over.
    const UploadAllocation upload = list.AllocateUpload(bytes, kBoneBytes);
    if (upload.cpuAddress == nullptr)
        return false;
    for (int32_t bone = 0; bone < count; ++bone)
    {
        Matrix4x4f rows = matrices[bone];
        // Transposing lays the rows one after another, so the first 48 bytes are the first three
        // rows. The fourth row, constant in an affine matrix, is dropped.
        rows.Transpose();
        std::memcpy(upload.cpuAddress + size_t(bone) * kBoneBytes, rows.m_Data, kBoneBytes);
    }
    // Names the state the buffer starts from: shader-readable if an earlier update left it so,
    // copy target if it was just created. The next request then asks for the copy state in both
    // cases.
    list.SetResourceState(record.buffer, reused ? kNonPixelShaderResource : kD3D12StateCopyDest);
    list.SetResourceState(record.buffer, kD3D12StateCopyDest);
    list.Begin()->CopyBufferRegion(record.buffer, 0, upload.resource, upload.offset, bytes);
    // The kernel reads the bones in the vertex stage, so the buffer must leave the copy state
    // before the draw.
    list.SetResourceState(record.buffer, kNonPixelShaderResource);
    return true;
}

bool RunSkinningKernel(GfxDeviceD3D12Base& device, D3D12CommandList& list, SkinningDataD3D12& record,
                       const SkinMeshJobData& job)
{
    BufferD3D12* source = static_cast<BufferD3D12*>(job.gpuSourceBuffer);
    BufferD3D12* skin = static_cast<BufferD3D12*>(job.gpuSkinBuffer);
    BufferD3D12* destination = static_cast<BufferD3D12*>(job.gpuDestinationBuffer);
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    d3d12::Device* api = GetD3D12Device();
    // Each check that can refuse the job comes before the pipeline, tables and draw are recorded,
    // so a false return leaves no half-set draw behind.
    if (source == nullptr || skin == nullptr || destination == nullptr || source->resource == nullptr ||
        skin->resource == nullptr || destination->resource == nullptr || record.buffer == nullptr ||
        record.view.handle.ptr == 0 || job.vertexCount <= 0 || core == nullptr || api == nullptr)
        return false;
    uint32_t mask = 1u << kVertexChannelPosition;
    if (job.hasNormals)
        mask |= 1u << kVertexChannelNormal;
    if (job.hasTangents)
        mask |= 1u << kVertexChannelTangent;
    const int32_t kernel = GetSkinningKernelIndex(mask, job.bonesPerVertex);
    const uint32_t stride = kKernels[kernel].outputStride;
    // Computed in 64 bits so that a large vertex count cannot wrap before the size checks. 1000
    // vertices with normals and tangents need 1000 x 40 = 40,000 bytes.
    const uint64_t bytes = static_cast<uint64_t>(job.vertexCount) * stride;
    // Source and output share one vertex layout, so the source stride must equal the kernel's and
    // both buffers must hold the same number of bytes.
    if (destination->desc.usage != 3 || static_cast<uint32_t>(job.sourceStride) != stride ||
        bytes > static_cast<uint64_t>(destination->desc.size) || bytes > static_cast<uint64_t>(source->desc.size))
    {
        // Once a process: a mesh that cannot be skinned here asks every frame.
        static bool reported = false;
        if (reported)
            return false;
        reported = true;
        ORVEX_ERROR("d3d12: GPU skinning needs an output buffer of mode 3 holding %d vertices of %u bytes (the "
                    "mesh's stride is %d).",
                    job.vertexCount, stride, job.sourceStride);
        return false;
    }
    RootSignatureKey key;
    std::memset(&key, 0, sizeof key);
    key.bytes[0] = 1;  // the bone buffer in the vertex stage
    key.bytes[15] = 1; // the output
    RootSignatureRecord* signature = device.GetRootSignature(key);
    // Both table indices are used as root parameters below, so a signature lacking either one
    // cannot serve.
    if (signature == nullptr || signature->signature == nullptr || signature->resourceTable[0] == kNoRootTable ||
        signature->unorderedAccessTable == kNoRootTable)
        return false;
    d3d12::PipelineState* pipeline = GetPipeline(kernel, job, signature->signature);
    if (pipeline == nullptr)
        return false;
    d3d12::DescriptorHeap* views = nullptr;
    d3d12::DescriptorHeap* samplers = nullptr;
    if (!EnsureDescriptorPages(key, list, views, samplers))
        return false;
    // Allocated once for the record and rewritten on each run, because the destination or the
    // vertex count may have changed.
    if (record.outputView.chunk == nullptr)
        record.outputView = core->GetViewDescriptorAllocator().Allocate();
    if (record.outputView.handle.ptr == 0)
        return false;
    d3d12::UnorderedAccessViewDesc output;
    std::memset(&output, 0, sizeof output);
    output.viewDimension = kUavDimensionBuffer;
    output.buffer.numElements = static_cast<uint32_t>(job.vertexCount);
    output.buffer.structureByteStride = stride;
    api->CreateUnorderedAccessView(destination->resource, nullptr, &output, record.outputView.handle);

    d3d12::GraphicsCommandList* commands = list.Begin();
    DescriptorPageRecord& page = list.GetDescriptorPage(0);
    const uint32_t first = page.used;
    // The descriptors are copied immediately, so rewriting the record's own views later does not
    // disturb this draw. The slots are consecutive: the bones at first, the output at first + 1,
    // which is where the two tables point.
    api->CopyDescriptorsSimple(1, page.CpuHandle(page.used++), record.view.handle, d3d12::kDescriptorHeapCbvSrvUav);
    api->CopyDescriptorsSimple(1, page.CpuHandle(page.used++), record.outputView.handle,
                               d3d12::kDescriptorHeapCbvSrvUav);
    commands->SetGraphicsRootSignature(signature->signature);
    commands->SetPipelineState(pipeline);
    commands->SetGraphicsRootDescriptorTable(signature->resourceTable[0], {page.GpuHandle(first)});
    commands->SetGraphicsRootDescriptorTable(signature->unorderedAccessTable, {page.GpuHandle(first + 1)});

    // One past the fence's last value, which marks the three buffers as used by work not yet
    // signalled.
    const uint64_t frameValue = core->GetFrameFence().GetLastValue() + 1;
    for (BufferD3D12* input : {source, skin})
    {
        input->lastUse = frameValue;
        if (input->desc.usage != 1 && input->desc.usage != 2)
            list.SetResourceState(input->resource, kD3D12StateGenericRead);
    }
    destination->lastUse = frameValue;
    list.SetResourceState(destination->resource, kD3D12StateUnorderedAccess);
    list.SetResourceState(record.buffer, kNonPixelShaderResource);
    commands = list.Begin();

    // The results leave through the unordered-access view, so no target is bound and the viewport
    // and scissor only need to be valid.
    commands->OMSetRenderTargets(0, nullptr, 0, nullptr);
    const d3d12::Viewport viewport = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    const d3d12::Rect scissor = {0, 0, 1, 1};
    commands->RSSetViewports(1, &viewport);
    commands->RSSetScissorRects(1, &scissor);
    // Matches the skin elements in GetPipeline: 4 weights and 4 indices take 32 bytes, 2 and 2
    // take 16, a lone index takes 4.
    const uint32_t skinStride = job.bonesPerVertex == 4 ? 32u : job.bonesPerVertex == 2 ? 16u : 4u;
    const d3d12::VertexBufferView streams[2] = {
        {source->gpuAddress, static_cast<uint32_t>(source->desc.size), stride},
        {skin->gpuAddress, static_cast<uint32_t>(skin->desc.size), skinStride}};
    commands->IASetVertexBuffers(0, 2, streams);
    commands->IASetPrimitiveTopology(kTopologyPointList);
    // A non-indexed point list runs the kernel once for each vertex, with vertex ids from 0 to
    // vertexCount - 1, so each output element is written by its own vertex.
    commands->DrawInstanced(static_cast<uint32_t>(job.vertexCount), 1, 0, 0);

    // The next draw sets its own signature, pipeline, targets, viewport and
    // scissor again.
    D3D12RenderPassState& recorded = list.GetRecordedPass();
    recorded.rootSignature = nullptr;
    recorded.pipelineState = nullptr;
    recorded.incomplete = true;
    // No usable viewport has a size of -1, so the recorded values cannot pass for those of the
    // next draw.
    for (float& value : recorded.viewport)
        value = -1.0f;
    for (int32_t& value : recorded.scissor)
        value = -1;
    return true;
}

size_t GetSkinningPipelineCount()
{
    // Counts cache entries, so a kept failure is included.
    return g_Pipelines.size();
}

void ReleaseSkinningPipelines()
{
    for (auto& entry : g_Pipelines)
        d3d12::ReleaseAndNull(entry.second);
    // Emptying the map matters as much as the releases: a null entry left behind would be taken
    // for an earlier failure. The GPU must have finished with the pipelines by now.
    g_Pipelines.clear();
}
} // namespace d3d12backend
