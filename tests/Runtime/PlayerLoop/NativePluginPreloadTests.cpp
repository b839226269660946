#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Plugins/PluginTestSupport.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/ManagerTestSupport.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/NativePlugins.h"
#include "Support/LogCapture.h"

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
        for (const char* file : {"/Plugins/libprobe_a.so", "/Plugins/probe_b.so", "/Plugins/fake.so", "/outside.so"})
            unlink((m_Folder + file).c_str());
        rmdir((m_Folder + "/Plugins").c_str());
        rmdir(m_Folder.c_str());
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
    EXPECT_EQ(GetLoadedNativePluginCount(), 2u);
    EXPECT_EQ(GetRecordedGfxRenderer(), kGfxRendererNull);

    // A name already loaded is remembered and not loaded again.
    s_Calls.clear();
    void* module = nullptr;
    EXPECT_EQ(FindNativePlugin("probe_a", &module), CoreString((m_Folder + "/Plugins/libprobe_a.so").c_str()));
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
    EXPECT_EQ(GetLoadedNativePluginCount(), 0u);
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
        EXPECT_EQ(FindNativePlugin(name, &module), name) << "an unresolved name comes back unchanged";
        EXPECT_EQ(module, nullptr);
        EXPECT_EQ(log.Count("was not found"), 1);
    }
    EXPECT_EQ(GetLoadedNativePluginCount(), 0u);
    EXPECT_TRUE(s_Calls.empty());

    CoreString path;
    ASSERT_TRUE(ResolveNativePluginPath("probe_b", path));
    EXPECT_EQ(path, CoreString((m_Folder + "/Plugins/probe_b.so").c_str()));
    // A link inside the folder may point anywhere: refused.
    ASSERT_EQ(symlink((m_Folder + "/outside.so").c_str(), (m_Folder + "/Plugins/linked.so").c_str()), 0);
    EXPECT_FALSE(ResolveNativePluginPath("linked", path));
    unlink((m_Folder + "/Plugins/linked.so").c_str());
}
} // namespace
