// AudioClip objects read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the clip's data. Whatever the data: the
// consistency check leaves every stored number in range, the mode is one of
// the three creation kinds, every query answers (no kit system runs here, so
// the clip answers from its fields and creates nothing), and the clip
// written back reads again to the same writing.

#include "Runtime/Audio/AudioClip.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(AudioClip& clip)
{
    clip.CheckConsistency();
    FUZZ_CHECK(clip.m_LoadType >= 0 && clip.m_LoadType <= 2);
    FUZZ_CHECK(clip.m_Channels >= 0 && clip.m_Frequency >= 0 && clip.m_BitsPerSample >= 0);
    FUZZ_CHECK(clip.m_Length >= 0.0f && clip.m_Length <= 3.5e38f);
    FUZZ_CHECK(clip.m_SubsoundIndex >= -1);
    const uint32_t kinds =
        clip.GetMode() & (FMOD::kModeCreateSample | FMOD::kModeCreateCompressedSample | FMOD::kModeCreateStream);
    FUZZ_CHECK(kinds == FMOD::kModeCreateSample || kinds == FMOD::kModeCreateCompressedSample ||
               kinds == FMOD::kModeCreateStream);
    (void)clip.GetSampleCount();
    FUZZ_CHECK(clip.GetChannelCount() == clip.m_Channels);
    FUZZ_CHECK(!clip.GetLoadState());
    float sample = 0.0f;
    FUZZ_CHECK(!clip.GetData(&sample, 1, 0));
    FUZZ_CHECK(!clip.Reload());
    FUZZ_CHECK(!clip.CreateChannel(false, 0).IsValid());
    clip.AwakeAfterLoadOnLoadingThread();
    FUZZ_CHECK(!clip.IsBackgroundLoadPending());
    clip.AwakeAfterLoad(3);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(AudioClip, CheckKept)

// audio_clip: mode byte, then a stored clip (stereo, compressed in memory,
// inside a resource file) for each reader, and one with numbers out of
// range.
void SeedAudioClip(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<AudioClip> clip;
    clip.object->Reset();
    clip.object->SetName("hit");
    clip.object->m_LoadType = 1;
    clip.object->m_Channels = 2;
    clip.object->m_Frequency = 44100;
    clip.object->m_BitsPerSample = 16;
    clip.object->m_Length = 1.25f;
    clip.object->m_Resource.m_Source = "sharedassets0.resource";
    clip.object->m_Resource.m_Offset = 4096;
    clip.object->m_Resource.m_Size = 20000;
    clip.object->m_CompressionFormat = 1;
    fuzzobjects::SeedEachReader(folder, "audio_clip", "stereo", *clip.object);
    fuzzobjects::TypedObjectHolder<AudioClip> wild;
    wild.object->m_LoadType = 9;
    wild.object->m_Channels = -6;
    wild.object->m_Length = -1.0f;
    wild.object->m_SubsoundIndex = -40;
    wild.object->m_Resource.m_Offset = ~0ull;
    wild.object->m_Resource.m_Size = ~0ull;
    FuzzSeed(folder, "audio_clip", "out-of-range", FuzzWith(0, fuzzobjects::Write(*wild.object)));
}
FUZZ_SEEDS(SeedAudioClip)
