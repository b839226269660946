#pragma once

// The audio suites' fixture: the object world with the sound kit configured
// for step mode (only FMODKitStep mixes), an audio manager made in manager
// slot 3, and list members that record what the manager asks of them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace audiotest
{
inline FMOD::GUID Guid(uint32_t word)
{
    return FMOD::GUID{{word, 0x1234, 0x5678, 0x9ABC}};
}

inline FMODDriverConfig Driver(const char* name, uint32_t guid, FMOD::SpeakerMode mode = FMOD::kSpeakerModeStereo,
                               FMOD::Result initResult = FMOD::kResultOK)
{
    FMODDriverConfig driver;
    driver.name = name;
    driver.guid = Guid(guid);
    driver.speakerMode = mode;
    driver.initResult = initResult;
    return driver;
}

// A source that writes every call into its log.
struct RecordingSource : AudioSourceMember
{
    void AudioUpdate() override { log += "update;"; }
    void AudioFixedUpdate() override { log += "fixed;"; }
    void ApplyPauseState() override { log += "pause;"; }
    void StartScheduled(uint64_t clock, bool isDelayed) override
    {
        startClock = clock;
        delayed = isDelayed;
        log += "start;";
    }
    void ReleaseKitObjects() override { log += "release;"; }
    void RebuildKitObjects() override { log += "rebuild;"; }
    void UpdateDSPActiveState(bool) override { log += "active;"; }

    std::string log;
    uint64_t startClock = ~0ull;
    bool delayed = false;
};

struct RecordingListener : AudioListenerMember
{
    explicit RecordingListener(std::string* shared = nullptr) : order(shared) {}
    void UpdateHook() override { Note("listener;"); }
    void FixedUpdateHook() override { Note("listener-fixed;"); }
    void Note(const char* text)
    {
        if (order != nullptr)
            *order += text;
    }
    std::string* order;
};

// Objects a test makes (reset after production), destroyed in reverse
// order so components go before their game object; Clear runs before the
// fixture's tear-down.
class MadeObjects
{
public:
    template<class T>
    T& Make()
    {
        T* object = static_cast<T*>(
            Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        m_Objects.push_back(object);
        return *object;
    }
    void Clear()
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyAndFreeObject(*it);
        m_Objects.clear();
    }

private:
    std::vector<Object*> m_Objects;
};

class AudioFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        UseDrivers({});
        // The process's clock as a new process has it.
        GetNativeEffectHostClock().flags.store(kNativeEffectStateActive);
    }
    void TearDown() override
    {
        for (AudioManager* manager : m_Managers)
            DestroyAndFreeObject(manager);
        m_Managers.clear();
        SetManagerInContext(kAudioManagerSlot, nullptr);
        SetAudioScriptHooks(nullptr);
        FMODKitClearConfig();
        EngineFixture::TearDown();
    }

    void UseDrivers(const std::vector<FMODDriverConfig>& drivers, FMOD::Result createResult = FMOD::kResultOK)
    {
        FMODKitConfig config;
        config.drivers = drivers;
        config.mixMode = kFMODMixStep;
        config.createResult = createResult;
        FMODKitSetConfig(config);
    }

    // A manager in slot 3 with its reset values, not yet started.
    AudioManager& MakeManager()
    {
        AudioManager* manager = static_cast<AudioManager*>(
            Object::Produce(&AudioManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Managers.push_back(manager);
        SetManagerInContext(kAudioManagerSlot, manager);
        return *manager;
    }

    // A started manager (ApplySettings after load).
    AudioManager& StartManager()
    {
        AudioManager& manager = MakeManager();
        manager.ApplySettings();
        return manager;
    }

    std::vector<AudioManager*> m_Managers;
};
} // namespace audiotest
