#pragma once

// GPU programs of the Direct3D 12 device and their root signatures.
//
// A program blob is the Direct3D 11 family's blob read the Direct3D 12 way:
// byte 0 = 1, five header bytes (shader-resource views, constant buffers,
// samplers, unordered-access views, the input primitive of a geometry
// program), then the DXBC container to the end. A blob whose byte 0 is not
// 1, or that is shorter than the header, gives empty bytecode and a zero
// header. Blobs come from game data: a count above its table (32 views,
// 16 constant buffers, 32 samplers, 8 unordered-access views) or bytecode
// that is not a whole DXBC container with a holding checksum refuses the
// program with an error before any byte reaches the API.
//
// The counts of the five stages make a 16-byte RootSignatureKey; the root
// signature of a key has per stage one table of views and constant buffers
// and one of samplers, and one table of unordered-access views for all
// stages (registers from 0 in every table). RootSignatureRecord tells which
// root parameter takes which table. A serialization or creation that fails
// leaves the record with a null root signature (logged once per key); the
// draw paths skip every draw that meets one.
//
// Threading: program creation on the thread that owns the device; the
// layout builders are pure functions.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Interfaces.h"

class GfxDeviceD3D12Base;
class GpuProgramParamLayout;

namespace d3d12backend
{
enum D3D12ProgramStage : int32_t
{
    kD3D12StageVertex = 1,
    kD3D12StagePixel = 2,
    kD3D12StageGeometry = 3,
    kD3D12StageHull = 4,
    kD3D12StageDomain = 5,
};

// The bound tables a program's counts must fit.
enum : uint32_t
{
    kD3D12MaxTextureSlots = 32,
    kD3D12MaxConstantBufferSlots = 16,
    kD3D12MaxSamplerSlots = 32,
    kD3D12MaxUnorderedAccessSlots = 8,
};

struct D3D12BindingHeader
{
    uint8_t shaderResourceViews;
    uint8_t constantBuffers;
    uint8_t samplers;
    uint8_t unorderedAccessViews;
    uint8_t inputPrimitive;
};

// Bytes 0..4 views, 5..9 constant buffers, 10..14 samplers of the vertex,
// pixel, geometry, hull and domain stages; byte 15 bits 0..6 the views of
// unordered access of all stages (modulo 128), bit 7 a compute dispatch.
struct RootSignatureKey
{
    uint8_t bytes[16];
};
static_assert(sizeof(RootSignatureKey) == 16, "root-signature keys are 16 bytes");

constexpr uint8_t kNoRootTable = 0xFF;

struct RootSignatureRecord
{
    RootSignatureKey key;
    d3d12::RootSignature* signature;
    uint8_t resourceTable[5];
    uint8_t samplerTable[5];
    uint8_t unorderedAccessTable;
};

// The root parameters and ranges of a key, as the description points at
// them (not copyable: the parameters point into the ranges).
struct RootSignatureLayout
{
    RootSignatureLayout() = default;
    RootSignatureLayout(const RootSignatureLayout&) = delete;
    RootSignatureLayout& operator=(const RootSignatureLayout&) = delete;

    uint32_t parameterCount = 0;
    d3d12::RootParameter parameters[11];
    d3d12::DescriptorRange ranges[16];
    uint8_t resourceTable[5];
    uint8_t samplerTable[5];
    uint8_t unorderedAccessTable;
    d3d12::RootSignatureDesc desc;
};

// The API values the layout uses.
enum : uint32_t
{
    kRootParameterDescriptorTable = 0,
    kRangeTypeSrv = 0,
    kRangeTypeUav = 1,
    kRangeTypeCbv = 2,
    kRangeTypeSampler = 3,
    kVisibilityAll = 0,
    kRangeOffsetAppend = 0xFFFFFFFFu,
    kRootSignatureAllowInputLayout = 1,
    kRootSignatureVersion1 = 1,
};

void BuildRootSignatureLayout(const RootSignatureKey& key, RootSignatureLayout& layout);
// The shader visibility of stage index 0..4 (vertex, pixel, geometry, hull,
// domain).
uint32_t StageVisibility(int32_t stageIndex);

class GpuProgramD3D12 : public GpuProgram
{
public:
    GpuProgramD3D12(int32_t stage, int32_t level);
    ~GpuProgramD3D12() override = default;

    int32_t GetStage() const { return m_Stage; }
    int32_t GetLevel() const { return m_Level; }
    const D3D12BindingHeader& GetBindingHeader() const { return m_Header; }
    const d3d12::ShaderBytecode& GetBytecodeRecord() const { return m_BytecodeRecord; }
    const dynamic_array<uint8_t>& GetBytecode() const { return m_Bytecode; }

    // Reads the blob; false (with an error) when the program must be refused.
    bool ReadBlob(int32_t type, const uint8_t* blob, size_t size);

    // Writes the value sections of `values` into the constant buffers of
    // `device`'s map (found by name and size; a missing one passes its
    // values over), then hands the texture list to SetTextures and each
    // buffer pair to SetShaderBuffer for the program's stage. Every write is
    // bounded by its buffer and every read by `size`; a clamped or damaged
    // stream is logged once per program.
    void ApplyGpuProgram(GfxDeviceD3D12Base& device, const GpuProgramParamLayout& layout, const uint8_t* values,
                         size_t size);

private:
    int32_t m_Stage;
    int32_t m_Level;
    dynamic_array<uint8_t> m_Bytecode;
    d3d12::ShaderBytecode m_BytecodeRecord = {nullptr, 0};
    D3D12BindingHeader m_Header = {0, 0, 0, 0, 0};
    bool m_ReportedBadValues = false;
};

// Program creation for types 13..22 on a device of `bindingTier`; null for
// another type or a refused blob.
GpuProgramD3D12* CreateGpuProgramD3D12(int32_t type, const uint8_t* blob, size_t size, uint32_t bindingTier);
// The same on the running device's binding tier.
GpuProgramD3D12* CreateGpuProgramD3D12(int32_t type, const uint8_t* blob, size_t size);

// Logs the first limit of `tier` the program exceeds and answers false.
bool CheckResourceBindingTier(const GpuProgramD3D12& program, uint32_t tier);

// The key of a draw's five stage programs (null: the stage is missing), and
// of a compute dispatch's counts.
RootSignatureKey MakeGraphicsRootSignatureKey(const GpuProgramD3D12* const programs[5]);
RootSignatureKey MakeComputeRootSignatureKey(const D3D12BindingHeader& header);

// The root signature of a key on `device` with `serialize`: the record
// (GfxDevice memory) always, its signature null after a failure.
RootSignatureRecord* CreateRootSignatureRecord(const RootSignatureKey& key, d3d12::Device* device,
                                               d3d12::SerializeRootSignatureFunction serialize);
void DestroyRootSignatureRecord(RootSignatureRecord* record);
} // namespace d3d12backend
