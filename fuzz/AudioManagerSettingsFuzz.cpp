// The AudioManager record of "globalgamemanagers" read from bytes. The first
// byte picks the reader (bit 0: the converting reader led by the class's own
// type tree; bit 1: swapped byte order); the rest is the record. Whatever the
// data: after the consistency pass every setting lies in its range (volume
// 0..1, rolloff and Doppler 0..10, speaker mode 1..7, rate 0..96000, DSP
// buffer 0..8192, virtual voices 1..4095, real voices 1..255), and the
// manager written back reads again to the same writing. Nothing starts the
// sound kit: the read and the check never apply the settings.

#include "Runtime/Audio/AudioManager.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
void CheckKept(AudioManager& audio)
{
    audio.CheckConsistency();
    FUZZ_CHECK(audio.m_Volume >= 0.0f && audio.m_Volume <= 1.0f);
    FUZZ_CHECK(audio.m_RolloffScale >= 0.0f && audio.m_RolloffScale <= 10.0f);
    FUZZ_CHECK(audio.m_DopplerFactor >= 0.0f && audio.m_DopplerFactor <= 10.0f);
    FUZZ_CHECK(audio.m_DefaultSpeakerMode >= 1 && audio.m_DefaultSpeakerMode <= 7);
    FUZZ_CHECK(audio.m_SampleRate >= 0 && audio.m_SampleRate <= 96000);
    FUZZ_CHECK(audio.m_DSPBufferSize >= 0 && audio.m_DSPBufferSize <= 8192);
    FUZZ_CHECK(audio.m_VirtualVoiceCount >= 1 && audio.m_VirtualVoiceCount <= 4095);
    FUZZ_CHECK(audio.m_RealVoiceCount >= 1 && audio.m_RealVoiceCount <= 255);
    FUZZ_CHECK(audio.GetFMODSystem() == nullptr);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(AudioManager, CheckKept)

// The seeds: mode byte (bit 0 converting reader, bit 1 swapped), then the
// stored AudioManager: a set-up one for each reader (byte-swapped for the
// swapped ones), a default one, one whose values all lie outside their
// ranges, and one whose plug-in name claims more bytes than follow.
void SeedAudioManagerSettings(const std::filesystem::path& folder)
{
    const char* const target = "audio_manager_settings";
    fuzzobjects::TypedObjectHolder<AudioManager> audio;
    audio.object->m_Volume = 0.75f;
    audio.object->m_RolloffScale = 2.0f;
    audio.object->m_DefaultSpeakerMode = 5;
    audio.object->m_SampleRate = 44100;
    audio.object->m_DSPBufferSize = 512;
    audio.object->m_RealVoiceCount = 64;
    audio.object->m_SpatializerPlugin = "ProbeSpatializer";
    audio.object->m_VirtualizeEffects = false;
    const std::vector<uint8_t> native = fuzzobjects::SeedEachReader(folder, target, "set", *audio.object);

    fuzzobjects::TypedObjectHolder<AudioManager> plain;
    FuzzSeed(folder, target, "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));

    fuzzobjects::TypedObjectHolder<AudioManager> wild;
    wild.object->m_Volume = 7.0f;
    wild.object->m_DopplerFactor = -3.0f;
    wild.object->m_DefaultSpeakerMode = 9;
    wild.object->m_SampleRate = 192000;
    wild.object->m_DSPBufferSize = 100000;
    wild.object->m_VirtualVoiceCount = 0;
    wild.object->m_RealVoiceCount = 300;
    FuzzSeed(folder, target, "out-of-range", FuzzWith(0, fuzzobjects::Write(*wild.object)));

    // The name's length word (after eight 4-byte settings) made far larger
    // than the record.
    std::vector<uint8_t> cut = native;
    cut[32] = 0xFF;
    cut[33] = 0xFF;
    FuzzSeed(folder, target, "name-past-the-end", FuzzWith(0, cut));
}
FUZZ_SEEDS(SeedAudioManagerSettings)
