// The generated-texture cache and the image inputs' pixel conversion beside
// plain loops.
//
// Load: LoadFromCache of 40 cached materials with four 256 x 256 RGBA8
// outputs each (perlin noise, as the kit draws it), their files written once
// and warm in the page cache, against a loop that reads the same 160 files
// into a preallocated buffer and decodes each with LZ4_decompress_safe into
// a preallocated image (the floor). LoadFromCache also reads and rewrites
// each material's "__info" and marks its entry used (the caching manager's
// rule), and allocates and frees each image; Load_InfoOnly measures the
// info read and rewrite of the 40 folders alone. Target: within 1.2x.
//
// Convert: ConvertTextureInputPixels of a 1024 x 1024 16-bit RGB request
// from its 8-bit copy against a loop that multiplies each byte by 257 into
// the same buffer. Target: within 1.3x.

#include <benchmark/benchmark.h>

#include <lz4.h>
#include <stb_perlin.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Kits/Substance/SubstanceKit.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/PlayerLoop/CachingManager.h"
#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/TextureInputs.h"
#include "Runtime/Textures/Image.h"

namespace
{
// Two lazily built static worlds hold the inputs, so setup stays outside the timed loops.
// CacheWorld starts the engine, points the cache at a temporary folder, saves the generated images
// through SaveToCache and records the path of each file. The load benchmarks then work on that one
// set of files, either through the material objects or through the raw paths. ConvertWorld depends
// on CacheWorld for engine startup and supplies one slot, whose 16-bit buffer is overwritten on
// each pass by the system conversion and by its floor.
constexpr int kMaterials = 40;
constexpr int kOutputs = 4;
constexpr int kSide = 256;
// The cast comes first so the product is computed in size_t: 256 * 256 * 4 = 262,144 bytes. With
// one mip level per image, this is the whole of an output.
constexpr size_t kImageBytes = size_t(kSide) * kSide * 4;

struct CacheWorld
{
    std::vector<ProceduralMaterialData> materials;
    std::vector<std::string> files;
    std::string root;

    // Runs at process exit, since the only instance is a function static. The error_code overloads
    // keep a failed delete from throwing out of a destructor, and remove, unlike remove_all, takes
    // away the root only when nothing is left in it.
    ~CacheWorld()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root + "/locallow", ignored);
        std::filesystem::remove(root, ignored);
    }

    CacheWorld()
    {
        InitializeCore();
        InitializeObjectModel();
        CreateFileSystem();
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // rather than a pointer to a literal.
        char folder[] = "/tmp/orvex-procedural-cache-XXXXXX";
        root = mkdtemp(folder) != nullptr ? folder : "/tmp";
        // The folder and the product name are set before the caching manager is initialized. The
        // "/locallow" suffix has to match the one the destructor deletes.
        SetLocalLowAppDataFolder(CoreString((root + "/locallow").c_str()));
        SetCompanyAndProductName("Bench", "ProceduralCache");
        GetCachingManager().Initialize();
        GetCachingManager().GetCurrentCache().WaitForIndex();
        materials.resize(kMaterials);
        for (int m = 0; m < kMaterials; ++m)
        {
            ProceduralMaterialData& data = materials[size_t(m)];
            data.loadingBehavior = kProceduralLoadingCache;
            data.hash = Hash128(uint64_t(m) + 1, 0x5eed);
            std::map<int32_t, SubstanceOutputImage> images;
            for (int o = 0; o < kOutputs; ++o)
            {
                ProceduralOutputRecord record;
                // The id is unique over all materials, since it is also the key in the images map:
                // material 2, output 3 gives 1000 + 2 * 4 + 3 = 1011, and the last one is 1159.
                record.texture = 1000 + m * kOutputs + o;
                // The same number fills both 32-bit halves, so output 1 gets 0x0000000B0000000B.
                // These four values repeat in every material, so it is the folder that tells the
                // materials' files apart.
                record.textureUID = uint64_t(10 + o) | (uint64_t(10 + o) << 32);
                data.outputs.push_back(record);
                SubstanceOutputImage image = {};
                image.buffer = ORVEX_MALLOC_ALIGNED(kMemSubstance, kImageBytes, 16);
                uint8_t* texel = static_cast<uint8_t*>(image.buffer);
                for (int y = 0; y < kSide; ++y)
                    for (int x = 0; x < kSide; ++x, texel += 4)
                    {
                        // The coordinates run from 0 to just under 4, one noise cell per 64
                        // texels. The seed goes from 0 to 159, which stays within the 8 bits
                        // stb_perlin uses, so no two images share a seed.
                        const float n = stb_perlin_noise3_seed(float(x) * 4.0f / kSide, float(y) * 4.0f / kSide,
                                                               0.0f, 0, 0, 0, m * kOutputs + o);
                        // Moves noise from about -1..1 to a grey byte: n = 0 gives 127.5, which
                        // truncates to 127.
                        texel[0] = texel[1] = texel[2] = uint8_t((n * 0.5f + 0.5f) * 255.0f);
                        texel[3] = 255;
                    }
                image.level0Width = kSide;
                image.level0Height = kSide;
                image.pixelFormat = kSubstancePixelRGBA8;
                image.mipmapCount = 1;
                images[record.texture] = image;
            }
            data.SaveToCache(images, {});
            // Drops the written bit after the save, so the first timed load starts from a material
            // that does not carry it.
            data.flags &= ~kProceduralCacheWritten;
            // The map holds only copies of the buffer pointers, so this loop owns the release. It
            // has to come after SaveToCache, which is handed the images.
            for (auto& entry : images)
                ORVEX_FREE(kMemSubstance, entry.second.buffer);
            const CoreString folder = data.GetCacheFolder(false);
            // Paths are appended material by material and output by output, so the floor goes
            // through the materials in the order LoadFromCache is called on them.
            for (const ProceduralOutputRecord& record : data.outputs)
                files.push_back(std::string(folder.c_str()) + "/" +
                                GetProceduralCacheFileName(record.PackageUID()).c_str());
        }
    }
};

CacheWorld& TheCacheWorld()
{
    static CacheWorld world;
    return world;
}

void BM_Load_Cache(benchmark::State& state)
{
    CacheWorld& world = TheCacheWorld();
    std::vector<uint32_t> cached;
    bool complete = true;
    for (auto _ : state)
        for (ProceduralMaterialData& data : world.materials)
        {
            cached.clear();
            // The call stands left of && so that a material is still loaded after an earlier one
            // failed. With the operands swapped, one failure would skip the remaining loads and
            // shorten the measured time.
            complete = data.LoadFromCache(cached) && complete;
        }
    if (!complete)
        state.SkipWithError("a material did not load from its files");
    state.SetItemsProcessed(state.iterations() * kMaterials * kOutputs);
}

void BM_Load_InfoOnly(benchmark::State& state)
{
    CacheWorld& world = TheCacheWorld();
    dynamic_array<CoreString> files(kMemSubstance);
    for (auto _ : state)
        for (ProceduralMaterialData& data : world.materials)
        {
            const CoreString folder = data.GetCacheFolder(false);
            int64_t time = 0;
            files.clear();
            CachingManager::ReadEntryInfo(folder.c_str(), files, time);
            // Each round stores a time one higher than the one it read, so the rewrite carries a
            // changed value. The list is cleared before the read because it is reused from folder
            // to folder.
            CachingManager::WriteEntryInfo(folder.c_str(), files, time + 1);
            GetCachingManager().MarkEntryUsed(folder.c_str(), time + 1);
        }
    state.SetItemsProcessed(state.iterations() * kMaterials);
}

void BM_Load_Floor(benchmark::State& state)
{
    CacheWorld& world = TheCacheWorld();
    // LZ4_compressBound is the largest size LZ4 can produce for an image, 263,188 bytes here. The
    // extra 64 leave room for the cache file's header, so one buffer serves all files.
    std::vector<char> file(size_t(LZ4_compressBound(int(kImageBytes))) + 64);
    std::vector<char> pixels(kImageBytes);
    for (auto _ : state)
        for (const std::string& path : world.files)
        {
            FILE* stream = std::fopen(path.c_str(), "rb");
            if (stream == nullptr)
            {
                state.SkipWithError("a cache file is missing");
                return;
            }
            const size_t read = std::fread(file.data(), 1, file.size(), stream);
            std::fclose(stream);
            // The compressed block starts after the header, so the header size is taken off both
            // the pointer and the byte count.
            const int decoded = LZ4_decompress_safe(file.data() + kProceduralCacheHeaderSize, pixels.data(),
                                                    int(read - kProceduralCacheHeaderSize), int(pixels.size()));
            benchmark::DoNotOptimize(decoded);
        }
    state.SetItemsProcessed(state.iterations() * kMaterials * kOutputs);
}

constexpr int kInputSide = 1024;

// A 16-bit RGB request's slot: the 8-bit copy and the 16-bit buffer.
struct ConvertWorld
{
    SubstanceTextureInput slot;
    ConvertWorld()
    {
        // Called for its side effect: its constructor runs InitializeCore, which has to happen
        // before the engine allocations below.
        TheCacheWorld();
        slot.image = ORVEX_NEW(Image, kMemSubstance, kInputSide, kInputSide, kTexFormatRGB24);
        for (int y = 0; y < kInputSide; ++y)
        {
            uint8_t* row = slot.image->GetRow(y);
            for (int x = 0; x < kInputSide * 3; ++x)
                row[x] = uint8_t(x * 7 + y);
        }
        // Six bytes per pixel, three 16-bit channels, make 6,291,456 bytes. The throughput figures
        // count these output bytes, not the 8-bit input.
        slot.buffer = ORVEX_MALLOC_ALIGNED(kMemSubstance, size_t(kInputSide) * kInputSide * 6, 16);
    }
};

ConvertWorld& TheConvertWorld()
{
    static ConvertWorld world;
    return world;
}

void BM_Convert_System(benchmark::State& state)
{
    SubstanceTextureInput& slot = TheConvertWorld().slot;
    for (auto _ : state)
    {
        ConvertTextureInputPixels(slot, false, true, 6);
        benchmark::DoNotOptimize(slot.buffer);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kInputSide) * kInputSide * 6);
}

void BM_Convert_Floor(benchmark::State& state)
{
    SubstanceTextureInput& slot = TheConvertWorld().slot;
    for (auto _ : state)
    {
        uint16_t* to = static_cast<uint16_t*>(slot.buffer);
        for (int y = 0; y < kInputSide; ++y)
        {
            const uint8_t* from = slot.image->GetRow(y);
            // Multiplying by 257 repeats the byte in both halves: 0xAB becomes 0xABAB and 255
            // becomes 65,535, so full range maps to full range. The output pointer runs on across
            // rows, while the source is fetched row by row.
            for (int x = 0; x < kInputSide * 3; ++x)
                *to++ = uint16_t(from[x] * 257);
        }
        benchmark::DoNotOptimize(slot.buffer);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kInputSide) * kInputSide * 6);
}
} // namespace

BENCHMARK(BM_Load_Cache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_InfoOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert_System)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert_Floor)->Unit(benchmark::kMillisecond);
