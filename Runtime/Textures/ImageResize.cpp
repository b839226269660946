/*
 * Scales one image into another of a different size, converting pixel formats on the way.
 * ResizeImageFiltered only blits when the sizes match; otherwise ChooseResizeWorkFormat names a
 * format the filters can read, and temporary images bridge to it on whichever side differs.
 * Resample does the scaling: HDR formats that shrink on either axis go to ResampleFloat, which
 * takes its weights from one AxisTaps per axis, and the rest go to stb_image_resize. A format pair
 * without a work format leaves the destination as it was.
 */
#include "Runtime/Textures/ImageResize.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Textures/Image.h"

// The library's working memory comes from the temporary allocator.
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
// Both macros must be defined before the include, which otherwise falls back to malloc and free.
// They must name the same allocator label.
#define STBIR_MALLOC(size, context) ((void)(context), ORVEX_MALLOC_ALIGNED(kMemTempAlloc, (size), 16))
#define STBIR_FREE(ptr, context) ((void)(context), ORVEX_FREE(kMemTempAlloc, (ptr)))
#include <stb_image_resize.h>

namespace
{

struct ResampleLayout
{
    int32_t channels;
    // Index of alpha within a pixel, -1 for none. The order of the colour channels does not
    // matter, as they are filtered alike.
    int32_t alphaChannel;
    bool isFloat;
};

bool GetResampleLayout(TextureFormat format, ResampleLayout& layout)
{
    switch (format)
    {
    case kTexFormatAlpha8: layout = {1, 0, false}; return true;
    case kTexFormatRGB24: case kTexFormatBGR24: layout = {3, -1, false}; return true;
    case kTexFormatRGBFloat: layout = {3, -1, true}; return true;
    case kTexFormatRGBA32: case kTexFormatBGRA32: layout = {4, 3, false}; return true;
    case kTexFormatARGB32: layout = {4, 0, false}; return true;
    case kTexFormatRGBAFloat: layout = {4, 3, true}; return true;
    case kTexFormatARGBFloat: layout = {4, 0, true}; return true;
    default: return false;
    }
}

// Weights are never negative, so enlarging cannot overshoot. At distances 0, 1 and 2 they are 4/6,
// 1/6 and 0, and the two branches meet at 1.
float CubicBSpline(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (4 + x * x * (3 * x - 6)) / 6;
    if (x < 2.0f)
        return (8 + x * (-12 + x * (6 - x))) / 6;
    return 0.0f;
}

// Taps of one axis: for each output pixel, the first input pixel and the
// normalised weights of `taps` consecutive input pixels (indices clamped to
// the edge when read).
struct AxisTaps
{
    int32_t taps = 0;
    int32_t* first = nullptr;
    float* weights = nullptr;

    // Frees what Build allocated, so Build runs once per object and the object must not be copied.
    ~AxisTaps()
    {
        if (first != nullptr)
            ORVEX_FREE(kMemTempAlloc, first);
        if (weights != nullptr)
            ORVEX_FREE(kMemTempAlloc, weights);
    }

    // Output pixel o samples around input position (o + 0.5) / scale; when
    // shrinking, the filter is stretched by 1 / scale.
    void Build(int32_t inSize, int32_t outSize)
    {
        // Both sizes must be above zero. Shrinking 100 to 50 gives scale 0.5, radius 4 and 10
        // taps; output pixel 0 is centred on 1.0 and starts at input pixel -3.
        const float scale = float(outSize) / float(inSize);
        const bool enlarge = outSize >= inSize;
        const float filterScale = enlarge ? 1.0f : scale;
        const float radius = 2.0f / filterScale;
        // `start` is rounded down by less than one pixel, so with two extra taps the last one lies
        // beyond the filter's far edge. Such taps get weight 0.
        taps = int32_t(std::ceil(radius * 2)) + 2;
        first = static_cast<int32_t*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(int32_t) * size_t(outSize), 16));
        weights = static_cast<float*>(
            ORVEX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(float) * size_t(outSize) * size_t(taps), 16));
        for (int32_t o = 0; o < outSize; ++o)
        {
            const float centre = (float(o) + 0.5f) / scale;
            const int32_t start = int32_t(std::floor(centre - radius));
            float* w = weights + size_t(o) * size_t(taps);
            float total = 0.0f;
            for (int32_t t = 0; t < taps; ++t)
            {
                const float x = (float(start + t) + 0.5f - centre) * filterScale;
                w[t] = enlarge ? CubicBSpline(x) : WidenedMitchellFilter(x);
                total += w[t];
            }
            // Sampled weights do not add up to exactly 1; dividing by their sum keeps a flat area
            // at its value.
            if (total != 0.0f)
                for (int32_t t = 0; t < taps; ++t)
                    w[t] /= total;
            first[o] = start;
        }
    }
};

// Separable float resample, rows first, then columns.
bool ResampleFloat(const ImageReference& source, ImageReference& destination, int32_t channels)
{
    const int32_t sw = source.GetWidth(), sh = source.GetHeight();
    const int32_t dw = destination.GetWidth(), dh = destination.GetHeight();
    AxisTaps horizontal, vertical;
    // Each axis picks its own filter. One that keeps its size counts as enlarging and is still
    // smoothed, with weights 1/6, 4/6, 1/6.
    horizontal.Build(sw, dw);
    vertical.Build(sh, dh);
    const size_t rowFloats = size_t(dw) * size_t(channels);
    // Holds the result of the first pass, already at the new width but still at the old height: 8
    // x 6 to 4 x 3 needs 6 rows of 4 pixels.
    float* rows = static_cast<float*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(float) * rowFloats * size_t(sh), 16));
    for (int32_t y = 0; y < sh; ++y)
    {
        const float* in = reinterpret_cast<const float*>(source.GetRow(y));
        float* out = rows + rowFloats * size_t(y);
        for (int32_t o = 0; o < dw; ++o)
        {
            const float* w = horizontal.weights + size_t(o) * size_t(horizontal.taps);
            float sum[4] = {0, 0, 0, 0};
            for (int32_t t = 0; t < horizontal.taps; ++t)
            {
                // Besides saving work, this keeps an infinite pixel under a zero weight from
                // turning the sum into NaN.
                if (w[t] == 0.0f)
                    continue;
                // Taps outside the image repeat the edge pixel: index -3 reads pixel 0.
                const int32_t i = std::clamp(horizontal.first[o] + t, 0, sw - 1);
                for (int32_t c = 0; c < channels; ++c)
                    sum[c] += w[t] * in[size_t(i) * channels + c];
            }
            std::memcpy(out + size_t(o) * channels, sum, sizeof(float) * size_t(channels));
        }
    }
    for (int32_t o = 0; o < dh; ++o)
    {
        const float* w = vertical.weights + size_t(o) * size_t(vertical.taps);
        float* out = reinterpret_cast<float*>(destination.GetRow(o));
        // The taps below accumulate into the row, so it has to start at zero.
        std::fill(out, out + rowFloats, 0.0f);
        for (int32_t t = 0; t < vertical.taps; ++t)
        {
            if (w[t] == 0.0f)
                continue;
            const float* in = rows + rowFloats * size_t(std::clamp(vertical.first[o] + t, 0, sh - 1));
            for (size_t k = 0; k < rowFloats; ++k)
                out[k] += w[t] * in[k];
        }
    }
    ORVEX_FREE(kMemTempAlloc, rows);
    return true;
}

// Resamples between two images of one format.
bool Resample(const ImageReference& source, ImageReference& destination)
{
    ResampleLayout layout;
    // False here means that nothing was written to the destination.
    if (source.GetFormat() != destination.GetFormat() || !GetResampleLayout(source.GetFormat(), layout))
        return false;
    const bool shrinkX = destination.GetWidth() < source.GetWidth();
    const bool shrinkY = destination.GetHeight() < source.GetHeight();
    // Half and float formats shrink with the widened filter.
    if (IsHDRTextureFormat(source.GetFormat()) && (shrinkX || shrinkY))
        return ResampleFloat(source, destination, layout.channels);
    // Row lengths are passed explicitly, so padded rows work. The premultiplied flag stops the
    // library from weighting colours by alpha, and the linear colour space filters the stored
    // values without sRGB conversion.
    return stbir_resize(source.GetData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(),
                        destination.GetData(), destination.GetWidth(), destination.GetHeight(),
                        destination.GetRowBytes(), layout.isFloat ? STBIR_TYPE_FLOAT : STBIR_TYPE_UINT8,
                        layout.channels, layout.alphaChannel, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                        STBIR_EDGE_CLAMP, shrinkX ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE,
                        shrinkY ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE, STBIR_COLORSPACE_LINEAR,
                        nullptr) != 0;
}
} // namespace

// Mitchell's filter dips to about -0.036 near 1.43, which could turn pixels beside very bright
// ones negative. Adding 2/27 lifts the whole curve above zero, and 27/35 brings its area back to
// 1: the weight at 0 is 26/35, and just inside 2 it is 2/35.
float WidenedMitchellFilter(float x)
{
    x = std::fabs(x);
    float m;
    if (x < 1.0f)
        m = (21 * x * x * x - 36 * x * x + 16) / 18;
    else if (x < 2.0f)
        m = (-7 * x * x * x + 36 * x * x - 60 * x + 32) / 18;
    else
        return 0.0f;
    return 27.0f / 35.0f * (m + 2.0f / 27.0f);
}

TextureFormat ChooseResizeWorkFormat(TextureFormat source, TextureFormat destination)
{
    // Each format returned from here, kTexFormatUnknown aside, needs an entry in
    // GetResampleLayout.
    static constexpr TextureFormat kCandidates[] = {
        kTexFormatAlpha8, kTexFormatRGB24,    kTexFormatBGR24,     kTexFormatRGBA32,   kTexFormatBGRA32,
        kTexFormatARGB32, kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat,
    };
    // The destination's format is refused if it would drop the source's alpha: RGBA32 to RGB24
    // works in RGBA32. RGBAFloat to RGBA32 also works in RGBA32, so it is converted before
    // filtering.
    const bool destinationMayHold = !HasAlphaTextureFormat(source) || HasAlphaTextureFormat(destination);
    for (TextureFormat candidate : kCandidates)
        if (candidate == source || (candidate == destination && destinationMayHold))
            return candidate;
    // Packed 16-bit formats are widened to 8 bits per channel. The 4444 formats are tested before
    // RGB565 so that ARGB4444 to RGB565 keeps its alpha while filtering.
    if (source == kTexFormatARGB4444 || destination == kTexFormatARGB4444)
        return kTexFormatARGB32;
    if (source == kTexFormatRGBA4444 || destination == kTexFormatRGBA4444)
        return kTexFormatRGBA32;
    if (source == kTexFormatRGB565 || destination == kTexFormatRGB565)
        return kTexFormatRGB24;
    return kTexFormatUnknown;
}

void ResizeImageFiltered(const ImageReference& source, ImageReference& destination)
{
    // Skips the filter, which would blur even at equal size.
    if (source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight())
    {
        destination.BlitImage(source, kImageBlitCopy);
        return;
    }
    const TextureFormat work = ChooseResizeWorkFormat(source.GetFormat(), destination.GetFormat());
    if (work == kTexFormatUnknown)
        return;
    const bool sourceIsWork = source.GetFormat() == work;
    const bool destinationIsWork = destination.GetFormat() == work;
    if (sourceIsWork && destinationIsWork)
    {
        Resample(source, destination);
        return;
    }
    if (destinationIsWork)
    {
        Image converted(source.GetWidth(), source.GetHeight(), work);
        converted.BlitImage(source, kImageBlitCopy);
        Resample(converted, destination);
        return;
    }
    // The destination cannot take filtered pixels directly, so they go to a temporary image of its
    // size. It is blitted only after a successful resample, as its pixels are not set otherwise.
    Image resampled(destination.GetWidth(), destination.GetHeight(), work);
    if (sourceIsWork)
    {
        if (Resample(source, resampled))
            destination.BlitImage(resampled, kImageBlitCopy);
        return;
    }
    // Neither side is in the work format, as with ARGB4444 to RGB565 through ARGB32, so two
    // temporary images are needed.
    Image converted(source.GetWidth(), source.GetHeight(), work);
    converted.BlitImage(source, kImageBlitCopy);
    if (Resample(converted, resampled))
        destination.BlitImage(resampled, kImageBlitCopy);
}
