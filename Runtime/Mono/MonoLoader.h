#pragma once

// Loading the scripting runtime. The runtime is loaded, not linked: LoadMono
// opens the runtime library with dlopen (a path, or a bare name that the
// dynamic loader looks up as usual), binds every entry of MonoFunctionTable
// (MonoFunctions.def) by name with dlsym in table order, and hands the
// folders and the process's command line to InitializeMonoRootDomain
// (MonoRootDomain.h). Entries the library lacks, such as those the stock
// runtime never had, come from the runtime extension library
// (Kits/MonoExt, kMonoExtensionLibraryName): the copy beside the runtime
// library when there is one, else the one beside the executable, else the
// one the dynamic loader finds by name (the player's run path is its own
// folder, $ORIGIN). A player without a runtime therefore starts and fails
// with its own message.
//
// Messages go through the installed printer (the shell's start-up error
// text; by default the log, as errors):
//   "Unable to load mono library from \"<path>\" (error = <errno>)."
//   "mono: function <name> not found", one per missing entry, in table order;
//   "mono: initialization failed" when the root domain is not made.
// Every failure leaves the table null and no library loaded. The library
// loaded is logged.
//
// UnloadMono clears the table and closes the libraries; a runtime that
// started keeps its code mapped (its own threads still run it), so only the
// handles are dropped then. Calling it with nothing loaded only clears the
// table.
//
// Threading: main thread, before any other thread calls the runtime and
// after the last one has ended.
//
// Which runtime: the data folder's (GetMonoDllPath,
// Runtime/PlayerLoop/Player/PlayerStartup.h: "Mono"/"x86_64"/
// "libmonoboehm-2.0.so.1" when that architecture folder exists), opened by its
// full path, or else the system's libmonoboehm-2.0.so.1 by name (class
// library /usr/lib/mono/4.5, configuration /etc). The extension library is
// built into bin/ beside the player, so a copied player needs it beside it.
// Native plug-ins are opened by full path only (NativePlugins.h). The
// player's start-up installs the crash entry (SetupCrashReporter) before
// LoadMono.
//
// Where the pieces live (scripting): Runtime/Mono/MonoLoader.h,
// MonoRootDomain.h, MonoManager.h, MonoScriptCache.h, MonoBehaviour.h,
// Coroutine.h, ScriptingWrappers.h, Serialization/ScriptFieldTransfer.h;
// internal calls: Bindings/ObjectBindings.h, Bindings/BindingHelpers.h,
// SystemInfoBindings.cpp; transforms: Bindings/TransformBindings.cpp,
// RectTransformBindings.cpp; scenes, resources and operation objects:
// Bindings/SceneBindings.cpp, ResourcesBindings.cpp, AsyncOperationBindings.h;
// the modules' class caches: Bindings/ModuleScriptingClasses.h. The quit flags
// Application.Quit sets: Runtime/PlayerLoop/PlayerLoopFlags.h.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

// The system's runtime (Boehm collector build), its class library folder and
// its configuration folder (holding "mono/config").
constexpr const char* kSystemMonoLibraryName = "libmonoboehm-2.0.so.1";
constexpr const char* kSystemMonoAssemblyFolder = "/usr/lib/mono/4.5";
constexpr const char* kSystemMonoConfigFolder = "/etc";
// The engine's runtime extension library (Kits/MonoExt).
constexpr const char* kMonoExtensionLibraryName = "libOrvexMonoExt.so";
// The extension library's entry that receives the bound table.
constexpr const char* kMonoExtensionAttachName = "orvex_monoext_attach";

bool LoadMono(const dynamic_array<CoreString>& assemblyFolders, const CoreString& configFolder,
              const CoreString& libraryPath);
void UnloadMono();
// True from a successful LoadMono to the next UnloadMono.
bool IsMonoLoaded();

typedef void (*MonoLoaderPrinter)(const char* text);
// Null restores the default (the log, as errors).
void SetMonoLoaderPrinter(MonoLoaderPrinter printer);
