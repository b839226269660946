#pragma once

// An Ogg movie writer for test fixtures: one Theora stream (libtheora's
// encoder) of flat colour fields whose values encode the frame index, and/or
// one Vorbis stream (libvorbisenc) of a sine per channel, with comments in
// either header (for example "DURATION=2.5"), pages interleaved by time, and
// the file optionally cut short.

#include <cstdint>
#include <string>
#include <vector>

struct OggWriterOptions
{
    // The picture size (odd sizes allowed; the coded frame is rounded up to
    // 16).
    uint32_t width = 64;
    uint32_t height = 48;
    uint32_t frameRate = 25;
    uint32_t frameCount = 10;
    bool video = true;
    // 0: no Vorbis stream.
    uint32_t audioChannels = 0;
    uint32_t audioRate = 22050;
    // Audio length; negative: frameCount / frameRate.
    double audioSeconds = -1.0;
    // Theora's 0..63.
    int32_t quality = 63;
    // Non-zero: the luma of each frame varies by up to this much around its
    // flat value, pseudo-randomly and differently per frame (frames with
    // detail for the benchmarks; the checks use flat fields).
    uint32_t detail = 0;
    // The encoder's target bit rate (bits per second, 0: by quality).
    int32_t videoBitrate = 0;
    // Comments ("KEY=value") of either stream.
    std::vector<std::string> theoraComments;
    std::vector<std::string> vorbisComments;
    // Non-zero: the file ends after so many bytes.
    size_t truncateAt = 0;
};

std::vector<uint8_t> WriteOgg(const OggWriterOptions& options);

// The flat colour (Y, Cb, Cr) of frame n.
struct OggFrameColour
{
    uint8_t y, cb, cr;
};
OggFrameColour GetOggFrameColour(uint32_t frame);
// The sine of channel c at sample i (amplitude 0.5).
float GetOggSineSample(uint32_t channel, uint32_t sample, uint32_t rate);
