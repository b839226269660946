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
