// The PNG decoder (see ImageDecodeFuzz.h); ARGB32 is picked twice as often,
// as the texture loader uses it.

#include "fuzz/ImageDecodeFuzz.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TextureFormat kFormats[5] = {kTexFormatARGB32, kTexFormatRGBA32, kTexFormatBGRA32, kTexFormatARGB32,
                                              kTexFormatRGBA32};
    static const int32_t kBytes[5] = {4, 4, 4, 4, 4};
    return imagefuzz::DecodeOne<PngImageDecoder>(data, size, kFormats, kBytes);
}
