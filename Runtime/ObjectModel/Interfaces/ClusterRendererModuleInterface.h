#pragma once

// The cluster rendering module as the frame and the cluster's scripts see
// it: it may hold a frame back until the cluster is ready
// (Runtime/PlayerLoop/PlayerLoop.h, order 3), and it answers which node this
// player is.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class ClusterRendererModuleInterface
{
public:
    virtual ~ClusterRendererModuleInterface() {}
    // The two frame gates: when neither holds, the frame does no pacing and
    // no time update (a connected slave's time moves only with the master's
    // frame data).
    virtual bool IsFrameGateOpen() = 0;
    virtual bool IsClusterSynchronizationOff() = 0;

    // This node: true with no node (a lone player drives its own frames).
    virtual bool IsMaster() = 0;
    // True with no node and on a slave that lost its master.
    virtual bool IsDisconnected() = 0;
    // -1 with no node.
    virtual int32_t GetNodeIndex() = 0;
    virtual void SetNodeIndex(int32_t index) = 0;
};
