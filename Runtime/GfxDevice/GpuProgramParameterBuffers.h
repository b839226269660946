#pragma once

// The parameter values of a program set (one program per stage) packed
// into one byte buffer, stage after stage, for devices that hand the
// values on as a whole (a command list, a recording client): each stage's
// values start where the buffer ended before its program wrote them.
//
// Threading: the thread that builds the draw; the buffer and the outputs
// are its own.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"

class GpuProgram;
class GpuProgramParamLayout;
class ShaderPropertySource;

// One stage of a program set: its program (null: the stage takes no part)
// and the layout the program reads its values with (null: it writes none).
struct GpuProgramStage
{
    GpuProgram* program = nullptr;
    const GpuProgramParamLayout* layout = nullptr;
};

// Per stage: the program, its layout and where its values start in the
// buffer; all null for a stage without a program. The value pointers stay
// valid until the buffer changes.
struct GpuProgramParameterBuffers
{
    GpuProgram* programs[kShaderParameterStageCount] = {};
    const GpuProgramParamLayout* layouts[kShaderParameterStageCount] = {};
    const uint8_t* values[kShaderParameterStageCount] = {};
};

// Appends, stage by stage, the values each stage's program writes from
// `values` (GpuProgram::WriteParameterValues) to `buffer`, then fills `out`.
void BuildGpuProgramParameterBuffers(dynamic_array<uint8_t>& buffer,
                                     const GpuProgramStage (&stages)[kShaderParameterStageCount],
                                     const ShaderPropertySource& values, GpuProgramParameterBuffers& out);
