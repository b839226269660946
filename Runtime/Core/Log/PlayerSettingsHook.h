#pragma once

// The part of the player settings that the log pipeline reads. The player
// layer owns the real settings manager and fills this record through
// SetPlayerSettings once the settings are loaded; until then
// GetPlayerSettings returns null and console output stays on standard output.
//
// Threading: set on the main thread at start-up.

#include <cstdint>

#include "Runtime/Core/CoreHooks.h"

#include "Runtime/Core/Utilities/CoreString.h"

struct PlayerSettings
{
    bool usePlayerLog = true;
    int32_t m_StackTraceTypes[6] = {1, 1, 1, 1, 1, 1};
    // The application version handed to scripts.
    CoreString bundleVersion;

    // Sets the stack-trace kind of log types 0 to 5 from m_StackTraceTypes.
    void ApplyStackTraceLogTypes() const;
};


