// Pass application on a device that reports Direct3D 11 and refuses the
// programs whose code starts with "bad": the variant choice with its retries
// and removal, the error shader's programs, the device states and the
// stencil reference, and grab passes per camera.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderCameraHooks.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Shaders/UnsupportedShaders.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "ShaderTestSupport.h"
#include "Support/LogCapture.h"
#include "tools/shaders/ShaderBaker.h"

namespace
{
using shadertest::Variant;

// Test device that keeps what a pass application hands over, so the tests can compare it
// afterwards. Program creation still goes through the base class; the other overrides shown here
// record their arguments and draw nothing.
class ApplyDevice : public shadertest::ScopedRendererDevice
{
public:
    ApplyDevice() : ScopedRendererDevice(kGfxRendererD3D11, 5) {}

    GpuProgram* CreateGpuProgram(int32_t type, const void* source, size_t size, void* output) override
    {
        // Counts requests before the outcome is known, refused programs included, so an unchanged
        // count between two applications means that nothing was built again.
        ++created;
        GpuProgram* program = GfxDevice::CreateGpuProgram(type, source, size, output);
        // A refusal is a program returned with its error mark set, not a null result. The size
        // test comes before the comparison so that memcmp stays inside a source shorter than three
        // bytes.
        if (program != nullptr && size >= 3 && std::memcmp(source, "bad", 3) == 0)
            program->m_Error = 1;
        return program;
    }
    void AddBatchingStats() override { ++batches; }
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamLayout* const* layouts) override
    {
        // Both arrays are read for six entries, one per stage, and the same index in each belongs
        // to the same stage. The pointers are copied but not what they point to, so they hold only
        // while the shader that owns the programs lives.
        bound.assign(programs, programs + 6);
        boundLayouts.assign(layouts, layouts + 6);
        ++shaderSets;
    }
    void SetStencilState(const DeviceStencilState*, int32_t reference) override
    {
        // Stencil and grab calls share one log, so it also shows their order. The word in front
        // tells a full stencil state ("stencil 7") from a change of the reference alone ("ref
        // -3").
        log.push_back("stencil " + std::to_string(reference));
    }
    void SetPassStencilRef(int32_t reference) override { log.push_back("ref " + std::to_string(reference)); }
    void ApplyShaderParameters(const ShaderParameterPack* pack) override
    {
        // Cleared first, so a null pack or one without a vertex stage leaves an empty list rather
        // than the values of the application before. The bytes are copied, so they can be unpacked
        // after the pack is gone.
        vertexValues.clear();
        if (pack != nullptr && pack->HasStage(1))
            vertexValues.assign(pack->stages[1].values.begin(), pack->stages[1].values.end());
    }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int32_t x, int32_t y, int32_t w,
                               int32_t h) override
    {
        log.push_back("grab " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                      std::to_string(h));
    }

    int created = 0;
    int batches = 0;
    int shaderSets = 0;
    std::vector<GpuProgram*> bound;
    std::vector<const GpuProgramParamLayout*> boundLayouts;
    std::vector<std::string> log;
    // The packed values of the vertex stage last applied.
    std::vector<uint8_t> vertexValues;
};

// Fixture that builds shaders from parsed forms and applies their passes to an ApplyDevice. Tests
// set keywords, values and flags in m_Context, call Apply, and then read the result from the
// device, the selected sub-programs and the marked-shader lists.
class PassApplicationTest : public ShaderFixture
{
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        InstallShadersWiring();
        m_Device = std::make_unique<ApplyDevice>();
        shadertest::GiveUsualCaps();
        ResetBuiltinShaderState();
        ClearUnsupportedShaderLists();
        // Set before the hooks go in, because Builtin is a static function that reaches the
        // fixture through this pointer without a null check.
        s_Test = this;
        const BuiltinShaderHooks hooks = {&Builtin};
        SetBuiltinShaderHooks(&hooks);
        m_Context.keywords.Reset();
    }
    void TearDown() override
    {
        // The order matters: grab textures go back to the buffer manager before it is cleaned up,
        // the shaders are destroyed while the device that made their programs still exists, and
        // s_Test is cleared only after the hook that reads it is gone.
        GrabPass::ReleaseAll();
        GetRenderBufferManager().Cleanup();
        SetShaderCameraHooks(nullptr);
        SetBuiltinShaderHooks(nullptr);
        ClearUnsupportedShaderLists();
        for (Shader* shader : m_Shaders)
            DestroyAndFreeObject(shader);
        m_Shaders.clear();
        ResetBuiltinShaderState();
        m_Device.reset();
        s_Test = nullptr;
        ShaderFixture::TearDown();
    }

    // Makes a shader without a baked file: fill writes the parsed form of a fresh object, then the
    // two awake steps run in loading order. The fixture keeps the shader and destroys it in
    // TearDown, so callers must not free it.
    Shader* Build(const char* name, void (*fill)(SerializedShader&))
    {
        Shader* shader = static_cast<Shader*>(
            Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        shader->SetName(name);
        shader->GetParsedForm()->m_Name = name;
        fill(*shader->GetParsedForm());
        shader->AwakeAfterLoadOnLoadingThread();
        m_Shaders.push_back(shader);
        // Whatever the awake step prints is captured and dropped. Googletest allows one stdout
        // capture at a time, so Build must not be called while a test has its own capture open.
        testing::internal::CaptureStdout();
        shader->AwakeAfterLoad(0);
        testing::internal::GetCapturedStdout();
        return shader;
    }
    Shader* UseErrorShader()
    {
        // Builtin answers null for the error shader until this assignment is done, and keeps doing
        // so in tests that never call this method. The check below confirms that the default
        // lookup arrives at the shader just built.
        m_Error = Build("Hidden/InternalErrorShader", &MakeErrorShaderParsedForm);
        EXPECT_EQ(Shader::GetDefault(), m_Error);
        return m_Error;
    }
    // Dereferences the runtime shader, its first subshader and its first pass unchecked, so call
    // it only after Build on a form that has at least one pass.
    static ShaderPass& FirstPass(Shader* shader) { return *shader->GetRuntimeShader()->GetSubShader(0)->GetPass(0); }
    // A plain function, since the hook table stores a function pointer. The name is compared by
    // content, and any name but the error shader's gives null.
    static Shader* Builtin(const char* name)
    {
        return std::string(name) == kErrorShaderResourceName ? s_Test->m_Error : nullptr;
    }
    // Passes no material sheet, so property values can come only from m_Context.values. The result
    // is the channel mask of the bound vertex variant, or -1 when nothing was bound.
    int32_t Apply(Shader* shader, ShaderSubProgram** selected = nullptr, GrabPassTextureMap* grabs = nullptr,
                  uint32_t key = 0)
    {
        return FirstPass(shader).ApplyPass(key, nullptr, m_Context, shader, grabs, selected);
    }
    // The keywords go into the context that Apply hands over, so a request affects only the
    // applications made after it.
    void Request(const char* keywords) { ParseKeywordString(keywords, m_Context.keywords); }

    static inline PassApplicationTest* s_Test = nullptr;
    std::unique_ptr<ApplyDevice> m_Device;
    std::vector<Shader*> m_Shaders;
    // Not an owner: Build has also put this shader into m_Shaders, which is what destroys it.
    Shader* m_Error = nullptr;
    ShadingContext m_Context;
};

// Vertex variants {A} refused and {} usable; fragment {} usable.
void OneRefusedVariant(SerializedShader& form)
{
    SerializedPass& pass = shadertest::AddPass(form.m_SubShaders.emplace_back(), "P");
    pass.m_Programs[1].m_SubPrograms.clear();
    pass.m_Programs[1].m_SubPrograms.push_back(Variant(15, "vs", ""));
    pass.m_Programs[1].m_SubPrograms.push_back(Variant(15, "badA", "KW_A"));
    // The two variants get different masks so that the result of ApplyPass tells which was bound:
    // 0x9 for the refused KW_A one at the back, 0x5 for the one without keywords at the front.
    pass.m_Programs[1].m_SubPrograms.back().m_Channels.m_SourceMap = 0x9;
    pass.m_Programs[1].m_SubPrograms.front().m_Channels.m_SourceMap = 0x5;
}

TEST_F(PassApplicationTest, ARefusedVariantIsExcludedTheNextBestBoundAndTheCacheGoesStraightToIt)
{
    Shader* shader = Build("Refusing", &OneRefusedVariant);
    ASSERT_TRUE(shader->IsSupported());
    Request("KW_A");
    ShaderSubProgram* selected[6] = {};
    // KW_A matches the refused variant exactly, so that one is tried first. The device marks its
    // program as failed, and the retry settles on the variant without keywords.
    EXPECT_EQ(Apply(shader, selected), 0x5) << "the {} variant's channel mask";
    ASSERT_NE(selected[1], nullptr);
    EXPECT_EQ(m_Device->bound[1], selected[1]->GetGpuProgram());
    // Each program comes with its sub-program's layout; empty stages with none.
    EXPECT_EQ(m_Device->boundLayouts[1], &selected[1]->GetParamLayout());
    EXPECT_EQ(m_Device->boundLayouts[0], nullptr);
    EXPECT_EQ(m_Device->batches, 1);
    ShaderProgram& vertex = *FirstPass(shader).GetProgram(1);
    EXPECT_EQ(vertex.GetVariantCount(), 1u) << "graphics jobs off: the refused variant is removed";
    // Taken after the first application, which had to create programs for both vertex variants.
    // The keywords stay the same, so a second search through the variants would show up as a
    // higher count.
    const int created = m_Device->created;
    EXPECT_EQ(Apply(shader), 0x5);
    EXPECT_EQ(m_Device->created, created) << "the second call creates nothing";
    EXPECT_TRUE(GetShadersMarkedForPurge().empty()) << "a usable variant was found";
}

TEST_F(PassApplicationTest, WithGraphicsJobsTheRefusedVariantsStayAndTheWarningIsLogged)
{
    Shader* shader = Build("Refusing", &OneRefusedVariant);
    // The one difference from the test before. The fallback still gives 0x5, but both variants
    // must still be there afterwards, whereas without jobs the count drops from 2 to 1.
    m_Context.graphicsJobs = true;
    Request("KW_A");
    LogCapture log;
    EXPECT_EQ(Apply(shader), 0x5);
    EXPECT_EQ(log.Count("ShaderProgram is unsupported, but because jobified rendering is enabled the "
                        "ShaderProgram can not be removed."),
              1);
    EXPECT_EQ(FirstPass(shader).GetProgram(1)->GetVariantCount(), 2u);
}

// Eleven vertex variants, the ten best for KW_A refused.
void TenRefusedVariants(SerializedShader& form)
{
    SerializedPass& pass = shadertest::AddPass(form.m_SubShaders.emplace_back(), "P");
    pass.m_Programs[1].m_SubPrograms.clear();
    pass.m_Programs[1].m_SubPrograms.push_back(Variant(15, "badA", "KW_A"));
    const char* kOthers[] = {"", "KW_1", "KW_2", "KW_3", "KW_4", "KW_5", "KW_6", "KW_7", "KW_8"};
    for (const char* keywords : kOthers)
        pass.m_Programs[1].m_SubPrograms.push_back(Variant(15, "bad", keywords));
    pass.m_Programs[1].m_SubPrograms.push_back(Variant(15, "bad", "KW_1 KW_2"));
    // The one variant the device would accept. It names three keywords that were not requested,
    // more than any refused entry, so it ranks behind them all and the retries end before they
    // reach it.
    pass.m_Programs[1].m_SubPrograms.push_back(Variant(15, "vs", "KW_1 KW_2 KW_3"));
}

TEST_F(PassApplicationTest, TenRefusedResultsBindTheErrorShadersFirstPassAndQueueThePurge)
{
    // Must exist before the application below, because the fallback looks it up through the
    // Builtin hook.
    Shader* error = UseErrorShader();
    Shader* shader = Build("Hopeless", &TenRefusedVariants);
    Request("KW_A");
    ShaderSubProgram* selected[6] = {};
    Apply(shader, selected);
    const ShaderPass& errorPass = FirstPass(error);
    // Both stages come from the error shader's pass, although only the vertex variants of the
    // failing shader were made to be refused. A mix of the two shaders' stages would fail here.
    EXPECT_EQ(selected[1], errorPass.GetProgram(1)->GetVariant(0));
    EXPECT_EQ(selected[2], errorPass.GetProgram(2)->GetVariant(0));
    EXPECT_EQ(m_Device->bound[1], selected[1]->GetGpuProgram());
    // The queue holds instance IDs, not pointers, and one failed application adds the shader once,
    // however many variants were refused on the way.
    const dynamic_array<int32_t> purge = GetShadersMarkedForPurge();
    ASSERT_EQ(purge.size(), 1u);
    EXPECT_EQ(purge[0], shader->GetInstanceID());
}

TEST_F(PassApplicationTest, APassWithoutProgramsBindsNothingAndAnswersMinusOneWithoutTheErrorShader)
{
    // Made available on purpose: the null programs below then show that the error shader was not
    // used, not merely that it could not be found.
    UseErrorShader();
    // Belongs to no shader, so TearDown does not know of it and the test has to release it itself.
    ShaderPass* bare = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal);
    ShaderSubProgram* selected[6] = {};
    EXPECT_EQ(bare->ApplyPass(0, nullptr, m_Context, nullptr, nullptr, selected), -1);
    EXPECT_EQ(m_Device->bound, std::vector<GpuProgram*>(6, nullptr));
    EXPECT_TRUE(GetShadersMarkedForReplacement().empty());
    EXPECT_TRUE(GetShadersMarkedForPurge().empty());
    bare->Release();
}

// The packed entries of a value list: (position in the sorted list, the
// floats written), up to the end mark.
std::vector<std::pair<uint32_t, std::vector<float>>> UnpackValues(const std::vector<uint8_t>& packed,
                                                                  const GpuProgramParamLayout& layout)
{
    std::vector<std::pair<uint32_t, std::vector<float>>> entries;
    for (size_t at = 0; at + 4 <= packed.size();)
    {
        uint32_t header = 0;
        // Copied out rather than read through a cast pointer, because the bytes give no promise of
        // alignment for a 32-bit read.
        std::memcpy(&header, packed.data() + at, 4);
        at += 4;
        const uint32_t index = header & 0xFFFFu;
        if (index == kPackedListEnd || index >= layout.values.values.size())
            break;
        // The low half of the header is the position in the list, the high half the number of
        // array elements. For example, 0x00010002 is one element of entry 2: 4 floats if that is a
        // vector, so the next header follows 16 bytes later, or 16 floats and 64 bytes if it is a
        // matrix.
        const size_t floats = (layout.values.values[index].IsMatrix() ? 16 : 4) * (header >> 16);
        std::vector<float> values(floats);
        std::memcpy(values.data(), packed.data() + at, floats * 4);
        at += floats * 4;
        entries.push_back({index, values});
    }
    return entries;
}

TEST_F(PassApplicationTest, BuiltinVectorsAndMatricesReachTheProgramFromTheDevicesValues)
{
    Shader* shader =
        Build("Lit", [](SerializedShader& form) { shadertest::AddPass(form.m_SubShaders.emplace_back(), "P"); });
    ShaderSubProgram* selected[6] = {};
    // This first application serves only to get hold of the sub-program, whose layout is then
    // extended by hand. The second one, further down, packs the values under test.
    Apply(shader, selected);
    ASSERT_NE(selected[1], nullptr);
    // A forward base program's values: the main light, the ambient, a light
    // matrix and a material colour.
    GpuProgramParamLayout& layout = selected[1]->GetParamLayout();
    layout.AddVectorParam("_LightColor0", 0, 0, 0, 4, -1, nullptr);
    layout.AddVectorParam("orvex_AmbientSky", 16, 0, 0, 4, -1, nullptr);
    // The offsets follow from the sizes: two vectors of 16 bytes put the matrix at 32, and its 64
    // bytes put _Tint at 96.
    layout.AddMatrixParam("orvex_WorldToLight", 32, 0, 0, 4, 4, -1, ValueParameter::kMatrix, nullptr);
    layout.AddVectorParam("_Tint", 96, 0, 0, 4, -1, nullptr);
    layout.CalculateValuesBufferSize();

    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    int32_t lightColor = -1, ambient = -1, worldToLight = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("_LightColor0", lightColor));
    ASSERT_TRUE(FindBuiltinVectorParam("orvex_AmbientSky", ambient));
    ASSERT_TRUE(FindBuiltinMatrixParam("orvex_WorldToLight", worldToLight));
    builtins.vectors[lightColor] = Vector4f(0.9f, 0.8f, 0.7f, 1.0f);
    builtins.vectors[ambient] = Vector4f(0.2f, 0.25f, 0.3f, 1.0f);
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2.0f, 3.0f, 4.0f));
    builtins.matrices[worldToLight] = matrix;
    // _Tint takes the other route, through the context's property sheet, while the three values
    // above are written straight into the device's tables. Both kinds have to arrive in the same
    // packed list.
    m_Context.values.SetVector(Id("_Tint"), Vector4f(0.5f, 0.6f, 0.7f, 0.8f), 0);
    Apply(shader);

    std::map<int32_t, std::vector<float>> byName;
    // Entries are looked up by name because the packed positions refer to the sorted list, which
    // need not follow the order of the Add calls. A parameter that was not packed reads as an
    // empty vector here, so its comparison fails cleanly.
    for (const auto& [index, values] : UnpackValues(m_Device->vertexValues, layout))
        byName[layout.values.values[index].name] = values;
    EXPECT_EQ(byName[Id("_LightColor0")], (std::vector<float>{0.9f, 0.8f, 0.7f, 1.0f}));
    EXPECT_EQ(byName[Id("orvex_AmbientSky")], (std::vector<float>{0.2f, 0.25f, 0.3f, 1.0f}));
    EXPECT_EQ(byName[Id("orvex_WorldToLight")], std::vector<float>(matrix.m_Data, matrix.m_Data + 16));
    EXPECT_EQ(byName[Id("_Tint")], (std::vector<float>{0.5f, 0.6f, 0.7f, 0.8f})) << "sheet values as before";
}

// The texture bindings packed after the (empty) value list of a stage whose
// layout has textures alone.
std::vector<TextureBinding> UnpackTextures(const std::vector<uint8_t>& packed)
{
    uint32_t words[2] = {};
    if (packed.size() < sizeof(words))
        return {};
    // With no values to pack, the first word is already the end mark of the value list and the
    // second is the number of texture bindings that follow.
    std::memcpy(words, packed.data(), sizeof(words));
    EXPECT_EQ(words[0], kPackedListEnd) << "no values before the textures";
    std::vector<TextureBinding> bindings(words[1]);
    // A list too short for its own count comes back empty, which the caller's check on the number
    // of bindings then reports.
    if (packed.size() < sizeof(words) + bindings.size() * sizeof(TextureBinding))
        return {};
    std::memcpy(bindings.data(), packed.data() + sizeof(words), bindings.size() * sizeof(TextureBinding));
    return bindings;
}

// A material's texture property that holds no texture binds the built-in
// its shader declared as the default ("white"), not whatever an earlier
// draw left bound, nor nothing; one with a texture binds that texture.
TEST_F(PassApplicationTest, ATextureNeverSetBindsItsDeclaredDefaultBuiltin)
{
    Shader* shader =
        Build("Sprite", [](SerializedShader& form) { shadertest::AddPass(form.m_SubShaders.emplace_back(), "P"); });
    ShaderSubProgram* selected[6] = {};
    Apply(shader, selected);
    ASSERT_NE(selected[1], nullptr);
    GpuProgramParamLayout& layout = selected[1]->GetParamLayout();
    layout.AddTextureParam("_MainTex", 3, 3, 2, nullptr);
    layout.CalculateValuesBufferSize();
    int32_t white = -1;
    ASSERT_TRUE(FindBuiltinTextureParam("white", white));
    BuiltinTextureValue& whiteSlot = GetGfxDevice().GetBuiltinParamValues().textures[white];
    // An ID unlike the sprite's 55, so the binding shows which of the two sources it came from.
    whiteSlot.textureId = 77;
    whiteSlot.dimension = 2;
    ShaderTextureDefault declared;
    declared.dimension = 2;
    declared.defaultName = Id("white");
    ASSERT_TRUE(IsTextureBuiltinPropertyId(declared.defaultName));

    ShaderPropertySheet sprite(kMemShader);
    sprite.AddTextureProperty(Id("_MainTex"), &declared);
    sprite.SetTextureIdAndSize(Id("_MainTex"), 55, 4, 4, 0.25f, 0.25f);
    ShaderPropertySheet cube(kMemShader);
    // Declared exactly like the sprite's property but never given a texture, so only the declared
    // default can supply one.
    cube.AddTextureProperty(Id("_MainTex"), &declared);
    struct Case
    {
        const char* name;
        const ShaderPropertySheet* material;
        TextureID bound;
    };
    // The sprite goes first on purpose: its 55 is then the earlier draw's texture, and a cube that
    // failed to bind its own default could not pass by luck.
    const Case cases[] = {{"the sprite's own texture", &sprite, 55}, {"the cube's declared white", &cube, 77}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Called directly instead of through Apply, which always passes a null material sheet.
        FirstPass(shader).ApplyPass(0, c.material, m_Context, shader, nullptr, nullptr);
        const std::vector<TextureBinding> bindings = UnpackTextures(m_Device->vertexValues);
        ASSERT_EQ(bindings.size(), 1u);
        EXPECT_EQ(bindings[0].textureId, c.bound);
        EXPECT_EQ(bindings[0].textureUnit, 3);
    }
    whiteSlot = BuiltinTextureValue();
}

TEST_F(PassApplicationTest, TheStencilReferenceReachesTheDeviceWithOrWithoutTheStencilState)
{
    Shader* shader = Build("Stencil",
                           [](SerializedShader& form)
                           {
                               SerializedPass& pass = shadertest::AddPass(form.m_SubShaders.emplace_back(), "P");
                               // Ties the reference to a property instead of a constant, so the
                               // value is looked up in the context when the pass is applied.
                               pass.m_State.stencilRef.name.Init("_Ref");
                           });
    m_Context.values.SetFloat(Id("_Ref"), 7.9f);
    Apply(shader);
    m_Context.passStencil = false;
    // Together with 7.9 this pins down the rounding: the fraction is cut off towards zero, giving
    // 7 and -3, where rounding down would give -4. With passStencil off, the reference must reach
    // the device through its own call.
    m_Context.values.SetFloat(Id("_Ref"), -3.7f);
    Apply(shader, nullptr, nullptr, 12345);
    EXPECT_EQ(m_Device->log, (std::vector<std::string>{"stencil 7", "ref -3"}));
}

// Camera hooks for the grab tests: one camera whose pixel rectangle starts
// left of the target.
Camera* TheCamera()
{
    static int s_Camera;
    return reinterpret_cast<Camera*>(&s_Camera);
}
const ShaderCameraHooks kCameraHooks = {&TheCamera, [](const Camera&) { return Rectf(-3.0f, 0.0f, 64.0f, 32.0f); },
                                        [](const Camera&) { return Rectf(-3.0f, 0.0f, 64.0f, 32.0f); },
                                        [](const Camera&) { return int32_t(0); }};

void TwoGrabs(SerializedShader& form)
{
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    subShader.m_Passes.emplace_back().m_Type = kPassTypeGrab;
    // This reference is taken after the last pass is added, since growing the list could
    // invalidate an earlier one. The first pass gets no texture name, which is what makes it the
    // unnamed grab.
    SerializedPass& named = subShader.m_Passes.emplace_back();
    named.m_Type = kPassTypeGrab;
    named.m_TextureName = "_Behind";
}

TEST_F(PassApplicationTest, UnnamedGrabsCopyEveryTimeNamedOnesOncePerCamera)
{
    Shader* shader = Build("Grabs", &TwoGrabs);
    ShaderPass& unnamed = *shader->GetRuntimeShader()->GetSubShader(0)->GetPass(0);
    ShaderPass& named = *shader->GetRuntimeShader()->GetSubShader(0)->GetPass(1);
    // A fake non-null entry, never dereferenced, so the null found afterwards shows that the grab
    // pass cleared the array rather than left it alone.
    ShaderSubProgram* selected[6] = {reinterpret_cast<ShaderSubProgram*>(1)};
    EXPECT_EQ(unnamed.ApplyPass(0, nullptr, m_Context, shader, nullptr, selected), -1) << "no camera: nothing";
    EXPECT_EQ(selected[0], nullptr);
    EXPECT_EQ(m_Device->shaderSets, 0);

    SetShaderCameraHooks(&kCameraHooks);
    unnamed.ApplyPass(0, nullptr, m_Context, shader, nullptr, nullptr);
    RenderTexture* first = GrabPass::GetUnnamedTexture();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "GrabPass Temp");
    unnamed.ApplyPass(0, nullptr, m_Context, shader, nullptr, nullptr);
    // Still one texture after two grabs, so the second did not allocate another beside the first.
    EXPECT_EQ(GetRenderBufferManager().GetTextureCount(), 1) << "the first went back to the pool and is reused";
    EXPECT_EQ(m_Context.values.GetTextureId(Id("_GrabTexture")), GrabPass::GetUnnamedTexture()->GetColorTextureID());
    // The pixel rectangle starts 3 left of the target: narrowed to 61.
    const std::vector<std::string> twoCopies = {"grab 0,0 61x32", "grab 0,0 61x32"};
    EXPECT_EQ(m_Device->log, twoCopies) << "two unnamed grabs make two copies";

    named.ApplyPass(0, nullptr, m_Context, shader, nullptr, nullptr);
    named.ApplyPass(0, nullptr, m_Context, shader, nullptr, nullptr);
    EXPECT_EQ(GrabPass::GetNamedCount(), 1u);
    EXPECT_EQ(m_Device->log.size(), 3u) << "two equal names make one copy";
    EXPECT_NE(m_Context.values.GetTextureId(Id("_Behind")), 0);
    // Stands for the end of a camera's rendering: it forgets the named grabs and hands their
    // textures back. The pool keeps them, so its free count equals its total.
    GrabPass::ReleaseAll();
    EXPECT_EQ(GrabPass::GetUnnamedTexture(), nullptr);
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), GetRenderBufferManager().GetTextureCount());
    named.ApplyPass(0, nullptr, m_Context, shader, nullptr, nullptr);
    EXPECT_EQ(m_Device->log.size(), 4u) << "the next camera's named grab copies again";
}

TEST_F(PassApplicationTest, PreparedGrabsCopyWhenAppliedClippedToTheTexture)
{
    Shader* shader = Build("Grabs", &TwoGrabs);
    SetShaderCameraHooks(&kCameraHooks);
    ShadingContext::CreateGlobal(false);
    ShaderPass& named = *shader->GetRuntimeShader()->GetSubShader(0)->GetPass(1);
    {
        // The inner scope destroys the map, and with it its hold on the prepared textures, before
        // the global context is taken down.
        GrabPassTextureMap map;
        ASSERT_TRUE(GrabPass::Prepare(map, named, *TheCamera()));
        // Preparing the same name again succeeds without adding an entry, so the map still counts
        // one.
        EXPECT_TRUE(GrabPass::Prepare(map, named, *TheCamera())) << "held already";
        EXPECT_EQ(map.GetCount(), 1u);
        EXPECT_TRUE(m_Device->log.empty()) << "preparing copies nothing";
        // Passing the map selects the prepared path: the copy happens now, into the texture
        // already held, and the second application finds it done. The width is again 64 - 3 = 61.
        named.ApplyPass(0, nullptr, m_Context, shader, &map, nullptr);
        named.ApplyPass(0, nullptr, m_Context, shader, &map, nullptr);
        EXPECT_EQ(m_Device->log, (std::vector<std::string>{"grab 0,0 61x32"})) << "a named grab copies once";
        EXPECT_NE(m_Context.values.GetTextureId(Id("_Behind")), 0);
    }
    ShadingContext::DestroyGlobal();
}
} // namespace
