// The PNG decoder (see ImageDecodeFuzz.h); ARGB32 is picked twice as often,
// as the texture loader uses it.

#include <png.h>

#include "fuzz/ImageDecodeFuzz.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TextureFormat kFormats[5] = {kTexFormatARGB32, kTexFormatRGBA32, kTexFormatBGRA32, kTexFormatARGB32,
                                              kTexFormatRGBA32};
    static const int32_t kBytes[5] = {4, 4, 4, 4, 4};
    return imagefuzz::DecodeOne<PngImageDecoder>(data, size, kFormats, kBytes);
}

namespace
{
void AppendPngBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Writes the rows as a PNG into `out`; the frame of the error jump holds only
// references.
void WritePngRows(std::vector<uint8_t>& out, std::vector<png_bytep>& rows, int32_t width, int bitDepth, int colorType,
                  bool interlaced, const std::vector<png_color>& palette, const std::vector<png_byte>& transparency,
                  double gamma)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return;
    }
    png_set_write_fn(png, &out, AppendPngBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(rows.size()), bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!transparency.empty())
        png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    if (gamma > 0.0)
        png_set_gAMA(png, info, gamma);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

// A PNG in a layout our encoder never writes: `rowBytes`-byte rows of the
// given depth and colour type, optionally interlaced, with a palette, a
// transparency chunk and a gamma chunk.
std::vector<uint8_t> WritePng(int32_t width, int32_t height, int bitDepth, int colorType, bool interlaced,
                              const std::vector<uint8_t>& pixels, size_t rowBytes,
                              const std::vector<png_color>& palette, const std::vector<png_byte>& transparency,
                              double gamma)
{
    std::vector<uint8_t> out;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(pixels.data() + size_t(y) * rowBytes);
    WritePngRows(out, rows, width, bitDepth, colorType, interlaced, palette, transparency, gamma);
    return out;
}
} // namespace

// The seeds: mode byte (bits 0-2 output format, bit 3 flipped rows, bit 4
// rows one byte short), then the file: the engine encoder's files of a small
// picture, whole and cut short, and PNG layouts that take the decoder's other
// transforms (16-bit grey, a 2-bit palette with transparency, interlaced grey
// with alpha and a gamma chunk).
void SeedPngDecode(const std::filesystem::path& folder)
{
    std::vector<uint8_t> grey16(5 * 3 * 2);
    for (size_t i = 0; i < grey16.size(); ++i)
        grey16[i] = uint8_t(i * 53 + 7);
    FuzzSeed(folder, "png_decode", "grey16",
             FuzzWith(0, WritePng(5, 3, 16, PNG_COLOR_TYPE_GRAY, false, grey16, 10, {}, {}, 0.0)));
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    std::vector<uint8_t> indexes = {0x1B, 0xE4, 0x6C, 0x93};
    FuzzSeed(folder, "png_decode", "palette-trns",
             FuzzWith(2, WritePng(7, 2, 2, PNG_COLOR_TYPE_PALETTE, false, indexes, 2, palette, {0, 128}, 0.0)));
    std::vector<uint8_t> greyAlpha(9 * 9 * 2);
    for (size_t i = 0; i < greyAlpha.size(); ++i)
        greyAlpha[i] = uint8_t(i * 31);
    FuzzSeed(folder, "png_decode", "interlaced-grey-alpha-gamma",
             FuzzWith(1 | 8, WritePng(9, 9, 8, PNG_COLOR_TYPE_GRAY_ALPHA, true, greyAlpha, 18, {}, {}, 0.45455)));

    Image picture(7, 5, kTexFormatRGBA32);
    imagefuzz::FillSeedPicture(picture);
    Image opaque(7, 5, kTexFormatRGB24);
    opaque.BlitImage(picture, kImageBlitCopy);
    std::vector<uint8_t> rgba, rgb;
    EncodeImageToPNG(picture, rgba);
    EncodeImageToPNG(opaque, rgb);
    FuzzSeed(folder, "png_decode", "rgba", FuzzWith(0, rgba));
    FuzzSeed(folder, "png_decode", "rgb-to-bgra-flipped", FuzzWith(2 | 8, rgb));
    FuzzSeed(folder, "png_decode", "rgba-short-rows", FuzzWith(1 | 16, rgba));
    FuzzSeed(folder, "png_decode", "cut",
             FuzzWith(0, std::vector<uint8_t>(rgba.begin(), rgba.begin() + long(rgba.size() / 2))));
}
FUZZ_SEEDS(SeedPngDecode)
