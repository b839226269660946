/*
 * Builds a shader object out of two compiled stage modules and a hand-filled serialized form.
 * Callers describe the program's layout, add properties and a pass to the form, give the pass its
 * sub-program records, and install last, since installing writes out the form as it then stands.
 * The layout lives in two places that have to agree: the blob's entries and the pass's records,
 * which point at those entries by index. Installing goes through bytes and the load calls rather
 * than filling the Shader directly.
 */
#include "tests/Support/VulkanTestShader.h"

#include <cstdio>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "tools/smolv/SmolvEncoder.h"

namespace
{
// Entry 0 the vertex sub-program carrying the whole program and the layout
// of both stages, entry 1 the fragment sub-program (empty).
std::vector<uint8_t> MakeProgramBlob(const VulkanTestProgram& program)
{
    // Slot 0 takes the vertex module and slot 1 the fragment module; the other three stay empty.
    std::vector<uint8_t> stages[5];
    if (!SmolvEncode(program.vertex.words, program.vertex.count, stages[0]) ||
        !SmolvEncode(program.fragment.words, program.fragment.count, stages[1]))
        return {};
    const std::vector<uint8_t> code = BuildVulkanProgramBlob(0, stages);

    BakedEntry vertex;
    vertex.programType = kGpuProgramTypeVulkan;
    vertex.code.assign(code.begin(), code.end());
    // One bit for each channel that is bound: channels 0 and 3 give 1 | 8 = 9.
    for (const auto& [channel, input] : program.channels)
        vertex.sourceMap |= 1 << channel;
    vertex.channels = program.channels;
    vertex.groups.push_back(BakedEntryGroup()); // no loose values
    vertex.groups.insert(vertex.groups.end(), program.groups.begin(), program.groups.end());
    vertex.bindings = program.bindings;

    BakedEntry fragment;
    fragment.programType = kGpuProgramTypeVulkan;
    // The order here fixes the entry numbers that AddVulkanTestSubPrograms stores as m_BlobIndex.
    return WriteProgramBlob({WriteBinaryEntry(vertex), WriteBinaryEntry(fragment)});
}

ScriptMapper* GetOrMakeScriptMapper()
{
    if (ScriptMapper* mapper = GetScriptMapper())
        return mapper;
    ScriptMapper* mapper = static_cast<ScriptMapper*>(
        Object::Produce(&ScriptMapper::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Put in its slot so that later look-ups of the manager find this mapper instead of making
    // another.
    if (mapper != nullptr)
        SetManagerInContext(kScriptMapperSlot, mapper);
    return mapper;
}
} // namespace

VulkanTestProgram MakeVulkanTestProgram(const VulkanTestModule& vertex, const VulkanTestModule& fragment,
                                        std::vector<std::pair<int32_t, int32_t>> channels)
{
    VulkanTestProgram program;
    program.vertex = vertex;
    program.fragment = fragment;
    program.channels = std::move(channels);
    BakedEntryGroup perDraw;
    perDraw.name = "OrvexPerDraw";
    // Two 4 x 4 float matrices of 64 bytes each; the last number of each parameter is its byte
    // offset, 0 and 64.
    perDraw.size = 128;
    perDraw.parameters.push_back({"orvex_ObjectToWorld", 0, 4, 4, 1, 0, 0});
    perDraw.parameters.push_back({"orvex_MatrixVP", 0, 4, 4, 1, 0, 64});
    program.groups.push_back(perDraw);
    program.bindings.push_back({"OrvexPerDraw", kVulkanTestBindingConstantBuffer,
                                int32_t(kVulkanTestPerDrawBinding | kVulkanTestVertexStage), 0});
    return program;
}

void AddVulkanTestVectorGroup(VulkanTestProgram& program, const char* name, std::initializer_list<const char*> vectors,
                              int32_t binding, uint32_t stage)
{
    BakedEntryGroup group;
    group.name = name;
    // Three vectors make a 48 byte group with offsets 0, 16 and 32.
    group.size = int32_t(vectors.size() * 16);
    int32_t offset = 0;
    for (const char* vector : vectors)
    {
        group.parameters.push_back({vector, 0, 1, 4, 0, 0, offset});
        offset += 16;
    }
    program.groups.push_back(group);
    // The stage bit is or-ed over the binding number: binding 1 for the fragment stage becomes
    // 0x08000001. The set bits stay 0 as long as the binding is below 65536.
    program.bindings.push_back({name, kVulkanTestBindingConstantBuffer, int32_t(uint32_t(binding) | stage), 0});
}

void AddVulkanTestColorProperty(SerializedShader& form, const char* name)
{
    SerializedProperty& color = form.m_PropInfo.m_Props.emplace_back();
    color.m_Name = name;
    color.m_Description = "Color";
    color.m_Type = kSerializedPropertyColor;
    for (float& channel : color.m_DefValue)
        channel = 1.0f;
}

void AddVulkanTestTextureProperty(SerializedShader& form, const char* name)
{
    constexpr int32_t kTexDim2D = 2;
    SerializedProperty& texture = form.m_PropInfo.m_Props.emplace_back();
    texture.m_Name = name;
    texture.m_Description = "Texture";
    texture.m_Type = kSerializedPropertyTexture;
    texture.m_DefTexture.m_DefaultName = "white";
    texture.m_DefTexture.m_TexDim = kTexDim2D;
}

SerializedPass& AddVulkanTestPass(SerializedShader& form, const char* name, const char* lightMode, float culling,
                                  float zTest, bool zWrite)
{
    if (form.m_SubShaders.empty())
        form.m_SubShaders.emplace_back();
    SerializedPass& pass = form.m_SubShaders[0].m_Passes.emplace_back();
    pass.m_Type = kPassTypeNormal;
    pass.m_State.m_Name = name;
    if (lightMode != nullptr)
        pass.m_State.m_Tags.Set("LightMode", lightMode);
    pass.m_State.culling.val = culling;
    pass.m_State.zTest.val = zTest;
    pass.m_State.zWrite.val = zWrite ? 1.0f : 0.0f;
    return pass;
}

void AddVulkanTestSubPrograms(SerializedPass& pass, const VulkanTestProgram& program)
{
    // Bits 1 and 2, together 6, match the two m_Programs slots filled below: 1 for the vertex
    // stage, 2 for the fragment stage. Their blob entries count from 0, hence stage - 1.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        SerializedSubProgram& record = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        record.m_BlobIndex = uint32_t(stage - 1);
        record.m_GpuProgramType = kGpuProgramTypeVulkan;
        // Channels describe vertex input, so the fragment record gets none.
        if (stage == 1)
            for (const auto& [channel, input] : program.channels)
                record.m_Channels.Bind(channel, input);
    }
}

Shader* InstallVulkanTestShader(SerializedShader& form, const VulkanTestProgram& program)
{
    const char* name = form.m_Name.c_str();
    const std::vector<uint8_t> blob = MakeProgramBlob(program);
    if (blob.empty())
    {
        std::fprintf(stderr, "error: the modules of shader '%s' do not encode\n", name);
        return nullptr;
    }
    const std::vector<uint8_t> bytes = WriteShaderObject(name, form, {{kShaderCompPlatformVulkan, blob}}, true);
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
    // The same steps as a load, in their order: the fields are read, then the loading-thread part
    // runs, then the final awake. Support is asked about after these.
    ReadObjectFromMemory(*shader, buffer, 0);
    shader->AwakeAfterLoadOnLoadingThread();
    shader->AwakeAfterLoad(0);
    if (!shader->IsSupported())
    {
        std::fprintf(stderr, "error: shader '%s' is not supported on this device\n", name);
        return nullptr;
    }
    // Added last, so a shader that failed any step above cannot be found by name.
    mapper->GetShaders().Add(PPtr<Shader>(shader), CoreString(name));
    return shader;
}
