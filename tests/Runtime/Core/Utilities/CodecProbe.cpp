// Developer probe over the engine's checksums and codecs, checked from outside
// against other tools:
//   codec-probe sums <file>                       CRC-32 and MD5 of a file
//   codec-probe lz4 <in> <out>                    LZ4 block round trip into <out>
//   codec-probe unlzma <in> <out> <size>          decodes an LZMA block (5 property bytes first)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/CompressionCodec.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/MD5.h"

namespace
{
bool ReadAll(const char* path, std::vector<unsigned char>& bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    unsigned char chunk[65536];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + count);
    std::fclose(file);
    return true;
}

bool WriteAll(const char* path, const unsigned char* bytes, size_t count)
{
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    bool ok = std::fwrite(bytes, 1, count, file) == count;
    return std::fclose(file) == 0 && ok;
}

int Sums(const std::vector<unsigned char>& bytes)
{
    std::printf("crc32 %08x\n", ComputeCRC32(bytes.data(), bytes.size()));
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, bytes.data(), bytes.size());
    uint8_t digest[16];
    MD5Final(&context, digest);
    std::printf("md5 ");
    for (uint8_t byte : digest)
        std::printf("%02x", byte);
    std::printf("\n");
    return 0;
}

int Lz4RoundTrip(const std::vector<unsigned char>& bytes, const char* outPath)
{
    Compressor* compressor = CreateCompressor(kCompressionLz4, kMemFile);
    Decompressor* decompressor = CreateDecompressor(kCompressionLz4, kMemFile);
    if (compressor == nullptr || decompressor == nullptr)
        return 2;
    std::vector<unsigned char> packed(compressor->GetMaxCompressedSize(bytes.size()) + 1);
    size_t packedSize = packed.size();
    if (!compressor->Compress(bytes.data(), bytes.size(), packed.data(), &packedSize))
        return 3;
    std::vector<unsigned char> unpacked(bytes.size() + 1);
    size_t srcSize = packedSize;
    size_t dstSize = bytes.size();
    if (!decompressor->Decompress(packed.data(), &srcSize, unpacked.data(), &dstSize))
        return 4;
    std::printf("lz4 %zu -> %zu -> %zu\n", bytes.size(), packedSize, dstSize);
    DestroyCodec(compressor, kMemFile);
    DestroyCodec(decompressor, kMemFile);
    return WriteAll(outPath, unpacked.data(), dstSize) ? 0 : 5;
}

int LzmaDecode(const std::vector<unsigned char>& bytes, const char* outPath, size_t size)
{
    Decompressor* decompressor = CreateDecompressor(kCompressionLzma, kMemFile);
    if (decompressor == nullptr)
        return 2;
    std::vector<unsigned char> unpacked(size + 1);
    size_t srcSize = bytes.size();
    size_t dstSize = size;
    bool ok = decompressor->Decompress(bytes.data(), &srcSize, unpacked.data(), &dstSize);
    DestroyCodec(decompressor, kMemFile);
    if (!ok)
        return 4;
    return WriteAll(outPath, unpacked.data(), dstSize) ? 0 : 5;
}
} // namespace

int main(int argc, char** argv)
{
    InitializeCore();
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: codec-probe sums <file> | lz4 <in> <out> | unlzma <in> <out> <size>\n");
        return 1;
    }
    std::vector<unsigned char> bytes;
    if (!ReadAll(argv[2], bytes))
    {
        std::fprintf(stderr, "codec-probe: cannot read %s\n", argv[2]);
        return 1;
    }
    if (std::strcmp(argv[1], "sums") == 0)
        return Sums(bytes);
    if (std::strcmp(argv[1], "lz4") == 0 && argc == 4)
        return Lz4RoundTrip(bytes, argv[3]);
    if (std::strcmp(argv[1], "unlzma") == 0 && argc == 5)
        return LzmaDecode(bytes, argv[3], std::strtoull(argv[4], nullptr, 10));
    std::fprintf(stderr, "codec-probe: unknown command %s\n", argv[1]);
    return 1;
}
