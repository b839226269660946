// Generated-texture cache files as another process may leave them in the
// per-user cache folder: the bytes are written as an output's "%u.cache"
// file and read by the material's reader. Whatever the bytes: a file is
// taken only when its length is its compressed size + 20, and then the image
// has exactly the bytes its header's format, sides and mipmap count make;
// the check alone agrees with the full read except for a broken block.

#include <unistd.h>

#include <fstream>
#include <string>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
std::string s_Folder;

void Setup()
{
    FuzzInitialize();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    s_Folder = (std::filesystem::temp_directory_path() / ("procedural-cache-fuzz-" + std::to_string(getpid())))
                   .string();
    std::filesystem::create_directories(s_Folder);
}

uint32_t U32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProceduralOutputRecord output;
    output.texture = 7;
    output.textureUID = uint64_t(42) << 32;
    {
        std::ofstream file(s_Folder + "/42.cache", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    ProceduralMaterialData material;
    std::map<int32_t, SubstanceOutputImage> images;
    CoreString path;
    const CoreString folder(s_Folder.c_str());
    const bool checked = material.ReadCacheFile(path, images, folder, output, true);
    FUZZ_CHECK(images.empty());
    const bool read = material.ReadCacheFile(path, images, folder, output, false);
    FUZZ_CHECK(!read || checked);
    if (checked)
        FUZZ_CHECK(size >= kProceduralCacheHeaderSize && size == U32(data + 12) + kProceduralCacheHeaderSize);
    FUZZ_CHECK(images.size() == (read ? 1u : 0u));
    if (read)
    {
        const SubstanceOutputImage& image = images.at(7);
        FUZZ_CHECK(image.buffer != nullptr);
        FUZZ_CHECK(image.level0Width == (data[4] | (data[5] << 8)));
        FUZZ_CHECK(image.level0Height == (data[6] | (data[7] << 8)));
        FUZZ_CHECK(image.pixelFormat == data[8] && image.mipmapCount == data[10]);
        FUZZ_CHECK(GetProceduralCacheImageSize(image) == U32(data + 16));
        // The whole decoded image is there to read.
        volatile uint8_t last = static_cast<const uint8_t*>(image.buffer)[U32(data + 16) - 1];
        (void)last;
        ORVEX_FREE(kMemSubstance, image.buffer);
    }
    return 0;
}

// procedural_cache_file: the file's bytes: files the writer makes of RGBA8
// images with one level, a full chain and a mipmap count of 0, a DXT1 and a
// DXT5 image, and damaged forms: one byte more and less, another signature,
// a format no output has, sizes that disagree with the sides, zero sizes, a
// broken block and a bare header.
void SeedProceduralCacheFile(const std::filesystem::path& folder)
{
    Setup();
    auto written = [](uint16_t width, uint16_t height, uint8_t format, uint8_t mips) {
        SubstanceOutputImage image = {};
        image.level0Width = width;
        image.level0Height = height;
        image.pixelFormat = format;
        image.mipmapCount = mips;
        std::vector<uint8_t> pixels(size_t(GetProceduralCacheImageSize(image)));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 / 5);
        image.buffer = pixels.data();
        const std::string path = s_Folder + "/seed.cache";
        {
            FileAccessor file;
            file.Open(path.c_str(), kFileOpenWrite);
            WriteCacheFileData(file, image);
            file.Close();
        }
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::vector<uint8_t> rgba = written(4, 4, kSubstancePixelRGBA8, 1);
    FuzzSeed(folder, "procedural_cache_file", "rgba8-4x4", rgba);
    FuzzSeed(folder, "procedural_cache_file", "rgba8-8x2-chain", written(8, 2, kSubstancePixelRGBA8, 4));
    FuzzSeed(folder, "procedural_cache_file", "rgba8-mips-0", written(5, 3, kSubstancePixelRGBA8, 0));
    FuzzSeed(folder, "procedural_cache_file", "dxt1-8x8", written(8, 8, kSubstancePixelDXT1, 1));
    FuzzSeed(folder, "procedural_cache_file", "dxt5-4x4", written(4, 4, kSubstancePixelDXT5, 1));
    auto damaged = [&](const char* name, void (*apply)(std::vector<uint8_t>&)) {
        std::vector<uint8_t> bytes = rgba;
        apply(bytes);
        FuzzSeed(folder, "procedural_cache_file", name, bytes);
    };
    damaged("one-more", [](std::vector<uint8_t>& b) { b.push_back(0); });
    damaged("one-less", [](std::vector<uint8_t>& b) { b.pop_back(); });
    damaged("signature", [](std::vector<uint8_t>& b) { b[3] = 0; });
    damaged("format-3", [](std::vector<uint8_t>& b) { b[8] = 3; });
    damaged("wider", [](std::vector<uint8_t>& b) { b[5] = 0xFF; });
    damaged("size-u", [](std::vector<uint8_t>& b) { b[19] = 0x7F; });
    damaged("zero-sizes", [](std::vector<uint8_t>& b) { b.resize(20); std::memset(&b[12], 0, 8); });
    damaged("block", [](std::vector<uint8_t>& b) { std::memset(&b[20], 0xF0, b.size() - 20); });
    damaged("header-only", [](std::vector<uint8_t>& b) { b.resize(20); });
}
FUZZ_SEEDS(SeedProceduralCacheFile)
