#pragma once

// A video's audio track played through an AudioSource: a kit channel that
// plays the custom unit "Video Audio", which the kit's mixer feeds from the
// record's sample ring (silence where the ring runs short); the video side
// writes the ring. The channel follows the source's routing, 3D placement,
// volume, mute, priority, Doppler level and distances, but not its pitch,
// loop, pause or stop.
//
// Threading: main thread, except `ReadCallback` (the kit's mixer thread)
// and the ring's producer side. Ownership: shared by the source and the
// video side; the source frees a record it destroys, and a record it let go
// of while the video side still holds it is marked detached for the video
// side to free (label "Video").

#include <cstdint>

#include "Kits/FMOD/FMODApi.h"
#include "Runtime/Core/Threads/SampleRing.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Utilities/List.h"

class AudioSource;

// The largest ring a track may ask for.
constexpr uint64_t kMaxVideoAudioRingBytes = uint64_t(64) << 20;

struct VideoAudioChannel
{
    VideoAudioChannel() : node(this) {}

    ListNode<VideoAudioChannel> node;
    FMOD::DSP* dsp = nullptr;
    SoundChannel channel;
    SampleRing ring;
    int32_t channelCount = 0;
    int32_t sampleRate = 0;
    bool detached = false;

    // The ring by the capacity rule; false, with a warning, for a size
    // above kMaxVideoAudioRingBytes or a ring that cannot be allocated.
    bool Init(int32_t channels, int32_t rate);
    // The unit and its kit channel, playing at once; false when the kit
    // gives either no unit or no channel.
    bool Start(AudioSource* source);
    void Stop();
    static void Free(VideoAudioChannel* record, MemoryLabel label);
    static FMOD::Result ReadCallback(FMOD::DSPState* state, float* in, float* out, uint32_t length, int32_t inChannels,
                                     int32_t outChannels);
};

// A record of the label "Video" (alignment 16), not initialised.
VideoAudioChannel* NewVideoAudioChannel();
