#pragma once

// The engine side of the player's life: the first runtime set-up, the data
// folder search, the engine start in two halves (without graphics, then with
// graphics once a window exists), the start-up resolution, the first scene,
// the quit sequence and the tear-down.
//
// Order of a run (the player shell, Platform/Windows/PlayerMain.h, calls
// these): InitializePlayerCore → GetDataFolderPath →
// PlayerInitEngineNoGraphics → PlayerInitEngineGraphics →
// ApplyStartupResolution → LoadFirstScene → frames → PlayerCleanup (a script
// may refuse it; it succeeds at most once) → PlayerFinalCleanup.
//
// Shut-down order that matters: PlayerCleanup stops the batch-delete thread
// and the asynchronous read service (which closes the files it keeps open
// through the file system) before PlayerFinalCleanup destroys the file system.
//
// What the sequence needs of modules it does not include goes through
// PlayerStartupSteps.h.
//
// Threading: main thread only.
//
// Where the pieces live (the player):
// Runtime/PlayerLoop/Player/PlayerStartup.h, PlayerWiring.h,
// DisplayRendering.h, PlayerPause.h; the shell: Platform/Windows/PlayerMain.h;
// the window kit: Kits/Win32/Win32User.h; graphics infrastructure:
// Kits/DXGI/DxgiFactory.h.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class AsyncOperation;

// The first runtime set-up, once per process (later calls return at once):
// records the calling thread as the main thread, InitializeCore, creates the
// file system and runs the start-up table's init pass.
void InitializePlayerCore();
bool IsPlayerCoreInitialized();
// Nothing unless InitializePlayerCore ran (then clears its flag): the start-up
// table's cleanup pass, the file system's destruction, the current directory
// reset to "", the log listeners and the stored log path freed, CleanupCore.
void PlayerFinalCleanup();

// True when folder/"globalgamemanagers" or folder/"data.orvex3d" is a file
// (names matched through the file system, ASCII case ignored).
bool IsPlayerDataFolder(const char* folder);
// The first folder that qualifies: the executable path without its extension
// + "_Data", then "DataSource" and "Data" beside the executable; "" when none.
CoreString ComputeDataFolderPath(const char* executablePath);
// When no data folder qualifies but the executable's "<name>_Data" folder
// exists: the line that names the file it lacks; "" otherwise.
CoreString DescribeUnusableDataFolder(const char* executablePath);
// False, after logging an error that names it, when the data folder lacks the
// first scene's level file ("level0").
bool CheckFirstSceneFile(const char* dataFolder);
// ComputeDataFolderPath of this process's executable, computed once and kept
// until final clean-up.
CoreString GetDataFolderPath();
// Test seam: GetDataFolderPath answers this folder instead of searching
// beside the executable (a probe that runs the start-up outside a game's
// folder). Set before the first GetDataFolderPath; the caller keeps the text
// alive. Null: the search.
void SetDataFolderPathOverride(const char* folder);
// The scripting runtime to load. With a "Mono" folder of the data folder
// that holds the architecture folder "x86_64": monoFolder is dataFolder/"Mono"
// and libraryPath its "x86_64"/"libmonoboehm-2.0.so.1". Otherwise the
// system's runtime: monoFolder is "" and libraryPath the bare library name,
// which the dynamic loader looks up.
void GetMonoDllPath(CoreString& libraryPath, CoreString& monoFolder);

// Main thread, batch-delete thread, object model (registry, numbering,
// message handler), asynchronous read service, the manager table's classes,
// a start-up table pass for late registrations. Always true.
bool InitializeEngine();
// The two built-in resource files with the object store: the name
// "library/orvex default resources" read from dataFolder/"Library/orvex
// default resources", and "resources/orvex_builtin_extra" from
// "Resources/orvex_builtin_extra" of the file system's current folder (the
// data folder). Fixed names only: nothing a file says leads elsewhere.
void LoadDefaultResources(const char* dataFolder);
// The start without graphics: current directory, object store, built-in
// resources, InitializeEngine, the data archive, the check for
// "globalgamemanagers" and the settings managers. False with the failure
// printed ("No GlobalGameManagers file was found at %s, quitting player!\n",
// "PlayerInitEngineNoGraphics settings: %s\n").
bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* dataFolderForResources);
// The start with graphics: InitializeEngineGraphics, then the remaining
// global managers. False with the failure printed.
bool PlayerInitEngineGraphics();
// Once: the graphics device, the job system (shut down by PlayerCleanup
// after the scripting runtime) and GlobalCallbacks::graphicsInitialized; a
// second call returns true at once.
bool InitializeEngineGraphics();
bool IsEngineGraphicsInitialized();

// The preferences (else the player settings' defaults) applied through the
// screen manager; native resolution when fullscreen, the width and height
// preferences are not both stored and the defaults ask for it. False when the
// screen manager refused.
bool ApplyStartupResolution();

// The first scene of the build settings; null when it was loaded at once or
// nothing was loaded.
AsyncOperation* LoadFirstScene(bool async);

// Without player settings true at once. Sets both quit flags
// (SetApplicationQuitFlags, Runtime/PlayerLoop/PlayerLoopFlags.h) and sends
// "OnApplicationQuit" to every active game object; refused (false) when a
// script cleared the flags and the quit is not forced. Otherwise releases the
// cursor, StopLoadingAndReleaseScenes and returns true.
bool PlayerQuitCheck(bool force);
// The player's reset at the end of a single scene load (the store's
// LoadingHooks::resetPlayerAfterLoad, filled from PlayerInitEngineNoGraphics
// to CleanupEngine): the free temporary render textures released, the
// device's cached state forgotten, the messages logged once forgotten, a
// full collection of the scripting runtime, every renderer prepared, the
// physics manager's after-load call (mode 0), the delayed calls of mode
// 0x10 and the current quality level applied again.
void PlayerAfterLevelLoad();
// The loading thread stopped (what it still finishes is integrated, what it
// never took is dropped), then every scene of the scene manager released.
void StopLoadingAndReleaseScenes();
// The quit sequence: pause, PlayerQuitCheck (refused: running again, false),
// GlobalCallbacks::playerQuitting, the preload manager stopped and
// destroyed, CleanupEngine, scripting and input
// shut-down, the object store and the asynchronous read service destroyed.
// Succeeds at most once; later calls return false.
bool PlayerCleanup(bool force);
bool IsPlayerCleanupDone();
// GlobalCallbacks::beforeEngineCleanup first (the objects are all still
// there), then objects, managers, the object model, the graphics device,
// the batch-delete thread.
void CleanupEngine();
// Every game object without a parent (their children and components go with
// them), GlobalCallbacks::engineCleanupLate, then every remaining object, the
// managers last.
void CleanupAllObjects();
