#pragma once

// What a video back end tells about an opened video: its size and display
// rectangle, pixel aspect, frame rate and count, pixel layout, alpha mode and
// its audio tracks (channels, sample rate, language). The same record, filled
// by a caller, is the request handed to an open (its alpha mode is the mode
// wanted). Each back end has its own variant, which differs only in the pixel
// layout it answers (kVideoPixelFormat*).
//
// Threading: written by the back end while it opens; afterwards only read,
// from any thread, without a lock.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/CoreString.h"

// How a path is played (also a clip's "m_Format").
enum VideoMediaKind : int32_t
{
    // Recognised, with no back end in this build.
    kVideoMediaUnsupported = 0,
    // Media Foundation (and URLs of a network scheme).
    kVideoMediaPlatform = 1,
    // Ogg Theora, played by the legacy movie texture only.
    kVideoMediaOggTheora = 3,
    kVideoMediaWebM = 4,
    // Not known by extension: classify the path when it is opened.
    kVideoMediaByPath = 6,
};

// The pixel layouts of decoded frames.
enum : int32_t
{
    kVideoPixelFormatPlatform = 1,
    kVideoPixelFormatWebM = 4,
    kVideoPixelFormatNone = 6,
};

// Alpha modes of a video (and of a request).
enum VideoAlphaMode : int32_t
{
    kVideoAlphaNone = 0,
    // A separate alpha plane beside the colour.
    kVideoAlphaPlane = 1,
    // No alpha wanted.
    kVideoAlphaOpaque = 2,
    // Colour and alpha side by side in each frame; half the coded width shows.
    kVideoAlphaSplit = 3,
};

inline bool IsVideoAlphaWanted(int32_t mode)
{
    return mode == kVideoAlphaPlane || mode == kVideoAlphaSplit;
}

struct VideoAudioTrackInfo
{
    int32_t channelCount = 0;
    uint32_t sampleRate = 0;
    CoreString language;
};

class VideoMediaInfo
{
public:
    VideoMediaInfo() = default;
    VideoMediaInfo(const VideoMediaInfo&) = default;
    VideoMediaInfo& operator=(const VideoMediaInfo&) = default;
    virtual ~VideoMediaInfo() = default;

    // Every property of `other`, read through its getters, then its tracks.
    virtual void CopyFrom(const VideoMediaInfo& other);
    // A new record of this record's class with the same properties.
    virtual VideoMediaInfo* Clone(MemoryLabel label) const;

    virtual int32_t GetHasVideoStream() const { return m_HasVideoStream; }
    virtual void SetHasVideoStream(int32_t value) { m_HasVideoStream = value; }
    virtual void GetSize(uint32_t& width, uint32_t& height) const;
    // Also sets the display rectangle to the whole frame.
    virtual void SetSize(uint32_t width, uint32_t height);
    virtual void GetDisplayRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
    virtual void SetDisplayRect(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void GetPixelAspectRatio(float& x, float& y) const;
    virtual void SetPixelAspectRatio(float x, float y);
    virtual float GetFrameRate() const { return float(m_FrameRate); }
    virtual void SetFrameRate(float rate) { m_FrameRate = rate; }
    virtual int32_t GetPixelFormat() const { return kVideoPixelFormatNone; }
    virtual int32_t GetReserved() const { return m_Reserved; }
    virtual void SetReserved(int32_t value) { m_Reserved = value; }
    virtual uint64_t GetFrameCount() const { return m_FrameCount; }
    virtual void SetFrameCount(uint64_t count) { m_FrameCount = count; }
    virtual int32_t GetAlphaMode() const { return m_AlphaMode; }
    virtual void SetAlphaMode(int32_t mode) { m_AlphaMode = mode; }
    virtual int32_t GetFirstExtra() const { return m_FirstExtra; }
    virtual void SetFirstExtra(int32_t value) { m_FirstExtra = value; }
    virtual int32_t GetSecondExtra() const { return m_SecondExtra; }
    virtual void SetSecondExtra(int32_t value) { m_SecondExtra = value; }
    // New tracks have 0 channels, rate 0 and no language.
    virtual void SetAudioTrackCount(uint16_t count);
    virtual uint16_t GetAudioTrackCount() const { return uint16_t(m_Tracks.size()); }
    // The per-track calls ignore a track at or beyond the count (getters
    // answer 0 or an empty text).
    virtual void SetAudioChannelCount(uint16_t track, uint16_t count);
    virtual uint16_t GetAudioChannelCount(uint16_t track) const;
    virtual void SetAudioSampleRate(uint16_t track, uint32_t rate);
    virtual uint32_t GetAudioSampleRate(uint16_t track) const;
    virtual void SetAudioLanguage(uint16_t track, const CoreString& language);
    virtual CoreString GetAudioLanguage(uint16_t track) const;

    bool HasAlpha() const { return IsVideoAlphaWanted(GetAlphaMode()); }

private:
    int32_t m_HasVideoStream = 0;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    int32_t m_DisplayX = -1;
    int32_t m_DisplayY = -1;
    int32_t m_DisplayWidth = -1;
    int32_t m_DisplayHeight = -1;
    float m_PixelAspectX = 1.0f;
    float m_PixelAspectY = 1.0f;
    double m_FrameRate = 0.0;
    int32_t m_Reserved = 0;
    uint64_t m_FrameCount = 0;
    int32_t m_AlphaMode = 0;
    int32_t m_FirstExtra = 1;
    int32_t m_SecondExtra = 2;
    std::vector<VideoAudioTrackInfo> m_Tracks;
};

// The record of the WebM back end (pixel layout 4).
class WebMVideoMediaInfo : public VideoMediaInfo
{
public:
    int32_t GetPixelFormat() const override { return kVideoPixelFormatWebM; }
    VideoMediaInfo* Clone(MemoryLabel label) const override;
};

// The record of the Media Foundation back end (pixel layout 1).
class WindowsVideoMediaInfo : public VideoMediaInfo
{
public:
    int32_t GetPixelFormat() const override { return kVideoPixelFormatPlatform; }
    VideoMediaInfo* Clone(MemoryLabel label) const override;
};
