#pragma once

// What the face lookup asks the platform: the folders whose font files are
// the system fonts (each listed without descending; the provider includes
// every folder it wants scanned), and the system's font-smoothing setting
// (the text "2" means smoothing). The default record gives no folders, so
// there are no system fonts, and no setting, which reads as "2".
//
// Threading: set at start-up on the main thread.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/HookMembers.h"

struct FontPlatformHooks
{
    void (*getSystemFontFolders)(dynamic_array<CoreString>& folders);
    CoreString (*getFontSmoothing)();
};

// Null restores the default.
void SetFontPlatformHooks(const FontPlatformHooks* hooks);
const FontPlatformHooks& GetFontPlatformHooks();
ORVEX_HOOK_PROVIDERS(FontPlatformHooks, "the shell (orvex_platform)")
ORVEX_HOOK_MEMBERS(FontPlatformHooks, getSystemFontFolders, getFontSmoothing)
