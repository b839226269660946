#include "Runtime/Core/Utilities/MD5.h"

#include <cstring>

namespace
{
// Per-round shift amounts and the sine-derived constants floor(|sin(i + 1)| * 2^32).
const uint32_t kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                             14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                             4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

inline uint32_t RotateLeft(uint32_t x, uint32_t c)
{
    return (x << c) | (x >> (32 - c));
}

void Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<uint32_t>(block[4 * i]) | (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
               (static_cast<uint32_t>(block[4 * i + 2]) << 16) | (static_cast<uint32_t>(block[4 * i + 3]) << 24);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (uint32_t i = 0; i < 64; ++i)
    {
        uint32_t f, g;
        if (i < 16)
        {
            f = (b & c) | (~b & d);
            g = i;
        }
        else if (i < 32)
        {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        }
        else if (i < 48)
        {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        }
        else
        {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        uint32_t next = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
} // namespace

void MD5Init(MD5Context* ctx)
{
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    ctx->bitCount = 0;
    memset(ctx->buffer, 0, sizeof(ctx->buffer));
}

void MD5Update(MD5Context* ctx, const void* data, size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t used = static_cast<size_t>((ctx->bitCount >> 3) & 63);
    ctx->bitCount += static_cast<uint64_t>(count) << 3;

    if (used != 0)
    {
        size_t room = 64 - used;
        if (count < room)
        {
            memcpy(ctx->buffer + used, p, count);
            return;
        }
        memcpy(ctx->buffer + used, p, room);
        Transform(ctx->state, ctx->buffer);
        p += room;
        count -= room;
    }
    for (; count >= 64; p += 64, count -= 64)
        Transform(ctx->state, p);
    memcpy(ctx->buffer, p, count);
}

void MD5Final(MD5Context* ctx, uint8_t digest[16])
{
    uint8_t lengthBytes[8];
    uint64_t bits = ctx->bitCount;
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<uint8_t>(bits >> (8 * i));

    // Padding: one 0x80 byte, zeros up to 56 mod 64, then the bit length.
    static const uint8_t kPadding[64] = {0x80};
    size_t used = static_cast<size_t>((bits >> 3) & 63);
    size_t padCount = used < 56 ? 56 - used : 120 - used;
    MD5Update(ctx, kPadding, padCount);
    MD5Update(ctx, lengthBytes, 8);

    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<uint8_t>(ctx->state[i] >> (8 * j));
    memset(ctx, 0, sizeof(*ctx));
}
