// Materials on the null device: the saved properties against the sheet built
// from the shader, the stored form (sorting, old keys, damaged data), the
// copy-on-write of the shared data, the value and keyword operations and the
// per-pass cache of recorded applications.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/ObjectReferenceRemapper.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassCache.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Shaders/UnsupportedShaders.h"
#include "Runtime/Textures/RenderTexture.h"
#include "ShaderTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tools/shaders/ShaderBaker.h"

namespace
{
using shadertest::AddPass;

// Fixture that owns the shaders and materials its helpers create and destroys them in TearDown.
// The lookup hooks are plain function pointers without a context argument, so they reach the
// running fixture through s_Test.
class MaterialTest : public ShaderFixture
{
protected:
    // The order matters: s_Test is set before the hooks that dereference it are installed, and the
    // device exists before the first shader is awoken. m_ErrorShader is assigned last, so until
    // then the built-in hook answers null even for the error shader's name.
    void SetUp() override
    {
        ShaderFixture::SetUp();
        InstallShadersWiring();
        m_Device = std::make_unique<shadertest::ScopedRendererDevice>(kGfxRendererNull, 5);
        shadertest::GiveUsualCaps();
        ResetBuiltinShaderState();
        s_Test = this;
        SetShaderLookupByName(&Lookup);
        const BuiltinShaderHooks hooks = {&Builtin};
        SetBuiltinShaderHooks(&hooks);
        Shader* error = MakeShader("Hidden/InternalErrorShader");
        MakeErrorShaderParsedForm(*error->GetParsedForm());
        error->AwakeAfterLoad(0);
        m_ErrorShader = error;
    }
    // Materials go first, because destroying a shader reaches into the materials that still use it
    // and puts the error shader in its place. The hooks are cleared before the shaders are freed,
    // so that no lookup walks over dead pointers, and the device outlives all the objects made on
    // it.
    void TearDown() override
    {
        for (Material* material : m_Materials)
            DestroyAndFreeObject(material);
        m_Materials.clear();
        SetBuiltinShaderHooks(nullptr);
        SetShaderLookupByName(nullptr);
        ClearUnsupportedShaderLists();
        for (Shader* shader : m_Shaders)
            DestroyAndFreeObject(shader);
        m_Shaders.clear();
        ResetBuiltinShaderState();
        m_Device.reset();
        s_Test = nullptr;
        ShaderFixture::TearDown();
    }

    // The shader comes back before AwakeAfterLoad, so the caller can still fill its parsed form
    // and must awake it afterwards. It is listed in m_Shaders at once, which makes it visible to
    // Lookup and hands its destruction to TearDown.
    Shader* MakeShader(const char* name)
    {
        Shader* shader = shadertest::ProduceReadShader(name);
        m_Shaders.push_back(shader);
        return shader;
    }

    // A built shader declaring a colour "_Color" (0.25 grey), a float
    // "_Glossiness" (0.5) and a texture "_MainTex", with passes "FORWARD" and
    // "Other".
    Shader* MakeLitShader(const char* name = "Lit")
    {
        Shader* shader = MakeShader(name);
        SerializedShader& form = *shader->GetParsedForm();
        SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
        AddPass(subShader, "FORWARD");
        AddPass(subShader, "Other");
        // Fills all components with `x` and then sets the fourth to 1, so "_Color" defaults to
        // (0.25, 0.25, 0.25, 1), an opaque grey.
        auto add = [&](const char* property, int32_t type, float x)
        {
            SerializedProperty& declared = form.m_PropInfo.m_Props.emplace_back();
            declared.m_Name = property;
            declared.m_Type = type;
            for (float& component : declared.m_DefValue)
                component = x;
            declared.m_DefValue[3] = 1.0f;
        };
        add("_Color", kSerializedPropertyColor, 0.25f);
        add("_Glossiness", kSerializedPropertyFloat, 0.5f);
        add("_MainTex", kSerializedPropertyTexture, 0.0f);
        // Whatever awaking the shader prints is captured and thrown away. The capture has to be
        // ended before another one of stdout can begin.
        testing::internal::CaptureStdout();
        shader->AwakeAfterLoad(0);
        testing::internal::GetCapturedStdout();
        return shader;
    }

    // The shader may be null: the instantiation test makes such a material just to serve as an
    // owner. The result belongs to the fixture and must not be destroyed by the test.
    Material* MakeMaterial(Shader* shader)
    {
        Material* material = static_cast<Material*>(
            Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        material->SetName("Mat");
        material->SetShader(shader);
        m_Materials.push_back(material);
        return material;
    }
    // Hands a material made elsewhere to TearDown. Adopt an object once at most, since TearDown
    // destroys every entry and a repeated pointer would be freed twice.
    Material* Adopt(Material* material)
    {
        m_Materials.push_back(material);
        return material;
    }

    // Writes `source` and reads it into a new material, then awakes it.
    Material* RoundTrip(Material& source)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToMemory(bytes, source, 0);
        Material* read = static_cast<Material*>(
            Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Materials.push_back(read);
        ReadObjectFromMemory(*read, bytes, 0);
        // Reading fills the saved maps; awaking then builds the sheet from them and the shader,
        // which the callers go on to inspect.
        read->AwakeAfterLoad(0);
        return read;
    }

    // Searches by text in order of creation, so among shaders of equal name the earliest wins. An
    // unknown name gives null.
    static Shader* Lookup(const char* name)
    {
        for (Shader* shader : s_Test->m_Shaders)
            if (std::string(shader->GetName()) == name)
                return shader;
        return nullptr;
    }
    static Shader* Builtin(const char* name)
    {
        return std::string(name) == kErrorShaderResourceName ? s_Test->m_ErrorShader : nullptr;
    }

    // Reads the saved map, not the sheet. A name that is not saved gives -1 in all components, a
    // value the tests do not store, so a comparison with an expected colour fails instead of
    // passing by chance.
    static ColorRGBAf Saved(const Material& material, const char* name)
    {
        const auto& colors = material.GetSavedProperties().m_Colors;
        const auto at = colors.find(Id(name));
        return at != colors.end() ? at->second : ColorRGBAf(-1, -1, -1, -1);
    }
    // First component as the sheet holds it, with no conversion back to gamma, which is how the
    // tests see the stored linear value. A name the sheet lacks gives -1.
    static float SheetVectorX(const ShaderPropertySheet& sheet, const char* name)
    {
        int32_t count = 0;
        const float* value = static_cast<const float*>(sheet.FindValue(Id(name), kShaderPropertyVector, count));
        return value != nullptr ? value[0] : -1.0f;
    }

    static inline MaterialTest* s_Test = nullptr;
    // Held by pointer so that TearDown can end the device at a chosen point, after the objects and
    // before the base fixture's own teardown.
    std::unique_ptr<shadertest::ScopedRendererDevice> m_Device;
    std::vector<Shader*> m_Shaders;
    std::vector<Material*> m_Materials;
    Shader* m_ErrorShader = nullptr;
};

// ---------------------------------------------------------------------------
// Saved properties and the built sheet

TEST_F(MaterialTest, SavedValuesOverlayTheDefaultsAndUndeclaredNamesAreKeptButNotApplied)
{
    SetColorSpace(kLinearColorSpace);
    Shader* shader = MakeLitShader();
    Material* material = MakeMaterial(shader);
    material->GetSavedProperties().m_Colors[Id("_Color")] = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    material->GetSavedProperties().m_Colors[Id("_Undeclared")] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    // The two colours were written straight into the saved map, past the setters, so the sheet
    // does not know them yet. Awaking builds it again: gamma 0.5 becomes ((0.5 + 0.055) /
    // 1.055)^2.4, about 0.214.
    material->AwakeAfterLoad(0);

    const ShaderPropertySheet& sheet = material->GetProperties();
    EXPECT_NEAR(SheetVectorX(sheet, "_Color"), 0.214f, 0.001f) << "stored linear";
    EXPECT_LT(sheet.FindIndex(Id("_Undeclared"), kShaderPropertyVector), 0);
    EXPECT_NEAR(material->GetColor(Id("_Color")).x, 0.5f, 1e-5f) << "read back in gamma";
    // The test saved no value for this name, so 0.5 is the shader's default. It also shows that
    // plain floats are not converted in linear space as colours are.
    EXPECT_NEAR(sheet.GetFloatByIndex(sheet.FindIndex(Id("_Glossiness"), kShaderPropertyFloat)), 0.5f, 1e-6f);

    Material* read = RoundTrip(*material);
    EXPECT_FLOAT_EQ(Saved(*read, "_Color").r, 0.5f) << "the file keeps gamma";
    EXPECT_FLOAT_EQ(Saved(*read, "_Undeclared").b, 0.3f) << "written back";
    EXPECT_NEAR(SheetVectorX(read->GetProperties(), "_Color"), 0.214f, 0.001f);
}

// The stored arrays as a reader that keeps their order sees them.
struct StoredSaved
{
    // Arrays of pairs instead of maps, because a map would put the keys into its own order and
    // hide the order in the data. The "map" type string given in Transfer makes the arrays pass
    // for the maps a material stores.
    dynamic_array<std::pair<CoreString, OrvexTexEnv>> m_TexEnvs{kMemTempAlloc};
    dynamic_array<std::pair<CoreString, float>> m_Floats{kMemTempAlloc};
    dynamic_array<std::pair<CoreString, ColorRGBAf>> m_Colors{kMemTempAlloc};
    static const char* GetTypeString() { return "OrvexPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.TransferWithTypeString(m_TexEnvs, "m_TexEnvs", "map", kNoTransferFlags);
        transfer.TransferWithTypeString(m_Floats, "m_Floats", "map", kNoTransferFlags);
        transfer.TransferWithTypeString(m_Colors, "m_Colors", "map", kNoTransferFlags);
    }
};

// A material's stored fields as a reader that keeps the arrays' order sees
// them (and a writer of older data writes them), around saved properties of
// type `Saved`.
template<class Saved>
struct StoredMaterialOf
{
    // Just the fields the tests look at. There is none for the shader, so data written from this
    // struct carries no shader reference. The field names have to be the material's own for the
    // two layouts to match.
    CoreString m_Name{kMemTempAlloc};
    dynamic_array<std::pair<CoreString, CoreString>> stringTagMap{kMemTempAlloc};
    dynamic_array<CoreString> disabledShaderPasses{kMemTempAlloc};
    Saved m_SavedProperties;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.TransferWithTypeString(stringTagMap, "stringTagMap", "map", kNoTransferFlags);
        transfer.Transfer(disabledShaderPasses, "disabledShaderPasses");
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
    }
};

TEST_F(MaterialTest, ANeverBuiltWriteCompletesTheMapsAndWritesThemSortedByNameText)
{
    Shader* shader = MakeLitShader();
    Material* material = MakeMaterial(shader);
    // Interned in the opposite order of their text.
    material->GetSavedProperties().m_Floats[Id("_Zeta")] = 1.0f;
    material->GetSavedProperties().m_Floats[Id("_Alpha")] = 2.0f;
    // Drops the built sheet but not the saved maps: "_Zeta" and "_Alpha" still turn up in the
    // written data. "_Glossiness" and "_MainTex" were not put in by this test and come from the
    // shader's declarations.
    material->ClearProperties();
    material->SetOverrideTag("RenderType", "Opaque");

    StoredObject stored(*material, "Material");
    ASSERT_TRUE(stored.written);
    StoredMaterialOf<StoredSaved> seen;
    stored.ReadInto(seen, 0, "Material");
    std::vector<std::string> floats;
    for (const auto& pair : seen.m_SavedProperties.m_Floats)
        floats.push_back(pair.first.c_str());
    // "_Zeta" was interned before "_Alpha", so sorting by identifier would put it first. This
    // order can come from comparing the texts alone.
    EXPECT_EQ(floats, (std::vector<std::string>{"_Alpha", "_Glossiness", "_Zeta"}));
    ASSERT_EQ(seen.m_SavedProperties.m_TexEnvs.size(), 1u);
    const auto& mainTex = seen.m_SavedProperties.m_TexEnvs[0];
    EXPECT_STREQ(mainTex.first.c_str(), "_MainTex");
    // A declared texture without a saved value is written with neutral settings: scale 1, offset 0
    // and a null reference.
    EXPECT_EQ(mainTex.second.scale, Vector2f(1.0f, 1.0f));
    EXPECT_EQ(mainTex.second.offset, Vector2f(0.0f, 0.0f));
    EXPECT_TRUE(mainTex.second.texture.IsNull());
    ASSERT_EQ(seen.stringTagMap.size(), 1u);
    EXPECT_STREQ(seen.stringTagMap[0].first.c_str(), "RenderType");
    EXPECT_STREQ(seen.stringTagMap[0].second.c_str(), "Opaque");
}

// Version 2 of the saved properties: keys are "FastPropertyName" records.
struct OldSaved
{
    dynamic_array<std::pair<FastPropertyName, float>> m_Floats{kMemTempAlloc};
    dynamic_array<std::pair<FastPropertyName, ColorRGBAf>> m_Colors{kMemTempAlloc};
    static const char* GetTypeString() { return "OrvexPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // Written empty, so that the old layout still has its texture map in front of the floats
        // and colours.
        dynamic_array<std::pair<FastPropertyName, OrvexTexEnv>> texEnvs(kMemTempAlloc);
        transfer.TransferWithTypeString(texEnvs, "m_TexEnvs", "map", kNoTransferFlags);
        transfer.TransferWithTypeString(m_Floats, "m_Floats", "map", kNoTransferFlags);
        transfer.TransferWithTypeString(m_Colors, "m_Colors", "map", kNoTransferFlags);
    }
};

TEST_F(MaterialTest, Version2KeysTagsAndDisabledPassesReadIntoTheSameRecords)
{
    StoredMaterialOf<OldSaved> old;
    old.m_Name = "Old";
    old.m_SavedProperties.m_Floats.emplace_back(FastPropertyName("_Glossiness"), 0.75f);
    // A second entry under the same key, which the array can hold and the material's map cannot.
    // Reading has to choose one, and 0.75, the earlier, is kept.
    old.m_SavedProperties.m_Floats.emplace_back(FastPropertyName("_Glossiness"), 0.1f);
    old.m_SavedProperties.m_Colors.emplace_back(FastPropertyName("_Color"), ColorRGBAf(1, 0, 0, 1));
    old.stringTagMap.emplace_back(CoreString("RenderType"), CoreString("Transparent"));
    old.disabledShaderPasses.push_back(CoreString("Other"));
    StoredObject stored(old, "Material");
    Material* material = Adopt(static_cast<Material*>(
        Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)));
    // Reads through the matching reader directly and does not awake the material, so the checks
    // below see what the read alone has produced, tags and disabled passes included.
    stored.Read([&](TypeTreeMatchingReader& reader) { material->TransferMatchingRead(reader); });

    EXPECT_FLOAT_EQ(material->GetSavedProperties().m_Floats.at(Id("_Glossiness")), 0.75f) << "the first stays";
    EXPECT_FLOAT_EQ(Saved(*material, "_Color").r, 1.0f);
    EXPECT_EQ(material->GetTag("RenderType", false, "none"), CoreString("Transparent"));
    EXPECT_FALSE(material->GetShaderPassEnabled("Other"));
    EXPECT_TRUE(material->GetShaderPassEnabled("FORWARD"));
}

TEST_F(MaterialTest, CutShortDataIsReportedNamingTheMaterialAndLeavesEmptyMaps)
{
    Material* source = MakeMaterial(MakeLitShader());
    source->SetName("Broken");
    source->GetSavedProperties().m_Floats[Id("_Glossiness")] = 0.75f;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, *source, 0);
    // Cut inside the name, inside the maps and inside the last array.
    for (uint32_t keep : {bytes.size() - 3, bytes.size() / 2, 12u})
    {
        dynamic_array<uint8_t> cut(kMemTempAlloc);
        cut.resize_uninitialized(keep);
        std::memcpy(cut.data(), bytes.data(), keep);
        Material* read = Adopt(static_cast<Material*>(
            Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)));
        // Created anew in each round, so the counts start at zero and exactly one report per
        // damaged read is required.
        LogCapture logs;
        ReadObjectFromMemory(*read, cut, 0);
        EXPECT_EQ(logs.Count("Material '"), 1) << keep;
        EXPECT_EQ(logs.Count("in 'MemoryStream' is damaged"), 1) << "the error names what was read: " << keep;
        EXPECT_TRUE(read->GetSavedProperties().m_Floats.empty()) << keep;
        read->AwakeAfterLoad(0);
        // Asks just for a value other than 0.75. What the float reads as without its saved value
        // is left open, since a cut may also affect which shader the material ends up with.
        EXPECT_NE(read->GetFloat(Id("_Glossiness")), 0.75f) << "nothing of the damaged maps is used: " << keep;
    }
}

// The references the unused-asset walk sees, in order.
struct ReferenceRecorder : ObjectReferenceRemapCallback
{
    // Returning the id it was given leaves the reference as it is, so this callback observes
    // without changing. Repeated ids are recorded again, which lets the test count the visits.
    int32_t Remap(int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID;
    }
    std::vector<int32_t> seen;
};

TEST_F(MaterialTest, TheReferenceWalkVisitsTheShaderThenEachTextureAndWritesBack)
{
    Material* material = MakeMaterial(MakeLitShader());
    OrvexPropertySheet& saved = material->GetSavedProperties();
    // No objects with the ids 500 and 400 are made here; the walk works on the numbers alone.
    // "_MainTex", which the shader declares, is the third texture.
    saved.m_TexEnvs[Id("_B")].texture = PPtr<Texture>::FromInstanceID(500);
    saved.m_TexEnvs[Id("_A")].texture = PPtr<Texture>::FromInstanceID(400);
    ReferenceRecorder recorder;
    ObjectReferenceRemapper walk(0, false);
    walk.SetCallback(&recorder);
    material->TransferRemapPPtrs(walk);
    ASSERT_EQ(recorder.seen.size(), 4u) << "the shader and three textures";
    EXPECT_EQ(recorder.seen[0], material->GetShaderPPtr().GetInstanceID());
    // The shader's place at the front is fixed, but the order among the textures is not tested, so
    // these are counted rather than looked up by position.
    EXPECT_EQ(std::count(recorder.seen.begin(), recorder.seen.end(), 500), 1);
    EXPECT_EQ(std::count(recorder.seen.begin(), recorder.seen.end(), 400), 1);

    struct Shift : ObjectReferenceRemapCallback
    {
        int32_t Remap(int32_t instanceID, TransferMetaFlags) override { return instanceID == 500 ? 501 : instanceID; }
    } shift;
    // This walk passes true where the recording one passed false, and the callback's answers end
    // up in the saved map: 500 becomes 501, while 400 is answered unchanged and stays.
    ObjectReferenceRemapper remap(0, true);
    remap.SetCallback(&shift);
    material->TransferRemapPPtrs(remap);
    EXPECT_EQ(saved.m_TexEnvs[Id("_B")].texture.GetInstanceID(), 501);
    EXPECT_EQ(saved.m_TexEnvs[Id("_A")].texture.GetInstanceID(), 400);
}

TEST_F(MaterialTest, ARenderTextureCreatedAfterTheBuildIsBoundAtTheNextAcquisition)
{
    // A copy to put back at the end, because the next lines change the global capabilities through
    // the reference the function returns.
    const GraphicsCaps caps = GetGraphicsCaps();
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    GetGraphicsCaps().supportsRenderTextureFormat[0] = true;
    // A stored render texture, as a scene's material refers to it.
    RenderTexture& target = *static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    target.SetWidth(16);
    target.SetHeight(16);
    Material* material = MakeMaterial(MakeLitShader());
    material->GetSavedProperties().m_TexEnvs[Id("_MainTex")].texture = PPtr<Texture>(&target);
    material->AwakeAfterLoad(0);
    EXPECT_EQ(material->GetProperties().GetTextureId(Id("_MainTex")), 0) << "no surfaces yet";
    // The camera drawing into it makes its surfaces, and so its identifier.
    ASSERT_TRUE(target.Create());
    ASSERT_NE(target.GetTextureID(), 0);
    // Nothing was set on the material since the texture got its surfaces, so acquiring the shared
    // data is what has to bring the sheet's texture id up to date. The Release on `data` gives
    // back a reference, whereas the one on `target` drops the surfaces.
    MaterialSharedData* data = material->AcquireSharedData();
    EXPECT_EQ(data->properties.GetTextureId(Id("_MainTex")), target.GetTextureID());
    data->Release();
    // Released and made again: bound again.
    target.Release();
    ASSERT_TRUE(target.Create());
    data = material->AcquireSharedData();
    EXPECT_EQ(data->properties.GetTextureId(Id("_MainTex")), target.GetTextureID());
    data->Release();
    // The render texture is not listed in the fixture, so the test destroys it itself, after both
    // references to the shared data have been returned.
    DestroyAndFreeObject(&target);
    GetGraphicsCaps() = caps;
}

// ---------------------------------------------------------------------------
// Shared data

TEST_F(MaterialTest, ASetterWhileAJobHoldsTheSharedDataGivesTheMaterialAPrivateCopy)
{
    Shader* shader = MakeLitShader();
    Material* material = MakeMaterial(shader);
    material->SetFloat(Id("_Glossiness"), 0.25f);
    MaterialSharedData* held = material->AcquireSharedData();
    ASSERT_NE(held, nullptr);
    // With the hashes up to date, as they are after the acquisition above, the attempt succeeds
    // and gives the same object. It is a reference of its own and needs its own Release.
    MaterialSharedData* again = material->TryAcquireSharedData();
    EXPECT_EQ(again, held);
    if (again != nullptr)
        again->Release();
    held->Release();

    // Each setter family copies before it writes.
    const std::vector<std::function<void()>> setters = {
        [&] { material->SetFloat(Id("_Glossiness"), 0.9f); },
        [&] { material->SetColor(Id("_Color"), Vector4f(1, 1, 1, 1)); },
        [&] { material->SetVector(Id("_Color"), Vector4f(1, 1, 1, 1)); },
        [&] { material->SetMatrix(Id("_M"), Matrix4x4f()); },
        [&] { material->SetTextureOffsetScale(Id("_MainTex"), Vector2f(2, 2), Vector2f(0, 0)); },
        [&] { material->EnableKeyword("KEY_A"); },
        [&] { material->SetOverrideTag("Queue", "Geometry"); },
        [&] { material->SetShaderPassEnabled("Other", false); },
        [&] { material->ClearProperties(); },
    };
    for (size_t i = 0; i < setters.size(); ++i)
    {
        // The material and the job now share the data, two references. The setter must move the
        // material to a copy, which leaves the job's as the last one, hence the count of 1 below.
        // SetVector repeats the value SetColor has just written and must still copy, so an
        // unchanged value is no excuse to write in place.
        MaterialSharedData* job = material->AcquireSharedData();
        // Taken anew in each round, because the material's value moves on: the first job sees 0.25
        // before and after its setter writes 0.9, and the next starts from 0.9.
        const float before =
            job->properties.GetFloatByIndex(job->properties.FindIndex(Id("_Glossiness"), kShaderPropertyFloat));
        setters[i]();
        EXPECT_NE(material->PeekSharedData(), job) << "setter " << i;
        EXPECT_EQ(job->GetRefCount(), 1) << "setter " << i;
        EXPECT_FLOAT_EQ(
            job->properties.GetFloatByIndex(job->properties.FindIndex(Id("_Glossiness"), kShaderPropertyFloat)), before)
            << "setter " << i;
        job->Release();
    }
}

TEST_F(MaterialTest, AnInstantiatedMaterialOwnsItsCopyAtOnceAndIsFoundAgainForItsOwner)
{
    Material* material = MakeMaterial(MakeLitShader());
    material->SetFloat(Id("_Glossiness"), 0.25f);
    Material* owner = MakeMaterial(nullptr);
    Material* instance = Adopt(Material::GetInstantiatedMaterial(material, owner, true));
    ASSERT_NE(instance, nullptr);
    EXPECT_STREQ(instance->GetName(), "Mat (Instance)");
    EXPECT_NE(instance->PeekSharedData(), material->PeekSharedData());
    EXPECT_EQ(instance->PeekSharedData()->ownerMaterial, instance->GetInstanceID());
    EXPECT_FLOAT_EQ(instance->GetFloat(Id("_Glossiness")), 0.25f);
    instance->SetFloat(Id("_Glossiness"), 0.75f);
    EXPECT_FLOAT_EQ(material->GetFloat(Id("_Glossiness")), 0.25f);
    // An instance that already belongs to this owner is returned as it is, with no second copy.
    // The result is therefore not adopted again.
    EXPECT_EQ(Material::GetInstantiatedMaterial(instance, owner, true), instance);
}

// ---------------------------------------------------------------------------
// Operations

TEST_F(MaterialTest, AnUndeclaredFloatIsVisibleButNotSavedAndDeclaredOnesAreSavedWhenListed)
{
    Material* material = MakeMaterial(MakeLitShader());
    // The shader does not declare "_Extra", so the value lives in the sheet alone and does not
    // enter the saved map. "_Glossiness" below is declared and goes into both.
    material->SetFloat(Id("_Extra"), 3.0f);
    EXPECT_FLOAT_EQ(material->GetFloat(Id("_Extra")), 3.0f);
    EXPECT_TRUE(material->HasProperty(Id("_Extra")));
    EXPECT_EQ(material->GetSavedProperties().m_Floats.count(Id("_Extra")), 0u);
    material->SetFloat(Id("_Glossiness"), 0.125f);
    EXPECT_FLOAT_EQ(material->GetSavedProperties().m_Floats.at(Id("_Glossiness")), 0.125f);
    EXPECT_TRUE(material->HasProperty(Id("_MainTex_ST"))) << "companions count";
    EXPECT_FALSE(material->HasProperty(Id("_Nothing")));
    EXPECT_TRUE(material->GetMatrix(Id("_Nothing")).IsIdentity());
    EXPECT_EQ(material->GetTextureScaleAndOffset(Id("_MainTex")), Vector4f(1, 1, 0, 0));
    // Despite the method's name the scale comes first. It is read back as (scale.x, scale.y,
    // offset.x, offset.y), here (2, 3, 0.5, 0).
    material->SetTextureOffsetScale(Id("_MainTex"), Vector2f(2, 3), Vector2f(0.5f, 0));
    EXPECT_EQ(material->GetTextureScaleAndOffset(Id("_MainTex")), Vector4f(2, 3, 0.5f, 0));
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.at(Id("_MainTex")).scale, Vector2f(2, 3));
}

TEST_F(MaterialTest, ColoursInLinearSpaceAreReadBackAsSetAndSavedInGamma)
{
    SetColorSpace(kLinearColorSpace);
    Material* material = MakeMaterial(MakeLitShader());
    material->SetColor(Id("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 1));
    // The same colour exists in two forms: the saved map keeps the 0.5 that was set, the sheet
    // holds about 0.214 for the device, and GetColor converts the latter back.
    const Vector4f read = material->GetColor(Id("_Color"));
    EXPECT_NEAR(read.x, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(read.w, 1.0f);
    EXPECT_FLOAT_EQ(Saved(*material, "_Color").r, 0.5f);
    EXPECT_NEAR(SheetVectorX(material->GetProperties(), "_Color"), 0.214f, 0.001f);
}

TEST_F(MaterialTest, KeywordsAreNormalisedAndAnEnabledKeywordKeepsTheHashesValid)
{
    Material* material = MakeMaterial(MakeLitShader());
    material->SetShaderKeywords({CoreString("B"), CoreString("A"), CoreString("A")});
    // The list "B", "A", "A" is sorted and stripped of its duplicate, so equal sets of keywords
    // give equal strings whatever order they were set in.
    EXPECT_EQ(material->GetShaderKeywordString(), CoreString("A B"));
    EXPECT_TRUE(material->IsKeywordEnabled("A"));
    // Acquiring brings the hashes up to date, and giving the reference back leaves them valid.
    // That is the starting point for the two keyword calls below.
    MaterialSharedData* held = material->AcquireSharedData();
    held->Release();
    ASSERT_FALSE(material->PeekSharedData()->HashesOutOfDate());
    // "A" is already on, so nothing changes and the hashes stay valid. Disabling it is a real
    // change and marks them out of date.
    material->EnableKeyword("A");
    EXPECT_FALSE(material->PeekSharedData()->HashesOutOfDate());
    material->DisableKeyword("A");
    EXPECT_TRUE(material->PeekSharedData()->HashesOutOfDate());
    EXPECT_EQ(material->GetShaderKeywordString(), CoreString("B"));
    // TryAcquireSharedData does not compute hashes: when they are out of date it answers null, and
    // the caller has to use AcquireSharedData.
    EXPECT_EQ(material->TryAcquireSharedData(), nullptr) << "hashes out of date";
}

TEST_F(MaterialTest, TagsPassesQueueAndShaderChanges)
{
    Shader* shader = MakeLitShader();
    Material* material = MakeMaterial(shader);
    material->SetOverrideTag("RenderType", "Opaque");
    EXPECT_EQ(material->GetTag("RenderType", false, "dflt"), CoreString("Opaque"));
    material->SetOverrideTag("RenderType", "");
    EXPECT_EQ(material->GetTag("RenderType", false, "dflt"), CoreString("dflt"));

    material->SetShaderPassEnabled("Other", false);
    material->SetShaderPassEnabled("Other", false);
    // Disabling a pass twice leaves one entry, so enabling it once is enough to bring it back.
    EXPECT_EQ(material->PeekSharedData()->disabledPasses.size(), 1u);
    material->SetShaderPassEnabled("Other", true);
    EXPECT_TRUE(material->GetShaderPassEnabled("Other"));

    EXPECT_EQ(material->GetPassCount(), 2);
    EXPECT_EQ(material->FindPass("FORWARD"), 0);
    EXPECT_EQ(material->FindPass("Forward"), -1) << "case-sensitive";
    EXPECT_EQ(material->GetPassName(1), CoreString("Other"));
    {
        LogCapture logs;
        // A pass index out of range is answered with an empty name and one logged message, not a
        // stop.
        EXPECT_EQ(material->GetPassName(5), CoreString(""));
        EXPECT_EQ(logs.Count("Trying to access pass 5, but material 'Mat' has only 2 passes."), 1);
    }

    material->SetColor(Id("_Color"), Vector4f(0.75f, 0, 0, 1));
    material->SetRenderQueue(3000);
    EXPECT_EQ(material->GetRenderQueue(), 3000);
    material->SetOverrideTag("RenderType", "Opaque");
    Shader* other = MakeLitShader("Other Lit");
    // Changing the shader drops the custom queue, with -1 standing for none, and the override
    // tags. The saved colour is kept and applied to the sheet built from the new shader.
    material->SetShader(other);
    EXPECT_EQ(material->GetCustomRenderQueue(), -1);
    EXPECT_EQ(material->GetTag("RenderType", false, "dflt"), CoreString("dflt"));
    EXPECT_FLOAT_EQ(material->GetColor(Id("_Color")).x, 0.75f) << "saved values re-applied";
}

TEST_F(MaterialTest, LerpClampsAndContentHashFollowsTheSavedValues)
{
    Shader* shader = MakeLitShader();
    Material* a = MakeMaterial(shader);
    Material* b = MakeMaterial(shader);
    Material* destination = MakeMaterial(shader);
    a->SetFloat(Id("_Glossiness"), 0.0f);
    b->SetFloat(Id("_Glossiness"), 1.0f);
    // The factor 2 is clamped to 1 and gives b's value, 1. With 0.25 the result is 0 + 0.25 * (1 -
    // 0) = 0.25.
    Material::Lerp(*destination, *a, *b, 2.0f);
    EXPECT_FLOAT_EQ(destination->GetFloat(Id("_Glossiness")), 1.0f);
    Material::Lerp(*destination, *a, *b, 0.25f);
    EXPECT_FLOAT_EQ(destination->GetFloat(Id("_Glossiness")), 0.25f);
    // Lerp writes to the sheet and leaves the saved map alone. The 0.5 found there is the shader's
    // default, as nothing in this test sets the float on the destination.
    EXPECT_FLOAT_EQ(destination->GetSavedProperties().m_Floats.at(Id("_Glossiness")), 0.5f) << "saved unchanged";

    Material* copy = Adopt(Material::CreateFromMaterial(*a, 0));
    EXPECT_EQ(copy->ComputeContentHash(), a->ComputeContentHash());
    copy->SetFloat(Id("_Glossiness"), 0.5f);
    EXPECT_NE(copy->ComputeContentHash(), a->ComputeContentHash());
}

// ---------------------------------------------------------------------------
// Pass cache

TEST_F(MaterialTest, APassCacheKeepsTheFourMostRecentCombinations)
{
    MaterialPassCache cache;
    auto bits = [](int32_t keyword)
    {
        ShaderKeywordBits set;
        set.Enable(keyword);
        return set;
    };
    // After these inserts the order of use, newest first, is 4, 3, 2, 1. The Find below counts as
    // a use and makes it 1, 4, 3, 2, so inserting 5 pushes out 2 and not the older insert 1.
    for (int32_t k : {1, 2, 3, 4}) // A B C D
    {
        MaterialPassCacheEntry entry;
        entry.keywords = bits(k);
        cache.Insert(entry);
    }
    ASSERT_NE(cache.Find(bits(1)), nullptr); // A again
    MaterialPassCacheEntry e;
    e.keywords = bits(5);
    cache.Insert(e);
    EXPECT_EQ(cache.Find(bits(2)), nullptr) << "E replaced B";
    for (int32_t k : {1, 3, 4, 5})
        EXPECT_NE(cache.Find(bits(k)), nullptr) << k;
    cache.ReleaseEntries();
    EXPECT_EQ(cache.Find(bits(1)), nullptr);
    // Releasing also puts the recency list back to its starting order. Its elements can carry the
    // kFilled flag besides the slot number, so the plain 3 and 0 show that the flags are gone too.
    EXPECT_EQ(cache.recency[0], 3);
    EXPECT_EQ(cache.recency[3], 0);
}

TEST_F(MaterialTest, ADeviceThatDoesNotRecordCreatesEmptyCachesAndJobsOrNoCacheCreateNone)
{
    Material* material = MakeMaterial(MakeLitShader());
    MaterialSharedData* data = material->AcquireSharedData();
    Shader* shader = material->GetShader();
    ShaderPass* pass = shader->GetRuntimeShader()->GetActiveSubShader().GetPass(0);
    ShadingContext context;
    // The flag before the last argument asks for the cache. Here it is false, in the next call
    // graphics jobs rule the cache out, and the last two calls fulfil both conditions.
    ApplyMaterialPass(*data, context, shader, pass, nullptr, false, nullptr);
    EXPECT_TRUE(data->passCaches.empty());
    context.graphicsJobs = true;
    ApplyMaterialPass(*data, context, shader, pass, nullptr, true, nullptr);
    EXPECT_TRUE(data->passCaches.empty());
    context.graphicsJobs = false;
    ApplyMaterialPass(*data, context, shader, pass, nullptr, true, nullptr);
    ApplyMaterialPass(*data, context, shader, pass, nullptr, true, nullptr);
    // Caches belong to a pass, so applying the same pass twice creates one. It stays unfilled,
    // because the null device gives no recording to keep.
    ASSERT_EQ(data->passCaches.size(), 1u);
    EXPECT_EQ(data->passCaches[0]->recency[0] & MaterialPassCache::kFilled, 0) << "nothing recorded";
    data->Release();
}

// A null device that records: each recording gives a list of one byte, each
// replay is counted.
class RecordingDevice : public shadertest::ScopedRendererDevice
{
public:
    RecordingDevice() : ScopedRendererDevice(kGfxRendererNull, 5) {}
    bool BeginRecording() override
    {
        ++recordings;
        return true;
    }
    bool EndRecording(GfxDisplayList** list, const ShaderPropertySource*) override
    {
        GfxRecordingContext context(kMemGfxDevice);
        const uint8_t byte = 0;
        *list = ORVEX_NEW(GfxDisplayList, kMemGfxDevice, &byte, 1, context);
        // A bare pointer without a reference of its own. A test that looks at the list after the
        // cache may have dropped it must call AddRef first.
        lastList = *list;
        return true;
    }
    int32_t CallDisplayList(GfxDisplayList&, const ShaderPropertySource*) override
    {
        ++replays;
        return 0;
    }
    int recordings = 0;
    int replays = 0;
    GfxDisplayList* lastList = nullptr;
};

TEST_F(MaterialTest, ARecordingDeviceReplaysAKnownCombinationAndTheCacheGoesWithTheSharedData)
{
    Material* material = MakeMaterial(MakeLitShader());
    Shader* shader = material->GetShader();
    ShaderPass* pass = shader->GetRuntimeShader()->GetActiveSubShader().GetPass(0);
    // While this object lives it takes the place of the fixture's device, so the apply calls below
    // arrive at its counters.
    RecordingDevice device;
    ShadingContext context;
    MaterialSharedData* data = material->AcquireSharedData();
    const int32_t recorded = ApplyMaterialPass(*data, context, shader, pass, nullptr, true, nullptr);
    ASSERT_EQ(device.recordings, 1);
    ASSERT_NE(recorded, -1) << "the lit pass has a vertex stage";
    GfxDisplayList* list = device.lastList;
    // The test's own reference beside the cache's makes 2. It keeps the list alive after the cache
    // lets go, so that the count can be read as 1 at the end.
    list->AddRef();
    EXPECT_EQ(ApplyMaterialPass(*data, context, shader, pass, nullptr, true, nullptr), recorded)
        << "a hit answers the vertex stage's inputs as the recorded apply did";
    EXPECT_EQ(device.recordings, 1) << "a hit records nothing";
    EXPECT_EQ(device.replays, 1);
    // The cache is searched by the keywords of the context and the material together, so one more
    // keyword in the context is a combination it does not know.
    context.keywords.Enable(ShaderKeywordMap::Create("OTHER"));
    ApplyMaterialPass(*data, context, shader, pass, nullptr, true, nullptr);
    EXPECT_EQ(device.recordings, 2) << "another combination is recorded";
    // Must come before the setter. With the data still held, SetFloat would write to a private
    // copy, and the old data could keep the recorded list alive.
    data->Release();
    EXPECT_EQ(list->GetRefCount(), 2) << "the cache still holds it";
    material->SetFloat(Id("_Glossiness"), 0.3f);
    EXPECT_EQ(list->GetRefCount(), 1) << "a change drops the recorded passes";
    list->Release();
}

// The values a recorded pass packed: each replay fetches again those that
// change between replays (the device's built-in lights, the global sheet),
// not the material's own.
class PatchRecordingDevice : public RecordingDevice
{
public:
    // Starts over at each call, so `patched` describes the latest pack and not a sum over several.
    // A null pack leaves it empty, and stages the pack does not have are skipped.
    void ApplyShaderParameters(const ShaderParameterPack* pack) override
    {
        patched.clear();
        for (int32_t stage = 0; pack != nullptr && stage < kShaderParameterStageCount; ++stage)
            if (pack->HasStage(stage))
                for (const PreparedValuePatch& patch : pack->stages[stage].patches)
                    patched.push_back(patch.name);
    }
    std::vector<int32_t> patched;
};

TEST_F(MaterialTest, ARecordedPassFetchesTheBuiltinsAndGlobalsAgainAtEachReplay)
{
    Material* material = MakeMaterial(MakeLitShader());
    Shader* shader = material->GetShader();
    ShaderPass* pass = shader->GetRuntimeShader()->GetActiveSubShader().GetPass(0);
    PatchRecordingDevice device;
    ShadingContext context;
    MaterialSharedData* data = material->AcquireSharedData();
    ShaderSubProgram* selected[kShaderProgramStageCount] = {};
    // Applied without the cache just to learn which sub-programs get selected. Their parameter
    // layout can then be extended before the pass is recorded for the first time.
    ApplyMaterialPass(*data, context, shader, pass, nullptr, false, selected);
    ASSERT_NE(selected[1], nullptr);
    // Adds one value per source: a built-in light, the material and the global sheet. The
    // positions 0, 16 and 32 give each vector its four floats of 4 bytes, and the buffer size is
    // calculated once the three are in.
    GpuProgramParamLayout& layout = selected[1]->GetParamLayout();
    layout.AddVectorParam("_LightColor0", 0, 0, 0, 4, -1, nullptr);
    layout.AddVectorParam("_Color", 16, 0, 0, 4, -1, nullptr);
    layout.AddVectorParam("_GlobalTint", 32, 0, 0, 4, -1, nullptr);
    layout.CalculateValuesBufferSize();
    // Marks the context's values as able to change after a recording. This is what puts
    // "_GlobalTint" among the values to fetch again at a replay.
    context.values.SetValuesMayChangeAfterRecording(true);
    context.values.SetVector(Id("_GlobalTint"), Vector4f(0.5f, 0.5f, 0.5f, 1.0f), 0);

    ApplyMaterialPass(*data, context, shader, pass, nullptr, true, nullptr);
    ASSERT_EQ(device.recordings, 1);
    std::vector<int32_t> patched = device.patched;
    // The order of the patches is not part of the check, so both lists are sorted by id. Comparing
    // them whole still catches an extra or a doubled name.
    std::sort(patched.begin(), patched.end());
    std::vector<int32_t> want = {Id("_LightColor0"), Id("_GlobalTint")};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(patched, want) << "the light's colour and the global value, not the material's colour";
    // Emptied by hand, so that names from the recorded apply cannot linger if the next apply does
    // not reach ApplyShaderParameters at all.
    device.patched.clear();
    ApplyMaterialPass(*data, context, shader, pass, nullptr, false, nullptr);
    EXPECT_TRUE(device.patched.empty()) << "an apply outside a recording packs no patches";
    data->Release();
}

TEST_F(MaterialTest, AShaderThatGoesAwayTakesTheRecordedPassesAndLeavesTheErrorShaderInItsPlace)
{
    Shader* shader = MakeLitShader();
    Material* material = MakeMaterial(shader);
    material->SetFloat(Id("_Glossiness"), 0.75f);
    ShaderPass* pass = shader->GetRuntimeShader()->GetActiveSubShader().GetPass(0);
    RecordingDevice device;
    ShadingContext context;
    MaterialSharedData* data = material->AcquireSharedData();
    ApplyMaterialPass(*data, context, shader, pass, nullptr, true, nullptr);
    data->Release();
    GfxDisplayList* list = device.lastList;
    ASSERT_NE(list, nullptr);
    // Taken before the shader is destroyed, because the cache's reference goes with it and the
    // count could not be read from a freed list.
    list->AddRef();

    // Removed from the fixture's list first, otherwise Lookup could return the dead shader and
    // TearDown would destroy it a second time. From the next line on, `pass` dangles as well.
    m_Shaders.erase(std::find(m_Shaders.begin(), m_Shaders.end(), shader));
    DestroyAndFreeObject(shader);
    EXPECT_EQ(list->GetRefCount(), 1) << "dropped before the passes went";
    list->Release();
    EXPECT_TRUE(material->PeekSharedData()->cachedPasses.empty());
    EXPECT_EQ(material->GetShader(), m_ErrorShader);
    EXPECT_EQ(material->PeekSharedData()->shader, m_ErrorShader) << "no pointer to the gone shader is kept";
    EXPECT_FLOAT_EQ(material->GetFloat(Id("_Glossiness")), 0.75f);
    EXPECT_FLOAT_EQ(material->GetSavedProperties().m_Floats.at(Id("_Glossiness")), 0.75f) << "the saved value stays";
}

TEST_F(MaterialTest, ACacheHitWithoutAVertexStageAnswersMinusOne)
{
    Material* material = MakeMaterial(MakeLitShader());
    MaterialSharedData* data = material->AcquireSharedData();
    Shader* shader = material->GetShader();
    ShaderPass* pass = shader->GetRuntimeShader()->GetActiveSubShader().GetPass(0);
    ShadingContext context;
    // An entry made by hand with nothing but its keywords, so it names no vertex stage. The
    // keywords must be those of the context joined with the material's, the same combination the
    // apply searches for, or there would be no hit.
    MaterialPassCacheEntry entry;
    entry.keywords = context.keywords;
    entry.keywords |= data->keywords;
    FindOrCreatePassCache(*data, pass).Insert(entry);
    // Left uninitialised on purpose: the null expected in the first slot has to be written by the
    // cache hit itself.
    ShaderSubProgram* out[kShaderProgramStageCount];
    EXPECT_EQ(ApplyMaterialPass(*data, context, shader, pass, nullptr, true, out), -1);
    EXPECT_EQ(out[0], nullptr);
    data->Release();
}
} // namespace
