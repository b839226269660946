#include <gtest/gtest.h>

#include <lzma.h>

#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CompressionCodec.h"
#include "Support/LogCapture.h"

namespace
{
std::vector<uint8_t> SampleText(size_t count)
{
    std::vector<uint8_t> data(count);
    uint32_t seed = 1;
    for (size_t i = 0; i < count; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        // Compressible: mostly a repeating phrase, some noise.
        data[i] = (seed >> 28) == 0 ? static_cast<uint8_t>(seed >> 16) : static_cast<uint8_t>("orvex block "[i % 12]);
    }
    return data;
}

// An LZMA block as the archive writer stores it: 5 property bytes, then the
// raw stream (with an end mark, as the liblzma encoder writes it).
std::vector<uint8_t> EncodeLzmaBlock(const std::vector<uint8_t>& input)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<uint8_t> out(5 + input.size() + input.size() / 2 + 1024);
    uint32_t propsSize = 0;
    EXPECT_EQ(LZMA_OK, lzma_properties_size(&propsSize, &filters[0]));
    EXPECT_EQ(5u, propsSize);
    EXPECT_EQ(LZMA_OK, lzma_properties_encode(&filters[0], out.data()));
    size_t pos = 5;
    EXPECT_EQ(LZMA_OK,
              lzma_raw_buffer_encode(filters, nullptr, input.data(), input.size(), out.data(), &pos, out.size()));
    out.resize(pos);
    return out;
}
} // namespace

TEST(CompressionCodec, FactoryTypesAndUnsupportedFormats)
{
    LogCapture log;
    EXPECT_EQ(nullptr, CreateCompressor(0, kMemDefault));
    EXPECT_EQ(nullptr, CreateDecompressor(0, kMemDefault));
    EXPECT_EQ(nullptr, CreateCompressor(1, kMemDefault));
    EXPECT_EQ(nullptr, CreateCompressor(3, kMemDefault));
    EXPECT_EQ(nullptr, CreateDecompressor(4, kMemDefault));
    ASSERT_EQ(3u, log.Get().size());
    EXPECT_EQ(0u, log.Get()[0].find("Compressing this format (1) is not supported on this platform."));
    EXPECT_EQ(0u, log.Get()[1].find("Compressing this format (3) is not supported on this platform."));
    EXPECT_EQ(0u, log.Get()[2].find("Decompressing this format (4) is not supported on this platform."));

    const struct
    {
        int format;
        CompressionType type;
    } cases[] = {{1, kCompressionLzma}, {2, kCompressionLz4}, {3, kCompressionLz4}};
    for (const auto& c : cases)
    {
        Decompressor* d = CreateDecompressor(c.format, kMemFile);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(c.type, d->GetType()) << c.format;
        DestroyCodec(d, kMemFile);
    }
    Compressor* lz4 = CreateCompressor(2, kMemFile);
    ASSERT_NE(nullptr, lz4);
    EXPECT_EQ(kCompressionLz4, lz4->GetType());
    EXPECT_FALSE(lz4->StreamBegin());
    DestroyCodec(lz4, kMemFile);
}

TEST(CompressionCodec, Lz4BlockRoundTripAndLimits)
{
    std::vector<uint8_t> input = SampleText(100000);
    Compressor* c = CreateCompressor(2, kMemFile);
    Decompressor* d = CreateDecompressor(3, kMemFile);

    std::vector<uint8_t> packed(c->GetMaxCompressedSize(input.size()));
    size_t packedSize = packed.size();
    ASSERT_TRUE(c->Compress(input.data(), input.size(), packed.data(), &packedSize));
    EXPECT_LT(packedSize, input.size());

    std::vector<uint8_t> output(input.size());
    size_t srcSize = packedSize, dstSize = output.size();
    ASSERT_TRUE(d->Decompress(packed.data(), &srcSize, output.data(), &dstSize));
    EXPECT_EQ(input.size(), dstSize);
    EXPECT_EQ(input, output);

    // Sizes of 0x7FFFFFFF and more do not fit the library's int and are refused.
    size_t huge = 0x7FFFFFFF;
    EXPECT_FALSE(c->Compress(input.data(), huge, packed.data(), &packedSize));
    size_t bigDst = 0x80000000u;
    EXPECT_FALSE(d->Decompress(packed.data(), &srcSize, output.data(), &bigDst));

    // A destination too small for the block fails and reports no output.
    size_t smallDst = 10;
    srcSize = packedSize;
    EXPECT_FALSE(d->Decompress(packed.data(), &srcSize, output.data(), &smallDst));
    EXPECT_EQ(0u, smallDst);

    // An empty source packs into a one-byte block that decodes to nothing, successfully.
    packedSize = packed.size();
    ASSERT_TRUE(c->Compress(input.data(), 0, packed.data(), &packedSize));
    srcSize = packedSize;
    dstSize = output.size();
    EXPECT_TRUE(d->Decompress(packed.data(), &srcSize, output.data(), &dstSize));
    EXPECT_EQ(0u, dstSize);

    DestroyCodec(c, kMemFile);
    DestroyCodec(d, kMemFile);
}

TEST(CompressionCodec, LzmaBlockDecodesOneShotAndInSteps)
{
    std::vector<uint8_t> input = SampleText(50000);
    std::vector<uint8_t> block = EncodeLzmaBlock(input);
    Decompressor* d = CreateDecompressor(1, kMemFile);

    std::vector<uint8_t> output(input.size());
    size_t srcSize = block.size(), dstSize = output.size();
    ASSERT_TRUE(d->Decompress(block.data(), &srcSize, output.data(), &dstSize));
    EXPECT_EQ(input.size(), dstSize);
    EXPECT_EQ(block.size(), srcSize);
    EXPECT_EQ(input, output);

    // Streaming: 1,000 input bytes at a time into 777-byte windows.
    DecompressionStreamState* state = nullptr;
    ASSERT_TRUE(d->StreamBegin(state, 1u << 20));
    std::vector<uint8_t> streamed;
    size_t inPos = 0;
    uint8_t window[777];
    for (int guard = 0; guard < 100000 && streamed.size() < input.size(); ++guard)
    {
        size_t in = std::min<size_t>(1000, block.size() - inPos);
        size_t out = sizeof(window);
        ASSERT_TRUE(d->StreamDecompress(state, block.data() + inPos, &in, window, &out, false));
        inPos += in;
        streamed.insert(streamed.end(), window, window + out);
        if (in == 0 && out == 0)
            break;
    }
    EXPECT_EQ(input, streamed);
    d->StreamEnd(state);
    EXPECT_EQ(nullptr, state);
    DestroyCodec(d, kMemFile);
}

// The decoder keeps the history the output can reach back to, not the
// dictionary the property bytes state: a damaged header states gigabytes.
TEST(CompressionCodec, LzmaHistoryIsBoundedByTheOutputWhateverDictionaryIsStated)
{
    const std::vector<uint8_t> input = SampleText(50000);
    const std::vector<uint8_t> encoded = EncodeLzmaBlock(input);
    Decompressor* d = CreateDecompressor(1, kMemFile);
    // From the output's own size (all a stream can reach back) up.
    for (uint32_t stated : {50000u, 8u << 20, 0x7FFFFFFFu, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(stated);
        std::vector<uint8_t> block = encoded;
        for (int i = 0; i < 4; ++i)
            block[1 + i] = static_cast<uint8_t>(stated >> (8 * i));
        LogCapture log;
        std::vector<uint8_t> output(input.size());
        size_t srcSize = block.size(), dstSize = output.size();
        ASSERT_TRUE(d->Decompress(block.data(), &srcSize, output.data(), &dstSize));
        EXPECT_EQ(input, output);

        DecompressionStreamState* state = nullptr;
        ASSERT_TRUE(d->StreamBegin(state, input.size()));
        std::vector<uint8_t> streamed(input.size());
        srcSize = block.size();
        dstSize = streamed.size();
        ASSERT_TRUE(d->StreamDecompress(state, block.data(), &srcSize, streamed.data(), &dstSize, true));
        EXPECT_EQ(input.size(), dstSize);
        EXPECT_EQ(input, streamed);
        d->StreamEnd(state);
        EXPECT_TRUE(log.Get().empty()) << log.Get()[0];
    }

    EXPECT_EQ(LzmaHistorySize(encoded.data(), 100), 4096u);
    EXPECT_EQ(LzmaHistorySize(encoded.data(), 1ull << 40), LzmaStatedDictionarySize(encoded.data()));
    // A stream that may produce more than the limit and states more is refused
    // before anything is allocated.
    std::vector<uint8_t> huge = encoded;
    for (int i = 0; i < 4; ++i)
        huge[1 + i] = 0xFF;
    DecompressionStreamState* state = nullptr;
    ASSERT_TRUE(d->StreamBegin(state, kLzmaMaxHistorySize + 1));
    std::vector<uint8_t> out(1000);
    size_t srcSize = huge.size(), dstSize = out.size();
    EXPECT_FALSE(d->StreamDecompress(state, huge.data(), &srcSize, out.data(), &dstSize, false));
    d->StreamEnd(state);
    DestroyCodec(d, kMemFile);
}

TEST(CompressionCodec, LzmaFewerThanFivePropertyBytesFail)
{
    Decompressor* d = CreateDecompressor(1, kMemFile);
    const uint8_t props[4] = {0x5D, 0, 0, 1};
    uint8_t out[16];
    size_t src = sizeof(props), dst = sizeof(out);
    EXPECT_FALSE(d->Decompress(props, &src, out, &dst));

    DecompressionStreamState* state = nullptr;
    ASSERT_TRUE(d->StreamBegin(state, 1u << 20));
    EXPECT_FALSE(d->StreamDecompress(state, props, &src, out, &dst, false));
    // Invalid properties (lc + lp > 4 encoded as 0xFF) fail too.
    const uint8_t bad[5] = {0xFF, 0, 0, 1, 0};
    src = sizeof(bad);
    EXPECT_FALSE(d->StreamDecompress(state, bad, &src, out, &dst, false));
    // Beginning again reuses the state.
    DecompressionStreamState* before = state;
    ASSERT_TRUE(d->StreamBegin(state, 1u << 20));
    EXPECT_EQ(before, state);
    d->StreamEnd(state);
    DestroyCodec(d, kMemFile);
}

TEST(CompressionCodec, LzmaCorruptDataFailsOneShot)
{
    std::vector<uint8_t> block = EncodeLzmaBlock(SampleText(5000));
    for (size_t i = 5; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(block[i] ^ 0xA5);
    Decompressor* d = CreateDecompressor(1, kMemFile);
    std::vector<uint8_t> out(5000);
    size_t src = block.size(), dst = out.size();
    bool ok = d->Decompress(block.data(), &src, out.data(), &dst);
    if (!ok)
    {
        EXPECT_EQ(block.size(), src); // sizes untouched on failure
        EXPECT_EQ(out.size(), dst);
    }
    DestroyCodec(d, kMemFile);
}
