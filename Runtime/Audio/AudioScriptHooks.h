#pragma once

// The managed side of the audio manager, filled by the audio bindings while
// the scripting runtime is loaded (null entries: no runtime, nothing is
// called).
//
// Threading: main thread; set by the bindings (or a test fixture).

#include <cstdint>

#include "Runtime/Core/Utilities/HookMembers.h"

class Object;

struct AudioScriptHooks
{
    // AudioSettings' configuration-changed invoker (deviceWasChanged).
    void (*invokeOnAudioConfigurationChanged)(bool deviceWasChanged) = nullptr;
    // A script clip's PCM reader (fills `count` floats) and its position
    // callback, called on the kit's threads: the provider attaches the
    // thread to `domain` for the call. False when the script threw.
    bool (*invokeClipPCMReader)(Object* clip, void* domain, float* data, uint32_t count) = nullptr;
    bool (*invokeClipSetPosition)(Object* clip, void* domain, int32_t position) = nullptr;
    // A script filter's OnAudioFilterRead on the kit's mixer thread: the
    // behaviour's script reads and writes `count` floats of `channels`
    // interleaved channels (the provider attaches the thread to `domain`).
    // False when the script threw or has no managed object.
    bool (*invokeFilterRead)(Object* behaviour, void* domain, float* data, uint32_t count, int32_t channels) = nullptr;
    // The current scripting domain (null without a runtime).
    void* (*getCurrentDomain)() = nullptr;
};

// Null removes the hooks.
void SetAudioScriptHooks(const AudioScriptHooks* hooks);
const AudioScriptHooks& GetAudioScriptHooks();
ORVEX_HOOK_PROVIDERS(AudioScriptHooks, "the audio bindings (orvex_bindings)")
ORVEX_HOOK_MEMBERS(AudioScriptHooks, invokeOnAudioConfigurationChanged, invokeClipPCMReader, invokeClipSetPosition,
                   invokeFilterRead, getCurrentDomain)
