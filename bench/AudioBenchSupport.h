#pragma once

// The audio world of the audio benchmarks: the core and the object model
// started (`beforeObjectModel`, when given, runs between the two: a
// benchmark that makes game objects by class name installs the player
// loop's wiring there), the sound kit mixing in step mode, and an audio
// manager in its slot, started with room for `virtualVoices` channels (0
// keeps the settings' count). Single-threaded, once per process.

#include <cstdint>

#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"

namespace audiobench
{
inline AudioManager* StartStepModeAudio(int32_t virtualVoices, void (*beforeObjectModel)() = nullptr)
{
    InitializeCore();
    if (beforeObjectModel != nullptr)
        beforeObjectModel();
    InitializeObjectModel();
    FMODKitConfig config;
    config.mixMode = kFMODMixStep;
    FMODKitSetConfig(config);
    AudioManager* manager = static_cast<AudioManager*>(
        Object::Produce(&AudioManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kAudioManagerSlot, manager);
    if (virtualVoices > 0)
        manager->m_VirtualVoiceCount = virtualVoices;
    manager->ApplySettings();
    return manager;
}
} // namespace audiobench
