/*
 * Unpacks block-compressed texture levels from a container made of a fixed header and a run of
 * length-prefixed payloads, ordered by level and then by face. UnpackBegin checks the header and
 * indexes the payloads without decoding them, UnpackLevel decompresses one level for all its
 * faces, and UnpackEnd releases the context. Levels can be decoded in any order and repeatedly
 * between those two calls. The context keeps a pointer to the caller's data, which must stay alive
 * and unchanged until the last UnpackLevel.
 */
#include "Runtime/Textures/Crunch/CrunchDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CompressionCodec.h"

namespace crunch
{
namespace
{
constexpr uint8_t kMagic[4] = {'O', 'X', 'C', 'T'};
constexpr uint8_t kVersion = 1;
constexpr MemoryLabel kContextLabel = kMemTexture;

// Builds the value byte by byte, lowest first, so neither alignment nor the host's byte order
// matters: 0, 1, 0, 0 reads as 256.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct Header
{
    uint32_t format, codec, levels, faces, width, height;
};

// Accepts a header only when each field is in range, which later code relies on: levels and faces
// bound the payload table, and sides of at least 1 keep the block counts above zero. Bytes 9 to 11
// must be zero. `header` may be partly filled when this returns false.
bool ReadHeader(const uint8_t* p, size_t size, Header& header)
{
    if (p == nullptr || size < kHeaderSize || std::memcmp(p, kMagic, 4) != 0 || p[4] != kVersion)
        return false;
    header.format = p[5];
    header.codec = p[6];
    header.levels = p[7];
    header.faces = p[8];
    header.width = ReadU32(p + 12);
    header.height = ReadU32(p + 16);
    return header.format <= kFormatDXT5 && header.codec <= kCodecLZ4 && header.levels >= 1 &&
           header.levels <= kMaxLevels && (header.faces == 1 || header.faces == 6) && p[9] == 0 && p[10] == 0 &&
           p[11] == 0 && header.width >= 1 && header.width <= kMaxDimension && header.height >= 1 &&
           header.height <= kMaxDimension;
}

// `offset` points past the length field, at the compressed bytes. `present` tells a missing
// payload from one of length 0.
struct Payload
{
    size_t offset;
    uint32_t length;
    bool present;
};
} // namespace

struct Context
{
    const uint8_t* data;
    size_t size;
    Header header;
    Payload payloads[kMaxLevels][kMaxFaces];
    Decompressor* lz4;
};

// The caller must set info.structSize beforehand; a different size is refused. On failure `info`
// is left untouched.
bool GetTextureInfo(const void* data, size_t size, TextureInfo& info)
{
    Header header;
    if (info.structSize != sizeof(TextureInfo) || !ReadHeader(static_cast<const uint8_t*>(data), size, header))
        return false;
    info.width = header.width;
    info.height = header.height;
    info.levelCount = header.levels;
    info.faceCount = header.faces;
    info.bytesPerBlock = GetBytesPerBlock(header.format);
    info.format = header.format;
    info.codec = header.codec;
    info.version = kVersion;
    return true;
}

uint32_t GetBytesPerBlock(uint32_t format)
{
    switch (format)
    {
    case kFormatDXT1: return 8;
    case kFormatDXT3: case kFormatDXT5: return 16;
    default: return 0;
    }
}

// Returns null only for a bad header. Data that is cut short still gives a context, in which the
// payloads before the cut can be decoded.
Context* UnpackBegin(const void* data, size_t size)
{
    Header header;
    if (!ReadHeader(static_cast<const uint8_t*>(data), size, header))
        return nullptr;
    Context* context = ORVEX_NEW(Context, kContextLabel);
    context->data = static_cast<const uint8_t*>(data);
    context->size = size;
    context->header = header;
    context->lz4 = header.codec == kCodecLZ4 ? CreateDecompressor(kCompressionLz4, kContextLabel) : nullptr;
    size_t at = kHeaderSize;
    // Runs over the full table, not just the levels and faces in use, so that no entry stays
    // uninitialised.
    for (uint32_t level = 0; level < kMaxLevels; ++level)
    {
        for (uint32_t face = 0; face < kMaxFaces; ++face)
        {
            Payload& payload = context->payloads[level][face];
            payload = Payload{0, 0, false};
            // `at` never exceeds `size`, so these subtractions cannot wrap. When fewer than 4
            // bytes are left, `at` stays put and the later payloads are found missing as well.
            if (level >= header.levels || face >= header.faces || size - at < 4)
                continue;
            const uint32_t length = ReadU32(context->data + at);
            if (size - at - 4 < length)
            {
                at = size; // everything after a cut payload is missing too
                continue;
            }
            payload = Payload{at + 4, length, true};
            // A length of 100 read at position p puts the payload at p + 4 and the next length at
            // p + 104.
            at += 4 + size_t(length);
        }
    }
    return context;
}

namespace
{
// Decodes one payload into exactly `expected` contiguous bytes.
bool Inflate(Context& context, const Payload& payload, uint8_t* out, size_t expected)
{
    const uint8_t* in = context.data + payload.offset;
    if (context.header.codec == kCodecLZ4)
    {
        if (context.lz4 == nullptr)
            return false;
        size_t srcSize = payload.length;
        size_t dstSize = expected;
        return context.lz4->Decompress(in, &srcSize, out, &dstSize) && dstSize == expected;
    }
    if (expected > ULONG_MAX)
        return false;
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = payload.length;
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(expected);
    // The whole input and output are given at once, so one call must reach the end of the stream.
    // A stream that is too long for the output does not end, and one that is too short fails the
    // total_out comparison.
    const int result = inflate(&stream, Z_FINISH);
    const bool complete = result == Z_STREAM_END && stream.total_out == expected;
    inflateEnd(&stream);
    return complete;
}
} // namespace

bool UnpackLevel(Context* context, void* const* destinations, uint32_t destinationCount, size_t destinationSize,
                 uint32_t rowPitch, uint32_t level)
{
    if (context == nullptr || destinations == nullptr || level >= context->header.levels ||
        destinationCount != context->header.faces)
        return false;
    // For a 100 x 50 DXT1 texture, level 1 is 50 x 25 pixels, which rounds up to 13 x 7 blocks:
    // 104 bytes a row and 728 for the level.
    const uint32_t shift = level;
    const uint64_t width = std::max<uint64_t>(1, context->header.width >> shift);
    const uint64_t height = std::max<uint64_t>(1, context->header.height >> shift);
    const uint64_t rowBytes = (width + 3) / 4 * GetBytesPerBlock(context->header.format);
    const uint64_t rows = (height + 3) / 4;
    const uint64_t levelBytes = rowBytes * rows;
    // The last row needs only its own bytes, not a full pitch: 7 rows of 104 bytes at a pitch of
    // 128 need 6 x 128 + 104 = 872.
    if (rowBytes > rowPitch || (rows - 1) * rowPitch + rowBytes > destinationSize)
        return false;
    // Payloads hold rows without padding, so a wider pitch needs an intermediate buffer, reused
    // for each face. With equal pitch the level is decoded straight into the destination.
    uint8_t* staging = nullptr;
    if (rowPitch != rowBytes)
        staging = static_cast<uint8_t*>(ORVEX_MALLOC_NULL(kContextLabel, size_t(levelBytes)));
    bool ok = rowPitch == rowBytes || staging != nullptr;
    for (uint32_t face = 0; ok && face < destinationCount; ++face)
    {
        const Payload& payload = context->payloads[level][face];
        uint8_t* out = static_cast<uint8_t*>(destinations[face]);
        // Stops at the first face that cannot be decoded; faces done before it keep their new
        // contents although the call returns false.
        if (!payload.present || out == nullptr)
        {
            ok = false;
            break;
        }
        if (staging == nullptr)
        {
            ok = Inflate(*context, payload, out, size_t(levelBytes));
            continue;
        }
        ok = Inflate(*context, payload, staging, size_t(levelBytes));
        for (uint64_t row = 0; ok && row < rows; ++row)
            std::memcpy(out + row * rowPitch, staging + row * rowBytes, size_t(rowBytes));
    }
    if (staging != nullptr)
        ORVEX_FREE(kContextLabel, staging);
    return ok;
}

bool UnpackEnd(Context* context)
{
    if (context == nullptr)
        return false;
    // The decompressor exists only for LZ4 data and is reachable only through the context, so it
    // has to go first.
    if (context->lz4 != nullptr)
        DestroyCodec(context->lz4, kContextLabel);
    DeleteWithLabel(context, kContextLabel);
    return true;
}
} // namespace crunch
