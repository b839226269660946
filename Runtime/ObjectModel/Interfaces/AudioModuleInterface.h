#pragma once

// The audio module as the platform layer sees it: whether the machine has
// audio output. The audio module installs it in its slot (ModuleSlots.h);
// without it the player has no sound.
//
// Threading: main thread.

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class AudioModuleInterface
{
public:
    virtual ~AudioModuleInterface() {}
    // The audio system's output drivers; 0 also when it has no audio manager.
    virtual int GetAudioOutputDriverCount() = 0;
};
