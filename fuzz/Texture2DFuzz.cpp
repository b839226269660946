// Texture2D objects read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data: a kept
// pixel store matches the kept description (valid format, sizes in range,
// block as large as its images and, without a stream, no larger than the
// stored bytes), extraction of its first level stays inside
// it, and the texture written back reads again to the same writing.

#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_TextureTree = nullptr;

void Setup()
{
    Initialize();
    s_TextureTree = MakeClassTypeTree<Texture2D>();
}

void CheckKept(const Texture2D& texture, size_t storedBytes)
{
    const SharedTextureData* data = texture.GetTextureData();
    if (data == nullptr)
        return;
    // A block the stored bytes fill is sized by them (the pixel slack aside);
    // a description alone allocates nothing.
    if (texture.GetStreamData().path.empty())
        FUZZ_CHECK(data->data.size() <= storedBytes + 16);
    FUZZ_CHECK(IsValidTextureFormat(data->format));
    FUZZ_CHECK(data->width >= 0 && data->width <= 16384 && data->height >= 0 && data->height <= 16384);
    FUZZ_CHECK(data->mipCount >= 1);
    const uint64_t images = uint64_t(data->imageSize) * uint64_t(data->imageCount);
    FUZZ_CHECK(data->data.empty() || data->data.size() >= images);
    if (!IsCrunchTextureFormat(data->format))
        FUZZ_CHECK(uint64_t(data->imageSize) >=
                   uint64_t(CalculateMipChainSize(data->width, data->height, data->format, data->mipCount)));
    if (!data->data.empty() && data->imageCount > 0)
    {
        Image out(8, 8, kTexFormatRGBA32);
        texture.ExtractImage(out, 0, true, 0);
    }
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();

    ReadCheckAndRewrite<Texture2D>(*s_TextureTree, stored, mode,
                                   [&](const Texture2D& object) { CheckKept(object, stored.size()); });
    return 0;
}

namespace
{
// texture2d: mode byte (bit 0 converting reader, bit 1 swapped), then a
// stored Texture2D: a mipmapped RGB565 texture for each reader, a DXT1 one,
// an empty one, and a copy whose image size no longer covers its chain.
std::vector<uint8_t> WrittenTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags)
{
    fuzzobjects::TypedObjectHolder<Texture2D> texture;
    if (width > 0)
        texture.object->InitTexture(width, height, format, flags);
    return fuzzobjects::Write(*texture.object);
}
} // namespace

void SeedTexture2D(const std::filesystem::path& folder)
{
    const std::vector<uint8_t> mipmapped = WrittenTexture(8, 4, kTexFormatRGB565, kTextureCreateMipMap);
    FuzzSeedEachMode(folder, "texture2d", "rgb565-mips", mipmapped);
    FuzzSeed(folder, "texture2d", "dxt1", FuzzWith(0, WrittenTexture(8, 8, kTexFormatDXT1, 0)));
    FuzzSeed(folder, "texture2d", "empty", FuzzWith(0, WrittenTexture(0, 0, kTexFormatARGB32, 0)));
    std::vector<uint8_t> belowChain = mipmapped;
    belowChain[12] = 2; // m_CompleteImageSize
    FuzzSeed(folder, "texture2d", "image-size-below-chain", FuzzWith(0, belowChain));
}
FUZZ_SEEDS(SeedTexture2D)
