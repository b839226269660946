// Image file codecs: loading PNG and JPEG bytes into textures (the fallback
// picture, compression to DXT5, truncated data, keeping a texture of the same
// size), the encoders read back by libpng and tinyexr, and the Texture2D
// operations that encode, compress, read back the render target and write
// 32-bit pixels.

#include <gtest/gtest.h>

#include <png.h>
#include <tinyexr.h>

#include <cstring>
#include <vector>

#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using texturetest::TextureFixture;

// A w x h picture whose every byte tells its place.
Image Pattern(int32_t width, int32_t height, TextureFormat format)
{
    Image image(width, height, format);
    // The inner loop counts bytes, not pixels, so the channels of one pixel differ as well: byte 4
    // of row 1 is 40 + 28 + 3 = 71. The cast keeps the low 8 bits, which matters for the 8 x 8
    // RGBA picture, whose last byte comes to 500 and is stored as 244.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < image.GetRowBytes(); ++x)
            image.GetRow(y)[x] = uint8_t(y * 40 + x * 7 + 3);
    return image;
}

// libpng's own reading of a file, rows from the top.
bool DecodeWithLibpng(const std::vector<uint8_t>& file, png_image& header, std::vector<uint8_t>& pixels)
{
    header = png_image();
    // libpng refuses the structure unless its version is set, and the other fields must be zero
    // before the first call.
    header.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&header, file.data(), file.size()))
        return false;
    // Only now has the begin call filled in the size and format from the file, so the buffer
    // cannot be measured earlier. The format is left as found, which lets the caller read the
    // file's own colour type from the header.
    pixels.resize(PNG_IMAGE_SIZE(header));
    // A stride of 0 asks for rows packed without gaps, so row n starts at n times the row's byte
    // count.
    return png_image_finish_read(&header, nullptr, pixels.data(), 0, nullptr) != 0;
}

class ImageCodecTest : public TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        // Set after the base fixture's own set-up so that this value is the one the tests start
        // with. A test that needs a device without DXT5 clears the flag itself.
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = true;
    }
    static std::vector<uint8_t> PNGOf(const Image& image)
    {
        std::vector<uint8_t> file;
        // EXPECT and not ASSERT, since ASSERT works only in functions that return void. A failed
        // encode is reported here and the caller goes on with whatever bytes came out.
        EXPECT_TRUE(EncodeImageToPNG(image, file));
        return file;
    }
    // The pointer leads into the data the texture holds at this moment, so it has to be asked for
    // again after a call that may replace them, such as a load of another size.
    static const uint8_t* Pixels(const Texture2D& texture) { return texture.GetTextureData()->data.data(); }
};

TEST_F(ImageCodecTest, BytesThatDoNotDecodeLeaveTheFallbackPictureAndFail)
{
    // The first four bytes match the PNG signature and the next ones break it, so recognising the
    // start is not enough to decode.
    const std::vector<uint8_t> garbage = {0x89, 'P', 'N', 'G', 1, 2, 3};
    const std::vector<uint8_t> otherCodec = {'G', 'I', 'F', '8', '9', 'a'};
    // FF D8 is the marker that opens a JPEG, but no frame follows it.
    const std::vector<uint8_t> brokenJpeg = {0xFF, 0xD8, 0xFF, 0x00};
    // The last entry is a null pointer, turned below into a load of null data with size 0. The
    // cast is needed because the elements of a braced list must share one type.
    for (const std::vector<uint8_t>* bytes :
         {&garbage, &otherCodec, &brokenJpeg, static_cast<decltype(&garbage)>(nullptr)})
    {
        Texture2D* texture = MakeTexture();
        // Starting from 16 x 16 ARGB32 means that the 8 x 8 RGB24 expected below can only come
        // from the failed load.
        texture->InitTexture(16, 16, kTexFormatARGB32, 0);
        // A capture per pass of the loop keeps the count at one message for one load.
        LogCapture logs;
        const uint8_t* data = bytes != nullptr ? bytes->data() : nullptr;
        EXPECT_FALSE(LoadImageData(*texture, data, bytes != nullptr ? bytes->size() : 0, 0, false));
        EXPECT_EQ(logs.Count("8x8 fallback picture"), 1);
        ASSERT_EQ(texture->GetDataWidth(), 8);
        ASSERT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
        // The 192 bytes are 8 x 8 pixels of 3 bytes.
        EXPECT_EQ(0, std::memcmp(Pixels(*texture), GetImageFallbackPixels(), 192));
    }
    // The picture is a question mark standing upright with row 0 at the
    // bottom: the dot in the bottom rows, the hook on top.
    const uint8_t* p = GetImageFallbackPixels();
    // A pixel counts as red when its green byte is 0. For (2, 7) that is byte (7 * 8 + 2) * 3 + 1
    // = 175.
    auto red = [p](int x, int y) { return p[(y * 8 + x) * 3 + 1] == 0; };
    EXPECT_TRUE(red(3, 0) && red(4, 0) && !red(3, 2) && red(2, 7) && red(5, 7) && !red(0, 7));
}

TEST_F(ImageCodecTest, PNGAndJPEGLoadUprightInTheirOutputFormats)
{
    // Our PNG of an RGBA picture back into ARGB32, rows bottom first again.
    const Image rgba = Pattern(5, 3, kTexFormatRGBA32);
    Texture2D* png = MakeTexture();
    const std::vector<uint8_t> pngFile = PNGOf(rgba);
    ASSERT_TRUE(LoadImageData(*png, pngFile.data(), pngFile.size(), 0, false));
    ASSERT_EQ(png->GetTextureFormat(), kTexFormatARGB32);
    ASSERT_EQ(png->GetDataWidth(), 5);
    ASSERT_EQ(png->GetDataHeight(), 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
        {
            // ARGB32 keeps alpha in the first byte, so the loaded pixel is turned back into R, G,
            // B, A order before comparing. Pixel (1, 0) of the pattern is 31, 38, 45, 52 and lies
            // in the texture as 52, 31, 38, 45.
            const uint8_t* want = rgba.GetRow(y) + x * 4;
            const uint8_t* got = Pixels(*png) + (y * 5 + x) * 4;
            EXPECT_EQ((std::vector<uint8_t>{got[1], got[2], got[3], got[0]}),
                      (std::vector<uint8_t>{want[0], want[1], want[2], want[3]}))
                << x << "," << y;
        }

    // A flat JPEG keeps its colour within the codec's error, as RGB24.
    Image flat(16, 8, kTexFormatRGB24);
    // The commas join the three writes into one statement, so the loop without braces covers all
    // of them.
    for (size_t i = 0; i < flat.GetDataSize(); i += 3)
        flat.GetData()[i] = 200, flat.GetData()[i + 1] = 100, flat.GetData()[i + 2] = 30;
    std::vector<uint8_t> jpegFile;
    ASSERT_TRUE(EncodeImageToJPG(flat, jpegFile, 95));
    Texture2D* jpeg = MakeTexture();
    ASSERT_TRUE(LoadImageData(*jpeg, jpegFile.data(), jpegFile.size(), 0, false));
    ASSERT_EQ(jpeg->GetTextureFormat(), kTexFormatRGB24);
    ASSERT_EQ(jpeg->GetDataWidth(), 16);
    // Red and blue are far apart, 200 against 30, so channels in the wrong order would miss by 170
    // where the codec's error may reach 3.
    for (int i = 0; i < 16 * 8 * 3; i += 3)
    {
        EXPECT_NEAR(Pixels(*jpeg)[i], 200, 3);
        EXPECT_NEAR(Pixels(*jpeg)[i + 2], 30, 3);
    }
}

TEST_F(ImageCodecTest, ATruncatedJPEGDecodesAsFarAsItsDataGo)
{
    Image picture(64, 64, kTexFormatRGB24);
    // A fixed seed gives the same noise in each run. Unsigned arithmetic wraps by definition, and
    // the top byte is taken because the low bits of such a generator repeat after short periods.
    // Noise compresses badly, so picture data make up most of the file and the cut below falls
    // among them, not in the headers.
    uint32_t noise = 12345;
    for (size_t i = 0; i < picture.GetDataSize(); ++i)
        picture.GetData()[i] = uint8_t((noise = noise * 1103515245u + 12345u) >> 24);
    std::vector<uint8_t> file;
    ASSERT_TRUE(EncodeImageToJPG(picture, file, 90));
    // JPEG is lossy, so the cut file is compared with the decoded whole file and not with the
    // picture that was encoded.
    Texture2D* whole = MakeTexture();
    ASSERT_TRUE(LoadImageData(*whole, file.data(), file.size(), 0, false));
    file.resize(file.size() / 2);
    Texture2D* texture = MakeTexture();
    EXPECT_TRUE(LoadImageData(*texture, file.data(), file.size(), 0, false));
    ASSERT_EQ(texture->GetDataWidth(), 64);
    ASSERT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    // The top rows of the picture (the last in memory) came from the data.
    const size_t topRows = 8 * 64 * 3;
    EXPECT_EQ(0,
              std::memcmp(Pixels(*texture) + 64 * 64 * 3 - topRows, Pixels(*whole) + 64 * 64 * 3 - topRows, topRows));
}

TEST_F(ImageCodecTest, CompressionModesFollowTheDevice)
{
    const Image rgba = Pattern(8, 8, kTexFormatRGBA32);
    const std::vector<uint8_t> pngFile = PNGOf(rgba);
    std::vector<uint8_t> jpegFile;
    ASSERT_TRUE(EncodeImageToJPG(rgba, jpegFile, 80));
    struct Case
    {
        const std::vector<uint8_t>* file;
        bool deviceHasDXT5;
        // Passed on unchanged as the load's compression mode. In the cases below 0 leaves the
        // picture uncompressed, while 1 and 2 both give DXT5 for the PNG if the device has it.
        int32_t mode;
        TextureFormat expected;
    };
    // Without DXT5 on the device a load still succeeds and keeps the uncompressed format of its
    // file, ARGB32 for the PNG and RGB24 for the JPEG, even though mode 1 asked for compression.
    const Case cases[] = {
        {&pngFile, true, 1, kTexFormatDXT5},    {&pngFile, true, 2, kTexFormatDXT5},
        {&pngFile, false, 1, kTexFormatARGB32}, {&jpegFile, false, 1, kTexFormatRGB24},
        {&jpegFile, true, 0, kTexFormatRGB24},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = c.deviceHasDXT5;
        Texture2D* texture = MakeTexture();
        // The start size and format differ from the results, so both must come from the load. The
        // mip flag is what carries over: an 8 x 8 picture then gets levels of 8, 4, 2 and 1
        // pixels.
        texture->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipMap);
        ASSERT_TRUE(LoadImageIntoTexture(*texture, c.file->data(), c.file->size(), c.mode, false));
        EXPECT_EQ(texture->GetTextureFormat(), c.expected) << c.mode << " " << c.deviceHasDXT5;
        EXPECT_EQ(texture->GetMipmapCount(), 4) << "8 x 8 with mips wanted";
    }
    // The DXT5 mip 0 is what the block compressor makes of the picture.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = true;
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(LoadImageData(*texture, pngFile.data(), pngFile.size(), 1, true));
    // An 8 x 8 picture has four blocks of 4 x 4 pixels, and a DXT5 block takes 16 bytes.
    std::vector<uint8_t> blocks(64);
    CompressImageDXT(8, 8, rgba.GetData(), blocks.data(), true, false);
    EXPECT_EQ(0, std::memcmp(Pixels(*texture), blocks.data(), 64));
    EXPECT_FALSE(texture->GetIsReadable()) << "marked non-readable";
}

TEST_F(ImageCodecTest, ATextureOfTheSameSizeAndFormatIsNotReinitialised)
{
    const std::vector<uint8_t> file = PNGOf(Pattern(4, 4, kTexFormatRGBA32));
    Texture2D* texture = MakeTexture();
    // ARGB32 is what an RGBA PNG loads as, so size and format both match and the load can write
    // into the existing data. The chain of 4, 2 and 1 pixels gives the three levels checked below.
    texture->InitTexture(4, 4, kTexFormatARGB32, kTextureCreateMipMap);
    // Kept to compare addresses: an equal pointer after the load shows that the data object was
    // not replaced.
    const SharedTextureData* before = texture->GetTextureData();
    ASSERT_TRUE(LoadImageData(*texture, file.data(), file.size(), 0, false));
    EXPECT_EQ(texture->GetTextureData(), before);
    EXPECT_EQ(texture->GetMipmapCount(), 3);

    // Another size is made anew; a null texture from bytes that fail.
    const std::vector<uint8_t> larger = PNGOf(Pattern(8, 2, kTexFormatRGB24));
    ASSERT_TRUE(LoadImageData(*texture, larger.data(), larger.size(), 0, false));
    EXPECT_EQ(texture->GetDataWidth(), 8);
    // Three bytes do not even hold a whole PNG signature, so nothing decodes. Unlike LoadImageData
    // on an existing texture, this call leaves no fallback picture, only null.
    EXPECT_EQ(CreateTextureFromImageData(larger.data(), 3, false), nullptr);
    Texture2D* made = CreateTextureFromImageData(larger.data(), larger.size(), false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDataHeight(), 2);
    // This texture did not come from MakeTexture, so the test destroys it itself.
    DestroyAndFreeObject(made);
}

TEST_F(ImageCodecTest, PNGEncodingPicksTheColourTypeByAlphaAndFlipsRows)
{
    struct Case
    {
        TextureFormat format;
        uint32_t libpngFormat;
    };
    // Only RGB24 yields a file without alpha. The half format is expected as plain
    // PNG_FORMAT_RGBA, which also shows that its file has 8 bits per channel, since libpng would
    // add its linear flag for 16.
    for (const Case& c : {Case{kTexFormatRGB24, PNG_FORMAT_RGB}, Case{kTexFormatRGBAHalf, PNG_FORMAT_RGBA},
                          Case{kTexFormatARGB32, PNG_FORMAT_RGBA}, Case{kTexFormatAlpha8, PNG_FORMAT_RGBA}})
    {
        Image image(3, 2, c.format);
        Image rgba = Pattern(3, 2, kTexFormatRGBA32);
        image.BlitImage(rgba, kImageBlitCopy);
        Image expected(3, 2, c.libpngFormat == PNG_FORMAT_RGB ? kTexFormatRGB24 : kTexFormatRGBA32);
        // Blitted from the converted image and not from the pattern, so that what the format under
        // test cannot hold is missing here too. Alpha8, for one, has lost the pattern's colours by
        // now.
        expected.BlitImage(image, kImageBlitCopy);
        std::vector<uint8_t> file;
        ASSERT_TRUE(EncodeImageToPNG(image, file));
        png_image header;
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(DecodeWithLibpng(file, header, pixels));
        EXPECT_EQ(header.format, c.libpngFormat) << c.format;
        const size_t row = size_t(expected.GetRowBytes());
        ASSERT_EQ(pixels.size(), row * 2);
        EXPECT_EQ(0, std::memcmp(pixels.data(), expected.GetRow(1), row)) << "the last row on top";
        EXPECT_EQ(0, std::memcmp(pixels.data() + row, expected.GetRow(0), row));
    }
    // The byte put in beforehand shows that a refused encode empties the output instead of leaving
    // old contents.
    std::vector<uint8_t> file{1};
    EXPECT_FALSE(EncodeImageToPNG(Image(2, 2, kTexFormatDXT1), file));
    EXPECT_TRUE(file.empty());
}

TEST_F(ImageCodecTest, EXRChannelsCompressionAndRowOrder)
{
    Image half(2, 3, kTexFormatRGBAHalf);
    Image source(2, 3, kTexFormatRGBAFloat);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 2; ++x)
        {
            auto* p = reinterpret_cast<float*>(source.GetRow(y)) + x * 4;
            // Red carries the row number, which later tells the row order of the file. These
            // values are exact in half precision, so going through the half image changes nothing.
            p[0] = float(y), p[1] = 0.5f, p[2] = 0.25f, p[3] = 1.0f;
        }
    half.BlitImage(source, kImageBlitCopy);
    Image rgb(2, 3, kTexFormatRGBFloat);
    rgb.BlitImage(source, kImageBlitCopy);
    struct Case
    {
        const Image* image;
        uint32_t flags;
        int channels;
        int compression;
        int pixelType;
    };
    // The cases show which flag wins. 6 holds bits 2 and 4 and gives ZIP, 4 | 8 gives RLE, and 8
    // alone gives PIZ. Only the case with flag 1 stores 32-bit floats; the RGBFloat image without
    // it is written as halves.
    const Case cases[] = {
        {&half, 6, 4, TINYEXR_COMPRESSIONTYPE_ZIP, TINYEXR_PIXELTYPE_HALF},
        {&half, 4 | 8, 4, TINYEXR_COMPRESSIONTYPE_RLE, TINYEXR_PIXELTYPE_HALF},
        {&source, 1, 4, TINYEXR_COMPRESSIONTYPE_NONE, TINYEXR_PIXELTYPE_FLOAT},
        {&rgb, 8, 3, TINYEXR_COMPRESSIONTYPE_PIZ, TINYEXR_PIXELTYPE_HALF},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> file;
        ASSERT_TRUE(EncodeImageToEXR(*c.image, file, c.flags));
        EXRVersion version;
        // tinyexr needs these steps in order: the version is handed to the header parser, and the
        // parsed header to the image loader.
        ASSERT_EQ(ParseEXRVersionFromMemory(&version, file.data(), file.size()), TINYEXR_SUCCESS);
        EXRHeader header;
        InitEXRHeader(&header);
        const char* error = nullptr;
        ASSERT_EQ(ParseEXRHeaderFromMemory(&header, &version, file.data(), file.size(), &error), TINYEXR_SUCCESS);
        EXPECT_EQ(header.num_channels, c.channels);
        EXPECT_EQ(header.compression_type, c.compression) << c.flags;
        // EXR files list their channels by name, so the order is A, B, G, R or, without alpha, B,
        // G, R. Red is last either way.
        EXPECT_EQ(std::string(header.channels[0].name), c.channels == 4 ? "A" : "B");
        EXPECT_EQ(std::string(header.channels[c.channels - 1].name), "R");
        EXPECT_EQ(header.pixel_types[0], c.pixelType);
        // Has to come after the header is parsed, which makes this array, and before the pixels
        // are loaded. It widens half channels to float, so one comparison serves both pixel types.
        for (int i = 0; i < header.num_channels; ++i)
            header.requested_pixel_types[i] = TINYEXR_PIXELTYPE_FLOAT;
        EXRImage image;
        InitEXRImage(&image);
        ASSERT_EQ(LoadEXRImageFromMemory(&image, &header, file.data(), file.size(), &error), TINYEXR_SUCCESS);
        // The loader returns a separate plane for each channel, in the header's order, so a
        // pixel's index is just y * width + x.
        const float* red = reinterpret_cast<const float*>(image.images[c.channels - 1]);
        EXPECT_FLOAT_EQ(red[0], 2.0f) << "the file's first row is the image's last";
        // Index 4 is the first pixel of the file's third row at a width of 2, the image's row 0.
        EXPECT_FLOAT_EQ(red[2 * 2], 0.0f);
        FreeEXRImage(&image);
        FreeEXRHeader(&header);
    }
}

TEST_F(ImageCodecTest, EncodeToRefusesWithItsReasons)
{
    struct Case
    {
        TextureFormat format;
        int32_t kind;
        // Null marks a case that must succeed; otherwise this is the text that must be logged
        // exactly once.
        const char* message;
    };
    const Case cases[] = {
        {kTexFormatDXT1, 0,
         "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats."},
        {kTexFormatRGBA32, 2,
         "Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format."},
        {kTexFormatRGBAHalf, 2, nullptr},
        {kTexFormatRGB24, 1, nullptr},
        {kTexFormatARGB32, 0, nullptr},
    };
    // The loop insists that a texture of each listed format can be initialised, so the half format
    // is switched on first.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf] = true;
    for (const Case& c : cases)
    {
        Texture2D* texture = MakeTexture();
        ASSERT_TRUE(texture->InitTexture(4, 4, c.format, 0));
        LogCapture logs;
        std::vector<uint8_t> out;
        // The last argument is a quality of 75 for kind 1 and 0 for the other kinds.
        EXPECT_EQ(texture->EncodeTo(out, c.kind, c.kind == 1 ? 75 : 0), c.message == nullptr) << c.format;
        EXPECT_EQ(out.empty(), c.message != nullptr);
        if (c.message != nullptr)
        {
            EXPECT_EQ(logs.Count(c.message), 1);
        }
    }
    // A texture that was not initialised has no image at all, which is refused with a message of
    // its own.
    Texture2D* empty = MakeTexture();
    LogCapture logs;
    std::vector<uint8_t> out;
    EXPECT_FALSE(empty->EncodeTo(out, 0, 0));
    EXPECT_EQ(logs.Count("Unable to retrieve image reference"), 1);
}

TEST_F(ImageCodecTest, CompressPicksDXT1OrDXT5ByAlphaAndNeedsTheDevice)
{
    struct Case
    {
        TextureFormat format;
        bool deviceHasDXT5;
        TextureFormat expected;
    };
    // The choice follows the format, not the pixel values: RGB24 goes to DXT1 and ARGB32 to DXT5.
    // Without DXT5 the texture keeps its format, and its mip count is the same in the three cases.
    for (const Case& c : {Case{kTexFormatRGB24, true, kTexFormatDXT1}, Case{kTexFormatARGB32, true, kTexFormatDXT5},
                          Case{kTexFormatARGB32, false, kTexFormatARGB32}})
    {
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = c.deviceHasDXT5;
        Texture2D* texture = MakeTexture();
        ASSERT_TRUE(texture->InitTexture(8, 8, c.format, kTextureCreateMipMap));
        texture->Compress(false);
        EXPECT_EQ(texture->GetTextureFormat(), c.expected);
        EXPECT_EQ(texture->GetMipmapCount(), 4);
    }
    // Mip 0 of an opaque RGB24 texture is the compressor's DXT1 blocks.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = true;
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(8, 4, kTexFormatRGBA32, 0));
    const Image picture = Pattern(8, 4, kTexFormatRGBA32);
    // The count is in pixels, 8 * 4 = 32, not in bytes.
    texture->SetAllPixels32(0, reinterpret_cast<const ColorRGBA32*>(picture.GetData()), 32);
    texture->Compress(true);
    // Two blocks of 16 bytes, the size of a DXT5 block. The compressor's last flag matches the
    // argument given to Compress above.
    std::vector<uint8_t> blocks(32);
    CompressImageDXT(8, 4, picture.GetData(), blocks.data(), true, true);
    EXPECT_EQ(0, std::memcmp(Pixels(*texture), blocks.data(), 32));

    texture->MarkNoLongerReadable();
    LogCapture logs;
    texture->Compress(false);
    EXPECT_EQ(logs.Count("is not readable, Compress will not work"), 1);
}

TEST_F(ImageCodecTest, ThirtyTwoBitWritesNeedTheirExactCountsAndBounds)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    std::vector<ColorRGBA32> colors(16, ColorRGBA32(9, 8, 7, 6));
    const std::vector<uint8_t> before(Pixels(*texture), Pixels(*texture) + 64);
    LogCapture logs;
    // One colour short of the 16 that a 4 x 4 level takes.
    texture->SetAllPixels32(0, colors.data(), 15);
    // Three columns from column 2 would end at column 5 of a texture 4 wide.
    texture->SetBlockOfPixels32(2, 2, 3, 1, colors.data(), 16, 0);
    texture->SetBlockOfPixels32(-1, 0, 1, 1, colors.data(), 16, 0);
    EXPECT_EQ(0, std::memcmp(Pixels(*texture), before.data(), 64)) << "nothing changes";
    EXPECT_TRUE(logs.Get().empty());
    // Two colours for a 2 x 1 block at (1, 2) fill pixels 9 and 10. Pixel 11, the next one in that
    // row, must keep its old value.
    texture->SetBlockOfPixels32(1, 2, 2, 1, colors.data(), 2, 0);
    EXPECT_EQ(Pixels(*texture)[(2 * 4 + 1) * 4], 9);
    EXPECT_EQ(Pixels(*texture)[(2 * 4 + 3) * 4], before[(2 * 4 + 3) * 4]);
    texture->SetAllPixels32(0, colors.data(), 16);
    EXPECT_EQ(Pixels(*texture)[0], 9);
}

TEST_F(ImageCodecTest, GetPixels32OfASmallBlockMipNeedsAWholeBlock)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatDXT1, kTextureCreateMipMap));
    std::vector<ColorRGBA32> buffer(16);
    LogCapture logs;
    // Mip 3 of an 8 x 8 texture is a single pixel, yet DXT1 decodes in blocks of 4 x 4, so the
    // buffer must hold 16 colours. With 15 the call fails and logs the size it needs.
    EXPECT_FALSE(texture->GetPixels32(3, buffer.data(), 15));
    EXPECT_EQ(logs.Count("GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4"), 1);
    EXPECT_TRUE(texture->GetPixels32(3, buffer.data(), 16));
}

// Records the readback rectangle and fills it with its row numbers.
class ReadbackDevice : public gfxtest::TestGfxDevice
{
public:
    bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination, int32_t pitch,
                       int32_t) override
    {
        rect = {left, bottom, width, height};
        // Rows are filled with y + 1, so the first row reads as 1 and can be told from zeroed
        // memory. The whole pitch is written, not only the width.
        for (int32_t y = 0; y < height; ++y)
            std::memset(destination + y * pitch, y + 1, size_t(pitch));
        return true;
    }
    // Holds only the most recent request, as each readback overwrites it.
    std::vector<int32_t> rect;
};

TEST_F(ImageCodecTest, ReadPixelsClipsTheSourceToTheTexture)
{
    ReadbackDevice reader;
    reader.BeginFrame();
    // Both the thread's device and the main one point to a local object from here on, so both must
    // be put back before the test ends.
    SetGfxDeviceForCurrentThread(&reader);
    SetMainGfxDevice(&reader);
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(64, 8, kTexFormatRGBA32, 0));
    // Asks for columns -10 to 89. The negative start moves to 0 and the width is cut to the
    // texture's 64.
    texture->ReadPixels(0, -10, 0, 100, 2, 0, 0, false, false);
    EXPECT_EQ(reader.rect, (std::vector<int32_t>{0, 0, 64, 2})) << "64 columns from column 0";
    // Pixel 63 ends row 0 and pixel 64 starts row 1, so values 1 and 2 show that the full width
    // was written with the rows in order.
    EXPECT_EQ(Pixels(*texture)[63 * 4], 1);
    EXPECT_EQ(Pixels(*texture)[64 * 4], 2);
    // The flag before the last flips the rows: the readback's second row, filled with 2, lands in
    // row 6, the lower one of the target.
    texture->ReadPixels(0, 0, 0, 4, 2, 60, 6, true, false);
    EXPECT_EQ(Pixels(*texture)[(6 * 64 + 60) * 4], 2) << "flipped";

    LogCapture logs;
    // Column 64 is one past the last column. The next call has a negative width, and the one after
    // names image 1 where only 0 exists, so each is refused for a different reason.
    texture->ReadPixels(0, 0, 0, 4, 4, 64, 0, false, false);
    texture->ReadPixels(0, 0, 0, -1, 4, 0, 0, false, false);
    texture->ReadPixels(1, 0, 0, 4, 4, 0, 0, false, false);
    EXPECT_EQ(logs.Count("Trying to read pixels out of bounds"), 1);
    EXPECT_EQ(logs.Count("Negative read pixels rectangle width|height"), 1);
    EXPECT_EQ(logs.Count("ReadPixels called on undefined image 1 (valid values are 0 - 0"), 1);
    SetGfxDeviceForCurrentThread(&device);
    SetMainGfxDevice(&device);
}
} // namespace
