// Quality settings: choosing a level (clamped, remembered in the
// "OrvexGraphicsQuality" preference, the resolution re-applied only when
// anti-aliasing or vertical sync change), the setters' clamps and side
// effects, the values pushed into the texture limits and the global
// level-of-detail manager, the consistency check, the preference read at
// load, and the older stored forms.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Runtime/Textures/Texture.h"
#include "Support/EngineFixture.h"
#include "Support/NeutralVRModule.h"

namespace
{
// Runs the quality settings against an in-memory preference store and call counters, so a test can
// see what was saved, how often the resolution was re-applied and how often the VR module was told
// to drop its eye textures. The fixture installs these services, and a level-of-detail manager if
// there is none, before it makes the settings object and registers it. Tests change levels or
// single values, then read back the current level and the global state it was pushed into. The
// version structs write older layouts, which the last test reads into the live settings.
std::map<std::string, int32_t> s_Preferences;
// Reset in SetUp and again inside tests, wherever earlier calls may already have raised it.
int s_Reapplied = 0;

// A missing key returns false and leaves the value untouched, which is how the settings tell "no
// preference" from a stored number, even a negative one.
bool TryGetPreference(const char* key, int32_t& value)
{
    const auto found = s_Preferences.find(key);
    if (found == s_Preferences.end())
        return false;
    value = found->second;
    return true;
}
void SetPreference(const char* key, int32_t value)
{
    s_Preferences[key] = value;
}
void Reapply()
{
    ++s_Reapplied;
}
// A table of plain function pointers, in the order read, write, re-apply. It is installed by
// address, so it has to outlive the fixture's use of it; static storage sees to that.
const QualitySettingsServices kServices = {&TryGetPreference, &SetPreference, &Reapply};

// Counts the notices to the VR module, which the tests expect together with a re-applied
// resolution.
class CountingVR : public NeutralVRModule
{
public:
    void InvalidateEyeTextures() override { ++notices; }
    int notices = 0;
};

// A level stored by version 1: "syncToVBL" in place of vSyncCount.
struct VersionOneLevel
{
    CoreString name = "Old";
    bool syncToVBL = true;
    float lodBias = 1.25f;
    // The element is stored under the type name of a quality level rather than the name of this
    // struct.
    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The level carries its own version, apart from the 5 of the list that holds it, so the
        // conversion under test is the level's.
        transfer.SetVersion(1);
        transfer.Transfer(name, "name");
        transfer.Transfer(syncToVBL, "syncToVBL");
        // Pads after the one-byte bool, so that the float after it starts on an aligned offset.
        transfer.Align();
        transfer.Transfer(lodBias, "lodBias");
    }
};

// The surrounding object is stored as version 5 and holds the current index directly; only the
// levels inside are old.
struct VersionOneLevels
{
    dynamic_array<VersionOneLevel> m_QualitySettings{kMemTempAlloc};
    int32_t m_CurrentQuality = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    }
};

// Version 4: the standalone default level beside a list of six.
struct VersionFourSettings
{
    dynamic_array<QualitySetting> m_QualitySettings{kMemTempAlloc};
    // The two defaults differ, 2 and 4, so the test can tell which one becomes the current level.
    int32_t m_DefaultStandaloneQuality = 2;
    int32_t m_DefaultWebPlayerQuality = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_DefaultStandaloneQuality, "m_DefaultStandaloneQuality");
        transfer.Transfer(m_DefaultWebPlayerQuality, "m_DefaultWebPlayerQuality");
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    }
};

// Version 2: six named level fields.
struct VersionTwoSettings
{
    QualitySetting levels[6];
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Here the field name identifies the level: entry i is stored under kNames[i], so the
        // order must agree with the level order that the test expects after reading.
        static const char* const kNames[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        transfer.SetVersion(2);
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(levels[i], kNames[i]);
    }
};

class QualitySettingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        s_Preferences.clear();
        s_Reapplied = 0;
        // Play mode is on by default because the stripped maximum level only takes effect while
        // playing.
        SetPlayModeActiveThisFrame(true);
        // The services and the VR module are in place before the settings object is made, so
        // whatever it calls from then on reaches the counters.
        SetQualitySettingsServices(&kServices);
        SetVRModuleInterface(&m_VR);
        // Remembers whether this fixture had to create the global manager, so that TearDown
        // destroys it only in that case.
        m_OwnManager = GetLODGroupManager() == nullptr;
        if (m_OwnManager)
            CreateGlobalLODGroupManager();
        m_Settings = m_Quality.Make();
        SetManagerInContext(kQualitySettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        // The slot is emptied before the object is destroyed; otherwise the manager table would be
        // left with a dangling pointer.
        SetManagerInContext(kQualitySettingsSlot, nullptr);
        m_Quality.DestroyAll();
        if (m_OwnManager)
            DestroyGlobalLODGroupManager();
        SetVRModuleInterface(nullptr);
        SetPlayModeActiveThisFrame(false);
        SetQualitySettingsServices(nullptr);
        // The texture limits are global and the tests push values into them, so they are put back
        // here to keep one test from affecting the next.
        Texture::SetMasterTextureLimit(0, false);
        Texture::SetAnisoFilteringMode(1);
        EngineFixture::TearDown();
    }
    // Asks the settings each time, so it follows changes of level between two checks.
    const QualitySetting& Current() const { return m_Settings->GetCurrent(); }

    settingstest::ProducedObjects<QualitySettings> m_Quality;
    // Borrowed from m_Quality, which made the object and destroys it in TearDown.
    QualitySettings* m_Settings = nullptr;
    CountingVR m_VR;
    bool m_OwnManager = false;
};
} // namespace

TEST_F(QualitySettingsTest, ChosenLevelsAreClampedRememberedAndReapplyTheResolutionOnlyWhenTheyMust)
{
    // There are six levels, so 99 becomes 5. The clamped index is what gets saved, not the number
    // asked for.
    m_Settings->SetQualityLevel(99, true);
    EXPECT_EQ(m_Settings->GetQualityLevel(), 5);
    EXPECT_EQ(s_Preferences["OrvexGraphicsQuality"], 5);
    // The level is clamped and saved even when expensive changes are refused; the second argument
    // affects only the re-apply.
    m_Settings->SetQualityLevel(-3, false);
    EXPECT_EQ(m_Settings->GetQualityLevel(), 0);
    EXPECT_EQ(s_Preferences["OrvexGraphicsQuality"], 0);

    // The calls above may have re-applied the resolution, so counting starts afresh.
    s_Reapplied = 0;
    m_VR.notices = 0;
    // Moves to the starting level without permission for expensive changes, so that only the step
    // after it can raise the counters.
    m_Settings->SetQualityLevel(3, false);
    m_Settings->SetQualityLevel(4, true); // "Good" -> "Beautiful": anti-aliasing 0 -> 2
    EXPECT_EQ(s_Reapplied, 1);
    EXPECT_EQ(m_VR.notices, 1);
    m_Settings->SetQualityLevel(2, false);
    m_Settings->SetQualityLevel(3, true); // "Simple" -> "Good": same anti-aliasing and vertical sync
    EXPECT_EQ(s_Reapplied, 1);
    // From 3 to 4 anti-aliasing changes again, but without permission the count stays at 1.
    m_Settings->IncreaseLevel(false); // no expensive changes asked for
    EXPECT_EQ(m_Settings->GetQualityLevel(), 4);
    EXPECT_EQ(s_Reapplied, 1);
    // Back from 4 to 3 with permission: anti-aliasing goes from 2 to 0, so a step down counts as
    // well.
    m_Settings->DecreaseLevel(true);
    EXPECT_EQ(m_Settings->GetQualityLevel(), 3);
    EXPECT_EQ(s_Reapplied, 2);
    // An index of -1 stands for no previous level. With nothing to compare, the resolution is
    // re-applied even though the level is the same.
    m_Settings->ApplySettings(-1, true);
    EXPECT_EQ(s_Reapplied, 3) << "no previous level to compare against";
    m_Settings->ApplySettings(42, true);
    EXPECT_EQ(s_Reapplied, 4) << "a previous index outside the list is not read";

    // The names in order.
    const dynamic_array<CoreString> names = m_Settings->GetNames();
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[4], CoreString("Beautiful"));
}

TEST_F(QualitySettingsTest, TheActiveLevelReachesTheTextureLimitsAndTheLevelOfDetailManager)
{
    LODGroupManager& manager = *GetLODGroupManager();
    // Choosing a level pushes its values out at once, also when expensive changes are refused.
    m_Settings->SetQualityLevel(0, false); // "Fastest": texture quality 1, anisotropy 0, bias 0.3
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 1);
    EXPECT_FLOAT_EQ(manager.GetLODBias(), 0.3f);
    m_Settings->SetQualityLevel(5, false);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 0);
    EXPECT_FLOAT_EQ(manager.GetLODBias(), 2.0f);

    // The stripped maximum level is a floor while playing.
    m_Settings->m_StrippedMaximumLODLevel = 2;
    // The field was written directly, so the settings have to be applied by hand. The level's own
    // value is 0 and the floor is 2, so the larger, 2, reaches the manager.
    m_Settings->ApplySettings(-1, false);
    EXPECT_EQ(manager.GetMaximumLODLevel(), 2);
    SetPlayModeActiveThisFrame(false);
    // Outside play mode the floor is ignored and the level's own 0 gets through.
    m_Settings->ApplySettings(-1, false);
    EXPECT_EQ(manager.GetMaximumLODLevel(), 0);
    SetPlayModeActiveThisFrame(true);
    // Above the floor the level's own value wins: the larger of 5 and 2 is 5.
    m_Settings->SetMaximumLODLevel(5);
    EXPECT_EQ(manager.GetMaximumLODLevel(), 5);
    // The highest accepted level is 7, so 12 is stored and pushed as 7.
    m_Settings->SetMaximumLODLevel(12);
    EXPECT_EQ(Current().maximumLODLevel, 7);
    EXPECT_EQ(manager.GetMaximumLODLevel(), 7);
    // The bias is kept above zero: negative input becomes 0.01, both in the level and in the
    // manager.
    m_Settings->SetLodBias(-4.0f);
    EXPECT_FLOAT_EQ(Current().lodBias, 0.01f);
    EXPECT_FLOAT_EQ(manager.GetLODBias(), 0.01f);
    m_Settings->SetMasterTextureLimit(3);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 3);
    m_Settings->SetAnisotropicFiltering(9);
    EXPECT_EQ(Current().anisotropicTextures, 2);
}

TEST_F(QualitySettingsTest, SettersClampAndOnlyVerticalSyncReappliesTheResolution)
{
    m_Settings->SetQualityLevel(3, false);
    s_Reapplied = 0;
    // Anti-aliasing takes the values 0, 2, 4 and 8, and other input drops to the next lower one: 3
    // gives 2, 5 gives 4, 1 gives 0, and 16 stops at 8.
    m_Settings->SetAntiAliasing(3);
    EXPECT_EQ(Current().antiAliasing, 2);
    m_Settings->SetAntiAliasing(16);
    EXPECT_EQ(Current().antiAliasing, 8);
    m_Settings->SetAntiAliasing(5);
    EXPECT_EQ(Current().antiAliasing, 4);
    m_Settings->SetAntiAliasing(1);
    EXPECT_EQ(Current().antiAliasing, 0);
    // The anti-aliasing setter does not re-apply the resolution, unlike a change of level that
    // alters anti-aliasing.
    EXPECT_EQ(s_Reapplied, 0);
    // Cascades take the values 1, 2 and 4: 3 drops to 2, 0 is raised to 1 and 9 is cut to 4.
    m_Settings->SetShadowCascades(3);
    EXPECT_EQ(Current().shadowCascades, 2);
    m_Settings->SetShadowCascades(0);
    EXPECT_EQ(Current().shadowCascades, 1);
    m_Settings->SetShadowCascades(9);
    EXPECT_EQ(Current().shadowCascades, 4);
    m_Settings->SetShadows(7);
    EXPECT_EQ(Current().shadows, 2);
    m_Settings->SetShadowResolution(-1);
    EXPECT_EQ(Current().shadowResolution, 0);
    m_Settings->SetShadowProjection(5);
    EXPECT_EQ(Current().shadowProjection, 1);
    m_Settings->SetShadowDistance(-3.0f);
    EXPECT_EQ(m_Settings->GetShadowDistance(), 0.0f);
    // Each component is clamped to 0..1 by itself: -1 becomes 0, 0.5 stays and 2 becomes 1.
    m_Settings->SetShadowCascade4Split(Vector3f(-1.0f, 0.5f, 2.0f));
    EXPECT_EQ(Current().shadowCascade4Split, Vector3f(0.0f, 0.5f, 1.0f));
    // The time slice stops at 33 from above, and the buffer size below stops at 2 from beneath.
    m_Settings->SetAsyncUploadTimeSlice(100);
    EXPECT_EQ(Current().asyncUploadTimeSlice, 33);
    m_Settings->SetAsyncUploadBufferSize(1);
    EXPECT_EQ(Current().asyncUploadBufferSize, 2);
    // Three is not a possible weight count, so it drops to 2.
    m_Settings->SetBlendWeights(3);
    EXPECT_EQ(Current().blendWeights, 2);
    // This setter lets a negative count through; the consistency check is what raises it to 0, as
    // the next test shows.
    m_Settings->SetPixelLightCount(-2);
    EXPECT_EQ(Current().pixelLightCount, -2) << "stored as given";
    m_Settings->SetParticleRaycastBudget(77);
    EXPECT_EQ(Current().particleRaycastBudget, 77);

    m_VR.notices = 0;
    m_Settings->SetVSyncCount(Current().vSyncCount);
    EXPECT_EQ(s_Reapplied, 0) << "an unchanged value does nothing";
    // The value is clamped to 2 first; as it differs from the stored one, the resolution is
    // re-applied once and the VR module is told once.
    m_Settings->SetVSyncCount(5);
    EXPECT_EQ(Current().vSyncCount, 2);
    EXPECT_EQ(s_Reapplied, 1);
    EXPECT_EQ(m_VR.notices, 1);
}

TEST_F(QualitySettingsTest, TheConsistencyCheckClampsEveryLevelAndAnEmptyListGetsGood)
{
    // An empty list with the index left at 4 is the worst case for reading the current level. The
    // check must add a level and bring the index to 0 before Current() can be used.
    m_Settings->m_QualitySettings.clear();
    m_Settings->m_CurrentQuality = 4;
    m_Settings->CheckConsistency();
    ASSERT_EQ(m_Settings->m_QualitySettings.size(), 1u);
    EXPECT_EQ(m_Settings->m_CurrentQuality, 0);
    EXPECT_EQ(Current().name, CoreString("Good"));
    EXPECT_EQ(Current().particleRaycastBudget, 256);

    // A reference into the list. It stays usable after the next check because a list that already
    // has a level is corrected in place.
    QualitySetting& wild = m_Settings->m_QualitySettings[0];
    // The fields are written directly, past the setters, each beyond one end of its range, so the
    // check alone has to correct them.
    wild.pixelLightCount = -5;
    wild.shadows = 9;
    wild.shadowResolution = 8;
    wild.shadowProjection = -2;
    wild.shadowCascades = 3;
    wild.antiAliasing = 100;
    wild.shadowDistance = -1.0f;
    wild.shadowNearPlaneOffset = -1.0f;
    wild.blendWeights = 0;
    wild.textureQuality = 40;
    wild.anisotropicTextures = -1;
    wild.vSyncCount = 4;
    wild.lodBias = 0.0f;
    wild.maximumLODLevel = -1;
    // The current index is checked too: -7 becomes 0, the only level there is.
    m_Settings->m_CurrentQuality = -7;
    m_Settings->CheckConsistency();
    EXPECT_EQ(wild.pixelLightCount, 0);
    EXPECT_EQ(wild.shadows, 2);
    EXPECT_EQ(wild.shadowResolution, 3);
    EXPECT_EQ(wild.shadowProjection, 0);
    // Values between the allowed steps fall the same way as in the setters: 3 cascades become 2,
    // and anti-aliasing 100 becomes 8.
    EXPECT_EQ(wild.shadowCascades, 2);
    EXPECT_EQ(wild.antiAliasing, 8);
    EXPECT_EQ(wild.shadowDistance, 0.0f);
    EXPECT_EQ(wild.shadowNearPlaneOffset, 0.0f);
    // At least one blend weight is kept, so here the lower limit is 1 and not 0.
    EXPECT_EQ(wild.blendWeights, 1);
    EXPECT_EQ(wild.textureQuality, 10);
    EXPECT_EQ(wild.anisotropicTextures, 0);
    EXPECT_EQ(wild.vSyncCount, 2);
    EXPECT_FLOAT_EQ(wild.lodBias, 0.01f);
    EXPECT_EQ(wild.maximumLODLevel, 0);
    EXPECT_EQ(m_Settings->m_CurrentQuality, 0);
}

TEST_F(QualitySettingsTest, LoadingReadsTheStoredPreferenceClampedIntoTheLevels)
{
    m_Settings->m_CurrentQuality = 2;
    m_Settings->AwakeAfterLoad(0);
    EXPECT_EQ(m_Settings->GetQualityLevel(), 2) << "no preference: the loaded level";
    s_Preferences["OrvexGraphicsQuality"] = 42;
    // A stored preference wins over the level that was loaded: 42 is clamped to 5, and the bias of
    // 2 shows that the level was also applied.
    m_Settings->AwakeAfterLoad(0);
    EXPECT_EQ(m_Settings->GetQualityLevel(), 5);
    EXPECT_FLOAT_EQ(GetLODGroupManager()->GetLODBias(), 2.0f);
    // A stored -1 is a real preference, clamped to 0; it does not mean that none was stored.
    s_Preferences["OrvexGraphicsQuality"] = -1;
    s_Reapplied = 0;
    m_Settings->AwakeAfterLoad(0);
    EXPECT_EQ(m_Settings->GetQualityLevel(), 0);
    EXPECT_EQ(s_Reapplied, 0) << "loading does not re-apply the resolution";
}

TEST_F(QualitySettingsTest, OlderStoredFormsAreConverted)
{
    // Version-1 levels: "syncToVBL" true gives vertical sync 1.
    VersionOneLevels versionOne;
    // The first level keeps the struct's default of true and the second is switched off, so both
    // outcomes of the conversion are covered.
    versionOne.m_QualitySettings.push_back(VersionOneLevel());
    VersionOneLevel off;
    off.syncToVBL = false;
    versionOne.m_QualitySettings.push_back(off);
    StoredObject one(versionOne, "QualitySettings");
    // Reading replaces the list: the six levels the settings had become the two stored ones.
    one.Read([&](TypeTreeMatchingReader& reader) { m_Settings->TransferMatchingRead(reader); });
    ASSERT_EQ(m_Settings->m_QualitySettings.size(), 2u);
    EXPECT_EQ(m_Settings->m_QualitySettings[0].vSyncCount, 1);
    EXPECT_EQ(m_Settings->m_QualitySettings[1].vSyncCount, 0);
    // A field that needs no conversion passes through unchanged.
    EXPECT_FLOAT_EQ(m_Settings->m_QualitySettings[0].lodBias, 1.25f);

    // Version 4: the standalone default is the current level; six levels
    // get the default names.
    VersionFourSettings versionFour;
    for (int i = 0; i < 6; ++i)
    {
        QualitySetting level;
        level.name = "Custom";
        // The count marks each level with its position, so level 3 must come back with 13 although
        // its name was replaced.
        level.pixelLightCount = 10 + i;
        versionFour.m_QualitySettings.push_back(level);
    }
    StoredObject four(versionFour, "QualitySettings");
    four.Read([&](TypeTreeMatchingReader& reader) { m_Settings->TransferMatchingRead(reader); });
    // Taken from the standalone default, 2, and not from the web player's 4.
    EXPECT_EQ(m_Settings->m_CurrentQuality, 2);
    ASSERT_EQ(m_Settings->m_QualitySettings.size(), 6u);
    EXPECT_EQ(m_Settings->m_QualitySettings[3].name, CoreString("Good"));
    EXPECT_EQ(m_Settings->m_QualitySettings[3].pixelLightCount, 13);

    // Version 2: six named fields over the defaults, shadow projection 0.
    VersionTwoSettings versionTwo;
    // Level i gets a distance of 100 + i, which ties each named field to its place in the list:
    // the last, "Fantastic", must give 105.
    for (int i = 0; i < 6; ++i)
        versionTwo.levels[i].shadowDistance = 100.0f + float(i);
    StoredObject two(versionTwo, "QualitySettings");
    two.Read([&](TypeTreeMatchingReader& reader) { m_Settings->TransferMatchingRead(reader); });
    // The previous read left 2 here, so 3 is a value set by the conversion and not one left over.
    EXPECT_EQ(m_Settings->m_CurrentQuality, 3) << "no standalone default stored";
    ASSERT_EQ(m_Settings->m_QualitySettings.size(), 6u);
    EXPECT_EQ(m_Settings->m_QualitySettings[5].name, CoreString("Fantastic"));
    EXPECT_EQ(m_Settings->m_QualitySettings[5].shadowDistance, 105.0f);
    EXPECT_EQ(m_Settings->m_QualitySettings[5].shadowProjection, 0);
}
