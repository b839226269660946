#pragma once

// What the player's start-up and shut-down sequence (PlayerStartup.h) asks of
// modules it does not include: the graphics device, the data archive, scene
// loading, the scripting runtime, the screen manager, the preferences, the
// player settings and the shell's start-up error text. The player shell fills
// the record (Platform/Windows/PlayerStartupSteps.cpp) before it starts the
// engine; tests fill what they observe.
//
// Every member may stay null: the default named beside it is used.
//
// Threading: set and read on the main thread.

#include <cstdint>

class AsyncOperation;

// The player settings' screen defaults, used where no preference is stored.
struct StartupScreenDefaults
{
    int32_t defaultScreenWidth = 1024;
    int32_t defaultScreenHeight = 768;
    bool defaultIsFullScreen = false;
    bool defaultIsNativeResolution = false;
};

struct PlayerStartupSteps
{
    // A start-up failure's text, kept for the error dialog (the shell's
    // PrintfConsole). Null: printed to the console.
    void (*printStartupError)(const char* text) = nullptr;

    // Mounts dataFolder/"data.orvex3d" when it is there; reports a missing or
    // unreadable archive itself and never fails the start. Null: loose files.
    void (*installDataArchive)(const char* dataFolder) = nullptr;
    // Registers the two built-in resource files with the object store. Null:
    // none registered.
    void (*loadDefaultResources)(const char* dataFolder) = nullptr;

    // The scene manager's and the load operations' install and clean-up pair.
    // Null: nothing.
    void (*installSceneLoading)() = nullptr;
    void (*cleanupSceneLoading)() = nullptr;
    // Destroys the cursors the shell made (engine clean-up). Null: nothing.
    void (*cleanupCursors)() = nullptr;
    // The first scene of the build settings: the operation when async, null
    // when loaded at once. Null: nothing is loaded.
    AsyncOperation* (*loadFirstScene)(bool async) = nullptr;
    // Finishes or discards the loading thread's queue, stops it and releases
    // every scene. Null: nothing.
    void (*stopLoadingAndReleaseScenes)() = nullptr;

    // Creates the graphics device (false fails the start); destroys it. Null:
    // success, nothing.
    bool (*initializeGfxDevice)() = nullptr;
    void (*destroyGfxDevice)() = nullptr;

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

    // An integer preference. Null: none stored.
    bool (*tryGetIntPreference)(const char* key, int32_t& value) = nullptr;
    // The player settings' screen defaults. Null: the StartupScreenDefaults
    // values.
    void (*getScreenDefaults)(StartupScreenDefaults& out) = nullptr;
    // Re-applies the quality settings after load. Null: nothing.
    void (*applyQualitySettings)() = nullptr;
};

PlayerStartupSteps& GetPlayerStartupSteps();
// Copies the record; a default-constructed one restores every default.
void SetPlayerStartupSteps(const PlayerStartupSteps& steps);
