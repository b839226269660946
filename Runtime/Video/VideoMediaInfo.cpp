/*
 * Implements the description record of an opened video: plain fields behind virtual getters and
 * setters, plus a vector of audio tracks. Cloning allocates a record of the receiver's own class
 * and lets CopyFrom fill it through the source's getters, so one variant can be filled from
 * another. The track count must be set before any track details, because the per-track setters
 * drop an index the vector does not yet hold.
 */
#include "Runtime/Video/VideoMediaInfo.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"

// The pixel layout is not carried over: it belongs to the class, so a WebM record filled from a
// Windows one still answers 4.
void VideoMediaInfo::CopyFrom(const VideoMediaInfo& other)
{
    SetHasVideoStream(other.GetHasVideoStream());
    uint32_t width, height;
    other.GetSize(width, height);
    // Written directly because SetSize would also reset the display rectangle, which is copied on
    // its own below.
    m_Width = width;
    m_Height = height;
    int32_t x, y, w, h;
    other.GetDisplayRect(x, y, w, h);
    SetDisplayRect(x, y, w, h);
    float aspectX, aspectY;
    other.GetPixelAspectRatio(aspectX, aspectY);
    SetPixelAspectRatio(aspectX, aspectY);
    SetFrameRate(other.GetFrameRate());
    SetReserved(other.GetReserved());
    SetFrameCount(other.GetFrameCount());
    SetAlphaMode(other.GetAlphaMode());
    SetFirstExtra(other.GetFirstExtra());
    SetSecondExtra(other.GetSecondExtra());
    const uint16_t tracks = other.GetAudioTrackCount();
    // Sizes the vector first; otherwise the setters in the loop would ignore every track beyond
    // the old count.
    SetAudioTrackCount(tracks);
    for (uint16_t i = 0; i < tracks; ++i)
    {
        SetAudioChannelCount(i, other.GetAudioChannelCount(i));
        SetAudioSampleRate(i, other.GetAudioSampleRate(i));
        SetAudioLanguage(i, other.GetAudioLanguage(i));
    }
}

VideoMediaInfo* VideoMediaInfo::Clone(MemoryLabel label) const
{
    VideoMediaInfo* copy = ORVEX_NEW(VideoMediaInfo, label);
    copy->CopyFrom(*this);
    return copy;
}

// Overridden because the base version would make a plain record, whose pixel layout is 6 instead
// of 4.
VideoMediaInfo* WebMVideoMediaInfo::Clone(MemoryLabel label) const
{
    VideoMediaInfo* copy = ORVEX_NEW(WebMVideoMediaInfo, label);
    copy->CopyFrom(*this);
    return copy;
}

VideoMediaInfo* WindowsVideoMediaInfo::Clone(MemoryLabel label) const
{
    VideoMediaInfo* copy = ORVEX_NEW(WindowsVideoMediaInfo, label);
    copy->CopyFrom(*this);
    return copy;
}

void VideoMediaInfo::GetSize(uint32_t& width, uint32_t& height) const
{
    width = m_Width;
    height = m_Height;
}

void VideoMediaInfo::SetSize(uint32_t width, uint32_t height)
{
    m_Width = width;
    m_Height = height;
    SetDisplayRect(0, 0, int32_t(width), int32_t(height));
}

void VideoMediaInfo::GetDisplayRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    x = m_DisplayX;
    y = m_DisplayY;
    width = m_DisplayWidth;
    height = m_DisplayHeight;
}

void VideoMediaInfo::SetDisplayRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_DisplayX = x;
    m_DisplayY = y;
    m_DisplayWidth = width;
    m_DisplayHeight = height;
}

void VideoMediaInfo::GetPixelAspectRatio(float& x, float& y) const
{
    x = m_PixelAspectX;
    y = m_PixelAspectY;
}

void VideoMediaInfo::SetPixelAspectRatio(float x, float y)
{
    m_PixelAspectX = x;
    m_PixelAspectY = y;
}

void VideoMediaInfo::SetAudioTrackCount(uint16_t count)
{
    // Tracks below both the old and the new count keep their details; going from 3 tracks to 2
    // drops the last one.
    m_Tracks.resize(count);
    m_Tracks.shrink_to_fit();
}

void VideoMediaInfo::SetAudioChannelCount(uint16_t track, uint16_t count)
{
    if (track < m_Tracks.size())
        m_Tracks[track].channelCount = count;
}

uint16_t VideoMediaInfo::GetAudioChannelCount(uint16_t track) const
{
    // The field is 32 bits wide but its setter takes a 16-bit value, so the cast loses nothing.
    return track < m_Tracks.size() ? uint16_t(m_Tracks[track].channelCount) : uint16_t(0);
}

void VideoMediaInfo::SetAudioSampleRate(uint16_t track, uint32_t rate)
{
    if (track < m_Tracks.size())
        m_Tracks[track].sampleRate = rate;
}

uint32_t VideoMediaInfo::GetAudioSampleRate(uint16_t track) const
{
    return track < m_Tracks.size() ? m_Tracks[track].sampleRate : 0u;
}

void VideoMediaInfo::SetAudioLanguage(uint16_t track, const CoreString& language)
{
    if (track < m_Tracks.size())
        m_Tracks[track].language = language;
}

CoreString VideoMediaInfo::GetAudioLanguage(uint16_t track) const
{
    return track < m_Tracks.size() ? m_Tracks[track].language : CoreString();
}
