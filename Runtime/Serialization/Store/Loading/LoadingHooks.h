#pragma once

// What the loading machinery of the store asks of the modules above it: the
// texture-upload settings and the procedural-material system (the scripting
// runtime's part, the loading thread's domain, is in ScriptLayoutHooks.h).
// Each hook may stay null; the safe default is named next to it, so the
// loading runs alone (tests, a player without the module).
//
// Installers: the modules named below, once at start-up.
//
// Threading: installed on the main thread before the loading thread starts;
// each hook is called on the thread named beside it.

#include <cstdint>

struct LoadingHooks
{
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
