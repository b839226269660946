/*
 * Pins down the stored form and the default values of the input, graphics and quality settings,
 * along with the key names that input data relies on. Most tests change a manager, write it to
 * bytes, read those into a second manager and compare, while a type tree built from the object
 * shows field names, order and types. Data of older versions comes from small structs whose
 * Transfer sets the old version number and writes only a few fields, which the real manager then
 * reads by matching. The fixture collects the managers it produces and destroys them before the
 * engine goes down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Support/EngineFixture.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Returns the names of the top-level fields in the order they are stored. Comparing the whole list
// therefore catches a field that was added, dropped, renamed or moved.
std::vector<std::string> FieldNames(Object& object)
{
    TypeTree tree;
    settingstest::BuildTypeTree(object, tree);
    std::vector<std::string> names;
    for (const TypeTreeIterator& field : settingstest::RootFields(tree))
        names.push_back(field.GetFieldName());
    return names;
}

// An input manager stored by version 1: one axis, no interface axes.
struct OlderInputManager
{
    dynamic_array<InputAxis> m_Axes{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version number is what tells the reader to upgrade the data. Without it the missing
        // interface axes would not be added.
        transfer.SetVersion(1);
        transfer.Transfer(m_Axes, "m_Axes");
    }
};

class SettingsManagerLayoutTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // Produced objects go first, while the engine that they were made in is still up.
        m_Inputs.DestroyAll();
        m_Graphics.DestroyAll();
        m_Quality.DestroyAll();
        EngineFixture::TearDown();
    }
    settingstest::ProducedObjects<InputManager> m_Inputs;
    settingstest::ProducedObjects<GraphicsSettings> m_Graphics;
    settingstest::ProducedObjects<QualitySettings> m_Quality;
};

TEST(KeyNames, CodesAndNamesMapBothWays)
{
    const struct
    {
        // The rows pick the ends of the ranges. The "world" names run from 160 to 255, so 255 is
        // world 95. Numbered joysticks start at 350 with 20 buttons each: joystick 3 button 7 is
        // 350 + 2 * 20 + 7 = 397, and joystick 11 button 19 is 350 + 10 * 20 + 19 = 569.
        int32_t code;
        const char* name;
    } cases[] = {{8, "backspace"},
                 {97, "a"},
                 {48, "0"},
                 {160, "world 0"},
                 {255, "world 95"},
                 {256, "[0]"},
                 {270, "[+]"},
                 {296, "f15"},
                 {304, "left shift"},
                 {322, "undo"},
                 {323, "mouse 0"},
                 {329, "mouse 6"},
                 {330, "joystick button 0"},
                 {349, "joystick button 19"},
                 {350, "joystick 1 button 0"},
                 {397, "joystick 3 button 7"},
                 {569, "joystick 11 button 19"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(KeyCodeToName(c.code), CoreString(c.name)) << c.code;
        EXPECT_EQ(KeyNameToKeyCode(c.name), c.code) << c.name;
    }
    // Codes with no name give an empty string. Among them are the upper-case letters 65 and 90,
    // the codes just past f15 (297) and past the last joystick button (570), and a negative code.
    for (int32_t unnamed : {0, 37, 65, 90, 123, 126, 297, 570, -1})
        EXPECT_EQ(KeyCodeToName(unnamed), CoreString()) << unnamed;
    // An empty or unknown name gives 0, so a caller cannot tell "no key" from a misspelt one.
    EXPECT_EQ(KeyNameToKeyCode(""), 0);
    EXPECT_EQ(KeyNameToKeyCode("Space"), 0) << "names are case-sensitive";
    // Joystick 0 gives the name without a joystick number. Joysticks 1 and up have their own block
    // of codes.
    EXPECT_EQ(JoystickButtonName(0, 4), CoreString("joystick button 4"));
    EXPECT_EQ(JoystickButtonToKeyCode(3, 7), 397);
}

TEST_F(SettingsManagerLayoutTest, InputManagerHasTheDefaultAxesAndStoresKeysByName)
{
    InputManager* input = m_Inputs.Make();
    const auto& axes = input->GetAxes();
    // The checks below address axes by position, so a change to the default list's order breaks
    // them as well as a change to its length.
    ASSERT_EQ(axes.size(), 18u);
    EXPECT_EQ(axes[0].GetName(), CoreString("Horizontal"));
    EXPECT_EQ(axes[0].positiveButton, 275);
    EXPECT_EQ(axes[0].altNegativeButton, 'a');
    EXPECT_EQ(axes[2].altPositiveButton, 323);
    EXPECT_EQ(axes[10].type, 2);
    EXPECT_TRUE(axes[10].invert);
    EXPECT_EQ(axes[11].positiveButton, 330);
    EXPECT_EQ(axes[17].GetName(), CoreString("Cancel"));
    // The hash depends on the name alone: a new axis with the same name and no other settings
    // gives the same value.
    EXPECT_EQ(axes[0].GetNameHash(), InputAxis("Horizontal").GetNameHash());
    EXPECT_NE(axes[0].GetNameHash(), axes[1].GetNameHash());

    input->GetAxes()[5].positiveButton = 397;
    input->GetAxes()[5].negativeButton = 37; // unnamed: stored empty, read as 0
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(*input);
    InputManager* copy = m_Inputs.Make();
    // The copy starts with the 18 default axes. Clearing them means that whatever is found
    // afterwards came from the bytes.
    copy->GetAxes().clear();
    // Reading must use up exactly the bytes that were written. A field missing on one side would
    // show here as a different size.
    ASSERT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
    ASSERT_EQ(copy->GetAxes().size(), 18u);
    EXPECT_EQ(copy->GetAxes()[5].positiveButton, 397);
    EXPECT_EQ(copy->GetAxes()[5].negativeButton, 0);
    EXPECT_EQ(copy->GetAxes()[9].dead, 0.19f);
    EXPECT_EQ(copy->GetAxes()[5].GetNameHash(), InputAxis("Jump").GetNameHash());

    TypeTree tree;
    settingstest::BuildTypeTree(*input, tree);
    TypeTreeIterator positive = tree.Root().FindByPath("m_Axes.Array.data.positiveButton");
    ASSERT_FALSE(positive.IsNull());
    // Keys are stored as names, so the field has to be a string even though the member is an
    // integer code.
    EXPECT_STREQ(positive.GetTypeName(), "string");
    // The flag marks padding after this one-byte field, so that the next field starts aligned.
    EXPECT_NE(tree.Root().FindByPath("m_Axes.Array.data.invert").GetNode().m_MetaFlag & kTypeTreeAlignBytesFlag, 0u);
}

TEST_F(SettingsManagerLayoutTest, InputDataOfVersionOneGainsTheInterfaceAxes)
{
    OlderInputManager older;
    InputAxis fire("Fire9");
    fire.positiveButton = KeyNameToKeyCode("space");
    older.m_Axes.push_back(fire);
    // The struct is stored under the real manager's type name, so the reader treats it as old
    // input data.
    StoredObject stored(older, "InputManager");
    InputManager* input = m_Inputs.Make();
    // Without this the default axes, which already include Submit and Cancel, could hide an
    // upgrade that did nothing.
    input->GetAxes().clear();
    stored.Read([&](TypeTreeMatchingReader& reader) { input->TransferMatchingRead(reader); });
    // One stored axis plus three added ones. The added axes go after the stored ones, so Fire9
    // keeps position 0.
    ASSERT_EQ(input->GetAxes().size(), 4u);
    EXPECT_EQ(input->GetAxes()[0].GetName(), CoreString("Fire9"));
    EXPECT_EQ(input->GetAxes()[0].positiveButton, 32);
    EXPECT_EQ(input->GetAxes()[1].GetName(), CoreString("Submit"));
    EXPECT_EQ(input->GetAxes()[3].GetName(), CoreString("Cancel"));
}

TEST_F(SettingsManagerLayoutTest, GraphicsAndQualitySettingsKeepTheirStoredOrder)
{
    GraphicsSettings* graphics = m_Graphics.Make();
    // This order is the stored format. Moving a field changes what existing data means to a reader
    // that goes by position.
    EXPECT_EQ(FieldNames(*graphics),
              (std::vector<std::string>{
                  "m_Deferred", "m_DeferredReflections", "m_ScreenSpaceShadows", "m_LegacyDeferred", "m_DepthNormals",
                  "m_MotionVectors", "m_LightHalo", "m_LensFlare", "m_AlwaysIncludedShaders", "m_PreloadedShaders",
                  "m_SpritesDefaultMaterial", "m_CustomRenderPipeline", "m_TransparencySortMode",
                  "m_TransparencySortAxis", "m_TierSettings_Tier1", "m_TierSettings_Tier2", "m_TierSettings_Tier3",
                  "m_LightsUseLinearIntensity", "m_LightsUseColorTemperature"}));
    // Only this record is changed. The neighbouring m_MotionVectors has to come back with its
    // default of 1, which shows that the modes are not mixed up.
    graphics->m_DepthNormals.m_Mode = 0;
    graphics->m_TierSettings[2].useHDR = true;
    // A null reference still counts as an element: the list must come back with one entry, not
    // empty.
    graphics->m_AlwaysIncludedShaders.push_back(PPtr<Shader>());
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(*graphics);
    GraphicsSettings* copy = m_Graphics.Make();
    ASSERT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
    EXPECT_EQ(copy->m_DepthNormals.m_Mode, 0);
    EXPECT_EQ(copy->m_MotionVectors.m_Mode, 1);
    EXPECT_TRUE(copy->m_TierSettings[2].useHDR);
    EXPECT_EQ(copy->m_AlwaysIncludedShaders.size(), 1u);
    TypeTree tree;
    settingstest::BuildTypeTree(*graphics, tree);
    EXPECT_STREQ(tree.Root().FindByPath("m_AlwaysIncludedShaders.Array.data").GetTypeName(), "PPtr<Shader>");
    EXPECT_STREQ(tree.Root().FindByPath("m_Deferred.m_Shader").GetTypeName(), "PPtr<Shader>");
    EXPECT_STREQ(tree.Root().FindByPath("m_PreloadedShaders.Array.data").GetTypeName(),
                 "PPtr<ShaderVariantCollection>");
    EXPECT_STREQ(tree.Root().FindByPath("m_SpritesDefaultMaterial").GetTypeName(), "PPtr<Material>");
    EXPECT_STREQ(tree.Root().FindByPath("m_CustomRenderPipeline").GetTypeName(), "PPtr<MonoBehaviour>");

    QualitySettings* quality = m_Quality.Make();
    EXPECT_EQ(FieldNames(*quality),
              (std::vector<std::string>{"m_CurrentQuality", "m_QualitySettings", "m_StrippedMaximumLODLevel"}));
    ASSERT_EQ(quality->m_QualitySettings.size(), 6u);
    // The default level is the last of the six, so the index has to stay below the size of the
    // list.
    EXPECT_EQ(quality->m_CurrentQuality, 5);
    EXPECT_EQ(quality->m_QualitySettings[5].name, CoreString("Fantastic"));
    EXPECT_EQ(quality->m_QualitySettings[5].particleRaycastBudget, 4096);
    EXPECT_EQ(quality->m_QualitySettings[3].shadowCascades, 2);
    EXPECT_EQ(quality->m_QualitySettings[2].vSyncCount, 1);
    // The list is cut to two levels and the current level is moved to 1 to stay inside it. The
    // copy begins with six, so ending with two shows that a read replaces the list.
    quality->m_QualitySettings.resize_initialized(2);
    quality->m_CurrentQuality = 1;
    bytes = settingstest::WriteObject(*quality);
    QualitySettings* qualityCopy = m_Quality.Make();
    ASSERT_EQ(settingstest::ReadObject(bytes, *qualityCopy), bytes.size());
    EXPECT_EQ(qualityCopy->m_QualitySettings.size(), 2u);
    EXPECT_EQ(qualityCopy->m_QualitySettings[1].lodBias, 0.4f);
    // Reset brings back the six default levels, whatever had been read before.
    qualityCopy->Reset();
    EXPECT_EQ(qualityCopy->m_QualitySettings.size(), 6u);
    settingstest::BuildTypeTree(*quality, tree);
    TypeTreeIterator vegetation = tree.Root().FindByPath("m_QualitySettings.Array.data.softVegetation");
    ASSERT_FALSE(vegetation.IsNull());
    EXPECT_NE(vegetation.GetNode().m_MetaFlag & 1u, 0u);
}
} // namespace

namespace
{
// Graphics settings stored by version 10: no light switches yet.
struct VersionTenGraphicsSettings
{
    // Differs from the reset value 0, so the test can tell that the field was really read.
    int32_t m_TransparencySortMode = 2;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(10);
        transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    }
};
} // namespace

TEST_F(SettingsManagerLayoutTest, GraphicsSettingsRecordsByNumberAndTheResetValues)
{
    GraphicsSettings* graphics = m_Graphics.Make();
    // The numbers do not follow the stored order: 2 is the legacy deferred record, although screen
    // space shadows are stored before it. Numbers outside 0 to 7 fall back to m_Deferred, as 8 and
    // -1 show.
    const struct
    {
        int32_t type;
        BuiltinShaderSettings* record;
    } cases[] = {{0, &graphics->m_Deferred},       {1, &graphics->m_DeferredReflections},
                 {2, &graphics->m_LegacyDeferred}, {3, &graphics->m_ScreenSpaceShadows},
                 {4, &graphics->m_DepthNormals},   {5, &graphics->m_MotionVectors},
                 {6, &graphics->m_LightHalo},      {7, &graphics->m_LensFlare},
                 {8, &graphics->m_Deferred},       {-1, &graphics->m_Deferred}};
    for (const auto& c : cases)
        EXPECT_EQ(&graphics->GetBuiltinShaderSetting(c.type), c.record) << c.type;

    // Everything is moved away from its reset value first, so that a field the reset skips can be
    // told from one it restores.
    for (int32_t type = 0; type < 8; ++type)
        graphics->GetBuiltinShaderSetting(type).m_Mode = 0;
    graphics->m_Deferred.m_Shader = PPtr<Shader>::FromInstanceID(77);
    graphics->m_AlwaysIncludedShaders.push_back(PPtr<Shader>());
    graphics->m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>());
    graphics->m_TierSettings[1].renderingPath = 3;
    graphics->m_TransparencySortMode = 2;
    graphics->m_TransparencySortAxis = Vector3f(1.0f, 0.0f, 0.0f);
    graphics->m_LightsUseLinearIntensity = true;
    graphics->ResetFromContext();
    for (int32_t type = 0; type < 8; ++type)
        EXPECT_EQ(graphics->GetBuiltinShaderSetting(type).m_Mode, 1) << type;
    // The reset keeps shader references and the always included list. It does set the modes back
    // to 1, empty the preloaded list and restore the tiers, the sorting and the light switch.
    EXPECT_EQ(graphics->m_Deferred.m_Shader.GetInstanceID(), 77);
    EXPECT_EQ(graphics->m_AlwaysIncludedShaders.size(), 1u);
    EXPECT_TRUE(graphics->m_PreloadedShaders.empty());
    EXPECT_EQ(graphics->m_TierSettings[1].renderingPath, 0);
    EXPECT_EQ(graphics->m_TransparencySortMode, 0);
    EXPECT_EQ(graphics->m_TransparencySortAxis.z, 1.0f);
    EXPECT_EQ(graphics->m_TransparencySortAxis.x, 0.0f);
    EXPECT_FALSE(graphics->m_LightsUseLinearIntensity);
}

TEST_F(SettingsManagerLayoutTest, LightSwitchesRefreshTheLightsOnlyWhenChanged)
{
    GraphicsSettings* graphics = m_Graphics.Make();
    settingstest::ProducedObjects<Light> lights;
    Light* light = lights.Make();
    // Writing the data directly does not recompute the final colour. The light then works as a
    // probe: its colour stays at 1 until something refreshes it.
    light->GetWritableLightData().m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    graphics->SetLightsUseLinearIntensity(false);
    EXPECT_EQ(light->GetFinalColor().r, 1.0f) << "an unchanged switch touches no light";
    // This time the value changes, so the light is refreshed and the pending 0.5 shows up,
    // converted to linear.
    graphics->SetLightsUseColorTemperature(true);
    EXPECT_FLOAT_EQ(light->GetFinalColor().r, GammaToLinearSpace(0.5f));

    // A read stores the switches through the same test.
    light->GetWritableLightData().m_Intensity = 2.0f;
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(*graphics);
    // The bytes hold the switches as they already are, so the doubled intensity stays pending and
    // the old colour remains.
    ASSERT_EQ(settingstest::ReadObject(bytes, *graphics), bytes.size());
    EXPECT_FLOAT_EQ(light->GetFinalColor().r, GammaToLinearSpace(0.5f)) << "nothing changed";
    // Set through the field and not the setter, so no light is refreshed here. The read then finds
    // false where the data says true and refreshes them.
    graphics->m_LightsUseColorTemperature = false;
    ASSERT_EQ(settingstest::ReadObject(bytes, *graphics), bytes.size());
    EXPECT_TRUE(graphics->m_LightsUseColorTemperature);
    // With linear intensity off, the intensity is applied before the conversion: 0.5 * 2 = 1.0,
    // which is then taken to linear.
    EXPECT_FLOAT_EQ(light->GetFinalColor().r, GammaToLinearSpace(1.0f));

    // Version 10 data has no switches: both off, whatever was set before.
    graphics->m_LightsUseLinearIntensity = true;
    VersionTenGraphicsSettings older;
    StoredObject stored(older, "GraphicsSettings");
    stored.Read([&](TypeTreeMatchingReader& reader) { graphics->TransferMatchingRead(reader); });
    EXPECT_EQ(graphics->m_TransparencySortMode, 2);
    EXPECT_FALSE(graphics->m_LightsUseLinearIntensity);
    EXPECT_FALSE(graphics->m_LightsUseColorTemperature);
    // These lights belong to the test and not to the fixture, so TearDown would not destroy them.
    lights.DestroyAll();
}

TEST_F(SettingsManagerLayoutTest, RenderPathShaderWithoutAShaderLeavesTheSlot)
{
    LogCapture log;
    Material* slot = nullptr;
    SetCustomRenderPathShader(PPtr<Object>(), slot, 1);
    // An ID with no object behind it counts the same as a null reference: the slot is left as it
    // was and nothing is logged.
    SetCustomRenderPathShader(PPtr<Object>::FromInstanceID(123456), slot, 1);
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(log.Logs().empty());
    // No pipeline was set: nothing to clean up, the new one is stored.
    GraphicsSettings* graphics = m_Graphics.Make();
    // The reference is kept as an ID, so it can be stored and read back without an object of that
    // ID.
    graphics->SetRenderPipeline(PPtr<Object>::FromInstanceID(5));
    EXPECT_EQ(graphics->GetRenderPipeline().GetInstanceID(), 5);
}
