// The "Oculus" runtime over the stand-in plug-in the build makes: the signer
// check on real signatures and chains (tools/vr-sign, into this process's
// scratch folder, with a trust store of the test's own roots), the verified
// load, the start with its clamped scales, the events of both threads, the
// nodes, controllers and device information. Expected values come from the
// rules, not from the runtime's own output.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Kits/D3D11/D3D11Kit.h"
#include "Kits/WinTrust/WinTrust.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Plugins/GraphicsPluginInterfaces.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/VR/Runtimes/OculusRuntime.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
constexpr const char* kSecurityError = "Security error. This plugin is invalid!";
constexpr int32_t kRendererD3D11 = 2;
constexpr int32_t kRendererVulkan = 21;

int32_t s_Renderer = kRendererD3D11;

int32_t CurrentRenderer()
{
    return s_Renderer;
}

PluginGraphicsInterface s_Graphics = {&CurrentRenderer, nullptr, nullptr};

void* GetInterface(PluginGUID guid)
{
    return guid.high == kGraphicsInterfaceGUID.high && guid.low == kGraphicsInterfaceGUID.low ? &s_Graphics
                                                                                              : nullptr;
}

PluginInterfaceRegistry s_Registry = {&GetInterface, nullptr, nullptr, nullptr};

std::string Shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return status == 0 ? std::string() : "failed: " + command;
}

void Copy(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

// This process's scratch folder with its chains (made when first asked) and
// the trust store naming the roots the tests trust.
class Scratch
{
public:
    static Scratch& Get()
    {
        static Scratch scratch;
        return scratch;
    }
    const std::string& Folder() const { return m_Folder; }
    // The chain folder of a kind, made once.
    std::string Chain(const std::string& kind)
    {
        const std::string folder = m_Folder + "/chains/" + kind;
        if (m_Made.count(kind) == 0)
        {
            EXPECT_EQ("", Shell(std::string("'") + ORVEX_VR_SIGN + "' chain '" + folder + "' " + kind));
            m_Made[kind] = true;
            // Every root is trusted but the one meant not to be.
            if (kind != "untrusted")
            {
                std::ofstream trust(m_Folder + "/trust.pem", std::ios::app);
                std::ifstream root(folder + "/root.pem");
                trust << root.rdbuf();
            }
        }
        return folder;
    }
    // A copy of a stand-in variant at `path`, signed by `kind` ("" unsigned).
    void SignedPlugin(const std::string& variant, const std::string& path, const std::string& kind)
    {
        // A new file at the path: a library loaded from the old one stays
        // mapped and must not change under it.
        Copy(std::string(ORVEX_VR_PLUGIN_DIR) + "/" + variant + "/OVRPlugin.so", path + ".new");
        EXPECT_EQ(0, rename((path + ".new").c_str(), path.c_str()));
        unlink((path + ".sig").c_str());
        if (!kind.empty())
            EXPECT_EQ("", Shell(std::string("'") + ORVEX_VR_SIGN + "' sign '" + Chain(kind) + "' '" + path + "'"));
    }

private:
    Scratch()
    {
        std::string pattern = std::string(ORVEX_TEST_TMP) + "/oculus-XXXXXX";
        Shell("mkdir -p '" + std::string(ORVEX_TEST_TMP) + "'");
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        m_Folder = mkdtemp(buffer.data()) != nullptr ? buffer.data() : std::string();
        std::ofstream(m_Folder + "/trust.pem").close();
        Shell("mkdir -p '" + m_Folder + "/empty'");
        // OpenSSL's default store: the test's roots alone.
        setenv("SSL_CERT_FILE", (m_Folder + "/trust.pem").c_str(), 1);
        setenv("SSL_CERT_DIR", (m_Folder + "/empty").c_str(), 1);
    }
    ~Scratch() { Shell("rm -rf '" + m_Folder + "'"); }

    std::string m_Folder;
    std::map<std::string, bool> m_Made;
};

// The stand-in's control surface in the module the runtime loaded from
// `path` (the same file: found by its identity).
class StandIn
{
public:
    explicit StandIn(const std::string& path) { m_Module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD); }
    bool Found() const { return m_Module != nullptr; }
    template<class F>
    F Function(const char* name) const
    {
        return reinterpret_cast<F>(dlsym(m_Module, name));
    }
    int32_t Count(int32_t slot) const { return Function<int32_t (*)(int32_t)>("ovrpStandIn_CallCount")(slot); }
    int32_t LastInt(int32_t slot) const { return Function<int32_t (*)(int32_t)>("ovrpStandIn_LastInt")(slot); }
    float LastFloat(int32_t slot) const { return Function<float (*)(int32_t)>("ovrpStandIn_LastFloat")(slot); }

private:
    void* m_Module = nullptr;
};

enum Slot : int32_t
{
    kShutdown = 3,
    kSetupDistortionWindow = 10,
    kDestroyDistortionWindow = 11,
    kSetEyeTextureFlippedY = 17,
    kSetEyeTextureScale = 21,
    kSetEyeViewportScale = 23,
    kUpdate = 28,
    kBeginFrame = 29,
    kEndEye = 30,
    kEndFrame = 31,
    kRecenter = 41,
    kOverlay = 58,
};

class OculusTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        wintrust::RegisterWinTrustModules();
        s_Renderer = kRendererD3D11;
        ResetOculusRuntime();
        RegisterOculusVRDeviceDefinition(&s_Registry);
        static int s_Game = 0;
        m_Game = Scratch::Get().Folder() + "/game" + std::to_string(++s_Game);
        Shell("mkdir -p '" + m_Game + "/Plugins'");
        SetDataPath(CoreString(m_Game.c_str()));
        std::memset(&m_Record, 0, sizeof(m_Record));
    }
    void TearDown() override
    {
        ResetOculusRuntime();
        SetExpectedSignerChainNames(nullptr);
        SetDataPath(CoreString());
        wintrust::UnregisterWinTrustModules();
        EngineFixture::TearDown();
    }
    std::string PluginPath() const { return m_Game + "/Plugins/OVRPlugin.so"; }
    // The game's plug-in: a variant signed by a chain.
    void Install(const std::string& variant = "standard", const std::string& kind = "good")
    {
        Scratch::Get().SignedPlugin(variant, PluginPath(), kind);
    }
    // Installs and starts; the control surface of the loaded module.
    StandIn Start()
    {
        Install();
        EXPECT_TRUE(OculusInitialize(&m_Record));
        StandIn standIn(PluginPath());
        EXPECT_TRUE(standIn.Found());
        return standIn;
    }
    static int32_t Bits(float value)
    {
        int32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    std::string m_Game;
    VRDeviceCallbacks m_Record;
};

TEST_F(OculusTest, OnlyTheGoodChainSignedOverTheFileBytesIsAccepted)
{
    struct Case
    {
        const char* kind;
        int32_t accepted;
        int32_t chainCode; // CheckSignerChainNames on the verified chain; 1: not verified
    };
    const Case cases[] = {{"good", 1, 0},     {"two", 0, -1},   {"four", 0, -1}, {"testsign", 0, -2},
                          {"other", 0, -3},   {"case", 0, -3},  {"untrusted", 0, 1}};
    const std::string file = Scratch::Get().Folder() + "/signed.so";
    const OculusSignerNameList names = GetExpectedSignerChainNames();
    ASSERT_EQ(1u, names.count);
    for (const Case& c : cases)
    {
        Scratch::Get().SignedPlugin("standard", file, c.kind);
        // The signature on its own, as the command-line tool checks it.
        const std::string chain = Scratch::Get().Chain(c.kind);
        EXPECT_EQ("", Shell("openssl cms -verify -binary -inform DER -in '" + file + ".sig' -content '" + file +
                          "' -CAfile '" + chain + "/root.pem' -purpose any -out /dev/null 2>/dev/null"))
            << c.kind;
        EXPECT_EQ(c.accepted, VerifyPluginSignature(file.c_str())) << c.kind;
        const int fd = open(file.c_str(), O_RDONLY);
        const std::u16string path(file.begin(), file.end());
        wintrust::FileInfo info = {sizeof(info), path.c_str(), fd, nullptr};
        wintrust::TrustData data = {};
        data.size = sizeof(data);
        data.unionChoice = wintrust::kChoiceFile;
        data.file = &info;
        data.stateAction = wintrust::kStateActionVerify;
        const int32_t verified = wintrust::WinVerifyTrust(wintrust::kInvalidHandle, &wintrust::kActionGenericVerifyV2,
                                                          &data);
        if (c.chainCode == 1)
        {
            EXPECT_NE(wintrust::kTrustOk, verified) << c.kind;
        }
        else
        {
            ASSERT_EQ(wintrust::kTrustOk, verified) << c.kind;
            wintrust::ProviderData* provider = wintrust::WTHelperProvDataFromStateData(data.stateData);
            ASSERT_NE(nullptr, provider);
            EXPECT_EQ(1u, provider->signerCount);
            const wintrust::ProviderSigner* signer = wintrust::WTHelperGetProvSignerFromChain(provider, 0, 0, 0);
            EXPECT_EQ(c.chainCode, CheckSignerChainNames(names.sets[0], signer, &wintrust::CertGetNameStringW))
                << c.kind;
        }
        data.stateAction = wintrust::kStateActionClose;
        EXPECT_EQ(wintrust::kTrustOk,
                  wintrust::WinVerifyTrust(wintrust::kInvalidHandle, &wintrust::kActionGenericVerifyV2, &data));
        close(fd);
    }
}

TEST_F(OculusTest, AMissingOrForeignSignatureOrNoAcceptedSetRefusesTheFile)
{
    const std::string file = Scratch::Get().Folder() + "/checked.so";
    Scratch::Get().SignedPlugin("standard", file, "good");
    ASSERT_EQ(1, VerifyPluginSignature(file.c_str()));
    // With no accepted set configured nothing is accepted.
    const OculusSignerNameList none = {nullptr, 0};
    SetExpectedSignerChainNames(&none);
    EXPECT_EQ(0, VerifyPluginSignature(file.c_str()));
    SetExpectedSignerChainNames(nullptr);
    // A signature over other bytes.
    const std::string other = Scratch::Get().Folder() + "/other.so";
    Scratch::Get().SignedPlugin("no-overlay", other, "");
    Copy(file + ".sig", other + ".sig");
    EXPECT_EQ(0, VerifyPluginSignature(other.c_str()));
    // Truncated and garbage signatures.
    std::ofstream(other + ".sig", std::ios::binary) << "not a signature";
    EXPECT_EQ(0, VerifyPluginSignature(other.c_str()));
    // No signature, no file, no path.
    unlink((other + ".sig").c_str());
    EXPECT_EQ(0, VerifyPluginSignature(other.c_str()));
    EXPECT_EQ(0, VerifyPluginSignature((Scratch::Get().Folder() + "/absent.so").c_str()));
    EXPECT_EQ(0, VerifyPluginSignature(nullptr));
    // Without the signature services nothing is accepted.
    wintrust::UnregisterWinTrustModules();
    EXPECT_EQ(0, VerifyPluginSignature(file.c_str()));
}

TEST_F(OculusTest, TheFileThatRunsIsTheFileThatWasVerified)
{
    const std::string file = Scratch::Get().Folder() + "/swapped.so";
    Scratch::Get().SignedPlugin("standard", file, "good");
    const int fd = OpenVerifiedPlugin(file.c_str());
    ASSERT_GE(fd, 0);
    // Another library takes the path after the check.
    const std::string replacement = Scratch::Get().Folder() + "/replacement.so";
    Scratch::Get().SignedPlugin("missing-two", replacement, "");
    ASSERT_EQ(0, rename(replacement.c_str(), file.c_str()));
    char verified[64];
    std::snprintf(verified, sizeof(verified), "/proc/self/fd/%d", fd);
    void* module = dlopen(verified, RTLD_NOW | RTLD_LOCAL);
    close(fd);
    ASSERT_NE(nullptr, module);
    EXPECT_NE(nullptr, dlsym(module, "ovrp_GetVersion"));
}

TEST_F(OculusTest, APluginWithoutItsSignatureOrFileIsASecurityErrorAndNoStart)
{
    LogCapture logs;
    EXPECT_FALSE(OculusInitialize(&m_Record));
    EXPECT_EQ(1, logs.Count(kSecurityError));
    EXPECT_EQ(nullptr, GetOculusRuntimeState());
    Install("standard", "other");
    EXPECT_FALSE(OculusInitialize(&m_Record));
    EXPECT_EQ(2, logs.Count(kSecurityError));
    EXPECT_EQ(nullptr, OculusGetAdapterLuid());
    EXPECT_EQ(3, logs.Count(kSecurityError));
}

TEST_F(OculusTest, EveryMissingEntryPointIsNamedAndTheOverlayIsOptional)
{
    {
        LogCapture logs;
        Install("missing-two");
        OVRPluginEntryPoints table = {};
        EXPECT_FALSE(LoadOculusPlugin(table, "OVRPlugin"));
        EXPECT_EQ(1, logs.Count("VR: Oculus could not be loaded: Failed to load symbol ovrp_GetVersion."));
        EXPECT_EQ(1, logs.Count("VR: Oculus could not be loaded: Failed to load symbol ovrp_GetNativeSDKVersion."));
        EXPECT_EQ(2, logs.Count("VR: Oculus could not be loaded"));
    }
    {
        LogCapture logs;
        Install("no-overlay");
        ASSERT_TRUE(OculusInitialize(&m_Record));
        EXPECT_TRUE(logs.Get().empty());
        EXPECT_EQ(nullptr, GetOculusRuntimeState()->entryPoints.ovrp_SetOverlayQuad3);
        const float position[3] = {0.0f, 0.0f, 3.0f};
        const float size[3] = {1.0f, 0.5f, 1.0f};
        EXPECT_FALSE(m_Record.showSplashLayer(nullptr, position, size));
    }
}

TEST_F(OculusTest, UnsupportedRenderersAndFailingCallsFailTheStartSilently)
{
    Install();
    LogCapture logs;
    for (int32_t renderer : {kRendererVulkan, 4, 0})
    {
        s_Renderer = renderer;
        EXPECT_FALSE(OculusInitialize(&m_Record)) << renderer;
        EXPECT_EQ(nullptr, GetOculusRuntimeState());
    }
    EXPECT_TRUE(logs.Get().empty());
    s_Renderer = kRendererD3D11;
    OVRPluginEntryPoints table = {};
    ASSERT_TRUE(LoadOculusPlugin(table, "OVRPlugin"));
    StandIn standIn(PluginPath());
    ASSERT_TRUE(standIn.Found());
    using SetResults = void (*)(ovrpBool, ovrpBool, ovrpBool);
    const ovrpBool results[][3] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    for (const auto& r : results)
    {
        standIn.Function<SetResults>("ovrpStandIn_SetResults")(r[0], r[1], r[2]);
        EXPECT_FALSE(OculusInitialize(&m_Record));
        EXPECT_EQ(nullptr, GetOculusRuntimeState());
    }
    standIn.Function<SetResults>("ovrpStandIn_SetResults")(1, 1, 1);
    EXPECT_TRUE(OculusInitialize(&m_Record));
    // Direct3D 11: API 5, the texture flipped, the desktop properties.
    EXPECT_EQ(kOvrpRenderApiD3D11, standIn.LastInt(2));
    EXPECT_EQ(1, standIn.LastInt(kSetEyeTextureFlippedY));
    EXPECT_EQ(1, m_Record.deviceViewMode);
    EXPECT_EQ(0, m_Record.cannotBeDisabled);
    EXPECT_EQ(2, m_Record.fenceMode);
    EXPECT_EQ(1, m_Record.gpuFlushMode);
    EXPECT_EQ(1, m_Record.handlesFramePacing);
    EXPECT_NE(nullptr, m_Record.nativeHandle);
    EXPECT_TRUE(logs.Get().empty());
}

TEST_F(OculusTest, OpenGLESIsMobileAndOpenGLIsNotFlipped)
{
    struct Case
    {
        int32_t renderer;
        int32_t api;
        int32_t flipped;
        uint8_t mobile;
    };
    const Case cases[] = {{8, 2, 1, 1}, {11, 2, 1, 1}, {17, 1, 0, 0}, {1, 3, 1, 0}, {18, 6, 1, 0}};
    Install();
    for (const Case& c : cases)
    {
        ResetOculusRuntime();
        s_Renderer = c.renderer;
        std::memset(&m_Record, 0, sizeof(m_Record));
        ASSERT_TRUE(OculusInitialize(&m_Record)) << c.renderer;
        StandIn loaded(PluginPath());
        EXPECT_EQ(c.api, loaded.LastInt(2)) << c.renderer;
        EXPECT_EQ(c.flipped, loaded.LastInt(kSetEyeTextureFlippedY)) << c.renderer;
        EXPECT_EQ(c.mobile, m_Record.cannotBeDisabled) << c.renderer;
        EXPECT_EQ(c.mobile != 0 ? 0 : 1, m_Record.deviceViewMode) << c.renderer;
        EXPECT_EQ(c.mobile, GetOculusRuntimeState()->mobile);
    }
}

TEST_F(OculusTest, ScalesAreClampedAndSentAgainBeforeTheUpdateAfterARenderScaleChange)
{
    StandIn standIn = Start();
    EXPECT_FLOAT_EQ(1.0f, standIn.LastFloat(kSetEyeTextureScale));
    m_Record.onMainThreadEvent(kVRMainRenderScaleChanged, Bits(10.0f));
    EXPECT_FLOAT_EQ(4.0f, standIn.LastFloat(kSetEyeTextureScale));
    EXPECT_FLOAT_EQ(1.0f, standIn.LastFloat(kSetEyeViewportScale));
    m_Record.onMainThreadEvent(kVRMainRenderScaleChanged, Bits(0.0f));
    EXPECT_FLOAT_EQ(0.01f, standIn.LastFloat(kSetEyeTextureScale));
    m_Record.onMainThreadEvent(kVRMainFrameViewportScale, Bits(2.0f));
    EXPECT_FLOAT_EQ(1.0f, standIn.LastFloat(kSetEyeViewportScale));
    m_Record.onMainThreadEvent(kVRMainRenderScaleChanged, Bits(2.5f));
    const int32_t scales = standIn.Count(kSetEyeTextureScale);
    const int32_t viewports = standIn.Count(kSetEyeViewportScale);
    const int32_t updates = standIn.Count(kUpdate);
    m_Record.onMainThreadEvent(kVRMainPreUpdate, 7);
    EXPECT_EQ(scales + 1, standIn.Count(kSetEyeTextureScale));
    EXPECT_EQ(viewports + 1, standIn.Count(kSetEyeViewportScale));
    EXPECT_FLOAT_EQ(2.5f, standIn.LastFloat(kSetEyeTextureScale));
    EXPECT_FLOAT_EQ(1.0f, standIn.LastFloat(kSetEyeViewportScale));
    EXPECT_EQ(updates + 1, standIn.Count(kUpdate));
    EXPECT_EQ(7, standIn.LastInt(kUpdate));
    // Sent once: the next pre-update only updates.
    m_Record.onMainThreadEvent(kVRMainPreUpdate, 8);
    EXPECT_EQ(scales + 1, standIn.Count(kSetEyeTextureScale));
    for (int32_t event : {kVRMainLateUpdate, kVRMainFrameRenderBegin})
    {
        m_Record.onMainThreadEvent(event, 9 + event);
        EXPECT_EQ(9 + event, standIn.LastInt(kUpdate));
    }
    m_Record.onMainThreadEvent(kVRMainRecenter, 0);
    EXPECT_EQ(1, standIn.Count(kRecenter));
    EXPECT_EQ(0, standIn.LastInt(kRecenter));
    m_Record.onMainThreadEvent(kVRMainShutdown, 0);
    EXPECT_EQ(1, standIn.Count(kShutdown));
    EXPECT_EQ(nullptr, GetOculusRuntimeState());
}

TEST_F(OculusTest, RenderThreadEventsReachTheFrameAndWindowEntryPoints)
{
    StandIn standIn = Start();
    struct Case
    {
        int32_t event;
        int32_t data;
        int32_t slot;
        int32_t argument; // -1: none
    };
    const Case cases[] = {{kVRRenderEndEyeRender, 1, kEndEye, 1},
                          {kVRRenderEndOfFrame, 41, kEndFrame, 41},
                          {kVRRenderFrameRenderBegin, 42, kBeginFrame, 42},
                          {kVRRenderActivated, 0, kSetupDistortionWindow, -1},
                          {kVRRenderDeactivated, 0, kDestroyDistortionWindow, -1},
                          {kVRRenderPauseChanged, 1, kDestroyDistortionWindow, -1},
                          {kVRRenderPauseChanged, 0, kSetupDistortionWindow, -1}};
    for (const Case& c : cases)
    {
        const int32_t before = standIn.Count(c.slot);
        m_Record.onRenderThreadEvent(c.event, c.data);
        EXPECT_EQ(before + 1, standIn.Count(c.slot)) << c.event << " " << c.data;
        if (c.argument >= 0)
            EXPECT_EQ(c.argument, standIn.LastInt(c.slot)) << c.event;
    }
}

TEST_F(OculusTest, NodesChangeTheirSignsAndUntrackedHandsAreNeutral)
{
    StandIn standIn = Start();
    using SetNode = void (*)(int32_t, const ovrpPosef*, ovrpBool, ovrpBool, ovrpBool);
    const ovrpPosef eye = {{0.1f, 0.2f, 0.3f, 0.9f}, {1.0f, 2.0f, 3.0f}};
    standIn.Function<SetNode>("ovrpStandIn_SetNode")(0, &eye, 0, 0, 1);
    const ovrpPosef hand = {{0.5f, 0.5f, 0.5f, 0.5f}, {4.0f, 5.0f, 6.0f}};
    standIn.Function<SetNode>("ovrpStandIn_SetNode")(3, &hand, 0, 0, 1);
    standIn.Function<SetNode>("ovrpStandIn_SetNode")(4, &hand, 1, 1, 1);
    VRNodeRecord node;
    // An eye always takes its pose.
    ASSERT_TRUE(m_Record.getNode(0, &node));
    EXPECT_STREQ("HMD1_LeftEye", node.name);
    const float eyeWant[7] = {1.0f, 2.0f, -3.0f, -0.1f, -0.2f, 0.3f, 0.9f};
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(eyeWant[i], node.position[i]);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(eyeWant[3 + i], node.rotation[i]);
    // Index 2 is plug-in node 3, untracked: zero and identity.
    ASSERT_TRUE(m_Record.getNode(2, &node));
    EXPECT_STREQ("HMD1_LeftHand", node.name);
    const float neutral[7] = {0.0f, 0.0f, -0.0f, -0.0f, -0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(neutral[i], node.position[i]);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(neutral[3 + i], node.rotation[i]);
    // Index 3 is plug-in node 4, tracked.
    ASSERT_TRUE(m_Record.getNode(3, &node));
    EXPECT_STREQ("HMD1_Righthand", node.name);
    EXPECT_FLOAT_EQ(-6.0f, node.position[2]);
    EXPECT_FLOAT_EQ(-0.5f, node.rotation[0]);
    ASSERT_TRUE(m_Record.getNode(4, &node));
    EXPECT_STREQ("Default Tracker", node.name);
    EXPECT_FALSE(m_Record.getNode(5, &node));
    EXPECT_FALSE(m_Record.getNode(-1, &node));
}

TEST_F(OculusTest, TouchControllersShareTheTriggerAxisOnlyWhenBothAreThere)
{
    StandIn standIn = Start();
    using SetControllers = void (*)(const ovrpControllerState*, const ovrpControllerState*);
    ovrpControllerState touch = {};
    touch.indexTrigger[0] = 0.25f;
    touch.indexTrigger[1] = 0.75f;
    touch.thumbstick[1] = 0.5f;
    touch.buttons = 1u << 8;
    ovrpControllerState remote = {};
    remote.connectedControllers = kOvrpControllerRemote;
    remote.buttons = (1u << 19) | (1u << 17) | (1u << 20);
    struct Case
    {
        uint32_t connected;
        std::vector<std::string> names;
        std::vector<float> axis2;
    };
    const Case cases[] = {
        {kOvrpControllerLeftTouch, {"Oculus Remote", "Oculus Touch Controller - Left"}, {-0.25f}},
        {kOvrpControllerRightTouch, {"Oculus Remote", "Oculus Touch Controller - Right"}, {0.75f}},
        {kOvrpControllerTouch,
         {"Oculus Remote", "Oculus Touch Controller - Left", "Oculus Touch Controller - Right"},
         {0.5f, 0.5f}}};
    for (const Case& c : cases)
    {
        touch.connectedControllers = c.connected;
        standIn.Function<SetControllers>("ovrpStandIn_SetControllers")(&remote, &touch);
        VRControllerRecord records[kVRMaxControllers];
        std::memset(records, 0, sizeof(records));
        m_Record.getControllerStates(records);
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_STREQ(c.names[i].c_str(), records[i].name) << c.connected;
        EXPECT_STREQ("", records[c.names.size()].name) << c.connected;
        for (size_t i = 0; i < c.axis2.size(); ++i)
            EXPECT_FLOAT_EQ(c.axis2[i], records[1 + i].axes[2]) << c.connected;
        // The remote: bit 19 up, bit 17 down, bit 20 its first button.
        EXPECT_FLOAT_EQ(1.0f, records[0].axes[5]);
        EXPECT_FLOAT_EQ(-1.0f, records[0].axes[6]);
        EXPECT_EQ(1, records[0].buttons[0]);
        EXPECT_EQ(0, records[0].buttons[1]);
        EXPECT_FLOAT_EQ(255.0f, records[0].axes[0]);
    }
    // The left one's own values: the stick's y and the button bits.
    EXPECT_EQ(kOvrpControllerTouch, touch.connectedControllers);
    VRControllerRecord records[kVRMaxControllers];
    std::memset(records, 0, sizeof(records));
    m_Record.getControllerStates(records);
    EXPECT_FLOAT_EQ(-0.5f, records[1].axes[1]);
    EXPECT_FLOAT_EQ(0.25f, records[1].axes[8]);
    EXPECT_EQ(1, records[1].buttons[2]);
}

TEST_F(OculusTest, TheInformationComesFromTheFrustumTheSizesAndThePreviewRectangle)
{
    StandIn standIn = Start();
    const float fovX = 1.2f;
    const float fovY = 1.6f;
    const ovrpFrustumf frustum = {0.1f, 100.0f, fovX, fovY};
    standIn.Function<void (*)(const ovrpFrustumf*)>("ovrpStandIn_SetFrustum")(&frustum);
    standIn.Function<void (*)(int32_t, int32_t, int32_t, ovrpBool, ovrpBool)>("ovrpStandIn_SetEyeTextures")(
        800, 600, 2, 1, 0);
    const ovrpRecti rect = {100, 50, 400, 300};
    standIn.Function<void (*)(ovrpBool, const ovrpRecti*)>("ovrpStandIn_SetPreviewRect")(1, &rect);
    m_Record.refreshInfo(&m_Record);
    EXPECT_STREQ("Orvex Stand-in Headset", m_Record.model);
    EXPECT_NEAR(fovY * 180.0 / M_PI, m_Record.fieldOfView, 1e-3);
    EXPECT_NEAR(std::tan(fovX / 2.0) / std::tan(fovY / 2.0), m_Record.aspect, 1e-5);
    EXPECT_EQ(800, m_Record.eyeTextureWidth);
    EXPECT_EQ(600, m_Record.eyeTextureHeight);
    EXPECT_EQ(2, m_Record.eyeTextureSetCount);
    EXPECT_EQ(5u, m_Record.stereoModes);
    EXPECT_EQ(4u, m_Record.eyeTextureFlags);
    EXPECT_EQ(1, m_Record.hasDeviceViewRect);
    EXPECT_FLOAT_EQ(100.0f / 800.0f, m_Record.deviceViewRect[0]);
    EXPECT_FLOAT_EQ((600.0f - 50.0f - 300.0f) / 600.0f, m_Record.deviceViewRect[1]);
    EXPECT_FLOAT_EQ(0.5f, m_Record.deviceViewRect[2]);
    EXPECT_FLOAT_EQ(0.5f, m_Record.deviceViewRect[3]);
    // Angles outside (0, pi) keep the previous field of view.
    const ovrpFrustumf flat = {0.1f, 100.0f, 0.0f, 0.0f};
    standIn.Function<void (*)(const ovrpFrustumf*)>("ovrpStandIn_SetFrustum")(&flat);
    m_Record.refreshInfo(&m_Record);
    EXPECT_NEAR(fovY * 180.0 / M_PI, m_Record.fieldOfView, 1e-3);
    // A product name of more than 64 bytes is cut to the record.
    standIn.Function<void (*)(const char*)>("ovrpStandIn_SetProductName")(std::string(100, 'x').c_str());
    m_Record.refreshInfo(&m_Record);
    EXPECT_EQ(0, std::memcmp(m_Record.model, std::string(64, 'x').data(), 64));
    // The queries.
    EXPECT_TRUE(OculusIsPresent());
    EXPECT_FALSE(m_Record.shouldPause());
    EXPECT_FALSE(m_Record.shouldQuit());
    EXPECT_FALSE(m_Record.needsRestart());
    standIn.Function<void (*)(ovrpBool, ovrpBool, ovrpBool, ovrpBool)>("ovrpStandIn_SetFlags")(0, 1, 0, 1);
    EXPECT_TRUE(m_Record.shouldPause());
    EXPECT_TRUE(m_Record.shouldQuit());
    EXPECT_TRUE(m_Record.needsRestart());
    EXPECT_TRUE(m_Record.setTrackingSpaceType(5));
    EXPECT_EQ(1, m_Record.getTrackingSpaceType());
    EXPECT_EQ(nullptr, OculusGetAudioOutputDeviceId());
    const uint8_t out[16] = {1, 2, 3, 4};
    const uint8_t in[16] = {5, 6, 7, 8};
    standIn.Function<void (*)(const uint8_t*, const uint8_t*)>("ovrpStandIn_SetAudio")(out, in);
    ASSERT_NE(nullptr, OculusGetAudioOutputDeviceId());
    EXPECT_EQ(1, OculusGetAudioOutputDeviceId()[0]);
    EXPECT_EQ(5, OculusGetAudioInputDeviceId()[0]);
    // The splash layer: shown at the position with z negated, then hidden.
    const float position[3] = {0.0f, 0.0f, 3.0f};
    const float size[3] = {1.0f, 0.5f, 1.0f};
    EXPECT_TRUE(m_Record.showSplashLayer(nullptr, position, size));
    EXPECT_EQ(static_cast<int32_t>(kOvrpOverlayShow), standIn.LastInt(kOverlay));
    EXPECT_FLOAT_EQ(-3.0f + 1.0f, standIn.LastFloat(kOverlay));
    m_Record.hideSplashLayer();
    EXPECT_EQ(static_cast<int32_t>(kOvrpOverlayHide), standIn.LastInt(kOverlay));
    // Eye textures: no Direct3D 11 device handed, none made.
    VREyeTextureDescription description = {};
    description.width = 640;
    description.height = 720;
    description.sliceCount = 1;
    void* texture = nullptr;
    EXPECT_FALSE(m_Record.createEyeTexture(0, 0, nullptr, 1, &description, &texture));
    EXPECT_FALSE(m_Record.destroyEyeTexture(0, 0));
}

TEST_F(OculusTest, OnDirect3D11ThePlugInMakesTheEyeTexturesThroughTheDeviceItIsHanded)
{
    StandIn standIn = Start();
    d3d11::Device* device = nullptr;
    d3d11::DeviceContext* context = nullptr;
    int32_t level = 0;
    const int32_t levels[] = {d3d11::kFeatureLevel11_0};
    ASSERT_EQ(0, d3d11kit::CreateDevice(nullptr, d3d11::kDriverTypeHardware, nullptr, 0, levels, 1,
                                        d3d11::kSdkVersion, &device, &level, &context));
    ASSERT_NE(nullptr, device);
    struct Case
    {
        int32_t eye, stage, slices;
        int32_t arrayCalls; // ovrp_SetEyeTextureArrayEnabled calls after it
    };
    const Case cases[] = {{0, 0, 2, 1}, {1, 0, 2, 1}, {0, 1, 1, 1}};
    for (const Case& c : cases)
    {
        VREyeTextureDescription description = {};
        description.width = 320;
        description.height = 180;
        description.sliceCount = c.slices;
        description.sampleCount = 1;
        void* texture = nullptr;
        ASSERT_TRUE(m_Record.createEyeTexture(c.eye, c.stage, device, 1, &description, &texture));
        ASSERT_NE(nullptr, texture);
        d3d11::Texture2DDesc desc;
        static_cast<d3d11::Texture2D*>(texture)->GetDesc(&desc);
        EXPECT_EQ(320u, desc.width);
        EXPECT_EQ(180u, desc.height);
        EXPECT_EQ(c.eye * 100 + c.stage, standIn.LastInt(12));
        EXPECT_EQ(c.arrayCalls, standIn.Count(61));
        EXPECT_EQ(1, standIn.LastInt(61));
        static_cast<d3d11::Texture2D*>(texture)->Release();
        // The engine's back end releases it: the plug-in answers false.
        EXPECT_FALSE(m_Record.destroyEyeTexture(c.eye, c.stage));
    }
    context->Release();
    device->Release();
}

TEST_F(OculusTest, WithoutAStateTheQueriesAreNeutral)
{
    EXPECT_FALSE(OculusIsPresent());
    EXPECT_EQ(nullptr, OculusGetAudioOutputDeviceId());
    EXPECT_EQ(nullptr, OculusGetAudioInputDeviceId());
    // The adapter needs no state: it verifies and loads on its own.
    Install();
    const uint64_t* luid = OculusGetAdapterLuid();
    ASSERT_NE(nullptr, luid);
    EXPECT_EQ(0x12345678u, luid[0]);
    EXPECT_EQ(nullptr, GetOculusRuntimeState());
    EXPECT_EQ(-1, OculusRenderApiForRenderer(kRendererVulkan));
    EXPECT_STREQ("ovrp_SetOverlayQuad3", GetOVRPluginEntryPointName(kOvrpOptionalSlot));
    EXPECT_STREQ("ovrp_GetEyeTextureArrayEnabled", GetOVRPluginEntryPointName(62));
}
} // namespace
