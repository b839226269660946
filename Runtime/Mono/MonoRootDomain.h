#pragma once

// The scripting runtime's set-up once its library is bound (MonoLoader.h).
//
// InitializeMonoRootDomain logs each assembly folder ("Mono path[%d] = '%s'")
// and the configuration folder ("Mono config path = '%s'"), sets the
// runtime's folders (the first assembly folder and the configuration folder)
// and its assembly search path (every folder, ':'-separated), parses the
// runtime configuration, turns signal chaining on (faults outside managed
// code still reach the engine's crash entry, installed before this), sets the
// default optimisations, passes the command line on, and creates the root
// domain "Orvex Root Domain"; false when that fails. Then it registers the
// main thread with the runtime, sets the embedding host name "Orvex" and the
// unhandled-exception policy 0.
//
// The root domain asks for runtime version "v4.0.30319", the one the system
// runtime ships: any other makes the runtime print a warning on the standard
// error, which the player's error dialog uses. The collector needs
// preemptive thread suspension (MONO_THREADS_SUSPEND, set unless the
// environment already chose).
//
// Threading: main thread, once per process.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

bool InitializeMonoRootDomain(const dynamic_array<CoreString>& assemblyFolders, const CoreString& configFolder,
                              int argc, const char** argv);
