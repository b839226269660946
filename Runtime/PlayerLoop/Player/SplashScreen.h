#pragma once

// The start-up splash screen: while the first scene loads behind it, a
// background (the settings' colour, or a background image slowly zooming in)
// and then each logo of the splash settings (SplashScreenSettings.h) in turn,
// each fading in and out over 0.8 s while it grows, optionally the engine
// logo in a strip under them for the whole sequence, and last a half-second
// fade-out of the background. Drawn straight through the graphics device,
// outside any camera, in screen pixels (origin bottom left) with a private
// material of "Hidden/Internal-GUITexture" in immediate mode.
//
// States: 0 not started, 1 showing logos, 2 fading out, 3 finished. 0 -> 1
// at BeginSplashScreen or at the first update or draw; each logo phase lasts
// max(duration, 2) seconds; after the last logo (or at once with none)
// EnterSplashFadeOut gives state 2 for 0.5 s (the shell restarts it when it
// activates the first scene); then 3. A new BeginSplashScreen restarts the
// whole sequence.
//
// The engine logo is the built-in Sprite "OrvexSplash-cube.png". When it is
// missing (the resource manager logs that) the sequence set-up stops after
// the zoom rates, so the sequence's other values stay as the last sequence
// left them; the updates still walk the logo list and end in the fade-out.
// Logo entries whose sprite does not resolve keep their phase time and draw
// nothing; nothing indexes past the list.
//
// Colours are converted from gamma to linear only on renderers 16 and 21 in
// the linear colour space (on Linux the Vulkan device; OpenGL core, 17, is
// left as it is).
//
// Time comes from an injectable clock in seconds (SetSplashScreenClock; by
// default the time manager's clock; the shell installs its high-resolution
// clock). The splash is skipped while the VR module draws its own.
//
// The module lives in the player loop's library: it reads the splash
// settings there and draws with the rendering library's GUI-texture shader,
// clear and pixel matrices below it.
//
// Threading: main thread only (the frame step, the window's repaint and the
// script calls); plain process-wide state without locks.
//
// Where the pieces live (the start-up splash screen):
// Runtime/PlayerLoop/Player/SplashScreen.h, in orvex_player rather than with
// the renderers, so that it reads the splash settings (SplashScreenSettings.h)
// directly and draws with the rendering library's GUI-texture shader, clear
// and pixel matrices below it (no hook). The shell's frame step and window
// paint reach it through PlayerWindowServices (filled in
// Platform/Windows/ScreenServices.cpp, which also hands it the high-resolution
// clock); the windowed start loads the first scene behind it (PlayerMain.cpp).
// Its engine logo is the built-in sprite the sample writer puts into the
// default resources. Script calls: Bindings/SplashScreenBindings.cpp
// (Managed/SplashScreen.cs, checked by tests/Bindings/SplashScreenCheck);
// checked from outside by
// tests/Runtime/PlayerLoop/SplashHarness/splash_screen_check.py.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"

struct SplashScreenSettings;

enum SplashScreenState : int32_t
{
    kSplashScreenNotStarted = 0,
    kSplashScreenShowing = 1,
    kSplashScreenFadingOut = 2,
    kSplashScreenFinished = 3,
};

// Seconds; null restores the time manager's clock.
typedef double (*SplashScreenClock)();
void SetSplashScreenClock(SplashScreenClock clock);

bool IsSplashScreenEnabled();
// State 1, the sequence (re)started now.
void BeginSplashScreen();
// Advances the phases; starts the sequence in state 0.
void UpdateSplashScreen();
// In state 0: true when the splash is not enabled. Otherwise updates, then
// whether the state is 3.
bool IsSplashScreenFinished();
bool IsSplashFadingOut();
// State 2 for 0.5 s from now.
void EnterSplashFadeOut();
// One frame: updates, clears to the background colour with `clear`, draws
// the background and logos and presents. Nothing while the VR module draws
// the splash; a device in an invalid state handles it and skips the frame.
void DrawSplashScreen(bool clear);
int32_t GetSplashScreenState();
// Back to the values of process start (state 0, no phase, no logo), the
// clock kept.
void ResetSplashScreen();

// The sequence's values, for tests.
struct SplashScreenSequence
{
    int32_t state = kSplashScreenNotStarted;
    double splashStartTime = 0.0;
    double phaseStartTime = 0.0;
    double phaseDuration = 0.0;
    int32_t logoIndex = 0;
    float totalDuration = 0.0f;
    float backgroundZoom = 0.0f;
    float logoZoom = 0.0f;
    // Instance id of the engine logo sprite (0: none).
    int32_t engineLogo = 0;
    float engineLogoAspect = 1.0f;
    bool drawEngineLogo = false;
    // The current logo: texture instance id (0: nothing drawn), aspect,
    // colour and texture rectangle (texture coordinates).
    int32_t logoTexture = 0;
    float logoAspect = 1.0f;
    ColorRGBAf logoColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    Rectf logoTextureRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
};
const SplashScreenSequence& GetSplashScreenSequence();

// The background colour of the settings before any colour-space step: white
// with a background image, else the colour moved away from the logo colour
// by the overlay opacity.
ColorRGBAf GetSplashBackgroundColor(const SplashScreenSettings& settings, bool hasBackgroundImage);
// The logos' area of a `width` x `height` screen: the centred square of the
// shorter side grown halfway to the full screen.
Rectf GetSplashLogoArea(float width, float height);
// The widest rectangle of width / height `aspect` inside `rect`, centred.
Rectf FitSplashAspect(const Rectf& rect, float aspect);
