#pragma once

// Fills the lower libraries' hooks that the player loop serves: the time
// source of the delayed calls (ObjectModelHooks.h) from the TimeManager, and
// the add and destroy paths (ObjectLifecycleHooks) from ComponentCreation.h
// and DestroyObjectHighLevel.h, and the steps of a single scene load
// (LoadingHooks: the unload of the replaced scenes' game objects and the
// unused-asset collection).
// Called once at start-up by the player (and by tests that need it);
// uninstalling restores the defaults.

void InstallPlayerLoopHooks();
void UninstallPlayerLoopHooks();
