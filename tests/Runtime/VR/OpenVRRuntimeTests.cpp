// The "OpenVR" runtime over the stand-in client (Kits/OpenVR), loaded from a
// scratch data folder's Plugins as a game ships it. Each test starts the
// runtime on a callbacks record of its own (or through a device where the
// device's part matters) and reads back what the stand-in recorded.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "Kits/D3D11/D3D11Kit.h"
#include "Kits/OpenVR/OpenVRStandIn.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Plugins/GraphicsPluginInterfaces.h"
#include "Runtime/Core/Plugins/NativePluginLoader.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/PlayerLoop/NativePlugins.h"
#include "Runtime/VR/Runtimes/OpenVRRuntime.h"
#include "Runtime/VR/VREyeTextures.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"
#include "VRTestSupport.h"

namespace
{
// What Renderer() answers when the runtime asks which graphics back end is running. The tests
// below show 21 leading to Vulkan submits and 2 to Direct3D 11 submits. It outlives a test, so
// SetUp puts it back to 21, and a test that wants another value sets it before starting the
// runtime.
int32_t s_Renderer = 21;
// Calls made to the invalidation entry of kCountingInterface. SetUp clears it, because a static
// keeps its value from one test to the next.
int32_t s_Invalidations = 0;

int32_t Renderer()
{
    return s_Renderer;
}

void CountInvalidation()
{
    ++s_Invalidations;
}

void IgnoreRegistration(VRDeviceDefinition) {}

// Stands in the registry for the engine's own definition interface, so that an invalidation asked
// for by the runtime becomes a number a test can compare. It has static storage, so the pointer
// handed to the registry stays valid through TearDown.
const VRDefinitionInterface kCountingInterface = {&IgnoreRegistration, &CountInvalidation};

// Streams the whole source buffer across in binary mode. A source that can't be opened leaves `in`
// failed, and an empty source inserts no characters, which sets the fail bit on `out`, so both
// return false. Reading through rdbuf() does not set end-of-file on `in`, which is why good()
// still holds after a full copy.
bool CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() && out.good();
}

// Three rows of four, with the offset in the last column. The empty initialiser clears the terms
// off the diagonal, so the rotation part is the identity.
openvr::HmdMatrix34_t Translation(float x, float y, float z)
{
    openvr::HmdMatrix34_t m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

// A right-handed rotation by `degrees` about y, at (x, y, z).
openvr::HmdMatrix34_t YawAt(float degrees, float x, float y, float z)
{
    // Degrees to radians; 30 gives about 0.5236. Only the four x and z terms of the rotation are
    // overwritten below, so m[1][1] stays 1 and the offset set by Translation is kept.
    const float a = degrees * 3.14159265f / 180.0f;
    openvr::HmdMatrix34_t m = Translation(x, y, z);
    m.m[0][0] = std::cos(a);
    m.m[0][2] = std::sin(a);
    m.m[2][0] = -std::sin(a);
    m.m[2][2] = std::cos(a);
    return m;
}

class OpenVRRuntimeTest : public vrtest::VRFixture
{
protected:
    void SetUp() override
    {
        VRFixture::SetUp();
        // A registry whose definition interface counts the invalidations.
        CleanupPluginInterfaceRegistry();
        InitializePluginInterfaceRegistry();
        RegisterGraphicsPluginInterface();
        // The registry entry takes a pointer to non-const, hence the cast; the interface is
        // registered under the same GUID pair the VR definition interface is looked up by.
        GetPluginInterfaceRegistry()->RegisterInterface(
            PluginGUID{kVRDefinitionInterfaceGUIDHigh, kVRDefinitionInterfaceGUIDLow},
            const_cast<VRDefinitionInterface*>(&kCountingInterface));
        s_Invalidations = 0;
        s_Renderer = 21;
        SetOpenVRRendererQuery(&Renderer);
        m_Folder = testsupport::MakeScratchFolder("openvr");
        ASSERT_FALSE(m_Folder.empty());
        ASSERT_EQ(mkdir((m_Folder + "/Plugins").c_str(), 0755), 0);
        UsePlugin(ORVEX_OPENVR_STANDIN);
        SetDataPath(m_Folder.c_str());
        BuildFor({"OpenVR"});
        RegisterOpenVRDeviceDefinition();
        // Cleared so that a callback or flag the runtime leaves alone reads as null or 0. The
        // checks that shouldPause and showSplashLayer are null depend on this.
        std::memset(&m_Record, 0, sizeof(m_Record));
    }
    void TearDown() override
    {
        // The device and the runtime go first, while the client library is still loaded, because
        // stopping them calls into it. The libraries are unloaded after that, and the registry is
        // then rebuilt with the regular definition interface in place of the counting one, so
        // later tests don't reach s_Invalidations.
        VRDeviceManager::UnloadDevice();
        ResetOpenVRRuntime();
        SetOpenVRRendererQuery(nullptr);
        UnloadAllNativePlugins();
        SetDataPath("");
        CleanupPluginInterfaceRegistry();
        InitializePluginInterfaceRegistry();
        RegisterGraphicsPluginInterface();
        RegisterVRDefinitionInterface();
        VRFixture::TearDown();
    }
    void UsePlugin(const char* path) { ASSERT_TRUE(CopyFile(path, m_Folder + "/Plugins/openvr_api.so")); }

    // The stand-in's control surface, loading the library (as the runtime
    // would) on first use and restoring its defaults.
    OpenVRStandInControl& Control()
    {
        if (m_Control == nullptr)
        {
            void* module = nullptr;
            FindNativePlugin("openvr_api", &module);
            EXPECT_NE(module, nullptr);
            auto reset = reinterpret_cast<OpenVRStandInResetFunction>(FindNativePluginSymbol(module, "openvrStandIn_Reset"));
            auto control =
                reinterpret_cast<OpenVRStandInControlFunction>(FindNativePluginSymbol(module, "openvrStandIn_Control"));
            m_Counts = reinterpret_cast<OpenVRStandInCountsFunction>(FindNativePluginSymbol(module, "openvrStandIn_Counts"));
            m_Submits =
                reinterpret_cast<OpenVRStandInSubmitsFunction>(FindNativePluginSymbol(module, "openvrStandIn_Submits"));
            // The reset comes before the record is handed out. It also restarts the counters: the
            // start-failure cases expect 1 shutdown in one case and 0 in the next.
            reset();
            m_Control = control();
        }
        return *m_Control;
    }
    const OpenVRStandInCounts& Counts()
    {
        Control();
        return *m_Counts();
    }
    // Copies the recorded submits into a vector, so the list in hand does not change with later
    // frames. The record grows over the whole test: after two frames of two eyes it holds four
    // entries, and the second frame starts at index 2.
    std::vector<OpenVRStandInSubmit> Submits()
    {
        Control();
        int32_t count = 0;
        const OpenVRStandInSubmit* submits = m_Submits(&count);
        return std::vector<OpenVRStandInSubmit>(submits, submits + count);
    }
    // Control() has to come before the start. If the first Control() call came afterwards, its
    // reset would wipe the counts and submits that the start had just produced.
    bool Start()
    {
        Control();
        return OpenVRInitialize(&m_Record);
    }
    // Main and Render call the record's callbacks directly on the calling thread, so the order of
    // the calls in a test is the order of the events. The callbacks exist only after a successful
    // Start(), since SetUp clears the record.
    void Main(int32_t event, int32_t data = 0) { m_Record.onMainThreadEvent(event, data); }
    void Render(int32_t event, int32_t data = 0) { m_Record.onRenderThreadEvent(event, data); }
    // Expects the index to be accepted, so a refusal fails the test. The one check of a refused
    // index, 6, therefore calls getNode itself.
    VRNodeRecord Node(int32_t index)
    {
        VRNodeRecord node;
        EXPECT_TRUE(m_Record.getNode(index, &node));
        return node;
    }
    // Names and buttons start at zero and the axes at 255, a value none of the tests expects the
    // runtime to write. An axis still reading 255 was not touched, which is how the controller
    // test tells "left alone" from "written as 0".
    std::vector<VRControllerRecord> Controllers()
    {
        std::vector<VRControllerRecord> records(kVRMaxControllers);
        for (VRControllerRecord& record : records)
        {
            std::memset(&record, 0, sizeof(record));
            for (float& axis : record.axes)
                axis = 255.0f;
        }
        m_Record.getControllerStates(records.data());
        return records;
    }

    std::string m_Folder;
    VRDeviceCallbacks m_Record;
    OpenVRStandInControl* m_Control = nullptr;
    OpenVRStandInCountsFunction m_Counts = nullptr;
    OpenVRStandInSubmitsFunction m_Submits = nullptr;
};

TEST_F(OpenVRRuntimeTest, OnlyDirect3D11AndVulkanStartAndOtherRenderersNeverLoadTheLibrary)
{
    // OpenVRInitialize is called directly here. Start() would go through Control(), which loads
    // the library, and the plugin count checked after the loop could then not be 0.
    for (int32_t renderer : {1, 4, 8, 11, 17, 18})
    {
        s_Renderer = renderer;
        EXPECT_FALSE(OpenVRInitialize(&m_Record)) << renderer;
    }
    EXPECT_EQ(GetNativePluginCount(), 0u);
    EXPECT_EQ(GetOpenVRRuntimeState(), nullptr);
    EXPECT_FALSE(OpenVRIsPresent());
    LogCapture log;
    s_Renderer = 21;
    ASSERT_TRUE(Start());
    EXPECT_EQ(log.Count("OpenVR initialized!"), 1);
    EXPECT_TRUE(OpenVRIsPresent());
    EXPECT_EQ(m_Record.deviceViewMode, 1);
    EXPECT_EQ(m_Record.handlesFramePacing, 1);
    EXPECT_EQ(m_Record.fenceMode, 2);
    EXPECT_EQ(m_Record.gpuFlushMode, 2);
    // The five flags are added so that one comparison covers them: with flags of 0 or 1, a single
    // missing one gives 4.
    EXPECT_EQ(m_Record.hasTrackedNodes + m_Record.hasFieldOfView + m_Record.hasAspect +
                  m_Record.hasStereoSeparation + m_Record.hasDeviceViewRect,
              5);
    EXPECT_NE(m_Record.nativeHandle, nullptr);
    EXPECT_EQ(m_Record.shouldPause, nullptr);
    EXPECT_EQ(m_Record.showSplashLayer, nullptr);
    // The start polls the poses once by itself, before any frame event. Tests that count polls or
    // read frame statistics straight after Start() build on this.
    EXPECT_EQ(Counts().waitGetPoses, 1);
    // Shutdown comes in two steps. The render-thread event stops the client and clears the native
    // handle; the state is expected to be gone after the main-thread event that follows.
    Render(kVRRenderShutdown);
    EXPECT_EQ(log.Count("OpenVR Shutdown"), 1);
    EXPECT_EQ(m_Record.nativeHandle, nullptr);
    EXPECT_EQ(Counts().shutdown, 1);
    Main(kVRMainShutdown);
    EXPECT_EQ(GetOpenVRRuntimeState(), nullptr);
}

TEST_F(OpenVRRuntimeTest, TheDefinitionFollowsSplitAndNamesTheLibrary)
{
    BuildFor({"split", "OpenVR", "stereo"});
    // SetUp has already registered the OpenVR definition, so the list is emptied before the
    // built-in ones are registered and the count of 3 checked. The list given to BuildFor has
    // split at 0 and OpenVR at 1, yet they are found at 1 and 2, so the position comes from the
    // registration order and not from that list.
    ClearVRDeviceDefinitions();
    RegisterBuiltinVRDeviceDefinitions();
    ASSERT_EQ(GetVRDeviceDefinitionCount(), 3);
    EXPECT_STREQ(GetVRDeviceDefinition(1).name, "split");
    const VRDeviceDefinition& openVR = GetVRDeviceDefinition(2);
    EXPECT_STREQ(openVR.name, "OpenVR");
    EXPECT_STREQ(openVR.displayName, "OpenVR");
    EXPECT_EQ(openVR.libraryCount, 1);
    EXPECT_STREQ(openVR.libraryNames[0], "openvr_api");
    EXPECT_EQ(openVR.flag0, 1);
    EXPECT_EQ(openVR.isHeadMounted, 1);
    EXPECT_NE(openVR.getAdapterLuid, nullptr);
}

TEST_F(OpenVRRuntimeTest, AMissingExportIsNamedOnceAndTheStartFails)
{
    // Replaces the copy made by SetUp under the same file name. This works because nothing has
    // loaded the library yet, so the test must not call Control() or Start() before the failing
    // start.
    UsePlugin(ORVEX_OPENVR_STANDIN_MISSING_EXPORT);
    LogCapture log;
    EXPECT_FALSE(OpenVRInitialize(&m_Record));
    EXPECT_EQ(log.Count("VR: OpenVR could not be loaded: Failed to load symbol"), 1);
    EXPECT_EQ(log.Count("Failed to load symbol VR_IsHmdPresent. This is likely due to an old version of the SteamVR "
                        "package that contains openvr_api.dll. Please update to the latest SteamVR package."),
              1);
    EXPECT_EQ(GetOpenVRRuntimeState(), nullptr);
}

TEST_F(OpenVRRuntimeTest, StartFailuresLogTheClientsErrorAndShutAStartedClientDown)
{
    struct Case
    {
        const char* name;
        void (*inject)(OpenVRStandInControl&);
        bool starts;
        const char* message;
        int32_t shutdowns;
    };
    const Case cases[] = {
        {"init error",
         [](OpenVRStandInControl& c)
         {
             c.initError = 108;
             std::strcpy(c.initErrorSymbol, "VRInitError_Init_HmdNotFound");
             std::strcpy(c.initErrorDescription, "Hmd Not Found (108)");
         },
         false,
         "VR: OpenVR Error! OpenVR failed initialization with error code VRInitError_Init_HmdNotFound: \"Hmd Not "
         "Found (108)\"!",
         0},
        {"system with an error",
         [](OpenVRStandInControl& c)
         {
             // Init succeeds here and the system interface reports the error, so a running client
             // has to be stopped, once.
             c.systemInterfaceError = 108;
             std::strcpy(c.initErrorSymbol, "VRInitError_Init_HmdNotFound");
             c.initError = 0;
         },
         false, "VR: OpenVR Error! OpenVR failed initialization with error code", 1},
        {"null chaperone", [](OpenVRStandInControl& c) { c.nullChaperone = 1; }, true,
         "VR: OpenVR Warning! VRChaperone failed initialization with error code VRInitError_Init_InterfaceNotFound: "
         "\"Interface Not Found (105)\"!",
         0},
        {"null compositor", [](OpenVRStandInControl& c) { c.nullCompositor = 1; }, false,
         "VR: OpenVR ERROR! Compositor failed initialization with error code VRInitError_Init_InterfaceNotFound", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Injected before the log capture opens, so the capture holds the messages of the start
        // and not those of loading the library.
        c.inject(Control());
        LogCapture log;
        EXPECT_EQ(Start(), c.starts);
        EXPECT_EQ(log.Count(c.message), 1);
        EXPECT_EQ(Counts().shutdown, c.shutdowns);
        EXPECT_EQ(GetOpenVRRuntimeState() != nullptr, c.starts);
        EXPECT_EQ(log.Count("OpenVR initialized!"), c.starts ? 1 : 0);
        ResetOpenVRRuntime();
        m_Control = nullptr; // restores the defaults
    }
}

TEST_F(OpenVRRuntimeTest, EyesFollowTheHeadOrStandAtHeightWithoutAHeadset)
{
    OpenVRStandInControl& c = Control();
    // No headset: around (0, 1.75, 0) at the eye offsets.
    c.renderPoses[0].deviceIsConnected = 0;
    // The headset is marked as disconnected before the start because the start already polls the
    // poses. The eyes then stand at 1.75 with the eye offsets added: 0 - 0.032 on the left and 0 +
    // 0.032 on the right.
    ASSERT_TRUE(Start());
    VRNodeRecord left = Node(0), right = Node(1);
    EXPECT_STREQ(left.name, "HMD1_LeftEye");
    EXPECT_STREQ(right.name, "HMD1_RightEye");
    EXPECT_FLOAT_EQ(left.position[0], -0.032f);
    EXPECT_FLOAT_EQ(right.position[0], 0.032f);
    EXPECT_FLOAT_EQ(left.position[1], 1.75f);
    EXPECT_FLOAT_EQ(left.position[2], 0.0f);

    // A headset yawed 30 degrees (right-handed) at (1, 2, 3): the engine's
    // axes mirror z, so the yaw turns the other way and z changes sign.
    c.renderPoses[0].deviceIsConnected = 1;
    c.renderPoses[0].deviceToAbsoluteTracking = YawAt(30.0f, 1.0f, 2.0f, 3.0f);
    c.eyeToHead[0] = Translation(0.0f, 0.0f, 0.0f);
    // A new pose takes two steps to arrive: the render event fetches it from the client and the
    // main-thread event publishes it to the nodes. Leaving out either one would have the checks
    // read the earlier pose.
    Render(kVRRenderPostPresent);
    Main(kVRMainLateUpdate);
    left = Node(0);
    EXPECT_FLOAT_EQ(left.position[0], 1.0f);
    EXPECT_FLOAT_EQ(left.position[1], 2.0f);
    EXPECT_FLOAT_EQ(left.position[2], -3.0f);
    // A quaternion holds the sine and cosine of half the angle. The 30 degree yaw becomes -30 in
    // the engine's axes, so the expected y is sin(-15 degrees), about -0.259, and w is cos(-15
    // degrees), about 0.966.
    const float half = -15.0f * 3.14159265f / 180.0f;
    EXPECT_NEAR(left.rotation[1], std::sin(half), 1e-5f);
    EXPECT_NEAR(left.rotation[3], std::cos(half), 1e-5f);
    EXPECT_NEAR(left.rotation[0], 0.0f, 1e-6f);

    // A lost track leaves the eyes where they were.
    c.renderPoses[0].trackingResult = 100;
    c.renderPoses[0].deviceToAbsoluteTracking = Translation(9.0f, 9.0f, 9.0f);
    Render(kVRRenderPostPresent);
    Main(kVRMainLateUpdate);
    EXPECT_FLOAT_EQ(Node(0).position[0], 1.0f);
    // Out of range still tracks.
    c.renderPoses[0].trackingResult = openvr::kTrackingRunningOutOfRange;
    // The pose at (9, 9, 9) is still in place from the step before, so the tracking result alone
    // decides whether the eye moves from 1 to 9.
    Render(kVRRenderPostPresent);
    Main(kVRMainLateUpdate);
    EXPECT_FLOAT_EQ(Node(0).position[0], 9.0f);
}

TEST_F(OpenVRRuntimeTest, RenderPosesArePublishedAtLateUpdateAndGamePosesAtEndOfFrame)
{
    OpenVRStandInControl& c = Control();
    ASSERT_TRUE(Start());
    // The two pose sets get different heights, 1 and 2, so the height of the node tells which set
    // was published. One render event fetches both.
    c.renderPoses[0].deviceToAbsoluteTracking = Translation(0.0f, 1.0f, 0.0f);
    c.gamePoses[0].deviceToAbsoluteTracking = Translation(0.0f, 2.0f, 0.0f);
    Render(kVRRenderPostPresent);
    EXPECT_FLOAT_EQ(Node(0).position[1], 0.0f) << "nothing is published before the main thread's step";
    Main(kVRMainLateUpdate);
    EXPECT_FLOAT_EQ(Node(0).position[1], 1.0f);
    Main(kVRMainEndOfFrame);
    EXPECT_FLOAT_EQ(Node(0).position[1], 2.0f);
    // Hands by role, the unused nodes empty, index 6 refused.
    EXPECT_STREQ(Node(4).name, "HMD1_LeftHand");
    EXPECT_STREQ(Node(5).name, "HMD1_Righthand");
    EXPECT_FLOAT_EQ(Node(4).position[0], -0.2f);
    EXPECT_FLOAT_EQ(Node(5).position[2], 0.3f);
    // Nodes 2 and 3 are accepted but unused: an empty name and an identity rotation, whose w is 1.
    // Index 6 is past the end and is refused outright.
    EXPECT_STREQ(Node(2).name, "");
    EXPECT_FLOAT_EQ(Node(3).rotation[3], 1.0f);
    VRNodeRecord node;
    EXPECT_FALSE(m_Record.getNode(6, &node));
    // An invalid hand pose is the origin; a role other than the hands, or a
    // device of another class, gives no node.
    c.gamePoses[1].poseIsValid = 0;
    c.role[2] = 3;
    // Polling again is what makes the runtime notice the changed role. The two hands then differ:
    // the left still has its device but an invalid pose, so it goes to the origin, while the right
    // has lost its device and its node is not updated.
    Render(kVRRenderPostPresent);
    Main(kVRMainEndOfFrame);
    EXPECT_FLOAT_EQ(Node(4).position[0], 0.0f);
    EXPECT_FLOAT_EQ(Node(4).rotation[3], 1.0f);
    EXPECT_FLOAT_EQ(Node(5).position[2], 0.3f) << "the right hand keeps its last pose";
    EXPECT_EQ(Controllers()[1].name[0], '\0') << "the right slot has no device";
}

TEST_F(OpenVRRuntimeTest, ControllersMapTheirAxesAndButtons)
{
    // Left-hand input with the axis values expected from it. expectLeft8 is the trigger,
    // expectLeft10 the second trigger or grip, and expectCombined the right trigger minus the
    // left, so 0 - 0.25 gives -0.25 and 1 - 1 gives 0. In the rows, axis type 3 is a trigger and
    // type 1 the thumb control.
    struct Case
    {
        const char* name;
        int32_t leftAxisTypes[5];
        float leftAxes[5];
        uint64_t leftPressed;
        float rightTrigger;
        float expectLeft8, expectLeft10, expectCombined;
    };
    const Case cases[] = {
        // Trigger on axis 1, a second trigger-type axis 2.
        {"second trigger", {1, 3, 3, 0, 0}, {0.0f, 0.25f, 0.75f, 0.0f, 0.0f}, 0, 0.0f, 0.25f, 0.75f, -0.25f},
        // Without a second trigger the grip bit gives axis 10.
        {"grip bit", {1, 3, 0, 0, 0}, {0.0f, 0.5f, 0.0f, 0.0f, 0.0f}, 1u << 2, 0.0f, 0.5f, 1.0f, -0.5f},
        {"grip released", {1, 3, 0, 0, 0}, {0.0f, 0.5f, 0.0f, 0.0f, 0.0f}, 0, 0.0f, 0.5f, 0.0f, -0.5f},
        // Both at full trigger cancel out.
        {"both full", {1, 3, 0, 0, 0}, {0.0f, 1.0f, 0.0f, 0.0f, 0.0f}, 0, 1.0f, 1.0f, 0.0f, 0.0f},
        // Axis types above 3 are no axis: no trigger, the grip from its bit.
        {"unknown types", {4, 7, 9, 0, 0}, {0.0f, 0.5f, 0.0f, 0.0f, 0.0f}, 0, 0.0f, 0.0f, 0.0f, -0.5f},
    };
    for (const Case& t : cases)
    {
        SCOPED_TRACE(t.name);
        OpenVRStandInControl& c = Control();
        // The axis types are written before the start because the start looks up which axis is
        // which. In the "unknown types" row nothing is recognised, so axis 8 is 0, while the
        // combined axis still reads 0 - 0.5 = -0.5 from the value on axis 1.
        std::memcpy(c.axisType[1], t.leftAxisTypes, sizeof(t.leftAxisTypes));
        for (int32_t k = 0; k < 5; ++k)
            c.controllerState[1].axis[k].x = t.leftAxes[k];
        // Comes after the loop, which has just written leftAxes[0] into the same place. The y
        // value of 0.25 is expected back as -0.25, since the engine's axis runs the other way.
        c.controllerState[1].axis[0] = {0.5f, 0.25f};
        // Bit 32 is the touch pad and bit 1 the menu button, both held in each case next to the
        // row's own bits. Bit 33, touched but not pressed, is the trigger and shows up as button
        // 14.
        c.controllerState[1].buttonPressed = t.leftPressed | (1ull << 32) | (1ull << 1);
        c.controllerState[1].buttonTouched = 1ull << 33;
        c.controllerState[2].axis[1].x = t.rightTrigger;
        ASSERT_TRUE(Start());
        const std::vector<VRControllerRecord> records = Controllers();
        EXPECT_STREQ(records[0].name, "OpenVR Controller - Left");
        EXPECT_STREQ(records[1].name, "OpenVR Controller - Right");
        EXPECT_EQ(records[2].name[0], '\0');
        const bool thumb = t.leftAxisTypes[0] == 1;
        EXPECT_FLOAT_EQ(records[0].axes[0], thumb ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(records[0].axes[1], thumb ? -0.25f : 0.0f);
        EXPECT_FLOAT_EQ(records[0].axes[8], t.expectLeft8);
        EXPECT_FLOAT_EQ(records[0].axes[10], t.expectLeft10);
        EXPECT_FLOAT_EQ(records[1].axes[9], t.rightTrigger);
        EXPECT_FLOAT_EQ(records[0].axes[2], t.expectCombined);
        EXPECT_FLOAT_EQ(records[1].axes[2], t.expectCombined);
        EXPECT_EQ(records[0].buttons[8], 1);  // touch pad pressed
        EXPECT_EQ(records[0].buttons[2], 1);  // application menu
        EXPECT_EQ(records[0].buttons[16], 0); // touch pad not touched
        EXPECT_EQ(records[0].buttons[14], 1); // trigger touched
        EXPECT_EQ(records[1].buttons[0], 0);
        EXPECT_FLOAT_EQ(records[0].axes[3], 255.0f) << "the left record leaves the right's axes";
        ResetOpenVRRuntime();
        m_Control = nullptr;
    }
}

TEST_F(OpenVRRuntimeTest, AChangedDeviceIndexRediscoversTheAxes)
{
    OpenVRStandInControl& c = Control();
    ASSERT_TRUE(Start());
    EXPECT_EQ(GetOpenVRRuntimeState()->leftController.deviceIndex, 1);
    EXPECT_EQ(GetOpenVRRuntimeState()->leftController.triggerAxis, 1);
    // The start has already asked for the axis types, so the later checks compare with this
    // baseline and not with 0.
    const int32_t queries = Counts().axisTypeQueries;
    Render(kVRRenderPostPresent);
    EXPECT_EQ(Counts().axisTypeQueries, queries) << "an unchanged index asks nothing";
    // The left controller moves to index 7 with its trigger on axis 3.
    c.role[1] = 0;
    c.connected[7] = 1;
    c.deviceClass[7] = openvr::kDeviceClassController;
    c.role[7] = openvr::kRoleLeftHand;
    c.axisType[7][3] = openvr::kAxisTrigger;
    c.axisType[7][4] = openvr::kAxisJoystick;
    // Device 7 now holds the left-hand role that device 1 gave up, so this poll sees a new index
    // and asks for its five axis types. The right controller keeps its index and adds no query,
    // hence the baseline plus 5 below.
    Render(kVRRenderPostPresent);
    const OpenVRControllerSlot& slot = GetOpenVRRuntimeState()->leftController;
    EXPECT_EQ(slot.deviceIndex, 7);
    EXPECT_EQ(slot.triggerAxis, 3);
    EXPECT_EQ(slot.thumbAxis, 4);
    EXPECT_EQ(slot.secondTriggerAxis, -1);
    EXPECT_EQ(Counts().axisTypeQueries, queries + 5);
}

TEST_F(OpenVRRuntimeTest, TheEyeSizeTheFieldOfViewAndTheRefreshRate)
{
    OpenVRStandInControl& c = Control();
    ASSERT_TRUE(Start());
    m_Record.refreshInfo(&m_Record);
    EXPECT_EQ(s_Invalidations, 1);
    EXPECT_EQ(m_Record.eyeTextureWidth, 640);
    EXPECT_EQ(m_Record.eyeTextureHeight, 720);
    EXPECT_EQ(m_Record.stereoModes, 7u);
    EXPECT_EQ(m_Record.eyeTextureSetCount, 1);
    EXPECT_STREQ(m_Record.model, "Stand-in HMD");
    EXPECT_EQ(GetOpenVRRuntimeState()->serialNumber, "SN-0001");
    EXPECT_EQ(GetOpenVRRuntimeState()->renderModelName, "stand-in render model");
    EXPECT_FLOAT_EQ(m_Record.deviceViewRect[0], 0.15f);
    EXPECT_FLOAT_EQ(m_Record.deviceViewRect[3], 0.7f);
    // Field of view from the larger vertical half-angle (top 1.1), aspect
    // from eye 0's left (1.0) and eye 1's right (1.0) half-angles.
    const double top = std::atan(1.1) * 180.0 / M_PI;
    // The half-angle is atan(1.1), about 47.7 degrees, so the full field of view is about 95.5.
    EXPECT_NEAR(m_Record.fieldOfView, 2.0 * top, 1e-3);
    // Half of the two 45 degree angles together is 45 degrees, whose tangent is 1. The expected
    // aspect is therefore 1 / 1.1, about 0.909.
    const double horizontal = std::tan((45.0 + 45.0) * M_PI / 360.0);
    EXPECT_NEAR(m_Record.aspect, horizontal / std::tan(top * M_PI / 180.0), 1e-4);
    EXPECT_FLOAT_EQ(m_Record.refreshRate, 90.0f);

    // Unchanged: no invalidation; low resources halve once.
    Main(kVRMainEndOfFrame);
    EXPECT_EQ(s_Invalidations, 1);
    c.lowResources = 1;
    // Run twice on purpose. The first pass halves 640 by 720 to 320 by 360 and invalidates; the
    // second must neither halve again nor invalidate, so the total stays at 2.
    Main(kVRMainEndOfFrame);
    Main(kVRMainEndOfFrame);
    EXPECT_EQ(s_Invalidations, 2);
    EXPECT_EQ(m_Record.eyeTextureWidth, 320);
    EXPECT_EQ(m_Record.eyeTextureHeight, 360);

    // Sizes of 0 or beyond any texture keep the default; rates of 0 or with
    // an error are 90.
    c.lowResources = 0;
    // Only the width is out of range, yet the height falls back to 1680 too: one unusable
    // dimension discards the pair.
    for (uint32_t width : {0u, 1u << 30})
    {
        c.recommendedWidth = width;
        m_Record.refreshInfo(&m_Record);
        EXPECT_EQ(m_Record.eyeTextureWidth, 1512);
        EXPECT_EQ(m_Record.eyeTextureHeight, 1680);
    }
    c.displayFrequency = 120.0f;
    m_Record.refreshInfo(&m_Record);
    EXPECT_FLOAT_EQ(m_Record.refreshRate, 120.0f);
    c.displayFrequency = 0.0f;
    m_Record.refreshInfo(&m_Record);
    EXPECT_FLOAT_EQ(m_Record.refreshRate, 90.0f);
    c.displayFrequency = 75.0f;
    // 75 would be accepted by itself, so the fallback to 90 here comes from the error alone.
    c.displayFrequencyError = 1;
    m_Record.refreshInfo(&m_Record);
    EXPECT_FLOAT_EQ(m_Record.refreshRate, 90.0f);

    // A property text that fills the whole buffer is cut at its last byte.
    std::memset(c.strings[1], 'M', sizeof(c.strings[1]));
    // The text now has no terminator anywhere in its buffer. The runtime's string ends up with 127
    // characters, and the copy in the record is cut shorter still, to 63 and a terminator.
    m_Record.refreshInfo(&m_Record);
    EXPECT_EQ(GetOpenVRRuntimeState()->modelNumber.size(), 127u);
    EXPECT_EQ(std::strlen(m_Record.model), 63u);
}

TEST_F(OpenVRRuntimeTest, ProjectionSwapsTopAndBottomAndMergesBothEyes)
{
    OpenVRStandInControl& c = Control();
    ASSERT_TRUE(Start());
    float m[16];
    ASSERT_TRUE(m_Record.getProjectionMatrix(0, 0.5f, 100.0f, m));
    Matrix4x4f expected;
    // The client reports tangents, which become extents on the near plane when multiplied by its
    // distance: with a near plane of 0.5 they are -0.5, 0.45, 0.5 and -0.55.
    expected.SetFrustum(-1.0f * 0.5f, 0.9f * 0.5f, 1.0f * 0.5f, -1.1f * 0.5f, 0.5f, 100.0f);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
    // Both eyes: eye 0's left, top and bottom, eye 1's right.
    c.projection[1][1] = 1.3f;
    // A value on eye 1 that the merged projection must ignore. The frustum expected below still
    // has -1.1 from eye 0 and takes only the 1.3 from eye 1.
    c.projection[1][2] = -3.0f;
    ASSERT_TRUE(m_Record.getProjectionMatrix(2, 1.0f, 10.0f, m));
    expected.SetFrustum(-1.0f, 1.3f, 1.0f, -1.1f, 1.0f, 10.0f);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
    std::memset(c.projection[0], 0, sizeof(c.projection[0]));
    // Not exactly zero, but too small to count. A frustum divides by its width and height, so
    // extents this close to nothing are refused and no matrix is returned.
    c.projection[0][2] = 5e-7f;
    EXPECT_FALSE(m_Record.getProjectionMatrix(0, 1.0f, 10.0f, m));
}

TEST_F(OpenVRRuntimeTest, SubmitsCarryTheEyeImagesWithTheirBounds)
{
    VKContext& vk = GetVKContext();
    const VKContext saved = vk;
    vk.instance = reinterpret_cast<VkInstance>(0x1001);
    vk.physicalDevice = reinterpret_cast<VkPhysicalDevice>(0x1002);
    vk.device = reinterpret_cast<VkDevice>(0x1003);
    vk.graphicsQueue = reinterpret_cast<VkQueue>(0x1004);
    vk.queueFamilyIndex = 3;
    ASSERT_TRUE(Start());
    VREyeTextureDescription description = {640, 720, 1, 1, 1, {}};
    // Both values use more than 32 bits, so a handle cut to 32 bits on its way to the client would
    // not match.
    uint64_t images[2] = {0xFEDCBA9876543210ull, 0x00000001FFFFFFFFull};
    // False means the runtime makes no texture of its own. It still notes the slot and the
    // description, which is why the later submits carry these images.
    EXPECT_FALSE(m_Record.createEyeTexture(0, 0, nullptr, kVRStereoPerEye, &description, &images[0]));
    description.sRGB = 0;
    EXPECT_FALSE(m_Record.createEyeTexture(1, 0, nullptr, kVRStereoPerEye, &description, &images[1]));
    // The event data is an integer, so the scale travels as the bit pattern of the float.
    Render(kVRRenderFrameViewportScale, VRDevice::FloatBitsOf(0.5f));
    Render(kVRRenderEndOfFrame);
    std::vector<OpenVRStandInSubmit> submits = Submits();
    ASSERT_EQ(submits.size(), 2u);
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        const OpenVRStandInSubmit& s = submits[static_cast<size_t>(eye)];
        EXPECT_EQ(s.eye, eye);
        EXPECT_EQ(s.type, openvr::kTextureVulkan);
        EXPECT_EQ(s.handle, images[eye]);
        // Eye 0 was described with sRGB set and eye 1 after it was cleared, so the format has to
        // be chosen for each eye.
        EXPECT_EQ(s.vulkan.format, eye == 0 ? 43u : 37u);
        EXPECT_EQ(s.vulkan.width, 640u);
        EXPECT_EQ(s.vulkan.sampleCount, 1u);
        EXPECT_EQ(s.vulkan.instance, vk.instance);
        EXPECT_EQ(s.vulkan.physicalDevice, vk.physicalDevice);
        EXPECT_EQ(s.vulkan.device, vk.device);
        EXPECT_EQ(s.vulkan.queue, vk.graphicsQueue);
        EXPECT_EQ(s.vulkan.queueFamilyIndex, 3u);
        EXPECT_FLOAT_EQ(s.bounds.uMin, 0.0f);
        // The image is submitted upside down: v runs from the scale, 0.5, to 0, while u runs from
        // 0 to 0.5.
        EXPECT_FLOAT_EQ(s.bounds.vMin, 0.5f);
        EXPECT_FLOAT_EQ(s.bounds.uMax, 0.5f);
        EXPECT_FLOAT_EQ(s.bounds.vMax, 0.0f);
    }
    // Double-wide: eye 0's image for both halves.
    m_Record.createEyeTexture(0, 0, nullptr, kVRStereoDoubleWide, &description, &images[0]);
    // The scale of 0.5 from the first frame would otherwise still apply and shrink the bounds.
    Render(kVRRenderFrameViewportScale, VRDevice::FloatBitsOf(1.0f));
    Render(kVRRenderEndOfFrame);
    submits = Submits();
    ASSERT_EQ(submits.size(), 4u);
    EXPECT_EQ(submits[3].handle, images[0]);
    // Each eye gets half of the shared image's width, 0 to 0.5 and 0.5 to 1, with v running from 1
    // to 0 as before.
    const float expected[2][4] = {{0.0f, 1.0f, 0.5f, 0.0f}, {0.5f, 1.0f, 1.0f, 0.0f}};
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        const openvr::VRTextureBounds_t& b = submits[static_cast<size_t>(2 + eye)].bounds;
        EXPECT_FLOAT_EQ(b.uMin, expected[eye][0]);
        EXPECT_FLOAT_EQ(b.vMin, expected[eye][1]);
        EXPECT_FLOAT_EQ(b.uMax, expected[eye][2]);
        EXPECT_FLOAT_EQ(b.vMax, expected[eye][3]);
    }
    // The array mode and a destroyed texture submit nothing.
    m_Record.createEyeTexture(0, 0, nullptr, kVRStereoArray, &description, &images[0]);
    Render(kVRRenderEndOfFrame);
    // Destroying also returns false, as the texture was never the runtime's own, but it has to
    // forget the slot and reset the submit mode. The total of four submits shows that neither of
    // these two frames added one.
    EXPECT_FALSE(m_Record.destroyEyeTexture(0, 0));
    EXPECT_EQ(GetOpenVRRuntimeState()->eyeTextures[0], nullptr);
    EXPECT_EQ(GetOpenVRRuntimeState()->submitMode, 0);
    Render(kVRRenderEndOfFrame);
    EXPECT_EQ(Submits().size(), 4u);
    vk = saved;
}

TEST_F(OpenVRRuntimeTest, Direct3D11SubmitsTheTextureInTheEnginesSlot)
{
    s_Renderer = 2;
    ASSERT_TRUE(Start());
    VREyeTextureDescription description = {640, 720, 1, 1, 0, {}};
    // The runtime is given the address of each slot and reads it when it submits, not when the
    // texture is created. Changing slots[1] before the end of the frame therefore changes what is
    // sent for eye 1, from 0xBB00 to 0xCC00.
    void* slots[2] = {reinterpret_cast<void*>(0xAA00), reinterpret_cast<void*>(0xBB00)};
    m_Record.createEyeTexture(0, 0, nullptr, kVRStereoPerEye, &description, &slots[0]);
    m_Record.createEyeTexture(1, 0, nullptr, kVRStereoPerEye, &description, &slots[1]);
    // The engine fills its slot after the runtime declined to make one.
    slots[1] = reinterpret_cast<void*>(0xCC00);
    Render(kVRRenderEndOfFrame);
    const std::vector<OpenVRStandInSubmit> submits = Submits();
    ASSERT_EQ(submits.size(), 2u);
    EXPECT_EQ(submits[0].type, openvr::kTextureDirectX);
    EXPECT_EQ(submits[0].pointer, reinterpret_cast<void*>(0xAA00));
    EXPECT_EQ(submits[1].pointer, reinterpret_cast<void*>(0xCC00));
}

TEST_F(OpenVRRuntimeTest, HiddenAreaMeshesAreCopiedOrRefusedWhenTooLarge)
{
    OpenVRStandInControl& c = Control();
    // Two triangles make 6 vertices of two floats each. The fourth vertex, set on the next line,
    // has its x at float 3 * 2 = 6, and the indices simply count up, so the last one is 5.
    c.hiddenAreaTriangles[1] = 2;
    c.hiddenArea[1][3] = {{0.9f, 0.9f}};
    ASSERT_TRUE(Start());
    const float* vertices = nullptr;
    const uint32_t* indices = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(m_Record.getOcclusionMesh(1, &vertices, &indices, &count));
    ASSERT_EQ(count, 6);
    EXPECT_FLOAT_EQ(vertices[6], 0.9f);
    EXPECT_EQ(indices[5], 5u);
    ASSERT_TRUE(m_Record.getOcclusionMesh(7, &vertices, &indices, &count));
    EXPECT_EQ(count, 6) << "any non-zero eye is eye 1";
    ASSERT_TRUE(m_Record.getOcclusionMesh(0, &vertices, &indices, &count));
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(m_Record.getOcclusionMesh(0, nullptr, &indices, &count));
    // The meshes are fetched during the start, so a second start is needed to see new counts.
    // m_Control is kept this time, so the values injected below are not reset by Start().
    ResetOpenVRRuntime();
    // A count above the bound keeps no mesh (the stand-in's array is far
    // smaller: nothing may be read from it).
    c.hiddenAreaTriangles[0] = kOpenVRMaxHiddenAreaTriangles + 1;
    // The largest count there is: read as signed it is -1, and tripled in 32 bits it wraps round.
    // The bound has to hold against both, and the log must name each eye's mesh.
    c.hiddenAreaTriangles[1] = 0xFFFFFFFFu;
    LogCapture log;
    ASSERT_TRUE(Start());
    EXPECT_EQ(GetOpenVRHiddenAreaMesh(0).indexCount, 0);
    EXPECT_EQ(GetOpenVRHiddenAreaMesh(1).indexCount, 0);
    EXPECT_EQ(GetOpenVRHiddenAreaMesh(0).vertices, nullptr);
    EXPECT_EQ(log.Count("hidden-area mesh"), 2);
}

TEST_F(OpenVRRuntimeTest, FrameStatisticsComeFromTheTimingOrStayCleared)
{
    OpenVRStandInControl& c = Control();
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_Record.gpuTimeValid, 1);
    EXPECT_FLOAT_EQ(m_Record.gpuTimeLastFrame, 4.5f);
    EXPECT_EQ(m_Record.droppedFrameCountValid, 1);
    EXPECT_EQ(m_Record.droppedFrameCount, 2);
    EXPECT_EQ(m_Record.framePresentCountValid, 1);
    EXPECT_EQ(m_Record.framePresentCount, 1);
    // A client that expects another record size answers nothing.
    c.frameTimingSize = 200;
    // The start left valid statistics in the record, so this poll has to clear them; keeping the
    // earlier 4.5 and 2 would pass old numbers off as new ones.
    Render(kVRRenderPostPresent);
    EXPECT_EQ(m_Record.gpuTimeValid + m_Record.droppedFrameCountValid + m_Record.framePresentCountValid, 0);
    EXPECT_EQ(m_Record.droppedFrameCount, 0);
}

TEST_F(OpenVRRuntimeTest, TrackingSpaceAndRecentering)
{
    OpenVRStandInControl& c = Control();
    ASSERT_TRUE(Start());
    // Standing, 1, is the space in use after a start and 0 is seated. Any other number is taken as
    // standing and still accepted, as the 5 below shows.
    EXPECT_EQ(m_Record.getTrackingSpaceType(), 1);
    EXPECT_TRUE(m_Record.setTrackingSpaceType(0));
    EXPECT_EQ(c.trackingSpace, openvr::kTrackingSeated);
    Main(kVRMainRecenter);
    EXPECT_EQ(Counts().resetSeatedZeroPose, 1);
    EXPECT_TRUE(m_Record.setTrackingSpaceType(5));
    EXPECT_EQ(c.trackingSpace, openvr::kTrackingStanding);
    Main(kVRMainRecenter);
    // The count is unchanged because recentering reaches the client only in the seated space.
    EXPECT_EQ(Counts().resetSeatedZeroPose, 1) << "standing does not recenter";
}

TEST_F(OpenVRRuntimeTest, TheDeviceRunsTheRuntimeThroughAFrame)
{
    Control();
    CreateVRDevice(vrtest::Names({"OpenVR"}), true);
    VRDevice* device = GetVRDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->GetDeviceName(), "OpenVR");
    EXPECT_EQ(device->GetRecord().getNode, GetVRDevice()->GetRecord().getNode);
    EXPECT_NE(device->GetRecord().onRenderThreadEvent, nullptr);
    const int32_t polls = Counts().waitGetPoses;
    device->OnRenderThreadEvent(kVRRenderPostPresent, 0);
    EXPECT_EQ(Counts().waitGetPoses, polls + 1);
    LogCapture log;
    // Unloading through the manager has to cover both halves of the shutdown: the log line comes
    // from stopping the client, and the null state shows that the main-thread half ran too.
    VRDeviceManager::UnloadDevice();
    EXPECT_EQ(log.Count("OpenVR Shutdown"), 1);
    EXPECT_EQ(GetOpenVRRuntimeState(), nullptr);
}

// The graphics thread writes the game poses while the main thread copies
// them at the end of each frame: every copy is one whole pose.
TEST_F(OpenVRRuntimeTest, ThreadGamePosesAreCopiedWhole)
{
    OpenVRStandInControl& c = Control();
    c.gamePoses[0].deviceToAbsoluteTracking = Translation(0.5f, 0.5f, -0.5f);
    ASSERT_TRUE(Start());
    std::thread graphics(
        [this]
        {
            for (int32_t i = 0; i < 2000; ++i)
                Render(kVRRenderPostPresent);
        });
    for (int32_t i = 0; i < 2000; ++i)
    {
        Main(kVRMainEndOfFrame);
        const VRNodeRecord node = Node(1);
        ASSERT_TRUE(std::strcmp(node.name, "HMD1_RightEye") == 0 || node.name[0] == '\0');
    }
    graphics.join();
    // With the writer joined, one more end of frame publishes the last pose, so the numbers
    // checked below do not depend on how the threads interleaved.
    Main(kVRMainEndOfFrame);
    EXPECT_FLOAT_EQ(Node(1).position[0], 0.532f);
    EXPECT_FLOAT_EQ(Node(1).position[2], 0.5f);
}
} // namespace

namespace
{
// Fits win32::LoadLibrary to the one-argument form that D3DSystemModules holds; KitExport below
// does the same for GetProcAddress.
void* KitLoad(const char* name)
{
    return win32::LoadLibrary(name, nullptr);
}

void* KitExport(void* module, const char* name)
{
    return win32::GetProcAddress(module, name, nullptr);
}

// The runtime on the Direct3D 11 back end over its kit: one adapter with a
// LUID of its own, a device made on it.
class OpenVRDirect3D11Test : public OpenVRRuntimeTest
{
protected:
    void SetUp() override
    {
        // The base part comes first because it sets s_Renderer to 21; the change to 2 at the end
        // of this function would be lost the other way round.
        OpenVRRuntimeTest::SetUp();
        const D3DSystemModules modules = {&KitLoad, &KitExport};
        SetD3DSystemModules(&modules);
        d3d11kit::DeviceProfile profile;
        dxgi::AdapterProfile adapter;
        adapter.desc.vendorId = 0x10DE;
        adapter.desc.dedicatedVideoMemory = 2048ull << 20;
        adapter.desc.adapterLuid.lowPart = 0x89ABCDEFu;
        adapter.desc.adapterLuid.highPart = 0x01234567;
        // Two adapters that differ only in the low part of their LUID, so a test can tell which of
        // them was reported.
        profile.factory.adapters = {adapter, adapter};
        profile.factory.adapters[1].desc.adapterLuid.lowPart = 0x11111111u;
        // Libraries that an earlier test resolved are dropped before the kit's modules are
        // registered, so the next load resolves to the kit.
        ForgetD3D11Libraries();
        d3d11kit::SetDeviceProfile(profile);
        d3d11kit::RegisterD3D11KitModules();
        d3d11kit::ClearCreateDeviceCalls();
        s_Renderer = 2;
    }
    // The device is deleted while the kit's modules are still registered, since releasing it calls
    // into them. The modules, the profile and the loader hooks follow, and the base fixture, which
    // was set up first, is torn down last.
    void TearDown() override
    {
        if (m_D3D11 != nullptr)
            ORVEX_DELETE(m_D3D11, kMemGfxDevice);
        CleanupD3D11Device();
        ForgetD3D11Libraries();
        d3d11kit::UnregisterD3D11KitModules();
        d3d11kit::ResetDeviceProfile();
        SetD3DSystemModules(nullptr);
        GetGraphicsCaps().Reset();
        OpenVRRuntimeTest::TearDown();
    }

    // Owned by the fixture and deleted in TearDown; stays null in a test that creates no device.
    GfxDevice* m_D3D11 = nullptr;
};

TEST_F(OpenVRDirect3D11Test, TheAdapterOfTheHeadsetsOutputIsReportedOnce)
{
    // Asked while the back end chooses its adapter: its factory exists.
    ASSERT_TRUE(d3d11::Succeeded(LoadD3D11Libraries()));
    ASSERT_TRUE(d3d11::Succeeded(InitDXGIFactory()));
    // The headset is attached to the second adapter. Its LUID has the high part 0x01234567 and the
    // low part 0x11111111, which joined give the 64-bit value expected below.
    Control().dxgiOutputIndex = 1;
    const uint64_t* luid = OpenVRGetAdapterLuid();
    ASSERT_NE(luid, nullptr);
    EXPECT_EQ(*luid, 0x0123456711111111ull);
    EXPECT_EQ(Counts().shutdown, 1) << "the temporary client is stopped";
    EXPECT_EQ(OpenVRGetAdapterLuid(), nullptr) << "a second question while the record exists";
    EXPECT_EQ(Counts().init, 1);
    // A start that fails frees the record: the next question asks again.
    Control().nullCompositor = 1;
    // The failed start is the second init of this test and must release what the first question
    // left behind. The question after it is then the third init, and with an output index of -1 it
    // finds no adapter and returns null.
    EXPECT_FALSE(Start());
    Control().nullCompositor = 0;
    Control().dxgiOutputIndex = -1;
    EXPECT_EQ(OpenVRGetAdapterLuid(), nullptr);
    EXPECT_EQ(Counts().init, 3);
}

TEST_F(OpenVRDirect3D11Test, TheStartRaisesTheDevicesGpuThreadPriority)
{
    // Captures what creating the device prints, to keep it out of the test output.
    testing::internal::CaptureStdout();
    m_D3D11 = CreateGfxDeviceD3D11();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(m_D3D11, nullptr);
    // Checked before the start, so the 7 read afterwards can only have come from it. The device
    // has to exist by then, because the start raises the priority on the current one.
    EXPECT_EQ(d3d11kit::GetGPUThreadPriority(), 0);
    ASSERT_TRUE(Start());
    EXPECT_EQ(d3d11kit::GetGPUThreadPriority(), 7);
}
} // namespace
