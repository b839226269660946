#pragma once

// What a video playback needs of the audio library above it: a channel made
// on an audio source, given back to it, and whether the source still lives;
// and what a legacy movie's playback needs of its audio clip (an AudioClip,
// opaque here): queueing decoded 16-bit samples (refused while the clip's
// queue would reach 65536 bytes), emptying the queue, the clip's movie
// playback, its load state, the creation of its movie stream, and a new clip
// for a movie made from a download.
// The channel is opaque here; the view carries its sample ring (written by
// the playback, read by the audio side), its layout and the byte the audio
// side sets when it has let the channel go. Null members mean no audio: the
// tracks stay silent.

#include <cstdint>

#include "Runtime/Core/Utilities/HookMembers.h"

struct SampleRing;
class MoviePlayback;
class Object;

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

    // The movie clip calls (null without the audio library: no movie sound).
    bool (*queueMovieAudio)(Object* clip, const void* bytes, uint32_t count) = nullptr;
    void (*clearMovieAudioQueue)(Object* clip) = nullptr;
    void (*setClipMoviePlayback)(Object* clip, MoviePlayback* playback) = nullptr;
    MoviePlayback* (*getClipMoviePlayback)(Object* clip) = nullptr;
    bool (*getClipLoadState)(Object* clip) = nullptr;
    // Creates the clip's movie stream over the playback; answers the load
    // state.
    bool (*initClipMovieStream)(Object* clip, MoviePlayback* playback) = nullptr;
    // A new, reset audio clip with an instance identifier; null when none can
    // be made.
    Object* (*createMovieAudioClip)() = nullptr;
    // The clip's object when `object` is an audio clip, else null.
    Object* (*asAudioClip)(Object* object) = nullptr;
};
void SetVideoAudioHooks(const VideoAudioHooks& hooks);
const VideoAudioHooks& GetVideoAudioHooks();
ORVEX_HOOK_PROVIDERS(VideoAudioHooks, "the audio sources and clips (orvex_audio)")
ORVEX_HOOK_MEMBERS(VideoAudioHooks, createVideoAudioChannel, destroyVideoAudioChannel, isAudioSourceAlive,
                   queueMovieAudio, clearMovieAudioQueue, setClipMoviePlayback, getClipMoviePlayback,
                   getClipLoadState, initClipMovieStream, createMovieAudioClip, asAudioClip)
