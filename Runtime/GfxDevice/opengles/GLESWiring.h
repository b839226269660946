#pragma once

// The OpenGL back end's one wiring entry ("opengles" in the player's wiring
// list): the device factories of renderers 8 (OpenGL ES 2), 11 (OpenGL ES 3)
// and 17 (OpenGL core) with the device layer, and the screen code's window
// context calls, and the compute kernels' records read from their GL
// programs for the shader layer. Uninstalling takes them back.
//
// Threading: main thread, before and after any device exists.

void InstallGLESWiring();
void UninstallGLESWiring();
