// Textures of the OpenGL device on Mesa's llvmpipe: uploads of mip chains in
// plain, converted and compressed formats read back by sampling each texel
// with a program of tests/Runtime/GfxDevice/opengles/glsl, against values
// computed here from the source data; refused uploads and the sampler and
// unit rules.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "GLKitSystem.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Support/LogCapture.h"

using namespace gles;

namespace
{
class GLTextureTest : public ::testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        if (!BeginGLDeviceTest())
            GTEST_SKIP() << "no EGL display with llvmpipe";
        testing::internal::CaptureStdout();
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(GetParam()));
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_NE(device, nullptr) << printed;
        std::ifstream file(std::string(ORVEX_GL_TEST_PROGRAMS) + "/" +
                               (GetParam() == 17 ? "texture_sample.glsl" : "texture_sample_es.glsl"),
                           std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        const std::string source = text.str();
        owner.shaderName = "TextureSample";
        testing::internal::CaptureStdout();
        program = CreateGpuProgramGLES(device->Api(), source.data(), source.size(), owner);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(program->IsSupported()) << log;
        ASSERT_EQ(owner.layout->textures.size(), 1u);
        ASSERT_EQ(owner.layout->values.values.size(), 1u);
    }
    void TearDown() override
    {
        for (TextureID id : made)
            device->DeleteTexture(id);
        if (program != nullptr)
            device->DestroyGpuProgram(program);
        if (owner.layout != nullptr)
            ORVEX_DELETE(owner.layout, kMemShader);
        if (device != nullptr)
            ORVEX_DELETE(device, kMemGfxDevice);
        EndGLDeviceTest();
    }
    // The texel (u, v) of level `mip` of a texture of `size` x `size` texels
    // at level 0, as the program samples it into the window's one pixel.
    std::vector<int> Texel(TextureID id, int32_t size, int32_t mip, int32_t u, int32_t v)
    {
        const int32_t level = std::max(size >> mip, 1);
        const float where[4] = {(u + 0.5f) / level, (v + 0.5f) / level, static_cast<float>(mip), 0.0f};
        device->BeginFrame();
        device->SetViewport(Rectf(0, 0, 1, 1));
        GpuProgram* programs[6] = {program};
        const GpuProgramParamLayout* layouts[6] = {owner.layout};
        device->SetShadersMainThread(programs, layouts);
        // Packed: the vector, the end marks, one texture binding, no buffers.
        std::vector<uint32_t> words = {0u | 1u << 16};
        for (float f : where)
        {
            uint32_t w;
            std::memcpy(&w, &f, 4);
            words.push_back(w);
        }
        words.push_back(kPackedListEnd);
        words.push_back(1);
        const TextureBinding binding = {id, 0, -1, 0};
        uint32_t bindingWords[3];
        std::memcpy(bindingWords, &binding, sizeof(binding));
        words.insert(words.end(), bindingWords, bindingWords + 3);
        words.push_back(0xFFFFFFFFu);
        words.push_back(0xFFFFFFFFu);
        ShaderParameterPack pack(kMemTempAlloc);
        ShaderParameterPack::Stage& stage = pack.BeginStage(0);
        stage.values.resize_uninitialized(static_cast<uint32_t>(words.size() * 4));
        std::memcpy(stage.values.data(), words.data(), words.size() * 4);
        device->ApplyShaderParameters(&pack);
        device->DrawNullGeometry(0, 3, 1);
        uint8_t rgba[4] = {};
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, 1, 1, rgba));
        device->EndFrame();
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    TextureID Upload(const std::vector<uint8_t>& data, int32_t size, int32_t format, int32_t mips)
    {
        const TextureID id = static_cast<TextureID>(100 + made.size());
        made.push_back(id);
        device->UploadTexture2D(id, 2, data.data(), data.size(), size, size, format, mips, 0);
        const int32_t wrap[3] = {1, 1, 1};
        device->SetTextureParams(id, 2, 0, wrap, 1, 0.0f);
        return id;
    }

    GfxDeviceGLES* device = nullptr;
    GpuProgramGLES* program = nullptr;
    GpuProgramOwnerGLES owner;
    std::vector<TextureID> made;
};

TEST_P(GLTextureTest, PlainAndConvertedFormatsSampleTheirTexelsOnEveryLevel)
{
    // 2 x 2 and 1 x 1 levels, each texel its own value.
    const struct
    {
        int32_t format;
        int32_t bytes;
    } formats[] = {{kTexFormatRGBA32, 4}, {kTexFormatRGB24, 3}, {kTexFormatAlpha8, 1}, {kTexFormatARGB32, 4},
                   {kTexFormatBGRA32, 4}};
    for (const auto& f : formats)
    {
        std::vector<uint8_t> data;
        for (int32_t texel = 0; texel < 5; ++texel)
            for (int32_t c = 0; c < f.bytes; ++c)
                data.push_back(static_cast<uint8_t>(20 + 40 * texel + 7 * c));
        const TextureID id = Upload(data, 2, f.format, 2);
        for (int32_t texel = 0; texel < 5; ++texel)
        {
            const int32_t mip = texel / 4;
            const int32_t u = texel % 2;
            const int32_t v = (texel % 4) / 2;
            std::vector<int> want(4);
            const uint8_t* source = data.data() + texel * f.bytes;
            if (f.format == kTexFormatAlpha8)
                want = {0, 0, 0, source[0]};
            else if (f.format == kTexFormatARGB32)
                want = {source[1], source[2], source[3], source[0]};
            else if (f.format == kTexFormatBGRA32)
                want = {source[2], source[1], source[0], source[3]};
            else
                want = {source[0], source[1], source[2], f.bytes == 4 ? source[3] : 255};
            EXPECT_EQ(Texel(id, 2, mip, u, v), want) << f.format << " texel " << texel;
        }
    }
}

TEST_P(GLTextureTest, ACompressedFormatSamplesItsDecodedBlock)
{
    // One DXT1 block: colour 0 pure red, colour 1 pure blue (RGB565), every
    // index 0 except texel (1, 0), index 1.
    const uint16_t red = 0xF800;
    const uint16_t blue = 0x001F;
    std::vector<uint8_t> block(8, 0);
    std::memcpy(block.data(), &red, 2);
    std::memcpy(block.data() + 2, &blue, 2);
    block[4] = 0x04; // row 0: texel 1 takes index 1
    const TextureID id = Upload(block, 4, kTexFormatDXT1, 1);
    EXPECT_EQ(Texel(id, 4, 0, 0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Texel(id, 4, 0, 1, 0), (std::vector<int>{0, 0, 255, 255}));
}

TEST_P(GLTextureTest, ShortDataAndBadRectanglesAreRefusedWithTheirIds)
{
    LogCapture logs;
    const std::vector<uint8_t> data(4 * 4 + 3, 0x80);
    // 2 x 2 RGBA32 with two mips needs 20 bytes.
    const TextureID id = static_cast<TextureID>(200);
    made.push_back(id);
    device->UploadTexture2D(id, 2, data.data(), data.size(), 2, 2, kTexFormatRGBA32, 2, 0);
    EXPECT_EQ(logs.Count("texture id=200: 19 bytes are shorter than its 2 mips"), 1);
    device->UploadTexture2D(id, 2, data.data(), 16, 2, 2, kTexFormatRGBA32, 1, 0);
    device->UploadTextureSubData2D(id, data.data(), data.size(), 0, 1, 1, 2, 2, kTexFormatRGBA32);
    EXPECT_EQ(logs.Count("texture id=200: the rectangle (1, 1, 2, 2) of mip 0 lies outside"), 1);
    device->UploadTextureSubData2D(id, data.data(), 3, 0, 0, 0, 1, 1, kTexFormatRGBA32);
    EXPECT_EQ(logs.Count("lies outside the texture or its data"), 2);
    // A rectangle inside takes.
    const uint8_t texel[4] = {10, 20, 30, 40};
    device->UploadTextureSubData2D(id, texel, 4, 0, 1, 0, 1, 1, kTexFormatRGBA32);
    const int32_t wrap[3] = {1, 1, 1};
    device->SetTextureParams(id, 2, 0, wrap, 1, 0.0f);
    EXPECT_EQ(Texel(id, 2, 0, 1, 0), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(Texel(id, 2, 0, 0, 0), (std::vector<int>{0x80, 0x80, 0x80, 0x80}));
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "uploads", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, SamplerDimensionsUnitsAndDeletion)
{
    // Dimensions outside 2D to cube arrays make no record.
    const int32_t wrap[3] = {0, 0, 0};
    for (int32_t dimension : {1, 7})
    {
        device->SetTextureParams(300 + dimension, dimension, 1, wrap, 1, 0.0f);
        EXPECT_EQ(FindTextureGLES(device->Textures(), 300 + dimension), nullptr);
    }
    // Trilinear without mips samples as bilinear: the texture stays complete.
    const std::vector<uint8_t> data = {50, 60, 70, 80};
    const TextureID id = Upload(std::vector<uint8_t>(16, 90), 2, kTexFormatRGBA32, 1);
    device->SetTextureParams(id, 2, 2, wrap, 1, 0.0f);
    EXPECT_EQ(Texel(id, 2, 0, 0, 0), (std::vector<int>{90, 90, 90, 90}));
    const GLuint name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(id)));
    EXPECT_NE(name, 0u);
    // Anisotropy set back to 1 reaches GL too: a pooled render texture keeps
    // no earlier use's anisotropy.
    if (device->Api().HasExtension("GL_EXT_texture_filter_anisotropic"))
    {
        for (int32_t anisotropy : {9, 1})
        {
            device->SetTextureParams(id, 2, 1, wrap, anisotropy, 0.0f);
            GLint applied = 0;
            device->Api().gl.glGetTexParameteriv(device->Api().Translate().TextureTarget(2), 0x84FE, &applied);
            EXPECT_EQ(applied, anisotropy);
        }
    }
    // Deleting a texture bound on two units forgets both bindings: a later
    // texture that recycles the name binds again.
    device->Api().BindTextureOnUnit(5, name, device->Api().Translate().TextureTarget(2));
    device->Api().ActiveTexture(3);
    device->DeleteTexture(id);
    made.clear();
    EXPECT_EQ(device->GetNativeTexturePointer(id), nullptr);
    const TextureID again = Upload(data, 1, kTexFormatRGBA32, 1);
    EXPECT_EQ(Texel(again, 1, 0, 0, 0), (std::vector<int>{50, 60, 70, 80}));
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "units", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, RenderTexturesClearReadBackAndAreSampled)
{
    const TextureID id = 400;
    made.push_back(id);
    RenderSurfaceHandle color = device->CreateRenderColorSurface(id, 4, 4, 1, 1, 2, 0, 0);
    RenderSurfaceHandle depth = device->CreateRenderDepthSurface(0, 4, 4, 1, 1, 2, 2, 0);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(color->flags & RenderSurfaceBase::kCreateFailed, 0u);
    device->BeginFrame();
    for (int i = 0; i < 2; ++i)
        device->SetRenderTargets(1, &color, depth, 0, -1, 0);
    EXPECT_EQ(device->Contexts()->Current()->Framebuffers().Count(), 1u) << "the same setup reuses its framebuffer";
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), color);
    device->SetViewport(Rectf(0, 0, 4, 4));
    const float clear[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    device->Clear(7, clear, 1.0f, 0);
    std::vector<uint8_t> pixels(4 * 4 * 4);
    ASSERT_TRUE(device->ReadbackImage(0, 0, 4, 4, pixels.data(), 16, kTexFormatRGBA32));
    for (int32_t p = 0; p < 16; ++p)
        EXPECT_EQ(std::vector<int>(pixels.begin() + p * 4, pixels.begin() + p * 4 + 4),
                  (std::vector<int>{64, 128, 255, 255}))
            << p;
    // Converted rows: RGB, ARGB and BGRA bytes of the same pixel.
    const struct
    {
        int32_t format;
        std::vector<int> bytes;
    } conversions[] = {{kTexFormatRGB24, {64, 128, 255}},
                       {kTexFormatARGB32, {255, 64, 128, 255}},
                       {kTexFormatBGRA32, {255, 128, 64, 255}}};
    for (const auto& c : conversions)
    {
        uint8_t out[4] = {};
        ASSERT_TRUE(device->ReadbackImage(3, 3, 1, 1, out, 4, c.format)) << c.format;
        EXPECT_EQ(std::vector<int>(out, out + c.bytes.size()), c.bytes) << c.format;
    }
    {
        LogCapture logs;
        EXPECT_FALSE(device->ReadbackImage(2, 2, 4, 4, pixels.data(), 16, kTexFormatRGBA32));
        EXPECT_EQ(logs.Count("lies outside the 4x4 render target"), 1);
        EXPECT_FALSE(device->ReadbackImage(0, 0, 4, 4, pixels.data(), 16, 9)) << "format 9 is not read back";
        device->ResolveColorSurface(depth, color);
        EXPECT_EQ(logs.Count("RenderTexture: Resolving non-color surfaces."), 1);
    }
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->EndFrame();
    // The texture of the surface holds what was drawn into it.
    EXPECT_EQ(Texel(id, 4, 0, 1, 2), (std::vector<int>{64, 128, 255, 255}));

    // Grab: the back buffer's pixel into the texture's first texel.
    device->BeginFrame();
    device->SetViewport(Rectf(0, 0, 1, 1));
    const float red[4] = {1, 0, 0, 1};
    device->Clear(7, red, 1.0f, 0);
    device->GrabIntoRenderTexture(color, nullptr, 0, 0, 1, 1);
    device->EndFrame();
    EXPECT_EQ(Texel(id, 4, 0, 0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Texel(id, 4, 0, 1, 0), (std::vector<int>{64, 128, 255, 255}));

    // Destroying the active target says so once and draws to the back buffer.
    LogCapture logs;
    device->SetRenderTargets(1, &color, depth, 0, -1, 0);
    device->DestroyRenderSurface(color);
    EXPECT_EQ(logs.Count("RenderTexture warning: Destroying active render texture. Switching to main context."), 1);
    EXPECT_TRUE(device->GetActiveRenderColorSurface(0)->backBuffer != 0);
    EXPECT_EQ(device->Contexts()->Current()->Framebuffers().Count(), 0u);
    device->DestroyRenderSurface(depth);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "render textures", __FILE__, __LINE__));
}

// A cube render texture takes each face as its own target (point lights'
// shadow maps render so), and a scene's depth is copied into a depth texture
// that programs then sample (the deferred light passes read it).
TEST_P(GLTextureTest, CubeFacesAreTargetsAndTheDepthIsCopiedIntoATexture)
{
    EXPECT_TRUE(GetGraphicsCaps().supportsRenderToCubemap);
    const TextureID cubeId = 410;
    made.push_back(cubeId);
    RenderSurfaceHandle cube = device->CreateRenderColorSurface(cubeId, 4, 4, 1, 1, 4, 0, 0);
    ASSERT_NE(cube, nullptr);
    device->BeginFrame();
    for (int32_t face = 0; face < 6; ++face)
    {
        device->SetRenderTargets(1, &cube, nullptr, 0, face, 0);
        device->SetViewport(Rectf(0, 0, 4, 4));
        const float colour[4] = {32.0f * face / 255.0f, (255.0f - 32.0f * face) / 255.0f, 128.0f / 255.0f, 1.0f};
        device->Clear(1, colour, 1.0f, 0);
    }
    for (int32_t face = 0; face < 6; ++face)
    {
        device->SetRenderTargets(1, &cube, nullptr, 0, face, 0);
        uint8_t rgba[4] = {};
        ASSERT_TRUE(device->ReadbackImage(2, 1, 1, 1, rgba, 4, kTexFormatRGBA32)) << face;
        EXPECT_EQ(std::vector<int>(rgba, rgba + 3), (std::vector<int>{32 * face, 255 - 32 * face, 128})) << face;
    }

    // The scene's depth (a depth texture cleared to 0.25) into another one.
    const TextureID sceneId = 411, copyId = 412;
    made.push_back(sceneId);
    made.push_back(copyId);
    RenderSurfaceHandle color = device->CreateRenderColorSurface(413, 4, 4, 1, 1, 2, 0, 0);
    made.push_back(413);
    RenderSurfaceHandle scene = device->CreateRenderDepthSurface(sceneId, 4, 4, 1, 1, 2, 2, 0);
    RenderSurfaceHandle copy = device->CreateRenderDepthSurface(copyId, 4, 4, 1, 1, 2, 2, 0);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(copy, nullptr);
    device->SetRenderTargets(1, &color, scene, 0, -1, 0);
    device->SetViewport(Rectf(0, 0, 4, 4));
    const float black[4] = {0, 0, 0, 1};
    device->Clear(7, black, 0.25f, 0);
    device->ResolveDepthIntoTexture(nullptr, copy);
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), scene) << "the target stays";
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->EndFrame();
    const int32_t wrap[3] = {1, 1, 1};
    device->SetTextureParams(copyId, 2, 0, wrap, 1, 0.0f);
    EXPECT_EQ(Texel(copyId, 4, 0, 3, 2)[0], 64) << "the copied depth, 0.25";
    device->DestroyRenderSurface(cube);
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(scene);
    device->DestroyRenderSurface(copy);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "cube faces and the depth copy", __FILE__, __LINE__));
}

INSTANTIATE_TEST_SUITE_P(CoreAndES, GLTextureTest, ::testing::Values(17, 11));
} // namespace
