#pragma once

// Compression codecs chosen by the format number stored in archive block
// headers and cache files: 0 none, 1 LZMA (decoding only), 2 and 3 LZ4. Codec
// objects carry no data besides their interface; they are created under the
// caller's label (alignment 16) and destroyed with DestroyCodec under it. One
// thread uses a codec at a time; several codecs may run at once.
//
// LZ4 comes from liblz4 (pkg-config), LZMA decoding from liblzma's raw LZMA1
// decoder fed the 5 property bytes; orvex_core links both.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

enum CompressionType
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3,
};

struct DecompressionStreamState;

class Decompressor
{
public:
    virtual ~Decompressor() {}
    virtual CompressionType GetType() const = 0;
    // Sizes: on input the source length and destination capacity, on output
    // the bytes consumed and produced.
    virtual bool Decompress(const void* src, size_t* srcSize, void* dst, size_t* dstSize) = 0;
    // `outputSize`: the most bytes the stream will produce (what bounds the
    // history an LZMA stream keeps).
    virtual bool StreamBegin(DecompressionStreamState*& state, uint64_t outputSize) = 0;
    virtual void StreamEnd(DecompressionStreamState*& state) = 0;
    virtual bool StreamDecompress(DecompressionStreamState* state, const void* src, size_t* srcSize, void* dst,
                                  size_t* dstSize, bool finish) = 0;
};

class Compressor
{
public:
    virtual ~Compressor() {}
    virtual CompressionType GetType() const = 0;
    virtual size_t GetMaxCompressedSize(size_t srcSize) const = 0;
    virtual bool Compress(const void* src, size_t srcSize, void* dst, size_t* dstSize) = 0;
    virtual bool StreamBegin() { return false; }
    virtual void StreamEnd() {}
    virtual bool StreamCompress(const void*, size_t*, void*, size_t*, bool) { return false; }
};

// The dictionary size 5 LZMA property bytes state (bytes 1-4, little-endian).
uint32_t LzmaStatedDictionarySize(const uint8_t* props);
// The history an LZMA stream of these 5 property bytes needs when it produces
// at most `outputSize` bytes: the dictionary size it states, but no more than
// the output (nothing reaches back further) and no less than the decoder's
// 4 KiB minimum. The decoder allocates this much; a stream needing more than
// kLzmaMaxHistorySize is refused (no encoder preset goes past 64 MiB).
uint64_t LzmaHistorySize(const uint8_t* props, uint64_t outputSize);
const uint64_t kLzmaMaxHistorySize = 256u * 1024u * 1024u;

Compressor* CreateCompressor(int format, MemoryLabel label);
Decompressor* CreateDecompressor(int format, MemoryLabel label);
void DestroyCodec(Compressor* codec, MemoryLabel label);
void DestroyCodec(Decompressor* codec, MemoryLabel label);
