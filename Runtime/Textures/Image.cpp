#include "Runtime/Textures/Image.h"

#include <algorithm>
#include <cmath>

int32_t GetBytesPerPixel(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatRGB24:
        return 3;
    case kTexFormatRGBA32:
        return 4;
    default:
        return 0;
    }
}

Image::Image(int32_t width, int32_t height, TextureFormat format)
{
    if (width <= 0 || height <= 0 || GetBytesPerPixel(format) == 0)
        return;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_Data.assign(GetRowBytes() * static_cast<size_t>(height), 0);
}

namespace
{
struct Rgba
{
    float c[4];
};

Rgba ReadPixel(const Image& image, int32_t x, int32_t y)
{
    const int32_t bpp = GetBytesPerPixel(image.GetFormat());
    const uint8_t* p = image.GetRow(y) + static_cast<size_t>(x) * bpp;
    Rgba out = {{float(p[0]), float(p[1]), float(p[2]), 255.0f}};
    if (bpp == 4)
        out.c[3] = float(p[3]);
    return out;
}

void WritePixel(Image& image, int32_t x, int32_t y, const Rgba& value)
{
    const int32_t bpp = GetBytesPerPixel(image.GetFormat());
    uint8_t* p = image.GetRow(y) + static_cast<size_t>(x) * bpp;
    for (int32_t i = 0; i < bpp; ++i)
        p[i] = static_cast<uint8_t>(std::clamp(std::lround(value.c[i]), 0L, 255L));
}

Rgba SampleBilinear(const Image& source, float u, float v)
{
    // Texel centres: u, v in source pixels with 0.5 at the first centre.
    const float fx = std::clamp(u - 0.5f, 0.0f, float(source.GetWidth() - 1));
    const float fy = std::clamp(v - 0.5f, 0.0f, float(source.GetHeight() - 1));
    const int32_t x0 = int32_t(fx), y0 = int32_t(fy);
    const int32_t x1 = std::min(x0 + 1, source.GetWidth() - 1);
    const int32_t y1 = std::min(y0 + 1, source.GetHeight() - 1);
    const float ax = fx - float(x0), ay = fy - float(y0);
    const Rgba a = ReadPixel(source, x0, y0), b = ReadPixel(source, x1, y0);
    const Rgba c = ReadPixel(source, x0, y1), d = ReadPixel(source, x1, y1);
    Rgba out;
    for (int i = 0; i < 4; ++i)
    {
        const float top = a.c[i] + (b.c[i] - a.c[i]) * ax;
        const float bottom = c.c[i] + (d.c[i] - c.c[i]) * ax;
        out.c[i] = top + (bottom - top) * ay;
    }
    return out;
}
} // namespace

void BlitImage(const Image& source, Image& destination, ImageBlitMode mode)
{
    if (!source.HasPixels() || !destination.HasPixels())
        return;
    const int32_t width = destination.GetWidth(), height = destination.GetHeight();
    if (mode == kImageBlitCopy)
    {
        const int32_t w = std::min(width, source.GetWidth()), h = std::min(height, source.GetHeight());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                WritePixel(destination, x, y, ReadPixel(source, x, y));
        return;
    }
    const float sx = float(source.GetWidth()) / float(width);
    const float sy = float(source.GetHeight()) / float(height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const float u = (float(x) + 0.5f) * sx, v = (float(y) + 0.5f) * sy;
            if (mode == kImageBlitClosest)
            {
                const int32_t px = std::min(int32_t(u), source.GetWidth() - 1);
                const int32_t py = std::min(int32_t(v), source.GetHeight() - 1);
                WritePixel(destination, x, y, ReadPixel(source, px, py));
            }
            else
                WritePixel(destination, x, y, SampleBilinear(source, u, v));
        }
}
