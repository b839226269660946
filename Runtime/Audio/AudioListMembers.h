#pragma once

// The objects the audio manager drives, as the manager sees them: playing and
// scheduled sources, listeners, reverb zones and mixers. Each member carries
// the intrusive node of every manager list it can be on (the core's
// ListNode, with the List heads in the manager); the components that come
// with the later audio texts derive from these and implement the calls.
//
// Linking a linked node first unlinks it, linking appends at the end, and
// walks go from the first member to the last. Walks fetch the next node
// before calling the member, so a member may unlink itself from inside its
// call.
//
// Threading: main thread. Ownership: the member owns its nodes; a member
// unlinks itself before it goes.

#include <cstdint>

#include "Runtime/Core/Utilities/List.h"

class AudioSourceMember
{
public:
    AudioSourceMember() : m_PlayingNode(this), m_ScheduledNode(this) {}
    virtual ~AudioSourceMember() {}

    // The per-frame and fixed-step updates.
    virtual void AudioUpdate() {}
    virtual void AudioFixedUpdate() {}
    // Re-applies the manager's pause to every channel.
    virtual void ApplyPauseState() {}
    // A scheduled start: startClock is the DSP clock to start at (0 when the
    // start value was 0 and no delay applies); then the 3D attributes of every
    // channel are refreshed.
    virtual void StartScheduled(uint64_t startClock, bool delayed)
    {
        (void)startClock;
        (void)delayed;
    }
    // The kit objects go before a tear-down of the kit system and come back
    // after its rebuild.
    virtual void ReleaseKitObjects() {}
    virtual void RebuildKitObjects() {}
    // The virtualize-effects setting changed.
    virtual void UpdateDSPActiveState(bool force) { (void)force; }

    double GetScheduledStart() const { return m_ScheduledStart; }
    void SetScheduledStart(double start) { m_ScheduledStart = start; }

    ListNode<AudioSourceMember> m_PlayingNode;
    ListNode<AudioSourceMember> m_ScheduledNode;

private:
    double m_ScheduledStart = 0.0;
};

class AudioListenerMember
{
public:
    AudioListenerMember() : m_Node(this) {}
    virtual ~AudioListenerMember() {}

    virtual void UpdateHook() {}
    virtual void FixedUpdateHook() {}
    // The filter DSPs on the listener's game object go before a tear-down
    // and are attached again after the rebuild.
    virtual void ReleaseFilterDSPs() {}
    virtual void ApplyFilters() {}

    ListNode<AudioListenerMember> m_Node;
};

class AudioReverbZoneMember
{
public:
    AudioReverbZoneMember() : m_Node(this) {}
    virtual ~AudioReverbZoneMember() {}

    virtual void Update() {}
    virtual void Init() {}
    virtual void ReleaseReverb() {}

    ListNode<AudioReverbZoneMember> m_Node;
};

class AudioMixerMember
{
public:
    AudioMixerMember() : m_Node(this) {}
    virtual ~AudioMixerMember() {}

    virtual void Update(float deltaTime) { (void)deltaTime; }
    virtual bool UsesUnscaledTime() const { return false; }
    // Releases the mixer's runtime instance, when it has one.
    virtual void ReleaseRuntime() {}

    ListNode<AudioMixerMember> m_Node;
};
