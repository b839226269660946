#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Plugins/PluginTestSupport.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/ManagerTestSupport.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/NativePlugins.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"

namespace
{
std::vector<std::string> s_Calls;

struct ProbeRecorder
{
    void (*record)(const char* text);
};
ProbeRecorder s_Recorder = {[](const char* text) { s_Calls.push_back(text); }};

void RecordDeviceEvent(int32_t eventType)
{
    s_Calls.push_back("callbacks:device(" + std::to_string(eventType) + ")");
}

bool CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() && out.good();
}

// A data folder whose "Plugins" folder holds the two probe plug-ins as
// "libprobe_a.so" and "probe_b.so", a text file "fake.so", and a probe copy
// beside "Plugins" that must never be found.
class NativePluginPreloadTest : public ManagerTableFixture
{
protected:
    void SetUp() override
    {
        ManagerTableFixture::SetUp();
        DestroyPluginEventQueue();
        CleanupPluginInterfaceRegistry();
        InitializePluginInterfaceRegistry();
        RegisterGraphicsPluginInterface();
        GetPluginInterfaceRegistry()->RegisterInterfaceSplit(0x5052454C4F414450ull, 0x524F424531323334ull, &s_Recorder);
        s_Calls.clear();
        m_Folder = testsupport::MakeScratchFolder("preload");
        ASSERT_FALSE(m_Folder.empty());
        ASSERT_EQ(mkdir((m_Folder + "/Plugins").c_str(), 0755), 0);
        ASSERT_TRUE(CopyFile(ORVEX_PRELOAD_PROBE_A, m_Folder + "/Plugins/libprobe_a.so"));
        ASSERT_TRUE(CopyFile(ORVEX_PRELOAD_PROBE_B, m_Folder + "/Plugins/probe_b.so"));
        ASSERT_TRUE(CopyFile(ORVEX_PRELOAD_PROBE_A, m_Folder + "/outside.so"));
        std::ofstream(m_Folder + "/Plugins/fake.so") << "not a library";
        SetDataPath(m_Folder.c_str());
        GetGlobalCallbacks().graphicsDeviceEvent.Register(RecordDeviceEvent);
    }
    void TearDown() override
    {
        GetGlobalCallbacks().graphicsDeviceEvent.Unregister(RecordDeviceEvent);
        UnloadAllNativePlugins();
        SetDataPath("");
        testsupport::RemoveTree(m_Folder);
        CleanupPluginInterfaceRegistry();
        ResetRecordedGfxRenderer();
        ManagerTableFixture::TearDown();
    }

    BuildSettings* InstallBuildSettings(const std::vector<CoreString>& names)
    {
        BuildSettings* settings = static_cast<BuildSettings*>(
            Object::Produce(&BuildSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        settings->SetPreloadedPlugins(names.data(), static_cast<uint32_t>(names.size()));
        SetManagerInContext(kBuildSettingsSlot, settings);
        return settings;
    }

    std::string m_Folder;
};

TEST_F(NativePluginPreloadTest, EachPluginLoadsInOrderThenAllLoadedGetTheDeviceEvent)
{
    BuildSettings* settings = InstallBuildSettings({"probe_a", "probe_b.so"});
    EXPECT_TRUE(GetGlobalCallbacks().engineSettingsLoaded.IsRegistered(PreloadNativePlugins));
    GetGlobalCallbacks().engineSettingsLoaded.Invoke();
    const std::vector<std::string> expected = {"a:load",
                                               "callbacks:device(0)",
                                               "a:device(null,4,0)",
                                               "b:load",
                                               "callbacks:device(0)",
                                               "a:device(null,4,0)",
                                               "b:device(null,4,0)"};
    EXPECT_EQ(s_Calls, expected);
    EXPECT_EQ(GetNativePluginCount(), 2u);
    EXPECT_EQ(GetRecordedGfxRenderer(), kGfxRendererNull);

    // A name already loaded is remembered and not loaded again.
    s_Calls.clear();
    void* module = nullptr;
    EXPECT_STREQ(FindNativePlugin("probe_a", &module), (m_Folder + "/Plugins/libprobe_a.so").c_str());
    EXPECT_NE(module, nullptr);
    EXPECT_TRUE(s_Calls.empty());

    DestroyAndFreeObject(settings);
    EXPECT_FALSE(GetGlobalCallbacks().engineSettingsLoaded.IsRegistered(PreloadNativePlugins));
}

TEST_F(NativePluginPreloadTest, EmptyListOrNoBuildSettingsLoadsAndSendsNothing)
{
    GetGlobalCallbacks().engineSettingsLoaded.Invoke();
    BuildSettings* settings = InstallBuildSettings({});
    GetGlobalCallbacks().engineSettingsLoaded.Invoke();
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ(GetNativePluginCount(), 0u);
    DestroyAndFreeObject(settings);
}

TEST_F(NativePluginPreloadTest, NamesResolveOnlyToLibrariesDirectlyInThePluginsFolder)
{
    const char* refused[] = {"../outside.so", "../outside", "outside", "Plugins/probe_b.so", "x\\probe_b.so", "fake",
                             "fake.so",       "",           "missing"};
    for (const char* name : refused)
    {
        SCOPED_TRACE(name);
        LogCapture log;
        void* module = reinterpret_cast<void*>(1);
        CoreString path;
        EXPECT_FALSE(ResolveNativePluginPath(name, path));
        EXPECT_STREQ(FindNativePlugin(name, &module), name) << "an unresolved name comes back unchanged";
        EXPECT_EQ(module, nullptr);
        EXPECT_EQ(log.Count("was not found"), 1);
    }
    EXPECT_EQ(GetNativePluginCount(), 0u);
    EXPECT_TRUE(s_Calls.empty());

    CoreString path;
    ASSERT_TRUE(ResolveNativePluginPath("probe_b", path));
    EXPECT_EQ(path, CoreString((m_Folder + "/Plugins/probe_b.so").c_str()));
    // A link inside the folder may point anywhere: refused.
    ASSERT_EQ(symlink((m_Folder + "/outside.so").c_str(), (m_Folder + "/Plugins/linked.so").c_str()), 0);
    EXPECT_FALSE(ResolveNativePluginPath("linked", path));
    unlink((m_Folder + "/Plugins/linked.so").c_str());
}
// An ELF header of another machine: never handed to the dynamic loader.
void WriteForeignElf(const std::string& path, uint8_t elfClass, uint16_t machine)
{
    unsigned char header[52] = {0x7f, 'E', 'L', 'F', elfClass, 1, 1};
    header[16] = 3; // a shared object
    header[18] = static_cast<unsigned char>(machine & 0xFF);
    header[19] = static_cast<unsigned char>(machine >> 8);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof(header));
}

TEST_F(NativePluginPreloadTest, TheMonoCopyWinsAndAnArchitectureFolderHidesThePluginsFolder)
{
    ASSERT_EQ(mkdir((m_Folder + "/Mono").c_str(), 0755), 0);
    ASSERT_TRUE(CopyFile(ORVEX_PRELOAD_PROBE_B, m_Folder + "/Mono/libprobe_a.so"));
    CoreString path;
    ASSERT_TRUE(ResolveNativePluginPath("probe_a", path));
    EXPECT_STREQ(path.c_str(), (m_Folder + "/Mono/libprobe_a.so").c_str());
    EXPECT_STREQ(FindPluginLibraryPath("probe_a").c_str(), (m_Folder + "/Plugins/libprobe_a.so").c_str());
    EXPECT_STREQ(FindMonoFolderLibraryPath("probe_b").c_str(), "probe_b");

    ASSERT_EQ(mkdir((m_Folder + "/Plugins/x86_64").c_str(), 0755), 0);
    EXPECT_STREQ(FindPluginLibraryPath("probe_b").c_str(), "probe_b");
    ASSERT_TRUE(CopyFile(ORVEX_PRELOAD_PROBE_B, m_Folder + "/Plugins/x86_64/probe_c.so"));
    EXPECT_STREQ(FindPluginLibraryPath("probe_c").c_str(), (m_Folder + "/Plugins/x86_64/probe_c.so").c_str());
    EXPECT_STREQ(FindNativePlugin("probe_a", nullptr), (m_Folder + "/Mono/libprobe_a.so").c_str());
    EXPECT_EQ(s_Calls, std::vector<std::string>{"b:load"});
}

TEST_F(NativePluginPreloadTest, AForeignArchitectureIsReportedAndNothingLoads)
{
    struct Case
    {
        const char* name;
        uint8_t elfClass;
        uint16_t machine;
        const char* architecture;
        const char* machineError;
    } cases[] = {
        {"old32", 1, 3, "x86", nullptr},
        {"arm", 2, 183, "ARM", nullptr},
        {"odd", 2, 0x1234, "Unknown", "machine type, the value vas 0x1234"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string file = m_Folder + "/Plugins/" + c.name + ".so";
        WriteForeignElf(file, c.elfClass, c.machine);
        LogCapture log;
        void* module = reinterpret_cast<void*>(1);
        EXPECT_EQ(FindNativePlugin(c.name, &module), c.name) << "the name pointer itself";
        EXPECT_EQ(module, nullptr);
        std::string expected = "Failed to load '" + file + "', expected x64 architecture, but was " + c.architecture +
                               " architecture. You must recompile your plugin for x64 architecture.";
        EXPECT_EQ(log.Count(expected), 1);
        EXPECT_EQ(log.Count("machine type, the value vas"), c.machineError != nullptr ? 1 : 0);
        if (c.machineError != nullptr)
        {
            EXPECT_EQ(log.Count(c.machineError), 1);
        }
    }
    EXPECT_EQ(GetNativePluginCount(), 0u);
    EXPECT_EQ(GetLibraryMachineType((m_Folder + "/Plugins/probe_b.so").c_str()), kPluginArchitectureX64);
    EXPECT_EQ(GetLibraryMachineType((m_Folder + "/Plugins/fake.so").c_str()), kPluginArchitectureUnknown);
    EXPECT_STREQ(GetPluginArchitectureName(9), "Unidentified");
}

TEST_F(NativePluginPreloadTest, ResolvingTwiceKeepsOneRecordAndLoadsOnce)
{
    void* first = nullptr;
    void* second = nullptr;
    const char* path = FindNativePlugin("probe_b", &first);
    EXPECT_EQ(FindNativePlugin("probe_b", &second), path) << "the cached path";
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(GetNativePluginCount(), 1u);
    EXPECT_EQ(s_Calls, std::vector<std::string>{"b:load"});

    // A name that finds nothing is cached too and never loads.
    const char* missing = FindNativePlugin("missing", nullptr);
    EXPECT_STREQ(missing, "missing");
    EXPECT_EQ(FindNativePlugin("missing", nullptr), missing);
}

TEST_F(NativePluginPreloadTest, AudioEffectDefinitionsComeFromTheRecordAtTheIndex)
{
    FindNativePlugin("probe_a", nullptr);
    FindNativePlugin("probe_b", nullptr);
    void* definitions = nullptr;
    EXPECT_EQ(GetNativePluginAudioEffectDefinitions(0, &definitions), 0) << "probe_a has no entry point";
    EXPECT_EQ(definitions, nullptr);
    EXPECT_EQ(GetNativePluginAudioEffectDefinitions(1, &definitions), 3);
    EXPECT_NE(definitions, nullptr);
    definitions = nullptr;
    EXPECT_EQ(GetNativePluginAudioEffectDefinitions(GetNativePluginCount(), &definitions), 0);
    EXPECT_EQ(definitions, nullptr);
}

// The null device, tracing its plug-in event notifications.
class TracingDevice : public NullGfxDevice
{
public:
    void BeforePluginEvent() override { s_Calls.push_back("device:before"); }
    void AfterPluginEvent() override { s_Calls.push_back("device:after"); }
};

TEST_F(NativePluginPreloadTest, RenderEventsReachOnlyRecordsWithTheEntryPointBetweenDeviceNotifications)
{
    InstallPlayerWiringEntry("playerloop");
    FindNativePlugin("probe_a", nullptr);
    FindNativePlugin("probe_b", nullptr);
    s_Calls.clear();
    SendRenderEventToPlugins(5);
    EXPECT_TRUE(s_Calls.empty()) << "no device";

    TracingDevice device;
    SetMainGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
    SendRenderEventToPlugins(5);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"device:before", "b:render(5)", "device:after"}));

    // A plug-in loaded while a device exists hears of that device at once.
    s_Calls.clear();
    ASSERT_TRUE(CopyFile(ORVEX_PRELOAD_PROBE_A, m_Folder + "/Plugins/late.so"));
    FindNativePlugin("late", nullptr);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"a:load", "a:device(null,4,0)"}));
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    UninstallPlayerWiringEntry("playerloop");
}
} // namespace
