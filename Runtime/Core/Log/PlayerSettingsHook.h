#pragma once

// The part of the player settings that the core reads: whether console output
// goes to the log file, the stack-trace kind of each log type and the
// application version handed to scripts. The player settings manager
// (Runtime/PlayerLoop/PlayerSettings.h) fills its view at awake and installs
// it with SetPlayerSettingsView; until then GetPlayerSettingsView returns null
// and console output stays on standard output.
//
// Threading: set on the main thread at start-up; the console output reads
// usePlayerLog on whichever thread prints first.

#include <cstdint>

#include "Runtime/Core/CoreHooks.h"

#include "Runtime/Core/Utilities/CoreString.h"

struct PlayerSettingsView
{
    bool usePlayerLog = true;
    int32_t stackTraceTypes[6] = {1, 1, 1, 1, 1, 1};
    // The application version handed to scripts.
    CoreString bundleVersion;

    // Sets the stack-trace kind of log types 0 to 5 from stackTraceTypes.
    void ApplyStackTraceLogTypes() const;
};
