#pragma once

// What the kit's parts share: the process's EGL display, the context and
// surface tables under one lock, the per-thread current context. EGL types
// are kept as void* so that this header needs no EGL header.

#include <cstdint>
#include <mutex>

#include "Kits/WGL/WGLKit.h"

namespace wglkit
{
struct KitContext
{
    void* egl = nullptr;
    bool es = false;
    // The thread it is current on, 0 when none.
    uint64_t owner = 0;
};

struct KitState
{
    std::mutex lock;
    void* display = nullptr;
    bool initialised = false;
    bool available = false;
    // A config for the device contexts' surfaces (pbuffers, and X windows on
    // the X11 platform), null when none fits.
    void* pbufferConfig = nullptr;
    // The display is on the window system's X display, not surfaceless.
    bool onX11 = false;
    bool hasColorspace = false;
    Profile profile;
    int32_t pixelFormatCalls = 0;
};
KitState& State();
// Brings the display up once; null when EGL or Mesa is missing.
void* Display();
uint64_t ThisThread();
KitContext* CurrentKitContext();

// The device context's surface (null when none), re-made at its window's
// client size; under the lock.
void* SurfaceForDC(wgl::HDC dc);
void DestroySurfaces();
bool IsNullName(const char* name);
} // namespace wglkit
