// Texture3D: creation limits and the new block, whole-mip pixel access with
// its checks, the upload through the device (and the dropped block of a
// non-readable texture), the stored form (round trip, version 1, refusal of
// damaged descriptions) and the streamed upload's command.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Texture3D.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using texturetest::TextureFixture;

// Drives volume textures through a fixture that makes, writes and reads them, then checks the
// results in raw block bytes, captured log lines and recorded device calls. Each test builds its
// own textures; what carries state between steps is the device capabilities, which some tests set
// before the call that depends on them, and the list of recorded calls, which grows as a test goes
// on. Stored-form tests write a good texture first, change single bytes or words of that copy and
// read it back. Pixels left unwritten keep the 0xCD fill, which makes them easy to tell from
// written ones.
class Texture3DTest : public TextureFixture
{
protected:
    Texture3D* Make() { return MakeTexture<Texture3D>(); }
    // The base call is qualified because this Read hides the template of the same name; an
    // unqualified Read<Texture3D> would not find it.
    Texture3D* Read(const std::vector<uint8_t>& bytes) { return TextureFixture::Read<Texture3D>(bytes); }
};

// Runs one table of sizes and formats, where a null message marks the case that must succeed. The
// first row has every side at the allowed 2048, so only the total can refuse it: 2048 x 2048 x
// 2048 x 4 bytes is 32 GB.
TEST_F(Texture3DTest, InitTextureRefusesSizesAndFormatsOutsideItsLimits)
{
    struct Case
    {
        int32_t width, height, depth, format;
        int32_t npot;
        const char* message;
    };
    const Case cases[] = {
        {2048, 2048, 2048, kTexFormatRGBA32, 2,
         "Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed"},
        {2049, 1, 1, kTexFormatRGBA32, 2,
         "Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)"},
        {-4, 4, 4, kTexFormatRGBA32, 2, "out of range width / height / depth (-4x4x4, max allowed 2048)"},
        {100, 64, 64, kTexFormatRGBA32, 0, "NPOT Texture3D is not supported (100x64x64)"},
        {4, 4, 4, kTexFormatDXT1, 2, "Texture3D does not support compressed formats (format 10)"},
        {4, 4, 4, 200, 2, "Invalid texture format (200) for Texture3D"},
        {64, 32, 16, kTexFormatRGBA32, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        // Must be set before InitTexture, as the same kind of size passes or fails by this value:
        // 100x64x64 is refused at 0.
        GetGraphicsCaps().npotSupport = c.npot;
        // A new capture for each row, so a count of 1 belongs to this row alone.
        LogCapture logs;
        Texture3D* texture = Make();
        const bool made = texture->InitTexture(c.width, c.height, c.depth, TextureFormat(c.format), false);
        EXPECT_EQ(made, c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_EQ(logs.Count(c.message), 1);
            EXPECT_EQ(texture->GetData(), nullptr);
        }
        Destroy(texture);
    }
}

// Checks the size, alignment and fill of a fresh block, then that a refused InitTexture leaves the
// old block in place. The chain is 75 pixels of 4 bytes, 300 in all.
TEST_F(Texture3DTest, NewBlockHoldsTheChainAndOneMorePixelOf0xCD)
{
    Texture3D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(8, 4, 2, kTexFormatRGBA32, true));
    EXPECT_EQ(texture->GetMipmapCount(), 4);
    // 8x4x2 + 4x2x1 + 2x1x1 + 1x1x1 pixels.
    EXPECT_EQ(texture->GetDataSize(), (64u + 8u + 2u + 1u) * 4u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(texture->GetData()) % 32, 0u);
    // Runs 4 bytes past the reported size, to 304, since the block is allocated one pixel longer
    // than GetDataSize says. Shrinking the allocation to the reported size would make this loop
    // read outside it.
    for (uint32_t i = 0; i < texture->GetDataSize() + 4; ++i)
        ASSERT_EQ(texture->GetData()[i], 0xCD) << i;
    // Mip 2 starts behind levels 0 and 1, at 72 pixels or byte 288.
    EXPECT_EQ(CalculateVolumeMipOffset(8, 4, 2, kTexFormatRGBA32, 2), (64u + 8u) * 4u);
    // A failed re-initialisation keeps the block.
    const uint8_t* block = texture->GetData();
    // 4096 is over the side limit of 2048, so this fails before the existing block is replaced.
    EXPECT_FALSE(texture->InitTexture(4096, 1, 1, kTexFormatRGBA32, false));
    EXPECT_EQ(texture->GetData(), block);
    EXPECT_EQ(texture->GetDimension(), kTexDim3D);
    EXPECT_EQ(texture->GetDeviceImageCount(), 2);
}

// Writes and reads whole mips as bytes and as floats, then calls with one wrong argument at a
// time. Level 0 has 32 pixels, so mip 1 starts at byte 128, and byte 127 must still hold the fill
// after mip 1 is written.
TEST_F(Texture3DTest, PixelsOfOneMipRoundTripAndChecksFailInOrder)
{
    Texture3D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(4, 4, 2, kTexFormatRGBA32, true));
    // Mip 1 is 2 x 2 x 1: a 2 x 2 image after the 4 x 8 level 0.
    const ColorRGBA32 colors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    ASSERT_TRUE(texture->SetPixels32(4, colors, 1));
    EXPECT_EQ(texture->GetData()[32 * 4], 1);
    EXPECT_EQ(texture->GetData()[32 * 4 - 1], 0xCD);
    ColorRGBA32 back[4];
    ASSERT_TRUE(texture->GetPixels32(4, back, 1));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::memcmp(&back[i], &colors[i], 4), 0);
    ColorRGBAf floats[32];
    for (ColorRGBAf& c : floats)
        c = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(texture->SetPixels(32, floats, 0));
    EXPECT_EQ(texture->GetData()[0], 255);
    EXPECT_EQ(texture->GetData()[1], 0);
    ColorRGBAf read[32];
    ASSERT_TRUE(texture->GetPixels(32, read, 0));
    EXPECT_FLOAT_EQ(read[31].r, 1.0f);

    LogCapture logs;
    // A count of zero returns false without logging, unlike the other refusals here.
    EXPECT_FALSE(texture->GetPixels32(0, back, 0));
    EXPECT_TRUE(logs.Get().empty());
    // The chain is 4x4x2, 2x2x1, 1x1x1, so 3 is the first level past its end.
    EXPECT_FALSE(texture->GetPixels32(4, back, 3));
    EXPECT_EQ(logs.Count("Invalid mip level"), 1);
    EXPECT_FALSE(texture->SetPixels32(3, colors, 1));
    EXPECT_EQ(logs.Count("SetPixels32 called with invalid number of pixels in the array"), 1);

    Texture3D* flat = Make();
    ASSERT_TRUE(flat->InitTexture(4, 4, 1, kTexFormatRGBA32, false));
    ColorRGBA32 small[15];
    // One pixel short of the 16 that a single 4x4 layer needs.
    EXPECT_FALSE(flat->GetPixels32(15, small, 0));
    EXPECT_EQ(logs.Count("GetPixels32 called with insufficient pixel buffer size (15), must be at least 4x4"), 1);
    EXPECT_EQ(flat->GetData()[0], 0xCD);

    // InitTexture is never called on this one, so it has no block to read from.
    Texture3D* empty = Make();
    EXPECT_FALSE(empty->GetPixels32(4, back, 0));
    EXPECT_EQ(logs.Count("Texture has no data"), 1);
}

// The first four pixels form one layer at 0 and the last four the other at 200, so the single
// pixel of mip 1 is 800 / 8 = 100. Filtering each layer by itself would give 0 or 200 instead. The
// tolerance of 1 leaves room for rounding.
TEST_F(Texture3DTest, RebuildMipMapAveragesTheVolume)
{
    Texture3D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(2, 2, 2, kTexFormatRGBA32, true));
    ColorRGBA32 level0[8];
    for (int i = 0; i < 8; ++i)
        level0[i] = ColorRGBA32(uint8_t(i < 4 ? 0 : 200), 0, 0, 255);
    ASSERT_TRUE(texture->SetPixels32(8, level0, 0));
    texture->RebuildMipMap();
    ColorRGBA32 top;
    ASSERT_TRUE(texture->GetPixels32(1, &top, 1));
    EXPECT_NEAR(int(top.r), 100, 1);
}

// Follows the block through Apply for a readable texture, a non-readable one and a device without
// volume support. Recorded calls add up over the test, so the later counts of 2 include the first
// upload.
TEST_F(Texture3DTest, UploadSendsTheBlockAndANonReadableTextureDropsIt)
{
    GetGraphicsCaps().supports3DTextures = true;
    Texture3D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    texture->Apply(false);
    std::vector<std::string> uploads = Calls("UploadTexture3D(");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find("size=256,"), std::string::npos) << uploads[0];
    EXPECT_NE(uploads[0].find("4x4x4, format=4, mips=1, flags=0"), std::string::npos) << uploads[0];
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture);
    EXPECT_NE(texture->GetData(), nullptr);

    // A non-readable one (its stored flag cleared) frees its block once sent.
    Texture3D* readable = Make();
    ASSERT_TRUE(readable->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    std::vector<uint8_t> bytes = Write(*readable);
    // The flag sits (aligned) before the pixel byte count, which the 0xCD
    // pixels follow.
    size_t count = bytes.size();
    // The data size field also holds 32, so the match takes in four fill bytes to find the count
    // right before the pixels. The bound keeps the eight-byte compare inside the buffer, and an
    // unchanged count means nothing was found.
    for (size_t i = DescriptionStart(bytes); i + 8 < bytes.size(); ++i)
        if (std::memcmp(&bytes[i], "\x20\0\0\0\xCD\xCD\xCD\xCD", 8) == 0)
        {
            count = i;
            break;
        }
    ASSERT_LT(count, bytes.size());
    ASSERT_EQ(bytes[count - 4], 1);
    bytes[count - 4] = 0;
    Texture3D* unreadable = Read(bytes);
    ASSERT_NE(unreadable->GetData(), nullptr);
    EXPECT_FALSE(unreadable->GetIsReadable());
    unreadable->Apply(false);
    // One call from each Apply so far; creating, writing and reading textures sent nothing.
    EXPECT_EQ(Calls("UploadTexture3D(").size(), 2u);
    EXPECT_EQ(unreadable->GetData(), nullptr);
    EXPECT_EQ(unreadable->GetDataSize(), 0u);
    EXPECT_EQ(unreadable->GetRuntimeMemorySize(), 0);

    // Without volume textures nothing is sent.
    GetGraphicsCaps().supports3DTextures = false;
    // This texture still has its pixels, so the missing capability is what stops the upload.
    readable->Apply(false);
    EXPECT_EQ(Calls("UploadTexture3D(").size(), 2u);
}

// Requires a second write to match the first byte for byte, then damages one description word per
// row. The intact texture has 16 + 2 + 1 pixels in 3 mips, 76 bytes: a data size of 16 is too
// small for the chain, while 80 covers it but disagrees with the stored count of 76.
TEST_F(Texture3DTest, StoredFormRoundTripsAndDamagedDescriptionsKeepNoPixels)
{
    Texture3D* texture = Make();
    texture->SetName("Volume");
    ASSERT_TRUE(texture->InitTexture(4, 2, 2, kTexFormatRGBA32, true));
    const ColorRGBA32 red[16] = {};
    ASSERT_TRUE(texture->SetPixels32(16, red, 0));
    const std::vector<uint8_t> bytes = Write(*texture);
    Texture3D* back = Read(bytes);
    ASSERT_NE(back->GetData(), nullptr);
    EXPECT_EQ(back->GetDataSize(), texture->GetDataSize());
    EXPECT_EQ(back->GetMipmapCount(), 3);
    EXPECT_EQ(back->GetDepth(), 2);
    EXPECT_EQ(std::memcmp(back->GetData(), texture->GetData(), texture->GetDataSize()), 0);
    EXPECT_EQ(Write(*back), bytes);

    const size_t start = DescriptionStart(bytes);
    struct Case
    {
        size_t word;
        uint32_t value;
        const char* problem;
    };
    const Case cases[] = {
        {0, 4096, "a size out of range"},
        {2, 0x80000000u, "a size out of range"},
        {3, uint32_t(kTexFormatDXT1), "an invalid format"},
        {4, 4, "a mip count outside its chain"},
        {5, 16, "a data size smaller than its mip chain"},
        {5, 0xFFFFFFF0u, "too many pixel bytes"},
        {5, texture->GetDataSize() + 4, "a byte count that differs from its data size"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.problem);
        std::vector<uint8_t> damaged = bytes;
        // Words count from the width: width, height, depth, format, mips, data size. Word 5
        // therefore lies 20 bytes after the start.
        PutWord(damaged, start + 4 * c.word, c.value);
        LogCapture logs;
        Texture3D* read = Read(damaged);
        EXPECT_EQ(read->GetData(), nullptr);
        EXPECT_EQ(read->GetDataSize(), 0u);
        EXPECT_EQ(logs.Count(std::string("Corrupt texture 'Volume' in '")), 1);
        EXPECT_EQ(logs.Count(c.problem), 1);
    }
}
// Builds a big-endian object by hand, in the order the type tree lists its fields, since a word
// out of place would shift all that follow. A 2x1x2 volume of 2-byte pixels takes 8 bytes, and
// each pair must come back swapped: 1, 2 becomes 2, 1.
TEST_F(Texture3DTest, SwappedConvertingReadSwapsSixteenBitPixels)
{
    Texture3D* layout = Make();
    TypeTree tree;
    GenerateTypeTreeForObject(*layout, tree, 0);
    texturetest::BigEndian data;
    data.Word(0);                                                          // name
    for (uint32_t word : {2u, 1u, 2u, uint32_t(kTexFormatRGB565), 1u, 8u}) // sides, format, mips, data size
        data.Word(word);
    for (uint32_t word : {1u, 1u, 0u, 0u}) // sampler settings
        data.Word(word);
    data.bytes.insert(data.bytes.end(), {1, 0, 0, 0}); // readable, padding
    data.Word(8);
    const std::vector<uint8_t> stored = {1, 2, 3, 4, 5, 6, 7, 8};
    data.bytes.insert(data.bytes.end(), stored.begin(), stored.end());
    data.Word(0); // stream offset, size, path
    data.Word(0);
    data.Word(0);
    Texture3D* texture = Make();
    LogCapture logs;
    texturetest::ReadSwappedConverting(*texture, tree, data.bytes);
    EXPECT_TRUE(logs.Get().empty()) << (logs.Get().empty() ? "" : logs.Get()[0]);
    ASSERT_NE(texture->GetData(), nullptr);
    EXPECT_EQ(texture->GetDepth(), 2);
    EXPECT_EQ(std::vector<uint8_t>(texture->GetData(), texture->GetData() + 8),
              (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 8, 7}));
}
} // namespace
