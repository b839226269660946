/*
 * Plays a video's sound as an FMOD channel whose samples come from a ring. Init sizes and
 * allocates the ring, Start puts a custom unit on a kit channel owned by the source, and the mixer
 * then pulls samples through ReadCallback until Stop. Init comes before Start, which uses its
 * channel count and rate. Stop comes before Free, because the unit keeps the record's address and
 * Free does not release the unit.
 */
#include "Runtime/Audio/VideoAudioChannel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
FMOD::Result VideoCheck(FMOD::Result result, int32_t line, const char* text)
{
    return CheckFMODResult(result, "Runtime/Audio/AudioSource", line, text);
}

// Loop-normal, 3D, software.
constexpr uint32_t kVideoChannelMode = 0x52;
} // namespace

VideoAudioChannel* NewVideoAudioChannel()
{
    void* memory = ORVEX_MALLOC_ALIGNED_NULL(kMemVideo, sizeof(VideoAudioChannel), 16);
    return memory != nullptr ? new (memory) VideoAudioChannel() : nullptr;
}

bool VideoAudioChannel::Init(int32_t channels, int32_t rate)
{
    channelCount = channels;
    sampleRate = rate;
    detached = false;
    const uint64_t capacity = SampleRingCapacityFor(channels, rate);
    // Checked while still 64 bits wide, so the narrowing to uint32_t below cannot cut the size.
    // Exactly 64 MiB is still accepted.
    if (capacity == 0 || capacity > kMaxVideoAudioRingBytes)
    {
        ORVEX_WARNING("A video's audio track of %d channels at %d Hz asks for a sample ring too large to play "
                      "(%llu bytes).",
                      channels, rate, static_cast<unsigned long long>(capacity));
        return false;
    }
    return ring.Allocate(uint32_t(capacity), kMemAudio);
}

bool VideoAudioChannel::Start(AudioSource* source)
{
    AudioManager* manager = GetAudioManagerPtr();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return false;
    FMOD::DSPDescription description = {};
    // The description is zeroed and one byte is held back, so the name stays terminated.
    std::strncpy(description.name, "Video Audio", sizeof(description.name) - 1);
    description.channels = channelCount;
    description.read = &VideoAudioChannel::ReadCallback;
    description.userData = this;
    FMOD::DSP* made = nullptr;
    if (VideoCheck(system->createDSP(&description, &made), __LINE__, "system->createDSP(&dspDesc, &customdsp)") !=
            FMOD::kResultOK ||
        made == nullptr)
        return false;
    FMOD::Channel* kitChannel = nullptr;
    // Starts paused, so that the mode, frequency and owner are set before the first sample is
    // heard.
    VideoCheck(system->playDSP(FMOD::kChannelFree, made, true, &kitChannel), __LINE__,
               "system->playDSP (FMOD_CHANNEL_FREE, customdsp, true, &customchannel)");
    // The unit is not yet stored in dsp, so Stop would not find it and it has to be released here.
    if (kitChannel == nullptr)
    {
        VideoCheck(made->release(), __LINE__, "customdsp->release ()");
        return false;
    }
    VideoCheck(kitChannel->setMode(kVideoChannelMode), __LINE__, "customchannel->setMode (mode)");
    VideoCheck(kitChannel->setFrequency(static_cast<float>(static_cast<uint32_t>(sampleRate))), __LINE__,
               "customchannel->setFrequency (sampleRate)");
    dsp = made;
    channel = SoundChannel::Create(SoundHandle(), true);
    if (SoundChannelInstance* instance = channel.GetInstance())
    {
        instance->SetFMODChannel(kitChannel);
        instance->SetOwner(source);
        // Plays from now on: no scheduled start to wait for.
        instance->SetPaused(false);
    }
    return true;
}

void VideoAudioChannel::Stop()
{
    if (SoundChannelInstance* instance = channel.GetInstance())
    {
        // The owner is cleared before the stop, and the channel is stopped before the unit it
        // plays is released.
        instance->SetOwner(nullptr);
        instance->Stop();
    }
    channel.Release();
    if (dsp != nullptr)
        VideoCheck(dsp->release(), __LINE__, "dsp->release ()");
    dsp = nullptr;
}

void VideoAudioChannel::Free(VideoAudioChannel* record, MemoryLabel label)
{
    if (record == nullptr)
        return;
    record->ring.FreeBuffer();
    record->channel.Release();
    // The record was built by placement new, so its destructor is called by hand before the memory
    // is freed.
    record->~VideoAudioChannel();
    ORVEX_FREE(label, record);
}

FMOD::Result VideoAudioChannel::ReadCallback(FMOD::DSPState* state, float*, float* out, uint32_t length,
                                             int32_t inChannels, int32_t)
{
    void* userData = nullptr;
    if (state != nullptr && state->instance != nullptr)
        VideoCheck(state->instance->getUserData(&userData), __LINE__, "dsp->getUserData((void**)&data)");
    const uint32_t count = length * static_cast<uint32_t>(std::max(inChannels, 0));
    VideoAudioChannel* record = static_cast<VideoAudioChannel*>(userData);
    const uint32_t got = record != nullptr ? record->ring.Read(out, count, 1) : 0;
    // For 1024 frames of 2 channels count is 2048; if the ring gives 1500 samples, the last 548
    // become silence. Without a record the whole block does.
    std::fill(out + got, out + count, 0.0f);
    return FMOD::kResultOK;
}
