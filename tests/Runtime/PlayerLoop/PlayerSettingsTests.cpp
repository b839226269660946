/*
 * Checks how PlayerSettings is stored, loaded, corrected and handed on to the rest of the engine.
 * Objects are written to bytes or to a type tree and read into a new manager, which shows the
 * stored layout, the conversion of older data and the values a load repairs. Other tests place a
 * manager in its global slot, because the static accessors for the colour space, the splash screen
 * and the settings view look there. Loading takes two stages that the tests call themselves: the
 * read, then CheckConsistency or AwakeAfterLoad.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/Transfer/ObjectReferenceRemapper.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Runtime/Serialization/Transfer/TypeConverters.h"
#include "Support/EngineFixture.h"

namespace
{
// AwakeAfterLoad writes to global state: stack trace kinds and the company and product names.
// TearDown resets these and empties the manager slot, so that no test sees the settings of the one
// before.
class PlayerSettingsTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        m_Made.DestroyAll();
        SetManagerInContext(kPlayerSettingsSlot, nullptr);
        SetAllStackTraceLogTypes(kStackTraceLogNone);
        SetCompanyAndProductName(CoreString(), CoreString());
        EngineFixture::TearDown();
    }

    // The manager belongs to m_Made, which destroys it in TearDown; a test frees one earlier
    // through m_Made.Destroy.
    PlayerSettings* Make() { return m_Made.Make(); }

    // A write of `source` read back into a new manager.
    PlayerSettings* ReadBack(PlayerSettings& source)
    {
        dynamic_array<uint8_t> bytes = settingstest::WriteObject(source);
        PlayerSettings* copy = Make();
        // The read must use up the whole buffer. A smaller count would mean that reading and
        // writing disagree about the layout.
        EXPECT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
        return copy;
    }

    settingstest::ProducedObjects<PlayerSettings> m_Made;
};

// Stored data of an older layout: former keys, the old stereo bool, and
// values the load must correct.
struct OlderPlayerSettings
{
    // Former key of defaultScreenWidthWeb.
    int32_t defaultWebScreenWidth = 1280;
    // Former key of bundleVersion.
    CoreString iPhoneBundleVersion = "3.2";
    // Replaced by the integer m_StereoRenderingPath, where true becomes 1.
    bool singlePassStereoRendering = true;
    // 0 is a value the load turns into 1.
    int32_t macFullscreenMode = 0;
    // Above the valid range of 0 to 1, so the consistency check brings it down to 1.
    int32_t m_ActiveColorSpace = 7;
    dynamic_array<int32_t> m_StackTraceTypes{kMemTempAlloc};

    // The strings are the keys by which the converting reader finds each value, so they must keep
    // the old spelling whatever the members are called.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
        transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
        transfer.Transfer(singlePassStereoRendering, "singlePassStereoRendering");
        // A bool takes one byte; the padding puts the next integer back on an aligned position.
        transfer.Align();
        transfer.Transfer(macFullscreenMode, "macFullscreenMode");
        transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
        transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
    }
};

TEST_F(PlayerSettingsTest, WriteThenReadWithoutTypeTreesReproducesTheFields)
{
    PlayerSettings* source = Make();
    source->productGUID = GUID(1, 2, 3, 4);
    source->androidProfiler = true;
    source->accelerometerFrequency = 30;
    source->companyName = "Studio";
    source->productName = "Game";
    // Instance id 0 is the null reference, so the round trip needs no object to exist.
    source->defaultCursor = PPtr<Object>::FromInstanceID(0);
    source->cursorHotspot = Vector2f(3.0f, 4.0f);
    source->m_SplashScreen.m_SplashScreenOverlayOpacity = 0.3f;
    source->m_SplashScreen.m_ShowOrvexSplashLogo = false;
    source->m_SplashScreen.m_SplashScreenDrawMode = 1;
    source->m_SplashScreen.m_SplashScreenBackgroundPortraitUvs = Rectf(0.1f, 0.2f, 0.3f, 0.4f);
    SplashScreenLogo logo;
    logo.duration = 0.5f;
    source->m_SplashScreen.m_SplashScreenLogos.push_back(logo);
    source->defaultScreenWidth = 1920;
    source->defaultScreenHeightWeb = 480;
    source->m_StereoRenderingPath = 2;
    source->m_MobileMTRendering = true;
    source->m_StackTraceTypes[3] = 2;
    source->displayResolutionDialog = 2;
    source->disableDepthAndStencilBuffers = true;
    source->runInBackground = true;
    source->usePlayerLog = false;
    source->reservedFlag = true;
    source->graphicsJobs = true;
    source->allowFullscreenSwitch = false;
    source->graphicsJobMode = 1;
    source->d3d11FullscreenMode = 0;
    // The top bit is set, so a detour through a signed or narrower type would show in the check
    // below.
    source->xboxSpeechDB = 0xDEADBEEFu;
    source->xboxEnablePIXSampling = true;
    source->ignoreAlphaClear = true;
    source->psp2AcquireBGM = false;
    source->wiiUAllowScreenCapture = false;
    source->wiiUControllerCount = 3;
    // One ratio is switched off while the others keep their default, which shows that the flags
    // are stored one by one.
    source->m_SupportedAspectRatios.supported[AspectRatios::k5by4] = false;
    source->bundleVersion = "2.4.1b";
    source->xboxOneEnable7thCore = true;
    source->vrSettings.cardboard.enableTransitionView = true;
    source->vrSettings.daydream.depthFormat = 2;
    source->vrSettings.hololens.depthFormat = 0;
    source->useHDRDisplay = true;
    source->cloudProjectId = "cloud-id";
    source->organizationId = "org";
    source->enableNewInputSystem = true;

    dynamic_array<uint8_t> bytes = settingstest::WriteObject(*source);
    PlayerSettings* copy = Make();
    ASSERT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
    // Every field travelled when the copy writes the same bytes.
    dynamic_array<uint8_t> again = settingstest::WriteObject(*copy);
    // Must come before the comparison: std::equal with three iterators trusts the second range to
    // be at least as long as the first.
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), again.begin()));
    // These checks compare with the values set above and not with the copy's own output. They
    // sample the different kinds of data: GUID, string, unsigned integer, nested list, rectangle
    // and nested flags.
    EXPECT_EQ(copy->productGUID, GUID(1, 2, 3, 4));
    EXPECT_EQ(copy->companyName, CoreString("Studio"));
    EXPECT_EQ(copy->xboxSpeechDB, 0xDEADBEEFu);
    EXPECT_EQ(copy->m_SplashScreen.m_SplashScreenLogos.size(), 1u);
    EXPECT_EQ(copy->m_SplashScreen.m_SplashScreenBackgroundPortraitUvs.height, 0.4f);
    EXPECT_FALSE(copy->m_SupportedAspectRatios.supported[AspectRatios::k5by4]);
    EXPECT_TRUE(copy->m_SupportedAspectRatios.supported[AspectRatios::kOthers]);
    EXPECT_EQ(copy->vrSettings.daydream.depthFormat, 2);
    EXPECT_TRUE(copy->enableNewInputSystem);
    EXPECT_EQ(copy->bundleVersion, CoreString("2.4.1b"));
}

// Data stored without a type tree is read purely by position, so moving, adding or dropping a
// field or an align changes the meaning of the bytes behind it. The checks pin the field count,
// some landmarks by index, and the complete set of aligned fields.
TEST_F(PlayerSettingsTest, StoredLayoutHasEveryKeyInOrderWithItsAligns)
{
    TypeTree tree;
    settingstest::BuildTypeTree(*Make(), tree);
    EXPECT_EQ(tree.GetNode(0).m_Version, 11);
    dynamic_array<TypeTreeIterator> fields = settingstest::RootFields(tree);
    // Stops the test on a different count, since the indexes below go up to 112.
    ASSERT_EQ(fields.size(), 113u);
    EXPECT_STREQ(fields[0].GetFieldName(), "productGUID");
    EXPECT_STREQ(fields[10].GetFieldName(), "m_SplashScreenBackgroundColor");
    EXPECT_STREQ(fields[26].GetFieldName(), "m_VirtualRealitySplashScreen");
    EXPECT_STREQ(fields[27].GetFieldName(), "m_HolographicTrackingLossScreen");
    // Keys are stored text and need not match the member names; this one even contains spaces.
    EXPECT_STREQ(fields[55].GetFieldName(), "Prepare IOS For Recording");
    EXPECT_STREQ(fields[61].GetFieldName(), "reservedFlag");
    EXPECT_STREQ(fields[98].GetFieldName(), "m_SupportedAspectRatios");
    EXPECT_STREQ(fields[112].GetFieldName(), "enableNewInputSystem");
    EXPECT_STREQ(fields[8].GetTypeName(), "PPtr<Texture2D>");
    EXPECT_STREQ(fields[10].GetTypeName(), "ColorRGBA");

    const std::set<std::string> aligned = {"AndroidProfiler",
                                           "useOnDemandResources",
                                           "accelerometerFrequency",
                                           "m_ShowOrvexSplashLogo",
                                           "m_SplashScreenDrawMode",
                                           "m_MobileMTRendering",
                                           "disableDepthAndStencilBuffers",
                                           "allowFullscreenSwitch",
                                           "d3d11FullscreenMode",
                                           "xboxEnableHeadOrientation",
                                           "xboxEnableGuest",
                                           "xboxEnablePIXSampling",
                                           "ignoreAlphaClear",
                                           "psp2AcquireBGM",
                                           "wiiUAllowScreenCapture",
                                           "xboxOneEnable7thCore",
                                           "vrSettings",
                                           "protectGraphicsMemory",
                                           "useHDRDisplay"};
    // Comparing whole sets catches a missing align as well as one too many.
    std::set<std::string> found;
    for (const TypeTreeIterator& field : fields)
        if ((field.GetNode().m_MetaFlag & kTypeTreeAlignBytesFlag) != 0)
            found.insert(field.GetFieldName());
    EXPECT_EQ(found, aligned);

    // The align flag sits on the last ratio inside the group, which is why m_SupportedAspectRatios
    // itself is not in the set above.
    TypeTreeIterator others = fields[98].FindByPath("Others");
    ASSERT_FALSE(others.IsNull());
    EXPECT_NE(others.GetNode().m_MetaFlag & kTypeTreeAlignBytesFlag, 0u) << "the ratios align at their end";
    // Both headsets are stored with the same type name, Google, although daydream has fields of
    // its own, such as the one checked below.
    EXPECT_STREQ(fields[105].FindByPath("cardboard").GetTypeName(), "Google");
    EXPECT_STREQ(fields[105].FindByPath("daydream").GetTypeName(), "Google");
    EXPECT_FALSE(fields[105].FindByPath("daydream.useSustainedPerformanceMode").IsNull());
}

TEST_F(PlayerSettingsTest, LoadingCorrectsFullscreenModeColourSpaceAndStackTraceKinds)
{
    const struct
    {
        int32_t colorSpace;
        int32_t expectedColorSpace;
        // How many stack trace kinds are stored. The list must end up with six: with 0 stored, all
        // six become 1; with 2 stored the result is 2, 0, 1, 1, 1, 1; with 8 stored the last two
        // are dropped.
        uint32_t storedKinds;
    } cases[] = {{7, 1, 0}, {-3, 0, 8}, {1, 1, 6}, {0, 0, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.colorSpace);
        PlayerSettings* source = Make();
        source->macFullscreenMode = 0;
        source->m_ActiveColorSpace = c.colorSpace;
        source->m_StackTraceTypes.clear();
        // The first kind is 2 and the rest 0, so a stored value can be told from the filler 1.
        for (uint32_t i = 0; i < c.storedKinds; ++i)
            source->m_StackTraceTypes.push_back(i == 0 ? 2 : 0);
        PlayerSettings* copy = ReadBack(*source);
        // Checked before CheckConsistency, because the read itself makes this correction.
        EXPECT_EQ(copy->macFullscreenMode, 1) << "0 reads as 1";
        // The colour space and the length of the list are repaired here: 7 becomes 1 and -3
        // becomes 0, the nearest valid value.
        copy->CheckConsistency();
        EXPECT_EQ(copy->m_ActiveColorSpace, c.expectedColorSpace);
        ASSERT_EQ(copy->m_StackTraceTypes.size(), 6u);
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(copy->m_StackTraceTypes[i], i < c.storedKinds ? (i == 0 ? 2 : 0) : 1) << i;
    }
    // Another stored mode stays.
    PlayerSettings* source = Make();
    source->macFullscreenMode = 3;
    EXPECT_EQ(ReadBack(*source)->macFullscreenMode, 3);
}

// The older layout shares few keys with the present one, so this read matches fields by name and
// not by position.
TEST_F(PlayerSettingsTest, ConvertingReaderTakesFormerKeysAndTheOldStereoBool)
{
    OlderPlayerSettings old;
    // Eight kinds are two more than the settings keep. The alternating values put a 2 at index 5,
    // the last one kept, which differs from the filler 1.
    for (int32_t kind : {0, 2, 0, 2, 0, 2, 0, 2})
        old.m_StackTraceTypes.push_back(kind);
    // The store registers the basic conversions when it is made.
    RegisterNumericTypeConverters();
    StoredObject stored(old, "PlayerSettings");
    ASSERT_TRUE(stored.written);
    PlayerSettings* settings = Make();
    // Calls the matching read directly, so the consistency check that repairs the colour space and
    // the list has to follow by hand.
    stored.Read([&](TypeTreeMatchingReader& reader) { settings->TransferMatchingRead(reader); });
    settings->CheckConsistency();
    EXPECT_EQ(settings->defaultScreenWidthWeb, 1280);
    EXPECT_EQ(settings->bundleVersion, CoreString("3.2"));
    EXPECT_EQ(settings->m_StereoRenderingPath, 1);
    EXPECT_EQ(settings->macFullscreenMode, 1);
    EXPECT_EQ(settings->m_ActiveColorSpace, 1);
    ASSERT_EQ(settings->m_StackTraceTypes.size(), 6u);
    EXPECT_EQ(settings->m_StackTraceTypes[5], 2);
    // Fields the older data lacks keep their reset values.
    EXPECT_EQ(settings->defaultScreenWidth, 1024);
    EXPECT_EQ(settings->defaultScreenHeightWeb, 600);
}

TEST_F(PlayerSettingsTest, AwakeFeedsTheLogPipelineScriptsColourSpaceAndFolders)
{
    // Without a manager in the slot there is no colour space to report, and the answer is -1.
    EXPECT_EQ(GetActiveColorSpace(), -1);
    PlayerSettings* settings = Make();
    // The list is indexed by log type. 2 stands for the full trace and 0 for none; warnings are
    // left alone and keep the default 1, script only.
    settings->m_StackTraceTypes[kLogTypeError] = 2;
    settings->m_StackTraceTypes[kLogTypeLog] = 0;
    settings->bundleVersion = "7.1";
    settings->usePlayerLog = false;
    settings->m_ActiveColorSpace = 1;
    settings->companyName = "Studio";
    // A product name with path characters must not reach the folder name unchanged.
    settings->productName = "../Game";
    // The manager goes into its slot before AwakeAfterLoad, as it would be found by code that asks
    // for the current settings.
    SetManagerInContext(kPlayerSettingsSlot, settings);
    settings->AwakeAfterLoad(0);

    EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceLogFull);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), kStackTraceLogNone);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeWarning), kStackTraceLogScriptOnly);
    ASSERT_NE(GetPlayerSettingsView(), nullptr);
    EXPECT_FALSE(GetPlayerSettingsView()->usePlayerLog);
    EXPECT_EQ(GetPlayerSettingsView()->bundleVersion, CoreString("7.1"));
    EXPECT_EQ(GetActiveColorSpace(), 1);
    CoreString names;
    ASSERT_TRUE(CompanyProductNames(0, names));
    // The expected text is built with the same cleaning function, so this pins how the two names
    // are joined and with which flag each is cleaned: true for the company, false for the product.
    EXPECT_EQ(names, CleanCompanyProductName("Studio", 0, true) + "/" + CleanCompanyProductName("../Game", 0, false));

    // After the manager is gone and its slot is empty, the view must be null and must not point at
    // freed settings.
    m_Made.Destroy(settings);
    SetManagerInContext(kPlayerSettingsSlot, nullptr);
    EXPECT_EQ(GetPlayerSettingsView(), nullptr);
    EXPECT_EQ(GetActiveColorSpace(), -1);
}

// A size that matches a listed ratio is decided by that ratio's flag alone. Others decides for
// sizes that match none.
TEST_F(PlayerSettingsTest, AspectRatioSupportFollowsTheMatchedRatioThenOthers)
{
    PlayerSettings* settings = Make();
    AspectRatios& ratios = settings->m_SupportedAspectRatios;
    // 1280 / 1024 = 1.25, which is 5:4.
    EXPECT_TRUE(settings->IsAspectRatioSupported(1280, 1024));
    ratios.supported[AspectRatios::k5by4] = false;
    EXPECT_FALSE(settings->IsAspectRatioSupported(1280, 1024)) << "Others does not save a matched ratio";
    ratios.supported[AspectRatios::kOthers] = false;
    // 2560 / 1080 is about 2.37 and matches no listed ratio, so the answer follows Others,
    // switched off just above.
    EXPECT_FALSE(settings->IsAspectRatioSupported(2560, 1080));
    // A zero width or height matches no ratio either and also falls to Others.
    EXPECT_FALSE(settings->IsAspectRatioSupported(0, 600));
    // 16:9 here and 16:10 below have flags of their own, still on by default, so switching off
    // Others does not affect them.
    EXPECT_TRUE(settings->IsAspectRatioSupported(1920, 1080));
    EXPECT_TRUE(settings->IsAspectRatioSupported(1680, 1050));
    ratios.supported[AspectRatios::kOthers] = true;
    EXPECT_TRUE(settings->IsAspectRatioSupported(2560, 1080));
    EXPECT_TRUE(settings->IsAspectRatioSupported(0, 600));
    EXPECT_TRUE(settings->IsAspectRatioSupported(800, 0));
}

TEST_F(PlayerSettingsTest, SplashDefaultsAccessorsAndReferenceOrder)
{
    // Without player settings the accessors answer the defaults.
    EXPECT_TRUE(SplashScreenSettings::IsEnabled());
    // Full opacity is the default while the manager slot is empty.
    EXPECT_EQ(SplashScreenSettings::GetOverlayOpacity(), 1.0f);

    PlayerSettings* settings = Make();
    SplashScreenSettings& splash = settings->m_SplashScreen;
    const ColorRGBAf& color = splash.m_SplashScreenBackgroundColor;
    const float channels[4] = {color.r, color.g, color.b, color.a};
    const int bytes[4] = {34, 44, 54, 255};
    // Rounds before comparing, because 34 / 255 is not exact in a float and a plain cast could
    // give 33.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<int>(std::lround(channels[i] * 255.0f)), bytes[i]);
    EXPECT_EQ(splash.GetAnimationMode(), kSplashScreenAnimationFixed);
    // A stored mode outside the known range reads as no animation.
    splash.m_SplashScreenAnimation = 5;
    EXPECT_EQ(splash.GetAnimationMode(), kSplashScreenAnimationNone);
    splash.m_SplashScreenAnimation = 2;
    EXPECT_EQ(splash.GetAnimationMode(), kSplashScreenAnimationCustom);

    // From here on the static accessors read this manager. `splash` refers to a member of it, so
    // changes made through `splash` show up in their answers at once.
    SetManagerInContext(kPlayerSettingsSlot, settings);
    // Negative opacity is clamped to 0 when it is asked for.
    splash.m_SplashScreenOverlayOpacity = -0.5f;
    EXPECT_EQ(SplashScreenSettings::GetOverlayOpacity(), 0.0f);
    splash.m_SplashScreenOverlayOpacity = 0.3f;
    EXPECT_EQ(SplashScreenSettings::GetOverlayOpacity(), 0.3f);
    splash.m_ShowOrvexSplashScreen = false;
    EXPECT_FALSE(SplashScreenSettings::IsEnabled());

    for (int32_t id : {10, 12})
    {
        SplashScreenLogo logo;
        logo.logo = PPtr<Sprite>::FromInstanceID(id);
        splash.m_SplashScreenLogos.push_back(logo);
    }
    splash.m_SplashScreenBackgroundLandscape = PPtr<Object>::FromInstanceID(20);
    splash.m_SplashScreenBackgroundPortrait = PPtr<Object>::FromInstanceID(22);
    splash.m_VirtualRealitySplashScreen = PPtr<Object>::FromInstanceID(24);
    // Assigned after the splash references but visited first. The ids rise in the expected
    // visiting order, so a misplaced reference is easy to spot in the recorded list.
    settings->defaultCursor = PPtr<Object>::FromInstanceID(2);
    settings->m_HolographicTrackingLossScreen = PPtr<Object>::FromInstanceID(30);
    settings->preloadedAssets.push_back(PPtr<Object>::FromInstanceID(40));
    PPtr<Object> landscape;
    SplashScreenSettings::GetBackgroundLandscape(landscape);
    EXPECT_EQ(landscape.GetInstanceID(), 20);

    struct Recorder : ObjectReferenceRemapCallback
    {
        std::vector<int32_t> seen;
        int32_t Remap(int32_t instanceID, TransferMetaFlags) override
        {
            seen.push_back(instanceID);
            // Returning the same id leaves the references as they are; the callback just watches.
            return instanceID;
        }
    } recorder;
    ObjectReferenceRemapper remapper(0, false);
    remapper.SetCallback(&recorder);
    settings->TransferRemapPPtrs(remapper);
    // The cursor comes first, then the splash logos in list order, the two backgrounds, the
    // virtual reality image, the tracking loss image and the preloaded assets.
    EXPECT_EQ(recorder.seen, (std::vector<int32_t>{2, 10, 12, 20, 22, 24, 30, 40}));

    // Reset empties the logo list and restores the colour.
    splash.m_SplashScreenBackgroundColor = ColorRGBAf(1, 1, 1, 1);
    splash.Reset();
    EXPECT_TRUE(splash.m_SplashScreenLogos.empty());
    EXPECT_EQ(splash.m_SplashScreenBackgroundColor, kSplashScreenDarkColor);
}
} // namespace
