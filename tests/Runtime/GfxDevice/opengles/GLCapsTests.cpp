// The GL level, limits, features and driver workarounds, over the
// driver-strings shim.

#include <gtest/gtest.h>

#include <functional>

#include "GLTestDriver.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GLSystem.h"

using namespace gles;

namespace
{
// Feeds InitGLCaps a made-up driver and compares the GraphicsCaps it fills in with what the case
// expects. A table row pairs a Driver with a check; Run copies the Driver into the current
// GLTestDriver, resets the caps, runs InitGLCaps through the shims and keeps its printed output in
// log. The caps and the test driver are shared by the tests, so Run resets both before use and
// TearDown resets them again. The level clamp is also tested alone, without a driver.
struct Driver
{
    // The table rows fill this struct by position, so the order of the fields is part of each row
    // and a new field belongs at the end. A row such as {12, 4, 5} sets the first three and keeps
    // the defaults for the rest.
    int32_t level = 12;
    int32_t major = 4;
    int32_t minor = 5;
    const char* renderer = "Test Renderer";
    const char* vendor = "Test Vendor";
    const char* version = "4.5 (Core Profile) Test";
    std::vector<std::string> extensions;
    std::vector<std::string> options;
    // Answers to integer queries. Run overwrites the two version entries with major and minor, so
    // setting them here has no effect.
    std::map<GLenum, GLint> integers;
};

class GLCapsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Both objects outlive the fixture, so a later test would otherwise start with this test's
        // caps and driver strings.
        GetGraphicsCaps().Reset();
        GLTestDriver::Current().Reset();
    }

    // InitGLCaps over the shim; the level reached.
    int32_t Run(const Driver& d)
    {
        GLTestDriver& driver = GLTestDriver::Current();
        driver.Reset();
        driver.renderer = d.renderer;
        driver.vendor = d.vendor;
        driver.version = d.version;
        driver.extensions = d.extensions;
        // The names are offered both as a list and as one string with a space after each name, so
        // the two forms agree. Without extensions the string stays empty.
        driver.extensionString.clear();
        for (const std::string& e : d.extensions)
            driver.extensionString += e + " ";
        driver.integers = d.integers;
        driver.integers[GL_MAJOR_VERSION] = d.major;
        driver.integers[GL_MINOR_VERSION] = d.minor;
        // emplace adds a value just where the row has given none, unlike the assignments above, so
        // a row can still choose its own sample or binary format count.
        driver.integers.emplace(GL_NUM_PROGRAM_BINARY_FORMATS, 1);
        driver.integers.emplace(GL_MAX_SAMPLES, 4);
        // Lives until Run returns, so the row's options are in force during InitGLCaps and do not
        // reach the next row.
        ScopedCommandLine commandLine(d.options);
        GetGraphicsCaps().Reset();
        // The requested level goes in after the reset and is passed to InitGLCaps a second time as
        // a variable, which comes back holding the level reached.
        GetGraphicsCaps().gl.glLevel = d.level;
        // A new function table for each run keeps out what an earlier row left behind. The shims
        // have to be installed before InitGLCaps calls through it.
        api.reset(new ApiGLES);
        driver.InstallShims(*api);
        int32_t level = d.level;
        // gtest allows one capture of standard output at a time, so the capture has to end before
        // the next Run begins.
        testing::internal::CaptureStdout();
        InitGLCaps(api.get(), &GetGraphicsCaps(), &level);
        log = testing::internal::GetCapturedStdout();
        return level;
    }

    std::unique_ptr<ApiGLES> api;
    std::string log;
};

TEST(GLLevelClampTest, ClampsToTheContextVersion)
{
    struct Case
    {
        int32_t request, major, minor, expected;
    };
    // A request is lowered but not raised: 8 on a 4.6 context stays 8. Requests up to 4 are held
    // against the ES versions and the higher ones against the desktop versions, so 3 on 3.0 gives
    // 2 while 12 on 3.1 gives 5. A 2.1 context leaves 12 as it is.
    const Case cases[] = {
        {12, 3, 1, 5}, {12, 3, 3, 6}, {12, 4, 3, 10}, {12, 4, 6, 12}, {8, 4, 6, 8},  {3, 3, 0, 2},
        {3, 3, 2, 3},  {4, 2, 0, 1},  {2, 3, 0, 2},   {12, 2, 1, 12}, {6, 4, 5, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.request << " on " << c.major << "." << c.minor);
        EXPECT_EQ(ClampGLLevelToContextVersion(c.request, c.major, c.minor), c.expected);
    }
}

TEST_F(GLCapsTest, VersionStringsLimitsAndProgramTypes)
{
    struct Case
    {
        const char* what;
        Driver driver;
        std::function<void(const GraphicsCaps&)> check;
    };
    const Case cases[] = {
        {"a four-word ES version",
         {3, 3, 0, "r", "v", "OpenGL ES 3.0 build-77"},
         [](const GraphicsCaps& c) {
             EXPECT_EQ(c.gl.esMajorVersion, 3);
             // The fourth word of the version string becomes the driver version. The level asked
             // for was 3, and the 3.0 context brings it down to 2.
             EXPECT_STREQ(c.driverVersionString.c_str(), "build-77");
             EXPECT_STREQ(c.fullVersionString.c_str(), "OpenGL ES 3.0 build-77");
             EXPECT_EQ(c.gl.glLevel, 2);
         }},
        {"a negative minor version counts as 0",
         {12, 4, -3, "r", "v", "4.5"},
         [](const GraphicsCaps& c) {
             // With the minor version taken as 0 the context counts as 4.0, which holds the
             // requested 12 down to 7.
             EXPECT_EQ(c.gl.glMinorVersion, 0);
             EXPECT_EQ(c.gl.glLevel, 7);
         }},
        {"a numeric version",
         {12, 4, 5, "r", "v", "4.5 (Core Profile) Mesa"},
         [](const GraphicsCaps& c) {
             // A string that begins with the number is not read as ES: the ES major version stays
             // 0, no driver version is taken from it, and the full string gets "OpenGL " in front.
             EXPECT_EQ(c.gl.esMajorVersion, 0);
             EXPECT_STREQ(c.driverVersionString.c_str(), "n/a");
             EXPECT_STREQ(c.fullVersionString.c_str(), "OpenGL 4.5 (Core Profile) Mesa");
         }},
        {"limits clamped",
         {12, 4, 5, "r", "v", "4.5", {}, {},
          {{GL_MAX_VERTEX_ATTRIBS, 16}, {GL_MAX_COLOR_ATTACHMENTS, 16}, {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 192},
           {GL_MAX_TEXTURE_SIZE, -5}}},
         [](const GraphicsCaps& c) {
             // The driver's numbers are bounded on both sides: 16 attributes become 15, 16 colour
             // attachments 8, 192 texture units 32, and a negative texture size 0. The next row
             // shows the lower bound for colour attachments, where 0 becomes 1.
             EXPECT_EQ(c.gl.maxVertexAttribs, 15);
             EXPECT_EQ(c.maxMRTs, 8);
             EXPECT_EQ(c.gl.maxCombinedTextureUnits, 32);
             EXPECT_EQ(c.maxTextureSize, 0);
             EXPECT_EQ(c.gl.glProgramTypeCount, 3);
             EXPECT_EQ(c.gl.glProgramTypes[0], 6);
             EXPECT_EQ(c.gl.glProgramTypes[1], 7);
             EXPECT_EQ(c.gl.glProgramTypes[2], 8);
         }},
        {"no colour attachments",
         {12, 4, 5, "r", "v", "4.5", {}, {}, {{GL_MAX_COLOR_ATTACHMENTS, 0}}},
         [](const GraphicsCaps& c) { EXPECT_EQ(c.maxMRTs, 1); }},
        {"level 1 program types and vertex uniforms",
         {1, 2, 0, "r", "v", "OpenGL ES 2.0", {}, {}, {{GL_MAX_VERTEX_UNIFORM_VECTORS, 128}}},
         [](const GraphicsCaps& c) {
             EXPECT_EQ(c.gl.glProgramTypeCount, 1);
             EXPECT_EQ(c.gl.glProgramTypes[0], 5);
             // The driver reports vectors and the caps count components: 128 * 4 = 512.
             EXPECT_EQ(c.gl.maxVertexUniforms, 512);
         }},
        {"level 4 program types",
         {4, 3, 2, "r", "v", "OpenGL ES 3.2"},
         [](const GraphicsCaps& c) {
             // A failed ASSERT leaves just this lambda, so the loop goes on with the next row.
             ASSERT_EQ(c.gl.glProgramTypeCount, 3);
             EXPECT_EQ(c.gl.glProgramTypes[0], 4);
             EXPECT_EQ(c.gl.glProgramTypes[1], 3);
             EXPECT_EQ(c.gl.glProgramTypes[2], 2);
         }},
        {"clamped level 1 turns the compressed formats off",
         {1, 2, 0, "r", "v", "OpenGL ES 2.0",
          {"GL_EXT_texture_compression_s3tc", "GL_ARB_texture_compression_bptc", "GL_EXT_texture_compression_rgtc",
           "GL_IMG_texture_compression_pvrtc", "GL_OES_compressed_ETC1_RGB8_texture", "GL_AMD_compressed_ATC_texture",
           "GL_ARB_ES3_compatibility", "GL_KHR_texture_compression_astc_ldr"},
          {"force-clamped"}},
         [](const GraphicsCaps& c) {
             // The driver lists the extensions for these formats, but the force-clamped option
             // outweighs the list.
             for (int id : {10, 11, 12, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35, 36, 41, 47, 48, 59})
                 EXPECT_FALSE(c.supportsTextureFormat[id]) << id;
         }},
        {"unclamped level 1 takes them from the extensions",
         {1, 2, 0, "r", "v", "OpenGL ES 2.0",
          {"GL_EXT_texture_compression_s3tc", "GL_IMG_texture_compression_pvrtc",
           "GL_KHR_texture_compression_astc_ldr"}},
         [](const GraphicsCaps& c) {
             EXPECT_TRUE(c.supportsTextureFormat[10]);
             EXPECT_TRUE(c.supportsTextureFormat[30]);
             EXPECT_TRUE(c.supportsTextureFormat[48]);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Run(c.driver);
        c.check(GetGraphicsCaps());
    }
}

TEST_F(GLCapsTest, WorkaroundsFollowTheDriverStrings)
{
    struct Case
    {
        const char* what;
        Driver driver;
        std::function<void(const GraphicsCaps&)> check;
    };
    const Case cases[] = {
        {"Radeon HD 4 has no swizzle at any level",
         {12, 4, 5, "ATI Radeon HD 4850"},
         [](const GraphicsCaps& c) {
             // The renderer name decides here and not the level: this one gets 0 at level 12,
             // while level 6 on the default renderer gets 2 below.
             EXPECT_EQ(c.gl.textureSwizzleSupport, 0);
             EXPECT_FALSE(c.supportsTextureFormat[14]);
         }},
        {"level 5 without extensions: BGRA uploads", {5, 3, 2},
         [](const GraphicsCaps& c) { EXPECT_EQ(c.gl.textureSwizzleSupport, 1); }},
        {"level 6: swizzle", {6, 3, 3}, [](const GraphicsCaps& c) { EXPECT_EQ(c.gl.textureSwizzleSupport, 2); }},
        {"Intel with a 3.1 context has no MSAA targets",
         {5, 3, 1, "Intel HD Graphics"},
         [](const GraphicsCaps& c) { EXPECT_FALSE(c.gl.hasMSAARenderTargets); }},
        {"another renderer at 3.2 has them", {5, 3, 2},
         [](const GraphicsCaps& c) { EXPECT_TRUE(c.gl.hasMSAARenderTargets); }},
        {"AMD below 4.0 has no texture storage",
         {12, 3, 3, "AMD Radeon"},
         [](const GraphicsCaps& c) {
             EXPECT_FALSE(c.gl.hasTextureStorage);
             EXPECT_FALSE(c.gl.hasETC2);
         }},
        {"Tegra never has disjoint timers, keeps timer queries",
         {8, 4, 1, "NVIDIA Tegra X1", "v", "4.1", {"GL_EXT_disjoint_timer_query"}},
         [](const GraphicsCaps& c) {
             // The extension is listed and still refused because of the renderer name. Plain timer
             // queries are a separate flag and stay on.
             EXPECT_FALSE(c.gl.hasDisjointTimerQuery);
             EXPECT_TRUE(c.hasTimerQuery);
         }},
        {"disjoint timers elsewhere",
         {2, 3, 0, "Test", "v", "OpenGL ES 3.0", {"GL_EXT_disjoint_timer_query"}},
         [](const GraphicsCaps& c) {
             EXPECT_TRUE(c.gl.hasDisjointTimerQuery);
             EXPECT_TRUE(c.hasTimerQuery);
         }},
        {"instancing at level 6 is off", {6, 3, 3},
         [](const GraphicsCaps& c) { EXPECT_FALSE(c.supportsInstancing); }},
        {"instancing at level 8 is on", {8, 4, 1},
         [](const GraphicsCaps& c) { EXPECT_TRUE(c.supportsInstancing); }},
        {"clamped level 4 with the extension has geometry shaders",
         {4, 3, 2, "r", "v", "OpenGL ES 3.2", {"GL_EXT_geometry_shader"}, {"force-clamped"}},
         [](const GraphicsCaps& c) { EXPECT_TRUE(c.gl.hasGeometryShader); }},
        {"clamped level 3 with it has none",
         {3, 3, 1, "r", "v", "OpenGL ES 3.1", {"GL_EXT_geometry_shader"}, {"force-clamped"}},
         [](const GraphicsCaps& c) { EXPECT_FALSE(c.gl.hasGeometryShader); }},
        {"Immersion turns program binaries off", {12, 4, 5, "Immersion GPU"},
         [](const GraphicsCaps& c) { EXPECT_FALSE(c.gl.hasProgramBinary); }},
        {"a Vivante vendor too",
         {12, 4, 5, "GC2000", "Vivante Corporation"},
         [](const GraphicsCaps& c) {
             // The match is on the vendor string, since the renderer is just "GC2000". The same
             // match takes away array textures and the separate draw framebuffer target, although
             // the context is 4.5.
             EXPECT_FALSE(c.gl.hasProgramBinary);
             EXPECT_FALSE(c.supports2DArrayTextures);
             EXPECT_EQ(c.gl.drawFramebufferTarget, GL_FRAMEBUFFER);
         }},
        {"others have them", {12, 4, 5},
         [](const GraphicsCaps& c) {
             EXPECT_TRUE(c.gl.hasProgramBinary);
             EXPECT_EQ(c.gl.drawFramebufferTarget, GL_DRAW_FRAMEBUFFER);
         }},
        {"a low-end ES 2.0 renderer is tier 0", {1, 2, 0, "Mali-400 MP", "ARM", "OpenGL ES 2.0"},
         [](const GraphicsCaps& c) {
             EXPECT_TRUE(c.gl.isLowEndES2Renderer);
             EXPECT_EQ(c.activeTier, 0);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Run(c.driver);
        c.check(GetGraphicsCaps());
    }
}

TEST_F(GLCapsTest, MissingExtensionListIsReportedAndCountsAsNone)
{
    Driver d;
    d.level = 1;
    d.major = 2;
    d.version = "OpenGL ES 2.0";
    GLTestDriver::Current().Reset();
    Run(d);
    // An empty list prints the failure line.
    EXPECT_NE(log.find("glGetString(GL_EXTENSIONS) - failure"), std::string::npos);
    // The empty list costs a message but not the report: the GLES line is printed as well.
    EXPECT_NE(log.find("GLES:     2\n"), std::string::npos);
}
} // namespace
