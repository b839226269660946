/*
 * Packs random blocks into a crunched stream and checks that decoding gives back exactly the same
 * bytes. Make fills m_Blocks and m_Stream, and Run decodes m_Stream and leaves its results in
 * m_Size and m_Format, so Make comes first and a test may damage the stream in between. Refused
 * input is recognized by an empty result, the logged text and a format that stays crunched. Two
 * tests do without Run: one drives the decoder's own begin, level and end calls, the other the
 * holder that keeps the decoded data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Textures/Crunch/CrunchDecoder.h"
#include "Runtime/Textures/TextureDecrunch.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tools/crunch-pack/CrunchWriter.h"

namespace
{
class TextureDecrunch : public EngineFixture
{
protected:
    // Random blocks in the decrunched layout, and their packed stream.
    void Make(const CrunchPackOptions& options)
    {
        m_Options = options;
        m_Blocks.resize(CrunchBlockDataSize(options));
        // The seed comes from the options alone, so equal options give equal blocks on every run
        // and a failure can be repeated.
        std::mt19937 random(options.width * 131 + options.levels * 7 + options.faces + options.format);
        for (uint8_t& byte : m_Blocks)
            byte = uint8_t(random());
        ASSERT_TRUE(PackCrunchedTexture(options, m_Blocks.data(), m_Blocks.size(), m_Stream));
    }

    // Decrunches m_Stream as a texture of the given description; the bytes
    // or empty, and the format and size the call leaves.
    std::vector<uint8_t> Run(int32_t width, int32_t height, int32_t mips, int32_t faces)
    {
        // The size goes in as the length of the stream and comes back as the length of the decoded
        // data; a refusal leaves it as it was.
        m_Size = m_Stream.size();
        // The format passed in only says that the data is crunched. The result follows the code in
        // the stream, so a DXT1 stream still gives DXT1.
        m_Format = kTexFormatDXT5Crunched;
        uint8_t* out =
            DecrunchTextureData(m_Stream.data(), m_Size, m_Format, mips, width, height, faces, kMemTempAlloc);
        if (out == nullptr)
            return {};
        EXPECT_EQ(reinterpret_cast<uintptr_t>(out) % 16, 0u);
        std::vector<uint8_t> bytes(out, out + m_Size);
        // The caller owns the buffer and frees it under the label it passed in, after the bytes
        // have been copied out.
        ORVEX_FREE(kMemTempAlloc, out);
        return bytes;
    }

    // The logged texts without the line feeds the log appends.
    static std::vector<std::string> Texts(const LogCapture& log)
    {
        std::vector<std::string> texts = log.Get();
        // For a text made only of line feeds the search returns npos, and npos + 1 wraps to 0, so
        // the whole text is erased.
        for (std::string& text : texts)
            text.erase(text.find_last_not_of('\n') + 1);
        return texts;
    }

    CrunchPackOptions m_Options;
    std::vector<uint8_t> m_Blocks;
    std::vector<uint8_t> m_Stream;
    size_t m_Size = 0;
    TextureFormat m_Format = kTexFormatUnknown;
};

TEST_F(TextureDecrunch, FormatCodesGiveTheirDXTFormatsAndAChainOfPaddedLevels)
{
    const std::pair<uint32_t, TextureFormat> formats[] = {
        {crunch::kFormatDXT1, kTexFormatDXT1}, {crunch::kFormatDXT3, kTexFormatDXT3}, {crunch::kFormatDXT5, kTexFormatDXT5}};
    for (const auto& [code, format] : formats)
        for (uint32_t codec : {crunch::kCodecZlib, crunch::kCodecLZ4})
        {
            // 4 x 4 with 3 mips: 4 x 4, 2 x 2 and 1 x 1, each one padded block.
            Make({code, codec, 4, 4, 3, 1});
            const std::vector<uint8_t> out = Run(4, 4, 3, 1);
            EXPECT_EQ(m_Format, format) << code;
            // With DXT1 this is 3 x 8 = 24 bytes, although the two smaller levels cover less than
            // one block.
            EXPECT_EQ(m_Size, 3 * size_t(crunch::GetBytesPerBlock(code)));
            EXPECT_EQ(out, m_Blocks) << "code " << code << " codec " << codec;
        }
    // Odd sizes: 10 x 6 has levels of 3 x 2, 2 x 1 and 1 x 1 blocks.
    Make({crunch::kFormatDXT1, crunch::kCodecZlib, 10, 6, 4, 1});
    // The levels have 6, 2, 1 and 1 blocks, so the chain is 10 blocks or 80 bytes.
    EXPECT_EQ(Run(10, 6, 4, 1), m_Blocks);
    EXPECT_EQ(m_Size, size_t(CalculateMipChainSize(10, 6, kTexFormatDXT1, 4)));
}

TEST_F(TextureDecrunch, CubeFacesFollowEachOtherAFullChainApart)
{
    Make({crunch::kFormatDXT5, crunch::kCodecLZ4, 8, 8, 4, 6});
    const std::vector<uint8_t> out = Run(8, 8, 4, 6);
    // One face is 7 blocks of 16 bytes, or 112 bytes, which makes 672 for all six.
    ASSERT_EQ(out.size(), 6 * size_t(CalculateMipChainSize(8, 8, kTexFormatDXT5, 4)));
    // Every face of the input is distinct, so equality places face 1 exactly
    // one chain (4 + 1 + 1 + 1 blocks) after face 0.
    EXPECT_EQ(out, m_Blocks);
    EXPECT_EQ(std::memcmp(out.data() + 7 * 16, m_Blocks.data() + 7 * 16, 16), 0);
}

TEST_F(TextureDecrunch, ABadHeaderIsRefusedAndTheDataKept)
{
    Make({crunch::kFormatDXT1, crunch::kCodecZlib, 4, 4, 1, 1});
    const std::vector<std::vector<uint8_t>> streams = {
        {},                                                     // empty
        std::vector<uint8_t>(m_Stream.begin(), m_Stream.begin() + 19), // short header
        std::vector<uint8_t>(64, 0x5A),                         // not our container
    };
    for (const std::vector<uint8_t>& stream : streams)
    {
        // A new capture for each stream keeps the message of one case from being counted in the
        // next.
        LogCapture log;
        m_Stream = stream;
        EXPECT_TRUE(Run(4, 4, 1, 1).empty());
        EXPECT_EQ(Texts(log), std::vector<std::string>{"Failed getting crunch texture info."});
        EXPECT_EQ(m_Format, kTexFormatDXT5Crunched) << "the format stays crunched";
        EXPECT_EQ(m_Size, stream.size());
    }
    // Header fields out of range: level count 0 and 17, face count 2, a
    // format code 3.
    for (const auto& edit : {std::pair<size_t, uint8_t>{7, 0}, {7, 17}, {8, 2}, {5, 3}})
    {
        // The edit damages the stream, so each pass packs a good one first and has just one wrong
        // field.
        Make({crunch::kFormatDXT1, crunch::kCodecZlib, 4, 4, 1, 1});
        m_Stream[edit.first] = edit.second;
        LogCapture log;
        EXPECT_TRUE(Run(4, 4, 1, 1).empty());
        EXPECT_EQ(log.Count("Failed getting crunch texture info."), 1) << edit.first;
    }
}

TEST_F(TextureDecrunch, TruncatedOrMismatchedLevelsAreRefused)
{
    struct Case
    {
        const char* what;
        int32_t width, height, mips, faces;
        size_t cut;
    };
    // The stream is always 8 x 8 with four levels and one face. A case changes either what Run is
    // told about it or, through cut, how many bytes are missing at its end. Asking for five mips
    // fails at level index 4, as the stream ends at 3.
    const Case cases[] = {
        {"payload cut short", 8, 8, 4, 1, 3},
        {"texture larger than the stream", 16, 8, 4, 1, 0},
        {"texture smaller than the stream", 4, 8, 3, 1, 0},
        {"more mips than the stream holds", 8, 8, 5, 1, 0},
        {"cube texture over a single-face stream", 8, 8, 4, 6, 0},
        {"no faces", 8, 8, 4, 0, 0},
    };
    for (const Case& c : cases)
    {
        Make({crunch::kFormatDXT1, crunch::kCodecZlib, 8, 8, 4, 1});
        m_Stream.resize(m_Stream.size() - c.cut);
        LogCapture log;
        EXPECT_TRUE(Run(c.width, c.height, c.mips, c.faces).empty()) << c.what;
        // The header is intact in these cases, so the refusal comes from a level and logs this
        // text, not the one about the texture info.
        EXPECT_EQ(Texts(log), std::vector<std::string>{"Failed unpacking crunch mip level."}) << c.what;
        EXPECT_EQ(m_Format, kTexFormatDXT5Crunched) << c.what;
    }
    // A corrupt payload: its bytes flipped after the header and length.
    Make({crunch::kFormatDXT5, crunch::kCodecLZ4, 8, 8, 1, 1});
    // Starting behind the header and the four length bytes leaves both readable, so it is the
    // payload itself that fails to unpack.
    for (size_t i = crunch::kHeaderSize + 4; i < m_Stream.size(); ++i)
        m_Stream[i] ^= 0xFF;
    LogCapture log;
    EXPECT_TRUE(Run(8, 8, 1, 1).empty());
    EXPECT_EQ(log.Count("Failed unpacking crunch mip level."), 1);
}

TEST_F(TextureDecrunch, LevelSixteenIsRefused)
{
    // 16 levels of 1 x 1 decode; a 17th level index (16) is refused.
    Make({crunch::kFormatDXT1, crunch::kCodecZlib, 1, 1, 16, 1});
    // Each of the 16 levels is one DXT1 block, so the chain is 128 bytes long.
    EXPECT_EQ(Run(1, 1, 16, 1), m_Blocks);
    LogCapture log;
    EXPECT_TRUE(Run(1, 1, 17, 1).empty());
    EXPECT_EQ(log.Count("Failed unpacking crunch mip level."), 1);
}

TEST_F(TextureDecrunch, TheDecoderNeverWritesPastTheDestinationItIsGiven)
{
    Make({crunch::kFormatDXT5, crunch::kCodecZlib, 8, 8, 1, 1});
    crunch::Context* context = crunch::UnpackBegin(m_Stream.data(), m_Stream.size());
    ASSERT_NE(context, nullptr);
    // 2 x 2 blocks of 16 bytes: 64 bytes at a pitch of 32.
    std::vector<uint8_t> out(100, 0xEE);
    void* destination = out.data();
    // A row is 2 x 16 = 32 bytes and there are two rows, so 64 bytes at a pitch of 32 are the
    // least that works.
    EXPECT_FALSE(crunch::UnpackLevel(context, &destination, 1, 63, 32, 0)) << "one byte short";
    EXPECT_FALSE(crunch::UnpackLevel(context, &destination, 1, 100, 31, 0)) << "pitch narrower than a row";
    // Only one destination pointer exists, so the face count has to be refused before the decoder
    // looks for a second one.
    EXPECT_FALSE(crunch::UnpackLevel(context, &destination, 6, 100, 32, 0)) << "face count";
    EXPECT_FALSE(crunch::UnpackLevel(context, &destination, 1, 100, 32, 1)) << "level past the stream";
    // None of the refused calls may have written anything, not even a first row.
    EXPECT_EQ(out, std::vector<uint8_t>(100, 0xEE));
    // A wider pitch spreads the block rows.
    ASSERT_TRUE(crunch::UnpackLevel(context, &destination, 1, 100, 40, 0));
    // At a pitch of 40 the rows fill bytes 0 to 31 and 40 to 71. Bytes 32 and 72 lie just behind
    // them and must keep their fill.
    EXPECT_EQ(std::memcmp(out.data(), m_Blocks.data(), 32), 0);
    EXPECT_EQ(out[32], 0xEE);
    EXPECT_EQ(std::memcmp(out.data() + 40, m_Blocks.data() + 32, 32), 0);
    EXPECT_EQ(out[72], 0xEE);
    // Ends the context that UnpackBegin returned; it must not be used after this call.
    EXPECT_TRUE(crunch::UnpackEnd(context));
    EXPECT_FALSE(crunch::UnpackEnd(nullptr));
}

TEST_F(TextureDecrunch, TheHolderKeepsOneImageSizePerImage)
{
    Make({crunch::kFormatDXT1, crunch::kCodecLZ4, 16, 16, 5, 6});
    DecrunchSource source;
    source.data = m_Stream.data();
    source.size = m_Stream.size();
    source.width = 16;
    source.height = 16;
    source.mipCount = 5;
    source.imageCount = 6;
    DecrunchedTextureData holder;
    ASSERT_TRUE(holder.Decrunch(source));
    EXPECT_EQ(holder.format, kTexFormatDXT1);
    // One image is 16 + 4 + 1 + 1 + 1 = 23 blocks, or 184 bytes. This is the step from one face to
    // the next, not the size of the whole data.
    EXPECT_EQ(holder.imageSize, size_t(CalculateMipChainSize(16, 16, kTexFormatDXT1, 5)));
    EXPECT_EQ(holder.imageCount, 6);
    EXPECT_EQ(holder.mipCount, 5);
    EXPECT_EQ(std::vector<uint8_t>(holder.data.begin(), holder.data.end()), m_Blocks);

    // One image no longer matches the six faces in the stream. The level failure is logged first,
    // then the holder's own message.
    source.imageCount = 1;
    LogCapture log;
    DecrunchedTextureData refused;
    EXPECT_FALSE(refused.Decrunch(source));
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"Failed unpacking crunch mip level.", "Decrunching failed."}));
    EXPECT_TRUE(refused.data.empty());
}
} // namespace
