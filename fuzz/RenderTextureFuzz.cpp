// RenderTexture objects read from bytes. The first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order); the rest is the object's data. Whatever the data: the
// kept description is inside the limits (and after the load-time validation
// inside its ranges), no surface exists, and the texture written back reads
// again to the same writing.

#include <vector>

#include "Runtime/Textures/RenderTexture.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
void CheckKept(RenderTexture& texture)
{
    FUZZ_CHECK(texture.GetWidth() <= 16384 && texture.GetHeight() <= 16384 && texture.GetVolumeDepth() <= 16384);
    FUZZ_CHECK(texture.GetDimension() >= kTexDim2D && texture.GetDimension() <= kTexDimCubeArray);
    FUZZ_CHECK(texture.GetColorFormat() >= 0 && texture.GetDepthFormat() >= 0);
    // A read sets only the three stored bits; the rest keep their defaults.
    FUZZ_CHECK((texture.GetFlags() & ~uint32_t(7)) == RenderTextureDesc::kAllowVerticalFlip);
    FUZZ_CHECK(!texture.IsCreated());
    texture.AwakeAfterLoad(0);
    FUZZ_CHECK(texture.GetWidth() >= 1 && texture.GetHeight() >= 1 && texture.GetVolumeDepth() >= 1);
    FUZZ_CHECK(texture.GetAntiAliasing() >= 1 && texture.GetAntiAliasing() <= 8);
    FUZZ_CHECK(texture.GetDimension() != kTexDimCube || texture.GetWidth() == texture.GetHeight());
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(RenderTexture, CheckKept)

// render_texture: mode byte (bit 0 converting reader, bit 1 swapped), then a
// stored RenderTexture: a 3D one with mip maps and sRGB for each reader
// (byte-swapped for the swapped ones), a
// default one, and a copy whose dimension is out of range.
void SeedRenderTexture(const std::filesystem::path& folder)
{
    std::vector<uint8_t> described;
    {
        fuzzobjects::TypedObjectHolder<RenderTexture> texture;
        texture.object->SetWidth(64);
        texture.object->SetHeight(32);
        texture.object->SetDimension(kTexDim3D);
        texture.object->SetVolumeDepth(8);
        texture.object->SetMipMap(true);
        texture.object->SetSRGBReadWrite(true);
        described = fuzzobjects::SeedEachReader(folder, "render_texture", "volume", *texture.object);
    }
    {
        fuzzobjects::TypedObjectHolder<RenderTexture> plain;
        FuzzSeed(folder, "render_texture", "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));
    }
    std::vector<uint8_t> flat = described;
    flat[4 + 24 + 16] = 9; // m_Dimension's low byte, after the empty name
    FuzzSeed(folder, "render_texture", "dimension-out-of-range", FuzzWith(0, flat));
}
FUZZ_SEEDS(SeedRenderTexture)
