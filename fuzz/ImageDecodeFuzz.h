#pragma once

// One image decoder over bytes from scripts and downloads. The first byte
// picks the output format (of the decoder's five), whether rows are flipped
// and whether the destination rows are one byte short; the rest is the
// file. Properties: a header gives a positive size or an error; rows one
// byte too short for the decoded pixels are refused with the error flag;
// and, under the address sanitizer, nothing is written outside a destination
// of exactly height x row bytes.

#include <vector>

#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace imagefuzz
{
constexpr int64_t kMaxPixels = int64_t(1) << 22;

template<class Decoder>
int DecodeOne(const uint8_t* data, size_t size, const TextureFormat (&formats)[5], const int32_t (&bytesPerPixel)[5])
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> file = input.TakeRest();
    MemoryImageSource source{file.data(), file.size()};
    Decoder decoder;
    decoder.Open(&source, MemoryImageSource::Read);
    if (decoder.HasError())
    {
        FUZZ_CHECK(decoder.GetWidth() == 0 && decoder.GetHeight() == 0);
        return 0;
    }
    FUZZ_CHECK(decoder.GetWidth() > 0 && decoder.GetHeight() > 0);
    if (int64_t(decoder.GetWidth()) * decoder.GetHeight() > kMaxPixels)
        return 0;
    const int pick = (mode & 7) % 5;
    const bool shortRows = (mode & 16) != 0;
    const int32_t rowBytes = decoder.GetWidth() * bytesPerPixel[pick] - (shortRows ? 1 : 0);
    std::vector<uint8_t> pixels(size_t(rowBytes) * size_t(decoder.GetHeight()));
    decoder.ReadPixels(pixels.data(), rowBytes, (mode & 8) != 0, formats[pick]);
    if (shortRows)
        FUZZ_CHECK(decoder.HasError());
    return 0;
}
// The small picture the seeds encode: every byte of its RGBA32 pixels set.
inline void FillSeedPicture(Image& picture)
{
    for (size_t i = 0; i < picture.GetDataSize(); ++i)
        picture.GetData()[i] = uint8_t(i * 37 + 11);
}
} // namespace imagefuzz
