// Cubemap objects read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data: kept pixels
// are six square faces whose block holds them, each face's last mip reads
// inside it, the seam fix-up stays inside the faces, and the cube map
// written back reads again to the same writing.

#include <vector>

#include "Runtime/Textures/Cubemap.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_CubemapTree = nullptr;

void Setup()
{
    Initialize();
    s_CubemapTree = MakeClassTypeTree<Cubemap>();
}

void CheckKept(const Cubemap& cube, size_t storedBytes)
{
    const SharedTextureData* data = cube.GetTextureData();
    if (data == nullptr)
        return;
    // A block the stored bytes fill is sized by them (the pixel slack aside);
    // a description alone allocates nothing.
    if (cube.GetStreamData().path.empty())
        FUZZ_CHECK(data->data.size() <= storedBytes + 16);
    FUZZ_CHECK(data->imageCount == 6 && data->width == data->height);
    FUZZ_CHECK(data->data.empty() || data->data.size() >= uint64_t(data->imageSize) * 6);
    if (data->data.empty() || IsAnyCompressedTextureFormat(data->format) || data->width > 64)
        return;
    const int32_t last = data->mipCount - 1;
    for (int32_t face = 0; face < 6; ++face)
    {
        ColorRGBAf texel;
        cube.GetPixels(0, 0, 1, 1, last, face, &texel);
    }
    // The fix-up works on a copy: the checked object stays as it was read.
    TypedObjectHolder<Cubemap> copy;
    copy.object->InitTexture(data->width, data->width, data->format, data->mipCount > 1 ? kTextureCreateMipMap : 0u, 6,
                             data->mipCount, nullptr);
    copy.object->ShareTextureData(cube);
    copy.object->SmoothEdges(3);
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();

    ReadCheckAndRewrite<Cubemap>(*s_CubemapTree, stored, mode,
                                 [&](const Cubemap& object) { CheckKept(object, stored.size()); });
    return 0;
}

namespace
{
// cubemap: mode byte (bit 0 converting reader, bit 1 swapped), then a
// stored Cubemap: a mipmapped RGBA32 cube for each reader, an empty one, and
// copies with three images and with crunched faces.
std::vector<uint8_t> WrittenCube(int32_t size, TextureFormat format, uint32_t flags)
{
    fuzzobjects::TypedObjectHolder<Cubemap> cube;
    if (size > 0)
        cube.object->InitTexture(size, size, format, flags);
    return fuzzobjects::Write(*cube.object);
}
} // namespace

void SeedCubemap(const std::filesystem::path& folder)
{
    const std::vector<uint8_t> mipmapped = WrittenCube(4, kTexFormatRGBA32, kTextureCreateMipMap);
    FuzzSeedEachMode(folder, "cubemap", "rgba32-mips", mipmapped);
    FuzzSeed(folder, "cubemap", "empty", FuzzWith(0, WrittenCube(0, kTexFormatARGB32, 0)));
    std::vector<uint8_t> plain = WrittenCube(4, kTexFormatRGBA32, 0);
    std::vector<uint8_t> three = plain;
    three[12] = 128; // m_CompleteImageSize, after the empty name and two words
    three[28] = 3;   // m_ImageCount
    FuzzSeed(folder, "cubemap", "three-images", FuzzWith(0, three));
    std::vector<uint8_t> crunched = plain;
    crunched[16] = uint8_t(kTexFormatDXT1Crunched); // m_TextureFormat
    FuzzSeed(folder, "cubemap", "crunched-junk", FuzzWith(0, crunched));
}
FUZZ_SEEDS(SeedCubemap)
