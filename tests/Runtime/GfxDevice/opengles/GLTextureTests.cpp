// Textures of the OpenGL device on Mesa's llvmpipe: uploads of mip chains in
// plain, converted and compressed formats read back by sampling each texel
// with a program of tests/Runtime/GfxDevice/opengles/glsl, against values
// computed here from the source data; refused uploads and the sampler and
// unit rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "GLKitSystem.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/NeutralVRModule.h"

using namespace gles;

namespace
{
// The parameter is the renderer number given to the device: 17 selects the core form of the shader
// files and the other value the ES form. Each test gets a fresh device, one sampling program and a
// list of texture ids to clean up. Tests upload or render, then check the bytes along two paths:
// Texel goes through the device's own drawing, and ReadLayer asks GL directly.
class GLTextureTest : public ::testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        // Without a software renderer the test is skipped, not failed. TearDown still runs after a
        // skip or a failed assertion here, which is why it checks each pointer before use.
        if (!BeginGLDeviceTest())
            GTEST_SKIP() << "no EGL display with llvmpipe";
        // Standard output is captured while the device starts, so its messages show up only as
        // part of a failure.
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
        // Sample writes the parameter data by hand for exactly one texture and one vector. These
        // two checks stop the test early if the program's layout no longer has that shape.
        ASSERT_EQ(owner.layout->textures.size(), 1u);
        ASSERT_EQ(owner.layout->values.values.size(), 1u);
    }
    // Works backwards through SetUp: textures and program need the device, and the device needs
    // the GL context that EndGLDeviceTest takes away. The layout is deleted separately because it
    // hangs on the owner record and not on the program.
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
        // Sizes halve per level and stop at 1, as GL defines them.
        const int32_t level = std::max(size >> mip, 1);
        // Aims at the centre of the texel, where neighbours do not bleed in. Texel (1, 0) of a
        // level 2 wide is (1.5 / 2, 0.5 / 2) = (0.75, 0.25); the level itself travels in the third
        // component.
        const float where[4] = {(u + 0.5f) / level, (v + 0.5f) / level, static_cast<float>(mip), 0.0f};
        return Sample(program, owner, id, where);
    }
    // A program of the test folder with one texture and one vector, its
    // core or ES form by the renderer; null (with the GL log) when GL
    // refuses it. The caller destroys it and its layout.
    GpuProgramGLES* LoadProgram(const char* name, const char* esName, GpuProgramOwnerGLES& programOwner,
                                size_t textures = 1)
    {
        // The names are alternatives for the same program, so a test passes both and the parameter
        // chooses.
        std::ifstream file(std::string(ORVEX_GL_TEST_PROGRAMS) + "/" + (GetParam() == 17 ? name : esName),
                           std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        const std::string source = text.str();
        programOwner.shaderName = name;
        testing::internal::CaptureStdout();
        GpuProgramGLES* made = CreateGpuProgramGLES(device->Api(), source.data(), source.size(), programOwner);
        const std::string log = testing::internal::GetCapturedStdout();
        // EXPECT and not ASSERT, since the ASSERT macros cannot be used in a function that returns
        // a value. Callers assert IsSupported themselves before they draw.
        EXPECT_TRUE(made->IsSupported()) << log;
        EXPECT_EQ(programOwner.layout->textures.size(), textures);
        return made;
    }
    // For programs from LoadProgram; the fixture's own program is left to TearDown. The layout
    // pointer is cleared so that the owner record does not keep a dangling address.
    void DestroyProgram(GpuProgramGLES* made, GpuProgramOwnerGLES& programOwner)
    {
        device->DestroyGpuProgram(made);
        if (programOwner.layout != nullptr)
            ORVEX_DELETE(programOwner.layout, kMemShader);
        programOwner.layout = nullptr;
    }
    // The pixel the program draws into the window's first pixel with the
    // texture bound and `where` as its vector (`bind` called just before
    // the draw).
    std::vector<int> Sample(GpuProgramGLES* with, GpuProgramOwnerGLES& withOwner, TextureID id, const float where[4],
                            const std::function<void()>& bind = nullptr)
    {
        device->BeginFrame();
        device->SetViewport(Rectf(0, 0, 1, 1));
        // Only the first of the six stages names a program and a layout; the remaining entries are
        // null from the initializer.
        GpuProgram* programs[6] = {with};
        const GpuProgramParamLayout* layouts[6] = {withOwner.layout};
        device->SetShadersMainThread(programs, layouts);
        // Packed: the vector, the end marks, one texture binding, no buffers.
        std::vector<uint32_t> words = {0u | 1u << 16};
        for (int32_t i = 0; i < 4; ++i)
        {
            const float f = where[i];
            uint32_t w;
            // Copies the bits instead of converting the value: 0.5f travels as 0x3F000000, which
            // is what the shader must receive.
            std::memcpy(&w, &f, 4);
            words.push_back(w);
        }
        words.push_back(kPackedListEnd);
        words.push_back(1);
        const TextureBinding binding = {id, 0, -1, 0};
        // The binding is copied as raw words, so TextureBinding has to be exactly 12 bytes. If its
        // layout changes, this array and the three words inserted below must change with it.
        uint32_t bindingWords[3];
        std::memcpy(bindingWords, &binding, sizeof(binding));
        words.insert(words.end(), bindingWords, bindingWords + 3);
        words.push_back(0xFFFFFFFFu);
        words.push_back(0xFFFFFFFFu);
        ShaderParameterPack pack(kMemTempAlloc);
        ShaderParameterPack::Stage& stage = pack.BeginStage(0);
        // By now the list holds 12 words: one header, four vector components, the end mark, a
        // count of 1, three binding words and two closing marks. That makes 48 bytes, left
        // uninitialized here because the copy below fills all of them.
        stage.values.resize_uninitialized(static_cast<uint32_t>(words.size() * 4));
        std::memcpy(stage.values.data(), words.data(), words.size() * 4);
        device->ApplyShaderParameters(&pack);
        // Runs after the parameters are applied, so that a binding made by the callback is not
        // replaced by the one in the pack. The buffer texture test depends on this order.
        if (bind)
            bind();
        device->DrawNullGeometry(0, 3, 1);
        uint8_t rgba[4] = {};
        // Reads the single pixel that the 1 x 1 viewport let the draw touch.
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, 1, 1, rgba));
        device->EndFrame();
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    // Level `mip`, layer `layer` (a face, array layer or 3D slice) of the
    // texture read straight from GL through a framebuffer of the test's
    // own, as RGBA bytes, rows from the bottom.
    std::vector<uint8_t> ReadLayer(TextureID id, int32_t mip, int32_t layer)
    {
        // Looks the record up by id, so this also checks that the device knows the texture. A
        // missing record is reported and gives an empty vector; callers that index the result rely
        // on the record being there.
        const TextureGLES* texture = FindTextureGLES(device->Textures(), id);
        EXPECT_NE(texture, nullptr);
        if (texture == nullptr)
            return {};
        GLFunctions& gl = device->Api().gl;
        const int32_t w = std::max(texture->width >> mip, 1);
        const int32_t h = std::max(texture->height >> mip, 1);
        GLuint framebuffer = 0;
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        const GLenum colour0 = 0x8CE0;
        // The attachment call depends on the dimension: 2D textures attach through their own
        // target, cubes (4) through one target per face, and volumes and arrays by layer number.
        // For a 2D texture `layer` is ignored.
        if (texture->dimension == 2)
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, colour0, texture->target, texture->texture, mip);
        else if (texture->dimension == 4)
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, colour0, 0x8515 + static_cast<GLenum>(layer), texture->texture,
                                      mip);
        else
            gl.glFramebufferTextureLayer(GL_FRAMEBUFFER, colour0, texture->texture, mip, layer);
        std::vector<uint8_t> pixels(static_cast<size_t>(w * h * 4));
        // Rows are wanted without padding, because callers index pixels as (y * width + x) * 4.
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // The cache's bindings again.
        gl.glBindFramebuffer(0x8CA9, static_cast<GLuint>(device->Api().GetFramebufferBinding(0).name));
        // The bind above went around the device's cache and changed both the draw and the read
        // binding, so both are put back to what the cache believes. Otherwise the device would go
        // on drawing into this temporary framebuffer.
        gl.glBindFramebuffer(0x8CA8, static_cast<GLuint>(device->Api().GetFramebufferBinding(1).name));
        // Deleted only after the rebinding, since GL falls back to framebuffer 0 when a bound one
        // is deleted.
        gl.glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }
    TextureID NextId()
    {
        // Ids count up from 100 with the list's length, so every id a test adds to `made`, even a
        // fixed one such as 400, moves the next id on. Clearing the list starts again at 100.
        const TextureID id = static_cast<TextureID>(100 + made.size());
        made.push_back(id);
        return id;
    }
    TextureID Upload(const std::vector<uint8_t>& data, int32_t size, int32_t format, int32_t mips)
    {
        const TextureID id = static_cast<TextureID>(100 + made.size());
        // Listed before the upload, so TearDown deletes the id however the upload ends.
        made.push_back(id);
        // The 2 is the dimension, and `size` serves as both width and height, so this helper makes
        // square textures only.
        device->UploadTexture2D(id, 2, data.data(), data.size(), size, size, format, mips, 0);
        const int32_t wrap[3] = {1, 1, 1};
        device->SetTextureParams(id, 2, 0, wrap, 1, 0.0f, false, 0, 2);
        return id;
    }

    GfxDeviceGLES* device = nullptr;
    GpuProgramGLES* program = nullptr;
    GpuProgramOwnerGLES owner;
    // Ids that TearDown deletes. A test that deletes a texture itself can take it off the list, as
    // the deletion test does by clearing it.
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
        // Five texels cover both levels: four for 2 x 2 and one for 1 x 1. The largest byte is 20
        // + 40 * 4 + 7 * 3 = 201, so nothing wraps and the channels of a texel all differ, which
        // makes a swapped channel visible.
        for (int32_t texel = 0; texel < 5; ++texel)
            for (int32_t c = 0; c < f.bytes; ++c)
                data.push_back(static_cast<uint8_t>(20 + 40 * texel + 7 * c));
        const TextureID id = Upload(data, 2, f.format, 2);
        for (int32_t texel = 0; texel < 5; ++texel)
        {
            // Texels 0 to 3 belong to level 0 and texel 4 to level 1. Texel 3, for example, is (1,
            // 1) on level 0, and texel 4 is (0, 0) on level 1.
            const int32_t mip = texel / 4;
            const int32_t u = texel % 2;
            const int32_t v = (texel % 4) / 2;
            std::vector<int> want(4);
            // The expected colour is the source reordered to RGBA. The first texel's bytes 20, 27,
            // 34, 41 read as 27, 34, 41, 20 from ARGB and as 34, 27, 20, 41 from BGRA. RGB24 has
            // no alpha and samples 255; Alpha8 has no colour and samples 0.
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
    // A DXT1 block is 8 bytes: two 16-bit colours, then 32 bits of indices, two per texel. The
    // copies below write the colours in the machine's byte order, which matches the format on a
    // little-endian processor.
    std::vector<uint8_t> block(8, 0);
    std::memcpy(block.data(), &red, 2);
    std::memcpy(block.data() + 2, &blue, 2);
    // Texel 1 owns bits 2 and 3 of the first index byte, so index 1 there is 1 << 2 = 0x04.
    block[4] = 0x04; // row 0: texel 1 takes index 1
    const TextureID id = Upload(block, 4, kTexFormatDXT1, 1);
    EXPECT_EQ(Texel(id, 4, 0, 0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Texel(id, 4, 0, 1, 0), (std::vector<int>{0, 0, 255, 255}));
}

TEST_P(GLTextureTest, ShortDataAndBadRectanglesAreRefusedWithTheirIds)
{
    LogCapture logs;
    // 19 bytes: enough for level 0 (16), one short of level 0 plus the 4 bytes of level 1.
    const std::vector<uint8_t> data(4 * 4 + 3, 0x80);
    // 2 x 2 RGBA32 with two mips needs 20 bytes.
    const TextureID id = static_cast<TextureID>(200);
    made.push_back(id);
    device->UploadTexture2D(id, 2, data.data(), data.size(), 2, 2, kTexFormatRGBA32, 2, 0);
    EXPECT_EQ(logs.Count("texture id=200: 19 bytes are shorter than its 2 mips"), 1);
    // The same id again, now with one mip and its exact 16 bytes. It creates the texture that the
    // rectangle checks below need.
    device->UploadTexture2D(id, 2, data.data(), 16, 2, 2, kTexFormatRGBA32, 1, 0);
    // Starts at (1, 1) and is 2 wide and high, so it would end at 3 in a texture of 2. The data is
    // long enough, which leaves the position as the one reason to refuse.
    device->UploadTextureSubData2D(id, data.data(), data.size(), 0, 1, 1, 2, 2, kTexFormatRGBA32);
    EXPECT_EQ(logs.Count("texture id=200: the rectangle (1, 1, 2, 2) of mip 0 lies outside"), 1);
    device->UploadTextureSubData2D(id, data.data(), 3, 0, 0, 0, 1, 1, kTexFormatRGBA32);
    // The count is 2 because the capture is cumulative and the earlier refusal carries the same
    // words. The new one comes from offering 3 bytes for a 4-byte texel.
    EXPECT_EQ(logs.Count("lies outside the texture or its data"), 2);
    // A rectangle inside takes.
    const uint8_t texel[4] = {10, 20, 30, 40};
    device->UploadTextureSubData2D(id, texel, 4, 0, 1, 0, 1, 1, kTexFormatRGBA32);
    const int32_t wrap[3] = {1, 1, 1};
    device->SetTextureParams(id, 2, 0, wrap, 1, 0.0f, false, 0, 2);
    EXPECT_EQ(Texel(id, 2, 0, 1, 0), (std::vector<int>{10, 20, 30, 40}));
    // A neighbour outside the rectangle still holds the first upload, so neither the accepted
    // write nor the refused ones spilled over.
    EXPECT_EQ(Texel(id, 2, 0, 0, 0), (std::vector<int>{0x80, 0x80, 0x80, 0x80}));
    // Refusals must happen before GL is called. An out-of-range upload that got through would
    // leave a GL error for this check to find; the other tests end the same way.
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "uploads", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, SamplerDimensionsUnitsAndDeletion)
{
    // Dimensions outside 2D to cube arrays make no record.
    const int32_t wrap[3] = {0, 0, 0};
    // One value below and one above the accepted range. The ids 301 and 307 are used nowhere else,
    // so a record found under them could only come from this call.
    for (int32_t dimension : {1, 7})
    {
        device->SetTextureParams(300 + dimension, dimension, 1, wrap, 1, 0.0f, false, 0, 2);
        EXPECT_EQ(FindTextureGLES(device->Textures(), 300 + dimension), nullptr);
    }
    // Trilinear without mips samples as bilinear: the texture stays complete.
    const std::vector<uint8_t> data = {50, 60, 70, 80};
    // All 16 bytes are equal, so the filter chosen below cannot change the sampled colour; an
    // incomplete texture would show by sampling something else.
    const TextureID id = Upload(std::vector<uint8_t>(16, 90), 2, kTexFormatRGBA32, 1);
    device->SetTextureParams(id, 2, 2, wrap, 1, 0.0f, false, 0, 2);
    EXPECT_EQ(Texel(id, 2, 0, 0, 0), (std::vector<int>{90, 90, 90, 90}));
    // The native pointer carries the GL name as a number and is not an address to dereference.
    const GLuint name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(id)));
    EXPECT_NE(name, 0u);
    // Anisotropy set back to 1 reaches GL too: a pooled render texture keeps
    // no earlier use's anisotropy.
    if (device->Api().HasExtension("GL_EXT_texture_filter_anisotropic"))
    {
        // 9 goes first so that 1 has a different value to overwrite. Starting at 1 would pass even
        // if the call skipped it as a default.
        for (int32_t anisotropy : {9, 1})
        {
            device->SetTextureParams(id, 2, 1, wrap, anisotropy, 0.0f, false, 0, 2);
            GLint applied = 0;
            device->Api().gl.glGetTexParameteriv(device->Api().Translate().TextureTarget(2), 0x84FE, &applied);
            EXPECT_EQ(applied, anisotropy);
        }
    }
    // Deleting a texture bound on two units forgets both bindings: a later
    // texture that recycles the name binds again.
    device->Api().BindTextureOnUnit(5, name, device->Api().Translate().TextureTarget(2));
    // Unit 3 is made active before the deletion, with the texture bound elsewhere. Clearing unit 5
    // may need a change of active unit, and the checks below want unit 3 back afterwards.
    device->Api().ActiveTexture(3);
    device->DeleteTexture(id);
    // The texture is gone already, so TearDown must not delete it again. The empty list also means
    // the next upload gets id 100 once more, so the id is recycled along with, possibly, the GL
    // name.
    made.clear();
    EXPECT_EQ(device->GetNativeTexturePointer(id), nullptr);
    EXPECT_EQ(device->Api().BoundTexture(5), 0u);
    EXPECT_EQ(device->Api().ActiveUnit(), 3) << "the unit active before stays active";
    // Asks GL as well as the cache: the two can only disagree if some call bypassed the cache.
    EXPECT_EQ(device->Api().GetInteger(0x84E0 /* GL_ACTIVE_TEXTURE */), 0x84C0 /* GL_TEXTURE0 */ + 3);
    // Would sample the wrong colour if unit bindings of the deleted texture were still cached,
    // because GL may hand out the same name and the bind would be skipped as redundant.
    const TextureID again = Upload(data, 1, kTexFormatRGBA32, 1);
    EXPECT_EQ(Texel(again, 1, 0, 0, 0), (std::vector<int>{50, 60, 70, 80}));
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "units", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, RenderTexturesClearReadBackAndAreSampled)
{
    const TextureID id = 400;
    made.push_back(id);
    // After the id come width, height, samples, slices, dimension, format and flags. Here that is
    // a single-sampled 4 x 4 2D surface in format 0 without flags; the tests below vary one or two
    // of these at a time.
    RenderSurfaceHandle color = device->CreateRenderColorSurface(id, 4, 4, 1, 1, 2, 0, 0);
    RenderSurfaceHandle depth = device->CreateRenderDepthSurface(0, 4, 4, 1, 1, 2, 2, 0);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(color->flags & RenderSurfaceBase::kCreateFailed, 0u);
    device->BeginFrame();
    // Set twice on purpose: the second request must find the framebuffer of the first and not
    // build another.
    for (int i = 0; i < 2; ++i)
        device->SetRenderTargets(1, &color, depth, 0, -1, 0);
    EXPECT_EQ(device->Contexts()->Current()->Framebuffers().Count(), 1u) << "the same setup reuses its framebuffer";
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), color);
    device->SetViewport(Rectf(0, 0, 4, 4));
    const float clear[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    // The mask bits select what is cleared; other tests here use 1 for colour alone and 2 for
    // depth alone. The expected bytes are the channels times 255, rounded: 0.25 gives 63.75 and so
    // 64, 0.5 gives 127.5 and so 128.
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
    } conversions[] = {
        {kTexFormatRGB24, {64, 128, 255}},
        {kTexFormatARGB32, {255, 64, 128, 255}},
        {kTexFormatBGRA32, {255, 128, 64, 255}},
        {kTexFormatAlpha8, {255}},
        // 5, 6 and 5 bits of red, green and blue, low byte first.
        {kTexFormatRGB565, {(((128 >> 2) << 5) | (255 >> 3)) & 0xFF, ((64 >> 3) << 3) | ((128 >> 2) >> 3)}}};
    // The RGB565 row worked out: red 64 >> 3 = 8, green 128 >> 2 = 32 and blue 255 >> 3 = 31 pack
    // into 0x441F, which is the bytes 31 and 68 with the low one first.
    for (const auto& c : conversions)
    {
        uint8_t out[4] = {};
        ASSERT_TRUE(device->ReadbackImage(3, 3, 1, 1, out, 4, c.format)) << c.format;
        // Compares as many bytes as the format has per pixel, from 1 for Alpha8 to 4, so the
        // vector's length doubles as the pixel size.
        EXPECT_EQ(std::vector<int>(out, out + c.bytes.size()), c.bytes) << c.format;
    }
    // Half and float destinations: the 8-bit channels as c / 255, floats in
    // RGBA or ARGB order, halves decoded here from their bits.
    const auto halfValue = [](uint16_t h)
    {
        // Five exponent bits and ten mantissa bits. 0x3C00 has exponent 15 and mantissa 0, which
        // gives 1.0 * 2^0 = 1. Infinities and NaNs are not handled, as the values read here lie
        // between 0 and 1.
        const int exponent = (h >> 10) & 0x1F;
        const double mantissa = (h & 0x3FF) / 1024.0;
        const double magnitude = exponent == 0 ? std::ldexp(mantissa, -14) : std::ldexp(1.0 + mantissa, exponent - 15);
        return (h & 0x8000) != 0 ? -magnitude : magnitude;
    };
    const double expected[4] = {64 / 255.0, 128 / 255.0, 1.0, 1.0};
    const struct
    {
        int32_t format;
        int order[4];
    } wide[] = {
        {kTexFormatRGBAFloat, {0, 1, 2, 3}}, {kTexFormatARGBFloat, {3, 0, 1, 2}}, {kTexFormatRGBAHalf, {0, 1, 2, 3}}};
    for (const auto& w : wide)
    {
        // 16 bytes hold the largest pixel here, four floats; the half format fills the first 8.
        uint8_t out[16] = {};
        ASSERT_TRUE(device->ReadbackImage(2, 1, 1, 1, out, 16, w.format)) << w.format;
        for (int c = 0; c < 4; ++c)
        {
            double value = 0.0;
            if (w.format == kTexFormatRGBAHalf)
            {
                uint16_t bits = 0;
                std::memcpy(&bits, out + c * 2, 2);
                value = halfValue(bits);
            }
            else
            {
                float f = 0.0f;
                std::memcpy(&f, out + c * 4, 4);
                value = f;
            }
            // `order` names the source channel at each position, so ARGB expects alpha first.
            // Halves get the wider tolerance because near 0.5 their steps are about 0.0005.
            EXPECT_NEAR(value, expected[w.order[c]], w.format == kTexFormatRGBAHalf ? 1e-3 : 1e-6)
                << w.format << " channel " << c;
        }
    }
    {
        LogCapture logs;
        // From (2, 2) a 4 x 4 rectangle reaches 6 on both axes, beyond the target's 4.
        EXPECT_FALSE(device->ReadbackImage(2, 2, 4, 4, pixels.data(), 16, kTexFormatRGBA32));
        EXPECT_EQ(logs.Count("lies outside the 4x4 render target"), 1);
        EXPECT_FALSE(device->ReadbackImage(0, 0, 4, 4, pixels.data(), 16, 9)) << "format 9 is not read back";
        // The source is a depth surface, which a colour resolve turns down with a message.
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
    // The texel next to the grabbed one keeps the earlier clear, so the grab wrote one texel and
    // not the whole target.
    EXPECT_EQ(Texel(id, 4, 0, 1, 0), (std::vector<int>{64, 128, 255, 255}));

    // Destroying the active target says so once and draws to the back buffer.
    LogCapture logs;
    // Made current again so that its destruction hits the active target.
    device->SetRenderTargets(1, &color, depth, 0, -1, 0);
    device->DestroyRenderSurface(color);
    EXPECT_EQ(logs.Count("RenderTexture warning: Destroying active render texture. Switching to main context."), 1);
    EXPECT_TRUE(device->GetActiveRenderColorSurface(0)->backBuffer != 0);
    // A cached framebuffer must not outlive a surface attached to it, since a later surface could
    // get the same name and match a stale entry.
    EXPECT_EQ(device->Contexts()->Current()->Framebuffers().Count(), 0u);
    device->DestroyRenderSurface(depth);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "render textures", __FILE__, __LINE__));
}

// A texel value of its own for every (x, y, layer, mip, channel).
uint8_t Pattern(int32_t x, int32_t y, int32_t layer, int32_t mip, int32_t channel)
{
    // The weights keep neighbours apart in each direction, and the cast wraps modulo 256: x 1, y
    // 2, layer 0, mip 1, channel 3 gives 11 + 3 + 34 + 61 + 249 = 358, stored as 102. Uploads and
    // expectations both call this, so the wrap cancels out.
    return static_cast<uint8_t>(11 + 3 * x + 17 * y + 29 * layer + 61 * mip + 83 * channel);
}

TEST_P(GLTextureTest, VolumeAndArrayTexturesHoldEveryLayerOfEveryLevel)
{
    // A 4 x 4 x 4 ARGB32 volume of 3 levels: each level its slices, the
    // depth halving; converted to RGBA on the way.
    std::vector<uint8_t> volume;
    // Level first, then slice: all slices of level 0 come before level 1. The volume holds 64 + 8
    // + 1 = 73 texels, or 292 bytes.
    for (int32_t mip = 0; mip < 3; ++mip)
    {
        const int32_t n = 4 >> mip;
        for (int32_t z = 0; z < n; ++z)
            for (int32_t y = 0; y < n; ++y)
                for (int32_t x = 0; x < n; ++x)
                    for (int32_t c = 0; c < 4; ++c)
                        volume.push_back(Pattern(x, y, z, mip, c));
    }
    const TextureID volumeId = NextId();
    device->UploadTexture3D(volumeId, volume.data(), volume.size(), 4, 4, 4, kTexFormatARGB32, 3, 0);
    ASSERT_NE(FindTextureGLES(device->Textures(), volumeId), nullptr);
    EXPECT_EQ(FindTextureGLES(device->Textures(), volumeId)->depth, 4);
    for (int32_t mip = 0; mip < 3; ++mip)
    {
        const int32_t n = 4 >> mip;
        for (int32_t z = 0; z < n; ++z)
        {
            // Read through a framebuffer slice by slice, which does not need a shader that samples
            // volumes.
            const std::vector<uint8_t> got = ReadLayer(volumeId, mip, z);
            for (int32_t p = 0; p < n * n; ++p)
            {
                const int32_t x = p % n;
                const int32_t y = p / n;
                // ARGB source: alpha first.
                const std::vector<int> want = {Pattern(x, y, z, mip, 1), Pattern(x, y, z, mip, 2),
                                               Pattern(x, y, z, mip, 3), Pattern(x, y, z, mip, 0)};
                // ASSERT stops at the first wrong texel, where an EXPECT could print up to 73
                // failures with one cause.
                ASSERT_EQ(std::vector<int>(got.begin() + p * 4, got.begin() + p * 4 + 4), want)
                    << "mip " << mip << " slice " << z << " texel " << p;
            }
        }
    }

    // A 2D array of 3 slices of 4 x 4 RGBA32 with 2 levels: each slice's
    // whole chain after the last.
    std::vector<uint8_t> slices;
    // Here the slice is the outer loop and the level the inner one, the reverse of the volume
    // above. A slice takes 16 + 4 = 20 texels, or 80 bytes, and the three together 240.
    for (int32_t layer = 0; layer < 3; ++layer)
        for (int32_t mip = 0; mip < 2; ++mip)
            for (int32_t p = 0; p < (16 >> (2 * mip)); ++p)
                for (int32_t c = 0; c < 4; ++c)
                    slices.push_back(Pattern(p % (4 >> mip), p / (4 >> mip), layer, mip, c));
    const TextureID arrayId = NextId();
    device->UploadTexture2DArray(arrayId, slices.data(), slices.size(), 4, 4, 3, kTexFormatRGBA32, 2, 0);
    for (int32_t layer = 0; layer < 3; ++layer)
        for (int32_t mip = 0; mip < 2; ++mip)
        {
            const int32_t n = 4 >> mip;
            const std::vector<uint8_t> got = ReadLayer(arrayId, mip, layer);
            for (int32_t p = 0; p < n * n; ++p)
                for (int32_t c = 0; c < 4; ++c)
                    ASSERT_EQ(got[p * 4 + c], Pattern(p % n, p / n, layer, mip, c))
                        << "layer " << layer << " mip " << mip << " texel " << p;
        }

    // A cube array of 2 cubes: 12 layers, face 7 is the second cube's +Y
    // (where the context has cube arrays; else refused with its text).
    LogCapture logs;
    // One 2 x 2 face of 4-byte texels is 16 bytes. The upload takes this stride per face and not
    // the total size.
    const size_t face = 2 * 2 * 4;
    std::vector<uint8_t> cubes;
    // Each face stores its four texels as x = 0 to 3 in a single row of the pattern. That is
    // enough to tell the texels apart; the y weight is not needed.
    for (int32_t layer = 0; layer < 12; ++layer)
        for (size_t b = 0; b < face; ++b)
            cubes.push_back(Pattern(static_cast<int32_t>(b / 4), 0, layer, 0, static_cast<int32_t>(b % 4)));
    const TextureID cubeArrayId = NextId();
    device->UploadTextureCubeArray(cubeArrayId, cubes.data(), face, 2, 2, kTexFormatRGBA32, 1, 0);
    if (GetGraphicsCaps().supportsCubemapArrayTextures)
    {
        // The record counts layers as faces, so two cubes give 12. Layer 7 is 6 + 1, the second
        // face of the second cube.
        EXPECT_EQ(FindTextureGLES(device->Textures(), cubeArrayId)->depth, 12);
        const std::vector<uint8_t> seventh = ReadLayer(cubeArrayId, 0, 7);
        EXPECT_TRUE(std::equal(seventh.begin(), seventh.end(), cubes.begin() + 7 * face));
    }
    else
    {
        EXPECT_EQ(logs.Count("this context has no textures of dimension 6"), 1);
    }

    // An array whose data stops inside its last slice is refused.
    const TextureID shortId = NextId();
    // 239 of the 240 bytes: the first two slices are whole and the last one lacks a single byte,
    // so a check of the first slice alone would let it pass.
    device->UploadTexture2DArray(shortId, slices.data(), slices.size() - 1, 4, 4, 3, kTexFormatRGBA32, 2, 0);
    EXPECT_EQ(logs.Count("bytes are shorter than its 2 mips"), 1);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "volumes and arrays", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, CopiesMoveRegionsLayersAndWholeTexturesAndRefuseWhatDoesNotFit)
{
    std::vector<uint8_t> slices;
    for (int32_t layer = 0; layer < 2; ++layer)
        for (int32_t p = 0; p < 16; ++p)
            for (int32_t c = 0; c < 4; ++c)
                slices.push_back(Pattern(p % 4, p / 4, layer, 0, c));
    const TextureID arrayId = NextId();
    device->UploadTexture2DArray(arrayId, slices.data(), slices.size(), 4, 4, 2, kTexFormatRGBA32, 1, 0);
    const TextureID flatId = NextId();
    // Filled with 7 throughout, so a texel written by mistake shows up below.
    device->UploadTexture2D(flatId, 2, std::vector<uint8_t>(64, 7).data(), 64, 4, 4, kTexFormatRGBA32, 1, 0);

    // The region (1, 1, 2, 2) of layer 1 lands at (0, 2); the rest stays 7.
    device->CopyTextureRegion(arrayId, 1, 0, 1, 1, 2, 2, flatId, 0, 0, 0, 2);
    std::vector<uint8_t> flat = ReadLayer(flatId, 0, 0);
    for (int32_t p = 0; p < 16; ++p)
    {
        const int32_t x = p % 4;
        const int32_t y = p / 4;
        // The destination square covers x 0 to 1 and y 2 to 3, and came from x 1 to 2 and y 1 to
        // 2. Going back from destination to source therefore adds 1 to x and takes 1 from y: texel
        // (0, 2) holds source texel (1, 1).
        const bool inside = x < 2 && y >= 2;
        for (int32_t c = 0; c < 4; ++c)
            ASSERT_EQ(flat[p * 4 + c], inside ? Pattern(x + 1, y - 1, 1, 0, c) : 7) << "texel " << p;
    }
    // A whole element: layer 0 of the array into the 2D texture.
    device->CopyTextureElement(arrayId, 0, 0, flatId, 0, 0);
    flat = ReadLayer(flatId, 0, 0);
    // The array's first 64 bytes are layer 0, so the whole element can be compared with the start
    // of the upload.
    EXPECT_TRUE(std::equal(flat.begin(), flat.end(), slices.begin()));

    // Equal block sizes of different formats copy: RGBA32 bytes into RFloat.
    const TextureID floatId = NextId();
    device->UploadTexture2D(floatId, 2, std::vector<uint8_t>(64, 0).data(), 64, 4, 4, kTexFormatRFloat, 1, 0);
    {
        LogCapture logs;
        // Both formats use 4 bytes per texel, so the copy is judged by block size and not by what
        // the bits mean.
        device->CopyTexture(flatId, floatId);
        EXPECT_EQ(logs.Count("Graphics.CopyTexture"), 0);
    }

    // A cube into a cube: all six faces; a volume into a volume: its depth.
    std::vector<uint8_t> faces;
    // 16 bytes per face, a 2 x 2 RGBA32 image, with the face as the pattern's layer so that
    // swapped faces are noticed.
    for (int32_t f = 0; f < 6; ++f)
        for (int32_t b = 0; b < 16; ++b)
            faces.push_back(Pattern(b / 4, 0, f, 0, b % 4));
    const TextureID cubeA = NextId();
    const TextureID cubeB = NextId();
    device->UploadTextureCube(cubeA, faces.data(), faces.size(), 16, kTexFormatRGBA32, 1, 0);
    // The target starts as zeros, so matching bytes afterwards can only have come from the copy.
    device->UploadTextureCube(cubeB, std::vector<uint8_t>(96, 0).data(), 96, 16, kTexFormatRGBA32, 1, 0);
    device->CopyTexture(cubeA, cubeB);
    for (int32_t f = 0; f < 6; ++f)
    {
        const std::vector<uint8_t> got = ReadLayer(cubeB, 0, f);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), faces.begin() + f * 16)) << "face " << f;
    }
    const TextureID volumeA = NextId();
    const TextureID volumeB = NextId();
    // 2 x 2 x 3 texels of 4 bytes are 48 bytes, 16 per slice. The depth of 3 differs from width
    // and height, so mixing them up would lose or repeat a slice.
    std::vector<uint8_t> volume(2 * 2 * 3 * 4);
    for (size_t b = 0; b < volume.size(); ++b)
        volume[b] = static_cast<uint8_t>(5 + 9 * b);
    device->UploadTexture3D(volumeA, volume.data(), volume.size(), 2, 2, 3, kTexFormatRGBA32, 1, 0);
    device->UploadTexture3D(volumeB, std::vector<uint8_t>(volume.size(), 0).data(), volume.size(), 2, 2, 3,
                            kTexFormatRGBA32, 1, 0);
    device->CopyTexture(volumeA, volumeB);
    for (int32_t z = 0; z < 3; ++z)
    {
        const std::vector<uint8_t> got = ReadLayer(volumeB, 0, z);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), volume.begin() + z * 16)) << "slice " << z;
    }
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "copies", __FILE__, __LINE__));

    // Refusals: before any GL call, with their texts.
    const TextureID blocksId = NextId();
    device->UploadTexture2D(blocksId, 2, std::vector<uint8_t>(8, 0).data(), 8, 4, 4, kTexFormatDXT1, 1, 0);
    LogCapture logs;
    // Ids 999 and 998 are given to no texture here, so one call fails on its source and the other
    // on its destination.
    device->CopyTexture(999, flatId);
    EXPECT_EQ(logs.Count("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture "
                         "that is not created yet?"),
              1);
    device->CopyTextureElement(flatId, 0, 0, 998, 0, 0);
    EXPECT_EQ(logs.Count("Graphics.CopyTexture could not find destination GL texture object."), 1);
    device->CopyTexture(flatId, blocksId);
    EXPECT_EQ(logs.Count("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal "
                         "formats: src="),
              1);
    // Part of the same message as above: 4 is the RGBA32 texel size, which does not match the
    // 8-byte blocks of DXT1.
    EXPECT_EQ(logs.Count("blockSize=4 ; dst="), 1);
    const struct
    {
        int32_t sourceElement, sourceMip, x, y, width, height, destinationElement, destinationX;
    } outside[] = {{2, 0, 0, 0, 1, 1, 0, 0},  {0, 1, 0, 0, 1, 1, 0, 0},  {0, 0, 3, 0, 2, 1, 0, 0},
                   {0, 0, 0, 0, 1, 1, 1, 0},  {0, 0, 0, 0, 1, 1, 0, 4},  {-1, 0, 0, 0, 1, 1, 0, 0},
                   {0, 0, 0, 0, 0, 1, 0, 0}};
    // One fault per row: source layer 2 of 2, source mip 1 of 1, x 3 plus width 2 beyond 4,
    // destination element 1 of a flat texture, destination x 4 in a width of 4, source layer -1,
    // and a width of 0. Each row should give one message, hence the counts of 7.
    for (const auto& o : outside)
        device->CopyTextureRegion(arrayId, o.sourceElement, o.sourceMip, o.x, o.y, o.width, o.height, flatId,
                                  o.destinationElement, 0, o.destinationX, 0);
    EXPECT_EQ(logs.Count("does not fit texture id=" + std::to_string(flatId)), 7);
    EXPECT_EQ(logs.Count("of texture id=" + std::to_string(arrayId)), 7);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "refused copies", __FILE__, __LINE__));
    // Nothing of the refused copies reached the texture.
    flat = ReadLayer(flatId, 0, 0);
    EXPECT_TRUE(std::equal(flat.begin(), flat.end(), slices.begin()));
}

TEST_P(GLTextureTest, ANativeTextureSamplesThroughItsIdAndOutlivesItsRegistration)
{
    GLFunctions& gl = device->Api().gl;
    GLuint outside = 0;
    gl.glGenTextures(1, &outside);
    // Bound through the device's wrapper and not with a raw call, so the cache knows what the
    // active unit holds.
    device->Api().BindTexture(outside, GL_TEXTURE_2D);
    const uint8_t texel[4] = {12, 34, 56, 78};
    gl.glTexImage2D(GL_TEXTURE_2D, 0, 0x8058, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // GL's default minification filter expects mipmaps. With level 0 alone the texture would count
    // as incomplete until the filter is changed.
    gl.glTexParameteri(GL_TEXTURE_2D, 0x2801, 0x2600);
    gl.glTexParameteri(GL_TEXTURE_2D, 0x2800, 0x2600);
    device->RegisterNativeTexture(600, reinterpret_cast<void*>(static_cast<uintptr_t>(outside)));
    EXPECT_EQ(device->GetNativeTexturePointer(600), reinterpret_cast<void*>(static_cast<uintptr_t>(outside)));
    EXPECT_EQ(Texel(600, 1, 0, 0, 0), (std::vector<int>{12, 34, 56, 78}));
    // Unregistering drops the id and leaves the GL texture alone, which belongs to whoever made
    // it. That is why the test deletes `outside` itself at the end.
    device->UnregisterNativeTexture(600);
    EXPECT_EQ(device->GetNativeTexturePointer(600), nullptr);
    // Still alive: registered again under another id it samples the same.
    device->RegisterNativeTexture(601, reinterpret_cast<void*>(static_cast<uintptr_t>(outside)));
    EXPECT_EQ(Texel(601, 1, 0, 0, 0), (std::vector<int>{12, 34, 56, 78}));
    device->UnregisterNativeTexture(601);
    // A second time for the same id: an id that is no longer registered has to be accepted
    // quietly, as the error check at the end confirms.
    device->UnregisterNativeTexture(601);
    gl.glDeleteTextures(1, &outside);
    // The raw deletion is unknown to the cache, so the name is forgotten by hand. GL may reuse it,
    // and a stale entry would make a later bind look unnecessary.
    device->Api().ForgetTexture(outside);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "native", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, ImmutableStorageKeepsItsLevelsAndAReuploadOfAnotherShapeTakesANewName)
{
    // Storage for a texture already immutable answers the kept levels and
    // changes nothing (a second glTexStorage would be a GL error).
    ApiGLES& api = device->Api();
    const GLuint name = api.GenTexture();
    const int32_t rgba = api.Translate().GetFormatIndexForTextureFormat(kTexFormatRGBA32, false);
    // Three levels for a 4 x 4 texture: 4, 2 and 1. The return value is the number of levels the
    // storage has.
    EXPECT_EQ(api.CreateTextureStorage(name, GL_TEXTURE_2D, rgba, 3, 4, 4, 1), 3);
    EXPECT_EQ(api.CreateTextureStorage(name, GL_TEXTURE_2D, rgba, 3, 4, 4, 1), 3);
    // glDeleteTextures takes an address, and `name` is const, hence the copy.
    GLuint doomed = name;
    api.ForgetTexture(doomed);
    api.gl.glDeleteTextures(1, &doomed);
    // A second upload of another size replaces the immutable texture.
    const TextureID id = Upload(std::vector<uint8_t>(16, 40), 2, kTexFormatRGBA32, 1);
    // Held across the uploads below and read again after them, so the test relies on the record
    // being updated in place under the same address.
    const TextureGLES* record = FindTextureGLES(device->Textures(), id);
    ASSERT_TRUE(record->immutable);
    // From 2 x 2 to 1 x 1. Immutable storage cannot be resized, so a new GL texture has to take
    // over the id.
    device->UploadTexture2D(id, 2, std::vector<uint8_t>(4, 90).data(), 4, 1, 1, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(ReadLayer(id, 0, 0), std::vector<uint8_t>(4, 90));
    // The same shape again keeps its name.
    const GLuint kept = record->texture;
    device->UploadTexture2D(id, 2, std::vector<uint8_t>(4, 91).data(), 4, 1, 1, kTexFormatRGBA32, 1, 0);
    // With an unchanged shape the storage can be refilled. A new name here would mean needless
    // reallocation on every upload.
    EXPECT_EQ(record->texture, kept);
    EXPECT_EQ(ReadLayer(id, 0, 0), std::vector<uint8_t>(4, 91));
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "storage", __FILE__, __LINE__));
}

// Needs no device or GL context, so it is a plain TEST that runs once and does not depend on the
// renderer.
TEST(GLTextureLevels, StorageKeepsTheLevelsTheFormatsBlocksAllow)
{
    const struct
    {
        int32_t formatIndex;
        uint32_t flags;
        int32_t dimension;
        int32_t mips;
        int32_t kept;
    } cases[] = {
        {37, 0, 2, 10, 10},                    // DXT-like, smallest level any size
        {60, kGLFormatNoSmallMips, 2, 10, 8},  // blocks stop at 4 texels
        {50, 0, 2, 10, 7},                     // PVRTC 4 bpp, 2D: 8 texels
        {50, 0, 4, 10, 6},                     // the same on a cube: 16
        {48, 0, 2, 10, 6},                     // PVRTC 2 bpp: 16
        {48, 0, 2, 3, 1},                      // fewer levels than dropped: one
        {3, 0, 2, 1, 1},
        {3, 0, 2, 0, 1},
    };
    // With ten levels the last is taken as 1 texel, so stopping at 4 texels drops 2 levels, at 8
    // drops 3 and at 16 drops 4: 10 becomes 8, 7 and 6. Three levels less 4 would be negative and
    // is held at 1, as is a request for 0.
    for (const auto& c : cases)
        EXPECT_EQ(KeptTextureLevelsGLES(c.formatIndex, c.flags, c.dimension, c.mips), c.kept)
            << c.formatIndex << " " << c.mips;
}

// Clears the surface's layer `slice` (or all with -1) through the device.
void ClearLayer(GfxDeviceGLES& device, RenderSurfaceHandle surface, int32_t slice, int32_t face,
                const float colour[4])
{
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = surface;
    setup.depthSlice = slice;
    setup.cubeFace = face;
    // Targets first, viewport second: a new target starts with a viewport of its own full size,
    // which would replace one set earlier.
    device.SetRenderTargetsAndRemember(setup);
    device.SetViewport(Rectf(0, 0, static_cast<float>(surface->width), static_cast<float>(surface->height)));
    // Mask 1 clears colour alone, so the helper also works for surfaces set without a depth
    // buffer.
    device.Clear(1, colour, 1.0f, 0);
}

std::vector<uint8_t> Filled(int32_t pixels, const float colour[4])
{
    std::vector<uint8_t> bytes;
    for (int32_t p = 0; p < pixels; ++p)
        for (int32_t c = 0; c < 4; ++c)
            bytes.push_back(static_cast<uint8_t>(colour[c] * 255.0f + 0.5f));
    return bytes;
}

TEST_P(GLTextureTest, LayeredRenderTexturesDrawIntoTheirSliceOrAllLayers)
{
    const float colours[6][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                                 {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
    device->BeginFrame();
    // A 2D array of 3 layers and a volume of 2 slices: each slice cleared
    // alone keeps its own colour.
    const struct
    {
        int32_t dimension;
        int32_t slices;
    } layered[] = {{5, 3}, {3, 2}, {6, 6}};
    for (const auto& l : layered)
    {
        // Cube arrays are optional, so this row is passed over where the context lacks them.
        if (l.dimension == 6 && !GetGraphicsCaps().supportsCubemapArrayTextures)
            continue;
        const TextureID id = NextId();
        RenderSurfaceHandle surface = device->CreateRenderColorSurface(id, 4, 4, 1, l.slices, l.dimension, 0, 0);
        ASSERT_EQ(surface->flags & RenderSurfaceBase::kCreateFailed, 0u) << l.dimension;
        // All slices are cleared before any is read. If a clear reached every layer, the earlier
        // slices would show the last colour.
        for (int32_t slice = 0; slice < l.slices; ++slice)
            ClearLayer(*device, surface, slice, -1, colours[slice]);
        device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
        for (int32_t slice = 0; slice < l.slices; ++slice)
            EXPECT_EQ(ReadLayer(id, 0, slice), Filled(16, colours[slice]))
                << "dimension " << l.dimension << " slice " << slice;
        device->DestroyRenderSurface(surface);
    }
    // A cube: face 4 alone, then slice -1 attaches every face where the
    // context can (else face 0 of the clamped face).
    const TextureID cubeId = NextId();
    RenderSurfaceHandle cube = device->CreateRenderColorSurface(cubeId, 2, 2, 1, 1, 4, 0, 0);
    // The face is given separately from the slice, which stays 0 for a cube.
    for (int32_t face = 0; face < 6; ++face)
        ClearLayer(*device, cube, 0, face, colours[face]);
    // Face 9 does not exist and is held at the last one, 5. Face 5 therefore changes from its own
    // colour to colours[0], as the loop below expects.
    ClearLayer(*device, cube, 0, 9, colours[0]);
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    for (int32_t face = 0; face < 6; ++face)
        EXPECT_EQ(ReadLayer(cubeId, 0, face), Filled(4, colours[face == 5 ? 0 : face])) << "face " << face;
    // Slice -1 asks for all layers. Face 2 matters only where the context cannot attach them
    // together and falls back to a single face.
    ClearLayer(*device, cube, -1, 2, colours[3]);
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    const bool layeredAttach = device->Api().gl.glFramebufferTexture != nullptr;
    // With a layered attachment all six faces take colours[3]. Without it just face 2 does, face 5
    // still has colours[0] from the clamped clear, and the others keep their own.
    for (int32_t face = 0; face < 6; ++face)
        EXPECT_EQ(ReadLayer(cubeId, 0, face), Filled(4, colours[layeredAttach || face == 2 ? 3 : face == 5 ? 0 : face]))
            << "all faces, face " << face;
    device->DestroyRenderSurface(cube);
    device->EndFrame();
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "layered targets", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, MultisampledTargetsResolveToTheAverageOfTheirSamples)
{
    const TextureID resolvedId = NextId();
    RenderSurfaceHandle msaa = device->CreateRenderColorSurface(NextId(), 4, 4, 4, 1, 2, 0, 0);
    RenderSurfaceHandle msaaDepth = device->CreateRenderDepthSurface(0, 4, 4, 4, 1, 2, 2, 0);
    RenderSurfaceHandle resolved = device->CreateRenderColorSurface(resolvedId, 4, 4, 1, 1, 2, 0, 0);
    const TextureID depthId = NextId();
    RenderSurfaceHandle depthTexture = device->CreateRenderDepthSurface(depthId, 4, 4, 1, 1, 2, 2, 0);
    // A multisampled surface lives in a renderbuffer here, not in a texture, so it has to be
    // resolved before it can be sampled.
    ASSERT_NE(AsRenderSurfaceGLES(msaa)->renderbuffer, 0u);
    device->BeginFrame();
    device->SetRenderTargets(1, &msaa, msaaDepth, 0, -1, 0);
    device->SetViewport(Rectf(0, 0, 4, 4));
    const float clear[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    device->Clear(7, clear, 0.25f, 0);
    // The plain clear colour, which is what the ES run expects; the core run replaces it with a
    // computed mean.
    std::vector<int> want = {0, 255, 0, 255};
    GpuProgramOwnerGLES sampleOwner;
    GpuProgramGLES* perSample = nullptr;
    if (GetParam() == 17)
    {
        // Each sample shaded with its own colour (the program's formula):
        // the resolve is their mean.
        std::ifstream file(std::string(ORVEX_GL_TEST_PROGRAMS) + "/sample_index.glsl", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        const std::string source = text.str();
        sampleOwner.shaderName = "SampleIndex";
        testing::internal::CaptureStdout();
        perSample = CreateGpuProgramGLES(device->Api(), source.data(), source.size(), sampleOwner);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(perSample->IsSupported()) << log;
        GpuProgram* programs[6] = {perSample};
        const GpuProgramParamLayout* layouts[6] = {sampleOwner.layout};
        device->SetShadersMainThread(programs, layouts);
        device->DrawNullGeometry(0, 3, 1);
        // Asked from GL because the context may give more samples than the 4 requested. The
        // assertion after it also keeps the division by samples - 1 away from zero.
        const GLint samples = device->Api().GetInteger(0x80A9);
        ASSERT_GT(samples, 1);
        double red = 0;
        double blue = 0;
        for (GLint i = 0; i < samples; ++i)
        {
            const double t = static_cast<double>(i) / (samples - 1);
            // Each sample is stored in 8 bits before the resolve, so rounding comes before
            // averaging. With 4 samples red is 0, 85, 170 and 255, whose mean 127.5 ends as 128;
            // blue runs the other way to the same mean.
            red += std::floor(t * 255.0 + 0.5);
            blue += std::floor((1.0 - t) * 255.0 + 0.5);
        }
        want = {static_cast<int>(red / samples + 0.5), 0, static_cast<int>(blue / samples + 0.5), 255};
    }
    // The depth cleared after the draw, whatever the draw wrote.
    device->Clear(6, clear, 0.25f, 0);
    // Both resolves happen while the multisampled targets are still set and before the frame ends.
    device->ResolveColorSurface(msaa, resolved);
    device->ResolveDepthIntoTexture(msaa, depthTexture);
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->EndFrame();
    const std::vector<uint8_t> pixels = ReadLayer(resolvedId, 0, 0);
    for (int32_t p = 0; p < 16; ++p)
    {
        // The largest channel error is kept per pixel and may be 1, since implementations round
        // the average differently.
        int32_t worst = 0;
        for (int32_t c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(pixels[p * 4 + c] - want[c]));
        ASSERT_LE(worst, 1) << "pixel " << p << ": " << int(pixels[p * 4]) << " " << int(pixels[p * 4 + 1]) << " "
                            << int(pixels[p * 4 + 2]) << " " << int(pixels[p * 4 + 3]);
    }
    // The depth texture holds the cleared depth, sampled as its red.
    const int32_t wrap[3] = {1, 1, 1};
    device->SetTextureParams(depthId, 2, 0, wrap, 1, 0.0f, false, 0, 2);
    // The depth 0.25 read as a red byte: 0.25 * 255 = 63.75, so 64.
    EXPECT_NEAR(Texel(depthId, 4, 0, 2, 1)[0], 64, 1);
    {
        LogCapture logs;
        // Source and destination swapped: the single-sampled surface has nothing to resolve, and
        // the device reports it.
        device->ResolveColorSurface(resolved, msaa);
        EXPECT_EQ(logs.Count("RenderTexture: Resolving NULL buffers."), 1);
    }
    for (RenderSurfaceHandle surface : {msaa, msaaDepth, resolved, depthTexture})
        device->DestroyRenderSurface(surface);
    // Both stay null in the ES run, which skips the per-sample draw.
    if (perSample != nullptr)
        device->DestroyGpuProgram(perSample);
    if (sampleOwner.layout != nullptr)
        ORVEX_DELETE(sampleOwner.layout, kMemShader);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "resolve", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, AutomaticMipmapsOfARenderTextureFollowTheSwitchAway)
{
    const TextureID id = NextId();
    RenderSurfaceHandle surface = device->CreateRenderColorSurface(id, 4, 4, 1, 1, 2, 0, 0x82);
    // A 4 x 4 surface with automatic mipmaps has levels of 4, 2 and 1 texels, so 3 in all.
    EXPECT_EQ(FindTextureGLES(device->Textures(), id)->mipCount, 3);
    device->BeginFrame();
    const float colour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    ClearLayer(*device, surface, 0, -1, colour);
    // Nothing happens at the switch until the back buffer is bound.
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    // The request for the back buffer is still pending, so the 1 x 1 level has not been generated.
    // ReadLayer goes to GL directly and does not set that off.
    EXPECT_NE(ReadLayer(id, 2, 0), Filled(1, colour));
    // Flag 0x10 binds at once. Leaving the render texture is what builds its lower levels, so both
    // of them hold the clear colour from here on.
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0x10);
    device->EndFrame();
    EXPECT_EQ(ReadLayer(id, 2, 0), Filled(1, colour));
    EXPECT_EQ(ReadLayer(id, 1, 0), Filled(4, colour));
    device->DestroyRenderSurface(surface);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "automatic mipmaps", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, BuiltinSamplersAreMadeOnceAndNoneUnbindsThem)
{
    ApiGLES& api = device->Api();
    DeviceStateGLES& state = device->State();
    const TextureID id = Upload(std::vector<uint8_t>(16, 30), 2, kTexFormatRGBA32, 1);
    const GLuint name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(id)));
    constexpr GLenum kSamplerBinding = 0x8919;
    constexpr GLenum kTextureBinding2D = 0x8069;
    // The last two arguments are the texture unit and the index of the built-in sampler. The
    // sampler object is created on the first use of its index and kept in the device state.
    BindTextureUnitGLES(api, state, name, GL_TEXTURE_2D, 3, 1);
    const GLuint bilinearClamp = state.builtinSamplers.samplers[1];
    ASSERT_NE(bilinearClamp, 0u);
    // GL answers these queries for the active unit, so they also show that the bind left unit 3
    // active.
    EXPECT_EQ(api.GetInteger(kSamplerBinding), static_cast<GLint>(bilinearClamp));
    EXPECT_EQ(api.GetInteger(kTextureBinding2D), static_cast<GLint>(name));
    // Another unit with the same index shares the object; the other three
    // are not made yet.
    BindTextureUnitGLES(api, state, name, GL_TEXTURE_2D, 4, 1);
    EXPECT_EQ(state.builtinSamplers.samplers[1], bilinearClamp);
    // Index 0 has not been asked for, so nothing may have been made in its place.
    EXPECT_EQ(state.builtinSamplers.samplers[0], 0u);
    EXPECT_EQ(api.GetInteger(kSamplerBinding), static_cast<GLint>(bilinearClamp));
    // None: the texture's own parameters again.
    BindTextureUnitGLES(api, state, name, GL_TEXTURE_2D, 3, BuiltinSamplerGLES::kNone);
    // A bound sampler object overrides the texture's own filter and wrap settings. Binding 0
    // brings those back into force.
    EXPECT_EQ(api.GetInteger(kSamplerBinding), 0);
    EXPECT_EQ(api.ActiveUnit(), 3);
    // The sampler's filter and wrap: point with repeat.
    BindTextureUnitGLES(api, state, name, GL_TEXTURE_2D, 5, 2);
    GLint filter = 0;
    GLint wrap = 0;
    // This query is fetched by name at run time, so it may be null; the filter and wrap checks are
    // then left out.
    auto getSamplerParameteriv = reinterpret_cast<void (*)(GLuint, GLenum, GLint*)>(
        GetGLProcAddress("glGetSamplerParameteriv"));
    if (getSamplerParameteriv != nullptr)
    {
        getSamplerParameteriv(state.builtinSamplers.samplers[2], 0x2800, &filter);
        getSamplerParameteriv(state.builtinSamplers.samplers[2], 0x2802, &wrap);
        EXPECT_EQ(filter, 0x2600);
        EXPECT_EQ(wrap, 0x2901);
    }
    // Units 5 and 4 still carry samplers, which would override the parameters of whatever is bound
    // there next. Unit 3 was cleared above.
    BindTextureUnitGLES(api, state, name, GL_TEXTURE_2D, 5, BuiltinSamplerGLES::kNone);
    BindTextureUnitGLES(api, state, name, GL_TEXTURE_2D, 4, BuiltinSamplerGLES::kNone);
    EXPECT_TRUE(CheckErrorGLES(api, "samplers", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, DiscardedContentsStartAfreshOnTileGPUsOnce)
{
    // llvmpipe posing as a PowerVR GPU: a target whose contents were
    // discarded is cleared to opaque black when it is bound next.
    GLCaps& caps = GetGraphicsCaps().gl;
    // The capabilities are global, so a copy is kept and put back before the test ends; otherwise
    // the next device would inherit the pose.
    const GLCaps saved = caps;
    caps.isPvrGpu = true;
    caps.isPvrOrMali = true;
    const TextureID id = NextId();
    RenderSurfaceHandle surface = device->CreateRenderColorSurface(id, 2, 2, 1, 1, 2, 0, 0);
    device->BeginFrame();
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    const float black[4] = {0, 0, 0, 1};
    ClearLayer(*device, surface, 0, -1, red);
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->DiscardContents(surface);
    // Discarding marks the surface with load action 2. The store action stays 0, because the
    // surface was no longer a current target when it was discarded.
    EXPECT_EQ(surface->loadAction, 2);
    EXPECT_EQ(surface->storeAction, 0) << "not a current target";
    // Bound lazily: the load action waits for the binding.
    device->SetRenderTargets(1, &surface, nullptr, 0, -1, 0);
    // Asking for the target is not yet binding it, so the mark has to survive the request. If it
    // were used up here, the clear to black would be lost.
    EXPECT_EQ(surface->loadAction, 2);
    device->SetRenderTargets(1, &surface, nullptr, 0, -1, 0x10);
    // Binding with 0x10 performs the clear and resets the action, so it happens once. Black
    // instead of the earlier red proves that it ran.
    EXPECT_EQ(surface->loadAction, 0);
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    EXPECT_EQ(ReadLayer(id, 0, 0), Filled(4, black));
    // The next bind keeps what was drawn.
    ClearLayer(*device, surface, 0, -1, green);
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->SetRenderTargets(1, &surface, nullptr, 0, -1, 0x10);
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    EXPECT_EQ(ReadLayer(id, 0, 0), Filled(4, green));
    // Discarded while current: invalidated when left, where GL can; the
    // same setup set again is no switch.
    device->SetRenderTargets(1, &surface, nullptr, 0, -1, 0x10);
    device->DiscardContents(surface);
    // The store action depends on whether GL can invalidate a framebuffer; without that there is
    // nothing to do on leaving and it stays 0.
    EXPECT_EQ(surface->storeAction, caps.hasInvalidateFramebuffer ? 1 : 0);
    device->SetRenderTargets(1, &surface, nullptr, 0, -1, 0);
    // Setting the same targets again must not count as leaving, or contents would be dropped in
    // the middle of a pass.
    EXPECT_EQ(surface->storeAction, caps.hasInvalidateFramebuffer ? 1 : 0);
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    EXPECT_EQ(surface->storeAction, 0);
    device->EndFrame();
    device->DestroyRenderSurface(surface);
    caps = saved;
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "load and store actions", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, FormatsTheContextCannotSampleAreDecompressedOnTheWay)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The whole structure is copied because three entries are switched off below. Restoring it at
    // the end keeps the change inside this test.
    const GraphicsCaps saved = caps;
    caps.supportsTextureFormat[kTexFormatDXT5] = false;
    caps.supportsTextureFormat[kTexFormatBC6H] = false;
    const TranslateGLES& translate = device->Api().Translate();
    // The replacement goes in steps: BC6H becomes half floats while those can be sampled, and
    // RGBA32 once they are switched off as well.
    EXPECT_EQ(GetUploadFormatGL(translate, kTexFormatBC6H), kTexFormatRGBAHalf);
    caps.supportsTextureFormat[kTexFormatRGBAHalf] = false;
    EXPECT_EQ(GetUploadFormatGL(translate, kTexFormatBC6H), kTexFormatRGBA32);
    EXPECT_EQ(GetUploadFormatGL(translate, kTexFormatDXT1), kTexFormatDXT1) << "still sampled";
    // One DXT5 block: alpha 255 throughout (endpoints 255 and 0, indices
    // 0), colours red and blue (RGB565), texel (1, 0) taking colour 1.
    std::vector<uint8_t> block = {255, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0x04, 0, 0, 0};
    testing::internal::CaptureStdout();
    const TextureID id = Upload(block, 4, kTexFormatDXT5, 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("WARNING: DXT texture format is not supported, decompressing texture"), std::string::npos)
        << printed;
    // The record keeps the format actually stored, not the one uploaded. Reading it through a
    // framebuffer below works because the blocks are now plain RGBA texels.
    EXPECT_EQ(FindTextureGLES(device->Textures(), id)->format, kTexFormatRGBA32);
    const std::vector<uint8_t> texels = ReadLayer(id, 0, 0);
    for (int32_t p = 0; p < 16; ++p)
    {
        const bool blue = p == 1;
        const std::vector<uint8_t> want = {static_cast<uint8_t>(blue ? 0 : 255), 0,
                                           static_cast<uint8_t>(blue ? 255 : 0), 255};
        EXPECT_EQ(std::vector<uint8_t>(texels.begin() + p * 4, texels.begin() + p * 4 + 4), want) << "texel " << p;
    }
    caps = saved;
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "decompression", __FILE__, __LINE__));
}

// A VR runtime that makes the GL texture of every eye surface (4 x 4 RGBA8)
// when asked to, and counts the surfaces handed back.
class EyeTextureRuntime : public NeutralVRModule
{
public:
    // Keeps a reference, so the runtime must not be used after the device that owns the ApiGLES is
    // gone.
    explicit EyeTextureRuntime(ApiGLES& api) : m_Api(api) {}
    bool CreateEyeRenderSurface(void*, void*, bool*, void** texture) override
    {
        // Returning false tells the device that no texture came, and it has to make its own
        // storage.
        if (!supplies)
            return false;
        GLuint name = 0;
        m_Api.gl.glGenTextures(1, &name);
        m_Api.BindTexture(name, GL_TEXTURE_2D);
        m_Api.gl.glTexImage2D(GL_TEXTURE_2D, 0, 0x8058 /* GL_RGBA8 */, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Without this the default filter would ask for mipmaps that a texture with one level does
        // not have.
        m_Api.gl.glTexParameteri(GL_TEXTURE_2D, 0x2801 /* GL_TEXTURE_MIN_FILTER */, 0x2600 /* GL_NEAREST */);
        m_Api.BindTexture(0, GL_TEXTURE_2D);
        // Holds the last name given out. Tests reset it to 0 to see whether the runtime was asked
        // again.
        supplied = name;
        *texture = reinterpret_cast<void*>(static_cast<uintptr_t>(name));
        return true;
    }
    bool DestroyEyeRenderSurface(void*, void*) override
    {
        // Counted whether or not the surface's texture came from this runtime.
        ++handedBack;
        return true;
    }
    bool supplies = true;
    GLuint supplied = 0;
    int32_t handedBack = 0;

private:
    ApiGLES& m_Api;
};

TEST_P(GLTextureTest, AnEyeSurfaceTakesTheTextureItsRuntimeSupplies)
{
    EyeTextureRuntime runtime(device->Api());
    // The interface is global and points at a local object, so it must be set back to null before
    // this function returns.
    SetVRModuleInterface(&runtime);
    constexpr uint32_t kEyeTexture = 0x400;
    const TextureID eyeId = NextId();
    RenderSurfaceHandle eye = device->CreateRenderColorSurface(eyeId, 4, 4, 1, 1, 2, 0, kEyeTexture);
    ASSERT_EQ(eye->flags & RenderSurfaceBase::kCreateFailed, 0u);
    ASSERT_NE(runtime.supplied, 0u);
    // The surface and the texture record have to agree: rendering uses the one, sampling by id the
    // other.
    EXPECT_EQ(AsRenderSurfaceGLES(eye)->texture, runtime.supplied);
    EXPECT_EQ(FindTextureGLES(device->Textures(), eyeId)->texture, runtime.supplied);
    // Rendered into like any surface.
    device->BeginFrame();
    const float colour[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    ClearLayer(*device, eye, 0, -1, colour);
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->EndFrame();
    EXPECT_EQ(ReadLayer(eyeId, 0, 0), Filled(16, colour));
    // A runtime that supplies nothing leaves the surface its own storage;
    // surfaces without the flag never ask.
    runtime.supplies = false;
    const TextureID ownId = NextId();
    RenderSurfaceHandle own = device->CreateRenderColorSurface(ownId, 4, 4, 1, 1, 2, 0, kEyeTexture);
    // The eye flag is set but the runtime declines, so the surface needs a texture of its own,
    // different from the eye's.
    EXPECT_NE(AsRenderSurfaceGLES(own)->texture, 0u);
    EXPECT_NE(AsRenderSurfaceGLES(own)->texture, runtime.supplied);
    runtime.supplies = true;
    // Zero serves as a marker, while `supplies` is on again: any request from the plain surface
    // would replace it with a real name.
    runtime.supplied = 0;
    RenderSurfaceHandle plain = device->CreateRenderColorSurface(NextId(), 4, 4, 1, 1, 2, 0, 0);
    EXPECT_EQ(runtime.supplied, 0u) << "not an eye surface";
    // Eye surfaces go back to the runtime when destroyed.
    device->DestroyRenderSurface(eye);
    device->DestroyRenderSurface(own);
    // Both surfaces with the flag are handed back, even the one whose storage the device made. The
    // plain surface leaves the count at 2.
    EXPECT_EQ(runtime.handedBack, 2);
    device->DestroyRenderSurface(plain);
    EXPECT_EQ(runtime.handedBack, 2);
    SetVRModuleInterface(nullptr);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "eye surfaces", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, AGrabDrawsARectangleOfASampledTargetIntoTheDestination)
{
    // An 8 x 8 target whose texel (x, y) is (30x, 30y, 7, 200 - y), and a
    // 4 x 4 destination cleared black: the grab of (2, 3, 4, 2) is drawn
    // with the copy program into the destination's lower left.
    const TextureID sourceId = NextId();
    const TextureID destinationId = NextId();
    RenderSurfaceHandle source = device->CreateRenderColorSurface(sourceId, 8, 8, 1, 1, 2, 0, 0);
    RenderSurfaceHandle destination = device->CreateRenderColorSurface(destinationId, 4, 4, 1, 1, 2, 0, 0);
    ASSERT_EQ((source->flags | destination->flags) & RenderSurfaceBase::kCreateFailed, 0u);
    const float black[4] = {0, 0, 0, 1};
    ClearLayer(*device, destination, 0, -1, black);
    // The factors keep bytes below 256: the last texel (7, 7) is 210, 210, 7, 193. Red tells the
    // column and green the row, so a shifted grab is easy to read from a failure.
    auto texel = [](int32_t x, int32_t y) {
        return std::vector<uint8_t>{static_cast<uint8_t>(30 * x), static_cast<uint8_t>(30 * y), 7,
                                    static_cast<uint8_t>(200 - y)};
    };
    std::vector<uint8_t> pattern;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            for (uint8_t c : texel(x, y))
                pattern.push_back(c);
    ApiGLES& api = device->Api();
    // The pattern is written through GL straight into the surface's texture; drawing it would need
    // another program.
    api.BindTexture(AsRenderSurfaceGLES(source)->texture, GL_TEXTURE_2D);
    api.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    api.gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pattern.data());
    device->BeginFrame();
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = source;
    device->SetRenderTargetsAndRemember(setup);
    device->GrabIntoRenderTexture(destination, nullptr, 2, 3, 4, 2);
    // The copy program is built when first needed, so a non-zero name shows that the grab took the
    // drawing path.
    EXPECT_NE(device->Contexts()->Current()->CopyProgram().program, 0) << "drawn, not copied";
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->EndFrame();
    const std::vector<uint8_t> grabbed = ReadLayer(destinationId, 0, 0);
    ASSERT_EQ(grabbed.size(), 64u);
    for (int32_t p = 0; p < 16; ++p)
    {
        const int32_t x = p % 4;
        const int32_t y = p / 4;
        // The grab's corner (2, 3) lands at (0, 0), so destination (1, 1) shows source (3, 4),
        // which is 90, 120, 7, 196. The two upper rows lie outside the grabbed height of 2 and
        // stay black.
        const std::vector<uint8_t> want = y < 2 ? texel(2 + x, 3 + y) : Filled(1, black);
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_NEAR(grabbed[p * 4 + c], want[c], 1) << "texel " << p << " channel " << c;
    }
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "grab drawn", __FILE__, __LINE__));
    device->DestroyRenderSurface(source);
    device->DestroyRenderSurface(destination);
}

TEST_P(GLTextureTest, MultisampledTargetsAreReadBackAndGrabbedThroughAResolve)
{
    RenderSurfaceHandle msaa = device->CreateRenderColorSurface(NextId(), 4, 4, 4, 1, 2, 0, 0);
    const TextureID wholeId = NextId();
    const TextureID partId = NextId();
    RenderSurfaceHandle whole = device->CreateRenderColorSurface(wholeId, 4, 4, 1, 1, 2, 0, 0);
    RenderSurfaceHandle part = device->CreateRenderColorSurface(partId, 4, 4, 1, 1, 2, 0, 0);
    const float black[4] = {0, 0, 0, 1};
    ClearLayer(*device, part, 0, -1, black);
    device->BeginFrame();
    const float colour[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    ClearLayer(*device, msaa, 0, -1, colour);
    std::vector<uint8_t> pixels(4 * 4 * 4);
    // GL cannot read pixels straight from a multisampled framebuffer, so a correct result means
    // the device resolved it first.
    ASSERT_TRUE(device->ReadbackImage(0, 0, 4, 4, pixels.data(), 16, kTexFormatRGBA32));
    EXPECT_EQ(pixels, Filled(16, colour));
    // Whole, same size and format: straight into the texture; a part goes
    // through a single-sampled copy.
    device->GrabIntoRenderTexture(whole, nullptr, 0, 0, 4, 4);
    // The 2 x 2 piece at (1, 1) lands in the lower left of `part`. The rest must keep its black,
    // which the comparison below checks texel by texel.
    device->GrabIntoRenderTexture(part, nullptr, 1, 1, 2, 2);
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->EndFrame();
    EXPECT_EQ(ReadLayer(wholeId, 0, 0), Filled(16, colour));
    const std::vector<uint8_t> grabbed = ReadLayer(partId, 0, 0);
    for (int32_t p = 0; p < 16; ++p)
    {
        const bool inside = p % 4 < 2 && p / 4 < 2;
        EXPECT_EQ(std::vector<uint8_t>(grabbed.begin() + p * 4, grabbed.begin() + p * 4 + 4),
                  Filled(1, inside ? colour : black))
            << "texel " << p;
    }
    // A half-float red target into an 8-bit one: a copy at desktop levels,
    // a blit at ES levels (GL would refuse the copy); red 0.5 either way.
    RenderSurfaceHandle half = device->CreateRenderColorSurface(NextId(), 4, 4, 1, 1, 2, 15 /* RHalf */, 0);
    ASSERT_EQ(half->flags & RenderSurfaceBase::kCreateFailed, 0u);
    device->BeginFrame();
    // Green and blue are given values on purpose: a red-only format drops them, so green has to
    // arrive as 0 and alpha as 1.
    const float reddish[4] = {0.5f, 0.7f, 0.1f, 1.0f};
    ClearLayer(*device, half, 0, -1, reddish);
    device->GrabIntoRenderTexture(part, nullptr, 0, 0, 4, 4);
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->EndFrame();
    const std::vector<uint8_t> converted = ReadLayer(partId, 0, 0);
    for (int32_t p = 0; p < 16; ++p)
    {
        // Red 0.5 becomes 127.5 in 8 bits; the tolerance allows either rounding.
        EXPECT_NEAR(converted[p * 4], 128, 1) << "texel " << p;
        EXPECT_EQ(converted[p * 4 + 1], 0) << "texel " << p;
        EXPECT_EQ(converted[p * 4 + 3], 255) << "texel " << p;
    }
    // Names label the texture, or the renderbuffer of a surface without one.
    if (GetGraphicsCaps().gl.hasDebugLabel)
    {
        device->SetRenderSurfaceName(whole, "Grabbed");
        device->SetRenderSurfaceName(msaa, "Samples");
        char label[16] = {};
        GLsizei length = 0;
        // The first argument tells the kinds of object apart: 7 goes with a texture name and 8
        // with a renderbuffer name.
        device->Api().GetObjectLabel(7, AsRenderSurfaceGLES(whole)->texture, 16, &length, label);
        EXPECT_STREQ(label, "Grabbed");
        device->Api().GetObjectLabel(8, AsRenderSurfaceGLES(msaa)->renderbuffer, 16, &length, label);
        EXPECT_STREQ(label, "Samples");
    }
    for (RenderSurfaceHandle surface : {msaa, whole, part, half})
        device->DestroyRenderSurface(surface);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "multisampled read-back", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, SubDataIsConvertedAsTheWholeTextureWasAndKeepsToTheBlockGrid)
{
    // ARGB32 is held as RGBA32: a sub-rectangle in ARGB bytes lands turned.
    const TextureID argb = Upload(std::vector<uint8_t>(16 * 4, 0), 4, kTexFormatARGB32, 1);
    const uint8_t texel[4] = {200, 10, 20, 30};
    // One texel at (2, 1), given as alpha 200 and then 10, 20, 30. In the 4-wide image it is texel
    // 1 * 4 + 2 = 6, at byte 24.
    device->UploadTextureSubData2D(argb, texel, 4, 0, 2, 1, 1, 1, kTexFormatARGB32);
    std::vector<uint8_t> read = ReadLayer(argb, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(read.begin() + (1 * 4 + 2) * 4, read.begin() + (1 * 4 + 2) * 4 + 4),
              (std::vector<uint8_t>{10, 20, 30, 200}));
    // The first texel stays zero, so the conversion touched the rectangle and nothing around it.
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));

    // DXT1 8 x 4 (two blocks), the second replaced by a block of blue,
    // straight and with the format's capability off (decoded on the way).
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.supportsTextureFormat[kTexFormatDXT1];
    // The same steps with the blocks kept by GL and then with decoded texels. The block rules on
    // rectangles must hold in both cases, as callers pass compressed data either way.
    for (bool hidden : {false, true})
    {
        SCOPED_TRACE(hidden);
        caps.supportsTextureFormat[kTexFormatDXT1] = !hidden;
        const TextureID id = NextId();
        std::vector<uint8_t> blocks(16, 0);
        // Swallows the decompression warning of the second pass, which is checked in a test of its
        // own.
        testing::internal::CaptureStdout();
        device->UploadTexture2D(id, 2, blocks.data(), blocks.size(), 8, 4, kTexFormatDXT1, 1, 0);
        testing::internal::GetCapturedStdout();
        // Both colours are the RGB565 blue 0x001F and all indices are 0, so every texel of the
        // block decodes to blue. The all-zero blocks uploaded before decode to opaque black.
        const uint8_t blue[8] = {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
        device->UploadTextureSubData2D(id, blue, 8, 0, 4, 0, 4, 4, kTexFormatDXT1);
        {
            LogCapture logs;
            // The rectangle from x 2 to 6 fits inside the width of 8, so its start off the 4-texel
            // grid is the reason it is refused.
            device->UploadTextureSubData2D(id, blue, 8, 0, 2, 0, 4, 4, kTexFormatDXT1);
            EXPECT_EQ(logs.Count("the rectangle (2, 0, 4, 4) of mip 0 lies outside"), 1) << "off the block grid";
        }
        if (!hidden)
            continue; // GL holds the blocks: not a colour attachment
        read = ReadLayer(id, 0, 0);
        for (int32_t p = 0; p < 32; ++p)
        {
            // The replaced block covers columns 4 to 7; the left one must still be black.
            const bool right = p % 8 >= 4;
            EXPECT_EQ(std::vector<uint8_t>(read.begin() + p * 4, read.begin() + p * 4 + 4),
                      (std::vector<uint8_t>{0, 0, static_cast<uint8_t>(right ? 255 : 0), 255}))
                << "texel " << p;
        }
    }
    // Restored because the capability table is global and would carry the hidden format into later
    // tests.
    caps.supportsTextureFormat[kTexFormatDXT1] = saved;
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "sub-data", __FILE__, __LINE__));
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
        // Channels are whole bytes divided by 255, so they come back exactly: face 5 stores 160,
        // 95 and 128. Red rises and green falls with the face, which gives each one its own
        // colour.
        const float colour[4] = {32.0f * face / 255.0f, (255.0f - 32.0f * face) / 255.0f, 128.0f / 255.0f, 1.0f};
        device->Clear(1, colour, 1.0f, 0);
    }
    // A second loop, after every face was cleared: had all clears gone to one face, the earlier
    // ones would read the last colour.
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
    // No colour surface is passed; the depth comes from the target that is current, `scene`.
    device->ResolveDepthIntoTexture(nullptr, copy);
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), scene) << "the target stays";
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->EndFrame();
    const int32_t wrap[3] = {1, 1, 1};
    device->SetTextureParams(copyId, 2, 0, wrap, 1, 0.0f, false, 0, 2);
    // An exact 64 is expected: 0.25 * 255 = 63.75, rounded, from a texture that has only received
    // its depth through the copy.
    EXPECT_EQ(Texel(copyId, 4, 0, 3, 2)[0], 64) << "the copied depth, 0.25";
    device->DestroyRenderSurface(cube);
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(scene);
    device->DestroyRenderSurface(copy);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "cube faces and the depth copy", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, RenderTargetsAreBoundWhenFirstUsedOrAtOnceWhenAsked)
{
    GLFunctions& gl = device->Api().gl;
    const auto boundDraw = [&]
    {
        // Asks GL itself, because the device's own queries answer the requested setup and could
        // not show whether the bind has happened.
        GLint name = -1;
        gl.glGetIntegerv(0x8CA6, &name); // GL_DRAW_FRAMEBUFFER_BINDING
        return name;
    };
    RenderSurfaceHandle first = device->CreateRenderColorSurface(NextId(), 2, 2, 1, 1, 2, 0, 0);
    RenderSurfaceHandle second = device->CreateRenderColorSurface(NextId(), 2, 2, 1, 1, 2, 0, 0);
    device->BeginFrame();
    // The window's framebuffer name is read instead of assumed, since the context need not use 0.
    const GLint window = boundDraw();
    // Asked for: nothing bound until something is drawn, cleared or read.
    device->SetRenderTargets(1, &first, nullptr, 0, -1, 0);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), first) << "the queries answer the requested setup";
    EXPECT_EQ(boundDraw(), window);
    FrameBufferGLES& frameBuffer = device->Contexts()->Current()->FrameBuffer();
    EXPECT_TRUE(frameBuffer.IsPending());
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    device->SetViewport(Rectf(0, 0, 2, 2));
    // A clear needs its target, so this is the moment the pending setup is bound.
    device->Clear(1, grey, 1.0f, 0);
    const GLint firstName = boundDraw();
    EXPECT_NE(firstName, window);
    EXPECT_FALSE(frameBuffer.IsPending());
    // The applied targets catch up with the requested ones after the bind; until then the two may
    // differ.
    EXPECT_EQ(frameBuffer.AppliedTargets().colors[0], first);
    // With flag 0x10: bound at once.
    device->SetRenderTargets(1, &second, nullptr, 0, -1, 0x10);
    const GLint secondName = boundDraw();
    EXPECT_NE(secondName, firstName);
    // The bound setup destroyed while another one is asked for: the one
    // asked for is bound at once, without the warning.
    device->SetRenderTargets(1, &first, nullptr, 0, -1, 0);
    {
        // `second` is bound while `first` is only asked for. The warning speaks of the active
        // target, which is judged by the request, so destroying `second` must stay silent.
        LogCapture logs;
        device->DestroyRenderSurface(second);
        EXPECT_EQ(logs.Count("Destroying active render texture"), 0);
    }
    EXPECT_EQ(boundDraw(), firstName);
    // Asked for and bound: the back buffer takes its place at once.
    {
        LogCapture logs;
        device->DestroyRenderSurface(first);
        // Now the requested and the bound target are the same surface, and its destruction is
        // reported.
        EXPECT_EQ(logs.Count("Destroying active render texture"), 1);
    }
    EXPECT_EQ(boundDraw(), window);
    EXPECT_TRUE(device->GetActiveRenderColorSurface(0)->backBuffer != 0);
    // Each destruction of the requested target says so.
    RenderSurfaceHandle third = device->CreateRenderColorSurface(NextId(), 2, 2, 1, 1, 2, 0, 0);
    device->SetRenderTargets(1, &third, nullptr, 0, -1, 0);
    {
        // This surface was asked for and never bound. It still counts as active, so the warning
        // does not depend on a bind.
        LogCapture logs;
        device->DestroyRenderSurface(third);
        EXPECT_EQ(logs.Count("Destroying active render texture"), 1);
    }
    EXPECT_TRUE(device->GetActiveRenderColorSurface(0)->backBuffer != 0);
    device->EndFrame();
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "lazy binding", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, ShadowMapsCompareUntilTheSamplingModeTurnsItOff)
{
    GpuProgramOwnerGLES shadowOwner;
    GpuProgramGLES* shadow = LoadProgram("shadow_sample.glsl", "shadow_sample_es.glsl", shadowOwner);
    ASSERT_TRUE(shadow->IsSupported());
    // A 4 x 4 shadow map (flag 8) and a plain depth texture, both cleared
    // to the depth 0.5.
    const TextureID mapId = NextId();
    const TextureID plainId = NextId();
    RenderSurfaceHandle map = device->CreateRenderDepthSurface(mapId, 4, 4, 1, 1, 2, 2, 8);
    RenderSurfaceHandle plain = device->CreateRenderDepthSurface(plainId, 4, 4, 1, 1, 2, 2, 0);
    const float black[4] = {0, 0, 0, 1};
    device->BeginFrame();
    for (RenderSurfaceHandle depth : {map, plain})
    {
        // A colour count of 0 with a null list makes a target of depth alone, as shadow maps use
        // it.
        device->SetRenderTargets(0, nullptr, depth, 0, -1, 0);
        device->SetViewport(Rectf(0, 0, 4, 4));
        device->Clear(2, black, 0.5f, 0);
    }
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->EndFrame();
    // A comparison lights (1) where the reference is no farther than the
    // texel's 0.5 (GL_LEQUAL); without one the depth itself is sampled.
    const auto compared = [&](TextureID id, float reference)
    {
        // (0.6, 0.4) lies in texel (2, 1) of the 4 x 4 map. All texels hold 0.5, so the exact spot
        // does not affect the result.
        const float where[4] = {0.6f, 0.4f, reference, 0.0f};
        return Sample(shadow, shadowOwner, id, where)[0];
    };
    // Uses the fixture's plain program. GL leaves the result undefined when a shader's sampler
    // type and the texture's comparison setting do not match, so each step picks the reader that
    // fits its state.
    const auto depthOf = [&](TextureID id) { return Texel(id, 4, 0, 2, 1)[0]; };
    const int32_t wrap[3] = {1, 1, 1};
    const struct
    {
        const char* what;
        TextureID id;
        int32_t mode; // -1: no SetTextureParams
        bool comparing;
    } steps[] = {
        {"a shadow map compares from its creation", mapId, -1, true},
        {"mode 2 leaves the comparison on", mapId, 2, true},
        {"mode 1 turns it off", mapId, 1, false},
        {"mode 2 leaves it off", mapId, 2, false},
        {"mode 0 turns it on again", mapId, 0, true},
        {"a plain depth texture samples its depth", plainId, 2, false},
        {"mode 0 makes it compare", plainId, 0, true},
    };
    // The order of the rows matters: mode 2 keeps whatever was set before, so it is tried once
    // after comparing was on and once after it was off.
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.mode >= 0)
            device->SetTextureParams(step.id, 2, 0, wrap, 1, 0.0f, false, 0, step.mode);
        if (step.comparing)
        {
            // The reference 0.25 is no farther than 0.5 and is lit, 0.75 lies behind it and is
            // not. Testing both sides rules out a sampler that answers a constant.
            EXPECT_EQ(compared(step.id, 0.25f), 255);
            EXPECT_EQ(compared(step.id, 0.75f), 0);
        }
        else
        {
            EXPECT_NEAR(depthOf(step.id), 128, 1);
        }
    }
    device->DestroyRenderSurface(map);
    device->DestroyRenderSurface(plain);
    DestroyProgram(shadow, shadowOwner);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "shadow maps", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, ABufferTextureReadsTheBuffersBytesAsTexels)
{
    ApiGLES& api = device->Api();
    GLFunctions& gl = api.gl;
    constexpr int32_t kRGBA8Row = 3;
    // Pins the assumption behind the constant above: if the format table is reordered, this fails
    // with a clear cause before any texel is compared.
    ASSERT_EQ(api.Translate().GetFormatRecord(kRGBA8Row).internalFormat, 0x8058u);
    std::vector<uint8_t> bytes(4 * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(7 + 31 * i);
    // The buffer made straight on GL, the cache's binding put back.
    GLint previousBuffer = 0;
    gl.glGetIntegerv(0x8894, &previousBuffer); // GL_ARRAY_BUFFER_BINDING
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), 0x88E4);
    // The raw calls went around the cache, so the earlier binding is put back; the device would
    // otherwise skip a bind it believes is in force.
    gl.glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    const GLuint name = api.GenTexture();
    // Reads as an implication: for renderer 17 the feature must be there, while the ES context may
    // lack it.
    ASSERT_TRUE(GetParam() != 17 || GetGraphicsCaps().gl.hasTextureBuffer) << "core levels have buffer textures";
    if (!GetGraphicsCaps().gl.hasTextureBuffer)
    {
        // Where the feature is missing the call has to answer false without a GL error. The
        // objects are deleted before the skip, which returns from the test here.
        EXPECT_FALSE(api.TexBuffer(name, kRGBA8Row, buffer)) << "no buffer textures on this context";
        gl.glDeleteTextures(1, &name);
        gl.glDeleteBuffers(1, &buffer);
        GTEST_SKIP() << "no buffer textures on this context";
    }
    // The active unit keeps what it had bound.
    const TextureID heldId = Upload(std::vector<uint8_t>(4, 1), 1, kTexFormatRGBA32, 1);
    const GLuint held = static_cast<GLuint>(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(heldId)));
    api.BindTextureOnUnit(2, held, GL_TEXTURE_2D);
    ASSERT_TRUE(api.TexBuffer(name, kRGBA8Row, buffer));
    GLint bound = 0;
    gl.glGetIntegerv(0x8069, &bound); // GL_TEXTURE_BINDING_2D
    // Attaching the buffer needs the new texture bound for a moment; the 2D binding of the active
    // unit must be unchanged afterwards.
    EXPECT_EQ(static_cast<GLuint>(bound), held);
    // Sampled texel by texel, the view bound on the program's unit 0 (its
    // sampler is a buffer parameter of the layout).
    GpuProgramOwnerGLES bufferOwner;
    // The last argument is 0 because the layout lists this sampler among the buffers, so
    // LoadProgram must expect no plain textures.
    GpuProgramGLES* reader = LoadProgram("buffer_sample.glsl", "buffer_sample_es.glsl", bufferOwner, 0);
    ASSERT_TRUE(reader->IsSupported());
    for (int32_t texel = 0; texel < 4; ++texel)
    {
        const float where[4] = {static_cast<float>(texel), 0, 0, 0};
        const uint8_t* want = bytes.data() + texel * 4;
        // Sample puts texture id 0 into the parameter pack, and the callback then binds the buffer
        // view on unit 0 just before the draw.
        EXPECT_EQ(Sample(reader, bufferOwner, 0, where, [&] { api.BindTextureOnUnit(0, name, 0x8C2A); }),
                  (std::vector<int>{want[0], want[1], want[2], want[3]}))
            << "texel " << texel;
    }
    DestroyProgram(reader, bufferOwner);
    // Unbound and forgotten before the raw deletion, so the cache holds no trace of a name GL may
    // hand out again.
    api.BindTextureOnUnit(0, 0, 0x8C2A);
    api.ForgetTexture(name);
    gl.glDeleteTextures(1, &name);
    gl.glDeleteBuffers(1, &buffer);
    EXPECT_TRUE(CheckErrorGLES(api, "buffer textures", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, AnAliasSharesItsSurfacesStorageUntilTheLastOfThemGoes)
{
    const TextureID id = NextId();
    const TextureID aliasId = NextId();
    RenderSurfaceHandle color = device->CreateRenderColorSurface(id, 4, 4, 1, 1, 2, 0, 0);
    ASSERT_EQ(color->flags & RenderSurfaceBase::kCreateFailed, 0u);
    const float blue[4] = {0, 0, 1, 1};
    device->BeginFrame();
    device->SetRenderTargets(1, &color, nullptr, 0, -1, 0);
    device->SetViewport(Rectf(0, 0, 4, 4));
    device->Clear(1, blue, 1.0f, 0);
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->EndFrame();
    RenderSurfaceHandle alias = device->CloneRenderSurfaceForTexture(aliasId, color);
    ASSERT_NE(device->GetNativeTexturePointer(id), nullptr);
    // The same native pointer under two ids proves that the storage is shared and not copied.
    EXPECT_EQ(device->GetNativeTexturePointer(aliasId), device->GetNativeTexturePointer(id));
    EXPECT_EQ(Texel(aliasId, 4, 0, 1, 1), (std::vector<int>{0, 0, 255, 255}));
    // Drawing through the alias fills the shared texture.
    const float red[4] = {1, 0, 0, 1};
    device->BeginFrame();
    device->SetRenderTargets(1, &alias, nullptr, 0, -1, 0);
    device->SetViewport(Rectf(0, 0, 4, 4));
    device->Clear(1, red, 1.0f, 0);
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->EndFrame();
    // Drawn through the alias and sampled through the first id, the opposite direction of the
    // check above it.
    EXPECT_EQ(Texel(id, 4, 0, 2, 3), (std::vector<int>{255, 0, 0, 255}));
    // The first one goes: its id with it, the storage stays for the alias.
    device->DestroyRenderSurface(color);
    // The id disappears with its surface even though the GL texture lives on. What keeps the
    // texture is the remaining alias, not the id.
    EXPECT_EQ(FindTextureGLES(device->Textures(), id), nullptr);
    EXPECT_EQ(Texel(aliasId, 4, 0, 0, 0), (std::vector<int>{255, 0, 0, 255}));
    // The last one takes the texture (the GL deletion is read from the
    // recording driver's calls in RecordedTextureGLESTests).
    device->DestroyRenderSurface(alias);
    EXPECT_EQ(FindTextureGLES(device->Textures(), aliasId), nullptr);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "aliases", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, ViewportAndScissorWaitForThePendingTargetAndStartAtItsSize)
{
    GLFunctions& gl = device->Api().gl;
    const auto glRect = [&](GLenum which)
    {
        // Starts at -1 so that a query GL did not answer cannot pass for a rectangle at the
        // origin.
        GLint rect[4] = {-1, -1, -1, -1};
        gl.glGetIntegerv(which, rect);
        return std::vector<int>(rect, rect + 4);
    };
    const GLenum kViewport = 0x0BA2;
    const GLenum kScissorBox = 0x0C10;
    RenderSurfaceHandle large = device->CreateRenderColorSurface(NextId(), 8, 8, 1, 1, 2, 0, 0);
    RenderSurfaceHandle small = device->CreateRenderColorSurface(NextId(), 4, 4, 1, 1, 2, 0, 0);
    FrameBufferGLES& frameBuffer = device->Contexts()->Current()->FrameBuffer();
    EXPECT_EQ(GetCurrentFrameBufferGLES(), &frameBuffer) << "no device registered: the OpenGL device's context";
    const float black[4] = {0, 0, 0, 1};
    const float white[4] = {1, 1, 1, 1};
    device->BeginFrame();
    // Counters are reset and gathering is switched on before the first change of target, as the
    // exact count is checked near the end.
    device->ResetFrameStats();
    device->BeginFrameStats();
    // Nothing pending: the viewport reaches GL at once.
    device->SetViewport(Rectf(0, 0, 1, 1));
    EXPECT_EQ(glRect(kViewport), (std::vector<int>{0, 0, 1, 1}));
    // A new target starts at its whole size, given to GL when it is bound.
    device->SetRenderTargets(1, &large, nullptr, 0, -1, 0);
    EXPECT_EQ(glRect(kViewport), (std::vector<int>{0, 0, 1, 1})) << "nothing is bound yet";
    // The requested viewport is kept apart from the one GL has: it already shows 8 x 8 while GL
    // still reports 1 x 1.
    EXPECT_EQ(std::vector<int>(frameBuffer.RequestedViewport(), frameBuffer.RequestedViewport() + 4),
              (std::vector<int>{0, 0, 8, 8}));
    // The clear binds the target, and the waiting viewport and scissor are handed over with it.
    device->Clear(1, black, 1.0f, 0);
    EXPECT_EQ(glRect(kViewport), (std::vector<int>{0, 0, 8, 8}));
    EXPECT_EQ(glRect(kScissorBox), (std::vector<int>{0, 0, 8, 8}));
    device->SetRenderTargets(1, &small, nullptr, 0, -1, 0);
    device->Clear(1, black, 1.0f, 0);
    // Asked for while the next target is pending: both wait for its bind.
    device->SetRenderTargets(1, &large, nullptr, 0, -1, 0);
    device->SetViewport(Rectf(2, 2, 4, 4));
    device->SetScissorRect(Rectf(3, 4, 2, 1));
    // GL still shows the size of `small`: values asked for while `large` is pending must not be
    // applied to the target that is still bound.
    EXPECT_EQ(glRect(kViewport), (std::vector<int>{0, 0, 4, 4}));
    EXPECT_EQ(glRect(kScissorBox), (std::vector<int>{0, 0, 4, 4}));
    // The scissor limits a clear and the viewport does not. White should therefore appear in the 2
    // x 1 scissor box and not in the whole 4 x 4 viewport.
    device->Clear(1, white, 1.0f, 0);
    EXPECT_EQ(glRect(kViewport), (std::vector<int>{2, 2, 4, 4}));
    EXPECT_EQ(glRect(kScissorBox), (std::vector<int>{3, 4, 2, 1}));
    // Bound: the next ones reach GL at once.
    device->SetScissorRect(Rectf(1, 1, 3, 3));
    EXPECT_EQ(glRect(kScissorBox), (std::vector<int>{1, 1, 3, 3}));
    device->SetScissorRect(Rectf(3, 4, 2, 1));
    // Switched off before the read-back and the later clears, which should not be cut to this box.
    device->DisableScissor();
    // Only the scissored pixels (3..4, 4) are white.
    std::vector<uint8_t> pixels(8 * 8 * 4);
    ASSERT_TRUE(device->ReadbackImage(0, 0, 8, 8, pixels.data(), 32, kTexFormatRGBA32));
    int32_t wrong = 0;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
        {
            const int expected = (x == 3 || x == 4) && y == 4 ? 255 : 0;
            // Counts every wrong pixel but prints the first four, because the increment runs
            // whenever the colours differ.
            if (pixels[static_cast<size_t>(y * 8 + x) * 4] != expected && wrong++ < 4)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") red is " << int(pixels[(y * 8 + x) * 4]);
        }
    EXPECT_EQ(wrong, 0);
    // Each change of target counts while statistics are gathered, the back
    // buffer's too; a setup asked for again does not.
    device->SetRenderTargets(1, &large, nullptr, 0, -1, 0);
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    // The four are `large`, `small`, `large` again and the back buffer. The repeated request for
    // `large` just above is not among them.
    EXPECT_EQ(device->GetFrameStats().counters.renderTargetChanges, 4);
    device->EndFrameStats();
    device->SetRenderTargets(1, &small, nullptr, 0, -1, 0);
    EXPECT_EQ(device->GetFrameStats().counters.renderTargetChanges, 4) << "counted only while gathering";
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->EndFrame();
    device->DestroyRenderSurface(large);
    device->DestroyRenderSurface(small);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "viewport and scissor", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, ARenderTextureStandsForTheBackBufferUntilTheWindowsRecordsComeBack)
{
    const TextureID id = NextId();
    RenderSurfaceHandle color = device->CreateRenderColorSurface(id, 4, 4, 1, 1, 2, 0, 0);
    RenderSurfaceHandle depth = device->CreateRenderDepthSurface(0, 4, 4, 1, 1, 2, 2, 0);
    ASSERT_EQ(color->flags & RenderSurfaceBase::kCreateFailed, 0u);
    FrameBufferGLES& frameBuffer = device->Contexts()->Current()->FrameBuffer();
    // The window's records, kept by value as a caller of the slot keeps them.
    const RenderSurfaceGLES windowColor = *AsRenderSurfaceGLES(device->GetBackBufferColorSurface());
    // Copies and not handles: the records behind the handles describe whatever is the back buffer
    // at the time, and they change as soon as another surface takes its place.
    const RenderSurfaceGLES windowDepth = *AsRenderSurfaceGLES(device->GetBackBufferDepthSurface());
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    const auto pixel = [&](int32_t x, int32_t y)
    {
        uint8_t rgba[4] = {};
        EXPECT_TRUE(device->CaptureScreenshot(x, y, 1, 1, rgba));
        return std::vector<int>(rgba, rgba + 4);
    };
    device->BeginFrame();
    device->SetBackBufferColorDepthSurface(color, depth);
    // The default framebuffer is the one used for back buffer requests. It now belongs to the
    // render texture, while the window's own stays on record for the way back.
    EXPECT_NE(frameBuffer.DefaultFramebuffer().name, frameBuffer.WindowFramebuffer().name);
    RenderSurfaceHandle back = device->GetBackBufferColorSurface();
    EXPECT_NE(back->backBuffer, 0);
    // The width of 4 is that of the render texture, so sizes derived from the back buffer follow
    // the swap.
    EXPECT_EQ(back->width, 4);
    // The back buffer, asked for as such, is the render texture's storage;
    // the screenshot reads the back buffer that stands now.
    device->SetRenderTargets(1, &back, nullptr, 0, -1, 0);
    device->SetViewport(Rectf(0, 0, 4, 4));
    device->Clear(7, red, 1.0f, 0);
    EXPECT_EQ(pixel(3, 3), (std::vector<int>{255, 0, 0, 255}));
    // The window's records again: the window is drawn into.
    RenderSurfaceGLES windowColorCopy = windowColor;
    RenderSurfaceGLES windowDepthCopy = windowDepth;
    // Passing the window's saved records is the signal to return to the window. Fresh copies are
    // passed because the call takes pointers to non-const records.
    device->SetBackBufferColorDepthSurface(&windowColorCopy, &windowDepthCopy);
    EXPECT_EQ(frameBuffer.DefaultFramebuffer().name, frameBuffer.WindowFramebuffer().name);
    EXPECT_EQ(device->GetBackBufferColorSurface()->width, windowColor.width);
    device->SetViewport(Rectf(0, 0, 1, 1));
    // Blue goes to the window alone. The red found in the texture after the frame shows that this
    // clear did not reach it.
    device->Clear(7, blue, 1.0f, 0);
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 255, 255}));
    device->EndFrame();
    EXPECT_EQ(Texel(id, 4, 0, 2, 1), (std::vector<int>{255, 0, 0, 255})) << "the render texture kept its clear";
    // Destroying the render texture while it stands for the back buffer
    // gives the window back.
    device->BeginFrame();
    device->SetBackBufferColorDepthSurface(color, depth);
    // The surface vanishes while it acts as the back buffer. The window has to step in without
    // being asked, or later drawing would go to a deleted framebuffer.
    device->DestroyRenderSurface(color);
    EXPECT_EQ(frameBuffer.DefaultFramebuffer().name, frameBuffer.WindowFramebuffer().name);
    EXPECT_EQ(device->GetBackBufferColorSurface()->width, windowColor.width);
    device->SetViewport(Rectf(0, 0, 1, 1));
    device->Clear(7, red, 1.0f, 0);
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{255, 0, 0, 255}));
    device->EndFrame();
    device->DestroyRenderSurface(depth);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "back buffer surfaces", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, AnSRGBRenderTextureStoresEncodedColourAndSamplesItBack)
{
    const TextureID srgbId = NextId();
    const TextureID linearId = NextId();
    // The last argument is the flags word, and 0x4 asks for sRGB storage. The second surface
    // differs in nothing else, so any difference between the two comes from that flag.
    RenderSurfaceHandle srgb = device->CreateRenderColorSurface(srgbId, 4, 4, 1, 1, 2, 0, 0x4);
    RenderSurfaceHandle linear = device->CreateRenderColorSurface(linearId, 4, 4, 1, 1, 2, 0, 0);
    ASSERT_EQ(srgb->flags & RenderSurfaceBase::kCreateFailed, 0u);
    // 0.5 encoded by the sRGB transfer function, as GL stores it.
    const double encoded = 1.055 * std::pow(0.5, 1.0 / 2.4) - 0.055;
    // Worked out: 0.5 to the power 1 / 2.4 is about 0.749, times 1.055 less 0.055 is about 0.735,
    // and times 255 that rounds to 188.
    const int stored = static_cast<int>(std::lround(encoded * 255.0));
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    device->BeginFrame();
    // Switched on for both targets: the setting must change what is stored in the sRGB surface and
    // leave the linear one alone.
    device->SetSRGBWrite(true);
    for (RenderSurfaceHandle target : {srgb, linear})
    {
        device->SetRenderTargets(1, &target, nullptr, 0, -1, 0);
        device->SetViewport(Rectf(0, 0, 4, 4));
        device->Clear(1, grey, 1.0f, 0);
    }
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->SetSRGBWrite(false);
    device->EndFrame();
    const std::vector<uint8_t> srgbBytes = ReadLayer(srgbId, 0, 0);
    const std::vector<uint8_t> linearBytes = ReadLayer(linearId, 0, 0);
    ASSERT_EQ(srgbBytes.size(), 64u);
    ASSERT_EQ(linearBytes.size(), 64u);
    // Byte 5 * 4 is the red channel of pixel (1, 1), which is also the texel sampled further down.
    EXPECT_NEAR(srgbBytes[5 * 4], stored, 1) << "the sRGB surface keeps the encoded value";
    EXPECT_NEAR(linearBytes[5 * 4], 128, 1) << "a linear surface keeps the value as it is";
    // Sampling decodes it again.
    EXPECT_NEAR(Texel(srgbId, 4, 0, 1, 1)[0], 128, 2);
    device->DestroyRenderSurface(srgb);
    device->DestroyRenderSurface(linear);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "sRGB render textures", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, AGrabWithoutBlitsDrawsASampledSourceIntoAnyColourTexture)
{
    // Without framebuffer blits a sampled source is drawn with the copy
    // program, so a 565 source reaches an RGBA8 and a half texture at every
    // level (at ES levels GL could neither copy nor blit them).
    GLCaps& caps = GetGraphicsCaps().gl;
    const GLCaps saved = caps;
    // Hides the feature from the device, although GL still has it, to force the path used by
    // contexts that lack it.
    caps.hasFramebufferBlit = false;
    const TextureID rgbaId = NextId();
    const TextureID halfId = NextId();
    RenderSurfaceHandle source = device->CreateRenderColorSurface(NextId(), 4, 4, 1, 1, 2, 4 /* RGB565 */, 0);
    RenderSurfaceHandle rgba = device->CreateRenderColorSurface(rgbaId, 4, 4, 1, 1, 2, 0, 0);
    RenderSurfaceHandle half = device->CreateRenderColorSurface(halfId, 4, 4, 1, 1, 2, 2 /* RGBAHalf */, 0);
    ASSERT_EQ(source->flags & RenderSurfaceBase::kCreateFailed, 0u);
    const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    device->BeginFrame();
    device->SetRenderTargets(1, &source, nullptr, 0, -1, 0);
    device->SetViewport(Rectf(0, 0, 4, 4));
    device->Clear(1, colour, 1.0f, 0);
    {
        LogCapture logs;
        device->GrabIntoRenderTexture(rgba, nullptr, 0, 0, 4, 4);
        device->GrabIntoRenderTexture(half, nullptr, 0, 0, 4, 4);
        EXPECT_EQ(logs.Count("Unsupported render texture format :"), 0);
    }
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->EndFrame();
    // Restored as soon as the grabs are done, so the read-backs and the clean-up run with the real
    // capabilities.
    caps = saved;
    // 5, 6 and 5 bits stored, widened to 8 bits on the way back.
    const int expected[4] = {255, static_cast<int>(std::lround(std::lround(0.5 * 63) * 255.0 / 63)),
                             static_cast<int>(std::lround(std::lround(0.25 * 31) * 255.0 / 31)), 255};
    const std::vector<uint8_t> grabbed = ReadLayer(rgbaId, 0, 0);
    ASSERT_EQ(grabbed.size(), 64u);
    // Green 0.5 is stored as 32 of 63 and widens to 130; blue 0.25 is stored as 8 of 31 and widens
    // to 66. Comparing with 128 and 64 would go beyond the tolerance of 1.
    for (int32_t p = 0; p < 16; ++p)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(grabbed[p * 4 + c], expected[c], 1) << "pixel " << p << " channel " << c;
    device->DestroyRenderSurface(source);
    device->DestroyRenderSurface(rgba);
    device->DestroyRenderSurface(half);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "grab without blits", __FILE__, __LINE__));
}

TEST_P(GLTextureTest, AHalfTargetIsReadBackInFloatsBeyondTheUnitRange)
{
    RenderSurfaceHandle half = device->CreateRenderColorSurface(NextId(), 2, 2, 1, 1, 2, 2 /* RGBAHalf */, 0);
    if ((half->flags & RenderSurfaceBase::kCreateFailed) != 0 || !GetGraphicsCaps().supportsRenderTextureFormat[2])
    {
        // The surface is destroyed by hand because the skip leaves the function at once.
        device->DestroyRenderSurface(half);
        GTEST_SKIP() << "no half-float render textures on this context";
    }
    // Values a half holds exactly, outside 0..1 as HDR targets keep them.
    const float colour[4] = {0.25f, 2.0f, -1.5f, 1.0f};
    device->BeginFrame();
    device->SetRenderTargets(1, &half, nullptr, 0, -1, 0);
    device->SetViewport(Rectf(0, 0, 2, 2));
    device->Clear(1, colour, 1.0f, 0);
    float floats[4] = {};
    // The read-back takes a byte pointer, so the floats are passed as raw storage of 16 bytes, one
    // RGBA pixel.
    ASSERT_TRUE(device->ReadbackImage(1, 1, 1, 1, reinterpret_cast<uint8_t*>(floats), 16, kTexFormatRGBAFloat));
    uint8_t bytes[4] = {};
    ASSERT_TRUE(device->ReadbackImage(0, 0, 1, 1, bytes, 4, kTexFormatRGBA32));
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->EndFrame();
    // Exact equality is right here, since each value is a small sum of powers of two that both
    // half and float hold without rounding.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(floats[c], colour[c]) << "channel " << c;
    // The same pixel colour through an 8-bit format: 0.25 gives 64, 2.0 is held at 255 and -1.5 at
    // 0.
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{64, 255, 0, 255})) << "8-bit reads clamp";
    device->DestroyRenderSurface(half);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "half read-back", __FILE__, __LINE__));
}

// Runs every TEST_P above once per renderer number, first the core device and then the ES one. The
// fixture compares the parameter with 17, so another core number would also need a change there.
INSTANTIATE_TEST_SUITE_P(CoreAndES, GLTextureTest, ::testing::Values(17, 11));
} // namespace
