// The legacy movie playback's costs: ConvertYUV420ToARGB over one 1280 x 720
// frame (table lookups over 2 x 2 blocks) beside a plain per-pixel loop of
// the same integer formulas without tables (the floor of clear code); and
// 250 frames of a 1280 x 720 Ogg Theora movie with detail in every frame
// through MoviePlayback::Update
// (the Ogg framing, libtheora, the conversion into a movie texture's image
// and the clock) beside libtheora's decoder called directly on the same
// packets, taken out beforehand, with the planes fetched per frame (the
// peer).

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <ogg/ogg.h>
#include <theora/theora.h>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Video/Textures/MoviePlayback.h"
#include "Runtime/Video/Textures/MovieTexture.h"
#include "tools/ogg-writer/OggWriter.h"

namespace
{
// Measures colour conversion and movie decoding, each beside a simpler peer. The conversion cases
// each fill their own Planes from the same fixed seed, so both work on identical samples. The
// movie cases share the bytes that Movie() writes once: one plays them through MoviePlayback under
// a clock that the loop sets by hand, the other feeds the packets from TheoraPackets straight to
// libtheora. Items are pixels in the first pair and movie frames in the second.
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int kFrames = 250;

struct Planes
{
    // One luma sample a pixel (921,600) and one sample of each chroma plane per 2 x 2 pixels (640
    // x 360 = 230,400).
    Planes() : y(size_t(kWidth) * kHeight), cb(size_t(kWidth / 2) * (kHeight / 2)), cr(cb.size())
    {
        std::mt19937 random(5);
        for (std::vector<uint8_t>* plane : {&y, &cb, &cr})
            for (uint8_t& sample : *plane)
                sample = uint8_t(random());
        // One spare row in front, as the movie texture keeps.
        image.assign(size_t(kWidth) * (kHeight + 1) * 4, 255);
    }
    // The result borrows the vectors' memory, so this object must outlive it and the planes must
    // not be resized meanwhile.
    MoviePlanes View() const
    {
        MoviePlanes planes;
        planes.y = y.data();
        planes.cb = cb.data();
        planes.cr = cr.data();
        planes.yStride = kWidth;
        planes.uvStride = kWidth / 2;
        planes.width = kWidth;
        planes.height = kHeight;
        return planes;
    }
    // Skips the spare row of 1280 x 4 = 5,120 bytes, so conversion starts at the first real row.
    uint8_t* Image() { return image.data() + size_t(kWidth) * 4; }
    // The declaration order counts: cr takes its size from cb in the constructor, so cb must be
    // declared, and thus built, before it.
    std::vector<uint8_t> y, cb, cr, image;
};

inline uint8_t Clamp(int32_t value)
{
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

void BM_ConvertYUV420ToARGB(benchmark::State& state)
{
    Planes frame;
    const MoviePlanes planes = frame.View();
    // Builds the lookup tables before the loop, which keeps their cost out of the timing.
    InitYUVToRGBTables();
    for (auto _ : state)
    {
        ConvertYUV420ToARGB(planes, frame.Image());
        benchmark::DoNotOptimize(frame.image.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_ConvertYUV420ToARGB);

void BM_ConvertYUV420ToARGBPlainFloor(benchmark::State& state)
{
    Planes frame;
    for (auto _ : state)
    {
        uint8_t* image = frame.Image();
        for (int32_t row = 0; row < kHeight; ++row)
        {
            // Rows are written bottom up: source row 0 lands in image row 719 and row 719 in image
            // row 0.
            uint8_t* out = image + size_t(kHeight - 1 - row) * kWidth * 4;
            for (int32_t x = 0; x < kWidth; ++x, out += 4)
            {
                // Halving row and column makes four pixels share one chroma sample: row 3, x 5
                // reads 1 x 640 + 2 = 642.
                const size_t chroma = size_t(row / 2) * (kWidth / 2) + size_t(x / 2);
                // Fixed-point arithmetic with 8 fraction bits. Luma 16 gives 298 x 16 - 4768 = 0,
                // black, and luma 235 gives 65262 >> 8 = 254.
                const int32_t y = (298 * frame.y[size_t(row) * kWidth + size_t(x)] - 4768) >> 8;
                const int32_t cb = frame.cb[chroma], cr = frame.cr[chroma];
                // Chroma 128 is neutral: 409 x 128 - 52224 = 128, which shifts down to 0, and the
                // other chroma terms do the same, leaving grey. Byte 0, the alpha, is not written
                // and keeps the 255 from the constructor.
                out[1] = Clamp(y + ((409 * cr - 52224) >> 8));
                out[2] = Clamp(y - (((100 * cb - 12672) >> 8) + ((208 * cr - 26496) >> 8)));
                out[3] = Clamp(y + ((516 * cb - 65920) >> 8));
            }
        }
        benchmark::DoNotOptimize(frame.image.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_ConvertYUV420ToARGBPlainFloor);

// The movie, written once per process.
const std::vector<uint8_t>& Movie()
{
    static const std::vector<uint8_t> bytes = []
    {
        OggWriterOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.frameCount = kFrames;
        options.quality = 48;
        options.detail = 24;
        return WriteOgg(options);
    }();
    return bytes;
}

// The movie clock in seconds. At namespace scope, the clock lambdas can read it without a capture.
double s_Now = 0.0;

void BM_MovieDecode(benchmark::State& state)
{
    // The comma runs InitializeCore first and keeps only the result of InitializeObjectModel.
    // Being static, this happens once however often the benchmark is called.
    static const bool started = (InitializeCore(), InitializeObjectModel());
    if (!started)
    {
        state.SkipWithError("the object model does not start");
        return;
    }
    MovieClockSource clock;
    // Both time sources return s_Now, so playback follows the loop's steps and never waits for
    // real time.
    clock.realtimeSinceStartup = [] { return s_Now; };
    clock.frameTime = [] { return s_Now; };
    clock.captureFrameRate = [] { return int32_t(0); };
    SetMovieClockSource(clock);
    const std::vector<uint8_t>& bytes = Movie();
    MovieTexture* texture = static_cast<MovieTexture*>(
        Object::Produce(&MovieTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->InitVideoMemory(kWidth, kHeight);
    int64_t frames = 0;
    for (auto _ : state)
    {
        // A new playback for each pass, so loading the movie is timed along with its frames.
        MoviePlayback playback;
        playback.SetMovieTexture(texture);
        if (!playback.LoadMovieData(bytes.data(), uint32_t(bytes.size())))
        {
            state.SkipWithError("the movie does not load");
            // Leaves the loop but not the function, so the texture is still freed and the clock
            // source reset.
            break;
        }
        playback.Play();
        // At most 255 updates: one for each frame and five spare for playback to end by itself.
        // The bound stops the loop even if it never does.
        for (int step = 0; step < kFrames + 5 && playback.IsPlaying(); ++step)
        {
            s_Now = (step + 1) / 25.0;
            frames += playback.Update() ? 1 : 0;
        }
        // Detached before the playback goes out of scope, as the texture is used again by the next
        // pass.
        playback.SetMovieTexture(nullptr);
    }
    DestroyAndFreeObject(texture);
    ResetMovieClockSource();
    // Averaged over the passes, so it shows how many updates returned true per pass, while the
    // items below count 250 whatever was shown.
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_MovieDecode)->Unit(benchmark::kMillisecond);

// The Theora packets of the movie, its three headers first.
std::vector<std::vector<uint8_t>> TheoraPackets()
{
    std::vector<std::vector<uint8_t>> packets;
    const std::vector<uint8_t>& bytes = Movie();
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole movie goes into libogg's own buffer at once, so the page loop never has to supply
    // more data and ends when no further page comes out.
    char* buffer = ogg_sync_buffer(&sync, long(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, long(bytes.size()));
    ogg_stream_state stream;
    bool open = false;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) > 0)
    {
        if (!open)
        {
            // The first page's serial number picks the stream; pages with another number are
            // skipped below.
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            open = true;
        }
        if (ogg_page_serialno(&page) != stream.serialno)
            continue;
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        // The packet points into memory that libogg reuses, so its bytes are copied out before the
        // next call.
        while (ogg_stream_packetout(&stream, &packet) > 0)
            packets.emplace_back(packet.packet, packet.packet + packet.bytes);
    }
    // The stream state is initialised only once a page has been found; without one there is
    // nothing to clear.
    if (open)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return packets;
}

void BM_MovieDecodeTheoraPeer(benchmark::State& state)
{
    const std::vector<std::vector<uint8_t>> packets = TheoraPackets();
    if (packets.size() < 3)
    {
        state.SkipWithError("the movie has no Theora headers");
        return;
    }
    auto makePacket = [](const std::vector<uint8_t>& bytes, int64_t number)
    {
        ogg_packet packet = {};
        // The packet borrows the vector's bytes, so the vector must outlive it; the cast is there
        // only because ogg_packet has a non-const pointer.
        packet.packet = const_cast<unsigned char*>(bytes.data());
        packet.bytes = long(bytes.size());
        // libtheora expects the first header to be marked as the beginning of the stream. A
        // granule position of -1 means unknown.
        packet.b_o_s = number == 0 ? 1 : 0;
        packet.packetno = number;
        packet.granulepos = -1;
        return packet;
    };
    for (auto _ : state)
    {
        theora_info info;
        theora_comment comment;
        theora_info_init(&info);
        theora_comment_init(&comment);
        // The three headers fill info, which theora_decode_init needs, so they must be read first
        // and in order. They are read on every pass, as the playback case also loads anew each
        // time.
        for (int i = 0; i < 3; ++i)
        {
            ogg_packet header = makePacket(packets[size_t(i)], i);
            theora_decode_header(&info, &comment, &header);
        }
        theora_state decoder;
        theora_decode_init(&decoder, &info);
        for (size_t i = 3; i < packets.size(); ++i)
        {
            ogg_packet packet = makePacket(packets[i], int64_t(i));
            theora_decode_packetin(&decoder, &packet);
            yuv_buffer yuv;
            // Fills yuv with pointers to the decoder's own planes, without conversion to RGB.
            theora_decode_YUVout(&decoder, &yuv);
            benchmark::DoNotOptimize(yuv.y);
        }
        // Cleared in reverse order of set-up.
        theora_clear(&decoder);
        theora_comment_clear(&comment);
        theora_info_clear(&info);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_MovieDecodeTheoraPeer)->Unit(benchmark::kMillisecond);
} // namespace
