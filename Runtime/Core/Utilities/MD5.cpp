/*
 * Turns a byte stream of any length into a 16-byte MD5 digest, working in 64-byte blocks. The
 * context carries the whole state between calls: four chaining words, the number of bits taken so
 * far, and the tail of input that has not yet filled a block. Updates feed full blocks to the
 * block function and keep the rest, and finalising sends its padding through that same update
 * path. A context must be initialised before its first update, and again after each digest.
 */
#include "Runtime/Core/Utilities/MD5.h"

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "MD5 reads its message words in place as little-endian");

namespace
{
// The count must lie between 1 and 31, since a count of 0 or 32 would shift a 32-bit value by its
// full width, which is undefined. For example, 0x80000001 rotated by 4 gives 0x00000010 | 0x8 =
// 0x00000018.
inline uint32_t RotateLeft(uint32_t x, int c)
{
    return (x << c) | (x >> (32 - c));
}

// The message word is read straight from the input: memcpy of four bytes is
// one load on every target, aligned or not, so no block is copied.
inline uint32_t Word(const uint8_t* block, int index)
{
    uint32_t w;
    memcpy(&w, block + 4 * index, 4);
    return w;
}

// The four round functions in their fewest-operation forms: F and G select
// bits, H is parity, I is the published c ^ (b | ~d).
#define ORVEX_MD5_F(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
// G is F with other roles: d is the selector, giving b where its bit is 1 and c where it is 0.
#define ORVEX_MD5_G(b, c, d) ((c) ^ ((d) & ((b) ^ (c))))
#define ORVEX_MD5_H(b, c, d) ((b) ^ (c) ^ (d))
#define ORVEX_MD5_I(b, c, d) ((c) ^ ((b) | ~(d)))
// Expands to two statements and reads `block` from the calling scope, so it cannot stand as the
// body of an unbraced if. Sums wrap modulo 2^32, as MD5 requires.
#define ORVEX_MD5_STEP(f, a, b, c, d, index, constant, shift)                                                           \
    a += f(b, c, d) + Word(block, index) + (constant);                                                                 \
    a = RotateLeft(a, shift) + (b)

// Mixes one 64-byte block into the chaining words. Exactly 64 readable bytes are needed at
// `block`, at any alignment.
void Transform(uint32_t state[4], const uint8_t* block)
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    // Round 1 takes the words in order, 0 to 15. Rather than shuffling four variables after every
    // step, the argument order rotates: a is updated first, then d, c and b, each step reading the
    // value just written.
    ORVEX_MD5_STEP(ORVEX_MD5_F, a, b, c, d, 0, 0xd76aa478, 7);
    ORVEX_MD5_STEP(ORVEX_MD5_F, d, a, b, c, 1, 0xe8c7b756, 12);
    ORVEX_MD5_STEP(ORVEX_MD5_F, c, d, a, b, 2, 0x242070db, 17);
    ORVEX_MD5_STEP(ORVEX_MD5_F, b, c, d, a, 3, 0xc1bdceee, 22);
    ORVEX_MD5_STEP(ORVEX_MD5_F, a, b, c, d, 4, 0xf57c0faf, 7);
    ORVEX_MD5_STEP(ORVEX_MD5_F, d, a, b, c, 5, 0x4787c62a, 12);
    ORVEX_MD5_STEP(ORVEX_MD5_F, c, d, a, b, 6, 0xa8304613, 17);
    ORVEX_MD5_STEP(ORVEX_MD5_F, b, c, d, a, 7, 0xfd469501, 22);
    ORVEX_MD5_STEP(ORVEX_MD5_F, a, b, c, d, 8, 0x698098d8, 7);
    ORVEX_MD5_STEP(ORVEX_MD5_F, d, a, b, c, 9, 0x8b44f7af, 12);
    ORVEX_MD5_STEP(ORVEX_MD5_F, c, d, a, b, 10, 0xffff5bb1, 17);
    ORVEX_MD5_STEP(ORVEX_MD5_F, b, c, d, a, 11, 0x895cd7be, 22);
    ORVEX_MD5_STEP(ORVEX_MD5_F, a, b, c, d, 12, 0x6b901122, 7);
    ORVEX_MD5_STEP(ORVEX_MD5_F, d, a, b, c, 13, 0xfd987193, 12);
    ORVEX_MD5_STEP(ORVEX_MD5_F, c, d, a, b, 14, 0xa679438e, 17);
    ORVEX_MD5_STEP(ORVEX_MD5_F, b, c, d, a, 15, 0x49b40821, 22);

    // Round 2 starts at word 1 and moves on by 5 modulo 16: 1, 6, 11, 0, 5 and so on, so each word
    // is used once.
    ORVEX_MD5_STEP(ORVEX_MD5_G, a, b, c, d, 1, 0xf61e2562, 5);
    ORVEX_MD5_STEP(ORVEX_MD5_G, d, a, b, c, 6, 0xc040b340, 9);
    ORVEX_MD5_STEP(ORVEX_MD5_G, c, d, a, b, 11, 0x265e5a51, 14);
    ORVEX_MD5_STEP(ORVEX_MD5_G, b, c, d, a, 0, 0xe9b6c7aa, 20);
    ORVEX_MD5_STEP(ORVEX_MD5_G, a, b, c, d, 5, 0xd62f105d, 5);
    ORVEX_MD5_STEP(ORVEX_MD5_G, d, a, b, c, 10, 0x02441453, 9);
    ORVEX_MD5_STEP(ORVEX_MD5_G, c, d, a, b, 15, 0xd8a1e681, 14);
    ORVEX_MD5_STEP(ORVEX_MD5_G, b, c, d, a, 4, 0xe7d3fbc8, 20);
    ORVEX_MD5_STEP(ORVEX_MD5_G, a, b, c, d, 9, 0x21e1cde6, 5);
    ORVEX_MD5_STEP(ORVEX_MD5_G, d, a, b, c, 14, 0xc33707d6, 9);
    ORVEX_MD5_STEP(ORVEX_MD5_G, c, d, a, b, 3, 0xf4d50d87, 14);
    ORVEX_MD5_STEP(ORVEX_MD5_G, b, c, d, a, 8, 0x455a14ed, 20);
    ORVEX_MD5_STEP(ORVEX_MD5_G, a, b, c, d, 13, 0xa9e3e905, 5);
    ORVEX_MD5_STEP(ORVEX_MD5_G, d, a, b, c, 2, 0xfcefa3f8, 9);
    ORVEX_MD5_STEP(ORVEX_MD5_G, c, d, a, b, 7, 0x676f02d9, 14);
    ORVEX_MD5_STEP(ORVEX_MD5_G, b, c, d, a, 12, 0x8d2a4c8a, 20);

    // Round 3 starts at word 5 and moves on by 3 modulo 16: 5, 8, 11, 14, 1 and so on.
    ORVEX_MD5_STEP(ORVEX_MD5_H, a, b, c, d, 5, 0xfffa3942, 4);
    ORVEX_MD5_STEP(ORVEX_MD5_H, d, a, b, c, 8, 0x8771f681, 11);
    ORVEX_MD5_STEP(ORVEX_MD5_H, c, d, a, b, 11, 0x6d9d6122, 16);
    ORVEX_MD5_STEP(ORVEX_MD5_H, b, c, d, a, 14, 0xfde5380c, 23);
    ORVEX_MD5_STEP(ORVEX_MD5_H, a, b, c, d, 1, 0xa4beea44, 4);
    ORVEX_MD5_STEP(ORVEX_MD5_H, d, a, b, c, 4, 0x4bdecfa9, 11);
    ORVEX_MD5_STEP(ORVEX_MD5_H, c, d, a, b, 7, 0xf6bb4b60, 16);
    ORVEX_MD5_STEP(ORVEX_MD5_H, b, c, d, a, 10, 0xbebfbc70, 23);
    ORVEX_MD5_STEP(ORVEX_MD5_H, a, b, c, d, 13, 0x289b7ec6, 4);
    ORVEX_MD5_STEP(ORVEX_MD5_H, d, a, b, c, 0, 0xeaa127fa, 11);
    ORVEX_MD5_STEP(ORVEX_MD5_H, c, d, a, b, 3, 0xd4ef3085, 16);
    ORVEX_MD5_STEP(ORVEX_MD5_H, b, c, d, a, 6, 0x04881d05, 23);
    ORVEX_MD5_STEP(ORVEX_MD5_H, a, b, c, d, 9, 0xd9d4d039, 4);
    ORVEX_MD5_STEP(ORVEX_MD5_H, d, a, b, c, 12, 0xe6db99e5, 11);
    ORVEX_MD5_STEP(ORVEX_MD5_H, c, d, a, b, 15, 0x1fa27cf8, 16);
    ORVEX_MD5_STEP(ORVEX_MD5_H, b, c, d, a, 2, 0xc4ac5665, 23);

    // Round 4 starts at word 0 and moves on by 7 modulo 16: 0, 7, 14, 5 and so on.
    ORVEX_MD5_STEP(ORVEX_MD5_I, a, b, c, d, 0, 0xf4292244, 6);
    ORVEX_MD5_STEP(ORVEX_MD5_I, d, a, b, c, 7, 0x432aff97, 10);
    ORVEX_MD5_STEP(ORVEX_MD5_I, c, d, a, b, 14, 0xab9423a7, 15);
    ORVEX_MD5_STEP(ORVEX_MD5_I, b, c, d, a, 5, 0xfc93a039, 21);
    ORVEX_MD5_STEP(ORVEX_MD5_I, a, b, c, d, 12, 0x655b59c3, 6);
    ORVEX_MD5_STEP(ORVEX_MD5_I, d, a, b, c, 3, 0x8f0ccc92, 10);
    ORVEX_MD5_STEP(ORVEX_MD5_I, c, d, a, b, 10, 0xffeff47d, 15);
    ORVEX_MD5_STEP(ORVEX_MD5_I, b, c, d, a, 1, 0x85845dd1, 21);
    ORVEX_MD5_STEP(ORVEX_MD5_I, a, b, c, d, 8, 0x6fa87e4f, 6);
    ORVEX_MD5_STEP(ORVEX_MD5_I, d, a, b, c, 15, 0xfe2ce6e0, 10);
    ORVEX_MD5_STEP(ORVEX_MD5_I, c, d, a, b, 6, 0xa3014314, 15);
    ORVEX_MD5_STEP(ORVEX_MD5_I, b, c, d, a, 13, 0x4e0811a1, 21);
    ORVEX_MD5_STEP(ORVEX_MD5_I, a, b, c, d, 4, 0xf7537e82, 6);
    ORVEX_MD5_STEP(ORVEX_MD5_I, d, a, b, c, 11, 0xbd3af235, 10);
    ORVEX_MD5_STEP(ORVEX_MD5_I, c, d, a, b, 2, 0x2ad7d2bb, 15);
    ORVEX_MD5_STEP(ORVEX_MD5_I, b, c, d, a, 9, 0xeb86d391, 21);

    // The result is added to the old state, not stored over it, which chains each block to all
    // blocks before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef ORVEX_MD5_STEP
#undef ORVEX_MD5_I
#undef ORVEX_MD5_H
#undef ORVEX_MD5_G
#undef ORVEX_MD5_F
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

// Input may be split across calls at any point without changing the digest. With 60 bytes buffered
// and 70 arriving, 4 complete the buffered block, 64 are hashed straight from the input and 2 are
// left in the buffer.
void MD5Update(MD5Context* ctx, const void* data, size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The fill level is not stored but derived: bytes taken so far modulo 64. It has to be read
    // before the count below is raised.
    size_t used = static_cast<size_t>((ctx->bitCount >> 3) & 63);
    ctx->bitCount += static_cast<uint64_t>(count) << 3;

    if (used != 0)
    {
        size_t room = 64 - used;
        // When count equals room the block is complete, so only a strictly smaller count may stop
        // here.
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
    // The buffer is empty by now, so the remaining 0 to 63 bytes go to its start, where the next
    // call's `used` expects them.
    memcpy(ctx->buffer, p, count);
}

void MD5Final(MD5Context* ctx, uint8_t digest[16])
{
    uint8_t lengthBytes[8];
    // The length is saved first because the padding updates below raise bitCount too, and the
    // digest must cover only the message's own length.
    uint64_t bits = ctx->bitCount;
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<uint8_t>(bits >> (8 * i));

    // Padding: one 0x80 byte, zeros up to 56 mod 64, then the bit length.
    static const uint8_t kPadding[64] = {0x80};
    size_t used = static_cast<size_t>((bits >> 3) & 63);
    // Leaves exactly 8 bytes of a block for the length. With 55 bytes used one padding byte is
    // enough; with 56 the length no longer fits, so 64 bytes of padding run on into another block.
    size_t padCount = used < 56 ? 56 - used : 120 - used;
    MD5Update(ctx, kPadding, padCount);
    // These 8 bytes complete the last block, so the state is final once this call returns.
    MD5Update(ctx, lengthBytes, 8);

    // Each word is written low byte first: a state word of 0x67452301 would come out as 01 23 45
    // 67.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<uint8_t>(ctx->state[i] >> (8 * j));
    // Wipes the message tail and state. Zeros are not MD5's starting state, so the context cannot
    // simply be updated again.
    memset(ctx, 0, sizeof(*ctx));
}
