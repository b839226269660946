/*
 * Builds the copy shader in two halves from one program description: MakeProgram pairs the
 * compiled modules with their vertex inputs and texture binding, and MakeParsedForm describes the
 * property and pass around that program. The install function hands both to the shared test
 * support, which makes the shader.
 */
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
// Shares one integer with the fragment stage flag in MakeProgram, so it must not overlap that
// flag's bits.
constexpr int32_t kMainTexBinding = 1;
constexpr int32_t kTexDim2D = 2;

VulkanTestProgram MakeProgram()
{
    VulkanTestProgram program =
        MakeVulkanTestProgram(VulkanTestModuleOf(kBlitCopyVertexModule), VulkanTestModuleOf(kBlitCopyFragmentModule),
                              {{kVertexChannelPosition, kVulkanTestInputLocation0},
                               {kVertexChannelTexCoord0, kVulkanTestInputLocation0 + 1}});
    // The sampler index 0 in the high bits of `extra`, the dimension below.
    program.bindings.push_back(
        {"_MainTex", kVulkanTestBindingTexture, int32_t(kMainTexBinding | kVulkanTestFragmentStage), kTexDim2D});
    return program;
}

void MakeParsedForm(SerializedShader& form, const VulkanTestProgram& program)
{
    form.m_Name = kShaderName;
    // Spelled the same as the texture binding in MakeProgram; rename both together.
    AddVulkanTestTextureProperty(form, "_MainTex");
    SerializedPass& pass = AddVulkanTestPass(form, "copy", nullptr, 0.0f, 8.0f, false);
    AddVulkanTestSubPrograms(pass, program);
}
} // namespace

Shader* InstallVulkanBlitCopyShader()
{
    // One program feeds both the parsed form and the install call, so the two describe the same
    // modules and bindings.
    const VulkanTestProgram program = MakeProgram();
    SerializedShader form;
    MakeParsedForm(form, program);
    return InstallVulkanTestShader(form, program);
}
