// OrvexEngine.SystemInfo over the platform's machine facts (read under a
// system root of the test's own) and over the null device's capabilities.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "EngineAssemblyCalls.h"
#include "Platform/Windows/SystemInfo.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Support/EngineFixture.h"
#include "Support/Scratch.h"

using namespace EngineAssemblyCalls;

namespace
{
// Checks the managed SystemInfo class against inputs that the tests control: files under a scratch
// folder that serves as the system root, and the capabilities of a null graphics device. Each test
// starts with an empty root and fresh caches, writes the files or creates the device it needs, and
// then reads properties through the managed getters. The capabilities, the threading mode and the
// manager slots are global, so a test changes them in place and the getters see it at once.
// Tear-down removes the device before it resets the capabilities, the root and the caches.
class SystemInfoBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Class = EngineClass("OrvexEngine", "SystemInfo");
        ASSERT_NE(m_Class, nullptr);
        m_Root = testsupport::MakeScratchFolder("system-info-bindings");
        SetSystemInfoRoot(m_Root.c_str());
        // Comes after the new root is set, so facts kept from an earlier root are dropped and read
        // again from this one.
        ResetSystemInfoCaches();
    }
    void TearDown() override
    {
        // Only tests that called UseNullDevice have a device to take down.
        if (m_Device != nullptr)
        {
            // The global pointer is cleared first, so it does not refer to a deleted device.
            SetMainGfxDevice(nullptr);
            ORVEX_DELETE(m_Device, kMemGfxDevice);
        }
        // The tests write to these capabilities directly, so they are reset even when no device
        // was made.
        GetGraphicsCaps().Reset();
        SetSystemInfoRoot(nullptr);
        // Drops what was read from the scratch folder; otherwise a fact such as the test's host
        // name could show up in later tests.
        ResetSystemInfoCaches();
        testsupport::RemoveTree(m_Root);
        EngineFixture::TearDown();
    }

    void Write(const char* path, const std::string& text)
    {
        const std::string full = m_Root + path;
        // Makes each parent folder in turn: for /a/b/c it makes /a and then /a/b. The search
        // starts at 1 to skip the leading slash. The result of mkdir is ignored, since a folder
        // that exists already makes it fail; a folder that is really missing shows up when the
        // file is opened.
        for (size_t slash = full.find('/', 1); slash != std::string::npos; slash = full.find('/', slash + 1))
            mkdir(full.substr(0, slash).c_str(), 0700);
        // Opening for writing empties an existing file, so a second Write to the same path
        // replaces the text.
        FILE* file = std::fopen(full.c_str(), "wb");
        // A fatal failure ends only this helper; the test that called it carries on.
        ASSERT_NE(file, nullptr) << full;
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    // The null device as batch mode creates it: direct, no worker.
    void UseNullDevice()
    {
        // Captures what is printed while the device is created and throws it away, which keeps it
        // out of the test output.
        testing::internal::CaptureStdout();
        m_Device = CreateNullGfxDevice();
        testing::internal::GetCapturedStdout();
        SetMainGfxDevice(m_Device);
        SetGfxThreadingMode(kGfxThreadingNone);
    }

    template<class T>
    T Get(const char* property)
    {
        return Unbox<T>(Call(m_Class, property));
    }
    std::string GetText(const char* property) { return Text(Call(m_Class, property).value); }

    MonoClass* m_Class = nullptr;
    std::string m_Root;
    // Owned by the fixture once UseNullDevice has made it, and deleted in TearDown.
    GfxDevice* m_Device = nullptr;
};

TEST_F(SystemInfoBindingsTest, FormatQueriesRaiseOutsideTheirFormatNumbers)
{
    UseNullDevice();
    const char* const kTexture = "ArgumentException: Failed SupportsTextureFormat; format is not a valid TextureFormat";
    const char* const kRenderTexture =
        "ArgumentException: Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat";
    // The rows sit on both sides of each limit: 1 to 61 for textures, where 0 already raises, and
    // 0 to 23 for render textures, where 0 is valid. A number in range that the device lacks
    // answers False and does not raise.
    const struct
    {
        const char* method;
        int32_t format;
        const char* answer;
    } cases[] = {
        {"SupportsTextureFormat", 0, kTexture},
        {"SupportsTextureFormat", 1, "True"},
        {"SupportsTextureFormat", 61, "True"},
        {"SupportsTextureFormat", 62, kTexture},
        {"SupportsTextureFormat", -1, kTexture},
        {"SupportsRenderTextureFormat", 0, "True"},
        {"SupportsRenderTextureFormat", 1, "False"},
        {"SupportsRenderTextureFormat", 23, "False"},
        {"SupportsRenderTextureFormat", 24, kRenderTexture},
        {"SupportsRenderTextureFormat", -1, kRenderTexture},
    };
    for (const auto& testCase : cases)
    {
        int32_t format = testCase.format;
        const CallResult result = Call(m_Class, testCase.method, {&format});
        // Exception text and boolean are folded into one string, so that one column covers all
        // three outcomes. The exception is looked at first because a call that threw has no boxed
        // value to read.
        const std::string answer =
            !result.exception.empty()
                ? result.exception
                : (*static_cast<bool*>(g_MonoFunctions.mono_object_unbox(result.value)) ? "True" : "False");
        EXPECT_EQ(answer, testCase.answer) << testCase.method << "(" << testCase.format << ")";
    }
}

TEST_F(SystemInfoBindingsTest, TheNullDeviceInBatchModeIsOneThreadWithoutShadowsOrMotionVectors)
{
    UseNullDevice();
    EXPECT_EQ(Get<int32_t>("get_graphicsDeviceType"), 4);
    EXPECT_FALSE(Get<bool>("get_graphicsMultiThreaded"));
    EXPECT_EQ(GetText("get_graphicsDeviceName"), "Null Device");
    EXPECT_EQ(GetText("get_graphicsDeviceVersion"), "NULL 1.0 [1.0]");
    EXPECT_EQ(Get<int32_t>("get_graphicsShaderLevel"), 30);
    EXPECT_TRUE(Get<bool>("get_graphicsUVStartsAtTop"));
    EXPECT_EQ(Get<int32_t>("get_maxTextureSize"), 4096);
    EXPECT_EQ(Get<int32_t>("get_maxCubemapSize"), 512);
    EXPECT_EQ(Get<int32_t>("get_npotSupport"), 1);
    // Image effects need restricted render textures, which it has; shadows
    // also need cube-map rendering, which it has not.
    EXPECT_TRUE(Get<bool>("get_supportsImageEffects"));
    EXPECT_FALSE(Get<bool>("get_supportsRenderToCubemap"));
    EXPECT_FALSE(Get<bool>("get_supportsShadows"));
    EXPECT_FALSE(Get<bool>("get_supportsRawShadowDepthSampling"));
    EXPECT_FALSE(Get<bool>("get_supportsMotionVectors"));

    // A threaded client device with its worker counts as multi-threaded.
    SetGfxThreadingMode(kGfxThreadingClientWorker);
    EXPECT_TRUE(Get<bool>("get_graphicsMultiThreaded"));
    SetGfxThreadingMode(kGfxThreadingClientNoWorker);
    EXPECT_FALSE(Get<bool>("get_graphicsMultiThreaded"));
    // TearDown does not touch the threading mode, so the test puts it back itself.
    SetGfxThreadingMode(kGfxThreadingNone);
}

TEST_F(SystemInfoBindingsTest, ShadowsNeedEveryConditionAndTheDeviceTexturesStartingAtTheBottomFlipTheUV)
{
    UseNullDevice();
    GraphicsCaps& caps = GetGraphicsCaps();
    // These two are what the null device lacks for shadows. With both switched on, the missing
    // build settings are the only reason left for a false answer.
    caps.supportsRenderToCubemap = true;
    caps.supportsRawShadowDepthSampling = true;
    EXPECT_FALSE(Get<bool>("get_supportsShadows")) << "no build settings say the build has shadows";
    BuildSettings* build = static_cast<BuildSettings*>(
        Object::Produce(&BuildSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kBuildSettingsSlot, build);
    EXPECT_TRUE(Get<bool>("get_supportsShadows"));
    EXPECT_TRUE(Get<bool>("get_supportsRawShadowDepthSampling"));
    // From here one condition at a time is turned off and put back before the next, so each false
    // answer has a single cause.
    build->hasShadows = false;
    EXPECT_FALSE(Get<bool>("get_supportsShadows"));
    build->hasShadows = true;
    caps.hasShadows = false;
    EXPECT_FALSE(Get<bool>("get_supportsShadows"));
    // Raw depth sampling needs the device's shadow support too, although its own flag is still
    // set.
    EXPECT_FALSE(Get<bool>("get_supportsRawShadowDepthSampling"));
    caps.hasShadows = true;
    // Without support for these render textures the image effects go, and the shadows go with
    // them.
    caps.npotRenderTextureSupport = 0;
    EXPECT_FALSE(Get<bool>("get_supportsShadows"));
    EXPECT_FALSE(Get<bool>("get_supportsImageEffects"));
    caps.usesNativeDepthRange = true;
    EXPECT_FALSE(Get<bool>("get_graphicsUVStartsAtTop"));
    DestroyAndFreeObject(build);
}

TEST_F(SystemInfoBindingsTest, MotionVectorsNeedTheSupportedBuiltinShaderAndTheMotionFormat)
{
    UseNullDevice();
    GraphicsCaps& caps = GetGraphicsCaps();
    // Entry 13 is the motion format. It is switched on first, so the false answers that follow
    // come from the settings or the shader and not from the device.
    caps.supportsRenderTextureFormat[13] = true;
    EXPECT_FALSE(Get<bool>("get_supportsMotionVectors")) << "no graphics settings";
    GraphicsSettings* graphics = static_cast<GraphicsSettings*>(
        Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kGraphicsSettingsSlot, graphics);
    Shader* shader =
        static_cast<Shader*>(Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    graphics->m_MotionVectors.m_Shader = shader;
    EXPECT_FALSE(Get<bool>("get_supportsMotionVectors")) << "a shader without a runtime form is unsupported";
    // The smallest runtime form that counts as supported: one sub-shader with one normal pass.
    RuntimeShader* runtime = ORVEX_NEW(RuntimeShader, kMemShader);
    SubShader* subShader = ORVEX_NEW(SubShader, kMemShader);
    subShader->AddPass(ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal));
    runtime->AddSubShader(subShader);
    shader->SetRuntimeShader(runtime);
    EXPECT_TRUE(Get<bool>("get_supportsMotionVectors"));
    caps.supportsRenderTextureFormat[13] = false;
    EXPECT_FALSE(Get<bool>("get_supportsMotionVectors")) << "the device lacks the motion format";
    // Switched back on before the shader moves to another feature, so that the missing motion
    // vector shader is the only reason for the last false answer.
    caps.supportsRenderTextureFormat[13] = true;
    graphics->m_DepthNormals.m_Shader = shader;
    graphics->m_MotionVectors.m_Shader = nullptr;
    EXPECT_FALSE(Get<bool>("get_supportsMotionVectors")) << "another feature's shader does not count";
    // The slot is emptied before the settings object is destroyed, so no pointer to it stays
    // behind in the context.
    SetManagerInContext(kGraphicsSettingsSlot, nullptr);
    DestroyAndFreeObject(graphics);
    DestroyAndFreeObject(shader);
}

TEST_F(SystemInfoBindingsTest, ADesktopHasNoSensors)
{
    // These answers need no graphics device, so none is created.
    for (const char* query :
         {"get_supportsAccelerometer", "get_supportsGyroscope", "get_supportsLocationService", "get_supportsVibration"})
        EXPECT_FALSE(Get<bool>(query)) << query;
}

TEST_F(SystemInfoBindingsTest, MachineFactsComeFromThePlatformsRoot)
{
    // No power supplies under the root: no battery percentage, status unknown.
    EXPECT_EQ(Get<float>("get_batteryLevel"), -1.0f);
    EXPECT_EQ(Get<int32_t>("get_batteryStatus"), 0);
    Write("/sys/class/power_supply/BAT0/type", "Battery\n");
    Write("/sys/class/power_supply/BAT0/status", "Discharging\n");
    Write("/sys/class/power_supply/BAT0/capacity", "42\n");
    // The file holds a percentage: 42 becomes 0.42, compared with a float tolerance. The earlier
    // answer of no battery was not kept, so the files are read again at each request.
    EXPECT_FLOAT_EQ(Get<float>("get_batteryLevel"), 0.42f);
    EXPECT_EQ(Get<int32_t>("get_batteryStatus"), 2);

    EXPECT_EQ(Get<int32_t>("get_deviceType"), 3);
    EXPECT_EQ(Get<int32_t>("get_operatingSystemFamily"), 2);
    EXPECT_FALSE(Get<bool>("get_supportsAudio")) << "no audio module";
    Write("/proc/cpuinfo", "model name\t: Test CPU\n");
    // Only the text after the colon and its space is the processor's name.
    EXPECT_EQ(GetText("get_processorType"), "Test CPU");

    // An empty host name reads as "."; a real one is kept from then on.
    Write("/proc/sys/kernel/hostname", "\n");
    EXPECT_EQ(GetText("get_deviceName"), ".");
    Write("/proc/sys/kernel/hostname", "build-box\n");
    // The empty name was not kept, or this would still read as a dot.
    EXPECT_EQ(GetText("get_deviceName"), "build-box");
    Write("/proc/sys/kernel/hostname", "renamed\n");
    // The file has changed, but the first real name stays in use. The battery values above behave
    // differently and follow their files.
    EXPECT_EQ(GetText("get_deviceName"), "build-box");
}
} // namespace
