#include "Runtime/GfxDevice/d3d/d3d12/D3D12Skinning.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12CommandList.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"

namespace d3d12backend
{
namespace
{
constexpr uint32_t kBoneBytes = 48;
constexpr uint32_t kNonPixelShaderResource = 0x40;
constexpr uint32_t kSrvDimensionBuffer = 1;
constexpr uint32_t kDefaultComponentMapping = 0x1688;

constexpr uint32_t kFormatMasks[4] = {0x01, 0x03, 0x83, 0x81};

SkinningKernel MakeKernel(int32_t index)
{
    const uint32_t mask = kFormatMasks[index % 4];
    uint32_t stride = 12;
    if ((mask & (1u << kVertexChannelNormal)) != 0)
        stride += 12;
    if ((mask & (1u << kVertexChannelTangent)) != 0)
        stride += 16;
    return {nullptr, 0, stride};
}

const SkinningKernel kKernels[12] = {MakeKernel(0), MakeKernel(1), MakeKernel(2),  MakeKernel(3),
                                     MakeKernel(4), MakeKernel(5), MakeKernel(6),  MakeKernel(7),
                                     MakeKernel(8), MakeKernel(9), MakeKernel(10), MakeKernel(11)};
} // namespace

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
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    if (view.chunk != nullptr && core != nullptr)
        core->GetViewDescriptorAllocator().Free(view);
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
    const uint32_t bytes = static_cast<uint32_t>(count) * kBoneBytes;
    const bool reused = record.buffer != nullptr && record.boneCount == count;
    if (!reused)
    {
        if (record.buffer != nullptr)
            core->ReleaseAfterFrame(record.buffer);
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
    const UploadAllocation upload = list.AllocateUpload(bytes, kBoneBytes);
    if (upload.cpuAddress == nullptr)
        return false;
    for (int32_t bone = 0; bone < count; ++bone)
    {
        Matrix4x4f rows = matrices[bone];
        rows.Transpose();
        std::memcpy(upload.cpuAddress + size_t(bone) * kBoneBytes, rows.m_Data, kBoneBytes);
    }
    list.SetResourceState(record.buffer, reused ? kNonPixelShaderResource : kD3D12StateCopyDest);
    list.SetResourceState(record.buffer, kD3D12StateCopyDest);
    list.Begin()->CopyBufferRegion(record.buffer, 0, upload.resource, upload.offset, bytes);
    list.SetResourceState(record.buffer, kNonPixelShaderResource);
    return true;
}
} // namespace d3d12backend
