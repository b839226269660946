#pragma once

// Fills the object model's hooks that the renderers serve (ObjectModelHooks.h):
// the sprite drawn on a game object; the shader layer's camera hooks
// (ShaderCameraHooks.h) from the cameras; and the scripting runtime's
// render-object list and the cameras' image filters (ScriptRenderHooks.h) from
// the render manager and the cameras; and the level-of-detail groups' box
// of a billboard renderer. Called
// once at start-up by the player (and by tests that need it); uninstalling
// restores the defaults.

void InstallRendererHooks();
void UninstallRendererHooks();
