#include "Runtime/Audio/sound/SoundChannel.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

#define ORVEX_CHANNEL_CHECK(call, text) ORVEX_CHANNEL_CHECK_TEXT(call, text)

namespace
{
typedef SoundChannelInstance::ParameterBuffer Buffer;

float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

void DestroyChannelInstance(SoundChannelInstance* instance)
{
    ORVEX_DELETE(instance, kMemAudio);
}
} // namespace

// ---- the parameter buffer ---------------------------------------------------------------

void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel* channel)
{
    if (!(pendingA & kSummary))
        return;
    pendingA &= static_cast<uint8_t>(~kSummary);
    auto take = [](auto& set, auto bits)
    {
        const bool pending = (set & bits) != 0;
        set = static_cast<std::remove_reference_t<decltype(set)>>(set & ~bits);
        return pending;
    };
    if (take(pendingA, kMute))
        ORVEX_CHANNEL_CHECK(channel->setMute(mute), "channel->setMute(mute)");
    if (take(pendingC, kCallback))
        ORVEX_CHANNEL_CHECK(channel->setCallback(callback), "channel->setCallback(callback)");
    if (take(pendingA, kLoop))
        channel->setMode(loop ? FMOD::kModeLoopNormal : FMOD::kModeLoopOff);
    if (take(pendingA, kPositionPCM))
        ORVEX_CHANNEL_CHECK(channel->setPosition(positionPCM, FMOD::kTimeUnitPCM),
                            "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
    if (take(pendingA, kPositionMS))
        ORVEX_CHANNEL_CHECK(channel->setPosition(positionMS, FMOD::kTimeUnitMS),
                            "channel->setPosition(position_ms, FMOD_TIMEUNIT_MS)");
    if (take(pendingC, kChannelGroup))
        ORVEX_CHANNEL_CHECK(channel->setChannelGroup(channelGroup), "channel->setChannelGroup(group)");
    if (take(pendingA, kPriority))
        ORVEX_CHANNEL_CHECK(channel->setPriority(priority), "channel->setPriority(priority)");
    if (take(pendingA, kReverbProperties))
        ORVEX_CHANNEL_CHECK(channel->setReverbProperties(&reverbProperties),
                            "channel->setReverbProperties(&reverbproperties)");
    static const char* const kDelayTexts[4] = {
        nullptr,
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_START])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_END])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])",
    };
    for (int32_t type = FMOD::kDelayDSPClockStart; type <= FMOD::kDelayDSPClockPause; ++type)
    {
        if (!(pendingDelay & DelayHighBit(type)))
            continue;
        pendingDelay &= ~(DelayHighBit(type) | DelayLowBit(type));
        ORVEX_CHANNEL_CHECK(channel->setDelay(static_cast<FMOD::DelayType>(type), delayHigh[type], delayLow[type]),
                            kDelayTexts[type]);
    }
    if (take(pendingA, kPan))
        ORVEX_CHANNEL_CHECK(channel->setPan(pan), "channel->setPan(pan)");
    if (pendingB & kPosition)
    {
        pendingB &= static_cast<uint8_t>(~(kPosition | kVelocity));
        ORVEX_CHANNEL_CHECK(channel->set3DAttributes(&position, &velocity), "channel->set3DAttributes(&pos, &vel)");
    }
    if (take(pendingB, kConeOrientation))
        ORVEX_CHANNEL_CHECK(channel->set3DConeOrientation(&coneOrientation),
                            "channel->set3DConeOrientation(&orientation)");
    if (pendingB & kConeInsideAngle)
    {
        pendingB &= static_cast<uint8_t>(~(kConeInsideAngle | kConeOutsideAngle | kConeOutsideVolume));
        ORVEX_CHANNEL_CHECK(channel->set3DConeSettings(coneInsideAngle, coneOutsideAngle, coneOutsideVolume),
                            "channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)");
    }
    if (take(pendingB, kDopplerLevel))
        ORVEX_CHANNEL_CHECK(channel->set3DDopplerLevel(dopplerLevel), "channel->set3DDopplerLevel(dopplerlevel)");
    if (pendingB & kMinDistance)
    {
        pendingB &= static_cast<uint8_t>(~kMinDistance);
        pendingC &= static_cast<uint8_t>(~kMaxDistance);
        ORVEX_CHANNEL_CHECK(channel->set3DMinMaxDistance(minDistance, maxDistance),
                            "channel->set3DMinMaxDistance(minDist, maxDist)");
    }
    if (take(pendingC, kPanLevel3D))
        ORVEX_CHANNEL_CHECK(channel->set3DPanLevel(panLevel3D), "channel->set3DPanLevel(panlevel)");
    if (take(pendingC, kSpread))
        ORVEX_CHANNEL_CHECK(channel->set3DSpread(spread), "channel->set3DSpread(spread)");
}

// ---- SoundChannelInstance ---------------------------------------------------------------

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_Buffer{}, m_Sound(sound), m_SoundChannelsNode(this), m_PendingNode(this), m_ManagerNode(this), m_Paused(paused),
      m_Link(SoundLink::Create(this))
{
    m_UserData.Set(this);
    if (SoundManager* manager = GetSoundManager())
        manager->GetChannelInstances().push_back(m_ManagerNode);
}

SoundChannelInstance::~SoundChannelInstance()
{
    NotifyOwnerFinished();
    m_SoundChannelsNode.RemoveFromList();
    m_PendingNode.RemoveFromList();
    m_ManagerNode.RemoveFromList();
    m_Link->Detach();
    m_Link = nullptr;
    // The sound handle goes with the members (it may hand the sound to the
    // disposal list).
}

void SoundChannelInstance::NotifyOwnerFinished()
{
    SoundChannelOwner* owner = m_Owner;
    m_Owner = nullptr;
    if (owner != nullptr)
        owner->OnChannelFinished(m_Link);
}

// A buffered setter: unbound, the value's bits and the summary bit are set
// and 0 answered; bound, the bits are cleared and the kit call made.
#define ORVEX_BUFFERED(set, bits, call, text)                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (m_FMODChannel == nullptr)                                                                                  \
        {                                                                                                              \
            (set) |= (bits);                                                                                           \
            m_Buffer.pendingA |= Buffer::kSummary;                                                                     \
            return FMOD::kResultOK;                                                                                    \
        }                                                                                                              \
        (set) &= static_cast<std::remove_reference_t<decltype(set)>>(~(bits));                                         \
        return ORVEX_CHANNEL_CHECK(call, text);                                                                        \
    } while (false)

FMOD::Result SoundChannelInstance::set3DAttributes(const FMOD::Vector* position, const FMOD::Vector* velocity)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::set3DAttributes(const FMOD_VECTOR *,const "
                      "FMOD_VECTOR *)");
    uint8_t bits = 0;
    if (position != nullptr)
    {
        m_Buffer.position = *position;
        bits |= Buffer::kPosition;
    }
    if (velocity != nullptr)
    {
        m_Buffer.velocity = *velocity;
        bits |= Buffer::kVelocity;
    }
    ORVEX_BUFFERED(m_Buffer.pendingB, bits, m_FMODChannel->set3DAttributes(position, velocity),
                   "m_FMODChannel->set3DAttributes(pos, vel)");
}

FMOD::Result SoundChannelInstance::set3DConeOrientation(FMOD::Vector* orientation)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::set3DConeOrientation(FMOD_VECTOR *)");
    if (orientation == nullptr)
        return FMOD::kResultOK;
    m_Buffer.coneOrientation = *orientation;
    ORVEX_BUFFERED(m_Buffer.pendingB, Buffer::kConeOrientation, m_FMODChannel->set3DConeOrientation(orientation),
                   "m_FMODChannel->set3DConeOrientation(orientation)");
}

FMOD::Result SoundChannelInstance::get3DConeOrientation(FMOD::Vector* orientation)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::get3DConeOrientation(FMOD_VECTOR *)");
    if (orientation != nullptr)
        *orientation = m_Buffer.coneOrientation;
    if (m_FMODChannel == nullptr)
        return FMOD::kResultOK;
    return ORVEX_CHANNEL_CHECK(m_FMODChannel->get3DConeOrientation(orientation),
                               "m_FMODChannel->get3DConeOrientation(orientation)");
}

FMOD::Result SoundChannelInstance::set3DDopplerLevel(float level)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::set3DDopplerLevel(float)");
    m_Buffer.dopplerLevel = level;
    ORVEX_BUFFERED(m_Buffer.pendingB, Buffer::kDopplerLevel, m_FMODChannel->set3DDopplerLevel(level),
                   "m_FMODChannel->set3DDopplerLevel(dopplerlevel)");
}

FMOD::Result SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::set3DMinMaxDistance(float,float)");
    m_Buffer.minDistance = minDistance;
    m_Buffer.maxDistance = maxDistance;
    if (m_FMODChannel == nullptr)
        m_Buffer.pendingC |= Buffer::kMaxDistance;
    else
        m_Buffer.pendingC &= static_cast<uint8_t>(~Buffer::kMaxDistance);
    const float minSent = minDistance > 0.0f ? minDistance : 0.0f;
    const float maxSent = maxDistance > minSent ? maxDistance : minSent;
    ORVEX_BUFFERED(m_Buffer.pendingB, Buffer::kMinDistance, m_FMODChannel->set3DMinMaxDistance(minSent, maxSent),
                   "m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)");
}

FMOD::Result SoundChannelInstance::set3DPanLevel(float level)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::set3DPanLevel(float)");
    m_Buffer.panLevel3D = level;
    ORVEX_BUFFERED(m_Buffer.pendingC, Buffer::kPanLevel3D, m_FMODChannel->set3DPanLevel(Clamp(level, 0.0f, 1.0f)),
                   "m_FMODChannel->set3DPanLevel(panlevel)");
}

FMOD::Result SoundChannelInstance::set3DSpread(float spread)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::set3DSpread(float)");
    m_Buffer.spread = spread;
    ORVEX_BUFFERED(m_Buffer.pendingC, Buffer::kSpread, m_FMODChannel->set3DSpread(Clamp(spread, 0.0f, 360.0f)),
                   "m_FMODChannel->set3DSpread(spread)");
}

FMOD::Result SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup *)");
    m_Buffer.channelGroup = group;
    ORVEX_BUFFERED(m_Buffer.pendingC, Buffer::kChannelGroup, m_FMODChannel->setChannelGroup(group),
                   "m_FMODChannel->setChannelGroup(group)");
}

FMOD::Result SoundChannelInstance::setDelay(FMOD::DelayType type, uint32_t high, uint32_t low)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::setDelay(FMOD_DELAYTYPE,unsigned int,unsigned "
                      "int)");
    if (type < FMOD::kDelayEndMS || type > FMOD::kDelayDSPClockPause)
        return FMOD::kResultInvalidParam;
    m_Buffer.delayHigh[type] = high;
    m_Buffer.delayLow[type] = low;
    ORVEX_BUFFERED(m_Buffer.pendingDelay, Buffer::DelayHighBit(type) | Buffer::DelayLowBit(type),
                   m_FMODChannel->setDelay(type, high, low), "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)");
}

FMOD::Result SoundChannelInstance::getDelay(FMOD::DelayType type, uint32_t* high, uint32_t* low)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::getDelay(FMOD_DELAYTYPE,unsigned int *,unsigned "
                      "int *)");
    if (type < FMOD::kDelayEndMS || type > FMOD::kDelayDSPClockPause)
        return FMOD::kResultInvalidParam;
    if (high != nullptr)
        *high = m_Buffer.delayHigh[type];
    if (low != nullptr)
        *low = m_Buffer.delayLow[type];
    return FMOD::kResultOK;
}

FMOD::Result SoundChannelInstance::setMute(bool mute)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::setMute(bool)");
    m_Buffer.mute = mute;
    ORVEX_BUFFERED(m_Buffer.pendingA, Buffer::kMute, m_FMODChannel->setMute(mute), "m_FMODChannel->setMute(mute)");
}

FMOD::Result SoundChannelInstance::setPan(float pan)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::setPan(float)");
    m_Buffer.pan = pan;
    ORVEX_BUFFERED(m_Buffer.pendingA, Buffer::kPan, m_FMODChannel->setPan(pan), "m_FMODChannel->setPan(pan)");
}

FMOD::Result SoundChannelInstance::setPriority(int32_t priority)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::setPriority(int)");
    m_Buffer.priority = priority;
    ORVEX_BUFFERED(m_Buffer.pendingA, Buffer::kPriority, m_FMODChannel->setPriority(priority),
                   "m_FMODChannel->setPriority(priority)");
}

FMOD::Result SoundChannelInstance::setReverbProperties(const FMOD::ReverbChannelProperties* properties)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::setReverbProperties(const "
                      "FMOD_REVERB_CHANNELPROPERTIES *)");
    if (properties == nullptr)
        return FMOD::kResultOK;
    m_Buffer.reverbProperties = *properties;
    ORVEX_BUFFERED(m_Buffer.pendingA, Buffer::kReverbProperties, m_FMODChannel->setReverbProperties(properties),
                   "m_FMODChannel->setReverbProperties(reverbproperties)");
}

FMOD::Result SoundChannelInstance::getReverbProperties(FMOD::ReverbChannelProperties* properties)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES "
                      "*)");
    if (properties != nullptr)
        *properties = m_Buffer.reverbProperties;
    if (m_FMODChannel == nullptr)
        return FMOD::kResultOK;
    return ORVEX_CHANNEL_CHECK(m_FMODChannel->getReverbProperties(properties),
                               "m_FMODChannel->getReverbProperties(reverbproperties)");
}

FMOD::Result SoundChannelInstance::SetLoop(bool loop)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::SetLoop(bool)");
    m_Buffer.loop = loop;
    ORVEX_BUFFERED(m_Buffer.pendingA, Buffer::kLoop,
                   m_FMODChannel->setMode(loop ? FMOD::kModeLoopNormal : FMOD::kModeLoopOff),
                   "m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)");
}

namespace
{
// A seek: buffered while unbound or refused with 54 (retried each frame).
FMOD::Result Seek(FMOD::Channel* channel, Buffer& buffer, uint8_t bit, uint32_t position, uint32_t unit,
                  const char* text)
{
    if (channel == nullptr)
    {
        buffer.pendingA |= bit | Buffer::kSummary;
        return FMOD::kResultOK;
    }
    buffer.pendingA &= static_cast<uint8_t>(~bit);
    const FMOD::Result result = channel->setPosition(position, unit);
    if (result == FMOD::kResultNotReady)
        buffer.pendingA |= bit | Buffer::kSummary;
    else
        ORVEX_CHANNEL_CHECK(result, text);
    return FMOD::kResultOK;
}
} // namespace

FMOD::Result SoundChannelInstance::SetPositionPCM(uint32_t samples)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::SetPositionPCM(unsigned int)");
    m_Buffer.positionPCM = samples;
    m_Buffer.pendingA &= static_cast<uint8_t>(~Buffer::kPositionMS);
    return Seek(m_FMODChannel, m_Buffer, Buffer::kPositionPCM, samples, FMOD::kTimeUnitPCM, "result");
}

FMOD::Result SoundChannelInstance::SetPositionMS(uint32_t milliseconds)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::SetPositionMS(unsigned int)");
    m_Buffer.positionMS = milliseconds;
    return Seek(m_FMODChannel, m_Buffer, Buffer::kPositionMS, milliseconds, FMOD::kTimeUnitMS, "result");
}

void SoundChannelInstance::RetryPendingPositions()
{
    if ((m_Buffer.pendingA & Buffer::kPositionPCM) &&
        m_FMODChannel->setPosition(m_Buffer.positionPCM, FMOD::kTimeUnitPCM) == FMOD::kResultOK)
        m_Buffer.pendingA &= static_cast<uint8_t>(~Buffer::kPositionPCM);
    if ((m_Buffer.pendingA & Buffer::kPositionMS) &&
        m_FMODChannel->setPosition(m_Buffer.positionMS, FMOD::kTimeUnitMS) == FMOD::kResultOK)
        m_Buffer.pendingA &= static_cast<uint8_t>(~Buffer::kPositionMS);
}

FMOD::Result SoundChannelInstance::GetPositionPCM(uint32_t* position)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::GetPositionPCM(unsigned int *)");
    if (m_FMODChannel != nullptr)
        return ORVEX_CHANNEL_CHECK(m_FMODChannel->getPosition(position, FMOD::kTimeUnitPCM),
                                   "m_FMODChannel->getPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
    if (position != nullptr)
        *position = m_Buffer.positionPCM;
    return FMOD::kResultOK;
}

FMOD::Result SoundChannelInstance::GetPositionMS(uint32_t* position)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::GetPositionMS(unsigned int *)");
    if (m_FMODChannel != nullptr)
        return ORVEX_CHANNEL_CHECK(m_FMODChannel->getPosition(position, FMOD::kTimeUnitMS),
                                   "m_FMODChannel->getPosition(position_ms, FMOD_TIMEUNIT_MS)");
    if (position != nullptr)
        *position = m_Buffer.positionMS;
    return FMOD::kResultOK;
}

FMOD::Result SoundChannelInstance::isPlaying(bool* playing)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::isPlaying(bool *)");
    if (m_FMODChannel != nullptr)
        return ORVEX_CHANNEL_CHECK(m_FMODChannel->isPlaying(playing), "m_FMODChannel->isPlaying(playing)");
    if (playing != nullptr)
        *playing = false;
    return FMOD::kResultOK;
}

FMOD::Result SoundChannelInstance::isVirtual(bool* isVirtual)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundChannelInstance::isVirtual(bool *)");
    if (m_FMODChannel != nullptr)
        return ORVEX_CHANNEL_CHECK(m_FMODChannel->isVirtual(isVirtual), "m_FMODChannel->isVirtual(isVirtual)");
    if (isVirtual != nullptr)
        *isVirtual = true;
    return FMOD::kResultOK;
}

void SoundChannelInstance::SetVolume(float volume)
{
    m_Volume = volume;
    UpdateVolume();
}

void SoundChannelInstance::SetOneShotVolume(float volume)
{
    m_OneShotVolume = volume;
    UpdateVolume();
}

void SoundChannelInstance::SetPitch(float pitch)
{
    m_Pitch = pitch;
    UpdatePitch();
}

void SoundChannelInstance::SetDopplerPitch(float pitch)
{
    m_DopplerPitch = pitch;
    UpdatePitch();
}

void SoundChannelInstance::SetPaused(bool paused)
{
    m_Paused = paused;
    UpdatePauseState();
}

void SoundChannelInstance::Stop()
{
    CheckIsMainThread("void __thiscall SoundChannelInstance::Stop(void)");
    if (m_PendingNode.IsInList())
    {
        NotifyOwnerFinished();
        m_Stopped = true;
    }
    // A kit channel stopped once ends at the kit's next update; until then
    // there is nothing left to stop (the sound's disposal stops its channels
    // again).
    if (m_FMODChannel != nullptr && !m_KitChannelStopped)
    {
        ORVEX_CHANNEL_CHECK(m_FMODChannel->stop(), "m_FMODChannel->stop()");
        m_KitChannelStopped = true;
    }
}

void SoundChannelInstance::UpdateVolume()
{
    CheckIsMainThread("void __thiscall SoundChannelInstance::UpdateVolume(void)");
    if (m_FMODChannel == nullptr)
        return;
    double mixVolume = m_Volume;
    if (m_Flags & kSoundChannelOneShot)
        mixVolume *= m_OneShotVolume;
    ORVEX_CHANNEL_CHECK(m_FMODChannel->setVolume(static_cast<float>(mixVolume)), "m_FMODChannel->setVolume(mixVolume)");
}

void SoundChannelInstance::UpdatePitch()
{
    CheckIsMainThread("void __thiscall SoundChannelInstance::UpdatePitch(void)");
    if (m_FMODChannel == nullptr)
        return;
    const double frequency = static_cast<double>(m_Pitch) * m_DopplerPitch * m_BaseFrequency;
    ORVEX_CHANNEL_CHECK(m_FMODChannel->setFrequency(static_cast<float>(frequency)),
                        "m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency)");
}

void SoundChannelInstance::UpdatePauseState()
{
    CheckIsMainThread("void __thiscall SoundChannelInstance::UpdatePauseState(void)");
    if (m_FMODChannel == nullptr)
        return;
    ORVEX_CHANNEL_CHECK(m_FMODChannel->setPaused(m_Paused), "m_FMODChannel->setPaused(paused)");
}

void SoundChannelInstance::SetFMODChannel(FMOD::Channel* channel)
{
    CheckIsMainThread("void __thiscall SoundChannelInstance::SetFMODChannel(FMOD::Channel *)");
    m_FMODChannel = channel;
    m_KitChannelStopped = false;
    if (channel == nullptr)
        return;
    ORVEX_CHANNEL_CHECK(channel->setUserData(&m_UserData), "fmodchannel->setUserData(&m_UserData)");
    ORVEX_CHANNEL_CHECK(channel->setCallback(&SoundChannelInstance::FMODChannelCallback),
                        "fmodchannel->setCallback(FMODChannelCallback)");
    ORVEX_CHANNEL_CHECK(channel->getFrequency(&m_BaseFrequency), "fmodchannel->getFrequency(&m_BaseFrequency)");
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    CheckIsMainThread("void __thiscall SoundChannelInstance::ApplyBufferedParameters(void)");
    if (m_FMODChannel == nullptr)
        return;
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
    if (m_Owner != nullptr)
        m_Owner->OnDSPActivity(false);
}

FMOD::Result SoundChannelInstance::FMODChannelCallback(FMOD::Channel* channel, int32_t type, void*, void*)
{
    CheckIsMainThread("FMOD_RESULT __stdcall SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL *,"
                      "FMOD_CHANNEL_CALLBACKTYPE,void *,void *)");
    void* userData = nullptr;
    ORVEX_CHANNEL_CHECK(channel->getUserData(&userData), "fmodchannel->getUserData ((void**)&userData)");
    SoundChannelInstance* instance = SoundUserDataGeneric::OwnerOf<SoundChannelInstance>(userData);
    if (instance == nullptr)
        return FMOD::kResultOK;
    if (type == FMOD::kChannelCallbackEnd)
    {
        if (instance->m_Owner != nullptr)
            instance->m_Owner->OnDSPActivity(false);
        ORVEX_CHANNEL_CHECK(channel->setUserData(NULL), "fmodchannel->setUserData(NULL)");
        const SoundHandle::Instance* sound = instance->m_Sound.GetInstance();
        if (sound != nullptr && (sound->m_Mode & FMOD::kModeCreateStream) && sound->m_Resource.m_Size != 0)
        {
            if (instance->m_Owner != nullptr)
                instance->m_Owner->OnStreamEnded();
            SoundHandle handle(instance->m_Sound);
            handle.NotifyStreamEnded();
        }
        instance->m_FMODChannel = nullptr;
        DestroyChannelInstance(instance);
    }
    else if (type == FMOD::kChannelCallbackVirtualVoice)
    {
        if (instance->m_Owner != nullptr)
            instance->m_Owner->OnDSPActivity(false);
    }
    return FMOD::kResultOK;
}

// ---- SoundChannel -----------------------------------------------------------------------

SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    SoundChannelInstance* instance = ORVEX_NEW_ALIGNED(SoundChannelInstance, kMemAudio, 16, sound, paused);
    return SoundChannel(instance);
}

SoundChannelInstance* SoundChannel::operator->() const
{
    CheckIsMainThread("class SoundChannelInstance *__thiscall SoundChannel::operator ->(void) const");
    return GetInstance();
}

void SoundChannel::Detach()
{
    if (SoundLink* link = m_Link.Get())
        link->ClearTarget();
    m_Link.Reset(nullptr);
}

// ---- playing a sound --------------------------------------------------------------------

SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& self, bool paused)
{
    CheckIsMainThread("class SoundChannel __thiscall SoundHandle::Instance::CreateChannel(class SoundHandle &,bool)");
    if (m_LoadState == SoundHandleShared::kFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        ORVEX_ERROR("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return SoundChannel();

    if ((m_Flags & kSoundOneChannelPerSound) && !m_Channels.empty())
    {
        SoundHandle fresh = manager->GetHandle(m_Resource, m_SubSoundIndex, m_Mode, m_Flags, GetSampleClip(), true);
        Instance* other = fresh.GetInstance();
        if (other == nullptr)
            return SoundChannel();
        other->JoinSiblingRing(*this);
        if (other->m_LoadState == SoundHandleShared::kFailed)
        {
            manager->DisposeSound(other);
            return SoundChannel();
        }
        self = fresh;
        if (other->m_LoadState == SoundHandleShared::kLoaded)
            return other->CreateChannel(self, paused);
        SoundChannel channel = SoundChannel::Create(self, paused);
        if (SoundChannelInstance* instance = channel.GetInstance())
        {
            other->m_PendingChannels.push_back(instance->m_PendingNode);
            other->m_Channels.push_back(instance->m_SoundChannelsNode);
        }
        return channel;
    }

    SoundChannel channel = SoundChannel::Create(self, paused);
    SoundChannelInstance* instance = channel.GetInstance();
    if (instance == nullptr)
        return SoundChannel();
    if (m_LoadState == SoundHandleShared::kLoaded)
    {
        const FMOD::Result result = manager->PlayPending(*this, *instance);
        if (result == FMOD::kResultNotReady)
        {
            // Deferred: the sound's next frame in the loading list plays it.
            m_PendingChannels.push_back(instance->m_PendingNode);
            manager->GetLoadingList().push_back(m_ManagerNode);
        }
        else if (result != FMOD::kResultOK)
        {
            channel = SoundChannel();
            DestroyChannelInstance(instance);
            return SoundChannel();
        }
    }
    else
        m_PendingChannels.push_back(instance->m_PendingNode);
    m_Channels.push_back(instance->m_SoundChannelsNode);
    return channel;
}

// The macros of this file end with it.
#undef ORVEX_BUFFERED
#undef ORVEX_CHANNEL_CHECK
