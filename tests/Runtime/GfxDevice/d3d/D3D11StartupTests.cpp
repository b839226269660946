/*
 * Runs Direct3D 11 device creation against a kit whose profile says which adapters, exports and
 * runtime the machine has, and whose record shows what creation asked of it. The usual path is Use
 * with a profile and options, then Create, then checks on the recorded CreateDevice calls, on the
 * text in printed and on the D3D11 globals. A device is destroyed before the live object report is
 * asked whether it left something behind. The parsed options and the kit's modules live outside
 * the fixture, so a test sets what it depends on before it calls Create.
 */
#include <string>
#include <vector>

#include "D3D11KitFixture.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"
#include "Runtime/GfxDevice/d3d/D3DWiring.h"

namespace
{
using gfxtest::SetCommandLine;

// Builds a new profile on each call, so a test can change its copy freely. The two adapters differ
// in name and ids, which lets the printed renderer line tell which one was picked.
d3d11kit::DeviceProfile TwoAdapterProfile()
{
    d3d11kit::DeviceProfile profile;
    profile.factory.adapters = {D3D11KitFixture::MakeAdapter(u"Test GPU A", 0x10DE, 0x1B80),
                                D3D11KitFixture::MakeAdapter(u"Test GPU B", 0x1002, 0x67DF)};
    return profile;
}

class D3D11Startup : public D3D11KitFixture
{
protected:
    void SetUp() override
    {
        D3D11KitFixture::SetUp();
        Use(TwoAdapterProfile(), {});
    }
    const std::vector<d3d11kit::CreateDeviceCall>& Calls() const { return d3d11kit::GetCreateDeviceCalls(); }
};

const int32_t k100 = d3d11::kFeatureLevel10_0;
const int32_t k101 = d3d11::kFeatureLevel10_1;
const int32_t k110 = d3d11::kFeatureLevel11_0;
const int32_t k111 = d3d11::kFeatureLevel11_1;

TEST_F(D3D11Startup, FeatureLevelListsFollowTheForcedLevelOptions)
{
    // Forced levels go in front of the default list in ascending order, whatever their order on
    // the command line, and repeats stay. With 10.1 forced the list is 10.1 and then 11.0, 10.1,
    // 10.0: the default 11.1 entry is dropped once a level is forced and comes back through its
    // own option, as in the last row.
    const struct
    {
        std::vector<std::string> options;
        std::vector<int32_t> levels;
    } cases[] = {
        {{}, {k111, k110, k101, k100}},
        {{"-force-feature-level-10-1"}, {k101, k110, k101, k100}},
        {{"-force-feature-level-10-0"}, {k100, k110, k101, k100}},
        {{"-force-feature-level-11-1", "-force-feature-level-10-0", "-force-feature-level-11-0",
          "-force-feature-level-10-1"},
         {k100, k101, k110, k111, k110, k101, k100}},
    };
    for (const auto& c : cases)
    {
        SetCommandLine(c.options);
        ParseGfxDeviceArgs();
        EXPECT_EQ(BuildD3D11FeatureLevelList(true), c.levels) << c.options.size();
    }
    // The builder takes no options itself; it uses what the last parse stored. Emptying the
    // command line without parsing again would leave the last row's four forced levels in the
    // list.
    SetCommandLine({});
    ParseGfxDeviceArgs();
    EXPECT_EQ(BuildD3D11FeatureLevelList(false), (std::vector<int32_t>{k110, k101, k100}));
}

TEST_F(D3D11Startup, ElevenZeroRuntimeRetriesWithoutElevenOne)
{
    d3d11kit::DeviceProfile profile = TwoAdapterProfile();
    // An 11.0 runtime refuses a list that holds 11.1, so creation has to call twice, the second
    // time with the same list minus its first entry.
    profile.runtime110 = true;
    Use(profile, {});
    ASSERT_NE(Create(), nullptr) << printed;
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].levels, (std::vector<int32_t>{k111, k110, k101, k100}));
    EXPECT_EQ(Calls()[1].levels, (std::vector<int32_t>{k110, k101, k100}));
    EXPECT_EQ(Calls()[1].sdkVersion, 7u);
    EXPECT_NE(printed.find("d3d11: D3D_FEATURE_LEVEL_11_1 not-recognized (only 11.0 runtime installed?)\n"),
              std::string::npos);
    EXPECT_EQ(GetD3D11Globals().featureLevel, k110);
}

TEST_F(D3D11Startup, MissingLibraryFailsWithTheSystemTextsAndHoldsNothing)
{
    ForgetD3D11Libraries();
    d3d11kit::UnregisterD3D11KitModules();
    EXPECT_EQ(Create(), nullptr);
    EXPECT_EQ(printed, "d3d11: could not load dd3d11.dll, probably D3D11 is not installed.\n"
                       "d3d11: failed to load directx dlls (80029c4a).\n");
    EXPECT_EQ(dxgi::GetLiveObjectReport(), "");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(D3D11Startup, FactoryFallsBackAndFailuresReleaseEverything)
{
    // No CreateDXGIFactory1: the older export makes the factory.
    d3d11kit::DeviceProfile profile = TwoAdapterProfile();
    profile.factory.exportsFactory1 = false;
    Use(profile, {});
    ASSERT_NE(Create(), nullptr);
    // A reverse search from position 0 can match only at position 0, so this asks that the text
    // starts with the message.
    EXPECT_EQ(printed.rfind("d3d11: CreateDXGIFactory1(...) not found, fallbacking to CreateDXGIFactory(...).\n", 0),
              0u)
        << printed;
    DestroyDevice();
    EXPECT_EQ(dxgi::GetLiveObjectReport(), "");

    // Neither export.
    profile.factory.exportsFactory = false;
    Use(profile, {});
    EXPECT_EQ(Create(), nullptr);
    EXPECT_NE(printed.find("d3d11: CreateDXGIFactory(...) not found.\nd3d11: failed to create factory (80004005).\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(dxgi::GetLiveObjectReport(), "");
}

TEST_F(D3D11Startup, HardwareFailureFallsBackToWarpOnlyInBatchMode)
{
    d3d11kit::DeviceProfile profile = TwoAdapterProfile();
    // Creation on a chosen adapter uses the unknown driver type, since D3D11 refuses an adapter
    // together with another type. Failing that one type leaves WARP able to succeed.
    profile.createFailures[d3d11::kDriverTypeUnknown] = d3d11::kFail;
    Use(profile, {"-batchmode", "-adapter", "1"});
    ASSERT_NE(Create(), nullptr) << printed;
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_TRUE(Calls()[0].hadAdapter);
    EXPECT_EQ(Calls()[0].driverType, d3d11::kDriverTypeUnknown);
    EXPECT_FALSE(Calls()[1].hadAdapter);
    EXPECT_EQ(Calls()[1].driverType, d3d11::kDriverTypeWarp);
    EXPECT_TRUE(GetD3D11Globals().usesWarp);
    EXPECT_EQ(GetD3D11Globals().adapter, nullptr);
    EXPECT_EQ(GetD3D11Globals().output, nullptr);
    EXPECT_EQ(dxgi::GetLiveObjectCount("Output"), 0);
    DestroyDevice();

    // The same failing hardware without -batchmode: one call, no second try on WARP, and the error
    // is printed.
    Use(profile, {});
    EXPECT_EQ(Create(), nullptr);
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_NE(printed.find("d3d11: failed to create device and context (80004005).\n"), std::string::npos) << printed;
    EXPECT_EQ(dxgi::GetLiveObjectReport(), "");
}

TEST_F(D3D11Startup, AdapterOutputAndDriverTypeFollowTheOptions)
{
    // An adapter that was found is passed with the unknown type. Index 5 is beyond the two
    // adapters, so none is passed and the type is hardware; WARP is a software driver and gets no
    // adapter either.
    const struct
    {
        std::vector<std::string> options;
        bool hadAdapter;
        int32_t driverType;
        bool output;
    } cases[] = {
        {{}, true, d3d11::kDriverTypeUnknown, false},
        {{"-gpu", "1", "-adapter", "1"}, true, d3d11::kDriverTypeUnknown, false},
        {{"-gpu", "5"}, false, d3d11::kDriverTypeHardware, false},
        {{"-force-driver-type-warp"}, false, d3d11::kDriverTypeWarp, false},
    };
    for (const auto& c : cases)
    {
        Use(TwoAdapterProfile(), c.options);
        ASSERT_NE(Create(), nullptr) << printed;
        ASSERT_EQ(Calls().size(), 1u);
        EXPECT_EQ(Calls()[0].hadAdapter, c.hadAdapter);
        EXPECT_EQ(Calls()[0].driverType, c.driverType);
        EXPECT_EQ(Calls()[0].flags, d3d11::kCreateDeviceSingleThreaded);
        EXPECT_EQ(GetD3D11Globals().usesWarp, c.driverType == d3d11::kDriverTypeWarp);
        DestroyDevice();
        EXPECT_EQ(dxgi::GetLiveObjectReport(), "");
    }

    // "gpu" 1 picks the second adapter; "adapter" 1 asks for an output the
    // adapter lacks (one output each), so none is held.
    Use(TwoAdapterProfile(), {"-gpu", "1", "-adapter", "1"});
    ASSERT_NE(Create(), nullptr);
    EXPECT_NE(printed.find("Renderer: Test GPU B (ID=0x67df)"), std::string::npos) << printed;
    EXPECT_EQ(GetD3D11Globals().output, nullptr);
}

TEST_F(D3D11Startup, CreationFlagsAndMultiGpuCount)
{
    // The count is held between 1 and 4: 7 becomes 4, 0 and -3 become 1, and an option without a
    // value gives 1. Among the flags, 1 is the single-threaded bit, which
    // -force-d3d11-no-singlethreaded takes away, and 9 is that bit plus 8 from
    // -force-d3d11-nothreads.
    const struct
    {
        std::vector<std::string> options;
        uint32_t flags;
        int32_t multiGpu;
    } cases[] = {
        {{"-force-multigpu", "7"}, 1, 4},
        {{"-force-multigpu", "0"}, 1, 1},
        {{"-force-multigpu", "-3"}, 1, 1},
        {{"-force-multigpu"}, 1, 1},
        {{"-force-multigpu", "2", "-force-d3d11-no-singlethreaded"}, 0, 2},
        {{"-force-d3d11-nothreads"}, 9, 1},
    };
    for (const auto& c : cases)
    {
        Use(TwoAdapterProfile(), c.options);
        ASSERT_NE(Create(), nullptr) << printed;
        EXPECT_EQ(Calls()[0].flags, c.flags);
        EXPECT_EQ(static_cast<GfxDeviceD3D11*>(m_Device)->GetMultiGpuCount(), c.multiGpu);
        DestroyDevice();
    }
}

TEST_F(D3D11Startup, DeviceObjectHandsOutTheDeviceAndReleasesAllAtDestruction)
{
    d3d11kit::DeviceProfile profile = TwoAdapterProfile();
    // An optional device interface and the optional context interface are missing, so creation has
    // to go on without them instead of failing.
    profile.hasDevice2 = false;
    profile.hasContext1 = false;
    Use(profile, {});
    InstallD3DWiring();
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererD3D11);
    EXPECT_EQ(m_Device->GetMaxBufferedFrames(), 2);
    EXPECT_EQ(m_Device->GetNativeGfxDevice(), GetD3D11Device());
    EXPECT_EQ(GetPluginD3D11Device(), static_cast<void*>(GetD3D11Device()));
    EXPECT_EQ(GetRecordedGfxRenderer(), kGfxRendererD3D11);
    // Optional interfaces: what exists is held, what does not stays null.
    EXPECT_NE(GetD3D11Globals().device1, nullptr);
    EXPECT_EQ(GetD3D11Globals().device2, nullptr);
    EXPECT_EQ(GetD3D11Globals().context1, nullptr);
    EXPECT_NE(GetD3D11Globals().factory2, nullptr);
    EXPECT_EQ(dxgi::GetLiveObjectCount("Device"), 1);

    DestroyDevice();
    // D3D11 may put off destroying objects that are still bound or queued, so the context is
    // cleared and flushed once before the device is gone.
    EXPECT_EQ(d3d11kit::GetClearStateCount(), 1);
    EXPECT_EQ(d3d11kit::GetFlushCount(), 1);
    EXPECT_EQ(GetD3D11Device(), nullptr);
    EXPECT_EQ(dxgi::GetLiveObjectReport(), "");
    UninstallD3DWiring();
    EXPECT_EQ(GetPluginD3D11Device(), nullptr);
}

// Without the kit's modules (a real run) the factory the selection calls
// answers null, and the two lines show why.
TEST_F(D3D11Startup, RealRunHasNoModulesSoTheFactoryAnswersNull)
{
    ForgetD3D11Libraries();
    d3d11kit::UnregisterD3D11KitModules();
    SetD3DSystemModules(nullptr);
    EXPECT_EQ(Create(), nullptr);
    EXPECT_EQ(printed.rfind("d3d11: could not load dd3d11.dll", 0), 0u);
}
} // namespace
