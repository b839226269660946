#pragma once

// Every upward hook of the core in one place, and the test seams. Higher
// libraries fill the hooks from their install functions; until then each
// keeps the safe default named next to it, so the core runs alone.
//
// Installers: InstallGfxDeviceWiring (Runtime/GfxDevice/GfxDeviceWiring.h);
// the player settings manager fills the settings and the colour space, the
// scripting runtime the script stack traces.
//
// One upward hook keeps its record next to its reader, because the record is
// made of that layer's types: DiskHooks (Runtime/Core/Disk/DiskLayer.h, the
// virtual file system behind the core's File helpers), installed by orvex_files
// while statics are initialised. Default: none, the disk is read directly.
//
// Threading: installed on the main thread during start-up.

#include <cstdint>

#include "Runtime/Core/Utilities/HookMembers.h"

struct PlayerSettingsView;
typedef uint32_t ThreadId;

// --- The graphics device as the plug-in interfaces see it --------------------
// One resource transition handed to a D3D12 command-list submission.
struct D3D12ResourceState
{
    void* resource;
    int32_t expected;
    int32_t current;
};

// Default (no device layer): renderer 4 (null device), every device object
// null, next frame fence value 1, submissions execute nothing and return 0,
// video-memory control values are dropped.
struct GfxDevicePluginHooks
{
    int32_t (*getRenderer)();
    void* (*getD3D9Object)();
    void* (*getD3D9Device)();
    void* (*getD3D12Device)();
    void* (*getD3D12FrameFence)();
    uint64_t (*getD3D12NextFrameFenceValue)();
    uint64_t (*executeD3D12CommandList)(void* commandList, int32_t stateCount, D3D12ResourceState* states);
    void (*setD3D12VideoMemoryControlValues)(const uint64_t* values);
    void* (*getD3D12CommandQueue)();
};
// Null restores the default.
void SetGfxDevicePluginHooks(const GfxDevicePluginHooks* hooks);
const GfxDevicePluginHooks& GetGfxDevicePluginHooks();
ORVEX_HOOK_PROVIDERS(GfxDevicePluginHooks, "the device layer (orvex_gfxdevice)")
ORVEX_HOOK_MEMBERS(GfxDevicePluginHooks, getRenderer, getD3D9Object, getD3D9Device, getD3D12Device, getD3D12FrameFence,
                   getD3D12NextFrameFenceValue, executeD3D12CommandList, setD3D12VideoMemoryControlValues,
                   getD3D12CommandQueue)

// --- The player settings as the log pipeline and scripts read them ---------
// Default: null (console output stays on standard output, every stack-trace
// kind is 1, the application version is empty). The record is
// Runtime/Core/Log/PlayerSettingsHook.h.
PlayerSettingsView* GetPlayerSettingsView();
// The player settings manager installs its view at awake (null removes it).
void SetPlayerSettingsView(PlayerSettingsView* view);

// --- The active colour space ----------------------------------------------
// The "m_ActiveColorSpace" of the player settings. Default: no provider, the
// colour space reads -1 (no player settings). The player settings manager
// installs the provider.
typedef int (*ActiveColorSpaceProvider)();
void SetActiveColorSpaceProvider(ActiveColorSpaceProvider provider);

// --- Script stack traces of log messages ------------------------------------
// The provider used for stack-trace kind 1. It fills both stack-trace texts
// with blocks allocated under kMemLog (or leaves them null); the pipeline frees
// them after the write. It may replace the source file (the text must stay
// valid until the provider is called again on this thread) and line.
// Default: none, messages carry no script stack trace.
typedef void (*ScriptingStacktraceCallback)(const char* message, char** callbackStackTrace, char** logStackTrace,
                                            int32_t errorNumber, const char** file, int32_t* line, uint32_t mode,
                                            int32_t instanceId);
void SetScriptingStacktraceCallback(ScriptingStacktraceCallback provider);

// Names a frame that lies in code the scripting runtime compiled: fills info
// and returns true, or returns false for any other address. Called by the
// native stack text (Runtime/Core/Log/NativeStackText.h), never from a signal
// handler. Texts are cut to their buffers. Default: none, every frame is
// native.
struct ManagedFrameInfo
{
    char name[256];      // the method's name
    char fullName[1024]; // the method's full name
    char image[256];     // the image that holds it
    char file[512];      // source file, empty when unknown
    int32_t line;
};
typedef bool (*ManagedFrameInfoProvider)(uintptr_t address, ManagedFrameInfo* info);
void SetManagedFrameInfoProvider(ManagedFrameInfoProvider provider);

// === Test seams ==============================================================
// Each replaces a system service so that tests observe it without waiting or
// depending on the machine; null restores the system service.

// Receives the whole milliseconds of every ThreadSleep. Returns the hook that
// was installed before.
typedef void (*ThreadSleepHook)(uint32_t milliseconds);
ThreadSleepHook SetThreadSleepHook(ThreadSleepHook hook);

// Receives every thread priority change instead of the system call. Returns
// the hook installed before.
typedef void (*ThreadPriorityHook)(ThreadId thread, int platformPriority);
ThreadPriorityHook SetThreadPriorityHook(ThreadPriorityHook hook);

// Raised on overflow of FloatToHalf (default: nothing happens). Returns the
// signal installed before.
typedef void (*FloatOverflowSignal)();
FloatOverflowSignal SetFloatOverflowSignal(FloatOverflowSignal signal);

// Also: orvex::SetCrashClock (Runtime/Core/Log/CrashHandler.h), the clock of
// the crash report's time stamps; File's retry sleep and temporary-folder GUID
// source (Runtime/Core/Utilities/FileUtilities.h).
