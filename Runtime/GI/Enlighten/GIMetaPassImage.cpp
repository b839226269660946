#include "Runtime/GI/Enlighten/GIMetaPassImage.h"

#include <cstring>
#include <utility>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GI/Enlighten/GITexelRegionMap.h"

namespace
{
// The neighbourhood of (x, y) is its 3 x 3 block clipped to the image: the
// bounds are found once, so the loop over it tests only coverage (and the
// region). False when no neighbour is covered (the destination untouched).
bool Average(const uint8_t* source, int32_t width, int32_t height, int32_t x, int32_t y, const uint32_t* regions,
             uint8_t* destination)
{
    const int32_t left = x > 0 ? x - 1 : 0;
    const int32_t right = x + 1 < width ? x + 1 : width - 1;
    const int32_t top = y > 0 ? y - 1 : 0;
    const int32_t bottom = y + 1 < height ? y + 1 : height - 1;
    const uint32_t own = regions != nullptr ? regions[size_t(y) * size_t(width) + size_t(x)] : 0;
    float total = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    int32_t covered = 0;
    for (int32_t ny = top; ny <= bottom; ++ny)
    {
        const size_t row = size_t(ny) * size_t(width);
        for (int32_t nx = left; nx <= right; ++nx)
        {
            const size_t index = row + size_t(nx);
            const uint8_t* texel = source + index * 4;
            if (texel[3] == 0 || (regions != nullptr && regions[index] != own))
                continue;
            const float weight = float(texel[3]) / 255.0f;
            total += weight;
            red += weight * float(texel[0]) / 255.0f;
            green += weight * float(texel[1]) / 255.0f;
            blue += weight * float(texel[2]) / 255.0f;
            ++covered;
        }
    }
    if (covered == 0)
        return false;
    destination[0] = uint8_t(int(255.0f * red / total));
    destination[1] = uint8_t(int(255.0f * green / total));
    destination[2] = uint8_t(int(255.0f * blue / total));
    destination[3] = uint8_t(int(255.0f * total / float(covered)));
    return true;
}

// One pass; with `zeroUntouched` an uncovered texel without covered
// neighbours is written as zeros, which is what a zeroed destination would
// have kept.
void DilatePass(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, const uint32_t* regions,
                bool zeroUntouched)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const size_t offset = (size_t(y) * size_t(width) + size_t(x)) * 4;
            if (source[offset + 3] != 0)
                std::memcpy(destination + offset, source + offset, 4);
            else if (!Average(source, width, height, x, y, regions, destination + offset) && zeroUntouched)
                std::memset(destination + offset, 0, 4);
        }
}

// A map of another size cannot be addressed by the image's texels.
const uint32_t* RegionValues(const GITexelRegionMap* regions, int32_t width, int32_t height)
{
    return regions != nullptr && regions->m_Values != nullptr && regions->m_Width == width &&
                   regions->m_Height == height
               ? regions->m_Values
               : nullptr;
}

// Each 2 x 2 block of `source` averaged into `destination`, compactly; the
// two may be the same buffer (each texel is written at or before the first
// one it is read from).
void Downsample2x2Into(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination)
{
    // An odd last row or column is dropped, so the rows written match the
    // halved size the caller continues with.
    const int32_t outWidth = width / 2;
    const int32_t outHeight = height / 2;
    const size_t pitch = size_t(width) * 4;
    for (int32_t y = 0; y < outHeight; ++y)
    {
        const uint8_t* upper = source + size_t(y) * 2 * pitch;
        const uint8_t* lower = upper + pitch;
        uint8_t* out = destination + size_t(y) * size_t(outWidth) * 4;
        for (int32_t x = 0; x < outWidth; ++x)
            for (int c = 0; c < 4; ++c)
            {
                const size_t at = size_t(x) * 8 + size_t(c);
                out[size_t(x) * 4 + size_t(c)] = uint8_t((upper[at] + upper[at + 4] + lower[at] + lower[at + 4]) >> 2);
            }
    }
}
} // namespace

void SwizzleARGBToRGBA(uint8_t* texels, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        uint8_t* t = texels + size_t(i) * 4;
        const uint8_t first = t[0];
        t[0] = t[1];
        t[1] = t[2];
        t[2] = t[3];
        t[3] = first;
    }
}

void AverageCoveredNeighbours(const uint8_t* source, int32_t width, int32_t height, int32_t x, int32_t y,
                              uint8_t* destination)
{
    Average(source, width, height, x, y, nullptr, destination);
}

void AverageCoveredNeighboursInRegion(const uint8_t* source, int32_t width, int32_t height, int32_t x, int32_t y,
                                      const uint32_t* regions, uint8_t* destination)
{
    Average(source, width, height, x, y, regions, destination);
}

void DilateImagePass(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                     const GITexelRegionMap* regions)
{
    DilatePass(source, destination, width, height, RegionValues(regions, width, height), false);
}

void DownsampleImage2x2(uint8_t* texels, int32_t width, int32_t height)
{
    Downsample2x2Into(texels, width, height, texels);
}

bool DilateAndDownsampleImage(const uint8_t* image, int32_t width, int32_t height, int32_t downsampleCount,
                              int32_t dilationCount, uint8_t* output, const GITexelRegionMap* regions)
{
    if (width <= 0 || height <= 0)
        return true;
    // Two zeroed work buffers with the image in the first, the passes from
    // one into the other: the first pass reads the image itself and writes
    // the zeros its destination would have kept, so the first buffer needs
    // the image only when a second pass writes into it (its untouched texels
    // stay the image's) or no pass runs.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    uint8_t* first = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED_NULL(kMemTempAlloc, bytes, 16));
    uint8_t* second =
        dilationCount > 0 ? static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED_NULL(kMemTempAlloc, bytes, 16)) : nullptr;
    if (first == nullptr || (dilationCount > 0 && second == nullptr))
    {
        ORVEX_FREE(kMemTempAlloc, first);
        ORVEX_FREE(kMemTempAlloc, second);
        return false;
    }
    if (dilationCount != 1)
        std::memcpy(first, image, bytes);
    const uint32_t* values = RegionValues(regions, width, height);
    for (int32_t i = 0; i < dilationCount; ++i)
    {
        DilatePass(i == 0 ? image : first, second, width, height, values, i == 0);
        std::swap(first, second);
    }
    // The last downsample writes straight into the output.
    const uint8_t* result = first;
    for (int32_t i = 0; i < downsampleCount && width > 1 && height > 1; ++i)
    {
        const bool last = i + 1 == downsampleCount || width / 2 <= 1 || height / 2 <= 1;
        Downsample2x2Into(first, width, height, last ? output : first);
        width /= 2;
        height /= 2;
        if (last)
            result = nullptr;
    }
    if (result != nullptr)
        std::memcpy(output, result, size_t(width) * size_t(height) * 4);
    ORVEX_FREE(kMemTempAlloc, first);
    ORVEX_FREE(kMemTempAlloc, second);
    return true;
}
