#pragma once

// The managed side of the audio manager, filled by the audio bindings while
// the scripting runtime is loaded (null entries: no runtime, nothing is
// called).
//
// Threading: main thread; set by the bindings (or a test fixture).

#include "Runtime/Core/Utilities/HookMembers.h"

struct AudioScriptHooks
{
    // AudioSettings' configuration-changed invoker (deviceWasChanged).
    void (*invokeOnAudioConfigurationChanged)(bool deviceWasChanged) = nullptr;
};

// Null removes the hooks.
void SetAudioScriptHooks(const AudioScriptHooks* hooks);
const AudioScriptHooks& GetAudioScriptHooks();
ORVEX_HOOK_PROVIDERS(AudioScriptHooks, "the audio bindings (orvex_bindings)")
ORVEX_HOOK_MEMBERS(AudioScriptHooks, invokeOnAudioConfigurationChanged)
