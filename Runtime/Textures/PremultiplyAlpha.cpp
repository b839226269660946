/*
 * Multiplies the three colour channels of 32-bit pixels by their alpha in place and makes the
 * result opaque, with masks and shifts giving the channel order.
 */
#include "Runtime/Textures/PremultiplyAlpha.h"

#include <algorithm>
#include <cstring>

void PremultiplyAlphaOpaque(int32_t width, int32_t height, uint8_t* pixels, int32_t rowPitch,
                            const PixelLayout32& layout, uint32_t factor)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    for (int32_t y = 0; y < height; ++y)
    {
        // Widening to 64 bits keeps the row offset from overflowing on large images.
        uint8_t* row = pixels + int64_t(y) * rowPitch;
        for (int32_t x = 0; x < width; ++x)
        {
            uint32_t pixel;
            std::memcpy(&pixel, row + x * 4, 4);
            const uint64_t alpha = (pixel & layout.masks[3]) >> layout.shifts[3];
            uint32_t result = layout.masks[3] & (0xFFu << layout.shifts[3]);
            for (int32_t c = 0; c < 3; ++c)
            {
                const uint64_t channel = (pixel & layout.masks[c]) >> layout.shifts[c];
                // Factor 2 is the neutral scale: 128 * 128 * 2 / 510 gives 64. Larger factors
                // brighten, so the result is capped at 255.
                const uint64_t scaled = std::min<uint64_t>(channel * alpha * factor / 510u, 255u);
                result |= (uint32_t(scaled) << layout.shifts[c]) & layout.masks[c];
            }
            std::memcpy(row + x * 4, &result, 4);
        }
    }
}
