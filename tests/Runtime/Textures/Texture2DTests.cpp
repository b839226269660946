// Texture2D: creation limits and sizes, the copy-on-write pixel store, raw
// data loading and resizing, the stored form (round trip, version 1, byte
// swapping, refusal of damaged descriptions), image extraction, and the
// script-side pixel reads, writes and mip regeneration.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/resource.h>

#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureBlockDecoding.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using texturetest::TextureFixture;

class Texture2DTest : public TextureFixture
{
protected:
    // Serialises into a temporary buffer and copies the result into a plain vector, which tests
    // can patch and compare.
    std::vector<uint8_t> Write(Texture2D& texture)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        WriteObjectToMemory(buffer, texture, 0);
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
    // The reverse of Write: it fills a new texture from the bytes. A damaged description still
    // returns a texture, so the caller has to look at its state and at the log.
    Texture2D* Read(const std::vector<uint8_t>& bytes)
    {
        Texture2D* texture = MakeTexture();
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        for (uint8_t byte : bytes)
            buffer.push_back(byte);
        ReadObjectFromMemory(*texture, buffer, 0);
        return texture;
    }
    // Copies the bytes instead of casting the pointer, so the offset needs no alignment. The
    // caller must leave four bytes at the offset.
    static void PutWord(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); }
    static int32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
    {
        int32_t value;
        std::memcpy(&value, &bytes[at], 4);
        return value;
    }
};

TEST_F(Texture2DTest, InitTextureRefusesSizesAndFormatsOutsideItsLimits)
{
    // Switched off on purpose: the format itself is valid, so this case reaches the platform check
    // rather than the check for invalid formats.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf] = false;
    struct Case
    {
        int32_t width, height, format;
        const char* message;
    };
    // The limit is inclusive: 16384 passes and 16385 does not. A null message marks a case that
    // must succeed.
    const Case cases[] = {
        {16384, 1, kTexFormatARGB32, nullptr},
        {16385, 1, kTexFormatARGB32, "Texture has out of range width / height"},
        {-1, 4, kTexFormatARGB32, "Texture has out of range width / height"},
        {4, 4, 37, "TextureFormat is invalid!"},
        {4, 4, kTexFormatRGBAHalf, "TextureFormat 17 is not supported on this platform"},
        {4, 4, kTexFormatRGBFloat, nullptr},
        {4, 4, kTexFormatDXT5, nullptr},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = MakeTexture();
        LogCapture logs;
        const bool made = texture->InitTexture(c.width, c.height, TextureFormat(c.format), 0);
        EXPECT_EQ(made, c.message == nullptr) << c.width << " " << c.format;
        if (c.message != nullptr)
        {
            EXPECT_EQ(logs.Count(c.message), 1) << c.message;
            // A refused texture stays empty, with no pixel block and dimension 0, rather than half
            // set up.
            EXPECT_EQ(texture->GetTextureData(), nullptr);
            EXPECT_EQ(texture->GetDimension(), 0);
        }
    }
}

TEST_F(Texture2DTest, MipCountAndDeviceSizeFollowTheDevicesNPOTLevel)
{
    // At this level the device side is rounded up to powers of two: 100 x 60 becomes 128 x 64. The
    // mip count follows the device size, so there are 8 levels from 128 down to 1, where 100 alone
    // would give 7.
    GetGraphicsCaps().npotSupport = 1;
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatARGB32, kTextureCreateMipMap));
    EXPECT_EQ(texture->GetMipmapCount(), 8);
    EXPECT_EQ(texture->GetGPUWidth(), 128);
    EXPECT_EQ(texture->GetGPUHeight(), 64);
    EXPECT_FALSE(texture->IsPowerOfTwoSized());
    float x, y;
    texture->GetTexelSize(x, y);
    // The texel size is measured on the device size, 128, and not on the 100 columns of stored
    // data.
    EXPECT_FLOAT_EQ(x, 1.0f / 128);
    // The stored bytes still follow the 100 x 60 data, though with the 8 levels of the device
    // chain.
    EXPECT_EQ(texture->GetCompleteImageSize(), uint32_t(CalculateMipChainSize(100, 60, kTexFormatARGB32, 8)));

    GetGraphicsCaps().npotSupport = 2;
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatARGB32, kTextureCreateMipMap, 1, 20));
    EXPECT_EQ(texture->GetMipmapCount(), 1);
}

TEST_F(Texture2DTest, NewDataIsFilledUnlessAskedNotTo)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    const SharedTextureData* data = texture->GetTextureData();
    // Sixty-four bytes of pixels and four bytes more at the end. Index 63 is therefore the last
    // pixel byte, and the checks on the fill stop there.
    ASSERT_EQ(data->data.size(), 4u * 4 * 4 + 4);
    EXPECT_EQ(data->data[0], 0xCD);
    EXPECT_EQ(data->data[63], 0xCD);
    // The same texture is initialised again, which replaces its block. Without the fill the first
    // byte is 0 and not 0xCD.
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateDontFill));
    EXPECT_EQ(texture->GetTextureData()->data[0], 0);
}

TEST_F(Texture2DTest, WritingACopyLeavesTheOriginalUnchanged)
{
    Texture2D* original = MakeTexture();
    ASSERT_TRUE(original->InitTexture(8, 8, kTexFormatRGBA32, 0));
    Texture2D* copy = MakeTexture();
    copy->InitTexture(8, 8, kTexFormatRGBA32, 0);
    // Sharing replaces the block the copy has just made with the original's. Both textures then
    // hold the same block, and its count is 2.
    copy->ShareTextureData(*original);
    ASSERT_EQ(copy->GetTextureData(), original->GetTextureData());
    EXPECT_EQ(original->GetTextureData()->refCount.load(), 2);

    ImageReference pixels;
    // Asking for a writable view is what separates the two. The copy gets its own block before a
    // pixel can be written, so the original never sees the 7.
    ASSERT_TRUE(copy->GetWriteImageReference(pixels, 0, 0));
    pixels.GetRow(0)[0] = 7;
    EXPECT_NE(copy->GetTextureData(), original->GetTextureData());
    EXPECT_EQ(original->GetTextureData()->data[0], 0xCD);
    EXPECT_EQ(copy->GetTextureData()->data[0], 7);
    // The copy gave up its reference when it split off, so only the original still holds the
    // block.
    EXPECT_EQ(original->GetTextureData()->refCount.load(), 1);

    // The copy owns its block by now and has to survive the end of the original.
    Destroy(original);
    EXPECT_EQ(copy->GetTextureData()->data[0], 7);
}

TEST_F(Texture2DTest, CopyOnWriteThreadReaderSeesOnlyTheOriginalPixels)
{
    Texture2D* original = MakeTexture();
    ASSERT_TRUE(original->InitTexture(64, 64, kTexFormatRGBA32, 0));
    SharedTextureData* shared = original->GetTextureData();
    shared->AddRef(); // the reader's reference, as an upload holds one
    std::atomic<bool> done{false};
    std::atomic<int32_t> wrong{0};
    // Scans the shared block again and again and counts each byte that is not the fill value. The
    // thread drops its own reference when it ends, so the block cannot go away during a scan.
    std::thread reader(
        [&]
        {
            while (!done.load(std::memory_order_acquire))
                for (uint8_t byte : shared->data)
                    wrong += byte != 0xCD;
            shared->Release();
        });
    // Each round shares, splits, overwrites the copy and destroys it. The written values run from
    // 0 to 19 and never equal 0xCD, so a write that landed in the shared block could be seen by
    // the reader.
    for (int round = 0; round < 20; ++round)
    {
        Texture2D* copy = MakeTexture();
        copy->ShareTextureData(*original);
        ImageReference pixels;
        ASSERT_TRUE(copy->GetWriteImageReference(pixels, 0, 0));
        std::memset(pixels.GetRow(0), round, size_t(pixels.GetRowBytes()) * pixels.GetHeight());
        Destroy(copy);
    }
    // The flag has to be set before the join, since the reader loops until it sees it.
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(Texture2DTest, LoadRawTextureDataNeedsAWholeImage)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(4, 2, kTexFormatRGBA32, 0));
    // Four by two pixels of four bytes make 32. One byte fewer is refused, and the fill value must
    // still be there afterwards, so nothing was copied in part.
    std::vector<uint8_t> bytes(32, 0x11);
    EXPECT_FALSE(texture->LoadRawTextureData(bytes.data(), 31));
    EXPECT_EQ(texture->GetTextureData()->data[0], 0xCD);
    EXPECT_TRUE(texture->LoadRawTextureData(bytes.data(), 32));
    EXPECT_EQ(texture->GetTextureData()->data[31], 0x11);
}

TEST_F(Texture2DTest, ResizeRefusesCompressedTargets)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    LogCapture logs;
    EXPECT_FALSE(texture->Resize(8, 8, kTexFormatDXT1, false));
    EXPECT_EQ(logs.Count("Can't resize to a compressed texture format"), 1);
    // A successful resize changes size, format and mip chain together: 8 x 2 has the levels 8, 4,
    // 2 and 1, which makes four.
    EXPECT_TRUE(texture->Resize(8, 2, kTexFormatRGB24, true));
    EXPECT_EQ(texture->GetDataWidth(), 8);
    EXPECT_EQ(texture->GetMipmapCount(), 4);
}

// Stored layout offsets of an unnamed texture (name length word first).
constexpr size_t kWidthAt = 4, kHeightAt = 8, kImageSizeAt = 12, kFormatAt = 16, kMipCountAt = 20, kImageCountAt = 28,
                 kDataSizeAt = 60;

TEST_F(Texture2DTest, StoredFormReadsBackToTheSameBytes)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(8, 4, kTexFormatRGB565, kTextureCreateMipMap));
    // Set so that the round trip also covers a value from the texture settings.
    texture->SetWrapMode(1);
    std::vector<uint8_t> bytes = Write(*texture);
    // These checks tie the layout offsets to what is really written. The tests that patch stored
    // bytes depend on the same offsets.
    ASSERT_EQ(WordAt(bytes, kWidthAt), 8);
    ASSERT_EQ(WordAt(bytes, kFormatAt), kTexFormatRGB565);
    ASSERT_EQ(WordAt(bytes, kMipCountAt), 4);
    ASSERT_EQ(uint32_t(WordAt(bytes, kDataSizeAt)), texture->GetCompleteImageSize());
    LogCapture logs;
    Texture2D* again = Read(bytes);
    EXPECT_TRUE(logs.Get().empty());
    ASSERT_NE(again->GetTextureData(), nullptr);
    EXPECT_EQ(again->GetMipmapCount(), 4);
    EXPECT_EQ(again->GetDimension(), 2);
    EXPECT_EQ(again->GetSettings().m_WrapMode, 1);
    // Comparing the whole output catches fields that have no check of their own above.
    EXPECT_EQ(Write(*again), bytes);

    // The empty form of a texture without pixels reads without complaint.
    Texture2D* empty = MakeTexture();
    std::vector<uint8_t> none = Write(*empty);
    Texture2D* emptyAgain = Read(none);
    EXPECT_TRUE(logs.Get().empty());
    EXPECT_EQ(emptyAgain->GetTextureData(), nullptr);
    EXPECT_EQ(Write(*emptyAgain), none);
}

TEST_F(Texture2DTest, AStreamedTextureKeepsItsDescriptionThroughARoundTrip)
{
    Texture2D* texture = MakeTexture();
    // The native flag leaves the texture without a pixel block, as its pixels are to come from the
    // stream.
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, kTextureCreateNative));
    ASSERT_EQ(texture->GetTextureData(), nullptr);
    // Path and size describe where the pixels lie: 16 x 16 pixels of four bytes, 1024 bytes.
    texture->GetStreamData().path = CoreString("sharedassets0.assets.resS");
    texture->GetStreamData().size = 16 * 16 * 4;
    std::vector<uint8_t> bytes = Write(*texture);
    ASSERT_EQ(WordAt(bytes, kWidthAt), 16);
    ASSERT_EQ(WordAt(bytes, kFormatAt), kTexFormatRGBA32);
    // The image size still states 1024 bytes while the stored data size is 0. With stream
    // information present this is a valid pair and not a damaged description.
    ASSERT_EQ(WordAt(bytes, kImageSizeAt), 16 * 16 * 4);
    ASSERT_EQ(WordAt(bytes, kDataSizeAt), 0);
    // Not readable: nothing is kept in memory for the streamed pixels.
    bytes[kMipCountAt + 4] = 0;
    LogCapture logs;
    Texture2D* again = Read(bytes);
    EXPECT_TRUE(logs.Get().empty());
    // A missing block and an empty one are both accepted, as neither keeps pixels in memory.
    EXPECT_TRUE(again->GetTextureData() == nullptr || again->GetTextureData()->data.empty());
    EXPECT_EQ(again->GetDataWidth(), 16);
    // Its pixels reach the device only through the streamed upload.
    again->UploadTexture(false);
    EXPECT_TRUE(Calls("UploadTexture2D(").empty());
    // The upload must leave the stream description as it was, or writing the texture again would
    // lose the way to its pixels.
    EXPECT_EQ(again->GetStreamData().size, uint32_t(16 * 16 * 4));
    EXPECT_EQ(Write(*again), bytes);
}

TEST_F(Texture2DTest, DamagedDescriptionsKeepNoPixels)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, 0));
    // The valid form of one 8 x 8 image: 256 bytes, one mip. Each case changes a single word of a
    // fresh copy, so just one rule is broken at a time.
    const std::vector<uint8_t> good = Write(*texture);
    struct Case
    {
        size_t at;
        int32_t value;
        const char* problem;
    };
    // An 8 x 8 image has at most 4 levels, so 5 is too many. An image size of 255 is one below the
    // 256 bytes needed, while 512 holds the chain but does not match the 256 bytes stored. The
    // last count times 256 bytes gives 2^36, more than 32 bits can hold.
    const Case cases[] = {
        {kFormatAt, 37, "an invalid format"},
        {kWidthAt, 16385, "a size out of range"},
        {kHeightAt, -2, "a size out of range"},
        {kMipCountAt, 5, "a mip count outside its chain"},
        {kImageSizeAt, 255, "an image size smaller than its mip chain"},
        {kImageSizeAt, 512, "a byte count that differs from its images"},
        {kImageCountAt, 0x10000000, "too many pixel bytes"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bad = good;
        PutWord(bad, c.at, c.value);
        LogCapture logs;
        Texture2D* read = Read(bad);
        EXPECT_EQ(logs.Count(std::string("Corrupt texture '' in '")), 1) << c.problem;
        EXPECT_EQ(logs.Count(c.problem), 1) << c.problem;
        EXPECT_EQ(read->GetTextureData(), nullptr);
        // The size goes back to 0 along with the pixels, so no later code meets dimensions without
        // data behind them.
        EXPECT_EQ(read->GetDataWidth(), 0);
    }
}

// A readable texture whose description states 256 MiB of pixels but whose
// stored bytes hold none (and no stream) is refused before any block of that
// size exists: the process's peak resident size grows far less than that.
TEST_F(Texture2DTest, ReadableTextureWithoutPixelBytesAllocatesNothingForItsStatedImages)
{
    Texture2D* texture = MakeTexture();
    // A native texture supplies a well-formed description with no pixel bytes, and the words are
    // then patched to state large images.
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, kTextureCreateNative));
    std::vector<uint8_t> bytes = Write(*texture);
    ASSERT_EQ(WordAt(bytes, kDataSizeAt), 0);
    // One image is 4096 x 4096 x 4 bytes, 64 MiB, and the image count of 4 written below brings
    // the total to 256 MiB.
    const int32_t side = 4096, imageSize = side * side * 4;
    PutWord(bytes, kWidthAt, side);
    PutWord(bytes, kHeightAt, side);
    PutWord(bytes, kFormatAt, kTexFormatRGBA32);
    PutWord(bytes, kMipCountAt, 1);
    PutWord(bytes, kImageSizeAt, imageSize);
    PutWord(bytes, kImageCountAt, 4);
    // The readable flag is the byte right after the mip count. It must be set, since an unreadable
    // texture may lack pixels.
    bytes[kMipCountAt + 4] = 1;
    // The peak never falls, so memory that was taken and freed again during the read would still
    // show. Linux reports it in KiB.
    auto peakResidentKiB = []
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return int64_t(usage.ru_maxrss);
    };
    const int64_t peakBefore = peakResidentKiB();
    LogCapture logs;
    Texture2D* read = Read(bytes);
    // The bound is one image, 65536 KiB or a quarter of the stated total, which leaves room for
    // ordinary growth of the process.
    EXPECT_LT(peakResidentKiB() - peakBefore, int64_t(imageSize / 1024));
    EXPECT_EQ(logs.Count("Corrupt texture '' in '"), 1);
    EXPECT_EQ(logs.Count("no pixel bytes"), 1);
    EXPECT_EQ(read->GetTextureData(), nullptr);
}

// Version 1 of the stored form: "m_MipMap" in place of "m_MipCount".
struct Version1Texture
{
    // The defaults describe a single 16 x 8 image with one byte per pixel. The test sets the byte
    // count and the pixels to match the mip flag.
    int32_t m_Width = 16, m_Height = 8, m_CompleteImageSize = 0, m_TextureFormat = kTexFormatAlpha8;
    bool m_MipMap = false;
    bool m_IsReadable = true;
    int32_t m_ImageCount = 1, m_TextureDimension = 2;
    std::vector<uint8_t> pixels;
    // The order of the calls is the order of the stored fields, and the names are those a reader
    // matches on, so neither can change freely.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_CompleteImageSize, "m_CompleteImageSize");
        transfer.Transfer(m_TextureFormat, "m_TextureFormat");
        transfer.Transfer(m_MipMap, "m_MipMap");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        // Two one-byte flags precede this, and padding brings the next word back to a four-byte
        // boundary.
        transfer.Align();
        transfer.Transfer(m_ImageCount, "m_ImageCount");
        transfer.Transfer(m_TextureDimension, "m_TextureDimension");
        // The length is stored ahead of the bytes, as the reader has to know it before it can take
        // them.
        uint32_t size = uint32_t(pixels.size());
        transfer.TransferTypelessDataSize(size, "image data", kNoTransferFlags);
        transfer.TransferTypelessDataBytes(size, pixels.data());
    }
};

TEST_F(Texture2DTest, Version1MipMapFlagGivesOneLevelOrTheWholeChain)
{
    for (bool mipMap : {false, true})
    {
        Version1Texture old;
        old.m_MipMap = mipMap;
        // For 16 x 8 the full chain has 5 levels with 128 + 32 + 8 + 2 + 1 texels. Without the
        // flag only the first level is stored.
        old.m_CompleteImageSize = int32_t(CalculateMipChainSize(16, 8, kTexFormatAlpha8, mipMap ? 5 : 1));
        old.pixels.assign(size_t(old.m_CompleteImageSize), 3);
        StoredObject stored(old, "Texture2D");
        Texture2D* texture = MakeTexture();
        LogCapture logs;
        // Reads through the stored type description, where the old flag stands in place of a mip
        // count. The texture has to turn true into the whole chain and false into one level.
        stored.Read([&](TypeTreeMatchingReader& reader) { texture->TransferMatchingRead(reader); });
        EXPECT_TRUE(logs.Get().empty());
        EXPECT_EQ(texture->GetMipmapCount(), mipMap ? 5 : 1);
        ASSERT_NE(texture->GetTextureData(), nullptr);
        EXPECT_EQ(texture->GetTextureData()->data[0], 3);
    }
}

using texturetest::BigEndian;

TEST_F(Texture2DTest, SwappedConvertingReadSwapsPixelUnitsByFormat)
{
    Texture2D* layout = MakeTexture();
    // The type tree comes from a texture of the current form, while the data below is put together
    // by hand in big-endian order. The words must therefore follow the current field order
    // exactly.
    TypeTree tree;
    GenerateTypeTreeForObject(*layout, tree, 0);
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> stored, expected;
    };
    // The unit that is swapped depends on the format: two bytes for a 16-bit pixel, four for each
    // float channel, and none for single bytes.
    const Case cases[] = {
        {kTexFormatRGB565, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 1, 4, 3, 6, 5, 8, 7}},
        {kTexFormatARGBFloat, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},
        {kTexFormatAlpha8, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases)
    {
        const int32_t width = int32_t(c.stored.size()) / GetBytesFromTextureFormat(c.format);
        BigEndian data;
        data.Word(0); // name
        // In stored order: width, height 1, image size, format and mip count 1.
        for (uint32_t word : {uint32_t(width), 1u, uint32_t(c.stored.size()), uint32_t(c.format), 1u})
            data.Word(word);
        data.bytes.insert(data.bytes.end(), {1, 0, 0, 0}); // readable, padding
        // Image count 1 and dimension 2, then six more words, so that the data size lands at byte
        // 60 when counted from the name length.
        for (uint32_t word : {1u, 2u, 1u, 1u, 0u, 0u, 0u, 0u})
            data.Word(word);
        data.Word(uint32_t(c.stored.size()));
        data.bytes.insert(data.bytes.end(), c.stored.begin(), c.stored.end());
        data.Word(0); // stream offset, size, path
        data.Word(0);
        data.Word(0);
        Texture2D* texture = MakeTexture();
        LogCapture logs;
        texturetest::ReadSwappedConverting(*texture, tree, data.bytes);
        EXPECT_TRUE(logs.Get().empty()) << (logs.Get().empty() ? "" : logs.Get()[0]);
        ASSERT_NE(texture->GetTextureData(), nullptr) << c.format;
        const dynamic_array<uint8_t>& pixels = texture->GetTextureData()->data;
        // Only the leading bytes are compared, because the block may be longer than the pixels.
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + long(c.expected.size())), c.expected)
            << c.format;
    }
}

TEST_F(Texture2DTest, ExtractionDecodesBlockFormatsAndCropsTheTemporary)
{
    // 98 x 62 DXT1 of one flat colour: the decoder works on a 100 x 64 image.
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(98, 62, kTexFormatDXT1, 0));
    SharedTextureData* data = texture->GetTextureData();
    // Fills each eight-byte block. The condition stops before a partial block, so the copy never
    // runs past the image.
    for (size_t block = 0; block + 8 <= data->imageSize; block += 8)
    {
        // Both endpoints are 0xF800 in little-endian order, which is full red in 5-6-5 bits. With
        // all indices zero, each texel takes the first endpoint.
        const uint8_t red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}; // both endpoints pure red
        std::memcpy(data->data.data() + block, red, 8);
    }
    Image out(98, 62, kTexFormatRGBA32);
    ASSERT_TRUE(texture->ExtractImage(out, kImageBlitCopy, false, 0));
    // The last pixel of the last row is the one that a wrong row length in the crop would move
    // first.
    EXPECT_EQ(out.GetRow(61)[97 * 4], 255);
    EXPECT_EQ(out.GetRow(61)[97 * 4 + 1], 0);
    EXPECT_EQ(out.GetRow(0)[3], 255);
}

TEST_F(Texture2DTest, ExtractionPicksTheMipBySizeAndRepeatsTheLastColumn)
{
    // The chosen level is one where neither side exceeds the request. For 64 x 16 out of 256 x
    // 256, level 2 is still 64 high, so the choice goes on to level 4, which is 16 x 16.
    EXPECT_EQ(PickMipLevelForSize(256, 256, 9, 64, 64), 2);
    EXPECT_EQ(PickMipLevelForSize(256, 256, 9, 64, 16), 4);
    // With two levels the choice stops at level 1, although 8 x 8 would call for a smaller one.
    EXPECT_EQ(PickMipLevelForSize(256, 256, 2, 8, 8), 1);
    // A request larger than the texture gets level 0.
    EXPECT_EQ(PickMipLevelForSize(64, 64, 7, 256, 256), 0);

    Texture2D* texture = MakeTexture();
    // The source is one column narrower and one row shorter than the target, so the extraction has
    // to fill texels that have no source.
    ASSERT_TRUE(texture->InitTexture(3, 1, kTexFormatRGBA32, 0));
    ImageReference pixels;
    ASSERT_TRUE(texture->GetWriteImageReference(pixels, 0, 0));
    for (int i = 0; i < 12; ++i)
        pixels.GetRow(0)[i] = uint8_t(i);
    Image out(4, 2, kTexFormatRGBA32);
    ASSERT_TRUE(texture->ExtractImage(out, kImageBlitCopy, false, 0));
    // Target column 3 has no source and takes column 2. Its bytes 12 to 15 must equal bytes 8 to
    // 11, and the first of them is 8 from the ramp written above.
    EXPECT_EQ(std::memcmp(out.GetRow(0) + 12, out.GetRow(0) + 8, 4), 0);
    EXPECT_EQ(out.GetRow(0)[12], 8);
}

TEST_F(Texture2DTest, ExtractionFailuresAreReported)
{
    Texture2D* empty = MakeTexture();
    Image out(4, 4, kTexFormatRGBA32);
    LogCapture logs;
    EXPECT_FALSE(empty->ExtractImage(out, kImageBlitCopy, false, 0));
    EXPECT_EQ(logs.Count("Texture is not accessible."), 1);

    Texture2D* crunched = MakeTexture();
    ASSERT_TRUE(crunched->InitTexture(4, 4, kTexFormatDXT1Crunched, 0));
    std::vector<uint8_t> garbage(40, 0x5A);
    // The load takes any bytes of sufficient length. That they are no valid crunched data shows
    // only when the extraction tries to unpack them.
    ASSERT_TRUE(crunched->LoadRawTextureData(garbage.data(), garbage.size()));
    EXPECT_FALSE(crunched->ExtractImage(out, kImageBlitCopy, false, 0));
    EXPECT_EQ(logs.Count("Decrunching failed."), 1);
}
TEST_F(Texture2DTest, SetPixelOnACopyWrapsAndLeavesTheOriginalUnchanged)
{
    Texture2D* original = MakeTexture();
    ASSERT_TRUE(original->InitTexture(4, 2, kTexFormatRGBA32, 0));
    Texture2D* copy = MakeTexture();
    // Both textures hold one block from here on, so the first SetPixel has to split it just as a
    // writable view does.
    copy->ShareTextureData(*original);

    // Wrap mode 0 repeats: x = -1 is texel 3 of row 1.
    copy->SetWrapMode(0);
    copy->SetPixel(0, -1, 1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_NE(copy->GetTextureData(), original->GetTextureData());
    // Row 1, column 3 of a four-wide image: texel 7, at byte 28.
    const uint8_t* written = copy->GetTextureData()->data.data() + (1 * 4 + 3) * 4;
    EXPECT_EQ(written[0], 255);
    EXPECT_EQ(written[1], 0);
    const ColorRGBAf read = copy->GetPixel(0, 3, 1);
    EXPECT_FLOAT_EQ(read.r, 1.0f);
    EXPECT_FLOAT_EQ(read.g, 0.0f);
    // 0.75 of four columns is 3 and 0.5 of two rows is 1, so the sample falls exactly on the
    // written texel with nothing blended in.
    EXPECT_FLOAT_EQ(copy->GetPixelBilinear(0, 0.75f, 0.5f).r, 1.0f);
    EXPECT_FLOAT_EQ(original->GetPixel(0, 3, 1).r, 0xCD / 255.0f);

    // Wrap mode 1 clamps: x = -1 is texel 0.
    copy->SetWrapMode(1);
    // Under clamping the same x reads column 0, which still holds the fill value carried over when
    // the copy split off.
    EXPECT_FLOAT_EQ(copy->GetPixel(0, -1, 1).r, 0xCD / 255.0f);
}

TEST_F(Texture2DTest, PixelCallsAddressLowerLevelsAndRebuildThem)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipMap));
    ASSERT_EQ(texture->GetTextureData()->mipCount, 3);

    // Mip 1 (2 x 2) starts after the 64 bytes of mip 0.
    const ColorRGBAf quarter[4] = {
        {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    // The last two arguments choose mip 1 of image 0. The count of 4 matches the 2 x 2 rectangle.
    texture->SetPixels(0, 0, 2, 2, quarter, 4, 1, 0);
    const uint8_t* mip1 = texture->GetTextureData()->data.data() + 64;
    // Byte 4 is the red of texel 1. Byte 14, checked next, is the blue of texel 3, and level 0
    // must still hold its fill value.
    EXPECT_EQ(mip1[4], 255);
    EXPECT_EQ(mip1[12 + 2], 255);
    EXPECT_EQ(texture->GetTextureData()->data[0], 0xCD);
    ColorRGBAf back[4];
    // Reads a single texel, column 1 and row 1 of mip 1, which is the blue one.
    ASSERT_TRUE(texture->GetPixels(1, 1, 1, 1, 1, 0, back));
    EXPECT_FLOAT_EQ(back[0].b, 1.0f);
    ColorRGBA32 bytes[4];
    ASSERT_TRUE(texture->GetPixels32(1, bytes, 4));
    EXPECT_EQ(bytes[2].g, 255);

    LogCapture logs;
    // One entry short of the four texels of this level, so the call has to refuse instead of
    // writing past the buffer.
    EXPECT_FALSE(texture->GetPixels32(1, bytes, 3));
    EXPECT_EQ(logs.Count("insufficent pixel buffer size (3), must be at least 2 x 2"), 1);
    // The levels are 0 to 2, which makes 3 the first invalid one.
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 3, 0, back));
    EXPECT_EQ(logs.Count("Invalid mip level"), 1);

    // Regeneration rebuilds mip 1 and 2 from a uniform level 0.
    std::vector<ColorRGBAf> grey(16, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    // Only level 0 is written here, so the lower levels keep the earlier colours until the
    // rebuild.
    texture->SetPixels(0, 0, 4, 4, grey.data(), grey.size(), 0, 0);
    texture->RebuildMipMap();
    // Half of 255 is 127.5 and rounds to 128. The pointer was taken before these writes, so the
    // check also needs the calls to work within the same block.
    EXPECT_EQ(mip1[4], 128);
    // Mip 2 is a single texel behind the 64 bytes of level 0 and the 16 bytes of level 1.
    EXPECT_EQ(texture->GetTextureData()->data[64 + 16], 128);
}

TEST_F(Texture2DTest, PixelCallsWithoutDataReportAndFailToWhite)
{
    // Starts from the stored form of an empty texture, so the one that is read back has neither
    // pixels nor, once the byte is patched, the readable flag.
    std::vector<uint8_t> bytes = Write(*MakeTexture());
    bytes[kMipCountAt + 4] = 0; // "m_IsReadable"
    Texture2D* unreadable = Read(bytes);
    ASSERT_EQ(unreadable->GetTextureData(), nullptr);
    ASSERT_FALSE(unreadable->GetIsReadable());
    LogCapture logs;
    // The failed read answers with white, each channel 1, and the message is counted before
    // SetPixel gets its turn.
    const ColorRGBAf white = unreadable->GetPixel(0, 0, 0);
    EXPECT_EQ(white.r + white.g + white.b + white.a, 4.0f);
    EXPECT_EQ(logs.Count("is not readable, the texture memory can not be accessed from scripts."), 1);
    unreadable->SetPixel(0, 0, 0, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    // The write is dropped and must not bring a pixel block into being.
    EXPECT_EQ(unreadable->GetTextureData(), nullptr);

    // A new texture was never marked unreadable, so it gets past that check and reports the
    // missing data instead.
    MakeTexture()->GetPixelBilinear(0, 0.5f, 0.5f);
    EXPECT_EQ(logs.Count("has no data"), 1);
}
} // namespace
