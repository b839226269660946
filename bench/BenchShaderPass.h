#pragma once

// The pass the shader benchmarks apply: a vertex and a fragment program that
// each read 64 vector properties ("_BenchValue0".."_BenchValue63"), whose
// values are set into `material`.

#include <string>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBuild.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

inline ShaderPass* MakeBenchPass(ShaderPropertySheet& material)
{
    SerializedPass serialized;
    serialized.m_ProgramMask = 0x6u;
    for (int stage = 1; stage <= 2; ++stage)
    {
        SerializedSubProgram& record = serialized.m_Programs[stage].m_SubPrograms.emplace_back();
        record.m_ShaderHardwareTier = 3;
        record.m_GpuProgramType = stage == 1 ? 15 : 16;
        for (int i = 0; i < 64; ++i)
        {
            const std::string name = "_BenchValue" + std::to_string(i);
            record.AddVectorParam(name.c_str(), i * 16, 0, 0, 4);
            material.SetVector(GetPropertyNameId(name.c_str()), Vector4f(float(i), 1.0f, 2.0f, 3.0f));
        }
    }
    return CreateRuntimePass(serialized, nullptr);
}
