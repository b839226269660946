#pragma once

// The VR module as the frame sees it (Runtime/PlayerLoop/PlayerLoop.h,
// order 3): a device that paces frames itself replaces the frame-rate wait;
// the screen manager asks whether stereoscopic 3D is on, and the present
// whether the device presents itself (both false unless a module says so).
//
// Threading: main thread.

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class VRModuleInterface
{
public:
    virtual ~VRModuleInterface() {}
    virtual bool PacesFramesItself() = 0;
    virtual bool IsStereoscopic3DEnabled() { return false; }
    virtual bool PresentsItself() { return false; }
};
