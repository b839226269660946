#pragma once

// What the player's start-up and shut-down sequence (PlayerStartup.h) asks of
// the shell above it: the start-up error text, the cursors, the input layer,
// the scripting runtime's shut-down, the screen manager and the preferences.
// The engine's own steps (built-in
// resource files, graphics device, data archive, scene loading, first scene,
// the loading thread's stop and the scenes' release at quit) are plain calls
// of the sequence. The
// player shell fills the record (Platform/Windows/ShellStartupSteps.cpp)
// before it starts the engine; tests fill what they observe.
//
// Every member may stay null: the default named beside it is used.
//
// Threading: set and read on the main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/HookMembers.h"

struct PlayerStartupSteps
{
    // A start-up failure's text, kept for the error dialog (the shell's
    // PrintfConsole). Null: printed to the console.
    void (*printStartupError)(const char* text) = nullptr;

    // Destroys the cursors the shell made (engine clean-up). Null: nothing.
    void (*cleanupCursors)() = nullptr;

    // Shuts the scripting runtime and the input layer down. Null: nothing.
    void (*shutdownScripting)() = nullptr;
    void (*shutdownInput)() = nullptr;

    // The screen manager. Null getCurrentResolution: the requested size is the
    // current one; null setResolution: accepted; null cursor calls: nothing.
    bool (*getCurrentResolution)(int32_t& width, int32_t& height) = nullptr;
    bool (*setResolutionImmediate)(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate) = nullptr;
    void (*setCursorVisible)(bool visible) = nullptr;
    // Cursor outside the window, lock mode none, cursor lock not allowed.
    void (*releaseCursorLock)() = nullptr;

    // An integer preference. Null: none stored. Where none is stored the
    // player settings' screen defaults hold.
    bool (*tryGetIntPreference)(const char* key, int32_t& value) = nullptr;
    // Re-applies the quality settings after load. Null: nothing.
    void (*applyQualitySettings)() = nullptr;
};

PlayerStartupSteps& GetPlayerStartupSteps();
// Copies the record; a default-constructed one restores every default.
void SetPlayerStartupSteps(const PlayerStartupSteps& steps);
ORVEX_HOOK_PROVIDERS(PlayerStartupSteps, "the shell's start-up steps (orvex_platform)",
                     "shutdownScripting: kept out: the system's scripting runtime (the Boehm collector's build) "
                     "waits 2 s at every clean-up for its finalizer thread (ShellStartupSteps.cpp)")
ORVEX_HOOK_MEMBERS(PlayerStartupSteps, printStartupError, cleanupCursors, shutdownScripting, shutdownInput,
                   getCurrentResolution, setResolutionImmediate, setCursorVisible, releaseCursorLock,
                   tryGetIntPreference, applyQualitySettings)
