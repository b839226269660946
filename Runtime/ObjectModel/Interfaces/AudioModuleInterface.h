#pragma once

// The audio module as the rest of the engine sees it: the listener and the
// application pause, the audio work of the frame, the legacy movie textures'
// operations, the clips made from downloads, the script filters that run a
// behaviour's OnAudioFilterRead, the settings, the output and recording
// devices, and whether the machine has audio at all. The audio module
// installs it in its slot (ModuleSlots.h); without it the player has no
// sound and no filter is made. Operations past the first keep neutral
// answers here, so a stand-in overrides only what it needs.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class Object;
class Texture;

class AudioModuleInterface
{
public:
    virtual ~AudioModuleInterface() {}

    // The listener pause (as the listener's pause property).
    virtual void SetPause(bool paused) { (void)paused; }
    // The application pause: the player's pause handling calls it on every
    // change of the paused state.
    virtual void SetApplicationPause(bool paused) { (void)paused; }
    virtual void FixedUpdate() {}
    virtual void Update() {}

    // The legacy movie textures: each applies one operation to all of them
    // (the second is their end-of-frame update).
    virtual void PauseMovies() {}
    virtual void UpdateMovies() {}
    virtual void StopMovies() {}
    virtual void ResumeMovies() {}
    virtual void ReleaseMovies() {}
    // A movie texture for a downloaded movie (null when none is made).
    virtual Texture* CreateMovieTexture(void* stream)
    {
        (void)stream;
        return nullptr;
    }
    // A clip for a downloaded sound (null when none is made), and whether a
    // URL's type can stream.
    virtual Object* CreateAudioClipFromStream(void* stream, const char* url, bool threeD, bool stream2D, int32_t type)
    {
        (void)stream;
        (void)url;
        (void)threeD;
        (void)stream2D;
        (void)type;
        return nullptr;
    }
    virtual bool IsAudioTypeStreamable(const char* url)
    {
        (void)url;
        return false;
    }

    // The script filter of a behaviour (an opaque record; null when the
    // module makes none): its DSP object (made when missing), the record
    // made, deleted, its DSP only when it has one, and the DSP's bypass.
    virtual void* GetCustomFilterDSP(void* filter)
    {
        (void)filter;
        return nullptr;
    }
    virtual void* CreateCustomFilter(Object& behaviour)
    {
        (void)behaviour;
        return nullptr;
    }
    virtual void DestroyCustomFilter(void* filter) { (void)filter; }
    virtual void* GetCustomFilterDSPIfAny(void* filter)
    {
        (void)filter;
        return nullptr;
    }
    virtual void SetCustomFilterBypass(void* dsp, bool bypass)
    {
        (void)dsp;
        (void)bypass;
    }

    // Re-applies the audio settings.
    virtual void ApplySettings() {}
    // A driver identifier (16 bytes) or null for the default; false when it
    // cannot be selected.
    virtual bool SetOutputDevice(const void* identifier)
    {
        (void)identifier;
        return false;
    }
    // Null clears it.
    virtual void SetPreferredRecordDevice(const void* identifier) { (void)identifier; }
    // The audio system's output drivers; 0 also when it has no audio system.
    virtual int32_t GetOutputDriverCount() = 0;
    // True when audio is off or there is no audio manager.
    virtual bool IsAudioDisabled() { return true; }
};
