// Cubemap: creation limits, the six-face upload (clamped wrapping, the data
// reference handed to the device or released when decrunching fails), mip
// rebuilding per face, the stored form's face checks, the streamed command,
// and the seam fix-up (corners, edge pairs and their walking direction, the
// blend depth, one-texel faces, sRGB blending in linear space).

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Cubemap.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using texturetest::TextureFixture;

class CubemapTest : public TextureFixture
{
protected:
    Cubemap* Make() { return MakeTexture<Cubemap>(); }
    // A cube of `size` faces, every texel of face f set to `colors[f]`.
    Cubemap* MakeFilled(int32_t size, bool mips, const ColorRGBAf (&colors)[6])
    {
        Cubemap* cube = Make();
        EXPECT_TRUE(cube->InitTexture(size, size, kTexFormatRGBA32, mips ? kTextureCreateMipMap : 0u));
        for (int32_t face = 0; face < 6; ++face)
        {
            const std::vector<ColorRGBAf> texels(size_t(size) * size, colors[face]);
            cube->SetPixels(0, 0, size, size, texels.data(), texels.size(), 0, face);
        }
        return cube;
    }
};

// Six faces of s x s single-channel texels.
struct Faces
{
    explicit Faces(int32_t size) : size(size)
    {
        for (std::vector<float>& face : texels)
            face.assign(size_t(size) * size, 0.0f);
    }
    float& At(int32_t face, int32_t x, int32_t y) { return texels[face][size_t(y) * size + x]; }
    void Fixup(CubeFixupKind kind, int32_t width)
    {
        float* faces[6];
        for (int i = 0; i < 6; ++i)
            faces[i] = texels[i].data();
        FixupCubeEdges(faces, size, 1, kind, width);
    }
    int32_t size;
    std::vector<float> texels[6];
};

TEST_F(CubemapTest, InitTextureRefusesNonPowerOfTwoAndNonSquareFaces)
{
    struct Case
    {
        int32_t width, height, npot;
        const char* message;
    };
    const Case cases[] = {
        {100, 100, 0, "NPOT Cubemaps are not supported"},
        {64, 32, 2, "Cubemap faces must be square"},
        {100, 100, 1, nullptr},
        {64, 64, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        GetGraphicsCaps().npotSupport = c.npot;
        LogCapture logs;
        Cubemap* cube = Make();
        EXPECT_EQ(cube->InitTexture(c.width, c.height, kTexFormatRGBA32, 0, 1), c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_EQ(logs.Count(c.message), 1);
            EXPECT_EQ(cube->GetTextureData(), nullptr);
        }
        else
        {
            EXPECT_EQ(cube->GetImageCount(), 6);
            EXPECT_EQ(cube->GetDimension(), kTexDimCube);
        }
    }
    // A power-of-two cube with mips but a device without full NPOT support
    // is fine; an NPOT one with mips needs the full level.
    GetGraphicsCaps().npotSupport = 1;
    LogCapture logs;
    EXPECT_FALSE(Make()->InitTexture(96, 96, kTexFormatRGBA32, kTextureCreateMipMap, 6, 7));
    EXPECT_EQ(logs.Count("NPOT Cubemaps are not supported"), 1);
}

TEST_F(CubemapTest, UploadSendsSixFacesClampedAndHandsTheReferenceToTheDevice)
{
    const ColorRGBAf grey[6] = {};
    Cubemap* cube = MakeFilled(4, false, grey);
    cube->GetSettings().m_WrapMode = 0;
    device.log.clear();
    cube->UploadTexture(false);
    const std::vector<std::string> uploads = Calls("UploadTextureCube(");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find("size=384,"), std::string::npos) << uploads[0];
    EXPECT_NE(uploads[0].find("face=64, format=4, mips=1, flags=1)"), std::string::npos) << uploads[0];
    EXPECT_EQ(Calls("ReleaseSharedGpuObject(").size(), 1u);
    EXPECT_EQ(cube->GetSettings().m_WrapMode, 1);
    EXPECT_TRUE(cube->IsUploaded());
    EXPECT_EQ(Texture::FindTextureByID(cube->GetTextureID()), cube);
    // The device's reference is released once it is done: only the
    // texture's own is left.
    EXPECT_EQ(cube->GetTextureData()->refCount.load(), 1);
}

TEST_F(CubemapTest, StoredFormKeepsSixSquareFacesOnlyAndFailedDecrunchingReleasesTheDeviceReference)
{
    const ColorRGBAf colors[6] = {};
    Cubemap* cube = MakeFilled(4, false, colors);
    cube->SetName("Sky");
    const std::vector<uint8_t> bytes = Write(*cube);
    Cubemap* back = Read<Cubemap>(bytes);
    ASSERT_NE(back->GetTextureData(), nullptr);
    EXPECT_EQ(back->GetImageCount(), 6);
    EXPECT_EQ(back->GetSourceTextures().size(), 6u);
    EXPECT_EQ(Write(*back), bytes);

    // Word 2 is the image size, 3 the format, 6 the image count.
    const size_t start = DescriptionStart(bytes);
    {
        std::vector<uint8_t> three = bytes;
        PutWord(three, start + 8, 128);
        PutWord(three, start + 24, 3);
        LogCapture logs;
        Cubemap* read = Read<Cubemap>(three);
        EXPECT_EQ(read->GetTextureData(), nullptr);
        EXPECT_EQ(logs.Count("Corrupt texture 'Sky' in '"), 1);
        EXPECT_EQ(logs.Count("an image count other than 6"), 1);
    }

    // Crunched faces that do not decode: nothing reaches the device and the
    // extra reference taken for it is given back.
    std::vector<uint8_t> crunched = bytes;
    PutWord(crunched, start + 12, uint32_t(kTexFormatDXT1Crunched));
    Cubemap* junk = Read<Cubemap>(crunched);
    ASSERT_NE(junk->GetTextureData(), nullptr);
    device.log.clear();
    LogCapture logs;
    junk->UploadTexture(false);
    EXPECT_EQ(logs.Count("Decrunching failed."), 1);
    EXPECT_TRUE(Calls("UploadTextureCube(").empty());
    EXPECT_EQ(junk->GetTextureData()->refCount.load(), 1);
}

TEST_F(CubemapTest, RebuildMipMapRebuildsEachFaceAndRefusesCompressedData)
{
    ColorRGBAf colors[6];
    for (int face = 0; face < 6; ++face)
        colors[face] = ColorRGBAf(float(face) / 5.0f, 0.0f, 0.0f, 1.0f);
    Cubemap* cube = MakeFilled(4, true, colors);
    cube->RebuildMipMap();
    for (int face = 0; face < 6; ++face)
    {
        ColorRGBAf top;
        ASSERT_TRUE(cube->GetPixels(0, 0, 1, 1, 2, face, &top));
        EXPECT_NEAR(top.r, colors[face].r, 1.0f / 255.0f) << face;
    }

    Cubemap* compressed = Make();
    ASSERT_TRUE(compressed->InitTexture(4, 4, kTexFormatDXT1, kTextureCreateMipMap));
    LogCapture logs;
    compressed->RebuildMipMap();
    EXPECT_EQ(logs.Count("Rebuilding mipmaps of compressed textures is not supported"), 1);
    // Nor can its seams be drawn into: one refusal per level.
    compressed->SmoothEdges(1);
    EXPECT_EQ(logs.Count("Can't draw into cubemap"), compressed->GetMipmapCount());
}

TEST_F(CubemapTest, StreamedCommandReadsSixFacesClamped)
{
    const texturetest::ScopedObjectStore store;
    const ColorRGBAf colors[6] = {};
    Cubemap* cube = MakeFilled(8, true, colors);
    const uint32_t imageSize = cube->GetCompleteImageSize();
    StreamingInfo stream;
    stream.path = "archive:/cab/cube.resS";
    stream.offset = 64;
    stream.size = imageSize * 6;
    cube->SetStreamedData(stream);
    AsyncUploadCommand command;
    cube->FillUploadCommand(command, 3);
    EXPECT_FALSE(command.invalid);
    EXPECT_EQ(command.dataSize, uint64_t(imageSize) * 6);
    EXPECT_EQ(command.faceDataSize, imageSize);
    EXPECT_EQ(command.imageCount, 1);
    EXPECT_EQ(command.width, 8);
    EXPECT_EQ(command.fileOffset, 64u);
    EXPECT_EQ((command.packed >> kAsyncUploadWrapShift) & 3u, 1u);
    EXPECT_NE(command.packed & kAsyncUploadHasMipMaps, 0u);
    EXPECT_EQ(cube->GetSettings().m_WrapMode, 1);
    EXPECT_TRUE(cube->IsUploaded());

    // A stream shorter than the six faces is refused.
    stream.size = imageSize * 5;
    cube->SetStreamedData(stream);
    AsyncUploadCommand shorter;
    cube->FillUploadCommand(shorter, 0);
    EXPECT_TRUE(shorter.invalid);
}

TEST_F(CubemapTest, FixupAveragesCornersOfTinyFacesAndOneTexelFaces)
{
    // 2 x 2 faces: every texel is a corner; the three texels of each cube
    // corner end equal to their mean.
    Faces tiny(2);
    tiny.At(0, 0, 0) = 1.0f; // face 0 top-left: cube corner 7 with face 2 bottom-right, face 4 top-right
    tiny.Fixup(kCubeFixupPullHermite, 5);
    EXPECT_EQ(tiny.At(0, 0, 0), 0.3333333432674408f);
    EXPECT_EQ(tiny.At(2, 1, 1), 0.3333333432674408f);
    EXPECT_EQ(tiny.At(4, 1, 0), 0.3333333432674408f);
    EXPECT_EQ(tiny.At(0, 1, 0), 0.0f);

    Faces single(1);
    for (int face = 0; face < 6; ++face)
        single.At(face, 0, 0) = float(face);
    single.Fixup(kCubeFixupPullHermite, 1);
    for (int face = 0; face < 6; ++face)
        EXPECT_FLOAT_EQ(single.At(face, 0, 0), 2.5f) << face;

    // Kind 0 and width 0 change nothing.
    Faces none(1);
    none.At(3, 0, 0) = 6.0f;
    none.Fixup(kCubeFixupNone, 4);
    none.Fixup(kCubeFixupPullHermite, 0);
    EXPECT_EQ(none.At(3, 0, 0), 6.0f);
}

TEST_F(CubemapTest, FixupMeetsEdgesInTheirWalkingDirection)
{
    // Width 1: only the edge texels between the corners change.
    Faces faces(6);
    for (int i = 0; i < 6; ++i)
    {
        faces.At(0, 0, i) = float(i) * 2.0f; // face 0 left, top to bottom (meets face 4 right, same way)
        faces.At(0, i, 0) = float(i) * 4.0f; // face 0 top, left to right (meets face 2 right, reversed)
    }
    faces.Fixup(kCubeFixupPullHermite, 1);
    for (int i = 1; i <= 4; ++i)
    {
        EXPECT_FLOAT_EQ(faces.At(0, 0, i), float(i)) << i;
        EXPECT_FLOAT_EQ(faces.At(4, 5, i), float(i)) << i;
        EXPECT_FLOAT_EQ(faces.At(0, i, 0), float(i) * 2.0f) << i;
        EXPECT_FLOAT_EQ(faces.At(2, 5, 5 - i), float(i) * 2.0f) << i;
    }
    EXPECT_EQ(faces.At(0, 1, 1), 0.0f);
}

TEST_F(CubemapTest, FixupPullsAtMostHalfAFaceInwardWithTheHermiteWeight)
{
    struct Case
    {
        int32_t size, width, depth;
    };
    for (const Case c : {Case{16, 3, 3}, Case{16, 100, 8}, Case{64, 100, 32}})
    {
        SCOPED_TRACE(c.width);
        Faces faces(c.size);
        // Face 0 is 1, its left neighbour (face 4) 0: the mean is 0.5 and
        // face 0 moves down by h x 0.5 at each depth k below the limit.
        for (float& texel : faces.texels[0])
            texel = 1.0f;
        faces.Fixup(kCubeFixupPullHermite, c.width);
        const int32_t row = c.size / 2;
        EXPECT_FLOAT_EQ(faces.At(0, 0, row), 0.5f);
        for (int32_t k = 1; k < c.depth; ++k)
        {
            const float t = float(c.depth - k) / float(c.depth);
            const float h = t * t * (3.0f - 2.0f * t);
            EXPECT_FLOAT_EQ(faces.At(4, c.size - 1 - k, row), h * 0.5f) << k;
        }
        if (c.depth < c.size / 2)
        {
            EXPECT_EQ(faces.At(4, c.size - 1 - c.depth, row), 0.0f);
        }
    }
}

TEST_F(CubemapTest, SmoothEdgesBlendsEveryLevelInTheStoredColourSpace)
{
    ColorRGBAf colors[6];
    for (ColorRGBAf& color : colors)
        color = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    colors[0] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    struct Case
    {
        int32_t colorSpace;
        int minimum, maximum;
    };
    // The seam mean of white and black: 128 in gamma space, about 188 when
    // blended in linear space and converted back.
    for (const Case c : {Case{0, 127, 128}, Case{1, 186, 189}})
    {
        SCOPED_TRACE(c.colorSpace);
        Cubemap* cube = MakeFilled(8, true, colors);
        cube->RebuildMipMap();
        cube->SetStoredColorSpace(c.colorSpace);
        cube->SmoothEdges(2);
        for (int32_t mip = 0; mip < 2; ++mip)
        {
            const int32_t size = 8 >> mip;
            ColorRGBAf edge;
            ASSERT_TRUE(cube->GetPixels(0, size / 2, 1, 1, mip, 0, &edge));
            const int byte = int(edge.r * 255.0f + 0.5f);
            EXPECT_GE(byte, c.minimum) << mip;
            EXPECT_LE(byte, c.maximum) << mip;
        }
    }
    // Width 0 and a cube without mips keep their pixels.
    for (bool mips : {true, false})
    {
        Cubemap* cube = MakeFilled(4, mips, colors);
        cube->SmoothEdges(mips ? 0 : 2);
        ColorRGBAf edge;
        ASSERT_TRUE(cube->GetPixels(0, 2, 1, 1, 0, 0, &edge));
        EXPECT_EQ(edge.r, 1.0f);
    }
}
} // namespace
