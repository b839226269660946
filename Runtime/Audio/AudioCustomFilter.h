#pragma once

// The script filter of a behaviour that implements OnAudioFilterRead: a kit
// unit whose read callback hands each block of samples to the script and
// writes back what the script left in the array. The scripting runtime makes
// the record (through the audio module) when the behaviour is set up, sets
// the unit's bypass to "disabled" while the behaviour is off, and destroys
// the record with the behaviour. A source or a listener puts the unit into
// its chain; one of the two at a time.
//
// A rebuild of the kit system takes the units with it: before the tear-down
// every record that has a unit keeps the unit's bypass, and the unit made
// again (in the rebuild, or at a later play of its source) starts with it.
//
// Threading: main thread, except ReadCallback (the kit's mixer thread). The
// managed call goes through AudioScriptHooks (the provider attaches the
// thread to the stored domain for the call), serialised with the other
// script filters by one lock. Releasing the unit waits for the mixer to
// leave it (the kit's release), so the record stays valid for a running
// callback. Ownership: the record owns its unit; the behaviour is borrowed.

#include <atomic>
#include <cstdint>

#include "Kits/FMOD/FMODApi.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/List.h"

class AudioListener;
class Behaviour;
class Object;

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(Behaviour& behaviour);
    ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Makes the unit when it has none (bypassed, or with the bypass kept
    // across a tear-down); stores the current domain.
    void Init();
    void Release();
    // Made when missing.
    FMOD::DSP* GetDSP();
    FMOD::DSP* GetDSPIfAny() const { return m_DSP; }
    Behaviour& GetBehaviour() const { return m_Behaviour; }

    // The bypass follows the behaviour's enabled state; the mixer reads the
    // mirror.
    void SetBypass(bool bypass);
    bool IsInCallback() const { return m_InCallback.load(std::memory_order_acquire); }

    // The user of the unit (a source, later, or a listener); null when none.
    void* GetSourceUser() const { return m_SourceUser; }
    void SetSourceUser(void* source) { m_SourceUser = source; }
    AudioListener* GetListenerUser() const { return m_ListenerUser; }
    void SetListenerUser(AudioListener* listener) { m_ListenerUser = listener; }
    bool m_SavedBypassState = false;

    // Every record with a unit keeps its bypass before the kit system goes;
    // after the rebuild every record with a unit gets it back.
    static void SaveBypassStates();
    static void RestoreBypassStates();

    static FMOD::Result ReadCallback(FMOD::DSPState* state, float* in, float* out, uint32_t length, int32_t inChannels,
                                     int32_t outChannels);

private:
    Behaviour& m_Behaviour;
    FMOD::DSP* m_DSP = nullptr;
    void* m_Domain = nullptr;
    bool (*m_Invoke)(Object* behaviour, void* domain, float* data, uint32_t count, int32_t channels) = nullptr;
    std::atomic<bool> m_Enabled{false};
    std::atomic<bool> m_InCallback{false};
    void* m_SourceUser = nullptr;
    AudioListener* m_ListenerUser = nullptr;
    // m_SavedBypassState waits for the unit to come back.
    bool m_BypassSaved = false;
    ListNode<AudioCustomFilter> m_Node;
};

// The script filter record a unit's user data names (null for other units).
AudioCustomFilter* GetCustomFilterOfDSP(FMOD::DSP* dsp);
