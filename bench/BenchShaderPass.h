#pragma once

// The passes the shader benchmarks apply: a vertex and a fragment program
// (null-renderer types 15 and 16, tier 3) each reading `vectorCount` vector
// properties ("_BenchValue0".."_BenchValue63"), whose values are set into
// `material`; and a built shader of such passes, for the benchmarks that
// draw through engine materials.

#include <string>

#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBuild.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

inline void AddBenchPrograms(SerializedPass& serialized, ShaderPropertySheet* material, int vectorCount)
{
    serialized.m_ProgramMask = 0x6u;
    for (int stage = 1; stage <= 2; ++stage)
    {
        SerializedSubProgram& record = serialized.m_Programs[stage].m_SubPrograms.emplace_back();
        record.m_ShaderHardwareTier = 3;
        record.m_GpuProgramType = stage == 1 ? 15 : 16;
        for (int i = 0; i < vectorCount; ++i)
        {
            const std::string name = "_BenchValue" + std::to_string(i);
            record.AddVectorParam(name.c_str(), i * 16, 0, 0, 4);
            if (material != nullptr)
                material->SetVector(GetPropertyNameId(name.c_str()), Vector4f(float(i), 1.0f, 2.0f, 3.0f));
        }
    }
}

inline ShaderPass* MakeBenchPass(ShaderPropertySheet& material)
{
    SerializedPass serialized;
    AddBenchPrograms(serialized, &material, 64);
    return CreateRuntimePass(serialized, nullptr);
}

// A shader named `name` of one sub-shader with `passes` such passes of
// `vectorCount` properties each, built as a read leaves it.
inline Shader* MakeBenchShader(const char* name, int passes, int vectorCount)
{
    Shader* shader =
        static_cast<Shader*>(Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    shader->SetName(name);
    shader->GetParsedForm()->m_Name = name;
    shader->AwakeAfterLoadOnLoadingThread();
    SerializedSubShader& subShader = shader->GetParsedForm()->m_SubShaders.emplace_back();
    for (int i = 0; i < passes; ++i)
    {
        SerializedPass& pass = subShader.m_Passes.emplace_back();
        pass.m_Type = kPassTypeNormal;
        pass.m_State.m_Name = "Pass";
        AddBenchPrograms(pass, nullptr, vectorCount);
    }
    shader->AwakeAfterLoad(0);
    return shader;
}
