#pragma once

// Loads a native plug-in module and hands it the engine's entry objects:
// "OrvexPluginLoad" receives the plug-in interface registry and
// "OrvexSetEventQueue" the plug-in event queue (both optional in a module).
// Main thread.

struct PluginInterfaceRegistry;
struct PluginEventQueue;

typedef void (*OrvexPluginLoadFunction)(PluginInterfaceRegistry* registry);
typedef void (*OrvexSetEventQueueFunction)(PluginEventQueue* queue);

// The module handle, or null with an error when the module cannot be
// loaded. Modules stay loaded until UnloadNativePlugin.
void* LoadNativePlugin(const char* path);
void UnloadNativePlugin(void* module);
// An exported symbol of a loaded module, or null.
void* FindNativePluginSymbol(void* module, const char* name);
