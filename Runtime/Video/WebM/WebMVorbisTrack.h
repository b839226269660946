#pragma once

// The Vorbis decoder of one audio track of a WebM file: set up from the
// track's codec private data (the three header packets in Xiph lacing), it
// decodes each block's frames as packets and appends the samples to its
// array, interleaved (sample k of channel c at k x channels + c).
//
// Threading: the media's thread.

#include <cstdint>
#include <vector>

#include <vorbis/codec.h>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

// The three header packets of Xiph-laced codec private data; false when the
// data is not two laced lengths and a rest, or a length runs past it.
bool SplitXiphLacedHeaders(const uint8_t* data, size_t size, const uint8_t* packets[3], size_t sizes[3]);

class WebMVorbisTrack
{
public:
    WebMVorbisTrack(uint64_t trackNumber, const CoreString& language);
    ~WebMVorbisTrack();
    WebMVorbisTrack(const WebMVorbisTrack&) = delete;
    WebMVorbisTrack& operator=(const WebMVorbisTrack&) = delete;

    // Feeds the headers; the decoder exists only when all three are taken.
    bool Setup(const uint8_t* codecPrivate, size_t size);
    bool IsReady() const { return m_Ready; }
    // Each frame one packet; a libvorbis failure stops the block.
    void DecodeBlock(const std::vector<std::vector<uint8_t>>& frames);
    // Drops what the decoder holds and the samples not taken yet.
    void Reset();

    uint64_t GetTrackNumber() const { return m_TrackNumber; }
    const CoreString& GetLanguage() const { return m_Language; }
    int32_t GetChannelCount() const { return m_Channels; }
    uint32_t GetSampleRate() const { return m_SampleRate; }
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    dynamic_array<float>& GetSamples() { return m_Samples; }

private:
    void Release();

    uint64_t m_TrackNumber;
    CoreString m_Language;
    int64_t m_PacketCounter = 0;
    bool m_Enabled = true;
    dynamic_array<float> m_Samples;
    int32_t m_Channels = 0;
    uint32_t m_SampleRate = 0;
    vorbis_info m_VorbisInfo;
    vorbis_comment m_Comment;
    vorbis_dsp_state m_Dsp;
    vorbis_block m_Block;
    bool m_Ready = false;
};
