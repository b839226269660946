/*
 * Packs a program set's parameter values in two passes: the first lets programs append to the
 * shared buffer and notes where each began, the second turns those offsets into pointers once the
 * buffer has stopped growing.
 */
#include "Runtime/GfxDevice/GpuProgramParameterBuffers.h"

#include "Runtime/GfxDevice/GpuProgram.h"

void BuildGpuProgramParameterBuffers(dynamic_array<uint8_t>& buffer,
                                     const GpuProgramStage (&stages)[kShaderParameterStageCount],
                                     const ShaderPropertySource& values, GpuProgramParameterBuffers& out)
{
    out = GpuProgramParameterBuffers();
    // Offsets first: a later stage's values may move the buffer.
    uint32_t offsets[kShaderParameterStageCount] = {};
    for (int32_t stage = 0; stage < kShaderParameterStageCount; ++stage)
    {
        const GpuProgramStage& entry = stages[stage];
        if (entry.program == nullptr)
            continue;
        // With 16 bytes already in the buffer this stage starts at 16; if its program appends 32,
        // the next one starts at 48.
        offsets[stage] = buffer.size();
        if (entry.layout != nullptr)
            entry.program->WriteParameterValues(*entry.layout, values, buffer);
        out.programs[stage] = entry.program;
        out.layouts[stage] = entry.layout;
    }
    for (int32_t stage = 0; stage < kShaderParameterStageCount; ++stage)
        if (out.programs[stage] != nullptr)
            out.values[stage] = buffer.data() + offsets[stage];
}
