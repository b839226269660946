// PNG encoding through libpng. libpng reports errors by longjmp; nothing with
// a destructor lives between setjmp and the calls that may jump, apart from
// the output vector, which is only appended to from the write callback.

#include <png.h>

#include "Runtime/Textures/Image.h"

namespace
{
void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

bool Encode(const ImageReference& image, std::vector<uint8_t>& out, std::vector<png_bytep>& rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendToVector, FlushNothing);
    const int colorType = image.GetFormat() == kTexFormatRGBA32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.GetWidth()), static_cast<png_uint_32>(image.GetHeight()), 8,
                 colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

bool EncodeImageToPNG(const ImageReference& image, std::vector<uint8_t>& out)
{
    out.clear();
    if (!image.IsValidImage() || (image.GetFormat() != kTexFormatRGB24 && image.GetFormat() != kTexFormatRGBA32))
        return false;
    std::vector<png_bytep> rows(static_cast<size_t>(image.GetHeight()));
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.GetRow(y));
    if (!Encode(image, out, rows))
    {
        out.clear();
        return false;
    }
    return true;
}
