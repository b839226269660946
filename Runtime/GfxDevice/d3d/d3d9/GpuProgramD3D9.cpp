/*
 * Creates Direct3D 9 shaders from compiled tokens and unpacks a stage's packed parameter stream
 * into shader registers. The factory function builds a program for either stage; if creation
 * fails, the object still exists, with its error flag set and no shader. Applying values moves one
 * cursor through the stream in a fixed order: the layout's own values, one list per constant
 * buffer, then the textures. WalkValueList decodes each list and hands registers to a
 * RegisterWriter, which sends floats to the stage's cache and integers and booleans to the device.
 * The first mismatch ends the walk, and what was written before it stays.
 */
#include "Runtime/GfxDevice/d3d/d3d9/GpuProgramD3D9.h"

#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Caps.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"

namespace
{
// The serialized base types of a parameter.
constexpr int32_t kBaseTypeInt = 1;
constexpr int32_t kBaseTypeBool = 2;

// A value of an integer or boolean register: truncated towards zero,
// saturated at the int32 range, 0 for NaN (a plain conversion of a value
// outside the range is undefined).
int32_t ToRegisterInteger(float value)
{
    if (!(value == value))
        return 0;
    // The bound is 2 to the 31st, because the largest int32 has no exact float. The lower bound
    // uses a plain "less than", since -2147483648 is exact and converts correctly.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value < -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Where one program's values go: float registers into the stage's cache,
// integer and boolean registers straight to the device, every range cut
// to the 256 registers.
class RegisterWriter
{
public:
    // Picks the stage's cache once and holds it by reference, so a writer must not outlive its
    // device.
    RegisterWriter(GfxDeviceD3D9& device, bool pixel, const void* owner)
        : m_Cache(pixel ? device.GetPixelConstants() : device.GetVertexConstants()), m_Pixel(pixel), m_Owner(owner)
    {
    }
    // `count` registers of four values each.
    void Vectors(int32_t type, int32_t first, const float* values, int32_t count)
    {
        // Every type but integer and boolean counts as float, including the 0 that WalkValueList
        // passes for matrices.
        if (type != kBaseTypeInt && type != kBaseTypeBool)
        {
            m_Cache.Write(first, values, count, m_Owner);
            return;
        }
        d3d9::Device* device = GetD3D9Globals().device;
        if (device == nullptr || !m_Cache.Clip(first, count, m_Owner))
            return;
        std::vector<int32_t> integers(static_cast<size_t>(count) * 4);
        for (size_t i = 0; i < integers.size(); ++i)
            integers[i] = ToRegisterInteger(values[i]);
        const uint32_t at = static_cast<uint32_t>(first);
        const uint32_t n = static_cast<uint32_t>(count);
        if (type == kBaseTypeInt)
            m_Pixel ? device->SetPixelShaderConstantI(at, integers.data(), n)
                    : device->SetVertexShaderConstantI(at, integers.data(), n);
        else
            m_Pixel ? device->SetPixelShaderConstantB(at, integers.data(), n)
                    : device->SetVertexShaderConstantB(at, integers.data(), n);
    }

private:
    D3D9ConstantCache& m_Cache;
    bool m_Pixel;
    const void* m_Owner;
};

// One value list of a packed stream from `at`; `writer` null passes over
// it. False when the stream does not match the list.
bool WalkValueList(const uint8_t* data, size_t size, size_t& at, const ValueParameterList& list, RegisterWriter* writer)
{
    std::vector<float> values, registers;
    for (;;)
    {
        uint32_t header = 0;
        // The cursor moves only after a check that enough bytes are left, so it never passes size
        // and this subtraction cannot wrap.
        if (size - at < sizeof(header))
            return false;
        std::memcpy(&header, data + at, sizeof(header));
        at += sizeof(header);
        // A header holds the parameter's position in the low 16 bits and its element count in the
        // high 16. 0x00020005 means two elements for position 5.
        const uint32_t position = header & 0xFFFFu;
        if (position == kPackedListEnd)
            return true;
        if (position >= list.values.size())
            return false;
        // The list is sorted by shape: scalars, then vectors, then matrices. With 3 floats and 2
        // vectors, positions 0 to 2 are scalars, 3 and 4 vectors, and 5 onwards matrices.
        const bool scalar = position < static_cast<uint32_t>(list.floatCount);
        const bool matrix = !scalar && position >= static_cast<uint32_t>(list.floatCount + list.vectorCount);
        const size_t floatsPerElement = scalar ? 1 : matrix ? 16 : 4;
        const int32_t n = static_cast<int32_t>(header >> 16);
        // The count is at most 65535, so the largest payload is 65535 * 64 = 4194240 bytes and the
        // product cannot overflow.
        const size_t bytes = floatsPerElement * sizeof(float) * static_cast<size_t>(n);
        if (size - at < bytes)
            return false;
        values.resize(floatsPerElement * static_cast<size_t>(n));
        if (bytes != 0)
            std::memcpy(values.data(), data + at, bytes);
        at += bytes;
        // Skipped only after the cursor has moved, so that a list that is passed over still leads
        // to the start of the next one.
        if (writer == nullptr || n == 0)
            continue;
        const ValueParameter& parameter = list.values[position];
        if (matrix)
        {
            // A row a register: the matrices are stored by columns.
            registers.assign(values.size(), 0.0f);
            // Stored element 12 (column 3, row 0) lands in element 3, the last component of the
            // first register.
            for (int32_t m = 0; m < n; ++m)
                for (int32_t row = 0; row < 4; ++row)
                    for (int32_t column = 0; column < 4; ++column)
                        registers[m * 16 + row * 4 + column] = values[m * 16 + column * 4 + row];
            // Only the last matrix may be cut short. Two matrices of 3 rows take 3 + 4 * 1 = 7
            // registers, because the first fills all four of its own. A row count outside 1 to 4
            // counts as 4.
            const int32_t rows = parameter.rows >= 1 && parameter.rows <= 4 ? parameter.rows : 4;
            writer->Vectors(0, parameter.index, registers.data(), rows + 4 * (n - 1));
        }
        else if (scalar)
        {
            // Each scalar takes a whole register: the value goes into the first component and the
            // other three are zero.
            registers.assign(values.size() * 4, 0.0f);
            for (size_t i = 0; i < values.size(); ++i)
                registers[i * 4] = values[i];
            writer->Vectors(parameter.extra, parameter.index, registers.data(), n);
        }
        else
            writer->Vectors(parameter.extra, parameter.index, values.data(), n);
    }
}

GpuProgram* CreateProgram(GpuProgramClass programClass, int32_t type, const void* source, size_t size, void*)
{
    return ORVEX_NEW(GpuProgramD3D9, kMemGfxDevice, programClass == kGpuProgramD3D9Pixel, type, source, size);
}
} // namespace

GpuProgramD3D9::GpuProgramD3D9(bool pixel, int32_t type, const void* code, size_t size)
    : m_Pixel(pixel), m_ShaderModelFlags(type == 10 || type == 12 ? 2u : 0u)
{
    d3d9::Device* device = GetD3D9Globals().device;
    // Refused before the device is asked; m_Shader is still null from its initializer.
    if (m_ShaderModelFlags != 0 && GetGraphicsCaps().shaderCaps < 30)
    {
        m_Error = 1;
        return;
    }
    // The tokens are words: copy them so that an unaligned or odd-sized blob
    // is read whole and never past its end.
    std::vector<uint32_t> tokens((size + 3) / 4, 0);
    // A blob of 10 bytes takes three words, the last two bytes staying zero.
    if (code != nullptr && size != 0)
        std::memcpy(tokens.data(), code, size);
    // Starting from a failure lets a missing device and empty code share the error path below.
    d3d9::HResult result = d3d9::kErrInvalidCall;
    if (device != nullptr && !tokens.empty())
    {
        if (m_Pixel)
        {
            d3d9::PixelShader* shader = nullptr;
            result = device->CreatePixelShader(tokens.data(), &shader);
            m_Shader = shader;
        }
        else
        {
            d3d9::VertexShader* shader = nullptr;
            result = device->CreateVertexShader(tokens.data(), &shader);
            m_Shader = shader;
        }
    }
    if (!d3d9::Succeeded(result) || m_Shader == nullptr)
    {
        m_Shader = nullptr;
        ConsolePrintf(m_Pixel ? "D3D shader create error for pixel shader\n"
                              : "D3D shader create error for vertex shader\n");
        m_Error = 1;
    }
}

GpuProgramD3D9::~GpuProgramD3D9()
{
    d3d9::ReleaseAndNull(m_Shader);
}

void GpuProgramD3D9::ApplyGpuProgram(GfxDeviceD3D9& device, const GpuProgramParamLayout& layout, const uint8_t* values,
                                     size_t size)
{
    // No values is not an error: nothing is written and nothing reported.
    if (values == nullptr || size == 0)
        return;
    RegisterWriter writer(device, m_Pixel, this);
    size_t at = 0;
    bool whole = WalkValueList(values, size, at, layout.values, &writer);
    // Constant buffers have no registers here: their lists are passed over.
    for (uint32_t i = 0; whole && i < layout.constantBuffers.size(); ++i)
        whole = WalkValueList(values, size, at, layout.constantBuffers[i].list, nullptr);
    uint32_t textureCount = 0;
    if (whole && size - at >= sizeof(textureCount))
    {
        std::memcpy(&textureCount, values + at, sizeof(textureCount));
        // The count comes from the stream, so the remaining bytes are divided instead of
        // multiplying the count, a product that could wrap where size_t has 32 bits.
        whole = (size - at - sizeof(textureCount)) / sizeof(TextureBinding) >= textureCount;
        // The cursor is not moved past the count, so the texture call receives it in front of the
        // bindings.
        if (whole && (m_Pixel || GetD3D9CapsExtra().vertexTextureFetch))
            SetTexturesFromParamBuffer(values + at, device, m_Pixel ? 2 : 1);
    }
    else if (size != 0)
        whole = false;
    // Reported once per program, as the same bad values could otherwise fill the log at every
    // call.
    if (!whole && !m_ReportedBadValues)
    {
        m_ReportedBadValues = true;
        ORVEX_WARNING("D3D9 %s program: its parameter values do not match its layout", m_Pixel ? "pixel" : "vertex");
    }
}

// Both classes share one function, which tells them apart by the class it is given.
void InstallD3D9GpuProgramFactories()
{
    SetGpuProgramFactory(kGpuProgramD3D9Vertex, &CreateProgram);
    SetGpuProgramFactory(kGpuProgramD3D9Pixel, &CreateProgram);
}

void UninstallD3D9GpuProgramFactories()
{
    SetGpuProgramFactory(kGpuProgramD3D9Vertex, nullptr);
    SetGpuProgramFactory(kGpuProgramD3D9Pixel, nullptr);
}
