#include "Bindings/AudioBindings.h"

#include "Bindings/ModuleScriptingClasses.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Audio/AudioWiring.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"

namespace
{
void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    if (!IsMonoLoaded())
        return;
    const ScriptingMethod& method = GetAudioScriptingClasses().invokeOnAudioConfigurationChanged;
    if (!method)
        return;
    ManagedMethodCall call(method);
    call.AddBool(deviceWasChanged);
    call.Invoke(nullptr);
}

const AudioScriptHooks kAudioScriptHooks = {&InvokeOnAudioConfigurationChanged};

void CleanupAudio()
{
    SetAudioScriptHooks(nullptr);
    CleanupAudioModule();
}

ModuleEntryPoints AudioEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterAudioInternalCalls;
    entries.initialize = &InitializeAudioModule;
    entries.cleanup = &CleanupAudio;
    return entries;
}

const ModuleRegistration s_AudioModule(kModuleAudio, AudioEntryPoints());
} // namespace

void RegisterAudioInternalCalls()
{
    // Not the wiring list's: the managed calls live in the bindings, above
    // the player that holds the list.
    SetAudioScriptHooks(&kAudioScriptHooks);
}
