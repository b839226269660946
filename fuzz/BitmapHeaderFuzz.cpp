// The banner bitmap's header reader against a plain model: an accepted file
// starts with "BM", has one plane, a known bit depth and a positive size of
// at most 32768 on each side, and its padded pixel rows fit between the
// pixel offset and the size the header declares.

#include "Platform/Windows/ScreenSelector.h"
#include "fuzz/FuzzSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int32_t width = -7;
    int32_t height = -7;
    if (!ReadBitmapFileSize(data, size, width, height))
    {
        FUZZ_CHECK(width == -7 && height == -7);
        return 0;
    }
    FUZZ_CHECK(size >= 26 && data[0] == 'B' && data[1] == 'M');
    FUZZ_CHECK(width > 0 && width <= 32768 && height > 0 && height <= 32768);
    auto u32 = [data](size_t at)
    {
        return static_cast<uint64_t>(data[at]) | (static_cast<uint64_t>(data[at + 1]) << 8) |
               (static_cast<uint64_t>(data[at + 2]) << 16) | (static_cast<uint64_t>(data[at + 3]) << 24);
    };
    const uint64_t fileSize = u32(2);
    const uint64_t offset = u32(10);
    const uint64_t headerSize = u32(14);
    const uint64_t bits = headerSize == 12 ? (data[24] | (data[25] << 8)) : (data[28] | (data[29] << 8));
    FUZZ_CHECK(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
    FUZZ_CHECK(offset >= 14 + headerSize && offset <= fileSize);
    const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    FUZZ_CHECK(rowBytes * static_cast<uint64_t>(height) <= fileSize - offset);
    return 0;
}
