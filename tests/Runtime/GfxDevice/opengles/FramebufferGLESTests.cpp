// The framebuffer operations of the API layer over the recording driver:
// the filtered bind, deletion, the completeness report and blits.

#include <gtest/gtest.h>

#include <cstring>

#include "GLTestDriver.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "tests/Support/LogCapture.h"

using namespace gles;

namespace
{
// GL's filter values, the last argument of glBlitFramebuffer.
constexpr GLenum kNearest = 0x2600, kLinear = 0x2601;

// Two made-up contexts stand behind the handles: A is current, B belongs to someone else. A
// framebuffer name means something just inside its own context, so the handles carry both, and the
// tests check what reaches GL for each.
class FramebufferGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver().Reset();
        GetGraphicsCaps().Reset();
        GetGraphicsCaps().gl.glLevel = 12;
        // Separate draw and read targets, which gives binding 0 for drawing and 1 for reading. The
        // single-target test overrides this.
        GetGraphicsCaps().gl.drawFramebufferTarget = GL_DRAW_FRAMEBUFFER;
        GetGraphicsCaps().gl.hasFramebufferBlit = true;
        GetGraphicsCaps().maxMRTs = 2;
        driver().InstallShims(api);
        api.SetCurrentContext(kContextA);
        api.ResetState(ContextStateGLES());
        // Set again after the reset, so that the tests start with context A current whatever the
        // reset state holds.
        api.SetCurrentContext(kContextA);
        driver().ClearCalls();
    }
    void TearDown() override
    {
        GetGraphicsCaps().Reset();
        driver().Reset();
    }
    static GLTestDriver& driver() { return GLTestDriver::Current(); }
    // One inner list for each call, in call order. Comparing the whole result checks the number of
    // calls, their order and their arguments at once.
    std::vector<std::vector<int64_t>> Args(const char* name) const
    {
        std::vector<std::vector<int64_t>> out;
        for (const GLTestCall& call : driver().CallsOf(name))
            out.push_back(call.args);
        return out;
    }

    static constexpr uintptr_t kContextA = 0x1000;
    static constexpr uintptr_t kContextB = 0x2000;
    ApiGLES api;
};

// The filter compares names and contexts. Name 0 is the default framebuffer in either context, so
// going from one to the other costs no call, and binding 7 twice costs one.
TEST_F(FramebufferGLESTest, BindsAreFilteredWhateverTheCaching)
{
    BindFramebufferGLES(api, 0, {0, kContextB});
    driver().ClearCalls();
    // The default framebuffer of one context over another's: nothing.
    BindFramebufferGLES(api, 0, {0, kContextA});
    EXPECT_EQ(driver().Count("glBindFramebuffer"), 0);
    const ContextObjectHandle own = {7, kContextA};
    BindFramebufferGLES(api, 0, own);
    BindFramebufferGLES(api, 0, own);
    EXPECT_EQ(Args("glBindFramebuffer"), (std::vector<std::vector<int64_t>>{{GL_DRAW_FRAMEBUFFER, 7}}));
    // Draw binds with a separate draw target must leave the read binding as it was.
    EXPECT_TRUE(api.GetFramebufferBinding(1) == ContextObjectHandle({0, static_cast<uintptr_t>(-1)}));
    // Another context's name is never handed to GL: it binds as -1.
    driver().ClearCalls();
    BindFramebufferGLES(api, 1, {9, kContextB});
    EXPECT_EQ(Args("glBindFramebuffer"), (std::vector<std::vector<int64_t>>{{GL_READ_FRAMEBUFFER, 0xFFFFFFFF}}));
}

// GL_FRAMEBUFFER sets the draw and the read binding in one call. The cache has to record both, or
// a later read bind would be compared with an outdated value.
TEST_F(FramebufferGLESTest, ASingleTargetUpdatesBothBindings)
{
    GetGraphicsCaps().gl.drawFramebufferTarget = GL_FRAMEBUFFER;
    const ContextObjectHandle own = {5, kContextA};
    BindFramebufferGLES(api, 0, own);
    EXPECT_TRUE(api.GetFramebufferBinding(1) == own);
    EXPECT_EQ(Args("glBindFramebuffer"), (std::vector<std::vector<int64_t>>{{GL_FRAMEBUFFER, 5}}));
}

TEST_F(FramebufferGLESTest, DeletingTheBoundFramebufferLeavesTheDefault)
{
    ContextObjectHandle fb = api.GenFramebuffer();
    // Name 0 is the default framebuffer and would make the rest of the test pass without deleting
    // anything.
    ASSERT_NE(fb.name, 0);
    BindFramebufferGLES(api, 0, fb);
    driver().ClearCalls();
    EXPECT_EQ(api.DeleteFramebuffer(fb, fb), -1);
    // GL falls back to the default framebuffer when the bound one is deleted, and the cached
    // binding has to agree.
    EXPECT_EQ(api.GetFramebufferBinding(0).name, 0);
    // The handle passed in is overwritten with name -1 and no context. This is what makes the
    // second delete below a no-op.
    EXPECT_EQ(fb.name, -1);
    EXPECT_EQ(fb.context, kNoContext);
    EXPECT_EQ(driver().Count("glDeleteFramebuffers"), 1);
    driver().ClearCalls();
    api.DeleteFramebuffer(fb, fb);
    EXPECT_TRUE(driver().calls.empty()) << "already deleted";
}

TEST_F(FramebufferGLESTest, IncompleteFramebuffersAreReportedWithTheirStatus)
{
    const struct
    {
        GLenum status;
        const char* name;
    } names[] = {{0x8CD6, "INCOMPLETE_ATTACHMENT"}, {0x8CD9, "INCOMPLETE_DIMENSIONS"}, {0x8D56, "INCOMPLETE_MULTISAMPLE"},
                 {0x9633, "INCOMPLETE_VIEW_TARGETS_OVR"}, {0x1234, "unknown error"}};
    // A status outside the known list still gives a printable text, so the report needs no null
    // check.
    for (const auto& n : names)
        EXPECT_STREQ(GetFramebufferStatusName(n.status), n.name);
    driver().framebufferStatus = 0x8CD7;
    LogCapture logs;
    // The check has to bind framebuffer 3 to ask for its status, and then puts back what was bound
    // before, here name 0.
    EXPECT_FALSE(api.CheckFramebufferStatus({3, kContextA}, true));
    EXPECT_EQ(logs.Count("Framebuffer fail: INCOMPLETE_MISSING_ATTACHMENT\nDetailed description:\n"), 1);
    EXPECT_EQ(api.GetFramebufferBinding(0).name, 0) << "the previous binding is back";
    driver().framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    EXPECT_TRUE(api.CheckFramebufferStatus({3, kContextA}, true));
    // Still the one line from the failure: a complete framebuffer logs nothing.
    EXPECT_EQ(logs.Count("Framebuffer fail"), 1);
}

// A plain GL blit from a multisampled source cannot change the size. The resolve therefore goes
// first at 200 x 100 into the intermediate, with nearest filtering, and a second blit scales that
// to 100 x 50 with linear filtering. Where scaled resolves are supported, a single blit with its
// own filter value does both.
TEST_F(FramebufferGLESTest, AScaledResolveWithoutOnePassSupportGoesThroughTheIntermediate)
{
    // The driver's answer when asked for the sample count. A value above one is what makes the
    // source count as multisampled.
    driver().integers[GL_SAMPLES] = 4;
    const ContextObjectHandle source = {11, kContextA}, destination = {0, kContextA}, intermediate = {12, kContextA};
    const int32_t from[4] = {0, 0, 200, 100};
    const int32_t to[4] = {0, 0, 100, 50};
    const struct
    {
        bool scaledResolve;
        std::vector<std::vector<int64_t>> blits;
    } cases[] = {
        {false,
         {{0, 0, 200, 100, 0, 0, 200, 100, GL_COLOR_BUFFER_BIT, kNearest},
          {0, 0, 200, 100, 0, 0, 100, 50, GL_COLOR_BUFFER_BIT, kLinear}}},
        {true, {{0, 0, 200, 100, 0, 0, 100, 50, GL_COLOR_BUFFER_BIT, 0x90BB}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scaledResolve);
        GetGraphicsCaps().gl.hasMultisampleBlitScaled = c.scaledResolve;
        // Both cases share api and driver, so the calls of the first must not count in the second.
        driver().ClearCalls();
        api.BlitFramebuffer(source, 3, destination, intermediate, from, to, 0);
        EXPECT_EQ(Args("glBlitFramebuffer"), c.blits);
        EXPECT_EQ(api.GetFramebufferBinding(0).name, 0);
    }
}

TEST_F(FramebufferGLESTest, OnlyDepthBlitsTurnFramebufferSRGBOff)
{
    GfxDeviceHooks hooks = {};
    // No capture, so the lambda converts to the plain function pointer the hook takes.
    hooks.isLinearColorSpace = [] { return true; };
    SetGfxDeviceHooks(&hooks);
    GetGraphicsCaps().gl.hasSRGBWriteControl = true;
    api.Enable(kCapFramebufferSRGB);
    const int32_t rect[4] = {0, 0, 8, 8};
    for (int32_t kind : {0, 1})
    {
        SCOPED_TRACE(kind);
        driver().ClearCalls();
        api.BlitFramebuffer({4, kContextA}, 1, {0, kContextA}, {0, kContextA}, rect, rect, kind);
        // Kind 1, depth, switches the capability off for the blit. The check after this one shows
        // that it comes back on, as later colour draws still rely on it.
        EXPECT_EQ(driver().Count("glDisable"), kind == 1 ? 1 : 0);
        EXPECT_TRUE(api.IsCapabilityEnabled(kCapFramebufferSRGB));
    }
    // The hooks live on this stack frame, so the pointer must be withdrawn before the test
    // returns.
    SetGfxDeviceHooks(nullptr);
}

TEST_F(FramebufferGLESTest, RenderbuffersTakeTheTableFormat)
{
    TranslateGLES& translate = const_cast<TranslateGLES&>(api.Translate());
    // The format table has to be built before a format can be looked up. The accessor gives a
    // const reference, hence the cast.
    translate.Build(GetGraphicsCaps(), 12);
    GetGraphicsCaps().gl.hasMSAARenderTargets = true;
    api.gl.glGenRenderbuffers = [](GLsizei, GLuint* names) { names[0] = 77; };
    // Four samples, format 3, 16 by 8. The table turns format 3 into GL_RGBA8, and more than one
    // sample selects the multisample storage call.
    GLuint renderbuffer = api.CreateRenderbuffer(4, 3, 16, 8);
    EXPECT_EQ(Args("glRenderbufferStorageMultisample"),
              (std::vector<std::vector<int64_t>>{{GL_RENDERBUFFER, 4, GL_RGBA8, 16, 8}}));
    api.DeleteRenderbuffer(renderbuffer);
    EXPECT_EQ(renderbuffer, static_cast<GLuint>(-1));
    driver().ClearCalls();
    // The name is -1 by now, so deleting again must not reach GL.
    api.DeleteRenderbuffer(renderbuffer);
    EXPECT_TRUE(driver().calls.empty());
}
// A renderbuffer-backed depth surface with stencil gets a separate 8-bit
// stencil renderbuffer only where depth and stencil cannot share storage
// (no packed depth-stencil, and not the no-depth-cube-maps rule); its
// framebuffer attaches it at the stencil point, and is labelled with the
// label its attachments share.
TEST_F(FramebufferGLESTest, ASeparateStencilRenderbufferIsMadeAttachedAndFreed)
{
    TranslateGLES& translate = const_cast<TranslateGLES&>(api.Translate());
    translate.Build(GetGraphicsCaps(), 12);
    // Static, because a lambda used as a GL entry point cannot capture a local. It is set to 40 on
    // every run, so the names start at 41 each time the test is repeated.
    static GLuint next = 0;
    next = 40;
    api.gl.glGenRenderbuffers = [](GLsizei, GLuint* names) { names[0] = ++next; };
    constexpr GLenum kStencilIndex8 = 0x8D48;
    const struct
    {
        bool packed, noDepthCubes;
        int32_t depthFormat;
        // Just the first case meets all the conditions: no packed format, no cube map rule and a
        // depth format with stencil. Each of the others changes one of them, and format 1 carries
        // no stencil.
        bool separate;
    } cases[] = {{false, false, 2, true}, {true, false, 2, false}, {false, true, 2, false}, {false, false, 1, false}};
    for (const auto& c : cases)
    {
        GetGraphicsCaps().gl.hasPackedDepthStencil = c.packed;
        GetGraphicsCaps().gl.hasNoDepthCubeMaps = c.noDepthCubes;
        driver().ClearCalls();
        TextureIdMap textures;
        RenderSurfaceGLES depth = RenderSurfaceGLES();
        depth.width = 16;
        depth.height = 8;
        depth.samples = 1;
        ASSERT_TRUE(CreateDepthRenderSurfaceGL(api, textures, depth, c.depthFormat));
        const auto storage = Args("glRenderbufferStorage");
        // Depth storage is made first, so the stencil buffer, where there is one, is the second
        // call.
        ASSERT_EQ(storage.size(), c.separate ? 2u : 1u) << c.packed << c.noDepthCubes << c.depthFormat;
        EXPECT_EQ(depth.stencilRenderbuffer != 0, c.separate);
        if (c.separate)
        {
            EXPECT_EQ(storage[1], (std::vector<int64_t>{GL_RENDERBUFFER, kStencilIndex8, 16, 8}));
            // Building a framebuffer from a depth-only key gives two attachments, depth and then
            // stencil. The size is asserted before the second one is read.
            FramebufferCacheGLES cache;
            FramebufferKeyGLES key;
            key.depth = &depth;
            driver().ClearCalls();
            cache.GetOrCreate(api, kContextA, key);
            const auto attached = Args("glFramebufferRenderbuffer");
            ASSERT_EQ(attached.size(), 2u);
            EXPECT_EQ(attached[1], (std::vector<int64_t>{GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                                         int64_t(depth.stencilRenderbuffer)}));
        }
        driver().ClearCalls();
        DestroyRenderSurfaceGL(api, textures, depth);
        // One delete call for each renderbuffer. The field goes back to 0, so a surface that is
        // used again does not carry a dead name.
        EXPECT_EQ(driver().CallsOf("glDeleteRenderbuffers").size(), c.separate ? 2u : 1u);
        EXPECT_EQ(depth.stencilRenderbuffer, 0u);
    }
}

TEST_F(FramebufferGLESTest, AFramebufferTakesTheLabelItsAttachmentsShare)
{
    GetGraphicsCaps().gl.hasDebugLabel = true;
    // Renderbuffers 1 and 2 are "Shadow", 3 is "Other"; 4 has none.
    api.gl.glGetObjectLabel = [](GLenum, GLuint name, GLsizei size, GLsizei* length, GLchar* text)
    {
        const char* label = name == 1 || name == 2 ? "Shadow" : (name == 3 ? "Other" : "");
        const GLsizei n = static_cast<GLsizei>(std::strlen(label));
        *length = n < size ? n : size - 1;
        std::memcpy(text, label, size_t(*length));
        text[*length] = 0;
    };
    const struct
    {
        GLuint color, depth;
        // A label is given when all attachments agree on one that is not empty. So 1 and 2 share
        // "Shadow", 1 and 3 differ, 4 and 4 agree on nothing, and a lone colour attachment passes
        // its label on.
        const char* label; // null: none given
    } cases[] = {{1, 2, "Shadow"}, {1, 3, nullptr}, {4, 4, nullptr}, {1, 0, "Shadow"}};
    for (const auto& c : cases)
    {
        RenderSurfaceGLES color = RenderSurfaceGLES(), depth = RenderSurfaceGLES();
        color.renderbuffer = c.color;
        depth.renderbuffer = c.depth;
        FramebufferKeyGLES key;
        key.colors[0] = &color;
        key.colorCount = 1;
        // Depth name 0 means no depth attachment, so the key gets a null pointer and not a surface
        // without storage.
        key.depth = c.depth != 0 ? &depth : nullptr;
        driver().ClearCalls();
        LabelFramebufferGLES(api, 9, key);
        const auto labels = driver().CallsOf("glObjectLabel");
        ASSERT_EQ(labels.size(), c.label != nullptr ? 1u : 0u) << c.color << " " << c.depth;
        if (c.label != nullptr)
        {
            EXPECT_EQ(labels[0].args[0], GL_FRAMEBUFFER);
            EXPECT_EQ(labels[0].args[1], 9);
            // Recorded arguments are integers, so the label is checked by its length, 6 for
            // "Shadow".
            EXPECT_EQ(labels[0].args[2], int64_t(std::strlen(c.label)));
        }
    }
    // Without debug labels nothing is read or set.
    GetGraphicsCaps().gl.hasDebugLabel = false;
    // Fails the test if it is called, which shows that the capability is checked before any label
    // is read.
    api.gl.glGetObjectLabel = [](GLenum, GLuint, GLsizei, GLsizei*, GLchar*) { FAIL() << "read without labels"; };
    RenderSurfaceGLES color = RenderSurfaceGLES();
    color.renderbuffer = 1;
    FramebufferKeyGLES key;
    key.colors[0] = &color;
    key.colorCount = 1;
    driver().ClearCalls();
    LabelFramebufferGLES(api, 9, key);
    EXPECT_TRUE(driver().CallsOf("glObjectLabel").empty());
}

// The back buffer's downscale target: made of two renderbuffers of the
// game's size, scaled into the window between the window's clear and its
// own, given up with all three names.
TEST_F(FramebufferGLESTest, TheDownscaleTargetIsMadeBlittedAndReleased)
{
    // Outside the loop, so it collects from both cases. The complete case logs no failure, which
    // is why the count of 1 belongs to the other.
    LogCapture logs;
    // The colour format is looked up in this table when the target is made.
    const_cast<TranslateGLES&>(api.Translate()).Build(GetGraphicsCaps(), 12);
    api.gl.glGenRenderbuffers = [](GLsizei, GLuint* names)
    {
        static GLuint next = 40;
        names[0] = ++next;
    };
    // A fixed name, which the binding checks below look for.
    api.gl.glGenFramebuffers = [](GLsizei, GLuint* names) { names[0] = 9; };
    const struct
    {
        GLenum status;
        bool made;
    } cases[] = {{GL_FRAMEBUFFER_COMPLETE, true}, {0x8CD6, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.made);
        driver().framebufferStatus = c.status;
        FrameBufferGLES frameBuffer(api, kContextA);
        driver().ClearCalls();
        frameBuffer.SetBackBufferSize(32, 16);
        EXPECT_EQ(frameBuffer.SetDownscaleTarget(32, 16), c.made);
        const auto storage = Args("glRenderbufferStorage");
        ASSERT_EQ(storage.size(), 2u);
        EXPECT_EQ(storage[0], (std::vector<int64_t>{GL_RENDERBUFFER, GL_RGBA8, 32, 16}));
        EXPECT_EQ(storage[1][2], 32);
        EXPECT_EQ(driver().Count("glFramebufferRenderbuffer"), 3) << "colour, depth and stencil";
        EXPECT_EQ(frameBuffer.HasDownscaleTarget(), c.made);
        // With a target, drawing to the default framebuffer is redirected to 9. The window itself
        // keeps name 0 in either case.
        EXPECT_EQ(frameBuffer.DefaultFramebuffer().name, c.made ? 9 : 0);
        EXPECT_EQ(frameBuffer.WindowFramebuffer().name, 0);
        if (!c.made)
        {
            // A failed attempt has to give back all it made, two renderbuffers and a framebuffer,
            // and leave the window bound, so that rendering can go on without the target.
            EXPECT_EQ(driver().Count("glDeleteRenderbuffers"), 2);
            EXPECT_EQ(driver().Count("glDeleteFramebuffers"), 1);
            EXPECT_EQ(api.GetFramebufferBinding(0).name, 0);
            EXPECT_EQ(logs.Count("Framebuffer fail: INCOMPLETE_ATTACHMENT"), 1);
            continue;
        }
        EXPECT_EQ(api.GetFramebufferBinding(0).name, 9);
        driver().ClearCalls();
        // Position and size, while the GL blit takes corners: 8 + 64 = 72 and 4 + 32 = 36.
        const int32_t window[4] = {8, 4, 64, 32};
        frameBuffer.BlitDownscaleTarget(window);
        EXPECT_EQ(Args("glBlitFramebuffer"),
                  (std::vector<std::vector<int64_t>>{{0, 0, 32, 16, 8, 4, 72, 36, GL_COLOR_BUFFER_BIT, kLinear}}));
        // Clears are noted by their mask and the blit by -1, which is no clear mask, so a single
        // list shows the order.
        std::vector<int64_t> sequence;
        for (const GLTestCall& call : driver().calls)
            if (call.slot == GLTestDriver::SlotOf("glClear"))
                sequence.push_back(call.args[0]);
            else if (call.slot == GLTestDriver::SlotOf("glBlitFramebuffer"))
                sequence.push_back(-1);
        // The window's colour is cleared before the blit, as the scaled image need not cover all
        // of it. The target's own clear must come after the blit, or the image would be gone
        // before it was copied.
        EXPECT_EQ(sequence, (std::vector<int64_t>{GL_COLOR_BUFFER_BIT, -1,
                                                  GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT}));
        EXPECT_EQ(api.GetFramebufferBinding(0).name, 9) << "the target is bound again";
        driver().ClearCalls();
        frameBuffer.ReleaseDownscaleTarget();
        // The names of the two renderbuffers and the framebuffer are given up, and the binding
        // must not stay on the deleted 9.
        EXPECT_EQ(driver().Count("glDeleteRenderbuffers"), 2);
        EXPECT_EQ(driver().Count("glDeleteFramebuffers"), 1);
        EXPECT_EQ(api.GetFramebufferBinding(0).name, 0);
        EXPECT_FALSE(frameBuffer.HasDownscaleTarget());
        // Without a target the blit does nothing.
        driver().ClearCalls();
        // A caller may blit every frame without first asking whether a target exists.
        frameBuffer.BlitDownscaleTarget(window);
        EXPECT_TRUE(driver().calls.empty());
    }
}
} // namespace
