/*
 * Stores a movie's audio format and loop flag and keeps one counted reference to its sound
 * channel.
 */
#include "Runtime/Video/MoviePlayback.h"

MoviePlayback::~MoviePlayback()
{
    SetAudioChannel(nullptr);
}

void MoviePlayback::SetAudioFormat(int32_t channels, int32_t rate, double duration)
{
    m_AudioChannelCount = channels;
    m_AudioRate = rate;
    m_Duration = duration;
}

void MoviePlayback::SetAudioChannel(MovieAudioChannel* channel)
{
    // Retaining first keeps the channel alive when the same one is attached again with only this
    // reference left.
    if (channel != nullptr)
        channel->Retain();
    if (m_AudioChannel != nullptr)
        m_AudioChannel->Release();
    m_AudioChannel = channel;
    if (m_AudioChannel != nullptr)
        m_AudioChannel->SetLoop(m_Loop);
}

void MoviePlayback::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_AudioChannel != nullptr)
        m_AudioChannel->SetLoop(loop);
}
