// ProceduralMaterial and ProceduralTexture calls from scripts
// (ProceduralBindingsFixture.cs, through the engine assembly's public
// members) on materials and textures made here: a frozen material's setters
// raise the frozen error naming the call while its getters answer, lookups
// by label and of missing inputs, the cache size without linked data, the
// load-time flag over the loading behaviours, a texture's alpha by its alpha
// source and the pixels of an empty texture, and a destroyed object's
// NullReferenceException.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
// The image is opened on first use and kept in a function static, so later calls return the same
// one. Without an engine image the fixture assembly is not opened, and that null is kept for the
// rest of the run.
MonoImage* FixtureImage()
{
    static MonoImage* image = MonoTestSupport::EngineImage() != nullptr
                                  ? MonoTestSupport::OpenImage(ORVEX_PROCEDURAL_FIXTURE_ASSEMBLY)
                                  : nullptr;
    return image;
}

class ProceduralBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // A fatal assertion returns from SetUp at once, so neither the object model nor scripting
        // starts without the fixture's image.
        ASSERT_NE(FixtureImage(), nullptr);
        StartObjectModel();
        ASSERT_TRUE(InitializeScripting(MonoTestSupport::EngineImage()));
    }
    void TearDown() override
    {
        for (Object* object : m_Made)
            if (InstanceIDToObject(object->GetInstanceID()) == object)
                DestroyObjectHighLevel(object, true);
        m_Made.clear();
        // Scripting stops before the object model, the reverse of SetUp, and only after the loop
        // above has dealt with the objects.
        CleanupScripting();
        StopObjectModel();
    }

    // The object is registered at creation, so its instance ID finds it, and it is listed in
    // m_Made for TearDown. The name matters: the expected messages contain it, as in
    // "ProceduralMaterial Mat".
    template<class T>
    T* Make(const char* name)
    {
        T* object = static_cast<T*>(
            Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->SetName(name);
        m_Made.push_back(object);
        return object;
    }

    // A material with one clamped float input "a" (label "Alpha", 0..1).
    ProceduralMaterial* MakeMaterial()
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>("Mat");
        ProceduralMaterialData& data = material->GetData();
        // The data refers to its material by instance ID, not by pointer.
        data.material = material->GetInstanceID();
        SubstanceInput input;
        input.name = "a";
        input.label = "Alpha";
        input.type = kProceduralFloat;
        input.internalType = 0;
        input.minimum = 0;
        input.maximum = 1;
        input.flags = kSubstanceInputClamp;
        data.inputs.push_back(input);
        return material;
    }

    // Runs one named case of the fixture's MaterialCase and returns its answer as text. An
    // exception comes back as text too, its type name first, so refusals and results are compared
    // in the same way. The wrapper is looked up from the native object, which must therefore still
    // be alive.
    static std::string Case(Object* material, const char* name)
    {
        return MonoTestSupport::ProbeText(FixtureImage(), "OrvexProceduralFixture", "Probe", "MaterialCase",
                                          {Scripting::ScriptingWrapperFor(material),
                                           g_MonoFunctions.mono_string_new_wrapper(name)});
    }

    // Objects created by Make, in order of creation.
    std::vector<Object*> m_Made;
};

TEST_F(ProceduralBindingsTest, AFrozenMaterialsSettersRaiseTheFrozenErrorNamingTheCallWhileGettersAnswer)
{
    ProceduralMaterial* material = MakeMaterial();
    // Proves that the setter works before the freeze, so the refusal below can only come from
    // freezing.
    EXPECT_EQ("0.25", Case(material, "set float"));
    EXPECT_EQ("False", Case(material, "frozen"));
    material->FreezeAndReleaseSourceData();
    // Each pair holds the fixture's case name and the method name that the error must contain.
    const char* const calls[][2] = {{"set float", "SetProceduralFloat"}, {"set preset", "SetPreset"}};
    for (const auto& call : calls)
        EXPECT_EQ(std::string("InvalidOperationException: ProceduralMaterial Mat has been frozen with "
                              "FreezeAndReleaseSourceData() and ") +
                      call[1] + "() cannot be used anymore.",
                  Case(material, call[0]));
    // The value written before the freeze is still readable after the source data has been
    // released.
    EXPECT_EQ("0.25", Case(material, "get float"));
    EXPECT_EQ("True", Case(material, "frozen"));
}

TEST_F(ProceduralBindingsTest, InputsAreFoundByNameThenLabelAndAMissingOneChangesNothing)
{
    ProceduralMaterial* material = MakeMaterial();
    EXPECT_EQ("0.75 True", Case(material, "by label"));
    // Capturing starts after the label lookup, so the count below covers the missing input alone.
    LogCapture log;
    // A missing input reads 0, is not there, and is visible (with a warning).
    EXPECT_EQ("0 False True", Case(material, "missing"));
    // The case answers three questions about the missing input, yet exactly one warning is
    // expected.
    EXPECT_EQ(1, log.Count("ProceduralMaterial Mat does not have an input named or labeled 'nothing'."));
    // Still one input, with its own name and label: asking for 'nothing' has not added an entry.
    EXPECT_EQ("1 a/Alpha/True", Case(material, "descriptions"));
}

TEST_F(ProceduralBindingsTest, TheCacheSizeWithoutLinkedDataIsFourAndTheLoadTimeFlagFollowsTheBehaviour)
{
    ProceduralMaterial* material = MakeMaterial();
    EXPECT_EQ("4", Case(material, "cache size"));
    // The flag is the first word of each answer. With kProceduralLoadingDoNothingAndCache it is
    // False for flags 0 and True once kProceduralAnimated is set; the rest of the answer is the
    // same in each row.
    const struct
    {
        int32_t behaviour;
        uint32_t flags;
        const char* answer;
    } cases[] = {
        {kProceduralLoadingDoNothingAndCache, 0, "False 1 True"},
        {kProceduralLoadingDoNothingAndCache, kProceduralAnimated, "True 1 True"},
        {kProceduralLoadingDoNothing, 0, "False 1 True"},
        {kProceduralLoadingCache, 0, "True 1 True"},
    };
    for (const auto& c : cases)
    {
        // One material serves all rows, so both fields are written on each pass and nothing
        // carries over from the row before.
        material->GetData().loadingBehavior = c.behaviour;
        material->GetData().flags = c.flags;
        EXPECT_EQ(c.answer, Case(material, "load time")) << c.behaviour << " " << c.flags;
    }
}

TEST_F(ProceduralBindingsTest, ATexturesAlphaFollowsItsAlphaSourceAndAnEmptyTextureGivesOnePixel)
{
    // The first word is the alpha answer: sources 0 and 1 give True, 2 gives False, and 9 shows
    // that a larger value is also answered False. The 1 is the pixel count of a texture that has
    // no image.
    const struct
    {
        int32_t alphaSource;
        const char* answer;
    } cases[] = {{0, "True 1"}, {1, "True 1"}, {2, "False 1"}, {9, "False 1"}};
    for (const auto& c : cases)
    {
        ProceduralTexture* texture = Make<ProceduralTexture>("Out");
        texture->GetOutputRecord().alphaSource = c.alphaSource;
        EXPECT_EQ(c.answer, MonoTestSupport::ProbeText(FixtureImage(), "OrvexProceduralFixture", "Probe",
                                                       "TextureCase", {Scripting::ScriptingWrapperFor(texture)}))
            << c.alphaSource;
    }
}

TEST_F(ProceduralBindingsTest, ADestroyedMaterialOrTextureRaisesNullReferenceException)
{
    ProceduralMaterial* material = MakeMaterial();
    // Both wrappers are taken while the native objects are alive. Case cannot be used after the
    // destruction, because it would look the wrapper up from a destroyed object.
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(material);
    ProceduralTexture* texture = Make<ProceduralTexture>("Out");
    MonoObject* textureWrapper = Scripting::ScriptingWrapperFor(texture);
    DestroyObjectHighLevel(material, true);
    DestroyObjectHighLevel(texture, true);
    // rfind with position 0 returns 0 only when the text starts with the given word, so the
    // exception type is checked and its message left open.
    for (const char* name : {"set float", "get float", "cache size"})
        EXPECT_EQ(0u, MonoTestSupport::ProbeText(FixtureImage(), "OrvexProceduralFixture", "Probe", "MaterialCase",
                                                 {wrapper, g_MonoFunctions.mono_string_new_wrapper(name)})
                          .rfind("NullReferenceException", 0))
            << name;
    EXPECT_EQ(0u, MonoTestSupport::ProbeText(FixtureImage(), "OrvexProceduralFixture", "Probe", "TextureCase",
                                             {textureWrapper})
                      .rfind("NullReferenceException", 0));
}
} // namespace
