#pragma once

// The sound channel a legacy movie's playback holds: a reference-counted
// wrapper around the weak channel handle of the audio source that plays the
// movie's clip. The playback stops, pauses, loops and polls the channel
// through it; once stopped (or once the kit channel has gone) the handle is
// empty and every call does nothing.
//
// Threading: main thread. Ownership: the wrapper frees itself when its last
// reference goes; it never owns the channel instance.

#include <cstdint>

#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Video/Textures/MoviePlayback.h"

class MovieSoundChannel final : public MovieAudioChannel
{
public:
    // A new wrapper with no reference yet (the playback takes the first).
    static MovieSoundChannel* Create(const SoundChannel& channel);

    void Retain() override { ++m_References; }
    void Release() override;
    void SetLoop(bool loop) override;
    void Stop() override;
    void UpdatePauseState(bool paused) override;
    bool IsPlaying() const override;

    const SoundChannel& GetChannel() const { return m_Channel; }

private:
    explicit MovieSoundChannel(const SoundChannel& channel) : m_Channel(channel) {}
    ~MovieSoundChannel() = default;
    friend struct MovieSoundChannelDeleter;

    SoundChannel m_Channel;
    int32_t m_References = 0;
};

// A source that starts playing a legacy movie's clip hands the new channel
// to the clip's playback (nothing for any other clip).
class AudioClip;
void AttachMovieSoundChannel(AudioClip& clip, const SoundChannel& channel);
