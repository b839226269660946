/*
 * Reorders DXT blocks stored face by face into a container stored level by level, compressing each
 * level of each face as a separate stream. The input size is checked first against the sum of the
 * level sizes, and the same level size then drives the read offsets, so both must come from
 * LevelBytes. After a 20-byte header, each stream is preceded by its compressed size in four
 * bytes.
 */
#include "tools/crunch-pack/CrunchWriter.h"

#include <zlib.h>

#include <algorithm>

#include "Runtime/Core/Utilities/CompressionCodec.h"
#include "Runtime/Textures/Crunch/CrunchDecoder.h"

namespace
{
// Clamps each side to 1, then rounds up to whole 4 x 4 blocks. A 10 x 6 texture has 3 x 2 blocks
// at level 0 and, as 2 x 1 texels, one block at level 2.
size_t LevelBytes(const CrunchPackOptions& options, uint32_t level)
{
    const size_t w = std::max<size_t>(1, options.width >> level);
    const size_t h = std::max<size_t>(1, options.height >> level);
    return (w + 3) / 4 * ((h + 3) / 4) * crunch::GetBytesPerBlock(options.format);
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Least significant byte first on any host: 258 is written as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

bool Compress(uint32_t codec, const uint8_t* data, size_t size, std::vector<uint8_t>& packed)
{
    if (codec == crunch::kCodecZlib)
    {
        // compress2 takes the buffer's capacity in `length` and leaves the bytes used there, hence
        // the second resize.
        uLongf length = compressBound(uLong(size));
        packed.resize(length);
        if (compress2(packed.data(), &length, data, uLong(size), Z_BEST_COMPRESSION) != Z_OK)
            return false;
        packed.resize(length);
        return true;
    }
    // Every codec other than zlib lands here; PackCrunchedTexture has already refused values above
    // kCodecLZ4.
    Compressor* lz4 = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    if (lz4 == nullptr)
        return false;
    packed.resize(lz4->GetMaxCompressedSize(size));
    size_t length = packed.size();
    const bool ok = lz4->Compress(data, size, packed.data(), &length);
    // Destroyed before `ok` is acted on, so failure frees the compressor too.
    DestroyCodec(lz4, kMemTempAlloc);
    packed.resize(ok ? length : 0);
    return ok;
}
} // namespace

size_t CrunchBlockDataSize(const CrunchPackOptions& options)
{
    size_t face = 0;
    for (uint32_t level = 0; level < options.levels; ++level)
        face += LevelBytes(options, level);
    return face * options.faces;
}

bool PackCrunchedTexture(const CrunchPackOptions& options, const uint8_t* blocks, size_t size,
                         std::vector<uint8_t>& out)
{
    // The size comparison comes last: by then the format and level count are within limits for
    // LevelBytes.
    if (options.format > crunch::kFormatDXT5 || options.codec > crunch::kCodecLZ4 || options.levels < 1 ||
        options.levels > crunch::kMaxLevels || (options.faces != 1 && options.faces != 6) || options.width < 1 ||
        options.width > crunch::kMaxDimension || options.height < 1 || options.height > crunch::kMaxDimension ||
        size != CrunchBlockDataSize(options))
        return false;
    out.clear();
    out.insert(out.end(), {'O', 'X', 'C', 'T', 1, uint8_t(options.format), uint8_t(options.codec),
                           uint8_t(options.levels), uint8_t(options.faces), 0, 0, 0});
    PutU32(out, options.width);
    PutU32(out, options.height);
    const size_t faceBytes = size / options.faces;
    std::vector<uint8_t> packed;
    size_t offset = 0;
    for (uint32_t level = 0; level < options.levels; ++level)
    {
        const size_t levelBytes = LevelBytes(options, level);
        for (uint32_t face = 0; face < options.faces; ++face)
        {
            // For DXT1 at 8 x 8 with 2 levels, faceBytes is 40 and level 1 starts at 32, so face
            // 2's level 1 is read from 2 x 40 + 32 = 112. A failure here leaves `out` partly
            // filled.
            if (!Compress(options.codec, blocks + face * faceBytes + offset, levelBytes, packed))
                return false;
            PutU32(out, uint32_t(packed.size()));
            out.insert(out.end(), packed.begin(), packed.end());
        }
        offset += levelBytes;
    }
    return true;
}
