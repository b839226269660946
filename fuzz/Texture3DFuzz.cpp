// Texture3D objects read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data: a kept
// block matches the kept description (valid uncompressed format, sides in
// range, data size covering the chain), the first slice extracts, the last
// mip reads inside the block (or is refused for its format), and the
// texture written back reads again to the same writing.

#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture3D.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_TextureTree = nullptr;

void Setup()
{
    Initialize();
    s_TextureTree = MakeClassTypeTree<Texture3D>();
}

void CheckKept(const Texture3D& texture)
{
    if (texture.GetData() == nullptr)
        return;
    const TextureFormat format = texture.GetTextureFormat();
    FUZZ_CHECK(IsValidTextureFormat(format) && !IsAnyCompressedTextureFormat(format));
    const int32_t width = texture.GetDataWidth(), height = texture.GetDataHeight(), depth = texture.GetDepth();
    FUZZ_CHECK(width >= 1 && width <= 2048 && height >= 1 && height <= 2048 && depth >= 1 && depth <= 2048);
    const int32_t mips = texture.GetMipmapCount();
    FUZZ_CHECK(mips >= 1 && mips <= CalculateMipMapCount3D(width, height, depth));
    FUZZ_CHECK(uint64_t(texture.GetDataSize()) >= CalculateVolumeMipOffset(width, height, depth, format, mips));
    Image out(8, 8, kTexFormatRGBA32);
    texture.ExtractImage(out, 0, true, 0);
    const int32_t last = mips - 1;
    const uint64_t pixels = uint64_t(std::max(1, width >> last)) * uint64_t(std::max(1, height >> last)) *
                            uint64_t(std::max(1, depth >> last));
    if (pixels <= 4096)
    {
        // Formats without a 32-bit reader refuse; the read stays inside the
        // block either way.
        std::vector<ColorRGBA32> colors(pixels);
        texture.GetPixels32(int32_t(pixels), colors.data(), last);
    }
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();

    ReadCheckAndRewrite<Texture3D>(*s_TextureTree, stored, mode, CheckKept);
    return 0;
}

namespace
{
// texture3d: mode byte (bit 0 converting reader, bit 1 swapped), then a
// stored Texture3D: a mipmapped RGBA32 volume for each reader, an RGB565
// one, an empty one, and a copy whose data size no longer covers its chain.
std::vector<uint8_t> WrittenVolume(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mips)
{
    fuzzobjects::TypedObjectHolder<Texture3D> texture;
    if (width > 0)
        texture.object->InitTexture(width, height, depth, format, mips);
    return fuzzobjects::Write(*texture.object);
}
} // namespace

void SeedTexture3D(const std::filesystem::path& folder)
{
    const std::vector<uint8_t> mipmapped = WrittenVolume(4, 2, 2, kTexFormatRGBA32, true);
    FuzzSeedEachMode(folder, "texture3d", "rgba32-mips", mipmapped);
    FuzzSeed(folder, "texture3d", "rgb565", FuzzWith(0, WrittenVolume(2, 2, 4, kTexFormatRGB565, false)));
    FuzzSeed(folder, "texture3d", "empty", FuzzWith(0, WrittenVolume(0, 0, 0, kTexFormatARGB32, false)));
    std::vector<uint8_t> belowChain = mipmapped;
    belowChain[24] = 8; // m_DataSize, after the empty name and five words
    FuzzSeed(folder, "texture3d", "data-size-below-chain", FuzzWith(0, belowChain));
}
FUZZ_SEEDS(SeedTexture3D)
