// Shader value lookup by name and the evaluation of pass render state into
// device state descriptions and the pass's cache of device states.

#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderValues.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "ShaderTestSupport.h"

namespace
{
// Keeps every description it is asked for.
class StateDevice : public shadertest::ScopedRendererDevice
{
public:
    // The base constructor installs this object as the main and the thread's device, so the states
    // that passes create during a test reach the overrides below.
    StateDevice() : ScopedRendererDevice(kGfxRendererNull, 0) {}
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override
    {
        // The description is copied before the call is passed on, so a test can examine it after
        // the caller's own has gone, while the null device still makes the state that is handed
        // back.
        blends.push_back(desc);
        return NullGfxDevice::CreateBlendState(desc);
    }
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override
    {
        stencils.push_back(desc);
        return NullGfxDevice::CreateStencilState(desc);
    }
    // Grows by one element per call, in call order, so its size counts the states created and
    // back() is the newest one.
    std::vector<BlendStateDesc> blends;
    std::vector<StencilStateDesc> stencils;
};

class ShaderValuesTest : public ShaderFixture
{
protected:
    // Being a member, the device is made before SetUp and destroyed after TearDown, so it stays
    // installed while the object world starts and stops.
    StateDevice m_Device;
    ShaderPassStateValues m_State;
};

// A value that takes its number from the property with this id, looked up in the sheets given to
// the Build functions, rather than from its own `val`.
SerializedShaderFloatValue Named(int32_t name)
{
    SerializedShaderFloatValue value;
    value.name.index = name;
    return value;
}
} // namespace

TEST_F(ShaderValuesTest, ValuesAreFoundInTheMaterialThenTheGlobalSheetThenAsDefaults)
{
    ShaderPropertySheet material;
    ShaderPropertySheet global;
    // _A is in both sheets with different numbers, so 1.5 can come from nowhere but the material;
    // _B is in the global sheet alone and shows the second step.
    material.SetFloat(Id("_A"), 1.5f);
    global.SetFloat(Id("_A"), 9.0f);
    global.SetFloat(Id("_B"), 2.5f);
    global.SetVector(Id("_V"), Vector4f(1, 2, 3, 4));

    const ShaderValueRef a = FindShaderFloat(&material, &global, Id("_A"));
    EXPECT_EQ(a.source, kShaderValueFromMaterial);
    EXPECT_EQ(a.AsFloat(), 1.5f);
    EXPECT_EQ(a.count, 1);
    const ShaderValueRef b = FindShaderFloat(&material, &global, Id("_B"));
    EXPECT_EQ(b.source, kShaderValueFromGlobal);
    EXPECT_EQ(b.AsFloat(), 2.5f);
    EXPECT_EQ(FindShaderFloat(&material, &global, Id("_V")).source, kShaderValueDefaultNotFound)
        << "each type searches its own range";
    // An id of -1 means that no name was given, which is reported apart from a name that neither
    // sheet holds.
    EXPECT_EQ(FindShaderFloat(&material, &global, -1).source, kShaderValueDefaultNoName);
    // A failed lookup still yields a readable value: the offset is -1, but the pointer leads to an
    // identity matrix, so the caller needs no null check.
    const ShaderValueRef matrix = FindShaderMatrix(&material, &global, Id("_Missing"));
    EXPECT_EQ(matrix.offset, -1);
    EXPECT_TRUE(static_cast<const Matrix4x4f*>(matrix.value)->IsIdentity());

    // Built-in names have ids of their own kind. The assertion has to come first, because the
    // index taken from the id is used directly on the device's vector table.
    const int32_t builtinVector = LookupBuiltinShaderPropertyName("_WorldSpaceLightPos0");
    ASSERT_TRUE(IsVectorBuiltinPropertyId(builtinVector));
    // Written straight into the device's table and into neither sheet, so the 7 read below proves
    // that the lookup went to the device.
    m_Device.GetBuiltinParamValues().vectors[BuiltinPropertyIndex(builtinVector)] = Vector4f(7, 8, 9, 1);
    const ShaderValueRef builtin = FindShaderFloat(&material, &global, builtinVector);
    EXPECT_EQ(builtin.source, kShaderValueBuiltin);
    EXPECT_EQ(builtin.AsFloat(), 7.0f) << "a float read of a built-in vector is its first component";

    // Handle 0 is stored under the name and still reported as not found; the material's handle 42
    // then shows that the same name is found once the handle is not zero.
    global.SetBuffer(Id("_Buf"), 0);
    EXPECT_EQ(FindShaderBuffer(&material, &global, Id("_Buf")).source, kShaderValueDefaultNotFound)
        << "a null buffer handle counts as absent";
    material.SetBuffer(Id("_Buf"), 42);
    EXPECT_EQ(FindShaderBuffer(&material, &global, Id("_Buf")).source, kShaderValueFromMaterial);
}

TEST_F(ShaderValuesTest, ATextureOfAnotherDimensionFallsBackToItsDefaultThenTheGlobalThenTheDefaultTexture)
{
    const int32_t white = LookupBuiltinShaderPropertyName("white");
    ASSERT_TRUE(IsTextureBuiltinPropertyId(white));
    const int32_t name = Id("_Env");
    ShaderPropertySheet material;
    ShaderTextureDefault declared;
    declared.dimension = 2;
    declared.defaultName = white;
    // The property is declared with dimension 2 and "white" as its default before texture 5 is
    // set, so the sheet knows both a texture and what to fall back on.
    material.AddTextureProperty(name, &declared);
    material.SetTextureId(name, 5, 2);
    constexpr int32_t kCube = 4;

    EXPECT_EQ(FindShaderTextureBinding(&material, nullptr, name, 2).source, kShaderValueFromMaterial);
    EXPECT_EQ(FindShaderTextureBinding(&material, nullptr, name, 1).source, kShaderValueFromMaterial)
        << "dimension 1 takes any";

    // The material's texture 5 has dimension 2, so a request for dimension 4 passes it over and
    // goes to the declared default. The slot of "white" is given dimension 4 here, hence it
    // matches, and the result points at the slot itself, not at a copy.
    BuiltinTextureValue& slot = m_Device.GetBuiltinParamValues().textures[BuiltinPropertyIndex(white)];
    slot.textureId = 77;
    slot.dimension = kCube;
    ShaderValueRef found = FindShaderTextureBinding(&material, nullptr, name, kCube);
    EXPECT_EQ(found.source, kShaderValueBuiltin);
    EXPECT_EQ(found.value, &slot);

    // A texture id of 0 makes the slot count as empty, so the search moves on to the global sheet,
    // where texture 9 has the dimension asked for.
    slot.textureId = 0;
    ShaderPropertySheet global;
    global.SetTextureId(name, 9, kCube);
    found = FindShaderTextureBinding(&material, &global, name, kCube);
    EXPECT_EQ(found.source, kShaderValueFromGlobal);
    EXPECT_EQ(static_cast<const ShaderTextureValue*>(found.value)->textureId, 9u);

    // Without a global sheet every earlier step fails: 5 has the wrong dimension and the slot is
    // empty. The value that remains still carries the requested dimension 4.
    found = FindShaderTextureBinding(&material, nullptr, name, kCube);
    EXPECT_EQ(found.source, kShaderValueDefaultNotFound);
    EXPECT_EQ(static_cast<const ShaderTextureValue*>(found.value)->dimension, kCube);
}

TEST_F(ShaderValuesTest, TexturesNobodySetAnswerTheBuiltinGreyOfTheirDimension)
{
    const int32_t unset = Id("_NeverSet");
    // Both sheets may be null. The value pointer is valid even before the built-in textures exist,
    // and its texture id is then 0.
    EXPECT_EQ(
        static_cast<const ShaderTextureValue*>(FindShaderTextureBinding(nullptr, nullptr, unset, 2).value)->textureId,
        0);
    // The checks from here to the destroy call are non-fatal ones: an ASSERT would return early
    // and leave the built-in textures behind for the next test.
    CreateBuiltinTextures();
    const ShaderValueRef found = FindShaderTextureBinding(nullptr, nullptr, unset, 2);
    EXPECT_EQ(found.source, kShaderValueDefaultNotFound);
    const ShaderTextureValue& value = *static_cast<const ShaderTextureValue*>(found.value);
    EXPECT_NE(value.textureId, 0);
    EXPECT_EQ(value.textureId, GetDefaultTextureID(2));
    EXPECT_EQ(value.dimension, 2);
    // "white" now answers the built-in white texture.
    const ShaderValueRef white = FindShaderTextureBinding(nullptr, nullptr, Id("white"), 2);
    EXPECT_EQ(white.source, kShaderValueBuiltin);
    DestroyBuiltinTextures();
}

TEST_F(ShaderValuesTest, BlendValuesAreTruncatedAndClampedAndOnlyUsedTargetsAreRead)
{
    // Each number shows one rule: 12.7 is cut to 12 and limited to 10, -3 is raised to 0, 40 is
    // limited to 35, and 7.9 becomes 7 where rounding would give 8.
    m_State.blend[0][kBlendValueSrc].val = 12.7f;
    m_State.blend[0][kBlendValueDst].val = -3.0f;
    m_State.blend[0][kBlendValueOp].val = 40.0f;
    m_State.blend[0][kBlendValueWriteMask].val = 7.9f;
    // Set while separateTargetBlending is still false, so the first build must ignore it: the loop
    // below expects source blend 1 on target 3, not 4.
    m_State.blend[3][kBlendValueSrc].val = 4.0f;
    // Truncation would turn 0.5 into 0, yet the flag is expected, so this value is not cut to an
    // integer before it is tested.
    m_State.alphaToMask.val = 0.5f;
    BlendStateDesc desc;
    BuildBlendStateDesc(m_State, nullptr, nullptr, desc);
    EXPECT_EQ(desc.renderTargets[0].srcBlend, 10);
    EXPECT_EQ(desc.renderTargets[0].dstBlend, 0);
    EXPECT_EQ(desc.renderTargets[0].blendOp, 35);
    EXPECT_EQ(desc.renderTargets[0].writeMask, 7);
    EXPECT_EQ(desc.flags, uint32_t(BlendStateDesc::kAlphaToCoverage));
    // Targets 1 to 7 must hold the defaults: all four write bits, source factor 1, destination
    // factor 0 and operation 0, for colour and alpha alike.
    for (int32_t t = 1; t < 8; ++t)
    {
        const RenderTargetBlendDesc& target = desc.renderTargets[t];
        EXPECT_EQ(target.writeMask, 15);
        EXPECT_EQ(target.srcBlend, 1);
        EXPECT_EQ(target.dstBlend, 0);
        EXPECT_EQ(target.srcBlendAlpha, 1);
        EXPECT_EQ(target.dstBlendAlpha, 0);
        EXPECT_EQ(target.blendOp, 0);
        EXPECT_EQ(target.blendOpAlpha, 0);
    }
    // The same description is filled a second time. Now target 3 is read and its 4 comes through,
    // and the flag for separate targets joins the one for coverage.
    m_State.separateTargetBlending = true;
    BuildBlendStateDesc(m_State, nullptr, nullptr, desc);
    EXPECT_EQ(desc.renderTargets[3].srcBlend, 4);
    EXPECT_EQ(desc.flags, uint32_t(BlendStateDesc::kAlphaToCoverage | BlendStateDesc::kSeparateTargets));
}

TEST_F(ShaderValuesTest, DepthAndRasterValuesReadPropertiesAndClamp)
{
    ShaderPropertySheet material;
    // The property holds 11, which is limited to 8 just as a literal would be: clamping comes
    // after the value has been looked up.
    material.SetFloat(Id("_ZTest"), 11.0f);
    m_State.depthTest = Named(Id("_ZTest"));
    m_State.depthWrite.val = 1.0f;
    m_State.cull.val = -1.0f;
    // -2.9 becomes -2, so the cut is towards zero and negative offsets survive, unlike the cull
    // mode, where -1 is raised to 0. The factor stays a float, 1.25.
    m_State.offsetUnits.val = -2.9f;
    m_State.offsetFactor.val = 1.25f;
    DepthStateDesc depth;
    BuildDepthStateDesc(m_State, &material, nullptr, depth);
    EXPECT_EQ(depth.depthFunc, 8);
    EXPECT_EQ(depth.depthWrite, 1);
    RasterStateDesc raster;
    BuildRasterStateDesc(m_State, &material, nullptr, raster);
    EXPECT_EQ(raster.cullMode, 0);
    EXPECT_EQ(raster.depthBias, -2);
    EXPECT_EQ(raster.slopeScaledDepthBias, 1.25f);
}

TEST_F(ShaderValuesTest, ABothFacesStencilRecordReplacesTheFacesTheCullModeLeaves)
{
    // Just the both-faces record is set, with function 3. A face showing 3 has taken that record,
    // and a face showing 8 has kept its own.
    m_State.stencilBoth.comp.val = 3.0f;
    const struct
    {
        int32_t cull;
        int32_t front;
        // Columns are the cull mode and the functions expected in front and back. Mode 2 leaves
        // the front face to the record and mode 1 the back face.
        int32_t back;
    } cases[] = {{0, 3, 8}, {2, 3, 8}, {1, 8, 3}};
    for (const auto& c : cases)
    {
        RasterStateDesc raster;
        raster.cullMode = c.cull;
        StencilStateDesc desc;
        BuildStencilStateDesc(m_State, nullptr, nullptr, raster, desc);
        EXPECT_EQ(desc.enabled, 1);
        EXPECT_EQ(desc.front.func, c.front) << c.cull;
        // Mode 0 culls nothing, so both faces take the record: 3 is expected here in place of the
        // 8 in the table's first row.
        EXPECT_EQ(desc.back.func, c.cull == 0 ? 3 : c.back) << c.cull;
    }

    ShaderPassStateValues unset;
    // 300 is 0x12C, and its low 8 bits are 0x2C, or 44; clamping would have given 255. A read mask
    // alone does not switch the stencil on.
    unset.stencilReadMask.val = 300.0f;
    RasterStateDesc raster;
    StencilStateDesc desc;
    BuildStencilStateDesc(unset, nullptr, nullptr, raster, desc);
    EXPECT_EQ(desc.enabled, 0);
    EXPECT_EQ(desc.readMask, 300 & 0xFF) << "masks keep 8 bits, unclamped";

    ShaderPropertySheet material;
    // 8 is also what an untouched face showed above, so it is the use of a property, not the
    // number, that enables the stencil. The pass operation 9 is limited to 7.
    material.SetFloat(Id("_StencilComp"), 8.0f);
    unset.stencilFront.comp = Named(Id("_StencilComp"));
    unset.stencilFront.pass.val = 9.0f;
    BuildStencilStateDesc(unset, &material, nullptr, raster, desc);
    EXPECT_EQ(desc.enabled, 1) << "a compare function read from a property is never unset";
    EXPECT_EQ(desc.front.func, 8);
    EXPECT_EQ(desc.front.passOp, 7);
}

TEST_F(ShaderValuesTest, PassesCacheOneDeviceStateEntryPerKey)
{
    ShaderPass* pass = ORVEX_NEW(ShaderPass, kMemShader, 0);
    pass->state.blend[0][kBlendValueSrc] = Named(Id("_Src"));
    ShaderPropertySheet global;
    global.SetFloat(Id("_Src"), 5.0f);
    // With no entry at all the answer is null; the fallback to key 0 needs that entry to have been
    // prepared first.
    EXPECT_EQ(pass->FindDeviceStates(0), nullptr);
    // True says that an entry was made, false that the key had one already. The second call
    // creates no device state, which is why one blend description is recorded.
    EXPECT_TRUE(pass->PrepareStates(0, &global, &global));
    EXPECT_FALSE(pass->PrepareStates(0, &global, &global));
    ASSERT_EQ(m_Device.blends.size(), 1u);
    EXPECT_EQ(m_Device.blends[0].renderTargets[0].srcBlend, 5) << "the key-0 entry reads the global values";

    ShaderPropertySheet material;
    material.SetFloat(Id("_Src"), 2.0f);
    // Twenty more keys beside key 0 make 21 entries, each with its own states. The material's 2 in
    // the last description, against the global 5, shows which sheet comes first.
    for (uint32_t key = 1; key <= 20; ++key)
        EXPECT_TRUE(pass->PrepareStates(key, &material, &global));
    EXPECT_EQ(pass->GetDeviceStateCount(), 21u);
    EXPECT_EQ(m_Device.blends.back().renderTargets[0].srcBlend, 2);
    EXPECT_EQ(pass->FindDeviceStates(17)->key, 17u) << "entries survive the array growing";
    EXPECT_EQ(pass->FindDeviceStates(999)->key, 0u) << "an unknown key takes the key-0 entry";
    ASSERT_EQ(m_Device.stencils.size(), 21u);
    pass->Release();
}

TEST_F(ShaderValuesTest, VariantParameterHashesFollowTheValuesTheChosenVariantsRead)
{
    InstallShadersWiring();
    ShaderSubProgram* variant =
        ORVEX_NEW(ShaderSubProgram, kMemShader, "T", 0, nullptr, 0, nullptr, ShaderKeywordBits());
    variant->GetParamLayout().AddVectorParam("_Color", 0, 0, 0, 4, -1, nullptr);
    // Computed after the parameter has been added, since the size of the values buffer follows
    // from the layout's contents.
    variant->GetParamLayout().CalculateValuesBufferSize();
    ShaderProgram* program = ORVEX_NEW(ShaderProgram, kMemShader, 1, 1);
    program->AddSubProgram(variant);
    ShaderPass* pass = ORVEX_NEW(ShaderPass, kMemShader, 0);
    pass->SetProgram(1, program);
    // Gives up the test's own reference. The pass goes on using the program below, so it has to
    // hold one itself, and releasing the pass at the end lets go of it.
    program->Release();

    ShaderPropertySheet red;
    ShaderPropertySheet alsoRed;
    ShaderPropertySheet blue;
    red.SetVector(Id("_Color"), Vector4f(1, 0, 0, 1));
    alsoRed.SetVector(Id("_Color"), Vector4f(1, 0, 0, 1));
    // The colour equals that of the first sheet, and the extra float is a property that the
    // variant's layout does not list.
    alsoRed.SetFloat(Id("_Unread"), 3.0f);
    blue.SetVector(Id("_Color"), Vector4f(0, 0, 1, 1));
    const ShaderKeywordBits none;
    const uint32_t hash = pass->ComputeVariantParamsHash(none, &red, nullptr);
    EXPECT_EQ(hash, pass->ComputeVariantParamsHash(none, &alsoRed, nullptr)) << "values no variant reads do not count";
    EXPECT_NE(hash, pass->ComputeVariantParamsHash(none, &blue, nullptr));

    ShaderPass* other = ORVEX_NEW(ShaderPass, kMemShader, 0);
    EXPECT_NE(other->ComputeVariantParamsHash(none, &red, nullptr), hash) << "the pass is part of the hash";
    other->Release();
    pass->Release();
}
