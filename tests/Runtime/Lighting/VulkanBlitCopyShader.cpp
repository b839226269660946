#include "tests/Runtime/Lighting/VulkanBlitCopyShader.h"

#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "tests/Support/VulkanTestShader.h"

namespace
{
// The compiler's modules (glslangValidator --vn).
#include "blitcopy.frag.h"
#include "blitcopy.vert.h"

constexpr char kShaderName[] = "Hidden/BlitCopy";
constexpr int32_t kPerDrawBinding = 0;
constexpr int32_t kMainTexBinding = 1;
constexpr int32_t kTexDim2D = 2;

VulkanTestProgram MakeProgram()
{
    VulkanTestProgram program;
    program.vertex = VulkanTestModuleOf(kBlitCopyVertexModule);
    program.fragment = VulkanTestModuleOf(kBlitCopyFragmentModule);
    program.channels = {{kVertexChannelPosition, kVulkanTestInputLocation0},
                        {kVertexChannelTexCoord0, kVulkanTestInputLocation0 + 1}};
    BakedEntryGroup perDraw;
    perDraw.name = "OrvexPerDraw";
    perDraw.size = 128;
    perDraw.parameters.push_back({"orvex_ObjectToWorld", 0, 4, 4, 1, 0, 0});
    perDraw.parameters.push_back({"orvex_MatrixVP", 0, 4, 4, 1, 0, 64});
    program.groups.push_back(perDraw);
    program.bindings.push_back(
        {"OrvexPerDraw", kVulkanTestBindingConstantBuffer, int32_t(kPerDrawBinding | kVulkanTestVertexStage), 0});
    // The sampler index 0 in the high bits of `extra`, the dimension below.
    program.bindings.push_back(
        {"_MainTex", kVulkanTestBindingTexture, int32_t(kMainTexBinding | kVulkanTestFragmentStage), kTexDim2D});
    return program;
}

void MakeParsedForm(SerializedShader& form, const VulkanTestProgram& program)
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
    AddVulkanTestSubPrograms(pass, program);
}
} // namespace

Shader* InstallVulkanBlitCopyShader()
{
    const VulkanTestProgram program = MakeProgram();
    SerializedShader form;
    MakeParsedForm(form, program);
    return InstallVulkanTestShader(form, program);
}
