#pragma once

// The VR module as the frame sees it (Runtime/PlayerLoop/PlayerLoop.h,
// order 3): a device that paces frames itself replaces the frame-rate wait.
//
// Threading: main thread.

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class VRModuleInterface
{
public:
    virtual ~VRModuleInterface() {}
    virtual bool PacesFramesItself() = 0;
};
