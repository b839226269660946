/*
 * Encodes and decodes SMOL-V streams, the compact form of SPIR-V modules, and compares the results
 * word by word. Streams come from two sources: the encoder fed with MixedModule, and bytes put
 * behind a hand-made Header, which lets a test describe input in detail. Decode asks for the
 * decoded size first, since that size tells how much room the decoder needs, and puts a guard word
 * behind the output. The last test goes one level up and decodes a stream out of a program blob
 * whose stage entry it alters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Smolv.h"
#include "tools/smolv/SmolvEncoder.h"

namespace
{
// Lowest byte first, whatever the byte order of the host: 0x00010000 goes out as 00 00 01 00.
void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The stream header is six words, 24 bytes: the five words of a SPIR-V header under another magic,
// then the decoded size in bytes at offset 20. The fixed 7, 20 and 0 must come back unchanged in
// the decoded module.
std::vector<uint8_t> Header(uint32_t decodedSize, uint32_t version = 0x00010000u)
{
    std::vector<uint8_t> out;
    for (uint32_t word : {kSmolvMagic, version, 7u, 20u, 0u, decodedSize})
        PutWord(out, word);
    return out;
}

// The first word of a SPIR-V instruction has the word count, itself included, in the high half and
// the opcode in the low half: Op(4, 71) is 0x00040047.
uint32_t Op(uint32_t length, uint32_t opcode)
{
    return length << 16 | opcode;
}

// A module that walks every coding path: decorations with increasing and
// repeated targets, type and result ids, delta operands before and after the
// current result, a compact and a wide shuffle, varint and raw rests and an
// opcode past the table.
std::vector<uint32_t> MixedModule()
{
    // In all 88 words, 352 bytes. It is well formed only as a row of instructions: ids 4 and 13
    // serve as types without being declared. The length given to Op must equal the number of words
    // listed, and the last two instructions must stay one word long because the round trip test
    // cuts the module there.
    return {kSpirvMagic, 0x00010000u, 0,  40,          0,  Op(2, 17), 1,       // OpCapability Shader
            Op(3, 14),   0,           1,                                       // OpMemoryModel
            Op(4, 71),   5,           30, 0,                                   // OpDecorate %5 Location 0
            Op(3, 71),   5,           2,                                       // OpDecorate %5 Block
            Op(5, 72),   6,           0,  35,          16,                     // OpMemberDecorate %6 0 Offset 16
            Op(3, 22),   2,           32,                                      // OpTypeFloat %2 32
            Op(4, 43),   2,           3,  0x3F800000u,                         // OpConstant %2 %3 1.0
            Op(4, 61),   2,           7,  5,                                   // OpLoad %2 %7 %5
            Op(5, 129),  2,           8,  7,           3,                      // OpFAdd
            Op(4, 127),  2,           9,  8,                                   // OpFNegate
            Op(6, 80),   4,           10, 8,           9,  7,                  // OpCompositeConstruct
            Op(9, 79),   4,           11, 10,          10, 3,         2, 1, 0, // OpVectorShuffle, compact
            Op(7, 79),   4,           12, 10,          11, 7,         1,       // OpVectorShuffle, a component of 7
            Op(3, 62),   5,           12,                                      // OpStore
            Op(5, 65),   13,          14, 5,           3,                      // OpAccessChain
            Op(5, 81),   2,           15, 10,          2,                      // OpCompositeExtract
            Op(5, 133),  2,           16, 39,          15,                     // OpFMul reading a later id
            Op(4, 5000), 0xDEADBEEFu, 1,  2,                                   // past the table: raw words
            Op(1, 253),                                                        // OpReturn
            Op(1, 56)};                                                        // OpFunctionEnd
}

std::vector<uint8_t> Encode(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> out;
    // A failed expectation does not leave the helper, so the caller still gets whatever bytes were
    // written.
    EXPECT_TRUE(SmolvEncode(words.data(), words.size(), out));
    return out;
}

bool Decode(const std::vector<uint8_t>& stream, std::vector<uint32_t>& words)
{
    const size_t size = SmolvGetDecodedSize(stream.data(), stream.size());
    // One word more than the output needs, so that a write just past the end changes the guard.
    // For a refused header the size is 0 and the guard stands alone.
    words.assign(size / 4 + 1, 0xEEEEEEEEu);
    const bool ok = SmolvDecode(stream.data(), stream.size(), words.data(), size);
    EXPECT_EQ(words.back(), 0xEEEEEEEEu) << "written past the decoded size";
    // With the guard gone the vector can be compared with a module directly.
    words.pop_back();
    return ok;
}
} // namespace

TEST(Smolv, HeaderOnlyStreamDecodesToTheFiveWordModule)
{
    std::vector<uint32_t> words;
    ASSERT_TRUE(Decode(Header(20), words));
    EXPECT_EQ(words, (std::vector<uint32_t>{kSpirvMagic, 0x00010000u, 7, 20, 0}));
    // A header announcing more than it carries.
    EXPECT_FALSE(Decode(Header(24), words));
}

TEST(Smolv, RefusesStreamsOtherThanSpirv10And11)
{
    std::vector<uint8_t> badMagic = Header(20);
    badMagic[0] ^= 1;
    const std::vector<uint8_t> whole = Header(20);
    const struct
    {
        std::vector<uint8_t> stream;
        // Expected decoded size in bytes; 0 marks a stream that both functions must refuse. The
        // 23-byte stream lacks just the last byte of its header.
        size_t size;
    } cases[] = {
        {Header(20, 0x00010200u), 0},
        {Header(20, 0x00010300u), 0},
        {Header(20, 0x00010100u), 20},
        {badMagic, 0},
        {std::vector<uint8_t>(whole.begin(), whole.begin() + 23), 0},
        {{}, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(SmolvGetDecodedSize(c.stream.data(), c.stream.size()), c.size);
        // Eight words are more than the 20 bytes of a bare header, so a refusal cannot come from
        // lack of room.
        uint32_t out[8] = {};
        EXPECT_EQ(SmolvDecode(c.stream.data(), c.stream.size(), out, sizeof(out)), c.size != 0);
    }
    EXPECT_EQ(SmolvGetDecodedSize(nullptr, 24), 0u);
}

TEST(Smolv, SmallOutputIsRefusedBeforeAnyWrite)
{
    const std::vector<uint8_t> stream = Encode(MixedModule());
    const size_t size = SmolvGetDecodedSize(stream.data(), stream.size());
    std::vector<uint32_t> out(size / 4, 0x12345678u);
    // One word short. A decoder that noticed this only on reaching the end would have changed the
    // first words, which the loop below would find.
    EXPECT_FALSE(SmolvDecode(stream.data(), stream.size(), out.data(), size - 4));
    EXPECT_FALSE(SmolvDecode(stream.data(), stream.size(), nullptr, size));
    for (uint32_t word : out)
        ASSERT_EQ(word, 0x12345678u);
}

TEST(Smolv, CompactShuffleOfLengthNineCarriesItsSelectorsInOneByte)
{
    // op 13 with four extra operands coded (length 9), type 5, result +10,
    // vectors 8 and 9 as deltas back from the result, selectors 0, 1, 2, 3.
    std::vector<uint8_t> stream = Header(56);
    // In 0x4D the low four bits are 13 and the bits above them hold 4, the length less 5. The sign
    // of the result delta sits in its lowest bit, so 20 means +10, counted from 0. The vectors are
    // 10 - 2 = 8 and 10 - 1 = 9. 0x1B is 00 01 10 11, the selectors from the top bits down.
    for (uint8_t byte : {0x4D, 5, 20, 2, 1, 0x1B})
        stream.push_back(byte);
    std::vector<uint32_t> words;
    ASSERT_TRUE(Decode(stream, words));
    const std::vector<uint32_t> expected = {Op(9, 79), 5, 10, 8, 9, 0, 1, 2, 3};
    // Of the 56 bytes announced, 20 are the module header; the other 36 are the nine words of the
    // shuffle.
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 5, words.end()), expected);
    // And the encoder writes that shuffle the same way.
    std::vector<uint32_t> module = {kSpirvMagic, 0x00010000u, 7, 20, 0};
    module.insert(module.end(), expected.begin(), expected.end());
    EXPECT_EQ(Encode(module), stream);
}

TEST(Smolv, RemapsEachPairBothWays)
{
    // The remap swaps two opcodes, so the same function serves both directions. A pair entered one
    // way only would give two opcodes the same value, and decoding could not tell them apart.
    const uint32_t pairs[][2] = {{0, 71},  {1, 61}, {2, 62},   {3, 65},   {4, 79},  {7, 72},
                                 {8, 248}, {9, 59}, {10, 133}, {11, 129}, {14, 32}, {15, 127}};
    for (const auto& pair : pairs)
    {
        EXPECT_EQ(SmolvRemapOp(pair[0]), pair[1]);
        EXPECT_EQ(SmolvRemapOp(pair[1]), pair[0]);
    }
    for (uint32_t kept : {5u, 6u, 12u, 13u, 16u, 330u, 5000u})
        EXPECT_EQ(SmolvRemapOp(kept), kept);
}

TEST(Smolv, VarintsStopAtTheEndAndAfterFiveBytes)
{
    const struct
    {
        // Seven bits per byte, lowest group first, top bit set while more follow: 0x80 0x01 is 0 +
        // (1 << 7) = 128. Four full bytes give 28 bits, and 0x0F adds the last four of 0xFFFFFFFF.
        std::vector<uint8_t> bytes;
        bool ok;
        uint32_t value;
        size_t consumed;
    } cases[] = {
        {{0x7F, 0x55}, true, 127, 1},
        {{0x80, 0x01}, true, 128, 2},
        {{}, true, 0, 0},
        {{0x85}, true, 5, 1}, // cut short: the bits so far
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, true, 0xFFFFFFFFu, 5},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, false, 0, 5},
    };
    for (const auto& c : cases)
    {
        const uint8_t* at = c.bytes.data();
        uint32_t value = 0;
        EXPECT_EQ(SmolvReadVarint(at, c.bytes.data() + c.bytes.size(), value), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(value, c.value);
        }
        // The position counts after a failure too: it stands behind the fifth byte, with the sixth
        // unread.
        EXPECT_EQ(size_t(at - c.bytes.data()), c.consumed);
    }
}

TEST(Smolv, EncoderAndDecoderRoundTripEveryCodingPath)
{
    for (uint32_t version : {0x00010000u, 0x00010100u})
    {
        std::vector<uint32_t> module = MixedModule();
        module[1] = version;
        const std::vector<uint8_t> stream = Encode(module);
        EXPECT_LT(stream.size(), module.size() * 4);
        std::vector<uint32_t> words;
        ASSERT_TRUE(Decode(stream, words));
        EXPECT_EQ(words, module);
    }
    std::vector<uint8_t> out;
    std::vector<uint32_t> newer = MixedModule();
    newer[1] = 0x00010300u;
    EXPECT_FALSE(SmolvEncode(newer.data(), newer.size(), out));
    std::vector<uint32_t> cut = MixedModule();
    cut.pop_back();
    // The last word was the one of opcode 253. Now it claims three words where only one is left.
    cut.back() = Op(3, 56);
    EXPECT_FALSE(SmolvEncode(cut.data(), cut.size(), out));
}

TEST(Smolv, CorruptStreamsAreRefused)
{
    const std::vector<uint8_t> good = Encode(MixedModule());
    std::vector<uint8_t> wrongSize = good;
    // Offset 20 is the low byte of the decoded size: 352 becomes 356, one word more than the
    // instructions give.
    wrongSize[20] += 4;
    std::vector<uint8_t> truncated(good.begin(), good.end() - 6); // into the raw words
    std::vector<uint8_t> longVarint = Header(40);
    for (uint8_t byte : {0x80, 0x80, 0x80, 0x80, 0x80, 0x01})
        longVarint.push_back(byte);
    std::vector<uint8_t> hugeLength = Header(1u << 20);
    for (uint8_t byte : {0x80, 0x80, 0x80, 0x80, 0x01}) // length past 16 bits
        hugeLength.push_back(byte);
    for (const std::vector<uint8_t>* stream : {&wrongSize, &truncated, &longVarint, &hugeLength})
    {
        std::vector<uint32_t> words;
        EXPECT_FALSE(Decode(*stream, words));
    }
}

TEST(Smolv, DecodesProgramStagesWithinTheirBounds)
{
    const std::vector<uint8_t> stream = Encode(MixedModule());
    std::vector<uint8_t> stages[5];
    stages[1] = stream;
    const std::vector<uint8_t> blob = BuildVulkanProgramBlob(0, stages);

    dynamic_array<uint32_t> words;
    words.push_back(99);
    // An absent stage counts as success and leaves the output alone, so the 99 stays.
    EXPECT_TRUE(DecodeStageSPIRV(blob.data(), blob.size(), 0, words)); // absent
    EXPECT_EQ(words.size(), 1u);
    ASSERT_TRUE(DecodeStageSPIRV(blob.data(), blob.size(), 1, words));
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.end()), MixedModule());

    // Rewrites the entry of stage 1 and the decoded size in its stream. The result is the word
    // count on success, -1 for a refusal that emptied the output and -2 for one that left words in
    // it. One word and five pairs of offset and size make 4 + 5 * 8 = 44 bytes, so the entry of
    // stage 1 is at 12 and the only stream at 44.
    const auto withEntry = [&](uint32_t offset, uint32_t size, uint32_t decodedSize)
    {
        std::vector<uint8_t> copy = blob;
        std::memcpy(copy.data() + 12, &offset, 4);
        std::memcpy(copy.data() + 16, &size, 4);
        std::memcpy(copy.data() + 44 + 20, &decodedSize, 4);
        dynamic_array<uint32_t> out;
        out.push_back(1);
        const bool ok = DecodeStageSPIRV(copy.data(), copy.size(), 1, out);
        return ok ? int(out.size()) : (out.empty() ? -1 : -2);
    };
    const uint32_t size = uint32_t(stream.size());
    const uint32_t decoded = uint32_t(MixedModule().size() * 4);
    EXPECT_EQ(withEntry(44, 0, decoded), 1);         // a zero size is an absent stage
    EXPECT_EQ(withEntry(44, size + 1, decoded), -1); // past the blob
    // In 32 bits 0xFFFFFFF0 + 64 wraps to 48, which lies inside the blob, so a check of the plain
    // sum would let it pass.
    EXPECT_EQ(withEntry(0xFFFFFFF0u, 64, decoded), -1);
    EXPECT_EQ(withEntry(44, size, decoded + 2), -1);   // not whole words
    EXPECT_EQ(withEntry(44, size, 64 * size + 4), -1); // more than the stream can hold
    EXPECT_EQ(withEntry(44, size, 0), -1);
    EXPECT_EQ(withEntry(44, size, decoded + 4), -1); // does not decode to its size
    dynamic_array<uint32_t> out;
    // Entry 4 takes bytes 36 to 43, beyond the 20 given.
    EXPECT_FALSE(DecodeStageSPIRV(blob.data(), 20, 4, out)); // the entry itself is cut off
}
