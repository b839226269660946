#pragma once

// The module registry. The engine is a core and 32 optional modules, each with
// one registration: up to three entry points (its internal-call registration,
// its initialisation, its clean-up) that RegisterModules adds to the three
// lists of ModuleCallbacks, in the fixed module order below. A module
// library declares its registration with a file-scope ModuleRegistration
// object (static registration, so the module needs no reference from the
// core); a module this build lacks, and every entry point a module omits,
// adds the empty function, so each list always holds one entry per module.
// A module's classes register through their own class declarations.
//
// InitializeModules does the registration once per process: the modules,
// then every pending entry of the start-up table (InitCleanupTable.h), then
// the post-registration list with the record. Whoever calls first does the
// work (the class registration, the engine start-up, the scripting bindings,
// the engine clean-up); later calls do nothing. The start-up runs the
// initialise list, the scripting bindings the internal-call list, the engine
// clean-up the clean-up list, each in registration order.
//
// Threading: main thread, during start-up and shut-down.

#include <cstdint>

#include "Runtime/Core/Utilities/CallbackArray.h"

// Module order of RegisterModules.
enum ModuleIndex : int32_t
{
    kModuleClusterRenderer = 0,
    kModuleClusterInput,
    kModuleUI,
    kModuleTransportLayer,
    kModuleNScreenBridge,
    kModuleWebRequests,
    kModuleWebRequestAudio,
    kModuleAnimation,
    kModuleParticleSystem,
    kModuleLegacyParticles,
    kModuleTerrain,
    kModuleNavigation,
    kModuleTerrainPhysics,
    kModulePhysics,
    kModulePhysics2D,
    kModuleConnectSettings,
    kModuleAds,
    kModuleCloudWebServices,
    kModuleAnalytics,
    kModuleCrashReporting,
    kModulePerformanceReporting,
    kModuleAudio,
    kModuleTextRendering,
    kModuleCulling,
    kModuleVR,
    kModuleIMGUI,
    kModuleJsonSerialization,
    kModuleVideo,
    kModuleEmpty,
    kModuleVehicles,
    kModuleNativeInput,
    kModuleCloth,
    kModuleCount,
};

struct ModuleCallbacks
{
    CallbackArray<> initialize;
    CallbackArray<> registerInternalCalls;
    CallbackArray<> cleanup;
    // Run once by InitializeModules; no module of this player adds to it.
    CallbackArray<ModuleCallbacks&> postRegistration;
    bool initialized = false;
};

// A module's entry points; a null one is registered as the empty function.
struct ModuleEntryPoints
{
    void (*registerInternalCalls)() = nullptr;
    void (*initialize)() = nullptr;
    void (*cleanup)() = nullptr;
};

// A file-scope object of a module library: claims the module's place. A
// second claim of one place, or an index outside the table, is refused with
// an error.
class ModuleRegistration
{
public:
    ModuleRegistration(ModuleIndex index, const ModuleEntryPoints& entryPoints);
};

// The process's record, created empty on first use.
ModuleCallbacks& GetModuleCallbacks();
// Adds every module's three entries, in module order, to `callbacks`.
void RegisterModules(ModuleCallbacks& callbacks);
// Once per process; see above.
void InitializeModules();
