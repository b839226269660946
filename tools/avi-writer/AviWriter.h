#pragma once

// The AVI fixture writer of the video suites, the fuzz seeds and the outside
// check: the media kit's uncompressed subset (RIFF "AVI ", "hdrl" with the
// main header and one stream list per stream, "movi" with one video chunk
// per frame followed by one chunk per audio track for that frame's span,
// and "idx1" with offsets from the "movi" list type). The video is a
// generated pattern whose values spell the frame index (see AviPattern*);
// the audio a pattern of the sample index.

#include <cstdint>
#include <vector>

struct AviAudioTrackOptions
{
    // 16-bit PCM, else 32-bit float.
    bool pcm16 = false;
    uint16_t channels = 2;
    uint32_t sampleRate = 8000;
    // The kit-own flag: two native media types for the stream.
    bool twoTypes = false;
};

struct AviWriterOptions
{
    int32_t width = 32;
    int32_t height = 16;
    int32_t frameCount = 12;
    // Frames per second = rate / scale.
    uint32_t rate = 25;
    uint32_t scale = 1;
    bool yv12 = false;
    // RGB32 rows top row first (a negative height), else bottom-up.
    bool topDown = false;
    std::vector<AviAudioTrackOptions> audio;
    bool writeIndex = true;
    // The kit-own flags of the main header.
    bool unseekable = false;
    bool noDuration = false;
};

// One frame's pixels as the file stores them.
std::vector<uint8_t> AviFrameBytes(const AviWriterOptions& options, int32_t frame);
// The picture's pixel (x, y) of a frame, y counted from the top: for RGB32
// the bytes B, G, R, X; for YV12 the Y value and the chroma of the 2 x 2
// block (x2, y2): Cr (the first plane stored) and Cb.
void AviPatternRGB(int32_t x, int32_t y, int32_t frame, uint8_t bgrx[4]);
uint8_t AviPatternLuma(int32_t x, int32_t y, int32_t frame);
uint8_t AviPatternChroma(int32_t x2, int32_t y2, int32_t frame, bool cr);
// Audio sample (interleaved index i, channel c) as a float the PCM form
// holds exactly.
float AviPatternSample(uint64_t index, uint16_t channel);
// Sample frames of the audio chunk that goes with video frame f.
uint64_t AviAudioFramesBefore(const AviWriterOptions& options, const AviAudioTrackOptions& track, int64_t frame);

std::vector<uint8_t> WriteAvi(const AviWriterOptions& options);
