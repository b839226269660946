// The WGL contexts over the kit on EGL/Mesa (llvmpipe, surfaceless): the
// level ladder, pixel formats, activation across threads, destruction, and
// the API layer and caps on the real driver.

#include <gtest/gtest.h>

#include <thread>

#include "GLKitSystem.h"
#include "GLTestDriver.h"
#include "Kits/WGL/WGLKit.h"
#include "Kits/Win32/Win32User.h"
#include "Kits/Win32/Win32WindowClasses.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"
#include "Runtime/GfxDevice/opengles/GLSystem.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Reached through a function because the callback given to InstallGLKitSystem captures nothing.
// The list outlives a test, so it is cleared before a text is looked for.
std::vector<std::string>& StartupTexts()
{
    static std::vector<std::string> texts;
    return texts;
}

void InstallKitSystem()
{
    InstallGLKitSystem([](const char* text) { StartupTexts().push_back(text); });
}

class WGLContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here leaves out the test body, but TearDown still runs, so it has to cope with
        // no context ever made.
        if (!wglkit::IsAvailable())
            GTEST_SKIP() << "no EGL display with llvmpipe";
        InstallKitSystem();
        StartupTexts().clear();
        SetMasterContextClassName(u"WindowGLClassName");
    }
    void TearDown() override
    {
        // The order matters: the master goes while the system functions and the kit are still in
        // place, and the functions are replaced by empty ones afterwards. Capabilities and
        // threading mode are global and would carry over into the next test.
        DestroyMasterGraphicsContext();
        ResetGLContextState();
        wglkit::ResetKit();
        SetGLSystemFunctions(GLSystemFunctions());
        GetGraphicsCaps().Reset();
        SetGfxThreadingMode(0);
    }

    // Asks the current context for its version. A missing function or a null answer gives an empty
    // string, so a search for a version in it fails as a test and does not crash.
    static std::string CurrentVersion()
    {
        auto getString = reinterpret_cast<const GLubyte* (*)(GLenum)>(GetGLProcAddress("glGetString"));
        const GLubyte* text = getString != nullptr ? getString(gles::GL_VERSION) : nullptr;
        return text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }

    static bool Logged(const std::string& text)
    {
        for (const std::string& t : StartupTexts())
        {
            if (t.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
};

TEST_F(WGLContextTest, MasterLevelLadder)
{
    const std::string allExtensions = "WGL_ARB_create_context WGL_ARB_create_context_profile "
                                      "WGL_EXT_create_context_es_profile WGL_ARB_pixel_format";
    struct Case
    {
        const char* what;
        int32_t request;
        std::string extensions;
        int32_t maxDesktop;
        std::vector<std::string> options;
        int32_t expected;
        const char* version;
    };
    // Request 8 under a 3.3 cap comes down to level 6, although Mesa still reports 4.5. Without
    // the ES profile a request for 2 ends on desktop level 12, while the forced desktop context
    // keeps level 2. Without the profile extension request 12 fails and gives 0, which the null
    // version marks.
    const Case cases[] = {
        {"core 4.5", 12, allExtensions, 0, {}, 12, "4.5 (Core Profile)"},
        {"ES 3.0", 2, allExtensions, 0, {}, 2, "OpenGL ES 3.2"},
        {"capped at core 3.3", 8, allExtensions, 33, {}, 6, "4.5 (Core Profile)"},
        {"no profile extension", 12, "WGL_ARB_create_context", 0, {}, 0, nullptr},
        {"no ES profile extension", 2, "WGL_ARB_create_context WGL_ARB_create_context_profile", 0, {}, 12,
         "4.5 (Core Profile)"},
        {"forced desktop context keeps the ES level", 2, allExtensions, 0, {"force-desktop-glcontext"}, 2,
         "4.5 (Compatibility Profile)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedCommandLine commandLine(c.options);
        // The fixture is set up once for all rows, so each row starts from reset state, with the
        // class name given again and its own profile in place before the master is created.
        ResetGLContextState();
        SetMasterContextClassName(u"WindowGLClassName");
        wglkit::Profile profile;
        profile.overrideExtensions = true;
        profile.extensions = c.extensions;
        profile.maxDesktopVersion = c.maxDesktop;
        wglkit::SetProfile(profile);
        StartupTexts().clear();
        EXPECT_EQ(CreateMasterGraphicsContext(c.request), c.expected);
        if (c.version != nullptr)
        {
            EXPECT_NE(CurrentVersion().find(c.version), std::string::npos) << CurrentVersion();
            EXPECT_TRUE(IsMasterGraphicsContextValid());
        }
        else
        {
            EXPECT_TRUE(Logged("GLContext: failed to create context: ")) << StartupTexts().size();
            EXPECT_FALSE(IsMasterGraphicsContextValid());
        }
        DestroyMasterGraphicsContext();
    }
}

TEST_F(WGLContextTest, WindowThatCannotBeCreatedFailsCleanly)
{
    wglkit::Profile profile;
    profile.failWindowCreation = true;
    wglkit::SetProfile(profile);
    // The failure is reported twice, for the window and for the context, and the level returned is
    // 0.
    EXPECT_EQ(CreateMasterGraphicsContext(12), 0);
    EXPECT_TRUE(Logged("GLContext: failed to create offscreen window: "));
    EXPECT_TRUE(Logged("GLContext: failed to create context: "));
    EXPECT_FALSE(IsMasterGraphicsContextValid());
    // The class went with the failure: a second attempt registers it again.
    wglkit::SetProfile(wglkit::Profile());
    EXPECT_EQ(CreateMasterGraphicsContext(12), 12);
}

TEST_F(WGLContextTest, PixelFormatsAreSetOnceAndStereoFallsBack)
{
    ASSERT_EQ(CreateMasterGraphicsContext(12), 12);
    win32::CreateWindowDesc desc;
    // This class is registered by the creation of the master above, so the master has to come
    // first.
    desc.className = "WindowGLClassName";
    desc.width = 64;
    desc.height = 48;
    int32_t error = 0;
    wgl::HWND window = win32::CreateWindowEx(desc, &error);
    ASSERT_NE(window, nullptr);
    // Asks for stereo; the request falls back to a plain pixel format and the flag comes back
    // false.
    ScopedCommandLine commandLine({"enable-stereoscopic3d"});
    bool stereo = false;
    GraphicsContextHandle context = CreateGraphicsContext(window, stereo);
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(stereo);
    EXPECT_EQ(wglkit::GetPixelFormat(context->dc), 2);
    const int32_t calls = wglkit::PixelFormatCallCount();
    bool again = true;
    // Windows lets a window's pixel format be set just once. A second setup has to find the format
    // in place and succeed without another call, which the unchanged count shows.
    EXPECT_TRUE(SetupPixelFormat(window, context->dc, true, false, again));
    EXPECT_EQ(wglkit::PixelFormatCallCount(), calls);
    // The window context shares with the master and is current.
    EXPECT_EQ(wglkit::wglGetCurrentContext(), context->rc);
    EXPECT_NE(CurrentVersion().find("4.5 (Core Profile)"), std::string::npos);
    // Takes the handle by reference and sets it to null. The window goes afterwards, since the
    // context holds its dc.
    DestroyGraphicsContext(context);
    EXPECT_EQ(context, nullptr);
    win32::DestroyWindow(window, &error);
}

TEST_F(WGLContextTest, ScreenManagerCallsReachTheRealContexts)
{
    ASSERT_EQ(CreateMasterGraphicsContext(12), 12);
    win32::CreateWindowDesc desc;
    desc.className = "WindowGLClassName";
    int32_t error = 0;
    wgl::HWND window = win32::CreateWindowEx(desc, &error);
    ASSERT_NE(window, nullptr);
    InstallGLScreenEntry(true);
    LeaveWindowGLContext();
    MakeMasterGLContextCurrent();
    bool stereo = true;
    void* context = CreateWindowGLContext(window, 640, 480, stereo);
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(stereo);
    // The opaque pointer is the context handle itself, and its creation made it current both in
    // the back end and in WGL.
    EXPECT_EQ(context, GetCurrentGraphicsContext());
    EXPECT_EQ(wglkit::wglGetCurrentContext(), GetCurrentGraphicsContext()->rc);
    // Leaving goes back to the master, not to having no context at all.
    LeaveWindowGLContext();
    EXPECT_EQ(GetCurrentGraphicsContext(), GetMasterGraphicsContext());
    EXPECT_EQ(wglkit::wglGetCurrentContext(), GetMasterGraphicsContext()->rc);
    InstallGLScreenEntry(false);
    ClearBackEndScreenCalls();
    win32::DestroyWindow(window, &error);
}

TEST_F(WGLContextTest, ContextHeldByAnotherThreadCannotBeActivated)
{
    ASSERT_EQ(CreateMasterGraphicsContext(12), 12);
    GraphicsContextHandle master = GetMasterGraphicsContext();
    // A WGL context can be current in one thread at a time, so this thread has to let go of it
    // before the worker can take it.
    SetGfxThreadingMode(1);
    // The worker takes the context.
    wglkit::wglMakeCurrent(nullptr, nullptr);
    bool acquired = false;
    // The worker ends without a release, so the context still counts as taken when this thread
    // tries to activate it.
    std::thread worker([&acquired] { acquired = AcquireGraphicsContextForThread(); });
    worker.join();
    EXPECT_TRUE(acquired);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(MakeCurrentGraphicsContext(master));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("GLContext: failed to activate "), std::string::npos) << printed;
    // Released by the worker, free for the caller.
    std::thread release([] {
        AcquireGraphicsContextForThread();
        ReleaseGraphicsContextForThread();
    });
    release.join();
    EXPECT_TRUE(MakeCurrentGraphicsContext(master));
}

TEST_F(WGLContextTest, DestroyingTheMasterAsAWindowContextFreesNothing)
{
    ASSERT_EQ(CreateMasterGraphicsContext(12), 12);
    GraphicsContextHandle master = GetMasterGraphicsContext();
    {
        LogCapture logs;
        // Refused with the failed condition as the logged text. The handle, which is set to null
        // for a window context, keeps its value here.
        DestroyGraphicsContext(master);
        EXPECT_EQ(logs.Count("GetMasterGraphicsContext () == contextHandle"), 1);
    }
    EXPECT_EQ(master, GetMasterGraphicsContext());
    EXPECT_TRUE(MakeCurrentGraphicsContext(master));
}

TEST_F(WGLContextTest, ApiLayerAndCapsOnLlvmpipe)
{
    struct Case
    {
        int32_t request;
        int32_t level;
        const char* gles;
        const char* version;
    };
    // Levels 4 and 1 both land on an ES 3.2 context, so the level has to follow the request and
    // not the reported version.
    const Case cases[] = {{12, 12, "GLES:     0\n", "Version:  4.5 (Core Profile) Mesa"},
                          {4, 4, "GLES:     3\n", "Version:  OpenGL ES 3.2 Mesa"},
                          {1, 1, "GLES:     3\n", "Version:  OpenGL ES 3.2 Mesa"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        // Each level gets a master of its own; the capabilities are cleared too, so that nothing
        // found for the previous level remains.
        ResetGLContextState();
        SetMasterContextClassName(u"WindowGLClassName");
        ASSERT_EQ(CreateMasterGraphicsContext(c.request), c.request);
        GetGraphicsCaps().Reset();
        ApiGLES api;
        // Init can write back another level, so the value is compared after the call.
        int32_t level = c.request;
        testing::internal::CaptureStdout();
        api.Init(ContextStateGLES(), level);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(level, c.level);
        EXPECT_NE(log.find("Renderer: llvmpipe"), std::string::npos) << log;
        EXPECT_NE(log.find("Vendor:   Mesa"), std::string::npos);
        EXPECT_NE(log.find(c.version), std::string::npos);
        EXPECT_NE(log.find(c.gles), std::string::npos);
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_EQ(caps.gl.maxVertexAttribs, 15);
        EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
        api.ResetState(ContextStateGLES());
        // Checked before the clear, so that an error left by ResetState is not blamed on the calls
        // below.
        EXPECT_TRUE(CheckErrorGLES(api, "reset", __FILE__, __LINE__));
        api.UseProgram(0, false);
        api.SetCullMode(1);
        const float color[4] = {0, 0, 0, 1};
        api.Clear(gles::GL_COLOR_BUFFER_BIT | gles::GL_DEPTH_BUFFER_BIT, color, false, 1.0f, 0);
        EXPECT_TRUE(CheckErrorGLES(api, "clear", __FILE__, __LINE__));
        DestroyMasterGraphicsContext();
    }
}
} // namespace
