#pragma once

// Fills the object model's hooks that the store serves (ObjectModelHooks.h):
// the preload list of a shared-assets file. Called once at start-up by the
// player (and by tests that need it); uninstalling restores the defaults.

void InstallStoreHooks();
void UninstallStoreHooks();
