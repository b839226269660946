#pragma once

// The audio module as the platform layer, script behaviours and the player's
// pause see it: whether the machine has audio output, the script filters that
// run a behaviour's OnAudioFilterRead, and the pause of every sound. The audio module installs it in its slot
// (ModuleSlots.h); without it the player has no sound and no filter is made.
//
// Threading: main thread.

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class Object;

class AudioModuleInterface
{
public:
    virtual ~AudioModuleInterface() {}
    // The audio system's output drivers; 0 also when it has no audio manager.
    virtual int GetAudioOutputDriverCount() = 0;

    // The script filter of a behaviour (an opaque handle; null when the
    // module makes none), switched on and off with the behaviour, released
    // when it goes, and its DSP object for the mixer.
    virtual void* CreateScriptFilter(Object& behaviour)
    {
        (void)behaviour;
        return nullptr;
    }
    virtual void SetScriptFilterEnabled(void* filter, bool enabled)
    {
        (void)filter;
        (void)enabled;
    }
    virtual void ReleaseScriptFilter(void* filter) { (void)filter; }
    virtual void* GetScriptFilterDSP(void* filter)
    {
        (void)filter;
        return nullptr;
    }

    // Pauses (true) or resumes (false) every playing sound with the player.
    virtual void SetPause(bool paused) { (void)paused; }
};
