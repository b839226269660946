// CubemapArray objects read from bytes. The first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order); the rest is the object's data. Whatever the data: a
// kept block is cube count x 6 whole faces each covering the kept chain, the
// last mip of the last face reads inside it, and the texture written back
// reads again to the same writing.

#include <vector>

#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/Image.h"
#include "fuzz/LayeredTextureSeeds.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_TextureTree = nullptr;

void Setup()
{
    Initialize();
    s_TextureTree = MakeClassTypeTree<CubemapArray>();
}

void CheckKept(const CubemapArray& texture)
{
    if (texture.GetData() == nullptr)
        return;
    const TextureFormat format = texture.GetTextureFormat();
    FUZZ_CHECK(IsValidTextureFormat(format) && !IsCrunchTextureFormat(format));
    const int32_t width = texture.GetDataWidth(), cubes = texture.GetCubemapCount();
    FUZZ_CHECK(width >= 1 && width <= 16384 && cubes >= 1);
    const int32_t mips = texture.GetMipmapCount();
    FUZZ_CHECK(mips >= 1 && mips <= CalculateMipMapCount3D(width, width, 1));
    FUZZ_CHECK(uint64_t(texture.GetFaceSize()) * uint64_t(cubes) * 6 == texture.GetDataSize());
    FUZZ_CHECK(uint64_t(texture.GetFaceSize()) >= uint64_t(CalculateMipChainSize(width, width, format, mips)));
    Image out(8, 8, kTexFormatRGBA32);
    texture.ExtractImage(out, 0, true, 0);
    const int32_t last = mips - 1;
    const int64_t side = std::max(1, width >> last);
    if (side * side <= 4096)
    {
        std::vector<ColorRGBA32> colors(size_t(side * side));
        texture.GetPixels32(int32_t(side * side), colors.data(), 5, cubes - 1, last);
    }
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();

    ReadCheckAndRewrite<CubemapArray>(*s_TextureTree, stored, mode, CheckKept);
    return 0;
}

void SeedCubemapArray(const std::filesystem::path& folder)
{
    SeedLayeredTexture<CubemapArray>(folder, "cubemap_array", 20);
}
FUZZ_SEEDS(SeedCubemapArray)
