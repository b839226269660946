/*
 * Fills the splash options with their default values and answers static queries about them whether
 * or not player settings exist. The accessors go through Installed(), which looks the player
 * settings up again on each call and otherwise falls back to one shared default block. That block
 * gets its values from the same Reset() that the constructor runs.
 */
#include "Runtime/PlayerLoop/SplashScreenSettings.h"

#include "Runtime/PlayerLoop/PlayerSettings.h"

namespace
{
const SplashScreenSettings& DefaultSettings()
{
    // Built on first use, not during static initialisation, so the default memory label is not
    // needed before somebody asks for the settings.
    static const SplashScreenSettings s_Defaults(kMemDefault);
    return s_Defaults;
}

const SplashScreenSettings& Installed()
{
    return SplashScreenSettings::GetInstalled();
}
} // namespace

const SplashScreenSettings& SplashScreenSettings::GetInstalled()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->m_SplashScreen : DefaultSettings();
}

// The constructor relies on this for the first value of the scalar fields, which have no
// initialisers of their own; a new scalar field needs a line here too.
void SplashScreenSettings::Reset()
{
    m_SplashScreenBackgroundColor = kSplashScreenDarkColor;
    m_ShowOrvexSplashScreen = true;
    m_ShowOrvexSplashLogo = true;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenAnimation = kSplashScreenAnimationFixed;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    if (m_SplashScreenLogos.owns_data())
        m_SplashScreenLogos.clear_dealloc();
    else
        m_SplashScreenLogos.clear();
    m_SplashScreenBackgroundLandscape = PPtr<Object>();
    m_SplashScreenBackgroundPortrait = PPtr<Object>();
    m_VirtualRealitySplashScreen = PPtr<Object>();
}

SplashScreenAnimation SplashScreenSettings::GetAnimationMode() const
{
    if (m_SplashScreenAnimation == kSplashScreenAnimationFixed ||
        m_SplashScreenAnimation == kSplashScreenAnimationCustom)
        return static_cast<SplashScreenAnimation>(m_SplashScreenAnimation);
    return kSplashScreenAnimationNone;
}

bool SplashScreenSettings::IsEnabled()
{
    return Installed().m_ShowOrvexSplashScreen;
}

float SplashScreenSettings::GetOverlayOpacity()
{
    // Only the lower end is bounded: a stored -0.25 reads as 0, while 1.5 is returned unchanged.
    const float opacity = Installed().m_SplashScreenOverlayOpacity;
    return opacity < 0.0f ? 0.0f : opacity;
}

float SplashScreenSettings::GetBackgroundLandscapeAspect()
{
    return Installed().m_SplashScreenBackgroundLandscapeAspect;
}

const Rectf& SplashScreenSettings::GetBackgroundPortraitUvs()
{
    return Installed().m_SplashScreenBackgroundPortraitUvs;
}

void SplashScreenSettings::GetBackgroundLandscape(PPtr<Object>& texture)
{
    texture = Installed().m_SplashScreenBackgroundLandscape;
}

void SplashScreenSettings::GetBackgroundPortrait(PPtr<Object>& texture)
{
    texture = Installed().m_SplashScreenBackgroundPortrait;
}
