#pragma once

// The game's native plug-ins: a name (from game data or a script's platform
// invoke) is resolved to a shared library in the data folder's "Mono" folder,
// else in its "Plugins" folder, each module is recorded once with its
// optional entry points, and graphics-device and render events are passed on
// to every recorded module.
//
// Resolution is refused for names that are empty or hold '/', '\' or "..";
// in a folder the candidates are name, name + ".so" and "lib" + name + ".so",
// and only a regular file (not a link) with an ELF header counts. When
// "Plugins" holds a folder named after this machine's architecture
// ("x86_64"), only that folder is searched, never "Plugins" itself. Every
// name resolves once (the result, found or not, is kept for the process). A
// library is opened (by full path, see NativePluginLoader.h) only when its
// header is a 64-bit shared object of this machine; any other architecture is
// reported as a mismatch and nothing is loaded.
//
// Threading: any thread may resolve; the plug-in lock (re-entrant) guards the
// name cache and the record list, and is held while the records' device and
// render entry points run, so a plug-in may resolve another from inside one.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Plugins/NativePluginLoader.h"
#include "Runtime/Core/Utilities/CoreString.h"

// "OrvexSetGraphicsDevice"(device, renderer, event type).
typedef void (*OrvexSetGraphicsDeviceFunction)(void* device, int32_t renderer, int32_t eventType);
// "OrvexRenderEvent"(event identifier).
typedef void (*OrvexRenderEventFunction)(int32_t eventId);
// "OrvexGetAudioEffectDefinitions"(&definitions) -> count.
typedef int32_t (*OrvexGetAudioEffectDefinitionsFunction)(void** definitions);
typedef void (*OrvexPluginUnloadFunction)();

struct NativePluginExports
{
    OrvexSetGraphicsDeviceFunction setGraphicsDevice;
    OrvexRenderEventFunction renderEvent;
    OrvexGetAudioEffectDefinitionsFunction getAudioEffectDefinitions;
    OrvexPluginLoadFunction load;
    OrvexPluginUnloadFunction unload; // kept, never called
};

struct NativePluginRecord
{
    void* module;
    NativePluginExports exports;
};

enum PluginArchitecture
{
    kPluginArchitectureUnknown = 0,
    kPluginArchitectureX86 = 1,
    kPluginArchitectureX64 = 2,
    kPluginArchitectureARM = 3,
};

// What the first bytes of a library file say: whether they are an ELF
// header, its machine value, and whether this machine can load the file (a
// 64-bit little-endian shared object of this machine).
struct LibraryHeader
{
    bool elf = false;
    bool sharedObjectOfThisMachine = false;
    uint16_t machine = 0;
};
// False (and an empty header) when the bytes are no ELF header.
bool ParseLibraryHeader(const void* bytes, size_t size, LibraryHeader& header);

// "Unknown", "x86", "x64", "ARM"; "Unidentified" for other values.
const char* GetPluginArchitectureName(int32_t architecture);

// The library for `name` in <data folder>/Mono, else in <data folder>/Plugins
// (its architecture folder when there is one). False when nothing fits or the
// name is refused.
bool ResolveNativePluginPath(const char* name, CoreString& path);
// The library for `name` in one of the two folders, or `name` unchanged.
CoreString FindMonoFolderLibraryPath(const char* name);
CoreString FindPluginLibraryPath(const char* name);

// The architecture an ELF header names; Unknown for files that cannot be
// read or are not ELF. An unrecognised machine value is logged.
PluginArchitecture GetLibraryMachineType(const char* path);
// False when the library is a 64-bit shared object of this machine; otherwise
// logs the architecture mismatch and returns true.
bool ReportPluginArchitectureMismatch(const char* path);
// Null (after logging why) when the library is foreign or fails to open.
void* LoadNativePluginLibrary(const char* path);

// Resolves `name` and, when it resolves to a library, loads and registers it.
// Returns the resolved path (owned by the name cache, valid until
// UnloadAllNativePlugins); the `name` pointer itself when the library failed
// to load; the cached copy of the name when nothing was found. `module` (may
// be null) receives the loaded module or null.
const char* FindNativePlugin(const char* name, void** module);
// Resolves the exports by name and records the module.
void RegisterNativePlugin(void* module);
// Appends a record unless the module has one: runs the load entry (with the
// interface registry and the event queue) and, when a device exists, sends it
// the device's initialise event.
void AddNativePluginRecord(void* module, const NativePluginExports& exports);

// Records the renderer at an initialise event (type 0), raises the device-event
// callback list, then calls every record's "OrvexSetGraphicsDevice".
void SendGraphicsDeviceEventToPlugins(void* device, int32_t renderer, int32_t eventType);
// With a device: every record's "OrvexRenderEvent", each between the real
// device's plug-in event notifications. Nothing without a device.
void SendRenderEventToPlugins(int32_t eventId);
// Entries of the device layer's plug-in render-event hooks.
int32_t GetNativePluginRenderEventCount();
OrvexRenderEventFunction GetNativePluginRenderEvent(int32_t index);

uint32_t GetNativePluginCount();
// 0 for an index past the list or a record without the entry point.
int32_t GetNativePluginAudioEffectDefinitions(uint32_t index, void** definitions);

// Unloads every module and forgets the resolved names (shut-down and tests).
void UnloadAllNativePlugins();
