// The Direct3D 12 start-up on the kit: what each machine and command line
// gives, the capabilities it prints and fills, and the clean release after
// every failure.

#include <cstdio>

#include "D3D12KitFixture.h"
#include "Kits/Win32/Win32Displays.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Caps.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Caps.h"

namespace
{
using namespace d3d12backend;

class D3D12StartupTest : public D3D12KitFixture
{
};

// One row of the start-up table. The profile function edits a fresh device profile, options is the
// command line, and registered says whether the kit's modules can be loaded at all. The printed
// text is compared whole, so an extra or missing line fails the row just as a wrong one does.
struct StartupCase
{
    const char* name;
    void (*profile)(d3d12kit::DeviceProfile&);
    std::vector<std::string> options;
    bool registered;
    bool started;
    const char* printed;
};

// Changes nothing, so a row using it differs from the plain machine only in its options and in
// whether the modules are registered.
void Machine(d3d12kit::DeviceProfile&) {}
void NoFactoryExport(d3d12kit::DeviceProfile& p)
{
    p.exportsCreateFactory2 = false;
}
void NoDeviceExport(d3d12kit::DeviceProfile& p)
{
    p.exportsCreateDevice = false;
}
void NoSerializer(d3d12kit::DeviceProfile& p)
{
    p.exportsSerializeRootSignature = false;
}
// S_FALSE has the value 1 and counts as a success code in COM. The start-up must still not take it
// as an answer: the row using this prints 0x00000001, falls back to 11.0 and goes on.
void FeatureLevelsFalse(d3d12kit::DeviceProfile& p)
{
    p.featureLevelsResult = d3d12::kStatusFalse;
}
// The failures map is keyed by the name of the call, and its value is the result that call gives.
// The row using this therefore prints 0x80004005, the value of kFail.
void QueueFails(d3d12kit::DeviceProfile& p)
{
    p.failures["CreateCommandQueue"] = d3d12::kFail;
}
void DeviceFails(d3d12kit::DeviceProfile& p)
{
    p.failures["CreateDevice"] = d3d12::kInvalidArg;
}

TEST_F(D3D12StartupTest, EachMachineAndCommandLineGivesItsLinesAndLeavesNothingAfterAFailure)
{
    // Rows with registered modules begin with the loaded line, so a failure's message is the
    // second line and shows how far the start got. A bad "-gpu" index stops the start, but a
    // "-gpu" that is not a number, or one given along with warp, does not. An "-adapter" past the
    // outputs also starts and merely leaves no output chosen.
    const StartupCase cases[] = {
        {"no module", &Machine, {}, false, false, "d3d12: no D3D12 installed.\n"},
        {"the machine", &Machine, {}, true, true, "d3d12: loaded!\n"},
        {"no factory export",
         &NoFactoryExport,
         {},
         true,
         false,
         "d3d12: loaded!\nd3d12: CreateDXGIFactory not found.\n"},
        {"debug layer asked for",
         &Machine,
         {"-force-d3d12-debug"},
         true,
         false,
         "d3d12: loaded!\nd3d12: could not get the debug interface (0x80004001).\n"},
        {"gpu past the adapters",
         &Machine,
         {"-gpu", "1"},
         true,
         false,
         "d3d12: loaded!\nd3d12: could not find an adapter (0x8000ffff).\n"},
        {"gpu not a number", &Machine, {"-gpu", "second"}, true, true, "d3d12: loaded!\n"},
        {"warp ignores the gpu", &Machine, {"-force-driver-type-warp", "-gpu", "7"}, true, true, "d3d12: loaded!\n"},
        {"output past the outputs", &Machine, {"-adapter", "9"}, true, true, "d3d12: loaded!\n"},
        {"no device export", &NoDeviceExport, {}, true, false, "d3d12: loaded!\nd3d12: D3D12CreateDevice not found.\n"},
        {"device fails",
         &DeviceFails,
         {},
         true,
         false,
         "d3d12: loaded!\nd3d12: failed to create D3D12 device (0x80070057).\n"},
        {"no serializer",
         &NoSerializer,
         {},
         true,
         false,
         "d3d12: loaded!\nd3d12: D3D12SerializeRootSignature not found.\n"},
        {"queue fails",
         &QueueFails,
         {},
         true,
         false,
         "d3d12: loaded!\nd3d12: could not create a command queue (0x80004005).\n"},
        {"feature levels answer S_FALSE",
         &FeatureLevelsFalse,
         {},
         true,
         true,
         "d3d12: loaded!\nd3d12: failed to get the feature level (0x00000001). Defaulting to 11.0.\n"},
    };
    for (const StartupCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so one row's missing export or failing call cannot leak into the
        // next.
        d3d12kit::DeviceProfile profile;
        c.profile(profile);
        Use(profile, c.options, c.registered);
        EXPECT_EQ(Start(), c.started);
        EXPECT_EQ(printed, c.printed);
        // The device and both queues exist exactly when the start succeeded. The "queue fails" row
        // needs this most: a device was already made by then and has to be let go again before
        // Start returns.
        EXPECT_EQ(d3d12backend::GetD3D12Device() != nullptr, c.started);
        EXPECT_EQ(GetD3D12DirectQueue() != nullptr, c.started);
        EXPECT_EQ(GetD3D12CopyQueue() != nullptr, c.started);
        if (c.started)
        {
            // Holds for two different reasons: the kit's device answers 11.0 by itself, and the
            // S_FALSE row gets 11.0 as the default.
            EXPECT_EQ(GetD3D12FeatureLevel(), d3d12::kFeatureLevel11_0);
            EXPECT_EQ(GetDXGIOutput(), nullptr);
            // Looks only at the first option, so a row that asks for warp has to list that option
            // first.
            EXPECT_EQ(IsD3D12Warp(), c.options.size() > 0 && c.options[0] == "-force-driver-type-warp");
            // 64u << 20 is 67108864 bytes, or 64 MB, and the headroom below is 128 MB. The same
            // reservation is expected from dxgi, which shows that start-up passes the setting on.
            EXPECT_EQ(GetD3D12MemorySettings().videoMemoryReservation, 64u << 20);
            EXPECT_EQ(GetD3D12MemorySettings().restoreHeadroom, 128u << 20);
            EXPECT_EQ(dxgi::GetVideoMemoryReservation(), 64u << 20);
            EXPECT_NE(D3D12DescriptorIncrement[d3d12::kDescriptorHeapRtv], 0u);
            EXPECT_NE(GetD3D12RootSignatureSerializer(), nullptr);
            // Mesa's software device binds at tier 3; its window system is
            // not asked here, so there is no tearing.
            EXPECT_EQ(GetD3D12ResourceBindingTier(), 3u);
        }
        // Called after failed rows as well, so the shutdown has to cope with a start that stopped
        // at any of the steps in the table.
        ShutdownD3D12();
        EXPECT_EQ(d3d12backend::GetD3D12Device(), nullptr);
        EXPECT_EQ(GetDXGIFactory(), nullptr);
        // Asked only after the shutdown, because until then a started row rightly holds its device
        // and queues.
        EXPECT_EQ(d3d12kit::GetLiveObjects(), "");
        // The next row decides for itself whether the modules are registered. Left in place, they
        // could let a row with registered set to false find them.
        d3d12kit::UnregisterD3D12KitModules();
    }
}

TEST_F(D3D12StartupTest, TheWarpAdapterNeverChoosesAnOutputAndAnIndexedOneIsKept)
{
    // Two monitors side by side: the left is 1920x1080 at the origin, and the right is 1280x1024
    // starting at x 1920. Index 1 is therefore a real output here, unlike the 9 in the table
    // above.
    win32::SourceMonitor left;
    left.deviceName = "\\\\.\\DISPLAY1";
    left.rect = {0, 0, 1920, 1080};
    win32::SourceMonitor right = left;
    right.deviceName = "\\\\.\\DISPLAY2";
    right.rect = {1920, 0, 3200, 1024};
    win32::SetFakeDisplays({left, right});
    Use(d3d12kit::DeviceProfile(), {"-adapter", "1"});
    ASSERT_TRUE(Start());
    EXPECT_NE(GetDXGIOutput(), nullptr);
    ShutdownD3D12();
    // The same valid index again, so the null output below can only come from the warp option.
    Use(d3d12kit::DeviceProfile(), {"-adapter", "1", "-force-driver-type-warp"});
    ASSERT_TRUE(Start());
    EXPECT_EQ(GetDXGIOutput(), nullptr);
    EXPECT_TRUE(IsD3D12Warp());
    ShutdownD3D12();
    // The fake displays are not tied to the fixture's device, so they are emptied here for the
    // tests that follow.
    win32::SetFakeDisplays({});
}

TEST_F(D3D12StartupTest, TearingFollowsTheFactoryAndAMissingFactory5LeavesItOff)
{
    dxgi::FactoryProfile factory;
    factory.adapters = {dxgi::AdapterProfile()};
    factory.allowTearing = 1;
    dxgi::SetFactoryProfile(&factory);
    Use(d3d12kit::DeviceProfile(), {});
    ASSERT_TRUE(Start());
    EXPECT_TRUE(IsTearingSupported());
    ShutdownD3D12();
    // Tearing stays allowed in the profile, so the second answer can differ only because the newer
    // factory interface is gone. The profile is handed over again after the edit, so the test does
    // not depend on whether the first call copied it.
    factory.dropsFactory5 = true;
    dxgi::SetFactoryProfile(&factory);
    // Starts again without another Use: a shutdown leaves the registered modules in place, and the
    // start-up can be repeated over them.
    ASSERT_TRUE(Start());
    EXPECT_FALSE(IsTearingSupported());
}

TEST_F(D3D12StartupTest, MemorySettingsAreCopiedAndANullRecordChangesNothing)
{
    Use(d3d12kit::DeviceProfile(), {});
    ASSERT_TRUE(Start());
    // Three different numbers, so a field copied into the wrong place would show. The first is the
    // reservation, which has to reach dxgi as 1000.
    const D3D12MemorySettings settings = {1000, 2000, 3000};
    SetD3D12MemorySettings(&settings);
    // Comes after the real record on purpose. If null meant a reset to the defaults, the reads
    // below would not give 2000 and 1000.
    SetD3D12MemorySettings(nullptr);
    EXPECT_EQ(GetD3D12MemorySettings().budgetHeadroom, 2000u);
    EXPECT_EQ(dxgi::GetVideoMemoryReservation(), 1000u);
}

TEST_F(D3D12StartupTest, TheDebugLayerOfAProfileIsEnabledAndTheFactoryAskedForDebugging)
{
    d3d12kit::DeviceProfile profile;
    // Gets the start past the step that answers 0x80004001 in the table, so the failure moves on
    // to the debug device and its 0x80004002.
    profile.debugInterface = true;
    Use(profile, {"-force-d3d12-debug"});
    // vkd3d has no debug device: the step after the layer fails.
    EXPECT_FALSE(Start());
    EXPECT_TRUE(Logged("EnableDebugLayer"));
    EXPECT_NE(printed.find("d3d12: failed to create a debug device (0x80004002).\n"), std::string::npos) << printed;
}

// Capabilities: the software device, then profiles for what it cannot be.
class D3D12CapsTest : public D3D12KitFixture
{
};

TEST_F(D3D12CapsTest, TheSoftwareDevicePrintsItsBlockAndFillsTheTabledFields)
{
    Use(d3d12kit::DeviceProfile(), {"-force-gfx-direct"});
    ASSERT_NE(Create(), nullptr);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Searched as one piece, so nothing may be printed between the loaded line and the start of
    // the capability block.
    EXPECT_NE(printed.find("d3d12: loaded!\nDirect3D:\n    Version:         Direct3D 12 [level 11.0]\n"),
              std::string::npos)
        << printed;
    // Matches only the start of the renderer's name, leaving whatever follows it free.
    EXPECT_NE(printed.find("    Renderer:        llvmpipe"), std::string::npos);
    EXPECT_NE(printed.find("    Vendor:          Unknown (ID=10005)\n    VRAM:            2048 MB\n"
                           "    App VRAM Budget: 2048 MB\n    Unified Memory Architecture\n"
                           "    Cache Coherent UMA\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("Driver:"), std::string::npos);
    // Class 5 belongs to level 11.0, as the class table test at the end of the file shows; the
    // limits below follow from the class.
    EXPECT_EQ(caps.d3d11FeatureLevelClass, 5);
    EXPECT_EQ(caps.shaderCaps, 50);
    EXPECT_EQ(caps.maxTextureSize, 16384);
    EXPECT_EQ(caps.maxCubeMapSize, 16384);
    EXPECT_EQ(caps.maxMRTs, 8);
    EXPECT_FLOAT_EQ(caps.videoMemoryMB, 2048.0f);
    EXPECT_TRUE(caps.d3d12UnifiedMemory);
    EXPECT_TRUE(caps.hasBlendLogicOps);
    EXPECT_EQ(caps.supportsSparseTextures, 0);
    EXPECT_FALSE(caps.d3d12TiledResources);
    EXPECT_TRUE(caps.usesReversedZBuffer);
    EXPECT_EQ(caps.copyTextureSupport, 31);
    EXPECT_TRUE(caps.clearHonorsPartialViewport);
    // Render-texture format 0 multisamples at 4 only on the device (bit 4),
    // and render textures offer it to the engine: a camera's antialiased
    // texture reaches the window through the copy shader's programs. The
    // default depth format's mask is all ones.
    EXPECT_EQ(caps.renderTextureSampleMask[0], 0x10u);
    EXPECT_EQ(caps.msaaDepthSampleBits[0], 0xFFFFFFFFu);
    // Formats without an upload format, and the two vkd3d cannot answer.
    EXPECT_TRUE(caps.supportsTextureFormat[4]);
    EXPECT_TRUE(caps.supportsTextureFormat[10]);
    EXPECT_FALSE(caps.supportsTextureFormat[0]);
    EXPECT_FALSE(caps.supportsTextureFormat[21]);
    EXPECT_FALSE(caps.supportsTextureFormat[22]);
    EXPECT_FALSE(caps.supportsTextureFormat[30]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[21]);
    EXPECT_TRUE(caps.hasDepthRenderTexture);
}

TEST_F(D3D12CapsTest, ProfilesGiveTheirLevelMemoryAndTheWarpAdapterNoDriverLine)
{
    // Raises only the highest level the device offers. Both the printed level and the class have
    // to follow, here 12.1 and 8.
    d3d12kit::DeviceProfile level;
    level.maxFeatureLevel = d3d12::kFeatureLevel12_1;
    Use(level, {"-force-gfx-direct"});
    ASSERT_NE(Create(), nullptr);
    EXPECT_NE(printed.find("    Version:         Direct3D 12 [level 12.1]\n"), std::string::npos) << printed;
    EXPECT_EQ(GetGraphicsCaps().d3d11FeatureLevelClass, 8);
    DestroyDevice();

    dxgi::FactoryProfile factory;
    dxgi::AdapterProfile adapter;
    // This vendor is printed by name, where the software device's unlisted one is printed as
    // Unknown with its ID.
    adapter.desc.vendorId = 0x10DE;
    // 256 MB of its own plus 2048 MB of the 4096 MB shared gives the 2304 MB printed.
    adapter.desc.dedicatedVideoMemory = 256ull << 20;
    adapter.desc.sharedSystemMemory = 4096ull << 20;
    factory.adapters = {adapter};
    dxgi::SetFactoryProfile(&factory);
    Use(d3d12kit::DeviceProfile(), {"-force-gfx-direct"});
    ASSERT_NE(Create(), nullptr);
    EXPECT_NE(printed.find("    Vendor:          NVIDIA\n    VRAM:            2304 MB\n"), std::string::npos)
        << printed;
    DestroyDevice();
    // Drops the made-up adapter before the warp device is created, which has to report its own
    // vendor.
    dxgi::SetFactoryProfile(nullptr);

    Use(d3d12kit::DeviceProfile(), {"-force-gfx-direct", "-force-driver-type-warp"});
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(GetGraphicsCaps().vendorID, 0x1414);
    // The opposite of the software device's answer above, so this capability depends on the
    // adapter and not on the feature level.
    EXPECT_FALSE(GetGraphicsCaps().clearHonorsPartialViewport);
    EXPECT_EQ(printed.find("Driver:"), std::string::npos);
}

TEST(D3D12FeatureLevelClassTest, LevelsMapToTheSharedClassTable)
{
    EXPECT_EQ(GetD3D12FeatureLevelClass(0xB000), 5);
    EXPECT_EQ(GetD3D12FeatureLevelClass(0xB100), 6);
    EXPECT_EQ(GetD3D12FeatureLevelClass(0xC000), 7);
    EXPECT_EQ(GetD3D12FeatureLevelClass(0xC100), 8);
    // Level 9.1 lies below 11.0 and still gets class 5, so the classes under 5 are not reached
    // from here.
    EXPECT_EQ(GetD3D12FeatureLevelClass(0x9100), 5);
    EXPECT_EQ(GetD3DFeatureLevelClassLimits(8).maxTextureSize, 16384);
    EXPECT_EQ(GetD3DFeatureLevelClassLimits(2).renderTargets, 4);
    d3d11::AdapterDesc desc;
    desc.dedicatedVideoMemory = 256ull << 20;
    desc.sharedSystemMemory = 4096ull << 20;
    EXPECT_FLOAT_EQ(ComputeDXGIAdapterMemoryMB(desc), 2304.0f);
    desc = d3d11::AdapterDesc();
    // With no dedicated memory set, all 64 MB count. Halving the shared memory would also explain
    // the 2304 above, but it would give 32 here; a ceiling of 2048 MB on the shared part fits
    // both.
    desc.sharedSystemMemory = 64ull << 20;
    // The Direct3D 11 device reports at least 128 MB; the rule itself does not.
    EXPECT_FLOAT_EQ(ComputeDXGIAdapterMemoryMB(desc), 64.0f);
    EXPECT_FLOAT_EQ(ComputeD3D11VideoMemoryMB(desc), 128.0f);
}
} // namespace
