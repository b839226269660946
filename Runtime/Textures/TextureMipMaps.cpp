/*
 * Builds the smaller levels of a mip chain in place, inside one packed block of memory. The size
 * function walks the same halving steps as the generator, and the generator compares its result
 * with the buffer size before it writes a pixel. Each pass reads the level finished by the pass
 * before it and writes the one directly behind, so levels have to be made from largest to
 * smallest. Flat levels take one bilinear blit; levels with depth scale two neighbouring slices
 * and average them.
 */
#include "Runtime/Textures/TextureMipMaps.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageBlitterKernels.h"

namespace
{
// Stops at 1, so an axis that runs out early stays there while the longer one goes on: 8 x 2
// becomes 4 x 1, then 2 x 1, then 1 x 1.
int32_t HalvedSize(int32_t size)
{
    return std::max(size / 2, 1);
}

// dst[i] = average of dst[i] and other[i] over `bytes` bytes of the format's
// kind of element.
void AverageSlices(uint8_t* dst, const uint8_t* other, size_t bytes, TextureFormat format)
{
    if (IsHalfTextureFormat(format))
    {
        for (size_t i = 0; i + 2 <= bytes; i += 2)
        {
            uint16_t a, b;
            std::memcpy(&a, dst + i, 2);
            std::memcpy(&b, other + i, 2);
            const double fa = std::bit_cast<float>(HalfToFloat(a));
            const double fb = std::bit_cast<float>(HalfToFloat(b));
            const uint16_t h = FloatToHalfFast(std::bit_cast<uint32_t>(static_cast<float>((fa + fb) * 0.5)));
            std::memcpy(dst + i, &h, 2);
        }
    }
    else if (IsFloatTextureFormat(format))
    {
        for (size_t i = 0; i + 4 <= bytes; i += 4)
        {
            float a, b;
            std::memcpy(&a, dst + i, 4);
            std::memcpy(&b, other + i, 4);
            // Adding in double keeps two large floats from overflowing: 3e38 + 3e38 is beyond a
            // float, yet the average is 3e38 again.
            const float f = static_cast<float>((double(a) + double(b)) * 0.5);
            std::memcpy(dst + i, &f, 4);
        }
    }
    else
    {
        // The operands are promoted to int, so 255 + 255 does not wrap before the shift. The half
        // is dropped: 1 and 2 give 1.
        for (size_t i = 0; i < bytes; ++i)
            dst[i] = uint8_t((dst[i] + other[i]) >> 1);
    }
}
} // namespace

int64_t CalculateVolumeMipChainSize(int32_t width, int32_t height, int32_t depth, TextureFormat format)
{
    if (width < 1 || height < 1 || depth < 1 || !IsImageFormat(format))
        return 0;
    const int64_t bpp = GetBlitterBytesPerPixel(format);
    const int32_t levels = CalculateMipMapCount3D(width, height, depth);
    int64_t total = 0;
    for (int32_t level = 0; level < levels; ++level)
    {
        // Counted before the sizes are halved. At 4 bytes a pixel, 4 x 2 x 2 has three levels: 64
        // + 8 + 4 = 76 bytes.
        total += int64_t(width) * height * depth * bpp;
        width = HalvedSize(width), height = HalvedSize(height), depth = HalvedSize(depth);
    }
    return total;
}

void GenerateMipMaps(uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, int32_t depth,
                     TextureFormat format)
{
    if (width <= 0 || height <= 0)
    {
        ORVEX_WARNING("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height);
        return;
    }
    depth = std::max(depth, 1);
    // Other formats give views without pixels: the blits would write nothing
    // and a volume would only blend unwritten slices.
    if (pixels == nullptr || !IsImageFormat(format))
        return;
    const int64_t needed = CalculateVolumeMipChainSize(width, height, depth, format);
    // Has to pass before the loop, which derives its write positions from the sizes alone.
    ORVEX_ERROR_RETURN_VOID(uint64_t(needed) <= dataSize,
                            "Texture data of %llu bytes is too small for the %llu bytes of a %d x %d x %d mip chain",
                            static_cast<unsigned long long>(dataSize), static_cast<unsigned long long>(needed), width,
                            height, depth);

    const int64_t bpp = GetBlitterBytesPerPixel(format);
    const int32_t levels = CalculateMipMapCount3D(width, height, depth);
    uint8_t* temporary = nullptr;
    uint8_t* source = pixels;
    int32_t w = width, h = height, d = depth;
    // n levels take n - 1 passes, so a 1 x 1 x 1 image takes none.
    for (int32_t level = 0; level + 1 < levels; ++level)
    {
        const int32_t w2 = HalvedSize(w), h2 = HalvedSize(h), d2 = HalvedSize(d);
        const int64_t sourceSlice = int64_t(w) * h * bpp;
        const int64_t destinationSlice = int64_t(w2) * h2 * bpp;
        uint8_t* destination = source + sourceSlice * d;
        if (d < 2)
        {
            const ImageReference from(w, h, int32_t(w * bpp), format, source);
            ImageReference to(w2, h2, int32_t(w2 * bpp), format, destination);
            to.BlitImage(from, kImageBlitBilinear);
        }
        else
        {
            // Sized for the first level made, which is the largest; later levels need no more, so
            // one allocation serves the whole chain.
            if (temporary == nullptr)
                temporary =
                    static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, size_t(destinationSlice + bpp), 1));
            // Source slices 2j and 2j + 1 make slice j. With an odd depth the last slice has no
            // partner and is left out: depth 5 gives d2 = 2 and reads slices 0 to 3.
            for (int32_t j = 0; j < d2; ++j)
            {
                uint8_t* slice = destination + destinationSlice * j;
                const ImageReference first(w, h, int32_t(w * bpp), format, source + sourceSlice * (2 * j));
                const ImageReference second(w, h, int32_t(w * bpp), format, source + sourceSlice * (2 * j + 1));
                ImageReference to(w2, h2, int32_t(w2 * bpp), format, slice);
                ImageReference scratch(w2, h2, int32_t(w2 * bpp), format, temporary);
                to.BlitImage(first, kImageBlitBilinear);
                scratch.BlitImage(second, kImageBlitBilinear);
                // The first scaled slice already lies in the destination, so averaging the scratch
                // slice into it completes slice j.
                AverageSlices(slice, temporary, size_t(destinationSlice), format);
            }
        }
        source = destination;
        w = w2, h = h2, d = d2;
    }
    if (temporary != nullptr)
        ORVEX_FREE(kMemTempAlloc, temporary);
}
