// Direct3D 12 program blobs of the shader data: the binding header, the
// table bounds and the DXBC container check, then the root-signature key
// and layout the program gives, with no device. A created program's counts
// fit their tables and its bytecode is empty or a whole container; every
// root parameter points at ranges of its own layout and every table index
// names a parameter.

#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"
#include "Runtime/GfxDevice/d3d/d3d12/GpuProgramD3D12.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tools/dxbc-writer/DxbcWriter.h"

FUZZ_INITIALIZER(FuzzInitialize())

namespace
{
using namespace d3d12backend;

void CheckLayout(const RootSignatureKey& key)
{
    RootSignatureLayout layout;
    BuildRootSignatureLayout(key, layout);
    FUZZ_CHECK(layout.parameterCount <= 11);
    FUZZ_CHECK(layout.desc.numParameters == layout.parameterCount);
    for (uint32_t p = 0; p < layout.parameterCount; ++p)
    {
        const d3d12::RootParameter& parameter = layout.parameters[p];
        const uint32_t count = parameter.descriptorTable.numDescriptorRanges;
        FUZZ_CHECK(count == 1 || count == 2);
        FUZZ_CHECK(parameter.descriptorTable.descriptorRanges >= layout.ranges &&
                   parameter.descriptorTable.descriptorRanges + count <= layout.ranges + 16);
    }
    for (int32_t stage = 0; stage < 5; ++stage)
    {
        FUZZ_CHECK(layout.resourceTable[stage] == kNoRootTable || layout.resourceTable[stage] < layout.parameterCount);
        FUZZ_CHECK(layout.samplerTable[stage] == kNoRootTable || layout.samplerTable[stage] < layout.parameterCount);
    }
    FUZZ_CHECK(layout.unorderedAccessTable == kNoRootTable || layout.unorderedAccessTable < layout.parameterCount);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int32_t type = 11 + input.Take<uint8_t>() % 14;
    const uint32_t tier = input.Take<uint8_t>() % 4;
    const std::vector<uint8_t> blob = input.TakeRest();
    GpuProgramD3D12* program = CreateGpuProgramD3D12(type, blob.data(), blob.size(), tier);
    if (program == nullptr)
        return 0;
    FUZZ_CHECK(type >= 13 && type <= 22);
    const D3D12BindingHeader& h = program->GetBindingHeader();
    FUZZ_CHECK(h.shaderResourceViews <= kD3D12MaxTextureSlots && h.constantBuffers <= kD3D12MaxConstantBufferSlots &&
               h.samplers <= kD3D12MaxSamplerSlots && h.unorderedAccessViews <= kD3D12MaxUnorderedAccessSlots);
    const dynamic_array<uint8_t>& code = program->GetBytecode();
    FUZZ_CHECK(code.empty() || IsValidDxbcContainer(code.data(), code.size()));
    FUZZ_CHECK(program->GetBytecodeRecord().bytecodeLength == code.size());
    const GpuProgramD3D12* programs[5] = {};
    programs[program->GetStage() - 1] = program;
    CheckLayout(MakeGraphicsRootSignatureKey(programs));
    CheckLayout(MakeComputeRootSignatureKey(h));
    ORVEX_DELETE(program, kMemGfxDevice);
    return 0;
}

// d3d12_program_blob: (type - 11, binding tier) then a blob: the blit pair
// from the DXBC writer behind the Direct3D 12 header, one with a broken
// checksum, one whose counts pass their tables, and the short forms.
void SeedD3D12ProgramBlobs(const std::filesystem::path& folder)
{
    auto wrap = [](uint8_t typeIndex, std::vector<uint8_t> header, const std::vector<uint8_t>& container)
    {
        std::vector<uint8_t> bytes = {typeIndex, 3};
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.insert(bytes.end(), container.begin(), container.end());
        return bytes;
    };
    const std::vector<uint8_t> vertex = dxbcwriter::WriteBlitVertexProgram();
    const std::vector<uint8_t> pixel = dxbcwriter::WriteBlitPixelProgram();
    FuzzSeed(folder, "d3d12_program_blob", "blit-vertex", wrap(5, {1, 0, 1, 0, 0, 0}, vertex));
    FuzzSeed(folder, "d3d12_program_blob", "blit-pixel", wrap(7, {1, 1, 0, 1, 0, 0}, pixel));
    std::vector<uint8_t> broken = pixel;
    broken[4] ^= 0x55;
    FuzzSeed(folder, "d3d12_program_blob", "bad-checksum", wrap(7, {1, 1, 0, 1, 0, 0}, broken));
    FuzzSeed(folder, "d3d12_program_blob", "over-tables", wrap(7, {1, 33, 17, 33, 9, 0}, pixel));
    FuzzSeed(folder, "d3d12_program_blob", "no-leading-one", wrap(6, {0, 4, 4, 4, 4, 0}, vertex));
    FuzzSeed(folder, "d3d12_program_blob", "short", {7, 1, 1, 2});
}
FUZZ_SEEDS(SeedD3D12ProgramBlobs)
