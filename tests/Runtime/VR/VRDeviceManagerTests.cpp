// The device manager: the requested names, creation over the registry,
// unloading with the saved render scales, the reload at the frame start,
// the cannot-be-disabled warnings and the start-up steps.

#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/VR/VRTestSupport.h"

namespace
{
using namespace vrtest;

std::vector<std::string> Plain(const dynamic_array<CoreString>& names)
{
    std::vector<std::string> out;
    for (const CoreString& name : names)
        out.push_back(name.c_str());
    return out;
}

class VRDeviceManagerTest : public VRFixture
{
protected:
    void TearDown() override
    {
        ParseCommonCommandLineOptions(0, nullptr);
        VRFixture::TearDown();
    }
    std::vector<std::string> Requested()
    {
        dynamic_array<CoreString> names(kMemVR);
        VRDeviceManager::GetRequestedDevices(names);
        return Plain(names);
    }
    std::string Loaded() { return VRDeviceManager::Get()->GetLoadedDeviceName().c_str(); }
    // Registers recorders under every name but "None".
    void RegisterAll(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            RegisterVRDeviceDefinition(RecorderDefinition(name));
    }
};

TEST_F(VRDeviceManagerTest, TheOptionsNamesGoInFrontOfTheBuildListUnlessTheBuildListsNone)
{
    struct Case
    {
        std::vector<const char*> build;
        std::vector<const char*> argv;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{"Oculus"}, {"player", "-vrmode", "openvr,stereo"}, {"openvr", "stereo", "Oculus"}},
        {{}, {"player", "-vrmode", "stereo"}, {"None"}},
        {{"Oculus"}, {"player"}, {"Oculus"}},
        {{"Oculus"}, {"player", "-vrmode"}, {"Oculus"}},
        {{"Oculus"}, {"player", "-vrmode", ",,split,,,stereo,"}, {"split", "stereo", "Oculus"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected.front());
        dynamic_array<CoreString> build(kMemVR);
        for (const char* name : c.build)
            build.push_back(CoreString(name));
        m_Build->SetEnabledVRDevices(build);
        ParseCommonCommandLineOptions(static_cast<int32_t>(c.argv.size()), c.argv.data());
        EXPECT_EQ(c.expected, Requested());
        dynamic_array<CoreString> supported(kMemVR);
        VRDeviceManager::GetSupportedVRDevices(supported);
        EXPECT_EQ(c.expected, Plain(supported));
    }
}

TEST_F(VRDeviceManagerTest, TheFirstUsableNameWinsAndNoneEndsTheSearch)
{
    struct Case
    {
        std::vector<const char*> names;
        bool firstInitializes;
        std::string loaded;
    };
    const std::vector<Case> cases = {
        {{"Oculus", "OpenVR"}, true, "OpenVR"},
        {{"missing", "None", "OpenVR"}, true, "None"},
        {{"Split", "OpenVR"}, false, "OpenVR"},
        {{"OPENVR"}, true, "OpenVR"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.loaded);
        ClearVRDeviceDefinitions();
        BuildFor({"OpenVR", "split", "None"});
        RegisterAll({"split", "OpenVR"});
        RegisterVRDeviceDefinition(RecorderDefinition("None"));
        // A runtime that refuses: only the first recorder refuses.
        Configured().initializeResult = c.firstInitializes;
        if (!c.firstInitializes)
        {
            VRDeviceDefinition refusing = RecorderDefinition("split");
            refusing.initialize = [](VRDeviceCallbacks*) { return false; };
            RegisterVRDeviceDefinition(refusing);
            Configured().initializeResult = true;
        }
        dynamic_array<CoreString> names(kMemVR);
        for (const char* name : c.names)
            names.push_back(CoreString(name));
        CreateVRDevice(names, true);
        EXPECT_EQ(c.loaded, Loaded());
        EXPECT_EQ(c.loaded != "None", GetVRDevice() != nullptr);
        EXPECT_EQ(GetVRDevice(), GetVRModuleInterface());
        VRDeviceManager::UnloadDevice();
        EXPECT_EQ(nullptr, GetVRModuleInterface());
    }
}

TEST_F(VRDeviceManagerTest, NullEntryPointsMeanSuccessAndAbsence)
{
    BuildFor({"bare"});
    VRDeviceDefinition bare;
    std::memset(&bare, 0, sizeof(bare));
    std::strcpy(bare.name, "bare");
    RegisterVRDeviceDefinition(bare);
    CreateVRDevice(Names({"bare"}), true);
    VRDevice* device = GetVRDevice();
    ASSERT_NE(nullptr, device);
    device->Activate();
    EXPECT_FALSE(device->IsPresent());
    EXPECT_FALSE(device->IsActive());
    EXPECT_EQ(nullptr, device->GetAdapterLuid());
    EXPECT_TRUE(device->CanChangePauseState(0));
    EXPECT_STREQ("", device->GetDeviceModel());
}

TEST_F(VRDeviceManagerTest, CreationPrintsTheRequestedName)
{
    BuildFor({"OpenVR"});
    RegisterAll({"OpenVR"});
    testing::internal::CaptureStdout();
    CreateVRDevice(Names({"openvr"}), true);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("[VRDevice] Successfully created device openvr.\n")) << printed;
    testing::internal::CaptureStdout();
    CreateVRDevice(Names({"OpenVR"}), false);
    EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStdout().find("Successfully"));
    EXPECT_FALSE(VRDeviceManager::Get()->IsInitialised());
}

TEST_F(VRDeviceManagerTest, ScalesComeBackUnderTheDefinitionsNameOnly)
{
    BuildFor({"OpenVR"});
    RegisterAll({"OpenVR"});
    CreateVRDevice(Names({"OpenVR"}), true);
    GetVRDevice()->SetRenderScale(1.5f);
    GetVRDevice()->SetRenderViewportScale(0.25f);
    VRDeviceManager::UnloadDevice();
    EXPECT_EQ("None", Loaded());

    CreateVRDevice(Names({"OpenVR"}), true);
    EXPECT_FLOAT_EQ(1.5f, GetVRDevice()->GetRenderScale());
    EXPECT_FLOAT_EQ(0.25f, GetVRDevice()->GetRenderViewportScale());
    // A request that differs in case finds the definition but not its
    // scales: the device starts at the defaults.
    CreateVRDevice(Names({"openvr"}), true);
    EXPECT_FLOAT_EQ(1.0f, GetVRDevice()->GetRenderScale());
    EXPECT_FLOAT_EQ(1.0f, GetVRDevice()->GetRenderViewportScale());
}

TEST_F(VRDeviceManagerTest, LoadByNameActsAtTheNextFrameStartOnceTheDeviceIsReal)
{
    BuildFor({"recorder", "stereo"});
    RegisterAll({"recorder"});
    RegisterStereoVRDeviceDefinition();
    CreateVRDevice(Names({"recorder"}), true);
    VRDeviceManager::LoadDeviceByName(Names({"stereo"}), true);
    EXPECT_STREQ("recorder", GetVRDevice()->GetDeviceName());
    EXPECT_TRUE(VRDeviceManager::Get()->IsReloadPending());
    EXPECT_TRUE(VRDeviceManager::IsEnableRequested());

    // The null device: the reload waits.
    FenceDevice nullDevice(kGfxRendererNull);
    UseDevice(&nullDevice);
    VRDeviceManager::BeginFrame();
    EXPECT_STREQ("recorder", GetVRDevice()->GetDeviceName());
    UseDevice(&m_Device);
    VRDeviceManager::BeginFrame();
    ASSERT_NE(nullptr, GetVRDevice());
    EXPECT_STREQ("stereo", GetVRDevice()->GetDeviceName());
    EXPECT_TRUE(GetVRDevice()->IsActive());
    EXPECT_FALSE(VRDeviceManager::Get()->IsReloadPending());

    // An empty list unloads the device and makes none.
    VRDeviceManager::LoadDeviceByName(Names({}), false);
    VRDeviceManager::BeginFrame();
    EXPECT_EQ(nullptr, GetVRDevice());
    EXPECT_EQ("None", Loaded());
}

TEST_F(VRDeviceManagerTest, ADeviceThatCannotBeDisabledWarnsAndStays)
{
    Configured().cannotBeDisabled = true;
    VRDevice* device = StartRecorder();
    ASSERT_TRUE(device->IsActive());
    LogCapture log;
    VRDeviceManager::SetVREnabled(false);
    VRDeviceManager::LoadDeviceByName(Names({"stereo"}), true);
    ASSERT_EQ(2u, log.Logs().size());
    EXPECT_EQ(1, log.Count("VRDevice recorder cannot be disabled on this platform."));
    EXPECT_EQ(1, log.Count("VRDevice recorder cannot be unloaded on this platform. Requested VRDevice stereo will not "
                           "be loaded."));
    EXPECT_TRUE(device->IsActive());
    EXPECT_FALSE(VRDeviceManager::Get()->IsReloadPending());
    // Without the flag, disabling deactivates.
    Configured().cannotBeDisabled = false;
    StartRecorder();
    VRDeviceManager::SetVREnabled(false);
    EXPECT_FALSE(GetVRDevice()->IsActive());
    EXPECT_EQ((std::vector<std::string>{"render 5 0", "insert 1", "wait 1", "main 2 0", "main 11 0"}), Events().Take());
}

TEST_F(VRDeviceManagerTest, StartUpMakesTheDeviceUninitialisedThenInitialisesAndActivatesIt)
{
    BuildFor({"recorder", "stereo"});
    RegisterAll({"recorder"});
    GetGlobalCallbacks().beforeGraphicsDeviceCreated.Invoke();
    VRDevice* device = GetVRDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_STREQ("recorder", device->GetDeviceName());
    EXPECT_FALSE(VRDeviceManager::Get()->IsInitialised());
    EXPECT_NE(nullptr, FindVRDeviceDefinition("stereo"));
    // Not initialised: no loop hook yet.
    EXPECT_EQ(nullptr, GetPlayerLoopHookTable()[PlayerLoopSlot::VRPreUpdate]);
    EXPECT_NE(nullptr, GetPlayerLoopHookTable()[PlayerLoopSlot::VRBeginFrame]);

    testing::internal::CaptureStdout();
    GetGlobalCallbacks().beforeFirstSceneLoad.Invoke();
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("[VRDevice] Successfully created device recorder.\n"));
    EXPECT_EQ(device, GetVRDevice());
    EXPECT_TRUE(VRDeviceManager::Get()->IsInitialised());
    EXPECT_TRUE(device->IsActive());
    EXPECT_NE(nullptr, GetPlayerLoopHookTable()[PlayerLoopSlot::VRPreUpdate]);

    // Quitting deactivates, leaving play mode unloads (the hooks go).
    GetGlobalCallbacks().playerQuitting.Invoke();
    EXPECT_FALSE(device->IsActive());
    GetGlobalCallbacks().exitPlayMode.Invoke();
    EXPECT_EQ(nullptr, GetVRDevice());
    EXPECT_EQ(nullptr, GetPlayerLoopHookTable()[PlayerLoopSlot::VRPreUpdate]);
    EXPECT_EQ(nullptr, GetPlayerLoopHookTable().vrLateUpdateHook);
}

TEST_F(VRDeviceManagerTest, AFirstSceneRequestOfAnotherNameReplacesTheEarlyDevice)
{
    BuildFor({"recorder", "stereo"});
    RegisterAll({"recorder"});
    GetGlobalCallbacks().beforeGraphicsDeviceCreated.Invoke();
    ASSERT_NE(nullptr, GetVRDevice());
    const char* argv[] = {"player", "-vrmode", "stereo"};
    ParseCommonCommandLineOptions(3, argv);
    testing::internal::CaptureStdout();
    GetGlobalCallbacks().beforeFirstSceneLoad.Invoke();
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("[VRDevice] Successfully created device stereo."));
    ASSERT_NE(nullptr, GetVRDevice());
    EXPECT_STREQ("stereo", GetVRDevice()->GetDeviceName());
    EXPECT_TRUE(GetVRDevice()->IsActive());
}

TEST_F(VRDeviceManagerTest, TheFrameStartSetsTheQuitFlagsForARuntimeThatWantsToQuit)
{
    StartRecorder();
    Configured().quitWish = true;
    SetApplicationQuitFlags(false);
    VRDeviceManager::BeginFrame();
    EXPECT_TRUE(IsApplicationQuitRequested());
    SetApplicationQuitFlags(false);
}
} // namespace
