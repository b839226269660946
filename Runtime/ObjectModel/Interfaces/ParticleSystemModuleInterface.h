#pragma once

// The particle system module as rendering sees it: before cameras render,
// the renderer-scene preparation has the module finish every system's
// pending update (and wait for its renderers' geometry jobs), so the
// renderers read finished particles. The module fills the slot of
// ModuleSlots.h while it is initialised; an empty slot means no particles.
//
// Threading: main thread.

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class ParticleSystemModuleInterface
{
public:
    virtual ~ParticleSystemModuleInterface() {}
    virtual void SyncAll() = 0;
};
