#pragma once

// The engine's interface to the screen (ScreenManager) and its Windows form
// (ScreenManagerWin): requested resolutions that scripts set and the player
// loop applies once per frame (ApplyRequestedResolution), the resolution
// switch with its fallback walk, the resolutions list, sizes, full-screen
// state, cursor visibility, lock and confinement, and window resizes.
//
// The switch drives the device's renderer: Direct3D 11, Direct3D 12 and
// Vulkan through their back ends' switch entries
// (Runtime/GfxDevice/BackEndScreenEntries.h), the OpenGL family through a
// test switch of the display mode and a new window context; with the null
// device only the window takes the mode (a switch that always succeeds). A request the back end refuses walks down the
// sorted mode list one mode at a time, then drops stereo, then goes windowed; when even that fails the player ends
// through FatalErrorExit("Couldn't switch to requested monitor resolution").
//
// On Vulkan a full screen is the monitor's size: the device presents at
// its window's size and no display mode changes, so a smaller request is
// logged and the game renders at the monitor's size. A window sized from
// outside (the window system, a window manager) takes the game with it, in a
// window or in full screen: the swap chain, the back buffer and the game's
// size follow the new client size.
//
// Stereo is on only when the VR module reports stereoscopic 3D and the
// preference "Screenmanager Stereo 3D" (default 1) is not 0; the device
// capabilities carry no stereo flag yet.
//
// One instance, made by CreateScreenManager and reached through
// GetScreenManager (null before).
//
// Threading: main thread; device calls of a switch run under the device's
// thread ownership.

#include <cstdint>
#include <vector>

#include "Kits/Win32/Win32User.h"
#include "Platform/Windows/ScreenWindow.h"

class LowerResBlitTexture;
class Material;

struct ScreenResolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

class ScreenManager
{
public:
    virtual ~ScreenManager() {}

    void RequestResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate);
    // A full-screen request alone (the other requests stay).
    void RequestFullScreen(bool fullscreen) { m_RequestedFullscreen = fullscreen ? 1 : 0; }
    // The frame's pending full-screen request: 1 full screen, 0 windowed, -1 none.
    int32_t GetRequestedFullScreen() const { return m_RequestedFullscreen; }
    virtual bool ApplyRequestedResolution() = 0;
    // Applies the frame's requests at once, each missing one (-1) taken
    // from the current state, and clears them; false, calling nothing,
    // without any request.
    virtual bool ApplyPendingRequests();
    // Switches the full-screen state at the current resolution and refresh
    // rate when it differs.
    void SetIsFullScreenImmediate(bool fullscreen);
    // The index of the resolution nearest (|dw| + |dh|; the first of equals)
    // to width x height, its size written out; -1 and 0 x 0 for none.
    static int32_t FindClosestResolution(const std::vector<ScreenResolution>& resolutions, int32_t width,
                                         int32_t height, int32_t& outWidth, int32_t& outHeight);
    // Makes (once) the screen-sized blit texture, hide flags 61, and a
    // material of "Hidden/BlitCopy" sampling it, sizes the texture to the
    // screen and sets up the material's first pass; false without the shader.
    bool BindLowerResBlit();
    // Applies pass 0 of the copy material ("Hidden/BlitCopy", hide flags
    // 61, made on first use), through which the device draws the scene into
    // the back buffer; the pass's vertex channel mask, -1 when nothing was
    // applied (no shader or no shading context).
    int32_t PrepareCopyPass();
    Material* GetCopyMaterial() const { return m_CopyMaterial; }
    LowerResBlitTexture* GetLowerResBlitTexture() const { return m_LowerResBlitTexture; }
    Material* GetLowerResBlitMaterial() const { return m_LowerResBlitMaterial; }
    // Sets or clears bits of the flag word.
    void SetFlags(uint32_t bits, bool set) { m_Flags = set ? (m_Flags | bits) : (m_Flags & ~bits); }
    uint32_t GetFlags() const { return m_Flags; }
    virtual bool SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate) = 0;
    virtual void GetResolutions(std::vector<ScreenResolution>& out, int32_t refreshRate) = 0;
    virtual ScreenResolution GetCurrentResolution() = 0;
    bool GetCursorVisible() const { return m_CursorVisible; }
    virtual void SetCursorVisible(bool visible) = 0;
    virtual int32_t GetCursorLockMode() const = 0;
    virtual void SetCursorLockMode(int32_t mode) = 0;
    virtual int32_t GetSleepTimeout() const = 0;
    virtual void SetSleepTimeout(int32_t timeout) = 0;
    bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    void UpdateCursorInsideWindow(bool inside);
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void RequestCurrentResolution() = 0;
    virtual float GetDPI() const = 0;
    virtual bool IsFullscreen() const = 0;
    virtual bool IsStereoscopic() const = 0;
    virtual bool IsMultiDisplay() const = 0;
    void SetRequestedOrientation(int32_t orientation) { m_RequestedOrientation = orientation; }
    int32_t GetRequestedOrientation() const { return m_RequestedOrientation; }
    int32_t GetOrientation() const { return m_Orientation; }
    void SetOrientation(int32_t orientation) { m_Orientation = orientation; }
    void SetAutorotation(int32_t mask, bool on);
    int32_t GetAutorotation() const { return m_Autorotation; }
    virtual void RestoreExclusiveFullscreen() = 0;

    // Cleared while the player has no focus, which also unlocks.
    void SetAllowCursorLock(bool allowed);
    bool IsCursorLockAllowed() const { return m_LockPermitted; }
    // Whether the cursor may be hidden (set at construction); clearing it
    // also shows the cursor.
    void SetAllowCursorHide(bool allowed);
    bool IsCursorHideAllowed() const { return m_HidePermitted; }

protected:
    int32_t m_RequestedWidth = -1;
    int32_t m_RequestedHeight = -1;
    int32_t m_RequestedFullscreen = -1;
    int32_t m_RequestedRefreshRate = -1;
    bool m_CursorVisible = true;
    bool m_LockPermitted = true;
    bool m_HidePermitted = true;
    bool m_CursorInsideWindow = false;
    int32_t m_Autorotation = 0;
    int32_t m_Orientation = 1;
    int32_t m_RequestedOrientation = 0;
    uint32_t m_Flags = 0;
    LowerResBlitTexture* m_LowerResBlitTexture = nullptr;
    Material* m_LowerResBlitMaterial = nullptr;
    Material* m_CopyMaterial = nullptr;
};

class ScreenManagerWin : public ScreenManager
{
public:
    ScreenManagerWin();
    ~ScreenManagerWin() override;

    bool ApplyRequestedResolution() override;
    bool SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate) override;
    void GetResolutions(std::vector<ScreenResolution>& out, int32_t refreshRate) override;
    ScreenResolution GetCurrentResolution() override;
    void SetCursorVisible(bool visible) override;
    int32_t GetCursorLockMode() const override { return m_CursorLockMode; }
    void SetCursorLockMode(int32_t mode) override;
    int32_t GetSleepTimeout() const override { return m_SleepTimeout; }
    void SetSleepTimeout(int32_t timeout) override;
    int32_t GetWidth() const override { return m_Window.currentWidth; }
    int32_t GetHeight() const override { return m_Window.currentHeight; }
    void RequestCurrentResolution() override;
    float GetDPI() const override;
    bool IsFullscreen() const override { return m_Window.fullscreen; }
    bool IsStereoscopic() const override { return m_Window.stereo; }
    bool IsMultiDisplay() const override { return m_Window.multiDisplay; }
    void RestoreExclusiveFullscreen() override;

    void SetMainWindow(win32::WindowHandle window);
    bool OnWindowResized(int32_t width, int32_t height);
    ScreenWindow& GetScreenWindow() { return m_Window; }
    const ScreenWindow& GetScreenWindow() const { return m_Window; }

private:
    friend bool SwitchResolution(ScreenManagerWin& manager, int32_t renderer, int32_t width, int32_t height,
                                 bool fullscreen, bool exclusive, bool stereo, int32_t refreshRate,
                                 int32_t byteCounts[3]);

    ScreenWindow m_Window;
    bool m_SwitchInProgress = false;
    bool m_CursorShown = true;
    int32_t m_CursorLockMode = 0;
    int32_t m_SleepTimeout = -1;
};

// The fallback walk of one switch; true once the back end accepted a mode.
bool SwitchResolution(ScreenManagerWin& manager, int32_t renderer, int32_t width, int32_t height, bool fullscreen,
                      bool exclusive, bool stereo, int32_t refreshRate, int32_t byteCounts[3]);
// Invalidates the device state, lets the on-screen cameras with an implicit
// aspect take the new one, records the size and byte counts (negative: kept)
// in the device's back-buffer statistics, turns the projection flip off and
// stores the resolution preferences.
void ApplyAndSaveResolution(int32_t width, int32_t height, bool fullscreen, int32_t colorBytes, int32_t depthBytes,
                            int32_t thirdBytes);
// The window procedure's size-change entry.
void HandleWindowResize(win32::WindowHandle window, int32_t width, int32_t height);
// The window procedure's display-change entry (a borderless window): display
// 0 takes the new desktop size when `window` is the manager's, the desktop
// metrics are read again and the current resolution is requested again.
void HandleDisplayChange(win32::WindowHandle window, int32_t width, int32_t height);

ScreenManagerWin* CreateScreenManager();
void DestroyScreenManager();
ScreenManagerWin* GetScreenManager();
