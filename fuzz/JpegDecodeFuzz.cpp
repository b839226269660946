// The JPEG decoder (see ImageDecodeFuzz.h) in each of its output formats.

#include "fuzz/ImageDecodeFuzz.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TextureFormat kFormats[5] = {kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGB32, kTexFormatBGR24,
                                              kTexFormatBGRA32};
    static const int32_t kBytes[5] = {3, 4, 4, 3, 4};
    return imagefuzz::DecodeOne<JpegImageDecoder>(data, size, kFormats, kBytes);
}

// The seeds: mode byte (bits 0-2 output format, bit 3 flipped rows, bit 4
// rows one byte short), then the engine encoder's file of a small picture,
// whole and cut short.
void SeedJpegDecode(const std::filesystem::path& folder)
{
    Image picture(7, 5, kTexFormatRGBA32);
    imagefuzz::FillSeedPicture(picture);
    std::vector<uint8_t> jpeg;
    EncodeImageToJPG(picture, jpeg, 75);
    for (uint8_t format = 0; format < 5; ++format)
        FuzzSeed(folder, "jpeg_decode", ("format" + std::to_string(format)).c_str(), FuzzWith(format | 8, jpeg));
    FuzzSeed(folder, "jpeg_decode", "short-rows", FuzzWith(16, jpeg));
    FuzzSeed(folder, "jpeg_decode", "cut",
             FuzzWith(0, std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 3 / 4))));
}
FUZZ_SEEDS(SeedJpegDecode)
