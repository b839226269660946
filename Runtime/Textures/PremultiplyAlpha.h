#pragma once

// Premultiplies the colour of 32-bit pixels by their alpha and makes them
// opaque: each colour channel becomes min(c * a * factor / 510, 255) and the
// alpha 255 (factor 2 multiplies the colour by a / 255). The layout of a
// pixel is given by each channel's bit mask and shift (red, green, blue,
// alpha), as the back ends describe their surfaces.
//
// Threading: any thread.

#include <cstdint>

struct PixelLayout32
{
    uint32_t masks[4];
    int32_t shifts[4];
};

void PremultiplyAlphaOpaque(int32_t width, int32_t height, uint8_t* pixels, int32_t rowPitch,
                            const PixelLayout32& layout, uint32_t factor);
