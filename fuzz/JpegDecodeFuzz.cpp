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
