#pragma once

// The engine's update manager and systems as the kit sees them.
//
// HLRTManager is the kit's CPU update manager whose systems are
// AtlasedSystems; it lives in kit memory (made with new ("HLRTManager")) and
// is destroyed by Release ("HLRTManager this"). Started with a worker, it
// runs the kit's worker thread and command ring (and the thread group of its
// properties); without one, commands execute on the caller.
//
// AtlasedSystem is the kit's CPU system with the atlas record of its
// lightmap atlas (null until the manager gives the system its region).
// After a solve its output update marks the atlas slots of both outputs
// dirty and copies which of them the solution space wrote; its destruction
// gives back the record's two references (one per output). Both run on the
// kit's worker; the counts change atomically.

#include "Kits/Enlighten/include/EnlightenUpdateManager.h"

struct GIAtlasRecord;

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    ~AtlasedSystem() override;
    void UpdateOutputs() override;

    GIAtlasRecord* m_AtlasRecord = nullptr;
};

class HLRTManager : public Enlighten::CpuUpdateManager
{
public:
    HLRTManager(const Enlighten::UpdateManagerProperties& properties, bool startWorker);

    void Release() override;
    void Update() override;
    // An AtlasedSystem (kit memory, alignment 16, "AtlasedSystem").
    Enlighten::CpuSystem* CreateSystem() override;
};
