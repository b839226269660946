/*
 * Hashes a byte range to 128 bits, going one of two ways by length. Below 192 bytes, four state
 * words take 32 bytes a round and the tail is folded in byte by byte. From 192 bytes on, twelve
 * state words take 96-byte blocks, and a padded last block closes the hash. Both ways start from
 * the caller's two seed words and overwrite them with the result, so a caller must set them before
 * each call. Changing a constant, a rotation or the order of steps changes the hashes.
 */
#include "Runtime/Core/Utilities/SpookyHash.h"

#include <cstring>

#include "Runtime/Core/Utilities/Internal/UnalignedLoad.h"

// Words are read with memcpy: inputs need not be aligned, and the engine runs
// on little-endian machines only.
namespace
{
// Starting value of the state words that take no seed.
const uint64_t kConst = 0xdeadbeefdeadbeefULL;
const size_t kNumVars = 12;
const size_t kBlockSize = kNumVars * 8; // 96
const size_t kBufSize = 2 * kBlockSize; // 192

// k must lie in 1 to 63: with 0 the right shift would be by 64, which is undefined. The callers
// here pass constants from 5 to 63.
inline uint64_t Rot64(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

// Each step rotates one word, adds its neighbour and xors the sum into a third. Each can be
// undone, so no state is lost, and each reads what the step before wrote, so they cannot be
// reordered.
inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = Rot64(h2, 50);
    h2 += h3;
    h0 ^= h2;
    h3 = Rot64(h3, 52);
    h3 += h0;
    h1 ^= h3;
    h0 = Rot64(h0, 30);
    h0 += h1;
    h2 ^= h0;
    h1 = Rot64(h1, 41);
    h1 += h2;
    h3 ^= h1;
    h2 = Rot64(h2, 54);
    h2 += h3;
    h0 ^= h2;
    h3 = Rot64(h3, 48);
    h3 += h0;
    h1 ^= h3;
    h0 = Rot64(h0, 38);
    h0 += h1;
    h2 ^= h0;
    h1 = Rot64(h1, 37);
    h1 += h2;
    h3 ^= h1;
    h2 = Rot64(h2, 62);
    h2 += h3;
    h0 ^= h2;
    h3 = Rot64(h3, 34);
    h3 += h0;
    h1 ^= h3;
    h0 = Rot64(h0, 5);
    h0 += h1;
    h2 ^= h0;
    h1 = Rot64(h1, 36);
    h1 += h2;
    h3 ^= h1;
}

// Closes the short form: it takes no input, but spreads the tail bytes last added to h2 and h3
// into h0 and h1, the words that are returned.
inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2;
    h2 = Rot64(h2, 15);
    h3 += h2;
    h0 ^= h3;
    h3 = Rot64(h3, 52);
    h0 += h3;
    h1 ^= h0;
    h0 = Rot64(h0, 26);
    h1 += h0;
    h2 ^= h1;
    h1 = Rot64(h1, 51);
    h2 += h1;
    h3 ^= h2;
    h2 = Rot64(h2, 28);
    h3 += h2;
    h0 ^= h3;
    h3 = Rot64(h3, 9);
    h0 += h3;
    h1 ^= h0;
    h0 = Rot64(h0, 47);
    h1 += h0;
    h2 ^= h1;
    h1 = Rot64(h1, 54);
    h2 += h1;
    h3 ^= h2;
    h2 = Rot64(h2, 32);
    h3 += h2;
    h0 ^= h3;
    h3 = Rot64(h3, 25);
    h0 += h3;
    h1 ^= h0;
    h0 = Rot64(h0, 63);
    h1 += h0;
}

// Twelve like rounds, one per input word. Round i adds d[i] to s[i], xors and adds into neighbours
// counted modulo 12, and rotates s[i]; round 11 therefore wraps round to s[0] and s[1].
inline void Mix(const uint64_t* d, uint64_t* s)
{
    s[0] += d[0];
    s[2] ^= s[10];
    s[11] ^= s[0];
    s[0] = Rot64(s[0], 11);
    s[11] += s[1];
    s[1] += d[1];
    s[3] ^= s[11];
    s[0] ^= s[1];
    s[1] = Rot64(s[1], 32);
    s[0] += s[2];
    s[2] += d[2];
    s[4] ^= s[0];
    s[1] ^= s[2];
    s[2] = Rot64(s[2], 43);
    s[1] += s[3];
    s[3] += d[3];
    s[5] ^= s[1];
    s[2] ^= s[3];
    s[3] = Rot64(s[3], 31);
    s[2] += s[4];
    s[4] += d[4];
    s[6] ^= s[2];
    s[3] ^= s[4];
    s[4] = Rot64(s[4], 17);
    s[3] += s[5];
    s[5] += d[5];
    s[7] ^= s[3];
    s[4] ^= s[5];
    s[5] = Rot64(s[5], 28);
    s[4] += s[6];
    s[6] += d[6];
    s[8] ^= s[4];
    s[5] ^= s[6];
    s[6] = Rot64(s[6], 39);
    s[5] += s[7];
    s[7] += d[7];
    s[9] ^= s[5];
    s[6] ^= s[7];
    s[7] = Rot64(s[7], 57);
    s[6] += s[8];
    s[8] += d[8];
    s[10] ^= s[6];
    s[7] ^= s[8];
    s[8] = Rot64(s[8], 55);
    s[7] += s[9];
    s[9] += d[9];
    s[11] ^= s[7];
    s[8] ^= s[9];
    s[9] = Rot64(s[9], 54);
    s[8] += s[10];
    s[10] += d[10];
    s[0] ^= s[8];
    s[9] ^= s[10];
    s[10] = Rot64(s[10], 22);
    s[9] += s[11];
    s[11] += d[11];
    s[1] ^= s[9];
    s[10] ^= s[11];
    s[11] = Rot64(s[11], 46);
    s[10] += s[0];
}

// One pass over the twelve words without input. A single pass does not mix enough, so End runs it
// three times.
inline void EndPartial(uint64_t* h)
{
    h[11] += h[1];
    h[2] ^= h[11];
    h[1] = Rot64(h[1], 44);
    h[0] += h[2];
    h[3] ^= h[0];
    h[2] = Rot64(h[2], 15);
    h[1] += h[3];
    h[4] ^= h[1];
    h[3] = Rot64(h[3], 34);
    h[2] += h[4];
    h[5] ^= h[2];
    h[4] = Rot64(h[4], 21);
    h[3] += h[5];
    h[6] ^= h[3];
    h[5] = Rot64(h[5], 38);
    h[4] += h[6];
    h[7] ^= h[4];
    h[6] = Rot64(h[6], 33);
    h[5] += h[7];
    h[8] ^= h[5];
    h[7] = Rot64(h[7], 10);
    h[6] += h[8];
    h[9] ^= h[6];
    h[8] = Rot64(h[8], 13);
    h[7] += h[9];
    h[10] ^= h[7];
    h[9] = Rot64(h[9], 38);
    h[8] += h[10];
    h[11] ^= h[8];
    h[10] = Rot64(h[10], 53);
    h[9] += h[11];
    h[0] ^= h[9];
    h[11] = Rot64(h[11], 42);
    h[10] += h[0];
    h[1] ^= h[10];
    h[0] = Rot64(h[0], 54);
}

// Takes the padded last block, which is added straight to the state and does not go through Mix.
inline void End(const uint64_t* d, uint64_t* h)
{
    for (size_t i = 0; i < kNumVars; ++i)
        h[i] += d[i];
    EndPartial(h);
    EndPartial(h);
    EndPartial(h);
}
} // namespace

void SpookyHash128Short(const void* data, size_t count, uint64_t* hash1, uint64_t* hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t remainder = count % 32;
    uint64_t a = *hash1, b = *hash2, c = kConst, d = kConst;

    // Under 16 bytes there is no half round to take, so the whole input is left to the switch.
    if (count > 15)
    {
        // Whole 32-byte rounds only: 100 bytes give three rounds and a remainder of 4.
        const uint8_t* end = p + (count / 32) * 32;
        for (; p < end; p += 32)
        {
            c += LoadUnaligned64(p);
            d += LoadUnaligned64(p + 8);
            ShortMix(a, b, c, d);
            a += LoadUnaligned64(p + 16);
            b += LoadUnaligned64(p + 24);
        }
        // A remainder of 16 to 31 gives one more half round, which leaves 0 to 15 for the switch.
        if (remainder >= 16)
        {
            c += LoadUnaligned64(p);
            d += LoadUnaligned64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // The length goes into the top byte of d, above the at most seven tail bytes that d receives,
    // so inputs that differ only in trailing zero bytes still get different state. The shift keeps
    // the low 8 bits of count.
    d += static_cast<uint64_t>(count) << 56;
    // Tail bytes 0 to 7 go into c and 8 to 14 into d, lowest byte first. A remainder of 10 enters
    // at case 10, adds p[9] and p[8] to d, then loads the first eight bytes into c and stops.
    switch (remainder)
    {
    case 15:
        d += static_cast<uint64_t>(p[14]) << 48;
        [[fallthrough]];
    case 14:
        d += static_cast<uint64_t>(p[13]) << 40;
        [[fallthrough]];
    case 13:
        d += static_cast<uint64_t>(p[12]) << 32;
        [[fallthrough]];
    case 12:
        // This load covers bytes 8 to 11 at once, hence the break before cases 11 to 9.
        d += LoadUnaligned32(p + 8);
        c += LoadUnaligned64(p);
        break;
    case 11:
        d += static_cast<uint64_t>(p[10]) << 16;
        [[fallthrough]];
    case 10:
        d += static_cast<uint64_t>(p[9]) << 8;
        [[fallthrough]];
    case 9:
        d += static_cast<uint64_t>(p[8]);
        [[fallthrough]];
    case 8:
        c += LoadUnaligned64(p);
        break;
    case 7:
        c += static_cast<uint64_t>(p[6]) << 48;
        [[fallthrough]];
    case 6:
        c += static_cast<uint64_t>(p[5]) << 40;
        [[fallthrough]];
    case 5:
        c += static_cast<uint64_t>(p[4]) << 32;
        [[fallthrough]];
    case 4:
        c += LoadUnaligned32(p);
        break;
    case 3:
        c += static_cast<uint64_t>(p[2]) << 16;
        [[fallthrough]];
    case 2:
        c += static_cast<uint64_t>(p[1]) << 8;
        [[fallthrough]];
    case 1:
        c += static_cast<uint64_t>(p[0]);
        break;
    // Reached for empty input too; data is not read then.
    case 0:
        c += kConst;
        d += kConst;
        break;
    }
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}

void SpookyHash128(const void* data, size_t count, uint64_t* hash1, uint64_t* hash2)
{
    if (count < kBufSize)
    {
        SpookyHash128Short(data, count, hash1, hash2);
        return;
    }

    uint64_t h[kNumVars];
    uint64_t block[kNumVars];
    // The two seeds and the constant repeat every three words.
    h[0] = h[3] = h[6] = h[9] = *hash1;
    h[1] = h[4] = h[7] = h[10] = *hash2;
    h[2] = h[5] = h[8] = h[11] = kConst;

    const uint8_t* p = static_cast<const uint8_t*>(data);
    // 200 bytes give two blocks, ending at 192, and a remainder of 8.
    const uint8_t* end = p + (count / kBlockSize) * kBlockSize;
    for (; p < end; p += kBlockSize)
    {
        memcpy(block, p, kBlockSize);
        Mix(block, h);
    }

    size_t remainder = count - (end - static_cast<const uint8_t*>(data));
    // The block still holds the last mixed input, so it is cleared before the tail is copied in;
    // otherwise old bytes would enter the hash.
    memset(block, 0, kBlockSize);
    memcpy(block, end, remainder);
    // The remainder is at most 95, so byte 95 never holds input and is free for the count. It must
    // be written after the clearing.
    reinterpret_cast<uint8_t*>(block)[kBlockSize - 1] = static_cast<uint8_t>(remainder);
    End(block, h);
    *hash1 = h[0];
    *hash2 = h[1];
}
