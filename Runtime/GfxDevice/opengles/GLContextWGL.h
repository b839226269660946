#pragma once

// The WGL contexts of the OpenGL device. The master context lives on a small
// hidden window ("OrvexHiddenWindow" of the class set by
// SetMasterContextClassName): the WGL extensions are loaded on it, the GL
// level is settled on it and every shared GL object is created on it. Each
// window that shows frames gets a window context sharing with the master at
// the master's level. Exactly one of them is current: the master until the
// screen manager creates a window context.
//
// Every call of opengl32, gdi32 and user32 goes through GLSystemFunctions
// (GLSystem.h); without them master creation fails.
//
// Threading: the main thread creates, activates and destroys contexts; with
// a device worker the device's thread ownership moves the current context
// (AcquireGraphicsContextForThread, ReleaseGraphicsContextForThread). A GL
// context is current on at most one thread.

#include <cstdint>

#include "Runtime/Core/Utilities/HookMembers.h"
#include "Runtime/GfxDevice/opengles/WGLInterfaces.h"

struct GraphicsContextRecord
{
    wgl::HDC dc = nullptr;
    wgl::HGLRC rc = nullptr;
    wgl::HWND window = nullptr;
};
typedef GraphicsContextRecord* GraphicsContextHandle;

// The context version of a GL level: major, minor, profile mask (1 core,
// 2 compatibility, 4 ES).
struct GLContextVersion
{
    int32_t major;
    int32_t minor;
    int32_t profileMask;
};

void SetMasterContextClassName(const char16_t* name);
// The GL level reached, 0 on failure.
int32_t CreateMasterGraphicsContext(int32_t level);
GraphicsContextHandle CreateGraphicsContext(wgl::HWND window, bool& stereo);
GraphicsContextHandle CreateAndActivateGraphicsContext(wgl::HWND window, bool& stereo);
GraphicsContextHandle GetMasterGraphicsContext();
void SetMasterGraphicsContext(GraphicsContextHandle handle);
GraphicsContextHandle GetCurrentGraphicsContext();
void SetCurrentGraphicsContext(GraphicsContextHandle handle);
int32_t GetMasterContextLevel();
void SetMasterContextLevel(int32_t level);
bool IsMasterGraphicsContextValid();
bool MakeCurrentGraphicsContext(GraphicsContextHandle handle);
bool ActivateGraphicsContext(GraphicsContextHandle handle, bool skipNotification);
bool ActivateMasterGraphicsContext();
void ReleaseWindowGraphicsContext();
void DestroyGraphicsContext(GraphicsContextHandle& handle);
void DestroyMasterGraphicsContext();
bool HasWGLColorspace();
bool AcquireGraphicsContextForThread();
void ReleaseGraphicsContextForThread();
void PresentGraphicsContext(GraphicsContextHandle handle);
void PresentCurrentGraphicsContext();

// What the player's screen manager tells the OpenGL back end (null members
// answer as a screen without them): the game's size, which is the device's
// back-buffer size; whether downscaled rendering is active (the game renders
// at a size below the window's, into a framebuffer of that size); and the
// blit that copies the device's render framebuffer into the window, which
// PresentGraphicsContext runs before each swap while downscaling is active.
struct GLScreenManagerHooks
{
    bool (*getSize)(int32_t& width, int32_t& height) = nullptr;
    bool (*isDownscaleActive)() = nullptr;
    void (*blitDownscaled)() = nullptr;
};
// Null restores the empty record.
void SetGLScreenManagerHooks(const GLScreenManagerHooks* hooks);
const GLScreenManagerHooks& GetGLScreenManagerHooks();
ORVEX_HOOK_PROVIDERS(GLScreenManagerHooks, "the platform's OpenGL set-up (orvex_platform) from the screen manager")
ORVEX_HOOK_MEMBERS(GLScreenManagerHooks, getSize, isDownscaleActive, blitDownscaled)
// Whether the screen manager reports downscaled rendering of a known size
// (the size in width and height).
bool GetGLDownscaleSize(int32_t& width, int32_t& height);
// The screen manager's blit: the live OpenGL device's downscaled back buffer
// scaled into the window rectangle (x, y from the window's bottom left,
// width, height), then cleared; nothing without such a device or target.
void BlitGLDownscaleTarget(const int32_t windowRect[4]);

// The steps, for the device and the tests.
void LoadWGLExtensions();
GLContextVersion GetContextVersionForLevel(int32_t level);
wgl::HGLRC CreateGLContextForLevel(wgl::HDC dc, wgl::HGLRC share, int32_t level, int32_t& outLevel);
bool SetupPixelFormat(wgl::HWND window, wgl::HDC dc, bool doubleBuffer, bool descriptorOnly, bool& stereo);
bool IsPixelFormatWindowSet(wgl::HWND window);

// The device's answer to a context switch (its SetActiveContext), called by
// ActivateGraphicsContext on an OpenGL renderer; until the device exists a
// test installs it. The stereo-display query of the VR layer likewise
// (null: the command-line option "enable-stereoscopic3d").
typedef void (*GLActiveContextHandler)(GraphicsContextHandle handle);
void SetGLActiveContextHandler(GLActiveContextHandler handler);
typedef bool (*GLStereoDisplayQuery)();
void SetGLStereoDisplayQuery(GLStereoDisplayQuery query);
// The swap interval handed to wglSwapIntervalEXT (the quality level's
// vSyncCount; the device sets it).
void SetGLSwapInterval(int32_t interval);
// The calling thread's current WGL rendering context as a number, the
// no-context marker 0xDEADDEAD when none.
uintptr_t GetCurrentWGLRenderContext();
// Back to no contexts, no flags, an empty window set (tests).
void ResetGLContextState();

// Installs (or with false removes) the screen manager's window-context calls
// (BackEndScreenEntries.h): ReleaseWindowGraphicsContext,
// ActivateMasterGraphicsContext and CreateAndActivateGraphicsContext.
void InstallGLScreenEntry(bool install);
