// The start-up splash screen on a recording device and an injected clock:
// logo phases and their fades, the engine logo alone, in a strip or in the
// list, the fade-out and its end, the logo area, the background's dolly
// zoom and overlay colour, the colour-space step per renderer, the present,
// and the refusals (VR draws the splash, invalid device, missing engine
// logo, unresolvable or shapeless logo sprites).

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Runtime/PlayerLoop/Player/SplashScreen.h"
#include "Runtime/PlayerLoop/SplashScreenSettings.h"
#include "tests/Runtime/PlayerLoop/SplashScreenFixture.h"
#include "tests/Support/LogCapture.h"

namespace
{
// The whole message is spelled out because the test below counts log entries holding this text; a
// change of wording would turn that count to 0.
constexpr const char* kMissingLogo = "The resource OrvexSplash-cube.png could not be loaded from the resource file!";

using namespace splashtest;
// Adds nothing to the shared fixture; it only gives the tests here a suite name of their own.
class SplashScreenTest : public SplashScreenFixture
{
};
} // namespace

TEST_F(SplashScreenTest, LogosOfOneAndThreeSecondsShowTwoPhasesFullyVisibleAwayFromTheirEdges)
{
    // The sprite has to exist under its built-in id before BeginSplashScreen looks for it. Without
    // it the start reports an error and leaves the sequence's values as they were.
    MakeEngineLogo();
    AddLogo(MakeSprite(100.0f, 50.0f), 1.0f);
    AddLogo(MakeSprite(50.0f, 100.0f), 3.0f);
    BeginSplashScreen();
    // The first logo asks for 1 s but is held for 2 s, and the second keeps its 3 s, so the total
    // is 2 + 3 = 5.
    EXPECT_FLOAT_EQ(GetSplashScreenSequence().totalDuration, 5.0f);
    EXPECT_DOUBLE_EQ(GetSplashScreenSequence().phaseDuration, 2.0);
    EXPECT_TRUE(GetSplashScreenSequence().drawEngineLogo);

    // (time, logo alpha): background, logo and strip each frame; the second
    // phase starts at the update of 2 s.
    const auto expectPhase = [this](int32_t index, std::vector<std::pair<double, float>> samples)
    {
        for (const auto& [time, alpha] : samples)
        {
            const auto quads = DrawAt(time);
            // ASSERT leaves only the lambda, which is enough to keep quads[1] from being read out
            // of a shorter list; the test body itself goes on.
            ASSERT_EQ(quads.size(), 3u) << time;
            EXPECT_EQ(GetSplashScreenSequence().logoIndex, index) << time;
            EXPECT_NEAR(Alpha(quads[1]), alpha, 1e-4f) << time;
        }
    };
    // The ramps take 0.8 s at each end of the 2 s phase: up from 0 to 0.8, down from 1.2 to 2.0.
    // At their midpoints, 0.4 and 1.6, a linear and a smoothed ramp both give 0.5, so these
    // samples do not tell the two apart.
    expectPhase(0, {{0.4, 0.5f}, {0.8, 1.0f}, {1.2, 1.0f}, {1.6, 0.5f}});
    // A logo with alpha 0 gets no quad at all, which leaves the background and the strip.
    EXPECT_EQ(DrawAt(2.0).size(), 2u) << "the new phase starts invisible";
    EXPECT_DOUBLE_EQ(GetSplashScreenSequence().phaseDuration, 3.0);
    // Times count from the phase's start at 2 s: 2.4 is 0.4 s in, and 4.2 is 0.8 s before the end
    // at 5 s.
    expectPhase(1, {{2.4, 0.5f}, {2.8, 1.0f}, {4.2, 1.0f}, {4.6, 0.5f}});
    EXPECT_EQ(GetSplashScreenState(), kSplashScreenShowing);
    DrawAt(5.0);
    EXPECT_EQ(GetSplashScreenState(), kSplashScreenFadingOut);
    EXPECT_FALSE(IsSplashScreenFinished());
    // Only the clock moves here and no frame is drawn, so the query has to notice by itself that
    // the 0.5 s fade begun at 5 s is over.
    s_Now = 5.5;
    EXPECT_TRUE(IsSplashScreenFinished());
}

TEST_F(SplashScreenTest, TheEngineLogoAloneOrInTheListIsANormalPhaseWithoutStrip)
{
    Sprite* engine = MakeEngineLogo();
    const Texture2D* engineTexture = engine->GetRenderData().texture;
    BeginSplashScreen();
    EXPECT_DOUBLE_EQ(GetSplashScreenSequence().phaseDuration, 2.0);
    EXPECT_FALSE(GetSplashScreenSequence().drawEngineLogo);
    // The sequence holds the texture's instance ID rather than a pointer, hence the comparison by
    // ID.
    EXPECT_EQ(GetSplashScreenSequence().logoTexture, engineTexture->GetInstanceID());
    EXPECT_EQ(DrawAt(1.0).size(), 2u) << "background and the engine logo";
    DrawAt(2.0);
    EXPECT_EQ(GetSplashScreenState(), kSplashScreenFadingOut);
    EXPECT_EQ(DrawAt(2.25).size(), 1u) << "the fade draws the background only";
    DrawAt(2.5);
    EXPECT_EQ(GetSplashScreenState(), kSplashScreenFinished);

    // In the list, in the dark style: its own duration and colour, no strip.
    Splash().m_SplashScreenLogoStyle = 0;
    AddLogo(engine, 3.0f);
    BeginSplashScreen();
    EXPECT_DOUBLE_EQ(GetSplashScreenSequence().phaseDuration, 3.0);
    EXPECT_FALSE(GetSplashScreenSequence().drawEngineLogo);
    // The second sequence began with the clock at 2.5, so this frame at 4.0 is the middle of the 3
    // s phase, where the logo is fully visible.
    const auto quads = DrawAt(s_Now + 1.5);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_NEAR(quads[1].color[0] * 2.0f, kSplashScreenDarkColor.r, 1e-6f);
    EXPECT_NEAR(quads[1].color[2] * 2.0f, kSplashScreenDarkColor.b, 1e-6f);
}

TEST_F(SplashScreenTest, WithoutLogosOrEngineLogoTheFirstUpdateEntersTheFade)
{
    MakeEngineLogo();
    Splash().m_ShowOrvexSplashLogo = false;
    BeginSplashScreen();
    EXPECT_FALSE(IsSplashScreenFinished());
    // No frame has been drawn yet: with nothing to show, the sequence reaches the fade without
    // one.
    EXPECT_EQ(GetSplashScreenState(), kSplashScreenFadingOut);
    EXPECT_EQ(DrawAt(0.0).size(), 1u);
}

TEST_F(SplashScreenTest, StateZeroAnswersFinishedOnlyWhenDisabledAndTheFirstDrawStarts)
{
    EXPECT_FALSE(IsSplashScreenFinished());
    Splash().m_ShowOrvexSplashScreen = false;
    EXPECT_TRUE(IsSplashScreenFinished());
    EXPECT_EQ(GetSplashScreenState(), kSplashScreenNotStarted);
    MakeEngineLogo();
    // A clock away from 0 proves that the start time is taken from the clock and is not just a
    // zero.
    s_Now = 7.0;
    DrawSplashScreen(true);
    EXPECT_EQ(GetSplashScreenState(), kSplashScreenShowing);
    EXPECT_DOUBLE_EQ(GetSplashScreenSequence().splashStartTime, 7.0);
}

TEST_F(SplashScreenTest, LogoAreaAspectFitAndTheGrowingLogo)
{
    // Both areas are centred on the screen: (1920 - 1500) / 2 = 210 across, and (800 - 700) / 2 =
    // 50 up for the portrait screen.
    const Rectf area = GetSplashLogoArea(1920.0f, 1080.0f);
    ExpectRect(area, 210.0f, 0.0f, 1500.0f, 1080.0f);
    ExpectRect(GetSplashLogoArea(600.0f, 800.0f), 0.0f, 50.0f, 600.0f, 700.0f);
    // For aspect 1 the height is the limit, so x = 210 + (1500 - 1080) / 2 = 420. For aspect 3 the
    // width is the limit: 1500 / 3 = 500 high, and y = (1080 - 500) / 2 = 290.
    ExpectRect(FitSplashAspect(area, 1.0f), 420.0f, 0.0f, 1080.0f, 1080.0f);
    ExpectRect(FitSplashAspect(area, 3.0f), 210.0f, 290.0f, 1500.0f, 500.0f);

    // Dolly: the logo grows towards 0.8 of its area (k = 0.8 / (rest × 0.03 + 1)).
    Splash().m_SplashScreenAnimation = kSplashScreenAnimationFixed;
    // Switching the engine logo off removes the strip, so the two quads are the background and the
    // logo.
    Splash().m_ShowOrvexSplashLogo = false;
    MakeEngineLogo();
    AddLogo(MakeSprite(100.0f, 100.0f), 2.0f);
    BeginSplashScreen();
    const auto quads = DrawAt(1.0);
    ASSERT_EQ(quads.size(), 2u);
    // At 1 s of a 2 s phase, 1 s is left: k = 0.8 / 1.03, about 0.777, and the 1080 square fitted
    // for aspect 1 is drawn about 839 pixels wide.
    const float k = 0.8f / (1.0f * 0.03f + 1.0f);
    const Rectf logo = RectOf(quads[1]);
    EXPECT_NEAR(logo.width, 1080.0f * k, 1e-3f);
    EXPECT_NEAR(logo.height, 1080.0f * k, 1e-3f);
    EXPECT_NEAR(logo.x + logo.width * 0.5f, 960.0f, 1e-3f) << "centred";
    // The texture rectangle in texture coordinates: (64, 32, 100, 100) of 256 x 128.
    EXPECT_NEAR(quads[1].vertices[0][0], 0.25f, 1e-6f);
    // (32 + 100) / 128 is above 1: the rectangle runs past the image's edge and the coordinate is
    // not clamped.
    EXPECT_NEAR(quads[1].vertices[2][1], 132.0f / 128.0f, 1e-6f);
}

TEST_F(SplashScreenTest, TheDollyBackgroundEndsAtOneOverOnePointZeroFive)
{
    MakeEngineLogo();
    Splash().m_SplashScreenAnimation = kSplashScreenAnimationFixed;
    Splash().m_SplashScreenBackgroundLandscape = PPtr<Object>(MakeImage(64, 36));
    Splash().m_SplashScreenBackgroundLandscapeAspect = 16.0f / 9.0f;
    AddLogo(MakeSprite(100.0f, 100.0f), 5.0f);
    BeginSplashScreen();
    // Each pair is the time and the share of the image's width that is shown. A 16:9 image on a
    // 16:9 screen needs no cropping, so the share starts at 1; a smaller share over the same
    // screen means the image is enlarged.
    const float sizes[][2] = {{0.0f, 1.0f}, {5.0f, 1.0f / 1.05f}};
    for (const auto& sample : sizes)
    {
        const auto quads = DrawAt(sample[0]);
        ASSERT_FALSE(quads.empty());
        // Measured in texture coordinates, u of the far corner less u of the near one, not in
        // pixels. At 5 s it is about 0.952, which leaves a margin of about 0.024 on each side.
        const float width = quads[0].vertices[2][0] - quads[0].vertices[0][0];
        EXPECT_NEAR(width, sample[1], 1e-5f) << sample[0];
        EXPECT_NEAR(quads[0].vertices[0][0], (1.0f - sample[1]) * 0.5f, 1e-5f) << "about the centre";
        EXPECT_NEAR(Alpha(quads[0]), 1.0f, 1e-6f) << "white over an image";
        EXPECT_NEAR(quads[0].color[0] * 2.0f, 1.0f, 1e-6f);
    }
}

TEST_F(SplashScreenTest, BackgroundOverlayColours)
{
    Splash().m_SplashScreenBackgroundColor = ColorRGBAf(0.8f, 0.8f, 0.8f, 1.0f);
    // The flag tells whether there is a background image. Without one, light logos need a darker
    // ground: 0.8 is multiplied by 0.625 to give 0.5, and the alpha stays 1.
    const ColorRGBAf darkened = GetSplashBackgroundColor(Splash(), false);
    EXPECT_NEAR(darkened.r, 0.5f, 1e-6f);
    EXPECT_NEAR(darkened.b, 0.5f, 1e-6f);
    EXPECT_NEAR(darkened.a, 1.0f, 1e-6f);
    EXPECT_EQ(GetSplashBackgroundColor(Splash(), true), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    // A negative opacity has to count as no overlay; taken as it is, the blend would brighten the
    // colour instead of darkening it.
    Splash().m_SplashScreenOverlayOpacity = -1.0f;
    EXPECT_EQ(GetSplashBackgroundColor(Splash(), false), ColorRGBAf(0.8f, 0.8f, 0.8f, 1.0f));
    // Dark logos lighten a dark colour: g = (1 - 0.5 / 0.8) × 0.5.
    Splash().m_SplashScreenOverlayOpacity = 0.5f;
    Splash().m_SplashScreenLogoStyle = 0;
    Splash().m_SplashScreenBackgroundColor = ColorRGBAf(0.2f, 0.6f, 0.4f, 0.5f);
    // The 0.8 in the formula is 1 - 0.2, the distance of the darkest channel from white. With g =
    // 0.1875, red becomes 0.2 × 0.8125 + 0.1875 = 0.35, and alpha moves towards 1 in the same way,
    // from 0.5 to 0.59375.
    const float g = 0.375f * 0.5f;
    const ColorRGBAf lightened = GetSplashBackgroundColor(Splash(), false);
    EXPECT_NEAR(lightened.r, 0.2f * (1 - g) + g, 1e-6f);
    EXPECT_NEAR(lightened.a, 0.5f * (1 - g) + g, 1e-6f);
}

TEST_F(SplashScreenTest, ColoursTurnLinearOnlyOnRenderers16And21InLinearSpace)
{
    MakeEngineLogo();
    Splash().m_SplashScreenBackgroundColor = ColorRGBAf(0.8f, 0.8f, 0.8f, 1.0f);
    const struct
    {
        int32_t renderer;
        int32_t colorSpace;
        bool converted;
    } cases[] = {{21, 1, true}, {16, 1, true}, {17, 1, false}, {21, 0, false}};
    for (const auto& c : cases)
    {
        // Each case starts a new sequence, so no state is carried over from the renderer before
        // it.
        ResetSplashScreen();
        m_Splash.SetRendererID(c.renderer);
        s_ColorSpace = c.colorSpace;
        const auto quads = DrawAt(0.0);
        ASSERT_FALSE(quads.empty());
        // The overlay has already brought 0.8 down to 0.5, and the conversion follows it, giving
        // about 0.21. Alpha is never converted.
        const float expected = c.converted ? GammaToLinearSpace(0.5f) : 0.5f;
        EXPECT_NEAR(quads[0].color[0] * 2.0f, expected, 1e-6f) << c.renderer << " " << c.colorSpace;
        EXPECT_NEAR(Alpha(quads[0]), 1.0f, 1e-6f);
        ASSERT_EQ(m_Splash.clears.size(), 1u);
        EXPECT_NEAR(m_Splash.clears[0][0], 0.8f, 1e-6f) << "the clear takes the stored colour";
        ASSERT_EQ(m_Splash.presents.size(), 1u);
        // The device notes the sRGB write flag at the moment of the present. It follows the colour
        // space alone: renderer 17 has it on although its colours are not converted.
        EXPECT_EQ(m_Splash.presents[0], c.colorSpace == 1) << "sRGB writes in linear space for the present";
        EXPECT_FALSE(m_Splash.srgbWrite) << "restored";
    }
}

TEST_F(SplashScreenTest, TheFadeOutSmoothsTheBackgroundAlphaAndSkipsTheClear)
{
    MakeEngineLogo();
    Splash().m_ShowOrvexSplashLogo = false;
    BeginSplashScreen();
    // This update enters the fade with the clock at 0, so the sample times below are also times
    // into the fade.
    UpdateSplashScreen();
    // A quarter of the way, 0.125 of 0.5 s, the smoothed step is 0.15625 and the alpha 0.84375,
    // where a linear fade would give 0.75.
    const float samples[][2] = {{0.0f, 1.0f}, {0.125f, 1.0f - (3 * 0.0625f - 2 * 0.015625f)}, {0.25f, 0.5f}};
    for (const auto& sample : samples)
    {
        const auto quads = DrawAt(sample[0]);
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_NEAR(Alpha(quads[0]), sample[1], 1e-5f) << sample[0];
        EXPECT_TRUE(m_Splash.clears.empty());
    }
    // The shell restarts the fade when the scene is in.
    s_Now = 0.4;
    // The first fade would have ended at 0.5; restarted at 0.4, it runs until 0.9.
    EnterSplashFadeOut();
    EXPECT_FALSE(IsSplashScreenFinished());
    s_Now = 0.9;
    EXPECT_TRUE(IsSplashScreenFinished());
    EXPECT_TRUE(DrawAt(1.0).empty()) << "nothing once finished";
}

TEST_F(SplashScreenTest, NothingIsDrawnWhileVRDrawsTheSplashTheDeviceIsInvalidOrTheShaderIsMissing)
{
    MakeEngineLogo();
    SplashDrawingVR vr;
    SetVRModuleInterface(&vr);
    EXPECT_TRUE(DrawAt(0.0).empty());
    EXPECT_EQ(GetSplashScreenState(), kSplashScreenNotStarted);
    // The hook points at a local object, so it has to be taken out before the test's scope ends.
    SetVRModuleInterface(nullptr);

    m_Splash.valid = false;
    EXPECT_TRUE(DrawAt(0.0).empty());
    EXPECT_TRUE(m_Splash.presents.empty());
    // The device answers false when asked to handle its state, and the frame stops there, before
    // the present.
    EXPECT_EQ(m_Splash.invalidStateHandled, 1);
    EXPECT_EQ(GetSplashScreenState(), kSplashScreenShowing) << "the update still ran";

    // Without the GUI-texture shader: one report while it stays missing,
    // each frame cleared and presented, no quads.
    m_Splash.valid = true;
    SetShaderLookupByName([](const char*) -> Shader* { return nullptr; });
    LogCapture log;
    EXPECT_TRUE(DrawAt(1.0).empty());
    EXPECT_TRUE(DrawAt(1.1).empty());
    EXPECT_EQ(log.Count("Unable to draw the splash screen. Shader Hidden/Internal-GUITexture is not found!"), 1);
    // DrawAt clears the recordings first, so these counts cover the frame at 1.1 alone.
    EXPECT_EQ(m_Splash.clears.size(), 1u) << "the second frame is cleared";
    EXPECT_EQ(m_Splash.presents.size(), 1u) << "the second frame is presented";
    SetShaderLookupByName(&Lookup);
}

TEST_F(SplashScreenTest, AMissingEngineLogoKeepsThePreviousValuesAndStillEndsInTheFade)
{
    AddLogo(MakeSprite(100.0f, 50.0f), 3.0f);
    AddLogo(MakeSprite(100.0f, 50.0f), 3.0f);
    LogCapture log;
    BeginSplashScreen();
    EXPECT_EQ(log.Count(kMissingLogo), 1);
    // A reference to the live sequence, not a copy: the checks after each draw see its current
    // values.
    const SplashScreenSequence& sequence = GetSplashScreenSequence();
    EXPECT_FLOAT_EQ(sequence.totalDuration, 0.0f) << "the first sequence's values";
    EXPECT_FALSE(sequence.drawEngineLogo);
    EXPECT_EQ(sequence.logoTexture, 0);
    // Phase 0 lasts 0 s: the first update moves to the second entry.
    EXPECT_EQ(DrawAt(0.0).size(), 1u);
    EXPECT_EQ(sequence.logoIndex, 1);
    EXPECT_EQ(DrawAt(1.0).size(), 2u);
    // The total was 0 from the start, so it cannot be what ends the showing; the fade comes when
    // the last entry's 3 s have run out.
    DrawAt(3.0);
    EXPECT_EQ(GetSplashScreenState(), kSplashScreenFadingOut);
    DrawAt(3.5);
    EXPECT_EQ(GetSplashScreenState(), kSplashScreenFinished);

    // A later sequence keeps what the last one left.
    BeginSplashScreen();
    // Index 2 is the end of the two-entry list and 0.5 is the length of the fade, both left by the
    // sequence that has just finished.
    EXPECT_EQ(sequence.logoIndex, 2);
    EXPECT_DOUBLE_EQ(sequence.phaseDuration, 0.5);
}

TEST_F(SplashScreenTest, AnEmptyLogoListShowsTheEngineLogoAloneAndItsIndexStaysAtTheListsEnd)
{
    MakeEngineLogo();
    BeginSplashScreen();
    EXPECT_EQ(GetSplashScreenSequence().logoIndex, 0);
    DrawAt(2.0);
    EXPECT_EQ(GetSplashScreenState(), kSplashScreenFadingOut);
    EXPECT_EQ(GetSplashScreenSequence().logoIndex, 0) << "the end of an empty list";
    DrawAt(2.5);
    EXPECT_EQ(GetSplashScreenState(), kSplashScreenFinished);
}

TEST_F(SplashScreenTest, UnresolvableOrShapelessLogosKeepTheirPhaseAndDrawNothing)
{
    MakeEngineLogo();
    SplashScreenLogo dangling;
    // No object has this ID and the fixture's store loads nothing, so the reference resolves to
    // null.
    dangling.logo = PPtr<Sprite>::FromInstanceID(123457);
    dangling.duration = 3.0f;
    Splash().m_SplashScreenLogos.push_back(dangling);
    // A height of 0 gives the sprite no usable aspect ratio.
    AddLogo(MakeSprite(100.0f, 0.0f), 2.5f);
    BeginSplashScreen();
    EXPECT_FLOAT_EQ(GetSplashScreenSequence().totalDuration, 5.5f);
    EXPECT_DOUBLE_EQ(GetSplashScreenSequence().phaseDuration, 3.0);
    // Halfway through the 3 s phase a good logo would be at full alpha, so the missing quad is not
    // an effect of the fade.
    EXPECT_EQ(DrawAt(1.5).size(), 2u) << "background and strip";
    EXPECT_EQ(DrawAt(4.0).size(), 2u);
    EXPECT_EQ(GetSplashScreenSequence().logoIndex, 1);
    // No update ran between 1.5 and 4.0. The second phase is over at 4.0 + 2.5 = 6.5 even when it
    // is counted from that late update.
    DrawAt(6.5);
    EXPECT_EQ(GetSplashScreenState(), kSplashScreenFadingOut);
    EXPECT_EQ(GetSplashScreenSequence().logoIndex, 2) << "one past the list, never read";
}
