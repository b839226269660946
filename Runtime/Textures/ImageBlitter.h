#pragma once

// The image blitter: moves pixels from one ImageReference to another in main
// memory, for any pair of image formats and sizes. Mode 0 copies or converts
// the overlapping top-left area without scaling, mode 1 scales with point
// sampling, mode 2 with bilinear filtering; it also clears an image under a
// channel mask and flips it upside down. ImageReference (Image.h) is its only
// caller.
//
// The work is done a row at a time by the row functions of
// ImageBlitterKernels.h, chosen once per blit. Scaled integer blits step
// through the source in 16.16 fixed point and work in one format (the source's,
// the destination's or ARGB32), converting rows in and out of it; blits with a
// half or float side go through the float family's converters and bilinear
// kernels. A pair of formats without converters writes nothing.
//
// No state between calls apart from the luminance table, which the first blit
// builds (once per process). A blit owns its working rows and temporaries only
// for its own duration. Any thread, one writer per destination.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/ImageBlitterKernels.h"

class ImageReference;

// The blit (modes 0, 1, 2); nothing when either side has no pixels.
void BlitImagePixels(const ImageReference& source, ImageReference& destination, int32_t mode);
// The part of a blit with a half or float side.
void BlitFloatImage(const ImageReference& source, ImageReference& destination, int32_t mode);
// Bilinear scaling between two images of one half or float format; logs an
// error and writes nothing for two different formats.
void BlitFloatBilinear(const ImageReference& source, ImageReference& destination);
// Every pixel takes the colour (bytes red, green, blue, alpha) in the
// channels the mask names: bit 0 the colour channels, bit 1 alpha. Half and
// float images are refused with an error.
void ClearImagePixels(ImageReference& image, ColorRGBA32 color, int32_t channelMask);
// Swaps row i with row height - 1 - i.
void FlipImagePixels(ImageReference& image);
// The working format of a scaled integer blit, before the kernel lookup
// (which falls back to ARGB32 when the format has no kernel).
TextureFormat ChooseBlitWorkFormat(const ImageReference& destination, const ImageReference& source, int32_t mode);

// Converts runs of pixels of one format into another: one direct converter,
// or two through an intermediate format (ARGB32) with a row buffer of its own
// that grows to the longest run. Not copyable; one thread at a time.
class BlitRowConverter
{
public:
    BlitRowConverter() = default;
    ~BlitRowConverter();
    BlitRowConverter(const BlitRowConverter&) = delete;
    BlitRowConverter& operator=(const BlitRowConverter&) = delete;

    // False when the pair has no conversion path; the converter then stays unset.
    bool Set(TextureFormat source, TextureFormat destination);
    bool IsSet() const { return m_First != nullptr; }
    void Convert(uint8_t* destination, const uint8_t* source, int32_t count);
    // Frees the intermediate row.
    void Release();

private:
    BlitRowFunction m_First = nullptr;
    BlitRowFunction m_Second = nullptr;
    int32_t m_IntermediateBytesPerPixel = 0;
    uint8_t* m_Intermediate = nullptr;
    int32_t m_IntermediatePixels = 0;
};

// Converts min(widths) pixels of each of the first min(heights) rows.
void ConvertImageRows(BlitRowConverter& converter, const ImageReference& source, ImageReference& destination);
