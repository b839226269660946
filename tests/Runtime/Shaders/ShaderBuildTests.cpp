// The build of a shader's runtime form from a parsed form made in memory, on
// the null device: what is usable, the fallback and its cycle, use passes,
// the pass state rules, dependencies, default values and the shared default
// with its ownership.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBuild.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/UnsupportedShaders.h"
#include "ShaderTestSupport.h"
#include "tools/shaders/ShaderBaker.h"

namespace
{
using shadertest::AddPass;

// Every shader a test makes goes into m_Shaders, and that one list serves both the lookup by name
// and the clean-up. The order in a test is fixed: MakeShader, then fill the parsed form through
// Form, then Build. The lookup and the built-in hook are plain function pointers without a context
// argument, so they reach the running test through s_Test.
class ShaderBuildTest : public ShaderFixture
{
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        InstallShadersWiring();
        m_Device = std::make_unique<shadertest::ScopedRendererDevice>(kGfxRendererNull, 5);
        shadertest::GiveUsualCaps();
        ResetBuiltinShaderState();
        s_Test = this;
        // From here on a build can call Lookup, which uses s_Test without a null check; s_Test
        // therefore has to be set first.
        SetShaderLookupByName(&Lookup);
        const BuiltinShaderHooks hooks = {&Builtin};
        SetBuiltinShaderHooks(&hooks);
    }
    void TearDown() override
    {
        // The hooks go before the shaders do, so no lookup by name can hand out a shader that is
        // being freed.
        SetBuiltinShaderHooks(nullptr);
        SetShaderLookupByName(nullptr);
        ClearUnsupportedShaderLists();
        // Destroyed while the device still exists and before the built-in state is reset. The
        // opposite order, reset first, is what TheSharedDefaultIsFreedOnce... tries by resetting
        // inside its body.
        for (Shader* shader : m_Shaders)
            if (shader != nullptr)
                DestroyAndFreeObject(shader);
        m_Shaders.clear();
        ResetBuiltinShaderState();
        m_Device.reset();
        s_Test = nullptr;
        ShaderFixture::TearDown();
    }

    // A shader as a read leaves it: parsed form filled, marked for its build.
    Shader* MakeShader(const char* name)
    {
        Shader* shader = static_cast<Shader*>(
            Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Both names are needed: Lookup compares the object's name, while the parsed form carries
        // one of its own.
        shader->SetName(name);
        shader->GetParsedForm()->m_Name = name;
        // Only the loading-thread half of the awake runs here. The build waits for AwakeAfterLoad,
        // so a test can still fill the parsed form after this returns.
        shader->AwakeAfterLoadOnLoadingThread();
        m_Shaders.push_back(shader);
        return shader;
    }
    // Use it only before the build. A successful build drops the parsed form, GetParsedForm then
    // returns null, and this would dereference it.
    SerializedShader& Form(Shader* shader) { return *shader->GetParsedForm(); }

    // Builds and returns what the console showed.
    static std::string Build(Shader* shader)
    {
        // The capture covers the whole build, including fallbacks built on the way, so comparing
        // the result with "" asserts that none of them printed anything. Captures of stdout cannot
        // nest, so Build must not be called while another one is open.
        testing::internal::CaptureStdout();
        shader->AwakeAfterLoad(0);
        return testing::internal::GetCapturedStdout();
    }

    // The error shader, built, answered by the built-in hook.
    Shader* UseErrorShader()
    {
        // Call this before building a shader that is meant to end on the default. Until
        // m_ErrorShader is set at the end, Builtin answers null even for the error shader's name;
        // the closing check confirms that Shader::GetDefault now finds it through the hook.
        Shader* error = MakeShader("Hidden/InternalErrorShader");
        MakeErrorShaderParsedForm(Form(error));
        Build(error);
        m_ErrorShader = error;
        EXPECT_EQ(Shader::GetDefault(), error);
        return error;
    }

    // Exact, case-sensitive match, first hit wins. A shader is returned whether or not it has been
    // built, which is how a build can come upon a fallback that still needs its own build, or one
    // whose build is under way.
    static Shader* Lookup(const char* name)
    {
        for (Shader* shader : s_Test->m_Shaders)
            if (shader != nullptr && std::string(shader->GetName()) == name)
                return shader;
        return nullptr;
    }
    // Null for any other resource name, and for the error shader too in tests that never call
    // UseErrorShader.
    static Shader* Builtin(const char* name)
    {
        return std::string(name) == kErrorShaderResourceName ? s_Test->m_ErrorShader : nullptr;
    }

    // Set in SetUp and cleared in TearDown, so it is valid only while a test of this fixture runs.
    static inline ShaderBuildTest* s_Test = nullptr;
    std::unique_ptr<shadertest::ScopedRendererDevice> m_Device;
    // Owning raw pointers; TearDown frees each one once.
    std::vector<Shader*> m_Shaders;
    // Not an owner: the same pointer is in m_Shaders, which frees it.
    Shader* m_ErrorShader = nullptr;
};

TEST_F(ShaderBuildTest, AUsableShaderGetsItsSubShadersPassesAndProgramsAndDropsItsParsedForm)
{
    Shader* shader = MakeShader("Plain");
    SerializedSubShader& subShader = Form(shader).m_SubShaders.emplace_back();
    subShader.m_LOD = 300;
    subShader.m_Tags.Set("Queue", "Transparent");
    AddPass(subShader, "FIRST");
    SerializedPass& grab = subShader.m_Passes.emplace_back();
    grab.m_Type = kPassTypeGrab;
    grab.m_TextureName = "_Behind";
    // Three passes are declared but two are built. The skipped one leaves no empty slot, so the
    // count below is 2.
    subShader.m_Passes.emplace_back().m_Type = 7; // unknown types are skipped
    EXPECT_EQ(Build(shader), "");

    EXPECT_TRUE(shader->IsSupported());
    EXPECT_EQ(shader->GetParsedForm(), nullptr);
    const RuntimeShader& built = *shader->GetRuntimeShader();
    ASSERT_EQ(built.GetSubShaderCount(), 1);
    const SubShader& runtimeSub = *built.GetSubShader(0);
    EXPECT_EQ(runtimeSub.lod, 300);
    // The queue of the whole shader is taken from its sub-shader's tag: "Transparent" becomes
    // 3000.
    EXPECT_EQ(built.renderQueue, 3000);
    ASSERT_EQ(runtimeSub.GetPassCount(), 2);
    const ShaderPass& pass = *runtimeSub.GetPass(0);
    EXPECT_STREQ(pass.name.c_str(), "FIRST");
    ASSERT_NE(pass.GetProgram(1), nullptr);
    ASSERT_NE(pass.GetProgram(2), nullptr);
    EXPECT_EQ(pass.GetProgram(1)->GetRefCount(), 1) << "the pass holds the only reference";
    EXPECT_EQ(pass.GetDeviceStateCount(), 1u) << "the key-0 states come with the build";
    EXPECT_EQ(runtimeSub.GetPass(1)->type, kPassTypeGrab);
    EXPECT_EQ(runtimeSub.GetPass(1)->grabTextureName, Id("_Behind"));
}

TEST_F(ShaderBuildTest, NothingUsablePrintsBothLinesAndSharesTheErrorShadersRuntimeShader)
{
    // The error shader has to be built first, since the default runtime shader that broken shaders
    // share is the one made for it.
    Shader* error = UseErrorShader();
    ASSERT_NE(GetDefaultRuntimeShader(), nullptr);
    EXPECT_EQ(error->GetRuntimeShader(), GetDefaultRuntimeShader());

    Shader* broken = MakeShader("Broken");
    // The false argument yields a pass that the build rejects for want of a fragment shader. It is
    // the only pass of the only sub-shader and no fallback is named, so nothing usable is left.
    AddPass(Form(broken).m_SubShaders.emplace_back(), "P", false);
    const std::string console = Build(broken);
    EXPECT_NE(console.find("WARNING: Shader Unsupported: 'Broken' - Pass 'P' has no fragment shader\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are "
                           "suitable)"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("WARNING: Shader Unsupported: 'Broken' - Setting to default shader.\n"), std::string::npos);
    EXPECT_FALSE(broken->IsSupported());
    // The pointer is the same, not a copy: error, broken and default all refer to one runtime
    // shader.
    EXPECT_EQ(broken->GetRuntimeShader(), GetDefaultRuntimeShader());

    // No sub-shader at all, which is unusable as well. The flag silences only the error about the
    // GPU; the warning about the default shader is still printed.
    Shader* quiet = MakeShader("Quiet");
    Form(quiet).m_DisableNoSubshadersMessage = true;
    const std::string quietConsole = Build(quiet);
    EXPECT_EQ(quietConsole.find("not supported on this GPU"), std::string::npos);
    EXPECT_NE(quietConsole.find("Unsupported: 'Quiet' - Setting to default shader."), std::string::npos);
}

TEST_F(ShaderBuildTest, TheSharedDefaultIsFreedOnceWhateverOrderShadersAndTheResetCome)
{
    // Two shaders now refer to one runtime shader that neither can free alone. The other tests
    // destroy the shaders before the reset; this one resets while both are alive.
    UseErrorShader();
    Shader* broken = MakeShader("Broken");
    Build(broken);
    ASSERT_EQ(broken->GetRuntimeShader(), GetDefaultRuntimeShader());
    // The reset leaves both shaders without a runtime shader; destroying them
    // afterwards (TearDown) frees nothing twice (the sanitizer run checks).
    ResetBuiltinShaderState();
    // The pointers must be cleared by the reset itself, or the later destruction of these shaders
    // would work on freed memory.
    EXPECT_EQ(broken->GetRuntimeShader(), nullptr);
    EXPECT_EQ(m_ErrorShader->GetRuntimeShader(), nullptr);
    EXPECT_FALSE(broken->IsSupported());
}

TEST_F(ShaderBuildTest, FallbacksAppendCopiesSharingPassesAndACycleIsReportedNotFollowed)
{
    Shader* base = MakeShader("Base");
    AddPass(Form(base).m_SubShaders.emplace_back(), "BASEPASS");
    Shader* user = MakeShader("User");
    AddPass(Form(user).m_SubShaders.emplace_back(), "OWN");
    // Base has only its parsed form filled and is never passed to Build, so its runtime shader
    // below can come only from User's build.
    Form(user).m_FallbackName = "Base";
    EXPECT_EQ(Build(user), "") << "the fallback is built on the way";
    const RuntimeShader& built = *user->GetRuntimeShader();
    ASSERT_EQ(built.GetSubShaderCount(), 2);
    ShaderPass* shared = base->GetRuntimeShader()->GetSubShader(0)->GetPass(0);
    // The appended sub-shader is a copy, but its pass is the very object Base uses. The count of 2
    // is one reference from Base and one from User, so the pass outlives whichever shader goes
    // first.
    EXPECT_EQ(built.GetSubShader(1)->GetPass(0), shared);
    EXPECT_EQ(shared->GetRefCount(), 2);
    ASSERT_EQ(user->GetDependencies().size(), 1u) << "an unbaked build lists what it found";
    EXPECT_EQ(user->GetDependencies()[0].GetInstanceID(), base->GetInstanceID());

    // Lookup would find Self while its build is running. The name is treated as no fallback at
    // all, hence no message, unlike the longer cycle below.
    Shader* self = MakeShader("Self");
    AddPass(Form(self).m_SubShaders.emplace_back(), "P");
    Form(self).m_FallbackName = "Self";
    EXPECT_EQ(Build(self), "") << "a fallback naming the shader itself is none";
    EXPECT_EQ(self->GetRuntimeShader()->GetSubShaderCount(), 1);

    // Building A finds B unbuilt and builds it. B then asks for A, which is still being built, so
    // B reports the failure and keeps its single sub-shader. Back in A, that one is appended to
    // A's own: 1 + 1 = 2. Only A is passed to Build, and the result depends on which end starts.
    Shader* a = MakeShader("A");
    AddPass(Form(a).m_SubShaders.emplace_back(), "PA");
    Form(a).m_FallbackName = "B";
    Shader* b = MakeShader("B");
    AddPass(Form(b).m_SubShaders.emplace_back(), "PB");
    Form(b).m_FallbackName = "A";
    EXPECT_EQ(Build(a), "Shader 'B': failed to set fallback shader 'A'\n");
    EXPECT_EQ(a->GetRuntimeShader()->GetSubShaderCount(), 2);
    EXPECT_EQ(b->GetRuntimeShader()->GetSubShaderCount(), 1);

    // The expected text fixes the order as well: the missing fallback is reported before the
    // missing dependency. Lookup is asked for the dependency's "to" name, while "from" appears
    // only in the message.
    Shader* lost = MakeShader("Lost");
    AddPass(Form(lost).m_SubShaders.emplace_back(), "P");
    Form(lost).m_FallbackName = "Nowhere";
    Form(lost).m_Dependencies.emplace_back().from = "OptimizedShader";
    Form(lost).m_Dependencies.back().to = "Missing/Shader";
    EXPECT_EQ(Build(lost), "Shader 'Lost': fallback shader 'Nowhere' not found\n"
                           "Shader 'Lost': dependency 'OptimizedShader' shader 'Missing/Shader' not found\n");
}

TEST_F(ShaderBuildTest, AnUnusableFallbackContributesTheErrorShadersSubShaders)
{
    UseErrorShader();
    // It has no sub-shaders, so its build on the way ends with the shared default runtime shader.
    // User then appends that shader's sub-shader to its own, giving 2, with the error shader's
    // pass shared by pointer.
    Shader* unusable = MakeShader("Unusable");
    Shader* user = MakeShader("User");
    AddPass(Form(user).m_SubShaders.emplace_back(), "OWN");
    Form(user).m_FallbackName = "Unusable";
    // The output is not compared, because building the unusable fallback prints its own messages.
    Build(user);
    const RuntimeShader& built = *user->GetRuntimeShader();
    ASSERT_EQ(built.GetSubShaderCount(), 2);
    EXPECT_EQ(built.GetSubShader(1)->GetPass(0), GetDefaultRuntimeShader()->GetSubShader(0)->GetPass(0));
    // Lending the error shader's sub-shaders to User does not make the fallback itself count as
    // supported.
    EXPECT_FALSE(unusable->IsSupported());
}

TEST_F(ShaderBuildTest, UsePassesTakeNamedPassesOfTheFirstSubShaderAndDropTheirSubShaderWhenUnresolved)
{
    Shader* source = MakeShader("Lib/Source");
    // Both passes are added through this reference before the next sub-shader is appended, since
    // growing the list may move its elements.
    SerializedSubShader& first = Form(source).m_SubShaders.emplace_back();
    AddPass(first, "SHADOW");
    AddPass(first, "OTHER");
    AddPass(Form(source).m_SubShaders.emplace_back(), "SECOND");

    Shader* user = MakeShader("User");
    // The part after the last slash is the pass and the rest is the shader: "Lib/Source/SHADOW"
    // looks for SHADOW in Lib/Source. The others fail in different ways: SECOND exists but only in
    // the second sub-shader, "NoSlash" has no pass part, "/Lib" has no shader part, and
    // Lib/Missing is no shader.
    const char* kUseNames[] = {"Lib/Source/SHADOW", "Lib/Source/SECOND", "NoSlash", "/Lib", "Lib/Missing/X"};
    for (const char* useName : kUseNames)
    {
        SerializedSubShader& subShader = Form(user).m_SubShaders.emplace_back();
        // Each sub-shader also gets a good pass of its own, so when it disappears the unresolved
        // use pass is the cause and not a lack of passes.
        AddPass(subShader, "MINE");
        SerializedPass& use = subShader.m_Passes.emplace_back();
        use.m_Type = kPassTypeUse;
        use.m_UseName = useName;
    }
    Build(user);
    const RuntimeShader& built = *user->GetRuntimeShader();
    ASSERT_EQ(built.GetSubShaderCount(), 1) << "only the first use name resolves";
    ASSERT_EQ(built.GetSubShader(0)->GetPassCount(), 2);
    // Index 1, because a taken pass keeps its declared place after MINE. It is the source's own
    // object with a second reference.
    ShaderPass* taken = built.GetSubShader(0)->GetPass(1);
    EXPECT_EQ(taken, source->GetRuntimeShader()->GetSubShader(0)->GetPass(0));
    EXPECT_EQ(taken->GetRefCount(), 2);
}

TEST_F(ShaderBuildTest, PassStateRulesLightModesOffsetsStencilNamesAndDeferredPasses)
{
    Shader* shader = MakeShader("States");
    SerializedSubShader& subShader = Form(shader).m_SubShaders.emplace_back();
    struct Case
    {
        const char* name;
        const char* lightMode;
        bool lighting;
        float factor, units;
        const char* expectedMode;
        float expectedFactor, expectedUnits;
    };
    // Lighting without a light mode gives "Vertex", but an explicit mode is kept. An offset of
    // exactly 1, 1 is cleared on a shadow caster only: CASTER12 with 1, 2 and OTHER11 in another
    // mode keep theirs. PLAIN shows that without lighting no tag is added.
    const Case kCases[] = {
        {"LIT", nullptr, true, 0, 0, "Vertex", 0, 0},
        {"KEEPS", "ForwardBase", true, 0, 0, "ForwardBase", 0, 0},
        {"CASTER", "ShadowCaster", false, 1, 1, "ShadowCaster", 0, 0},
        {"CASTER12", "ShadowCaster", false, 1, 2, "ShadowCaster", 1, 2},
        {"OTHER11", "ForwardBase", false, 1, 1, "ForwardBase", 1, 1},
        {"PLAIN", nullptr, false, 0, 0, nullptr, 0, 0},
    };
    for (const Case& c : kCases)
    {
        SerializedPass& pass = AddPass(subShader, c.name);
        if (c.lightMode != nullptr)
            pass.m_State.m_Tags.Set("LightMode", c.lightMode);
        pass.m_State.lighting = c.lighting;
        pass.m_State.offsetFactor.val = c.factor;
        pass.m_State.offsetUnits.val = c.units;
    }
    // back() is still PLAIN, at index 5, only because DEFER has not been added yet.
    subShader.m_Passes.back().m_State.stencilRef.name.Init("_StencilRef");
    AddPass(subShader, "DEFER").m_State.m_Tags.Set("LightMode", "Deferred");
    // Has to be off before the build, which decides there whether the deferred pass is made. Seven
    // passes are declared and six built.
    GetGraphicsCaps().supportsDeferredShading = false;
    Build(shader);

    const SubShader& built = *shader->GetRuntimeShader()->GetSubShader(0);
    ASSERT_EQ(built.GetPassCount(), 6) << "the deferred pass is not made";
    const int32_t lightModeTag = ShaderTag::GetKnownTag(kTagLightMode);
    for (int32_t i = 0; i < 6; ++i)
    {
        // Table and built passes share an index because the dropped deferred pass was declared
        // last.
        const Case& c = kCases[i];
        const ShaderPass& pass = *built.GetPass(i);
        SCOPED_TRACE(c.name);
        const ShaderTagMap::const_iterator mode = pass.tags.find(lightModeTag);
        if (c.expectedMode == nullptr)
            EXPECT_EQ(mode, pass.tags.end());
        else
        {
            ASSERT_NE(mode, pass.tags.end());
            EXPECT_EQ(mode->second, ShaderTag::Intern(c.expectedMode));
        }
        EXPECT_EQ(pass.state.offsetFactor.val, c.expectedFactor);
        EXPECT_EQ(pass.state.offsetUnits.val, c.expectedUnits);
    }
    // The name comes from the pass state and not from a program parameter, yet it has to be among
    // the names the pass reports.
    EXPECT_TRUE(built.GetPass(5)->GetProgramPropertyNames().Contains(Id("_StencilRef")));
    // Starts at -1 so that a call which fails to write it is noticed. CASTER at 2 and CASTER12 at
    // 3 both match; the first one wins.
    int32_t index = -1;
    EXPECT_EQ(shader->GetShadowCasterPass(0, index), built.GetPass(2));
    EXPECT_EQ(index, 2);
}

TEST_F(ShaderBuildTest, TheDefaultValuesComeFromThePropertyDeclarations)
{
    Shader* shader = MakeShader("Props");
    AddPass(Form(shader).m_SubShaders.emplace_back(), "P");
    // Sets x from the argument, y to 0.25 and w to 1, leaving z as it was. The returned pointer is
    // for immediate use only, as the next call may move the properties.
    auto add = [&](const char* name, int32_t type, uint32_t flags, float x)
    {
        SerializedProperty& property = Form(shader).m_PropInfo.m_Props.emplace_back();
        property.m_Name = name;
        property.m_Type = type;
        property.m_Flags = flags;
        property.m_DefValue[0] = x;
        property.m_DefValue[1] = 0.25f;
        property.m_DefValue[3] = 1.0f;
        return &property;
    };
    add("_Color", kSerializedPropertyColor, 0, 0.5f);
    add("_Range", kSerializedPropertyRange, 0, 0.75f);
    add("_Offset", kSerializedPropertyVector, 0, 2.0f);
    add("_MainTex", kSerializedPropertyTexture, 0, 0)->m_DefTexture.m_DefaultName = "bump";
    // A type the build does not know: the declaration is passed over without spoiling the others.
    add("_Odd", 9, 0, 1.0f);
    SetColorSpace(kLinearColorSpace);
    Build(shader);

    const ShaderPropertySheet& sheet = *shader->GetRuntimeShader()->GetDefaultProperties();
    EXPECT_FLOAT_EQ(sheet.GetFloatByIndex(sheet.FindIndex(Id("_Range"), kShaderPropertyFloat)), 0.75f);
    // Colours have no kind of their own in the sheet. They are found as vectors and told apart by
    // a bit in the descriptor, which _Offset below must not have.
    const int32_t colour = sheet.FindIndex(Id("_Color"), kShaderPropertyVector);
    ASSERT_GE(colour, 0);
    EXPECT_NE(sheet.GetDescriptor(colour) & kShaderPropertyColorBit, 0u) << "colours are marked";
    // Linear colour space is on to give this check its point: whatever the sheet stores, reading
    // has to return the declared 0.5.
    EXPECT_FLOAT_EQ(sheet.GetVectorByIndex(colour).x, 0.5f) << "read back in gamma";
    const int32_t vector = sheet.FindIndex(Id("_Offset"), kShaderPropertyVector);
    EXPECT_EQ(sheet.GetDescriptor(vector) & kShaderPropertyColorBit, 0u);
    EXPECT_FLOAT_EQ(sheet.GetVectorByIndex(vector).y, 0.25f);
    EXPECT_GE(sheet.FindIndex(Id("_MainTex"), kShaderPropertyTexture), 0);
    // A negative index means not found.
    EXPECT_LT(sheet.FindIndex(Id("_Odd"), kShaderPropertyFloat), 0);
}
TEST_F(ShaderBuildTest, SettingTheGlobalMaximumLODMakesEveryBuiltShaderChooseAgain)
{
    Shader* shader = MakeShader("Levels");
    // Declared from high to low, so index 0 has LOD 300 and index 1 has LOD 200.
    for (int32_t lod : {300, 200})
    {
        SerializedSubShader& subShader = Form(shader).m_SubShaders.emplace_back();
        subShader.m_LOD = lod;
        subShader.m_Tags.Set("RenderType", lod == 300 ? "High" : "Low");
        AddPass(subShader, "P");
    }
    Build(shader);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);
    // The shader is not built again, yet its choice changes: 300 is above 250, so the first
    // sub-shader is passed over, and 200 fits.
    Shader::SetGlobalMaximumLOD(250);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 1) << "the 200 sub-shader";
    EXPECT_EQ(shader->GetSubShaderWithTagValue(ShaderTag::GetKnownTag(kTagRenderType), ShaderTag::Intern("Low")), 1);
    EXPECT_EQ(shader->GetSubShaderWithTagValue(ShaderTag::GetKnownTag(kTagRenderType), ShaderTag::Intern("None")), -1);
    // The shader's own value replaces the global one instead of being combined with it: the
    // smaller of 400 and 250 would still rule out the 300 sub-shader.
    shader->SetMaximumLOD(400);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0) << "the shader's own maximum comes first";
}
} // namespace
