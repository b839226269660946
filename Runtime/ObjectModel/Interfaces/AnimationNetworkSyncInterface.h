#pragma once

// The legacy Animation component as the legacy networking sees it: an
// interface object that the animation module installs in its slot when the
// Animation class first initialises, and frees at that class's clean-up.
// A network view observing an Animation sends and receives the enabled
// flag, weight and time of each of its states as one 12-byte record per
// state.
//
// Threading: main thread. Ownership: the slot's object belongs to the
// animation module; the records belong to the caller.

#include <cstdint>

// The slot that holds the installed interface.
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class Animation;

// One state on the wire: byte 0 the enabled flag (0 or 1), bytes 1 to 3
// unused (a write leaves them as they were), then the weight and the time.
struct AnimationStateSyncRecord
{
    uint8_t enabled;
    uint8_t unused[3];
    float weight;
    float time;
};
static_assert(sizeof(AnimationStateSyncRecord) == 12, "a state's record is 12 bytes on the wire");

class AnimationNetworkSyncInterface
{
public:
    virtual ~AnimationNetworkSyncInterface() {}
    // The component's state count, its states built first when needed.
    virtual int32_t GetStateCount(Animation& animation) = 0;
    // Writes the records of the first `count` states; a count past the
    // state count (or negative) is cut to it. The number written.
    virtual int32_t GetStates(Animation& animation, AnimationStateSyncRecord* out, int32_t count) = 0;
    // Sets the first `count` states from the records, the count cut to the
    // state count as above (a peer sends it); the number set. A state that
    // becomes enabled takes the current time as its enable time; one already
    // enabled keeps its own.
    virtual int32_t SetStates(Animation& animation, const AnimationStateSyncRecord* records, int32_t count) = 0;
};
