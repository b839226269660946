/*
 * Follows a device from the command line to shutdown: options are parsed into GfxDeviceArgs,
 * creation flags and the client rule are worked out, factories are tried in order, and the device
 * is installed and later released. Tests steer this through Settings(), which the fixture's hooks
 * answer from, and through factories that log the renderer they were asked for. Options take
 * effect through ParseGfxDeviceArgs, so a test that sets a command line parses it before going on.
 */
#include <string>
#include <vector>

#include "GfxDeviceTestSupport.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Support/LogCapture.h"

using namespace gfxtest;

namespace
{
class GfxDeviceSetup : public GfxDeviceFixture
{
};

// --- Options ---------------------------------------------------------------

struct OptionCase
{
    std::vector<std::string> options;
    // -1 when no option picks a renderer, otherwise its number, such as 2 for -force-d3d11 alone.
    int32_t forcedRenderer;
    // 0 for -force-gfx-direct, 1 for -force-gfx-mt, 2 for -force-gfx-st, and 3 when none of them
    // applies.
    int32_t threadingOption;
    // Set by the OpenGL options independently of the renderer that wins: -force-gles20 with
    // -force-d3d12 gives renderer 18 and still level 1.
    int32_t glLevel;
    // Stays 0 when the value is negative, has trailing letters or does not fit 32 bits.
    int32_t gpuIndex;
    bool referenceDevice;
};

TEST_F(GfxDeviceSetup, OptionsFollowTheirGroupPrecedence)
{
    // Precedence inside a group is fixed and does not follow the order on the command line: Vulkan
    // beats D3D11 both ways round, and -force-glcore41 decides the level before or after
    // -force-glcore. For threading, direct beats st, which beats mt. -nographics overrides the
    // other groups too, leaving renderer 4 and threading at 3 despite -force-gfx-mt. Case is
    // ignored.
    const OptionCase cases[] = {
        {{}, -1, 3, 0, 0, false},
        {{"-force-d3d11", "-force-vulkan"}, 21, 3, 0, 0, false},
        {{"-force-vulkan", "-force-d3d11"}, 21, 3, 0, 0, false},
        {{"-force-gfx-mt", "-force-gfx-st"}, -1, 2, 0, 0, false},
        {{"-force-gfx-mt", "-force-gfx-st", "-force-gfx-direct"}, -1, 0, 0, 0, false},
        {{"-force-gfx-mt"}, -1, 1, 0, 0, false},
        {{"-force-glcore41", "-force-glcore"}, 17, 3, 8, 0, false},
        {{"-force-glcore", "-force-glcore41"}, 17, 3, 8, 0, false},
        {{"-force-opengl"}, 17, 3, 12, 0, false},
        {{"-force-gles20"}, 8, 3, 1, 0, false},
        {{"-force-gles"}, 11, 3, 4, 0, false},
        {{"-force-gles30"}, 11, 3, 2, 0, false},
        {{"-force-gles20", "-force-d3d12"}, 18, 3, 1, 0, false},
        {{"-force-d3d9", "-force-d3d9-ref"}, 1, 3, 0, 0, true},
        {{"-gpu", "2"}, -1, 3, 0, 2, false},
        {{"-gpu", "-3"}, -1, 3, 0, 0, false},
        {{"-gpu", "2x"}, -1, 3, 0, 0, false},
        {{"-gpu", "99999999999"}, -1, 3, 0, 0, false},
        {{"-FORCE-D3D11", "-Force-Gfx-ST"}, 2, 2, 0, 0, false},
        {{"-nographics", "-force-d3d11", "-force-gfx-mt"}, 4, 3, 0, 0, false},
    };
    for (const OptionCase& c : cases)
    {
        std::string line;
        for (const std::string& o : c.options)
            line += o + " ";
        SCOPED_TRACE(line);
        SetCommandLine(c.options);
        // Nothing resets the arguments between rows, so parsing has to start from the defaults
        // itself: the "-gpu 2" row expects renderer -1 and no reference device straight after a
        // row that set both.
        ParseGfxDeviceArgs();
        const GfxDeviceArgs& args = GetGfxDeviceArgs();
        EXPECT_EQ(args.forcedRenderer, c.forcedRenderer);
        EXPECT_EQ(args.threadingOption, c.threadingOption);
        EXPECT_EQ(args.glLevel, c.glLevel);
        EXPECT_EQ(args.gpuIndex, c.gpuIndex);
        EXPECT_EQ(args.referenceDevice, c.referenceDevice);
    }
}

// --- Flags -------------------------------------------------------------------

TEST_F(GfxDeviceSetup, CreationFlagsFollowProcessorsInteractivityAndOptions)
{
    // The flags are bits. 1 comes from an interactive run with 4 processors; -force-gfx-mt sets it
    // even with one processor and -force-gfx-st clears it. -force-d3d9-ref adds 2 and
    // -force-gfx-direct adds 4, whatever the first bit is, so 4 processors with direct give 1 + 4
    // = 5.
    const struct
    {
        int32_t processors;
        bool interactive;
        std::vector<std::string> options;
        uint32_t flags;
    } cases[] = {
        {1, true, {}, 0},
        {4, false, {}, 0},
        {4, true, {}, 1},
        {4, true, {"-force-gfx-direct"}, 5},
        {1, true, {"-force-gfx-direct"}, 4},
        {1, true, {"-force-gfx-mt"}, 1},
        {4, true, {"-force-gfx-st"}, 0},
        {4, true, {"-force-d3d9-ref"}, 3},
        {1, false, {"-force-d3d9-ref"}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.processors << " cpu, interactive " << c.interactive);
        // Reaches the computation through the processorCount and isInteractive hooks, which read
        // Settings() when called.
        Settings().processors = c.processors;
        Settings().interactive = c.interactive;
        SetCommandLine(c.options);
        ParseGfxDeviceArgs();
        EXPECT_EQ(ComputeGfxDeviceCreationFlags(), c.flags);
    }
}

// The rule leaves the flags alone for some renderers and adds bit 4 for the others, turning 1 into
// 5. Renderer 21 belongs to either group depending on the graphics jobs setting, which is read at
// the call, so changing it between two calls changes the answer.
TEST_F(GfxDeviceSetup, ClientRuleKeepsClientsOnlyForThreadableApis)
{
    for (int32_t renderer : {1, 2, 8, 11, 17})
        EXPECT_EQ(ApplyGfxClientRule(renderer, 1), 1u) << renderer;
    for (int32_t renderer : {0, 4, 18, 19, 23})
        EXPECT_EQ(ApplyGfxClientRule(renderer, 1), 5u) << renderer;
    EXPECT_EQ(ApplyGfxClientRule(21, 1), 1u);
    Settings().graphicsJobs = true;
    EXPECT_EQ(ApplyGfxClientRule(21, 1), 5u);
}

// --- Selection ---------------------------------------------------------------

std::vector<int32_t>& FactoryCalls()
{
    // Outlives a single test, so its contents count only after FailEveryFactory has cleared it.
    static std::vector<int32_t> calls;
    return calls;
}

GfxDevice* FailingFactory(int32_t renderer, uint32_t)
{
    FactoryCalls().push_back(renderer);
    return nullptr;
}

GfxDevice* SucceedingFactory(int32_t renderer, uint32_t)
{
    FactoryCalls().push_back(renderer);
    // The caller owns the device and must free it with the same memory label.
    return ORVEX_NEW(FakeApiDevice, kMemGfxDevice, renderer);
}

// Makes each renderer fail and log its number, and clears the log. Call it before installing a
// succeeding factory, which it would otherwise overwrite.
void FailEveryFactory()
{
    FactoryCalls().clear();
    for (int32_t r = 0; r < kGfxRendererCount; ++r)
        SetGfxDeviceFactory(r, &FailingFactory);
}

TEST_F(GfxDeviceSetup, ForcedRendererIsPrintedAndCreatedWithoutClient)
{
    SetCommandLine({"-batchmode", "-nographics"});
    ParseGfxDeviceArgs();
    GfxDevice* device = InitializeCapturingConsole();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererNull);
    // Position 0 means that this line is the very first console output, not merely part of it.
    EXPECT_EQ(printed.find("Forcing GfxDevice: Null\n"), 0u) << printed;
    ASSERT_EQ(GetClientDeviceCallCount(), 1);
    EXPECT_EQ(GetClientDeviceCall(0).renderer, 4);
    EXPECT_EQ(GetClientDeviceCall(0).flags & kGfxCreateNoClient, kGfxCreateNoClient);
}

// A forced renderer that the build list lacks ends initialization before any factory is asked,
// with a log message and no startup error. With -force-gfx-without-build the same message is
// logged, but creation goes on.
TEST_F(GfxDeviceSetup, ForcedRendererMissingFromBuildListFailsUnlessAllowed)
{
    FailEveryFactory();
    Settings().buildApis = {kGfxRendererD3D11};
    SetCommandLine({"-force-d3d9"});
    ParseGfxDeviceArgs();
    {
        // Scoped so that this capture ends before the second one starts and the two counts stay
        // separate.
        LogCapture log;
        EXPECT_EQ(InitializeCapturingConsole(), nullptr);
        EXPECT_EQ(printed.rfind("Forcing GfxDevice: Direct3D 9\n", 0), 0u);
        EXPECT_EQ(log.Count("Forced GfxDevice 'Direct3D 9' was not built from editor, shaders will not be available"),
                  1);
        EXPECT_TRUE(FactoryCalls().empty());
        EXPECT_TRUE(Settings().startupErrors.empty());
    }

    SetCommandLine({"-force-d3d9", "-force-gfx-without-build"});
    ParseGfxDeviceArgs();
    SetGfxDeviceFactory(kGfxRendererD3D9, &SucceedingFactory);
    LogCapture log;
    GfxDevice* device = InitializeCapturingConsole();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererD3D9);
    EXPECT_EQ(log.Count("was not built from editor"), 1);
}

TEST_F(GfxDeviceSetup, ForcedD3D12IsAcceptedWhenTheBuildHoldsD3D11)
{
    FailEveryFactory();
    SetGfxDeviceFactory(kGfxRendererD3D12, &SucceedingFactory);
    Settings().buildApis = {kGfxRendererD3D11};
    SetCommandLine({"-force-d3d12"});
    ParseGfxDeviceArgs();
    LogCapture log;
    GfxDevice* device = InitializeCapturingConsole();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererD3D12);
    // D3D11 in the build list also covers D3D12, so not even the message about a missing build
    // appears.
    EXPECT_TRUE(log.Get().empty());
}

TEST_F(GfxDeviceSetup, FallbacksRunForcedThenBuildListThenPlatformThenD3DAndReportTotalFailure)
{
    FailEveryFactory();
    Settings().buildApis = {kGfxRendererOpenGLES3x, kGfxRendererOpenGLES20};
    // D3D11 is not in the build list, so without the first option the run would stop before
    // reaching a factory.
    SetCommandLine({"-force-gfx-without-build", "-force-d3d11"});
    ParseGfxDeviceArgs();
    LogCapture log;
    EXPECT_EQ(InitializeCapturingConsole(), nullptr);
    // Forced 2, build list 11 and 8, platform defaults 21 and 17, then Direct3D 2 and 1. Renderer
    // 2 appears twice: an earlier failure does not remove it from a later stage.
    EXPECT_EQ(FactoryCalls(), (std::vector<int32_t>{2, 11, 8, 21, 17, 2, 1}));
    // One message for the whole run, not one per failed attempt.
    ASSERT_EQ(Settings().startupErrors.size(), 1u);
    EXPECT_EQ(Settings().startupErrors[0],
              "Failed to initialize Direct3D.\r\nMake sure you have at least DirectX 9.0c installed, have drivers for "
              "your\r\ngraphics card and have not disabled 3D acceleration\r\nin display settings.");
    EXPECT_FALSE(IsGfxDevice());
}

TEST_F(GfxDeviceSetup, FirstBuildListDeviceWinsWithTheClientRule)
{
    FailEveryFactory();
    SetGfxDeviceFactory(kGfxRendererOpenGLCore, &SucceedingFactory);
    Settings().buildApis = {kGfxRendererD3D12, kGfxRendererOpenGLCore, kGfxRendererVulkan};
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererOpenGLCore);
    // The search stops at the first success, so Vulkan, third in the list, is never asked.
    EXPECT_EQ(FactoryCalls(), (std::vector<int32_t>{18, 17}));
    // The client rule is applied afresh for each candidate: the no-client flag added for D3D12
    // does not carry over to OpenGL Core, which gets the plain 1 of an interactive run with 4
    // processors.
    ASSERT_EQ(GetClientDeviceCallCount(), 2);
    EXPECT_EQ(GetClientDeviceCall(0).flags, 1u | kGfxCreateNoClient); // D3D12 never gets a client
    EXPECT_EQ(GetClientDeviceCall(1).flags, 1u);
}

TEST_F(GfxDeviceSetup, GraphicsJobsOptionSetsThePlayerSettings)
{
    // "native" and "legacy" turn jobs on and choose mode 0 or 1. "off" and the unknown "yes"
    // change just the switch and leave the mode at its starting 7, since the fake hook stores a
    // mode only when it is not negative.
    const struct
    {
        bool before;
        const char* value;
        bool after;
        int32_t mode;
    } cases[] = {
        {false, "native", true, 0}, {false, "legacy", true, 1}, {true, "off", false, 7}, {false, "yes", true, 7}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Removes the device of the previous row, so that every row initializes from the same
        // state.
        DestroyGfxDevice();
        Settings().graphicsJobs = c.before;
        Settings().graphicsJobsMode = 7;
        SetCommandLine({"-nographics", "-force-gfx-jobs", c.value});
        ParseGfxDeviceArgs();
        InitializeCapturingConsole();
        EXPECT_EQ(Settings().graphicsJobs, c.after);
        EXPECT_EQ(Settings().graphicsJobsMode, c.mode);
    }
}

// --- Creation and shutdown ---------------------------------------------------

int s_BeforeCreation = 0;
void CountBeforeCreation()
{
    ++s_BeforeCreation;
}

// A jobs device gets the common capability setup but none of the process-wide pieces: no main
// device, texture map, identifier table, back buffer, frame sync or creation callback. The second
// half creates an ordinary device and expects all of them, once each where they are counted.
TEST_F(GfxDeviceSetup, SuccessInstallsTheDeviceAndItsServicesExceptForJobsDevices)
{
    FailEveryFactory();
    SetGfxDeviceFactory(kGfxRendererVulkan, &SucceedingFactory);
    GetGlobalCallbacks().beforeGraphicsDeviceCreated.Register(&CountBeforeCreation);
    s_BeforeCreation = 0;

    GetGraphicsCaps().shaderCaps = 30;
    GetGraphicsCaps().supportsRenderTextureFormat[1] = true;
    GfxDevice* jobs = InitializeGfxDevice(kGfxCreateJobsDevice);
    ASSERT_NE(jobs, nullptr);
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(GetGfxDevicePointer(), nullptr);
    EXPECT_EQ(GetTextureIdMap(), nullptr);
    EXPECT_EQ(GetGfxDeviceLeastFormCounts().createTextureIdTable, 0);
    EXPECT_EQ(GetGfxDeviceLeastFormCounts().setBackBufferActive, 0);
    EXPECT_FALSE(IsGfxDeviceFrameSyncInstalled());
    EXPECT_EQ(s_BeforeCreation, 0);
    EXPECT_TRUE(GetGraphicsCaps().supportsLegacyDeferred); // InitCommon runs for both
    // The jobs device was never installed as the main one, so the test frees it itself, with the
    // label its factory used.
    ORVEX_DELETE(jobs, kMemGfxDevice);

    // Cleared so that the check after the second creation cannot pass on the value left by the
    // first.
    GetGraphicsCaps().supportsLegacyDeferred = false;
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(GetMainGfxDevice(), device);
    EXPECT_EQ(GetGfxDevicePointer(), device);
    EXPECT_NE(GetTextureIdMap(), nullptr);
    EXPECT_EQ(GetGfxDeviceLeastFormCounts().createTextureIdTable, 1);
    EXPECT_EQ(GetGfxDeviceLeastFormCounts().setBackBufferActive, 1);
    EXPECT_TRUE(IsGfxDeviceFrameSyncInstalled());
    EXPECT_TRUE(GetGraphicsCaps().supportsLegacyDeferred);
    EXPECT_EQ(s_BeforeCreation, 1);
    // The callback list is global; left registered, the function would go on counting in later
    // tests.
    GetGlobalCallbacks().beforeGraphicsDeviceCreated.Unregister(&CountBeforeCreation);
}

std::vector<std::string>& ShutdownOrder()
{
    static std::vector<std::string> order;
    return order;
}

class RecordingDevice : public NullGfxDevice
{
public:
    // Logging from the destructor places the deletion itself among the hook calls.
    ~RecordingDevice() override { ShutdownOrder().push_back("device"); }
};

// Shutdown order matters because the texture map must still exist while shader data is released
// and be gone before the identifier table is. The hooks note the state of the map when they run,
// so the log shows the step between them as well as their sequence.
TEST_F(GfxDeviceSetup, DestroyReleasesInOrderAndStopsWithoutDevice)
{
    GfxDeviceHooks hooks = FakeHooks();
    hooks.releaseJobDevices = [] { ShutdownOrder().push_back("jobs"); };
    hooks.releaseShaderDeviceData = []
    { ShutdownOrder().push_back(GetTextureIdMap() != nullptr ? "shaders (map alive)" : "shaders"); };
    hooks.releaseTextureIdTable = []
    { ShutdownOrder().push_back(GetTextureIdMap() == nullptr ? "table (map gone)" : "table"); };
    SetGfxDeviceHooks(&hooks);
    SetGfxDeviceFactory(kGfxRendererNull,
                        [](int32_t, uint32_t) -> GfxDevice* { return ORVEX_NEW(RecordingDevice, kMemGfxDevice); });
    SetGfxDeviceForcedRenderer(kGfxRendererNull);
    ASSERT_NE(InitializeCapturingConsole(), nullptr);

    // Drops whatever initialization may have logged, so that the list holds the shutdown alone.
    ShutdownOrder().clear();
    DestroyGfxDevice();
    EXPECT_EQ(ShutdownOrder(), (std::vector<std::string>{"jobs", "device", "shaders (map alive)", "table (map gone)"}));
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_FALSE(IsGfxDeviceFrameSyncInstalled()) << "the frame sync goes with the device";
    EXPECT_EQ(GetGfxDevicePointer(), nullptr);

    ShutdownOrder().clear();
    DestroyGfxDevice();
    // Job devices are released even without a main device; the steps after that are skipped.
    EXPECT_EQ(ShutdownOrder(), (std::vector<std::string>{"jobs"}));
}

class ThreadUnsafeDevice : public NullGfxDevice
{
public:
    // This answer is what makes the frame sync act on the device.
    bool IsRenderingThreadSafe() const override { return false; }
    void SyncAsyncJobs() override { ++syncs; }
    void AdvanceDynamicGeometryFrame(uint32_t frame) override { lastFrame = frame; }
    int syncs = 0;
    uint32_t lastFrame = 0;
};

TEST_F(GfxDeviceSetup, FrameSyncSyncsAndAdvancesOnlyThreadUnsafeDevices)
{
    SetGfxDeviceFactory(kGfxRendererNull,
                        [](int32_t, uint32_t) -> GfxDevice* { return ORVEX_NEW(ThreadUnsafeDevice, kMemGfxDevice); });
    SetGfxDeviceForcedRenderer(kGfxRendererNull);
    // The cast holds because the factory above creates this very type.
    auto* device = static_cast<ThreadUnsafeDevice*>(InitializeCapturingConsole());
    ASSERT_NE(device, nullptr);
    RunGfxDeviceFrameSync();
    RunGfxDeviceFrameSync();
    EXPECT_EQ(device->syncs, 2);
    EXPECT_GT(device->lastFrame, 0u);
    // The starting frame number is not fixed by the test, so it checks the step between runs: one
    // more per sync.
    const uint32_t first = device->lastFrame;
    RunGfxDeviceFrameSync();
    EXPECT_EQ(device->lastFrame, first + 1);
}

TEST_F(GfxDeviceSetup, RendererNamesCoverTheTable)
{
    EXPECT_STREQ(GetGfxRendererName(1), "Direct3D 9");
    EXPECT_STREQ(GetGfxRendererName(17), "OpenGL Core");
    EXPECT_STREQ(GetGfxRendererName(21), "Vulkan");
    EXPECT_STREQ(GetGfxRendererName(22), "Nintendo Switch (NVN)");
    // A number inside the table may have an empty name, while 23 and -1 lie outside it and share
    // the fallback text.
    EXPECT_STREQ(GetGfxRendererName(3), "");
    EXPECT_STREQ(GetGfxRendererName(23), "Unknown device type");
    EXPECT_STREQ(GetGfxRendererName(-1), "Unknown device type");
}
} // namespace
