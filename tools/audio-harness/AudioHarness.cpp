// A headless run of the audio layers the way the player starts them, with
// the sound kit mixing offline into a WAV file: the audio wiring installed,
// the audio manager made in its slot and started from its settings, then a
// 1 s Ogg Vorbis clip of a 440 Hz sine (amplitude 0.5, 44.1 kHz mono),
// written by libsndfile at an offset inside a resource file, opened through
// the sound layer, played on "FX_UseVol" and mixed frame by frame through
// the audio module's per-frame update until it has ended.
//
// Prints "output <wav>", "rate <Hz>", "block <frames>" and "play <DSP clock>"
// (the clock when the play was requested); the WAV is checked from outside
// by audio_harness_check.py.
//
// With "lowpass <Hz>" after the folder the clip is instead 0.5 s of white
// noise (16-bit WAV at the output rate, written as "noise.wav"), played
// through an AudioLowPassFilter's unit at that cutoff added to the group
// ("cutoff <Hz>" is printed too); the check filters the noise itself.
//
// With "reverb <preset>" the sine plays with a reverb send of 0 mB through
// an AudioReverbZone of that preset around the listener ("none" for no
// zone); the output runs on for 0.6 s after the clip ends, and "end <DSP
// clock>" is printed when the channel has ended.
//
// Usage: audio-harness <folder to write into> [lowpass <Hz> | reverb
// <preset>|none]. Exit 0 when the clip played to its end.

#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverb.h"
#include "Runtime/Audio/AudioWiring.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"

namespace
{
constexpr int kRate = 44100;
constexpr uint64_t kLeadingBytes = 4096;

// The Ogg bytes of the sine, written by libsndfile.
bool WriteOgg(const std::string& path)
{
    SF_INFO info = {};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    std::vector<float> samples(kRate);
    for (int i = 0; i < kRate; ++i)
        samples[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
    sf_writef_float(file, samples.data(), kRate);
    sf_close(file);
    return true;
}

// The clip inside a resource file between other bytes; its span.
bool WriteResource(const std::string& folder, StreamedResource& resource)
{
    const std::string ogg = folder + "/sine.ogg";
    if (!WriteOgg(ogg))
        return false;
    FILE* in = std::fopen(ogg.c_str(), "rb");
    if (in == nullptr)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), in)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(in);
    resource.m_Source = CoreString((folder + "/sharedassets0.resource").c_str());
    FILE* out = std::fopen(resource.m_Source.c_str(), "wb");
    if (out == nullptr)
        return false;
    const std::vector<uint8_t> filler(kLeadingBytes, 0xA5);
    std::fwrite(filler.data(), 1, filler.size(), out);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fwrite(filler.data(), 1, filler.size(), out);
    std::fclose(out);
    resource.m_Offset = kLeadingBytes;
    resource.m_Size = bytes.size();
    return true;
}

// Half a second of uniform white noise (a fixed linear congruential
// sequence, amplitude 0.5) as a 16-bit WAV at `rate`; the whole file as the
// span.
bool WriteNoise(const std::string& folder, int rate, StreamedResource& resource)
{
    const std::string path = folder + "/noise.wav";
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    std::vector<float> samples(static_cast<size_t>(rate / 2));
    uint32_t state = 12345;
    for (float& sample : samples)
    {
        state = state * 1664525u + 1013904223u;
        sample = 0.5f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    struct stat stats = {};
    stat(path.c_str(), &stats);
    resource.m_Source = CoreString(path.c_str());
    resource.m_Offset = 0;
    resource.m_Size = static_cast<uint64_t>(stats.st_size);
    return true;
}

int Run(const std::string& folder, float cutoff, int reverbPreset)
{
    StreamedResource resource;
    if (cutoff <= 0.0f && !WriteResource(folder, resource))
    {
        std::fprintf(stderr, "audio-harness: cannot write the clip\n");
        return 1;
    }
    const std::string output = folder + "/out.wav";
    setenv("ORVEX_AUDIO_OUTPUT", ("wav-offline:" + output).c_str(), 1);

    InitializeAudioModule();
    InstallAudioWiring();
    AudioManager* manager = static_cast<AudioManager*>(
        Object::Produce(&AudioManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kAudioManagerSlot, manager);
    manager->AwakeAfterLoad(0);
    AudioModuleInterface& module = GetAudioModule();

    int result = 1;
    SoundManager* sounds = GetSoundManager();
    AudioLowPassFilter* filter = nullptr;
    if (sounds != nullptr && cutoff > 0.0f)
    {
        int32_t outputRate = 0;
        manager->GetFMODSystem()->getSoftwareFormat(&outputRate, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!WriteNoise(folder, outputRate, resource))
            sounds = nullptr;
        filter = static_cast<AudioLowPassFilter*>(
            Object::Produce(&AudioLowPassFilter::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        filter->Reset();
        filter->SetCutoffFrequency(cutoff);
        FMOD::DSP* dsp = filter->GetDSP();
        if (dsp != nullptr)
        {
            filter->SetCutoffParameter(filter->GetCutoffFrequency());
            dsp->setBypass(false);
            manager->GetChannelGroup_FX_UseVolume()->addDSP(dsp, nullptr);
        }
        std::printf("cutoff %.3f\n", static_cast<double>(filter->GetCutoffFrequency()));
    }
    if (sounds != nullptr)
    {
        // A few frames of silence first, so the play lands mid-file.
        for (int frame = 0; frame < 3; ++frame)
            module.Update();
        SoundHandle handle =
            sounds->GetHandle(resource, -1, FMOD::kModeCreateSample | FMOD::kMode2D, 0, nullptr, false);
        for (int frame = 0; frame < 100 && handle->GetLoadState() == SoundHandleShared::kLoading; ++frame)
            sounds->Update();
        if (handle->GetLoadState() == SoundHandleShared::kLoaded)
        {
            int32_t rate = 0;
            uint32_t block = 0;
            manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
            manager->GetFMODSystem()->getDSPBufferSize(&block, nullptr);
            const uint64_t playClock = manager->GetDSPClock();
            AudioReverbZone* zone = nullptr;
            if (reverbPreset >= 0)
            {
                zone = static_cast<AudioReverbZone*>(
                    Object::Produce(&AudioReverbZone::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
                zone->Reset();
                zone->SetReverbPreset(reverbPreset);
                zone->RegisterActive();
            }
            SoundChannel channel = handle.CreateChannel(true);
            if (channel.IsValid())
            {
                channel->setChannelGroup(manager->GetChannelGroup_FX_UseVolume());
                if (reverbPreset != -1)
                {
                    const FMOD::ReverbChannelProperties send = {0, 0, 0, 0};
                    channel->setReverbProperties(&send);
                }
                channel->SetPaused(false);
            }
            std::printf("output %s\nrate %d\nblock %u\nplay %llu\n",
                        FMODKitOutputPath(manager->GetFMODSystem()).c_str(), rate, block,
                        static_cast<unsigned long long>(playClock));
            // Frames until the channel ended, then a few more of silence.
            // With a reverb test the tail runs on for 0.6 s of output.
            const uint64_t tail = reverbPreset != -1 ? static_cast<uint64_t>(0.6 * rate) : 0;
            int after = 0;
            uint64_t endClock = 0;
            for (int frame = 0; frame < 4000 && (after < 8 || manager->GetDSPClock() < endClock + tail); ++frame)
            {
                module.Update();
                if (!channel.IsValid())
                {
                    if (after++ == 0)
                    {
                        endClock = manager->GetDSPClock();
                        std::printf("end %llu\n", static_cast<unsigned long long>(endClock));
                    }
                }
            }
            result = channel.IsValid() ? 1 : 0;
            if (zone != nullptr)
                DestroyAndFreeObject(zone);
        }
        else
            std::fprintf(stderr, "audio-harness: the clip did not load\n");
    }
    else
        std::fprintf(stderr, "audio-harness: no sound manager (audio off)\n");

    if (filter != nullptr)
        DestroyAndFreeObject(filter);
    DestroyAndFreeObject(manager);
    SetManagerInContext(kAudioManagerSlot, nullptr);
    UninstallAudioWiring();
    CleanupAudioModule();
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    const bool lowPass = argc == 4 && std::string(argv[2]) == "lowpass";
    const bool reverb = argc == 4 && std::string(argv[2]) == "reverb";
    if (argc != 2 && !lowPass && !reverb)
    {
        std::fprintf(stderr, "usage: audio-harness <folder to write into> [lowpass <Hz> | reverb <preset>|none]\n");
        return 2;
    }
    const float cutoff = lowPass ? static_cast<float>(std::atof(argv[3])) : 0.0f;
    // -1: no reverb test; -2: the send without a zone.
    const int reverbPreset = !reverb ? -1 : std::string(argv[3]) == "none" ? -2 : std::atoi(argv[3]);
    InitializeCore();
    CreateFileSystem();
    InitializeAsyncReadManager();
    int result = 1;
    if (InitializeObjectModel())
    {
        mkdir(argv[1], 0755);
        result = Run(argv[1], cutoff, reverbPreset);
    }
    if (CleanupObjectModel() != 0)
        result = 1;
    CleanupAsyncReadManager();
    DestroyFileSystem();
    return result;
}
