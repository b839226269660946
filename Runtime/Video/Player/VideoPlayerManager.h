#pragma once

// The process's list of active video players (made by the VideoPlayer class's
// initialisation callback, deleted by its clean-up callback). It updates the
// players once per frame (player-loop order 58), draws the render-texture
// players (order 90) and pauses the playing players while the application is
// paused. It is also the video module interface (ModuleSlots.h): draw the
// render-texture targets, set application paused, advance the shared clock.
//
// Threading: main thread.

#include <cstddef>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Interfaces/VideoModuleInterface.h"

class VideoPlayer;

class VideoPlayerManager : public VideoModuleInterface
{
public:
    VideoPlayerManager();
    ~VideoPlayerManager() override;

    void RenderTextureTargets() override;
    // Pause: pauses every playing active player and remembers it; resume:
    // plays exactly the remembered players again.
    void SetPause(bool paused) override;
    // Each call adds the real time elapsed since the previous one to the
    // playing clocks.
    void AdvanceSharedClock() override;

    void UpdatePlayers();

    void Add(VideoPlayer& player);
    // Out of both lists.
    void Remove(VideoPlayer& player);
    const dynamic_array<VideoPlayer*>& GetActivePlayers() const { return m_Active; }
    const dynamic_array<VideoPlayer*>& GetApplicationPausedPlayers() const { return m_Paused; }

private:
    dynamic_array<VideoPlayer*> m_Active;
    // The place of the walk over the active players (-1 before the first
    // one, also outside a walk), moved back when a player at or before it
    // leaves during the walk.
    ptrdiff_t m_Walk = -1;
    bool m_Walking = false;
    dynamic_array<VideoPlayer*> m_Paused;
};

// Null outside the class's lifetime.
VideoPlayerManager* GetVideoPlayerManager();
