// Sparse textures and render-texture attachments of the OpenGL back end over
// the recording driver, for what llvmpipe lacks (a sparse-texture extension,
// multiview, multisampled render to texture): for sparse textures the driver
// answers a 256 x 128 page for every format and 3 levels with pages; the
// storage, the mip-tail commit, the tile-size refusal, each tile's
// commitment and upload, and each attachment are read from the calls it
// records.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "GLTestDriver.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Support/LogCapture.h"

using namespace gles;

namespace
{
constexpr GLenum kVirtualPageSizeX = 0x9195;
constexpr GLenum kNumSparseLevels = 0x91AA;

// Answers the internal-format query: 256 for the page width and 128 for whatever else is asked,
// page height included. One value is written, whatever the buffer size says.
void PageSize(GLenum, GLenum, GLenum name, GLsizei, GLint* out)
{
    *out = name == kVirtualPageSizeX ? 256 : 128;
}

// Answers the texture-parameter query. Three levels suit the 1024 x 512 texture of the tests: with
// 256 x 128 pages level 0 is 4 x 4 pages, level 1 is 2 x 2 and level 2 a single page, while level
// 3 (128 x 64) is smaller than a page.
void SparseLevels(GLenum, GLenum name, GLint* out)
{
    *out = name == kNumSparseLevels ? 3 : 0;
}

// Runs the texture code on an ApiGLES whose functions are the recording driver's. The driver and
// the capabilities outlive a test, so both are reset on the way in and out; api, textures and
// sparse start fresh with each test.
class RecordedTextureGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver().Reset();
        GetGraphicsCaps().Reset();
        GetGraphicsCaps().gl.glLevel = 12;
        GetGraphicsCaps().supportsSparseTextures = 1;
        driver().InstallShims(api);
        // Set after InstallShims, so that the page and level queries get the fixed answers above
        // and not a shim's.
        api.gl.glGetInternalformativ = &PageSize;
        api.gl.glGetTexParameteriv = &SparseLevels;
        api.ResetState(ContextStateGLES());
        driver().ClearCalls();
    }
    void TearDown() override
    {
        // The ids the tests create textures under. A test may have made none of them or deleted
        // them itself, so ids without a texture come through here too.
        for (TextureID id : {5, 6, 7})
            DeleteTextureGLES(api, textures, id);
        GetGraphicsCaps().Reset();
        driver().Reset();
    }
    static GLTestDriver& driver() { return GLTestDriver::Current(); }
    // Returns a copy of the arguments of the recorded calls to one GL function: Args(name)[i][j]
    // is argument j of call i, both counted from 0.
    std::vector<std::vector<int64_t>> Args(const char* name) const
    {
        std::vector<std::vector<int64_t>> out;
        for (const GLTestCall& call : driver().CallsOf(name))
            out.push_back(call.args);
        return out;
    }

    ApiGLES api;
    TextureIdMap textures;
    SparseTexturesGLES sparse;
};

TEST_F(RecordedTextureGLESTest, StorageTakesWholePagesAndCommitsTheMipTail)
{
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    // Whole pages (4 x 4) and a full chain: halving 1024 ten times gives 1, hence 11 levels.
    CreateSparseTextureGL(api, textures, sparse, 5, 1024, 512, kTexFormatRGBA32, 11, tileWidth, tileHeight);
    EXPECT_EQ(tileWidth, 256);
    EXPECT_EQ(tileHeight, 128);
    ASSERT_EQ(sparse.count(5), 1u);
    EXPECT_EQ(sparse[5].pagedLevels, 3);
    ASSERT_EQ(Args("glTexStorage2D").size(), 1u);
    EXPECT_EQ(Args("glTexStorage2D")[0][1], 11);
    EXPECT_EQ(Args("glTexStorage2D")[0][3], 1024);
    // Levels from 3 on are the tail: 128 x 64 at level 3, committed at once.
    EXPECT_EQ(Args("glTexPageCommitmentARB"),
              (std::vector<std::vector<int64_t>>{{GL_TEXTURE_2D, 3, 0, 0, 0, 128, 64, 1, 1}}));

    // Not a whole number of pages: the text, a 1 x 1 tile, no entry.
    LogCapture logs;
    // 1000 divides by neither 256 nor 128. tileWidth and tileHeight still hold the page size from
    // the first texture, so the 1 x 1 has to be written by the refusal itself.
    CreateSparseTextureGL(api, textures, sparse, 6, 1000, 1000, kTexFormatRGBA32, 1, tileWidth, tileHeight);
    EXPECT_EQ(logs.Count("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is "
                         "256x128; trying to create texture of size 1000x1000"),
              1);
    EXPECT_EQ(tileWidth, 1);
    EXPECT_EQ(tileHeight, 1);
    EXPECT_EQ(sparse.count(6), 0u);
    // Without sparse textures in the capabilities nothing is asked of GL.
    GetGraphicsCaps().supportsSparseTextures = 0;
    driver().ClearCalls();
    CreateSparseTextureGL(api, textures, sparse, 7, 1024, 1024, kTexFormatRGBA32, 1, tileWidth, tileHeight);
    EXPECT_EQ(tileWidth, 1);
    EXPECT_TRUE(driver().CallsOf("glTexStorage2D").empty());
}

TEST_F(RecordedTextureGLESTest, TilesCommitOrReleaseTheirPageAndOutsideOnesAreIgnored)
{
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    CreateSparseTextureGL(api, textures, sparse, 5, 1024, 512, kTexFormatRGBA32, 11, tileWidth, tileHeight);
    driver().ClearCalls();
    // Without data: the page of tile (1, 2) is released, nothing uploaded.
    UploadSparseTextureTileGL(api, textures, sparse, 5, 1, 2, 0, nullptr, 0);
    // Tile indices are scaled by the page size: x = 1 * 256 and y = 2 * 128, both 256. The last
    // argument is 0 to release the page and 1 to commit it.
    EXPECT_EQ(Args("glTexPageCommitmentARB"),
              (std::vector<std::vector<int64_t>>{{GL_TEXTURE_2D, 0, 256, 256, 0, 256, 128, 1, 0}}));
    EXPECT_TRUE(driver().CallsOf("glTexSubImage2D").empty());
    // With data: committed and filled; at level 1 the tile (1, 1) is cut at
    // the level's edge (512 x 256: 256 x 128 from (256, 128)).
    const std::vector<uint8_t> texels(256 * 128 * 4, 9);
    driver().ClearCalls();
    UploadSparseTextureTileGL(api, textures, sparse, 5, 1, 1, 1, texels.data(), texels.size());
    EXPECT_EQ(Args("glTexPageCommitmentARB"),
              (std::vector<std::vector<int64_t>>{{GL_TEXTURE_2D, 1, 256, 128, 0, 256, 128, 1, 1}}));
    const std::vector<std::vector<int64_t>> uploads = Args("glTexSubImage2D");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(std::vector<int64_t>(uploads[0].begin(), uploads[0].begin() + 6),
              (std::vector<int64_t>{GL_TEXTURE_2D, 1, 256, 128, 256, 128}));
    // In the mip tail (level 4, 64 x 32): uploaded, no page call.
    driver().ClearCalls();
    // Level 4 is past the 3 paged levels, so the tail commit at creation already covers it. It
    // needs 64 * 32 * 4 = 8192 bytes; the longer buffer is accepted.
    UploadSparseTextureTileGL(api, textures, sparse, 5, 0, 0, 4, texels.data(), texels.size());
    EXPECT_TRUE(driver().CallsOf("glTexPageCommitmentARB").empty());
    EXPECT_EQ(Args("glTexSubImage2D").size(), 1u);

    // Outside the pages or levels, short data, unknown ids: nothing.
    LogCapture logs;
    driver().ClearCalls();
    // Level 0 has 4 x 4 tiles and the texture has levels 0 to 10, so 4 and 11 are the first values
    // past the end. The last row names a valid tile but gives 100 bytes where 256 * 128 * 4 =
    // 131072 are needed.
    const struct
    {
        int32_t x, y, mip;
        size_t size;
    } ignored[] = {{4, 0, 0, texels.size()}, {0, 4, 0, texels.size()}, {-1, 0, 0, texels.size()},
                   {0, 0, 11, texels.size()}, {0, 0, -1, texels.size()}, {0, 0, 0, 100}};
    for (const auto& t : ignored)
        UploadSparseTextureTileGL(api, textures, sparse, 5, t.x, t.y, t.mip, texels.data(), t.size);
    UploadSparseTextureTileGL(api, textures, sparse, 99, 0, 0, 0, texels.data(), texels.size());
    EXPECT_EQ(logs.Count("OpenGL: sparse texture id=5 has no tile"), 5);
    EXPECT_EQ(logs.Count("bytes are shorter than tile (0, 0) at mip 0"), 1);
    // Short data has to be refused before the page is committed, or a page without contents would
    // stay behind.
    EXPECT_TRUE(driver().CallsOf("glTexPageCommitmentARB").empty());
    EXPECT_TRUE(driver().CallsOf("glTexSubImage2D").empty());
    // Forgotten: its tiles are unknown from then on.
    DeleteSparseTextureGL(sparse, 5);
    // Tile (0, 0) at mip 0 was valid until now and null data would release its page, so the absent
    // call comes from the absent entry. The texture itself stays under id 5 until TearDown.
    UploadSparseTextureTileGL(api, textures, sparse, 5, 0, 0, 0, nullptr, 0);
    EXPECT_TRUE(driver().CallsOf("glTexPageCommitmentARB").empty());
}
// Each row sets what the context can do, attaches one surface at level 1, and names the single GL
// call and the arguments that must come of it.
TEST_F(RecordedTextureGLESTest, AttachmentsFollowTheSurfacesDimensionSliceAndSamples)
{
    GLCaps& caps = GetGraphicsCaps().gl;
    constexpr GLenum kColor0 = 0x8CE0;
    constexpr GLenum kCubeX = 0x8515;
    // Texture name 40 and the 4 slices reappear in the expected arguments. target stays
    // GL_TEXTURE_2D for all dimensions, yet a cube face must be attached by its face target.
    const auto surface = [](int32_t dimension, int32_t samples, uint32_t flags)
    {
        RenderSurfaceGLES s{};
        s.texture = 40;
        s.target = GL_TEXTURE_2D;
        s.dimension = dimension;
        s.samples = samples;
        s.depthSlices = 4;
        s.flags = flags;
        return s;
    };
    const struct
    {
        const char* what;
        RenderSurfaceGLES surface;
        // Matters in the cube row without layered attach: face 9 is clamped to 5, which gives the
        // target 0x8515 + 5 = 0x851A.
        int32_t face;
        // -1 asks for all slices. With multiview that becomes base view 0 and 4 views, taken from
        // depthSlices; without it glFramebufferTexture attaches the whole level; the volume, which
        // lacks that function as well, falls back to layer 0.
        int32_t slice;
        bool multiview;
        bool multisampledTexture;
        bool layered;
        const char* call;
        std::vector<int64_t> args;
    } cases[] = {
        {"array, all views", surface(5, 1, 0x400), 0, -1, true, false, true, "glFramebufferTextureMultiviewOVR",
         {GL_FRAMEBUFFER, kColor0, 40, 1, 0, 4}},
        {"array, all layers without multiview", surface(5, 1, 0x400), 0, -1, false, false, true,
         "glFramebufferTexture", {GL_FRAMEBUFFER, kColor0, 40, 1}},
        {"array, one layer", surface(5, 1, 0), 0, 2, true, false, true, "glFramebufferTextureLayer",
         {GL_FRAMEBUFFER, kColor0, 40, 1, 2}},
        {"volume, all layers without layered attach", surface(3, 1, 0), 0, -1, false, false, false,
         "glFramebufferTextureLayer", {GL_FRAMEBUFFER, kColor0, 40, 1, 0}},
        {"cube, all faces", surface(4, 1, 0), 3, -1, false, false, true, "glFramebufferTexture",
         {GL_FRAMEBUFFER, kColor0, 40, 1}},
        {"cube, face clamped without layered attach", surface(4, 1, 0), 9, -1, false, false, false,
         "glFramebufferTexture2D", {GL_FRAMEBUFFER, kColor0, kCubeX + 5, 40, 1}},
        {"multisampled texture", surface(2, 4, 0), 0, 0, false, true, true, "glFramebufferTexture2DMultisampleEXT",
         {GL_FRAMEBUFFER, kColor0, GL_TEXTURE_2D, 40, 1, 4}},
        {"multisampled without the extension", surface(2, 4, 0), 0, 0, false, false, true, "glFramebufferTexture2D",
         {GL_FRAMEBUFFER, kColor0, GL_TEXTURE_2D, 40, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        caps.hasOVRMultiview = c.multiview;
        caps.hasMultisampleRenderToTexture = c.multisampledTexture;
        // The whole function table is put back after the row, so a removed function does not carry
        // over.
        GLFunctions saved = api.gl;
        // A null pointer stands for a context without layered attach; the capability level stays
        // at 12 either way.
        if (!c.layered)
            api.gl.glFramebufferTexture = nullptr;
        driver().ClearCalls();
        AttachTextureGLES(api, kColor0, c.surface, 1, c.face, c.slice);
        ASSERT_EQ(driver().calls.size(), 1u);
        EXPECT_EQ(driver().calls[0].slot, GLTestDriver::SlotOf(c.call));
        EXPECT_EQ(driver().calls[0].args, c.args);
        api.gl = saved;
    }
}
TEST_F(RecordedTextureGLESTest, MultisampledSurfacesAreTexturesWhereGLResolvesThemOnItsOwn)
{
    GLCaps& caps = GetGraphicsCaps().gl;
    caps.hasMSAARenderTargets = true;
    caps.maxSamples = 4;
    // The test tells a renderbuffer by its non-zero name, so the generator has to hand one out. It
    // fills a single name.
    api.gl.glGenRenderbuffers = [](GLsizei, GLuint* names) { names[0] = 77; };
    for (bool renderToTexture : {true, false})
    {
        SCOPED_TRACE(renderToTexture ? "multisampled render to texture" : "renderbuffer storage");
        caps.hasMultisampleRenderToTexture = renderToTexture;
        RenderSurfaceGLES color{};
        color.textureId = 5;
        color.width = 16;
        color.height = 8;
        color.samples = 4;
        color.dimension = 2;
        color.colorSurface = 1;
        driver().ClearCalls();
        ASSERT_TRUE(CreateColorRenderSurfaceGL(api, textures, color, 0));
        EXPECT_EQ(color.texture != 0, renderToTexture);
        EXPECT_EQ(color.renderbuffer != 0, !renderToTexture);
        EXPECT_EQ(driver().CallsOf("glTexImage2D").size(), renderToTexture ? 1u : 0u);
        EXPECT_EQ(driver().CallsOf("glRenderbufferStorageMultisample").size(), renderToTexture ? 0u : 1u);
        if (renderToTexture)
        {
            // Attached with its sample count.
            FramebufferCacheGLES cache;
            FramebufferKeyGLES key;
            key.colorCount = 1;
            key.colors[0] = &color;
            driver().ClearCalls();
            cache.GetOrCreate(api, 1, key);
            const auto attached = Args("glFramebufferTexture2DMultisampleEXT");
            ASSERT_EQ(attached.size(), 1u);
            EXPECT_EQ(attached[0].back(), 4);
            // The cache knows the surface by the pointer in the key, so it is told before
            // DestroyRenderSurfaceGL takes the texture away.
            cache.OnSurfaceDestroyed(api, &color, true);
        }
        DestroyRenderSurfaceGL(api, textures, color);
    }
    // More samples than the context renders with: its maximum.
    RenderSurfaceGLES depth{};
    depth.width = 16;
    depth.height = 8;
    // Four times maxSamples. hasMultisampleRenderToTexture is still false from the last pass of
    // the loop, so the storage is a renderbuffer.
    depth.samples = 16;
    depth.dimension = 2;
    driver().ClearCalls();
    ASSERT_TRUE(CreateDepthRenderSurfaceGL(api, textures, depth, 2));
    // The clamped count is written back to the surface, so later readers of samples see what the
    // storage really has.
    EXPECT_EQ(depth.samples, 4);
    const auto storage = Args("glRenderbufferStorageMultisample");
    ASSERT_FALSE(storage.empty());
    EXPECT_EQ(storage[0][1], 4) << "the renderbuffer takes the clamped count";
    DestroyRenderSurfaceGL(api, textures, depth);
}

TEST_F(RecordedTextureGLESTest, SamplerParametersAndSwizzlesFollowTheirSettings)
{
    GetGraphicsCaps().hasShadows = true;
    GetGraphicsCaps().gl.hasSRGBDecode = true;
    constexpr int64_t kMin = 0x2801, kMag = 0x2800, kWrapS = 0x2802, kWrapT = 0x2803, kWrapR = 0x8072,
                      kCompareMode = 0x884C, kCompareFunc = 0x884D, kSRGBDecode = 0x8A48;
    const struct
    {
        int32_t filter;
        bool mips;
        // 0 turns comparison on with both mode and function, 1 turns it off by the mode alone, and
        // 2 touches neither.
        int32_t shadow;
        int32_t decode;
        std::map<int64_t, int64_t> set; // parameter -> value; -1 not set
    } cases[] = {
        // Trilinear with mips, each axis its own wrap; compare left alone.
        {2,
         true,
         2,
         1,
         {{kMag, 0x2601},
          {kMin, 0x2703},
          {kWrapS, 0x2901},
          {kWrapT, 0x812F},
          {kWrapR, 0x8370},
          {kCompareMode, -1},
          {kCompareFunc, -1},
          {kSRGBDecode, 0x8A4A}}},
        // Point without mips; comparison on with GL_LEQUAL; decode.
        {0,
         false,
         0,
         0,
         {{kMag, 0x2600}, {kMin, 0x2600}, {kCompareMode, 0x884E}, {kCompareFunc, 0x0203}, {kSRGBDecode, 0x8A49}}},
        // Bilinear with mips; comparison off (no function).
        {1, true, 1, 0, {{kMin, 0x2701}, {kCompareMode, 0}, {kCompareFunc, -1}}},
    };
    for (const auto& c : cases)
    {
        ApiGLES::TextureSamplerSettings settings;
        settings.target = GL_TEXTURE_2D;
        settings.filter = c.filter;
        settings.hasMipmaps = c.mips;
        // wrap[0] keeps its default. Three different settings make a mix-up between the axes show
        // in the first row, which expects 0x2901, 0x812F and 0x8370.
        settings.wrap[1] = 1;
        settings.wrap[2] = 2;
        settings.shadowCompare = c.shadow;
        settings.srgbDecode = c.decode;
        driver().ClearCalls();
        api.SetTextureSamplerParameters(settings);
        std::map<int64_t, int64_t> got;
        for (const std::vector<int64_t>& call : Args("glTexParameteri"))
            got[call[1]] = call[2];
        for (const auto& [parameter, value] : c.set)
        {
            SCOPED_TRACE(testing::Message() << "filter " << c.filter << " parameter 0x" << std::hex << parameter);
            if (value < 0)
                EXPECT_EQ(got.count(parameter), 0u);
            else
                EXPECT_EQ(got[parameter], value);
        }
    }
    // A swizzle entry goes to the four swizzle parameters; indices outside
    // the table set nothing.
    driver().ClearCalls();
    // Both calls are recorded together, so the four parameters expected in all belong to entry 5
    // and entry 9 adds none.
    api.SetTextureSwizzle(GL_TEXTURE_2D, 5);
    api.SetTextureSwizzle(GL_TEXTURE_2D, 9);
    const auto swizzles = Args("glTexParameteri");
    ASSERT_EQ(swizzles.size(), 4u);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(swizzles[c][1], 0x8E42 + c);
        EXPECT_EQ(swizzles[c][2], static_cast<int64_t>(kSwizzles[5][c]));
    }
}

// Surfaces sharing a GL texture also share one reference count through their references pointer,
// which a plain copy carries along. An alias adds one and a destruction takes one away.
TEST_F(RecordedTextureGLESTest, AliasesShareTheStorageAndTheLastOneDeletesIt)
{
    RenderSurfaceGLES color{};
    color.textureId = 5;
    color.width = 4;
    color.height = 4;
    color.samples = 1;
    color.dimension = 2;
    color.colorSurface = 1;
    ASSERT_TRUE(CreateColorRenderSurfaceGL(api, textures, color, 0));
    const GLuint name = color.texture;
    // Two copies under ids 6 and 7, as the device layer makes them.
    RenderSurfaceGLES first = color;
    first.textureId = 6;
    AliasRenderSurfaceGL(textures, first, 5);
    RenderSurfaceGLES second = color;
    second.textureId = 7;
    AliasRenderSurfaceGL(textures, second, 5);
    for (TextureID id : {6, 7})
    {
        ASSERT_NE(FindTextureGLES(textures, id), nullptr) << id;
        EXPECT_EQ(FindTextureGLES(textures, id)->texture, name) << id;
    }
    EXPECT_EQ(color.references->load(), 3);
    driver().ClearCalls();
    // Any order: only the last deletes the GL texture.
    const struct
    {
        RenderSurfaceGLES* surface;
        TextureID id;
        bool last;
    } order[] = {{&first, 6, false}, {&color, 5, false}, {&second, 7, true}};
    // The original goes second, so the texture has to outlive the surface that created it while
    // the count runs 3, 2, 1, 0. Calls are not cleared between steps, so deletions are a running
    // total.
    for (const auto& step : order)
    {
        DestroyRenderSurfaceGL(api, textures, *step.surface);
        EXPECT_EQ(FindTextureGLES(textures, step.id), nullptr) << step.id;
        const auto deleted = driver().CallsOf("glDeleteTextures");
        EXPECT_EQ(deleted.size(), step.last ? 1u : 0u) << step.id;
    }
}

TEST(CopyCompatibleGLES, FormatsCopyWhereGLCanConvertThemElseTheyAreBlitted)
{
    constexpr GLenum kRGB = 0x1907, kRGBA = 0x1908, kRed = 0x1903, kRedInteger = 0x8D94, kDepth = 0x1902;
    constexpr GLenum kAlpha = 0x1906, kHalfType = 0x140B;
    // The fields are internal format, format, type, flags, swizzle index and bytes.
    const GLFormatRecord rgba8 = {0x8058, kRGBA, GL_UNSIGNED_BYTE, 0, 4, 4};
    const GLFormatRecord rgb8 = {0x8051, kRGB, GL_UNSIGNED_BYTE, 0, 4, 3};
    const GLFormatRecord r8 = {0x8229, kRed, GL_UNSIGNED_BYTE, 0, 4, 1};
    const GLFormatRecord r8i = {0x8231, kRedInteger, 0x1400, kGLFormatInteger, 4, 1};
    const GLFormatRecord rHalf = {0x822D, kRed, kHalfType, kGLFormatHalf, 4, 2};
    const GLFormatRecord depth = {0x81A5, kDepth, 0x1405, kGLFormatDepth, 4, 4};
    const GLFormatRecord alpha = {0x1906, kAlpha, GL_UNSIGNED_BYTE, 0, 4, 1};
    // Equal records copy even as half floats on ES, so equality has to be looked at before the
    // other rules. On desktop, integer and normalised formats must not mix. On ES the source needs
    // the channels of the destination: RGBA goes into RGB, red or alpha, but red does not go into
    // RGB. Half floats into another format and depth are refused there.
    const struct
    {
        const char* what;
        const GLFormatRecord& source;
        const GLFormatRecord& destination;
        bool desktop;
        bool compatible;
    } cases[] = {
        {"equal rows", rHalf, rHalf, false, true},
        {"integer into normalised", r8i, r8, true, false},
        {"desktop: any non-integer pair", rgb8, rgba8, true, true},
        {"ES: RGB into RGBA lacks alpha", rgb8, rgba8, false, false},
        {"ES: RGBA into RGB", rgba8, rgb8, false, true},
        {"ES: RGBA into red", rgba8, r8, false, true},
        {"ES: red into RGB lacks channels", r8, rgb8, false, false},
        {"ES: half floats", rHalf, rgba8, false, false},
        {"ES: depth is empty", depth, r8, false, false},
        {"ES: alpha into RGBA lacks colour", alpha, rgba8, false, false},
        {"ES: RGBA into alpha", rgba8, alpha, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyCompatibleGLES(c.source, c.destination, c.desktop), c.compatible) << c.what;
}
} // namespace
