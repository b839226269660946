#pragma once

// The game's native plug-ins as the player loads them by name: a name from
// game data is resolved only to a shared library directly inside the data
// folder's "Plugins" folder, each module is loaded and recorded once, and
// graphics device events are passed to every recorded module that exports
// "OrvexSetGraphicsDevice".
//
// Threading: main thread; resolution and the module list are guarded by the
// plug-in lock.
//
// A name resolves only to a regular file (not a link) directly in <data
// folder>/Plugins/ (name, name + ".so" or "lib" + name + ".so") whose ELF
// header is a 64-bit shared object for this machine; names with '/', '\' or
// ".." are refused with an error and not loaded. A module reached under two
// names is recorded once.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

// "OrvexSetGraphicsDevice"(device, renderer, event type).
typedef void (*OrvexSetGraphicsDeviceFunction)(void* device, int32_t renderer, int32_t eventType);

// The library file that `name` stands for: <data folder>/Plugins/ + name,
// name + ".so" or "lib" + name + ".so", the first that is a regular file (not
// a link) holding a shared library for this machine. Names that are empty or
// hold '/', '\' or ".." are refused. False when nothing fits.
bool ResolveNativePluginPath(const char* name, CoreString& path);

// Resolves `name` (remembered per name) and loads that module once: it gets
// the interface registry and the event queue, then joins the module list.
// Returns the resolved path; when the name cannot be resolved or loaded it
// logs an error and returns the name. `module` (may be null) receives the
// module handle or null.
CoreString FindNativePlugin(const char* name, void** module);

// Records the renderer at an initialise event (type 0), raises the device-event
// callback list, then calls every loaded module's "OrvexSetGraphicsDevice".
void SendGraphicsDeviceEventToPlugins(void* device, int32_t renderer, int32_t eventType);

uint32_t GetLoadedNativePluginCount();
// Unloads every module and forgets the resolved names (shut-down and tests).
void UnloadAllNativePlugins();
