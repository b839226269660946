/*
 * Drives the D3D9 back end through start-up, mode enumeration, device creation, reset and teardown
 * on the kit's emulated Direct3D. A test shapes a DeviceProfile, hands it to Use, then runs
 * InitializeD3D9 for enumeration alone or Create for a whole device, and judges the outcome by
 * printed text, recorded calls, live object counts and GetD3D9Globals. Those globals outlive a
 * single round, so loops whose start-up succeeds finish each round with CleanupD3D9 or
 * DestroyDevice before the next profile goes in. Call lists are compared in order, which makes the
 * sequence of Direct3D calls part of the checked behaviour.
 */
#include <string>
#include <vector>

#include "D3D9KitFixture.h"
#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"
#include "Runtime/GfxDevice/d3d/D3DWiring.h"
#include "Support/LogCapture.h"

namespace
{
using d3d9kit::MakeStandardProfile;

class D3D9Startup : public D3D9KitFixture
{
};

// Each case spoils one thing in an otherwise standard profile, so the printed line tells which
// step of the start-up gave up.
TEST_F(D3D9Startup, LoaderFailuresPrintTheirLineAndTheFactoryAnswersNull)
{
    const struct
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(d3d9kit::DeviceProfile&);
        bool registerModule;
        const char* line;
    } cases[] = {
        {"no module", [](d3d9kit::DeviceProfile&) {}, false, "d3d: no D3D9 installed\n"},
        {"no export", [](d3d9kit::DeviceProfile& p) { p.exportsCreate = false; }, true,
         "d3d: Direct3DCreate9 not found\n"},
        {"no mode", [](d3d9kit::DeviceProfile& p) { p.displayModeFails = true; }, true,
         "d3d: failed to get adapter mode (adapter 0 error 0x8876086c)\n"},
        {"no device type", [](d3d9kit::DeviceProfile& p) { p.refusedTypes = {d3d9::kDevTypeHal}; }, true,
         "d3d: no support for this device type (accelerated/ref)\n"},
        {"small modes only",
         [](d3d9kit::DeviceProfile& p) {
             // The two modes probe both directions: 640x383 is the wider but lower one, 511x480
             // the narrower but taller. Both have to be rejected for the list to end up empty.
             p.adapters[0].modes[d3d9::kFmtX8R8G8B8] = {{640, 383, 60, d3d9::kFmtX8R8G8B8},
                                                        {511, 480, 60, d3d9::kFmtX8R8G8B8}};
         },
         true, "d3d: no video modes available\n"},
    };
    for (const auto& c : cases)
    {
        d3d9kit::DeviceProfile profile = MakeStandardProfile();
        c.change(profile);
        Use(profile);
        // This has to follow Use and precede Create, so that the module is gone at the moment the
        // loader looks for it.
        if (!c.registerModule)
            d3d9kit::UnregisterD3D9KitModules();
        EXPECT_EQ(Create(), nullptr) << c.name;
        EXPECT_NE(printed.find(c.line), std::string::npos) << c.name << ": " << printed;
        // A failed start must leave neither the Direct3D object nor a device behind, or the next
        // case would begin with leftovers.
        EXPECT_EQ(GetD3D9Globals().d3d, nullptr) << c.name;
        EXPECT_EQ(d3d9kit::GetLiveDeviceCount(), 0) << c.name;
    }
    // Any SDK version but the one the back end asks for gets no object.
    EXPECT_EQ(d3d9kit::Direct3DCreate9(31), nullptr);
}

// With two adapters the valid indices are 0 and 1. "2" equals the count and "7" lies beyond it,
// and both fall back to 0 instead of failing the start-up.
TEST_F(D3D9Startup, AdapterOptionAtOrPastTheCountSelectsTheFirst)
{
    d3d9kit::DeviceProfile profile = MakeStandardProfile();
    // The second adapter is an exact copy, so nothing but the index can tell which one was
    // selected.
    profile.adapters.push_back(profile.adapters[0]);
    const struct
    {
        const char* value;
        uint32_t adapter;
    } cases[] = {{"1", 1}, {"2", 0}, {"7", 0}, {"0", 0}};
    for (const auto& c : cases)
    {
        Use(profile, {"-adapter", c.value});
        ASSERT_TRUE(InitializeD3D9(d3d9::kDevTypeHal)) << c.value;
        EXPECT_EQ(GetD3D9Globals().adapter, c.adapter) << c.value;
        // No device exists here, so the enumeration state is torn down directly; the next round
        // then starts afresh with its own -adapter value.
        CleanupD3D9();
    }
}

TEST_F(D3D9Startup, EnumerationKeepsUsableModesFormatsAndConflicts)
{
    d3d9kit::DeviceProfile profile = MakeStandardProfile();
    // X8R8G8B8 offers only a small mode; R5G6B5 is the first usable format.
    profile.adapters[0].modes[d3d9::kFmtX8R8G8B8] = {{320, 240, 60, d3d9::kFmtX8R8G8B8}};
    // The middle mode sits in the R5G6B5 list but carries R3G3B2 as its own format. It must not
    // add a second adapter format, which the one-entry list expected below confirms.
    profile.adapters[0].modes[d3d9::kFmtR5G6B5] = {
        {800, 600, 60, d3d9::kFmtR5G6B5}, {1024, 768, 60, d3d9::kFmtR3G3B2}, {1024, 768, 60, d3d9::kFmtR5G6B5}};
    profile.formats.insert({d3d9::kUsageDepthStencil, d3d9::kRTypeSurface, d3d9::kFmtD32});
    // With D16 refused at the depth match, D24S8 and D32 are what remains for the combos.
    profile.refusedDepthMatches = {d3d9::kFmtD16};
    // Sample counts are granted per format: the colour format takes 2 and 4, D24S8 takes 4, and
    // D32 has no entry at all.
    profile.multiSamples = {{d3d9::kFmtA8R8G8B8, 2}, {d3d9::kFmtA8R8G8B8, 4}, {d3d9::kFmtD24S8, 4}};
    Use(profile);
    ASSERT_TRUE(InitializeD3D9(d3d9::kDevTypeHal));
    const D3D9DeviceInfo& info = *GetD3D9Globals().info;
    EXPECT_EQ(info.defaultAdapterFormat, d3d9::kFmtR5G6B5);
    EXPECT_EQ(info.adapterFormats, std::vector<uint32_t>{d3d9::kFmtR5G6B5});
    // Six back-buffer formats, full screen then windowed.
    ASSERT_EQ(info.combos.size(), 12u);
    const D3D9DeviceCombo& first = info.combos[0];
    EXPECT_EQ(first.backBufferFormat, d3d9::kFmtA8R8G8B8);
    EXPECT_EQ(first.windowed, 0);
    EXPECT_EQ(info.combos[1].windowed, 1);
    EXPECT_EQ(first.depthStencilFormats, (std::vector<uint32_t>{d3d9::kFmtD24S8, d3d9::kFmtD32}));
    EXPECT_EQ(first.multiSampleTypes, (std::vector<uint32_t>{0, 2, 4}));
    // A conflict pairs a depth format with a sample type of the combo that this depth format was
    // not granted. Two depth formats times the types 0, 2 and 4 give six pairs; D24S8 with 4 is
    // the one granted, which leaves five. Type 0 counts as a conflict too, since the profile lists
    // no entry for it.
    const std::vector<std::pair<uint32_t, uint32_t>> conflicts = {
        {d3d9::kFmtD24S8, 0}, {d3d9::kFmtD24S8, 2}, {d3d9::kFmtD32, 0}, {d3d9::kFmtD32, 2}, {d3d9::kFmtD32, 4}};
    EXPECT_EQ(first.conflicts, conflicts);
}

// A vSync of 2 takes interval two when it is offered and the request is full screen, and otherwise
// drops to one. A vSync of 0 needs the immediate interval to be offered, and without it the
// default is used. An adapter that offers nothing gets the default as well.
TEST_F(D3D9Startup, PresentParametersFollowScoresAndIntervals)
{
    const uint32_t one = d3d9::kPresentIntervalOne;
    const uint32_t two = d3d9::kPresentIntervalTwo;
    const uint32_t now = d3d9::kPresentIntervalImmediate;
    const struct
    {
        // A bit mask of the intervals in the adapter's caps, so several can be offered at once.
        uint32_t offered;
        bool windowed;
        int32_t vSync;
        uint32_t interval;
    } cases[] = {
        {one, false, 2, one},
        {one | two, false, 2, two},
        {one | two, true, 2, one},
        {one | two | now, true, 0, now},
        {one | two, true, 0, d3d9::kPresentIntervalDefault},
        {0, false, 1, d3d9::kPresentIntervalDefault},
    };
    for (const auto& c : cases)
    {
        d3d9kit::DeviceProfile profile = MakeStandardProfile();
        profile.adapters[0].caps.presentationIntervals = c.offered;
        Use(profile);
        ASSERT_TRUE(InitializeD3D9(d3d9::kDevTypeHal));
        d3d9::PresentParameters params;
        // The choice rests on the enumerated info alone, which is why InitializeD3D9 is enough and
        // no device is created.
        GetD3D9Globals().info->ChoosePresentParams(d3d9::kFmtX8R8G8B8, c.windowed, c.vSync, params);
        EXPECT_EQ(params.presentationInterval, c.interval) << c.offered << " " << c.windowed << " " << c.vSync;
        // The alpha variant of the desktop format, with the first depth format.
        EXPECT_EQ(params.backBufferFormat, d3d9::kFmtA8R8G8B8);
        EXPECT_EQ(params.autoDepthStencilFormat, d3d9::kFmtD24S8);
        EXPECT_EQ(params.multiSampleType, 0u);
        CleanupD3D9();
    }
    // A windowed request on a desktop format no combo has falls back.
    Use(MakeStandardProfile());
    ASSERT_TRUE(InitializeD3D9(d3d9::kDevTypeHal));
    d3d9::PresentParameters params;
    // A value no outcome uses is put in first, so the default found afterwards shows that the
    // fallback writes this field itself. The vSync of 1 has no influence on that path.
    params.presentationInterval = 7;
    GetD3D9Globals().info->ChoosePresentParams(d3d9::kFmtR5G6B5, true, 1, params);
    EXPECT_EQ(params.backBufferFormat, d3d9::kFmtR5G6B5);
    EXPECT_EQ(params.autoDepthStencilFormat, d3d9::kFmtD16);
    EXPECT_EQ(params.presentationInterval, d3d9::kPresentIntervalDefault);
}

TEST_F(D3D9Startup, DeviceCreationFlagsAdapterAndBackBuffer)
{
    // Hardware vertex processing 0x40 or software 0x20, always with FPU
    // preservation 0x2.
    const struct
    {
        const char* name;
        // Hardware vertex processing needs both conditions: vertex shader 1.1 or later and the
        // transform and lighting cap. The second and third cases each take one of them away and
        // end with the software flag.
        uint32_t vertexShader;
        uint32_t devCaps;
        const char* lastAdapter;
        // The recorded line starts with the adapter, the device type and the flags in hexadecimal:
        // 42 is 0x40 + 0x2 and 22 is 0x20 + 0x2. An adapter described as PerfHUD moves creation to
        // adapter 1 with device type 2, the reference type.
        std::string call;
    } cases[] = {
        {"hardware", d3d9::ShaderVersion(1, 1), d3d9::kDevCapsHwTransformAndLight, nullptr, "CreateDevice 0 1 42 0"},
        {"vs 1.0", d3d9::ShaderVersion(1, 0), d3d9::kDevCapsHwTransformAndLight, nullptr, "CreateDevice 0 1 22 0"},
        {"no T&L", d3d9::ShaderVersion(3, 0), 0, nullptr, "CreateDevice 0 1 22 0"},
        {"PerfHUD", d3d9::ShaderVersion(3, 0), d3d9::kDevCapsHwTransformAndLight, "NVIDIA PerfHUD",
         "CreateDevice 1 2 42 0"},
    };
    for (const auto& c : cases)
    {
        d3d9kit::DeviceProfile profile = MakeStandardProfile();
        profile.adapters[0].caps.vertexShaderVersion = c.vertexShader;
        profile.adapters[0].caps.devCaps = c.devCaps;
        if (c.lastAdapter != nullptr)
        {
            // The copy is taken after the caps were edited, so both adapters carry the caps of the
            // case and differ in their description alone.
            profile.adapters.push_back(profile.adapters[0]);
            std::snprintf(profile.adapters[1].identifier.description, 512, "%s", c.lastAdapter);
        }
        Use(profile);
        ASSERT_NE(Create(), nullptr) << c.name;
        // Comparing the whole list also proves that a single creation attempt was made, with no
        // retry under other flags.
        EXPECT_EQ(CallsStartingWith("CreateDevice"), std::vector<std::string>{c.call}) << c.name;
        DestroyDevice();
    }
    // The window's size, one back buffer, no automatic depth; the swap
    // chain's buffer is the main colour surface, with a depth surface of its
    // size bound beside it.
    Use(MakeStandardProfile());
    ASSERT_NE(Create(), nullptr);
    const d3d9::PresentParameters& params = d3d9kit::GetLastPresentParameters();
    EXPECT_EQ(params.backBufferWidth, 800u);
    EXPECT_EQ(params.backBufferHeight, 600u);
    EXPECT_EQ(params.backBufferCount, 1u);
    EXPECT_EQ(params.windowed, 1);
    EXPECT_EQ(params.enableAutoDepthStencil, 0);
    EXPECT_EQ(params.presentationInterval, d3d9::kPresentIntervalImmediate);
    // The back buffer has to be fetched before it can be bound, and the depth surface created
    // before it is attached. Depth testing is enabled last, once a depth surface is bound.
    const std::vector<std::string> expected = {"GetRenderTarget 0", "CreateDepthStencilSurface 800 600 75 0",
                                               "SetRenderTarget 0 backbuffer", "SetDepthStencilSurface ds1",
                                               "SetRenderState ZENABLE 1"};
    std::vector<std::string> calls = d3d9kit::GetCalls();
    // Create records many calls before these, so everything except the tail as long as the
    // expected list is dropped.
    calls.erase(calls.begin(), calls.end() - static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(m_Device->GetNativeGfxDevice(), GetD3D9Globals().device);
}

TEST_F(D3D9Startup, FailedReferenceCreationShowsTheRasterizerTextAndEndsWithItsReason)
{
    d3d9kit::DeviceProfile profile = MakeStandardProfile();
    // The failure is tied to the reference type, the one that Create(true) asks for.
    profile.createFailures[d3d9::kDevTypeRef] = d3d9::kFail;
    Use(profile);
    LogCapture log;
    EXPECT_EQ(Create(true), nullptr);
    // Both lines are searched as one string, so the dump of the parameters must stand directly
    // before the failure it explains. The vsync value is printed in hexadecimal, where 80000000 is
    // the immediate interval.
    EXPECT_NE(printed.find("d3d: creation params: flags=40 swap=1 vsync=80000000 w=800 h=600 fmt=21 bbcount=1 "
                           "dsformat=75 pflags=0\nd3d: failed to create device [E_FAIL]\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Reference Rasterizer was requested but is not available.\nPlease make sure you have "
                           "DirectX SDK installed."),
              std::string::npos);
    // The user-facing text goes to the printed output and the reason to the log, where it must
    // appear exactly once.
    EXPECT_EQ(log.Count("REFRAST not available"), 1);
    EXPECT_EQ(d3d9kit::GetLiveDeviceCount(), 0);
}

TEST_F(D3D9Startup, SeparateRenderSizeDrawsIntoAnOffscreenSurfaceAndResetsReuseTheDevice)
{
    d3d9kit::DeviceProfile profile = MakeStandardProfile();
    // Direct3D 9 fails a Reset while surfaces of the default pool are still alive, so the back end
    // has to release its own before the call and create them again afterwards.
    profile.strictReset = true;
    Use(profile);
    ASSERT_NE(Create(), nullptr);
    d3d9kit::ClearCalls();
    int32_t colorBytes = 0, desktopBytes = 0, depthBytes = 0;
    // The first size is the back buffer's and the second is the one drawn at; the window is an
    // opaque handle value. The last three arguments are filled by the call.
    ASSERT_TRUE(m_Device->Initialize(reinterpret_cast<void*>(0x1234), 1024, 768, 512, 384, 0, false, 1, colorBytes,
                                     desktopBytes, depthBytes));
    EXPECT_EQ(colorBytes, 4);
    EXPECT_EQ(desktopBytes, 4);
    EXPECT_EQ(depthBytes, 4);
    // As 512x384 differs from the 1024x768 back buffer, a colour surface of its own is created,
    // and the depth surface follows the size drawn at rather than the window's. The closing
    // StretchRect scales the cleared surface by two in each direction onto the back buffer.
    const std::vector<std::string> expected = {"Reset 1024 768 21 0",
                                               "GetRenderTarget 0",
                                               "CreateRenderTarget 512 384 21 0",
                                               "CreateDepthStencilSurface 512 384 75 0",
                                               "SetRenderTarget 0 rt2",
                                               "SetDepthStencilSurface ds3",
                                               "SetRenderState ZENABLE 1",
                                               "Clear 1 0 1 0",
                                               "StretchRect rt2 backbuffer 2"};
    EXPECT_EQ(d3d9kit::GetCalls(), expected);
    EXPECT_EQ(d3d9kit::GetLiveDeviceCount(), 1);

    // A failing reset is an error and leaves the surfaces released.
    d3d9kit::ScriptReset({d3d9::kErrDriverInternalError});
    LogCapture log;
    EXPECT_FALSE(m_Device->Initialize(reinterpret_cast<void*>(0x1234), 800, 600, 800, 600, 0, false, 0, colorBytes,
                                      desktopBytes, depthBytes));
    EXPECT_EQ(log.Count("D3D device reset failed [internal driver error]"), 1);
    EXPECT_EQ(d3d9kit::GetLiveSurfaceCount(), 0);
}

TEST_F(D3D9Startup, TheScreenSwitchResetsTheRunningDevice)
{
    Use(MakeStandardProfile());
    // The wiring is installed before the device exists and removed at the end, so that its hooks
    // do not reach into other tests.
    InstallD3DWiring();
    int32_t counts[3] = {};
    SwitchResolutionArgs args;
    args.window = reinterpret_cast<void*>(0x1234);
    args.backBufferWidth = args.width = 640;
    args.backBufferHeight = args.height = 480;
    args.exclusive = true;
    ClearBackEndScreenCalls();
    // The same arguments are used before and after Create, so the missing device is the sole
    // reason for this refusal.
    EXPECT_FALSE(SwitchResolutionD3D9(args, counts)) << "no device yet";
    ASSERT_NE(Create(), nullptr);
    d3d9kit::ClearCalls();
    EXPECT_TRUE(SwitchResolutionD3D9(args, counts));
    EXPECT_EQ(CallsStartingWith("Reset"), std::vector<std::string>{"Reset 640 480 21 0"});
    EXPECT_EQ(d3d9kit::GetLastPresentParameters().windowed, 0) << "exclusive is full screen";
    EXPECT_EQ(counts[0], 4);
    UninstallD3DWiring();
    ClearBackEndScreenCalls();
}

TEST_F(D3D9Startup, DeviceObjectHandsOutTheNativeObjectsAndReleasesAllAtDestruction)
{
    Use(MakeStandardProfile());
    InstallD3DWiring();
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererD3D9);
    EXPECT_EQ(m_Device->GetMaxBufferedFrames(), 2);
    EXPECT_EQ(m_Device->GetPresentMode(), 1);
    EXPECT_EQ(GetRecordedGfxRenderer(), kGfxRendererD3D9);
    EXPECT_EQ(GetD3D9Device(), m_Device->GetNativeGfxDevice());
    EXPECT_EQ(GetD3D9Object(), static_cast<void*>(GetD3D9Globals().d3d));
    EXPECT_EQ(d3d9kit::GetLiveDeviceCount(), 1);
    // From here the order of the checks matters: the device accessor must answer null while the
    // wiring is still installed, and the object accessor once it has been removed.
    DestroyDevice();
    EXPECT_EQ(d3d9kit::GetLiveDeviceCount(), 0);
    EXPECT_EQ(d3d9kit::GetLiveSurfaceCount(), 0);
    EXPECT_EQ(GetD3D9Device(), nullptr);
    UninstallD3DWiring();
    EXPECT_EQ(GetD3D9Object(), nullptr);
}

TEST_F(D3D9Startup, ErrorTextsAndUnknownCodes)
{
    const struct
    {
        // Kept unsigned because codes such as 0x88760868 have the top bit set; the cast to HResult
        // happens at the call. Codes without a text are printed in upper-case hexadecimal without
        // padding, so 0x5 stays "0x5".
        uint32_t code;
        const char* text;
    } cases[] = {
        {0x0876086F, "no mipmap autogen"},
        {0x88760827, "internal driver error"},
        {0x88760868, "device lost"},
        {0x8876086C, "invalid call"},
        {0x8876021C, "was still drawing"},
        {0x00000000, "S_OK"},
        {0x8007000E, "out of memory"},
        {0x80070057, "E_INVALIDARG"},
        {0x1234ABCD, "unknown error, code 0x1234ABCD"},
        {0x5, "unknown error, code 0x5"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetD3D9ErrorString(static_cast<d3d9::HResult>(c.code)), c.text) << c.code;
}
} // namespace
