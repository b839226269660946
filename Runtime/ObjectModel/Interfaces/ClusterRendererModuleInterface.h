#pragma once

// The cluster rendering module as the frame sees it: it may hold a frame back
// until the cluster is ready (Runtime/PlayerLoop/PlayerLoop.h, order 3).
//
// Threading: main thread.

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class ClusterRendererModuleInterface
{
public:
    virtual ~ClusterRendererModuleInterface() {}
    // The two frame gates: when neither holds, the frame does no pacing and
    // no time update.
    virtual bool IsFrameGateOpen() = 0;
    virtual bool IsClusterSynchronizationOff() = 0;
};
