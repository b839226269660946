// One image of texture blocks through DecompressNativeTextureFormat, sized as
// its callers size it from game data. The first bytes pick the source and
// destination formats, the image size (negative sizes included) and how far
// the destination's pitch and height fall short of or exceed the whole
// blocks; the rest are the blocks, copied into a buffer of exactly the block
// byte count (a shorter input is what callers refuse before decoding).
// Properties: the result is true exactly for a supported format whose
// destination holds every whole block (or for an empty image), a refusal
// writes nothing, and, under the address sanitizer, nothing is read or
// written outside the two buffers.

#include <vector>

#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TextureFormat.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// Bytes of one block; 0 for a format the dispatch does not decode.
int BlockBytes(int32_t format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatBC4:
        return 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatBC6H:
    case kTexFormatBC7:
    case kTexFormatBC5:
        return 16;
    default:
        return 0;
    }
}

int TexelBytes(int32_t source, int32_t destination)
{
    if (source != kTexFormatBC6H)
        return 4;
    return destination == kTexFormatRGBAHalf ? 8 : destination == kTexFormatRGBAFloat ? 16 : 4;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int32_t source = input.Take<uint8_t>() % 32;
    const int32_t destination = input.Take<uint8_t>() % 24;
    const int32_t width = input.Take<int8_t>();
    const int32_t height = input.Take<int8_t>();
    const int32_t pitchSlack = input.Take<int8_t>() % 5;
    const int32_t heightSlack = input.Take<int8_t>() % 5;

    const int32_t columns = width > 0 ? (width + 3) / 4 : 0;
    const int32_t rows = height > 0 ? (height + 3) / 4 : 0;
    const int blockBytes = BlockBytes(source);
    std::vector<uint8_t> blocks = input.TakeBytes(size_t(columns) * size_t(rows) * size_t(blockBytes));
    if (blocks.size() != size_t(columns) * size_t(rows) * size_t(blockBytes))
        return 0;

    int32_t pitch = 4 * columns + pitchSlack;
    int32_t destinationHeight = 4 * rows + heightSlack;
    if (pitch < 0)
        pitch = 0;
    if (destinationHeight < 0)
        destinationHeight = 0;
    const uint8_t kUntouched = 0xA5;
    std::vector<uint8_t> image(size_t(pitch) * size_t(destinationHeight) * size_t(TexelBytes(source, destination)) + 1,
                               kUntouched);
    // The buffer holds exactly pitch x height texels (one guard byte past it
    // stays untouched); an empty destination still gets a valid pointer.
    const bool decoded = DecompressNativeTextureFormat(source, destination, width, height, blocks.data(), pitch,
                                                       destinationHeight, image.data());
    const bool empty = columns == 0 || rows == 0;
    const bool fits = pitch >= 4 * columns && destinationHeight >= 4 * rows;
    FUZZ_CHECK(decoded == (blockBytes != 0 && (empty || fits)));
    if (!decoded || empty)
    {
        for (uint8_t byte : image)
            FUZZ_CHECK(byte == kUntouched);
    }
    FUZZ_CHECK(image.back() == kUntouched);
    return 0;
}

// The seeds (SeedSupport.h).
void SeedTextureBlockDecode(const std::filesystem::path& folder)
{
    // texture_block_decode: source format, destination format, width, height,
    // pitch and height slack (signed bytes), then the blocks.
    const auto blocksAfter = [](std::vector<uint8_t> head, size_t count, uint8_t first)
    {
        for (size_t i = 0; i < count; ++i)
            head.push_back(i % 16 == 0 ? first : uint8_t(i * 37 + 11));
        return head;
    };
    FuzzSeed(folder, "texture_block_decode", "bc7-8x8", blocksAfter({25, 4, 8, 8, 0, 0}, 64, 0x40));
    FuzzSeed(folder, "texture_block_decode", "bc6h-half-5x3", blocksAfter({24, 17, 5, 3, 2, 1}, 32, 0x03));
    FuzzSeed(folder, "texture_block_decode", "bc6h-reserved-float", blocksAfter({24, 20, 4, 4, 0, 0}, 16, 0x13));
    FuzzSeed(folder, "texture_block_decode", "dxt1-short-destination", blocksAfter({10, 4, 8, 8, 0, 0xFF}, 32, 0x00));
    FuzzSeed(folder, "texture_block_decode", "crunched-refused", {28, 4, 4, 4, 0, 0});
}
FUZZ_SEEDS(SeedTextureBlockDecode)
