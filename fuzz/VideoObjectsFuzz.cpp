// Video clip objects read from bytes. The first byte picks the reader (bit
// 0: the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the clip's data. Whatever the data: every getter
// answers within the stored lists (lists of unequal length answer by their
// own lengths), the length is finite or 0 for a rate that is not positive,
// and the clip written back reads again to the same writing.

#include <cmath>

#include "Runtime/Video/VideoClip.h"
#include "Runtime/Video/VideoMedia.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(VideoClip& clip)
{
    const double length = clip.GetLength();
    FUZZ_CHECK(!(clip.GetFrameRate() > 0.0) ? length == 0.0 : !(length < 0.0));
    const uint16_t tracks = clip.GetAudioTrackCount();
    for (uint16_t track = 0; track < tracks + 2 && track < 64; ++track)
    {
        (void)clip.GetAudioChannelCount(track);
        (void)clip.GetAudioSampleRate(track);
        (void)clip.GetAudioLanguage(track);
    }
    FUZZ_CHECK(clip.GetAudioChannelCount(uint16_t(tracks)) == 0);
    (void)GetVideoMediaKindForPath(clip.GetResourcePath().c_str());
    (void)clip.GetOriginalPath().size();
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(VideoClip, CheckKept)

// video_objects: mode byte, then a stored clip with two audio tracks in a
// resource file for each reader, and one with values that make no sense.
void SeedVideoObjects(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<VideoClip> clip;
    clip.object->SetName("intro");
    clip.object->m_OriginalPath = "Assets/intro.webm";
    clip.object->m_ProxyWidth = clip.object->m_Width = 640;
    clip.object->m_ProxyHeight = clip.object->m_Height = 360;
    clip.object->m_FrameRate = 25.0;
    clip.object->m_FrameCount = 250;
    clip.object->m_Format = kVideoMediaWebM;
    clip.object->m_AudioChannelCount.push_back(2);
    clip.object->m_AudioChannelCount.push_back(1);
    clip.object->m_AudioSampleRate.push_back(48000);
    clip.object->m_AudioSampleRate.push_back(44100);
    clip.object->m_AudioLanguage.push_back(CoreString("en"));
    clip.object->m_AudioLanguage.push_back(CoreString("de"));
    clip.object->m_ExternalResources.m_Source = "sharedassets0.resource";
    clip.object->m_ExternalResources.m_Offset = 4096;
    clip.object->m_ExternalResources.m_Size = 200000;
    fuzzobjects::SeedEachReader(folder, "video_objects", "two-tracks", *clip.object);
    fuzzobjects::TypedObjectHolder<VideoClip> wild;
    wild.object->m_FrameRate = -1.0;
    wild.object->m_FrameCount = ~0ull;
    wild.object->m_Format = 77;
    wild.object->m_AudioChannelCount.push_back(9);
    wild.object->m_ExternalResources.m_Offset = ~0ull;
    FuzzSeed(folder, "video_objects", "out-of-range", FuzzWith(0, fuzzobjects::Write(*wild.object)));
}
FUZZ_SEEDS(SeedVideoObjects)
