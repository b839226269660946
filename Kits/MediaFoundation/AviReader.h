#pragma once

// The kit's reading of its uncompressed AVI subset: the RIFF walk with every
// chunk checked against its parent and the file, the stream headers and
// formats, and the chunk table of each stream (from "idx1", else from a walk
// of "movi"). The reader never reads past a chunk; anything outside the
// subset is refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mfkit
{
// Where the file's bytes come from.
class AviByteSource
{
public:
    virtual ~AviByteSource() = default;
    // Every byte or false.
    virtual bool ReadAt(uint64_t position, size_t length, uint8_t* buffer) = 0;
    virtual uint64_t GetLength() const = 0;
};

struct AviChunk
{
    // Of the chunk's data (after its 8-byte header), in the file.
    uint64_t offset;
    uint32_t size;
    // Frames (video) or sample frames (audio) before this chunk.
    uint64_t firstUnit;
};

constexpr uint16_t kAviAudioPCM = 1;
constexpr uint16_t kAviAudioFloat = 3;

struct AviStream
{
    bool video = false;
    uint32_t flags = 0;
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t start = 0;
    // Video.
    int32_t width = 0;
    int32_t height = 0;
    bool topDown = false;
    bool yv12 = false;
    uint32_t frameBytes = 0;
    // Audio.
    uint16_t format = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint16_t blockAlign = 0;
    uint32_t sampleRate = 0;
    std::vector<AviChunk> chunks;

    // 100 ns units of the start of the unit (rounded up).
    int64_t UnitTime(uint64_t unit) const;
};

struct AviFile
{
    uint32_t mainFlags = 0;
    bool hasIndex = false;
    int videoStream = -1;
    std::vector<AviStream> streams;

    // 100 ns units of the video stream's frames.
    uint64_t Duration() const;
};

// False for anything outside the subset.
bool ParseAvi(AviByteSource& source, AviFile& file);

// Frame and sample limits of the subset.
constexpr int32_t kAviMaxDimension = 16384;
constexpr size_t kAviMaxChunks = 1u << 20;
constexpr uint32_t kAviMaxStreams = 16;
} // namespace mfkit
