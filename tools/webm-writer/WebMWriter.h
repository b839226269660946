#pragma once

// A WebM writer for test fixtures: the EBML header, one Segment with Info
// (and its duration), Tracks (a VP8 video track with or without the alpha
// flag, its default duration or frame rate when asked, Vorbis and Opus-id
// audio tracks with Xiph-laced codec private data), Clusters of
// SimpleBlocks (BlockGroups with a BlockAddition when the video carries
// alpha), and Cues. The frames are encoded with libvpx's VP8 encoder from a
// pattern whose bars spell the frame index; the alpha stream comes from a
// second encoder; audio is a sine per channel through libvorbisenc.

#include <cstdint>
#include <string>
#include <vector>

struct WebMWriterOptions
{
    uint32_t width = 64;
    uint32_t height = 48;
    double frameRate = 25.0;
    uint32_t frameCount = 10;
    std::string codecId = "V_VP8";
    // Info's duration; negative: frameCount / frameRate.
    double durationSeconds = -1.0;
    // The rate as the track's FrameRate element.
    bool writeFrameRate = true;
    // The rate as the track's DefaultDuration (ns).
    bool writeDefaultDuration = false;
    bool writeCues = true;
    bool alpha = false;
    // 0: no display size.
    uint32_t displayWidth = 0;
    uint32_t displayHeight = 0;
    // 0: no Vorbis track.
    uint32_t vorbisChannels = 0;
    uint32_t vorbisRate = 48000;
    std::string vorbisLanguage = "eng";
    // An "A_OPUS" track (header only, no blocks).
    bool opusTrack = false;
    // A new cluster (starting with a key frame) every so many frames.
    uint32_t clusterFrames = 25;
    // Quality: the encoder's target bitrate in kbit/s (0: from the size).
    uint32_t bitrate = 0;
};

std::vector<uint8_t> WriteWebM(const WebMWriterOptions& options);

// The pattern: the top half of frame n has 8 vertical bars, bar k white
// when bit k of n is set (black otherwise); the bottom half colour bars.
// Luma of the pattern at (x, y) counted from the top.
void MakeWebMPattern(uint32_t frame, uint32_t width, uint32_t height, std::vector<uint8_t>& y,
                     std::vector<uint8_t>& u, std::vector<uint8_t>& v);
// The alpha stream's luma for frame n: a horizontal ramp shifted by n.
void MakeWebMAlphaPattern(uint32_t frame, uint32_t width, uint32_t height, std::vector<uint8_t>& alpha);
// The frame index the bars spell, read from luma rows counted from the top
// (the row at a quarter of the height).
uint32_t ReadWebMPatternIndex(const uint8_t* topRow, uint32_t width);
