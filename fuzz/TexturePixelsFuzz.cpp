// The pixel routines over one raw image as a texture holds it, sized from
// game data and addressed by script rectangles and coordinates. The first
// bytes pick the format, the image size, whether the data is one byte short,
// a rectangle, a coordinate pair and the wrap mode; the rest fill the image
// (a buffer of exactly its size) and the colours written.
// Properties: a rectangle read succeeds exactly for a readable format, a
// rectangle inside the image and whole data, and then every colour equals the
// single-pixel read of the same pixel; a refused write changes nothing; a mip
// chain of exactly its size is regenerated in place; and, under the address
// sanitizer, nothing is read or written outside the buffers.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "Runtime/Core/Math/Half.h"
#include "Runtime/Textures/TextureMipMaps.h"
#include "Runtime/Textures/TexturePixels.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// The model: the uncompressed formats with a rectangle reader, by id, and
// the partially decompressible block formats.
bool HasReader(TextureFormat format)
{
    constexpr int kReaders[] = {1, 3, 4, 5, 7, 14, 17, 20, 22};
    return std::find(std::begin(kReaders), std::end(kReaders), int(format)) != std::end(kReaders) ||
           IsPartiallyDecompressibleFormat(format);
}

bool SameColor(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

void Initialize()
{
    FuzzInitialize();
    BuildFloatToHalfFastTables();
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const TextureFormat format = static_cast<TextureFormat>(input.Take<uint8_t>() % 64);
    const int32_t width = input.Take<int8_t>() % 24;
    const int32_t height = input.Take<int8_t>() % 24;
    const bool shortData = (input.Take<uint8_t>() & 1) != 0;
    const int32_t x = input.Take<int8_t>();
    const int32_t y = input.Take<int8_t>();
    const int32_t w = input.Take<int8_t>();
    const int32_t h = input.Take<int8_t>();
    const bool clamp = (input.Take<uint8_t>() & 1) != 0;

    const int64_t imageSize = CalculateImageSize(width, height, format);
    if (imageSize < 0 || imageSize > (1 << 20))
        return 0;
    std::vector<uint8_t> image = input.TakeBytes(size_t(imageSize));
    image.resize(size_t(imageSize));
    const bool whole = !shortData || imageSize == 0;
    const size_t dataSize = whole ? image.size() : image.size() - 1;

    // Rectangle reads against single-pixel reads.
    const bool inside = w >= 1 && h >= 1 && x >= 0 && y >= 0 && x + w <= width && y + h <= height;
    std::vector<ColorRGBAf> colors(inside ? size_t(w * h) : 1);
    std::vector<ColorRGBA32> colors32(colors.size());
    const bool read = ReadPixelsRect(image.data(), dataSize, width, height, format, x, y, w, h, colors.data());
    const bool read32 = ReadPixels32Rect(image.data(), dataSize, width, height, format, x, y, w, h, colors32.data());
    FUZZ_CHECK(read == (inside && whole && HasReader(format)));
    FUZZ_CHECK(read32 == read);
    if (read)
    {
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i)
                FUZZ_CHECK(SameColor(colors[size_t(j * w + i)], GetPixelWrapped(image.data(), dataSize, width, height,
                                                                                 format, clamp, x + i, y + j)));
    }
    GetPixelWrapped(image.data(), dataSize, width, height, format, clamp, x, y);
    SampleImageBilinear(image.data(), dataSize, width, height, format, clamp, float(x) / 7.0f, float(y) / 5.0f);

    // A write of the remaining bytes as colours; a refused one changes nothing.
    std::vector<uint8_t> rest = input.TakeRest();
    std::vector<ColorRGBAf> written(rest.size() / sizeof(ColorRGBAf));
    if (!written.empty())
        std::memcpy(written.data(), rest.data(), written.size() * sizeof(ColorRGBAf));
    const std::vector<uint8_t> before = image;
    if (!WritePixelsRect(image.data(), dataSize, width, height, format, x, y, w, h, written.size(), written.data()))
        FUZZ_CHECK(image == before);

    // The image as level 0 of a mip chain of exactly its size.
    const int64_t chainSize = CalculateVolumeMipChainSize(width, height, 1, format);
    if (chainSize > 0)
    {
        std::vector<uint8_t> chain(static_cast<size_t>(chainSize));
        std::memcpy(chain.data(), image.data(), std::min(image.size(), chain.size()));
        GenerateMipMaps(chain.data(), chain.size(), width, height, 1, format);
    }
    return 0;
}

// The seeds (SeedSupport.h).
void SeedTexturePixels(const std::filesystem::path& folder)
{
    // texture_pixels: format, width, height, short-data flag, rectangle x, y,
    // w, h, wrap flag, then the image bytes and the written colours.
    const auto pixelsAfter = [](std::vector<uint8_t> head, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            head.push_back(uint8_t(i * 53 + 7));
        return head;
    };
    FuzzSeed(folder, "texture_pixels", "rgba32-inner-rect", pixelsAfter({4, 5, 3, 0, 1, 1, 3, 2, 0}, 60 + 96));
    FuzzSeed(folder, "texture_pixels", "dxt5-unaligned-rect", pixelsAfter({12, 10, 7, 0, 3, 2, 6, 5, 1}, 96));
    FuzzSeed(folder, "texture_pixels", "bc6h-edge", pixelsAfter({24, 6, 6, 0, 5, 5, 1, 1, 0}, 64));
    FuzzSeed(folder, "texture_pixels", "rgb565-short-data", pixelsAfter({7, 4, 4, 1, 0, 0, 2, 2, 0}, 32 + 64));
    FuzzSeed(folder, "texture_pixels", "half-out-of-bounds", pixelsAfter({17, 3, 3, 0, 0xFF, 0, 4, 1, 1}, 72 + 64));
}
FUZZ_SEEDS(SeedTexturePixels)
