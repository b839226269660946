/*
 * Builds a complete RIFF AVI file in one growing byte vector, with generated video and audio in
 * place of real media. WriteAvi drives it: it writes the headers, then for each video frame one
 * picture chunk and the audio of the same time span, noting an index entry as it goes, and last
 * the optional index. Chunks are opened by Begin with a zero size and closed by End, which fills
 * the size in, so nested chunks must be closed innermost first. The pattern functions depend on
 * their arguments alone, so equal options give equal bytes.
 */
#include "tools/avi-writer/AviWriter.h"

#include <cstring>

namespace
{
// Shifts the value out lowest byte first, so the result is little-endian on a host of either byte
// order.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
// Copies exactly four bytes and does not stop at a zero, so an id may consist of zeros.
void PutId(std::vector<uint8_t>& out, const char* id)
{
    out.insert(out.end(), id, id + 4);
}
// Overwrites four bytes already in the vector; `at` must come from Begin.
void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}
// Opens a chunk; the answer is where its size goes.
size_t Begin(std::vector<uint8_t>& out, const char* id, const char* listType = nullptr)
{
    PutId(out, id);
    const size_t at = out.size();
    Put32(out, 0);
    if (listType != nullptr)
        PutId(out, listType);
    return at;
}
// The size leaves out the id and the size field itself but takes in a list type: with the field at
// 4 and the vector 20 long it is 20 - 4 - 4 = 12. The pad byte to an even length goes in after the
// patch, so only the enclosing chunks count it.
void End(std::vector<uint8_t>& out, size_t at)
{
    Patch32(out, at, uint32_t(out.size() - at - 4));
    if (out.size() % 2 != 0)
        out.push_back(0);
}
void Zeros(std::vector<uint8_t>& out, size_t count)
{
    out.insert(out.end(), count, 0);
}
// The samples between two running totals, so neighbouring chunks meet without a gap or an overlap.
std::vector<uint8_t> AudioChunk(const AviWriterOptions& options, const AviAudioTrackOptions& track, int32_t frame)
{
    const uint64_t first = AviAudioFramesBefore(options, track, frame);
    const uint64_t last = AviAudioFramesBefore(options, track, frame + 1);
    std::vector<uint8_t> bytes;
    // The index counts interleaved samples from the start of the track, not of the chunk, so its
    // remainder by the channel count is the channel.
    for (uint64_t i = first * track.channels; i < last * track.channels; ++i)
    {
        const float value = AviPatternSample(i, uint16_t(i % track.channels));
        if (track.pcm16)
            Put16(bytes, uint16_t(int16_t(value * 32768.0f)));
        else
        {
            // Copies the bit pattern of the float; a cast would convert the number to an integer
            // instead.
            uint32_t raw;
            std::memcpy(&raw, &value, 4);
            Put32(bytes, raw);
        }
    }
    return bytes;
}
} // namespace

void AviPatternRGB(int32_t x, int32_t y, int32_t frame, uint8_t bgrx[4])
{
    bgrx[0] = uint8_t(frame);
    bgrx[1] = uint8_t(x * 3 + frame);
    bgrx[2] = uint8_t(y * 5 + frame * 2);
    bgrx[3] = uint8_t(x + y);
}

// Stays within 16 to 235, since the remainder is at most 219.
uint8_t AviPatternLuma(int32_t x, int32_t y, int32_t frame)
{
    return uint8_t(16 + (x + 2 * y + frame * 7) % 220);
}

// Cr lies in 150 to 239 and Cb in 40 to 119. The ranges do not overlap, so swapped planes show in
// any single value.
uint8_t AviPatternChroma(int32_t x2, int32_t y2, int32_t frame, bool cr)
{
    return cr ? uint8_t(150 + (x2 + 3 * y2 + 2 * frame) % 90) : uint8_t(40 + (3 * x2 + y2 + frame) % 80);
}

// Values are whole 256ths from -200 to 200, which become multiples of 128 in 16 bits. Index 1 of
// channel 1 gives 48 - 200 = -152, so -0.59375, or -19456 as PCM.
float AviPatternSample(uint64_t index, uint16_t channel)
{
    return float(int32_t((index * 37 + channel * 11) % 401) - 200) / 256.0f;
}

// Rounds the total down rather than each chunk, so the error never adds up: 8000 Hz at 30 frames
// per second gives 266, 533 and 800, thus chunks of 266, 267 and 267. The rate must not be zero.
uint64_t AviAudioFramesBefore(const AviWriterOptions& options, const AviAudioTrackOptions& track, int64_t frame)
{
    return uint64_t(frame) * track.sampleRate * options.scale / options.rate;
}

std::vector<uint8_t> AviFrameBytes(const AviWriterOptions& options, int32_t frame)
{
    const int32_t w = options.width, h = options.height;
    std::vector<uint8_t> bytes;
    if (options.yv12)
    {
        // Even dimensions let the three planes fill this exactly: 32 x 16 gives 512 + 128 + 128 =
        // 768 bytes.
        bytes.resize(size_t(w) * size_t(h) * 3 / 2, 128);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                bytes[size_t(y) * size_t(w) + size_t(x)] = AviPatternLuma(x, y, frame);
        // Cr, then Cb, each of the half width and height, top row first.
        uint8_t* cr = bytes.data() + size_t(w) * size_t(h);
        uint8_t* cb = cr + size_t(w / 2) * size_t(h / 2);
        for (int32_t y2 = 0; y2 < h / 2; ++y2)
            for (int32_t x2 = 0; x2 < w / 2; ++x2)
            {
                cr[size_t(y2) * size_t(w / 2) + size_t(x2)] = AviPatternChroma(x2, y2, frame, true);
                cb[size_t(y2) * size_t(w / 2) + size_t(x2)] = AviPatternChroma(x2, y2, frame, false);
            }
        return bytes;
    }
    bytes.resize(size_t(w) * size_t(h) * 4);
    for (int32_t row = 0; row < h; ++row)
    {
        // Bottom-up storage puts the last picture line first: with a height of 16, row 0 holds y =
        // 15.
        const int32_t y = options.topDown ? row : h - 1 - row;
        for (int32_t x = 0; x < w; ++x)
            AviPatternRGB(x, y, frame, &bytes[(size_t(row) * size_t(w) + size_t(x)) * 4]);
    }
    return bytes;
}

std::vector<uint8_t> WriteAvi(const AviWriterOptions& options)
{
    const uint32_t streams = 1 + uint32_t(options.audio.size());
    const uint32_t pixels = uint32_t(options.width) * uint32_t(options.height);
    const uint32_t frameBytes = options.yv12 ? pixels * 3 / 2 : pixels * 4;
    std::vector<uint8_t> out;
    const size_t riff = Begin(out, "RIFF", "AVI ");
    const size_t hdrl = Begin(out, "LIST", "hdrl");
    const size_t avih = Begin(out, "avih");
    // Microseconds per frame, 40000 at 25 frames per second; the 64-bit constant keeps the product
    // from overflowing.
    Put32(out, uint32_t(1000000ull * options.scale / options.rate));
    Put32(out, 0);
    Put32(out, 0);
    uint32_t flags = options.writeIndex ? 0x10u : 0u;
    flags |= options.unseekable ? 0x00010000u : 0u;
    flags |= options.noDuration ? 0x00020000u : 0u;
    Put32(out, flags);
    Put32(out, uint32_t(options.frameCount));
    Put32(out, 0);
    Put32(out, streams);
    Put32(out, frameBytes);
    Put32(out, uint32_t(options.width));
    Put32(out, uint32_t(options.height));
    Zeros(out, 16);
    End(out, avih);
    // The video stream.
    {
        const size_t strl = Begin(out, "LIST", "strl");
        const size_t strh = Begin(out, "strh");
        PutId(out, "vids");
        PutId(out, options.yv12 ? "YV12" : "\0\0\0\0");
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, options.scale);
        Put32(out, options.rate);
        Put32(out, 0);
        Put32(out, uint32_t(options.frameCount));
        Put32(out, frameBytes);
        Put32(out, 0xFFFFFFFFu);
        Put32(out, 0);
        Zeros(out, 8);
        End(out, strh);
        const size_t strf = Begin(out, "strf");
        Put32(out, 40);
        Put32(out, uint32_t(options.width));
        // A negative height marks top-down RGB rows. YV12 keeps a positive one, as its planes are
        // stored top row first whatever topDown says.
        Put32(out, uint32_t(options.topDown && !options.yv12 ? -options.height : options.height));
        Put16(out, 1);
        Put16(out, options.yv12 ? 12 : 32);
        PutId(out, options.yv12 ? "YV12" : "\0\0\0\0");
        Put32(out, frameBytes);
        Zeros(out, 16);
        End(out, strf);
        End(out, strl);
    }
    for (const AviAudioTrackOptions& track : options.audio)
    {
        const uint16_t bits = track.pcm16 ? 16 : 32;
        const uint16_t align = uint16_t(track.channels * bits / 8);
        const size_t strl = Begin(out, "LIST", "strl");
        const size_t strh = Begin(out, "strh");
        PutId(out, "auds");
        Put32(out, 0);
        Put32(out, track.twoTypes ? 0x00010000u : 0u);
        Put32(out, 0);
        Put32(out, 0);
        // Scale is one block and rate is bytes per second, so their quotient is the sample rate
        // and the length below counts sample frames.
        Put32(out, align);
        Put32(out, track.sampleRate * align);
        Put32(out, 0);
        Put32(out, uint32_t(AviAudioFramesBefore(options, track, options.frameCount)));
        Put32(out, 0);
        Put32(out, 0xFFFFFFFFu);
        Put32(out, align);
        Zeros(out, 8);
        End(out, strh);
        const size_t strf = Begin(out, "strf");
        // Format tag 1 is integer PCM, 3 is IEEE float.
        Put16(out, track.pcm16 ? 1 : 3);
        Put16(out, track.channels);
        Put32(out, track.sampleRate);
        Put32(out, track.sampleRate * align);
        Put16(out, align);
        Put16(out, bits);
        Put16(out, 0);
        End(out, strf);
        End(out, strl);
    }
    End(out, hdrl);
    struct Entry
    {
        char id[5];
        uint32_t offset;
        uint32_t size;
    };
    std::vector<Entry> index;
    const size_t movi = Begin(out, "LIST", "movi");
    // Begin returned the place of the size, and the list type follows it by four bytes. Index
    // offsets count from there, so the first chunk has offset 4.
    const size_t moviType = movi + 4;
    for (int32_t frame = 0; frame < options.frameCount; ++frame)
    {
        const std::vector<uint8_t> pixels = AviFrameBytes(options, frame);
        // Recorded before Begin, so that the offset points at the chunk's id; the size leaves out
        // any padding.
        index.push_back(Entry{"00db", uint32_t(out.size() - moviType), uint32_t(pixels.size())});
        const size_t chunk = Begin(out, "00db");
        out.insert(out.end(), pixels.begin(), pixels.end());
        End(out, chunk);
        for (size_t t = 0; t < options.audio.size(); ++t)
        {
            const std::vector<uint8_t> samples = AudioChunk(options, options.audio[t], frame);
            // A span too short for a sample frame gets neither a chunk nor an index entry.
            if (samples.empty())
                continue;
            Entry entry{"00wb", uint32_t(out.size() - moviType), uint32_t(samples.size())};
            // Stream 0 is the video, so the first track becomes "01wb" and the twelfth "12wb"; two
            // digits reach up to 99.
            entry.id[0] = char('0' + (t + 1) / 10);
            entry.id[1] = char('0' + (t + 1) % 10);
            index.push_back(entry);
            const size_t audio = Begin(out, entry.id);
            out.insert(out.end(), samples.begin(), samples.end());
            End(out, audio);
        }
    }
    End(out, movi);
    if (options.writeIndex)
    {
        const size_t idx1 = Begin(out, "idx1");
        for (const Entry& entry : index)
        {
            PutId(out, entry.id);
            // The key frame flag: each uncompressed frame stands alone.
            Put32(out, 0x10);
            Put32(out, entry.offset);
            Put32(out, entry.size);
        }
        End(out, idx1);
    }
    End(out, riff);
    return out;
}
