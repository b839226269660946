/*
 * Skins vertices on the GPU by drawing them as points through a vertex program and capturing the
 * output in a destination buffer. Bone matrices must first be uploaded to a dynamic buffer that
 * the vertex stage reads. Programs are picked by vertex channels and bones per vertex, built on
 * first use and kept in a cache the device owns. Draws form a run: the first saves the bound
 * shaders, topology and first vertex resource, later ones switch programs only when they differ,
 * and the one marked last restores the saved state.
 */
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Skinning.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11InputLayouts.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"

namespace
{
#include "Runtime/GfxDevice/d3d/d3d11/D3D11SkinningPrograms.inc"

struct BuiltinProgram
{
    const uint8_t* bytes;
    size_t size;
};
// The order is fixed by the lookup: four rows of channel masks, each with three columns for 1, 2
// and 4 bones.
const BuiltinProgram kPrograms[12] = {
    {kSkinningProgram0, sizeof(kSkinningProgram0)},   {kSkinningProgram1, sizeof(kSkinningProgram1)},
    {kSkinningProgram2, sizeof(kSkinningProgram2)},   {kSkinningProgram3, sizeof(kSkinningProgram3)},
    {kSkinningProgram4, sizeof(kSkinningProgram4)},   {kSkinningProgram5, sizeof(kSkinningProgram5)},
    {kSkinningProgram6, sizeof(kSkinningProgram6)},   {kSkinningProgram7, sizeof(kSkinningProgram7)},
    {kSkinningProgram8, sizeof(kSkinningProgram8)},   {kSkinningProgram9, sizeof(kSkinningProgram9)},
    {kSkinningProgram10, sizeof(kSkinningProgram10)}, {kSkinningProgram11, sizeof(kSkinningProgram11)},
};

// Bits of the channel mask that add to the position; 0x83 has both normal and tangent, 0x81 only
// the tangent.
constexpr uint32_t kNormalBit = 0x02;
constexpr uint32_t kTangentBit = 0x80;
// Past this many bones the buffer size would leave 32 bits.
constexpr int32_t kMaxBones = 1 << 20;

// Takes the pointer by reference and nulls it, so releasing the same field twice is harmless.
template<class Object>
void ReleaseAndClear(Object*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Null for a null buffer or one of another type, which then binds as an empty slot.
d3d11::Buffer* ApiBuffer(GfxBuffer* buffer)
{
    GfxBufferD3D11* own = dynamic_cast<GfxBufferD3D11*>(buffer);
    return own != nullptr ? own->buffer : nullptr;
}
} // namespace

// Answers null for a mask or bone count outside the table and then leaves both outputs untouched.
// The size pointer is required, the index pointer optional.
const uint8_t* GetSkinningProgramD3D11(uint32_t channelMask, int32_t boneCount, size_t* size, int32_t* index)
{
    int32_t row = -1;
    switch (channelMask)
    {
    case 0x01:
        row = 0;
        break;
    case 0x03:
        row = 1;
        break;
    case 0x83:
        row = 2;
        break;
    case 0x81:
        row = 3;
        break;
    default:
        return nullptr;
    }
    const int32_t column = boneCount == 1 ? 0 : boneCount == 2 ? 1 : boneCount == 4 ? 2 : -1;
    if (column < 0)
        return nullptr;
    // Mask 0x83 with 4 bones is row 2, column 2, so program 8; mask 0x81 with 2 bones is row 3,
    // column 1, so program 10.
    const int32_t program = row * 3 + column;
    *size = kPrograms[program].size;
    if (index != nullptr)
        *index = program;
    return kPrograms[program].bytes;
}

// --- Bones ---------------------------------------------------------------------

GpuSkinningBonesD3D11::~GpuSkinningBonesD3D11()
{
    ReleaseAndClear(view);
    ReleaseAndClear(buffer);
}

// Writes each matrix as three four-float vectors, 48 bytes. A null array or a count outside 1 to
// kMaxBones leaves the previous contents alone.
void GpuSkinningBonesD3D11::UploadBones(const Matrix4x4f* matrices, int32_t count)
{
    if (matrices == nullptr || count <= 0 || count > kMaxBones)
        return;
    d3d11::Device* device = GetD3D11Device();
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    if (device == nullptr || context == nullptr)
        return;
    // Buffer size and view range are fixed at creation, so any change of count, even a smaller
    // one, makes both anew. The view goes first because it refers to the buffer.
    if (buffer == nullptr || count != boneCount)
    {
        ReleaseAndClear(view);
        ReleaseAndClear(buffer);
        boneCount = count;
        d3d11::BufferDesc desc;
        desc.byteWidth = static_cast<uint32_t>(count) * 48;
        desc.usage = d3d11::kUsageDynamic;
        desc.bindFlags = d3d11::kBindShaderResource;
        desc.cpuAccessFlags = d3d11::kCpuAccessWrite;
        // After a failure the null buffer, not the count stored above, makes the next upload try
        // again.
        if (!d3d11::Succeeded(device->CreateBuffer(&desc, nullptr, &buffer)) || buffer == nullptr)
        {
            ReleaseAndClear(buffer);
            return;
        }
        SetD3D11DebugName(buffer, "SkinningBones-%d", count);
        d3d11::ShaderResourceViewDesc viewDesc;
        viewDesc.format = d3d11::kFormatR32G32B32A32Float;
        viewDesc.viewDimension = d3d11::kSrvDimensionBuffer;
        viewDesc.firstElement = 0;
        // Each element is one 16-byte vector: 50 bones give 2400 bytes and 150 elements.
        viewDesc.numElements = static_cast<uint32_t>(count) * 3;
        if (!d3d11::Succeeded(device->CreateShaderResourceView(buffer, &viewDesc, &view)))
            ReleaseAndClear(view);
    }
    // Discarding hands out fresh memory while earlier draws may still read the old contents. What
    // it holds is undefined, so the loop has to write every bone.
    d3d11::MappedSubresource mapped;
    if (!d3d11::Succeeded(context->Map(buffer, 0, d3d11::kMapWriteDiscard, 0, &mapped)) || mapped.data == nullptr)
        return;
    uint8_t* out = static_cast<uint8_t*>(mapped.data);
    for (int32_t i = 0; i < count; ++i)
    {
        float transposed[16];
        TransposeMatrix(matrices[i].m_Data, transposed);
        // The transpose puts the translation into the fourth component of each vector; only the
        // first three vectors are copied and the last is dropped.
        std::memcpy(out + 48 * static_cast<size_t>(i), transposed, 48);
    }
    context->Unmap(buffer, 0);
}

// --- Program cache ---------------------------------------------------------------

SkinningCacheD3D11::~SkinningCacheD3D11()
{
    for (auto& entry : m_Entries)
    {
        ReleaseAndClear(entry.second.streamOutput);
        ReleaseAndClear(entry.second.vertex);
        // The layout belongs to the vertex declaration cache.
    }
    m_Entries.clear();
    ReleaseSaved();
    ReleaseAndClear(m_DepthOff);
}

// Drops the references taken when a run began and marks the run as closed, since a null m_Current
// makes the next draw save the state again.
void SkinningCacheD3D11::ReleaseSaved()
{
    ReleaseAndClear(m_SavedVertex);
    ReleaseAndClear(m_SavedGeometry);
    ReleaseAndClear(m_SavedPixel);
    ReleaseAndClear(m_SavedHull);
    ReleaseAndClear(m_SavedDomain);
    ReleaseAndClear(m_SavedResource);
    m_Current = nullptr;
}

// The returned address points into the cache and is held as m_Current during a run, so entries
// must stay in place until the cache is destroyed.
const SkinningProgramsD3D11* SkinningCacheD3D11::GetSkinningPrograms(uint32_t channelMask, int32_t boneCount)
{
    // The bone count sits above the low 16 bits that hold the mask: mask 0x83 with 4 bones gives
    // 0x40083.
    const uint32_t key = channelMask + static_cast<uint32_t>(boneCount) * 0x10000u;
    auto found = m_Entries.find(key);
    if (found != m_Entries.end())
        return &found->second;
    size_t size = 0;
    int32_t index = -1;
    const uint8_t* code = GetSkinningProgramD3D11(channelMask, boneCount, &size, &index);
    GfxDeviceD3D11* owner = GfxDeviceD3D11::GetCurrent();
    d3d11::Device* device = GetD3D11Device();
    // Nothing is cached here, so a request made before the device exists can succeed later.
    if (code == nullptr || owner == nullptr || device == nullptr)
        return nullptr;

    // The stream-output declaration lists what is captured per vertex, and the stride grows with
    // it: 12 bytes for position alone, 40 for mask 0x83 (12 + 12 + 16).
    SkinningProgramsD3D11 entry;
    entry.program = index;
    d3d11::SoDeclarationEntry declaration[3];
    uint32_t count = 0;
    declaration[count].semanticName = "POSITION";
    declaration[count++].componentCount = 3;
    entry.stride = 12;
    if ((channelMask & kNormalBit) != 0)
    {
        declaration[count].semanticName = "TEXCOORD";
        declaration[count++].componentCount = 3;
        entry.stride += 12;
    }
    if ((channelMask & kTangentBit) != 0)
    {
        declaration[count].semanticName = "TEXCOORD";
        // The tangent keeps index 1 even when the mask has no normal, as in 0x81.
        declaration[count].semanticIndex = 1;
        declaration[count++].componentCount = 4;
        entry.stride += 16;
    }
    device->CreateVertexShader(code, size, nullptr, &entry.vertex);
    // The flag that sends no stream to the rasterizer exists only from level 11.0; below it the
    // argument must be 0.
    const uint32_t rasterized =
        GetD3D11Globals().featureLevel >= d3d11::kFeatureLevel11_0 ? d3d11::kSoNoRasterizedStream : 0u;
    // Given vertex shader code, this call makes a pass-through geometry stage that only captures
    // the vertex output, hence the same bytes as above.
    device->CreateGeometryShaderWithStreamOutput(code, size, declaration, count, &entry.stride, 1, rasterized, nullptr,
                                                 &entry.streamOutput);
    SetD3D11DebugName(entry.vertex, "SkinningVS-%d", index);
    SetD3D11DebugName(entry.streamOutput, "SkinningGS-%d", index);

    // Stream 0 holds position, normal and tangent as the mask has them,
    // packed in that order.
    VertexChannelsInfo channels;
    // With mask 0x83 the normal lies at 12 and the tangent at 24; with 0x81 the tangent moves up
    // to 12.
    uint8_t offset = 0;
    channels.channels[kVertexChannelPosition] = {0, offset, kVertexFormatFloat, 3};
    offset = 12;
    if ((channelMask & kNormalBit) != 0)
    {
        channels.channels[kVertexChannelNormal] = {0, offset, kVertexFormatFloat, 3};
        offset = static_cast<uint8_t>(offset + 12);
    }
    if ((channelMask & kTangentBit) != 0)
        channels.channels[kVertexChannelTangent] = {0, offset, kVertexFormatFloat, 4};
    std::vector<uint8_t> signature;
    if (BuildInputSignatureContainer(code, size, signature))
    {
        const std::vector<uint8_t>* interned = owner->InternInputSignature(std::move(signature));
        VertexDeclaration* declared = owner->GetVertexDeclaration(channels);
        if (declared != nullptr)
            entry.layout =
                GetInputLayoutD3D11(*reinterpret_cast<VertexDeclarationD3D11*>(declared), interned, true, boneCount);
    }
    return &m_Entries.emplace(key, entry).first->second;
}

// --- Device operations -----------------------------------------------------------

SkinningCacheD3D11& GfxDeviceD3D11::GetSkinningCache()
{
    if (m_Skinning == nullptr)
        m_Skinning = ORVEX_NEW(SkinningCacheD3D11, kMemGfxDevice);
    return *m_Skinning;
}

void GfxDeviceD3D11::DestroySkinningCache()
{
    ORVEX_DELETE(m_Skinning, kMemGfxDevice);
    m_Skinning = nullptr;
}

GPUSkinningInfo* GfxDeviceD3D11::CreateGPUSkinningInfo()
{
    // Stream output and buffer views for shaders need level 10.0, so lower levels get no skinning
    // object.
    if (GetD3D11Globals().featureLevel < d3d11::kFeatureLevel10_0)
        return nullptr;
    return ORVEX_NEW(GpuSkinningBonesD3D11, kMemGfxDevice);
}

void GfxDeviceD3D11::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    ORVEX_DELETE(info, kMemGfxDevice);
}

// Only uploads the bones; the draw itself is SkinOnGpu, whose name differs just in case.
void GfxDeviceD3D11::SkinOnGPU(GPUSkinningInfo* info, const SkinMeshJobData* data)
{
    UpdateGpuSkinningBones(info, data);
}

void GfxDeviceD3D11::UpdateGpuSkinningBones(GPUSkinningInfo* info, const SkinMeshJobData* data)
{
    if (data == nullptr)
        return;
    // The matrices may still be being written by a job, so the fence is waited on before they are
    // read.
    if (data->fence != nullptr)
        SyncFence(*data->fence);
    GpuSkinningBonesD3D11* bones = dynamic_cast<GpuSkinningBonesD3D11*>(info);
    if (bones != nullptr)
        bones->UploadBones(data->matrices, data->boneCount);
    // Runs last because it may give up the data, and also when the info is of another type and
    // nothing was uploaded.
    if (data->release != nullptr)
        data->release(data);
}

// Draws one mesh of a run. The run stays open until a call with last set, and until then the
// skinning shaders remain bound.
void GfxDeviceD3D11::SkinOnGpu(const VertexStreamSource& source, GfxBuffer* boneWeights, GPUSkinningInfo* info,
                               GfxBuffer* destination, int32_t vertexCount, int32_t boneCount, uint32_t channelMask,
                               bool last)
{
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    SkinningCacheD3D11& cache = GetSkinningCache();
    const SkinningProgramsD3D11* programs = cache.GetSkinningPrograms(channelMask, boneCount);
    if (programs == nullptr || context == nullptr)
        return;
    d3d11::Buffer* target = ApiBuffer(destination);
    const uint32_t zero = 0;
    context->SOSetTargets(1, &target, &zero);

    // A null m_Current means no run is open. Saving only then keeps later draws from recording the
    // skinning shaders as the state to restore. The getters add references, which ReleaseSaved
    // gives back.
    if (cache.m_Current == nullptr)
    {
        context->VSGetShader(&cache.m_SavedVertex);
        context->GSGetShader(&cache.m_SavedGeometry);
        context->PSGetShader(&cache.m_SavedPixel);
        context->HSGetShader(&cache.m_SavedHull);
        context->DSGetShader(&cache.m_SavedDomain);
        context->IAGetPrimitiveTopology(&cache.m_SavedTopology);
        context->VSGetShaderResources(0, 1, &cache.m_SavedResource);
    }
    if (programs != cache.m_Current)
    {
        context->VSSetShader(programs->vertex);
        context->GSSetShader(programs->streamOutput);
        context->PSSetShader(nullptr);
        context->HSSetShader(nullptr);
        context->DSSetShader(nullptr);
        cache.m_Current = programs;
    }

    GpuSkinningBonesD3D11* bones = dynamic_cast<GpuSkinningBonesD3D11*>(info);
    d3d11::ShaderResourceView* view = bones != nullptr ? bones->view : nullptr;
    // Bound on every draw, because meshes sharing a program still have their own bones.
    context->VSSetShaderResources(0, 1, &view);
    d3d11::Buffer* streams[2] = {ApiBuffer(source.buffer), ApiBuffer(boneWeights)};
    // The weight stream's stride follows the bone count; the program lookup let through only 1, 2
    // and 4, so the last case is 4.
    const uint32_t strides[2] = {source.stride, boneCount == 1 ? 4u : boneCount == 2 ? 16u : 32u};
    const uint32_t offsets[2] = {0, 0};
    context->IASetVertexBuffers(0, 2, streams, strides, offsets);
    // Goes through the device's own record of the bound layout, so later draws compare against
    // what is really set.
    if (programs->layout != m_InputLayout)
    {
        m_InputLayout = programs->layout;
        context->IASetInputLayout(programs->layout);
    }

    // Made once and kept for the cache's lifetime. With depth and stencil off and no pixel shader,
    // nothing is rasterized even below level 11.0, where the flag is missing.
    if (cache.m_DepthOff == nullptr && GetD3D11Device() != nullptr)
    {
        d3d11::DepthStencilDesc desc;
        desc.depthEnable = false;
        desc.depthWriteMask = 1;
        desc.depthFunc = d3d11::kComparisonLess;
        desc.stencilEnable = false;
        desc.stencilReadMask = desc.stencilWriteMask = 0xFF;
        GetD3D11Device()->CreateDepthStencilState(&desc, &cache.m_DepthOff);
        SetD3D11DebugName(cache.m_DepthOff, "SkinningDepthOff");
    }
    // Unlike the shaders, the depth state is saved and restored around each draw; the getter's
    // reference is released afterwards.
    d3d11::DepthStencilState* saved = nullptr;
    uint32_t savedReference = 0;
    context->OMGetDepthStencilState(&saved, &savedReference);
    context->OMSetDepthStencilState(cache.m_DepthOff, 0);
    // As a point list, each source vertex yields exactly one output record, in order: 100 vertices
    // of stride 40 fill 4000 bytes from the start of the target.
    SetTopologyD3D11(d3d11::kTopologyPointList);
    context->Draw(static_cast<uint32_t>(vertexCount), 0);
    context->OMSetDepthStencilState(saved, savedReference);
    if (saved != nullptr)
        saved->Release();

    // The saved objects are bound again before ReleaseSaved drops the references that kept them
    // alive.
    if (last)
    {
        context->VSSetShader(cache.m_SavedVertex);
        context->GSSetShader(cache.m_SavedGeometry);
        context->PSSetShader(cache.m_SavedPixel);
        context->HSSetShader(cache.m_SavedHull);
        context->DSSetShader(cache.m_SavedDomain);
        SetTopologyD3D11(cache.m_SavedTopology);
        context->VSSetShaderResources(0, 1, &cache.m_SavedResource);
        cache.ReleaseSaved();
    }
    // The shaders bound here are not the programs': the next draw binds
    // its own again.
    for (bool& valid : m_BoundShadersValid)
        valid = false;
    // The destination has to leave the output slot before a later draw can read it as a vertex
    // buffer.
    d3d11::Buffer* none = nullptr;
    context->SOSetTargets(1, &none, &zero);
}
