// The audio module's registration: its initialisation and clean-up come from
// the audio library (Runtime/Audio/AudioWiring.h); its internal-call entry
// fills the audio manager's script hooks (the managed configuration-changed
// dispatcher of AudioSettings) and registers no call of its own yet.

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

void RegisterAudioInternalCalls()
{
    // Not the wiring list's: the managed calls live in the bindings, above
    // the player that holds the list.
    SetAudioScriptHooks(&kAudioScriptHooks);
}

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
