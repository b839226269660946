#pragma once

// Fills the lower libraries' hooks that the player loop serves: the time
// source of the delayed calls (ObjectModelHooks.h) from the TimeManager, and
// the device layer's plug-in render events (GfxDeviceHooks.h) from the
// loaded native plug-ins. Called once at start-up by the player (and by tests
// that need it); uninstalling restores the delayed calls' defaults (the
// plug-in entries stay: with no plug-in loaded they list none).

void InstallPlayerLoopHooks();
void UninstallPlayerLoopHooks();
