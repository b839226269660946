#pragma once

// The video module as the engine sees it: the render-texture players drawn
// at the end of the frame, the player's pause (the playing videos stop while
// the player is paused and go on when it resumes) and the shared decode
// clock. The video module installs it in its slot (ModuleSlots.h); without it
// there is no video.
//
// Threading: main thread.

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class VideoModuleInterface
{
public:
    virtual ~VideoModuleInterface() {}
    // Draws every active player of the render-texture mode into its target.
    virtual void RenderTextureTargets() = 0;
    // The application pause: pauses (true) or resumes (false) the playing
    // videos.
    virtual void SetPause(bool paused) = 0;
    // Adds the real time since the previous advance to the playing clocks.
    virtual void AdvanceSharedClock() = 0;
};
