// Packed shader parameter values written into Direct3D 11 constant buffers:
// a parameter layout whose buffer sizes, offsets, array sizes and columns
// come from the input (as a shader file gives them), then the value stream.
// Every write stays inside its buffer (the address sanitizer watches the
// bytes past each), no buffer changes size, and a stream that is whole
// reports where its texture list starts inside the stream.
// The same layout and stream then go through a Direct3D 12 program of the
// stage the input names, applied on a device context that holds the
// layout's constant buffers: the shared walk, the textures it binds and the
// buffer pairs behind them ({parameter index, buffer}, ended by -1), whose
// indices name the layout's buffer parameters.

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/d3d/d3d11/GpuProgramD3D11.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/d3d/d3d12/GpuProgramD3D12.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    GpuProgramParamLayout layout;
    const uint32_t bufferCount = 1 + input.Take<uint8_t>() % 3;
    std::vector<ConstantBufferD3D11> buffers(bufferCount);
    for (uint32_t b = 0; b < bufferCount; ++b)
    {
        const int32_t bytes = 16 * (input.Take<uint8_t>() % 9);
        layout.AddConstantBuffer("Buffer", static_cast<int32_t>(b), bytes, kConstantBufferOrdinary);
        buffers[b].size = bytes;
        buffers[b].cpu.assign(static_cast<size_t>(bytes), 0);
    }
    const uint32_t parameterCount = input.Take<uint8_t>() % 8;
    for (uint32_t p = 0; p < parameterCount; ++p)
    {
        const uint8_t shape = input.Take<uint8_t>();
        const int32_t offset = input.Take<int32_t>();
        const int32_t arraySize = input.Take<uint8_t>() % 24;
        const int32_t buffer = static_cast<int32_t>(shape % bufferCount);
        const int32_t columns = 1 + (shape >> 2) % 4;
        const int32_t type = (shape >> 4) % 3;
        if ((shape & 0x80) != 0)
            layout.AddMatrixParam("Matrix", offset, arraySize, type, columns, 4, buffer, nullptr);
        else
            layout.AddVectorParam("Vector", offset, arraySize, type, columns, buffer, nullptr);
    }
    // The Direct3D 12 stage (1 vertex .. 5 domain) and the buffer
    // parameters' count in one byte.
    const uint8_t d3d12Shape = input.Take<uint8_t>();
    const int32_t stage = 1 + (d3d12Shape & 7) % 5;
    const uint32_t bufferParameters = (d3d12Shape >> 3) % 4;
    for (uint32_t b = 0; b < bufferParameters; ++b)
        layout.AddBufferParam("Storage", static_cast<int32_t>(b), 0, nullptr);
    layout.CalculateValuesBufferSize();
    const std::vector<uint8_t> rest = input.TakeRest();
    // The stream's words are 4-byte aligned, as its one writer keeps them.
    std::vector<uint32_t> words((rest.size() + 3) / 4, 0);
    if (!rest.empty())
        std::memcpy(words.data(), rest.data(), rest.size());
    const uint8_t* stream = reinterpret_cast<const uint8_t*>(words.data());

    std::vector<ConstantBufferD3D11*> targets;
    for (ConstantBufferD3D11& buffer : buffers)
        targets.push_back(&buffer);
    const ParameterWriteD3D11 written = WriteParameterValuesD3D11(layout, stream, rest.size(), targets.data());
    for (const ConstantBufferD3D11& buffer : buffers)
        FUZZ_CHECK(buffer.cpu.size() == static_cast<size_t>(buffer.size));
    if (written.textures != nullptr)
    {
        FUZZ_CHECK(!written.damaged);
        FUZZ_CHECK(written.textures >= stream && written.textures + 4 <= stream + rest.size());
    }

    // An empty buffer is never made: its values are passed over.
    GfxDeviceD3D12Base context(kMemGfxDevice);
    std::vector<const ConstantBufferD3D11*> held;
    for (const ConstantBufferParameter& declared : layout.constantBuffers)
        held.push_back(context.GetConstantBufferMap().Create(declared.name, declared.size, nullptr));
    d3d12backend::GpuProgramD3D12 program(stage, 1);
    program.ApplyGpuProgram(context, layout, stream, rest.size());
    for (size_t b = 0; b < held.size(); ++b)
        if (held[b] != nullptr)
            FUZZ_CHECK(held[b]->cpu.size() == static_cast<size_t>(layout.constantBuffers[b].size));
    return 0;
}

// d3d11_program_blob: (type - 13, feature-level class) then a blob: a
// vertex program with an input signature behind either header form, one
// with the older signature chunk, one without, and the corrupt short forms.
// d3d11_parameter_values: (buffer count - 1, 16-byte units per buffer,
// parameter count, per parameter shape, int32 offset, array size, the
// Direct3D 12 stage and buffer-parameter count) then the packed stream: one
// 64-byte buffer with an int at 0 and a float4 at 16 (or at 60, half
// outside), its values, and a stream naming a parameter the layout lacks;
// a pixel program with two buffer parameters, its buffer pairs one by one
// and one naming a parameter the layout lacks.
void SeedD3D11ParameterValues(const std::filesystem::path& folder)
{
    auto seed = [](int32_t vectorOffset, uint32_t position, std::vector<uint32_t> bufferPairs)
    {
        std::vector<uint8_t> bytes = {0, 4, 2};
        auto put = [&bytes](uint32_t value)
        {
            const size_t at = bytes.size();
            bytes.resize(at + 4);
            std::memcpy(bytes.data() + at, &value, 4);
        };
        auto putFloat = [&put](float value)
        {
            uint32_t word;
            std::memcpy(&word, &value, 4);
            put(word);
        };
        bytes.push_back(0x0C); // float4
        put(static_cast<uint32_t>(vectorOffset));
        bytes.push_back(0);
        bytes.push_back(0x10); // int
        put(0);
        bytes.push_back(0);
        bytes.push_back(1 | 2 << 3); // a pixel program, two buffer parameters
        put(0xFFFF);
        put(0 | 1u << 16);
        putFloat(2.9f);
        put(position | 1u << 16);
        for (float value : {1.0f, 2.0f, 3.0f, 4.0f})
            putFloat(value);
        put(0xFFFF);
        put(0);
        for (uint32_t word : bufferPairs)
            put(word);
        put(0xFFFFFFFFu);
        return bytes;
    };
    FuzzSeed(folder, "d3d11_parameter_values", "int-and-vector", seed(16, 1, {}));
    FuzzSeed(folder, "d3d11_parameter_values", "vector-half-outside", seed(60, 1, {}));
    FuzzSeed(folder, "d3d11_parameter_values", "unknown-position", seed(16, 7, {}));
    FuzzSeed(folder, "d3d11_parameter_values", "buffer-pairs", seed(16, 1, {0, 7, 1, 9}));
    FuzzSeed(folder, "d3d11_parameter_values", "buffer-pair-unknown", seed(16, 1, {0, 7, 5, 9}));
}
FUZZ_SEEDS(SeedD3D11ParameterValues)
