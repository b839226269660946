/*
 * Plays the start-up splash from one shared sequence record: an update compares the clock with the
 * start of the current phase and moves the record on, and a draw runs that update and then paints
 * what the record says. Starting a sequence copies the zoom rates, durations and first logo from
 * the settings into the record. The background's colour and images, the logo list and the logo
 * style are read from the settings again whenever they are needed. Textures and the engine logo
 * are kept as instance ids and resolved at each use, so each use copes with a null result.
 */
#include "Runtime/PlayerLoop/Player/SplashScreen.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/GraphicsHelper.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/SplashScreenSettings.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr const char* kSplashShader = "Hidden/Internal-GUITexture";
constexpr const char* kEngineLogoName = "OrvexSplash-cube.png";
// Floor for a single logo phase and also for the whole sequence's total.
constexpr double kMinimumPhase = 2.0;
// DrawSplashBackground turns this span into 0 to 1 by multiplying by 2.0, so the two numbers must
// change together.
constexpr double kFadeOutDuration = 0.5;
constexpr float kLogoFadeTime = 0.8f;
// Multiplies both zoom settings, so a logo zoom of 0.6 becomes 0.03 per second of remaining time.
constexpr float kZoomRate = 0.05f;
constexpr float kDollyBackgroundZoom = 0.2f;
constexpr float kDollyLogoZoom = 0.6f;
// The renderers whose splash colours are converted to linear in the linear
// colour space.
constexpr int32_t kLinearSplashRendererA = 16;
constexpr int32_t kLinearSplashRendererB = kGfxRendererVulkan;

SplashScreenSequence s_Sequence;
SplashScreenClock s_Clock = nullptr;
int32_t s_MaterialID = 0;
// The missing-shader error was logged and the shader is still missing.
bool s_ReportedMissingShader = false;

// max(duration, 2) seconds; a stored duration that is not a finite number
// counts as 2 (the sequence would never leave it).
double PhaseLength(float duration)
{
    // A NaN fails the first comparison and an infinity fails the second test, so both give 2. A
    // stored 1.0 also gives 2, while 3.5 stays 3.5.
    return duration > float(kMinimumPhase) && std::isfinite(duration) ? double(duration) : kMinimumPhase;
}

double Now()
{
    return s_Clock != nullptr ? s_Clock() : ReadTimeManagerClock();
}

const SplashScreenSettings& Settings()
{
    return SplashScreenSettings::GetInstalled();
}

ColorRGBAf LogoStyleColor(const SplashScreenSettings& settings)
{
    return settings.m_SplashScreenLogoStyle != 0 ? ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f) : kSplashScreenDarkColor;
}

bool ConvertsToLinear()
{
    // The device test comes before GetGfxDevice below, so the renderer is asked for only when a
    // device exists.
    if (GetActiveColorSpace() != kLinearColorSpace || !IsGfxDevice())
        return false;
    const int32_t renderer = GetGfxDevice().GetRenderer();
    return renderer == kLinearSplashRendererA || renderer == kLinearSplashRendererB;
}

ColorRGBAf DeviceColor(const ColorRGBAf& color)
{
    return ConvertsToLinear() ? GammaToLinearColor(color) : color;
}

Rectf ScaledAboutCentre(const Rectf& rect, float scaleX, float scaleY)
{
    // Half of the size removed goes to each side: a 100 x 50 rectangle at the origin scaled by 0.5
    // becomes 50 x 25 at (25, 12.5).
    const float width = rect.width * scaleX;
    const float height = rect.height * scaleY;
    return Rectf(rect.x + (rect.width - width) * 0.5f, rect.y + (rect.height - height) * 0.5f, width, height);
}

// A sprite's texture, aspect and texture rectangle; false when it has no
// usable texture or rectangle (nothing is drawn for it then).
struct SpriteImage
{
    int32_t texture = 0;
    float aspect = 1.0f;
    Rectf textureRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
};

// Leaves `image` untouched when it returns false, because every test runs before the first
// assignment.
bool ReadSpriteImage(const Sprite& sprite, SpriteImage& image)
{
    const Rectf& rect = sprite.GetRect();
    Texture2D* texture = sprite.GetRenderData().texture;
    // Written as !(x > 0) so that a NaN size is rejected along with zero and negative ones; the
    // aspect below divides by the height.
    if (texture == nullptr || !(rect.height > 0.0f) || !(rect.width > 0.0f))
        return false;
    const float width = float(texture->GetDataWidth());
    const float height = float(texture->GetDataHeight());
    if (!(width > 0.0f) || !(height > 0.0f))
        return false;
    const Rectf& pixels = sprite.GetRenderData().textureRect;
    image.texture = texture->GetInstanceID();
    // The shape comes from the sprite's own rectangle, while the texture coordinates come from the
    // render data's rectangle. Those are pixels divided by the texture size, so 64 pixels of a
    // 256-pixel texture become 0.25.
    image.aspect = rect.width / rect.height;
    image.textureRect = Rectf(pixels.x / width, pixels.y / height, pixels.width / width, pixels.height / height);
    return true;
}

Sprite* EngineLogo()
{
    return PPtr<Sprite>::FromInstanceID(s_Sequence.engineLogo).Resolve();
}

// Makes the engine logo the current logo phase. A null `entry` means that no list entry stands
// behind it, and the phase then takes the minimum length.
void SetupEngineSplashLogo(const SplashScreenLogo* entry)
{
    s_Sequence.phaseDuration = entry != nullptr ? PhaseLength(entry->duration) : kMinimumPhase;
    s_Sequence.logoAspect = s_Sequence.engineLogoAspect;
    // The engine logo is tinted by the logo style, unlike the other logos, which
    // SetCurrentSplashLogo draws in plain white.
    s_Sequence.logoColor = LogoStyleColor(Settings());
    SpriteImage image;
    Sprite* logo = EngineLogo();
    if (logo != nullptr && ReadSpriteImage(*logo, image))
    {
        s_Sequence.logoTexture = image.texture;
        s_Sequence.logoTextureRect = image.textureRect;
    }
    else
        s_Sequence.logoTexture = 0;
}

// Whether a logo phase exists at `index`.
bool SetCurrentSplashLogo(int32_t index)
{
    const auto& logos = Settings().m_SplashScreenLogos;
    if (index < 0 || size_t(index) >= logos.size())
    {
        // Only the texture is cleared here; the phase length stays as it was, so a caller that
        // gets false has to set the next phase itself.
        s_Sequence.logoTexture = 0;
        return false;
    }
    const SplashScreenLogo& entry = logos[size_t(index)];
    Sprite* sprite = entry.logo;
    // An engine logo placed in the list goes through its own set-up so that it gets the style
    // colour, but it keeps the entry's duration.
    if (sprite != nullptr && sprite->GetInstanceID() == s_Sequence.engineLogo)
    {
        SetupEngineSplashLogo(&entry);
        return true;
    }
    SpriteImage image;
    if (sprite != nullptr && ReadSpriteImage(*sprite, image))
    {
        s_Sequence.logoTexture = image.texture;
        s_Sequence.logoAspect = image.aspect;
        s_Sequence.logoColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        s_Sequence.logoTextureRect = image.textureRect;
    }
    else
        s_Sequence.logoTexture = 0;
    // Set for an unusable sprite too, so that its entry still takes its time on screen with only
    // the background showing.
    s_Sequence.phaseDuration = PhaseLength(entry.duration);
    return true;
}

void InitializeSplashScreen()
{
    const SplashScreenSettings& settings = Settings();
    switch (settings.m_SplashScreenAnimation)
    {
    case kSplashScreenAnimationFixed:
        s_Sequence.backgroundZoom = kDollyBackgroundZoom;
        s_Sequence.logoZoom = kDollyLogoZoom;
        break;
    case kSplashScreenAnimationCustom:
        s_Sequence.backgroundZoom = settings.m_SplashScreenBackgroundAnimationZoom;
        s_Sequence.logoZoom = settings.m_SplashScreenLogoAnimationZoom;
        break;
    default:
        // Zero rates hold everything still: the background scale works out as 1 and the logo scale
        // as 0.8 for the whole phase.
        s_Sequence.backgroundZoom = 0.0f;
        s_Sequence.logoZoom = 0.0f;
        break;
    }

    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    Object* found =
        resources != nullptr ? resources->GetResource(&Sprite::GetTypeStatic(), CoreString(kEngineLogoName)) : nullptr;
    if (found == nullptr)
    {
        // Logged only when there is no manager to ask.
        if (resources == nullptr)
            ORVEX_ERROR("The resource %s could not be loaded from the resource file!", kEngineLogoName);
        return;
    }
    Sprite& engineLogo = static_cast<Sprite&>(*found);
    s_Sequence.engineLogo = engineLogo.GetInstanceID();
    const Rectf& rect = engineLogo.GetRect();
    s_Sequence.engineLogoAspect = rect.height > 0.0f ? rect.width / rect.height : 1.0f;

    bool listHoldsEngineLogo = false;
    float total = 0.0f;
    for (const SplashScreenLogo& entry : settings.m_SplashScreenLogos)
    {
        // Compares ids without resolving the entry, so the list's other sprites are not needed at
        // this point.
        if (entry.logo.GetInstanceID() == s_Sequence.engineLogo)
            listHoldsEngineLogo = true;
        // Sums the lengths the phases will really have, not the stored ones: entries of 1, 3 and 5
        // seconds give 2 + 3 + 5 = 10.
        total += float(PhaseLength(entry.duration));
    }
    s_Sequence.totalDuration = std::max(total, float(kMinimumPhase));
    // The strip is dropped when the list already shows the engine logo as a phase of its own.
    s_Sequence.drawEngineLogo = settings.m_ShowOrvexSplashLogo && !listHoldsEngineLogo;

    s_Sequence.logoIndex = 0;
    // With an empty list the engine logo becomes the only phase, drawn large in the logo area for
    // 2 seconds, and the strip is turned off so that it does not appear twice.
    if (!SetCurrentSplashLogo(0) && settings.m_ShowOrvexSplashLogo)
    {
        s_Sequence.drawEngineLogo = false;
        SetupEngineSplashLogo(nullptr);
    }
}

// 3t² - 2t³ of t clamped into [0, 1].
float SmoothStep01(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Alpha of a span from `start` lasting `duration` at `now`: rising over the
// first 0.8 s, falling over the last; not above 0 means not drawn.
float SpanFade(double start, double duration, double now)
{
    // The nearer end of the span decides. For a 3 second span, 0.4 s in gives 0.5, the middle
    // gives 1.875 and 2.8 s in gives 0.25. Values above 1 are left for the callers to cap. The 2
    // second minimum peaks at 1.25, so even the shortest phase reaches full alpha.
    const double elapsed = now - start;
    const double rest = (start + duration) - now;
    return float(std::min(elapsed, rest)) / kLogoFadeTime;
}

// The material of the frame being drawn (null: nothing is drawn).
Material* s_FrameMaterial = nullptr;

// Draws with the material that DrawSplashScreen sets for the length of one frame. `color` must
// already be in the device's colour space, since nothing is converted here.
void DrawSplashQuad(const Rectf& textureRect, const Rectf& rect, float z, Texture* texture, const ColorRGBAf& color)
{
    Material* material = s_FrameMaterial;
    ShadingContext* context = ShadingContext::GetGlobal();
    if (material == nullptr || context == nullptr)
        return;
    // The texture has to be in the material before SetPass applies it for the quad.
    material->SetTexture(FastPropertyName("_MainTex").index, texture);
    const int32_t channels = material->SetPass(0, *context, 0, 0);
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(kPrimitiveQuads, std::max(channels, 0));
    // All four components go out halved, alpha included, so opaque white is sent as 0.5 each.
    // Callers pass ordinary 0 to 1 values. Set once, the colour holds for all four vertices.
    device.ImmediateColor(color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f);
    // Each texture coordinate precedes the vertex it belongs to. The corners run bottom left, top
    // left, top right, bottom right.
    device.ImmediateTexCoordAll(textureRect.x, textureRect.y, 0.0f);
    device.ImmediateVertex(rect.x, rect.y, z);
    device.ImmediateTexCoordAll(textureRect.x, textureRect.y + textureRect.height, 0.0f);
    device.ImmediateVertex(rect.x, rect.y + rect.height, z);
    device.ImmediateTexCoordAll(textureRect.x + textureRect.width, textureRect.y + textureRect.height, 0.0f);
    device.ImmediateVertex(rect.x + rect.width, rect.y + rect.height, z);
    device.ImmediateTexCoordAll(textureRect.x + textureRect.width, textureRect.y, 0.0f);
    device.ImmediateVertex(rect.x + rect.width, rect.y, z);
    device.ImmediateEnd();
}

void DrawSplashQuadAspectFit(const Rectf& rect, const ColorRGBAf& color, const Rectf& textureRect, float aspect,
                             Texture* texture)
{
    // A sprite rectangle from a file may give no usable shape.
    if (!(aspect > 0.0f) || !std::isfinite(aspect))
        return;
    // The logos' colour is converted here and nowhere earlier; the background converts its own and
    // calls DrawSplashQuad directly.
    DrawSplashQuad(textureRect, FitSplashAspect(rect, aspect), 0.0f, texture, DeviceColor(color));
}

// The landscape image is the required one: without it there is no background image, even if a
// portrait one is set. A square screen uses landscape.
Texture* BackgroundTexture(float width, float height)
{
    const SplashScreenSettings& settings = Settings();
    Texture* landscape = dynamic_cast<Texture*>(settings.m_SplashScreenBackgroundLandscape.Resolve());
    if (landscape == nullptr)
        return nullptr;
    Texture* portrait = dynamic_cast<Texture*>(settings.m_SplashScreenBackgroundPortrait.Resolve());
    return portrait != nullptr && height > width ? portrait : landscape;
}

Rectf BackgroundUVRect(float width, float height)
{
    const SplashScreenSettings& settings = Settings();
    const bool portrait = height > width && settings.m_SplashScreenBackgroundPortrait.Resolve() != nullptr;
    const float aspect =
        portrait ? settings.m_SplashScreenBackgroundPortraitAspect : settings.m_SplashScreenBackgroundLandscapeAspect;
    // The width the image would have at full screen height. Comparing it with the screen decides
    // which side is cropped, so that the image fills the screen undistorted. A 4:3 image on 1600 x
    // 900 gives 1200, so the full width and the middle 75% of the height are shown; on 900 x 900
    // it is the middle 75% of the width.
    const float fitted = height * aspect;
    float widthFactor = 1.0f;
    float heightFactor = 1.0f;
    if (width > fitted)
        heightFactor = fitted / width;
    else
        widthFactor = width / fitted;
    const Rectf& uvs =
        portrait ? settings.m_SplashScreenBackgroundPortraitUvs : settings.m_SplashScreenBackgroundLandscapeUvs;
    return ScaledAboutCentre(uvs, widthFactor, heightFactor);
}

void DrawSplashBackground(double now, float width, float height)
{
    if (s_Sequence.state == kSplashScreenFinished)
        return;
    // Falls below zero once the logos' total time has passed, so the zoom carries on smoothly
    // through the fade-out.
    const float remaining = s_Sequence.totalDuration - float(now - s_Sequence.splashStartTime);
    const float zoom = s_Sequence.backgroundZoom * kZoomRate;
    Texture* texture = BackgroundTexture(width, height);
    ColorRGBAf color = DeviceColor(GetSplashBackgroundColor(Settings(), texture != nullptr));
    if (s_Sequence.state == kSplashScreenFadingOut)
    {
        // Capped at the fade's end and doubled to run from 0 to 1: at 0.125 s t is 0.25 and alpha
        // about 0.84, at 0.25 s alpha is 0.5. This replaces the colour's own alpha.
        const float t = float(std::min(now - s_Sequence.phaseStartTime, kFadeOutDuration) * 2.0);
        color.a = 1.0f - SmoothStep01(t);
    }
    const Rectf screen(0.0f, 0.0f, width, height);
    if (texture == nullptr)
    {
        DrawSplashQuad(Rectf(0.0f, 0.0f, 1.0f, 1.0f), screen, 0.0f, GetWhiteTexture(), color);
        return;
    }
    const Rectf uvs = BackgroundUVRect(width, height);
    // Starts at exactly 1 and shrinks the visible part of the image, which zooms in. With a
    // background zoom of 0.2 and 10 seconds in total it goes from 1.1 / 1.1 to 1 / 1.1, about
    // 0.91.
    const float scale = (remaining * zoom + 1.0f) / (s_Sequence.totalDuration * zoom + 1.0f);
    DrawSplashQuad(ScaledAboutCentre(uvs, scale, scale), screen, 0.0f, texture, color);
}

void DrawSplashLogos(double now, float width, float height)
{
    if (s_Sequence.state != kSplashScreenShowing)
        return;
    const Rectf area = GetSplashLogoArea(width, height);
    const float fade = SpanFade(s_Sequence.phaseStartTime, s_Sequence.phaseDuration, now);
    const float rest = float((s_Sequence.phaseStartTime + s_Sequence.phaseDuration) - now);
    // Grows towards 80% of the area as the phase runs out: a 2 second phase with a logo zoom of
    // 0.6 starts at 0.8 / 1.06, about 0.755, and ends at 0.8.
    const float scale = 0.8f / (rest * s_Sequence.logoZoom * kZoomRate + 1.0f);
    // With the strip shown, the logo gets the upper three quarters of the area. The strip below
    // fills 15% to 25% of the height, so it ends just where the logo's part begins.
    const Rectf logoArea =
        s_Sequence.drawEngineLogo ? Rectf(area.x, area.y + 0.25f * area.height, area.width, 0.75f * area.height) : area;
    Texture* logo = PPtr<Texture>::FromInstanceID(s_Sequence.logoTexture).Resolve();
    if (logo != nullptr && fade > 0.0f)
    {
        ColorRGBAf color = s_Sequence.logoColor;
        color.a = std::min(fade, 1.0f);
        DrawSplashQuadAspectFit(ScaledAboutCentre(logoArea, scale, scale), color, s_Sequence.logoTextureRect,
                                s_Sequence.logoAspect, logo);
    }
    if (!s_Sequence.drawEngineLogo)
        return;
    // Measured over the whole sequence and not the current phase, so the strip stays steady while
    // the logos above it change.
    const float stripFade = SpanFade(s_Sequence.splashStartTime, s_Sequence.totalDuration, now);
    SpriteImage image;
    Sprite* engineLogo = EngineLogo();
    if (stripFade <= 0.0f || engineLogo == nullptr || !ReadSpriteImage(*engineLogo, image))
        return;
    // Taken from the style again, because the record's logo colour belongs to the current logo and
    // may be white.
    ColorRGBAf color = LogoStyleColor(Settings());
    color.a = std::min(stripFade, 1.0f);
    const Rectf strip(area.x, area.y + 0.15f * area.height, area.width, 0.1f * area.height);
    DrawSplashQuadAspectFit(strip, color, image.textureRect, s_Sequence.engineLogoAspect,
                            PPtr<Texture>::FromInstanceID(image.texture).Resolve());
}

void StartSequence(double now)
{
    // State and times are set before the set-up, which can return early; the sequence then runs on
    // all the same.
    s_Sequence.state = kSplashScreenShowing;
    s_Sequence.splashStartTime = now;
    s_Sequence.phaseStartTime = now;
    InitializeSplashScreen();
}
} // namespace

// Start times are stored as absolute readings, so swapping the clock during a sequence shifts the
// elapsed time of the running phase.
void SetSplashScreenClock(SplashScreenClock clock)
{
    s_Clock = clock;
}

bool IsSplashScreenEnabled()
{
    return SplashScreenSettings::IsEnabled();
}

// Starts without asking whether the splash is enabled; that decision is the caller's.
void BeginSplashScreen()
{
    StartSequence(Now());
}

void UpdateSplashScreen()
{
    const double now = Now();
    if (s_Sequence.state == kSplashScreenNotStarted)
        StartSequence(now);
    if (s_Sequence.state == kSplashScreenFinished)
        return;
    // At most one phase ends per call, and the next one starts at `now`, not at the planned end. A
    // 2 second logo first checked after 5 seconds is therefore followed by a full phase for the
    // next logo. The strip's total time is not extended by such delays.
    if (float(now - s_Sequence.phaseStartTime) < s_Sequence.phaseDuration)
        return;
    if (s_Sequence.state == kSplashScreenShowing)
    {
        // One past the last entry at most, also for an empty list.
        const size_t logos = Settings().m_SplashScreenLogos.size();
        s_Sequence.logoIndex = int32_t(std::min<size_t>(size_t(s_Sequence.logoIndex) + 1, logos));
        // The index stops at the list's size: with three entries it goes 0, 1, 2, 3, and 3 has no
        // entry, which leads to the fade-out.
        if (SetCurrentSplashLogo(s_Sequence.logoIndex))
            s_Sequence.phaseStartTime = now;
        else
            EnterSplashFadeOut();
    }
    else
    {
        s_Sequence.state = kSplashScreenFinished;
        s_Sequence.phaseStartTime = now;
    }
}

bool IsSplashScreenFinished()
{
    // Asking before the start does not begin the sequence. In the later states the query itself
    // advances the phases, so polling it without drawing still reaches the end.
    if (s_Sequence.state == kSplashScreenNotStarted)
        return !IsSplashScreenEnabled();
    UpdateSplashScreen();
    return s_Sequence.state == kSplashScreenFinished;
}

bool IsSplashFadingOut()
{
    // Relies on the order of the enum's values: finished counts as fading out too.
    return s_Sequence.state > kSplashScreenShowing;
}

// Does not look at the current state, so calling it during a fade begins the half second again
// with the background at full alpha.
void EnterSplashFadeOut()
{
    s_Sequence.state = kSplashScreenFadingOut;
    s_Sequence.phaseDuration = kFadeOutDuration;
    s_Sequence.phaseStartTime = Now();
}

void DrawSplashScreen(bool clear)
{
    // Returns before the update, so this call does not advance the sequence while the VR splash is
    // active.
    if (VRModuleInterface* vr = GetVRModuleInterface())
        if (vr->IsSplashScreenActive())
            return;
    // Runs ahead of the device checks, so the phases keep moving even when nothing can be drawn.
    UpdateSplashScreen();
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (!device.IsValidState())
    {
        device.HandleInvalidState();
        return;
    }
    // Only a frame begun here is ended here; one that the caller opened stays open.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    // The screen's viewport first: nothing before the splash set one, and
    // the clear covers the viewport.
    GfxDeviceMatricesScope matrices(device);
    SetupScreenPixelMatrices();
    if (clear)
    {
        const ColorRGBAf& background = Settings().m_SplashScreenBackgroundColor;
        const float color[4] = {background.r, background.g, background.b, background.a};
        GraphicsHelper::Clear(7, color, 1.0f, 0);
    }
    int32_t width = 0, height = 0;
    GetScreenPixelSize(width, height);
    // Read after the update because EnterSplashFadeOut takes its own clock reading; an earlier
    // value could lie before the phase's start.
    const double now = Now();
    // Reported once while the shader stays missing (not on every frame of
    // the splash); the frame is still cleared and presented.
    s_FrameMaterial = GetKeptShaderMaterial(s_MaterialID, kSplashShader);
    if (s_FrameMaterial == nullptr && !s_ReportedMissingShader)
        ORVEX_ERROR("Unable to draw the splash screen. Shader %s is not found!", kSplashShader);
    // Follows the shader's state on each drawn frame, so if it turns up and goes missing again,
    // the error is logged again.
    s_ReportedMissingShader = s_FrameMaterial == nullptr;
    // The background goes first, since the logos are drawn over it.
    DrawSplashBackground(now, float(width), float(height));
    DrawSplashLogos(now, float(width), float(height));
    s_FrameMaterial = nullptr;
    if (beganFrame)
        device.EndFrame();
    // The sRGB write mode is changed for the present alone and then put back, so later rendering
    // finds its own setting.
    const bool srgb = device.GetSRGBWrite();
    device.SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);
    device.SetInvertProjectionMatrix(false);
    device.PresentFrame();
    device.SetSRGBWrite(srgb);
}

int32_t GetSplashScreenState()
{
    return s_Sequence.state;
}

// The material id lies outside the record and survives the reset.
void ResetSplashScreen()
{
    s_Sequence = SplashScreenSequence();
    s_ReportedMissingShader = false;
}

// Refers to the live record, so the values change with the next update; copy it to compare two
// moments.
const SplashScreenSequence& GetSplashScreenSequence()
{
    return s_Sequence;
}

ColorRGBAf GetSplashBackgroundColor(const SplashScreenSettings& settings, bool hasBackgroundImage)
{
    const ColorRGBAf& c = settings.m_SplashScreenBackgroundColor;
    if (hasBackgroundImage)
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    const float opacity = std::max(settings.m_SplashScreenOverlayOpacity, 0.0f);
    // Also true for a NaN opacity, which then leaves the colour as it is.
    if (!(opacity > 0.0f))
        return c;
    if (settings.m_SplashScreenLogoStyle == 1)
    {
        const float largest = std::max({c.r, c.g, c.b});
        if (!(largest > 0.5f))
            return c;
        // Equals laying black of alpha h over the colour, which at full opacity brings the largest
        // component down to 0.5. (1, 0.5, 0.2) gives h = 0.5 and (0.5, 0.25, 0.1); at opacity 0.5
        // h is 0.25 and the result (0.75, 0.375, 0.15).
        const float h = (1.0f - 0.5f / largest) * opacity;
        return ColorRGBAf(c.r * (1.0f - h), c.g * (1.0f - h), c.b * (1.0f - h), c.a * (1.0f - h) + h);
    }
    const float smallest = std::min({c.r, c.g, c.b});
    if (!(smallest < 0.5f))
        return c;
    // The mirror case lays white over the colour until the smallest component reaches 0.5. A
    // smallest of 0.2 at full opacity gives g = 1 - 0.5 / 0.8 = 0.375, and 0.2 * 0.625 + 0.375 =
    // 0.5.
    const float g = (1.0f - 0.5f / (1.0f - smallest)) * opacity;
    return ColorRGBAf(c.r * (1.0f - g) + g, c.g * (1.0f - g) + g, c.b * (1.0f - g) + g, c.a * (1.0f - g) + g);
}

Rectf GetSplashLogoArea(float width, float height)
{
    const float side = std::min(width, height);
    // On 1920 x 1080 the side is 1080, which gives x 210, y 0, width 1500 and height 1080: halfway
    // between the square and the full width.
    return Rectf((width - side) / 4.0f, (height - side) / 4.0f, (width + side) / 2.0f, (height + side) / 2.0f);
}

// Divides by `aspect`, so it must be positive and finite; DrawSplashQuadAspectFit checks that
// first. With aspect 2, a 400 x 100 rectangle becomes 200 x 100 moved right by 100, and a 100 x
// 100 one becomes 100 x 50 moved up by 25.
Rectf FitSplashAspect(const Rectf& rect, float aspect)
{
    Rectf fitted = rect;
    if (rect.width > rect.height * aspect)
    {
        fitted.width = rect.height * aspect;
        fitted.x = rect.x + (rect.width - fitted.width) * 0.5f;
    }
    else
    {
        fitted.height = rect.width / aspect;
        fitted.y = rect.y + (rect.height - fitted.height) * 0.5f;
    }
    return fitted;
}
