// The device side of the programs: binding the vertex and pixel shaders,
// writing each stage's packed values, and the per-draw built-in matrices
// (written before every draw into the registers the bound programs read
// them from, a row a register).

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/d3d/d3d9/GpuProgramD3D9.h"

namespace
{
// Null, a program of another class and a program of the wrong kind all give null, which
// BindShaders treats as no shader for that slot.
GpuProgramD3D9* ProgramOfKind(GpuProgram* program, bool pixel)
{
    GpuProgramD3D9* own = dynamic_cast<GpuProgramD3D9*>(program);
    return own != nullptr && own->IsPixel() == pixel ? own : nullptr;
}

// The matrix as registers: row r of the matrix in register r.
void Transposed(const Matrix4x4f& matrix, float out[16])
{
    // Row 1 lands in out[4] to out[7]. Reading through Get keeps this independent of how the
    // matrix is stored, and a binding of three rows can simply take the first 12 floats.
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column)
            out[row * 4 + column] = matrix.Get(row, column);
}
} // namespace

// Slot 0 is the vertex shader and slot 1 the pixel shader. A null program sets a null shader,
// which unbinds that slot.
void GfxDeviceD3D9::BindShaders(GpuProgramD3D9* vertex, GpuProgramD3D9* pixel)
{
    d3d9::Device* device = GetD3D9Globals().device;
    if (device == nullptr)
        return;
    d3d9::Unknown* wanted[2] = {vertex != nullptr ? vertex->GetShader() : nullptr,
                                pixel != nullptr ? pixel->GetShader() : nullptr};
    for (int32_t i = 0; i < 2; ++i)
    {
        // The pointer alone is not enough: until a slot is known, even an equal pointer, null
        // included, must be sent to the device.
        if (m_ShaderKnown[i] && wanted[i] == m_BoundShaders[i])
            continue;
        if (i == 0)
            device->SetVertexShader(static_cast<d3d9::VertexShader*>(wanted[i]));
        else
            device->SetPixelShader(static_cast<d3d9::PixelShader*>(wanted[i]));
        m_BoundShaders[i] = wanted[i];
        m_ShaderKnown[i] = true;
    }
}

// Binds first, then stores each stage's program and layout and applies its values, and last
// records the matrices. A null programs array unbinds both shaders and clears all six stages.
void GfxDeviceD3D9::SetShaders(GpuProgram* const programs[6], const GpuProgramParamLayout* const layouts[6],
                               const dynamic_array<uint8_t>* const values[6])
{
    // Stage 1 is the vertex program and stage 2 the pixel program.
    BindShaders(programs != nullptr ? ProgramOfKind(programs[1], false) : nullptr,
                programs != nullptr ? ProgramOfKind(programs[2], true) : nullptr);
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        GpuProgramD3D9* program = programs != nullptr ? dynamic_cast<GpuProgramD3D9*>(programs[stage]) : nullptr;
        m_Programs[stage] = program;
        m_Layouts[stage] = program != nullptr && layouts != nullptr ? layouts[stage] : nullptr;
        if (program == nullptr || m_Layouts[stage] == nullptr)
            continue;
        const dynamic_array<uint8_t>* stream = values != nullptr ? values[stage] : nullptr;
        if (stream != nullptr)
            program->ApplyGpuProgram(*this, *m_Layouts[stage], stream->data(), stream->size());
    }
    // Has to follow the loop, because it reads the layouts stored there.
    RecordBuiltinMatrices();
}

// Writes new values for the programs and layouts of the last SetShaders call without binding
// anything. A stage lacking values, a program or a layout is skipped, and a null pack does
// nothing.
void GfxDeviceD3D9::ApplyShaderParameters(const ShaderParameterPack* stageValues)
{
    for (int32_t stage = 0; stageValues != nullptr && stage < 6; ++stage)
    {
        const dynamic_array<uint8_t>* values =
            stageValues->HasStage(stage) ? &stageValues->stages[stage].values : nullptr;
        if (values != nullptr && m_Programs[stage] != nullptr && m_Layouts[stage] != nullptr)
            m_Programs[stage]->ApplyGpuProgram(*this, *m_Layouts[stage], values->data(), values->size());
    }
}

// Stages 1 and 2 map to shader slots 0 and 1; any other stage is reported as inactive.
bool GfxDeviceD3D9::IsShaderActive(int32_t stage) const
{
    return (stage == 1 || stage == 2) && m_BoundShaders[stage - 1] != nullptr;
}

void GfxDeviceD3D9::DestroyGpuProgram(GpuProgram* program)
{
    GpuProgramD3D9* own = dynamic_cast<GpuProgramD3D9*>(program);
    if (own == nullptr)
    {
        GfxDevice::DestroyGpuProgram(program);
        return;
    }
    // The next SetShaders binds again rather than trusting a shader that is gone.
    const int32_t slot = own->IsPixel() ? 1 : 0;
    // A later shader could be created at the same address and compare equal to the stale pointer.
    // Clearing the known flag forces the device call whatever the pointer is.
    if (own->GetShader() != nullptr && m_BoundShaders[slot] == own->GetShader())
        m_ShaderKnown[slot] = false;
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        if (m_Programs[stage] != own)
            continue;
        m_Programs[stage] = nullptr;
        m_Layouts[stage] = nullptr;
        // Its stage reads no built-in matrix any more.
        for (int32_t kind = 0; stage >= 1 && stage <= 2 && kind < kBuiltinPerDrawMatrixCount; ++kind)
        {
            m_Builtins[kind][stage - 1] = BuiltinMatrixRecord();
            // WriteBuiltinMatrices goes by this mask, so clearing the stage's bit stops the writes
            // for it.
            m_BuiltinStageMasks[kind] &= ~(1u << (stage - 1));
        }
    }
    ORVEX_DELETE(own, kMemGfxDevice);
}

// Rebuilds everything from the current layouts, so nothing stays from earlier programs. In each
// mask bit 0 is the vertex program and bit 1 the pixel program.
void GfxDeviceD3D9::RecordBuiltinMatrices()
{
    for (int32_t kind = 0; kind < kBuiltinPerDrawMatrixCount; ++kind)
    {
        m_BuiltinStageMasks[kind] = 0;
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            const GpuProgramParamLayout* layout = m_Layouts[slot + 1];
            BuiltinMatrixRecord& record = m_Builtins[kind][slot];
            record = BuiltinMatrixRecord();
            if (layout == nullptr)
                continue;
            const BuiltinMatrixBinding& binding = layout->builtinMatrices.matrices[kind];
            // A negative index means the program does not read this matrix.
            if (binding.index < 0)
                continue;
            record.reg = binding.index;
            // Row counts outside 1 to 4 become 4, so a write never reads past the 16 floats of a
            // matrix.
            record.count = binding.rows >= 1 && binding.rows <= 4 ? binding.rows : 4;
            m_BuiltinStageMasks[kind] |= 1u << slot;
        }
    }
}

// Uses the registers and masks left by RecordBuiltinMatrices. The world matrices are written on
// every call, the camera's only when their change bits are set.
void GfxDeviceD3D9::WriteBuiltinMatrices()
{
    const auto write = [this](int32_t kind, const Matrix4x4f& matrix)
    {
        // Leaves before the matrix is laid out when neither program reads it.
        if (m_BuiltinStageMasks[kind] == 0)
            return;
        float registers[16];
        Transposed(matrix, registers);
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            if ((m_BuiltinStageMasks[kind] & (1u << slot)) == 0)
                continue;
            const BuiltinMatrixRecord& record = m_Builtins[kind][slot];
            D3D9ConstantCache& cache = slot == 0 ? m_VertexConstants : m_PixelConstants;
            cache.Write(record.reg, registers, record.count, &m_Builtins[kind][slot]);
        }
    };
    if (m_WorldViewDirty)
        GetWorldViewMatrix();
    write(kPerDrawMatrixObjectToWorld, m_WorldMatrix);
    // The inverse is worked out only if a program reads it, which saves the cost for the other
    // draws.
    if (m_BuiltinStageMasks[kPerDrawMatrixWorldToObject] != 0)
    {
        Matrix4x4f inverse;
        InvertMatrix3x4(m_WorldMatrix, inverse);
        write(kPerDrawMatrixWorldToObject, inverse);
    }
    // The camera's matrices go only after a change: bit 0 the view, bit 1
    // the projection; the view-projection after either.
    static const struct
    {
        int32_t kind;
        uint32_t changeBits;
        int32_t value;
    } kCameraMatrices[] = {
        {kPerDrawMatrixView, 1u, kBuiltinMatrixView},
        {kPerDrawMatrixInverseView, 1u, kBuiltinMatrixInverseView},
        {kPerDrawMatrixProjection, 2u, kBuiltinMatrixProjection},
        {kPerDrawMatrixViewProjection, ~0u, kBuiltinMatrixViewProjection},
    };
    const uint32_t changed = GetMatrixDirtyBits();
    if (changed == 0)
        return;
    for (const auto& entry : kCameraMatrices)
    {
        // With changed equal to 2, the projection and the view-projection are written and both
        // view matrices are skipped.
        if ((changed & entry.changeBits) != 0)
            write(entry.kind, m_BuiltinValues.matrices[entry.value]);
    }
    ClearMatrixDirtyBits();
}
