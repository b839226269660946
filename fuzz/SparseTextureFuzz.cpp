// SparseTexture objects read from bytes. The first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order); the rest is the object's data. Whatever the data: the
// kept description is inside the limits, no device texture exists, tiles
// are refused, and the texture written back reads again to the same
// writing.

#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/SparseTexture.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_TextureTree = nullptr;

void Setup()
{
    Initialize();
    s_TextureTree = MakeClassTypeTree<SparseTexture>();
}

void CheckKept(SparseTexture& texture)
{
    const int32_t width = texture.GetDataWidth(), height = texture.GetDataHeight();
    FUZZ_CHECK(width >= 0 && width <= 16384 && height >= 0 && height <= 16384);
    FUZZ_CHECK(IsValidTextureFormat(texture.GetTextureFormat()));
    const int32_t mips = texture.GetMipmapCount();
    FUZZ_CHECK(mips >= 1 && mips <= std::max(1, CalculateMipMapCount3D(width, height, 1)));
    FUZZ_CHECK(!texture.IsCreated());
    const uint8_t tile[4] = {};
    FUZZ_CHECK(!texture.UploadTile(0, 0, 0, tile, sizeof(tile)));
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();

    ReadCheckAndRewrite<SparseTexture>(*s_TextureTree, stored, mode, CheckKept);
    return 0;
}

// sparse_texture: mode byte (bit 0 converting reader, bit 1 swapped), then a
// stored SparseTexture: a 1024 x 512 RGBA32 one of three mips for each
// reader, an empty one, and a copy whose width is out of range.
void SeedSparseTexture(const std::filesystem::path& folder)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.supportsSparseTextures = 1;
    caps.supportsTextureFormat[kTexFormatRGBA32] = true;
    std::vector<uint8_t> described;
    {
        fuzzobjects::TypedObjectHolder<SparseTexture> texture;
        texture.object->InitTexture(1024, 512, kTexFormatRGBA32, 3, false);
        described = fuzzobjects::Write(*texture.object);
    }
    FuzzSeedEachMode(folder, "sparse_texture", "rgba32", described);
    {
        fuzzobjects::TypedObjectHolder<SparseTexture> empty;
        FuzzSeed(folder, "sparse_texture", "empty", FuzzWith(0, fuzzobjects::Write(*empty.object)));
    }
    std::vector<uint8_t> wide = described;
    wide[7] = 0x7F; // m_Width's high byte, after the empty name
    FuzzSeed(folder, "sparse_texture", "width-out-of-range", FuzzWith(0, wide));
    caps.supportsSparseTextures = 0;
}
FUZZ_SEEDS(SeedSparseTexture)
