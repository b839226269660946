#pragma once

// The start-up splash screen's options: a block stored inline in the player
// settings (Runtime/PlayerLoop/PlayerSettings.h, no type node of its own),
// created, reset and read with them. The splash sequence and the VR layer
// read the fields; the static accessors answer from the settings of
// GetPlayerSettings (defaults when there are none).
//
// Meanings: "m_SplashScreenAnimation" 0 none, 1 fixed zoom amounts, 2 the
// stored ones (any other value behaves as 0, see GetAnimationMode);
// "m_SplashScreenLogoStyle" 0 the dark logo colour, else white.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/ObjectModel/PPtr.h"

// The default background colour (the bytes 34, 44, 54, 255), also the splash
// sequence's dark logo colour.
inline const ColorRGBAf kSplashScreenDarkColor(0.13333334f, 0.17254902f, 0.21176471f, 1.0f);

enum SplashScreenAnimation : int32_t
{
    kSplashScreenAnimationNone = 0,
    kSplashScreenAnimationFixed = 1,
    kSplashScreenAnimationCustom = 2,
};

struct SplashScreenLogo
{
    PPtr<Sprite> logo;
    float duration = 2.0f;

    static const char* GetTypeString() { return "SplashScreenLogo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(logo, "logo");
        transfer.Transfer(duration, "duration");
        transfer.Align();
    }
};

struct SplashScreenSettings
{
    explicit SplashScreenSettings(MemoryLabel label) : m_SplashScreenLogos(label) { Reset(); }

    // The reset values; the logo list is emptied (its storage released
    // unless it is not owned).
    void Reset();

    // The seventeen fields in their stored order with their two aligns; the
    // reference remap visits the logos, then the landscape, portrait and VR
    // textures.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The block of the installed player settings, or the defaults without
    // player settings.
    static const SplashScreenSettings& GetInstalled();
    // Accessors over the installed player settings.
    static bool IsEnabled();
    // Never below 0.
    static float GetOverlayOpacity();
    static float GetBackgroundLandscapeAspect();
    static const Rectf& GetBackgroundPortraitUvs();
    static void GetBackgroundLandscape(PPtr<Object>& texture);
    static void GetBackgroundPortrait(PPtr<Object>& texture);

    // The stored animation mode; values other than 1 and 2 give 0.
    SplashScreenAnimation GetAnimationMode() const;

    ColorRGBAf m_SplashScreenBackgroundColor;
    bool m_ShowOrvexSplashScreen;
    bool m_ShowOrvexSplashLogo;
    float m_SplashScreenOverlayOpacity;
    int32_t m_SplashScreenAnimation;
    int32_t m_SplashScreenLogoStyle;
    int32_t m_SplashScreenDrawMode;
    float m_SplashScreenBackgroundAnimationZoom;
    float m_SplashScreenLogoAnimationZoom;
    float m_SplashScreenBackgroundLandscapeAspect;
    float m_SplashScreenBackgroundPortraitAspect;
    Rectf m_SplashScreenBackgroundLandscapeUvs;
    Rectf m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    // Texture2D references (the texture class has no library yet).
    PPtr<Object> m_SplashScreenBackgroundLandscape;
    PPtr<Object> m_SplashScreenBackgroundPortrait;
    PPtr<Object> m_VirtualRealitySplashScreen;
};

template<class TransferFunction>
void SplashScreenSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor");
    transfer.Transfer(m_ShowOrvexSplashScreen, "m_ShowOrvexSplashScreen");
    transfer.Transfer(m_ShowOrvexSplashLogo, "m_ShowOrvexSplashLogo");
    transfer.Align();
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(m_SplashScreenAnimation, "m_SplashScreenAnimation");
    transfer.Transfer(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(m_SplashScreenDrawMode, "m_SplashScreenDrawMode");
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    transfer.Transfer(m_SplashScreenLogos, "m_SplashScreenLogos");
    transfer.TransferWithTypeString(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape",
                                    "PPtr<Texture2D>", kNoTransferFlags);
    transfer.TransferWithTypeString(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait",
                                    "PPtr<Texture2D>", kNoTransferFlags);
    transfer.TransferWithTypeString(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen", "PPtr<Texture2D>",
                                    kNoTransferFlags);
}
