#pragma once

// What the VR device asks of the player and the shell above it: the
// player's pause switch and state, the run-in-background flag, the screen's
// size and its requested and current orientation. The player fills the
// pause members and the screen size from its wiring file; the shell fills the
// orientation members at its start-up. Every member may be null and answers
// as its comment says.
//
// Threading: main thread; set at start-up (or by a test fixture).

#include <cstdint>

#include "Runtime/Core/Utilities/HookMembers.h"

class AsyncOperation;

struct VRPlayerServices
{
    // The player's pause switch (0 running, 1 pause requested, 2 paused;
    // sendMessages: audio, video and scripts hear of it). Default: nothing.
    void (*setPlayerPaused)(int32_t state, bool sendMessages) = nullptr;
    // The player's pause state. Default 0 (running).
    int32_t (*getPlayerPause)() = nullptr;
    // Whether the player keeps running without focus. Default false.
    bool (*isRunInBackground)() = nullptr;
    // The screen's size in pixels. Default: nothing written.
    void (*getScreenSize)(int32_t& width, int32_t& height) = nullptr;
    // The screen manager's requested orientation (0 none) and its current
    // one. Default 0 for both.
    int32_t (*getRequestedOrientation)() = nullptr;
    int32_t (*getOrientation)() = nullptr;
    // Asks the screen manager for an orientation. Default: nothing.
    void (*requestOrientation)(int32_t orientation) = nullptr;
    // Loads the build's first scene (the VR splash screen loads it itself):
    // asynchronously, answering the queued operation (the load queue keeps
    // its own reference), or at once, answering null. Default: nothing
    // loaded, null.
    AsyncOperation* (*loadFirstScene)(bool async) = nullptr;
};

void SetVRPlayerServices(const VRPlayerServices& services);
const VRPlayerServices& GetVRPlayerServices();
ORVEX_HOOK_PROVIDERS(VRPlayerServices, "the player (orvex_player)",
                     "getRequestedOrientation getOrientation requestOrientation: the shell's screen manager "
                     "(orvex_platform)")
ORVEX_HOOK_MEMBERS(VRPlayerServices, setPlayerPaused, getPlayerPause, isRunInBackground, getScreenSize,
                   getRequestedOrientation, getOrientation, requestOrientation, loadFirstScene)
