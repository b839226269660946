#pragma once

// Fills the OpenGL back end's GLSystemFunctions (its opengl32, gdi32 and
// user32 calls) from the WGL kit over EGL, and its window calls of the hidden
// window from the shell: the class registration of the player's windows,
// DefWindowProc, the player's instance handle and the start-up error text.
// It also installs the screen manager's side of the OpenGL device
// (GLScreenManagerHooks: the game's size, the downscale flag and the blit of
// the downscaled back buffer into the window's letterbox).
// InstallPlayerStartupSteps calls it; tools that create contexts without the
// shell call it too.
//
// Threading: main thread, before the graphics device exists.

#include <array>
#include <cstdint>

class ScreenWindow;

void InstallKitGLSystem();
void InstallGLScreenManagerHooks();
// Where the downscaled back buffer lands in the window, in GL's terms (x, y
// from the bottom left, width, height): the window's letterbox.
std::array<int32_t, 4> GetGLDownscaleBlitRect(const ScreenWindow& window);
