// Runtime shader objects: pass construction and references, derived
// information (light modes, queues, the active sub-shader), validation of
// passes and sub-shaders, and the state properties a pass reads.

#include <string>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "ShaderTestSupport.h"
#include "Support/LogCapture.h"

namespace
{
// Goes through the serialized map because interning starts from there: InternShaderTags turns the
// texts into the ids that passes and sub-shaders hold.
ShaderTagMap Tags(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    SerializedTagMap serialized;
    for (const auto& pair : pairs)
        serialized.Set(pair.first, pair.second);
    ShaderTagMap tags;
    InternShaderTags(serialized, tags);
    return tags;
}

// The single sub-program has all the given keywords enabled together. The caller receives a
// reference and has to release it.
ShaderProgram* OneVariantProgram(int32_t stage, std::initializer_list<int32_t> keywords = {})
{
    ShaderKeywordBits bits;
    for (int32_t keyword : keywords)
        bits.Enable(keyword);
    ShaderProgram* program = ORVEX_NEW(ShaderProgram, kMemShader, 1, stage);
    program->AddSubProgram(ORVEX_NEW(ShaderSubProgram, kMemShader, "Test", 0, nullptr, 0, nullptr, bits));
    return program;
}

// A mask with bit (stage - 1) for each stage number: stage 1 is bit value 1, stage 2 is bit value
// 2.
enum Stages : uint32_t
{
    kVertex = 1,
    kFragment = 2,
    kBoth = 3,
};

// Returns a pass with one reference. MakeSubShader hands that reference to the sub-shader; a test
// that keeps the pass to itself calls Release at its end.
ShaderPass* MakePass(const char* name, std::initializer_list<std::pair<const char*, const char*>> tags,
                     uint32_t stages = kBoth, std::initializer_list<int32_t> keywords = {})
{
    ShaderPass* pass = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal);
    pass->name = name;
    pass->tags = Tags(tags);
    // With kFragment (2), stage 1 tests 2 & 1 and is skipped, while stage 2 tests 2 & 2 and gets a
    // program. A mask of 0 gives a pass without programs.
    for (int32_t stage = 1; stage <= 2; ++stage)
        if ((stages & (1u << (stage - 1))) != 0)
        {
            ShaderProgram* program = OneVariantProgram(stage, keywords);
            pass->SetProgram(stage, program);
            // The pass holds its own reference after SetProgram, so the one from OneVariantProgram
            // is dropped here; otherwise the program would outlive the pass.
            program->Release();
        }
    return pass;
}

// AddPass takes over the reference each pass was created with, so the passes are not released
// here. The result goes either to RuntimeShader::AddSubShader, which takes it over, or to
// ORVEX_DELETE in the test.
SubShader* MakeSubShader(std::initializer_list<ShaderPass*> passes,
                         std::initializer_list<std::pair<const char*, const char*>> tags = {}, int32_t lod = 0)
{
    SubShader* subShader = ORVEX_NEW(SubShader, kMemShader);
    for (ShaderPass* pass : passes)
        subShader->AddPass(pass);
    subShader->tags = Tags(tags);
    subShader->lod = lod;
    return subShader;
}

class RuntimeShaderTest : public ShaderFixture
{
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        // Everything is switched on after the base set-up, so a test can turn off one capability
        // and know that it alone causes the refusal.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.npotRenderTextureSupport = 1;
        caps.hasIndependentTargetBlend = caps.hasSeparateAlphaBlend = caps.hasBlendSubtract = true;
        caps.hasBlendMinMax = caps.hasBlendLogicOps = caps.hasBlendAdvanced = true;
    }
    void TearDown() override
    {
        // Both settings are global and outlive the shader of a test. A maximum left at 250, for
        // example, would rule out the sub-shader of LOD 300 in a later test.
        SetGlobalMaximumShaderLOD(2147483647);
        SetGlobalRenderPipeline("");
        ShaderFixture::TearDown();
    }

    // As a member it exists before SetUp runs and until after TearDown, so the base fixture's work
    // at both ends has this device too.
    shadertest::ScopedRendererDevice m_Device{kGfxRendererNull, 0};
};
} // namespace

TEST_F(RuntimeShaderTest, ANewPassStartsWithTheConstructionValues)
{
    ShaderPass* pass = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeGrab);
    EXPECT_EQ(pass->type, kPassTypeGrab);
    EXPECT_EQ(pass->GetRefCount(), 1);
    EXPECT_EQ(pass->grabTextureName, -1);
    EXPECT_EQ(pass->lightMode, 0);
    EXPECT_EQ(pass->gpuProgramID, -1);
    EXPECT_EQ(pass->state.stencilReadMask.val, 255.0f);
    EXPECT_EQ(pass->state.stencilWriteMask.val, 255.0f);
    // The three stencil blocks have to start alike: comparison 8, operation 0 and no property name
    // that could replace the value.
    for (const ShaderStencilOpValues* op :
         {&pass->state.stencilBoth, &pass->state.stencilFront, &pass->state.stencilBack})
    {
        EXPECT_EQ(op->comp.val, 8.0f);
        EXPECT_EQ(op->pass.val, 0.0f);
        EXPECT_FALSE(op->comp.name.IsValid());
    }
    for (const auto& target : pass->state.blend)
        for (const SerializedShaderFloatValue& value : target)
            EXPECT_TRUE(value.val == 0.0f && !value.name.IsValid());

    // A fallback copy shares the pass; the pass lives until the last release.
    SubShader* original = MakeSubShader({pass}, {{"Queue", "Geometry"}}, 150);
    SubShader* copy = ORVEX_NEW(SubShader, kMemShader, *original);
    EXPECT_EQ(pass->GetRefCount(), 2);
    EXPECT_EQ(copy->GetPassCount(), 1);
    EXPECT_EQ(copy->lod, 150);
    // The "Queue" tag is only an interned text so far. ComputeInfo, which turns it into a number,
    // has not run, so the queue is still -1.
    EXPECT_EQ(copy->renderQueue, -1);
    // Takes the count from 2 to 1, so the pass survives the sub-shader it was first added to.
    // Deleting the copy then drops the last reference.
    ORVEX_DELETE(original, kMemShader);
    EXPECT_EQ(pass->GetRefCount(), 1);
    ORVEX_DELETE(copy, kMemShader);
}

TEST_F(RuntimeShaderTest, QueueTextsParseByNameAndSignedOffset)
{
    // The name is matched without regard to case and must be followed by the end, a sign or a
    // space: "Geometry-10" is 2000 - 10 and "Overlay 5" is 4000 + 5. Text after the digits is
    // ignored, so "Geometry+2abc" gives 2002, but a letter directly after the name, as in
    // "GeometryX", fails.
    const struct
    {
        const char* text;
        bool parses;
        int32_t queue;
    } cases[] = {{"Transparent", true, 3000},
                 {"transparent+1", true, 3001},
                 {"Geometry-10", true, 1990},
                 {"Overlay 5", true, 4005},
                 {"Geometry+2abc", true, 2002},
                 {"AlphaTest", true, 2450},
                 {"GeometryX", false, 7},
                 {"Geo", false, 7},
                 {"", false, 7}};
    for (const auto& c : cases)
    {
        // Starts at a value no queue here has, which shows that a failed parse leaves the caller's
        // variable untouched.
        int32_t queue = 7;
        EXPECT_EQ(ParseRenderQueue(c.text, queue), c.parses) << c.text;
        EXPECT_EQ(queue, c.queue) << c.text;
    }

    LogCapture log;
    RuntimeShader shader;
    shader.name = "Custom/Odd";
    shader.AddSubShader(MakeSubShader({MakePass("P", {})}, {{"Queue", "GeometryX"}}));
    shader.UpdateActiveSubShader(0);
    // The sub-shader keeps -1 to mark that it has no queue of its own; the shader and
    // GetSubShaderQueue both turn that into 2000.
    EXPECT_EQ(shader.GetSubShader(0)->renderQueue, -1);
    EXPECT_EQ(shader.renderQueue, 2000);
    EXPECT_EQ(shader.GetSubShaderQueue(0), 2000);
    EXPECT_EQ(log.Count("Shader Custom/Odd uses undefined Queue: 'GeometryX'"), 2)
        << "once for the sub-shader, once for the shader";
}

TEST_F(RuntimeShaderTest, LightModesAndPassFlagsComeFromTags)
{
    // A missing light mode means Always, but an unknown one means NeverExecuted, so a misspelt tag
    // stops the pass from being drawn instead of drawing it everywhere. Keys and values ignore
    // case. RequireOptions and PassFlags end up in one mask, where the two options together give
    // 3.
    const struct
    {
        std::initializer_list<std::pair<const char*, const char*>> tags;
        int32_t lightMode;
        uint32_t flags;
    } cases[] = {
        {{}, kLightModeAlways, 0},
        {{{"LightMode", "ForwardBase"}}, kLightModeForwardBase, 0},
        {{{"LIGHTMODE", "shadowcaster"}}, kLightModeShadowCaster, 0},
        {{{"LightMode", "NoSuchMode"}}, kLightModeNeverExecuted, 0},
        {{{"RequireOptions", "softvegetation"}, {"PassFlags", "OnlyDirectional"}}, kLightModeAlways, 3},
    };
    for (const auto& c : cases)
    {
        ShaderPass* pass = MakePass("P", c.tags);
        // Light mode and flags are derived only by this call; setting the tags alone leaves them
        // at their construction values.
        pass->ComputeFlags();
        EXPECT_EQ(pass->lightMode, c.lightMode);
        EXPECT_EQ(pass->passFlags, c.flags);
        pass->Release();
    }
}

TEST_F(RuntimeShaderTest, SubShaderInformationFollowsItsPasses)
{
    // Only "Always" passes: vertex-lit and forward, without lighting.
    SubShader* always = MakeSubShader({MakePass("A", {})}, {{"ForceNoShadowCasting", "TRUE"}, {"Queue", "Overlay"}});
    // Has to come before ComputeInfo, which works from the light modes that this call derives for
    // the passes.
    always->GetPass(0)->ComputeFlags();
    always->ComputeInfo("S", 0);
    // One bit for each render path: 5 is 1 + 4, so two paths are served.
    EXPECT_EQ(always->renderPathMask, 5u);
    EXPECT_FALSE(always->usesLighting);
    EXPECT_FALSE(always->castsShadows);
    EXPECT_EQ(always->renderQueue, 4000);
    ORVEX_DELETE(always, kMemShader);

    // Each pass feeds a result of its own: the base pass's flag gives forwardBaseOnlyDirectional,
    // the add pass's keyword gives forwardAddShadows, and the caster's position gives
    // shadowCasterPass.
    SubShader* lit = MakeSubShader({MakePass("Base", {{"LightMode", "ForwardBase"}, {"PassFlags", "OnlyDirectional"}}),
                                    MakePass("Add", {{"LightMode", "ForwardAdd"}}, kBoth, {kKeywordShadowsCube}),
                                    MakePass("Caster", {{"LightMode", "ShadowCaster"}})});
    for (int32_t p = 0; p < lit->GetPassCount(); ++p)
        lit->GetPass(p)->ComputeFlags();
    lit->ComputeInfo("S", 0);
    // The caster pass adds no path; the mask comes from the two forward passes alone.
    EXPECT_EQ(lit->renderPathMask, 1u << kRenderPathForward);
    EXPECT_TRUE(lit->usesLighting);
    EXPECT_TRUE(lit->hasForwardAddPass);
    EXPECT_TRUE(lit->forwardAddShadows) << "the add pass has shadow variants";
    EXPECT_TRUE(lit->forwardBaseOnlyDirectional);
    EXPECT_EQ(lit->shadowCasterPass, 2);
    EXPECT_EQ(lit->FindPassWithLightMode(kLightModeForwardAdd), 1);
    dynamic_array<ShaderPass*> found(kMemTempAlloc);
    lit->CollectPassesByName("Add", found);
    // Collects into the same array, so a match that ignored case would raise the size to 2.
    lit->CollectPassesByName("add", found);
    ASSERT_EQ(found.size(), 1u) << "names match exactly";
    // Every collected pass carries an extra reference for the collector, which must release it;
    // without that the pass would survive the deletion of its sub-shader.
    EXPECT_EQ(found[0]->GetRefCount(), 2);
    found[0]->Release();
    ORVEX_DELETE(lit, kMemShader);
}

TEST_F(RuntimeShaderTest, TheActiveSubShaderFollowsLodAndRenderPipeline)
{
    RuntimeShader shader;
    shader.AddSubShader(MakeSubShader({MakePass("High", {})}, {}, 300));
    shader.AddSubShader(
        MakeSubShader({MakePass("Low", {})}, {{"Queue", "Transparent"}, {"IgnoreProjector", "True"}}, 200));
    // Of LOD 300 and 200 only the second fits under 250, so the active index is 1, and queue and
    // projector flag come from that sub-shader.
    SetGlobalMaximumShaderLOD(250);
    shader.UpdateActiveSubShader(0);
    EXPECT_EQ(shader.activeSubShader, 1);
    EXPECT_EQ(shader.renderQueue, 3000);
    EXPECT_TRUE(shader.ignoreProjector);

    // Takes effect at once, without a call to UpdateActiveSubShader. The 400 lies above the global
    // 250 and lets the sub-shader of LOD 300 in again.
    shader.SetMaximumLOD(0, 400);
    EXPECT_EQ(shader.activeSubShader, 0) << "the shader's own maximum wins over the global one";
    shader.SetMaximumLOD(0, 100);
    EXPECT_EQ(shader.activeSubShader, 0) << "nothing eligible keeps sub-shader 0";
    // Index 0 alone does not tell whether anything was eligible. The entries at -1 do: no render
    // path has a sub-shader to draw with.
    for (int32_t path = 0; path < 6; ++path)
        EXPECT_EQ(shader.subShaderPerRenderPath[path], -1);

    RuntimeShader pipelined;
    pipelined.AddSubShader(
        MakeSubShader({MakePass("P", {})}, {{"RenderPipeline", "Custom"}, {"DisableBatching", "LodFading"}}));
    pipelined.AddSubShader(MakeSubShader({MakePass("P", {})}));
    pipelined.UpdateActiveSubShader(0);
    EXPECT_EQ(pipelined.activeSubShader, 1) << "a tagged sub-shader is never eligible while the text is empty";
    // Changing the global text is followed by an explicit update, since the shader's active index
    // is a stored result.
    SetGlobalRenderPipeline("Custom");
    pipelined.UpdateActiveSubShader(0);
    EXPECT_EQ(pipelined.activeSubShader, 0);
    // The value belongs to the newly active sub-shader; "LodFading" is stored as 2, so this is
    // more than an on and off flag.
    EXPECT_EQ(pipelined.disableBatching, 2);
}

TEST_F(RuntimeShaderTest, EachRenderPathTakesTheFirstServingSubShaderUnlessAnEarlierPathHasAnEarlierOne)
{
    RuntimeShader shader;
    shader.AddSubShader(MakeSubShader({MakePass("F", {{"LightMode", "ForwardBase"}})}));
    shader.AddSubShader(
        MakeSubShader({MakePass("V", {{"LightMode", "Vertex"}}), MakePass("VLM", {{"LightMode", "VertexLM"}}),
                       MakePass("D", {{"LightMode", "Deferred"}})}));
    // The render paths are worked out from light modes, so every pass needs its flags before the
    // update.
    for (int32_t s = 0; s < shader.GetSubShaderCount(); ++s)
        for (int32_t p = 0; p < shader.GetSubShader(s)->GetPassCount(); ++p)
            shader.GetSubShader(s)->GetPass(p)->ComputeFlags();
    shader.UpdateActiveSubShader(0);
    EXPECT_EQ(shader.subShaderPerRenderPath[kRenderPathVertexLit], 1);
    EXPECT_EQ(shader.subShaderPerRenderPath[kRenderPathLightmappedVertexLit], 1) << "never cleared by the rule";
    EXPECT_EQ(shader.subShaderPerRenderPath[kRenderPathForward], 0);
    // Sub-shader 1 does have a deferred pass, but forward, an earlier path, already found
    // sub-shader 0, so deferred is cleared. Vertex-lit comes before forward and keeps its 1.
    EXPECT_EQ(shader.subShaderPerRenderPath[kRenderPathDeferred], -1);
    EXPECT_TRUE(shader.usesLighting);
}

TEST_F(RuntimeShaderTest, UnsupportedPassesTakeTheirLightModeAndRenderPathWithThem)
{
    // The warnings go to standard output, so capturing has to begin before the removal and end
    // before the text can be searched.
    testing::internal::CaptureStdout();
    RuntimeShader shader;
    shader.name = "Lit";
    // Three cases. In the first sub-shader the failing ForwardBase pass takes the forward path
    // with it, so the intact "Add" goes too and nothing is left. In the second the failing pass
    // has no light mode, which drops the sub-shader directly. In the third the failing Meta pass
    // goes alone, leaving "Base" and "Caster".
    shader.AddSubShader(MakeSubShader(
        {MakePass("Base", {{"LightMode", "ForwardBase"}}, kVertex), MakePass("Add", {{"LightMode", "ForwardAdd"}})}));
    shader.AddSubShader(MakeSubShader({MakePass("Plain", {}, 0)}));
    shader.AddSubShader(MakeSubShader({MakePass("Base", {{"LightMode", "ForwardBase"}}),
                                       MakePass("Meta", {{"LightMode", "Meta"}}, kFragment),
                                       MakePass("Caster", {{"LightMode", "ShadowCaster"}})}));
    // Set by hand to the position before the removal. Once "Meta" at 1 is gone the caster moves
    // from 2 to 1, and the old index would point past the end.
    shader.GetSubShader(2)->shadowCasterPass = 2;
    shader.RemoveUnsupportedSubShaders();
    const std::string printed = testing::internal::GetCapturedStdout();

    ASSERT_EQ(shader.GetSubShaderCount(), 1);
    // Removed sub-shaders are set aside and still counted until PurgeUnsupportedSubShaders lets
    // them go.
    EXPECT_EQ(shader.GetRemovedSubShaderCount(), 2u);
    SubShader& kept = *shader.GetSubShader(0);
    EXPECT_EQ(kept.GetPassCount(), 2);
    EXPECT_EQ(kept.GetPass(1)->name, "Caster");
    EXPECT_EQ(kept.shadowCasterPass, 1) << "found again after the removal";
    EXPECT_NE(printed.find("WARNING: Shader Unsupported: 'Lit' - Pass 'Base' has no fragment shader\n"),
              std::string::npos);
    EXPECT_NE(printed.find("WARNING: Shader Unsupported: 'Lit' - All passes removed\n"), std::string::npos);
    EXPECT_NE(printed.find("Pass 'Plain' has no vertex shader"), std::string::npos);
    EXPECT_NE(printed.find("Pass 'Meta' has no vertex shader"), std::string::npos);
    // The first and the last occurrence being the same means the message was printed exactly once.
    EXPECT_EQ(printed.find("All passes removed"), printed.rfind("All passes removed"))
        << "a pass without light mode drops its sub-shader without the message";
    shader.PurgeUnsupportedSubShaders();
    EXPECT_EQ(shader.GetRemovedSubShaderCount(), 0u);
}

TEST_F(RuntimeShaderTest, GrabAndUsePassesAndBlendStatesAreCheckedAgainstTheDevice)
{
    ShaderPass* grab = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeGrab);
    EXPECT_TRUE(grab->IsSupported("S"));
    // A grab pass needs no programs but depends on this capability, so clearing it turns the same
    // pass from supported to refused.
    GetGraphicsCaps().npotRenderTextureSupport = 0;
    EXPECT_FALSE(grab->IsSupported("S"));
    grab->Release();
    ShaderPass* use = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeUse);
    EXPECT_FALSE(use->IsSupported("S"));
    use->Release();

    ShaderPass* pass = MakePass("P", {});
    auto& target = pass->state.blend[0];
    target[kBlendValueSrc].val = 5;
    target[kBlendValueSrcAlpha].val = 5;
    EXPECT_TRUE(pass->IsRenderStateSupported());
    // Colour source 5 against alpha source 1 needs separate alpha blending; with equal factors the
    // capability does not matter.
    target[kBlendValueSrcAlpha].val = 1;
    GetGraphicsCaps().hasSeparateAlphaBlend = false;
    EXPECT_FALSE(pass->IsRenderStateSupported()) << "alpha factors differ without separate alpha blending";
    // Makes the factors equal again. Separate alpha blending stays off, so the next refusal can
    // come only from the operations, 22 for colour against 0 for alpha.
    target[kBlendValueSrcAlpha].val = 5;
    target[kBlendValueOp].val = 22;
    EXPECT_FALSE(pass->IsRenderStateSupported()) << "an advanced colour operation needs an equal alpha operation";
    target[kBlendValueOpAlpha].val = 22;
    EXPECT_TRUE(pass->IsRenderStateSupported());
    GetGraphicsCaps().hasBlendAdvanced = false;
    EXPECT_FALSE(pass->IsRenderStateSupported());
    pass->Release();
}

TEST_F(RuntimeShaderTest, StatePropertiesDecideWhetherStatesAreBuiltPerApply)
{
    // The default sheet is what makes a property declared: "_SrcBlend" is in it and "_Undeclared"
    // is not.
    ShaderPropertySheet* defaults = ORVEX_NEW(ShaderPropertySheet, kMemShader);
    defaults->SetFloat(Id("_SrcBlend"), 1.0f);
    RuntimeShader shader;
    shader.SetDefaultProperties(defaults);
    // The shader keeps its own reference to the sheet, so the one from the creation is given up
    // here.
    defaults->Release();
    ShaderPass* declared = MakePass("A", {});
    declared->state.blend[0][kBlendValueSrc].name.index = Id("_SrcBlend");
    declared->state.cull.name.index = LookupBuiltinShaderPropertyName("orvex_MatrixV");
    ShaderPass* undeclared = MakePass("B", {});
    // A single undeclared name is enough to make the whole pass evaluate its state on every apply,
    // even though its other name is declared.
    undeclared->state.stencilBack.zFail.name.index = Id("_Undeclared");
    // Assigned after the stencil name yet expected first in the list, which shows that the order
    // follows the state fields and not the assignments.
    undeclared->state.depthTest.name.index = Id("_SrcBlend");
    shader.AddSubShader(MakeSubShader({declared, undeclared}));
    // Needs the passes in place and comes before ComputeStateKey, which reads the list of names
    // collected here.
    shader.CollectStateProperties();

    EXPECT_FALSE(declared->evaluateStatePerApply);
    ASSERT_EQ(declared->statePropertyNames.size(), 1u) << "a built-in name adds nothing";
    EXPECT_TRUE(undeclared->evaluateStatePerApply);
    ASSERT_EQ(undeclared->statePropertyNames.size(), 2u);
    EXPECT_EQ(undeclared->statePropertyNames[0], Id("_SrcBlend")) << "depth test comes before the stencil";
    // The shader's list joins those of its passes without duplicates: one name and two names, with
    // "_SrcBlend" in both, give 2.
    ASSERT_EQ(shader.statePropertyNames.size(), 2u);
    EXPECT_EQ(shader.statePropertyNames[1], Id("_Undeclared"));

    ShaderPropertySheet material;
    material.SetFloat(Id("_SrcBlend"), 3.0f);
    // The key depends on the values of the collected names: the material's 3 replaces the default
    // 1, so the keys differ. A second sheet with the same value changes nothing.
    const uint32_t key = shader.ComputeStateKey(&material, nullptr);
    EXPECT_NE(key, shader.ComputeStateKey(nullptr, nullptr));
    EXPECT_EQ(key, shader.ComputeStateKey(&material, &material));

    RuntimeShader stateless;
    // With no state property collected the key is 0 whatever the material holds, so all materials
    // share one state.
    EXPECT_EQ(stateless.ComputeStateKey(&material, nullptr), 0u);
}

TEST_F(RuntimeShaderTest, TagsAndDependenciesAreFoundByKey)
{
    RuntimeShader shader;
    shader.AddSubShader(MakeSubShader({MakePass("P", {})}, {}, 500));
    shader.AddSubShader(MakeSubShader({MakePass("P", {})}, {{"RenderType", "Opaque"}}));
    shader.UpdateActiveSubShader(0);
    const int32_t renderType = ShaderTag::GetKnownTag(kTagRenderType);
    // With true only the active sub-shader is asked. That is the first one, which lacks the tag,
    // so the answer is 0. With false the search goes on to the second.
    EXPECT_EQ(shader.GetTag(renderType, true), 0);
    // Interning ignores case, so "opaque" has the same id as the tag's "Opaque". Dependency names
    // below are plain strings and must match exactly.
    EXPECT_EQ(shader.GetTag(renderType, false), ShaderTag::Intern("opaque"));

    shader.dependencies.emplace_back();
    shader.dependencies[0].from = "BaseMapShader";
    shader.dependencies[0].to = "Hidden/Base";
    ASSERT_NE(shader.FindDependency("BaseMapShader"), nullptr);
    EXPECT_EQ(*shader.FindDependency("BaseMapShader"), "Hidden/Base");
    EXPECT_EQ(shader.FindDependency("basemapshader"), nullptr);
}
