/*
 * Checks the hash and key helpers against references they don't share code with: zlib for CRC32,
 * OpenSSL for MD5, and published values for MD5, SpookyHash and CityHash. Where no reference is
 * used, the tests assert properties instead, such as text round trips, order dependence,
 * sensitivity to a changed bit and rounding. Large inputs come from a seeded generator, so a
 * failing length or offset fails again on the next run. Incremental hashes follow begin, update,
 * finish, and the input is cut at uneven points because the result must not depend on where the
 * cuts fall.
 */
#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/CityHash.h"
#include "Runtime/Core/Utilities/CollisionCellKey.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/Internal/Crc32Paths.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/MD5.h"
#include "Runtime/Core/Utilities/SpookyHash.h"

namespace
{
// Steps a linear congruential generator whose state wraps modulo 2^32. The same count and seed
// give the same bytes on every run and platform, so failures can be reproduced.
std::vector<uint8_t> PseudoRandomBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of a generator with a power-of-two modulus
        // repeat after very short periods. Seed 0 steps to 1013904223, whose top byte is 60.
        bytes[i] = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// Hashes the input in two updates cut at split, so that callers exercise the context's carry-over
// between calls as well as the digest itself.
std::string MD5Hex(const void* data, size_t count, size_t split)
{
    MD5Context ctx;
    MD5Init(&ctx);
    // A split past the end is clamped, or count - split would wrap to a huge size. For "a" with
    // split 63, the updates get 1 and 0 bytes.
    if (split > count)
        split = count;
    MD5Update(&ctx, data, split);
    MD5Update(&ctx, static_cast<const uint8_t*>(data) + split, count - split);
    uint8_t digest[16];
    MD5Final(&ctx, digest);
    // Sixteen bytes make 32 digits plus a terminator. The array starts uninitialised and is
    // returned as a C string, so BytesToHexChars has to write that terminator.
    char hex[33];
    BytesToHexChars(digest, hex);
    return hex;
}

// Formats the reference digest with the same BytesToHexChars as MD5Hex, so comparing the two tests
// the digests, not the digit order. The published vectors pin the text form.
std::string OpenSSLMD5Hex(const uint8_t* data, size_t count)
{
    uint8_t expected[16];
    MD5(data, count, expected);
    char hex[33];
    BytesToHexChars(expected, hex);
    return hex;
}
} // namespace

TEST(Crc32, StandardCheckValueAndEmpty)
{
    EXPECT_EQ(0xCBF43926u, Crc32Finish(Crc32Update(Crc32Begin(), "123456789", 9)));
    EXPECT_EQ(0xCBF43926u, ComputeCRC32OfString("123456789"));
    // With no bytes between begin and finish, the two steps must cancel out to 0, which is also
    // zlib's value for empty input.
    EXPECT_EQ(0u, ComputeCRC32OfString(""));
}

TEST(Crc32, MatchesZlibOverRandomDataInParts)
{
    for (size_t count : {1u, 7u, 64u, 1000u, 65537u})
    {
        std::vector<uint8_t> data = PseudoRandomBytes(count, static_cast<uint32_t>(count));
        // zlib applies the initial and final inversion inside crc32, so its result compares with a
        // finished value, not with the running state.
        uLong expected = crc32(0L, data.data(), static_cast<uInt>(count));
        // The cut is at a third: 7 bytes become 2 and 5, while 1 byte becomes 0 and 1, which also
        // covers an empty first update.
        size_t half = count / 3;
        uint32_t running = Crc32Update(Crc32Begin(), data.data(), half);
        running = Crc32Update(running, data.data() + half, count - half);
        EXPECT_EQ(expected, Crc32Finish(running)) << count;
    }
}

// Every length up to 300 at every start offset within 16 bytes, whole and in
// two uneven pieces: covers the byte tail, the word loop and the folded path
// with all alignments and both sides of each threshold.
TEST(Crc32, MatchesZlibForEveryLengthAndOffset)
{
    // The last offset, 15, plus the longest length, 300, ends at byte 315, inside the 316
    // allocated. Raising either loop limit means enlarging this buffer.
    std::vector<uint8_t> data = PseudoRandomBytes(300 + 16, 5);
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t count = 0; count <= 300; ++count)
        {
            const uint8_t* p = data.data() + offset;
            uint32_t expected = static_cast<uint32_t>(crc32(0L, p, static_cast<uInt>(count)));
            // ASSERT rather than EXPECT ends the test at the first mismatch; otherwise one broken
            // path could report thousands of the 4816 combinations.
            ASSERT_EQ(expected, ComputeCRC32(p, count)) << "count " << count << " offset " << offset;
            // For 300 bytes the pieces are 214 and 86. Lengths 0 and 1 give an empty first piece.
            size_t split = (count * 5) / 7;
            uint32_t running = Crc32Update(Crc32Begin(), p, split);
            running = Crc32Update(running, p + split, count - split);
            ASSERT_EQ(expected, Crc32Finish(running)) << "count " << count << " offset " << offset << " split";
        }
}

// The table path alone, which the folding path hides on most machines.
TEST(Crc32, TablePathMatchesZlibForEveryLengthAndOffset)
{
    std::vector<uint8_t> data = PseudoRandomBytes((1 << 16) + 16, 9);
    // Lengths sit on and beside multiples of 8, 16 and 64 and just past 4096, where a loop that
    // handles several bytes at a time is likeliest to drop or repeat some.
    const size_t counts[] = {0, 1, 7, 8, 9, 15, 16, 63, 64, 65, 255, 4096, 4097, 1 << 16};
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t count : counts)
        {
            const uint8_t* p = data.data() + offset;
            uint32_t expected = static_cast<uint32_t>(crc32(0L, p, static_cast<uInt>(count)));
            // Crc32UpdateByTables takes and returns the same running state as Crc32Update, so the
            // ordinary begin and finish steps fit around it.
            ASSERT_EQ(expected, Crc32Finish(Crc32UpdateByTables(Crc32Begin(), p, count)))
                << "count " << count << " offset " << offset;
        }
}

// A large odd-sized buffer at an odd start, whole and streamed in pieces of
// changing sizes.
TEST(Crc32, MatchesZlibOverALargeBufferStreamed)
{
    std::vector<uint8_t> data = PseudoRandomBytes((4u << 20) + 16, 9);
    const uint8_t* p = data.data() + 3;
    const size_t count = (4u << 20) + 11;
    uint32_t expected = static_cast<uint32_t>(crc32(0L, p, static_cast<uInt>(count)));
    EXPECT_EQ(expected, ComputeCRC32(p, count));

    // The sizes move the start of each update through different alignments: the first pieces begin
    // 0, 1, 64, 128, 193 and 208 bytes after p.
    const size_t pieces[] = {1, 63, 64, 65, 15, 4097, 100000, 17};
    uint32_t running = Crc32Begin();
    for (size_t done = 0, i = 0; done < count; ++i)
    {
        // The last piece is trimmed so that done lands exactly on count. One round of sizes covers
        // 104322 bytes; after 40 rounds and six more pieces, 17130 bytes remain and the 100000
        // entry shrinks to that.
        size_t piece = std::min(pieces[i % 8], count - done);
        running = Crc32Update(running, p + done, piece);
        done += piece;
    }
    EXPECT_EQ(expected, Crc32Finish(running));
}

TEST(Crc32, ScriptingStringUsesLowBytesOrUtf8)
{
    EXPECT_EQ(0u, ScriptingStringCRC32(nullptr, 0));
    const uint16_t ascii[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(ComputeCRC32OfString("123456789"), ScriptingStringCRC32(ascii, 9));
    // U+00E9 and U+1F600 (as a surrogate pair) go through their UTF-8 form.
    const uint16_t wide[] = {'a', 0x00E9, 0xD83D, 0xDE00};
    // The four UTF-16 units become 1 + 2 + 4 = 7 bytes. The surrogate pair must be joined before
    // encoding; encoding each half separately would give six bytes and another checksum.
    EXPECT_EQ(ComputeCRC32OfString("a\xC3\xA9\xF0\x9F\x98\x80"), ScriptingStringCRC32(wide, 4));
}

TEST(MD5, PublishedVectors)
{
    struct Case
    {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Split 63 leaves the first block one byte short, so for the 80-character text the 17-byte
    // second update has to complete that block and start another.
    for (const Case& c : cases)
        for (size_t split : {size_t(0), size_t(1), size_t(63)})
            EXPECT_EQ(c.digest, MD5Hex(c.text, strlen(c.text), split)) << c.text << " split " << split;
}

TEST(MD5, MatchesOpenSSLAcrossBlockBoundaries)
{
    // MD5 padding needs at least 9 bytes: a marker byte and an 8-byte length. Thus 55 bytes still
    // fit one 64-byte block and 56 spill into a second; 119 and 120 do the same around two blocks.
    for (size_t count : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 4096u, 100003u})
    {
        std::vector<uint8_t> data = PseudoRandomBytes(count, 7u + static_cast<uint32_t>(count));
        EXPECT_EQ(OpenSSLMD5Hex(data.data(), count), MD5Hex(data.data(), count, count / 2 + 1)) << count;
    }
}

// Every length up to 300 at every start offset within 16 bytes, split so the
// second piece starts inside a partly filled block.
TEST(MD5, MatchesOpenSSLForEveryLengthAndOffset)
{
    std::vector<uint8_t> data = PseudoRandomBytes(300 + 16, 13);
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t count = 0; count <= 300; ++count)
        {
            const uint8_t* p = data.data() + offset;
            ASSERT_EQ(OpenSSLMD5Hex(p, count), MD5Hex(p, count, (count * 5) / 7))
                << "count " << count << " offset " << offset;
        }
}

TEST(MD5, MatchesOpenSSLOverALargeBufferStreamed)
{
    std::vector<uint8_t> data = PseudoRandomBytes((4u << 20) + 16, 17);
    const uint8_t* p = data.data() + 5;
    const size_t count = (4u << 20) + 9;
    const size_t pieces[] = {1, 63, 64, 65, 15, 4097, 100000, 17};
    // One context lives through all the updates and keeps the unfinished block between them, so
    // the pieces must arrive in order and MD5Final must come last.
    MD5Context ctx;
    MD5Init(&ctx);
    for (size_t done = 0, i = 0; done < count; ++i)
    {
        size_t piece = std::min(pieces[i % 8], count - done);
        MD5Update(&ctx, p + done, piece);
        done += piece;
    }
    uint8_t digest[16];
    MD5Final(&ctx, digest);
    char hex[33];
    BytesToHexChars(digest, hex);
    EXPECT_EQ(OpenSSLMD5Hex(p, count), std::string(hex));
}

// The published test of SpookyHash V2: message bytes i + 128, seed 0, the low
// 32 bits of the first word, for lengths 0, 1, 2, ...
TEST(SpookyHash, PublishedVectorsShortAndLong)
{
    // An entry's index is the message length it belongs to, so the 32 entries cover lengths 0 to
    // 31.
    const uint32_t expected[] = {0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf, 0x8223b279, 0x5bcb315e, 0x53fe88a1,
                                 0xf9f1a233, 0xee193982, 0x54f86f29, 0xc8772d36, 0x9ed60886, 0x5f23d1da, 0x1ed9f474,
                                 0xf2ef0c89, 0x83ec01f9, 0xf274736c, 0x7e9ac0df, 0xc7aed250, 0xb1015811, 0xe23470f5,
                                 0x48ac20c4, 0xe2ab3cd5, 0x608f8363, 0xd0639e68, 0xc4e8e7ab, 0x863c7c5b, 0x4ea63579,
                                 0x99ae8622, 0x170c658b, 0x149ba493, 0x027bca7c};
    uint8_t message[512];
    for (int i = 0; i < 512; ++i)
        message[i] = static_cast<uint8_t>(i + 128);
    for (size_t len = 0; len < sizeof(expected) / sizeof(expected[0]); ++len)
    {
        // Both words are in-out: they carry the seed into the call and the hash out of it, so they
        // are reset for every length.
        uint64_t h1 = 0, h2 = 0;
        SpookyHash128(message, len, &h1, &h2);
        EXPECT_EQ(expected[len], static_cast<uint32_t>(h1)) << len;
    }
}

// Pins the switch at 192 bytes: from there SpookyHash128 must leave the short algorithm, while at
// 191 both functions must agree. Moving the threshold would change hashes of the lengths in
// between.
TEST(SpookyHash, LongFormDiffersFromShortFormAtTheThreshold)
{
    std::vector<uint8_t> data = PseudoRandomBytes(400, 3);
    // Each pair starts from the same seeds, because a difference in seeds alone would make the
    // results differ.
    uint64_t a1 = 1, a2 = 2, b1 = 1, b2 = 2;
    SpookyHash128(data.data(), 192, &a1, &a2);
    SpookyHash128Short(data.data(), 192, &b1, &b2);
    EXPECT_FALSE(a1 == b1 && a2 == b2);
    uint64_t c1 = 1, c2 = 2, d1 = 1, d2 = 2;
    SpookyHash128(data.data(), 191, &c1, &c2);
    SpookyHash128Short(data.data(), 191, &d1, &d2);
    EXPECT_EQ(c1, d1);
    EXPECT_EQ(c2, d2);
}

TEST(Hash128, ChainedHashDependsOnFieldsAndDiffersFromConcatenation)
{
    const char first[] = "abc", second[] = "def";
    Hash128 chained;
    HashAppend(first, 3, chained);
    HashAppend(second, 3, chained);

    Hash128 whole;
    HashAppend("abcdef", 6, whole);
    // Each append mixes into the hash so far, so the boundaries between pieces count. Unlike the
    // CRC32 and MD5 updates, HashAppend can't be used to stream one buffer in arbitrary chunks.
    EXPECT_NE(chained, whole);

    Hash128 swapped;
    HashAppend(second, 3, swapped);
    HashAppend(first, 3, swapped);
    EXPECT_NE(chained, swapped);
    EXPECT_TRUE(chained.IsValid());
    EXPECT_FALSE(Hash128().IsValid());
}

TEST(Hash128, TextRoundTripAndShortText)
{
    Hash128 h;
    for (int i = 0; i < 16; ++i)
        h.hashData.bytes[i] = static_cast<uint8_t>(i);
    char text[33];
    Hash128ToHexChars(h, text);
    EXPECT_STREQ("000102030405060708090a0b0c0d0e0f", text);
    EXPECT_EQ(h, Hash128FromString(text, 32));
    CoreString asString = Hash128ToString(h);
    EXPECT_STREQ("000102030405060708090a0b0c0d0e0f", asString.c_str());
    EXPECT_EQ(h, Hash128FromString(asString));

    Hash128 shortText = Hash128FromString("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 31);
    // Digits pair up into bytes, high nibble first. Thirty of the 31 fill bytes 0 to 14; the last
    // has no partner and leaves byte 15 at zero.
    EXPECT_EQ(0xFF, shortText.hashData.bytes[14]);
    EXPECT_EQ(0x00, shortText.hashData.bytes[15]);
    // Non-digits count as zero nibbles.
    EXPECT_EQ(0x0A, Hash128FromString("zA", 2).hashData.bytes[0]);
}

// The empty input hashes to the algorithm's k2 constant.
TEST(CityHash, EmptyInputGivesTheK2Constant)
{
    EXPECT_EQ(0x9ae16a3b2f90404fULL, CityHash64("", 0));
}

TEST(CityHash, EveryLengthClassIsDeterministicAndSensitive)
{
    std::vector<uint8_t> data = PseudoRandomBytes(300, 11);
    // Lengths fall on both sides of 16, 32 and 64, where CityHash64 changes its method, and reach
    // well into the loop for longer input.
    for (size_t len : {3u, 8u, 16u, 17u, 32u, 33u, 64u, 65u, 128u, 129u, 300u})
    {
        uint64_t h = CityHash64(data.data(), len);
        std::vector<uint8_t> changed(data.begin(), data.begin() + len);
        // Flips a single bit in the middle byte, index 1 for length 3, so a length class that
        // skips its middle bytes would show up.
        changed[len / 2] ^= 1;
        EXPECT_NE(h, CityHash64(changed.data(), len)) << len;
        // Hashes an equal copy at another address, so the result can depend only on content. The
        // temporary vector lives until the end of the full expression, which keeps its pointer
        // valid during the call.
        EXPECT_EQ(h, CityHash64(std::vector<uint8_t>(data.begin(), data.begin() + len).data(), len)) << len;
    }
}

TEST(GUID, HexCharsWriteNibblesLeastSignificantFirst)
{
    char text[33] = {};
    GUIDToHexChars(GUID(1, 0, 0, 0xF0000000u), text);
    EXPECT_STREQ("10000000"
                 "0000000000000000"
                 "0000000f",
                 text);
    EXPECT_STREQ("10000000"
                 "0000000000000000"
                 "0000000f",
                 GUIDToString(GUID(1, 0, 0, 0xF0000000u)).c_str());
    // Within a word the lowest nibble comes first, so 0x12345678 reads backwards as 87654321
    // rather than in the usual hex order.
    GUIDToHexChars(GUID(0x12345678u, 0, 0, 0), text);
    EXPECT_EQ(std::string("87654321"), std::string(text, 8));
}

TEST(GUID, GeneratedValuesAreDistinctVersion4)
{
    GUID a, b;
    // ASSERT stops the test if generation fails, since comparing the two values would then prove
    // nothing.
    ASSERT_TRUE(GenerateGUID(a));
    ASSERT_TRUE(GenerateGUID(b));
    EXPECT_NE(a, b);
    EXPECT_EQ(0x4u, (a.data[1] >> 28) & 0xF);
}

TEST(CollisionCellKey, NormalSignSelectsLowBits)
{
    const float p[3] = {1.5f, 7.0f, -2.25f};
    const float up[3] = {0, 1, 0}, down[3] = {0, -1, 0}, left[3] = {-1, 0, 0};
    uint64_t ku = CollisionCellKey(p, up, 0.5f);
    uint64_t kd = CollisionCellKey(p, down, 0.5f);
    // XOR with the expected direction code cancels it: the sides match when up carries 2 and down
    // 3 over identical cell bits. The check with left expects code 1 in the same way.
    EXPECT_EQ(ku ^ 2u, kd ^ 3u);
    EXPECT_EQ(ku >> 3, kd >> 3);
    EXPECT_EQ(ku ^ 2u, CollisionCellKey(p, left, 0.5f) ^ 1u);

    int32_t cell[3];
    CollisionCellCoords(p, 0.5f, cell);
    EXPECT_EQ(3, cell[0]);
    EXPECT_EQ(3, cell[1]); // 7 / 2 = 3.5: cells are four times taller
    // -2.25 / 0.5 = -4.5 must round down to -5. Truncating toward zero would give -4 and make the
    // cells on either side of the origin share an index.
    EXPECT_EQ(-5, cell[2]);
}
