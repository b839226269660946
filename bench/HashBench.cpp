/*
 * Measures CRC32 and MD5 at 64 bytes, 4 KiB and 1 MiB, each next to zlib or OpenSSL. All rows go
 * through one template that hashes a prefix of a shared pseudo-random buffer, and each lambda
 * hands its result to DoNotOptimize so the work is not dropped.
 */
#include <benchmark/benchmark.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/MD5.h"

// Each of our hashes beside the library it must keep up with, over the same
// bytes and sizes, so one run shows the ratio.

namespace
{
const std::vector<uint8_t>& Input()
{
    static const std::vector<uint8_t> bytes = [] {
        // Exactly the largest size registered below; a larger Arg needs a larger buffer, since
        // nothing checks the count against it.
        std::vector<uint8_t> out(1 << 20);
        uint32_t seed = 12345;
        for (uint8_t& b : out)
        {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
        return out;
    }();
    return bytes;
}

// Runs hash(data, count) over the first state.range(0) bytes of the input.
template <typename Hash>
void HashInput(benchmark::State& state, Hash hash)
{
    const size_t count = static_cast<size_t>(state.range(0));
    // Fetched before the loop, so filling the buffer on first use is not timed.
    const uint8_t* data = Input().data();
    for (auto _ : state)
        hash(data, count);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count));
}

void BM_Crc32(benchmark::State& state)
{
    HashInput(state, [](const uint8_t* data, size_t count) { benchmark::DoNotOptimize(ComputeCRC32(data, count)); });
}
BENCHMARK(BM_Crc32)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_Crc32Zlib(benchmark::State& state)
{
    HashInput(state, [](const uint8_t* data, size_t count) {
        // zlib takes a 32-bit length; the cast loses nothing at sizes up to 1 << 20.
        benchmark::DoNotOptimize(crc32(0L, data, static_cast<uInt>(count)));
    });
}
BENCHMARK(BM_Crc32Zlib)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_MD5(benchmark::State& state)
{
    HashInput(state, [](const uint8_t* data, size_t count) {
        // A fresh context per hash puts setup and padding in the timing, as in OpenSSL's one-shot
        // call. This shows most at 64 bytes, where MD5 padding adds a second 64-byte block.
        MD5Context ctx;
        uint8_t digest[16];
        MD5Init(&ctx);
        MD5Update(&ctx, data, count);
        MD5Final(&ctx, digest);
        benchmark::DoNotOptimize(digest);
    });
}
BENCHMARK(BM_MD5)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_MD5OpenSSL(benchmark::State& state)
{
    HashInput(state, [](const uint8_t* data, size_t count) {
        uint8_t digest[16];
        MD5(data, count, digest);
        benchmark::DoNotOptimize(digest);
    });
}
BENCHMARK(BM_MD5OpenSSL)->Arg(64)->Arg(4096)->Arg(1 << 20);
} // namespace
