/*
 * Unpacks a crunched stream level by level into one block that holds the mip chains of all faces,
 * one after another. A shared template does the work for two owners of memory, each passing a pair
 * of callbacks: the free function makes a new aligned allocation, the holder resizes its own
 * array. Both pass copies of size and format and take them over only on success, so a failure
 * leaves the caller's values alone. A context that was opened is closed on each way out.
 */
#include "Runtime/Textures/TextureDecrunch.h"

#include <algorithm>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Textures/Crunch/CrunchDecoder.h"

namespace
{
// The whole decrunch over a caller's allocation: `allocate(total)` gives the
// output block (null on failure), `release()` gives it back when a level is
// refused. Returns the block or null.
template<class Allocate, class Release>
uint8_t* Decrunch(const uint8_t* data, size_t& size, TextureFormat& format, int32_t mipCount, int32_t width,
                  int32_t height, int32_t faceCount, Allocate allocate, Release release)
{
    crunch::Context* context = crunch::UnpackBegin(data, size);
    crunch::TextureInfo info = {};
    info.structSize = sizeof(info);
    if (!crunch::GetTextureInfo(data, size, info))
    {
        crunch::UnpackEnd(context);
        ORVEX_ERROR("Failed getting crunch texture info.");
        return nullptr;
    }
    switch (info.format)
    {
    case crunch::kFormatDXT1: format = kTexFormatDXT1; break;
    case crunch::kFormatDXT3: format = kTexFormatDXT3; break;
    case crunch::kFormatDXT5: format = kTexFormatDXT5; break;
    // Another stream format keeps the caller's value; for formats 28 and 29 the sizes computed
    // from it below are then 0.
    default: break;
    }
    const int64_t faceSize = CalculateMipChainSize(width, height, format, mipCount);
    const int64_t total = faceSize * std::max(faceCount, 0);
    uint8_t* buffer = allocate(static_cast<size_t>(total));
    const uint32_t bytesPerBlock = crunch::GetBytesPerBlock(info.format);
    int64_t offset = 0;
    int32_t w = width;
    int32_t h = height;
    for (int32_t level = 0; level < mipCount; ++level)
    {
        // The stream's level must be the texture's level, byte for byte.
        const int64_t streamW = std::max<int64_t>(1, int64_t(info.width) >> std::min(level, 31));
        const int64_t streamH = std::max<int64_t>(1, int64_t(info.height) >> std::min(level, 31));
        // Partial blocks count whole: a 5 x 3 level is 2 x 1 blocks, 16 bytes at 8 per block.
        const int64_t streamBytes = (streamW + 3) / 4 * ((streamH + 3) / 4) * bytesPerBlock;
        const int64_t levelBytes = CalculateImageSize(w, h, format);
        // All of this is tested before any pointer is formed. The upper bound on faceCount also
        // keeps the loop below inside `destinations`.
        bool ok = context != nullptr && buffer != nullptr && level < int32_t(crunch::kMaxLevels) &&
                  faceCount >= 1 && faceCount <= int32_t(crunch::kMaxFaces) && streamBytes == levelBytes;
        if (ok)
        {
            // Each face holds a full chain, so a level sits at the same offset in every face.
            void* destinations[crunch::kMaxFaces];
            for (int32_t face = 0; face < faceCount; ++face)
                destinations[face] = buffer + face * faceSize + offset;
            // What lies after the last face's level, so nothing is written
            // past the buffer whatever the stream says.
            const size_t remaining = static_cast<size_t>(total - ((faceCount - 1) * faceSize + offset));
            // Bytes in one row of blocks, not of pixels: width 10 at 8 bytes per block gives 3 x 8
            // = 24.
            const uint32_t rowPitch = uint32_t((w + 3) / 4) * bytesPerBlock;
            ok = crunch::UnpackLevel(context, destinations, uint32_t(faceCount), remaining, rowPitch,
                                     uint32_t(level));
        }
        if (!ok)
        {
            release();
            crunch::UnpackEnd(context);
            ORVEX_ERROR("Failed unpacking crunch mip level.");
            return nullptr;
        }
        // Repeated halving with a floor of 1 gives the same sizes as the shifts in
        // CalculateMipChainSize, so after the last level the offset equals faceSize.
        offset += levelBytes;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    // Reached with a null context only when mipCount is 0 or less, because otherwise the first
    // level is refused.
    if (context == nullptr)
    {
        release();
        ORVEX_ERROR("Failed crunch end.");
        return nullptr;
    }
    crunch::UnpackEnd(context);
    size = static_cast<size_t>(total);
    return buffer;
}
} // namespace

uint8_t* DecrunchTextureData(const uint8_t* data, size_t& size, TextureFormat& format, int32_t mipCount,
                             int32_t width, int32_t height, int32_t faceCount, MemoryLabel label)
{
    uint8_t* buffer = nullptr;
    TextureFormat newFormat = format;
    size_t newSize = size;
    uint8_t* result = Decrunch(
        data, newSize, newFormat, mipCount, width, height, faceCount,
        [&](size_t total)
        {
            // A total of 0 is raised to 1 byte, since an allocator may answer a request for 0 with
            // null. The pointer is also kept outside the lambda for the release callback.
            buffer = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(label, std::max<size_t>(total, 1), 16));
            return buffer;
        },
        [&]()
        {
            ORVEX_FREE(label, buffer);
            buffer = nullptr;
        });
    if (result != nullptr)
    {
        size = newSize;
        format = newFormat;
    }
    return result;
}

bool DecrunchedTextureData::Decrunch(const DecrunchSource& source)
{
    // The old pixels go before the stream is read, so `source.data` must not point into this
    // holder's own array.
    data.clear();
    size_t size = source.size;
    TextureFormat newFormat = source.format;
    // The leading :: is needed to reach the template, as the plain name would find this method.
    const uint8_t* result = ::Decrunch(
        source.data, size, newFormat, source.mipCount, source.width, source.height, source.imageCount,
        [&](size_t total)
        {
            data.resize_uninitialized(total);
            // An empty array has no block; the level checks refuse it.
            return total == 0 ? nullptr : data.data();
        },
        [&]() { data.clear(); });
    if (result == nullptr)
    {
        ORVEX_ERROR("Decrunching failed.");
        return false;
    }
    width = source.width;
    height = source.height;
    format = newFormat;
    imageCount = source.imageCount;
    mipCount = source.mipCount;
    // Divides without remainder, since the total was built as the size of one face times the
    // count.
    imageSize = imageCount > 0 ? size / size_t(imageCount) : 0;
    return true;
}
