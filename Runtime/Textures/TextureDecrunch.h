#pragma once

// Turns crunched texture data (formats 28 and 29) into plain DXT data laid
// out like an ordinary texture: face j at j x S, S being the size of a full
// width x height chain of mipCount levels in the target format; inside a
// face, level 0 first and each level after the previous one. Every consumer
// of crunched data goes through here first; nothing samples it directly.
//
// The stream is outside data (game files, bundles): it must agree with the
// texture's own description. A level whose size in the stream differs from
// the texture's, a missing level, a stream of another face count or a level
// index of 16 or more is refused with "Failed unpacking crunch mip level.";
// a bad header with "Failed getting crunch texture info.". On every failure
// nothing is returned and the caller keeps its crunched data. Streams made
// by other tools do not have our container's header and fail that way.
//
// No shared state: safe on job threads, with the label the caller picks
// ("TempJobAlloc" on jobs, "TempAlloc" on the main thread).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Textures/TextureFormat.h"

// Returns a new 16-byte aligned buffer allocated under `label` (the caller
// frees it under that label), or null. On success `size` becomes the buffer's
// size and `format` the stream's DXT format (10, 11 or 12).
uint8_t* DecrunchTextureData(const uint8_t* data, size_t& size, TextureFormat& format, int32_t mipCount,
                             int32_t width, int32_t height, int32_t faceCount, MemoryLabel label);

// Where crunched pixels come from: a texture's stored data or an image set of
// an upload.
struct DecrunchSource
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    TextureFormat format = kTexFormatDXT1Crunched;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 0;
    int32_t imageCount = 1;
};

// A temporary holder of decrunched pixels (image extraction).
struct DecrunchedTextureData
{
    int32_t width = 0;
    int32_t height = 0;
    TextureFormat format = kTexFormatUnknown;
    size_t imageSize = 0;
    int32_t imageCount = 0;
    int32_t mipCount = 0;
    dynamic_array<uint8_t> data{kMemTempAlloc};

    // Decrunches with one face per image under "TempAlloc"; on failure logs
    // "Decrunching failed." and returns false, leaving the holder empty.
    bool Decrunch(const DecrunchSource& source);
};
