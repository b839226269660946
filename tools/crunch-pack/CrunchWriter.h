#pragma once

// Writes the crunched-texture container that Runtime/Textures/Crunch/
// CrunchDecoder.h reads (the layout is described there), from DXT blocks laid
// out the way DecrunchTextureData returns them: face j at j x S, S the bytes
// of a full chain of the given level count; inside a face level 0 first.
// Used by crunch-pack, the texture tests, the fuzz seeds and the probes.

#include <cstddef>
#include <cstdint>
#include <vector>

struct CrunchPackOptions
{
    uint32_t format = 0; // crunch::kFormatDXT1, kFormatDXT3 or kFormatDXT5
    uint32_t codec = 0;  // crunch::kCodecZlib or kCodecLZ4
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 1;
    uint32_t faces = 1;
};

// Bytes of the block layout above for the options.
size_t CrunchBlockDataSize(const CrunchPackOptions& options);
// false when the options are outside the container's limits or `size` is not
// CrunchBlockDataSize.
bool PackCrunchedTexture(const CrunchPackOptions& options, const uint8_t* blocks, size_t size,
                         std::vector<uint8_t>& out);
