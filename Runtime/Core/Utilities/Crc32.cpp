#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/Internal/Crc32Paths.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "Runtime/Core/Math/CpuFeatures.h"
#define ORVEX_CRC32_CLMUL 1
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the sliced CRC-32 reads little-endian words");

namespace
{
// Slicing by 8: entry [k][b] is the CRC register after byte b followed by k
// zero bytes, so eight bytes are folded with eight independent look-ups.
struct Crc32Tables
{
    uint32_t entries[8][256];
    constexpr Crc32Tables() : entries()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                entries[k][i] = (entries[k - 1][i] >> 8) ^ entries[0][entries[k - 1][i] & 0xFF];
    }
};

constexpr Crc32Tables kTables;

uint32_t Crc32Sliced(uint32_t crc, const uint8_t* p, size_t count)
{
    const auto& t = kTables.entries;
    for (; count >= 8; p += 8, count -= 8)
    {
        uint64_t word;
        memcpy(&word, p, 8);
        word ^= crc;
        crc = t[7][word & 0xFF] ^ t[6][(word >> 8) & 0xFF] ^ t[5][(word >> 16) & 0xFF] ^ t[4][(word >> 24) & 0xFF] ^
              t[3][(word >> 32) & 0xFF] ^ t[2][(word >> 40) & 0xFF] ^ t[1][(word >> 48) & 0xFF] ^ t[0][word >> 56];
    }
    for (; count > 0; ++p, --count)
        crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if ORVEX_CRC32_CLMUL
#define ORVEX_CRC32_CLMUL_TARGET __attribute__((target("pclmul,sse2")))

ORVEX_CRC32_CLMUL_TARGET inline __m128i Load(const uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Moves a lane forward by the distance its constants stand for (the low half
// times k.low, the high half times k.high) and adds the lane found there.
ORVEX_CRC32_CLMUL_TARGET inline __m128i Fold(__m128i lane, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)),
                         next);
}

// Carry-less multiply folding: four 128-bit lanes are each multiplied by
// x^(512+-64) mod P and added to the next 64 bytes, then folded into one lane,
// reduced to 64 and 32 bits and finished with a Barrett reduction. The
// constants are powers of x modulo the reflected polynomial, bit-reflected.
// count is a multiple of 16 and at least 64; loads need no alignment.
ORVEX_CRC32_CLMUL_TARGET uint32_t Crc32Folded(uint32_t crc, const uint8_t* p, size_t count)
{
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
    p += 64;
    count -= 64;
    for (; count >= 64; p += 64, count -= 64)
    {
        x0 = Fold(x0, k1k2, Load(p));
        x1 = Fold(x1, k1k2, Load(p + 16));
        x2 = Fold(x2, k1k2, Load(p + 32));
        x3 = Fold(x3, k1k2, Load(p + 48));
    }
    x0 = Fold(x0, k3k4, x1);
    x0 = Fold(x0, k3k4, x2);
    x0 = Fold(x0, k3k4, x3);
    for (; count >= 16; p += 16, count -= 16)
        x0 = Fold(x0, k3k4, Load(p));

    // 128 to 64 bits, then 64 to 32 (each adds 32 zero bits to the message).
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(x0, k3k4, 0x10), _mm_srli_si128(x0, 8));
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, mask32), k5, 0x00), _mm_srli_si128(x0, 4));

    // Barrett reduction to the 32-bit remainder.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(t, x0), 4)));
}

// PCLMULQDQ is bit 1 of leaf 1's ECX.
bool HasCarrylessMultiply()
{
    static const bool has = (ReadCpuIdentification().leaf1Ecx >> 1) & 1u;
    return has;
}
#endif
} // namespace

uint32_t Crc32Update(uint32_t running, const void* data, size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
#if ORVEX_CRC32_CLMUL
    if (count >= 64 && HasCarrylessMultiply())
    {
        size_t folded = count & ~size_t(15);
        running = Crc32Folded(running, p, folded);
        p += folded;
        count -= folded;
    }
#endif
    return Crc32Sliced(running, p, count);
}

uint32_t Crc32UpdateByTables(uint32_t running, const void* data, size_t count)
{
    return Crc32Sliced(running, static_cast<const uint8_t*>(data), count);
}

uint32_t ComputeCRC32(const void* data, size_t count)
{
    return Crc32Finish(Crc32Update(Crc32Begin(), data, count));
}

uint32_t ComputeCRC32OfString(const char* text)
{
    return ComputeCRC32(text, strlen(text));
}

uint32_t ScriptingStringCRC32(const uint16_t* units, size_t count)
{
    if (units == nullptr)
        return 0;

    // The string is fed through in small chunks, so no heap copy is needed.
    uint8_t chunk[256];
    size_t used = 0;
    uint32_t crc = Crc32Begin();
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        if (used + 4 > sizeof(chunk))
        {
            crc = Crc32Update(crc, chunk, used);
            used = 0;
        }
        // Lone surrogates are encoded as their three-byte form.
        if (cp < 0x80)
            chunk[used++] = static_cast<uint8_t>(cp);
        else if (cp < 0x800)
        {
            chunk[used++] = static_cast<uint8_t>(0xC0 | (cp >> 6));
            chunk[used++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            chunk[used++] = static_cast<uint8_t>(0xE0 | (cp >> 12));
            chunk[used++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            chunk[used++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
        else
        {
            chunk[used++] = static_cast<uint8_t>(0xF0 | (cp >> 18));
            chunk[used++] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            chunk[used++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            chunk[used++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
    }
    return Crc32Finish(Crc32Update(crc, chunk, used));
}

// The macros of this file end with it.
#undef ORVEX_CRC32_CLMUL
#undef ORVEX_CRC32_CLMUL_TARGET
