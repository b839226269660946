// The crunched-texture container through DecrunchTextureData. The first byte
// picks the mode:
// - bit 0 clear: the rest is a stream, decrunched as the texture its header
//   describes (kept small), with a fuzzed mip count and face count. A
//   success must give faces x chain bytes in a DXT format and a stream whose
//   level 0 is the texture's.
// - bit 0 set: the next bytes describe a texture (format, codec, size,
//   levels, faces) and the rest fills its blocks; the packed stream must
//   decrunch to exactly those blocks, and the stream cut at a fuzzed point
//   must be refused.

#include <algorithm>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Textures/Crunch/CrunchDecoder.h"
#include "Runtime/Textures/TextureDecrunch.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tools/crunch-pack/CrunchWriter.h"

namespace
{
// Decrunches into a vector; false when refused.
bool Decrunch(const std::vector<uint8_t>& stream, int32_t width, int32_t height, int32_t mips, int32_t faces,
              std::vector<uint8_t>& out, TextureFormat& format)
{
    size_t size = stream.size();
    format = kTexFormatDXT1Crunched;
    uint8_t* bytes = DecrunchTextureData(stream.data(), size, format, mips, width, height, faces, kMemTempAlloc);
    if (bytes == nullptr)
    {
        FUZZ_CHECK(size == stream.size() && format == kTexFormatDXT1Crunched);
        return false;
    }
    out.assign(bytes, bytes + size);
    ORVEX_FREE(kMemTempAlloc, bytes);
    return true;
}

void DecrunchAsDescribed(FuzzInput& input)
{
    const int32_t mips = input.Take<uint8_t>() % 18;
    const uint8_t faceChoice = input.Take<uint8_t>();
    const std::vector<uint8_t> stream = input.TakeRest();
    crunch::TextureInfo info = {};
    info.structSize = sizeof(info);
    int32_t width = 8, height = 8;
    if (crunch::GetTextureInfo(stream.data(), stream.size(), info) && info.width <= 512 && info.height <= 512)
    {
        width = int32_t(info.width);
        height = int32_t(info.height);
    }
    const int32_t faces = faceChoice % 4 == 0 ? 6 : faceChoice % 4 == 1 ? 0 : 1;
    std::vector<uint8_t> out;
    TextureFormat format;
    if (!Decrunch(stream, width, height, mips, faces, out, format))
        return;
    FUZZ_CHECK(format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5);
    FUZZ_CHECK(out.size() == size_t(faces) * size_t(CalculateMipChainSize(width, height, format, mips)));
    if (mips >= 1)
        FUZZ_CHECK(CalculateImageSize(width, height, format) ==
                   int64_t((info.width + 3) / 4) * ((info.height + 3) / 4) * info.bytesPerBlock);
}

void PackAndDecrunch(FuzzInput& input)
{
    CrunchPackOptions options;
    options.format = input.Take<uint8_t>() % 3;
    options.codec = input.Take<uint8_t>() % 2;
    options.width = 1 + input.Take<uint8_t>() % 64;
    options.height = 1 + input.Take<uint8_t>() % 64;
    options.levels = 1 + input.Take<uint8_t>() % 16;
    options.faces = input.Take<uint8_t>() % 2 ? 6 : 1;
    const uint16_t cut = input.Take<uint16_t>();
    const std::vector<uint8_t> fill = input.TakeRest();
    std::vector<uint8_t> blocks(CrunchBlockDataSize(options));
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = fill.empty() ? uint8_t(i) : fill[i % fill.size()];
    std::vector<uint8_t> stream;
    FUZZ_CHECK(PackCrunchedTexture(options, blocks.data(), blocks.size(), stream));

    std::vector<uint8_t> out;
    TextureFormat format;
    const int32_t w = int32_t(options.width), h = int32_t(options.height);
    const int32_t levels = int32_t(options.levels), faces = int32_t(options.faces);
    FUZZ_CHECK(Decrunch(stream, w, h, levels, faces, out, format));
    FUZZ_CHECK(out == blocks);
    FUZZ_CHECK(format == TextureFormat(kTexFormatDXT1 + int32_t(options.format)));

    // Any cut takes bytes off the last payload at least.
    std::vector<uint8_t> cutStream(stream.begin(), stream.end() - 1 - long(cut % stream.size()));
    FUZZ_CHECK(!Decrunch(cutStream, w, h, levels, faces, out, format));
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    if ((input.Take<uint8_t>() & 1) == 0)
        DecrunchAsDescribed(input);
    else
        PackAndDecrunch(input);
    return 0;
}

// The seeds (SeedSupport.h).
void SeedCrunch(const std::filesystem::path& folder)
{
    // crunch: mode 0 (a stream decrunched as its header says: mip count, face
    // pick, stream) and mode 1 (a description packed and decrunched).
    for (const CrunchPackOptions& options : {CrunchPackOptions{0, 0, 4, 4, 3, 1}, CrunchPackOptions{2, 1, 8, 8, 2, 6},
                                             CrunchPackOptions{1, 0, 13, 7, 4, 1}})
    {
        std::vector<uint8_t> blocks(CrunchBlockDataSize(options));
        for (size_t i = 0; i < blocks.size(); ++i)
            blocks[i] = uint8_t(i * 37 + 11);
        std::vector<uint8_t> stream;
        PackCrunchedTexture(options, blocks.data(), blocks.size(), stream);
        stream.insert(stream.begin(), {0, uint8_t(options.levels), uint8_t(options.faces == 6 ? 0 : 2)});
        const std::string name = "stream-" + std::to_string(options.width) + "x" + std::to_string(options.height) +
                                 "-" + std::to_string(options.faces);
        FuzzSeed(folder, "crunch", name.c_str(), stream);
    }
    FuzzSeed(folder, "crunch", "pack-dxt5-lz4-cube", {1, 2, 1, 16, 8, 5, 1, 7, 0, 'b', 'l', 'o', 'c', 'k', 's'});
    FuzzSeed(folder, "crunch", "not-a-stream",
             FuzzWith(0, FuzzWith(1, FuzzWith(2, FuzzBytes("DDS |not a crunched stream")))));
}
FUZZ_SEEDS(SeedCrunch)
