#pragma once

// The video media of WebM files: the container walk (WebMContainer), the
// first VP8 video track decoded with libvpx (one thread; a second VP8
// stream in block additions for alpha), Vorbis audio tracks
// (WebMVorbisTrack), and frames handed out as RGBA (converted on the CPU)
// or as Y/Cb/Cr plane images. It reads a byte range of a local file or a
// downloaded URL (WebMSources). It logs nothing: every failure answers
// false.
//
// Threading: as VideoMedia (one thread at a time; the description is fixed
// once open).

#include <cstdint>
#include <vector>

#include <vpx/vpx_decoder.h>

#include "Runtime/Video/VideoMedia.h"
#include "Runtime/Video/WebM/WebMContainer.h"
#include "Runtime/Video/WebM/WebMSources.h"

class WebMVorbisTrack;

// The decoders this back end knows, by the stream's four-character code.
struct WebMCodecEntry
{
    const char* name;
    uint32_t fourcc;
    vpx_codec_iface_t* (*decoder)();
};
const WebMCodecEntry& FindWebMCodec(uint32_t fourcc);

class WebMVideoMedia : public VideoMedia
{
public:
    using VideoMedia::Open;

    WebMVideoMedia();
    ~WebMVideoMedia() override;

    const VideoMediaInfo* GetInfo() const override { return &m_Info; }
    void SetAudioTrackEnabled(uint16_t track, bool enabled) override;
    bool TakeAudioSamples(uint16_t track, dynamic_array<float>& samples) override;
    bool SeekToFrame(int64_t frame) override;
    const CoreString& GetPath() const override { return m_Path; }
    bool Open(const char* path, uint64_t offset, uint64_t size, int32_t mode, const VideoMediaInfo* request) override;
    void Close() override;
    bool DecodeRGBA(ImageReference& image, VideoFrameInfo* info) override;
    bool DecodePlanes(ImageReference* y, ImageReference* cb, ImageReference* cr, VideoFrameInfo* info) override;
    bool SkipFrames(int64_t count) override;
    bool Rewind() override;

    bool IsOpen() const { return m_IsOpen; }
    // The next frame of the video track into the frame (and alpha) buffer: 0
    // a frame was read, 1 the end of the container, -1 a read failure.
    int ReadNextVideoBlock();

protected:
    double GetFrameRateValue() const override { return m_FrameRate; }

private:
    bool OpenContainer(const char* path, uint64_t offset, uint64_t size);
    void CloseContainer();
    // False (the open fails) for a measured interval of 0.
    bool EstimateFrameRate();
    // The demuxer at the first cluster's first entry.
    void PositionAtStart();
    // Decodes the buffered frame (and its alpha); false when libvpx gives no
    // frame or one of another size than the track's.
    bool DecodeBufferedFrame(vpx_image_t*& image, vpx_image_t*& alpha);
    // The next frame read and decoded: 0 decoded, 1 the end of the
    // container (nothing decoded), -1 a read or decode failure.
    int ReadAndDecodeFrame(vpx_image_t*& image, vpx_image_t*& alpha);
    void AdvanceFrame(VideoFrameInfo* info);
    // Audio off while frames are only decoded; the previous flags restored.
    std::vector<bool> DisableAudio();
    void RestoreAudio(const std::vector<bool>& enabled, bool resetEnabled);
    void ResetAudio();
    WebMVorbisTrack* AudioTrackForNumber(uint64_t number);

    WebMVideoMediaInfo m_Info;
    CoreString m_Path;
    int32_t m_OpenMode = 0;
    bool m_IsOpen = false;
    vpx_codec_ctx_t m_Decoder = {};
    vpx_codec_ctx_t m_AlphaDecoder = {};
    bool m_DecoderReady = false;
    bool m_AlphaDecoderReady = false;
    const WebMCodecEntry* m_Codec = nullptr;

    WebMByteReader m_Reader;
    WebMContainer m_Container;
    // One slot per audio track, null for tracks that are not Vorbis.
    std::vector<WebMVorbisTrack*> m_AudioTracks;
    size_t m_ClusterIndex = 0;
    bool m_ClusterLoaded = false;
    std::vector<WebMBlockEntry> m_ClusterEntries;
    size_t m_EntryIndex = 0;
    size_t m_FrameInBlock = 0;
    uint64_t m_VideoTrack = 0;
    bool m_HasVideoTrack = false;
    int64_t m_LastBlockTime = 0;
    std::vector<uint8_t> m_FrameBuffer;
    std::vector<uint8_t> m_AlphaBuffer;

    uint32_t m_EncodedWidth = 0;
    uint32_t m_EncodedHeight = 0;
    uint32_t m_DisplayWidth = 0;
    uint32_t m_DisplayHeight = 0;
    // The width reported (half the encoded one for side-by-side alpha).
    uint32_t m_Width = 0;
    uint32_t m_FourCC = 0;
    double m_FrameRate = 0.0;
    bool m_HasAlphaStream = false;
    bool m_SplitAlpha = false;
    uint64_t m_FrameIndex = 0;
    double m_Time = 0.0;
    uint64_t m_FrameCount = 0;
};

// The back-end table's creation calls: a media opened whole for reading
// with the given request, and one opened for writing (which fails).
VideoMedia* CreateWebMVideoMediaForReading(const char* path, const VideoMediaInfo* request);
VideoMedia* CreateWebMVideoMediaForWriting(const char* path, const VideoMediaInfo* request);
