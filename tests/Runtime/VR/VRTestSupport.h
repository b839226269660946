#pragma once

// The VR suites' recording runtime and fixture. The runtime is a definition
// whose callbacks write one line per event into a shared timeline ("main
// <code> <data>", "render <code> <data>"), with the thread each ran on; the
// fixture's graphics device writes its fences into the same timeline
// ("insert <n>", "wait <n>"), so that a test reads the whole order. What the
// runtime answers (presence, pause and quit wishes, fence and flush modes,
// audio identifiers...) is the `behaviour` record, read when the runtime is
// asked.
//
// The fixture makes the build settings (the device names given), the player
// settings, the VR wiring and the device manager, and a direct test device
// (Vulkan, so that the reload does not wait for a real device); the thread
// suites make a threaded client instead.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/VR/VRDefinitionRegistry.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRDeviceManager.h"
#include "Runtime/VR/VRServices.h"
#include "Runtime/VR/VRWiring.h"
#include "Support/EngineFixture.h"

namespace vrtest
{
struct RuntimeBehaviour
{
    bool initializeResult = true;
    bool present = true;
    bool hasRenderCallback = true;
    bool hasShouldPause = false;
    bool pauseWish = false;
    bool hasWhilePaused = true;
    bool quitWish = false;
    bool needsRestart = false;
    bool pauseWhileInBackground = false;
    bool cannotBeDisabled = false;
    int32_t fenceMode = 0;
    int32_t gpuFlushMode = 0;
    float renderScaleOffset = 0.0f;
    const uint8_t* audioOutput = nullptr;
    const uint8_t* audioInput = nullptr;
    bool hasAudioEntries = false;
    // Fills the rest of the record (eye textures, nodes, controllers...)
    // after the fields above; null: nothing more.
    void (*fillRecord)(VRDeviceCallbacks* record) = nullptr;
};

struct Timeline
{
    std::mutex lock;
    std::vector<std::string> lines;
    std::vector<std::thread::id> threads; // one per line
    int32_t whilePausedCalls = 0;

    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(line);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> out;
        out.swap(lines);
        threads.clear();
        return out;
    }
};

inline RuntimeBehaviour& Configured()
{
    static RuntimeBehaviour behaviour;
    return behaviour;
}

inline Timeline& Events()
{
    static Timeline timeline;
    return timeline;
}

inline void OnMain(int32_t event, int32_t data)
{
    Events().Add("main " + std::to_string(event) + " " + std::to_string(data));
}

inline int32_t OnRender(int32_t event, int32_t data)
{
    Events().Add("render " + std::to_string(event) + " " + std::to_string(data));
    return event + 100;
}

inline bool ShouldPause()
{
    return Configured().pauseWish;
}

inline bool ShouldQuit()
{
    return Configured().quitWish;
}

inline void WhilePaused()
{
    ++Events().whilePausedCalls;
}

inline bool NeedsRestart()
{
    const bool restart = Configured().needsRestart;
    Configured().needsRestart = false;
    return restart;
}

inline bool Initialize(VRDeviceCallbacks* record)
{
    const RuntimeBehaviour& behaviour = Configured();
    if (!behaviour.initializeResult)
        return false;
    std::strcpy(record->model, "Recorder Model");
    record->refreshRate = 90.0f;
    record->fenceMode = behaviour.fenceMode;
    record->gpuFlushMode = behaviour.gpuFlushMode;
    record->renderScaleOffset = behaviour.renderScaleOffset;
    record->pauseWhileInBackground = behaviour.pauseWhileInBackground ? 1 : 0;
    record->cannotBeDisabled = behaviour.cannotBeDisabled ? 1 : 0;
    record->onMainThreadEvent = &OnMain;
    record->onRenderThreadEvent = behaviour.hasRenderCallback ? &OnRender : nullptr;
    record->shouldPause = behaviour.hasShouldPause ? &ShouldPause : nullptr;
    record->shouldQuit = &ShouldQuit;
    record->whilePaused = behaviour.hasWhilePaused ? &WhilePaused : nullptr;
    record->needsRestart = &NeedsRestart;
    if (behaviour.fillRecord != nullptr)
        behaviour.fillRecord(record);
    return true;
}

inline bool IsPresent()
{
    return Configured().present;
}

inline const uint8_t* AudioOutput()
{
    return Configured().audioOutput;
}

inline const uint8_t* AudioInput()
{
    return Configured().audioInput;
}

// A definition of the recording runtime under `name`.
inline VRDeviceDefinition RecorderDefinition(const char* name)
{
    VRDeviceDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    std::strncpy(definition.name, name, kVRNameLength);
    std::strcpy(definition.displayName, "Recorder");
    definition.initialize = &Initialize;
    definition.isPresent = &IsPresent;
    if (Configured().hasAudioEntries)
    {
        definition.getAudioOutputDeviceId = &AudioOutput;
        definition.getAudioInputDeviceId = &AudioInput;
    }
    return definition;
}

// A test device that writes its fences into the timeline and can report a
// lost device.
class FenceDevice : public gfxtest::TestGfxDevice
{
public:
    explicit FenceDevice(int32_t renderer) : TestGfxDevice(renderer) {}
    uint32_t InsertCPUFence() override
    {
        Events().Add("insert " + std::to_string(++fence));
        return fence;
    }
    void WaitOnCPUFence(uint32_t fence) override { Events().Add("wait " + std::to_string(fence)); }
    bool IsValidState() override { return !lost; }
    bool HandleInvalidState() override { return !lost; }
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override
    {
        Events().Add("clear " + std::to_string(flags));
        TestGfxDevice::Clear(flags, color, depth, stencil);
    }

    bool lost = false;
    // The last fence handed out.
    uint32_t fence = 0;
};

inline dynamic_array<CoreString> Names(std::initializer_list<const char*> names)
{
    dynamic_array<CoreString> out(kMemVR);
    for (const char* name : names)
        out.push_back(CoreString(name));
    return out;
}

class VRFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        Configured() = RuntimeBehaviour();
        Events().Take();
        Events().whilePausedCalls = 0;
        m_Build = m_Builds.Make();
        SetManagerInContext(kBuildSettingsSlot, m_Build);
        m_Player = m_Players.Make();
        SetManagerInContext(kPlayerSettingsSlot, m_Player);
        InstallVRWiring();
        VRPlayerServices services;
        services.setPlayerPaused = &RecordPause;
        services.isRunInBackground = &RunsInBackground;
        SetVRPlayerServices(services);
        s_RunInBackground = false;
        UseDevice(&m_Device);
        VRDeviceManager::Create();
    }
    void TearDown() override
    {
        VRDeviceManager::Destroy();
        ClearVRDeviceDefinitions();
        UninstallVRWiring();
        SetVRPlayerServices(VRPlayerServices());
        UseDevice(nullptr);
        SetManagerInContext(kBuildSettingsSlot, nullptr);
        SetManagerInContext(kPlayerSettingsSlot, nullptr);
        m_Builds.DestroyAll();
        m_Players.DestroyAll();
        EngineFixture::TearDown();
    }
    static void UseDevice(GfxDevice* device)
    {
        SetMainGfxDevice(device);
        SetGfxDeviceForCurrentThread(device);
    }
    void BuildFor(std::initializer_list<const char*> names) { m_Build->SetEnabledVRDevices(Names(names)); }
    // Builds for `name`, registers the recorder under it and makes,
    // initialises and activates its device.
    VRDevice* StartRecorder(const char* name = "recorder")
    {
        BuildFor({name});
        RegisterVRDeviceDefinition(RecorderDefinition(name));
        CreateVRDevice(Names({name}), true);
        VRDevice* device = GetVRDevice();
        if (device != nullptr)
            device->Activate();
        Events().Take();
        m_Device.fence = 0;
        return device;
    }
    static void RecordPause(int32_t state, bool sendMessages)
    {
        Events().Add("pause " + std::to_string(state) + (sendMessages ? " messages" : ""));
    }
    static bool RunsInBackground() { return s_RunInBackground; }

    static inline bool s_RunInBackground = false;
    FenceDevice m_Device{kGfxRendererVulkan};
    settingstest::ProducedObjects<BuildSettings> m_Builds;
    settingstest::ProducedObjects<PlayerSettings> m_Players;
    BuildSettings* m_Build = nullptr;
    PlayerSettings* m_Player = nullptr;
};
} // namespace vrtest
