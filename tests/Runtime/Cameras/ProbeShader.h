#pragma once

// The shader the camera probes draw with: one pass with a vertex and a
// fragment program of the null renderer (which the recording device's null
// renderer accepts) and one texture property, built.

#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"

inline Shader* MakeNullRendererProbeShader(const char* name, const char* textureProperty)
{
    Shader* shader =
        static_cast<Shader*>(Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    shader->SetName(name);
    SerializedShader& form = *shader->GetParsedForm();
    form.m_Name = name;
    SerializedPass& pass = form.m_SubShaders.emplace_back().m_Passes.emplace_back();
    pass.m_Type = kPassTypeNormal;
    pass.m_ProgramMask = 0x6u;
    for (int32_t stage = 1; stage <= 2; ++stage)
    {
        SerializedSubProgram& program = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        program.m_ShaderHardwareTier = 3;
        program.m_GpuProgramType = 14 + stage;
        program.m_ProgramCode.push_back('p');
    }
    SerializedProperty& texture = form.m_PropInfo.m_Props.emplace_back();
    texture.m_Name = textureProperty;
    texture.m_Type = kSerializedPropertyTexture;
    shader->AwakeAfterLoadOnLoadingThread();
    shader->AwakeAfterLoad(0);
    return shader;
}
