#pragma once

// The scripting runtime's one wiring entry ("mono" in the player's wiring
// list): it makes the core's safety checks raise their managed exceptions
// through the runtime (InstallScriptingExceptionRaisers,
// ScriptingExceptions.h, called only from here); uninstalling gives the core
// back its logging default. What the runtime fills while it loads (the
// object model's script hooks, ScriptingClasses.h) is a start-up step of its
// own: it needs the loaded runtime, which the wiring list does not wait for.
//
// Threading: main thread, outside any frame.

void InstallMonoWiring();
void UninstallMonoWiring();
