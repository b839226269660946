/*
 * Gives a legacy movie's playback a counted handle on the sound channel that plays its clip.
 * AttachMovieSoundChannel builds the handle and passes it to the playback; the control calls look
 * the instance up each time and skip it when it is gone.
 */
#include "Runtime/Audio/MovieSoundChannel.h"

#include <new>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

struct MovieSoundChannelDeleter
{
    static void Delete(MovieSoundChannel* channel)
    {
        // Create uses placement new, so the destructor is called by hand before the memory is
        // returned.
        channel->~MovieSoundChannel();
        ORVEX_FREE(kMemAudio, channel);
    }
};

MovieSoundChannel* MovieSoundChannel::Create(const SoundChannel& channel)
{
    void* memory = ORVEX_MALLOC_ALIGNED(kMemAudio, sizeof(MovieSoundChannel), alignof(MovieSoundChannel));
    return memory != nullptr ? new (memory) MovieSoundChannel(channel) : nullptr;
}

void MovieSoundChannel::Release()
{
    if (--m_References <= 0)
        MovieSoundChannelDeleter::Delete(this);
}

void MovieSoundChannel::SetLoop(bool loop)
{
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->SetLoop(loop);
}

void MovieSoundChannel::Stop()
{
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->Stop();
    // Emptied last, since the instance is reached through this handle.
    m_Channel.Release();
}

void MovieSoundChannel::UpdatePauseState(bool paused)
{
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->SetPaused(paused);
}

bool MovieSoundChannel::IsPlaying() const
{
    SoundChannelInstance* instance = m_Channel.GetInstance();
    bool playing = false;
    if (instance != nullptr)
        instance->isPlaying(&playing);
    return playing;
}

void AttachMovieSoundChannel(AudioClip& clip, const SoundChannel& channel)
{
    if (!clip.IsLegacy() || !channel.IsValid())
        return;
    MoviePlayback* playback = clip.GetMoviePlayback();
    if (playback == nullptr)
        return;
    if (MovieSoundChannel* handle = MovieSoundChannel::Create(channel))
    {
        // The playback's reference is the only one.
        handle->Retain();
        playback->SetAudioChannel(handle);
        // Drops the local reference. If the playback took none, the count goes from 1 to 0 and the
        // wrapper is freed here.
        handle->Release();
    }
}
