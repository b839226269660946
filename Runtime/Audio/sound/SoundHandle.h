#pragma once

// Sound handles: weak, counted references on the sound layer's record of one
// kit sound (SoundHandle::Instance), which the sound manager creates, polls
// while it opens, and destroys only after it was handed to its disposal
// list. A handle becomes empty when its instance goes. Through a handle the
// engine reads the load state, lengths, channel count and frequency and
// copies sample data in and out (SoundHandleAPI), and starts channels.
//
// Threading: main thread (every public entry runs the main-thread check);
// the link counts are atomic, so handles may be copied and dropped on other
// threads while the main thread keeps one.
// Ownership: the manager's lists own the instances; an instance owns its kit
// sound (m_FSB when set, else m_Sound), its link's own reference, the
// resource copy and a reference on its clip's link.

#include <cstdint>

#include "Kits/FMOD/FMODApi.h"
#include "Runtime/Audio/sound/SoundLink.h"
#include "Runtime/Core/Plugins/StreamedResource.h"
#include "Runtime/Core/Utilities/List.h"

class SampleClip;
class SoundChannel;
class SoundChannelInstance;
class SoundManager;

namespace SoundHandleShared
{
enum LoadState : int32_t
{
    kUnloaded = 0,
    kLoading = 1,
    kLoadingSubSound = 2,
    kLoaded = 3,
    kFailed = 4,
};
} // namespace SoundHandleShared

// Sound instance flags.
enum SoundInstanceFlags : uint32_t
{
    // GetHandle may hand the instance to an equal request.
    kSoundShareable = 1u << 0,
    // A second simultaneous play needs its own instance (streamed clips).
    kSoundOneChannelPerSound = 1u << 1,
};

// The queries and data access of a sound, through SoundHandle::operator ->.
// An empty handle yields a neutral object: Unloaded, lengths 0, data refused.
class SoundHandleAPI
{
public:
    SoundHandleShared::LoadState GetLoadState() const;
    // 0 unless Loaded.
    uint32_t GetLengthPCM() const;
    float GetLengthMS() const;
    int32_t GetNumChannels() const;
    float GetFrequency() const;
    // Interleaved floats; a sample is one frame of all channels.
    bool GetData(float* out, uint32_t samples, uint32_t offsetSamples) const;
    bool SetData(const float* data, uint32_t samples, uint32_t offsetSamples);

protected:
    SoundHandleAPI() = default;
    ~SoundHandleAPI() = default;
    friend class SoundHandle;
    static SoundHandleAPI s_Empty;
    bool IsEmpty() const { return this == &s_Empty; }
};

class SoundHandle
{
public:
    class Instance;

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other) = default;
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    // The instance, or null when the handle is empty or its instance is gone.
    Instance* GetInstance() const { return static_cast<Instance*>(m_Link.GetTarget()); }
    bool IsValid() const { return GetInstance() != nullptr; }
    SoundLink* GetLink() const { return m_Link.Get(); }
    bool operator==(const SoundHandle& other) const { return m_Link.Get() == other.m_Link.Get(); }

    // The instance's queries (a neutral object when empty).
    SoundHandleAPI* operator->() const;

    // Empty when the handle is empty or the sound failed.
    SoundChannel CreateChannel(bool paused);
    void Release();
    // A stream of a clip ended: the clip may let go of its own handle.
    void NotifyStreamEnded();

private:
    SoundLinkReference m_Link;
};

class SoundHandle::Instance : public SoundHandleAPI
{
public:
    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // One poll of the kit's open state.
    void UpdateLoadState();
    // Disposes the instance when only its own link reference is left and it
    // has finished loading (Loaded or Failed).
    void ReleaseIfNotReferenced();
    // Stops every channel, detaches every handle, leaves the sibling ring
    // and hands the instance to the disposal list.
    void Dispose();
    SoundChannel CreateChannel(SoundHandle& self, bool paused);
    SampleClip* GetSampleClip() const;

    // Membership in the manager's loading, loaded or disposed list.
    ListNode<Instance> m_ManagerNode;
    SoundUserDataGeneric m_UserData;
    // What the creator stored as the kit sound's user data (null: none);
    // it stays the sound's own, and the sound then does not lead to this
    // record.
    void* m_CallerUserData = nullptr;
    // The kit sound's user data: the creator's, else this record.
    void* GetKitUserData() { return m_CallerUserData != nullptr ? m_CallerUserData : &m_UserData; }
    int32_t m_SubSoundIndex = -1;
    // Every channel instance made on this sound.
    List<SoundChannelInstance> m_Channels;
    // The kit sound as created while it is a bank whose subsound is being
    // selected or opened.
    FMOD::Sound* m_FSB = nullptr;
    // The playable kit sound.
    FMOD::Sound* m_Sound = nullptr;
    SoundHandleShared::LoadState m_LoadState = SoundHandleShared::kUnloaded;
    // Of a failed open (Failed): the kit's reason.
    FMOD::Result m_OpenResult = FMOD::kResultOK;
    uint32_t m_Mode = 0;
    // A reference on the owning clip's link.
    SoundLinkReference m_Clip;
    uint32_t m_Flags = 0;
    StreamedResource m_Resource;
    // Channels requested while the sound was loading.
    List<SoundChannelInstance> m_PendingChannels;
    // Instances made for simultaneous plays of one streamed clip.
    Instance* m_SiblingNext;
    Instance* m_SiblingPrevious;
    uint32_t m_FramesLoading = 0;
    bool m_Disposed = false;
    SoundLink* m_Link;

    // Joins `other`'s sibling ring.
    void JoinSiblingRing(Instance& other);

private:
    void LeaveSiblingRing();
    void StopChannel(SoundChannelInstance& channel);
    void DetachLink();
    friend class SoundManager;
};

template<>
const char* SoundUserDataGeneric::GetUserDataString<SoundHandle::Instance>();

// The kit sound of an opened instance: its subsound of the instance's index
// (then LoadingSubSound until that opens), else the sound itself (Loaded).
void SelectSubSound(SoundHandle::Instance& instance);

// Runs the destructor and frees the instance.
void DestroySoundInstance(SoundHandle::Instance* instance);
