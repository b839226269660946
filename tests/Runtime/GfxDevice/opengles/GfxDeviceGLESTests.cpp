// The OpenGL device over the WGL kit on Mesa's llvmpipe (surfaceless EGL):
// creation by renderer and level, frames that clear and read back, the
// context records, thread ownership, displays and the plug-in brackets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "GLKitSystem.h"
#include "GLTestDriver.h"
#include "Kits/WGL/WGLKit.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"
#include "Runtime/GfxDevice/opengles/GLSystem.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "tests/Support/LogCapture.h"

using namespace gles;

namespace
{
// Runs each test on a device of its own: Create builds it for a renderer number and keeps its
// console output, and TearDown deletes it and puts the process-wide display, screen-manager and
// threading settings back. A typical test takes the device through BeginFrame, Clear, EndFrame and
// PresentFrame, then judges it by pixels read with CaptureScreenshot, by its context and state
// records, and by CheckErrorGLES. Function tables, hooks and graphics capabilities are shared by
// the whole process, so what a test plants must be in place before the device or frame that uses
// it and gone before the next test.
class GfxDeviceGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, but TearDown still
        // runs, with device null.
        if (!BeginGLDeviceTest())
            GTEST_SKIP() << "no EGL display with llvmpipe";
    }
    void TearDown() override
    {
        // The device goes before the driver session it was created in. The settings below it are
        // process-wide, so a display count or hook set by one test would otherwise reach the next.
        DestroyDevice();
        EndGLDeviceTest();
        SetGLDisplayCountQuery(nullptr);
        SetGLScreenManagerHooks(nullptr);
        SetGfxThreadingMode(0);
    }
    // Creates the device for a renderer, keeping what it printed.
    GfxDeviceGLES* Create(int32_t renderer)
    {
        // GoogleTest allows one stdout capture at a time, so Create must not be called while a
        // test has a capture of its own open.
        testing::internal::CaptureStdout();
        // The downcast is unchecked, and a null result stays null, which is how callers see that
        // creation failed.
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(renderer));
        printed = testing::internal::GetCapturedStdout();
        return device;
    }
    // Clearing the pointer makes a second call do nothing. The creation test relies on this, as it
    // destroys a device in every turn and TearDown then calls again.
    void DestroyDevice()
    {
        if (device != nullptr)
            ORVEX_DELETE(device, kMemGfxDevice);
        device = nullptr;
    }
    // The pixel at (x, y) of the bound back buffer, rows from the bottom.
    std::vector<int> Pixel(int32_t x, int32_t y)
    {
        // The zeros keep the result defined if the capture fails. The check is an EXPECT because
        // ASSERT returns without a value and cannot be used in a function that returns one.
        uint8_t rgba[4] = {};
        EXPECT_TRUE(device->CaptureScreenshot(x, y, 1, 1, rgba));
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    // The 8-bit value GL stores for a normalised colour channel.
    static int Unorm8(float value) { return static_cast<int>(std::lround(value * 255.0f)); }

    GfxDeviceGLES* device = nullptr;
    std::string printed;
};

TEST_F(GfxDeviceGLESTest, RendererNamesByLevel)
{
    // The names begin with a space. Clamping adds the suffix to levels 1 and 12 but not to level
    // 0, and 13, past the last level listed with a name of its own, falls back to the plain name.
    const struct
    {
        int32_t level;
        bool clamped;
        const char* name;
    } cases[] = {{0, false, " <OpenGL>"},
                 {0, true, " <OpenGL>"},
                 {1, false, " <OpenGL ES 2.0>"},
                 {4, false, " <OpenGL ES 3.1 AEP>"},
                 {5, false, " <OpenGL 3.2>"},
                 {12, false, " <OpenGL 4.5>"},
                 {1, true, " <OpenGL ES 2.0 (no extensions)>"},
                 {12, true, " <OpenGL 4.5 (no extensions)>"},
                 {13, false, " <OpenGL>"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        ScopedCommandLine options(c.clamped ? std::vector<std::string>{"force-clamped"} : std::vector<std::string>{});
        EXPECT_STREQ(GetGLRendererName(c.level), c.name);
    }
}

TEST_F(GfxDeviceGLESTest, CreationByRendererAndForcedLevel)
{
    // A forced option changes the level and leaves the renderer id alone: 17 with force-glcore41
    // gives level 8 but still reports 17. The log texts are fragments looked up with find, and the
    // first stops before the handle, whose value differs from run to run.
    const struct
    {
        int32_t renderer;
        std::vector<std::string> options;
        int32_t level;
        int32_t rendererId;
        const char* log;
    } cases[] = {
        {17,
         {},
         12,
         17,
         "OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5> ; Context handle "},
        {11, {}, 4, 11, "OPENGL LOG: Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.1 AEP> ;"},
        {8, {}, 1, 8, "Creating OpenGL ES 2.0 graphics device ; Context level  <OpenGL ES 2.0> ;"},
        {17, {"force-glcore41"}, 8, 17, "Context level  <OpenGL 4.1> ;"},
        {11, {"force-gles30"}, 2, 11, "Context level  <OpenGL ES 3.0> ;"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.log);
        ScopedCommandLine options(c.options);
        // The arguments are parsed after this row's options are in place and before the device is
        // created, since creation picks its level from them.
        ParseGfxDeviceArgs();
        ASSERT_NE(Create(c.renderer), nullptr) << printed;
        EXPECT_EQ(device->GetRendererLevel(), c.level);
        EXPECT_EQ(device->RendererId(), c.rendererId);
        EXPECT_EQ(device->GetRenderer(), c.rendererId);
        EXPECT_NE(printed.find(c.log), std::string::npos) << printed;
        EXPECT_TRUE(device->IsThreadable());
        EXPECT_TRUE(device->IsValidState());
        DestroyDevice();
        // Everything the row left behind is reset, so that a level forced by one row cannot decide
        // the next row's device.
        ResetGLContextState();
        GetGraphicsCaps().Reset();
        ResetGfxDeviceArgs();
    }
}

TEST_F(GfxDeviceGLESTest, AFailedMasterContextGivesNoDevice)
{
    // An empty function table replaces the kit's, so there is nothing to make a context with;
    // creation has to answer null.
    SetGLSystemFunctions(GLSystemFunctions());
    EXPECT_EQ(Create(17), nullptr);
}

TEST_F(GfxDeviceGLESTest, AClearReadsBackItsColourAndThePresentAdvancesThePool)
{
    ASSERT_NE(Create(17), nullptr) << printed;
    const float color[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    device->BeginFrame();
    EXPECT_TRUE(device->IsInsideFrame());
    device->Clear(7, color, 1.0f, 0);
    const std::vector<int> expected = {Unorm8(0.25f), Unorm8(0.5f), Unorm8(1.0f), Unorm8(1.0f)};
    EXPECT_EQ(Pixel(0, 0), expected);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "clear", __FILE__, __LINE__));
    device->EndFrame();
    EXPECT_FALSE(device->IsInsideFrame());
    // The frame number is read after EndFrame, so the step of one seen below belongs to the
    // present alone.
    const uint32_t frame = BufferManagerGLES::Get().CurrentFrame();
    device->PresentFrame();
    EXPECT_EQ(BufferManagerGLES::Get().CurrentFrame(), frame + 1);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "present", __FILE__, __LINE__));
}

// Downscaled rendering as the screen manager drives it: a 4x2 game whose
// left half is red and right half blue, scaled into a 12x6 letterbox of the
// window at the present. The window is checked against bilinear sampling of
// that image worked out here (clamped to the edge, as GL's scaled blit
// filters), the bars against black.
namespace downscale
{
// These are globals because the hook lambdas capture nothing. They are read at each call, so a
// test changes the game's size or the flag between frames by assigning here, and must put the
// starting values back when done.
bool active = true;
int32_t width = 4;
int32_t height = 2;
// Left, bottom, width and height in window pixels: columns 2 to 13 and rows 3 to 8 are covered.
const int32_t kRect[4] = {2, 3, 12, 6};
std::vector<std::string> order;

GLScreenManagerHooks Hooks()
{
    GLScreenManagerHooks hooks;
    hooks.getSize = [](int32_t& w, int32_t& h)
    {
        w = width;
        h = height;
        return true;
    };
    hooks.isDownscaleActive = [] { return active; };
    hooks.blitDownscaled = []
    {
        order.push_back("blit");
        BlitGLDownscaleTarget(kRect);
    };
    return hooks;
}

// The expected window pixel: the game's colour at (x, y) of the window.
std::vector<int> Expected(int32_t x, int32_t y)
{
    if (x < kRect[0] || y < kRect[1] || x >= kRect[0] + kRect[2] || y >= kRect[1] + kRect[3])
        return {0, 0, 0, 255};
    // Pixel centres are mapped back to the source. At x = 7 this is 5.5 * 4 / 12 - 0.5 = 1.33, so
    // column 1 (red) weighs two thirds and column 2 (blue) one third, giving red 170 and blue 85.
    // At x = 2 it is -0.33, and clamping makes both neighbours column 0, pure red. The rows play
    // no part, as each column has a single colour.
    const double sourceX = (x - kRect[0] + 0.5) * width / kRect[2] - 0.5;
    const double left = std::floor(sourceX);
    const double weight = sourceX - left;
    auto redAt = [](double column) { return std::clamp(column, 0.0, width - 1.0) < width / 2 ? 1.0 : 0.0; };
    const double red = redAt(left) * (1.0 - weight) + redAt(left + 1.0) * weight;
    return {static_cast<int>(std::lround(red * 255.0)), 0, static_cast<int>(std::lround((1.0 - red) * 255.0)), 255};
}
} // namespace downscale

TEST_F(GfxDeviceGLESTest, DownscaledFramesAreScaledIntoTheWindowBeforeTheSwap)
{
    ASSERT_NE(Create(17), nullptr) << printed;
    win32::CreateWindowDesc desc;
    desc.className = "WindowGLClassName";
    desc.width = 32;
    desc.height = 24;
    int32_t error = 0;
    wgl::HWND window = win32::CreateWindowEx(desc, &error);
    ASSERT_NE(window, nullptr);
    bool stereo = false;
    GraphicsContextHandle windowContext = CreateAndActivateGraphicsContext(window, stereo);
    ASSERT_NE(windowContext, nullptr);
    // The suite's device is not the process's: it is told of the switch.
    device->SetActiveContext(windowContext);
    // Taken after the switch, so it is the window context's framebuffer record and not the
    // master's.
    FrameBufferGLES& frameBuffer = device->Contexts()->Current()->FrameBuffer();
    // The window's size has to be read before BeginFrame, because from then on BackBufferColor
    // describes the small downscale target.
    const int32_t windowWidth = frameBuffer.BackBufferColor()->width;
    const int32_t windowHeight = frameBuffer.BackBufferColor()->height;
    // Room for the letterbox and its bars on every side.
    ASSERT_GE(windowWidth, 16);
    ASSERT_GE(windowHeight, 12);
    GLSystemFunctions system = GetGLSystemFunctions();
    // The replacement swap is a lambda without captures, so the kit's table has to be static for
    // it to reach. It is copied before the swap entry is replaced; otherwise the wrapper would
    // call itself.
    static GLSystemFunctions s_Kit;
    s_Kit = system;
    system.swapBuffers = [](wgl::HDC dc)
    {
        downscale::order.push_back("swap");
        return s_Kit.swapBuffers(dc);
    };
    SetGLSystemFunctions(system);
    const GLScreenManagerHooks hooks = downscale::Hooks();
    SetGLScreenManagerHooks(&hooks);
    downscale::order.clear();
    downscale::active = true;

    device->BeginFrame();
    ASSERT_TRUE(frameBuffer.HasDownscaleTarget());
    EXPECT_EQ(frameBuffer.BackBufferColor()->width, 4);
    EXPECT_EQ(frameBuffer.BackBufferColor()->height, 2);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device->Clear(7, red, 1.0f, 0);
    // The scissor limits the second clear to columns 2 and 3, which leaves the left half red.
    device->SetScissorRect(Rectf(2.0f, 0.0f, 2.0f, 2.0f));
    device->Clear(1, blue, 1.0f, 0);
    EXPECT_EQ(Pixel(3, 1), (std::vector<int>{0, 0, 255, 255}));
    device->EndFrame();
    device->PresentFrame();
    EXPECT_EQ(downscale::order, (std::vector<std::string>{"blit", "swap"}));
    EXPECT_TRUE(device->IsScissorEnabled()) << "the game's scissor survives the blit";

    // Widening to size_t first keeps the product out of int arithmetic. Rows of four-byte pixels
    // need no padding under GL's default pack alignment, so the buffer is tightly packed.
    std::vector<uint8_t> pixels(static_cast<size_t>(windowWidth) * windowHeight * 4);
    // glReadPixels reads the framebuffer that is bound, and the device's back buffer is still the
    // 4x2 target, so the window's own framebuffer is bound by name.
    device->Api().BindFramebuffer(false, frameBuffer.WindowFramebuffer());
    device->Api().gl.glReadPixels(0, 0, windowWidth, windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int32_t wrong = 0;
    for (int32_t y = 0; y < windowHeight; ++y)
        for (int32_t x = 0; x < windowWidth; ++x)
        {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * windowWidth + x) * 4];
            const std::vector<int> expected = downscale::Expected(x, y);
            // Each channel may be off by 2 for the driver's rounding. The counter rises for every
            // channel beyond that, but only the first eight are reported one by one.
            for (int c = 0; c < 4; ++c)
                if (std::abs(p[c] - expected[c]) > 2 && wrong++ < 8)
                    ADD_FAILURE() << "window pixel (" << x << ", " << y << ") channel " << c << " is " << int(p[c])
                                  << ", expected " << expected[c];
        }
    EXPECT_EQ(wrong, 0);
    // The target is cleared for the next frame.
    EXPECT_EQ(Pixel(3, 1), (std::vector<int>{0, 0, 0, 0}));

    // A new game size gives a new target; the flag going off gives the
    // window back, and a recovery takes the back-buffer size from the screen.
    downscale::width = 8;
    downscale::height = 4;
    device->BeginFrame();
    EXPECT_EQ(frameBuffer.BackBufferColor()->width, 8);
    device->EndFrame();
    downscale::active = false;
    downscale::width = windowWidth;
    // One row less than the real window, so that the height checked after HandleInvalidState can
    // only have come from the getSize hook.
    downscale::height = windowHeight - 1;
    device->BeginFrame();
    EXPECT_FALSE(frameBuffer.HasDownscaleTarget());
    EXPECT_EQ(frameBuffer.DefaultFramebuffer().name, 0);
    device->EndFrame();
    downscale::order.clear();
    device->PresentFrame();
    EXPECT_EQ(downscale::order, (std::vector<std::string>{"swap"}));
    EXPECT_TRUE(device->HandleInvalidState());
    EXPECT_EQ(frameBuffer.BackBufferColor()->height, windowHeight - 1);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "downscale", __FILE__, __LINE__));
    // The hooks go first, then the device moves to the master context, and only then are the
    // window's context and the window released, so the device is never left on a context that is
    // gone.
    SetGLScreenManagerHooks(nullptr);
    device->SetActiveContext(GetMasterGraphicsContext());
    ReleaseWindowGraphicsContext();
    win32::DestroyWindow(window, &error);
    // The globals go back to their starting values, so a repeated run in the same process begins
    // as the first did.
    downscale::width = 4;
    downscale::height = 2;
    downscale::active = true;
}

TEST_F(GfxDeviceGLESTest, DriverNeedsOffByDefaultWorkWhenAsked)
{
    ASSERT_NE(Create(17), nullptr) << printed;
    // The surfaceless context's back buffer is a pbuffer, which a swap
    // leaves as it is: the present's alpha clear shows after it.
    const float clear[4] = {0.25f, 0.5f, 1.0f, 0.0f};
    // The colour is cleared with alpha 0, so an alpha of 255 after the present can only come from
    // the opaque setting.
    const struct
    {
        bool opaque;
        int alpha;
    } cases[] = {{false, 0}, {true, 255}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opaque);
        device->SetOpaqueBackBuffer(c.opaque);
        device->BeginFrame();
        device->Clear(1, clear, 1.0f, 0);
        device->EndFrame();
        device->PresentFrame();
        EXPECT_EQ(Pixel(0, 0), (std::vector<int>{Unorm8(0.25f), Unorm8(0.5f), Unorm8(1.0f), c.alpha}));
    }
    // Checked before the setting is made, so the armed state seen after the next frame is known to
    // result from it.
    EXPECT_FALSE(device->IsFirstUploadFinishArmed());
    device->SetFinishBeforeFirstUpload(true);
    device->BeginFrame();
    device->EndFrame();
    EXPECT_TRUE(device->IsFirstUploadFinishArmed());
}

TEST_F(GfxDeviceGLESTest, TheWorkerOwnsTheContextWhenThreaded)
{
    ASSERT_NE(Create(11), nullptr) << printed;
    SetGfxThreadingMode(kGfxThreadingClientWorker);
    // A GL context can be current on one thread at a time, so this thread has to let go before the
    // worker can take it.
    device->ReleaseThreadOwnership();
    EXPECT_EQ(GetCurrentWGLRenderContext(), kNoContext);
    // Written by the worker and read here only after join, which orders the two accesses without a
    // lock.
    std::vector<int> seen;
    std::thread worker(
        [&]
        {
            // Ownership comes first because everything after it makes GL calls on this thread; the
            // release at the end lets the main thread take the context back.
            device->AcquireThreadOwnership();
            device->OnThreadOwnershipChanged();
            const float color[4] = {0.25f, 0.5f, 1.0f, 1.0f};
            device->InvalidateState();
            device->BeginFrame();
            device->Clear(1, color, 1.0f, 0);
            seen = Pixel(0, 0);
            device->EndFrame();
            device->PresentFrame();
            device->ReleaseThreadOwnership();
        });
    worker.join();
    EXPECT_EQ(seen, (std::vector<int>{Unorm8(0.25f), Unorm8(0.5f), Unorm8(1.0f), Unorm8(1.0f)}));
    device->AcquireThreadOwnership();
    EXPECT_EQ(GetCurrentWGLRenderContext(), reinterpret_cast<uintptr_t>(GetMasterGraphicsContext()->rc));
}

TEST_F(GfxDeviceGLESTest, HandleOneBeforeAnyContextMakesTheMasterEntry)
{
    ASSERT_NE(Create(17), nullptr) << printed;
    // A second manager, apart from the device's own, so that it starts with no entry although a
    // WGL context is already current.
    ContextManagerGLES contexts;
    EXPECT_EQ(contexts.CurrentHandle(), kNoContext);
    EXPECT_EQ(contexts.MasterHandle(), kNoContext);
    GfxContextGLES* entry = contexts.Activate(device->Api(), 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(contexts.Master(), entry);
    // The entry is recorded under the real handle of the current context, not under the 1 that was
    // passed in. Passing 1 again finds the same entry, so the count stays at one.
    EXPECT_EQ(contexts.MasterHandle(), GetCurrentWGLRenderContext());
    EXPECT_EQ(contexts.Activate(device->Api(), 1), entry);
    EXPECT_EQ(contexts.Count(), 1u);
    contexts.ResetAll(device->Api());
    EXPECT_EQ(contexts.Current(), nullptr);
    EXPECT_EQ(contexts.CurrentHandle(), kNoContext);
    // The device's own records are untouched.
    EXPECT_EQ(device->Contexts()->Count(), 1u);
    device->SetActiveContext(GetMasterGraphicsContext());
}

TEST_F(GfxDeviceGLESTest, SecondaryDisplaysAreRefused)
{
    // Set before creation, as the device already holds its two display records when Create
    // returns.
    SetGLDisplayCountQuery([] { return 2; });
    ASSERT_NE(Create(17), nullptr) << printed;
    ASSERT_EQ(device->Displays().size(), 2u);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(device->ActivateDisplay(1));
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("Multidisplay mode is not supported via OpenGL core on Windows."), std::string::npos);
    // Kept to show that a refused switch changes nothing. Index 1 names a display that exists, 5
    // lies past the end of the list, and both are refused.
    const Rectf before = device->GetViewport();
    EXPECT_FALSE(device->SetActiveDisplay(1));
    EXPECT_FALSE(device->SetActiveDisplay(5));
    EXPECT_EQ(device->GetViewport().width, before.width);
}

TEST_F(GfxDeviceGLESTest, APluginsErrorIsReportedAndStateIsAppliedAgain)
{
    ASSERT_NE(Create(17), nullptr) << printed;
    BlendStateDesc alpha;
    // Factors other than the defaults, so that this state and the default state are distinct
    // objects and a fall back to the default can be seen.
    alpha.renderTargets[0].srcBlend = 5;
    alpha.renderTargets[0].dstBlend = 10;
    DeviceBlendState* blend = device->CreateBlendState(alpha);
    device->SetBlendState(blend);
    EXPECT_EQ(device->State().currentBlend, reinterpret_cast<const BlendStateGLES*>(blend));
    device->BeforePluginEvent();
    // The plug-in's fault.
    device->Api().gl.glEnable(0x1234);
    // The report is an assertion, which would fail this test by itself.
    const LogEntryListener failOnAssert = SetLogEntryListener(nullptr);
    {
        LogCapture logs;
        device->AfterPluginEvent();
        EXPECT_EQ(logs.Count("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range"), 1);
    }
    // The previous listener returns only after the capture has closed, so the expected assertion
    // never reaches it.
    SetLogEntryListener(failOnAssert);
    // Everything is applied again: the current objects are the defaults.
    EXPECT_EQ(device->State().currentBlend, device->State().defaultBlend);
    device->SetBlendState(blend);
    EXPECT_EQ(device->State().currentBlend, reinterpret_cast<const BlendStateGLES*>(blend));
    // GL keeps an error until it is read, so a clean result here shows that AfterPluginEvent used
    // up the plug-in's error.
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "after", __FILE__, __LINE__));
}

TEST_F(GfxDeviceGLESTest, StereoConstantsAreSetUpAtInit)
{
    ASSERT_NE(Create(17), nullptr) << printed;
    const float* left = device->StereoBlock(0);
    const float* right = device->StereoBlock(1);
    // The ranges are half open: floats 264 to 271, eight in each block. Exact comparison is sound
    // because 0, 0.5 and 1 have exact float values.
    EXPECT_EQ(std::vector<float>(left + 264, left + 272), (std::vector<float>{1, 1, 0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(std::vector<float>(right + 264, right + 272), (std::vector<float>{0.5f, 1, 0, 0, 0.5f, 1, 0.5f, 0}));
    EXPECT_EQ(device->ConstantBuffers().Count(), 5);
    EXPECT_EQ(device->GetStereoActiveEye(), 2);
    EXPECT_EQ(device->StereoEyeMask(), 3);
}
} // namespace
