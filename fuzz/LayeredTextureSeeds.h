#pragma once

// The seeds of the layered texture targets (texture2d_array, cubemap_array):
// mode byte (bit 0 converting reader, bit 1 swapped), then the stored
// texture: a mipmapped RGBA32 one for each reader, an RGB565 one, an empty
// one, and a copy whose data size is not whole slices or faces.
//
// Threading: the target's main thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/TextureFormat.h"
#include "fuzz/ObjectFuzzSupport.h"

template<class T>
std::vector<uint8_t> WrittenLayeredTexture(int32_t width, int32_t height, int32_t count, TextureFormat format,
                                           bool mips)
{
    fuzzobjects::TypedObjectHolder<T> texture;
    if (width > 0)
        texture.object->InitTexture(width, height, count, format, mips);
    return fuzzobjects::Write(*texture.object);
}

// `dataSizeAt`: where the stored data size lies in the mipmapped texture.
template<class T>
void SeedLayeredTexture(const std::filesystem::path& folder, const char* target, size_t dataSizeAt)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.supports2DArrayTextures = caps.supportsCubemapArrayTextures = true;
    caps.maxTextureSize = caps.maxCubeMapSize = 4096;
    caps.maxTextureArraySlices = 2048;
    const std::vector<uint8_t> mipmapped = WrittenLayeredTexture<T>(4, 4, 2, kTexFormatRGBA32, true);
    FuzzSeedEachMode(folder, target, "rgba32-mips", mipmapped);
    FuzzSeed(folder, target, "rgb565", FuzzWith(0, WrittenLayeredTexture<T>(2, 2, 1, kTexFormatRGB565, false)));
    FuzzSeed(folder, target, "empty", FuzzWith(0, WrittenLayeredTexture<T>(0, 0, 0, kTexFormatARGB32, false)));
    std::vector<uint8_t> broken = mipmapped;
    broken[dataSizeAt] += 1;
    FuzzSeed(folder, target, "data-size-not-whole", FuzzWith(0, broken));
}
