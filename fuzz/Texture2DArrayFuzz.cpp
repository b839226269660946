// Texture2DArray objects read from bytes. The first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order); the rest is the object's data. Whatever the data: a
// kept block is depth whole slices each covering the kept chain, the last
// mip of the last slice reads inside it, and the texture written back reads
// again to the same writing.

#include <vector>

#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "fuzz/LayeredTextureSeeds.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_TextureTree = nullptr;

void Setup()
{
    Initialize();
    s_TextureTree = MakeClassTypeTree<Texture2DArray>();
}

void CheckKept(const Texture2DArray& texture)
{
    if (texture.GetData() == nullptr)
        return;
    const TextureFormat format = texture.GetTextureFormat();
    FUZZ_CHECK(IsValidTextureFormat(format) && !IsCrunchTextureFormat(format));
    const int32_t width = texture.GetDataWidth(), height = texture.GetDataHeight(), depth = texture.GetDepth();
    FUZZ_CHECK(width >= 1 && width <= 16384 && height >= 1 && height <= 16384 && depth >= 1);
    const int32_t mips = texture.GetMipmapCount();
    FUZZ_CHECK(mips >= 1 && mips <= CalculateMipMapCount3D(width, height, 1));
    FUZZ_CHECK(uint64_t(texture.GetSliceSize()) * uint64_t(depth) == texture.GetDataSize());
    FUZZ_CHECK(uint64_t(texture.GetSliceSize()) >= uint64_t(CalculateMipChainSize(width, height, format, mips)));
    Image out(8, 8, kTexFormatRGBA32);
    texture.ExtractImage(out, 0, true, 0);
    const int32_t last = mips - 1;
    const int64_t pixels = int64_t(std::max(1, width >> last)) * std::max(1, height >> last);
    if (pixels <= 4096)
    {
        const size_t count = size_t(pixels);
        std::vector<ColorRGBA32> colors(count);
        texture.GetPixels32(int32_t(pixels), colors.data(), depth - 1, last);
    }
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();

    ReadCheckAndRewrite<Texture2DArray>(*s_TextureTree, stored, mode, CheckKept);
    return 0;
}

void SeedTexture2DArray(const std::filesystem::path& folder)
{
    SeedLayeredTexture<Texture2DArray>(folder, "texture2d_array", 24);
}
FUZZ_SEEDS(SeedTexture2DArray)
