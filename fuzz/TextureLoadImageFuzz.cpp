// What scripts load into a Texture2D from bytes: LoadImage (PNG or JPEG
// bytes, Texture2D::LoadImage's LoadImageData) and LoadRawTextureData. The
// first byte picks the call (bit 0 clear: LoadImage with the compression
// mode of bits 1-2 mod 3 and "no longer readable" of bit 3; set: raw data);
// a raw load takes the texture's width, height (1..64 each) and format (one
// of six, crunched among them) and its mip flag from the next four bytes;
// the rest is the file or the raw bytes. Properties: a decoded image leaves
// a texture whose block holds its images (an undecodable one the 8 x 8
// fallback picture); a raw load succeeds exactly when the bytes reach the
// image size (for a crunched format: when they are at most 2 GiB), and then
// the first image holds those bytes, while a refused one changes nothing.

#include <cstring>
#include <vector>

#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckHoldsImages(const Texture2D& texture)
{
    const SharedTextureData* data = texture.GetTextureData();
    FUZZ_CHECK(data != nullptr && data->width > 0 && data->height > 0);
    FUZZ_CHECK(data->data.size() >= uint64_t(data->imageSize) * uint64_t(data->imageCount));
}

void LoadImage(uint8_t mode, const std::vector<uint8_t>& file)
{
    TypedObjectHolder<Texture2D> texture;
    const int32_t compression = ((mode >> 1) & 3) % 3;
    const bool loaded = LoadImageData(*texture.object, file.data(), file.size(), compression, (mode & 8) != 0);
    CheckHoldsImages(*texture.object);
    if (!loaded)
        FUZZ_CHECK(texture.object->GetDataWidth() == 8 && texture.object->GetDataHeight() == 8);
}

void LoadRaw(FuzzInput& input)
{
    static const TextureFormat kFormats[] = {kTexFormatAlpha8, kTexFormatRGB24,    kTexFormatRGBA32,
                                             kTexFormatDXT1,   kTexFormatRGBAHalf, kTexFormatDXT1Crunched};
    const int32_t width = input.Take<uint8_t>() % 64 + 1;
    const int32_t height = input.Take<uint8_t>() % 64 + 1;
    const TextureFormat format = kFormats[input.Take<uint8_t>() % 6];
    const bool mips = (input.Take<uint8_t>() & 1) != 0;
    const std::vector<uint8_t> bytes = input.TakeRest();
    TypedObjectHolder<Texture2D> texture;
    if (!texture.object->InitTexture(width, height, format, mips ? kTextureCreateMipMap : 0u))
        return;
    const SharedTextureData* before = texture.object->GetTextureData();
    FUZZ_CHECK(before != nullptr);
    const std::vector<uint8_t> old(before->data.begin(), before->data.end());
    const uint32_t imageSize = before->imageSize;
    const bool crunched = IsCrunchTextureFormat(format);
    const bool loaded = texture.object->LoadRawTextureData(bytes.data(), bytes.size());
    FUZZ_CHECK(loaded == (crunched || bytes.size() >= imageSize));
    const SharedTextureData* after = texture.object->GetTextureData();
    FUZZ_CHECK(after != nullptr);
    if (!loaded)
    {
        FUZZ_CHECK(std::vector<uint8_t>(after->data.begin(), after->data.end()) == old);
        return;
    }
    const size_t image = crunched ? bytes.size() : imageSize;
    FUZZ_CHECK(after->imageSize == image && after->data.size() >= image);
    FUZZ_CHECK(image == 0 || std::memcmp(after->data.data(), bytes.data(), image) == 0);
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    if ((mode & 1) == 0)
        LoadImage(mode, input.TakeRest());
    else
        LoadRaw(input);
    return 0;
}
