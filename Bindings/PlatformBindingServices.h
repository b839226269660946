#pragma once

// What the internal calls need of the layers above them: the player
// preferences, the system language and the URL opener of the shell
// (Platform/Windows), and the run-in-background switch of the player
// (Runtime/PlayerLoop/Player/PlayerPause.h). The shell fills the record
// get-modify-set at start-up (InstallBindingPlatformServices, Platform/
// Windows/PlayerStartupSteps.h); a member left null gives the neutral answer
// named beside it, so the bindings run without a shell.
//
// Threading: main thread; set at start-up, before scripts run.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

struct PlatformBindingServices
{
    // Player preferences; every write is stored at once. Without them: writes
    // fail (false), reads give the default, nothing is stored.
    bool (*setIntPreference)(const CoreString& key, int32_t value) = nullptr;
    bool (*setFloatPreference)(const CoreString& key, float value) = nullptr;
    bool (*setStringPreference)(const CoreString& key, const CoreString& value) = nullptr;
    int32_t (*getIntPreference)(const CoreString& key, int32_t defaultValue) = nullptr;
    float (*getFloatPreference)(const CoreString& key, float defaultValue) = nullptr;
    CoreString (*getStringPreference)(const CoreString& key, const CoreString& defaultValue) = nullptr;
    bool (*hasPreference)(const CoreString& key) = nullptr;
    void (*deletePreference)(const CoreString& key) = nullptr;
    void (*deleteAllPreferences)() = nullptr;
    // Opens a web address with the desktop's default application, reporting
    // its own failure. Without it: nothing.
    void (*openURL)(const char* url) = nullptr;
    // The SystemLanguage number of the user's language. Without it: 42
    // (unknown).
    int (*getSystemLanguage)() = nullptr;
    // The player's run-in-background flag. Without it: false, and the setter
    // does nothing.
    bool (*isRunInBackground)() = nullptr;
    void (*setRunInBackground)(bool on) = nullptr;
};

void SetPlatformBindingServices(const PlatformBindingServices& services);
const PlatformBindingServices& GetPlatformBindingServices();
