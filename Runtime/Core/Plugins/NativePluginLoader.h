#pragma once

// Loads a native plug-in module and hands it the engine's entry objects:
// "OrvexPluginLoad" receives the plug-in interface registry and
// "OrvexSetEventQueue" the plug-in event queue (both optional in a module).
// Main thread.
//
// Modules open by full path (RTLD_NOW | RTLD_LOCAL), so the dynamic loader
// never searches for the plug-in itself; the libraries a plug-in depends on
// are found through its own run path, which a plug-in built to ship beside
// its dependencies sets to $ORIGIN.

struct PluginInterfaceRegistry;
struct PluginEventQueue;

typedef void (*OrvexPluginLoadFunction)(PluginInterfaceRegistry* registry);
typedef void (*OrvexSetEventQueueFunction)(PluginEventQueue* queue);

// Opens the module without calling into it: the handle, or null after
// logging "Failed to load '<path>' with error '<reason>'.".
void* OpenNativePluginModule(const char* path);
// Calls the module's "OrvexPluginLoad" with the interface registry, then its
// "OrvexSetEventQueue" with the event queue when one exists.
void StartNativePluginModule(void* module);
// OpenNativePluginModule then StartNativePluginModule. Modules stay loaded
// until UnloadNativePlugin.
void* LoadNativePlugin(const char* path);
void UnloadNativePlugin(void* module);
// An exported symbol of a loaded module, or null.
void* FindNativePluginSymbol(void* module, const char* name);
