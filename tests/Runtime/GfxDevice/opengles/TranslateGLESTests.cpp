// The OpenGL back end's translation tables and GL format table, built from
// capabilities set by hand.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

using namespace gles;

namespace
{
constexpr GLenum kSRGBExt = 0x8C40, kRGB = 0x1907, kR8 = 0x8229, kRed = 0x1903, kAlpha = 0x1906;

// The format rows set these fields by position and leave out trailing ones, so their order
// matters: in {12, true, true, 0, true, true} the last value is vivante.
struct TableSetup
{
    int32_t level = 12;
    bool textureStorage = true;
    bool srgb = true;
    int32_t swizzle = 0;
    bool texture3D = true;
    bool vivante = false;
};

// Works from capabilities of its own and not the global ones, so a test leaves nothing behind. The
// level goes both into the capabilities and to Build.
TranslateGLES Build(const TableSetup& setup)
{
    GraphicsCaps caps;
    caps.gl.glLevel = setup.level;
    caps.gl.hasTextureStorage = setup.textureStorage;
    caps.gl.textureSwizzleSupport = setup.swizzle;
    caps.gl.isVivanteGpu = setup.vivante;
    caps.hasSRGBReadWrite = setup.srgb;
    caps.supports3DTextures = setup.texture3D;
    TranslateGLES translate;
    translate.Build(caps, setup.level);
    return translate;
}

TEST(TranslateGLESTest, FormatTableRules)
{
    // Several rows ask for the same index under other capabilities. In the flags, 4 marks storage:
    // DXT has 5 with it and 1 on Vivante, and index 58 has 3 at ES 2 and 7 above. Without sRGB
    // support index 42 gives the plain DXT record of index 41.
    const struct
    {
        const char* what;
        TableSetup setup;
        int32_t index;
        GLFormatRecord expected;
    } cases[] = {
        {"ES 2 sRGB without storage, sRGB supported", {1, false, true}, 2, {kSRGBExt, kSRGBExt, GL_UNSIGNED_BYTE, 0, 3, 3}},
        {"ES 2 sRGB without storage nor sRGB", {1, false, false}, 2, {kSRGBExt, kRGB, GL_UNSIGNED_BYTE, 0, 3, 3}},
        {"sized sRGB with storage", {12, true, true}, 2, {0x8C41, kRGB, GL_UNSIGNED_BYTE, 4, 3, 3}},
        {"alpha through swizzle", {12, true, true, 2}, 13, {kR8, kRed, GL_UNSIGNED_BYTE, 4, 7, 1}},
        {"alpha without swizzle", {12, true, true, 0}, 13, {kAlpha, kAlpha, GL_UNSIGNED_BYTE, 0, 7, 1}},
        {"BGRA uploads on ES with storage", {3, true, true, 1}, 7, {0x93A1, 0x80E1, GL_UNSIGNED_BYTE, 4, 6, 4}},
        {"half float at ES 2", {1, false, true}, 23, {0x881A, GL_RGBA, GL_HALF_FLOAT_OES, 64, 4, 8}},
        {"DXT with storage", {12, true, true}, 41, {0x83F3, 0, 0, 5, 4, 16}},
        {"DXT on Vivante has no storage flag", {12, true, true, 0, true, true}, 41, {0x83F3, 0, 0, 1, 4, 16}},
        {"sRGB DXT5 without sRGB falls back", {12, true, false}, 42, {0x83F3, 0, 0, 5, 4, 16}},
        {"ETC1 at ES 2", {1, false, true}, 58, {0x8D64, 0, 0, 3, 3, 16}},
        {"ETC2 above", {2, true, true}, 58, {0x9274, 0, 0, 7, 3, 16}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const GLFormatRecord& got = Build(c.setup).GetFormatRecord(c.index);
        EXPECT_EQ(got.internalFormat, c.expected.internalFormat);
        EXPECT_EQ(got.format, c.expected.format);
        EXPECT_EQ(got.type, c.expected.type);
        EXPECT_EQ(got.flags, c.expected.flags);
        EXPECT_EQ(got.swizzle, c.expected.swizzle);
        EXPECT_EQ(got.bytes, c.expected.bytes);
    }
}

TEST(TranslateGLESTest, EngineFormatsMapOntoTheTable)
{
    TableSetup swizzled;
    // Same setting as the row for alpha through swizzle, so Alpha8 is stored as R8 here.
    swizzled.swizzle = 2;
    const TranslateGLES t = Build(swizzled);
    // Alpha8 samples its red channel into alpha.
    const GLFormatRecord& alpha = t.GetFormatRecordForTextureFormat(1, false);
    EXPECT_EQ(alpha.internalFormat, kR8);
    EXPECT_EQ(alpha.format, kRed);
    // The four outputs in order: red, green and blue read zero, and alpha reads the stored red.
    EXPECT_EQ(std::vector<GLenum>(kSwizzles[alpha.swizzle], kSwizzles[alpha.swizzle] + 4),
              (std::vector<GLenum>{GL_ZERO, GL_ZERO, GL_ZERO, kRed}));
    EXPECT_EQ(t.GetFormatIndexForTextureFormat(12, true), 42);
    EXPECT_EQ(t.GetFormatIndexForTextureFormat(12, false), 41);
    // Texture formats 21 and 500 give index 0, whereas the render-texture lookup below answers -1
    // for a value it cannot map, so its result has to be checked before it is used as an index.
    EXPECT_EQ(t.GetFormatIndexForTextureFormat(21, false), 0);
    EXPECT_EQ(t.GetFormatIndexForTextureFormat(500, true), 0);
    EXPECT_EQ(t.GetFormatIndexForRenderTextureFormat(0, true), 4);
    EXPECT_EQ(t.GetFormatIndexForRenderTextureFormat(21, true), -1);
    EXPECT_EQ(t.GetFormatIndexForRenderTextureFormat(-3, false), -1);
    // An index that is already sRGB is its own twin, so the lookup can be repeated without harm.
    EXPECT_EQ(t.GetSRGBTwin(80), 81);
    EXPECT_EQ(t.GetSRGBTwin(81), 81);
    EXPECT_EQ(t.GetDepthFormatIndex(2), 34);
    EXPECT_TRUE(IsDepthStencilFormatGL(t, 34));
    EXPECT_FALSE(IsDepthStencilFormatGL(t, 33));
    EXPECT_TRUE(IsFloatFormatGL(t, 21));
    EXPECT_TRUE(IsFloatFormatGL(t, 27));
    EXPECT_TRUE(IsIntegerFormatGL(t, 31));
    // An index outside the table is answered with false.
    EXPECT_FALSE(IsIntegerFormatGL(t, 500));
}

TEST(TranslateGLESTest, TargetsAndSamplerTypes)
{
    const TranslateGLES t = Build(TableSetup());
    // GetDimension takes sampler types and texture targets alike, and answers -1 for a value it
    // does not know or whose target the capabilities lack.
    EXPECT_EQ(t.GetDimension(0x8DC5), 4) << "cube shadow sampler";
    EXPECT_EQ(t.GetDimension(0x8B5E), 2);
    EXPECT_EQ(t.GetDimension(0x806F), 3) << "the 3D target";
    EXPECT_EQ(t.GetDimension(0x1234), -1);
    EXPECT_EQ(t.GetDimension(0x8DC1), -1) << "no array textures";
    EXPECT_EQ(t.TextureTarget(4), 0x8513u);
    // Without 3D textures the target becomes invalid and the sampler lookup follows it, though
    // 0x8B5F is a known sampler type.
    TableSetup no3D;
    no3D.texture3D = false;
    const TranslateGLES flat = Build(no3D);
    EXPECT_EQ(flat.TextureTarget(3), kInvalidEnum);
    EXPECT_EQ(flat.GetDimension(0x8B5F), -1) << "3D samplers need the 3D target";
    EXPECT_EQ(flat.VertexType(1), GL_HALF_FLOAT);
    EXPECT_EQ(flat.BufferTarget(6), GL_UNIFORM_BUFFER);
    EXPECT_EQ(flat.LabelType(9), GL_FRAMEBUFFER);
    EXPECT_EQ(flat.LabelType(0), GL_BUFFER_OBJECT_EXT) << "without KHR debug";
    EXPECT_EQ(flat.FramebufferTarget(1), GL_FRAMEBUFFER) << "no separate read target";
    EXPECT_EQ(GetShaderStageGL(GL_FRAGMENT_SHADER), 4);
    EXPECT_EQ(GetShaderStageGL(0x1234), -1);
    // Value 4 selects the second colour attachment, while 1 stands for no attachment and gives the
    // invalid enum.
    EXPECT_EQ(GetReadBufferGL(4), GL_COLOR_ATTACHMENT0 + 1);
    EXPECT_EQ(GetReadBufferGL(1), kInvalidEnum);
}
} // namespace
