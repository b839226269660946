/*
 * Plays the VP8 video and Vorbis audio of a WebM container one frame at a time. Open indexes the
 * container, picks the tracks, settles the frame rate and creates the decoders, in that order. A
 * frame then goes from a cluster's block entries into m_FrameBuffer and m_AlphaBuffer, through
 * libvpx and out as RGBA or planes. Audio has no read loop of its own: blocks passed on the way to
 * the next video frame are decoded into their track, where TakeAudioSamples collects them. Seeking
 * moves the same cursor of cluster, entry and frame, then decodes forward.
 */
#include "Runtime/Video/WebM/WebMVideoMedia.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <vpx/vp8dx.h>
#include <vpx/vpx_image.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Video/WebM/WebMColourConversion.h"
#include "Runtime/Video/WebM/WebMVorbisTrack.h"

namespace
{
constexpr uint64_t kTrackTypeVideo = 1;
constexpr uint64_t kTrackTypeAudio = 2;
constexpr uint32_t kFourCCVP8 = 0x30385056; // "VP80"

vpx_codec_iface_t* VP8Decoder()
{
    return vpx_codec_vp8_dx();
}

const WebMCodecEntry kCodecs[] = {
    {"vp8", kFourCCVP8, &VP8Decoder},
};

// On success the context holds libvpx state that needs vpx_codec_destroy; the two ready flags of
// the media record that.
bool InitDecoder(vpx_codec_ctx_t& context, const WebMCodecEntry& codec, uint32_t width, uint32_t height)
{
    vpx_codec_dec_cfg_t config = {};
    config.threads = 1;
    config.w = width;
    config.h = height;
    return vpx_codec_dec_init(&context, codec.decoder(), &config, 0) == VPX_CODEC_OK;
}

// A key frame's own size (its uncompressed header) must be the track's:
// checked before libvpx sizes its buffers by it.
bool KeyFrameFits(const std::vector<uint8_t>& data, uint32_t width, uint32_t height)
{
    // Bit 0 is clear on a VP8 key frame. Other frames carry no size, so they pass here and
    // DecodeInto checks the decoded image instead. The data must not be empty.
    if ((data[0] & 1) != 0)
        return true;
    if (data.size() < 10 || data[3] != 0x9D || data[4] != 0x01 || data[5] != 0x2A)
        return false;
    // Sizes are 14 bits, little-endian, with scaling bits above them that the mask drops: bytes
    // 0x80 0x02 give 0x0280, a width of 640.
    const uint32_t frameWidth = (uint32_t(data[6]) | uint32_t(data[7]) << 8) & 0x3FFF;
    const uint32_t frameHeight = (uint32_t(data[8]) | uint32_t(data[9]) << 8) & 0x3FFF;
    return frameWidth == width && frameHeight == height;
}

// One frame through a decoder: its image, of the expected size, flipped so
// that rows run bottom-up.
vpx_image_t* DecodeInto(vpx_codec_ctx_t& context, const std::vector<uint8_t>& data, uint32_t width, uint32_t height)
{
    // The order matters: KeyFrameFits reads data[0], so empty data has to be turned away first.
    // The size limit keeps the cast below from truncating.
    if (data.empty() || data.size() > std::numeric_limits<unsigned int>::max() || !KeyFrameFits(data, width, height))
        return nullptr;
    if (vpx_codec_decode(&context, data.data(), static_cast<unsigned int>(data.size()), nullptr, 0) != VPX_CODEC_OK)
        return nullptr;
    vpx_codec_iter_t iterator = nullptr;
    vpx_image_t* image = vpx_codec_get_frame(&context, &iterator);
    if (image == nullptr || image->d_w != width || image->d_h != height || image->fmt != VPX_IMG_FMT_I420)
        return nullptr;
    // Flipping copies no pixels: it points each plane at its last row and negates the stride. Code
    // that walks the image must therefore use signed strides.
    vpx_img_flip(image);
    // The image belongs to the decoder and holds until the next decode on the same context, so
    // callers copy or convert it at once.
    return image;
}

// Copies row by row because the strides differ and the source's is negative after the flip. `x` is
// a byte offset into each destination row, used to put alpha to the right of luma.
void CopyPlane(const uint8_t* source, ptrdiff_t stride, uint32_t width, uint32_t height, ImageReference& into,
               uint32_t x)
{
    for (uint32_t row = 0; row < height; ++row)
        std::memcpy(into.GetRow(int32_t(row)) + x, source + stride * ptrdiff_t(row), width);
}

// Alpha8 has one byte per pixel, so a width in pixels is also the number of bytes CopyPlane may
// write to a row.
bool FitsPlane(const ImageReference* image, uint32_t width, uint32_t height)
{
    return image != nullptr && image->GetData() != nullptr && image->GetFormat() == kTexFormatAlpha8 &&
           uint32_t(image->GetWidth()) >= width && uint32_t(image->GetHeight()) >= height;
}
} // namespace

const WebMCodecEntry& FindWebMCodec(uint32_t fourcc)
{
    for (const WebMCodecEntry& codec : kCodecs)
        if (codec.fourcc == fourcc)
            return codec;
    // An unknown code gets the first entry, so the reference is valid as long as the table is not
    // empty.
    return kCodecs[0];
}

WebMVideoMedia::WebMVideoMedia() = default;

WebMVideoMedia::~WebMVideoMedia()
{
    // Close releases the container only when the media was opened for reading; the second call
    // covers the rest and does no harm when repeated, since the lists are already empty.
    Close();
    CloseContainer();
}

bool WebMVideoMedia::Open(const char* path, uint64_t offset, uint64_t size, int32_t mode,
                          const VideoMediaInfo* request)
{
    if (mode != kVideoMediaOpenRead || path == nullptr || m_IsOpen)
        return false;
    if (std::strlen(path) >= 7 && StrNICmp(path, "file://", 7) == 0)
        path += 7;
    m_Path = path;
    if (!OpenContainer(path, offset, size))
        return false;

    const WebMTrack* video = nullptr;
    for (const WebMTrack& track : m_Container.GetTracks())
    {
        // The first video track wins and later ones are ignored. The pointer refers into the
        // container's own list, so it must not be used after CloseContainer.
        if (track.type == kTrackTypeVideo && video == nullptr)
            video = &track;
        else if (track.type == kTrackTypeAudio)
        {
            WebMVorbisTrack* vorbis = nullptr;
            if (track.codecId.compare(0, 8, "A_VORBIS") == 0)
            {
                vorbis = ORVEX_NEW(WebMVorbisTrack, kMemVideo, track.number, CoreString(track.language.c_str()));
                vorbis->Setup(track.codecPrivate.data(), track.codecPrivate.size());
            }
            // A track that is not Vorbis is stored as null, so that an index here stays the audio
            // track's position in the container. Every user of m_AudioTracks has to check for
            // null.
            m_AudioTracks.push_back(vorbis);
        }
    }
    // 16383 is the largest size that the 14 bits of a VP8 key frame header can state.
    if (video == nullptr || video->codecId.compare(0, 5, "V_VP8") != 0 || video->pixelWidth == 0 ||
        video->pixelHeight == 0 || video->pixelWidth > 16383 || video->pixelHeight > 16383)
    {
        CloseContainer();
        return false;
    }
    m_HasVideoTrack = true;
    m_VideoTrack = video->number;
    m_FrameRate = video->frameRate;
    // Written as a negation so that NaN also falls back to the frame duration: 40000000 ns gives
    // 25 frames per second.
    if (!(m_FrameRate > 0.0) && video->defaultDuration > 0)
        m_FrameRate = 1e9 / double(video->defaultDuration);
    m_FourCC = kFourCCVP8;
    m_EncodedWidth = uint32_t(video->pixelWidth);
    m_EncodedHeight = uint32_t(video->pixelHeight);
    m_DisplayWidth = uint32_t(std::min<uint64_t>(video->displayWidth, UINT32_MAX));
    m_DisplayHeight = uint32_t(std::min<uint64_t>(video->displayHeight, UINT32_MAX));
    m_HasAlphaStream = video->hasAlpha;
    const int64_t durationNs = m_Container.GetDurationNs();

    // The estimate reads blocks from the cursor and matches them against m_VideoTrack, so both are
    // set before it. It runs ahead of the decoders' creation and decodes nothing.
    PositionAtStart();
    if (!EstimateFrameRate())
    {
        CloseContainer();
        return false;
    }

    m_Codec = &FindWebMCodec(m_FourCC);
    if (!InitDecoder(m_Decoder, *m_Codec, m_EncodedWidth, m_EncodedHeight))
    {
        m_Codec = nullptr;
        CloseContainer();
        return false;
    }
    m_DecoderReady = true;
    if (m_HasAlphaStream)
    {
        if (!InitDecoder(m_AlphaDecoder, *m_Codec, m_EncodedWidth, m_EncodedHeight))
        {
            // Destroyed by hand because m_OpenMode is not set yet, and Close skips the decoders
            // without it.
            vpx_codec_destroy(&m_Decoder);
            m_DecoderReady = false;
            m_Codec = nullptr;
            CloseContainer();
            return false;
        }
        m_AlphaDecoderReady = true;
    }

    const int32_t wanted = request != nullptr ? request->GetAlphaMode() : kVideoAlphaNone;
    const bool alphaAsked = IsVideoAlphaWanted(wanted);
    // Alpha was asked for but the file has no separate stream for it: the coded picture is taken
    // as two halves, colour on the left and alpha on the right. A coded width of 1280 then gives a
    // video 640 wide.
    m_SplitAlpha = alphaAsked && !m_HasAlphaStream;
    m_Width = m_SplitAlpha ? m_EncodedWidth / 2 : m_EncodedWidth;
    uint32_t displayWidth = m_SplitAlpha ? m_DisplayWidth / 2 : m_DisplayWidth;

    const int64_t rate = m_FrameRate > 0.0 ? int64_t(m_FrameRate) : 0;
    // A tiny stored rate makes the half-frame term saturate, not overflow.
    const int64_t half = m_FrameRate > 0.0 ? SaturatingFrameFromDouble(500000000.0 / m_FrameRate) : 0;
    // Half a frame is added before the division. At 25 frames per second, 10 s gives (10000000000
    // + 20000000) * 25 / 1000000000 = 250. The 128-bit type keeps the product from overflowing 64
    // bits.
    const __int128 frames = (__int128(durationNs) + half) * rate / 1000000000;
    m_FrameCount = uint64_t(int64_t(int32_t(uint32_t(uint64_t(int64_t(frames))))));

    m_Info = WebMVideoMediaInfo();
    m_Info.SetSize(m_Width, m_EncodedHeight);
    m_Info.SetFrameRate(float(m_FrameRate));
    // Display size over coded size: 1920 shown from 1440 coded gives 1.333. With split alpha both
    // widths are halved, which keeps the ratio. A missing display size counts as square pixels.
    m_Info.SetPixelAspectRatio(m_Width != 0 && displayWidth != 0 ? float(displayWidth) / float(m_Width) : 1.0f,
                               m_DisplayHeight != 0 ? float(m_DisplayHeight) / float(m_EncodedHeight) : 1.0f);
    m_Info.SetFrameCount(m_FrameCount);
    // The caller's alpha mode wins; without one, a file with an alpha stream reports
    // kVideoAlphaPlane.
    m_Info.SetAlphaMode(alphaAsked ? wanted : m_HasAlphaStream ? int32_t(kVideoAlphaPlane) : int32_t(kVideoAlphaNone));
    m_Info.SetAudioTrackCount(uint16_t(std::min<size_t>(m_AudioTracks.size(), UINT16_MAX)));
    for (size_t i = 0; i < m_AudioTracks.size() && i < UINT16_MAX; ++i)
        if (m_AudioTracks[i] != nullptr)
        {
            m_Info.SetAudioChannelCount(uint16_t(i), uint16_t(m_AudioTracks[i]->GetChannelCount()));
            m_Info.SetAudioSampleRate(uint16_t(i), m_AudioTracks[i]->GetSampleRate());
            m_Info.SetAudioLanguage(uint16_t(i), m_AudioTracks[i]->GetLanguage());
        }

    // The frame rate estimate may have moved the cursor, and playback has to begin at the first
    // cluster.
    PositionAtStart();
    m_OpenMode = kVideoMediaOpenRead;
    m_IsOpen = true;
    m_FrameIndex = 0;
    m_Time = 0.0;
    return true;
}

bool WebMVideoMedia::OpenContainer(const char* path, uint64_t offset, uint64_t size)
{
    // Lets go of an earlier container first, as its audio tracks would otherwise be lost when the
    // new ones are added.
    CloseContainer();
    if (!m_Reader.Open(path, offset, size) || !m_Container.Open(m_Reader))
    {
        CloseContainer();
        return false;
    }
    return true;
}

// Deletes the audio tracks, which this media owns, and resets the cursor and buffers. The
// container is closed before the reader because it holds a pointer to it. Safe to repeat, and used
// on Open's failure paths.
void WebMVideoMedia::CloseContainer()
{
    for (WebMVorbisTrack* track : m_AudioTracks)
        if (track != nullptr)
            ORVEX_DELETE(track, kMemVideo);
    m_AudioTracks.clear();
    m_Container.Close();
    m_Reader.Close();
    m_ClusterEntries.clear();
    m_ClusterIndex = m_EntryIndex = m_FrameInBlock = 0;
    m_ClusterLoaded = false;
    m_HasVideoTrack = false;
    m_VideoTrack = 0;
    m_LastBlockTime = 0;
    m_FrameBuffer.clear();
    m_AlphaBuffer.clear();
}

void WebMVideoMedia::Close()
{
    // m_OpenMode is set at the very end of a successful Open, so this branch is taken for a fully
    // opened media. A failed Open has already cleaned up after itself.
    if (m_OpenMode == kVideoMediaOpenRead)
    {
        if (m_DecoderReady)
            vpx_codec_destroy(&m_Decoder);
        if (m_AlphaDecoderReady)
            vpx_codec_destroy(&m_AlphaDecoder);
        m_DecoderReady = m_AlphaDecoderReady = false;
        m_Codec = nullptr;
        CloseContainer();
    }
    m_Info = WebMVideoMediaInfo();
    m_FrameIndex = 0;
    m_Time = 0.0;
    m_OpenMode = 0;
    m_IsOpen = false;
}

// Moves the cursor alone; frame index, time, audio and decoders are left to the caller. The
// entries are dropped because reading swaps frames out of them, so a cluster must be loaded again
// before it can be read again.
void WebMVideoMedia::PositionAtStart()
{
    m_ClusterIndex = 0;
    m_ClusterLoaded = false;
    m_ClusterEntries.clear();
    m_EntryIndex = 0;
    m_FrameInBlock = 0;
}

// Keeps a stored rate above 0 and up to 120. Otherwise it measures up to 50 video frames, stopping
// once a block time passes one second. Success leaves m_FrameRate above zero, which AdvanceFrame
// divides by.
bool WebMVideoMedia::EstimateFrameRate()
{
    if (m_FrameRate > 0.0 && m_FrameRate <= 120.0)
        return true;
    const std::vector<bool> enabled = DisableAudio();
    int64_t read = 0;
    int64_t firstIndex = -1;
    int64_t firstTime = 0;
    int64_t lastTime = 0;
    while (read < 50)
    {
        if (ReadNextVideoBlock() != 0)
            break;
        const int64_t time = m_LastBlockTime;
        // Counting starts at the first frame whose time is not zero, so leading frames stamped 0
        // do not distort the interval.
        if (firstIndex < 0 && time != 0)
        {
            firstIndex = read;
            firstTime = time;
        }
        lastTime = time;
        ++read;
        if (time > 999999999 || time > int64_t(UINT32_MAX))
            break;
    }
    // The measured frames were swapped out of their cluster and have to be read again for
    // playback.
    PositionAtStart();
    RestoreAudio(enabled, false);
    ResetAudio();
    const int64_t interval = lastTime - firstTime;
    // At least two timed frames with rising times are needed, or there is no interval to divide
    // by.
    if (firstIndex < 0 || interval <= 0 || read - 1 - firstIndex <= 0)
        return false;
    // Intervals over elapsed time. With frames every 40 ms, the first timed one is index 1 at 40
    // ms and the loop stops after index 25 at 1000 ms: 24 intervals in 960 ms give 25 frames per
    // second.
    m_FrameRate = double(read - 1 - firstIndex) * 1e9 / double(interval);
    return true;
}

WebMVorbisTrack* WebMVideoMedia::AudioTrackForNumber(uint64_t number)
{
    for (WebMVorbisTrack* track : m_AudioTracks)
        if (track != nullptr && track->GetTrackNumber() == number)
            return track;
    return nullptr;
}

// Puts the next video frame into m_FrameBuffer and returns 0; 1 means the end of the container and
// -1 a cluster that failed to load. Enabled audio tracks decode the blocks passed on the way, so
// audio advances just as far as video is read.
int WebMVideoMedia::ReadNextVideoBlock()
{
    for (;;)
    {
        if (m_ClusterIndex >= m_Container.GetClusterCount())
            return 1;
        // Clusters are loaded one at a time when the cursor reaches them. After a failed load the
        // flag stays false, so the next call tries the same cluster again.
        if (!m_ClusterLoaded)
        {
            if (!m_Container.LoadCluster(m_ClusterIndex, m_ClusterEntries))
                return -1;
            m_ClusterLoaded = true;
            m_EntryIndex = 0;
            m_FrameInBlock = 0;
        }
        while (m_EntryIndex < m_ClusterEntries.size())
        {
            WebMBlockEntry& entry = m_ClusterEntries[m_EntryIndex];
            if (entry.track == m_VideoTrack)
            {
                // A laced block holds several frames and gives one per call, all with the block's
                // time. A block without frames falls through to the next entry.
                if (m_FrameInBlock < entry.frames.size())
                {
                    // Swapped to avoid a copy, which leaves the previous frame's bytes in the
                    // entry. The same entry must not be read twice without reloading its cluster.
                    m_FrameBuffer.swap(entry.frames[m_FrameInBlock]);
                    ++m_FrameInBlock;
                    m_LastBlockTime = entry.time;
                    // Copied, not swapped, because further frames of the same block use the same
                    // addition.
                    m_AlphaBuffer = entry.addition;
                    // The cursor moves on before returning, so the next call starts at an unread
                    // frame.
                    if (m_FrameInBlock >= entry.frames.size())
                    {
                        ++m_EntryIndex;
                        m_FrameInBlock = 0;
                    }
                    return 0;
                }
            }
            else if (WebMVorbisTrack* audio = AudioTrackForNumber(entry.track))
            {
                if (audio->IsEnabled())
                    audio->DecodeBlock(entry.frames);
            }
            ++m_EntryIndex;
            m_FrameInBlock = 0;
        }
        ++m_ClusterIndex;
        m_ClusterLoaded = false;
    }
}

// Colour and alpha go through separate decoders, as each stream predicts from its own earlier
// frames. A frame without alpha data succeeds with `alpha` null; alpha data that fails to decode
// fails the whole frame.
bool WebMVideoMedia::DecodeBufferedFrame(vpx_image_t*& image, vpx_image_t*& alpha)
{
    alpha = nullptr;
    image = DecodeInto(m_Decoder, m_FrameBuffer, m_EncodedWidth, m_EncodedHeight);
    if (image == nullptr)
        return false;
    if (m_AlphaDecoderReady && !m_AlphaBuffer.empty())
    {
        alpha = DecodeInto(m_AlphaDecoder, m_AlphaBuffer, m_EncodedWidth, m_EncodedHeight);
        if (alpha == nullptr)
            return false;
    }
    return true;
}

// Keeps ReadNextVideoBlock's results, with -1 for a decode failure too. Both images are null when
// it returns 1, so callers must test for 0 before using them.
int WebMVideoMedia::ReadAndDecodeFrame(vpx_image_t*& image, vpx_image_t*& alpha)
{
    image = alpha = nullptr;
    const int read = ReadNextVideoBlock();
    if (read != 0)
        return read;
    return DecodeBufferedFrame(image, alpha) ? 0 : -1;
}

// Reports the index and time of the frame just handled, then steps to the next. Time grows by one
// frame duration per call and does not come from the block times.
void WebMVideoMedia::AdvanceFrame(VideoFrameInfo* info)
{
    if (info != nullptr)
    {
        info->frame = int64_t(m_FrameIndex);
        info->time = m_Time;
    }
    ++m_FrameIndex;
    m_Time += 1.0 / m_FrameRate;
}

bool WebMVideoMedia::DecodeRGBA(ImageReference& image, VideoFrameInfo* info)
{
    // The destination is checked before a frame is taken from the stream.
    if (!m_IsOpen || image.GetData() == nullptr || image.GetFormat() != kTexFormatRGBA32 ||
        uint32_t(image.GetWidth()) < m_Width || uint32_t(image.GetHeight()) < m_EncodedHeight)
        return false;
    vpx_image_t* frame;
    vpx_image_t* alpha;
    const int read = ReadAndDecodeFrame(frame, alpha);
    // The end of the container is not a failure: the image keeps its contents, the clock still
    // advances and the call returns true.
    if (read < 0)
        return false;
    if (read == 0)
    {
        I420Frame planes;
        planes.y = frame->planes[VPX_PLANE_Y];
        planes.u = frame->planes[VPX_PLANE_U];
        planes.v = frame->planes[VPX_PLANE_V];
        planes.yStride = frame->stride[VPX_PLANE_Y];
        planes.uStride = frame->stride[VPX_PLANE_U];
        planes.vStride = frame->stride[VPX_PLANE_V];
        planes.width = int32_t(m_Width);
        planes.height = int32_t(m_EncodedHeight);
        if (alpha != nullptr)
        {
            planes.alpha = alpha->planes[VPX_PLANE_Y];
            planes.alphaStride = alpha->stride[VPX_PLANE_Y];
        }
        else if (m_SplitAlpha)
        {
            // The alpha half starts m_Width bytes into each luma row and shares its stride: for a
            // coded width of 1280, colour is columns 0 to 639 and alpha 640 to 1279.
            planes.alpha = planes.y + m_Width;
            planes.alphaStride = planes.yStride;
        }
        ConvertI420ToRGBA(planes, image.GetData(), image.GetRowBytes());
    }
    AdvanceFrame(info);
    return true;
}

bool WebMVideoMedia::DecodePlanes(ImageReference* y, ImageReference* cb, ImageReference* cr, VideoFrameInfo* info)
{
    if (!m_IsOpen)
        return false;
    // The coded width: side-by-side alpha stays beside the colour.
    const uint32_t width = m_EncodedWidth;
    const uint32_t height = m_EncodedHeight;
    // Chroma has half the size, rounded up, so an odd width of 5 needs 3 chroma columns.
    const uint32_t chromaWidth = (width + 1) / 2;
    const uint32_t chromaHeight = (height + 1) / 2;
    // With any plane missing the frame is still read, decoded and counted, but not copied.
    const bool copy = y != nullptr && cb != nullptr && cr != nullptr;
    // With an alpha stream the luma plane must be twice as wide, since alpha is written to the
    // right of it. Checked before reading, so a refused call takes no frame from the stream.
    if (copy && (!FitsPlane(y, m_HasAlphaStream ? width * 2 : width, height) ||
                 !FitsPlane(cb, chromaWidth, chromaHeight) || !FitsPlane(cr, chromaWidth, chromaHeight)))
        return false;
    vpx_image_t* frame;
    vpx_image_t* alpha;
    const int read = ReadAndDecodeFrame(frame, alpha);
    if (read < 0)
        return false;
    if (read == 0 && copy)
    {
        CopyPlane(frame->planes[VPX_PLANE_Y], frame->stride[VPX_PLANE_Y], width, height, *y, 0);
        CopyPlane(frame->planes[VPX_PLANE_U], frame->stride[VPX_PLANE_U], chromaWidth, chromaHeight, *cb, 0);
        CopyPlane(frame->planes[VPX_PLANE_V], frame->stride[VPX_PLANE_V], chromaWidth, chromaHeight, *cr, 0);
        // A frame that brings no alpha data gets 255 in that half, fully opaque, so no alpha from
        // an earlier frame remains there.
        if (alpha != nullptr)
            CopyPlane(alpha->planes[VPX_PLANE_Y], alpha->stride[VPX_PLANE_Y], width, height, *y, width);
        else if (m_HasAlphaStream)
            for (uint32_t row = 0; row < height; ++row)
                std::memset(y->GetRow(int32_t(row)) + width, 255, width);
    }
    AdvanceFrame(info);
    return true;
}

bool WebMVideoMedia::SkipFrames(int64_t count)
{
    if (!m_IsOpen)
        return false;
    // Zero succeeds without doing anything; a negative count fails.
    if (count <= 0)
        return count == 0;
    const std::vector<bool> enabled = DisableAudio();
    bool ok = true;
    for (int64_t i = 0; i < count && ok; ++i)
    {
        vpx_image_t* frame;
        vpx_image_t* alpha;
        // Skipped frames are decoded all the same, because later VP8 frames predict from them. The
        // end of the container (1) counts as a skipped frame.
        ok = ReadAndDecodeFrame(frame, alpha) >= 0;
        if (ok)
            AdvanceFrame(nullptr);
    }
    RestoreAudio(enabled, false);
    return ok;
}

// Jumps to the last cue of the video track at or before the target, then decodes up to the target
// frame. The cursor is untouched until the cue's cluster has loaded, so a failure before that
// leaves playback where it was.
bool WebMVideoMedia::SeekToFrame(int64_t frame)
{
    if (!m_IsOpen || frame < 0 || uint64_t(frame) >= m_FrameCount)
        return false;
    if (uint64_t(frame) == m_FrameIndex)
        return true;
    const int64_t target = SaturatingFrameFromDouble(FrameToTime(frame) * 1e9);
    const WebMCue* found = nullptr;
    // The list need not be sorted: the latest time not after the target wins, and of equal times
    // the later entry.
    for (const WebMCue& cue : m_Container.GetCues())
        if (cue.track == m_VideoTrack && cue.time <= target && (found == nullptr || cue.time >= found->time))
            found = &cue;
    // Block numbers start at 1; a 0 would wrap in the subtraction below.
    if (found == nullptr || found->blockNumber == 0)
        return false;
    const int64_t cluster = m_Container.FindClusterForCue(*found);
    if (cluster < 0)
        return false;
    std::vector<WebMBlockEntry> entries;
    if (!m_Container.LoadCluster(size_t(cluster), entries) || found->blockNumber > entries.size())
        return false;
    const size_t entry = size_t(found->blockNumber - 1);
    const int64_t blockTime = entries[entry].time;
    // The number of frames between the cue's block and the target. The target itself is not
    // decoded here: a gap of 20 frames decodes 20 and leaves the next one for the following read.
    const int64_t decode = TimeToFrame((double(target) - double(blockTime)) / 1e9);

    m_ClusterIndex = size_t(cluster);
    m_ClusterEntries.swap(entries);
    m_ClusterLoaded = true;
    m_EntryIndex = entry;
    m_FrameInBlock = 0;
    // Audio blocks before the target are passed over undecoded, so they add no samples.
    const std::vector<bool> enabled = DisableAudio();
    for (int64_t i = 0; i < decode; ++i)
    {
        vpx_image_t* image;
        vpx_image_t* alpha;
        // A read error, or the end of the container, stops early.
        if (ReadAndDecodeFrame(image, alpha) != 0)
            break;
    }
    // Set from the requested frame, as the loop above does not call AdvanceFrame.
    m_Time = FrameToTime(frame);
    m_FrameIndex = uint64_t(frame);
    // Enabled tracks are reset because their next block does not follow the last one they decoded.
    RestoreAudio(enabled, true);
    return true;
}

bool WebMVideoMedia::Rewind()
{
    if (!m_IsOpen || !m_HasVideoTrack)
        return false;
    PositionAtStart();
    m_FrameIndex = 0;
    m_Time = 0.0;
    ResetAudio();
    return true;
}

// Switches all audio tracks off and returns their earlier states by index, with false for a null
// entry. Pair each call with RestoreAudio, or the tracks stay silent.
std::vector<bool> WebMVideoMedia::DisableAudio()
{
    std::vector<bool> enabled;
    for (WebMVorbisTrack* track : m_AudioTracks)
    {
        enabled.push_back(track != nullptr && track->IsEnabled());
        if (track != nullptr)
            track->SetEnabled(false);
    }
    return enabled;
}

void WebMVideoMedia::RestoreAudio(const std::vector<bool>& enabled, bool resetEnabled)
{
    for (size_t i = 0; i < m_AudioTracks.size() && i < enabled.size(); ++i)
        if (m_AudioTracks[i] != nullptr)
        {
            m_AudioTracks[i]->SetEnabled(enabled[i]);
            if (resetEnabled && enabled[i])
                m_AudioTracks[i]->Reset();
        }
}

void WebMVideoMedia::ResetAudio()
{
    for (WebMVorbisTrack* track : m_AudioTracks)
        if (track != nullptr)
            track->Reset();
}

// `track` is the index among the audio tracks, not the container's track number. Takes effect from
// the next block read; an unknown or null track is ignored.
void WebMVideoMedia::SetAudioTrackEnabled(uint16_t track, bool enabled)
{
    if (track < m_AudioTracks.size() && m_AudioTracks[track] != nullptr)
        m_AudioTracks[track]->SetEnabled(enabled);
}

bool WebMVideoMedia::TakeAudioSamples(uint16_t track, dynamic_array<float>& samples)
{
    if (!m_IsOpen || track >= m_AudioTracks.size() || m_AudioTracks[track] == nullptr)
        return false;
    // Swapped rather than copied. The caller's old contents land in the track and are cleared, so
    // they are not handed out later as decoded audio.
    std::swap(m_AudioTracks[track]->GetSamples(), samples);
    m_AudioTracks[track]->GetSamples().clear();
    return true;
}

// Returns an opened media or null; one that fails to open is deleted here.
VideoMedia* CreateWebMVideoMediaForReading(const char* path, const VideoMediaInfo* request)
{
    WebMVideoMedia* media = ORVEX_NEW(WebMVideoMedia, kMemVideo);
    if (!media->Open(path, kVideoMediaOpenRead, request))
    {
        ORVEX_DELETE(media, kMemVideo);
        return nullptr;
    }
    return media;
}

VideoMedia* CreateWebMVideoMediaForWriting(const char* path, const VideoMediaInfo* request)
{
    WebMVideoMedia* media = ORVEX_NEW(WebMVideoMedia, kMemVideo);
    if (!media->Open(path, 'w', request))
    {
        ORVEX_DELETE(media, kMemVideo);
        return nullptr;
    }
    return media;
}
