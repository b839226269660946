#pragma once

// Playback openers for video players over a scripted media (the player
// suites, the bindings suite, the fuzz target and the benchmark): each open
// makes a paused playback of the settings' rate, frame count and size, with
// the player's loop-point callback, and counts itself. The player's GPU
// conversion is honoured (over a planar media of the WebM layout, which needs
// the decode shader) only when the settings ask for it. Install them with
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
    bool gpuConversion = false;
    int opens = 0;
};

inline ScriptedPlaybackSettings& ScriptedPlaybacks()
{
    static ScriptedPlaybackSettings s_Settings;
    return s_Settings;
}

inline VideoPlayback* OpenScriptedPlayback(bool gpuConversion, VideoPlayer& player)
{
    ScriptedPlaybackSettings& settings = ScriptedPlaybacks();
    ++settings.opens;
    VideoPlaybackManager& manager = GetOrCreateVideoPlaybackManager();
    manager.SetDecodeThreadsEnabled(false);
    const bool gpu = gpuConversion && settings.gpuConversion;
    VideoMedia* media =
        gpu ? static_cast<VideoMedia*>(ORVEX_NEW(PlanarMedia, kMemVideo, settings.width, settings.height,
                                                 kVideoPixelFormatWebM, kVideoAlphaNone, true))
            : ORVEX_NEW(ScriptedMedia, kMemVideo, settings.rate, settings.frames, settings.width, settings.height);
    VideoPlayback* playback = manager.AdoptPlayback(media, gpu);
    playback->SetLoopPointCallback(&VideoPlayer::OnLoopPoint, &player);
    playback->Pause();
    return playback;
}

inline VideoPlayback* OpenScriptedClip(const VideoClip&, bool gpuConversion, VideoPlayer& player)
{
    return OpenScriptedPlayback(gpuConversion, player);
}

inline VideoPlayback* OpenScriptedUrl(const char*, bool gpuConversion, VideoPlayer& player)
{
    return OpenScriptedPlayback(gpuConversion, player);
}
