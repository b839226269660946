#pragma once

// The video module as the player's pause sees it: the playing movies stop
// while the player is paused and go on when it resumes. The video module
// installs it in its slot (ModuleSlots.h); without it there is no video to
// pause.
//
// Threading: main thread.

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class VideoModuleInterface
{
public:
    virtual ~VideoModuleInterface() {}
    // Pauses (true) or resumes (false) every playing movie.
    virtual void SetPause(bool paused) = 0;
};
