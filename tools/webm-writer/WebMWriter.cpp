/*
 * Builds a whole WebM file in memory, from the inside out: an element's body is filled first, then
 * Element copies it into its parent behind an id and a size. WriteWebM drives the work, drawing a
 * test pattern per frame, passing it through Encoder and wrapping the result in blocks, clusters
 * and one segment. VorbisEncoder runs beside it, fed up to the end of the current video frame.
 * Both encoders keep state between calls, so frames and samples have to arrive in rising order.
 * ReadWebMPatternIndex reverses the pattern, giving the frame index back from decoded luma.
 */
#include "tools/webm-writer/WebMWriter.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include <vorbis/vorbisenc.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

namespace
{
typedef std::vector<uint8_t> Bytes;

// Writes the id big-endian without its leading zero bytes, because an EBML id already carries its
// own length marker: 0x4286 becomes 42 86, 0xAE becomes the single byte AE. Once a nonzero byte is
// out, later zero bytes are kept. An id of 0 writes nothing.
void PutId(Bytes& out, uint32_t id)
{
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const uint8_t byte = uint8_t(id >> shift);
        if (byte != 0 || started)
        {
            out.push_back(byte);
            started = true;
        }
    }
}

// Sizes as 8-byte EBML numbers.
void PutSize(Bytes& out, uint64_t size)
{
    // The leading 0x01 marks an 8-byte number, which leaves seven bytes for the value, hence the
    // start at shift 48. A size of 300 is written as 01 00 00 00 00 00 01 2C.
    out.push_back(0x01);
    for (int shift = 48; shift >= 0; shift -= 8)
        out.push_back(uint8_t(size >> shift));
}

// The size goes before the body, so the body has to be complete when this is called. Nothing is
// patched afterwards; adding to a body after this call has no effect on the parent.
void Element(Bytes& out, uint32_t id, const Bytes& body)
{
    PutId(out, id);
    PutSize(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
}

// The value takes eight big-endian bytes whatever its magnitude, so the length of the element
// depends on its id alone: 18 bytes for a two-byte id (2 + 8 + 8).
void Unsigned(Bytes& out, uint32_t id, uint64_t value)
{
    Bytes body;
    for (int shift = 56; shift >= 0; shift -= 8)
        body.push_back(uint8_t(value >> shift));
    Element(out, id, body);
}

void Float(Bytes& out, uint32_t id, double value)
{
    // The bit pattern is copied into an integer so that the shifts put the bytes out big-endian on
    // any host. 1.0 gives 3F F0 followed by six zero bytes.
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Bytes body;
    for (int shift = 56; shift >= 0; shift -= 8)
        body.push_back(uint8_t(bits >> shift));
    Element(out, id, body);
}

void String(Bytes& out, uint32_t id, const std::string& text)
{
    Element(out, id, Bytes(text.begin(), text.end()));
}

// Lays out the payload shared by SimpleBlock and Block: track, signed 16-bit time relative to the
// cluster, flags, frame data. The caller supplies the enclosing element.
Bytes Block(uint64_t track, int16_t timecode, uint8_t flags, const Bytes& frame)
{
    Bytes body;
    // The top bit marks a one-byte EBML number, so track 1 becomes 0x81. This form holds track
    // numbers below 128.
    body.push_back(uint8_t(0x80 | track));
    body.push_back(uint8_t(uint16_t(timecode) >> 8));
    body.push_back(uint8_t(timecode));
    body.push_back(flags);
    body.insert(body.end(), frame.begin(), frame.end());
    return body;
}

// Codec private data of three packets in Xiph lacing.
Bytes XiphLace(const std::vector<Bytes>& packets)
{
    Bytes out;
    // The first byte holds the packet count less one, so the list must not be empty. Three packets
    // give 2.
    out.push_back(uint8_t(packets.size() - 1));
    // The last packet's size is left out, since a reader gets it from what remains of the data.
    for (size_t i = 0; i + 1 < packets.size(); ++i)
    {
        size_t size = packets[i].size();
        // A size is a run of 255s closed by a byte below 255: 600 becomes 255 255 90. An exact 255
        // becomes 255 0, and without that closing 0 the reader would go on adding the next byte.
        while (size >= 255)
        {
            out.push_back(255);
            size -= 255;
        }
        out.push_back(uint8_t(size));
    }
    for (const Bytes& packet : packets)
        out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

// One VP8 stream with the image buffer its frames are copied into. The codec context carries the
// reference frames, so colour and alpha need an instance each.
class Encoder
{
public:
    Encoder(uint32_t width, uint32_t height, double rate, uint32_t bitrate, uint32_t keyInterval)
    {
        vpx_codec_enc_cfg_t config;
        if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0) != VPX_CODEC_OK)
            throw std::runtime_error("no VP8 encoder configuration");
        config.g_w = width;
        config.g_h = height;
        // Timestamps count in units of 1/1000 s, which is why Encode can pass milliseconds
        // straight through.
        config.g_timebase.num = 1;
        config.g_timebase.den = 1000;
        // With no lag the encoder holds no frames back, so Encode can return a frame's data from
        // the same call and no flush is needed at the end.
        config.g_lag_in_frames = 0;
        config.g_threads = 1;
        config.rc_end_usage = VPX_CBR;
        config.rc_target_bitrate = bitrate;
        config.rc_min_quantizer = 2;
        config.rc_max_quantizer = 20;
        config.kf_max_dist = keyInterval;
        (void)rate;
        if (vpx_codec_enc_init(&m_Codec, vpx_codec_vp8_cx(), &config, 0) != VPX_CODEC_OK)
            throw std::runtime_error("the VP8 encoder does not start");
        vpx_img_alloc(&m_Image, VPX_IMG_FMT_I420, width, height, 1);
    }
    ~Encoder()
    {
        vpx_img_free(&m_Image);
        vpx_codec_destroy(&m_Codec);
    }

    // Takes tightly packed I420 planes of the size given to the constructor, with chroma rounded
    // up: a width of 65 needs 33 chroma columns. The times must increase from call to call.
    Bytes Encode(const Bytes& y, const Bytes& u, const Bytes& v, int64_t timeMs, bool key)
    {
        const uint32_t w = m_Image.d_w, h = m_Image.d_h, cw = (w + 1) / 2, ch = (h + 1) / 2;
        // Rows are copied one by one because the image's stride may be wider than the row, while
        // the source has no padding.
        for (uint32_t row = 0; row < h; ++row)
            std::memcpy(m_Image.planes[0] + row * m_Image.stride[0], y.data() + row * w, w);
        for (uint32_t row = 0; row < ch; ++row)
        {
            std::memcpy(m_Image.planes[1] + row * m_Image.stride[1], u.data() + row * cw, cw);
            std::memcpy(m_Image.planes[2] + row * m_Image.stride[2], v.data() + row * cw, cw);
        }
        if (vpx_codec_encode(&m_Codec, &m_Image, timeMs, 1, key ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_REALTIME) !=
            VPX_CODEC_OK)
            throw std::runtime_error("VP8 encoding failed");
        Bytes frame;
        // The iterator starts at null for each frame so that libvpx lists its packets from the
        // first. The data belongs to the codec and is valid only until the next encode call, so it
        // is copied out.
        vpx_codec_iter_t iterator = nullptr;
        while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&m_Codec, &iterator))
            if (packet->kind == VPX_CODEC_CX_FRAME_PKT)
            {
                const uint8_t* data = static_cast<const uint8_t*>(packet->data.frame.buf);
                frame.insert(frame.end(), data, data + packet->data.frame.sz);
            }
        return frame;
    }

private:
    vpx_codec_ctx_t m_Codec;
    vpx_image_t m_Image;
};

// Turns a generated sine into Vorbis packets. The libvorbis structures point to one another (the
// block to the dsp state, that to the info), so they are set up in this order and cleared in
// reverse.
class VorbisEncoder
{
public:
    VorbisEncoder(uint32_t channels, uint32_t rate) : m_Channels(channels), m_Rate(rate)
    {
        vorbis_info_init(&m_Info);
        if (vorbis_encode_init_vbr(&m_Info, long(channels), long(rate), 0.4f) != 0)
            throw std::runtime_error("the Vorbis encoder does not start");
        vorbis_comment_init(&m_Comment);
        vorbis_analysis_init(&m_Dsp, &m_Info);
        vorbis_block_init(&m_Dsp, &m_Block);
        ogg_packet id, comment, setup;
        vorbis_analysis_headerout(&m_Dsp, &m_Comment, &id, &comment, &setup);
        std::vector<Bytes> headers;
        // The order id, comment, setup is what a Vorbis decoder expects. The packets point into
        // memory owned by the dsp state, so their bytes are copied before lacing.
        for (ogg_packet* packet : {&id, &comment, &setup})
            headers.emplace_back(packet->packet, packet->packet + packet->bytes);
        m_Private = XiphLace(headers);
    }
    ~VorbisEncoder()
    {
        vorbis_block_clear(&m_Block);
        vorbis_dsp_clear(&m_Dsp);
        vorbis_comment_clear(&m_Comment);
        vorbis_info_clear(&m_Info);
    }
    const Bytes& GetPrivate() const { return m_Private; }

    // The sine of each channel up to `untilSample`; the packets that came out
    // (all of them at the end).
    std::vector<Bytes> Feed(uint64_t untilSample, bool end)
    {
        // Besides skipping needless work, this test keeps a count of 0 from reaching
        // vorbis_analysis_wrote, where 0 means the end of the stream.
        if (untilSample > m_Written)
        {
            const int count = int(untilSample - m_Written);
            float** buffer = vorbis_analysis_buffer(&m_Dsp, count);
            // The phase comes from the absolute sample number, so the sine runs on unbroken
            // between calls. Channel 0 sounds at 220 Hz, channel 1 at 440 Hz, at a quarter of full
            // scale.
            for (int k = 0; k < count; ++k)
                for (uint32_t c = 0; c < m_Channels; ++c)
                    buffer[c][k] = 0.25f * float(std::sin(2.0 * M_PI * (220.0 * (c + 1)) * double(m_Written + k) /
                                                          double(m_Rate)));
            vorbis_analysis_wrote(&m_Dsp, count);
            m_Written = untilSample;
        }
        // Marks the end of the stream, which lets the loop below drain what libvorbis still holds.
        // No samples may be fed after it.
        if (end)
            vorbis_analysis_wrote(&m_Dsp, 0);
        std::vector<Bytes> packets;
        // Blocks come out only once enough samples have gathered, so a call may return no packets
        // and a later one several.
        while (vorbis_analysis_blockout(&m_Dsp, &m_Block) == 1)
        {
            vorbis_analysis(&m_Block, nullptr);
            vorbis_bitrate_addblock(&m_Block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&m_Dsp, &packet) == 1)
                packets.emplace_back(packet.packet, packet.packet + packet.bytes);
        }
        return packets;
    }

private:
    uint32_t m_Channels;
    uint32_t m_Rate;
    uint64_t m_Written = 0;
    vorbis_info m_Info;
    vorbis_comment m_Comment;
    vorbis_dsp_state m_Dsp;
    vorbis_block m_Block;
    Bytes m_Private;
};

// The time of frame n, rounded to the millisecond.
int64_t FrameTimeMs(uint32_t frame, double rate)
{
    // Computed from the frame index rather than by adding up a rounded step, so the error never
    // grows past half a millisecond: at 29.97 fps frames 1, 2 and 3 fall at 33, 67 and 100.
    return int64_t(std::llround(double(frame) * 1000.0 / rate));
}
} // namespace

void MakeWebMPattern(uint32_t frame, uint32_t width, uint32_t height, std::vector<uint8_t>& y,
                     std::vector<uint8_t>& u, std::vector<uint8_t>& v)
{
    const uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    y.assign(size_t(width) * height, 0);
    u.assign(size_t(cw) * ch, 128);
    v.assign(size_t(cw) * ch, 128);
    static const uint8_t kBars[6][3] = {{180, 128, 128}, {160, 40, 150}, {120, 170, 60},
                                        {90, 200, 200},  {60, 90, 230},  {40, 220, 110}};
    for (uint32_t row = 0; row < height; ++row)
        for (uint32_t x = 0; x < width; ++x)
        {
            uint8_t luma;
            if (row < height / 2)
                luma = (frame >> (x * 8 / width)) & 1 ? 235 : 16;
            else
                luma = kBars[x * 6 / width][0];
            y[size_t(row) * width + x] = luma;
        }
    for (uint32_t row = ch / 2; row < ch; ++row)
        for (uint32_t x = 0; x < cw; ++x)
        {
            // Column x of the half-width chroma plane covers luma column 2 * x, so doubling it
            // lines the colours up with the luma bars. The top half keeps the neutral 128 and
            // stays grey.
            const uint8_t* bar = kBars[std::min<uint32_t>(5, (2 * x) * 6 / width)];
            u[size_t(row) * cw + x] = bar[1];
            v[size_t(row) * cw + x] = bar[2];
        }
}

void MakeWebMAlphaPattern(uint32_t frame, uint32_t width, uint32_t height, std::vector<uint8_t>& alpha)
{
    alpha.resize(size_t(width) * height);
    // At width 64, frame 0 runs from 0 to 255, and each later frame adds 4 and wraps: the last
    // column of frame 1 is (255 + 4) & 0xFF = 3. The max keeps a width of 1 from dividing by zero.
    for (uint32_t row = 0; row < height; ++row)
        for (uint32_t x = 0; x < width; ++x)
            alpha[size_t(row) * width + x] = uint8_t((x * 255 / std::max(1u, width - 1) + frame * 4) & 0xFF);
}

uint32_t ReadWebMPatternIndex(const uint8_t* topRow, uint32_t width)
{
    uint32_t index = 0;
    for (uint32_t bit = 0; bit < 8; ++bit)
    {
        // Samples the middle of each bar, away from edges blurred by compression: at width 64,
        // columns 4, 12, up to 60. The threshold of 128 lies between the bars' 16 and 235. Eight
        // bits are read, so frame 300 comes back as 44.
        const uint32_t x = (2 * bit + 1) * width / 16;
        if (topRow[x] > 128)
            index |= 1u << bit;
    }
    return index;
}

std::vector<uint8_t> WriteWebM(const WebMWriterOptions& options)
{
    const uint32_t width = options.width, height = options.height;
    const double rate = options.frameRate;
    // A value of 0 would keep the cluster loop below from advancing, so it becomes 1. The same
    // number is the encoders' longest key frame distance.
    const uint32_t clusterFrames = std::max(1u, options.clusterFrames);
    // 64x48 gives 30, which is raised to the floor of 400; 1920x1080 gives 20736.
    const uint32_t bitrate = options.bitrate != 0 ? options.bitrate : std::max(400u, width * height / 100);
    Encoder colour(width, height, rate, bitrate, clusterFrames);
    Encoder* alpha = options.alpha ? new Encoder(width, height, rate, bitrate, clusterFrames) : nullptr;
    VorbisEncoder* vorbis =
        options.vorbisChannels != 0 ? new VorbisEncoder(options.vorbisChannels, options.vorbisRate) : nullptr;

    Bytes header;
    {
        Bytes body;
        Unsigned(body, 0x4286, 1);
        Unsigned(body, 0x42F7, 1);
        Unsigned(body, 0x42F2, 4);
        Unsigned(body, 0x42F3, 8);
        String(body, 0x4282, "webm");
        Unsigned(body, 0x4287, 4);
        Unsigned(body, 0x4285, 2);
        Element(header, 0x1A45DFA3, body);
    }

    Bytes segment;
    {
        Bytes info;
        Unsigned(info, 0x2AD7B1, 1000000);
        // Zero counts as an explicit duration; only a negative one is derived. Ten frames at 25
        // fps give 0.4 s, written as 400 ms.
        const double seconds = options.durationSeconds >= 0.0 ? options.durationSeconds : options.frameCount / rate;
        Float(info, 0x4489, seconds * 1000.0);
        String(info, 0x4D80, "webm-writer");
        String(info, 0x5741, "webm-writer");
        Element(segment, 0x1549A966, info);
    }
    {
        Bytes tracks;
        Bytes entry;
        Unsigned(entry, 0xD7, 1);
        Unsigned(entry, 0x73C5, 1);
        Unsigned(entry, 0x83, 1);
        String(entry, 0x86, options.codecId);
        if (options.writeDefaultDuration)
            Unsigned(entry, 0x23E383, uint64_t(std::llround(1e9 / rate)));
        Bytes video;
        Unsigned(video, 0xB0, width);
        Unsigned(video, 0xBA, height);
        if (options.displayWidth != 0)
        {
            Unsigned(video, 0x54B0, options.displayWidth);
            Unsigned(video, 0x54BA, options.displayHeight);
        }
        if (options.alpha)
            Unsigned(video, 0x53C0, 1);
        if (options.writeFrameRate)
            Float(video, 0x2383E3, rate);
        Element(entry, 0xE0, video);
        Element(tracks, 0xAE, entry);
        // Video is track 1. Vorbis, when present, must get number 2, because its blocks below are
        // written with a fixed 2; the Opus track takes whichever number is next.
        uint64_t number = 2;
        if (vorbis != nullptr)
        {
            Bytes audio;
            Unsigned(audio, 0xD7, number);
            Unsigned(audio, 0x73C5, number);
            Unsigned(audio, 0x83, 2);
            String(audio, 0x86, "A_VORBIS");
            String(audio, 0x22B59C, options.vorbisLanguage);
            Element(audio, 0x63A2, vorbis->GetPrivate());
            Bytes settings;
            Float(settings, 0xB5, double(options.vorbisRate));
            Unsigned(settings, 0x9F, options.vorbisChannels);
            Element(audio, 0xE1, settings);
            Element(tracks, 0xAE, audio);
            ++number;
        }
        if (options.opusTrack)
        {
            Bytes audio;
            Unsigned(audio, 0xD7, number);
            Unsigned(audio, 0x73C5, number);
            Unsigned(audio, 0x83, 2);
            String(audio, 0x86, "A_OPUS");
            const char head[] = "OpusHead\x01\x02\x38\x01\x80\xbb\x00\x00\x00\x00\x00";
            // The length is spelled out because the header contains zero bytes, at which a string
            // function would stop. 19 leaves out the literal's terminator.
            Element(audio, 0x63A2, Bytes(head, head + 19));
            Bytes settings;
            Float(settings, 0xB5, 48000.0);
            Unsigned(settings, 0x9F, 2);
            Element(audio, 0xE1, settings);
            Element(tracks, 0xAE, audio);
        }
        Element(segment, 0x1654AE6B, tracks);
    }

    struct CueEntry
    {
        // The position counts from the start of the segment's body, not from the start of the
        // file.
        uint64_t timeMs, clusterPosition, blockNumber;
    };
    std::vector<CueEntry> cues;
    std::vector<uint8_t> y, u, v, a, au(size_t((width + 1) / 2) * ((height + 1) / 2), 128);
    for (uint32_t first = 0; first < options.frameCount; first += clusterFrames)
    {
        const int64_t clusterTime = FrameTimeMs(first, rate);
        Bytes cluster;
        Unsigned(cluster, 0xE7, uint64_t(clusterTime));
        uint64_t blocks = 0;
        // Taken before the cluster is appended, so the segment's current size is the offset at
        // which the cluster will begin. Block 1 is the cluster's first video frame, a key frame.
        cues.push_back({uint64_t(clusterTime), segment.size(), 1});
        // The last cluster may be shorter: 10 frames in clusters of 4 give 4, 4 and 2.
        const uint32_t last = std::min(options.frameCount, first + clusterFrames);
        for (uint32_t frame = first; frame < last; ++frame)
        {
            const int64_t time = FrameTimeMs(frame, rate);
            // Block times are signed 16-bit milliseconds, so a cluster has to span less than 32768
            // ms. 25 frames at 25 fps reach 960.
            const int16_t relative = int16_t(time - clusterTime);
            MakeWebMPattern(frame, width, height, y, u, v);
            // Forcing a key frame at the cluster's start lets a reader begin decoding there after
            // a seek. The alpha encoder gets the same flag, so both streams can start at that
            // point.
            const Bytes data = colour.Encode(y, u, v, time, frame == first);
            // A SimpleBlock has no room for additions, so a frame with alpha goes into a
            // BlockGroup, colour first and the alpha data beside it. The alpha plane is encoded as
            // luma with constant grey chroma.
            if (alpha != nullptr)
            {
                MakeWebMAlphaPattern(frame, width, height, a);
                const Bytes alphaData = alpha->Encode(a, au, au, time, frame == first);
                Bytes group;
                Element(group, 0xA1, Block(1, relative, 0, data));
                Bytes more;
                Unsigned(more, 0xEE, 1);
                Element(more, 0xA5, alphaData);
                Bytes additions;
                Element(additions, 0xA6, more);
                Element(group, 0x75A1, additions);
                Element(cluster, 0xA0, group);
            }
            else
                Element(cluster, 0xA3, Block(1, relative, frame == first ? 0x80 : 0x00, data));
            ++blocks;
            if (vorbis != nullptr)
            {
                // The audio is fed up to the end of this video frame: at 48000 Hz and 25 fps,
                // frame 0 asks for 1920 samples and frame 9 for 19200. The last frame also drains
                // the encoder, and packets take the time of the video frame that released them.
                const uint64_t until = uint64_t(double(frame + 1) * options.vorbisRate / rate);
                for (const Bytes& packet : vorbis->Feed(until, frame + 1 == options.frameCount))
                {
                    Element(cluster, 0xA3, Block(2, relative, 0x80, packet));
                    ++blocks;
                }
            }
        }
        Element(segment, 0x1F43B675, cluster);
    }
    // Cues follow the clusters because the positions are known only once those are laid out.
    if (options.writeCues)
    {
        Bytes body;
        for (const CueEntry& cue : cues)
        {
            Bytes point;
            Unsigned(point, 0xB3, cue.timeMs);
            Bytes positions;
            Unsigned(positions, 0xF7, 1);
            Unsigned(positions, 0xF1, cue.clusterPosition);
            Unsigned(positions, 0x5378, cue.blockNumber);
            Element(point, 0xB7, positions);
            Element(body, 0xBB, point);
        }
        Element(segment, 0x1C53BB6B, body);
    }
    delete alpha;
    delete vorbis;

    // The segment is wrapped last, when its size is final. The cue positions stay right behind the
    // EBML header, since they are relative to the segment's body.
    Bytes file = header;
    Element(file, 0x18538067, segment);
    return file;
}
