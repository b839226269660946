/*
 * Puts LZ4 block coding and raw LZMA decoding behind the Compressor and Decompressor interfaces,
 * with the create functions choosing a codec by format number. LZ4 handles whole blocks only,
 * while LZMA can also decode piece by piece, keeping its decoder in a DecompressionStreamState
 * from StreamBegin to StreamEnd. Both LZMA paths read 5 property bytes ahead of the data, then
 * share InitLzmaDecoder and RunLzma. Size arguments passed by pointer hold the available bytes on
 * entry and, where a method updates them, the bytes used or produced on return.
 */
#include "Runtime/Core/Utilities/CompressionCodec.h"

#include <lz4.h>
#include <lzma.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
// LZ4 takes its sizes as int; refusing this value and above keeps the casts below from turning
// negative.
const size_t kLz4SizeLimit = 0x7FFFFFFF;
const size_t kLzmaPropsSize = 5;

class LZ4Compressor : public Compressor
{
public:
    CompressionType GetType() const override { return kCompressionLz4; }
    size_t GetMaxCompressedSize(size_t srcSize) const override
    {
        // LZ4_compressBound also returns 0 for a source above its own maximum, so 0 means too
        // large either way.
        return srcSize >= kLz4SizeLimit ? 0 : static_cast<size_t>(LZ4_compressBound(static_cast<int>(srcSize)));
    }
    bool Compress(const void* src, size_t srcSize, void* dst, size_t* dstSize) override
    {
        if (srcSize >= kLz4SizeLimit || *dstSize >= kLz4SizeLimit)
            return false;
        // LZ4 returns 0 when the result does not fit the destination, which becomes a false return
        // with size 0.
        int written = LZ4_compress_default(static_cast<const char*>(src), static_cast<char*>(dst),
                                           static_cast<int>(srcSize), static_cast<int>(*dstSize));
        *dstSize = written > 0 ? static_cast<size_t>(written) : 0;
        return written > 0;
    }
};

class LZ4Decompressor : public Decompressor
{
public:
    CompressionType GetType() const override { return kCompressionLz4; }
    bool Decompress(const void* src, size_t* srcSize, void* dst, size_t* dstSize) override
    {
        if (*srcSize >= kLz4SizeLimit || *dstSize >= kLz4SizeLimit)
            return false;
        // The source must be exactly one block, as left-over input is an error to LZ4; *srcSize is
        // not changed.
        int produced = LZ4_decompress_safe(static_cast<const char*>(src), static_cast<char*>(dst),
                                           static_cast<int>(*srcSize), static_cast<int>(*dstSize));
        // A negative library result is an error; it must not come back as a huge size.
        // Zero is a valid empty block (what compressing an empty source gives).
        *dstSize = produced > 0 ? static_cast<size_t>(produced) : 0;
        return produced >= 0;
    }
    bool StreamBegin(DecompressionStreamState*&, uint64_t) override { return false; }
    void StreamEnd(DecompressionStreamState*&) override {}
    bool StreamDecompress(DecompressionStreamState*, const void*, size_t*, void*, size_t*, bool) override
    {
        return false;
    }
};

void* LzmaAlloc(void*, size_t count, size_t size)
{
    return ORVEX_MALLOC_ALIGNED(kMemFile, count * size, 16);
}

void LzmaFree(void*, void* ptr)
{
    ORVEX_FREE(kMemFile, ptr);
}

const lzma_allocator kLzmaAllocator = {LzmaAlloc, LzmaFree, nullptr};

// Sets up a raw decoder for the 5 property bytes of a stream producing at
// most `outputSize` bytes; false when they are invalid or the history it needs
// is past kLzmaMaxHistorySize. The dictionary the stream states is only
// allocated as far as the output can reach back: decoding into a dictionary
// no smaller than the whole output is the same as into a larger one.
bool InitLzmaDecoder(lzma_stream& stream, const uint8_t* props, uint64_t outputSize)
{
    // Checked before the decoder is set up, so a header asking for too much history is refused
    // before any dictionary is allocated.
    const uint64_t history = LzmaHistorySize(props, outputSize);
    if (history > kLzmaMaxHistorySize)
        return false;
    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1;
    filters[0].options = nullptr;
    // This id marks the end of the filter chain.
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;
    if (lzma_properties_decode(&filters[0], &kLzmaAllocator, props, kLzmaPropsSize) != LZMA_OK)
        return false;
    // Must precede lzma_raw_decoder, which sizes the dictionary from this field.
    static_cast<lzma_options_lzma*>(filters[0].options)->dict_size = static_cast<uint32_t>(history);
    stream.allocator = &kLzmaAllocator;
    lzma_ret ret = lzma_raw_decoder(&stream, filters);
    // lzma_properties_decode allocated the options through kLzmaAllocator and leaves them to the
    // caller; they are no longer needed once the decoder is set up, whether or not that worked.
    LzmaFree(nullptr, filters[0].options);
    return ret == LZMA_OK;
}

// Decodes until the end mark, the input runs out or the output is full; no
// end mark is required. False on any decoder error.
bool RunLzma(lzma_stream& stream)
{
    while (stream.avail_in > 0 && stream.avail_out > 0)
    {
        // The sum falls with every byte read or written, so an equal sum afterwards means no
        // progress. Leaving the loop then matters because liblzma answers a second such call in a
        // row with LZMA_BUF_ERROR, which would count as a failure here.
        size_t before = stream.avail_in + stream.avail_out;
        lzma_ret ret = lzma_code(&stream, LZMA_RUN);
        if (ret == LZMA_STREAM_END)
            return true;
        if (ret != LZMA_OK)
            return false;
        if (stream.avail_in + stream.avail_out == before)
            break;
    }
    // Input that ends early also arrives here, so a caller can tell a short result only by the
    // produced size.
    return true;
}
} // namespace

// Lives across the pieces of one stream. outputSize is the total for the whole stream, not for one
// piece, because it limits how far back the dictionary has to reach.
struct DecompressionStreamState
{
    lzma_stream stream;
    bool propsRead;
    uint64_t outputSize;
};

namespace
{
class LZMADecompressor : public Decompressor
{
public:
    CompressionType GetType() const override { return kCompressionLzma; }

    bool Decompress(const void* src, size_t* srcSize, void* dst, size_t* dstSize) override
    {
        if (*srcSize < kLzmaPropsSize)
            return false;
        const uint8_t* bytes = static_cast<const uint8_t*>(src);
        lzma_stream stream = LZMA_STREAM_INIT;
        if (!InitLzmaDecoder(stream, bytes, *dstSize))
            return false;
        stream.next_in = bytes + kLzmaPropsSize;
        stream.avail_in = *srcSize - kLzmaPropsSize;
        stream.next_out = static_cast<uint8_t*>(dst);
        stream.avail_out = *dstSize;
        bool ok = RunLzma(stream);
        // Both sizes change only on success, and the property bytes count as consumed.
        if (ok)
        {
            *srcSize = stream.total_in + kLzmaPropsSize;
            *dstSize = stream.total_out;
        }
        lzma_end(&stream);
        return ok;
    }

    bool StreamBegin(DecompressionStreamState*& state, uint64_t outputSize) override
    {
        // A null state is allocated, while an existing one is restarted for a new stream and its
        // memory reused.
        if (state == nullptr)
        {
            state = static_cast<DecompressionStreamState*>(
                ORVEX_MALLOC_ALIGNED(kMemFile, sizeof(DecompressionStreamState), 16));
            if (state == nullptr)
                return false;
            // The allocation is raw memory; lzma_end and the decoder set-up need an initialized
            // stream.
            state->stream = LZMA_STREAM_INIT;
        }
        else
        {
            // Releases the previous decoder before the initializer overwrites the only pointer to
            // it.
            lzma_end(&state->stream);
            state->stream = LZMA_STREAM_INIT;
        }
        state->propsRead = false;
        state->outputSize = outputSize;
        return true;
    }

    void StreamEnd(DecompressionStreamState*& state) override
    {
        if (state == nullptr)
            return;
        lzma_end(&state->stream);
        ORVEX_FREE(kMemFile, state);
        // Makes a second StreamEnd do nothing and lets StreamBegin allocate afresh.
        state = nullptr;
    }

    bool StreamDecompress(DecompressionStreamState* state, const void* src, size_t* srcSize, void* dst, size_t* dstSize,
                          bool) override
    {
        if (state == nullptr)
            return false;
        const uint8_t* bytes = static_cast<const uint8_t*>(src);
        size_t available = *srcSize;
        size_t propsConsumed = 0;
        if (!state->propsRead)
        {
            // The first piece must hold all 5 property bytes, since they are not gathered across
            // calls.
            if (available < kLzmaPropsSize || !InitLzmaDecoder(state->stream, bytes, state->outputSize))
                return false;
            state->propsRead = true;
            propsConsumed = kLzmaPropsSize;
        }
        lzma_stream& stream = state->stream;
        // The totals run over the whole stream, so one call's share is a difference. If the first
        // call uses 105 bytes, total_in goes from 0 to 100 and *srcSize becomes 105. These sizes
        // are written even when decoding fails.
        uint64_t inBefore = stream.total_in, outBefore = stream.total_out;
        stream.next_in = bytes + propsConsumed;
        stream.avail_in = available - propsConsumed;
        stream.next_out = static_cast<uint8_t*>(dst);
        stream.avail_out = *dstSize;
        bool ok = RunLzma(stream);
        *srcSize = static_cast<size_t>(stream.total_in - inBefore) + propsConsumed;
        *dstSize = static_cast<size_t>(stream.total_out - outBefore);
        return ok;
    }
};

template<class T>
T* NewCodec(MemoryLabel label)
{
    return ORVEX_NEW(T, label);
}
} // namespace

uint32_t LzmaStatedDictionarySize(const uint8_t* props)
{
    // Bytes 1 to 4 hold the size, lowest byte first: 00 00 80 00 reads as 0x00800000, or 8 MiB.
    // The casts come before the shifts so that the top byte is not shifted into a sign bit.
    return uint32_t(props[1]) | uint32_t(props[2]) << 8 | uint32_t(props[3]) << 16 | uint32_t(props[4]) << 24;
}

uint64_t LzmaHistorySize(const uint8_t* props, uint64_t outputSize)
{
    // With 8 MiB stated, a 1 MiB output needs 1 MiB of history, and a 100-byte output is raised to
    // liblzma's minimum of 4096.
    return std::max<uint64_t>(std::min<uint64_t>(LzmaStatedDictionarySize(props), outputSize), LZMA_DICT_SIZE_MIN);
}

Compressor* CreateCompressor(int format, MemoryLabel label)
{
    // Null without an error means that no codec is needed; an unsupported format also gives null
    // but is logged.
    if (format == kCompressionNone)
        return nullptr;
    if (format == kCompressionLz4)
        return NewCodec<LZ4Compressor>(label);
    ORVEX_ERROR("Compressing this format (%d) is not supported on this platform.", format);
    return nullptr;
}

Decompressor* CreateDecompressor(int format, MemoryLabel label)
{
    switch (format)
    {
    case kCompressionNone:
        return nullptr;
    case kCompressionLzma:
        return NewCodec<LZMADecompressor>(label);
    case kCompressionLz4:
    // The HC variant differs only in how it compresses; its blocks have the same format, so one
    // decoder serves both.
    case kCompressionLz4HC:
        return NewCodec<LZ4Decompressor>(label);
    default:
        ORVEX_ERROR("Decompressing this format (%d) is not supported on this platform.", format);
        return nullptr;
    }
}

void DestroyCodec(Compressor* codec, MemoryLabel label)
{
    ORVEX_DELETE(codec, label);
}

void DestroyCodec(Decompressor* codec, MemoryLabel label)
{
    ORVEX_DELETE(codec, label);
}
