/*
 * Runs the life of a loaded sound, from opening and sub-sound selection to disposal, and copies
 * its sample data to and from floats. A handle reaches its instance through a counted link, and
 * dropping or reassigning a handle makes the instance check whether it is still referenced.
 * UpdateLoadState has to be called repeatedly: it polls the kit and moves the instance on until it
 * is loaded or failed. The length and format queries answer zero before that, while data access
 * needs a kit sound whose format is plain PCM or float. Disposal stops the channels first, then
 * cuts the link, then hands the instance to the manager.
 */
#include "Runtime/Audio/sound/SoundHandle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

// Stands in for the instance when a handle is empty, so a call through `->` needs no null test by
// the caller. It is not an Instance, which is why the API methods test IsEmpty before they
// downcast.
SoundHandleAPI SoundHandleAPI::s_Empty;

namespace
{
const char* const kStreamSetText =
    "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read callback "
    "was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type to "
    "DecompressOnLoad on the AudioClip will allow modification of the data.";
const char* const kStreamGetText =
    "Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read "
    "callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type "
    "to DecompressOnLoad on the AudioClip will allow modification of the data.";
const char* const kCompressedSetText = "Cannot set data on compressed samples. Changing the load type to "
                                       "DecompressOnLoad on the AudioClip will fix this.";
const char* const kCompressedGetText = "Cannot get data on compressed samples. Changing the load type to "
                                       "DecompressOnLoad on the AudioClip will fix this.";

// Valid only for an API object that is really an instance. Called on s_Empty, the cast would yield
// a pointer to members that do not exist, so callers rule out the empty case first.
const SoundHandle::Instance* AsInstance(const SoundHandleAPI* api)
{
    return static_cast<const SoundHandle::Instance*>(api);
}

// A float as a signed integer of `bits` bits: scaled, truncated toward
// zero, clamped to the format's range; NaN stores 0.
int32_t FloatToSigned(float value, int32_t bits)
{
    // Full scale is 2^(bits-1). With 8 bits it is 128: 0.5 becomes 64, -1.0 becomes -128, and 1.0
    // would be 128 but is held at 127.
    const double scale = static_cast<double>(1 << (bits - 1));
    const double scaled = static_cast<double>(value) * scale;
    // NaN has to go first: it fails both range comparisons below and would reach the integer cast,
    // which is undefined for it.
    if (std::isnan(scaled))
        return 0;
    // The bounds are tested on the double, before the cast, because casting an infinite or too
    // large value to int32_t is undefined.
    if (scaled >= scale - 1.0)
        return static_cast<int32_t>(scale) - 1;
    if (scaled <= -scale)
        return -static_cast<int32_t>(scale);
    return static_cast<int32_t>(scaled);
}

// `count` values of the sample format into floats; false for a format the
// conversion does not know.
bool ConvertToFloat(FMOD::SampleFormat format, const void* source, float* out, uint64_t count)
{
    // `count` is in single values, not frames: a stereo frame counts as two.
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    switch (format)
    {
    // 8-bit samples are read as signed, so byte 0x80 is -128 and becomes -1.0, while 0x7F becomes
    // 127/128, just under 1.0.
    case FMOD::kSampleFormatPCM8:
        for (uint64_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(static_cast<int8_t>(bytes[i]) * (1.0 / 128.0));
        return true;
    case FMOD::kSampleFormatPCM16:
        for (uint64_t i = 0; i < count; ++i)
        {
            int16_t value;
            // Copied bytewise because the buffer comes as untyped memory, with no promise that it
            // is aligned for int16_t.
            std::memcpy(&value, bytes + i * 2, 2);
            out[i] = static_cast<float>(value * (1.0 / 32768.0));
        }
        return true;
    case FMOD::kSampleFormatPCM24:
        for (uint64_t i = 0; i < count; ++i)
        {
            const uint8_t* at = bytes + i * 3;
            // Three bytes, lowest first, are joined without sign. Bytes FF FF FF give 0xFFFFFF;
            // bit 23 is set, so 0x1000000 is subtracted and the value is -1.
            int32_t value = static_cast<int32_t>(static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                                                 (static_cast<uint32_t>(at[2]) << 16));
            if (value & 0x800000)
                value -= 0x1000000;
            out[i] = static_cast<float>(value * (1.0 / 8388608.0));
        }
        return true;
    case FMOD::kSampleFormatFloat:
        std::memcpy(out, bytes, count * sizeof(float));
        return true;
    default:
        ORVEX_ERROR("Conversion from this format NOT supported");
        return false;
    }
}

// The reverse of ConvertToFloat, with `count` again in single values. Integer formats clamp input
// outside -1 to 1, while the float format copies it unchanged.
bool ConvertFromFloat(FMOD::SampleFormat format, const float* source, void* target, uint64_t count)
{
    uint8_t* bytes = static_cast<uint8_t*>(target);
    switch (format)
    {
    case FMOD::kSampleFormatPCM8:
        for (uint64_t i = 0; i < count; ++i)
            bytes[i] = static_cast<uint8_t>(static_cast<int8_t>(FloatToSigned(source[i], 8)));
        return true;
    case FMOD::kSampleFormatPCM16:
        for (uint64_t i = 0; i < count; ++i)
        {
            const int16_t value = static_cast<int16_t>(FloatToSigned(source[i], 16));
            std::memcpy(bytes + i * 2, &value, 2);
        }
        return true;
    case FMOD::kSampleFormatPCM24:
        for (uint64_t i = 0; i < count; ++i)
        {
            // The cast to unsigned keeps the two's complement bits, so the low three bytes carry
            // the sign: -1 is stored as FF FF FF.
            const uint32_t value = static_cast<uint32_t>(FloatToSigned(source[i], 24));
            bytes[i * 3] = static_cast<uint8_t>(value);
            bytes[i * 3 + 1] = static_cast<uint8_t>(value >> 8);
            bytes[i * 3 + 2] = static_cast<uint8_t>(value >> 16);
        }
        return true;
    case FMOD::kSampleFormatFloat:
        std::memcpy(bytes, source, count * sizeof(float));
        return true;
    default:
        ORVEX_ERROR("Conversion from this format NOT supported");
        return false;
    }
}

// The sample format and size of a sound whose data may be copied, or false
// after the refusal was logged.
struct DataAccess
{
    SoundHandle::Instance* instance = nullptr;
    int32_t context = 0;
    // Stays in place for the log messages when the sound has no clip any more; `context` then
    // stays 0.
    const char* clipName = "[UNLOADED]";
    FMOD::SampleFormat format = FMOD::kSampleFormatNone;
    int32_t channels = 0;
    int32_t bits = 0;
    uint32_t clipSamples = 0;
};

// The checks run from cheap to costly and fill `access` on the way, so its format and length can
// be relied on only after a true result. An empty handle or a missing kit sound is refused without
// a message.
bool OpenDataAccess(const SoundHandleAPI* api, bool isEmpty, bool writing, DataAccess& access)
{
    if (isEmpty)
        return false;
    SoundHandle::Instance* instance = const_cast<SoundHandle::Instance*>(AsInstance(api));
    if (instance->m_Sound == nullptr)
        return false;
    access.instance = instance;
    if (SampleClip* clip = instance->GetSampleClip())
    {
        access.context = clip->GetInstanceID();
        access.clipName = clip->GetName();
    }
    // Tested before the format, so a stream gets the message about streaming whatever its samples
    // look like.
    if (instance->m_Mode & FMOD::kModeCreateStream)
    {
        ORVEX_REPORT(kLogModeError, access.context, "%s", writing ? kStreamSetText : kStreamGetText);
        return false;
    }
    // Only writing is refused here: a shareable sound may still be read, since reading changes
    // nothing for others that use it.
    if (writing && (instance->m_Flags & kSoundShareable))
    {
        ORVEX_REPORT(kLogModeError, access.context, "Cannot set data on shared sample");
        return false;
    }
    ORVEX_SOUND_CHECK_TEXT(instance->m_Sound->getFormat(NULL, &access.format, &access.channels, &access.bits),
                           "instance->m_Sound->getFormat(NULL, &format, &numChannels, &bitsPerSample)");
    // This list must match the formats the two converters handle. SetData and GetData ignore the
    // converters' result because no other format gets past this point.
    if (access.format != FMOD::kSampleFormatPCM8 && access.format != FMOD::kSampleFormatPCM16 &&
        access.format != FMOD::kSampleFormatPCM24 && access.format != FMOD::kSampleFormatFloat)
    {
        ORVEX_REPORT(kLogModeError, access.context, "%s", writing ? kCompressedSetText : kCompressedGetText);
        return false;
    }
    ORVEX_SOUND_CHECK_TEXT(instance->m_Sound->getLength(&access.clipSamples, FMOD::kTimeUnitPCM),
                           "instance->m_Sound->getLength(&clipSampleCount, FMOD_TIMEUNIT_PCM)");
    return true;
}

// The locked byte span of `samples` frames at `offsetSamples`, computed in
// 64 bits; false for an offset past the sound or a span the kit cannot
// address (nothing is locked then).
struct LockedSpan
{
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    uint32_t len1 = 0;
    uint32_t len2 = 0;
    uint64_t lengthBytes = 0;
    uint32_t bytesPerSample = 0;
};

// Turns frames into bytes. With 16-bit stereo a frame is 4 bytes, so 300 frames at offset 900 ask
// for 1200 bytes from byte 3600. After a true result the caller must call UnlockSpan with the same
// span.
bool LockSpan(const DataAccess& access, uint32_t samples, uint32_t offsetSamples, LockedSpan& span)
{
    span.bytesPerSample = static_cast<uint32_t>(access.bits) / 8;
    const uint64_t frameBytes = static_cast<uint64_t>(span.bytesPerSample) * static_cast<uint64_t>(access.channels);
    // The zero test covers a format without channels or with less than 8 bits. It also protects
    // the callers, which divide by bytesPerSample.
    if (offsetSamples >= access.clipSamples || frameBytes == 0)
        return false;
    const uint64_t offsetBytes = frameBytes * offsetSamples;
    span.lengthBytes = frameBytes * samples;
    // The kit takes 32-bit byte values, so a larger one would be cut silently and lock the wrong
    // place.
    if (offsetBytes > UINT32_MAX || span.lengthBytes > UINT32_MAX)
        return false;
    // A span that runs past the end of the sound comes back in two parts: ptr1 up to the end, ptr2
    // from the start of the sound. Without a wrap ptr2 stays null.
    const FMOD::Result result =
        access.instance->m_Sound->lock(static_cast<uint32_t>(offsetBytes), static_cast<uint32_t>(span.lengthBytes),
                                       &span.ptr1, &span.ptr2, &span.len1, &span.len2);
    return result == FMOD::kResultOK;
}

void UnlockSpan(const DataAccess& access, const LockedSpan& span)
{
    ORVEX_SOUND_CHECK_TEXT(access.instance->m_Sound->unlock(span.ptr1, span.ptr2, span.len1, span.len2),
                           "instance->m_Sound->unlock(ptr1, ptr2, len1, len2)");
}
} // namespace

// ---- SoundHandle ------------------------------------------------------------------------

SoundHandle::SoundHandle(Instance* instance) : m_Link(instance != nullptr ? instance->m_Link : nullptr) {}

// Two handles on the same link need no work, which also covers self-assignment and two empty
// handles.
SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    if (other.m_Link.Get() == m_Link.Get())
        return *this;
    // The old instance is remembered before the link is replaced and asked afterwards, since its
    // reference count is right only once this handle has let go. Asked earlier, it would still
    // count this handle.
    Instance* previous = GetInstance();
    m_Link = other.m_Link;
    if (previous != nullptr)
        previous->ReleaseIfNotReferenced();
    return *this;
}

SoundHandle::~SoundHandle()
{
    // Same order as in assignment: read the target, drop the reference, then let the instance
    // check its count.
    Instance* target = GetInstance();
    m_Link.Reset(nullptr);
    if (target != nullptr)
        target->ReleaseIfNotReferenced();
}

// Never returns null. The pointer holds no reference, so it must not be kept beyond the life of
// the handles on the sound.
SoundHandleAPI* SoundHandle::operator->() const
{
    CheckIsMainThread("class SoundHandleAPI *__thiscall SoundHandle::operator ->(void) const");
    Instance* instance = GetInstance();
    return instance != nullptr ? static_cast<SoundHandleAPI*>(instance) : &SoundHandleAPI::s_Empty;
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    CheckIsMainThread("class SoundChannel __thiscall SoundHandle::CreateChannel(bool)");
    Instance* instance = GetInstance();
    // A sound that is still loading is accepted; only an empty handle or a failed load gives an
    // empty channel.
    if (instance == nullptr || instance->m_LoadState == SoundHandleShared::kFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

// Goes through assignment so that the previous instance gets its reference check; on an empty
// handle it does nothing.
void SoundHandle::Release()
{
    *this = SoundHandle();
}

void SoundHandle::NotifyStreamEnded()
{
    CheckIsMainThread("void __thiscall SoundHandle::NotifyStreamEnded(void)");
    Instance* instance = GetInstance();
    if (instance == nullptr)
        return;
    SampleClip* clip = instance->GetSampleClip();
    if (clip == nullptr)
        return;
    // The clip gets a handle of its own, which keeps the sound referenced during the callback even
    // if this handle is reassigned there.
    SoundHandle copy(*this);
    clip->OnStreamEnded(copy);
}

// ---- SoundHandle::Instance ------------------------------------------------------------------

SoundHandle::Instance::Instance()
    : m_ManagerNode(this), m_SiblingNext(this), m_SiblingPrevious(this), m_Link(SoundLink::Create(this))
{
    // Only fills the instance's own record. The kit sound is given it in UpdateLoadState, once the
    // sub-sound is ready.
    m_UserData.Set(this);
}

SoundHandle::Instance::~Instance()
{
    // Handles dropped by the channels below must not hand it back for
    // disposal.
    m_Disposed = true;
    // Channels go before the kit sound they play. Each turn deletes a channel, unlists it, or
    // leaves it stopped for the next turn, and this is what ends the loop. Deleting relies on the
    // channel's list node leaving the list with it.
    while (!m_Channels.empty())
    {
        SoundChannelInstance* channel = m_Channels.back();
        if (channel->IsStopped())
        {
            ORVEX_DELETE(channel, kMemAudio);
            continue;
        }
        StopChannel(*channel);
        // A bound channel goes with the kit's end callback; a pending one is
        // stopped now and destroyed in the next turn.
        if (!channel->IsStopped())
            channel->m_SoundChannelsNode.RemoveFromList();
    }
    DetachLink();
    LeaveSiblingRing();
    // Only one release is made: when m_FSB is set, m_Sound is a sub-sound of it and goes with it.
    // m_Sound is released by itself only when SelectSubSound moved the container into it.
    if (m_FSB != nullptr)
        ORVEX_CHANNEL_CHECK_TEXT(m_FSB->release(), "m_FSB->release()");
    else if (m_Sound != nullptr)
        ORVEX_CHANNEL_CHECK_TEXT(m_Sound->release(), "m_Sound->release()");
    m_FSB = nullptr;
    m_Sound = nullptr;
    m_ManagerNode.RemoveFromList();
    m_Channels.clear();
    m_PendingChannels.clear();
    m_Clip.Reset(nullptr);
}

// May be called twice, as happens when Dispose is followed by the destructor. The member is
// cleared before the link is detached, so code reached from there already finds no link, and
// ReleaseIfNotReferenced returns at once.
void SoundHandle::Instance::DetachLink()
{
    if (m_Link == nullptr)
        return;
    SoundLink* link = m_Link;
    m_Link = nullptr;
    link->Detach();
}

// Inserts this instance right after `other`. If A is followed by B and C joins A, the ring reads
// A, C, B. The last two writes must keep their order, because the old neighbour is reached through
// other.m_SiblingNext.
void SoundHandle::Instance::JoinSiblingRing(Instance& other)
{
    LeaveSiblingRing();
    m_SiblingNext = other.m_SiblingNext;
    m_SiblingPrevious = &other;
    other.m_SiblingNext->m_SiblingPrevious = this;
    other.m_SiblingNext = this;
}

// A lone instance points at itself both ways, so no null tests are needed and leaving twice is
// harmless.
void SoundHandle::Instance::LeaveSiblingRing()
{
    m_SiblingPrevious->m_SiblingNext = m_SiblingNext;
    m_SiblingNext->m_SiblingPrevious = m_SiblingPrevious;
    m_SiblingNext = this;
    m_SiblingPrevious = this;
}

void SoundHandle::Instance::StopChannel(SoundChannelInstance& channel)
{
    channel.Stop();
}

// Null once the link to the clip has no target, so callers test the result. The cast is unchecked:
// only a SampleClip's link may be stored in m_Clip.
SampleClip* SoundHandle::Instance::GetSampleClip() const
{
    return static_cast<SampleClip*>(m_Clip.GetTarget());
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // A count of one is the instance's own link, meaning that no handle is left. A detached
    // instance has no link and is not handed over from here.
    if (m_Link == nullptr || m_Link->GetRefCount() != 1)
        return;
    CheckIsMainThread("void __thiscall SoundHandle::Instance::ReleaseIfNotReferenced(void)");
    // A sound whose open is still going on is left alone, even without handles. It takes another
    // call after loading has ended or failed to dispose of it.
    if (m_LoadState != SoundHandleShared::kLoaded && m_LoadState != SoundHandleShared::kFailed)
        return;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

void SoundHandle::Instance::Dispose()
{
    CheckIsMainThread("void __thiscall SoundHandle::Instance::Dispose(void)");
    // Holds a reference while channels are stopped. Without it, a channel dropping the last handle
    // could bring the count to one and start a second disposal in the middle of the loop. After
    // DetachLink this handle reads empty, so its destructor does nothing.
    SoundHandle self(this);
    m_Channels.ForEach([this](SoundChannelInstance& channel) { StopChannel(channel); });
    DetachLink();
    LeaveSiblingRing();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

namespace
{
// The kit sound's open state; a failed open fails the instance with the
// kit's reason. False while the state is unknown or the open goes on.
bool PollOpenState(SoundHandle::Instance& instance, FMOD::Sound* sound, FMOD::OpenState& openState)
{
    if (sound == nullptr)
        return false;
    // The caller presets openState to loading, so a failed query that leaves it untouched is not
    // taken for a failed open.
    const FMOD::Result result = sound->getOpenState(&openState, NULL, NULL);
    if (openState == FMOD::kOpenStateError)
    {
        instance.m_LoadState = SoundHandleShared::kFailed;
        // The error state can come with an OK result from the call itself; a general file error is
        // then recorded, so a failed instance never carries OK.
        instance.m_OpenResult = result != FMOD::kResultOK ? result : FMOD::kResultFileBad;
        return false;
    }
    // True means only that the state could be read; callers still have to compare it with ready.
    return result == FMOD::kResultOK;
}
} // namespace

// Takes at most one step a call: kLoading polls the container, kLoadingSubSound polls the chosen
// sub-sound, and the second starts on a later call. Loaded and failed instances are left as they
// are.
void SoundHandle::Instance::UpdateLoadState()
{
    FMOD::OpenState openState = FMOD::kOpenStateLoading;
    if (m_LoadState == SoundHandleShared::kLoading)
    {
        if (PollOpenState(*this, m_FSB, openState) && openState == FMOD::kOpenStateReady)
            SelectSubSound(*this);
    }
    else if (m_LoadState == SoundHandleShared::kLoadingSubSound)
    {
        if (!PollOpenState(*this, m_Sound, openState))
            return;
        if (openState == FMOD::kOpenStateReady)
        {
            // The user data is attached before the state becomes kLoaded, so a sub-sound that
            // reports loaded already leads back to its instance.
            ORVEX_SOUND_CHECK_TEXT(m_Sound->setUserData(GetKitUserData()), "m_Sound->setUserData(&m_UserData)");
            m_LoadState = SoundHandleShared::kLoaded;
        }
    }
}

// Expects m_FSB to be open and ready. It either selects the sub-sound at m_SubSoundIndex, which
// then has to become ready itself, or uses the opened sound directly.
void SelectSubSound(SoundHandle::Instance& instance)
{
    FMOD::Sound* sound = instance.m_FSB;
    int32_t numSubSounds = 0;
    ORVEX_SOUND_CHECK_TEXT(sound->getNumSubSounds(&numSubSounds), "sound->getNumSubSounds (&numSubSounds)");
    FMOD::Sound* subSound = nullptr;
    if (numSubSounds > 0 && sound->getSubSound(instance.m_SubSoundIndex, &subSound) != FMOD::kResultOK)
        subSound = nullptr;
    if (subSound != nullptr)
    {
        instance.m_Sound = subSound;
        instance.m_LoadState = SoundHandleShared::kLoadingSubSound;
        return;
    }
    // With no sub-sound, or none at that index, the container itself is the sound. It is moved and
    // m_FSB cleared, so that the destructor releases it once, and it is loaded at once because it
    // was already ready.
    instance.m_Sound = sound;
    instance.m_FSB = nullptr;
    instance.m_LoadState = SoundHandleShared::kLoaded;
}

void DestroySoundInstance(SoundHandle::Instance* instance)
{
    ORVEX_DELETE(instance, kMemAudio);
}

// ---- SoundHandleAPI -------------------------------------------------------------------------

SoundHandleShared::LoadState SoundHandleAPI::GetLoadState() const
{
    return IsEmpty() ? SoundHandleShared::kUnloaded : AsInstance(this)->m_LoadState;
}

namespace
{
// Gives the queries below their common rule: empty, loading and failed sounds yield null, and the
// query then answers 0. A 0 can therefore mean "not loaded yet"; GetLoadState tells the
// difference.
FMOD::Sound* LoadedSound(const SoundHandleAPI* api, bool isEmpty)
{
    if (isEmpty)
        return nullptr;
    const SoundHandle::Instance* instance = AsInstance(api);
    return instance->m_LoadState == SoundHandleShared::kLoaded ? instance->m_Sound : nullptr;
}
} // namespace

uint32_t SoundHandleAPI::GetLengthPCM() const
{
    CheckIsMainThread("unsigned int __thiscall SoundHandleAPI::GetLengthPCM(void) const");
    FMOD::Sound* sound = LoadedSound(this, IsEmpty());
    uint32_t length = 0;
    if (sound != nullptr)
        ORVEX_SOUND_CHECK_TEXT(sound->getLength(&length, FMOD::kTimeUnitPCM),
                               "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM)");
    return length;
}

float SoundHandleAPI::GetLengthMS() const
{
    CheckIsMainThread("float __thiscall SoundHandleAPI::GetLengthMS(void) const");
    FMOD::Sound* sound = LoadedSound(this, IsEmpty());
    uint32_t length = 0;
    if (sound != nullptr)
        ORVEX_SOUND_CHECK_TEXT(sound->getLength(&length, FMOD::kTimeUnitMS),
                               "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)");
    // A float holds whole milliseconds exactly up to 16777216, about 4.6 hours; longer lengths are
    // rounded.
    return static_cast<float>(length);
}

int32_t SoundHandleAPI::GetNumChannels() const
{
    CheckIsMainThread("int __thiscall SoundHandleAPI::GetNumChannels(void) const");
    FMOD::Sound* sound = LoadedSound(this, IsEmpty());
    int32_t channels = 0;
    if (sound != nullptr)
        ORVEX_SOUND_CHECK_TEXT(sound->getFormat(NULL, NULL, &channels, NULL),
                               "instance->m_Sound->getFormat(NULL, NULL, &channels, NULL)");
    return channels;
}

float SoundHandleAPI::GetFrequency() const
{
    CheckIsMainThread("float __thiscall SoundHandleAPI::GetFrequency(void) const");
    FMOD::Sound* sound = LoadedSound(this, IsEmpty());
    float frequency = 0.0f;
    if (sound != nullptr)
        ORVEX_SOUND_CHECK_TEXT(sound->getDefaults(&frequency, NULL, NULL, NULL),
                               "instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL)");
    return frequency;
}

// `samples` and `offsetSamples` count frames, while `data` holds interleaved values, so it must
// have samples times channels of them.
bool SoundHandleAPI::SetData(const float* data, uint32_t samples, uint32_t offsetSamples)
{
    CheckIsMainThread("bool __thiscall SoundHandleAPI::SetData(const float *,unsigned int,unsigned int)");
    DataAccess access;
    if (!OpenDataAccess(this, IsEmpty(), true, access))
        return false;
    // Cutting to the sound's length, whatever the offset, keeps a locked span from covering more
    // than the whole sound once. Data that runs past the end continues at the start.
    if (samples > access.clipSamples)
    {
        ORVEX_REPORT(kLogModeWarning, access.context, "Data too long to fit the audioclip: %s. %u sample(s) discarded",
                     access.clipName, samples - access.clipSamples);
        samples = access.clipSamples;
    }
    LockedSpan span;
    if (!LockSpan(access, samples, offsetSamples, span))
        return false;
    // For a 1000-frame 16-bit stereo sound, 300 frames at offset 900 are 1200 bytes, or 600
    // values. The first part holds 400 bytes, so 200 values go there and 400 to the start of the
    // sound. The minimums keep the reads from `data` within those 600.
    const uint64_t values = span.lengthBytes / span.bytesPerSample;
    const uint64_t first = std::min<uint64_t>(span.len1 / span.bytesPerSample, values);
    ConvertFromFloat(access.format, data, span.ptr1, first);
    if (span.ptr2 != nullptr)
    {
        const uint64_t second = std::min<uint64_t>(span.len2 / span.bytesPerSample, values - first);
        ConvertFromFloat(access.format, data + first, span.ptr2, second);
    }
    UnlockSpan(access, span);
    return true;
}

bool SoundHandleAPI::GetData(float* out, uint32_t samples, uint32_t offsetSamples) const
{
    CheckIsMainThread("bool __thiscall SoundHandleAPI::GetData(float *,unsigned int,unsigned int) const");
    DataAccess access;
    if (!OpenDataAccess(this, IsEmpty(), false, access))
        return false;
    // `out` needs room for the reduced frame count times the channels.
    if (samples > access.clipSamples)
    {
        ORVEX_REPORT(kLogModeWarning, access.context, "Data longer than the AudioClip: %s. %u sample(s) copied",
                     access.clipName, access.clipSamples);
        samples = access.clipSamples;
    }
    LockedSpan span;
    if (!LockSpan(access, samples, offsetSamples, span))
        return false;
    // `out` is sized for the requested span only, so the copy runs only if both locked parts
    // together fit in it. The unlock comes after both branches because the lock is held in either
    // case.
    const uint64_t total = static_cast<uint64_t>(span.len1) + span.len2;
    if (total > span.lengthBytes)
        ORVEX_REPORT(kLogModeWarning, access.context, "Array can not hold the number of samples (%d)",
                     static_cast<int32_t>(total - span.lengthBytes));
    else
    {
        const uint64_t first = span.len1 / span.bytesPerSample;
        ConvertToFloat(access.format, span.ptr1, out, first);
        if (span.ptr2 != nullptr)
            ConvertToFloat(access.format, span.ptr2, out + first, span.len2 / span.bytesPerSample);
    }
    UnlockSpan(access, span);
    return true;
}
