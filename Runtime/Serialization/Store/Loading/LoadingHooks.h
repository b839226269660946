#pragma once

// What the loading machinery of the store asks of the modules above it: the
// texture-upload settings and pending uploads, the procedural-material
// system, the audio module, the input layer and the player's steps around a
// single scene load (the scripting runtime's part, the loading thread's
// domain, is in ScriptLayoutHooks.h). Each hook may stay null; the safe
// default is named next to it, so the loading runs alone (tests, a player
// without the module).
//
// Installers: the modules named below, once at start-up.
//
// Threading: installed on the main thread before the loading thread starts;
// each hook is called on the thread named beside it.

#include <cstdint>

#include "Runtime/Core/Utilities/HookMembers.h"

class Object;

struct LoadingHooks
{
    // --- Textures --------------------------------------------------------------
    // Main thread, each integration step. Default: nothing to refresh.
    void (*refreshTextureUploadSettings)() = nullptr;
    // Loading thread, after a Texture or AudioClip was read: its upload still
    // in flight (fence 0: none). Default: no upload pending, fence 0.
    void (*getPendingUpload)(Object& object, uint32_t& command, uint32_t& fence) = nullptr;
    // Main thread: whether the upload of (command, fence) has finished.
    // Default: finished.
    bool (*isUploadFinished)(uint32_t command, uint32_t fence) = nullptr;

    // --- Procedural materials --------------------------------------------------
    // Main thread, each integration step: whether the system exists and is
    // busy, and its step (told whether the queue is stopping). Default: absent.
    bool (*proceduralMaterialsBusy)() = nullptr;
    void (*proceduralMaterialsStep)(bool stopping) = nullptr;
    // Loading thread, when a load operation starts reading. Default: nothing.
    void (*proceduralMaterialsLoadStarted)() = nullptr;

    // --- Audio -------------------------------------------------------------------
    // Main thread, a single scene load, before its object unload step: the
    // audio module pauses every video texture through its interface.
    // Default: nothing.
    void (*audioBeforeSceneUnload)() = nullptr;

    // --- Input ---------------------------------------------------------------------
    // Main thread, a single scene load: resets the raw input and the input
    // manager's per-frame state (the shell's input layer). Default: nothing.
    void (*resetInputState)() = nullptr;

    // --- The player's steps of a single scene load ------------------------------------
    // Main thread. The object unload step: destroys every game object that
    // is neither persistent nor marked kept, unloads the loaded scenes and
    // prints "UnloadTime: %f ms\n" (UnloadSceneGameObjects,
    // Runtime/PlayerLoop/SceneObjectUnload.h). Default: nothing is unloaded.
    void (*unloadObjectsForSceneLoad)() = nullptr;
    // Main thread. The unused-asset collection with its flag byte (non-zero:
    // managed references included; UnloadUnusedAssets,
    // Runtime/PlayerLoop/UnusedAssetCollection.h). Default: nothing is
    // collected.
    void (*collectUnusedAssets)(uint8_t flag) = nullptr;
    // Main thread, the end of a single scene load: the player's after-load
    // reset (PlayerAfterLevelLoad, Runtime/PlayerLoop/Player/PlayerStartup.h),
    // then (after the scripts were told) the time manager's
    // (TimeManager::MarkLevelLoaded). Default: nothing.
    void (*resetPlayerAfterLoad)() = nullptr;
    void (*resetTimeManagerAfterLoad)() = nullptr;
};

void SetLoadingHooks(const LoadingHooks& hooks);
const LoadingHooks& GetLoadingHooks();
ORVEX_HOOK_PROVIDERS(LoadingHooks, "the texture upload (orvex_textures) and the player loop",
                     "proceduralMaterialsBusy proceduralMaterialsStep proceduralMaterialsLoadStarted: a procedural "
                     "materials module (not built)",
                     "audioBeforeSceneUnload: the audio module (orvex_audio), pausing the video textures",
                     "resetInputState: the shell's input (orvex_platform)",
                     "resetPlayerAfterLoad: the player (orvex_player)",
                     "resetTimeManagerAfterLoad: the time manager (orvex_playerloop)")
ORVEX_HOOK_MEMBERS(LoadingHooks, refreshTextureUploadSettings, getPendingUpload, isUploadFinished,
                   proceduralMaterialsBusy, proceduralMaterialsStep, proceduralMaterialsLoadStarted,
                   audioBeforeSceneUnload, resetInputState, unloadObjectsForSceneLoad, collectUnusedAssets,
                   resetPlayerAfterLoad, resetTimeManagerAfterLoad)
