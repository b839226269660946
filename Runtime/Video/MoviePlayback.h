#pragma once

// A legacy movie's playback as the audio side sees it: the movie's audio
// channel count, sample rate and duration (seconds, negative while not
// known), its loop flag, and the sound channel its audio plays on. The
// channel is reference counted: attaching one takes a reference, releases
// the previous one and applies the loop flag to it; attaching null detaches.
// Nothing decodes movies in this build, so the counts stay 0.
//
// Threading: main thread. Ownership: one reference of the attached channel.

#include <cstdint>

// A sound channel a movie can hold (the audio module's channels implement
// it).
class MovieAudioChannel
{
public:
    virtual void Retain() = 0;
    virtual void Release() = 0;
    virtual void SetLoop(bool loop) = 0;

protected:
    ~MovieAudioChannel() = default;
};

class MoviePlayback
{
public:
    MoviePlayback() = default;
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    int32_t GetMovieAudioChannelCount() const { return m_AudioChannelCount; }
    int32_t GetMovieAudioRate() const { return m_AudioRate; }
    double GetMovieTotalDuration() const { return m_Duration; }
    void SetAudioFormat(int32_t channels, int32_t rate, double duration);

    void SetAudioChannel(MovieAudioChannel* channel);
    MovieAudioChannel* GetAudioChannel() const { return m_AudioChannel; }
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }

private:
    int32_t m_AudioChannelCount = 0;
    int32_t m_AudioRate = 0;
    double m_Duration = -1.0;
    bool m_Loop = false;
    MovieAudioChannel* m_AudioChannel = nullptr;
};
