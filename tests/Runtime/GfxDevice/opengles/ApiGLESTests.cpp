// The entry-point loader, the state cache and the error check of the GL API
// layer, over the recording driver.

#include <gtest/gtest.h>

#include "GLTestDriver.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLSystem.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

using namespace gles;

namespace
{
// Runs each test against a reset recording driver and reset caps. Both are shared by all tests, so
// levels, extension lists or pending errors left behind would leak into the next one.
class ApiGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver().Reset();
        GetGraphicsCaps().Reset();
    }
    void TearDown() override
    {
        // A default table replaces any system functions a test installed, so that later tests do
        // not resolve names through them.
        SetGLSystemFunctions(GLSystemFunctions());
        GetGraphicsCaps().Reset();
        driver().Reset();
    }
    static GLTestDriver& driver() { return GLTestDriver::Current(); }

    // Loads the table at a level through the recording resolver.
    void Load(ApiGLES& api, int32_t level)
    {
        // The level goes into the caps as well as into the call, so code that reads either one
        // sees the same value. The resolver has to be in place before the loader asks for names.
        GetGraphicsCaps().gl.glLevel = level;
        driver().InstallResolver();
        api.LoadEntryPoints(level);
    }
};

TEST_F(ApiGLESTest, LoaderBindsTheSlotsByTheRules)
{
    struct Case
    {
        const char* what;
        int32_t level;
        std::vector<std::string> options;
        std::vector<std::string> extensions;
        // Names added to what the driver resolves. Core names need no entry, as the row with the
        // core multisample alone shows.
        std::set<std::string> extraNames;
        int slot;
        // The name whose resolution the slot must hold; null: empty.
        const char* expected;
    };
    const std::set<std::string> multisample = {"glRenderbufferStorageMultisampleEXT"};
    const std::set<std::string> everyExtensionName = {
        "glFramebufferTexture2DMultisampleEXT", "glResolveMultisampleFramebufferAPPLE", "glBlendBarrierKHR",
        "glMapBufferOES", "glFramebufferTextureMultiviewOVR", "glRenderbufferStorageMultisampleEXT"};
    const std::vector<std::string> everyExtension = {"GL_OVR_multiview", "GL_KHR_blend_equation_advanced",
                                                     "GL_OES_mapbuffer"};
    // The first five rows offer every extension and name and still expect empty slots, so the
    // option alone must be what blocks them; slots 174 and 18 fill once it is gone. For texture
    // buffers the EXT name is taken at level 4 but not at 9, and level 10 uses the core name.
    // Debug slots take the KHR name at level 2, while level 5 takes the core name even with the
    // KHR one on offer.
    const Case cases[] = {
        {"no-extensions: OVR multiview", 3, {"no-extensions"}, everyExtension, everyExtensionName, 18, nullptr},
        {"no-extensions: multisampled texture", 3, {"no-extensions"}, everyExtension, everyExtensionName, 96, nullptr},
        {"no-extensions: APPLE resolve", 3, {"no-extensions"}, everyExtension, everyExtensionName, 97, nullptr},
        {"no-extensions: blend barrier", 3, {"no-extensions"}, everyExtension, everyExtensionName, 98, nullptr},
        {"no-extensions: OES map", 3, {"no-extensions"}, everyExtension, everyExtensionName, 174, nullptr},
        {"with extensions: OES map", 3, {}, everyExtension, everyExtensionName, 174, "glMapBufferOES"},
        {"with extensions: OVR multiview", 3, {}, everyExtension, everyExtensionName, 18,
         "glFramebufferTextureMultiviewOVR"},
        {"the EXT multisample replaces the core one", 12, {}, {}, multisample, 166,
         "glRenderbufferStorageMultisampleEXT"},
        {"the core multisample alone", 12, {}, {}, {}, 166, "glRenderbufferStorageMultisample"},
        {"texture buffer at level 4", 4, {}, {}, {"glTexBufferEXT"}, 155, "glTexBufferEXT"},
        {"texture buffer at level 9", 9, {}, {}, {"glTexBufferEXT"}, 155, nullptr},
        {"texture buffer at level 10", 10, {}, {}, {}, 155, "glTexBuffer"},
        {"debug label at an ES level", 2, {}, {}, {"glObjectLabelKHR"}, 99, "glObjectLabelKHR"},
        {"debug insert at an ES level", 2, {}, {}, {"glDebugMessageInsertKHR"}, 109, "glDebugMessageInsertKHR"},
        {"debug group at an ES level, core name only", 2, {}, {}, {}, 101, nullptr},
        {"debug group at a desktop level", 5, {}, {}, {"glPushDebugGroupKHR"}, 101, "glPushDebugGroup"},
        {"reserved", 12, {}, {}, {}, 135, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedCommandLine commandLine(c.options);
        // The reset comes before the assignments, since it would wipe the lists of this case. The
        // table is also new in each round, so no slot keeps a pointer from the previous row.
        driver().Reset();
        driver().extensions = c.extensions;
        driver().resolvable = c.extraNames;
        ApiGLES api;
        Load(api, c.level);
        // Resolved with the same driver settings as the load. Comparing addresses is what tells an
        // EXT entry point from the core one in the same slot.
        void* expected = c.expected != nullptr ? GLTestDriver::Resolve(c.expected) : nullptr;
        EXPECT_EQ(api.SlotValue(c.slot), expected);
    }
}

// Level 1 searches one string, other levels a list of names. In "GL_OES_texture_3D GL_OES_texture"
// the search for GL_OES_texture first hits the start of the longer name, where "_3D" follows, and
// the answer is false.
TEST_F(ApiGLESTest, HasExtensionMatchesByLevel)
{
    struct Case
    {
        int32_t level;
        const char* extensionString;
        std::vector<std::string> list;
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        // Level 1: the first occurrence decides, even when the exact name stands later.
        {1, "GL_OES_texture GL_OES_texture_3D GL_EXT_a", {}, "GL_OES_texture", true},
        {1, "GL_OES_texture_3D GL_OES_texture", {}, "GL_OES_texture", false},
        {1, "GL_EXT_a GL_OES_texture_3D", {}, "GL_OES_texture_3D", true},
        {1, "", {}, "GL_EXT_a", false},
        // Other levels: an exact match among the indexed names.
        {2, "", {"GL_OES_texture_3D", "GL_OES_texture"}, "GL_OES_texture", true},
        {2, "", {"GL_OES_texture_3D"}, "GL_OES_texture", false},
        {12, "", {"GL_ARB_a"}, "GL_ARB_a", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        driver().Reset();
        driver().extensionString = c.extensionString;
        // False just for the level 1 row with empty text, which covers a driver that offers no
        // extension string.
        driver().hasExtensionString = c.level != 1 || c.extensionString[0] != '\0';
        driver().extensions = c.list;
        GetGraphicsCaps().gl.glLevel = c.level;
        ApiGLES api;
        driver().InstallShims(api);
        EXPECT_EQ(api.HasExtension(c.name), c.expected);
    }
    // The last row found this same name at level 12, so the false answer below comes from the
    // option.
    ScopedCommandLine commandLine({"no-extensions"});
    driver().extensions = {"GL_ARB_a"};
    ApiGLES api;
    driver().InstallShims(api);
    EXPECT_FALSE(api.HasExtension("GL_ARB_a"));
    GetGraphicsCaps().gl.glLevel = 12;
    // The list still names the extension although HasExtension denies it, and it starts with a
    // space even for a single name.
    EXPECT_EQ(std::string(api.GetExtensionsString().c_str()), " GL_ARB_a");
}

// Adds an ApiGLES whose cache already holds the reset state, so a test sees just the calls its own
// setters cause.
class ApiGLESCacheTest : public ApiGLESTest
{
protected:
    void SetUp() override
    {
        ApiGLESTest::SetUp();
        // Set after the base SetUp, which clears the caps, and before ResetState, which issues
        // calls according to these limits: 15 attributes and 4 texture units give the counts in
        // the reset test below.
        GLCaps& gl = GetGraphicsCaps().gl;
        gl.glLevel = 12;
        gl.maxVertexAttribs = 15;
        gl.maxCombinedTextureUnits = 4;
        gl.isDesktopLevel = true;
        gl.hasSamplerObject = true;
        // The shims must be in the table before ResetState, which calls through it. The calls of
        // that reset are then dropped from the record.
        driver().InstallShims(api);
        api.ResetState(ContextStateGLES());
        driver().ClearCalls();
    }
    ApiGLES api;
};

TEST_F(ApiGLESCacheTest, UnchangedSettersIssueNoCallWhileCaching)
{
    struct Case
    {
        const char* what;
        const char* function;
        // A plain function pointer, so the lambdas in the table capture nothing and get the object
        // as an argument.
        void (*set)(ApiGLES& api);
    };
    // Each value has to differ from what the reset left in the cache, or the first call would be
    // skipped too. The vertex array is tied to the current context because a handle of another
    // context is bound under a different name.
    const Case cases[] = {
        {"program", "glUseProgram", [](ApiGLES& a) { a.UseProgram(7, false); }},
        {"capability", "glEnable", [](ApiGLES& a) { a.Enable(kCapBlend); }},
        {"cull mode", "glCullFace", [](ApiGLES& a) { a.SetCullMode(1); }},
        {"texture", "glBindTexture", [](ApiGLES& a) { a.BindTextureOnUnit(1, 9, GL_TEXTURE_2D); }},
        {"sampler", "glBindSampler", [](ApiGLES& a) { a.BindSampler(2, 5); }},
        {"attribute", "glVertexAttribPointer", [](ApiGLES& a) { a.SetVertexAttribute(3, 4, 0, 3, 0, 12, 8); }},
        {"vertex array", "glBindVertexArray",
         [](ApiGLES& a) { a.BindVertexArray(ContextObjectHandle{5, a.GetCurrentContext()}); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        driver().ClearCalls();
        c.set(api);
        EXPECT_EQ(driver().Count(c.function), 1);
        c.set(api);
        // Still one in total: the second, identical set was answered from the cache.
        EXPECT_EQ(driver().Count(c.function), 1);
    }
}

TEST_F(ApiGLESCacheTest, ResetStateIssuesEveryCallWithCachingOff)
{
    // The values it sets equal those of the first reset: still issued.
    api.ResetState(ContextStateGLES());
    EXPECT_EQ(driver().Count("glUseProgram"), 1);
    EXPECT_EQ(driver().Count("glCullFace"), 1);
    EXPECT_EQ(driver().Count("glBindSampler"), 4);
    EXPECT_EQ(driver().Count("glDisableVertexAttribArray"), 15);
    EXPECT_EQ(driver().Count("glBindTexture"), 4);
    // One switch per texture unit. The last one selects unit 0, so that is the active unit once
    // the reset is done.
    const std::vector<GLTestCall> units = driver().CallsOf("glActiveTexture");
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units.back().args[0], GL_TEXTURE0);
    // Caching is back on after the reset, otherwise later setters would repeat every call.
    EXPECT_TRUE(api.IsCaching());
}

TEST_F(ApiGLESCacheTest, DeletingTheCurrentProgramBindsZero)
{
    api.UseProgram(7, false);
    // Passed by reference: DeleteProgram overwrites the caller's variable with -1.
    GLint program = 7;
    driver().ClearCalls();
    api.DeleteProgram(program);
    EXPECT_EQ(program, -1);
    EXPECT_EQ(api.CurrentProgram(), 0u);
    ASSERT_EQ(driver().Count("glUseProgram"), 1);
    EXPECT_EQ(driver().CallsOf("glUseProgram")[0].args[0], 0);
    // The driver may hand out the name 7 again for a new program. Had the cache kept the deleted
    // 7, this bind would be skipped; the count of 2 is the bind of zero plus this one.
    api.UseProgram(7, false);
    EXPECT_EQ(driver().Count("glUseProgram"), 2);
}

TEST_F(ApiGLESCacheTest, CullModeOutsideTheTableOnlyUpdatesTheCache)
{
    // Mode 3 has no GL value to send, so nothing reaches the driver, yet the getter reports it.
    api.SetCullMode(3);
    EXPECT_TRUE(driver().calls.empty());
    EXPECT_EQ(api.CullMode(), 3);
}

TEST_F(ApiGLESCacheTest, OneDrawBufferByLevel)
{
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    for (int32_t level : {5, 2})
    {
        GetGraphicsCaps().gl.glLevel = level;
        driver().ClearCalls();
        // The same buffer is set in both rounds and a call is expected each time, so an unchanged
        // value does not suppress it. Level 5 uses the single-buffer entry point, level 2 the
        // array one.
        api.SetDrawBuffers(1, &buffer);
        EXPECT_EQ(driver().Count("glDrawBuffer"), level == 5 ? 1 : 0);
        EXPECT_EQ(driver().Count("glDrawBuffers"), level == 2 ? 1 : 0);
    }
}

TEST_F(ApiGLESCacheTest, ObjectsOfAnotherContextAreBoundAsMinusOne)
{
    // Any value other than the current context will do; adding one guarantees the difference.
    const uintptr_t other = api.GetCurrentContext() + 1;
    api.BindVertexArray(ContextObjectHandle{5, other});
    api.BindFramebuffer(true, ContextObjectHandle{6, other});
    ASSERT_EQ(driver().Count("glBindVertexArray"), 1);
    EXPECT_EQ(driver().CallsOf("glBindVertexArray")[0].args[0], static_cast<GLuint>(-1));
    ASSERT_EQ(driver().Count("glBindFramebuffer"), 1);
    // The framebuffer name is the second argument, after the target.
    EXPECT_EQ(driver().CallsOf("glBindFramebuffer")[0].args[1], static_cast<GLuint>(-1));
    // The default vertex array {0, x} matches a cached {0, y}.
    api.BindVertexArray(ContextObjectHandle{0, 1});
    driver().ClearCalls();
    // The cache holds {0, 1} here. For name 0 the context is not compared, so no call follows.
    api.BindVertexArray(ContextObjectHandle{0, 2});
    EXPECT_EQ(driver().Count("glBindVertexArray"), 0);
}

TEST_F(ApiGLESCacheTest, TwelvePendingErrorsLogElevenAndStop)
{
    // Static because the listener is a lambda without captures, which can reach a static variable
    // but not an ordinary local. It outlives the test, hence the clear before use.
    static std::vector<std::string> entries;
    entries.clear();
    LogEntryListener previous = SetLogEntryListener([](const LogEntry& entry) { entries.push_back(entry.message); });
    driver().pendingErrors.assign(12, GL_INVALID_ENUM);
    // The notice about stopping is looked for on standard output, since it does not arrive as a
    // log entry: the listener gets just the 11 errors.
    testing::internal::CaptureStdout();
    const bool clean = CheckErrorGLES(api, "ctx", "File", 3);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(clean);
    ASSERT_EQ(entries.size(), 11u);
    EXPECT_EQ(entries[0], "ctx: GL_INVALID_ENUM: enum argument out of range");
    EXPECT_NE(printed.find("GLES: error count exceeds 10, stop reporting errors\n"), std::string::npos);
    // Reporting stops once the count passes 10, that is after the eleventh error, which leaves 12
    // - 11 = 1 in the driver.
    EXPECT_EQ(driver().pendingErrors.size(), 1u);
    // The twelfth is reported by the next check, without a context text.
    EXPECT_FALSE(CheckErrorGLES(api, "", "File", 3));
    // The check before this one took the last error, so the queue is empty and the result is true.
    EXPECT_TRUE(CheckErrorGLES(api, "", "File", 3));
    SetLogEntryListener(previous);
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[11], "GL_INVALID_ENUM: enum argument out of range");
}
} // namespace
