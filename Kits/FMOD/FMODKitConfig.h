#pragma once

// The sound kit's configuration and test seam: the drivers a new system
// offers, drivers that fail init, a failing FMODSystemCreate, the output file
// with real-time or offline mixing, and a step call that mixes frames at
// once. Without a configuration set here, FMODSystemCreate reads
// ORVEX_AUDIO_OUTPUT: unset or "none" (no driver), "wav:<file>" (one driver,
// "WAV file", real time), "wav-offline:<file>" (the same, offline).
//
// Threading: set the configuration on the thread that creates systems, before
// it creates them. FMODKitStep runs on the caller's thread. Ownership: the
// configuration is copied; each system keeps its own copy.

#include <cstdint>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODApi.h"

struct FMODDriverConfig
{
    std::string name;
    FMOD::GUID guid = {};
    FMOD::SpeakerMode speakerMode = FMOD::kSpeakerModeStereo;
    int32_t rate = 48000;
    // Result System::init answers with this driver selected (0: succeeds).
    FMOD::Result initResult = FMOD::kResultOK;
};

enum FMODMixMode
{
    // A mixer thread paced by the clock, blocks of the DSP buffer length.
    kFMODMixRealTime,
    // offlineBlocks blocks mixed inside every System::update.
    kFMODMixOffline,
    // Only FMODKitStep mixes (tests).
    kFMODMixStep,
};

// A recording driver that plays a WAV file (its first channel) into the
// record sound, block by block as the mixer runs.
struct FMODRecordDriverConfig
{
    std::string name;
    FMOD::GUID guid = {};
    std::string file;
    int32_t minFrequency = 8000;
    int32_t maxFrequency = 48000;
};

struct FMODKitConfig
{
    std::vector<FMODDriverConfig> drivers;
    // None by default.
    std::vector<FMODRecordDriverConfig> recordDrivers;
    // Where the drivers' output goes: a WAV file when set, else no sound.
    std::string outputFile;
    FMODMixMode mixMode = kFMODMixStep;
    int32_t offlineBlocks = 4;
    // FMODSystemCreate answers this when it is not kResultOK.
    FMOD::Result createResult = FMOD::kResultOK;
    // System::init on the no-sound output answers this when it is not
    // kResultOK (a machine where even the null output cannot start).
    FMOD::Result noSoundInitResult = FMOD::kResultOK;
    // FMODDebugSetLevel answers this, changing nothing, when it is not
    // kResultOK (a kit without debug output).
    FMOD::Result debugLevelResult = FMOD::kResultOK;
    // System::setSpeakerMode refuses this mode with kResultUnsupported (-1:
    // none).
    int32_t refusedSpeakerMode = -1;
};

// Installs the configuration new systems are created with (replacing the
// environment's).
void FMODKitSetConfig(const FMODKitConfig& config);
// Back to the environment variable.
void FMODKitClearConfig();
// Replaces a live system's driver list; the system callback (device list
// changed) is raised inside its next System::update.
void FMODKitSetDrivers(FMOD::System* system, const std::vector<FMODDriverConfig>& drivers);
// Mixes frames output frames now, in blocks of at most the DSP buffer length
// (an initialised system in any mode).
FMOD::Result FMODKitStep(FMOD::System* system, uint32_t frames);
// The file the system's WAV output writes (empty without one).
std::string FMODKitOutputPath(FMOD::System* system);
