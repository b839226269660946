#pragma once

// The process-wide record of engine event lists. Each list is raised by the
// code named beside it; modules register their reactions into it. The lists
// are in a fixed storage order (the record is 56 lists long).
//
// Threading: main thread, except loadingThreadWake (loading thread) and
// logMessageReceived (whichever thread logs; its last argument tells whether
// that is the main thread).

#include <cstdint>

#include "Runtime/Core/Utilities/CallbackArray.h"

enum LogType : int;

// What the unused-asset collection hands the root-marking list: a way to mark
// the object of an instance id as reachable (and so kept, with everything it
// references). Objects already marked are ignored by the collector.
struct UnusedAssetRootMarker
{
    void (*markReachable)(void* collector, int32_t instanceID) = nullptr;
    void* collector = nullptr;

    void MarkReachable(int32_t instanceID) const
    {
        if (markReachable != nullptr && instanceID != 0)
            markReachable(collector, instanceID);
    }
};

struct GlobalCallbacks
{
    constexpr GlobalCallbacks() = default;

    CallbackArray<> levelLoadedRandomReset;                        // 0
    CallbackArray<> scriptAssembliesReloaded;                      // 1
    CallbackArray<int32_t> sceneUnloaded;                          // 2 scene handle
    CallbackArray<> levelUnloaded;                                 // 3
    CallbackArray<> loadingThreadWake;                             // 4 raised on the loading thread
    CallbackArray<int32_t, void*, int32_t> sceneLoadedBeforeAwake; // 5 scene, loaded objects, load mode
    CallbackArray<int32_t, void*, int32_t> sceneLoaded;            // 6
    CallbackArray<void*> beforeUnusedAssetsDestroyed;              // 7 deletion batch
    CallbackArray<void*> scriptCacheEntryCreated;                  // 8 cache entry
    CallbackArray<> levelLoadCleanup;                              // 9
    // 10: raised by the shell before the first scene loads.
    CallbackArray<> beforeFirstSceneLoad;                          // 10
    CallbackArray<> engineSettingsLoaded;                          // 11
    CallbackArray<> beforeGraphicsDeviceCreated;                   // 12
    CallbackArray<> graphicsInitialized;                           // 13
    CallbackArray<> playerGraphicsInitialized;                     // 14
    CallbackArray<> graphicsCapsInitialized;                       // 15
    CallbackArray<> beforeEngineCleanup;                           // 16
    CallbackArray<> engineCleanupLate;                             // 17
    // 18: raised by the audio manager before its output starts.
    CallbackArray<> audioOutputStarting;                           // 18
    CallbackArray<> spareList19;                                   // 19
    CallbackArray<> notInvokedList20;                              // 20
    CallbackArray<> scriptClassesReady;                            // 21
    CallbackArray<> spareList22;                                   // 22
    CallbackArray<> notInvokedList23;                              // 23
    CallbackArray<> audioConfigurationChanged;                     // 24
    // 25: player-session state, session id, elapsed active milliseconds.
    CallbackArray<int32_t, uint64_t, uint64_t> playerSessionStateChanged;
    CallbackArray<bool> playerPauseChanged;                                               // 26 true when paused
    CallbackArray<> pausedFrame;                                                          // 27
    CallbackArray<> spareList28;                                                          // 28
    CallbackArray<> playerQuitting;                                                       // 29
    CallbackArray<> notInvokedList30;                                                     // 30
    CallbackArray<> notInvokedList31;                                                     // 31
    CallbackArray<> spareList32;                                                          // 32
    CallbackArray<> notInvokedList33;                                                     // 33
    // 34: raised by the player's clean-up.
    CallbackArray<> exitPlayMode;                                                         // 34
    CallbackArray<> firstSceneLoaded;                                                     // 35
    CallbackArray<void*> cameraPreRender;                                                 // 36 camera
    CallbackArray<void*> cameraPreCull;                                                   // 37 camera
    CallbackArray<void*, void*> sceneCullingHook;                                         // 38 culling context, output
    CallbackArray<void*, int32_t, void*, const void*> rendererTypePrepare[10]; // 39-48 batch, 1, camera, matrix
    // 49: message, stack trace, log type, is-main-thread.
    CallbackArray<const char*, const char*, LogType, bool> logMessageReceived;
    CallbackArray<int32_t, int32_t> activeSceneChanged;  // 50 previous, new scene
    CallbackArray<int32_t, int32_t> scenesMerged;        // 51 source, destination scene
    CallbackArray<void*, void*, void*> addVisibleLights; // 52 inputs, outputs, pass values
    CallbackArray<> lightProbesChanged;                  // 53
    CallbackArray<int32_t> graphicsDeviceEvent;          // 54 event
    // 55: raised by the unused-asset collection before it marks from its
    // roots; each entry marks the objects its module keeps alive.
    CallbackArray<const UnusedAssetRootMarker*> unusedAssetRootMarking;
};

GlobalCallbacks& GetGlobalCallbacks();
