#pragma once

// GpuProgramD3D11: one Direct3D 11 shader object of one stage (1 vertex,
// 2 pixel, 3 geometry, 4 hull, 5 domain) made from a program blob of the
// shader data (D3D11ProgramBlob.h). A blob that cannot be decoded, or a
// shader the device refuses, leaves the program failed (IsSupported false)
// with no shader object; the program is returned all the same. A vertex
// program also holds its interned input signature (null without one), which
// the input layouts are made against.
//
// Applying a program (ApplyGpuProgram) writes the packed values of its
// parameter layout (GpuProgramParamLayout.h, "Packed shader parameters")
// into the device's shared constant buffers and records where each buffer
// binds in the program's stage. Offsets, sizes and positions come from
// shader data: writes are clamped to the buffers, a stream that names a
// parameter the layout lacks or ends inside a value stops the writing, and
// either is logged once per program.
//
// The factories are installed for the Direct3D 11 program classes by the
// back end's install function; they build on the current Direct3D 11
// device object.
//
// Threading: the thread that owns the device.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"

class GfxDeviceD3D11;
class GpuProgramParamLayout;
struct ConstantBufferD3D11;

class GpuProgramD3D11 : public GpuProgram
{
public:
    GpuProgramD3D11(int32_t stage, int32_t type, size_t blobSize) : m_Stage(stage), m_Type(type), m_BlobSize(blobSize)
    {
    }
    ~GpuProgramD3D11() override;

    int32_t GetStage() const { return m_Stage; }
    int32_t GetType() const { return m_Type; }
    size_t GetBlobSize() const { return m_BlobSize; }
    // 1, 4 or 7; 8 for an undecodable blob.
    int32_t GetLevel() const { return m_Level; }
    d3d11::Unknown* GetShader() const { return m_Shader; }
    const std::vector<uint8_t>* GetInputSignature() const { return m_InputSignature; }

    // The creation steps; false leaves the program failed.
    bool Create(const uint8_t* blob, size_t size);

    // Unbinds every buffer of the device from this stage, binds those the
    // layout declares (found by name and size) at their slots, writes their
    // values from `values` (`size` bytes; null: none), hands the textures to
    // the device and appends the buffers (null for one the device lacks) to
    // `inUse` when given. A vertex program first makes its input signature
    // the device's current one.
    void ApplyGpuProgram(GfxDeviceD3D11& device, const GpuProgramParamLayout& layout, const uint8_t* values,
                         size_t size, std::vector<ConstantBufferD3D11*>* inUse);

private:
    int32_t m_Stage;
    int32_t m_Type;
    size_t m_BlobSize;
    int32_t m_Level = 0;
    d3d11::Unknown* m_Shader = nullptr;
    const std::vector<uint8_t>* m_InputSignature = nullptr;
    bool m_ReportedBadValues = false;
};

// What writing a packed value stream did: where its texture list starts
// (null when the stream ended before it or the list is cut short), whether
// the stream was damaged (a parameter the layout lacks, a value cut short)
// and whether a write was clamped to its buffer.
struct ParameterWriteD3D11
{
    const uint8_t* textures = nullptr;
    bool damaged = false;
    bool clamped = false;
};
// The value lists of a packed stream for `layout` written into `buffers`
// (one per constant buffer of the layout; null, or a null entry, passes its
// values over); the loose values are passed over. Device-free.
ParameterWriteD3D11 WriteParameterValuesD3D11(const GpuProgramParamLayout& layout, const uint8_t* values, size_t size,
                                              ConstantBufferD3D11* const* buffers);

void InstallD3D11GpuProgramFactories();
void UninstallD3D11GpuProgramFactories();
