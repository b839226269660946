#pragma once

// Sound channels: a SoundChannel is a weak handle on a SoundChannelInstance,
// the engine's record of one kit channel. The instance exists before its kit
// channel does (the sound still loading, the kit's streaming busy), so every
// setting goes into its parameter buffer first and reaches the kit channel
// when one is bound, or at once when one exists. The instance computes the
// channel's volume, frequency and pause state from the engine's own factors,
// receives the kit's channel callback (end, virtual) and tells its owner when
// the channel ends or is stopped. The engine never destroys a kit channel: it
// stops it, and the kit's end callback destroys the instance.
//
// Threading: main thread (every entry runs the main-thread check; the kit's
// channel callbacks come inside System::update on it).
// Ownership: the instance belongs to its kit channel's life (or, pending, to
// its sound instance); it holds a handle on its sound, which keeps that
// alive. The owner is borrowed and told when the channel goes.

#include <cstdint>

#include "Kits/FMOD/FMODApi.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Audio/sound/SoundLink.h"
#include "Runtime/Core/Utilities/List.h"

// What a channel tells the object that plays it (the audio source).
class SoundChannelOwner
{
public:
    // The channel ended or was stopped; `link` is the channel's link.
    virtual void OnChannelFinished(SoundLink* link) = 0;
    // The channel's DSP activity changed (false: ended or became virtual).
    virtual void OnDSPActivity(bool active) = 0;
    // A stream of the owner's clip played to its end.
    virtual void OnStreamEnded() {}

protected:
    ~SoundChannelOwner() = default;
};

// Channel instance flags.
enum SoundChannelFlags : uint32_t
{
    // The volume is m_Volume x m_OneShotVolume.
    kSoundChannelOneShot = 1u << 0,
};

class SoundChannelInstance
{
public:
    // The buffered channel parameters with their pending bits.
    struct ParameterBuffer
    {
        // Set A.
        enum : uint8_t
        {
            kPan = 1u << 0,
            kPositionPCM = 1u << 1,
            kPositionMS = 1u << 2,
            kPriority = 1u << 3,
            kReverbProperties = 1u << 4,
            kMute = 1u << 5,
            kLoop = 1u << 6,
            kSummary = 1u << 7,
        };
        // Set B.
        enum : uint8_t
        {
            kPosition = 1u << 0,
            kVelocity = 1u << 1,
            kConeOrientation = 1u << 2,
            kConeInsideAngle = 1u << 3,
            kConeOutsideAngle = 1u << 4,
            kConeOutsideVolume = 1u << 5,
            kDopplerLevel = 1u << 6,
            kMinDistance = 1u << 7,
        };
        // Set C.
        enum : uint8_t
        {
            kMaxDistance = 1u << 0,
            kPanLevel3D = 1u << 1,
            kSpread = 1u << 2,
            kCallback = 1u << 3,
            kChannelGroup = 1u << 4,
        };
        // Delay set: bit t high word, bit 4 + t low word of delay type t.
        static constexpr uint32_t DelayHighBit(int32_t type) { return 1u << type; }
        static constexpr uint32_t DelayLowBit(int32_t type) { return 1u << (4 + type); }

        FMOD::Vector position;
        FMOD::Vector velocity;
        FMOD::Vector coneOrientation;
        float coneInsideAngle;
        float coneOutsideAngle;
        float coneOutsideVolume;
        float dopplerLevel;
        float minDistance;
        float maxDistance;
        float panLevel3D;
        float spread;
        FMOD::ChannelCallback callback;
        FMOD::ChannelGroup* channelGroup;
        uint32_t delayHigh[4];
        uint32_t delayLow[4];
        float pan;
        uint32_t positionPCM;
        uint32_t positionMS;
        int32_t priority;
        FMOD::ReverbChannelProperties reverbProperties;
        bool mute;
        bool loop;
        uint8_t pendingA;
        uint8_t pendingB;
        uint8_t pendingC;
        uint32_t pendingDelay;

        // Sends the pending groups in their fixed order and clears them.
        void Apply(FMOD::Channel* channel);
    };

    SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    // Buffered setters: the value is stored; unbound, its pending bits and
    // the summary bit are set and 0 is answered; bound, its bits are cleared
    // and the kit call's result is answered.
    FMOD::Result set3DAttributes(const FMOD::Vector* position, const FMOD::Vector* velocity);
    FMOD::Result set3DConeOrientation(FMOD::Vector* orientation);
    FMOD::Result get3DConeOrientation(FMOD::Vector* orientation);
    FMOD::Result set3DDopplerLevel(float level);
    FMOD::Result set3DMinMaxDistance(float minDistance, float maxDistance);
    FMOD::Result set3DPanLevel(float level);
    FMOD::Result set3DSpread(float spread);
    FMOD::Result setChannelGroup(FMOD::ChannelGroup* group);
    FMOD::Result setDelay(FMOD::DelayType type, uint32_t high, uint32_t low);
    FMOD::Result getDelay(FMOD::DelayType type, uint32_t* high, uint32_t* low);
    FMOD::Result setMute(bool mute);
    FMOD::Result setPan(float pan);
    FMOD::Result setPriority(int32_t priority);
    FMOD::Result setReverbProperties(const FMOD::ReverbChannelProperties* properties);
    FMOD::Result getReverbProperties(FMOD::ReverbChannelProperties* properties);
    FMOD::Result SetLoop(bool loop);
    FMOD::Result SetPositionPCM(uint32_t samples);
    // Milliseconds; a later PCM position replaces a pending one of these.
    FMOD::Result SetPositionMS(uint32_t milliseconds);
    FMOD::Result GetPositionPCM(uint32_t* position);
    FMOD::Result GetPositionMS(uint32_t* position);
    FMOD::Result isPlaying(bool* playing);
    FMOD::Result isVirtual(bool* isVirtual);

    void SetVolume(float volume);
    void SetOneShotVolume(float volume);
    void SetPitch(float pitch);
    void SetDopplerPitch(float pitch);
    void SetPaused(bool paused);
    float GetVolume() const { return m_Volume; }
    float GetPitch() const { return m_Pitch; }
    bool GetPaused() const { return m_Paused; }

    void Stop();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void SetFMODChannel(FMOD::Channel* channel);
    void ApplyBufferedParameters();
    static FMOD::Result FMODChannelCallback(FMOD::Channel* channel, int32_t type, void* data1, void* data2);

    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    const SoundHandle& GetSoundHandle() const { return m_Sound; }
    const ParameterBuffer& GetParameterBuffer() const { return m_Buffer; }
    bool IsStopped() const { return m_Stopped; }
    bool IsPending() const { return m_PendingNode.IsInList(); }
    SoundLink* GetLink() const { return m_Link; }
    void SetOwner(SoundChannelOwner* owner) { m_Owner = owner; }
    SoundChannelOwner* GetOwner() const { return m_Owner; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    uint32_t GetFlags() const { return m_Flags; }

private:
    friend class SoundHandle::Instance;
    friend class SoundManager;
    void NotifyOwnerFinished();
    // Retries a pending seek on the bound channel (the manager's frame).
    void RetryPendingPositions();

    ParameterBuffer m_Buffer;
    SoundUserDataGeneric m_UserData;
    FMOD::Channel* m_FMODChannel = nullptr;
    SoundHandle m_Sound;
    ListNode<SoundChannelInstance> m_SoundChannelsNode;
    ListNode<SoundChannelInstance> m_PendingNode;
    ListNode<SoundChannelInstance> m_ManagerNode;
    float m_Volume = 1.0f;
    float m_OneShotVolume = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    bool m_Paused;
    bool m_Stopped = false;
    // The kit channel was told to stop (its end comes with the kit's update).
    bool m_KitChannelStopped = false;
    SoundChannelOwner* m_Owner = nullptr;
    uint32_t m_Flags = 0;
    SoundLink* m_Link;
};

template<>
const char* SoundUserDataGeneric::GetUserDataString<SoundChannelInstance>();

// A weak handle on a channel instance.
class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(SoundChannelInstance* instance) : m_Link(instance != nullptr ? instance->GetLink() : nullptr)
    {
    }

    // A new instance on the sound (linked into the manager's channel list);
    // empty when it cannot be allocated.
    static SoundChannel Create(const SoundHandle& sound, bool paused);

    // The instance, or null.
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* GetInstance() const { return static_cast<SoundChannelInstance*>(m_Link.GetTarget()); }
    bool IsValid() const { return GetInstance() != nullptr; }
    SoundLink* GetLink() const { return m_Link.Get(); }
    bool operator==(const SoundChannel& other) const { return m_Link.Get() == other.m_Link.Get(); }
    // Lets go of the channel for good: the link's target is cleared, so every
    // copy of this handle reads empty too; the instance plays on unowned.
    void Detach();
    void Release() { m_Link.Reset(nullptr); }

private:
    SoundLinkReference m_Link;
};
