#pragma once

// Fills the OpenGL back end's GLSystemFunctions (its opengl32, gdi32 and
// user32 calls) from the WGL kit over EGL, and its window calls of the hidden
// window from the shell: the class registration of the player's windows,
// DefWindowProc, the player's instance handle and the start-up error text.
// InstallPlayerStartupSteps calls it; tools that create contexts without the
// shell call it too.
//
// Threading: main thread, before the graphics device exists.

void InstallKitGLSystem();
