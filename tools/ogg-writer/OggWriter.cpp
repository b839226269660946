/*
 * Encodes a synthetic clip in memory: Theora frames of plain or noisy colour and Vorbis sine
 * tones, multiplexed into one Ogg byte string. Each encoder runs to its end on its own and appends
 * finished pages to two shared lists, headers and data. WriteOgg then sorts and joins the lists,
 * so the interleaving is settled there and not while encoding.
 */
#include "tools/ogg-writer/OggWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

namespace
{
// A finished page with its sort keys: header pages are sorted by `order` alone, data pages by
// `time` alone.
struct TimedPage
{
    double time;
    // Headers come first, in the order they were made.
    int32_t order;
    std::vector<uint8_t> bytes;
};

// Copies the page, because an ogg_page only points into its stream's buffers, which later calls on
// that stream reuse.
void AppendPage(std::vector<TimedPage>& pages, const ogg_page& page, double time, int32_t order)
{
    TimedPage timed;
    timed.time = time;
    timed.order = order;
    timed.bytes.assign(page.header, page.header + page.header_len);
    timed.bytes.insert(timed.bytes.end(), page.body, page.body + page.body_len);
    pages.push_back(std::move(timed));
}

// A page on which no packet ends carries no time: it takes its stream's
// last one.
double PageTime(double time, double& last)
{
    // Such a page has granule position -1, which reaches here as a negative time. Each stream
    // keeps its own `last`, starting at 0, so its times don't run backwards.
    if (time >= 0.0)
        last = time;
    return last;
}

void EncodeVideo(const OggWriterOptions& options, std::vector<TimedPage>& headers, std::vector<TimedPage>& pages)
{
    th_info info;
    th_info_init(&info);
    // Theora codes whole 16-pixel macroblocks, so the frame is rounded up while the picture keeps
    // the requested size: a width of 100 gives (100 + 15) & ~15 = 112.
    info.frame_width = (options.width + 15u) & ~15u;
    info.frame_height = (options.height + 15u) & ~15u;
    info.pic_width = options.width;
    info.pic_height = options.height;
    info.pic_x = 0;
    info.pic_y = 0;
    info.fps_numerator = options.frameRate;
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.target_bitrate = options.videoBitrate;
    info.quality = options.videoBitrate > 0 ? 0 : options.quality;
    info.keyframe_granule_shift = 6;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_comment comment;
    th_comment_init(&comment);
    for (const std::string& text : options.theoraComments)
        th_comment_add(&comment, const_cast<char*>(text.c_str()));

    ogg_stream_state stream;
    // Must differ from the audio stream's serial number, by which readers tell interleaved streams
    // apart.
    ogg_stream_init(&stream, 0x7e01);
    ogg_packet packet;
    ogg_page page;
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0)
    {
        ogg_stream_packetin(&stream, &packet);
        if (first)
        {
            // The identification header must sit alone on the stream's first page. The later
            // header packets gather until the flush after the loop, so frame data starts on a
            // fresh page.
            while (ogg_stream_flush(&stream, &page) > 0)
                AppendPage(headers, page, -1.0, 0);
            first = false;
        }
    }
    while (ogg_stream_flush(&stream, &page) > 0)
        AppendPage(headers, page, -1.0, 2);

    const uint32_t frameWidth = info.frame_width;
    const uint32_t frameHeight = info.frame_height;
    // The planes cover the padded frame, not just the picture; 4:2:0 halves chroma both ways, so
    // 112 x 112 luma goes with 56 x 56.
    std::vector<uint8_t> luma(size_t(frameWidth) * frameHeight);
    std::vector<uint8_t> cb(size_t(frameWidth / 2) * (frameHeight / 2));
    std::vector<uint8_t> cr(cb.size());
    double last = 0.0;
    for (uint32_t frame = 0; frame < options.frameCount; ++frame)
    {
        const OggFrameColour colour = GetOggFrameColour(frame);
        std::fill(luma.begin(), luma.end(), colour.y);
        if (options.detail > 0)
        {
            // A moving pattern of pseudo-random texels around the field's
            // value, so the encoder has detail to code in every frame.
            const int32_t amplitude = int32_t(options.detail);
            uint32_t state = 0x9e3779b9u ^ (frame * 0x85ebca6bu);
            for (uint8_t& texel : luma)
            {
                state = state * 1664525u + 1013904223u;
                // Folds the top byte into an offset around the colour: with detail 8, a byte of
                // 200 gives 200 % 17 - 8 = 5, so 40 becomes 45. The arithmetic is signed so that a
                // sum below 0 reaches the clamp.
                const int32_t value = int32_t(colour.y) + int32_t(state >> 24) % (2 * amplitude + 1) - amplitude;
                texel = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
        std::fill(cb.begin(), cb.end(), colour.cb);
        std::fill(cr.begin(), cr.end(), colour.cr);
        th_ycbcr_buffer buffer;
        buffer[0] = {int(frameWidth), int(frameHeight), int(frameWidth), luma.data()};
        buffer[1] = {int(frameWidth / 2), int(frameHeight / 2), int(frameWidth / 2), cb.data()};
        buffer[2] = {int(frameWidth / 2), int(frameHeight / 2), int(frameWidth / 2), cr.data()};
        th_encode_ycbcr_in(encoder, buffer);
        // Lets the encoder mark its final packet as the end of the stream.
        const int lastFrame = frame + 1 == options.frameCount ? 1 : 0;
        while (th_encode_packetout(encoder, lastFrame, &packet) > 0)
            ogg_stream_packetin(&stream, &packet);
        // One page per frame: the pages interleave with the audio by time.
        while (ogg_stream_flush(&stream, &page) > 0)
            AppendPage(pages, page, PageTime(ogg_page_granulepos(&page) >= 0 ? th_granule_time(encoder, ogg_page_granulepos(&page)) : -1.0, last), 0);
    }
    while (ogg_stream_flush(&stream, &page) > 0)
        AppendPage(pages, page, PageTime(ogg_page_granulepos(&page) >= 0 ? th_granule_time(encoder, ogg_page_granulepos(&page)) : -1.0, last), 0);
    ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    th_info_clear(&info);
}

void EncodeAudio(const OggWriterOptions& options, std::vector<TimedPage>& headers, std::vector<TimedPage>& pages)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // Fails for a channel count or rate the encoder has no setup for; the output then holds no
    // audio pages.
    if (vorbis_encode_init_vbr(&info, long(options.audioChannels), long(options.audioRate), 0.4f) != 0)
    {
        vorbis_info_clear(&info);
        return;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const std::string& text : options.vorbisComments)
        vorbis_comment_add(&comment, text.c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);

    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x7e02);
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_page page;
    ogg_stream_packetin(&stream, &header);
    while (ogg_stream_flush(&stream, &page) > 0)
        AppendPage(headers, page, -1.0, 1);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    while (ogg_stream_flush(&stream, &page) > 0)
        AppendPage(headers, page, -1.0, 3);

    // A negative length follows the frame count, even with video off: 30 frames at 10 a second
    // give 3 seconds, 132300 samples a channel at 44100.
    const double seconds =
        options.audioSeconds >= 0.0 ? options.audioSeconds : double(options.frameCount) / double(options.frameRate);
    const uint32_t total = uint32_t(seconds * options.audioRate);
    const uint32_t step = 1024;
    ogg_packet packet;
    double last = 0.0;
    // Runs after each write to turn the blocks that are ready into packets. Pages come out as they
    // fill; `flush` forces out the partly filled last one.
    const auto drain = [&](bool flush)
    {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) > 0)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) > 0)
                    AppendPage(pages, page, PageTime(double(ogg_page_granulepos(&page)) / options.audioRate, last), 1);
            }
        }
        if (flush)
            while (ogg_stream_flush(&stream, &page) > 0)
                AppendPage(pages, page, PageTime(double(ogg_page_granulepos(&page)) / options.audioRate, last), 1);
    };
    for (uint32_t start = 0; start < total; start += step)
    {
        const uint32_t count = std::min(step, total - start);
        float** buffer = vorbis_analysis_buffer(&dsp, int(count));
        for (uint32_t c = 0; c < options.audioChannels; ++c)
            for (uint32_t i = 0; i < count; ++i)
                buffer[c][i] = GetOggSineSample(c, start + i, options.audioRate);
        vorbis_analysis_wrote(&dsp, int(count));
        drain(false);
    }
    // Zero samples signal the end of input, so this must precede the last drain, which then gets
    // the remaining blocks.
    vorbis_analysis_wrote(&dsp, 0);
    drain(true);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
}
} // namespace

OggFrameColour GetOggFrameColour(uint32_t frame)
{
    OggFrameColour colour;
    // Luma stays in 40..219 and chroma in 90..169; frame 1 gives (63, 131, 149). As 23 and 180
    // share no factor, 180 frames in a row differ in luma.
    colour.y = uint8_t(40 + (frame * 23u) % 180u);
    colour.cb = uint8_t(90 + (frame * 41u) % 80u);
    colour.cr = uint8_t(90 + (frame * 59u) % 80u);
    return colour;
}

float GetOggSineSample(uint32_t channel, uint32_t sample, uint32_t rate)
{
    // The phase follows from the absolute sample number, so the 1024-sample steps join without a
    // jump. At rate 44000, sample 50 of channel 0 is a quarter period in: 0.5.
    const double frequency = 220.0 * double(channel + 1);
    return float(0.5 * std::sin(2.0 * 3.14159265358979323846 * frequency * double(sample) / double(rate)));
}

std::vector<uint8_t> WriteOgg(const OggWriterOptions& options)
{
    std::vector<TimedPage> headers, pages;
    if (options.video)
        EncodeVideo(options, headers, pages);
    if (options.audioChannels > 0)
        EncodeAudio(options, headers, pages);
    // Every stream's first page, then the other headers, then the data by
    // time.
    std::stable_sort(headers.begin(), headers.end(),
                     [](const TimedPage& a, const TimedPage& b) { return a.order < b.order; });
    // Stability matters: a page that took over its predecessor's time ties with it and must stay
    // behind it. Where video and audio tie, video goes first, having been appended first.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const TimedPage& a, const TimedPage& b) { return a.time < b.time; });
    std::vector<uint8_t> bytes;
    for (const std::vector<TimedPage>* list : {&headers, &pages})
        for (const TimedPage& page : *list)
            bytes.insert(bytes.end(), page.bytes.begin(), page.bytes.end());
    // 0 means no cut, and a limit at or past the end changes nothing; otherwise the cut may fall
    // inside a page.
    if (options.truncateAt > 0 && options.truncateAt < bytes.size())
        bytes.resize(options.truncateAt);
    return bytes;
}
