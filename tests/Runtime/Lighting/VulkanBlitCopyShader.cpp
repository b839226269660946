#include "tests/Runtime/Lighting/VulkanBlitCopyShader.h"

#include <cstdio>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "tools/shaders/ShaderBaker.h"
#include "tools/smolv/SmolvEncoder.h"

namespace
{
// The compiler's modules (glslangValidator --vn).
#include "blitcopy.frag.h"
#include "blitcopy.vert.h"

constexpr char kShaderName[] = "Hidden/BlitCopy";
// Binding words: the binding, the set in bits 16.., the using stages from
// bit 26 (vertex) and 27 (fragment).
constexpr uint32_t kVertexStage = 1u << 26;
constexpr uint32_t kFragmentStage = 1u << 27;
constexpr int32_t kPerDrawBinding = 0;
constexpr int32_t kMainTexBinding = 1;
// Program inputs 12.. are vertex input locations 0..
constexpr int32_t kInputLocation0 = 12;
constexpr int32_t kTexDim2D = 2;
constexpr int32_t kBindingTexture = 0;
constexpr int32_t kBindingConstantBuffer = 1;

template<size_t N>
bool Encode(const uint32_t (&words)[N], std::vector<uint8_t>& out)
{
    return SmolvEncode(words, N, out);
}

// Entry 0 the vertex sub-program carrying the whole program and the layout
// of both stages, entry 1 the fragment sub-program (empty).
std::vector<uint8_t> MakeProgramBlob()
{
    std::vector<uint8_t> stages[5];
    if (!Encode(kBlitCopyVertexModule, stages[0]) || !Encode(kBlitCopyFragmentModule, stages[1]))
        return {};
    const std::vector<uint8_t> program = BuildVulkanProgramBlob(0, stages);

    BakedEntry vertex;
    vertex.programType = kGpuProgramTypeVulkan;
    vertex.code.assign(program.begin(), program.end());
    vertex.sourceMap = (1 << kVertexChannelPosition) | (1 << kVertexChannelTexCoord0);
    vertex.channels = {{kVertexChannelPosition, kInputLocation0}, {kVertexChannelTexCoord0, kInputLocation0 + 1}};
    vertex.groups.push_back(BakedEntryGroup()); // no loose values
    BakedEntryGroup perDraw;
    perDraw.name = "OrvexPerDraw";
    perDraw.size = 128;
    perDraw.parameters.push_back({"orvex_ObjectToWorld", 0, 4, 4, 1, 0, 0});
    perDraw.parameters.push_back({"orvex_MatrixVP", 0, 4, 4, 1, 0, 64});
    vertex.groups.push_back(perDraw);
    vertex.bindings.push_back({"OrvexPerDraw", kBindingConstantBuffer, int32_t(kPerDrawBinding | kVertexStage), 0});
    // The sampler index 0 in the high bits of `extra`, the dimension below.
    vertex.bindings.push_back({"_MainTex", kBindingTexture, int32_t(kMainTexBinding | kFragmentStage), kTexDim2D});

    BakedEntry fragment;
    fragment.programType = kGpuProgramTypeVulkan;
    return WriteProgramBlob({WriteBinaryEntry(vertex), WriteBinaryEntry(fragment)});
}

void MakeParsedForm(SerializedShader& form)
{
    form.m_Name = kShaderName;
    SerializedProperty& mainTex = form.m_PropInfo.m_Props.emplace_back();
    mainTex.m_Name = "_MainTex";
    mainTex.m_Description = "Texture";
    mainTex.m_Type = kSerializedPropertyTexture;
    mainTex.m_DefTexture.m_DefaultName = "white";
    mainTex.m_DefTexture.m_TexDim = kTexDim2D;

    SerializedPass& pass = form.m_SubShaders.emplace_back().m_Passes.emplace_back();
    pass.m_Type = kPassTypeNormal;
    pass.m_State.m_Name = "copy";
    pass.m_State.culling.val = 0.0f;
    pass.m_State.zTest.val = 8.0f;
    pass.m_State.zWrite.val = 0.0f;
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        SerializedSubProgram& record = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        record.m_BlobIndex = uint32_t(stage - 1);
        record.m_GpuProgramType = kGpuProgramTypeVulkan;
        if (stage == 1)
        {
            record.m_Channels.Bind(kVertexChannelPosition, kInputLocation0);
            record.m_Channels.Bind(kVertexChannelTexCoord0, kInputLocation0 + 1);
        }
    }
}

ScriptMapper* GetOrMakeScriptMapper()
{
    if (ScriptMapper* mapper = GetScriptMapper())
        return mapper;
    ScriptMapper* mapper = static_cast<ScriptMapper*>(
        Object::Produce(&ScriptMapper::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (mapper != nullptr)
        SetManagerInContext(kScriptMapperSlot, mapper);
    return mapper;
}
} // namespace

Shader* InstallVulkanBlitCopyShader()
{
    const std::vector<uint8_t> blob = MakeProgramBlob();
    if (blob.empty())
    {
        std::fprintf(stderr, "error: the copy shader's modules do not encode\n");
        return nullptr;
    }
    SerializedShader form;
    MakeParsedForm(form);
    const std::vector<uint8_t> bytes = WriteShaderObject(kShaderName, form, {{kShaderCompPlatformVulkan, blob}}, true);
    Shader* shader =
        static_cast<Shader*>(Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ScriptMapper* mapper = GetOrMakeScriptMapper();
    if (shader == nullptr || mapper == nullptr)
    {
        std::fprintf(stderr, "error: no shader or script mapper could be made\n");
        return nullptr;
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    for (uint8_t byte : bytes)
        buffer.push_back(byte);
    ReadObjectFromMemory(*shader, buffer, 0);
    shader->AwakeAfterLoadOnLoadingThread();
    shader->AwakeAfterLoad(0);
    if (!shader->IsSupported())
    {
        std::fprintf(stderr, "error: the copy shader is not supported on this device\n");
        return nullptr;
    }
    mapper->GetShaders().Add(PPtr<Shader>(shader), CoreString(kShaderName));
    return shader;
}
