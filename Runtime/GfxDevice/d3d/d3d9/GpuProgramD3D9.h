#pragma once

// GpuProgramD3D9: a vertex or pixel program of the Direct3D 9 device, made
// from the compiled shader tokens of serialized program types 9 and 10
// (vertex; 10 is shader model 3.0) and 11 and 12 (pixel; 12 is shader model
// 3.0). A shader model 3.0 program on a device below it, or a creation the
// device refuses, leaves a program that is not supported and binds nothing.
//
// Threading: created and destroyed on the thread that owns the device.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Interfaces.h"

class GfxDeviceD3D9;
class GpuProgramParamLayout;

class GpuProgramD3D9 : public GpuProgram
{
public:
    GpuProgramD3D9(bool pixel, int32_t type, const void* code, size_t size);
    ~GpuProgramD3D9() override;

    bool IsPixel() const { return m_Pixel; }
    // 2 for shader model 3.0 programs, else 0.
    uint32_t GetShaderModelFlags() const { return m_ShaderModelFlags; }
    d3d9::Unknown* GetShader() const { return m_Shader; }

    // Writes a stage's packed values (GpuProgramParamLayout.h, "Packed
    // shader parameters") into the stage's registers: float values through
    // the device's constant cache, integer and boolean values straight to
    // the device; matrices are written a row a register. The texture list
    // that follows is bound for the pixel stage, and for the vertex stage
    // when the device fetches textures in vertex programs. A stream that
    // does not match its layout stops where it stops matching.
    void ApplyGpuProgram(GfxDeviceD3D9& device, const GpuProgramParamLayout& layout, const uint8_t* values,
                         size_t size);

private:
    bool m_Pixel;
    uint32_t m_ShaderModelFlags;
    d3d9::Unknown* m_Shader = nullptr;
    bool m_ReportedBadValues = false;
};

void InstallD3D9GpuProgramFactories();
void UninstallD3D9GpuProgramFactories();
