#pragma once

// Shared by the device-layer suites: a fixture that puts every process-wide
// piece of the layer back to its start (hooks, options, capabilities,
// identifier counters, factories, the main device), a command line of the
// test's choosing, fake player settings and a device with the base matrix
// behaviour.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace gfxtest
{
// The process command line: "player" followed by `options`.
inline void SetCommandLine(const std::vector<std::string>& options)
{
    static std::vector<std::string> storage;
    static std::vector<const char*> argv;
    storage.assign(1, "player");
    storage.insert(storage.end(), options.begin(), options.end());
    argv.clear();
    for (const std::string& s : storage)
        argv.push_back(s.c_str());
    ParseCommonCommandLineOptions(static_cast<int32_t>(argv.size()), argv.data());
}

// What the fake player settings and machine answer.
struct FakeSettings
{
    bool hasBuildSettings = true;
    std::vector<int32_t> buildApis;
    bool graphicsJobs = false;
    int32_t graphicsJobsMode = 0;
    bool linear = false;
    int32_t processors = 4;
    bool interactive = true;
    uint32_t memoryMB = 8192;
    std::vector<std::string> startupErrors;
};

inline FakeSettings& Settings()
{
    static FakeSettings settings;
    return settings;
}

inline GfxDeviceHooks FakeHooks()
{
    GfxDeviceHooks hooks = {};
    hooks.getBuildGraphicsApis = [](const int32_t** apis, int32_t* count)
    {
        *apis = Settings().buildApis.data();
        *count = static_cast<int32_t>(Settings().buildApis.size());
        return Settings().hasBuildSettings;
    };
    hooks.getGraphicsJobs = [] { return Settings().graphicsJobs; };
    hooks.setGraphicsJobs = [](bool on, int32_t mode)
    {
        Settings().graphicsJobs = on;
        if (mode >= 0)
            Settings().graphicsJobsMode = mode;
    };
    hooks.isLinearColorSpace = [] { return Settings().linear; };
    hooks.printStartupError = [](const char* text) { Settings().startupErrors.push_back(text); };
    hooks.processorCount = [] { return Settings().processors; };
    hooks.isInteractive = [] { return Settings().interactive; };
    hooks.physicalMemoryMB = [] { return Settings().memoryMB; };
    return hooks;
}

// A null device whose renderer number is the test's.
class FakeApiDevice : public NullGfxDevice
{
public:
    explicit FakeApiDevice(int32_t renderer) { m_Renderer = renderer; }
};

// A null device that keeps the base class's projection inversion.
class BaseMatrixDevice : public NullGfxDevice
{
public:
    void SetInvertProjectionMatrix(bool enable) override { GfxDevice::SetInvertProjectionMatrix(enable); }
};

class GfxDeviceFixture : public ::testing::Test
{
protected:
    // InitializeGfxDevice with its console output kept in `printed`.
    GfxDevice* InitializeCapturingConsole(uint32_t flags = 0)
    {
        testing::internal::CaptureStdout();
        GfxDevice* device = InitializeGfxDevice(flags);
        printed = testing::internal::GetCapturedStdout();
        return device;
    }
    std::string printed;

    void SetUp() override
    {
        Settings() = FakeSettings();
        static const GfxDeviceHooks hooks = FakeHooks();
        SetGfxDeviceHooks(nullptr);
        SetGfxDeviceHooks(&hooks);
        SetCommandLine({});
        ResetGfxDeviceArgs();
        GetGraphicsCaps().Reset();
        ResetGfxIdentifierCounters();
        ResetGfxDeviceLeastFormCounts();
        ClearClientDeviceCalls();
        for (int32_t r = 0; r < kGfxRendererCount; ++r)
            SetGfxDeviceFactory(r, nullptr);
    }

    void TearDown() override
    {
        DestroyGfxDevice();
        for (int32_t r = 0; r < kGfxRendererCount; ++r)
            SetGfxDeviceFactory(r, nullptr);
        SetGfxDeviceHooks(nullptr);
        SetCommandLine({});
        ResetGfxDeviceArgs();
        GetGraphicsCaps().Reset();
    }
};
} // namespace gfxtest
