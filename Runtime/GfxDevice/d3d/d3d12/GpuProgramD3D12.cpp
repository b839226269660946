/*
 * Turns shader blobs into program objects, and the binding counts those programs declare into
 * Direct3D 12 root signatures. Creation picks stage and level from the type, then ReadBlob copies
 * the bytecode and checks the counts. The counts of a draw or dispatch are packed into a
 * RootSignatureKey, BuildRootSignatureLayout expands that key into descriptor tables, and
 * CreateRootSignatureRecord serializes them and keeps the table indices. ApplyGpuProgram is a
 * separate path that unpacks a parameter stream into constant buffers, textures and shader
 * buffers.
 */
#include "Runtime/GfxDevice/d3d/d3d12/GpuProgramD3D12.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"
#include "Runtime/GfxDevice/d3d/d3d11/GpuProgramD3D11.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"

namespace d3d12backend
{
namespace
{
// Vertex, pixel, geometry, hull and domain visibility.
const uint32_t kStageVisibility[5] = {1, 5, 4, 2, 3};

// Types 13, 15 and 16 have no case of their own and become vertex programs through the default. So
// would a number outside 13 to 22, which is why CreateGpuProgramD3D12 checks the range before it
// calls this.
int32_t StageOfType(int32_t type)
{
    switch (type)
    {
        case 14:
        case 17:
        case 18:
            return kD3D12StagePixel;
        case 19:
        case 20:
            return kD3D12StageGeometry;
        case 21:
            return kD3D12StageHull;
        case 22:
            return kD3D12StageDomain;
        default:
            return kD3D12StageVertex;
    }
}

// Types 13 and 14 end at level 1, the same two that CreateGpuProgramD3D12 warns about and still
// creates.
int32_t LevelOfType(int32_t type)
{
    if (type == 15 || type == 17 || type == 19)
        return 4;
    if (type == 16 || type == 18 || (type >= 20 && type <= 22))
        return 7;
    return 1;
}

// The count moves on inside, so a caller that wants the index of its table has to read
// parameterCount before the call. The parameter array cannot overflow: five stages with two tables
// each plus one shared table make 11.
void AppendTable(RootSignatureLayout& layout, uint32_t firstRange, uint32_t rangeCount, uint32_t visibility)
{
    d3d12::RootParameter& parameter = layout.parameters[layout.parameterCount++];
    std::memset(&parameter, 0, sizeof parameter);
    parameter.parameterType = kRootParameterDescriptorTable;
    parameter.descriptorTable.numDescriptorRanges = rangeCount;
    parameter.descriptorTable.descriptorRanges = &layout.ranges[firstRange];
    parameter.shaderVisibility = visibility;
}
} // namespace

// The index counts from 0, while the D3D12ProgramStage values start at 1, so the result of
// GetStage() does not fit here as it stands. An index outside 0 to 4 falls back to visibility for
// all stages.
uint32_t StageVisibility(int32_t stageIndex)
{
    return stageIndex >= 0 && stageIndex < 5 ? kStageVisibility[stageIndex] : kVisibilityAll;
}

void BuildRootSignatureLayout(const RootSignatureKey& key, RootSignatureLayout& layout)
{
    layout.parameterCount = 0;
    std::memset(layout.ranges, 0, sizeof layout.ranges);
    std::memset(layout.resourceTable, kNoRootTable, sizeof layout.resourceTable);
    std::memset(layout.samplerTable, kNoRootTable, sizeof layout.samplerTable);
    layout.unorderedAccessTable = kNoRootTable;
    const bool compute = (key.bytes[15] & 0x80) != 0;
    uint32_t rangeCount = 0;
    // A vertex stage with 2 views and 1 buffer and a pixel stage with 1 view and 1 sampler give
    // parameter 0 for the vertex resources, 1 for the pixel resources and 2 for the pixel
    // samplers. Empty tables take no parameter, so the indices depend on the whole key and must be
    // looked up in the table arrays.
    for (int32_t stage = 0; stage < 5; ++stage)
    {
        const uint32_t visibility = compute ? kVisibilityAll : kStageVisibility[stage];
        const uint32_t views = key.bytes[stage];
        const uint32_t buffers = key.bytes[5 + stage];
        const uint32_t samplers = key.bytes[10 + stage];
        const uint32_t first = rangeCount;
        if (views != 0)
            layout.ranges[rangeCount++] = {kRangeTypeSrv, views, 0, 0, 0};
        // The last field is the offset inside the table: 3 views and 2 buffers put the views at
        // descriptors 0 to 2 and the buffers at 3 and 4. Code that fills the descriptor heap has
        // to keep this order.
        if (buffers != 0)
            layout.ranges[rangeCount++] = {kRangeTypeCbv, buffers, 0, 0, views};
        if (rangeCount != first)
        {
            layout.resourceTable[stage] = static_cast<uint8_t>(layout.parameterCount);
            AppendTable(layout, first, rangeCount - first, visibility);
        }
        // Direct3D 12 does not allow samplers in one table with views or buffers, because they
        // live in a heap of their own.
        if (samplers != 0)
        {
            layout.ranges[rangeCount] = {kRangeTypeSampler, samplers, 0, 0, kRangeOffsetAppend};
            layout.samplerTable[stage] = static_cast<uint8_t>(layout.parameterCount);
            AppendTable(layout, rangeCount++, 1, visibility);
        }
    }
    // The mask drops the compute bit; without it a dispatch with no unordered access would ask for
    // a range of 128 descriptors.
    if (const uint32_t uavs = key.bytes[15] & 0x7F; uavs != 0)
    {
        layout.ranges[rangeCount] = {kRangeTypeUav, uavs, 0, 0, kRangeOffsetAppend};
        layout.unorderedAccessTable = static_cast<uint8_t>(layout.parameterCount);
        AppendTable(layout, rangeCount++, 1, kVisibilityAll);
    }
    // The description points into this layout's own arrays, so the layout has to stay alive until
    // serialization is done.
    layout.desc = {layout.parameterCount, layout.parameters, 0, nullptr, kRootSignatureAllowInputLayout};
}

// --- Programs -------------------------------------------------------------------

GpuProgramD3D12::GpuProgramD3D12(int32_t stage, int32_t level) : m_Stage(stage), m_Level(level), m_Bytecode(kMemGfxDevice)
{
}

// A null blob, one shorter than 6 bytes or one with another first byte passes both checks below
// with zero counts, so the result is true and the program has no bytecode. False is left for
// counts over the tables and a bad container.
bool GpuProgramD3D12::ReadBlob(int32_t type, const uint8_t* blob, size_t size)
{
    m_Bytecode.clear();
    m_Header = {0, 0, 0, 0, 0};
    if (blob != nullptr && size >= 6 && blob[0] == 1)
    {
        m_Header = {blob[1], blob[2], blob[3], blob[4], blob[5]};
        if (size > 6)
        {
            m_Bytecode.resize_initialized(size - 6);
            std::memcpy(m_Bytecode.data(), blob + 6, size - 6);
        }
    }
    // Points into m_Bytecode, so it has to be renewed whenever that array changes; without
    // bytecode it is null with length 0.
    m_BytecodeRecord = {m_Bytecode.empty() ? nullptr : m_Bytecode.data(), m_Bytecode.size()};
    const D3D12BindingHeader& h = m_Header;
    if (h.shaderResourceViews > kD3D12MaxTextureSlots || h.constantBuffers > kD3D12MaxConstantBufferSlots ||
        h.samplers > kD3D12MaxSamplerSlots || h.unorderedAccessViews > kD3D12MaxUnorderedAccessSlots)
    {
        ORVEX_ERROR("d3d12: shader of type %d binds %d SRVs, %d CBVs, %d samplers and %d UAVs, more than its "
                    "tables hold (%d, %d, %d, %d); the shader is not created.",
                    type, h.shaderResourceViews, h.constantBuffers, h.samplers, h.unorderedAccessViews,
                    kD3D12MaxTextureSlots, kD3D12MaxConstantBufferSlots, kD3D12MaxSamplerSlots,
                    kD3D12MaxUnorderedAccessSlots);
        return false;
    }
    if (!m_Bytecode.empty() && !IsValidDxbcContainer(m_Bytecode.data(), m_Bytecode.size()))
    {
        ORVEX_ERROR("d3d12: shader of type %d holds no valid DXBC container (%d bytes); the shader is not created.",
                    type, static_cast<int32_t>(m_Bytecode.size()));
        return false;
    }
    return true;
}

// Works in a fixed order: find the buffers, write the values, set the textures, then the buffer
// pairs. Damage found in the pairs ends their loop but does not undo what was already applied.
void GpuProgramD3D12::ApplyGpuProgram(GfxDeviceD3D12Base& device, const GpuProgramParamLayout& layout,
                                      const uint8_t* values, size_t size)
{
    ConstantBufferCacheD3D11& map = device.GetConstantBufferMap();
    std::vector<ConstantBufferD3D11*> buffers;
    buffers.reserve(layout.constantBuffers.size());
    bool missing = false;
    for (const ConstantBufferParameter& declared : layout.constantBuffers)
    {
        ConstantBufferD3D11* buffer = map.Find(declared.name, declared.size);
        if (buffer != nullptr)
            buffer->dirty = true;
        missing |= buffer == nullptr;
        // A null is pushed too, so that a position here stays the same position in
        // layout.constantBuffers for the writer.
        buffers.push_back(buffer);
    }
    const ParameterWriteD3D11 written = WriteParameterValuesD3D11(layout, values, size, buffers.data());
    bool damaged = written.damaged;
    if (written.textures != nullptr)
    {
        uint32_t count = 0;
        std::memcpy(&count, written.textures, 4);
        if (count != 0)
            device.SetTextures(m_Stage, static_cast<int32_t>(count),
                               reinterpret_cast<const TextureBinding*>(written.textures + 4));
        // The buffer pairs {parameter index, buffer identifier}, ended by -1.
        const uint8_t* at = written.textures + 4 + static_cast<size_t>(count) * sizeof(TextureBinding);
        const uint8_t* end = values + size;
        for (;;)
        {
            int32_t index = -1;
            if (end - at < 4)
            {
                // A stream that stops exactly after a pair counts as ended even without the -1; 1
                // to 3 bytes left over count as damage.
                damaged |= at != end;
                break;
            }
            std::memcpy(&index, at, 4);
            at += 4;
            if (index == -1)
                break;
            int32_t buffer = 0;
            // The index is checked before layout.buffers is read with it. The stream 2, 7, -1
            // gives buffer 7 to the bind index of layout.buffers[2]; a 2 with nothing after it, or
            // an index of -5, is damage.
            if (end - at < 4 || index < 0 || static_cast<uint32_t>(index) >= layout.buffers.size())
            {
                damaged = true;
                break;
            }
            std::memcpy(&buffer, at, 4);
            at += 4;
            device.SetShaderBuffer(m_Stage, layout.buffers[index].bindIndex, buffer);
        }
    }
    if ((written.clamped || damaged || missing) && !m_ReportedBadValues)
    {
        m_ReportedBadValues = true;
        ORVEX_WARNING("d3d12: stage %d program (%d bytes of bytecode): %s", m_Stage,
                      static_cast<int32_t>(m_Bytecode.size()),
                      damaged  ? "its parameter values do not match its layout"
                      : missing ? "a constant buffer of its layout is not on the device; its values were passed over"
                                : "its parameters lie outside their constant buffers; the values were clamped");
    }
}

// Unordered-access views are not looked at, and tiers other than 1 and 2 pass without a check.
// Among programs ReadBlob has accepted, 15 or 16 constant buffers or 17 to 32 samplers can still
// exceed a limit.
bool CheckResourceBindingTier(const GpuProgramD3D12& program, uint32_t tier)
{
    const D3D12BindingHeader& h = program.GetBindingHeader();
    if (tier == 1)
    {
        if (h.constantBuffers > 14)
        {
            ORVEX_ERROR("Resource binding tier 1 only supports 14 CBVs per shader stage. Shader uses: %d.",
                        h.constantBuffers);
            return false;
        }
        if (h.shaderResourceViews > 128)
        {
            ORVEX_ERROR("Resource binding tier 1 only supports 128 SRVs per shader stage. Shader uses: %d.",
                        h.shaderResourceViews);
            return false;
        }
        if (h.samplers > 16)
        {
            ORVEX_ERROR("Resource binding tier 1 only supports 16 samplers per shader stage. Shader uses: %d.",
                        h.samplers);
            return false;
        }
    }
    else if (tier == 2 && h.constantBuffers > 14)
    {
        ORVEX_ERROR("Resource binding tier 2 only supports 14 CBVs per shader stage. Shader uses: %d.",
                    h.constantBuffers);
        return false;
    }
    return true;
}

GpuProgramD3D12* CreateGpuProgramD3D12(int32_t type, const uint8_t* blob, size_t size, uint32_t bindingTier)
{
    if (type < 13 || type > 22)
    {
        ORVEX_ERROR("Unexpected shader GPU program type: %d.", type);
        return nullptr;
    }
    GpuProgramD3D12* program = ORVEX_NEW(GpuProgramD3D12, kMemGfxDevice, StageOfType(type), LevelOfType(type));
    if (type == 13 || type == 14)
        ORVEX_WARNING("Unsupported shader type %d found", type);
    if (!program->ReadBlob(type, blob, size))
    {
        ORVEX_DELETE(program, kMemGfxDevice);
        return nullptr;
    }
    // The same test as in ReadBlob: it holds when the header came from the blob. The answer is not
    // used, so a program over its tier limit is logged and still returned.
    if (blob != nullptr && size >= 6 && blob[0] == 1)
        CheckResourceBindingTier(*program, bindingTier);
    return program;
}

GpuProgramD3D12* CreateGpuProgramD3D12(int32_t type, const uint8_t* blob, size_t size)
{
    return CreateGpuProgramD3D12(type, blob, size, GetD3D12ResourceBindingTier());
}

// --- Keys and root signatures -----------------------------------------------

RootSignatureKey MakeGraphicsRootSignatureKey(const GpuProgramD3D12* const programs[5])
{
    RootSignatureKey key;
    // Zero bytes stand for a missing stage, so a null program and one without bindings give the
    // same key.
    std::memset(&key, 0, sizeof key);
    uint32_t uavs = 0;
    for (int32_t stage = 0; stage < 5; ++stage)
    {
        if (programs[stage] == nullptr)
            continue;
        const D3D12BindingHeader& h = programs[stage]->GetBindingHeader();
        key.bytes[stage] = h.shaderResourceViews;
        key.bytes[5 + stage] = h.constantBuffers;
        key.bytes[10 + stage] = h.samplers;
        uavs += h.unorderedAccessViews;
    }
    // The remainder keeps bit 7 clear, as that bit marks compute. Accepted programs have at most 8
    // each, so five stages reach 40 and lose nothing.
    key.bytes[15] = static_cast<uint8_t>(uavs % 128);
    return key;
}

RootSignatureKey MakeComputeRootSignatureKey(const D3D12BindingHeader& header)
{
    RootSignatureKey key;
    std::memset(&key, 0, sizeof key);
    key.bytes[0] = header.shaderResourceViews;
    key.bytes[5] = header.constantBuffers;
    key.bytes[10] = header.samplers;
    // With 2 unordered-access views the byte becomes 0x82. The bit also keeps a dispatch apart
    // from a draw with the same counts.
    key.bytes[15] = static_cast<uint8_t>((header.unorderedAccessViews % 128) | 0x80);
    return key;
}

RootSignatureRecord* CreateRootSignatureRecord(const RootSignatureKey& key, d3d12::Device* device,
                                               d3d12::SerializeRootSignatureFunction serialize)
{
    RootSignatureRecord* record = ORVEX_NEW(RootSignatureRecord, kMemGfxDevice);
    RootSignatureLayout layout;
    BuildRootSignatureLayout(key, layout);
    record->key = key;
    record->signature = nullptr;
    // Copied before any API call, so the table indices are filled in even when the signature stays
    // null.
    std::memcpy(record->resourceTable, layout.resourceTable, sizeof record->resourceTable);
    std::memcpy(record->samplerTable, layout.samplerTable, sizeof record->samplerTable);
    record->unorderedAccessTable = layout.unorderedAccessTable;

    char keyText[33];
    for (int32_t i = 0; i < 16; ++i)
        std::snprintf(keyText + 2 * i, 3, "%02x", key.bytes[i]);
    if (device == nullptr || serialize == nullptr)
    {
        ConsolePrintf("d3d12: no device to create the root signature of key %s\n", keyText);
        return record;
    }
    d3d12::Blob* blob = nullptr;
    d3d12::Blob* error = nullptr;
    d3d12::HResult result = serialize(&layout.desc, kRootSignatureVersion1, &blob, &error);
    if (d3d12::Succeeded(result) && blob != nullptr)
    {
        void* signature = nullptr;
        result = device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                             d3d12::kIidRootSignature, &signature);
        if (d3d12::Succeeded(result))
            record->signature = static_cast<d3d12::RootSignature*>(signature);
        else
            ConsolePrintf("d3d12: could not create a root signature [%x] for key %s\n", static_cast<uint32_t>(result),
                          keyText);
    }
    else
        ConsolePrintf("d3d12: could not serialize a root signature [%x] for key %s\n", static_cast<uint32_t>(result),
                      keyText);
    // Reached after success and failure alike; a created root signature does not need the
    // serialized bytes any more.
    d3d12::ReleaseAndNull(blob);
    d3d12::ReleaseAndNull(error);
    return record;
}

void DestroyRootSignatureRecord(RootSignatureRecord* record)
{
    if (record == nullptr)
        return;
    d3d12::ReleaseAndNull(record->signature);
    ORVEX_DELETE(record, kMemGfxDevice);
}
} // namespace d3d12backend
