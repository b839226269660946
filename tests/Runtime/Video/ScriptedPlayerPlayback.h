#pragma once

// Playback openers for video players over a scripted media (the player
// suites, the bindings suite, the fuzz target and the benchmark): each open
// makes a paused playback of the settings' rate, frame count and size, with
// the player's loop-point callback, and counts itself. Install them with
// VideoPlayer::SetPlaybackOpeners(&OpenScriptedClip, &OpenScriptedUrl).

#include <cstdint>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Video/Playback/VideoPlayback.h"
#include "Runtime/Video/Player/VideoPlayer.h"
#include "ScriptedVideoMedia.h"

struct ScriptedPlaybackSettings
{
    float rate = 25.0f;
    uint64_t frames = 10;
    uint32_t width = 4;
    uint32_t height = 2;
    int opens = 0;
};

inline ScriptedPlaybackSettings& ScriptedPlaybacks()
{
    static ScriptedPlaybackSettings s_Settings;
    return s_Settings;
}

inline VideoPlayback* OpenScriptedPlayback(VideoPlayer& player)
{
    ScriptedPlaybackSettings& settings = ScriptedPlaybacks();
    ++settings.opens;
    VideoPlaybackManager& manager = GetOrCreateVideoPlaybackManager();
    manager.SetDecodeThreadsEnabled(false);
    VideoPlayback* playback = manager.AdoptPlayback(
        ORVEX_NEW(ScriptedMedia, kMemVideo, settings.rate, settings.frames, settings.width, settings.height), false);
    playback->SetLoopPointCallback(&VideoPlayer::OnLoopPoint, &player);
    playback->Pause();
    return playback;
}

inline VideoPlayback* OpenScriptedClip(const VideoClip&, bool, VideoPlayer& player)
{
    return OpenScriptedPlayback(player);
}

inline VideoPlayback* OpenScriptedUrl(const char*, bool, VideoPlayer& player)
{
    return OpenScriptedPlayback(player);
}
