// The networking kit's bit stream, text coding, addresses and GUIDs.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/StringCompressor.h"

using namespace orvexrak;

namespace
{
// The byte count is rounded up, so 9 bits give 2 bytes. The unused low bits of the last byte are
// compared as well and have to be zero.
std::vector<uint8_t> Bytes(const BitStream& s)
{
    return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
}

TEST(KitBits, LayoutIsMostSignificantFirstWithoutRealignment)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*write)(BitStream&);
        BitSize_t bits;
        std::vector<uint8_t> bytes;
    };
    // The bytes are written out by hand, so a change of the wire layout shows here even if reading
    // and writing still agree with each other. In the address case the four address bytes travel
    // inverted (1 becomes 0xFE, 4 becomes 0xFB), while the port stays as it is, high byte first.
    const Case cases[] = {
        {"bool then byte",
         [](BitStream& s)
         {
             // The single bit takes the top of the first byte and pushes the next byte along by
             // one: 1 and 1111 1111 become 0xFF 0x80.
             s.Write(true);
             s.Write(uint8_t(0xFF));
         },
         9,
         {0xFF, 0x80}},
        {"16-bit", [](BitStream& s) { s.Write(uint16_t(0x0102)); }, 16, {0x01, 0x02}},
        {"32-bit", [](BitStream& s) { s.Write(int32_t(-2)); }, 32, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"float pattern", [](BitStream& s) { s.Write(1.0f); }, 32, {0x3F, 0x80, 0x00, 0x00}},
        {"false, 16-bit",
         [](BitStream& s)
         {
             // A zero bit and then sixteen ones: 0111 1111, 1111 1111, 1000 0000.
             s.Write(false);
             s.Write(uint16_t(0xFFFF));
         },
         17,
         {0x7F, 0xFF, 0x80}},
        {"3 bits right-aligned",
         [](BitStream& s)
         {
             const uint8_t v = 5;
             // With right alignment the value sits in the low bits of its byte: 5 is 101, which
             // lands at the top of the stream as 1010 0000.
             s.WriteBits(&v, 3, true);
         },
         3,
         {0xA0}},
        {"aligned after a bit",
         [](BitStream& s)
         {
             s.Write(true);
             // Skips the 7 bits left in the first byte, which count as used: 1 + 7 + 8 = 16.
             s.AlignWriteToByteBoundary();
             s.Write(uint8_t(7));
         },
         16,
         {0x80, 0x07}},
        {"address 1.2.3.4:0x1234",
         [](BitStream& s) { s.Write(SystemAddress("1.2.3.4", 0x1234)); },
         48,
         {0xFE, 0xFD, 0xFC, 0xFB, 0x12, 0x34}},
    };
    for (const Case& c : cases)
    {
        BitStream s;
        c.write(s);
        EXPECT_EQ(s.GetNumberOfBitsUsed(), c.bits) << c.name;
        EXPECT_EQ(Bytes(s), c.bytes) << c.name;
    }
}

TEST(KitBits, ReadsRoundTripAndStopAtTheEnd)
{
    BitStream s;
    // One bit in front puts the values that follow off the byte boundary, so each of these reads
    // has to join parts of neighbouring bytes.
    s.Write(true);
    s.Write(uint8_t(0xAB));
    s.Write(int16_t(-300));
    s.Write(uint32_t(0xDEADBEEF));
    s.Write(uint64_t(0x0102030405060708ull));
    s.Write(-2.5f);
    s.Write(SystemAddress("127.0.0.1", 4000));
    s.Write(RakNetGUID(77));
    s.Write("xyz", 3);

    bool b = false;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    float f = 0;
    SystemAddress a;
    RakNetGUID g;
    char text[3];
    // The reads repeat the order of the writes. The stream carries no types or names, so a swapped
    // pair would give wrong values rather than an error.
    ASSERT_TRUE(s.Read(b) && s.Read(u8) && s.Read(i16) && s.Read(u32) && s.Read(u64) && s.Read(f) && s.Read(a) &&
                s.Read(g) && s.Read(text, 3));
    EXPECT_TRUE(b);
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i16, -300);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(f, -2.5f);
    EXPECT_EQ(a, SystemAddress("127.0.0.1", 4000));
    EXPECT_EQ(g.g, 77u);
    EXPECT_EQ(std::string(text, 3), "xyz");
    EXPECT_EQ(s.GetNumberOfUnreadBits(), 0u);

    // Past the end: false, the variable and the position unchanged.
    uint32_t keep = 42;
    EXPECT_FALSE(s.Read(keep));
    EXPECT_EQ(keep, 42u);
    // Leaves 7 bits, one too few for a byte. The read has to refuse them all instead of returning
    // a part.
    s.SetReadOffset(s.GetNumberOfBitsUsed() - 7);
    uint8_t partial = 9;
    EXPECT_FALSE(s.Read(partial));
    EXPECT_EQ(partial, 9);
    EXPECT_EQ(s.GetNumberOfUnreadBits(), 7u);
    SystemAddress unchanged("9.9.9.9", 9);
    EXPECT_FALSE(s.Read(unchanged));
    EXPECT_EQ(unchanged, SystemAddress("9.9.9.9", 9));
}

TEST(KitBits, OffsetsAndSkipsWorkInBits)
{
    BitStream s;
    s.Write(uint16_t(0xF0F0));
    s.IgnoreBits(3);
    uint8_t v = 0;
    ASSERT_TRUE(s.Read(v));
    EXPECT_EQ(v, 0x87); // bits 3..10 of 1111 0000 1111 0000
    // Read from bit 4, the pattern gives 0000 and then 1111.
    s.SetReadOffset(4);
    uint8_t bits = 0;
    ASSERT_TRUE(s.ReadBits(&bits, 4, true));
    EXPECT_EQ(bits, 0x0);
    ASSERT_TRUE(s.ReadBits(&bits, 4, true));
    EXPECT_EQ(bits, 0xF);
    // Only 4 bits are left at this point, so the skip has to stop at the end of the data.
    s.IgnoreBits(100);
    EXPECT_EQ(s.GetNumberOfUnreadBits(), 0u);
    s.ResetReadPointer();
    // Appends a 17th bit. Reading and writing have separate positions, so resetting the first did
    // not move the second.
    s.Write(true);
    // At bit 0 the position is already aligned and stays. From bit 1 it moves on to bit 8.
    s.AlignReadToByteBoundary();
    EXPECT_EQ(s.GetReadOffset(), 0u);
    s.IgnoreBits(1);
    s.AlignReadToByteBoundary();
    EXPECT_EQ(s.GetReadOffset(), 8u);
    uint8_t aligned[2] = {};
    EXPECT_FALSE(s.ReadAlignedBytes(aligned, 2)); // 9 bits left, 8 of them after alignment
    // Succeeds after the refusal above, so a failed aligned read has not used up the byte.
    EXPECT_TRUE(s.ReadAlignedBytes(aligned, 1));
    s.Reset();
    EXPECT_EQ(s.GetNumberOfBitsUsed(), 0u);
    EXPECT_EQ(s.GetNumberOfUnreadBits(), 0u);
}

TEST(KitBits, ForeignBytesAreReadInPlaceOrCopied)
{
    unsigned char data[4] = {0x01, 0x02, 0x03, 0x04};
    {
        // With false the stream works on the caller's array, which has to stay alive as long as
        // the view does.
        BitStream view(data, 4, false);
        EXPECT_EQ(view.GetData(), data);
        uint32_t v = 0;
        ASSERT_TRUE(view.Read(v));
        EXPECT_EQ(v, 0x01020304u);
        // Growing it copies; the foreign bytes stay as they were.
        for (int i = 0; i < 600; ++i)
            view.Write(uint8_t(0xEE));
        EXPECT_NE(view.GetData(), data);
    } // the stream does not free data (a stack array: freeing would crash)
    EXPECT_EQ(data[3], 0x04);
    // With true the bytes are copied at once, before anything is written.
    BitStream copy(data, 4, true);
    EXPECT_NE(copy.GetData(), data);
    EXPECT_EQ(copy.GetNumberOfBitsUsed(), 32u);

    // Large streams and stream-to-stream copies at odd offsets.
    BitStream big;
    big.Write(true);
    for (int i = 0; i < 1000; ++i)
        big.Write(uint32_t(i));
    BitStream other;
    other.Write(false);
    // Moves the read position past the leading bit. The stream-to-stream write takes what is
    // unread, so exactly the 1000 numbers follow the one bit in other.
    big.IgnoreBits(1);
    other.Write(&big);
    other.IgnoreBits(1);
    for (int i = 0; i < 1000; ++i)
    {
        uint32_t v = 0;
        ASSERT_TRUE(other.Read(v));
        ASSERT_EQ(v, uint32_t(i));
    }
}

TEST(KitStrings, RoundTripsTheTableAndUtf8)
{
    // Starts at 1, because a zero byte would end the C string handed to EncodeString.
    std::string every;
    for (int c = 1; c < 256; ++c)
        if (StringCompressor::InTable(uint8_t(c)))
            every.push_back(char(c));
    // The last literal is split because the hex escape would otherwise take the following e as
    // another digit. It holds UTF-8 characters of two, three and four bytes.
    const std::string texts[] = {every, "", "Player 1 joined",
                                 "gr\xC3\xBC\xC3\x9F"
                                 "e \xE2\x82\xAC \xF0\x9F\x8E\xAE"};
    for (const std::string& text : texts)
    {
        BitStream s;
        s.Write(true); // unaligned start
        StringCompressor::Instance()->EncodeString(text.c_str(), 4096, &s);
        // A marker behind the text: it reads back intact only if the decoder consumed exactly the
        // bits of the code.
        s.Write(uint8_t(0x5A));
        s.IgnoreBits(1);
        char out[5000];
        ASSERT_TRUE(StringCompressor::Instance()->DecodeString(out, sizeof(out), &s));
        EXPECT_EQ(std::string(out), text);
        uint8_t after = 0;
        ASSERT_TRUE(s.Read(after));
        EXPECT_EQ(after, 0x5A);
    }
    // Bytes outside the table travel as '?'.
    BitStream s;
    // Split for the same reason: b is a hex digit and would become part of the escape.
    StringCompressor::Instance()->EncodeString("a\x01"
                                               "b",
                                               16, &s);
    char out[16];
    ASSERT_TRUE(StringCompressor::Instance()->DecodeString(out, sizeof(out), &s));
    EXPECT_STREQ(out, "a?b");
}

TEST(KitStrings, LimitsAndRefusals)
{
    const std::string longText(5000, 'x');
    BitStream s;
    StringCompressor::Instance()->EncodeString(longText.c_str(), 4096, &s);
    // Larger than the text, so the cut to 4096 characters can only come from the encoder's limit.
    std::vector<char> out(6000);
    ASSERT_TRUE(StringCompressor::Instance()->DecodeString(out.data(), int(out.size()), &s));
    EXPECT_EQ(strlen(out.data()), 4096u);
    // The worst case of 4096 characters fits the 16-bit count.
    const std::string rare(4096, '\x7E');
    // The count in front is in bits and holds at most 65535. Spread over 4096 characters that
    // allows 15 bits each (61440), while 16 would already need 65536.
    BitStream r;
    StringCompressor::Instance()->EncodeString(rare.c_str(), 4096, &r);
    ASSERT_TRUE(StringCompressor::Instance()->DecodeString(out.data(), int(out.size()), &r));
    EXPECT_EQ(std::string(out.data()), rare);

    // A short output keeps the first characters and reads the whole code.
    BitStream cut;
    StringCompressor::Instance()->EncodeString("abcdef", 64, &cut);
    cut.Write(uint8_t(0x33));
    // Room for three characters and the terminator.
    char small[4];
    ASSERT_TRUE(StringCompressor::Instance()->DecodeString(small, sizeof(small), &cut));
    EXPECT_STREQ(small, "abc");
    uint8_t after = 0;
    ASSERT_TRUE(cut.Read(after));
    EXPECT_EQ(after, 0x33);

    // A count beyond the stream.
    BitStream tooLong;
    // Announces 100 bits where only 32 follow. The refusal empties the output and puts the read
    // position back to the start.
    tooLong.Write(uint16_t(100));
    tooLong.Write(uint32_t(0));
    char text[8] = "keep";
    EXPECT_FALSE(StringCompressor::Instance()->DecodeString(text, sizeof(text), &tooLong));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(tooLong.GetReadOffset(), 0u);
    // A lone code: accepted for a byte of the table, refused for one outside.
    for (const unsigned char c : {uint8_t('a'), uint8_t(0x01), uint8_t(0xFF), uint8_t(0xC0)})
    {
        int length = 0;
        // CodeOf also gives a code for bytes outside the table, so the loop can build a
        // well-formed message that the decoder must still refuse.
        const uint16_t code = StringCompressor::CodeOf(c, &length);
        BitStream lone;
        lone.Write(uint16_t(length));
        // Moves the code to the top of 16 bits, since WriteBits without right alignment takes the
        // high bits first. A 3-bit code 101 would become 0xA000.
        const uint16_t left = uint16_t(code << (16 - length));
        const uint8_t bytes[2] = {uint8_t(left >> 8), uint8_t(left)};
        lone.WriteBits(bytes, BitSize_t(length), false);
        char decoded[4];
        EXPECT_EQ(StringCompressor::Instance()->DecodeString(decoded, sizeof(decoded), &lone),
                  StringCompressor::InTable(c))
            << int(c);
    }
    // A code cut off by the count.
    BitStream truncated;
    StringCompressor::Instance()->EncodeString("~", 4, &truncated);
    // The second byte is the low half of the bit count. One less leaves the last bit of the code
    // outside the message.
    truncated.GetData()[1] = uint8_t(truncated.GetData()[1] - 1);
    EXPECT_FALSE(StringCompressor::Instance()->DecodeString(text, sizeof(text), &truncated));
    // Another language.
    BitStream other;
    StringCompressor::Instance()->EncodeString("abc", 8, &other, 1);
    EXPECT_EQ(other.GetNumberOfBitsUsed(), 0u);
}

TEST(KitAddresses, TextsAndGuids)
{
    const SystemAddress a("127.0.0.1", 25000);
    EXPECT_STREQ(a.ToString(), "127.0.0.1|25000");
    EXPECT_STREQ(a.ToString(false), "127.0.0.1");
    // An unreadable text does not fail loudly: the constructor yields the unassigned address.
    EXPECT_EQ(SystemAddress("not an address", 1), UNASSIGNED_SYSTEM_ADDRESS);
    SystemAddress b;
    EXPECT_FALSE(b.SetBinaryAddress("300.1.1.1"));
    EXPECT_TRUE(b.SetBinaryAddress("10.0.0.2"));
    EXPECT_STREQ(b.ToString(false), "10.0.0.2");

    RakNetGUID g(18446744073709551614ull);
    EXPECT_STREQ(g.ToString(), "18446744073709551614");
    RakNetGUID parsed;
    EXPECT_TRUE(parsed.FromString("18446744073709551614"));
    EXPECT_EQ(parsed, g);
    // This is 2 to the power of 64, one more than 64 bits can hold. It is refused, as is trailing
    // text, and parsed keeps its earlier value.
    EXPECT_FALSE(parsed.FromString("18446744073709551616"));
    EXPECT_FALSE(parsed.FromString("12a"));
    EXPECT_EQ(parsed, g);
}
} // namespace
