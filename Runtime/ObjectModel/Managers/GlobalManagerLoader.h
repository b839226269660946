#pragma once

// The start-up loads of the global managers from "globalgamemanagers": the
// settings managers first (before graphics), then every global manager whose
// class this build has, with the objects of "globalgamemanagers.assets".
// Both answer an error text, empty on success; the start-up ends with a
// non-empty one.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

// Slots 0, 1, 10, 6, 11, 19 in this order; stops at the first object that is
// missing or not of its slot's class (the slot keeps what was found).
CoreString LoadSettingsManagers(const char* path);

// Every slot 0-24 whose bit is set in `slotMask` and whose class is
// registered; then the PreloadData of the assets file (local id 1), its
// assets, and every object of the assets file.
CoreString LoadGlobalManagers(const char* path, const char* assetsPath, int32_t slotMask);

// The settings step of PlayerInitEngineNoGraphics: LoadSettingsManagers,
// and on success GlobalCallbacks::engineSettingsLoaded is raised. False with
// the text in `error` on failure (nothing is raised then).
bool LoadSettingsManagersFile(const char* path, CoreString& error);
