/*
 * Changes the game's screen mode and keeps window, graphics device, cursor and saved preferences
 * in step. Requests wait as four numbers, -1 for unset, until ApplyPendingRequests or
 * ApplyRequestedResolution hands them to SetResolution. That chooses the path for the active
 * renderer, and SwitchResolution tries modes until the back end takes one. Window messages enter
 * through HandleWindowResize and HandleDisplayChange; OnWindowResized ignores sizes that arrive
 * during a switch. Switches and resizes both end in ApplyAndSaveResolution, which stores the size
 * in use.
 */
#include "Platform/Windows/ScreenManagerWin.h"

#include <algorithm>
#include <cstdlib>

#include "Kits/Win32/Win32Displays.h"
#include "Platform/Windows/Displays.h"
#include "Platform/Windows/MainWindow.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerOptions.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Platform/Windows/WinInput.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/LowerResBlitTexture.h"

namespace
{
// Null before CreateScreenManager and after DestroyScreenManager, which is why the window message
// handlers check it.
ScreenManagerWin* g_ScreenManager = nullptr;

// Colour, depth and stencil.
constexpr uint32_t kClearAllBuffers = 7;

bool IsGLFamily(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

int32_t QualityVSyncCount()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
}

// One attempt on the device's back end.
bool DeviceSwitch(int32_t renderer, const ScreenWindow& window, int32_t modeIndex, int32_t requestedRefresh,
                  int32_t refresh, bool exclusive, bool stereo, int32_t vSync, int32_t byteCounts[3])
{
    SwitchResolutionArgs args;
    args.window = window.window;
    // The back buffer is the surface presented and width by height the picture in it; the two
    // differ when a smaller picture is fitted into a full screen.
    args.backBufferWidth = window.backBufferWidth;
    args.backBufferHeight = window.backBufferHeight;
    args.width = window.currentWidth;
    args.height = window.currentHeight;
    args.refreshRate = refresh;
    args.exclusive = exclusive;
    args.stereo = stereo;
    args.vSyncCount = vSync;
    switch (renderer)
    {
    case kGfxRendererD3D9:
        return SwitchResolutionD3D9(args, byteCounts);
    case kGfxRendererD3D11:
        return SwitchResolutionD3D11(args, byteCounts);
    case kGfxRendererD3D12:
        return SwitchResolutionD3D12(args, byteCounts);
    case kGfxRendererVulkan:
        return SwitchResolutionVK(args, byteCounts);
    case kGfxRendererNull:
        return true;
    default:
        // For OpenGL this only tests the display mode; SetResolution makes the window's context
        // after the switch has succeeded.
        if (IsGLFamily(renderer))
            return window.TestDisplayMode(modeIndex, requestedRefresh);
        return false;
    }
}

// The text must hold four integer conversions, for width, height, full screen and refresh rate in
// that order.
void FailSwitch(const char* text, int32_t width, int32_t height, bool fullscreen, int32_t refresh)
{
    PrintfConsole(text, width, height, fullscreen ? 1 : 0, refresh);
    FatalErrorExit("Couldn't switch to requested monitor resolution");
}
} // namespace

// --- ScreenManager ---

void ScreenManager::RequestResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate)
{
    // Nothing changes yet. A later request replaces an earlier one whole, its -1 values included.
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullscreen = fullscreen;
    m_RequestedRefreshRate = refreshRate;
}

bool ScreenManager::ApplyPendingRequests()
{
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullscreen == -1 &&
        m_RequestedRefreshRate == -1)
        return false;
    const int32_t width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int32_t height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    // Any set value other than 1 means windowed; -1 keeps the present mode.
    const bool fullscreen = m_RequestedFullscreen != -1 ? m_RequestedFullscreen == 1 : IsFullscreen();
    const int32_t refreshRate =
        m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    // Cleared before the switch, so that a request made while SetResolution runs is kept for the
    // next call and not wiped out.
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullscreen = m_RequestedRefreshRate = -1;
    SetResolution(width, height, fullscreen, refreshRate);
    return true;
}

void ScreenManager::SetIsFullScreenImmediate(bool fullscreen)
{
    if (fullscreen != IsFullscreen())
        SetResolution(GetWidth(), GetHeight(), fullscreen, GetCurrentResolution().refreshRate);
}

// Picks the entry with the smallest sum of width and height differences. For 1300x700, 1280x720
// scores 20 + 20 = 40 and 1366x768 scores 66 + 68 = 134, so the first wins. On a tie the earlier
// entry stays; an empty list gives -1 and 0x0. The 64-bit sums cannot overflow.
int32_t ScreenManager::FindClosestResolution(const std::vector<ScreenResolution>& resolutions, int32_t width,
                                             int32_t height, int32_t& outWidth, int32_t& outHeight)
{
    int32_t best = -1;
    int64_t bestDistance = 0;
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        const int64_t distance =
            std::abs(int64_t(resolutions[i].width) - width) + std::abs(int64_t(resolutions[i].height) - height);
        if (best < 0 || distance < bestDistance)
        {
            best = int32_t(i);
            bestDistance = distance;
        }
    }
    outWidth = best >= 0 ? resolutions[size_t(best)].width : 0;
    outHeight = best >= 0 ? resolutions[size_t(best)].height : 0;
    return best;
}

// Texture and material are made on first use and kept. A failed step returns false and is tried
// again on the next call, with whatever was already made reused.
bool ScreenManager::BindLowerResBlit()
{
    if (m_LowerResBlitTexture == nullptr)
    {
        m_LowerResBlitTexture = LowerResBlitTexture::Create(4);
        if (m_LowerResBlitTexture == nullptr)
            return false;
        m_LowerResBlitTexture->SetHideFlags(kHideAndDontSave);
    }
    // Set on each call, so the texture follows the present screen size; the material keeps
    // pointing at the same texture object.
    m_LowerResBlitTexture->SetSize(GetWidth(), GetHeight());
    if (m_LowerResBlitMaterial == nullptr)
    {
        Shader* shader = FindShaderByName("Hidden/BlitCopy");
        if (shader == nullptr)
            return false;
        m_LowerResBlitMaterial = Material::CreateMaterial(shader, kHideAndDontSave);
        if (m_LowerResBlitMaterial == nullptr)
            return false;
        m_LowerResBlitMaterial->SetTexture(FastPropertyName("_MainTex").index, m_LowerResBlitTexture);
    }
    ShadingContext* context = ShadingContext::GetGlobal();
    return context != nullptr && m_LowerResBlitMaterial->SetPass(0, *context, 0, 0) != 0;
}

// Uses a material apart from the lower-resolution one, so its texture binding is left alone. The
// result is SetPass's own value, or -1 when the shader, the material or the context is missing.
int32_t ScreenManager::PrepareCopyPass()
{
    if (m_CopyMaterial == nullptr)
    {
        Shader* shader = FindShaderByName("Hidden/BlitCopy");
        if (shader == nullptr)
            return -1;
        m_CopyMaterial = Material::CreateMaterial(shader, kHideAndDontSave);
        if (m_CopyMaterial == nullptr)
            return -1;
    }
    ShadingContext* context = ShadingContext::GetGlobal();
    return context != nullptr ? m_CopyMaterial->SetPass(0, *context, 0, 0) : -1;
}

void ScreenManager::UpdateCursorInsideWindow(bool inside)
{
    // Stored first, because SetCursorVisible reads it to decide what to show. That call also
    // overwrites m_CursorVisible, so the game's own wish is saved before and put back after;
    // otherwise a locked cursor would stay hidden once unlocked.
    m_CursorInsideWindow = inside;
    const bool visible = m_CursorVisible;
    SetCursorVisible(visible && GetCursorLockMode() != 1);
    m_CursorVisible = visible;
}

void ScreenManager::SetAutorotation(int32_t mask, bool on)
{
    // Sets or clears just the bits in mask: from 5, mask 4 with on false leaves 1.
    m_Autorotation = on ? (m_Autorotation | mask) : (m_Autorotation & ~mask);
}

void ScreenManager::SetAllowCursorLock(bool allowed)
{
    // Withdrawing the permission frees the cursor at once. Granting it again does not bring the
    // earlier lock mode back.
    m_LockPermitted = allowed;
    if (!allowed)
        SetCursorLockMode(0);
}

void ScreenManager::SetAllowCursorHide(bool allowed)
{
    m_HidePermitted = allowed;
    if (!allowed)
        SetCursorVisible(true);
}

// --- ScreenManagerWin ---

ScreenManagerWin::ScreenManagerWin() {}

ScreenManagerWin::~ScreenManagerWin()
{
    // The window's OpenGL context is left while the window still exists; Destroy comes second.
    if (IsGfxDevice() && IsGLFamily(GetGfxDevice().GetRenderer()))
        LeaveWindowGLContext();
    m_Window.Destroy();
}

// Works in two steps: a request with both sizes goes through whole, then a full-screen value still
// pending is applied at the present size. The first step clears that value, so the second runs
// only for a request without both sizes or one raised during the switch.
bool ScreenManagerWin::ApplyRequestedResolution()
{
    bool applied = false;
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        const int32_t width = m_RequestedWidth;
        const int32_t height = m_RequestedHeight;
        const bool fullscreen = m_RequestedFullscreen == 1;
        const int32_t refresh = m_RequestedRefreshRate;
        m_RequestedWidth = m_RequestedHeight = m_RequestedFullscreen = m_RequestedRefreshRate = -1;
        SetResolution(width, height, fullscreen, refresh);
        applied = true;
    }
    if (m_RequestedFullscreen != -1)
    {
        const bool fullscreen = m_RequestedFullscreen == 1;
        m_RequestedFullscreen = -1;
        if (fullscreen != m_Window.fullscreen)
            SetResolution(m_Window.currentWidth, m_Window.currentHeight, fullscreen,
                          GetCurrentResolution().refreshRate);
        // Counts as applied even when the window was already in the requested mode, since the
        // request has been used up.
        applied = true;
    }
    return applied;
}

// Returns false only when there is no graphics device. A failed switch does not return at all for
// real renderers: it ends in FatalErrorExit.
bool ScreenManagerWin::SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate)
{
    if (!IsGfxDevice())
        return false;
    GfxDevice& device = GetRealGfxDevice();
    // The device as the main thread sees it: with a worker thread its
    // ownership hands the real device over for the switch.
    GfxDevice& owner = GetGfxDevice();
    const int32_t renderer = device.GetRenderer();
    // Stereo needs a window that can show it, a VR module that has it on,
    // and the user's preference.
    bool stereo = false;
    VRModuleInterface* vr = GetVRModuleInterface();
    if (GetGraphicsCaps().hasWindowedStereo && vr != nullptr)
        stereo = vr->IsStereoDisplay() && PlayerPrefsGetInt("Screenmanager Stereo 3D", 1) != 0;
    // Changing the window can raise size messages before the switch is done. While this is set,
    // OnWindowResized turns them away, so the half-changed state is not saved and no second switch
    // starts.
    m_SwitchInProgress = true;
    const bool wasFullscreen = m_Window.fullscreen;
    // Colour, depth and extra bytes, in the order ApplyAndSaveResolution takes them; 4 each unless
    // the back end writes something else.
    int32_t bytes[3] = {4, 4, 4};
    const PlayerSettings* settings = GetPlayerSettings();
    // The option "window-mode" wins over the player settings.
    const int32_t optionMode = GetPlayerShellOptions().d3d11FullscreenMode;
    // A negative option means it was not given. With option -1 and a setting of 0 the mode is 0;
    // without settings it is 1, which is not exclusive.
    const int32_t d3d11Mode = optionMode >= 0 ? optionMode : settings != nullptr ? settings->d3d11FullscreenMode : 1;

    switch (renderer)
    {
    case kGfxRendererD3D9:
    {
        // What a reset loses goes first: render textures made again, the
        // device's DEFAULT-pool objects released.
        ReloadGfxResources(1);
        owner.AcquireThreadOwnership();
        device.PrepareForResolutionSwitch();
        const int32_t d3d9Option = GetPlayerShellOptions().d3d9FullscreenMode;
        const int32_t d3d9Mode = d3d9Option >= 0 ? d3d9Option : settings != nullptr ? settings->d3d9FullscreenMode : 1;
        // Here anything but 1 is exclusive, while the Direct3D 11 and 12 path below demands
        // exactly 0, so a value of 2 acts differently on the two paths.
        const bool exclusive = fullscreen && d3d9Mode != 1;
        const bool ok =
            SwitchResolution(*this, renderer, width, height, fullscreen, exclusive, stereo, refreshRate, bytes);
        owner.ReleaseThreadOwnership();
        if (!ok)
            FailSwitch("Screen: could not switch resolution (%ix%i fs=%i hz=%i)", width, height, fullscreen,
                       refreshRate);
        break;
    }
    case kGfxRendererD3D11:
    case kGfxRendererD3D12:
    case kGfxRendererVulkan:
    {
        // Vulkan asks for exclusive whatever the window mode says; SwitchResolution drops it again
        // once the monitor's size is known.
        const bool exclusive = fullscreen && (renderer == kGfxRendererVulkan || d3d11Mode == 0);
        owner.AcquireThreadOwnership();
        const bool ok =
            SwitchResolution(*this, renderer, width, height, fullscreen, exclusive, stereo, refreshRate, bytes);
        owner.ReleaseThreadOwnership();
        if (!ok)
            FailSwitch(renderer == kGfxRendererD3D11 ? "Screen: DX11 could not switch resolution (%ix%i fs=%i hz=%i)"
                       : renderer == kGfxRendererD3D12
                           ? "Screen: DX12 could not switch resolution (%ix%i fs=%i hz=%i)"
                           : "Screen: Vulkan could not switch resolution (%ix%i fs=%i hz=%i)",
                       width, height, fullscreen, refreshRate);
        break;
    }
    case kGfxRendererNull:
        // No device to switch: the window still takes the mode.
        SwitchResolution(*this, renderer, width, height, fullscreen, false, false, refreshRate, bytes);
        break;
    default:
        if (!IsGLFamily(renderer))
        {
            ORVEX_ERROR("Unknown graphics device?");
            break;
        }
        {
            owner.AcquireThreadOwnership();
            const bool ok =
                SwitchResolution(*this, renderer, width, height, fullscreen, false, stereo, refreshRate, bytes);
            owner.ReleaseThreadOwnership();
            if (!ok)
                FailSwitch("Screen: could not switch resolution (%ix%i fs=%i hz=%i)", width, height, fullscreen,
                           refreshRate);
            // The order counts: the old window context is left, the master context made current,
            // and only then is a new context created for the window, which SwitchResolution has
            // already brought into its new mode.
            LeaveWindowGLContext();
            MakeMasterGLContextCurrent();
            bool quadBuffered = false;
            if (CreateWindowGLContext(m_Window.window, width, height, quadBuffered) == nullptr)
            {
                PrintfConsole("Screen: could not setup GL for resolution (%ix%i fs=%i hz=%i window=%i)", width, height,
                              fullscreen ? 1 : 0, refreshRate,
                              static_cast<int32_t>(reinterpret_cast<intptr_t>(m_Window.window)));
                FatalErrorExit("Couldn't setup OpenGL for the requested monitor resolution");
            }
            // SwitchResolution recorded the stereo that was asked for; this records what the new
            // context really has.
            m_Window.stereo = quadBuffered;
            m_Window.UpdateDownscale();
        }
        break;
    }

    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Clears colour to zero, depth to 1 and stencil to 0, so the new buffers hold no leftover
    // picture.
    device.Clear(kClearAllBuffers, black, 1.0f, 0);
    // Compared with the mode before the switch, not with the request: a fallback may have ended in
    // a window although full screen was asked for.
    if (m_Window.fullscreen != wasFullscreen)
    {
        UpdateInputWindow(m_Window.window, m_Window.fullscreen);
        // Giving the focus to a window that already has it would bring no focus message, so input
        // is activated directly in that case.
        if (win32::GetFocus() == m_Window.window)
        {
            if (GetPlayerWindowServices().activateInput != nullptr)
                GetPlayerWindowServices().activateInput(true);
        }
        else
            win32::SetFocus(m_Window.window);
    }
    // The window's own values are passed, because clamping, the monitor's size or a fallback may
    // have changed what the caller asked for.
    ApplyAndSaveResolution(m_Window.currentWidth, m_Window.currentHeight, m_Window.fullscreen, bytes[0], bytes[1],
                           bytes[2]);
    // Whether the cursor shows depends on the full-screen state, so the unchanged wish is
    // evaluated again.
    SetCursorVisible(m_CursorVisible);
    m_SwitchInProgress = false;
    return true;
}

// Returns true at the first combination the device accepts, with manager's window describing it,
// and false when all have failed. On failure it steps down through lower modes while full screen,
// then gives up stereo, then full screen.
bool SwitchResolution(ScreenManagerWin& manager, int32_t renderer, int32_t width, int32_t height, bool fullscreen,
                      bool exclusive, bool stereo, int32_t refreshRate, int32_t byteCounts[3])
{
    ScreenWindow& window = manager.m_Window;
    // Remembers the monitor under the window while the window is still in its windowed place;
    // after the mode change that place is gone.
    if (fullscreen && !window.fullscreen && window.window != nullptr)
        PlayerPrefsSetInt("OrvexSelectMonitor", window.FindMonitorUnderWindow());
    window.EnumerateDisplayModes();
    const MonitorRect monitor = window.GetTargetMonitorRect();
    const bool previous = window.fullscreen;
    // The Vulkan device presents at its window's own size and the display
    // mode never changes here, so a full screen covers the monitor at the
    // monitor's size: a smaller picture would land in one corner.
    if (fullscreen && renderer == kGfxRendererVulkan && monitor.width > 0 && monitor.height > 0)
    {
        if (width != monitor.width || height != monitor.height)
            ConsolePrintf("Screen: full screen renders at the monitor's size %dx%d, not %dx%d (the display mode is "
                          "not changed); -screen-fullscreen 0 gives a window of that size\n",
                          monitor.width, monitor.height, width, height);
        width = monitor.width;
        height = monitor.height;
        exclusive = false;
    }
    // FindBestModeIndex may find nothing and give a negative index, which becomes 0. Borderless
    // and windowed tries outside OpenGL do not use the list, so they start at 0 and have no lower
    // mode to step down to.
    const int32_t startIndex =
        exclusive || IsGLFamily(renderer) ? std::max(0, window.FindBestModeIndex(width, height, fullscreen)) : 0;
    int32_t index = startIndex;
    const int32_t vSync = QualityVSyncCount();
    const int32_t requestedRefresh = refreshRate;
    for (;;)
    {
        int32_t w = width;
        int32_t h = height;
        int32_t refresh = 0;
        // An exclusive switch takes its size from the mode list, not from the request. With an
        // empty list the plain full-screen branch below sets the size.
        if (exclusive && index < static_cast<int32_t>(window.modes.size()))
        {
            w = window.modes[index].width;
            h = window.modes[index].height;
            refresh = window.ChooseRefreshRate(index, requestedRefresh);
        }
        else if (fullscreen)
        {
            w = std::min(w, monitor.width);
            h = std::min(h, monitor.height);
        }
        else
        {
            // A window is first limited to the virtual desktop, which spans all monitors, and then
            // fitted to its monitor.
            w = std::min(w, window.virtualWidth);
            h = std::min(h, window.virtualHeight);
            window.FitWindowedClientToMonitor(w, h);
        }
        window.backBufferWidth = w;
        window.backBufferHeight = h;
        window.letterboxX = window.letterboxY = 0;
        window.letterboxWidth = w;
        window.letterboxHeight = h;
        window.scaleX = window.scaleY = 1.0f;
        // Borderless full screen: the back buffer covers the monitor and the picture is centred in
        // it with its shape kept. At 1024x768 on a 1920x1080 monitor r is 1.333, the fitted width
        // 1440 and x 240, so bars of 240 stand left and right, and both scales are 1024 / 1440 =
        // 0.711. The zero checks guard the divisions.
        if (fullscreen && !exclusive && monitor.width > 0 && monitor.height > 0 && w > 0 && h > 0)
        {
            window.backBufferWidth = monitor.width;
            window.backBufferHeight = monitor.height;
            window.letterboxWidth = monitor.width;
            window.letterboxHeight = monitor.height;
            const float r = (float(monitor.width) / float(monitor.height)) / (float(w) / float(h));
            if (r < 1.0f)
            {
                // The picture is wider in shape than the monitor, so the bars go above and below.
                // For 1280x720 on 1280x1024, r is 0.703, the fitted height 720 and y 152.
                const int32_t fitted = static_cast<int32_t>(float(monitor.height) * r + 0.5f);
                const int32_t y = (monitor.height - fitted) / 2;
                window.letterboxY = y;
                // Taken from y and not from fitted, so both bars are equal when the remainder is
                // odd: with 1080 and 817, y is 131 and the height 818.
                window.letterboxHeight = monitor.height - 2 * y;
            }
            else if (r > 1.0f)
            {
                const int32_t fitted = static_cast<int32_t>(float(monitor.width) / r + 0.5f);
                const int32_t x = (monitor.width - fitted) / 2;
                window.letterboxX = x;
                window.letterboxWidth = monitor.width - 2 * x;
            }
            window.scaleX = float(w) / float(window.letterboxWidth);
            window.scaleY = float(h) / float(window.letterboxHeight);
        }
        window.ApplyWindowMode(previous, fullscreen, exclusive, window.backBufferWidth, window.backBufferHeight,
                               window.multiDisplay ? 15u : 7u);
        // Written before the attempt, because DeviceSwitch reads the sizes from the window. After
        // a failure the next round overwrites them.
        window.currentWidth = w;
        window.currentHeight = h;
        if (!fullscreen)
        {
            // Only windowed sizes go here, so a full-screen switch leaves the last windowed size
            // intact.
            window.windowedWidth = w;
            window.windowedHeight = h;
        }
        window.fullscreen = fullscreen;
        window.stereo = stereo;
        if (DeviceSwitch(renderer, window, index, requestedRefresh, refresh, exclusive, stereo, vSync, byteCounts))
            return true;
        PrintfConsole("Switching to resolution %dx%d failed, trying lower one", w, h);
        // From index 3 in full-screen stereo the tries are 3, 2, 1, 0 with stereo, the same four
        // without it, and then one as a window: nine at most. A window does not step through
        // modes, since its size does not come from the list.
        const int32_t tried = index--;
        if (tried > 0 && fullscreen)
            continue;
        if (stereo)
            stereo = false;
        else if (fullscreen)
        {
            fullscreen = false;
            exclusive = false;
        }
        else
        {
            PrintfConsole("All resolution switches have failed");
            return false;
        }
        // Each fallback begins again at the best mode, not at the lowest one that just failed.
        index = startIndex;
    }
}

// Cached device state, camera aspects and frame statistics still describe the old size, so they
// are refreshed before the size is stored. The device parts are skipped without a device; the
// preferences are written either way.
void ApplyAndSaveResolution(int32_t width, int32_t height, bool fullscreen, int32_t colorBytes, int32_t depthBytes,
                            int32_t extraBytes)
{
    if (IsGfxDevice())
        GetRealGfxDevice().InvalidateState();
    GetRenderManager().ResetCameraAspects();
    if (IsGfxDevice())
    {
        GfxDevice& device = GetRealGfxDevice();
        device.GetFrameStats().SetScreenParams(width, height, depthBytes, colorBytes, extraBytes);
        device.SetInvertProjectionMatrix(false);
    }
    PlayerPrefsSetInt("Screenmanager Resolution Width", width);
    PlayerPrefsSetInt("Screenmanager Resolution Height", height);
    PlayerPrefsSetInt("Screenmanager Is Fullscreen mode", fullscreen ? 1 : 0);
}

// The position in sizes is passed on as a mode index, so this relies on GetDisplayModeSizes
// keeping the order of the window's mode list.
void ScreenManagerWin::GetResolutions(std::vector<ScreenResolution>& out, int32_t refreshRate)
{
    std::vector<std::pair<int32_t, int32_t>> sizes;
    m_Window.GetDisplayModeSizes(sizes);
    out.clear();
    for (size_t i = 0; i < sizes.size(); ++i)
        out.push_back(ScreenResolution{sizes[i].first, sizes[i].second,
                                       m_Window.ChooseRefreshRate(static_cast<int32_t>(i), refreshRate)});
}

ScreenResolution ScreenManagerWin::GetCurrentResolution()
{
    ScreenResolution resolution;
    // In a window this is the desktop's size and not the window's. The refresh rate is the
    // desktop's in both modes.
    resolution.width = m_Window.fullscreen ? m_Window.currentWidth : m_Window.desktopWidth;
    resolution.height = m_Window.fullscreen ? m_Window.currentHeight : m_Window.desktopHeight;
    resolution.refreshRate = m_Window.desktopRefreshRate;
    return resolution;
}

// Keeps the wish apart from what is on screen: in windowed mode with the cursor outside, it is
// shown even if the game wants it hidden.
void ScreenManagerWin::SetCursorVisible(bool visible)
{
    m_CursorVisible = visible;
    bool show = visible;
    if (!m_Window.fullscreen && !m_CursorInsideWindow)
        show = true;
    // The system counts show and hide calls instead of storing a flag, so a repeated call would
    // need an equal number of opposite ones. m_CursorShown lets through only real changes.
    if (show != m_CursorShown)
    {
        win32::ShowCursor(show);
        m_CursorShown = show;
    }
}

void ScreenManagerWin::SetCursorLockMode(int32_t mode)
{
    // Without permission each request becomes mode 0, which frees the cursor.
    if (!m_LockPermitted)
        mode = 0;
    m_CursorLockMode = mode;
    win32::Rect frame;
    switch (mode)
    {
    case 0:
        win32::ClipCursor(nullptr);
        break;
    case 1:
        if (win32::GetWindowRect(m_Window.window, frame))
        {
            // A frame from 100 to 900 and 50 to 650 gives the point 500, 350. The clip rectangle
            // has no extent, so the cursor cannot leave that point.
            const int32_t x = (frame.left + frame.right) / 2;
            const int32_t y = (frame.top + frame.bottom) / 2;
            win32::SetCursorPos(x, y);
            const win32::Rect point{x, y, x, y};
            win32::ClipCursor(&point);
        }
        break;
    case 2:
        if (win32::GetWindowRect(m_Window.window, frame))
        {
            // In full screen the bars around the picture are left out, so the cursor stays on the
            // picture itself.
            if (m_Window.fullscreen)
                frame = win32::Rect{frame.left + m_Window.letterboxX, frame.top + m_Window.letterboxY,
                                    frame.left + m_Window.letterboxX + m_Window.letterboxWidth,
                                    frame.top + m_Window.letterboxY + m_Window.letterboxHeight};
            win32::ClipCursor(&frame);
        }
        break;
    default:
        break;
    }
}

void ScreenManagerWin::SetSleepTimeout(int32_t timeout)
{
    // Two values are kept: -1 stays, and anything else, 60 for example, is stored as -2.
    m_SleepTimeout = timeout == -1 ? -1 : -2;
}

void ScreenManagerWin::RequestCurrentResolution()
{
    // Fills the unset parts of a pending request from the present mode and leaves the set ones
    // alone. Because no part stays -1, the next apply runs a full switch even when nothing
    // differs.
    RequestResolution(m_RequestedWidth != -1 ? m_RequestedWidth : m_Window.currentWidth,
                      m_RequestedHeight != -1 ? m_RequestedHeight : m_Window.currentHeight,
                      m_RequestedFullscreen != -1 ? m_RequestedFullscreen : (m_Window.fullscreen ? 1 : 0),
                      m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate);
}

float ScreenManagerWin::GetDPI() const
{
    return static_cast<float>(win32::GetDeviceCaps(win32::kLogPixelsX));
}

void ScreenManagerWin::RestoreExclusiveFullscreen()
{
    if (IsGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererD3D11)
        RestoreD3D11Fullscreen();
}

void ScreenManagerWin::SetMainWindow(win32::WindowHandle window)
{
    // As in the destructor, the context is left before the window changes. A null window stops
    // there and keeps the attached one.
    if (IsGfxDevice() && IsGLFamily(GetGfxDevice().GetRenderer()))
        LeaveWindowGLContext();
    if (window != nullptr)
        m_Window.AttachWindow(window);
}

bool ScreenManagerWin::OnWindowResized(int32_t width, int32_t height)
{
    // This size comes from SetResolution's own window change; that call records the result itself.
    if (m_SwitchInProgress)
        return false;
    const int32_t renderer = IsGfxDevice() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
    const bool swapChain =
        renderer == kGfxRendererD3D11 || renderer == kGfxRendererD3D12 || renderer == kGfxRendererVulkan;
    if (swapChain)
    {
        GfxDevice& device = GetGfxDevice();
        // The swap chain is resized with thread ownership held, and ownership is released before
        // the window's fields and the preferences change.
        device.AcquireThreadOwnership();
        if (renderer == kGfxRendererD3D11)
            ResizeSwapChainD3D11(width, height);
        else if (renderer == kGfxRendererD3D12)
            ResizeSwapChainD3D12(width, height);
        else
            ResizeSwapChainVK(width, height);
        device.ReleaseThreadOwnership();
    }
    if (m_Window.fullscreen)
    {
        // The window system sized the full-screen window itself (a window
        // manager, a tool): the back buffer follows the window, and so does
        // the game, which stays full screen at the window's size.
        if (!swapChain && !IsGLFamily(renderer) && renderer != kGfxRendererNull)
            return false;
        m_Window.currentWidth = m_Window.backBufferWidth = width;
        m_Window.currentHeight = m_Window.backBufferHeight = height;
        // The picture now fills the window, so the earlier bars and scales would be wrong: the
        // offsets go to 0 and the scales to 1.
        m_Window.letterboxX = m_Window.letterboxY = 0;
        m_Window.letterboxWidth = width;
        m_Window.letterboxHeight = height;
        m_Window.scaleX = m_Window.scaleY = 1.0f;
        // The game now fills the window: an OpenGL device stops downscaling.
        if (IsGLFamily(renderer))
            m_Window.UpdateDownscale();
        ApplyAndSaveResolution(width, height, true, -1, -1, -1);
    }
    else if (swapChain || IsGLFamily(renderer) || renderer == kGfxRendererNull)
    {
        m_Window.SetClientSize(width, height);
        ApplyAndSaveResolution(width, height, false, -1, -1, -1);
    }
    else
        SetResolution(width, height, false, GetCurrentResolution().refreshRate);
    return true;
}

void HandleWindowResize(win32::WindowHandle window, int32_t width, int32_t height)
{
    // A minimised window can report 0x0; it is treated as 1x1, so no back buffer or aspect is
    // computed from zero.
    width = std::max(width, 1);
    height = std::max(height, 1);
    ScreenManagerWin* manager = GetScreenManager();
    if (manager == nullptr)
        return;
    const ScreenWindow& screen = manager->GetScreenWindow();
    // Messages that repeat the known size end here, including those that follow a switch already
    // completed.
    if (!screen.fullscreen && width == screen.currentWidth && height == screen.currentHeight)
        return;
    // A full-screen window keeps its picture while its size stays the back
    // buffer's.
    if (screen.fullscreen && width == screen.backBufferWidth && height == screen.backBufferHeight)
        return;
    if (window != screen.window)
        return;
    // With further displays activated, a Direct3D 9 device is not reset because of a window size.
    if (GetDisplayActivationCount() > 0 && IsGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererD3D9)
        return;
    // The earlier value is put back instead of false, so a nested call does not clear the flag for
    // the outer one.
    const bool before = IsResizingFromWindowMessage();
    SetResizingFromWindowMessage(true);
    manager->OnWindowResized(width, height);
    SetResizingFromWindowMessage(before);
}

void HandleDisplayChange(win32::WindowHandle window, int32_t width, int32_t height)
{
    ScreenManagerWin* manager = GetScreenManager();
    if (manager == nullptr)
        return;
    ScreenWindow& screen = manager->GetScreenWindow();
    // Display 0 is updated only for a message to the game's own window; the desktop metrics below
    // are read again for any window.
    if (window == screen.window)
    {
        if (DisplayInfo* main = GetDisplayInfo(0))
        {
            main->systemWidth = width;
            main->systemHeight = height;
        }
    }
    screen.UpdateDesktopMetrics();
    // The new desktop may not fit the borderless window: the frame applies
    // the current mode again.
    manager->RequestCurrentResolution();
}

ScreenManagerWin* CreateScreenManager()
{
    // A second call returns the existing manager, so there is one at a time.
    if (g_ScreenManager == nullptr)
        g_ScreenManager = ORVEX_NEW(ScreenManagerWin, kMemDefault);
    return g_ScreenManager;
}

void DestroyScreenManager()
{
    if (g_ScreenManager != nullptr)
        ORVEX_DELETE(g_ScreenManager, kMemDefault);
    // Set to null so that GetScreenManager does not hand out the deleted object and a later
    // CreateScreenManager makes a new one.
    g_ScreenManager = nullptr;
}

ScreenManagerWin* GetScreenManager()
{
    return g_ScreenManager;
}
