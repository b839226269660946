#include "Runtime/GI/Enlighten/GIMetaPassImage.h"

#include <cstring>
#include <utility>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GI/Enlighten/GITexelRegionMap.h"

namespace
{
void Average(const uint8_t* source, int32_t width, int32_t height, int32_t x, int32_t y, const uint32_t* regions,
             uint8_t* destination)
{
    const uint32_t own = regions != nullptr ? regions[size_t(y) * size_t(width) + size_t(x)] : 0;
    float total = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    int32_t covered = 0;
    for (int32_t ny = y - 1; ny <= y + 1; ++ny)
        for (int32_t nx = x - 1; nx <= x + 1; ++nx)
        {
            if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                continue;
            const size_t index = size_t(ny) * size_t(width) + size_t(nx);
            if (regions != nullptr && regions[index] != own)
                continue;
            const uint8_t* texel = source + index * 4;
            if (texel[3] == 0)
                continue;
            const float weight = float(texel[3]) / 255.0f;
            total += weight;
            red += weight * float(texel[0]) / 255.0f;
            green += weight * float(texel[1]) / 255.0f;
            blue += weight * float(texel[2]) / 255.0f;
            ++covered;
        }
    if (covered == 0)
        return;
    destination[0] = uint8_t(int(255.0f * red / total));
    destination[1] = uint8_t(int(255.0f * green / total));
    destination[2] = uint8_t(int(255.0f * blue / total));
    destination[3] = uint8_t(int(255.0f * total / float(covered)));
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
    // A map of another size cannot be addressed by the image's texels.
    const uint32_t* values = regions != nullptr && regions->m_Values != nullptr && regions->m_Width == width &&
                                     regions->m_Height == height
                                 ? regions->m_Values
                                 : nullptr;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const size_t offset = (size_t(y) * size_t(width) + size_t(x)) * 4;
            if (source[offset + 3] != 0)
                std::memcpy(destination + offset, source + offset, 4);
            else
                Average(source, width, height, x, y, values, destination + offset);
        }
}

void DownsampleImage2x2(uint8_t* texels, int32_t width, int32_t height)
{
    // An odd last row or column is dropped, so the rows written match the
    // halved size the caller continues with.
    const int32_t outWidth = width / 2;
    const int32_t outHeight = height / 2;
    const size_t pitch = size_t(width) * 4;
    for (int32_t y = 0; y < outHeight; ++y)
        for (int32_t x = 0; x < outWidth; ++x)
        {
            const int32_t x0 = x * 2;
            const int32_t y0 = y * 2;
            const int32_t x1 = x0 + 1;
            const int32_t y1 = y0 + 1;
            uint8_t* out = texels + (size_t(y) * size_t(outWidth) + size_t(x)) * 4;
            for (int c = 0; c < 4; ++c)
            {
                const int sum = texels[size_t(y0) * pitch + size_t(x0) * 4 + c] +
                                texels[size_t(y0) * pitch + size_t(x1) * 4 + c] +
                                texels[size_t(y1) * pitch + size_t(x0) * 4 + c] +
                                texels[size_t(y1) * pitch + size_t(x1) * 4 + c];
                out[c] = uint8_t(sum >> 2);
            }
        }
}

bool DilateAndDownsampleImage(const uint8_t* image, int32_t width, int32_t height, int32_t downsampleCount,
                              int32_t dilationCount, uint8_t* output, const GITexelRegionMap* regions)
{
    if (width <= 0 || height <= 0)
        return true;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    uint8_t* first = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED_NULL(kMemTempAlloc, bytes, 16));
    uint8_t* second = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED_NULL(kMemTempAlloc, bytes, 16));
    if (first == nullptr || second == nullptr)
    {
        ORVEX_FREE(kMemTempAlloc, first);
        ORVEX_FREE(kMemTempAlloc, second);
        return false;
    }
    std::memcpy(first, image, bytes);
    std::memset(second, 0, bytes);
    for (int32_t i = 0; i < dilationCount; ++i)
    {
        DilateImagePass(first, second, width, height, regions);
        std::swap(first, second);
    }
    for (int32_t i = 0; i < downsampleCount && width > 1 && height > 1; ++i)
    {
        DownsampleImage2x2(first, width, height);
        width /= 2;
        height /= 2;
    }
    std::memcpy(output, first, size_t(width) * size_t(height) * 4);
    ORVEX_FREE(kMemTempAlloc, first);
    ORVEX_FREE(kMemTempAlloc, second);
    return true;
}
