#pragma once

// What the loading machinery of the store asks of the libraries above it:
// the scripting runtime (the loading thread attaches to its domain), the
// texture-upload settings and the procedural-material system. Each hook may
// stay null; the safe default is named next to it, so the loading runs alone
// (tests, a player without the module).
//
// Installers: the scripting runtime and the modules named below, once at
// start-up.
//
// Threading: installed on the main thread before the loading thread starts;
// each hook is called on the thread named beside it.

#include <cstdint>

struct LoadingHooks
{
    // --- Scripting runtime ---------------------------------------------------
    // Main thread, when the loading thread is started. Default: no domain.
    void* (*getCurrentScriptingDomain)() = nullptr;
    // Loading thread, at its start (with the captured domain) and its end.
    // Default: the thread runs unattached.
    void (*attachThreadToScripting)(void* domain) = nullptr;
    void (*detachThreadFromScripting)() = nullptr;

    // --- Textures --------------------------------------------------------------
    // Main thread, each integration step. Default: nothing to refresh.
    void (*refreshTextureUploadSettings)() = nullptr;

    // --- Procedural materials --------------------------------------------------
    // Main thread, each integration step: whether the system exists and is
    // busy, and its step (told whether the queue is stopping). Default: absent.
    bool (*proceduralMaterialsBusy)() = nullptr;
    void (*proceduralMaterialsStep)(bool stopping) = nullptr;
};

void SetLoadingHooks(const LoadingHooks& hooks);
const LoadingHooks& GetLoadingHooks();
