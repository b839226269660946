#pragma once

// The scripting runtime's set-up once its library is bound (MonoLoader.h),
// and its shut-down.
//
// InitializeMonoRootDomain: SetMonoPaths, the runtime configuration, the
// abort handler (SIGABRT prints "Received abort signal from the operating
// system"), signal chaining (faults outside managed code still reach the
// engine's crash entry, installed before this; an ignored or default action
// before the runtime stays ignored or default), the default optimisations,
// the command line as the runtime's main arguments, the root domain "Orvex
// Root Domain" (false when it cannot be made), the main thread, the
// embedding host name "Orvex", the unhandled-exception hook (which logs the
// exception; one escaping a thread that a script started may still end the
// process), and last RegisterAllInternalCalls (InternalCallRegistration.h).
//
// SetMonoPaths prints "Mono path[%d] = '%s'" for each assembly folder and
// "Mono config path = '%s'", gives the runtime its folders (the first
// assembly folder and the configuration folder) unless the configuration is
// the installed runtime's own (kSystemMonoConfigFolder: the runtime then
// keeps its installed class library and configuration), joins every folder
// with ':' as the assembly search path and keeps the folders made absolute
// (GetMonoAssemblyFolders). IsPlatformAssembly compares an assembly's folder
// with that list and prints "Platform assembly: %s (this message is
// harmless)" or "Non platform assembly: %s (this message is harmless)".
//
// The root domain asks for runtime version "v4.0.30319", the one the system
// runtime ships: any other makes the runtime print a warning on the standard
// error, which the player's error dialog uses. The collector needs
// preemptive thread suspension (MONO_THREADS_SUSPEND, set unless the
// environment already chose).
//
// ShutdownMono clears the log's script stack-trace callback, marks the
// runtime's threads and the runtime shutting down, cleans the thread pool up,
// suspends the other threads, ends the JIT and frees the folder list.
//
// Threading: main thread, once per process.
//
// Without preemptive suspension (the default hybrid mode) the Boehm build
// aborts while it builds an exception's stack trace.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

bool InitializeMonoRootDomain(const dynamic_array<CoreString>& assemblyFolders, const CoreString& configFolder,
                              int argc, const char** argv);
void SetMonoPaths(const dynamic_array<CoreString>& assemblyFolders, const CoreString& configFolder);
// The assembly folders made absolute; empty before SetMonoPaths.
const dynamic_array<CoreString>& GetMonoAssemblyFolders();
// Non-zero for an assembly in one of the assembly folders.
int IsPlatformAssembly(const char* assemblyPath);
void ShutdownMono();
