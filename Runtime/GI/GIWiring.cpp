/*
 * Brings the realtime GI module up and down around two file-level pointers, the manager and the
 * kit's allocator. Loading installs the allocator and report handler before it builds the manager,
 * then publishes the manager to the module slot, the reflection probes, the player loop and the
 * callback lists. Unloading withdraws the manager from the slot and the probes before destroying
 * it, and frees the allocator last.
 */
#include "Runtime/GI/GIWiring.h"

#include "Kits/Enlighten/include/GeoBase.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GI/Enlighten/GIOutputFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
EnlightenRuntimeManager* s_Manager = nullptr;
Geo::AnsiAllocator* s_KitAllocator = nullptr;

// The kit's reports reach the log as errors.
void ReportKitMessage(int, const char* text)
{
    LogMessage(text, 0, "", 0, 1, 0, 0);
}

// A realtime reflection probe that refreshes once waits for the GI output.
bool IsRealtimeGIReady()
{
    // With no manager there is no output to wait for, so probes may go ahead.
    return s_Manager == nullptr || s_Manager->IsOutputReady();
}
} // namespace

void InstallGIWiring()
{
    LoadGIModule();
    if (IsGfxDevice())
        SelectGIOutputFormat();
}

void LoadGIModule()
{
    if (s_Manager != nullptr)
        return;
    // Must be in place before the manager exists, so that kit memory comes from one allocator
    // throughout.
    s_KitAllocator = ORVEX_NEW_ALIGNED(Geo::AnsiAllocator, kMemGI, 16);
    if (s_KitAllocator != nullptr)
        Geo::SetMemoryAllocator(s_KitAllocator);
    Geo::SetReportHandler(&ReportKitMessage);
    s_Manager = ORVEX_NEW_ALIGNED(EnlightenRuntimeManager, kMemGI, 16);
    // A system's materials come from the meta pass on the graphics device.
    s_Manager->SetMaterialImageRenderer(&RenderGIMaterialImage);
    SetGIModuleInterface(s_Manager);
    // The hooks are read, changed and written back as a whole, which keeps the other hooks in the
    // structure.
    ReflectionProbeUpdateHooks hooks = GetReflectionProbeUpdateHooks();
    hooks.isRealtimeGIReady = &IsRealtimeGIReady;
    SetReflectionProbeUpdateHooks(&hooks);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // The unload does not leave this list, so the check stops a later load from registering it
    // twice.
    if (!callbacks.beforeEngineCleanup.IsRegistered(&UnloadGIModule))
        callbacks.beforeEngineCleanup.Register(&UnloadGIModule);
    GetPlayerLoopHookTable()[PlayerLoopSlot::GIUpdate] = &GIUpdate;
    if (!callbacks.graphicsCapsInitialized.IsRegistered(&SelectGIOutputFormat))
        callbacks.graphicsCapsInitialized.Register(&SelectGIOutputFormat);
}

void UnloadGIModule()
{
    if (s_Manager == nullptr && s_KitAllocator == nullptr)
        return;
    SetGIModuleInterface(nullptr);
    ReflectionProbeUpdateHooks hooks = GetReflectionProbeUpdateHooks();
    hooks.isRealtimeGIReady = nullptr;
    SetReflectionProbeUpdateHooks(&hooks);
    ORVEX_DELETE(s_Manager, kMemGI);
    s_Manager = nullptr;
    Geo::SetReportHandler(nullptr);
    // The manager is gone by now; the kit lets go of the allocator before it is deleted.
    if (s_KitAllocator != nullptr)
    {
        Geo::SetMemoryAllocator(nullptr);
        ORVEX_DELETE(s_KitAllocator, kMemGI);
        s_KitAllocator = nullptr;
    }
    GetGlobalCallbacks().graphicsCapsInitialized.Unregister(&SelectGIOutputFormat);
}

void GIUpdate()
{
    // The player loop table keeps this hook after an unload, and the null check turns those frames
    // into no-ops.
    if (s_Manager != nullptr)
        s_Manager->Update();
}

EnlightenRuntimeManager* GetEnlightenRuntimeManager()
{
    return s_Manager;
}

bool HasEnlightenRuntimeManager()
{
    return s_Manager != nullptr;
}
