// Writes a photo-like RGB24 test picture and its blit-mode-3 resize as binary
// PPM files, for the outside check against ImageMagick
// (resize_probe_check.py). Usage: texture-resize-probe <folder> <width>
// <height> <new width> <new height>; writes <folder>/source.ppm and
// <folder>/resized.ppm.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Textures/Image.h"

namespace
{
// Smooth gradients, a few soft waves and a hard edge, as in a photograph.
Image MakePicture(int32_t width, int32_t height)
{
    Image image(width, height, kTexFormatRGB24);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const double u = double(x) / width, v = double(y) / height;
            // The product of sine and cosine lies between -1 and 1, so the wave stays between 0
            // and 1.
            const double wave = 0.5 + 0.5 * std::sin(u * 9.0 + v * 4.0) * std::cos(v * 7.0 - u * 3.0);
            // Adds brightness inside a disc, in whole pixels: a width of 200 gives a centre at x =
            // 66 and a radius of 40.
            const double edge = (x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2) <
                                        (width / 5) * (width / 5)
                                    ? 0.35
                                    : 0.0;
            uint8_t* p = image.GetRow(y) + x * 3;
            // Red can reach 0.6 + 0.3 + 0.35 = 1.25 of full scale, which would wrap in a byte
            // without the cap. No channel goes below zero, so only the upper end is limited.
            p[0] = uint8_t(std::lround(std::fmin(255.0, 255.0 * (0.6 * u + 0.3 * wave + edge))));
            p[1] = uint8_t(std::lround(std::fmin(255.0, 255.0 * (0.2 + 0.5 * v * wave + edge))));
            p[2] = uint8_t(std::lround(std::fmin(255.0, 255.0 * (0.8 - 0.5 * u * v + 0.1 * wave))));
        }
    return image;
}

bool WritePPM(const std::string& path, const Image& image)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", image.GetWidth(), image.GetHeight());
    bool ok = true;
    // Writes row by row, so bytes between rows never reach the file, and stops at the first short
    // write. The count is in pixels of three bytes.
    for (int32_t y = 0; y < image.GetHeight() && ok; ++y)
        ok = std::fwrite(image.GetRow(y), 3, size_t(image.GetWidth()), file) == size_t(image.GetWidth());
    // Closing comes first so that the file is closed after a failed write too, and because
    // buffered bytes may fail only then.
    return std::fclose(file) == 0 && ok;
}
} // namespace

// Returns 2 for wrong arguments or sizes, 1 when a file cannot be written and 0 on success.
int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: %s <folder> <width> <height> <new width> <new height>\n", argv[0]);
        return 2;
    }
    InitializeCore();
    const std::string folder = argv[1];
    const Image source = MakePicture(std::atoi(argv[2]), std::atoi(argv[3]));
    Image resized(std::atoi(argv[4]), std::atoi(argv[5]), kTexFormatRGB24);
    // Text that is not a number becomes 0 in atoi and is caught here.
    if (!source.IsValidImage() || !resized.IsValidImage())
    {
        std::fprintf(stderr, "texture-resize-probe: sizes must be positive\n");
        return 2;
    }
    resized.BlitImage(source, kImageBlitFiltered);
    if (!WritePPM(folder + "/source.ppm", source) || !WritePPM(folder + "/resized.ppm", resized))
    {
        std::fprintf(stderr, "texture-resize-probe: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
