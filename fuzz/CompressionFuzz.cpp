// LZ4 and LZMA decoding with fuzzed sizes. The first byte picks the codec
// (bit 0: LZMA) and whether the rest is taken as plain data to encode first
// (bit 1) or as compressed data; the next two bytes give the destination
// capacity and the stream chunk size. Decoding never writes past the
// capacity (every buffer has exactly its size), and decode(encode(x)) == x.

#include <lzma.h>

#include <vector>

#include "Runtime/Core/Utilities/CompressionCodec.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// The player does not encode LZMA; the raw LZMA1 encoder of liblzma makes the
// stored form: its 5 property bytes, then the data.
std::vector<uint8_t> EncodeLzma(const std::vector<uint8_t>& plain)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 0);
    // A small dictionary keeps each run cheap; the inputs are small.
    options.dict_size = LZMA_DICT_SIZE_MIN;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<uint8_t> out(5 + plain.size() + plain.size() / 2 + 1024);
    uint32_t propsSize = 0;
    FUZZ_CHECK(lzma_properties_size(&propsSize, &filters[0]) == LZMA_OK && propsSize == 5);
    FUZZ_CHECK(lzma_properties_encode(&filters[0], out.data()) == LZMA_OK);
    size_t position = 5;
    FUZZ_CHECK(lzma_raw_buffer_encode(filters, nullptr, plain.data(), plain.size(), out.data(), &position,
                                      out.size()) == LZMA_OK);
    out.resize(position);
    return out;
}

std::vector<uint8_t> EncodeLz4(const std::vector<uint8_t>& plain)
{
    Compressor* codec = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    FUZZ_CHECK(codec != nullptr);
    std::vector<uint8_t> out(codec->GetMaxCompressedSize(plain.size()));
    size_t size = out.size();
    FUZZ_CHECK(codec->Compress(plain.data(), plain.size(), out.data(), &size));
    FUZZ_CHECK(size <= out.size());
    out.resize(size);
    DestroyCodec(codec, kMemTempAlloc);
    return out;
}

// One-call decoding into exactly `capacity` bytes; false when refused.
bool Decode(Decompressor& codec, const std::vector<uint8_t>& packed, size_t capacity, std::vector<uint8_t>& out)
{
    out.assign(capacity, 0);
    size_t srcSize = packed.size(), dstSize = capacity;
    if (!codec.Decompress(packed.data(), &srcSize, out.data(), &dstSize))
        return false;
    FUZZ_CHECK(srcSize <= packed.size());
    FUZZ_CHECK(dstSize <= capacity);
    out.resize(dstSize);
    return true;
}

// Streamed decoding in chunks of `chunk` source bytes into a destination of
// `chunk` bytes at a time (LZMA only; the decoder refuses a first chunk
// shorter than the property bytes).
bool DecodeStreamed(Decompressor& codec, const std::vector<uint8_t>& packed, size_t chunk, size_t limit,
                    std::vector<uint8_t>& out)
{
    out.clear();
    DecompressionStreamState* state = nullptr;
    FUZZ_CHECK(codec.StreamBegin(state, limit));
    size_t at = 0;
    bool ok = true;
    for (int rounds = 0; ok && out.size() < limit && rounds < 100000; ++rounds)
    {
        // The first call must carry the 5 property bytes whole.
        const size_t take = std::min(at == 0 ? std::max<size_t>(chunk, 5) : chunk, packed.size() - at);
        const std::vector<uint8_t> source(packed.begin() + long(at), packed.begin() + long(at + take));
        std::vector<uint8_t> target(std::min(chunk, limit - out.size()));
        size_t srcSize = source.size(), dstSize = target.size();
        ok = codec.StreamDecompress(state, source.data(), &srcSize, target.data(), &dstSize, at + take == packed.size());
        if (!ok)
            break;
        FUZZ_CHECK(srcSize <= source.size() && dstSize <= target.size());
        out.insert(out.end(), target.begin(), target.begin() + long(dstSize));
        at += srcSize;
        if (srcSize == 0 && dstSize == 0)
            break;
    }
    codec.StreamEnd(state);
    FUZZ_CHECK(state == nullptr);
    return ok;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const bool lzma = (mode & 1) != 0;
    const bool encodeFirst = (mode & 2) != 0;
    const size_t capacity = input.Take<uint16_t>() % 8192;
    const size_t chunk = 1 + input.Take<uint8_t>();
    std::vector<uint8_t> rest = input.TakeRest();
    if (lzma && !encodeFirst && rest.size() >= 5)
    {
        // The property bytes name the dictionary size, which the decoder
        // allocates whole; up to 1 MiB keeps runs fast and loses no path.
        uint32_t dictionary;
        std::memcpy(&dictionary, rest.data() + 1, 4);
        dictionary = std::min<uint32_t>(dictionary, 1u << 20);
        std::memcpy(rest.data() + 1, &dictionary, 4);
    }

    Decompressor* codec = CreateDecompressor(lzma ? kCompressionLzma : kCompressionLz4, kMemTempAlloc);
    FUZZ_CHECK(codec != nullptr);
    std::vector<uint8_t> out;
    if (encodeFirst)
    {
        const std::vector<uint8_t> packed = lzma ? EncodeLzma(rest) : EncodeLz4(rest);
        FUZZ_CHECK(Decode(*codec, packed, rest.size(), out));
        FUZZ_CHECK(out == rest);
        // A smaller capacity: refused, or a prefix of the data.
        if (capacity < rest.size() && Decode(*codec, packed, capacity, out))
            FUZZ_CHECK(std::equal(out.begin(), out.end(), rest.begin()));
        if (lzma)
        {
            FUZZ_CHECK(DecodeStreamed(*codec, packed, chunk, rest.size(), out));
            FUZZ_CHECK(out == rest);
        }
    }
    else
    {
        Decode(*codec, rest, capacity, out);
        if (lzma)
            DecodeStreamed(*codec, rest, chunk, capacity, out);
    }
    DestroyCodec(codec, kMemTempAlloc);
    return 0;
}

// The seeds (SeedSupport.h).
void SeedCompression(const std::filesystem::path& folder)
{
    // compression: mode (bit 0 LZMA, bit 1 encode first), capacity, chunk, data.
    const std::vector<uint8_t> plain = FuzzBytes("serialized data serialized data serialized data 0123456789");
    std::vector<uint8_t> head = {0, 0x00, 0x01, 16};
    for (uint8_t mode : {2, 3})
    {
        head[0] = mode;
        std::vector<uint8_t> seed = head;
        seed.insert(seed.end(), plain.begin(), plain.end());
        FuzzSeed(folder, "compression", mode == 2 ? "lz4-plain" : "lzma-plain", seed);
    }
    Compressor* lz4 = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    std::vector<uint8_t> packed(lz4->GetMaxCompressedSize(plain.size()));
    size_t packedSize = packed.size();
    lz4->Compress(plain.data(), plain.size(), packed.data(), &packedSize);
    packed.resize(packedSize);
    DestroyCodec(lz4, kMemTempAlloc);
    head[0] = 0;
    packed.insert(packed.begin(), head.begin(), head.end());
    FuzzSeed(folder, "compression", "lz4-packed", packed);
}
FUZZ_SEEDS(SeedCompression)
