#pragma once

// The two-letter code of the engine's system-language number and the name of
// the player platform, as the online services describe the device. The
// number itself comes from the user interface language
// (Platform/Windows/SystemInfo.h, GetSystemLanguage).
//
// Threading: any thread (constant tables).

#include "Runtime/Core/Utilities/CoreString.h"

// The code of numbers 0..39 ("af" .. "vi"); any other number gives "".
CoreString SystemLanguageToCode(int language);
// "WindowsPlayer": data and scripts see this platform name.
CoreString GetPlatformName();
