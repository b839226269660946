// Video clip and video player objects read from bytes. The first byte picks
// the reader (bit 0: the converting reader led by the class's own type tree;
// bit 1: swapped byte order) and the class (bit 2: the player, else the
// clip); the rest is the object's data. Whatever the data: every clip getter
// answers within the stored lists (lists of unequal length answer by their
// own lengths), the length is finite or 0 for a rate that is not positive;
// a player's per-track getters answer by each list's own length, its
// consistency step leaves at most 64 tracks in four lists of that length,
// its stored modes are never indices (awake, preparation over a scripted
// playback, one update, the display steps and the aspect rule run), and the
// object written back reads again to the same writing.

#include <cmath>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Video/Playback/VideoPlayback.h"
#include "Runtime/Video/Player/VideoPlayer.h"
#include "Runtime/Video/VideoClip.h"
#include "Runtime/Video/VideoMedia.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Runtime/Video/ScriptedPlayerPlayback.h"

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


void CheckPlayer(VideoPlayer& player)
{
    for (uint16_t track = 0; track < 70; ++track)
    {
        (void)player.IsAudioTrackEnabled(track);
        (void)player.GetDirectAudioVolume(track);
        (void)player.GetTargetAudioSource(track);
        (void)player.GetAudioChannelCount(track);
    }
    player.CheckConsistency();
    const uint16_t count = player.GetControlledAudioTrackCount();
    FUZZ_CHECK(count <= kVideoMaxControlledTracks);
    FUZZ_CHECK(player.m_EnabledAudioTracks.size() == count && player.m_TargetAudioSources.size() == count &&
               player.m_DirectAudioVolumes.size() == count && player.m_DirectAudioMutes.size() == count);
    player.AwakeAfterLoad(0);
    player.Prepare();
    if (VideoPlayback* playback = player.GetPlayback())
        playback->ServiceOnDecodeThread();
    player.Update();
    player.ApplySettings();
    player.EnsureTexture();
    player.UpdateMaterialTarget(player.GetRenderMode());
    player.UpdateCameraHook(player.GetRenderMode());
    (void)VideoPlayer::ComputeAspectRect(player.GetAspectRatio(), 640.0f, 480.0f, 320.0f, 0.0f);
    player.Stop();
    FUZZ_CHECK(player.GetPlayback() == nullptr);
}

template<class T, class Check>
void Run(uint8_t mode, const std::vector<uint8_t>& stored, Check check)
{
    static TypeTree* tree = MakeClassTypeTree<T>();
    ReadCheckAndRewrite<T>(*tree, stored, mode, check);
}
} // namespace

FUZZ_INITIALIZER((fuzzobjects::Initialize(), ScriptedPlaybacks().frames = 4, VideoPlayer::SetPlaybackOpeners(&OpenScriptedClip, &OpenScriptedUrl)))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    if ((mode & 4) != 0)
        Run<VideoPlayer>(mode & 3, stored, &CheckPlayer);
    else
        Run<VideoClip>(mode, stored, &CheckKept);
    return 0;
}

// video_objects: mode byte, then a stored clip with two audio tracks in a
// resource file for each reader, and one with values that make no sense;
// then a player of a URL with three tracks for each reader, and one whose
// modes, lists and count are out of range.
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

    fuzzobjects::TypedObjectHolder<VideoPlayer> player;
    player.object->Reset();
    player.object->m_DataSource = 1;
    player.object->m_Url = "  movie.webm\t";
    player.object->m_RenderMode = 2;
    player.object->m_AudioOutputMode = 1;
    player.object->m_ControlledAudioTrackCount = 3;
    for (int track = 0; track < 3; ++track)
    {
        player.object->m_EnabledAudioTracks.push_back(track != 1);
        player.object->m_DirectAudioVolumes.push_back(0.5f);
        player.object->m_DirectAudioMutes.push_back(false);
        player.object->m_TargetAudioSources.push_back(ClassNamedPPtr<kAudioSourceReferenceTypeName>());
    }
    fuzzobjects::SeedEachReader(folder, "video_objects", "player", *player.object, 4);
    fuzzobjects::TypedObjectHolder<VideoPlayer> odd;
    odd.object->Reset();
    odd.object->m_RenderMode = 9;
    odd.object->m_AspectRatio = -3;
    odd.object->m_DataSource = 7;
    odd.object->m_AudioOutputMode = 5;
    odd.object->m_ControlledAudioTrackCount = 900;
    odd.object->m_Url = "clip.ogv";
    odd.object->m_EnabledAudioTracks.push_back(true);
    odd.object->m_DirectAudioVolumes.resize_with_value(5, 2.0f);
    FuzzSeed(folder, "video_objects", "player-out-of-range", FuzzWith(4, fuzzobjects::Write(*odd.object)));
}
FUZZ_SEEDS(SeedVideoObjects)
