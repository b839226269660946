#pragma once

// What a video playback needs of the audio library above it: a channel made
// on an audio source, given back to it, and whether the source still lives.
// The channel is opaque here; the view carries its sample ring (written by
// the playback, read by the audio side), its layout and the byte the audio
// side sets when it has let the channel go. Null members mean no audio: the
// tracks stay silent.

#include <cstdint>

#include "Runtime/Core/Utilities/HookMembers.h"

struct SampleRing;

struct VideoAudioChannelView
{
    // The audio side's own record; null for none.
    void* channel = nullptr;
    SampleRing* ring = nullptr;
    int32_t channelCount = 0;
    int32_t sampleRate = 0;
    // Set by the audio side when the channel is no longer the video's to write.
    const bool* detached = nullptr;
};

struct VideoAudioHooks
{
    // A new channel on the source with that instance identifier; false
    // (view untouched) when the source is gone or refuses.
    bool (*createVideoAudioChannel)(int32_t sourceInstanceId, int32_t channels, int32_t sampleRate,
                                    VideoAudioChannelView& out) = nullptr;
    // Hands a live channel back to its source, or frees one the source has
    // let go.
    void (*destroyVideoAudioChannel)(int32_t sourceInstanceId, const VideoAudioChannelView& channel) = nullptr;
    bool (*isAudioSourceAlive)(int32_t sourceInstanceId) = nullptr;
};
void SetVideoAudioHooks(const VideoAudioHooks& hooks);
const VideoAudioHooks& GetVideoAudioHooks();
ORVEX_HOOK_PROVIDERS(VideoAudioHooks, "the audio sources (orvex_audio)")
ORVEX_HOOK_MEMBERS(VideoAudioHooks, createVideoAudioChannel, destroyVideoAudioChannel, isAudioSourceAlive)
